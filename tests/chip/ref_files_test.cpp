/*
 * Checks the lookups in the two reference files beside the input: .refcomp gives the component
 * type of a netlist element, .refparam its parameters. The lookups load a file on first use and
 * keep it in Fpga_generic::state.ref, so a test that changes a file afterwards must clear that
 * state to have it read again. Result lists keep their count in element 0 and their entries from 1
 * on. The last two tests cover ParStr2cfg_arr, which turns a parameter text into a byte array with
 * its length in front.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chip/chip_fixture.h"
#include "chip/fpga_generic_ref.h"
#include "common/console.h"
#include "common/exceptions.h"
#include "support/temp_dir.h"

namespace {

using namespace TestSupport;
using Fpga_generic::Tparam_arr;

// A chip model whose input name is dir/d (its output goes elsewhere: the
// reference files lie beside the input), over component lines 25..27 and 30
// (line 28 was removed after the conversion).
struct RefFileTest : ChipTest {
    TempDir dir{"reffiles"};

    void SetUp() override {
        ChipTest::SetUp();
        // The path needs its trailing slash because the name and extension are simply appended,
        // giving dir/d.refcomp as seen in the messages below.
        Fpga_generic::state.input_file_path = dir.path() + "/";
        Fpga_generic::state.input_file_name = "d";
        Fpga_generic::state.output_file_path = dir.path() + "/out/";
        Fpga_generic::state.output_file_name = "x";
        store = build_net({{25, {T_gen, 1}}, {26, {T_gen, 1}}, {27, {T_gen, 1}}, {30, {T_gen, 1}}}, {}, 31);
        create();
    }
    void write(const std::string& ext, const std::string& text) {
        std::ofstream(dir.path() + "/d" + ext, std::ios::binary) << text;
    }
    // Flattens a parameter list to "element:text" strings for easy comparison and checks on the
    // way that element 0 holds the number of entries. The list must have that element 0, as it is
    // accessed without a check.
    std::vector<std::string> texts(const Tparam_arr& a) {
        std::vector<std::string> out;
        EXPECT_EQ(a[0].netindex, static_cast<int32_t>(a.size()) - 1);
        for (size_t i = 1; i < a.size(); ++i) out.push_back(std::to_string(a[i].netindex) + ":" + a[i].param_str);
        return out;
    }
};

// Records in the converter's layout: initial lines, a created line and a port line.
const char* refcomp_text =
    "      (7)        25 X_LUT4                    u1\n"
    "      (8)        26 X_CARRY4     CY           carry_0\n"
    "      (9)        27 X_FF         D            u_CARRY_reg\n"
    "     (10)        28 X_CARRY4                  removed\n"
    "     (11)        30 CY                   26 X_CARRY4     carry_0\n"
    "     (12)       130                 118 #input       clk\n";

TEST_F(RefFileTest, ComponentTypeByElement) {
    write(".refcomp", refcomp_text);
    EXPECT_EQ(model->search_REFCOMP_file(25), "X_LUT4");
    EXPECT_EQ(model->search_REFCOMP_file(26), "X_CARRY4");
    // The type is the token right behind the element number. The line of 30 also names 26 and
    // X_CARRY4, which belong to the element it was made from and must not be returned.
    EXPECT_EQ(model->search_REFCOMP_file(30), "CY");
    EXPECT_EQ(model->search_REFCOMP_file(130), "118");  // a port line's third token
    // Loaded once: a changed file is not read again.
    write(".refcomp", "(1) 25 OTHER u\n");
    EXPECT_EQ(model->search_REFCOMP_file(25), "X_LUT4");
}

TEST_F(RefFileTest, ComponentTypeStopsForMissingElementsAndMalformedLines) {
    {
        // Not there at first: the stop names the element; the next lookup reads the file again.
        Console::Capture cap;
        // Two messages are expected: a warning that the file cannot be read, then the fatal one
        // naming the element. A failed load is not remembered, so the lookup of 27 succeeds once
        // the file is there.
        EXPECT_EQ(stop_code([&] { model->search_REFCOMP_file(25); }), 10);
        EXPECT_NE(cap.text().find("WARNING: Cannot read the reference file " + dir.path() + "/d.refcomp: No such "
                                  "file or directory"),
                  std::string::npos)
            << cap.text();
        EXPECT_NE(cap.text().find("FATAL ERROR: Element 25 not found in " + dir.path() + "/d.refcomp"),
                  std::string::npos);
    }
    write(".refcomp", refcomp_text);
    EXPECT_EQ(model->search_REFCOMP_file(27), "X_FF");
    {
        Console::Capture cap;
        EXPECT_EQ(stop_code([&] { model->search_REFCOMP_file(29); }), 10);
        EXPECT_NE(cap.text().find("Element 29 not found"), std::string::npos);
    }
    // One line with too few tokens, one whose element is not a number, and one whose number does
    // not fit in 32 bits.
    for (const char* bad : {"(1) 25\n", "(1) x25 AND u\n", "(1) 99999999999 AND u\n"}) {
        // Drops the table loaded before; otherwise it would answer and the new file would never be
        // opened.
        Fpga_generic::state.ref = {};
        write(".refcomp", std::string("(0) 24 OR u0\n\n") + bad);
        Console::Capture cap;
        EXPECT_EQ(stop_code([&] { model->search_REFCOMP_file(24); }), 10) << bad;
        EXPECT_NE(cap.text().find("FATAL ERROR: Malformed line 3 in " + dir.path() + "/d.refcomp"),
                  std::string::npos)
            << cap.text();
    }
}

TEST_F(RefFileTest, ElementsByComponentText) {
    write(".refcomp", refcomp_text);
    Fpga_utils::Tarr list;
    EXPECT_TRUE(model->search_REFCOMP_file("CARRY", list));
    // 27 only by its instance name, 28 no longer in the netlist, 30 once.
    EXPECT_EQ(list, (Fpga_utils::Tarr{3, 26, 27, 30}));
    // The search adds to the list it is given and leaves out elements already in it, so repeating
    // it changes nothing.
    EXPECT_TRUE(model->search_REFCOMP_file("CARRY", list));
    EXPECT_EQ(list, (Fpga_utils::Tarr{3, 26, 27, 30}));
    Fpga_utils::Tarr other{1, 25};
    // True means that the file could be read, not that something matched. Without a match the
    // entries stay as they were, and an empty list just receives its count 0.
    EXPECT_TRUE(model->search_REFCOMP_file("NOTHING", other));
    EXPECT_EQ(other, (Fpga_utils::Tarr{1, 25}));
    Fpga_utils::Tarr empty;
    EXPECT_TRUE(model->search_REFCOMP_file("NOTHING", empty));
    EXPECT_EQ(empty, (Fpga_utils::Tarr{0}));
}

TEST_F(RefFileTest, ElementsByComponentTextWithoutFile) {
    Fpga_utils::Tarr list;
    Console::Capture cap;
    EXPECT_FALSE(model->search_REFCOMP_file("CARRY", list));
    // Without the file the list is not touched at all and does not even get a count, unlike after
    // a search without matches.
    EXPECT_TRUE(list.empty());
    EXPECT_NE(cap.text().find("WARNING: Cannot read the reference file "), std::string::npos) << cap.text();
}

TEST_F(RefFileTest, ComponentTable) {
    write(".refcomp", refcomp_text);
    EXPECT_TRUE(Fpga_generic::load_refcomp_arr());
    const auto& arr = Fpga_generic::state.ref.refcomp_arr;
    // The table takes over all six lines, including 28, which is no longer in the netlist; only
    // the search by text leaves such elements out.
    ASSERT_EQ(arr[0].netindex, 6);
    EXPECT_EQ(arr[1].netindex, 25);
    EXPECT_EQ(arr[1].comp_type, "X_LUT4");
    EXPECT_EQ(arr[1].comp_name, "u1");
    EXPECT_EQ(arr[5].netindex, 30);
    EXPECT_EQ(arr[5].comp_type, "CY");
    // The name is the last token of a line, however many tokens stand before it.
    EXPECT_EQ(arr[5].comp_name, "carry_0");
    EXPECT_EQ(arr[6].comp_type, "118");
    EXPECT_EQ(arr[6].comp_name, "clk");
    // Rebuilt on each call.
    write(".refcomp", "");
    EXPECT_TRUE(Fpga_generic::load_refcomp_arr());
    // An empty file is a successful load that leaves the count element alone.
    EXPECT_EQ(Fpga_generic::state.ref.refcomp_arr.size(), 1u);
    std::filesystem::remove(dir.path() + "/d.refcomp");
    Console::Capture cap;
    EXPECT_FALSE(Fpga_generic::load_refcomp_arr());
    // A failed load also resets the count, so entries of an earlier table cannot pass for current
    // ones.
    EXPECT_EQ(Fpga_generic::state.ref.refcomp_arr[0].netindex, 0);
}

TEST_F(RefFileTest, ParametersSortedByElementAndText) {
    write(".refparam",
          "         9 .INIT 1'h1\n"
          "         5 .A 2\n"
          "         3 .RAM_MODE   \"2x20K\"  \n"
          "         5 .A 1\n"
          ".ORPHAN x\n");
    Tparam_arr list;
    EXPECT_TRUE(model->get_REFPARAM_arr(5, list));
    // The file has ".A 2" before ".A 1"; the load sorts by element and then by text.
    EXPECT_EQ(texts(list), (std::vector<std::string>{"5:.A 1", "5:.A 2"}));
    EXPECT_FALSE(model->get_REFPARAM_arr(4, list));
    // When nothing is found the list is reset to its count element, so the two entries of the call
    // before do not remain.
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].netindex, 0);
    EXPECT_TRUE(model->get_REFPARAM_arr(0, list));
    // A line without a leading number is filed under element 0.
    EXPECT_EQ(texts(list), (std::vector<std::string>{"0:.ORPHAN x"}));
    EXPECT_FALSE(model->get_REFPARAM_arr(10, list));

    EXPECT_EQ(model->get_REFPARAM(5, ".A"), "1");
    EXPECT_EQ(model->get_REFPARAM(3, ".RAM_MODE"), "\"2x20K\"");
    // get_REFPARAM leaves the parameters of the element it last looked up in net_param_arr. The
    // stored text has lost the blanks at the end of the line but keeps those between name and
    // value, which are skipped when the value is extracted.
    EXPECT_EQ(texts(Fpga_generic::state.ref.net_param_arr), (std::vector<std::string>{"3:.RAM_MODE   \"2x20K\""}));
    EXPECT_EQ(model->get_REFPARAM(9, ".INIT"), "1'h1");
    // The name must match as a whole: ".IN" does not find ".INIT", and the result is an empty
    // text.
    EXPECT_EQ(model->get_REFPARAM(9, ".IN"), "");
    EXPECT_EQ(model->get_REFPARAM(4, ".A"), "");
    EXPECT_EQ(Fpga_generic::state.ref.net_param_arr[0].netindex, 0);
}

TEST_F(RefFileTest, ParameterByExactName) {
    Tparam_arr both{{2, ""}, {7, ".LOC PAD_7"}, {7, ".LOCK_REQ 1"}};
    Tparam_arr lock{{1, ""}, {7, ".LOCK_REQ 1"}};
    Tparam_arr none{{0, ""}};
    EXPECT_EQ(Fpga_generic::TFPGA_generic::get_PARAM(".LOC", both), "PAD_7");
    EXPECT_EQ(Fpga_generic::TFPGA_generic::get_PARAM(".LOCK_REQ", both), "1");
    // ".LOC" is the beginning of ".LOCK_REQ", so comparing just the prefix would return a wrong
    // value here.
    EXPECT_EQ(Fpga_generic::TFPGA_generic::get_PARAM(".LOC", lock), "");
    EXPECT_EQ(Fpga_generic::TFPGA_generic::get_PARAM(".LOC", none), "");
}

TEST_F(RefFileTest, ElementsByParameterText) {
    write(".refparam",
          "        26 .INIT 1'h0\n"
          "        26 .INIT_L00 4'h8\n"
          "        25 .LOC PAD_3\n"
          "        27 .LOGIC_INIT 1\n");
    Fpga_utils::Tarr list;
    model->search_REFPARAM("INIT", list);
    // Element 26 has two matching parameters but is listed once, and the text may stand anywhere
    // in a line, as in ".LOGIC_INIT".
    EXPECT_EQ(list, (Fpga_utils::Tarr{2, 26, 27}));
    model->search_REFPARAM(".LOC PAD", list);
    // The list is extended, not rebuilt or sorted: 25 comes after the 27 found by the search
    // before.
    EXPECT_EQ(list, (Fpga_utils::Tarr{3, 26, 27, 25}));
    model->search_REFPARAM("PAD_3", list);  // values count too
    EXPECT_EQ(list, (Fpga_utils::Tarr{3, 26, 27, 25}));
}

TEST_F(RefFileTest, ParameterFileEmptyOrMissing) {
    write(".refparam", "");
    Tparam_arr list;
    // An existing but empty file gives the same answer as one without parameters for the element,
    // and no warning.
    EXPECT_FALSE(model->get_REFPARAM_arr(1, list));
    EXPECT_EQ(model->get_REFPARAM(1, ".A"), "");

    Fpga_generic::state.ref = {};
    std::filesystem::remove(dir.path() + "/d.refparam");
    Console::Capture cap;
    EXPECT_FALSE(model->get_REFPARAM_arr(1, list));
    Fpga_utils::Tarr found;
    model->search_REFPARAM("INIT", found);
    // Here a missing file still sets the count to 0, while search_REFCOMP_file leaves the list
    // empty.
    EXPECT_EQ(found, (Fpga_utils::Tarr{0}));
    // tried once per run, said once
    EXPECT_EQ(cap.text(), "WARNING: Cannot read the reference file " + dir.path() + "/d.refparam: No such file or "
                          "directory; the cell names and parameters of the Verilog import are not known\n");
    write(".refparam", "         1 .A 1\n");
    // Unlike for .refcomp, a failed load is remembered: the file written meanwhile is ignored
    // until state.ref is cleared.
    EXPECT_EQ(model->get_REFPARAM(1, ".A"), "");
}

TEST(ConfigParameters, BytesFromItems) {
    struct Case {
        const char* text;
        int32_t len;
        std::vector<uint8_t> bytes;
    };
    // Items are hexadecimal unless a prefix such as 'd says otherwise. A value above one byte is
    // stored low byte first, so "ABC" gives BC 0A. An empty item between two commas takes up a
    // byte of 0, bytes left over are set to 0, and whatever exceeds the length is dropped, such as
    // the third item of "11 22 33" with length 2.
    for (const Case& c : {
             Case{"01 23,45", 4, {4, 0x01, 0x23, 0x45, 0}},
             Case{"1234", 3, {3, 0x34, 0x12, 0}},
             Case{"1234", 2, {2, 0x34, 0x12}},  // the high byte lands on the last byte
             Case{"1234", 1, {1, 0x34}},
             Case{"", 3, {3, 0, 0, 0}},
             Case{"AF", 2, {2, 0xAF, 0}},
             Case{"ABC", 3, {3, 0xBC, 0x0A, 0}},
             Case{"1, ,2", 3, {3, 0x01, 0, 0x02}},
             Case{"1.2:3;4 5", 4, {4, 1, 2, 3, 4}},
             Case{"8'hA5 'd7", 3, {3, 0xA5, 0, 7}},
             Case{"11 22 33", 2, {2, 0x11, 0x22}},
             Case{"7F,", 2, {2, 0x7F, 0}},
             Case{"", 0, {0}},
         }) {
        // One byte more than the length, for the length itself in front. The filling with 0xEE
        // exposes a byte that the function fails to write.
        std::vector<uint8_t> bytes(static_cast<size_t>(c.len) + 1, 0xEE);
        Fpga_generic::ParStr2cfg_arr(c.text, c.len, bytes);
        EXPECT_EQ(bytes, c.bytes) << c.text << " / " << c.len;
    }
}

TEST(ConfigParameters, ArrayGrowsAndLimitsHold) {
    std::vector<uint8_t> bytes;
    Fpga_generic::ParStr2cfg_arr("12 34", 186, bytes);
    // The empty array grows to 186 data bytes plus the length byte, 187 in all.
    ASSERT_EQ(bytes.size(), 187u);
    EXPECT_EQ(bytes[0], 186);
    EXPECT_EQ(bytes[2], 0x34);
    std::vector<uint8_t> longer(10, 0xEE);
    Fpga_generic::ParStr2cfg_arr("1", 2, longer);
    // A longer array is not shortened, and the bytes behind the given length keep their 0xEE.
    EXPECT_EQ(longer, (std::vector<uint8_t>{2, 1, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));

    // The length has to fit into the first byte, so 256 is one too many, and a negative length is
    // refused as well.
    EXPECT_THROW(Fpga_generic::ParStr2cfg_arr("1", 256, bytes), Exceptions::RangeError);
    EXPECT_THROW(Fpga_generic::ParStr2cfg_arr("1", -1, bytes), Exceptions::RangeError);
    Console::Capture cap;
    // Hexadecimal 10000 is 65536, one more than 16 bits can hold. The message is printed before
    // the exception leaves the function, so the capture has to be in place first.
    EXPECT_THROW(Fpga_generic::ParStr2cfg_arr("12 17'h10000", 4, bytes), Exceptions::RangeError);
    EXPECT_NE(cap.text().find("FATAL ERROR: Configuration value 17'h10000 does not fit in 16 bits"),
              std::string::npos);
}

}  // namespace
