// Checks of a finished run made from its output files alone, sharing no code
// with the program, cheap enough to follow every whole-program test run:
// - the placement listing (<stem>.place): no IO buffer at a chip corner
//   (the dedicated clock input's buffer excepted: it
//   stands at 0:0, as many as the pin file names SER_CLK pins), no two on
//   one pad; every logic element on the cell grid;
// - the connection records (<stem>.cdf) as routes through the fabric
//   (cdf_route_check.h) from the driver's listed site to the sink's, the
//   sink input reading that driver (final netlist dump <stem>_final.prn),
//   and every multiplexer serving one net with one setting over all lists;
//   a carry line's row sites (all but the columns into inputs 14 and 17)
//   hold a listed element.
// - the bottom-edge records of the configuration text (<stem>.cfg): the
//   record that takes a clock and an enable from the fabric takes them from
//   two plane groups.
// A run whose outputs lack one of the first three files (-plc, -cdf) is not
// checked; one without the configuration text is checked without it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace TestSupport {

// One element of the placement listing.
struct ListedElement {
    std::string kind;  // IBF, OBF, IOBF, KPE, KPE_bridge
    int32_t x = 0, y = 0;
};
// Line -> element; false with a reason when the text is no listing.
bool read_place_listing(const std::string& text, std::map<int32_t, ListedElement>& out, std::string& error);

// One component line of the readable netlist dump.
struct DumpedLine {
    std::vector<int32_t> inputs;  // references of inputs 1..n (index 0 unused)
    std::string legend;           // type column of its first output
};
// Component and signal lines of a dump; false with a reason when the text is none.
bool read_netlist_dump(const std::string& text, std::map<int32_t, DumpedLine>& out, std::string& error);

// The bottom-edge records of a configuration text, column -> the record's
// bytes 0..5 as one word; false with a reason when a bottom-edge line is
// malformed.
bool read_bottom_edge_records(const std::string& text, std::map<int32_t, uint64_t>& out, std::string& error);

// The faults of the run's outputs under stem (output path + name + "_00");
// empty when they are sound. checked is set when the files were there.
std::vector<std::string> check_run_files(const std::string& stem, bool* checked = nullptr);

}  // namespace TestSupport
