/*
 * Checks how the settings of an IO pin are judged, merged and completed, where -1 stands for a
 * setting nobody has given. The first tests call the Read_kvf steps directly on hand-made pins.
 * The buffer tests put parameter entries into the global Fpga_generic state, then run the whole
 * chain through complete(), in which an earlier source fills a field and later ones may fill just
 * what is left. Contradictions between netlist and constraints end the run with code 10, which
 * stop_code hands back to the test. Much of the state is global, so the tests reset or overwrite
 * it before they depend on it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "chip/chip_fixture.h"
#include "chip/fpga_generic.h"
#include "chip/read_kvf.h"
#include "common/console.h"
#include "netlist/newnet.h"
#include "support/temp_dir.h"

namespace {

using Lib_fpga::TReal48;
using Lib_fpga::Tpin;
using Lib_fpga::Tpin_array;
using TestSupport::stop_code;

// Bit flags, combined with | into a pin type: in | out | tri is 7, in | lvds is 9.
constexpr int32_t in = 1, out = 2, tri = 4, lvds = 8;

// The type is written after the initialisation, so it holds whatever the initialisation puts
// there. The settings the tests leave alone stay at -1.
Tpin fresh(int32_t type) {
    Tpin p;
    Fpga_generic::init_pin_GPIO(p);
    p.pin_type = type;
    return p;
}

// Pins count from 1, because entry 0 is a header whose pin_die_no holds the number of pins: three
// pins make a size of 4 and a count of 3.
Tpin_array array_of(std::vector<Tpin> v) {
    Tpin_array a(1);
    for (Tpin& p : v) a.push_back(std::move(p));
    a[0].pin_die_no = static_cast<int32_t>(a.size()) - 1;
    return a;
}

struct IoParamTest : TestSupport::ChipTest {
    // Messages of the direction check of one pin.
    std::string check(const Tpin& p, bool lvds_check) {
        // Must exist before the call, since it collects what is printed during its lifetime.
        Console::Capture cap;
        Read_kvf::check_params_error(p, lvds_check);
        return cap.text();
    }
};

TEST_F(IoParamTest, DirectionChecks) {
    struct Case {
        int32_t type;
        void (*set)(Tpin&);
        bool lvds_check;
        // Expected messages in the order they are printed, separated by '|'; an empty string means
        // the pin passes.
        const char* messages;
    };
    // A setting counts as defined as soon as it differs from -1, so drive = 0 on an input is
    // already reported. The delays are tested at the edge of their range: 15 passes, 16 does not.
    // A pull-up is refused on a plain output but accepted once tri is added, while a keeper is
    // refused there too.
    const std::vector<Case> cases = {
        {in, [](Tpin& p) { p.drive = 0; }, false, "DRIVE defined at input buffer!"},
        {in, [](Tpin& p) { p.slew = 1; }, false, "SLEW defined at input buffer!"},
        {out, [](Tpin& p) { p.PU = 1; }, false, "pullup defined at output buffer!"},
        {out | tri, [](Tpin& p) { p.PU = 1; }, false, ""},
        {out | tri, [](Tpin& p) { p.Keeper = 0; }, false, "keeper defined at output buffer!"},
        {out, [](Tpin& p) { p.PU = 1, p.PD = 1; }, false,
         "PULLUP and PULLDOW set!|pullup defined at output buffer!|pulldown defined at output buffer!"},
        {in | out, [](Tpin& p) { p.PU = 1, p.PD = 1; }, false, "PULLUP and PULLDOW set!"},
        {in, [](Tpin& p) { p.delay_IBF = 16; }, false, "delay_ibf illegal value!"},
        {in, [](Tpin& p) { p.delay_IBF = 15; }, false, ""},
        {in | out, [](Tpin& p) { p.delay_IBF = 16; }, false, "delay_ibf illegal value!"},
        {in | out | tri, [](Tpin& p) { p.delay_OBF = -5; }, false, "delay_obf illegal value!"},
        {in, [](Tpin& p) { p.l_term = 1; }, false, ""},  // the reader does not know LVDS yet
        {in, [](Tpin& p) { p.l_term = 1; }, true, "lvds_rterm defined at input buffer!"},
        {in | lvds, [](Tpin& p) { p.l_term = 1; }, true, ""},
        {out, [](Tpin& p) { p.l_boost = 1; }, true, "lvds_boost defined at input buffer!"},
        {out, [](Tpin& p) { p.FF_IBF = 0, p.delay_IBF = 3; }, false,
         "DELAY_IBF defined at output buffer!|FF_IBF defined at output buffer!"},
        {in, [](Tpin& p) { p.FF_OBF = 1; }, false, "FF_OBF defined at input buffer!"},
    };
    for (const Case& c : cases) {
        Tpin p = fresh(c.type);
        // This source line number must reappear in the messages, as "FATAL ERROR (12): ".
        p.fehlerzeile_i = 12;
        c.set(p);
        // The error code is global; without the reset, the 256 from one case would still be there
        // in the next case that expects 0.
        Read_kvf::state.error = 0;
        std::string want;
        // Splits the list at each '|' and gives each part its own prefix and line end. For the
        // last part find returns npos, so substr takes the whole remainder and rest becomes empty,
        // which ends the loop.
        for (std::string_view rest = c.messages; !rest.empty();) {
            const auto bar = rest.find('|');
            want += "FATAL ERROR (12): " + std::string(rest.substr(0, bar)) + "\n";
            rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
        }
        EXPECT_EQ(check(p, c.lvds_check), want) << c.messages;
        // The code is 256 however many messages were printed, and stays 0 if there were none.
        EXPECT_EQ(Read_kvf::state.error, want.empty() ? 0 : 256) << c.messages;
    }
}

TEST_F(IoParamTest, FillingByDirection) {
    Tpin src = fresh(0);
    src.PU = 1, src.drive = 2, src.slew = 0, src.l_term = 1, src.Keeper = 0, src.fehlerzeile_i = 4;
    src.V_IO = TReal48(1.8);

    Tpin dst = fresh(out);
    dst.drive = 3;  // already set: kept
    Read_kvf::set_GPIO(src, dst);
    EXPECT_EQ(dst.drive, 3);
    // The source's 0 is a real value and replaces -1.
    EXPECT_EQ(dst.slew, 0);
    EXPECT_EQ(dst.PU, -1);  // not an input
    EXPECT_EQ(dst.l_term, -1);
    // The voltage is not passed on, although the source has 1.8.
    EXPECT_EQ(dst.V_IO.value(), -1.0);
    // The source's line number comes along with its settings.
    EXPECT_EQ(dst.fehlerzeile_i, 4);

    // An input takes the pull-up and keeper, and the lvds flag lets the termination through as
    // well; drive stays unset because there is no output.
    Tpin both = fresh(in | lvds);
    Read_kvf::set_GPIO(src, both);
    EXPECT_EQ(both.PU, 1);
    EXPECT_EQ(both.Keeper, 0);
    EXPECT_EQ(both.l_term, 1);
    EXPECT_EQ(both.drive, -1);

    // defaults: an LVDS pad takes no pull, keeper, Schmitt, drive or slew
    Tpin def = fresh(0);
    // This exact name makes the record usable as a default; further down, "Default" with a capital
    // fills nothing.
    def.package_io_name = "default";
    def.PU = 1, def.drive = 1, def.slew = 1, def.l_term = 0, def.l_boost = 1, def.delay_OBF = 2;
    Tpin_array pins = array_of({fresh(in), fresh(out | lvds), fresh(in | out)});
    Read_kvf::set_default_notset_GPIO(def, pins);
    EXPECT_EQ(pins[1].PU, 1);
    EXPECT_EQ(pins[1].drive, -1);
    EXPECT_EQ(pins[1].l_term, -1);
    EXPECT_EQ(pins[2].drive, -1);
    EXPECT_EQ(pins[2].slew, -1);
    EXPECT_EQ(pins[2].delay_OBF, 2);
    EXPECT_EQ(pins[2].l_boost, 1);
    // 0 here comes from the record, since the step that turns -1 into 0 has not run yet.
    EXPECT_EQ(pins[2].l_term, 0);
    EXPECT_EQ(pins[3].PU, 1);
    EXPECT_EQ(pins[3].drive, 1);
    EXPECT_EQ(pins[3].l_term, -1);

    Tpin_array untouched = array_of({fresh(in | out)});
    def.package_io_name = "Default";
    Read_kvf::set_default_notset_GPIO(def, untouched);
    EXPECT_EQ(untouched[1].PU, -1);
    EXPECT_EQ(untouched[1].drive, -1);

    // From here on an unset field can no longer be told from one set to 0, so this step has to
    // follow all the filling.
    Read_kvf::set_noset_0_GPIO(pins);
    for (int32_t i = 1; i <= 3; ++i) {
        const Tpin& p = pins[static_cast<size_t>(i)];
        for (int32_t v : {p.drive, p.slew, p.PU, p.PD, p.Keeper, p.Schmitt, p.l_boost, p.l_term, p.delay_IBF,
                          p.delay_OBF, p.FF_IBF, p.FF_OBF})
            EXPECT_NE(v, -1) << i;
        // The voltage is exempt and keeps -1 as its mark for "not given".
        EXPECT_EQ(p.V_IO.value(), -1.0);
    }
    EXPECT_EQ(pins[3].drive, 1);
}

// ---- parameters of the Verilog IO buffers ----

struct BufferParamTest : IoParamTest {
    // Parameter entries of the converter, as if read from <out>.refparam.
    void params(const std::vector<Fpga_generic::Tparam_rec>& entries) {
        // Entry 0 is a header again: its netindex holds the number of entries, and the real ones
        // start at 1. Assigning first drops the entries of an earlier call.
        auto& a = Fpga_generic::state.ref.param_arr;
        a.assign(1, {});
        a.insert(a.end(), entries.begin(), entries.end());
        a[0].netindex = static_cast<int32_t>(entries.size());
        Fpga_generic::state.ref.param_arr_generated = true;
    }
    // The die pins as the IO placement completes them: constraints pins by
    // their location, the default_GPIO record, the Verilog buffers, the
    // built-in defaults; then what is still not set becomes 0.
    void complete(Tpin_array& die, const std::string& kvf_text) {
        // Empty text skips the reset too, so a constraints record read earlier would still be
        // used; a caller who wants none must call Read_kvf::reset() itself.
        if (!kvf_text.empty()) {
            Read_kvf::reset();
            const std::string path = dir.path() + "/c.kvf";
            // The temporary stream is destroyed at the end of this statement, which flushes and
            // closes the file before it is read.
            std::ofstream(path) << kvf_text;
            // Takes the reader's own output, so that it does not mix with the text a test
            // compares.
            Console::Capture cap;
            Read_kvf::read_constraints_file(path);
        }
        const auto& k = Read_kvf::state.kvf_record;
        Read_kvf::state.error = 0;
        if (k.kvf_file_exists && k.kvf_file_ok) {
            // Entry 0 of the record is the default_GPIO statement and is handled after this loop,
            // so that a pin's own statement wins over it.
            for (int32_t i = 1; i <= k.kvf_pin_cnt; ++i)
                for (Tpin& p : die)
                    if (&p != &die[0] && p.package_io_name == k.kvf_pin_array[static_cast<size_t>(i)].package_io_name)
                        Read_kvf::set_GPIO(k.kvf_pin_array[static_cast<size_t>(i)], p);
            if (k.kvf_pin_array[0].package_io_name == "default")
                Read_kvf::set_default_notset_GPIO(k.kvf_pin_array[0], die);
        } else {
            Lib_fpga::state.default_pin_record.drive = Fpga_generic::options.GPIO_strength;
        }
        // Runs after the constraints, so a buffer parameter meets the values already filled in: it
        // sets what is still -1 and stops the run where it contradicts a value, even one that came
        // from default_GPIO.
        model->read_constraints_param(die);
        // The built-in record comes after the buffers; earlier, its values would look like
        // constraints and could clash with their parameters.
        Read_kvf::set_default_notset_GPIO(Lib_fpga::state.default_pin_record, die);
        Read_kvf::set_noset_0_GPIO(die);
    }
    Tpin die_pin(int32_t type, const char* loc, const char* gpio, int32_t buffer_line) {
        Tpin p = fresh(type);
        p.package_io_name = loc;
        p.gpio_name = gpio;
        p.oname = "sig";
        p.netref_buf = buffer_line * 512 + 1;
        return p;
    }
    TestSupport::TempDir dir{"iopar"};
};

TEST_F(BufferParamTest, PrecedenceOfTheSources) {
    create();
    Newnet::state.endnetindex = 50;
    params({{3, ".DRIVE 9"}, {3, ".SLEW 1'b1"}, {4, ".PULLUP 1"}, {5, ".FF_OBF 1"}});
    Tpin_array die = array_of({die_pin(out, "IO_EA_A0", "GPIO_N1_A[0]", 3), die_pin(in, "IO_EA_A1", "GPIO_N1_B[0]", 4),
                               die_pin(out, "IO_EA_A2", "GPIO_N1_A[1]", 5), die_pin(in | out, "IO_EA_B2", "GPIO_N1_B[1]", 0)});
    complete(die,
             "Pin_out a loc = \"IO_EA_A0\" | slew = 1;\n"
             "default_GPIO | slew = 0 | keeper | pulldown = 0;\n");
    // pin 1: its own statement, which the buffer agrees with, and the buffer's drive
    EXPECT_EQ(die[1].slew, 1);
    // The field holds a code, not milliamperes: 9 mA becomes 2, and 12 mA becomes 3 in a later
    // test.
    EXPECT_EQ(die[1].drive, 2);
    // The Pin_out statement stands on the first line of the constraints text.
    EXPECT_EQ(die[1].fehlerzeile_i, 1);
    // pin 2: keeper and pull-down from default_GPIO, the pull-up from the buffer
    EXPECT_EQ(die[2].Keeper, 1);
    EXPECT_EQ(die[2].PD, 0);
    EXPECT_EQ(die[2].PU, 1);
    // pin 3: slew from default_GPIO, the buffer's output register, the built-in drive
    EXPECT_EQ(die[3].slew, 0);
    EXPECT_EQ(die[3].FF_OBF, 1);
    // The constraints file was usable, so GPIO_strength was not copied into the built-in record.
    EXPECT_EQ(die[3].drive, 0);
    EXPECT_EQ(die[3].Schmitt, 0);  // nowhere: 0
    EXPECT_EQ(die[4].Keeper, 1);
    EXPECT_EQ(die[4].drive, 0);

    // a default_GPIO value that the buffer contradicts is a conflict as well
    Tpin_array again = array_of({die_pin(in, "IO_EA_A1", "GPIO_N1_B[0]", 4)});
    Console::Capture cap;
    EXPECT_EQ(stop_code([&] { complete(again, "default_GPIO | pullup = 0;"); }), 10);
    EXPECT_NE(cap.text().find("has PULLUP parameter conflict"), std::string::npos);

    // without a usable constraints file the option gives the drive
    Fpga_generic::options.GPIO_strength = 3;
    Read_kvf::reset();
    Tpin_array plain = array_of({die_pin(out, "", "GPIO_N1_A[0]", 5), die_pin(out, "", "GPIO_N1_B[0]", 3)});
    complete(plain, "");
    EXPECT_EQ(plain[1].drive, 3);
    EXPECT_EQ(plain[2].drive, 2);  // the buffer's 9 mA comes first
}

TEST_F(BufferParamTest, BufferParameterFaultsStopTheRun) {
    struct Case {
        int32_t type;
        const char* kvf_attr;  // attributes of the pin's constraints statement
        const char* param;
        const char* message;
        // 0 means that the pin keeps its unset voltage.
        double v_io = 0;  // voltage the IO placement gave the die pin
    };
    const std::vector<Case> cases = {
        {out, "drive = 6mA", ".DRIVE 12",
         "FATAL ERROR: Output Buffer drive strength 12 for signal sig component 7 does not match 6 mA from KVF file"},
        {out, "", ".DRIVE 36",
         "FATAL ERROR: Output Buffer drive strength 36 for signal sig component 7 is not valid"},
        {out, "", ".DRIVE strong",
         "FATAL ERROR: Output Buffer drive strength strong for signal sig component 7 is not valid"},
        {in, "pullup = 0", ".PULLUP 1'b1",
         "FATAL ERROR: IO buffer for signal sig component 7 has PULLUP parameter conflict between Verilog netlist and "
         "KVF file"},
        {in, "delay_ibf = 4", ".DELAY_IBF 5",
         "FATAL ERROR: IO buffer for signal sig component 7 has DELAY_IBF parameter conflict between Verilog netlist "
         "and KVF file"},
        {out, "", ".V_IO 1.8",
         "FATAL ERROR: IO Voltage 1.8 for signal sig component 7 from Verilog netlist does not match  "
         "2.50000000000000E+0000 from KVF file",
         2.5},
        {out, "", ".V_IO LVCMOS33",
         "FATAL ERROR: IO Voltage parameter LVCMOS33 for signal sig component 7 is not valid"},
        {out, "", ".PIN_NAME IO_EB_A0",
         "FATAL ERROR: IO name IO_EB_A0 from Verilog netlist does not match IO_EA_A0 from KVF file"},
    };
    for (const Case& c : cases) {
        // Each case starts from a newly created model, as the one before it ended in the middle of
        // complete().
        create();
        Newnet::state.endnetindex = 50;
        params({{7, c.param}});
        Tpin_array die = array_of({die_pin(c.type, "IO_EA_A0", "GPIO_N1_A[0]", 7)});
        if (c.v_io > 0) die[1].V_IO = TReal48(c.v_io);
        const std::string kw = c.type == in ? "Pin_in" : "Pin_out";
        Console::Capture cap;
        const int code = stop_code([&] {
            // Builds, for the first case, Pin_out sig loc = "IO_EA_A0" | drive = 6mA; and leaves
            // out the bar when the case has no attributes.
            complete(die, kw + " sig loc = \"IO_EA_A0\"" + (*c.kvf_attr ? std::string(" | ") + c.kvf_attr : "") + ";");
        });
        EXPECT_EQ(code, 10) << c.param;
        // Compares the whole output, so a second message or a stray line would fail the case too.
        EXPECT_EQ(cap.text(), "\n" + std::string(c.message) + "\nprogram finished with exit code: 10\n") << c.param;
    }
}

TEST_F(BufferParamTest, AgreeingAndIgnoredParameters) {
    create();
    Newnet::state.endnetindex = 50;
    params({{7, ".DRIVE 12"},
            {7, ".V_IO 2,5"},
            {7, ".SLEW FAST"},          // not a number: ignored
            {7, ".PULLUP UNDEFINED"},   // applies to no key
            {7, "DELAY_OBF 3"},         // no leading dot: ignored
            {7, ".DRIVE_X 3"},          // no key
            {7, ".PIN_NAME UNPLACED"},
            {8, ".PIN_NAME io_eb_a1"},  // adopted when the constraints gave none
            {9, ".PIN_NAME_P IO_WA_A0"},
            {9, ".PIN_NAME_N UNPLACED"},
            {9, ".LVDS_RTERM 1'b1"}});
    Tpin_array die = array_of({die_pin(out, "IO_EA_A0", "GPIO_N1_A[0]", 7), die_pin(out, "", "GPIO_N1_B[0]", 8),
                               die_pin(in | lvds, "", "GPIO_N1_A[1]", 9)});
    // Set beforehand to show that UNPLACED for the N side neither clears the name nor conflicts
    // with it.
    die[3].package_io_nameB = "IO_WA_B0";
    complete(die, "Pin_out sig loc = \"IO_EA_A0\" | drive = 12mA | v_io = 2.5;");
    EXPECT_EQ(die[1].drive, 3);
    EXPECT_EQ(die[1].V_IO, TReal48(2.5));
    // FAST was dropped and no other source gives a slew, so the last step of complete() makes it
    // 0.
    EXPECT_EQ(die[1].slew, 0);
    EXPECT_EQ(die[1].package_io_name, "IO_EA_A0");
    // The name is adopted in capitals, although the parameter was written in lower case.
    EXPECT_EQ(die[2].package_io_name, "IO_EB_A1");
    EXPECT_EQ(die[3].package_io_name, "IO_WA_A0");
    EXPECT_EQ(die[3].package_io_nameB, "IO_WA_B0");
    EXPECT_EQ(die[3].l_term, 1);
}

TEST_F(BufferParamTest, OneVoltagePerBank) {
    auto& m = create();
    // A voltage of 0 leaves the pin at -1, that is, without a voltage of its own.
    auto pin = [](const char* gpio, double v, const char* loc = "") {
        Tpin p = fresh(out);
        p.gpio_name = gpio;
        p.package_io_name = loc;
        p.oname = "s";
        if (v > 0) p.V_IO = TReal48(v);
        return p;
    };
    // a pin without voltage first, then one that fixes the bank, then one without
    Tpin_array ok = array_of({pin("GPIO_W2_A[0]", 0), pin("GPIO_W2_B[0]", 2.5), pin("GPIO_W2_A[1]", 0),
                              pin("GPIO_W1_A[0]", 1.8), pin("GPIO_W2_B[1]", 2.5)});
    Console::Capture cap;
    // -1 means that the call returned without stopping the run. W1 at 1.8 beside W2 at 2.5 is no
    // conflict, while the A and B pins of W2 share one bank.
    EXPECT_EQ(stop_code([&] { m.check_V_IO_banks(ok); }), -1);
    // The second pin differs from the first but lies in W1; the third is in W2 again, where 1.8 is
    // already fixed, so it is the one reported.
    Tpin_array clash = array_of({pin("GPIO_W2_A[0]", 1.8), pin("GPIO_W1_A[0]", 2.5), pin("GPIO_W2_B[0]", 2.5, "IO_WB_B0")});
    EXPECT_EQ(stop_code([&] { m.check_V_IO_banks(clash); }), 10);
    // The capture has been open since the accepted array, so this also shows that nothing was
    // printed for it.
    EXPECT_EQ(cap.text(),
              "\nFATAL ERROR: IO buffer for signal s on pin IO_WB_B0 with IO voltage 2.5 has IO voltage conflict to "
              "other IO(s) in same bank using IO voltage of 1.8\nprogram finished with exit code: 10\n");
    cap.clear();
    // Without a package name the message falls back on the GPIO name.
    Tpin_array unnamed = array_of({pin("GPIO_S1_A[0]", 1.2), pin("GPIO_S1_B[0]", 1.8)});
    EXPECT_EQ(stop_code([&] { m.check_V_IO_banks(unnamed); }), 10);
    EXPECT_NE(cap.text().find("on pin GPIO_S1_B[0] with IO voltage 1.8"), std::string::npos);
}

}  // namespace
