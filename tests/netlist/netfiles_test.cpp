// Loading and saving the internal netlist files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "common/console.h"
#include "netlist/_lib_generic.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "support/netlist_fixture.h"
#include "support/netlist_invariant.h"
#include "support/netlist_state.h"
#include "support/run_tarnu.h"

namespace {

using Caeconst::IDkomp;
using Caeconst::Tnetline;
// The sign bit of an input word marks an inverted reading of the output it names.
constexpr int32_t INV = static_cast<int32_t>(0x80000000u);
// Constant 1 is the constant 0 word, 16, with the sign bit set.
constexpr int32_t C1 = static_cast<int32_t>(0x80000010u);

// Gives each test its own directory for the files it writes and the store that load fills;
// TearDown removes the directory with its contents.
struct FilesTest : TestSupport::NetlistTest {
    std::string dir = TestSupport::make_temp_dir("netfiles");
    Caeconst::TPnetmain net;

    void TearDown() override {
        TestSupport::NetlistTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    // Opens names as the working name file and loads words as the netlist.
    bool load(const std::vector<int32_t>& words, const std::vector<IDkomp>& names, const std::string& stem = "d") {
        const std::string base = dir + "/" + stem;
        TestSupport::write_words(base + ".net", words);
        TestSupport::write_names(base + ".idh", names);
        // The name file is opened before the netlist because GetNewNet takes it as an argument. It
        // stays open after load returns, so a test that loads again closes it first.
        EXPECT_EQ(Getsig::state.idhelp.reset(base + ".idh"), 0);
        std::FILE* f = std::fopen((base + ".net").c_str(), "rb");
        bool ok = Newnet::GetNewNet(net, f, base + ".net", Getsig::state.idhelp, Lib_generic::l_generic);
        std::fclose(f);
        return ok;
    }
    // Reads the names back with an unused element in front, so that a signal id, which counts from
    // 1, indexes its own name: id 1 is record 0 of the file and names[1] here.
    std::vector<IDkomp> working_names() {
        std::vector<IDkomp> names(1);
        IDkomp rec;
        for (int32_t k = 0; k < Getsig::state.idhelp.filesize(); ++k) {
            Getsig::state.idhelp.read(k, rec);
            names.push_back(rec);
        }
        return names;
    }
    Tnetline& nl(int32_t L) { return *(*net)[L].p; }
};

TEST_F(FilesTest, LoadRebuildsInputsAndConstants) {
    ASSERT_TRUE(load(TestSupport::roundtrip_words(), TestSupport::roundtrip_names()));
    EXPECT_EQ(Newnet::state.endnetindex, 9);
    EXPECT_EQ(Newnet::state.firstsignetindex, 5);
    EXPECT_EQ(net->netline(1), nullptr);  // the constant driver is gone
    EXPECT_EQ(nl(2), (Tnetline{2, 5 * 512 + 0, C1, 2 * 512 + 1, (25 << 16) + 2, 4 * 512 + 1, 3 * 512 + 1, -4}));
    EXPECT_EQ(nl(3)[0], 3);  // IOBF: the library's two inputs and the pad side
    EXPECT_EQ(Tnetline(nl(4).begin(), nl(4).begin() + 4), (Tnetline{3, (2 * 512 + 1) | INV, 3 * 512 + 1, 16}));
    EXPECT_EQ(nl(4)[5], (33 << 16) + 4);
    EXPECT_EQ(nl(5)[0], 0);  // input port
    EXPECT_EQ(nl(7), (Tnetline{1, 3 * 512 + 2, 7 * 512 + 1, 7, 3 * 512 + 3, -4}));
    EXPECT_EQ((*net)[7].mem, 24);
    EXPECT_EQ(TestSupport::check_two_way(*net, 9), "");
}

TEST_F(FilesTest, RoundTripDumpSaveReload) {
    ASSERT_TRUE(load(TestSupport::roundtrip_words(), TestSupport::roundtrip_names()));
    Netprint::only_PrintNet(*net, dir + "/d");
    std::string dump = TestSupport::read_file(dir + "/d.prn");
    size_t body = 0;
    // Each pass moves to the character after the next line end, so body starts at the seventh
    // line; the six before it are not part of the fixture.
    for (int k = 0; k < 6; ++k) body = dump.find('\n', body) + 1;
    EXPECT_EQ(dump.substr(0, 35), "// (C) 2024 The tarnu authors. All ");
    EXPECT_EQ(dump.substr(body),
              TestSupport::read_file(TestSupport::source_dir() + "/tests/fixtures/netlist/roundtrip.prn"));

    std::vector<Tnetline> before;
    // A line the store does not hold is kept as an empty one, so that indexes match line numbers
    // and gaps are compared too.
    for (int32_t l = 0; l <= 9; ++l) before.push_back(net->netline(l) ? *net->netline(l) : Tnetline{});
    std::vector<IDkomp> names = working_names();
    std::filesystem::create_directory(dir + "/out");
    Newnet::Save_ORNA_Netlist(*net, dir + "/out/d", names, Lib_generic::l_generic);
    EXPECT_EQ(Newnet::state.endnetindex, 9);
    EXPECT_EQ(net->netline(1), nullptr);
    EXPECT_EQ(TestSupport::read_file(dir + "/out/d.net"), TestSupport::read_file(dir + "/d.net"));
    // The expected names are written afresh, because d.idh is the working file and is still open
    // at this point.
    TestSupport::write_names(dir + "/orig.id", TestSupport::roundtrip_names());
    EXPECT_EQ(TestSupport::read_file(dir + "/out/d.id"), TestSupport::read_file(dir + "/orig.id"));

    Getsig::state.idhelp.close();
    // Counters left by the first load could otherwise satisfy the checks after the second one.
    TestSupport::reset_netlist_state();
    // Holding the first store keeps its memory in use, so the new one cannot get the same address
    // and the pointer comparison below means something.
    Caeconst::TPnetmain first = net;
    ASSERT_EQ(Getsig::state.idhelp.reset(dir + "/out/d.id"), 0);
    std::FILE* f = std::fopen((dir + "/out/d.net").c_str(), "rb");
    ASSERT_TRUE(Newnet::GetNewNet(net, f, "d.net", Getsig::state.idhelp, Lib_generic::l_generic));
    std::fclose(f);
    EXPECT_NE(net, first);
    EXPECT_EQ(Newnet::state.endnetindex, 9);
    EXPECT_EQ(Newnet::state.firstsignetindex, 5);
    for (int32_t l = 0; l <= 9; ++l) {
        EXPECT_EQ(net->netline(l) ? *net->netline(l) : Tnetline{}, before[static_cast<size_t>(l)]) << l;
        EXPECT_EQ((*net)[l].mem, 4 * static_cast<int32_t>(before[static_cast<size_t>(l)].size())) << l;
    }
}

TEST_F(FilesTest, PosFileLayout) {
    // Twelve lines give records 0 to 13 of 18 bytes, 252 in all, which round up to two blocks of
    // 128.
    ASSERT_TRUE(Newnet::Save_POS_File(dir + "/p", 12));
    std::string pos = TestSupport::read_file(dir + "/p.pos");
    ASSERT_EQ(pos.size(), 256u + (dir + "/p").size() + 1);  // 14 records padded to 256 bytes, then the name
    EXPECT_EQ(pos.substr(0, 18), std::string("\x02\x02\x00         \x00\x00\x00\x00\x00\x00", 18));
    EXPECT_EQ(pos.substr(12 * 18, 18), std::string("\x05   12      \x00\x00\x00\x00\x01\x00", 18));
    EXPECT_EQ(pos.substr(13 * 18, 256 - 13 * 18), std::string(256 - 13 * 18, '\0'));
    EXPECT_EQ(pos.substr(256), dir + "/p" + std::string(1, '\0'));
    // after an error message of the run the file is not kept
    Outerror::Write_ERROR(1, Outerror::level_error);
    // The call still reports success; only the absent file shows that the earlier error counted.
    EXPECT_TRUE(Newnet::Save_POS_File(dir + "/q", 3));
    EXPECT_FALSE(std::filesystem::exists(dir + "/q.pos"));
}

// The block count of the .pos file has 16 bits: a netlist it cannot count
// stops before anything is written, it never wraps.
TEST_F(FilesTest, PosFileBlockCountNeverWraps) {
    // With two more records than lines, 466026 * 18 = 8388468 bytes round up to 65535 blocks. One
    // line more gives 8388486 bytes, 6 past what those blocks hold, and needs 65536.
    EXPECT_NO_THROW(Newnet::check_pos_size(dir + "/big.pos", 466024));  // 65,535 blocks of 128 bytes
    Console::Capture cap;
    try {
        Newnet::Save_POS_File(dir + "/big", 466025);
        ADD_FAILURE() << "no stop";
    } catch (const Caeconst::Stop& s) {
        EXPECT_EQ(s.code, 10);
    }
    EXPECT_EQ(cap.text(), "FATAL ERROR: " + dir + "/big.pos: a netlist of 466025 lines is larger than the .pos file "
                          "can count (its 16-bit block count holds at most 466024 lines)\n"
                          "program finished with exit code: 10\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/big.pos"));
}

TEST_F(FilesTest, EmptyNetlist) {
    // The two words -1 are the end marker alone, with no output group before them.
    ASSERT_TRUE(load({-1, -1}, {{" ", 0}}));
    EXPECT_EQ(Newnet::state.endnetindex, 0);
    std::vector<IDkomp> names(1);
    Newnet::Save_ORNA_Netlist(*net, dir + "/e", names, Lib_generic::l_generic);
    std::string id = TestSupport::read_file(dir + "/e.id");
    // A save with no names given still writes two records of 85 bytes: POWER and a single blank.
    // The leading 5 and 1 are the lengths of those names, not the mark that starts a port name.
    ASSERT_EQ(id.size(), 2u * 85);
    EXPECT_EQ(id.substr(0, 6), "\x05POWER");
    EXPECT_EQ(id.substr(85, 2), "\x01 ");
}

TEST_F(FilesTest, ComponentInputCounts) {
    struct Case {
        const char* name;
        int32_t type, inputs;
    };
    // An inputs value of 0 stands for a count checked only as a lower bound. The lower-case na2 is
    // found as well, since the lookup ignores case.
    const Case cases[] = {{"IOBF", 101, 3}, {"LVDS_IOBF", 184, 4}, {"XOR", 32, 8}, {"AND", 25, 8},
                          {"DS4", 63, 8},   {"na2", 13, 2},        {"FPGA_RAM", 152, 0}};
    for (const Case& c : cases) {
        int32_t k = -1;
        EXPECT_EQ(Newnet::Get_Component(c.name, Lib_generic::l_generic, k), c.type) << c.name;
        if (c.inputs > 0) EXPECT_EQ(k, c.inputs) << c.name;
        else EXPECT_GT(k, 59) << c.name;  // bus inputs counted bit by bit
    }
    Console::Capture cap;
    int32_t k = 0;
    EXPECT_THROW(Newnet::Get_Component("NOSUCH", Lib_generic::l_generic, k), Caeconst::Stop);
    EXPECT_EQ(cap.text(), "FATAL-ERROR 37: NOSUCH\r\nFATAL ERROR: Component NOSUCH was not found!\n"
                          "program finished with exit code: 10\n");
}

TEST_F(FilesTest, SignalRecordsGiveOneInputUnlessInputPort) {
    ASSERT_TRUE(load({1 * 512 + 1, 1, 2 * 512 + 1, -2, 2 * 512 + 1, 2, -2, 3 * 512 + 1, 3, -2, -1, -1},
                     {{"\x05" "in", 1}, {"\x05" "out", 0}, {"\x01" "sig", 7}, {" ", 0}}));
    // An input port has nothing to read, while the output port and the plain signal each get one
    // slot.
    EXPECT_EQ(nl(1)[0], 0);
    EXPECT_EQ(nl(2)[0], 1);
    EXPECT_EQ(nl(3)[0], 1);
    EXPECT_EQ(Newnet::state.firstsignetindex, 1);
}

TEST_F(FilesTest, MalformedFilesStopTheLoad) {
    const std::vector<IDkomp> names = TestSupport::roundtrip_names();
    const std::vector<int32_t> good = TestSupport::roundtrip_words();
    struct Case {
        const char* what;
        std::vector<int32_t> words;
        const char* message;
    };
    // Replaces one word of the good file. The offset reported is four times its index, as word 8
    // gives 32, except for the entry driven twice: word 11 is changed, but the clash shows at the
    // second entry, word 15, offset 60.
    auto with = [&](size_t at, int32_t v) {
        auto w = good;
        w[at] = v;
        return w;
    };
    const Case cases[] = {
        {"empty", {}, "offset 0: the file is empty"},
        {"no end marker", std::vector<int32_t>(good.begin(), good.end() - 2), "offset 188: the end marker is missing"},
        {"cut in a group", std::vector<int32_t>(good.begin(), good.begin() + 10), "offset 40: the file ends inside a group"},
        {"header for line 0", with(0, 5), "offset 0: bad output header 5"},
        {"negative header", with(8, -7), "offset 32: bad output header -7"},
        {"line order", with(13, 1 * 512 + 1), "offset 52: line 1 follows line 2"},
        {"signal id 0", with(1, 0), "offset 4: signal id 0 is not in the name file"},
        {"signal id beyond names", with(9, 11), "offset 36: signal id 11 is not in the name file"},
        {"signal id above 16 bits", with(9, 0x10002), "offset 36: signal id 65538 is not in the name file"},
        {"sink pin beyond inputs", with(10, (4 * 512 + 4) | INV), "offset 40: fan-out entry names input 4 of line 4, which has 3 inputs"},
        {"sink line missing", with(2, 12 * 512 + 1), "offset 8: fan-out entry names line 12, which the netlist does not hold"},
        {"driven twice", with(11, 4 * 512 + 2), "offset 60: input 2 of line 4 is driven twice"},
        {"end marker in a group", with(2, -4), "offset 8: bad fan-out entry -4"},
        // a header names an output of its line: a port has one, a cell those of its library row
        {"port output beyond its one", with(29, 5 * 512 + 255),
         "offset 116: output header 2815 names output 255 of line 5, which has 1 output"},
        {"cell output beyond its outputs", with(25, 4 * 512 + 9),
         "offset 100: output header 2057 names output 9 of line 4, which has 2 outputs"},
        {"output named twice", with(17, 3 * 512 + 1), "offset 68: output header 1537 names output 1 of line 3 after output 1"},
    };
    for (const Case& c : cases) {
        // The cases share one file stem and one global state, so each starts from a reset and
        // closes the name file before the next load rewrites it.
        TestSupport::reset_netlist_state();
        Console::Capture cap;
        EXPECT_FALSE(load(c.words, names)) << c.what;
        EXPECT_EQ(cap.text(), "FATAL ERROR: netlist file " + dir + "/d.net, " + c.message + "\n") << c.what;
        EXPECT_EQ(Newnet::state.endnetindex, 0) << c.what;
        Getsig::state.idhelp.close();
    }
    // a byte count that is not a whole number of integers
    TestSupport::write_words(dir + "/odd.net", good);
    std::FILE* f = std::fopen((dir + "/odd.net").c_str(), "ab");
    // One byte after the last whole word; the load is expected to accept the file all the same.
    std::fputc(7, f);
    std::fclose(f);
    TestSupport::write_names(dir + "/odd.idh", names);
    Getsig::state.idhelp.reset(dir + "/odd.idh");
    f = std::fopen((dir + "/odd.net").c_str(), "rb");
    Console::Capture cap;
    EXPECT_TRUE(Newnet::GetNewNet(net, f, "odd.net", Getsig::state.idhelp, Lib_generic::l_generic));
    std::fclose(f);
}

// A name file whose records cannot be the design's names stops the load
// before the netlist is read, naming the file and the record.
TEST_F(FilesTest, MalformedNameRecordsStopTheLoad) {
    struct Case {
        const char* what;
        // Counted from 0 at 85 bytes a record, so record 5 starts at offset 425.
        size_t record;
        const char* name;
        uint32_t count;
        const char* message;
    };
    // The port mark is a literal of its own because \x05 followed directly by the letter a would
    // be read as one longer hex escape.
    const Case cases[] = {
        {"duplicate port name", 5, "\x05" "a", 1, "record 5 (offset 425): port name a repeats the name of record 4"},
        {"empty name", 4, "", 1, "record 4 (offset 340): the name is empty"},
        {"port without a name", 6, "\x05", 0, "record 6 (offset 510): a port record without a name"},
        {"unknown cell type", 1, "AXD", 1,
         "record 1 (offset 85): Component AXD was not found! (no cell of the library has this name)"},
    };
    for (const Case& c : cases) {
        TestSupport::reset_netlist_state();
        std::vector<IDkomp> names = TestSupport::roundtrip_names();
        // One record changes while the netlist words stay good, so the message can come only from
        // the name check.
        names[c.record] = IDkomp{c.name, c.count};
        Console::Capture cap;
        EXPECT_FALSE(load(TestSupport::roundtrip_words(), names)) << c.what;
        EXPECT_EQ(cap.text(), "FATAL ERROR: name file " + dir + "/d.idh, " + std::string(c.message) + "\n") << c.what;
        EXPECT_EQ(Newnet::state.endnetindex, 0) << c.what;
        Getsig::state.idhelp.close();
    }
}

TEST_F(FilesTest, SaveRejectsNamesTheFilesCannotHold) {
    // The port mark counts as a character, so 80 letters behind it make 81, one over the limit.
    const std::string long_name = "\x05" + std::string(80, 'n');
    std::vector<IDkomp> names = {{}, {long_name, 1}};
    net = std::make_shared<Caeconst::Tnetmain>();
    TestSupport::set_line(*net, 1, {0, 512 + 1, 1, -4});
    // The counters are set by hand, since no load has run to fill them.
    Newnet::state.endnetindex = 1;
    Newnet::state.firstsignetindex = 1;
    Console::Capture cap;
    try {
        Newnet::Save_ORNA_Netlist(*net, dir + "/long", names, Lib_generic::l_generic);
        FAIL() << "no stop";
    } catch (const Caeconst::Stop& s) {
        EXPECT_EQ(s.code, 10);
    }
    EXPECT_NE(cap.text().find("FATAL ERROR: Name " + long_name + " is longer than 80 characters"), std::string::npos);

    // 65,536 distinct names: one more than a signal id can number
    const int32_t n = 65535;
    names.assign(1, IDkomp{});
    net = std::make_shared<Caeconst::Tnetmain>();
    for (int32_t l = 1; l <= n; ++l) {
        // The running number keeps the names distinct, and names[l] belongs to line l, whose id
        // word is l.
        names.push_back({"\x05" "p" + std::to_string(l), 1});
        TestSupport::set_line(*net, l, {0, l * 512 + 1, l, -4});
    }
    Newnet::state.endnetindex = n;
    Newnet::state.firstsignetindex = 1;
    cap.clear();
    try {
        Newnet::Save_ORNA_Netlist(*net, dir + "/many", names, Lib_generic::l_generic);
        FAIL() << "no stop";
    } catch (const Caeconst::Stop& s) {
        EXPECT_EQ(s.code, 10);
    }
    EXPECT_NE(cap.text().find("FATAL ERROR: More than 65535 names"), std::string::npos);
}

}  // namespace
