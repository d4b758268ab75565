// Checker of the timing SDF and of the list of used cells, from the outside:
// it reads the texts only and compares them with what the caller says the
// design holds. It shares no code with the writer.
//
// The SDF as it reads it: SDF 3.0 s-expressions with // comments, then
// - the eleven header rows (DELAYFILE, SDFVERSION "3.0", DESIGN, DATE,
//   VENDOR, PROGRAM, VERSION, DIVIDER /, VOLTAGE, TIMESCALE 1 ps and the
//   timing-mode comment);
// - the four cell-type-wide cells (KV_DFFSR, KV_LSR, KPE_OUT12, KV_IO_SEL,
//   INSTANCE *) line by line as a comment after the line that says so,
//   values as triples with their record names; PERIOD twice the WIDTH
//   values, RECREM the WIDTH triple twice;
// - one CELL per eligible element in line order: the head with its legend
//   and position, INSTANCE _a<line>, DELAY, ABSOLUTE, one PORT line per
//   connected input, the internal paths (a KPE_OUT12 or KV_IO_SEL cell with
//   the IOPATH lines and values of its type's commented cell), and "    )))"
//   or, for a RAM with checks, its TIMINGCHECK section (never an empty
//   one) closed by "        ))";
// - the closing ")" and the Min/Max comment block.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

// One element that must get a CELL.
struct SdfCellExpect {
    int32_t line = 0;
    int32_t x = 0, y = 0;            // its site (the head's "Pos: x<x>y<y>")
    bool ram = false;                // may be closed after a TIMINGCHECK section
    std::vector<std::string> ports;  // per PORT line in order its pin name, "" = any name
};

struct SdfExpect {
    std::string design;       // the DESIGN text (the file stem)
    std::string timing_mode;  // e.g. "WORST SPEED"; "" = any of the nine
    std::vector<SdfCellExpect> cells;
    // (line, output) -> fan-out count of every output with a fan-out; empty:
    // the Min/Max lines are checked for form and order only
    std::map<std::pair<int32_t, int32_t>, int32_t> fanouts;
};

// One text per finding, each starting "line <n>: " (1-based) where it has
// one; empty when the text is what the expectation describes.
std::vector<std::string> check_sdf(const std::string& text, const SdfExpect& expect);

// The fast-simulation form, read as a tree of expressions (// comments and
// the layout aside) after the same header rows, ending with the same closing
// ")" and Min/Max block:
// - parentheses balance, one DELAYFILE holding the header items and CELLs;
// - a CELL is (CELLTYPE "t") (INSTANCE i), then optionally (DELAY (ABSOLUTE
//   PORT and IOPATH entries)) and a TIMINGCHECK section, nothing else;
// - the (CELLTYPE, INSTANCE) pairs are pairs of the netlist, each instance
//   once, and every instance of the netlist has one unless it is listed as
//   having no lines;
// - every IOPATH line of a part (_a<n>_<p>) ends with "  // in <i> out <j>";
// - a storage part (_a<n>_2 or _a<n>_5) of kind D or DST carries a
//   TIMINGCHECK section of 12 lines, of kind DRS or LRS one of 13, of any
//   other kind none; other cells none;
// - each PORT value equals the timing SDF's value of the same pin of the
//   same element (a part's RAM_I is RAM_I1 in part 2, RAM_I2 in part 5).
struct FastSdfExpect {
    std::string design;
    std::string timing_mode;  // "" = any of the nine
    std::set<std::pair<std::string, std::string>> instances;  // (module, instance) of the netlist
    std::set<std::string> without_lines;                      // instances that need no CELL
    // (instance, pin) -> value text of the timing SDF; empty: not compared
    std::map<std::pair<std::string, std::string>, std::string> timing_ports;
    bool icarus = false;  // no PORT lines at all
};
std::vector<std::string> check_fast_sdf(const std::string& text, const FastSdfExpect& expect);

// The PORT values of an SDF text: (instance, pin) -> value text.
std::map<std::pair<std::string, std::string>, std::string> sdf_port_values(const std::string& text);

// The (module, instance) pairs of a structural Verilog netlist's instances
// named _a..., and those of them whose every connection is a constant, a
// dummy net or a net of their own line (no input from elsewhere); a part's
// RAM_I (a RAM's dedicated line, without a delay line in the SDF) counts as
// no connection.
void netlist_instances(const std::string& verilog, std::set<std::pair<std::string, std::string>>& instances,
                       std::set<std::string>& unconnected);

// A used cell's line: label ("kpe", "ram", "dcm/pll", "bufg", "clkin" or
// ""), site and line number.
struct UsedCell {
    std::string label;
    int32_t x = 0, y = 0;
    int32_t line = 0;
};
// A routing element's line.
struct UsedElem {
    std::string label;  // "inmux", "sb_big", "sb_drive", "sb_drivep", ...
    int32_t x = 0, y = 0, plane = 0, dir = 0;
};

// Reads the .used text; false with findings when a line has neither form.
bool read_used(const std::string& text, std::vector<UsedCell>& cells, std::vector<UsedElem>& elems,
               std::vector<std::string>& findings);

// The .used text against the used cells (in line order) and the element
// records of the connection file, read in list order with their kinds
// (without the cell records that open and close each list): every cell line
// once and in order, the element lines in the order of the records with the
// label of the kind, the site and the plane, and the "p" of a switch-box
// driver exactly at a tile edge in its own direction.
struct UsedRecord {
    int32_t elem = 0;  // the connection-file kind
    int32_t x = 0, y = 0, plane = 0;
};
std::vector<std::string> check_used(const std::string& text, const std::vector<UsedCell>& cells,
                                    const std::vector<UsedRecord>& records);

// The kind's label in the .used file ("" for kinds without one).
std::string used_label(int32_t elem);

}  // namespace TestSupport
