// Checker of the path reports in the .sta file, from the outside: it reads
// the .sta text, the timing SDF and the normal-form netlist and shares no
// code with the analysis that wrote the reports.
//
// It expects a run with skew factor 1.0 and delay data whose rise values
// equal their fall values (it says so when the SDF has a value that differs),
// and checks every report row against the SDF: a step's route-del is the
// PORT value of the input it enters, its KPE-del the IOPATH of that input to
// the output the path leaves by (to D1/D2 at the capturing register); the
// launch row is the clock-to-CP IOPATH plus the cell-type-wide Q-to-OUT arc;
// the setup row the cell-type-wide setup; the skew row the difference of the
// two clock PORT values; every path-del the running sum and the header delay
// the sum of all rows. Consecutive rows must be wired in the netlist as they
// say. Independently it finds, per clock net, the longest register-to-register
// path through the logic cells (a longest path over the IOPATH arcs of the
// SDF and the wires of the netlist) and compares it with the first report of
// that clock.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace TestSupport {

// One row of a path report.
struct StaRow {
    enum Kind { launch, step, setup, skew } kind = step;
    size_t text_line = 0;  // 1-based line in the .sta text
    // launch: from = the launching output; step: from = driver output, to =
    // sink input; setup: to = the capturing input; skew: from = launching
    // clock input, to = capturing clock input.
    int32_t from_line = 0, from_pin = 0, to_line = 0, to_pin = 0;
    std::string legend;  // step: the cell legend column
    bool has_route = false, has_kpe = false;
    int64_t route = 0, kpe = 0, path = 0;
};

struct StaReport {
    size_t text_line = 0;  // the header line
    int32_t from_line = 0, from_pin = 0, to_line = 0, to_pin = 0;
    std::string launch_label, capture_label;  // "Q"/"DO", "D"/"DI"
    int64_t delay = 0;
    bool has_freq = false;
    int32_t clk_line = 0, clk_pin = 0;
    std::string freq_text;  // the frequency as printed, without blanks
    std::string names;      // "from a to b" after the header's delay, "" when none
    std::string clock_net;  // the clock's name after the frequency, "" when none
    std::vector<StaRow> rows;
};

// Reads the .sta text; false with findings when it is not a sequence of path
// reports each followed by one empty line.
bool read_sta(const std::string& text, std::vector<StaReport>& reports, std::vector<std::string>& findings);

// What the checker read from the SDF.
struct SdfArc {
    std::string in, out;
    int64_t rise = 0, fall = 0;  // typical values
};
struct SdfInstance {
    std::string celltype;
    std::map<std::string, std::pair<int64_t, int64_t>> ports;  // pin -> typical rise, fall
    std::vector<SdfArc> arcs;                                  // IOPATH lines in file order
};
struct SdfTiming {
    std::map<int32_t, SdfInstance> cells;  // by line (INSTANCE _a<line>)
    // cell-type-wide values (typical rise, fall); -1 when missing
    std::pair<int64_t, int64_t> q1_out1{-1, -1}, q2_out2{-1, -1}, q1_couty1{-1, -1};
    int64_t setup = -1;  // setup of D against the clock, typical
    size_t uneven = 0;   // values whose rise differs from their fall
};
bool read_sdf_timing(const std::string& text, SdfTiming& sdf, std::vector<std::string>& findings);

// What the checker read from the netlist: per instance _a<line> its cell and
// pin connections.
struct NetInstance {
    std::string cell;
    std::map<std::string, std::string> pins;  // pin name -> net text
};
bool read_netlist_instances(const std::string& text, std::map<int32_t, NetInstance>& instances,
                            std::vector<std::string>& findings);

struct StaCheckStats {
    size_t reports = 0, rows = 0;
    size_t clocks_reported = 0;          // clock nets with at least one report
    size_t clocks_compared = 0;          // of those, compared with the longest path found here
    size_t unchecked_rows = 0;           // rows the SDF cannot express (named in notes)
    size_t loops = 0;                    // combinational loops the longest-path search cut
    std::map<std::string, int64_t> longest;  // clock net -> longest path found here
    std::vector<std::string> notes;      // what was left unchecked, and clock nets without report
};

// One text per finding; empty when every report agrees with the SDF and the
// netlist.
std::vector<std::string> check_sta(const std::string& sta_text, const std::string& sdf_text,
                                   const std::string& netlist_text, StaCheckStats* stats = nullptr);

}  // namespace TestSupport
