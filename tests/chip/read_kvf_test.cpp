/*
 * Feeds short constraint texts to the KVF reader and checks the stop code, the console text and
 * the records it leaves in Read_kvf::state. A text goes into a file in a temporary folder, the
 * reader runs while the console is captured, and the assertions then look at the global state.
 * Several tests read file after file without clearing anything, so they rely on a read starting
 * with new records and a cleared error mask. The last test runs the Fpga_kvf step instead, which
 * carries the reader's results over into the chip model.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "chip/chip_fixture.h"
#include "chip/read_kvf.h"
#include "common/console.h"
#include "driver/fpga_kvf.h"
#include "netlist/newnet.h"
#include "support/temp_dir.h"

namespace {

using Lib_fpga::Tpin;
using Read_kvf::state;

// Fixture whose code and out belong to the latest read_file call, so a test must check them before
// it reads the next file. The parsed records are not kept here; they stay in the global
// Read_kvf::state.
struct KvfTest : TestSupport::ChipTest {
    TestSupport::TempDir dir{"kvf"};
    int code = -1;  // exit code of the stop, -1 when the file was read through
    std::string out;

    void SetUp() override {
        ChipTest::SetUp();
        Newnet::state.endnetindex = 100;  // kpe statements may name lines 1..100
    }
    // Binary mode passes line ends through unchanged, so a "\r\n" in a test text reaches the
    // reader on any platform. The temporary stream is destroyed at the end of its statement, which
    // flushes and closes the file before the path is returned. Writing to the same name again
    // replaces the former text.
    std::string write(const std::string& text, const std::string& name = "t.kvf") {
        const std::string path = dir.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Reads the text as a constraints file; the output goes to out.
    void read(const std::string& text) { read_file(write(text)); }
    // The capture has to enclose the run, and its text is taken before it goes out of scope. With
    // must_exist false a file that is not there is no fault; FileNames covers both settings.
    void read_file(const std::string& path, bool must_exist = false) {
        Console::Capture cap;
        code = TestSupport::stop_code([&] { Read_kvf::read_constraints_file(path, must_exist); });
        out = cap.text();
    }
    // Index 0 is the default_GPIO record, and the pins follow from 1 in file order. at() throws
    // for an index beyond the array, and also for a negative one, which the cast turns into a huge
    // value.
    const Tpin& pin(int32_t i) { return state.kvf_record.kvf_pin_array.at(static_cast<size_t>(i)); }
    // Element 0 also serves as the header of the array: its pin_die_no holds the number of pin
    // records behind it, without itself.
    int32_t pins() { return state.kvf_record.kvf_pin_array.at(0).pin_die_no; }
};

TEST_F(KvfTest, EveryStatementOfACorrectFile) {
    read("// pins of the design\n"
         "module top (clk, q);   # a Verilog-like header as the first statement has no effect\n"
         "Pin_in clk loc = io_ea_a0;\n"
         "PIN_OUT \"q[0]\" PIN_NAME = \"io_eb_a1\" | DRIVE = 12mA | slew = slow ;\n"
         "pin_triout t\tLoc=\"IO_NA_A2\" | pullup=false|\tdelay_obf = 3;\n"
         "Pin_inout Bi loc = \"IO_NB_A0\" | delay_ibf=4|ff_ibf | ff_obf=0 | keeper | schmitt_trigger=TRUE\n"
         "   | lvds_boost = 1 | LVDS_RTERM=false | v_io = 2.5V;\n"
         "Pin_not_used loc = \"IO_SA_A0\";\n"
         "Pin_not_used pin_name = \"IO_SA_A1\";\n"
         "default_GPIO | pullup | drive = 6 | v_io = 1,8;\n"
         "size x = 160;\n"
         "SIZE Y=$104;\n"
         "kpe 5 posx=3 posy=4 keep;\n"
         "Kpe 7 pos y = 9 pos x = 8;\n"
         "device RUZI1Z2;\n");
    EXPECT_EQ(code, -1) << out;
    // Of all the statements, just the kpe ones are echoed, in their original spelling and with
    // their ";".
    EXPECT_EQ(out, "Preplaced: kpe 5 posx=3 posy=4 keep;\nPreplaced: Kpe 7 pos y = 9 pos x = 8;\n");
    EXPECT_EQ(state.error, 0);
    const auto& r = state.kvf_record;
    EXPECT_TRUE(r.kvf_file_exists);
    EXPECT_TRUE(r.kvf_file_ok);
    // Four signal pins and two Pin_not_used make six; default_GPIO is not counted.
    EXPECT_EQ(r.kvf_pin_cnt, 6);
    EXPECT_EQ(r.kvf_xsize, 160);
    // "$" marks a hexadecimal number: $104 = 1 * 256 + 4 = 260.
    EXPECT_EQ(r.kvf_ysize, 260);
    ASSERT_EQ(pins(), 6);

    EXPECT_EQ(pin(1).iname, "clk");
    // An input pin fills iname alone, an output or tristate pin oname alone, and an inout pin has
    // its name in both.
    EXPECT_EQ(pin(1).oname, "");
    // Locations are converted to upper case, which lets "A" and "a" collide in the fault table.
    // Signal names keep their case.
    EXPECT_EQ(pin(1).package_io_name, "IO_EA_A0");
    // The statement keyword decides this value: Pin_in gives 1, Pin_out 2, Pin_triout 6, Pin_inout
    // 7 and Pin_not_used 0.
    EXPECT_EQ(pin(1).pin_type, 1);
    EXPECT_EQ(pin(1).fehlerzeile_i, 3);
    // -1 means the option was not given, as opposed to 0 for one switched off explicitly, such as
    // pullup=false on pin 3.
    EXPECT_EQ(pin(1).PU, -1);

    EXPECT_EQ(pin(2).oname, "q[0]");
    EXPECT_EQ(pin(2).iname, "");
    EXPECT_EQ(pin(2).package_io_name, "IO_EB_A1");
    EXPECT_EQ(pin(2).pin_type, 2);
    // The drive strength is stored as a step, not in mA: 3, 6, 9 and 12 mA become 0, 1, 2 and 3,
    // so 12mA gives 12 / 3 - 1 = 3.
    EXPECT_EQ(pin(2).drive, 3);
    EXPECT_EQ(pin(2).slew, 0);

    EXPECT_EQ(pin(3).oname, "t");
    EXPECT_EQ(pin(3).pin_type, 6);
    EXPECT_EQ(pin(3).PU, 0);
    EXPECT_EQ(pin(3).delay_OBF, 3);

    const Tpin& b = pin(4);
    EXPECT_EQ(b.iname, "Bi");
    EXPECT_EQ(b.oname, "Bi");
    EXPECT_EQ(b.pin_type, 7);
    EXPECT_EQ(b.fehlerzeile_i, 7);  // the line of its ";"
    EXPECT_EQ(b.delay_IBF, 4);
    EXPECT_EQ(b.FF_IBF, 1);
    EXPECT_EQ(b.FF_OBF, 0);
    // A switch without a value counts as on, with the same result as "=TRUE" on the next option.
    EXPECT_EQ(b.Keeper, 1);
    EXPECT_EQ(b.Schmitt, 1);
    EXPECT_EQ(b.l_boost, 1);
    EXPECT_EQ(b.l_term, 0);
    EXPECT_EQ(b.V_IO, Lib_fpga::TReal48(2.5));
    EXPECT_EQ(b.drive, -1);

    for (int32_t i : {5, 6}) {
        // Both unused pins carry the same placeholder name. This does not trip the check for
        // repeated names, while their locations must still differ.
        EXPECT_EQ(pin(i).iname, "#notused");
        EXPECT_EQ(pin(i).oname, "#notused");
        EXPECT_EQ(pin(i).pin_type, 0);
    }
    EXPECT_EQ(pin(6).package_io_name, "IO_SA_A1");

    // The default_GPIO statement stands after the pins in the file, yet its settings land in
    // element 0, ahead of them.
    const Tpin& def = pin(0);
    EXPECT_EQ(def.package_io_name, "default");
    EXPECT_EQ(def.fehlerzeile_i, 10);
    EXPECT_EQ(def.PU, 1);
    EXPECT_EQ(def.drive, 1);
    // "1,8" shows that a decimal comma is accepted as well as a point. 1.8 has no exact binary
    // form, so the expected value goes through TReal48 too and gets the same rounding.
    EXPECT_EQ(def.V_IO, Lib_fpga::TReal48(1.8));

    // The array is indexed directly by the kpe number, so the highest number used, 7, needs 8
    // elements. Numbers that no statement names, like 6, stay at zero.
    ASSERT_EQ(state.KPE_array_kvf.size(), 8u);
    EXPECT_EQ(state.KPE_array_kvf[5].place_pos, (Lib_fpga::Tpos{3, 4}));
    // ConstraintsStepFillsTheChipModel expects the same value for a kpe without "keep", so the
    // word is accepted but does not alter the attribute.
    EXPECT_EQ(state.KPE_array_kvf[5].place_attrib, 1572867);
    // This statement gives y before x and splits "pos x" with a blank; the coordinates are still
    // assigned by their names and not by their order.
    EXPECT_EQ(state.KPE_array_kvf[7].place_pos, (Lib_fpga::Tpos{8, 9}));
    EXPECT_EQ(state.KPE_array_kvf[6].place_pos.x, 0);
    // The device statement does not write to the KVF record but to the global options, which
    // outlast a read. Tests that depend on the device have to reset them.
    EXPECT_EQ(Fpga_generic::options._device_A, 2);
}

// Each file holds one fault; all of them stop the run after the file with 10.
TEST_F(KvfTest, FaultsAreReportedWithTheirLineAndBit) {
    struct Case {
        const char* text;
        // The complete expected output except for the closing exit code line, which the loop
        // appends. Since the whole text is compared, a row also proves that no further message
        // appears.
        const char* messages;
        // The exact error mask, not just one bit of it: a text with two kinds of fault lists both,
        // as in 1024 | 32 for a stray size item that also leaves size y missing.
        int32_t bits;
    };
    // As the rows show, bit 1 stands for a location used twice, 2 for a name used twice, 4 for
    // kpe, 8 for a missing name, 16 for a missing location, 32 for the chip size, 128 for the
    // drive strength, 256 for other pin options, 512 for the device and 1024 for text that fits no
    // statement. Several faults of one kind set their bit once. The limits show up too: drive=15
    // is a multiple of 3 but beyond 12, and a delay of 16 is one past the highest accepted value.
    const std::vector<Case> cases = {
        {"Pin_in \"\" loc = \"A\";", "FATAL ERROR (1): Net or Pin Name not found\n", 8},
        {"Pin_in a loc \"A\";", "FATAL ERROR (1): Token \"=\" not found\n", 16},
        {"Pin_in a loc = ;", "FATAL ERROR (1): Pin Location not found\n", 16},
        {"Pin_in a loc = \"\";", "FATAL ERROR (1): Pin Location not found\n", 16},
        {"Pin_in a;", "FATAL ERROR (1): Pin Location not found\n", 16},
        {"Pin_in loc = \"A\";", "FATAL ERROR (1): Pin Location not found\n", 16},
        {"Pin_in a loc=\"A\";\nPin_out b loc = \"a\";", "FATAL ERROR (2): Pin A already located!\n", 1},
        {"Pin_in a loc=\"A\";\nPin_out a loc = \"B\";", "FATAL ERROR (2): Pin a already located!\n", 2},
        {"Pin_not_used loc=\"A\";\nPin_not_used loc = \"A\";", "FATAL ERROR (2): Pin A already located!\n", 1},
        {"Pin_in a loc=\"A\" | pullup=yes;", "FATAL ERROR (1): pullup=yes not allowed!\n", 256},
        {"Pin_out a loc=\"A\" | slew = medium;", "FATAL ERROR (1): slew = medium not allowed!\n", 256},
        {"Pin_out a loc=\"A\" | drive=36;", "FATAL ERROR (1): DRIVE = 36 not allowed!\n", 128},
        {"Pin_out a loc=\"A\" | drive=16;", "FATAL ERROR (1): DRIVE = 16 not allowed!\n", 128},
        {"Pin_out a loc=\"A\" | drive=15;", "FATAL ERROR (1): DRIVE = 15 not allowed!\n", 128},
        {"Pin_out a loc=\"A\" | drive=strong;", "FATAL ERROR (1): DRIVE = strong not allowed!\n", 128},
        {"Pin_out a loc=\"A\" | v_io=3.3;", "\nFATAL ERROR (1): IO Voltage not allowed!\n", 256},
        {"Pin_in a loc=\"A\" | delay_ibf = abc;", "FATAL ERROR (1): delay_ibf = abc not allowed!\n", 256},
        {"Pin_in a loc=\"A\" | delay_ibf = 16;", "FATAL ERROR (1): delay_ibf illegal value!\n", 256},
        {"Pin_inout a loc=\"A\" | delay_ibf = 16 | delay_obf=99;",
         "FATAL ERROR (1): delay_ibf illegal value!\nFATAL ERROR (1): delay_obf illegal value!\n", 256},
        {"Pin_out a loc=\"A\" | delay_obf = 20;", "FATAL ERROR (1): delay_obf illegal value!\n", 256},
        {"Pin_in a loc=\"A\" | drive = 3 | slew;",
         "FATAL ERROR (1): DRIVE defined at input buffer!\nFATAL ERROR (1): SLEW defined at input buffer!\n", 256},
        {"Pin_in a loc=\"A\" | pullup | pulldown;", "FATAL ERROR (1): PULLUP and PULLDOW set!\n", 256},
        {"Pin_out a loc=\"A\" | pullup;", "FATAL ERROR (1): pullup defined at output buffer!\n", 256},
        {"Pin_out a loc=\"A\" | keeper | schmitt_trigger | ff_ibf | delay_ibf=2;",
         "FATAL ERROR (1): keeper defined at output buffer!\n"
         "FATAL ERROR (1): schmitt_trigger defined at output buffer!\n"
         "FATAL ERROR (1): DELAY_IBF defined at output buffer!\n"
         "FATAL ERROR (1): FF_IBF defined at output buffer!\n",
         256},
        {"Pin_in a loc=\"A\" | ff_obf | delay_obf=1 | lvds_boost;",
         "FATAL ERROR (1): lvds_boost defined at input buffer!\n"
         "FATAL ERROR (1): DELAY_OBF defined at input buffer!\n"
         "FATAL ERROR (1): FF_OBF defined at input buffer!\n",
         256},
        {"size z = 10;", "FATAL ERROR (1): Size Value not found\n", 32},
        {"size x = 160;", "FATAL ERROR (1): Chip size needs both size x and size y; size y is missing\n", 32},
        {"size x = 160;\nsize y = 129;", "FATAL ERROR (2): Y Size 129 is not a multiple of 2\n", 32},
        {"size y = 128;\nsize x = 161;", "FATAL ERROR (2): X Size 161 is not a multiple of 2\n", 32},
        {"size x = 7;\nsize y = 8;",
         "FATAL ERROR (1): X Size 7 is not a multiple of 2\n"
         "FATAL ERROR (2): Chip size 7 x 8 is smaller than the size 160 x 128 of device RUZI1Z1, whose IO pads lie "
         "on its frame\n",
         32},
        {"size x = 8;\nsize y = 8;",
         "FATAL ERROR (2): Chip size 8 x 8 is smaller than the size 160 x 128 of device RUZI1Z1, whose IO pads lie "
         "on its frame\n",
         32},
        {"size x = 160 | y = 128;",
         "FATAL ERROR (1): Could not process KVF parameter: y = 128;\n"
         "FATAL ERROR (1): Chip size needs both size x and size y; size y is missing\n",
         1024 | 32},
        {"kpe 5 posx=3 posy=4 kep;", "FATAL ERROR (1): Could not process KVF parameter: kep;\n", 1024},
        // every statement begins with its keyword, as a word of its own
        {"Pin_in a loc = \"A\";\nPim_in en loc = \"IO_EB_B1\";",
         "FATAL ERROR (2): Unknown statement: Pim_in en loc = \"IO_EB_B1\"; (a statement begins with Pin_in, "
         "Pin_out, Pin_triout, Pin_inout, Pin_not_used, default_GPIO, size, kpe or device)\n",
         1024},
        {"foo bar baz;",
         "FATAL ERROR (1): Unknown statement: foo bar baz; (a statement begins with Pin_in, Pin_out, Pin_triout, "
         "Pin_inout, Pin_not_used, default_GPIO, size, kpe or device)\n",
         1024},
        {"Pin_input a loc = \"A\";",
         "FATAL ERROR (1): Unknown statement: Pin_input a loc = \"A\"; (a statement begins with Pin_in, Pin_out, "
         "Pin_triout, Pin_inout, Pin_not_used, default_GPIO, size, kpe or device)\n",
         1024},
        {"Pin_in a loc = \"A\";\nmodule top (a);",
         "FATAL ERROR (2): Unknown statement: module top (a); (a statement begins with Pin_in, Pin_out, Pin_triout, "
         "Pin_inout, Pin_not_used, default_GPIO, size, kpe or device)\n",
         1024},
        // text no statement reads
        {"Pin_in a loc = \"A\" | pullup | fast_io;", "FATAL ERROR (1): Could not process KVF parameter: fast_io;\n",
         1024},
        {"Pin_in a loc = \"A\" pullup;", "FATAL ERROR (1): Could not process KVF parameter: pullup;\n", 1024},
        {"Pin_in a loc = \"A\" | pullup | pullup=0;", "FATAL ERROR (1): Could not process KVF parameter: pullup=0;\n",
         1024},
        {"default_GPIO pullup;", "FATAL ERROR (1): Could not process KVF parameter: pullup;\n", 1024},
        // a statement without its ";"
        {"Pin_in a loc = \"A\"\nPin_in b loc = \"B\";",
         "FATAL ERROR (2): Could not process KVF parameter: Pin_in b loc = \"B\"; (a statement without its \";\" "
         "before it?)\n",
         1024},
        {"Pin_in a loc = \"A\" | pullup = false",
         "FATAL ERROR (1): Statement without \";\" at the end of the file: Pin_in a loc = \"A\" | pullup = false\n",
         1024},
        {"Pin_in a loc = \"A\";\nPin_in b loc = \"B\"\nendmodule\nPin_in c loc = \"C\";\n",
         "FATAL ERROR (3): Statement without \";\" before \"endmodule\": Pin_in b loc = \"B\"\n"
         "FATAL ERROR (4): Text after \"endmodule\" is not read: Pin_in c loc = \"C\";\n",
         1024},
        {"size x = ten;", "FATAL ERROR (1): Size Value not found\n", 32},
        {"size x 10;", "FATAL ERROR (1): Size Value not found\n", 32},
        {"size;", "FATAL ERROR (1): Size Value not found\n", 32},
        {"kpe 5 posx=3;", "FATAL ERROR (1): Place Value not found\n", 4},
        {"kpe;", "FATAL ERROR (1): Place Value not found\n", 4},
        {"kpe x posx=1 posy=1;", "FATAL ERROR (1): Place Value not found\n", 4},
        {"kpe 5 posx=1 posy=one;", "FATAL ERROR (1): Place Value not found\n", 4},
        {"kpe 99999999999 posx=1 posy=1;", "FATAL ERROR (1): Place Value not found\n", 4},
        {"kpe 0 posx=1 posy=1;", "FATAL ERROR (1): Place Value netindex 0 does not exist!\n", 4},
        {"kpe -3 posx=1 posy=1;", "FATAL ERROR (1): Place Value netindex -3 does not exist!\n", 4},
        {"kpe 101 posx=1 posy=1;", "FATAL ERROR (1): Place Value netindex 101 does not exist!\n", 4},
        {"kpe 5 posx=0 posy=1;", "FATAL ERROR (1): Place Value x=0 y=1 not allowed!\n", 4},
        {"device RUZI1Z3;", "FATAL ERROR (1): Device Type RUZI1Z3 not supported!\n", 512},
        {"device ruzi1z9;", "FATAL ERROR (1): Device Type RUZI1Z9 has no chip size!\n", 512},
        {"device 2;", "FATAL ERROR (1): Device name RUZI1Z<number> not found\n", 512},
        {"device RUZI1Z;", "FATAL ERROR (1): Device name RUZI1Z<number> not found\n", 512},
    };
    for (const Case& c : cases) {
        // The options are global, so without the reset a device chosen earlier could still be in
        // force. The chip size messages name RUZI1Z1 with 160 x 128 and hold for that default
        // device only.
        Fpga_generic::reset_options();
        read(c.text);
        EXPECT_EQ(code, 10) << c.text;
        EXPECT_EQ(out, std::string(c.messages) + "program finished with exit code: 10\n") << c.text;
        EXPECT_EQ(state.error, c.bits) << c.text;
        // A refused device statement must leave the default device selected, and so must the
        // faults that have nothing to do with the device.
        EXPECT_EQ(Fpga_generic::options._device_A, 1) << c.text;
    }
}

TEST_F(KvfTest, AcceptedForms) {
    struct Case {
        const char* text;
        // Pointer to member, so that one loop can check a different option of the pin record in
        // each row.
        int32_t Tpin::*field;
        int32_t value;
    };
    // A bare "pullup" or "slew" means 1, but a bare "delay_obf" means 0, because its value is a
    // number of steps and not a switch. Units may follow a number, with or without a blank and in
    // either case, so "6 mA", "9MA" and "7ns" all pass.
    const std::vector<Case> cases = {
        {"| pullup;", &Tpin::PU, 1},
        {"| pullup = 1;", &Tpin::PU, 1},
        {"| pullup = TRUE;", &Tpin::PU, 1},
        {"| pullup = 10;", &Tpin::PU, 1},  // holds "1"
        {"| pullup = false;", &Tpin::PU, 0},
        {"| pullup = 0;", &Tpin::PU, 0},
        {"| slew;", &Tpin::slew, 1},
        {"| slew = FAST;", &Tpin::slew, 1},
        {"| slew = 0;", &Tpin::slew, 0},
        {"| drive = 3;", &Tpin::drive, 0},
        {"| drive = 6 mA;", &Tpin::drive, 1},
        {"| drive=9MA;", &Tpin::drive, 2},
        {"| drive = 12mA;", &Tpin::drive, 3},
        {"| delay_obf;", &Tpin::delay_OBF, 0},
        {"| delay_obf = 15;", &Tpin::delay_OBF, 15},
        {"| delay_obf = 7ns;", &Tpin::delay_OBF, 7},
        {"| slew | drive = 9;", &Tpin::drive, 2},  // items in any order
        {"| drive = 9 | slew = slow;", &Tpin::slew, 0},
    };
    for (const Case& c : cases) {
        // Pin_inout is the one kind that fits the whole table: an input refuses drive, slew and
        // delay_obf, and a plain output refuses pullup. The same name and location return in each
        // round without a duplicate fault, as the records start anew.
        read(std::string("Pin_inout o loc = \"B\" ") + c.text);
        EXPECT_EQ(code, -1) << c.text << out;
        EXPECT_EQ(out, "") << c.text;
        EXPECT_EQ(pin(1).*c.field, c.value) << c.text;
    }
    // a tristate output may have a pull-up
    read("Pin_triout o loc = \"B\" | pullup | pulldown=0;");
    // On a plain Pin_out the pull-up would be a fault. A pull-down that is switched off does not
    // conflict with the pull-up either, since that check concerns two that are both on.
    EXPECT_EQ(code, -1) << out;
    EXPECT_EQ(pin(1).PU, 1);
    EXPECT_EQ(pin(1).PD, 0);
}

TEST_F(KvfTest, AllFaultsOfAFileAreReportedInFileOrder) {
    read("Pin_in a loc = \"A\";\n"
         "size x = q;\n"
         "Pin_in a loc =\n"
         "  \"A\" | drive = 7;\n"
         "kpe 3 posx = 2;\n");
    EXPECT_EQ(code, 10);
    EXPECT_EQ(out,
              "FATAL ERROR (2): Size Value not found\n"
              "FATAL ERROR (4): Pin A already located!\n"
              "FATAL ERROR (4): Pin a already located!\n"
              "FATAL ERROR (4): DRIVE = 7 not allowed!\n"
              "FATAL ERROR (5): Place Value not found\n"
              "program finished with exit code: 10\n");
    // The bits of the separate faults add up: 1 + 2 + 4 + 32 + 128 = 167.
    EXPECT_EQ(state.error, 1 | 2 | 4 | 32 | 128);
    EXPECT_EQ(pins(), 2);  // the faulty record stays
}

TEST_F(KvfTest, StatementsAcrossAndWithinLines) {
    // two statements on one line are both read; the second reports line 1
    read("Pin_in a loc = \"A\"; Pin_in b loc = \"A\";");
    // The repeated location is noticed only if the second statement is read at all, so this
    // message proves that the text behind the first ";" is not dropped.
    EXPECT_EQ(out, "FATAL ERROR (1): Pin A already located!\nprogram finished with exit code: 10\n");

    read("Pin_in a loc = A; Pin_out b loc = B; // comment ; not a statement\n"
         "Pin_out c # loc = C;\n"
         "  loc\n"
         "  = \"C\"\n"
         ";\n");
    EXPECT_EQ(code, -1) << out;
    // ASSERT rather than EXPECT, since the lines below access records 2 and 3.
    ASSERT_EQ(pins(), 3);
    EXPECT_EQ(pin(2).package_io_name, "B");
    EXPECT_EQ(pin(3).package_io_name, "C");
    EXPECT_EQ(pin(3).fehlerzeile_i, 5);

    // "endmodule" ends the file; comments may follow it
    read("Pin_in a loc = \"A\";\nendmodule // end\n\n# nothing more\n");
    // Blank lines and both comment styles are fine behind "endmodule", whereas a statement there
    // is reported as text that is not read.
    EXPECT_EQ(code, -1) << out;
    EXPECT_EQ(pins(), 1);

    // names keep their case and blanks inside quotes
    read("pin_in \"My Sig\" LOC = \"io_ea_a0\";\r\n");
    // The quotes delimit the name and are not stored with it; the blank between them is part of
    // it.
    EXPECT_EQ(pin(1).iname, "My Sig");
    EXPECT_EQ(pin(1).package_io_name, "IO_EA_A0");
}

TEST_F(KvfTest, UsableFilesAndDefaults) {
    struct Case {
        const char* text;
        bool ok;
        int32_t pin_cnt;
    };
    // A file counts as usable once it holds a statement, even if it names no pin. Files that are
    // empty or hold just a comment exist but are not usable, and that is no fault. 162 x 130
    // passes because both sizes are even and not below the 160 x 128 of the device.
    for (const Case& c : {Case{"size x = 160; size y = 128;", true, 0}, Case{"size x = 162;\nsize y = 130;", true, 0},
                          Case{"default_GPIO | keeper;", true, 0}, Case{"Pin_in a loc = \"A\";", true, 1},
                          Case{"// nothing\n", false, 0}, Case{"", false, 0}}) {
        read(c.text);
        EXPECT_EQ(code, -1) << c.text;
        EXPECT_TRUE(state.kvf_record.kvf_file_exists) << c.text;
        EXPECT_EQ(state.kvf_record.kvf_file_ok, c.ok) << c.text;
        EXPECT_EQ(state.kvf_record.kvf_pin_cnt, c.pin_cnt) << c.text;
    }
    // a later default_GPIO replaces the earlier one and keeps the pins
    read("default_GPIO | pullup | slew;\nPin_in a loc = \"A\";\ndefault_GPIO | keeper;\nPin_in b loc = \"B\";");
    EXPECT_EQ(pins(), 2);
    EXPECT_EQ(state.kvf_record.kvf_pin_cnt, 2);
    // The later statement replaces the whole record instead of merging with it: pullup and slew of
    // the first one return to -1, "not given".
    EXPECT_EQ(pin(0).PU, -1);
    EXPECT_EQ(pin(0).slew, -1);
    EXPECT_EQ(pin(0).Keeper, 1);
    EXPECT_EQ(pin(0).fehlerzeile_i, 3);
}

TEST_F(KvfTest, FileNames) {
    write("Pin_in a loc = \"A\";", "plain.kvf");
    read_file(dir.path() + "/plain");  // ".kvf" is added
    EXPECT_EQ(pins(), 1);
    write("Pin_in a loc = \"A\";", "pins.txt");
    // A name that already has an extension is used as it stands; ".kvf" is not added to
    // "pins.txt".
    read_file(dir.path() + "/pins.txt");
    EXPECT_EQ(pins(), 1);
    read_file(dir.path() + "/pins");  // pins.kvf does not exist
    // Without must_exist a missing file is passed over silently, and pins.txt is not taken in its
    // place. The flags below must be false although the read before this one had set them.
    EXPECT_EQ(code, -1);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(state.kvf_record.kvf_file_exists);
    EXPECT_FALSE(state.kvf_record.kvf_file_ok);

    // a file named by the user must exist; a directory is no file
    for (const auto& [name, why] : {std::pair{dir.path() + "/missing.kvf", "No such file or directory"},
                                    std::pair{dir.sub("d.kvf"), "it is a folder"}}) {
        // The folder has the right extension, so it is refused for what it is and not for its
        // name. The message carries the reason, which tells the two cases apart.
        read_file(name, true);
        EXPECT_EQ(code, 10) << name;
        EXPECT_EQ(out, "FATAL ERROR: KVF file " + name + " could not be opened: " + why +
                           "\nprogram finished with exit code: 10\n");
    }
}

// Runs the step the way the program uses it and checks the model instead of the reader's state.
// The step has to copy positions into existing netlist records without disturbing the rest of
// them.
TEST_F(KvfTest, ConstraintsStepFillsTheChipModel) {
    store = TestSupport::build_net({{1, {TestSupport::kpe(1, 0), 1, 1}}, {2, {TestSupport::kpe(1, 0), 1, 1}}}, {}, 0);
    auto& m = create();
    // A marker in a field that the constraints do not concern; it would be lost if the step
    // replaced the record instead of setting its place fields.
    rec(2).FI = 5;
    const std::string path = write("kpe 2 posx=4 posy=6; size x = 160; size y = 130; default_GPIO | keeper;");
    // The step receives a pointer to the fixture's own model, so rec() and m show its effect
    // directly.
    Fpga_kvf::TFPGA_kvf step{Fpga_generic::PTFPGA_generic(&model)};
    Console::Capture cap;
    step.read_kvf_file(path);
    EXPECT_EQ(cap.text(), "Preplaced: kpe 2 posx=4 posy=6;\n");
    EXPECT_EQ(rec(2).place_pos, (Lib_fpga::Tpos{4, 6}));
    EXPECT_EQ(rec(2).place_attrib, 1572867);
    EXPECT_EQ(rec(2).FI, 5);  // other fields stay
    EXPECT_EQ(rec(1).place_pos.x, 0);
    EXPECT_EQ(m.kvf_record.kvf_xsize, 160);
    EXPECT_EQ(m.kvf_record.kvf_ysize, 130);
    EXPECT_EQ(m.kvf_record.kvf_pin_cnt, 0);
    EXPECT_TRUE(m.kvf_record.kvf_file_ok);
    // The positions are handed over to the netlist records, after which the reader's array is
    // emptied.
    EXPECT_TRUE(state.KPE_array_kvf.empty());
}

}  // namespace
