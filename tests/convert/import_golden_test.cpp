// Every file the import writes stays byte for byte what it was when the list
// tests/fixtures/golden/import_hashes.txt was made: Yosys netlists of the
// corpus (stored, so a new Yosys cannot move them; the counter is the bundled
// example), the hand-written ISE adder,
// and generated designs of the five large-design families at two sizes each.
//
// The 8,000-cell register file on device 4 (4,096 registers, each word on an
// enable of its own) crowds the output multiplexers so much that the
// router's relocation of a cell away from a taken one finds no site within
// its normal search: its run is made in this process, and the route checker
// also reads the model the routing step leaves (one run for both checks).
//
// TARNU_GOLDEN_WRITE=<file> writes the list from the binary under test
// instead of checking it; the list was made that way before the store's
// editing was made faster, and only a deliberate change of the import's
// output may rewrite it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/console.h"
#include "driver/tarnu.h"
#include "netlist/newnet.h"
#include "route/route_run_check.h"
#include "support/design_families.h"
#include "support/file_digest.h"
#include "support/forwarding_phases.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

using namespace TestSupport;

namespace {

struct GoldenCase {
    std::string name;  // "xilinx/alu", "family/pipeline_2000", ...
    std::string lib;
    std::string input;  // path of a stored netlist, or "" for a generated one
    Family family = Family::pipeline;
    int cells = 0;
    bool model_route_check = false;  // run in this process, the route checker on the routed model
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

std::string golden_dir() { return source_dir() + "/tests/fixtures/golden"; }

std::vector<GoldenCase> cases() {
    std::vector<GoldenCase> v;
    for (const char* d : {"adder8", "alu", "bram_delay", "bram_rom", "comparator", "fsm", "latch_user", "lfsr_crc",
                          "mux_tree", "regfile", "shift_reg", "subtractor"})
        v.push_back({std::string("xilinx/") + d, "auto", golden_dir() + "/xilinx/" + d + ".v"});
    // the bundled example is the corpus counter through the same flow
    v.push_back({"xilinx/counter", "auto", source_dir() + "/examples/counter.v"});
    for (const char* d : {"adder8", "alu", "comparator", "counter", "fsm", "latch_user", "lfsr_crc", "mux_tree",
                          "regfile", "shift_reg", "subtractor"})
        v.push_back({std::string("generic/") + d, "zede", golden_dir() + "/generic/" + d + ".v"});
    v.push_back({"ise/add4", "xise", source_dir() + "/tests/fixtures/ise/add4.v"});
    for (Family f : all_families())
        for (int cells : {2000, 8000})
            v.push_back({std::string("family/") + family_name(f) + "_" + std::to_string(cells), "auto", "", f, cells,
                         f == Family::register_file && cells == 8000});
    return v;
}

// The real phases, the route checker on the model as the routing step
// leaves it; the run goes on to its end.
class RouteChecked : public ForwardingPhases {
public:
    bool routed = false;
    std::string check;
    void route(const std::string& stem) override {
        real_->route(stem);
        routed = true;
        check = check_complete_routing(*Tarnu::state.FPGA, Newnet::component_end());
    }
};

// The run of case c's arguments in dir: as a user runs it, or in this process.
RunResult run_case(const GoldenCase& c, const std::vector<std::string>& args, const std::string& dir) {
    if (!c.model_route_check) return run_tarnu(args, dir);
    RunResult r;
    std::vector<std::string> call{"tarnu"};
    call.insert(call.end(), args.begin(), args.end());
    RouteChecked phases;
    {
        // in dir, as the user's run: the import writes the names it was given into its files
        struct InDir {
            std::filesystem::path was = std::filesystem::current_path();
            explicit InDir(const std::string& d) { std::filesystem::current_path(d); }
            ~InDir() {
                std::error_code ec;
                std::filesystem::current_path(was, ec);
            }
        } in_dir(dir);
        Console::Capture cap;
        r.exit_code = Tarnu::program_block(call, phases);
        r.output = cap.text();
    }
    check_run_outputs(r, args, dir);
    EXPECT_TRUE(phases.routed) << log_tail(r.output);
    EXPECT_EQ(phases.check, "");
    return r;
}

// The files of the import under the output name d.
const std::vector<std::string>& import_files() {
    static const std::vector<std::string> f{"d.net",     "d.id",          "d.pos",    "d.refcomp",
                                            "d.refparam", "d.refwire",     "d_x_convert.prn",
                                            "d_lut3.txt", "d_lut4.txt",   "d_lut_report.txt"};
    return f;
}

// "case file" -> digest, as stored.
std::map<std::string, std::string> stored() {
    std::map<std::string, std::string> m;
    std::ifstream f(golden_dir() + "/import_hashes.txt");
    std::string c, file, d;
    while (f >> c >> file >> d) m[c + " " + file] = d;
    return m;
}

class ImportGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ImportGolden, OutputFilesKeepTheirBytes) {
    const GoldenCase& c = GetParam();
    TempDir dir("import_golden");
    std::string text = c.input.empty() ? family_netlist(c.family, c.cells) : read_text_file(c.input);
    ASSERT_FALSE(text.empty()) << c.input;
    std::ofstream(dir.path() + "/d.v", std::ios::binary) << text;
    std::vector<std::string> args{"-i", "d.v", "-o", "d", "-lib", c.lib};
    // The run goes on through the placement: while the halves of a KPE are
    // not yet shared out, the largest counter family needs more KPEs than
    // device 1 has, so the large families run on device 4.
    if (c.cells >= 8000) args.insert(args.end(), {"-A", "4"});
    RunResult r = run_case(c, args, dir.path());
    ASSERT_EQ(r.exit_code, 0) << log_tail(r.output);
    // the run routes completely, the large register file included
    const size_t last = r.output.rfind("not routed: ");
    ASSERT_NE(last, std::string::npos) << log_tail(r.output);
    EXPECT_EQ(r.output.substr(last, 14), "not routed: 0 ") << log_tail(r.output);

    if (const char* out = std::getenv("TARNU_GOLDEN_WRITE")) {
        static std::mutex m;
        std::lock_guard<std::mutex> lock(m);
        std::ofstream list(out, std::ios::app);
        for (const auto& f : import_files()) list << c.name << ' ' << f << ' ' << file_digest(dir.path() + "/" + f) << '\n';
        return;
    }
    const auto want = stored();
    for (const auto& f : import_files()) {
        auto it = want.find(c.name + " " + f);
        ASSERT_NE(it, want.end()) << c.name << " " << f << " is not in the list";
        EXPECT_EQ(file_digest(dir.path() + "/" + f), it->second) << c.name << ": " << f << " changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Designs, ImportGolden, ::testing::ValuesIn(cases()), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (ch == '/') ch = '_';
    return n;
});

}  // namespace
