// Arcs of every component kind from the tagged data base, and the IOPATH and
// timing-check lines a component writes.
#include <gtest/gtest.h>

#include <fstream>

#include "chip/chip_fixture.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/fpga_utils_nametab.h"
#include "netlist/_lib_generic.h"
#include "netlist/netprint.h"
#include "output/verilog.h"
#include "support/temp_dir.h"
#include "tagged_delays.h"

namespace {

using Lib_fpga::T_delay;
using Lib_fpga::Tdel_rec;

// Expected values are read from the same data the code under test uses. It is shared, so a test
// that needs a changed entry works on a copy and puts that into Pdel_file.
const Lib_fpga::Tdel_all_rec& db() { return *TestSupport::tagged_delay_data(); }

// The first operand is passed by value, so the sum is made in a copy and the table entry stays as
// it is. A sign of zero or below subtracts.
T_delay plus(T_delay a, const T_delay& b, int sign = 1) {
    if (sign > 0) Fpga_generic::add_delays(a, b, false);
    else Fpga_generic::sub_delays(a, b, false);
    return a;
}
T_delay times(T_delay a, int n) {
    Fpga_generic::mult_delays(a, n);
    return a;
}

// Gives each test a net of two lines and a delay writer on top of it. Tests call one_line first,
// then set pin(), the configuration or the name table, and only then ask for arcs or written
// lines.
struct ComponentArcs : TestSupport::ChipTest {
    Lib_fpga::Tpin_array pins;
    std::unique_ptr<Fpga_sdf::TFPGA_sdf> sdf;
    TestSupport::TempDir dir{"arcs"};

    void SetUp() override {
        ChipTest::SetUp();
        Lib_fpga::reset();
        Fpga_sdf::reset();
        Verilog::reset();
        Fpga_utils::reset();
        // Set anew for each test, since some tests leave a changed copy here.
        Lib_fpga::state.Pdel_file = TestSupport::tagged_delay_data();
    }
    void TearDown() override {
        // The writer was built on the address of model, so it goes before the rest is reset.
        sdf.reset();
        Verilog::reset();
        Fpga_utils::reset();
        Lib_fpga::reset();
        ChipTest::TearDown();
    }
    // One line 1 of the given kind and type word; inputs driven by line 2,
    // n_out outputs each with one sink on line 2.
    void one_line(int32_t kind, int32_t type, int32_t n_in, int32_t n_out, std::vector<int32_t> in_refs = {}) {
        store = std::make_shared<Caeconst::Tnetmain>();
        std::vector<int32_t> w{n_in};
        for (int32_t i = 1; i <= n_in; ++i)
            w.push_back(static_cast<size_t>(i) <= in_refs.size() ? in_refs[static_cast<size_t>(i - 1)] : 2 * 512 + 1);
        for (int32_t o = 1; o <= n_out; ++o) {
            // Own reference, type word, sinks, end mark. The mark is -2 between outputs and -4
            // after the last one.
            w.insert(w.end(), {512 + o, type});
            if (o != 2 || kind != 0) w.push_back(2 * 512 + 1);  // a KPE's OUT2 drives nothing
            w.push_back(o == n_out ? -4 : -2);
        }
        TestSupport::set_line(*store, 1, w);
        TestSupport::set_line(*store, 2, {1, 512 + 1, 2 * 512 + 1, 0, 1 * 512 + 1, -4});
        Newnet::state.endnetindex = 2;
        Newnet::state.firstsignetindex = 3;
        create();
        rec(1).special_comp = kind;
        rec(2).special_comp = 0;
        // Element 0 is a filler, because pinarr_idx is 1 and pin() returns element 1. Assigning
        // here also clears what an earlier case in the same test had set.
        pins.assign(2, Lib_fpga::Tpin{});
        model->Pin_array = &pins;
        rec(1).pinarr_idx = 1;
        sdf = std::make_unique<Fpga_sdf::TFPGA_sdf>(Fpga_generic::PTFPGA_generic(&model));
    }
    std::pair<int32_t, Tdel_rec> arc(int32_t in, int32_t out) {
        // Neither "no arc" (0) nor a valid code, so a call that leaves code untouched cannot pass
        // for either.
        int32_t code = -1;
        Tdel_rec d;
        sdf->get_IOPATH_delay(1, in, out, code, d);
        return {code, d};
    }
    Lib_fpga::Tpin& pin() { return pins[1]; }
    // Runs f with the shared sink on a file and returns what it wrote.
    template <class F>
    std::string written(F f) {
        // Calls within one test share the file name. The tests count lines from the top, so each
        // call must return its own output only.
        const std::string path = dir.path() + "/out.sdf";
        Verilog::state.outfil.open(path);
        Verilog::state.outfil_name = path;
        f();
        // Closed before reading, so that buffered lines have reached the file.
        Verilog::state.outfil.close();
        return TestSupport::read_file(path);
    }
    void ram_description(const char* cell) {
        const auto& lib = Lib_generic::l_generic;
        // Rows count from 1. When no row has the name, the shared entry keeps its old contents,
        // and pin_no then returns 0 for names it lacks.
        for (int32_t row = 1; row <= lib.Name_cnt; ++row)
            if (lib.NameTab[static_cast<size_t>(row)][0].Name == cell) {
                Fpga_utils::Gen_NameTabEntry(row, lib, 0, Libconst::state.NameTabEntry);
                return;
            }
    }
    // Inputs come first in P and outputs after them, and each group is numbered from 1. With Inp =
    // 3 and the names A, EN, BUF_CFG, Y, O, the name EN gives 2 and O, at index 5, gives 5 - 3 =
    // 2. An unknown name gives 0, so the result does not tell an input from an output.
    int32_t pin_no(const std::string& name) const {
        const auto& e = Libconst::state.NameTabEntry;
        for (size_t k = 1; k < e.P.size(); ++k)
            if (e.P[k] == name) return static_cast<int32_t>(k) > e.Inp ? static_cast<int32_t>(k) - e.Inp : static_cast<int32_t>(k);
        return 0;
    }
};

TEST_F(ComponentArcs, ClockBlocksAndTheirMarkers) {
    struct Case {
        int32_t kind, in, out, code;
        const char* label;
    };
    // The inputs 28 and 29 of kind 4, and 7 and 8 of kind 5, stand on either side of a limit: the
    // first of each has an arc, the second must give none. The arc 1 to 2 lies inside the range
    // and still gives none.
    for (const Case& c : {Case{4, 1, 1, 1, "glbout"}, Case{4, 1, 5, 1, "glbout"}, Case{4, 1, 2, 0, ""},
                          Case{4, 28, 8, 1, "glbout"}, Case{4, 29, 1, 0, ""}, Case{5, 1, 1, 1, "CLKIN"},
                          Case{5, 1, 2, 0, ""}, Case{5, 7, 4, 1, "CLKIN"}, Case{5, 8, 1, 0, ""}}) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.in) + "->" + std::to_string(c.out));
        // Wide enough for the highest input and output in the list, so a code of 0 does not come
        // from a pin the line lacks.
        one_line(c.kind, 0, 29, 8);
        auto [code, d] = arc(c.in, c.out);
        EXPECT_EQ(code, c.code);
        if (c.code == 0) continue;
        EXPECT_EQ(d.name.str(), c.label);
        EXPECT_EQ(d.val, c.kind == 4 ? db().GLBOUT_del_arr[c.in][c.out] : db().CLKIN_del_arr[c.in][c.out]);
    }
}

TEST_F(ComponentArcs, IoRegisterBlockCodes) {
    // Indexed by input and then output, like the in and out fields of a case.
    const auto& t = db().IO_SEL_del_arr;
    struct Case {
        const char* what;
        int32_t in, out;
        Lib_fpga::Tpin p;
        int32_t code;
        T_delay val;
        const char* label;
    };
    // Arguments in the order of the fields set below: data and enable source, register paths in
    // and out, then the stages of the input and output delay lines.
    auto P = [](int data, int en, int ff_in, int ff_out, int d_ibf, int d_obf) {
        Lib_fpga::Tpin p;
        p.data_OUT_from = data;
        p.en_OUT_from = en;
        p.FF_in_path = ff_in;
        p.FF_out_path = ff_out;
        p.delay_IBF = d_ibf;
        p.delay_OBF = d_obf;
        return p;
    };
    // The expected data path is the entry 5 to 3 less the entry 7 to 3; the enable case does the
    // same with output 4.
    const T_delay data53 = plus(t[5][3], t[7][3], -1);
    // The codes tell where a register sits in the path: 101 to 104 for an input register, 111 to
    // 114 for an output register, 1 for a path through, 0 for no arc. Delay line stages add up:
    // delay_OBF = 2 expects two stages plus data53, delay_IBF = 3 expects three stages alone.
    // Either line also changes the label.
    const Case cases[] = {
        {"clock to input register 1", 1, 1, P(0, 0, 1, 0, 0, 0), 101, t[1][1], "IO_SEL"},
        {"clock to input register 2", 2, 2, P(0, 0, 2, 0, 0, 0), 102, t[2][2], "IO_SEL"},
        {"clock to output register 1", 3, 3, P(0, 0, 0, 1, 0, 0), 111, t[3][3], "IO_SEL"},
        {"clock to output register 2", 4, 3, P(0, 0, 0, 3, 0, 0), 112, t[4][3], "IO_SEL"},
        {"clock without registers", 1, 3, P(0, 0, 0, 0, 0, 0), 0, {}, ""},
        {"data to GPIO_OUT", 5, 3, P(1, 0, 0, 0, 0, 0), 1, data53, "IO_SEL"},
        {"data into output register 1", 5, 3, P(1, 0, 0, 1, 0, 0), 113, data53, "IO_SEL"},
        {"data into output register 2", 5, 3, P(1, 0, 0, 2, 0, 0), 114, data53, "IO_SEL"},
        {"data through the output delay line", 5, 3, P(1, 0, 0, 0, 0, 2), 1,
         plus(times(db().out_delayline_per_stage.val, 2), data53), "O_DEL_LINE"},
        {"not the data input", 6, 3, P(1, 0, 0, 0, 0, 0), 0, {}, ""},
        {"enable", 6, 4, P(0, 2, 0, 0, 0, 0), 1, plus(t[6][4], t[7][4], -1), "IO_SEL"},
        {"pad into input register 1", 9, 1, P(0, 0, 1, 0, 0, 0), 103, T_delay{}, "IO_SEL"},
        {"pad into input register 2", 9, 2, P(0, 0, 2, 0, 0, 0), 104, T_delay{}, "IO_SEL"},
        {"pad through the input delay line", 9, 1, P(0, 0, 0, 0, 3, 0), 1, times(db().in_delayline_per_stage.val, 3),
         "I_DEL_LINE"},
        {"marked arc", 1, 4, P(0, 0, 1, 3, 0, 0), 0, {}, ""},
        // the marker is the table's: a share subtracted first must not hide it
        {"marked arc behind a share", 9, 3, P(0, 0, 0, 0, 2, 0), 0, {}, ""},
        {"configuration input", 12, 1, P(0, 0, 1, 0, 0, 0), 0, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        one_line(11, 0, 12, 4);
        // After one_line, which replaces the pins array.
        pin() = c.p;
        auto [code, d] = arc(c.in, c.out);
        EXPECT_EQ(code, c.code);
        if (c.code == 0) continue;
        EXPECT_EQ(d.val, c.val);
        EXPECT_EQ(d.name.str(), c.label);
    }
}

TEST_F(ComponentArcs, IoBuffersByKind) {
    // Row 9 of the table is the share that input paths add to the delay of the buffer itself,
    // picked by the input number.
    const auto& g9 = db().IO_SEL_del_arr[9];
    struct Case {
        int32_t kind, in, out, code;
        // Null where no arc is expected; the loop moves on before it would be read.
        const Tdel_rec* e;
        bool input_path;
    };
    const auto& d = db();
    // Kinds 7 and 15 have both directions, and their input path 1 to 1 gives code 2 instead of 1.
    // For kind 7, BidirectionalBufferWritesItsPadSide shows the effect: that arc is written as
    // starting at O, not at A.
    const Case cases[] = {
        {1, 1, 1, 1, &d.del_IBF, true},        {2, 1, 1, 1, &d.del_OBF, false},
        {6, 1, 1, 1, &d.del_OBF, false},       {6, 2, 1, 1, &d.del_TOBF_ctrl, false},
        {6, 3, 1, 0, nullptr, false},          {7, 1, 1, 2, &d.del_IBF, true},
        {7, 1, 2, 1, &d.del_OBF, false},       {7, 2, 2, 1, &d.del_TOBF_ctrl, false},
        {7, 2, 1, 0, nullptr, false},          {9, 2, 1, 1, &d.del_LVDS_IBF, true},
        {10, 1, 2, 1, &d.del_LVDS_OBF, false}, {14, 2, 1, 1, &d.del_LVDS_TOBF_ctrl, false},
        {15, 1, 1, 2, &d.del_LVDS_IBF, true},  {15, 1, 3, 0, nullptr, false},
        {15, 2, 2, 1, &d.del_LVDS_TOBF_ctrl, false}, {3, 1, 1, 0, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + ": " + std::to_string(c.in) + "->" + std::to_string(c.out));
        // The line's own kind is -10 for all buffers; which buffer it is stands in the low bits of
        // the type word.
        one_line(-10, 0x40000000 | c.kind, 3, 3);
        auto [code, r] = arc(c.in, c.out);
        EXPECT_EQ(code, c.code);
        if (c.code == 0) continue;
        EXPECT_EQ(r.name.str(), c.e->name.str());
        // Kind 9 from input 2 expects del_LVDS_IBF + g9[2], while an output path is the buffer's
        // value alone.
        EXPECT_EQ(r.val, c.input_path ? plus(c.e->val, g9[c.in]) : c.e->val);
    }
}

TEST_F(ComponentArcs, KpeArcsWarningsAndUnlabelledEntries) {
    const int32_t or_d = TestSupport::kpe(1, 1);
    one_line(0, or_d, 19, 2);
    auto [code, d] = arc(5, 1);
    // The same arc is asked for again below with its label removed, so it has to work here first.
    EXPECT_EQ(code, 31);
    EXPECT_FALSE(d.name.empty());
    // a missing arc warns only in verbose runs, and not for the pairs a cell never has
    {
        Console::Capture cap;
        // Nothing is printed for this call, as the check of the empty text two steps on confirms;
        // the same pair warns once verbose is set.
        EXPECT_EQ(arc(1, 2).first, 0);
        Fpga_generic::options._verbose = true;
        EXPECT_EQ(arc(1, 1).first, 0);
        EXPECT_EQ(cap.text(), "");
        EXPECT_EQ(arc(1, 2).first, 0);
        EXPECT_EQ(cap.text(), "WARNING Delay calculation: at component 1 " + Netprint::KPE_legend(or_d) +
                                  " timing arc from inpin IN1 to output OUT2 does not exist!\n");
    }
    auto data = std::make_shared<Lib_fpga::Tdel_all_rec>(db());
    // An entry without a label counts as a missing value, even though its times are still there.
    // The data is a copy, so other tests do not see the change.
    data->KPE_del_tile_arr[Lib_fpga::ARBLUT][5][1].name.set("");
    Lib_fpga::state.Pdel_file = data;
    // the stop names the delay file that lacks the value
    Fpga_sdf::state.dly_file_name = "/opt/d/kv_best_spd_dly.dly";
    // A new capture, so the text compared below holds the stop message alone.
    Console::Capture cap;
    EXPECT_THROW(arc(5, 1), Caeconst::Stop);
    EXPECT_EQ(cap.text(), "FATAL ERROR: timing value for net 1 from input 5 to output 1 does not exist in delay "
                          "file /opt/d/kv_best_spd_dly.dly\n"
                          "program finished with exit code: 5\n");
}

TEST_F(ComponentArcs, RamArcsTakeTheRecordOfTheirPort) {
    ram_description("FPGA_RAM");
    const auto& e = Libconst::state.NameTabEntry;
    one_line(1, 0, e.Inp, 3);
    rec(1).p_cfg_arr.reset();
    const int32_t clka = pin_no("CLKA[0]"), clkb = pin_no("CLKB[0]");
    const int32_t doa = pin_no("DOA[3]"), dob = pin_no("DOB[3]"), ecc = pin_no("ECC1B_ERRA[0]");
    // pin_no returns 0 for an unknown name, so one product checks all five pins.
    ASSERT_GT(clka * clkb * doa * dob * ecc, 0);
    auto with_cfg = [&](uint8_t ecc_bits, uint8_t outreg) {
        // Byte 0 holds the number of bytes that follow, 22. Both settings go into the upper half
        // of their byte: ecc_bits = 1 makes cfg[21] 0x10.
        Lib_fpga::Tbyte_arr cfg(23, 0);
        cfg[0] = 22;
        cfg[21] = static_cast<uint8_t>(ecc_bits << 4);
        cfg[19] = static_cast<uint8_t>(outreg << 4);
        rec(1).p_cfg_arr.emplace(cfg);
    };
    auto entry_val = [](const Lib_fpga::TRAM_del_rec& r) {
        return T_delay{r.del_entry[1].time1, r.del_entry[1].time2};
    };
    struct Case {
        uint8_t ecc, outreg;
        int32_t in, out;
        const Lib_fpga::TRAM_del_rec* rec;
    };
    // Setting 1 for ecc moves port A to record 3 and leaves port B on record 1; with outreg also
    // 1, port A is back on record 1. The error output uses record 3 even with both at 0. A clock
    // of port A has no arc to an output of port B.
    for (const Case& c : {Case{0, 0, clka, doa, &db().FPGA_ram_del_1}, Case{1, 0, clka, doa, &db().FPGA_ram_del_3},
                          Case{1, 0, clkb, dob, &db().FPGA_ram_del_1}, Case{1, 1, clka, doa, &db().FPGA_ram_del_1},
                          Case{0, 0, clka, ecc, &db().FPGA_ram_del_3}, Case{0, 0, clka, dob, nullptr}}) {
        SCOPED_TRACE(std::to_string(c.ecc) + " " + std::to_string(c.in) + "->" + std::to_string(c.out));
        with_cfg(c.ecc, c.outreg);
        auto [code, d] = arc(c.in, c.out);
        EXPECT_EQ(code, c.rec ? 1 : 0);
        if (!c.rec) continue;
        EXPECT_EQ(d.name.str(), "RAM_path");
        EXPECT_EQ(d.val, entry_val(*c.rec));
    }
    auto data = std::make_shared<Lib_fpga::Tdel_all_rec>(db());
    // Element 0 of the list holds the number of entries, so zero empties the table without
    // touching the entries. A pair that should have a value then stops the program instead of
    // giving code 0.
    data->FPGA_ram_del_1.iopath[0].pins.i = 0;
    Lib_fpga::state.Pdel_file = data;
    with_cfg(0, 0);
    Console::Capture cap;
    EXPECT_THROW(arc(clka, doa), Caeconst::Stop);
    EXPECT_EQ(cap.text(), "FATAL ERROR: RAM timing value for pin pair " + std::to_string(clka) + "/" +
                              std::to_string(doa) + " not found\nprogram finished with exit code: 5\n");
}

TEST(RamTables, SearchAndRecordChoice) {
    Lib_fpga::TRAM_del_rec r{};
    // One entry, kept at index 1: the pin pair 4 and 7 leads to delay entry 9. A result of 0 means
    // not found.
    r.iopath[0].pins.i = 1;
    r.iopath[1] = {{4, 7}, 9};
    EXPECT_EQ(Fpga_sdf::search_del_entry(4, 7, r), 9);
    // Neighbours on each side of both pins must miss. The last pair equals 4 when cut to 16 bits,
    // so the search has to compare the full number.
    for (auto [i, o] : {std::pair{4, 6}, {4, 8}, {3, 7}, {5, 7}, {4 + 65536, 7}}) EXPECT_EQ(Fpga_sdf::search_del_entry(i, o, r), 0);
    struct Case {
        const char* name;
        int ecc, outreg, record;
    };
    // An ecc of 1 concerns the DOA outputs and 2 the DOB outputs. An outreg of 1 brings DOA[3]
    // back to record 1 but not DOA[25], so that bit covers only part of the port. A name without
    // an index stays on record 3, whatever outreg is.
    for (const Case& c : {Case{"DOA[3]", 1, 0, 3}, Case{"DOAX[30]", 1, 0, 3}, Case{"DOB[3]", 1, 0, 1},
                          Case{"DOB[3]", 2, 0, 3}, Case{"DOA[3]", 1, 1, 1}, Case{"DOA[25]", 1, 1, 3},
                          Case{"ECC1B_ERRA[0]", 0, 0, 3}, Case{"DOA", 1, 15, 3}})
        EXPECT_EQ(Fpga_sdf::ram_record_for_output(c.name, c.ecc, c.outreg), c.record) << c.name << c.ecc << c.outreg;
    // Here the last number is the selection for a timing check, where 0 also occurs. DIA[5] and
    // DIA[25] differ under the same outreg, because bit 1 covers only the lower part; DIB[25]
    // needs bit 8.
    for (const Case& c : {Case{"ADDRA0[1]", 1, 0, 2}, Case{"DIA[5]", 1, 0, 2}, Case{"DIA[5]", 0, 1, 3},
                          Case{"DIA[25]", 0, 1, 0}, Case{"DIB[25]", 0, 8, 3}, Case{"WEB[2]", 2, 0, 2},
                          Case{"CLKB[0]", 1, 0, 0}, Case{"CLKA[0]", 1, 0, 2}})
        EXPECT_EQ(Fpga_sdf::ram_select_for_check(c.name, c.ecc, c.outreg), c.record) << c.name;
}

TEST_F(ComponentArcs, IopathLinesOfAKpe) {
    const int32_t type = TestSupport::kpe(1, 0, 1, 0);
    // input 1 tied to constant 1, input 2 open, the rest driven; OUT2 drives nothing
    one_line(0, type, 19, 2, {static_cast<int32_t>(0x80000010u), 0});
    Libconst::TNameTabEntry e;
    Fpga_utils::Gen_NameTabEntry(1, Lib_fpga::l_FPGA, 0, e);
    Libconst::state.NameTabEntry = e;
    const std::string text = written([&] { sdf->write_del_iopath(1); });
    const auto lines = TestSupport::lines_of(text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "// internal delay pathes");
    // IN5..IN8, PINY1 and the RAM inputs reach OUT1; no line from a constant,
    // an open input or to OUT2, which drives nothing
    ASSERT_EQ(lines.size(), 8u) << text;
    // Only the start of the line is compared; the delay itself is checked on the IN5 line.
    EXPECT_EQ(lines[5].rfind("          (IOPATH PINY1 OUT1 ", 0), 0u);
    EXPECT_EQ(lines[7].rfind("          (IOPATH RAM_I2 OUT1 ", 0), 0u);
    const auto& t = db().KPE_del_tile_arr[Lib_fpga::ARBLUT][5][1].val;
    EXPECT_EQ(lines[1], "          (IOPATH IN5 OUT1 " + Fpga_sdf::del_str(t) + ")");
    // Debug output adds the pin numbers as a comment behind the same line, so the delay text must
    // not change.
    Fpga_generic::options._debug = true;
    const auto dbg = TestSupport::lines_of(written([&] { sdf->write_del_iopath(1); }));
    EXPECT_EQ(dbg[1], "          (IOPATH IN5 OUT1 " + Fpga_sdf::del_str(t) + ")  // in 5 out 1");
}

TEST_F(ComponentArcs, BidirectionalBufferWritesItsPadSide) {
    // The low bits name buffer kind 7, with three inputs and two outputs to match the names set
    // below.
    one_line(-10, 0x40000007, 3, 2);
    Libconst::TNameTabEntry& e = Libconst::state.NameTabEntry;
    e = Libconst::TNameTabEntry{};
    e.Inp = 3;
    // Index 0 is unused. A, EN and BUF_CFG are inputs 1 to 3, Y and O outputs 1 and 2.
    e.P = {"", "A", "EN", "BUF_CFG", "Y", "O", ""};
    const auto lines = TestSupport::lines_of(written([&] { sdf->write_del_iopath(1); }));
    // The heading and three arcs. There is no line from EN to Y and none from BUF_CFG.
    ASSERT_EQ(lines.size(), 4u);
    const T_delay ibf = plus(db().del_IBF.val, db().IO_SEL_del_arr[9][1]);
    EXPECT_EQ(lines[1], "          (IOPATH O Y " + Fpga_sdf::del_str(ibf) + ")");
    EXPECT_EQ(lines[2], "          (IOPATH A O " + Fpga_sdf::del_str(db().del_OBF.val) + ")");
    EXPECT_EQ(lines[3], "          (IOPATH EN O " + Fpga_sdf::del_str(db().del_TOBF_ctrl.val) + ")");
}

TEST_F(ComponentArcs, RamTimingChecks) {
    ram_description("FPGA_RAM");
    const auto& e = Libconst::state.NameTabEntry;
    one_line(1, 0, e.Inp, 1);
    const int32_t clka = pin_no("CLKA[0]"), dia = pin_no("DIA[0]");
    auto data = std::make_shared<Lib_fpga::Tdel_all_rec>(db());
    // All three records get the same entries, so the set of lines does not depend on which record
    // a port selects.
    for (auto* r : {&data->FPGA_ram_del_1, &data->FPGA_ram_del_2, &data->FPGA_ram_del_3}) {
        r->setuphold[0].pins.i = 1;
        // The data pin comes first and the clock second; the 2 points to del_entry[2].
        r->setuphold[1] = {{static_cast<int16_t>(dia), static_cast<int16_t>(clka)}, 2};
        // An edge value of 2 stands for both edges. With it on both pins, one entry becomes 2 * 2
        // = 4 SETUPHOLD lines, while the value 1 below gives posedge only.
        r->del_entry[2].edge1 = 2;
        r->del_entry[2].edge2 = 2;
        r->width[0].pins.i = 1;
        // A width check concerns a single pin, so the first of the pair is 0.
        r->width[1] = {{0, static_cast<int16_t>(clka)}, 3};
        r->del_entry[3].edge1 = 1;
        r->iopath[0].pins.i = 1;
        r->iopath[1] = {{static_cast<int16_t>(clka), 1}, 1};
    }
    Lib_fpga::state.Pdel_file = data;
    const auto lines = TestSupport::lines_of(written([&] { sdf->write_del_iopath(1); }));
    const auto& v = data->FPGA_ram_del_1.del_entry[2];
    const std::string tail = ") " + Fpga_sdf::del_tri_str(v.time1) + Fpga_sdf::del_tri_str(v.time2) + ") // merged_entry: 2";
    // The order matters: the data edge changes fastest, negedge before posedge, and the WIDTH line
    // follows all SETUPHOLD lines.
    const std::vector<std::string> want{
        "    ))", "        (TIMINGCHECK",
        "          (SETUPHOLD (negedge DIA[0]) (negedge CLKA[0]" + tail,
        "          (SETUPHOLD (posedge DIA[0]) (negedge CLKA[0]" + tail,
        "          (SETUPHOLD (negedge DIA[0]) (posedge CLKA[0]" + tail,
        "          (SETUPHOLD (posedge DIA[0]) (posedge CLKA[0]" + tail,
        "          (WIDTH (posedge CLKA[0]) " + Fpga_sdf::del_tri_str(data->FPGA_ram_del_1.del_entry[3].time1) +
            ") // merged_entry: 3",
        "        ))"};
    ASSERT_GE(lines.size(), want.size());
    // Compares the tail only, since the path lines stand before it.
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(want.size()), lines.end()), want);
    // Icarus rejects bit-selected ports: those lines are left out
    Fpga_generic::options._icarus_sdf = true;
    // The pins of this cell carry an index, CLKA[0] included, so path lines and checks all drop
    // out and only the closing brackets remain.
    const auto ic = TestSupport::lines_of(written([&] { sdf->write_del_iopath(1); }));
    // and a TIMINGCHECK left empty is no SDF: the cell closes without one
    EXPECT_EQ(ic, (std::vector<std::string>{"    )))"}));
}

}  // namespace
