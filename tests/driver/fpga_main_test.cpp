/*
 * Exercises the start and end of a run inside the test process: splitting the file names, opening
 * the name and netlist files, loading the netlist and closing down again. The code under test
 * keeps its results in global state objects, so the fixture resets those around each test and the
 * checks read them directly. FPGA_init has to come first, because Kern_init opens files under the
 * names it stored; Kern_done and FPGA_done follow a successful load. A fatal condition arrives as
 * a Caeconst::Stop exception, with its message in the captured console text.
 */
#include "driver/fpga_main.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/outerror.h"
#include "netlist/caeconst.h"
#include "netlist/newnet.h"
#include "support/netlist_fixture.h"
#include "support/netlist_state.h"
#include "support/run_tarnu.h"

namespace {

namespace fs = std::filesystem;

struct FpgaMainTest : ::testing::Test {
    // The states are shared by all tests in the process, so they are cleared before and after each
    // one; otherwise an option such as _debug, set in one test, would reach the next.
    void SetUp() override {
        Fpga_generic::reset();
        Fpga_generic::reset_options();
        Outerror::reset();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(FpgaMainTest, SplitsNamesAndFallsBackToTheInput) {
    struct Case {
        const char* in; const char* out;
        const char* ip; const char* in_name; const char* ie;
        const char* op; const char* on; const char* oe;
    };
    // Only the last dot starts an extension: "a/b.c.d" gives the name "b.c" and the extension
    // ".d". An empty output name takes path and name from the input, but its extension stays
    // empty.
    const Case cases[] = {
        {"dir/sub/design.v", "res/out.x", "dir/sub/", "design", ".v", "res/", "out", ".x"},
        {"design", "", "", "design", "", "", "design", ""},
        {"a/b.c.d", "", "a/", "b.c", ".d", "a/", "b.c", ""},
        {"/abs/d", "o/", "/abs/", "d", "", "/abs/", "d", ""},  // a bare directory keeps no path
    };
    for (const auto& c : cases) {
        Fpga_main::FPGA_init(c.in, c.out);
        const auto& g = Fpga_generic::state;
        EXPECT_EQ(g.input_file_path, c.ip) << c.in;
        EXPECT_EQ(g.input_file_name, c.in_name) << c.in;
        EXPECT_EQ(g.input_file_ext, c.ie) << c.in;
        EXPECT_EQ(g.output_file_path, c.op) << c.in;
        EXPECT_EQ(g.output_file_name, c.on) << c.in;
        EXPECT_EQ(g.output_file_ext, c.oe) << c.in;
    }
}

TEST_F(FpgaMainTest, EmptyNameStopsWith100) {
    // Each of these leaves the name part empty: nothing at all, only a directory, only an
    // extension.
    for (const char* in : {"", "dir/", ".v"}) {
        Console::Capture cap;
        try {
            Fpga_main::FPGA_init(in, "");
            ADD_FAILURE() << in;
        } catch (const Caeconst::Stop& s) {
            EXPECT_EQ(s.code, 100);
        }
        EXPECT_EQ(cap.text(), "FATAL ERROR: In- and Output parameters incomplete\n"
                              "program finished with exit code: 100\n");
    }
}

TEST_F(FpgaMainTest, MissingIdFileStopsTheRun) {
    const std::string dir = TestSupport::make_temp_dir("main");
    Fpga_main::FPGA_init(dir + "/none", "");
    Fpga_main::NetFile f;
    Console::Capture cap;
    try {
        Fpga_main::Kern_init(f);
        ADD_FAILURE() << "no stop";
    } catch (const Caeconst::Stop& s) {
        EXPECT_EQ(s.code, 100);
    }
    EXPECT_EQ(cap.text(), "\nFATAL-ERROR 1: file not found: " + dir + "/none.id\r\nFATAL ERROR: Cannot open " + dir +
                              "/none.id: No such file or directory\nprogram finished with exit code: 100\n");
    // 2 is the system's error number behind the text "No such file or directory" above.
    EXPECT_EQ(Outerror::state.IoRes, 2);
    EXPECT_FALSE(f);
    // With no output name the working copy would lie beside the input, so this shows that it is
    // not created when the source cannot be opened.
    EXPECT_FALSE(fs::exists(dir + "/none.idh"));
    fs::remove_all(dir);
}

TEST_F(FpgaMainTest, CopiesNameRecordsAndLoadsTheNetlist) {
    const std::string dir = TestSupport::make_temp_dir("main");
    TestSupport::write_roundtrip_fixture(dir, "d");
    const std::string records = TestSupport::read_file(dir + "/d.id");
    fs::create_directory(dir + "/o");
    Fpga_main::FPGA_init(dir + "/d", dir + "/o/x");
    Fpga_generic::options._debug = true;
    Fpga_main::NetFile f;
    Console::Capture cap;
    Fpga_main::Kern_init(f);
    EXPECT_EQ(cap.text().rfind("Compile Time: ", 0), 0u);
    EXPECT_NE(cap.text().find("\nRead " + dir + "/d.net\n"), std::string::npos);
    std::ifstream idh(dir + "/o/x.idh", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(idh)), {}), records);
    ASSERT_TRUE(Fpga_main::state.Net);
    EXPECT_EQ(Newnet::state.endnetindex, 9);
    EXPECT_NE(Fpga_main::state.Net->netline(9), nullptr);
    EXPECT_FALSE(f);  // closed after the load
    EXPECT_TRUE(Getsig::state.idhelp.is_open());
    Fpga_main::Kern_done(f);
    EXPECT_FALSE(Getsig::state.idhelp.is_open());
    // The fixture does not reset the loaded netlist, so the one test that loads it has to.
    TestSupport::reset_netlist_state();
    Fpga_main::reset();
    Fpga_main::FPGA_done();
    EXPECT_EQ(Outerror::state.IoRes, 0);
    fs::remove_all(dir);
}

TEST_F(FpgaMainTest, UnwritableWorkingNameFileIsReported) {
    const std::string dir = TestSupport::make_temp_dir("main");
    // The name file must exist here, or Kern_init would stop on the input before it tries the
    // output.
    std::ofstream(dir + "/d.id") << "r";
    Fpga_main::FPGA_init(dir + "/d", dir + "/missing_dir/x");
    Fpga_main::NetFile f;
    Console::Capture cap;
    EXPECT_THROW(Fpga_main::Kern_init(f), Caeconst::Stop);
    EXPECT_EQ(cap.text(), "\nFATAL-ERROR 1: file not found: " + dir + "/missing_dir/x.idh\r\nFATAL ERROR: Cannot create " +
                              dir + "/missing_dir/x.idh: No such file or directory\nprogram finished with exit code: 100\n");
    EXPECT_FALSE(f);
    fs::remove_all(dir);
}

}  // namespace
