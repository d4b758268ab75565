// What a run leaves behind and what it checks before the long phases: no
// result of an earlier run survives a failed or interrupted one, the place
// box must fit the chip and the design, and a design the device cannot hold
// stops after the mapping.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/netlist_fixture.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"
#include "support/yosys_flow.h"

namespace {

namespace fs = std::filesystem;
using TestSupport::run_tarnu;
using TestSupport::TempDir;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Two inputs, an AND and an output, with their buffers.
const char* small_design = R"(module top(a, b, y);
  input a;
  input b;
  output y;
  wire a1, b1, n1;
  IBF ia (.I(a), .Y(a1));
  IBF ib (.I(b), .Y(b1));
  AND u1 (.I0(a1), .I1(b1), .O(n1));
  OBF oy (.A(n1), .O(y));
endmodule
)";

// A shift register of n registers between an input and an output pad.
std::string shift_register(int n) {
    std::string t = "module big(clk, d, q);\n  input clk;\n  input d;\n  output q;\n  wire c0, c1;\n";
    t += "  wire [" + std::to_string(n) + ":0] s;\n";
    t += "  IBF ic (.I(clk), .Y(c0));\n  BUFG bg (.A(c0), .O(c1));\n  IBF id (.I(d), .Y(s[0]));\n";
    for (int i = 0; i < n; ++i)
        t += "  DRSE r" + std::to_string(i) + " (.CK(c1), .D(s[" + std::to_string(i) + "]), .E(1'h1), .Q(s[" +
             std::to_string(i + 1) + "]), .RB(1'h1), .SB(1'h1));\n";
    return t + "  OBF oq (.A(s[" + std::to_string(n) + "]), .O(q));\nendmodule\n";
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

// Every result of a first run is marked; a second run with the same options
// that stops at its constraints file leaves none of them marked: each is
// gone or written anew. Files that are no result of the stem stay as they were.
TEST(RunFiles, AFailedRunLeavesNoResultOfAnEarlierOne) {
    struct Case {
        const char* what;
        bool verilog;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {"internal files", false, {}},
        {"internal files, reports", false, {"+crf", "-tp", "3", "+sp", "-A", "0"}},
        {"Verilog input", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir("stale");
        const std::string out = dir.sub("out");
        std::vector<std::string> args;
        if (c.verilog) {
            write(dir.path() + "/in.v", small_design);
            args = {"-i", "in.v", "-o", "out/r"};
        } else {
            TestSupport::write_run_fixture(dir.sub("fix"), "d");
            args = {"-i", "fix/d", "-o", "out/r"};
        }
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto r = run_tarnu(args, dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.output;
        const std::vector<std::string> first = files_in(out);
        for (const auto& f : first) write(out + "/" + f, "from the first run\n");
        write(out + "/notes.txt", "mine\n");
        write(out + "/r_00.v.orig", "mine\n");
        write(dir.path() + "/bad.kvf", "foo;\n");
        args.insert(args.end(), {"-kvf", "bad.kvf"});
        r = run_tarnu(args, dir.path());
        ASSERT_EQ(r.exit_code, 10) << r.output;
        for (const auto& f : first) {
            if (f.rfind("lut", 0) == 0) continue;  // beside the stem, not of it
            EXPECT_FALSE(fs::exists(out + "/" + f) && read(out + "/" + f) == "from the first run\n") << f;
        }
        EXPECT_EQ(read(out + "/notes.txt"), "mine\n");
        EXPECT_EQ(read(out + "/r_00.v.orig"), "mine\n");
    }
}

// An interrupted run removes its work file and what it had begun to write,
// and ends by the signal.
TEST(RunFiles, InterruptRemovesTheWorkFile) {
    TempDir dir("interrupt");
    const std::string out = dir.sub("out");
    write(dir.path() + "/in.v", shift_register(6000));
    const std::string log = dir.path() + "/log.txt";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        if (!freopen(log.c_str(), "w", stdout)) _exit(127);
        const std::string bin = TestSupport::tarnu_binary();
        execl(bin.c_str(), bin.c_str(), "-i", "in.v", "-o", "out/r", static_cast<char*>(nullptr));
        _exit(127);
    }
    // the work file exists from the load of the netlist to its output
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(out + "/r.idh") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool started = fs::exists(out + "/r.idh");
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(started) << read(log);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(fs::exists(out + "/r.idh"));
    EXPECT_TRUE(contains(read(log), "\nInterrupted: the work file and the unfinished output files are removed\n"))
        << TestSupport::log_tail(read(log));
    for (const auto& f : files_in(out)) EXPECT_EQ(f.find("_00."), std::string::npos) << f;
}

// An output name with an extension names the results without it, and says so.
TEST(RunFiles, OutputNameWithAnExtension) {
    TempDir dir("out_ext");
    TestSupport::write_run_fixture(dir.sub("fix"), "d");
    const std::string out = dir.sub("out");
    const auto r = run_tarnu({"-i", "fix/d", "-o", "out/top.v"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "\nWARNING: Output name out/top.v has an extension: the results are named "
                                   "out/top_00.v, out/top_00.sdf and so on\n"))
        << r.output;
    EXPECT_TRUE(fs::exists(out + "/top_00.v"));
    EXPECT_TRUE(contains(read(out + "/top_00.v"), "module top ("));
}

// The first line in which two files differ, their date and program-call
// lines aside; "" when they agree.
std::string first_difference(const std::string& a, const std::string& b) {
    auto kept = [](const std::string& path) {
        std::vector<std::string> v;
        for (auto& l : TestSupport::lines_of(read(path)))
            if (l.rfind("//  Program", 0) != 0 && l.rfind("//  Compile Time", 0) != 0) v.push_back(std::move(l));
        return v;
    };
    const auto x = kept(a), y = kept(b);
    for (size_t k = 0; k < std::max(x.size(), y.size()); ++k) {
        const std::string l = k < x.size() ? x[k] : "(end)", m = k < y.size() ? y[k] : "(end)";
        if (l != m) return "line " + std::to_string(k + 1) + ":\n" + l + "\n" + m;
    }
    return "";
}

// A run from the import's internal files builds the device of the run from
// the Verilog netlist. The reference files tell it what the internal files do
// not: the carry blocks (.refcomp) and the registers' start values
// (.refparam); without one of them it stops at once naming the file, where
// it once went on to another device (start values lost, the carry parts
// no longer known to the mapping).
// The net names of .refwire only name nets in the reports.
TEST(RunFiles, InternalFilesNeedTheirReferenceFiles) {
    if (TestSupport::yosys_program().empty()) GTEST_SKIP() << "yosys not installed";
    TempDir dir("internal_refs");
    const std::string rtl = dir.path() + "/initcnt.v";
    write(rtl, "module initcnt(input clk, input e, output [7:0] q);\n"
               "  reg [7:0] r = 8'ha5;\n"
               "  always @(posedge clk) if (e) r <= r + 8'd3;\n"
               "  assign q = r;\n"
               "endmodule\n");
    const auto flow = TestSupport::xilinx_flow(rtl, "initcnt", dir.sub("yosys"));
    ASSERT_TRUE(flow.ok) << TestSupport::log_tail(flow.log);
    // the same stem in two folders: the files name it
    const std::string imp = dir.sub("import"), again = dir.sub("again");
    auto r = run_tarnu({"-i", flow.netlist, "-o", "d", "-lib", "auto"}, imp);
    ASSERT_EQ(r.exit_code, 0) << TestSupport::log_tail(r.output);
    // what makes the reference files matter here
    EXPECT_TRUE(contains(read(imp + "/d.refcomp"), " CARRY4 ")) << read(imp + "/d.refcomp");
    EXPECT_TRUE(contains(read(imp + "/d.refparam"), ".INIT 1'h1")) << read(imp + "/d.refparam");
    for (const char* ext : {".net", ".id", ".pos", ".refcomp", ".refparam"})
        fs::copy_file(imp + "/d" + ext, again + "/d" + ext);
    r = run_tarnu({"-i", "d", "-o", "d"}, again);
    ASSERT_EQ(r.exit_code, 0) << TestSupport::log_tail(r.output);
    for (const char* ext : {"_00.cfg", "_00.v"})
        EXPECT_EQ(first_difference(again + "/d" + ext, imp + "/d" + ext), "") << ext;
    for (const char* ext : {".refcomp", ".refparam"}) {
        SCOPED_TRACE(ext);
        const std::string stem = dir.sub(std::string("without") + ext) + "/d";
        for (const char* e : {".net", ".id", ".pos", ".refcomp", ".refparam"})
            if (std::string(e) != ext) fs::copy_file(imp + "/d" + e, stem + e);
        r = run_tarnu({"-i", stem, "-o", stem}, dir.path());
        EXPECT_EQ(r.exit_code, 100) << TestSupport::log_tail(r.output);
        EXPECT_TRUE(contains(r.output, "\nFATAL ERROR: Reference file " + stem + ext + " not found: the import writes it"))
            << TestSupport::log_tail(r.output);
        EXPECT_FALSE(fs::exists(stem + "_00.cfg"));
    }
}

struct PlaceBoxRun : ::testing::Test {
    TempDir dir{"place_box"};
    void SetUp() override {
        TestSupport::write_run_fixture(dir.sub("fix"), "d");
        dir.sub("out");
    }
    TestSupport::RunResult run(const std::string& box) {
        return run_tarnu({"-i", "fix/d", "-o", "out/r", "-pB:" + box}, dir.path());
    }
};

// The box of -pB lies on the chip and holds the design before the legaliser
// runs; else the run stops naming the option.
TEST_F(PlaceBoxRun, BoxMustFitTheChipAndTheDesign) {
    auto r = run("150,120,170,130");
    EXPECT_EQ(r.exit_code, 100) << r.output;
    EXPECT_TRUE(contains(r.output, "\nFATAL ERROR: Place box option -pB 150,120,170,130: the box x150y120 - x170y130 "
                                   "does not lie on the chip x1y1 - x160y128\nprogram finished with exit code: 100\n"))
        << r.output;
    // a box below the KPEs the design needs at least is refused before the legaliser
    r = run("1,1,1,1");
    EXPECT_EQ(r.exit_code, 100) << r.output;
    EXPECT_TRUE(contains(r.output, "\nFATAL ERROR: Place box option -pB 1,1,1,1: the box x1y1 - x1y1 holds 1 site, "
                                   "the design needs at least 2\nprogram finished with exit code: 100\n"))
        << r.output;
    EXPECT_FALSE(contains(r.output, "Double Position")) << r.output;
    // the fixture's elements need three sites: two the legaliser cannot fill, three place
    r = run("1,1,1,2");
    EXPECT_EQ(r.exit_code, 100) << r.output;
    EXPECT_TRUE(contains(r.output, "\nFATAL ERROR: Place box option -pB 1,1,1,2: the box x1y1 - x1y2 with 2 sites "
                                   "cannot hold the design\nprogram finished with exit code: 100\n"))
        << r.output;
    r = run("1,1,1,3");
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

// A design the device cannot hold stops once it is mapped, not after the
// global placement: the same line and code as the size report's.
TEST(DesignSize, TooLargeForTheDeviceStopsAfterMapping) {
    TempDir dir("too_large");
    dir.sub("out");
    write(dir.path() + "/in.v", shift_register(41100));
    const auto r = run_tarnu({"-i", "in.v", "-o", "out/r"}, dir.path());
    EXPECT_EQ(r.exit_code, 1) << TestSupport::log_tail(r.output);
    EXPECT_TRUE(contains(r.output, "Number of needed KPEs        / available KPEs:     20549 / 20480   (at least, after "
                                   "mapping)\n\nFPGA too small for circuit!\nprogram finished with exit code: 1\n"))
        << TestSupport::log_tail(r.output);
    EXPECT_FALSE(contains(r.output, "PLACER started")) << TestSupport::log_tail(r.output);
}

}  // namespace
