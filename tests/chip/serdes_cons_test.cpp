// The connection tables of the SERDES and configuration-control blocks: every
// SERDES row names the generic cell's pin of its number, the sites fit the
// block's window once each, and the pin lists built from the table (or from
// a corrupted copy) are checked pin by pin.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "chip/fpga_generic_serdescons.h"
#include "common/console.h"
#include "common/fpga_utils_nametab.h"
#include "netlist/_lib_generic.h"
#include "place/fpga_place.h"
#include "support/netlist_state.h"

namespace {

using Fpga_generic::CFG_CTRL_pos_arr;
using Fpga_generic::SERDES_cons_arr;
using Fpga_generic::TRAM_con_rec;

// The KV_SERDES cell with its buses split, as the placer's library sees it.
Libconst::TNameTabEntry serdes_cell() {
    // Names count from 1 and sit in entry 0 of their row. Without a match e stays as constructed,
    // and the caller's name check ends the test before a pin is read.
    const auto& lib = Lib_generic::l_generic;
    Libconst::TNameTabEntry e;
    for (int32_t r = 1; r <= lib.Name_cnt; ++r)
        if (lib.NameTab[static_cast<size_t>(r)][0].Name == "KV_SERDES") {
            Fpga_utils::Gen_NameTabEntry(r, lib, 0, e);
            break;
        }
    return e;
}

std::string base_name(const std::string& pin) { return pin.substr(0, pin.find('[')); }

TEST(SerdesConnectionTable, EveryRowIsThePinOfItsNumber) {
    const Libconst::TNameTabEntry cell = serdes_cell();
    ASSERT_EQ(cell.Name, "KV_SERDES");
    // 183 inputs, the configuration pseudo-input (no row), 125 outputs
    ASSERT_EQ(cell.Inp, 184);
    ASSERT_EQ(cell.pin(184), "serdes_cfg");
    ASSERT_EQ(cell.pin(184 + 125), "REGFILE_RDY_O");
    // The empty name behind the last output is the end mark for the bus loop below. Together these
    // asserts fix the offset of 184 between an output's own number and its place in the cell.
    ASSERT_EQ(cell.pin(184 + 126), "");
    std::map<std::string, int> bus_width;
    for (size_t k = 1; !cell.pin(k).empty(); ++k)
        if (cell.pin(k).find('[') != std::string::npos) ++bus_width[base_name(cell.pin(k))];

    // Row 0 is no connection: its io field carries the number of rows, 183 + 125 = 308. In the
    // rows after it the same field names the half of a site, 1 or 2.
    ASSERT_EQ(SERDES_cons_arr[0].io, 308);
    std::set<int> in_pins, out_pins;
    std::set<std::tuple<int, int, int>> sites;
    for (size_t m = 1; m <= 308; ++m) {
        const TRAM_con_rec& e = SERDES_cons_arr[m];
        SCOPED_TRACE("row " + std::to_string(m) + " " + e.gen_s);
        ASSERT_TRUE(e.input == 0 || e.input == 1);
        const int lim = e.input == 0 ? 183 : 125;
        ASSERT_GE(e.SERDES_pin, 1);
        ASSERT_LE(e.SERDES_pin, lim);
        EXPECT_TRUE((e.input == 0 ? in_pins : out_pins).insert(e.SERDES_pin).second) << "pin twice";
        // Outputs count from 1 again in the table but follow the 184 inputs in the cell: output
        // 125 is cell pin 309, REGFILE_RDY_O.
        const size_t k = static_cast<size_t>(e.SERDES_pin) + (e.input == 0 ? 0 : 184);
        EXPECT_EQ(e.gen_s, cell.pin(k));
        EXPECT_EQ(e.RAM_pin, 0);
        EXPECT_EQ(e.FIFO_pin, 0);
        const bool in_bus = e.gen_s.find('[') != std::string::npos;
        // A bus member carries the width of its whole bus, so TX_DATA_I[63] has 64; a lone pin has
        // 0.
        EXPECT_EQ(e.bus, in_bus ? bus_width[base_name(e.gen_s)] : 0);
        EXPECT_EQ(e.s, "kv128g1d1_periphery/kvfpga_serdes/" + e.gen_s);
        EXPECT_GE(e.KPE_pos.x, 6);
        EXPECT_LE(e.KPE_pos.x, 25);
        EXPECT_GE(e.KPE_pos.y, 0);
        EXPECT_LE(e.KPE_pos.y, 7);
        EXPECT_TRUE(e.io == 1 || e.io == 2);
        EXPECT_TRUE(sites.insert({e.KPE_pos.x, e.KPE_pos.y, e.io}).second) << "site twice";
    }
    // Numbers within 1 to 183 that do not repeat and count 183 leave no gap, so no pin is missing.
    EXPECT_EQ(in_pins.size(), 183u);
    EXPECT_EQ(out_pins.size(), 125u);
}

TEST(SerdesConnectionTable, GivenRows) {
    struct Row {
        size_t m;
        const char* name;
        int x, y, half, input, pin, bus;
    };
    // Literal samples, independent of the generic cell. They also show that row order is not pin
    // order: row 1 holds input 109, while input 1 sits in row 92.
    const Row rows[] = {{1, "TX_DETECT_RX_I", 6, 6, 1, 0, 109, 0},      {92, "TX_DATA_I[63]", 8, 3, 1, 0, 1, 64},
                        {203, "REGFILE_MASK_I[0]", 23, 5, 2, 0, 183, 16}, {220, "RX_DATA_O[63]", 16, 3, 1, 1, 1, 64},
                        {290, "REGFILE_RDY_O", 24, 3, 2, 1, 125, 0}};
    for (const Row& r : rows) {
        const TRAM_con_rec& e = SERDES_cons_arr[r.m];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(e.gen_s, r.name);
        EXPECT_EQ(e.KPE_pos, (Lib_fpga::Tpos{r.x, r.y}));
        EXPECT_EQ(e.io, r.half);
        EXPECT_EQ(e.input, r.input);
        EXPECT_EQ(e.SERDES_pin, r.pin);
        EXPECT_EQ(e.bus, r.bus);
    }
}

TEST(ConfigControlSites, AsTheDeviceGivesThem) {
    // inputs DATA[7..0], CLK, EN, VALID, RECFG, then the user-reset output
    const std::vector<std::tuple<int, int, const char*>> want = {
        {16, 1, "DATA[7]"}, {15, 1, "DATA[6]"}, {14, 1, "DATA[5]"}, {13, 1, "DATA[4]"}, {12, 1, "DATA[3]"},
        {11, 1, "DATA[2]"}, {10, 1, "DATA[1]"}, {9, 1, "DATA[0]"},  {6, 1, "CLK"},      {7, 1, "EN"},
        {8, 1, "VALID"},    {5, 1, "RECFG"},    {66, 2, "USR_RSTN"}};
    for (size_t i = 1; i <= 13; ++i) {
        const auto& e = CFG_CTRL_pos_arr[i];
        const auto& [y, half, name] = want[i - 1];
        SCOPED_TRACE(name);
        EXPECT_EQ(e.x, 1);
        EXPECT_EQ(e.y, y);
        EXPECT_EQ(e._12, half);
        EXPECT_EQ(e.sig_name, name);
        EXPECT_EQ(e.bank_name, "");
        // The direction is seen from outside the block: its twelve inputs are marked output, and
        // USR_RSTN, which it drives, is marked input.
        EXPECT_EQ(e.io, i == 13 ? Fpga_generic::Tinout::input : Fpga_generic::Tinout::output);
    }
}

struct SerdesLists : TestSupport::NetlistTest {
    Fpga_generic::TRAM_cons_arr in, out;
    // The lines the lists' check prints, and the exit code (-1: no stop).
    std::pair<std::string, int> build(const std::vector<TRAM_con_rec>& table) {
        Console::Capture cap;
        // The call fills the fixture's in and out, so after several builds they describe the
        // latest one only.
        const int code = TestSupport::stop_code([&] { Fpga_place::filter_sort_SERDES_ios(table, in, out); });
        return {cap.text(), code};
    }
    static std::vector<TRAM_con_rec> copy() { return {SERDES_cons_arr.begin(), SERDES_cons_arr.end()}; }
    // Row of the table that holds this pin.
    static size_t row(int input, int pin) {
        // The search skips the count row and reads SERDES_cons_arr itself, so changes to a copy do
        // not disturb a later lookup. A pin without a row gives 0.
        for (size_t m = 1; m < SERDES_cons_arr.size(); ++m)
            if (SERDES_cons_arr[m].input == input && SERDES_cons_arr[m].SERDES_pin == pin) return m;
        return 0;
    }
};

TEST_F(SerdesLists, TheTableGivesOneElementPerPinInPinOrder) {
    const auto [text, code] = build(copy());
    EXPECT_EQ(code, -1);
    EXPECT_EQ(text, "");
    ASSERT_EQ(in[0].io, 183);
    ASSERT_EQ(out[0].io, 125);
    for (int m = 1; m <= 183; ++m) {
        EXPECT_EQ(in[static_cast<size_t>(m)].SERDES_pin, m);
        EXPECT_EQ(in[static_cast<size_t>(m)].gen_s, SERDES_cons_arr[row(0, m)].gen_s);
    }
    for (int m = 1; m <= 125; ++m) EXPECT_EQ(out[static_cast<size_t>(m)].SERDES_pin, m);
    EXPECT_EQ(in[109].KPE_pos, (Lib_fpga::Tpos{6, 6}));
}

TEST_F(SerdesLists, CorruptedCopiesStopWithEveryMisfitPosition) {
    struct Case {
        const char* what;
        std::function<void(std::vector<TRAM_con_rec>&)> corrupt;
        std::string text;
    };
    auto lines = [](const char* dir, int from, int to) {
        std::string s;
        for (int m = from; m <= to; ++m) s += std::string("SERDES/FIFO ") + dir + " pin " + std::to_string(m) + " not found\n";
        return s;
    };
    // Positions are compared with pin numbers after sorting. Input 5 renumbered as 6 gives 4, 6,
    // 6, 7, so only position 5 is off. Output 3 set to 0 drops out, pin 4 moves to position 3, and
    // the 124 pins left misfit from 3 to 124. Input 183 taken as an output sorts behind 125 and
    // lands at position 126.
    const Case cases[] = {
        {"input pin 5 twice", [](auto& t) { t[row(0, 5)].SERDES_pin = 6; }, lines("input", 5, 5)},
        {"output pin 3 missing", [](auto& t) { t[row(1, 3)].SERDES_pin = 0; }, lines("output", 3, 124)},
        {"an input counted as output",
         [](auto& t) { t[row(0, 183)].input = 1; }, lines("output", 126, 126)},
        {"faults in both lists",
         [](auto& t) {
             // Both lists are checked before the stop, inputs first, so one run reports the faults
             // of both.
             t[row(0, 1)].SERDES_pin = 2;
             t[row(1, 125)].SERDES_pin = 124;
         },
         lines("input", 1, 1) + lines("output", 125, 125)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = copy();
        c.corrupt(t);
        const auto [text, code] = build(t);
        EXPECT_EQ(code, 3);
        EXPECT_EQ(text, c.text + "program finished with exit code: 3\n");
    }
    // a row of neither direction and the last output dropped: shorter lists, no fault
    auto t = copy();
    // Positions are compared only as far as a list reaches. Losing the highest pin leaves 1 to 182
    // and 1 to 124 in step, unlike the loss of output 3 above.
    t[row(0, 183)].input = 2;
    t[row(1, 125)].SERDES_pin = 0;
    const auto [text, code] = build(t);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(text, "");
    EXPECT_EQ(in[0].io, 182);
    EXPECT_EQ(out[0].io, 124);
}

}  // namespace
