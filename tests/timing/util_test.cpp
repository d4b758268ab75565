// Utilization of a placed design: the counters over small hand-placed grids,
// the "Utilization Report" table and the verbose breakdown, and which timing
// steps print them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/strings_.h"
#include "netlist/_lib_fpga_ram.h"
#include "sta_fixture.h"

namespace {

using namespace TestSupport;
using Fpga_sdf::Tutil_counters;

constexpr int32_t no_site = Fpga_generic::no_site;
constexpr int32_t x = 40 * 512 + 1;  // a signal driver on an input
constexpr int32_t c1 = static_cast<int32_t>(0x80000010u);
constexpr int32_t sink = 41 * 512 + 1;

// Tests add elements and build the netlist, then call grid, then put, then count. The counters
// live in the static Fpga_sdf::state, not in the fixture.
struct Util : StaTest {
    Lib_fpga::Tpin_array pins;

    // The grid of a small device, every site empty.
    void grid(int32_t xs = 6, int32_t ys = 4) {
        model->xsize = xs;
        model->ysize = ys;
        model->Init_pos_arr(model->KPEpos);
    }
    // Writes the element numbers of half 1 and half 2 of one site; 0 leaves a half empty.
    void put(int32_t px, int32_t py, int32_t e1, int32_t e2) { model->KPEpos(px, py) = {e1, e2}; }
    // The result refers to the shared state, so a reference kept from an earlier call shows the
    // values of the latest count.
    const Tutil_counters& count() {
        sdf->get_utilization_statistic();
        return Fpga_sdf::state.util;
    }
    // Takes the printing method as a member pointer, so the table and the breakdown go through the
    // same console capture.
    std::string text(void (Fpga_sdf::TFPGA_sdf::*f)()) {
        Console::Capture cap;
        ((*sdf).*f)();
        return cap.text();
    }
};

// Every kind of site of the counting at once: one element in both halves, a
// logic element with a half-2 register, bridges and a carry with and without
// a half-1 partner, a T register, a latch with no used output, IO buffers of
// every kind on the ring, and a site outside the device holding an element.
TEST_F(Util, CountsEverySiteKind) {
    // Both outputs drive a load, which makes this the one combined element. Among its first eight
    // inputs five are signals; 16, 0 and c1 are not counted, so it lands in cnt_kpe_combseq[5].
    add(1, kpe(1, 1, 1, 3), 0, {x, 16, x, 0, x, c1, x, x, x}, {{sink}, {sink}});
    add(2, kpe(2, 0), 0, {x, x, 16}, {{sink}});
    add(3, kpe(0, 0, 0, 4), 0, {x}, {{}, {sink}});
    add(4, kpe(3, 0), 0, {x, x, x, x, x, x, x, x}, {{sink, sink}});
    add(5, kpe(0, 0, 0, 26), 0, {x}, {{}, {sink}});
    add(6, kpe(1, 6), 0, {x}, {{sink}});
    add(7, kpe(0, 0, 0, 26), 0, {x}, {{}, {sink}});
    add(8, kpe(13, 0, 0, 25), 0, {x}, {{}, {sink}});
    add(9, kpe(0, 2), 0, {x}, {{sink}});
    add(10, kpe(0, 5), 0, {x}, {{}});
    add(11, 0x40000001, -10, {x}, {{sink}});
    add(12, 0x4000000A, -10, {x}, {{}});
    add(13, 0x40000007, -10, {x}, {{sink}});
    add(14, 0x40000003, -10, {x}, {{sink}});
    add(15, 0x4000000E, -10, {x}, {{sink}});
    add(16, kpe(1, 0), 0, {x, x, x}, {{sink}, {}});
    add(17, kpe(1, 1), 0, {x}, {{sink}});
    build({});
    // Sites run from 1 to 6 in x and from 1 to 4 in y. The IO buffers sit on the ring around them,
    // at x 0 or 7 and y 0 or 5.
    grid();
    put(1, 1, 1, 1);
    put(1, 2, 2, 3);
    put(2, 1, 4, 0);
    put(2, 2, 0, 5);
    put(3, 1, 6, 7);
    put(3, 2, 0, 8);
    put(4, 1, 9, 0);
    put(4, 2, 10, 0);
    // Element 16 fills both halves as element 1 does, but its second output has no load, so it
    // counts once as KPE_COMB and not as KPE_COMBSEQ.
    put(5, 1, 16, 16);
    put(0, 1, 11, 0);
    put(0, 2, 12, 0);
    put(7, 3, 13, 0);
    put(3, 0, 14, 0);
    put(3, 5, 15, 0);
    // no_site in either half takes the site out of the count: element 17 drives a load, yet it
    // adds neither a used KPE nor a KPE_COMB.
    put(5, 2, no_site, 17);
    put(5, 3, 17, no_site);
    const Tutil_counters& c = count();

    // The nine used sites are those at x 1 to 4 with y 1 and 2, plus 5:1.
    EXPECT_EQ(c.numb_kpe_used, 9);
    EXPECT_EQ(c.cnt_combseq, 1);
    EXPECT_EQ(c.cnt_comb, 5);  // 2, 4, 6, 9 and 16 with output 1 only
    EXPECT_EQ(c.cnt_comb_only, 2);
    EXPECT_EQ(c.cnt_seq, 1);
    EXPECT_EQ(c.cnt_seq_only, 0);
    // The register of element 3 shares its site with element 2, so it shows up in over_comb_seq
    // instead of cnt_seq_only.
    EXPECT_EQ(c.over_comb_seq, 1);
    EXPECT_EQ(c.cnt_bridge, 2);
    // Element 5 is alone on its site and is the bridge-only one; the bridge of element 7 shares
    // its site with element 6 and gives over_comb_bridge.
    EXPECT_EQ(c.cnt_bridge_only, 1);
    EXPECT_EQ(c.over_comb_bridge, 1);
    EXPECT_EQ(c.cnt_carry_only, 1);
    EXPECT_EQ(c.cnt_DFF, 3);  // D of 1, DRS of 3, DST of 6; the T of 9 is none
    EXPECT_EQ(c.cnt_DLT, 2);  // L in half 2 of 1, LRS of 10
    EXPECT_EQ(c.cnt_kpe_combseq, (std::array<int32_t, 13>{0, 0, 0, 0, 0, 1}));
    // The index is the number of signal inputs: elements 6 and 9 have one, element 2 has two
    // because its 16 is left out, element 16 has three and element 4 has eight.
    EXPECT_EQ(c.cnt_kpe_comb, (std::array<int32_t, 13>{0, 2, 1, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(c.numb_kpe_combined, 1);
    EXPECT_EQ(c.numb_kpe_comb, 5);
    EXPECT_EQ(c.cnt_IBF, 1);
    EXPECT_EQ(c.cnt_IOBF, 1);
    EXPECT_EQ(c.cnt_OBF + c.cnt_TOBF, 0);
    EXPECT_EQ(c.cnt_LVDS_OBF, 1);
    EXPECT_EQ(c.cnt_LVDS_TOBF, 1);
    EXPECT_EQ(c.cnt_LVDS_IBF + c.cnt_LVDS_IOBF, 0);
    // The IBF and the IOBF take one pin each and the two LVDS buffers two each, which makes 6; the
    // buffer of kind 3 adds the seventh.
    EXPECT_EQ(c.cnt_all_IOs, 7);  // kind 3 takes a pin of no kind

    // a second count starts from 0
    EXPECT_EQ(count().numb_kpe_used, 9);
}

// The global buffer's outputs in use, and nothing without one.
TEST_F(Util, CountsGlobalBufferOutputsThatDriveLoads) {
    // Outputs 1 and 3 have loads. Output 3 has two of them but still counts as one output, hence 2
    // below.
    add(1, T_gen, 3, {x}, {{sink}, {}, {sink, sink}, {}});
    build({});
    grid();
    // As long as glbout is not set the outputs are not counted, even though the element and its
    // loads are there.
    EXPECT_EQ(count().cnt_GLBs, 0);
    model->glbout = 1;
    EXPECT_EQ(count().cnt_GLBs, 2);
    // groups numbered with gaps
    set_line(*store, 1, {1, x, 512 + 1, T_gen, sink, -2, 512 + 5, T_gen, -2, 512 + 9, T_gen, sink, sink, -4});
    // The line now has output pins 1, 5 and 9. Pin 5 has no sink, so the result must come from the
    // groups present and not from an assumed numbering 1, 2, 3.
    EXPECT_EQ(count().cnt_GLBs, 2);
}

TEST_F(Util, CountsRamHalvesAsBlocks) {
    add(1, 152 << 16, 0, {x}, {{sink}});
    add(2, 152 << 16, 0, {x}, {{sink}});
    add(3, 152 << 16, 0, {x}, {{sink}});
    add(4, 152 << 16, 0, {x}, {{sink}});
    build({});
    grid();
    const int32_t sync = 3, async = 4;
    // Net 1 gets parameters with neither FIFO enable set and net 2 gets none at all. Both have to
    // count as plain RAM.
    rec(1).p_ram_params_AB = std::make_shared<Lib_fpga::Tram_params_AB>();
    rec(sync).p_ram_params_AB = std::make_shared<Lib_fpga::Tram_params_AB>();
    rec(sync).p_ram_params_AB->cfg_fifo_sync_enable = 1;
    rec(async).p_ram_params_AB = std::make_shared<Lib_fpga::Tram_params_AB>();
    rec(async).p_ram_params_AB->cfg_fifo_async_enable = 2;
    struct Case {
        std::vector<int32_t> halves;  // net of positions 1..
        int32_t k20, k40, fifo, blocks;
    };
    // Positions pair up as 1 and 2, 3 and 4, and so on, each pair being one block. The same net in
    // both halves is one 40K RAM or FIFO, different nets are separate 20K RAMs, and 0 or -1 is an
    // empty half. In the mixed case the pairs give a 40K, a 20K, a FIFO and an empty block, so 3
    // blocks are used.
    const Case cases[] = {
        {{0, 0}, 0, 0, 0, 0},
        {{0, 2}, 1, 0, 0, 1},
        {{-1, 2}, 1, 0, 0, 1},
        {{1, 0}, 1, 0, 0, 1},
        {{1, 2}, 2, 0, 0, 1},
        {{1, 1}, 0, 1, 0, 1},
        {{2, 2}, 0, 1, 0, 1},  // no RAM parameters: no FIFO mode
        {{sync, sync}, 0, 0, 1, 1},
        {{async, async}, 0, 0, 1, 1},
        {{1, 1, 0, 2, sync, sync, 0, 0}, 1, 1, 1, 3},
        {{1, 1, 2}, 1, 1, 0, 2},  // odd count: the last block has no half B
    };
    for (const Case& k : cases) {
        // Entry 0 carries the number of positions in RAM_no and the halves start at entry 1, so
        // the array needs one entry in front and one more for the entry behind the count.
        model->ram_pos_arr.assign(k.halves.size() + 2, Fpga_generic::Tram_pos_rec{});
        model->ram_pos_arr[0].RAM_no = static_cast<int32_t>(k.halves.size());
        for (size_t i = 0; i < k.halves.size(); ++i) model->ram_pos_arr[i + 1].net = k.halves[i];
        // Counting this entry would add a 20K RAM. With an odd number of halves it sits exactly
        // where half B of the last block would be, so {1, 1, 2} fails if the count is ignored
        // there.
        model->ram_pos_arr.back().net = 4;  // beyond the count
        const Tutil_counters& c = count();
        const std::vector<int32_t> got{c.cnt_RAMs_20K, c.cnt_RAMs_40K, c.cnt_FIFOs_40K, c.cnt_RAMs_util};
        EXPECT_EQ(got, (std::vector<int32_t>{k.k20, k.k40, k.fifo, k.blocks})) << ::testing::PrintToString(k.halves);
    }
}

TEST_F(Util, CountsIoRegistersOfThePins) {
    build({});
    grid();
    pins.assign(5, Lib_fpga::Tpin{});
    // Entry 0 holds the number of pins, which makes entries 1 to 3 valid and leaves entry 4
    // outside.
    pins[0].pin_die_no = 3;
    pins[1].IDDR = 1;
    pins[1].net_FF_IBF1[0] = 5;
    pins[2].ODDR = 3;
    pins[2].net_FF_OBF1[0] = 7;
    pins[2].net_FF_OBF2[0] = 8;
    pins[2].net_FF_IBF2[0] = -1;
    pins[2].net_FF_IBF1[1] = 9;  // only the first reference counts
    pins[3].net_FF_IBF2[0] = 6;
    pins[4].IDDR = pins[4].ODDR = 1;  // beyond the count
    pins[4].net_FF_IBF1[0] = 4;
    // The model gets a pointer to the fixture's array, so pins must stay in place while the count
    // runs.
    model->Pin_array = &pins;
    const Tutil_counters& c = count();
    EXPECT_EQ(c.cnt_IDDR, 2);
    EXPECT_EQ(c.cnt_ODDR, 1);
    // References above 0 count: 5 on pin 1 and 6 on pin 3. The -1 on pin 2 does not, and neither
    // does the 9 at index 1.
    EXPECT_EQ(c.cnt_FF_IBF, 2);
    EXPECT_EQ(c.cnt_FF_OBF, 2);
}

// The timing step counts and reports in its final run only; the breakdown
// comes with the verbose option, before the table.
TEST_F(Util, OnlyTheFinalStepReports) {
    add(1, ff_word, 0, {x}, {{}});
    build({});
    grid();
    put(2, 2, 1, 0);
    const std::string stem = dir.path() + "/out_00";
    // Runs the whole timing step on the same placement and returns its console text, so successive
    // calls differ only in the final flag and the options.
    auto step = [&](bool final) {
        Console::Capture cap;
        sdf->sdf(stem, skew, clk, io, final);
        return cap.text();
    };
    const auto count_of = [](const std::string& t, const std::string& what) {
        size_t n = 0;
        for (size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) ++n;
        return n;
    };
    std::string out = step(false);
    EXPECT_EQ(count_of(out, "Utilization Report"), 0u);
    // The counters are still 0, which shows that a run that is not final skips the counting as
    // well as the printing.
    EXPECT_EQ(Fpga_sdf::state.util.numb_kpe_used, 0);
    out = step(true);
    EXPECT_EQ(count_of(out, "Utilization Report"), 1u) << out;
    EXPECT_EQ(count_of(out, "KPE_USAGE_"), 0u);
    EXPECT_EQ(Fpga_sdf::state.util.numb_kpe_used, 1);
    // The option is global state, so it is set after the quiet runs have been checked.
    Fpga_generic::options._verbose = true;
    out = step(true);
    EXPECT_EQ(count_of(out, "Utilization Report"), 1u);
    EXPECT_LT(out.find("KPE_USAGE_INPUT"), out.find("Utilization Report"));
    EXPECT_NE(out.find("KPE_USAGE_OVERALL                :      1 /"), std::string::npos) << out;
}

// The printing methods are tested apart from the counting: the tests write the counters by hand
// through c, which refers to the same static state the methods read. Counters a test leaves alone
// are expected to be 0.
struct UtilReport : Util {
    Tutil_counters& c = Fpga_sdf::state.util;
    void SetUp() override {
        Util::SetUp();
        add(1, kpe(1, 1), 0, {x}, {{sink}});
        add(2, T_gen, 2, {x}, {{sink}});
        build({});
    }
};

TEST_F(UtilReport, TableOfUsedAgainstAvailable) {
    model->KPEsize = 8;
    model->IOsize = 7;
    model->plls = {{2, 0}, {2, 0}, {2, 0}};
    // This brings the USR_RSTN row at the end of the table; cfg_ctrl is not set, so there is no
    // CFG_CTRL row.
    model->cfg_end = 2;
    c.numb_kpe_used = 1;
    c.cnt_DFF = 1;
    c.cnt_IBF = 2;
    c.cnt_OBF = 1;
    c.cnt_LVDS_IBF = 1;
    c.cnt_FF_IBF = 1;
    c.cnt_IDDR = 2;
    c.cnt_ODDR = 1;
    c.cnt_RAMs_util = 1;
    c.cnt_RAMs_20K = 2;
    c.cnt_GLBs = 1;
    // The GPIO figure is summed from the buffer kinds, since cnt_all_IOs is not set here: 2 + 1 +
    // 2 * 1 = 5 of 7. The register rows allow two per KPE and two per pin, so the IO registers are
    // 1 + 2 + 1 = 4 of 14.
    EXPECT_EQ(text(&Fpga_sdf::TFPGA_sdf::write_short_utilization_statistic),
              "Utilization Report\n"
              "\n"
              " KPEs                      1 /      8  ( 12.5 %)\n"
              " -----------------------------------------------\n"
              "   KPE Registers           1 /     16  (  6.3 %)\n"  // 6.25 rounds up
              "     Flip-flops            1\n"
              "     Latches               0\n"
              "\n"
              " GPIOs                     5 /      7  ( 71.4 %)\n"
              " -----------------------------------------------\n"
              "   Single-ended            3 /      7  ( 42.9 %)\n"
              "     IBF                   2\n"
              "     OBF                   1\n"
              "     TOBF                  0\n"
              "     IOBF                  0\n"
              "   LVDS pairs              1 /      4  ( 28.6 %)\n"  // 3.5 pads to even, 200 * 1 / 7
              "     IBF                   1\n"
              "     OBF                   0\n"
              "     TOBF                  0\n"
              "     IOBF                  0\n"
              "\n"
              " GPIO Registers            4 /     14  ( 28.6 %)\n"
              " -----------------------------------------------\n"
              "   FF_IBF                  1\n"
              "   FF_OBF                  0\n"
              "   IDDR                    2\n"
              "   ODDR                    1\n"
              "\n"
              " Block RAMs              1.0 /     32  (  3.1 %)\n"
              " -----------------------------------------------\n"
              "   BRAM_20K                2 /     64  (  3.1 %)\n"
              "   BRAM_40K                0 /     32  (  0.0 %)\n"
              "   FIFO_40K                0 /     32  (  0.0 %)\n"
              "\n"
              " PLLs                      2 /      4  ( 50.0 %)\n"
              " GLBs                      1 /      4  ( 25.0 %)\n"
              " SerDes                    0 /      1  (  0.0 %)\n"
              " USR_RSTN                  1 /      1  (100.0 %)\n");
}

// Availability 0 gives 0.0 (no division), numbers wider than their field are
// written in full, the LVDS availability rounds halves to even, and the RAM
// availability follows the device's dies.
TEST_F(UtilReport, EdgesOfTheTable) {
    // Prints the table again on each call, so it sees the latest counters, and cuts out the text
    // from the label to the end of its line. A missing row gives an empty string, which the checks
    // for absent rows rely on.
    const auto line = [&](const std::string& label) {
        const std::string t = text(&Fpga_sdf::TFPGA_sdf::write_short_utilization_statistic);
        const size_t at = t.find(label);
        return at == std::string::npos ? std::string() : t.substr(at, t.find('\n', at) - at);
    };
    model->KPEsize = 0;
    model->IOsize = 0;
    c.numb_kpe_used = 3;
    c.cnt_IBF = 1;
    EXPECT_EQ(line(" KPEs"), " KPEs                      3 /      0  (  0.0 %)");
    EXPECT_EQ(line(" GPIOs"), " GPIOs                     1 /      0  (  0.0 %)");
    EXPECT_EQ(line("   LVDS pairs"), "   LVDS pairs              0 /      0  (  0.0 %)");

    model->KPEsize = 1234567;
    c.numb_kpe_used = 123456789;
    c.cnt_DFF = 2000000000;
    // 123456789 / 1234567 is just over 100, so the percentage is 10000.0 and pushes the closing
    // bracket to the right instead of being cut.
    EXPECT_EQ(line(" KPEs"), " KPEs              123456789 / 1234567  (10000.0 %)");
    EXPECT_EQ(line("     Flip-flops"), "     Flip-flops   2000000000");

    // Half of 5 is 2.5 and goes to 2, half of 7 is 3.5 and goes to 4, and half of 1 is 0.5 and
    // goes to 0; 162 halves exactly to 81.
    for (const auto& [io, avail] : std::vector<std::pair<int32_t, int32_t>>{{5, 2}, {7, 4}, {162, 81}, {1, 0}}) {
        model->IOsize = io;
        EXPECT_EQ(line("   LVDS pairs"), "   LVDS pairs              0 / " + Strings_::frstr(avail, 6) + "  (  0.0 %)");
    }

    c.cnt_RAMs_util = 12;
    c.cnt_FIFOs_40K = 3;
    // Two dies double the 32 blocks to 64 and the 20K halves to 128, so 12 used blocks are 18.75
    // %, printed as 18.8.
    Fpga_generic::options._device_A = 2;
    EXPECT_EQ(line(" Block RAMs"), " Block RAMs             12.0 /     64  ( 18.8 %)");
    EXPECT_EQ(line("   BRAM_20K"), "   BRAM_20K                0 /    128  (  0.0 %)");
    EXPECT_EQ(line("   FIFO_40K"), "   FIFO_40K                3 /     64  (  4.7 %)");

    // the configuration controller and the user reset only when present
    EXPECT_EQ(line(" CFG_CTRL"), "");
    EXPECT_EQ(line(" USR_RSTN"), "");
    model->cfg_ctrl = 1;
    // A value of 2 is still reported as 1 of 1, so the row does not print the number itself.
    model->serdes = 2;
    EXPECT_EQ(line(" CFG_CTRL"), " CFG_CTRL                  1 /      1  (100.0 %)");
    EXPECT_EQ(line(" SerDes"), " SerDes                    1 /      1  (100.0 %)");
    const std::string t = text(&Fpga_sdf::TFPGA_sdf::write_short_utilization_statistic);
    // The last 49 characters are one row with its line end, so CFG_CTRL has to close the table.
    EXPECT_EQ(t.substr(t.size() - 49), " CFG_CTRL                  1 /      1  (100.0 %)\n");
}

TEST_F(UtilReport, VerboseBlocks) {
    model->KPEsize = 20;
    model->IOsize = 9;
    c.numb_kpe_used = 8;
    // The index is the number of inputs in use: one element with 1, two with 3 and one with 8.
    // They add up to numb_kpe_comb, the total the percentages are taken from.
    c.cnt_kpe_comb = {0, 1, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    c.cnt_kpe_comb[9] = 7;  // never reported
    c.numb_kpe_comb = 4;
    c.cnt_combseq = 0;
    c.cnt_comb = 4;
    c.cnt_comb_only = 3;
    c.cnt_seq = 2;
    c.cnt_seq_only = 1;
    c.over_comb_seq = 1;
    c.cnt_bridge = 3;
    c.cnt_bridge_only = 3;
    c.cnt_IBF = 3;
    c.cnt_LVDS_OBF = 1;
    c.cnt_all_IOs = 5;
    c.cnt_FF_OBF = 2;
    const std::string t = text(&Fpga_sdf::TFPGA_sdf::write_utilization_statistic);
    const std::vector<std::string> l = lines_of(t);
    // Three input blocks of 8 lines and an empty one make 27, then come 13 IO lines, 7 physical, 4
    // logic and 3 overall lines, with an empty line after each of the first three groups.
    ASSERT_EQ(l.size(), 57u) << t;
    // no element uses both outputs: totals 0 and 0.0 on every line
    EXPECT_EQ(l[0], "KPE_USAGE_INPUT - KPE_COMBSEQ         1/8 :     0 /      0   (  0.0%)");
    EXPECT_EQ(l[9], "KPE_USAGE_INPUT - KPE_COMB            1/8 :     1 /      4   ( 25.0%)");
    EXPECT_EQ(l[11], "KPE_USAGE_INPUT - KPE_COMB            3/8 :     2 /      4   ( 50.0%)");
    EXPECT_EQ(l[18], "KPE_USAGE_INPUT - KPE COMBSEQ+COMB    1/8 :     1 /      4   ( 25.0%)");
    EXPECT_EQ(l[25], "KPE_USAGE_INPUT - KPE COMBSEQ+COMB    8/8 :     1 /      4   ( 25.0%)");
    // Cutting two characters after the '/' removes the label and the "n/8" part, which leaves the
    // same text for all eight lines.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(l[i].substr(l[i].find('/') + 2), " :     0 /      0   (  0.0%)") << i;
    for (size_t i : {8u, 17u, 26u, 40u, 48u, 53u}) EXPECT_EQ(l[i], "") << i;

    EXPECT_EQ(l[27], "IO_USAGE                         :      5 /     9    ( 55.6%) of all IOs");
    EXPECT_EQ(l[28], "IO_USAGE_TYPE - IBF              :      3 /     9    ( 33.3%) of all IOs    ( 60.0%) of used IOs");
    // The availability is in pairs, 9 / 2 = 4.5 rounded to 4, but the percentages take the pair as
    // one against pins: 1 of 9 and 1 of 5. The short table counts two pins per pair instead.
    EXPECT_EQ(l[33], "IO_USAGE_TYPE - LVDS_OBF         :      1 /     4    ( 11.1%) of all IOs    ( 20.0%) of used IOs");
    EXPECT_EQ(l[37], "IO_USAGE_REGS - FF_OBF           :      2 /     9");
    EXPECT_EQ(l[39], "IO_USAGE_REGS - FF_ODDR          :      0 /     9");
    // The two percentages have different bases: 3 of the 20 available KPEs and 3 of the 8 occupied
    // ones.
    EXPECT_EQ(l[41], "KPE_USAGE_PHYS - KPE_COMB_ONLY   :      3 /    20    ( 15.0%) of all KPEs   ( 37.5%) of occupied KPEs");
    EXPECT_EQ(l[43], "KPE_USAGE_PHYS - KPE_BRIDGE_ONLY :      3 /    20    ( 15.0%) of all KPEs   ( 37.5%) of occupied KPEs");
    EXPECT_EQ(l[47], "KPE_USAGE_PHYS - KPE_COMBSEQ     :      0 /    20    (  0.0%) of all KPEs   (  0.0%) of occupied KPEs");
    EXPECT_EQ(l[49], "KPE_USAGE_LOGIC - KPE_COMB       :      4 /    20    ( 20.0%) of all KPEs   ( 50.0%) of occupied KPEs");
    EXPECT_EQ(l[52], "KPE_USAGE_LOGIC - KPE_BRIDGE     :      3 /    20    ( 15.0%) of all KPEs   ( 37.5%) of occupied KPEs");
    EXPECT_EQ(l[54], "KPE_USAGE_OVERALL                :      8 /    20    ( 40.0%) of all KPEs occupied");
    // logic: max(0 + 3, 0 + 2 + 3); without bridges max(3, 2)
    EXPECT_EQ(l[55], "KPE_USAGE_LOGIC                  :      5 /    20    ( 25.0%) of all KPEs used for customer logic");
    EXPECT_EQ(l[56], "KPE_USAGE_LOGIC_W/O_BRIDGES      :      3 /    20    ( 15.0%) of all KPEs used for customer logic "
                     "without Routing Bridges");
    // The test does not set these two figures; the printing method works them out and leaves them
    // in the shared state.
    EXPECT_EQ(c.numb_kpe_logic, 5);
    EXPECT_EQ(c.numb_kpe_logic_wo_bridges, 3);
    for (size_t i = 27; i < l.size(); ++i)
        if (!l[i].empty()) {
            EXPECT_EQ(l[i].find(':'), 33u) << l[i];
        }
}

// Without IO pins in use, or without any KPE, the lines end before their
// percentages; with the logic figure equal to it the line without bridges
// is left out.
TEST_F(UtilReport, VerboseLinesWithoutPercentages) {
    model->KPEsize = 20;
    model->IOsize = 9;
    c.cnt_comb_only = 2;
    const std::vector<std::string> l = lines_of(text(&Fpga_sdf::TFPGA_sdf::write_utilization_statistic));
    // One line fewer than the full breakdown: with no bridges both logic figures are 2, so the
    // second one is not printed.
    ASSERT_EQ(l.size(), 56u);
    EXPECT_EQ(l[27], "IO_USAGE                         :      0 /     9    ( ");
    EXPECT_EQ(l[35], "IO_USAGE_TYPE - LVDS_IOBF        :      0 /     4    ( ");
    EXPECT_EQ(l[41], "KPE_USAGE_PHYS - KPE_COMB_ONLY   :      2 /    20    ( ");
    EXPECT_EQ(l[54], "KPE_USAGE_OVERALL                :      0 /    20    ( ");
    EXPECT_EQ(l[55], "KPE_USAGE_LOGIC                  :      2 /    20    ( ");

    // Now the used counts are above 0 and the availability is 0. Either zero alone must end the
    // line before a division takes place.
    c.cnt_all_IOs = 4;
    c.numb_kpe_used = 2;
    model->IOsize = 0;
    model->KPEsize = 0;
    const std::vector<std::string> z = lines_of(text(&Fpga_sdf::TFPGA_sdf::write_utilization_statistic));
    EXPECT_EQ(z[27], "IO_USAGE                         :      4 /     0    ( ");
    EXPECT_EQ(z[55], "KPE_USAGE_LOGIC                  :      2 /     0    ( ");
}

}  // namespace
