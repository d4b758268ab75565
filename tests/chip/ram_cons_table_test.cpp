// The block RAM / FIFO connection table against the generic cells: every
// row names the pin of its number in each cell, every pin has exactly one
// row, the interface sites keep to the block's window without two rows of
// one direction on one KPE half; and the per-cell lists built from it stop
// the run on a gap or duplicate.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "chip/fpga_generic_ramcons.h"
#include "common/console.h"
#include "place/fpga_place.h"
#include "support/netlist_state.h"
#include "support/ram_checker.h"

namespace {

using Fpga_generic::RAM_cons_arr;
using Fpga_generic::TRAM_con_rec;
using Fpga_generic::TRAM_cons_arr;
using TestSupport::ram_cell_pins;

// The name of pin m (inputs and outputs counted apart) of a cell.
std::string cell_pin(bool fifo, int32_t input, int32_t m) {
    const auto& cell = ram_cell_pins(fifo);
    // The cell lists its inputs first, from index 1, and its outputs behind them, so output 5 is
    // found at cell.inputs + 5.
    const size_t k = static_cast<size_t>(input == 0 ? m : cell.inputs + m);
    // A number past the cell gives an empty name, so the comparison fails with the row's number
    // instead of reading beyond the list.
    return k < cell.pins.size() ? cell.pins[k] : "";
}

TEST(RamConsTable, EveryRowNamesItsPinInBothCells) {
    ASSERT_EQ(RAM_cons_arr.size(), 782u);
    // Entry 0 has the number of rows in its io field; the rows themselves are 1 to 781.
    EXPECT_EQ(RAM_cons_arr[0].io, 781);
    int inputs = 0, outputs = 0;
    for (size_t k = 1; k < RAM_cons_arr.size(); ++k) {
        const TRAM_con_rec& r = RAM_cons_arr[k];
        (r.input == 0 ? inputs : outputs) += 1;
        // A pin number of 0 means that the row does not exist in that cell. A row may serve one
        // cell or both, but not neither.
        EXPECT_TRUE(r.RAM_pin > 0 || r.FIFO_pin > 0) << "row " << k;
        if (r.RAM_pin > 0) {
            EXPECT_EQ(r.gen_s, cell_pin(false, r.input, r.RAM_pin)) << "row " << k;
        }
        if (r.FIFO_pin > 0) {
            EXPECT_EQ(r.gen_s, cell_pin(true, r.input, r.FIFO_pin)) << "row " << k;
        }
        EXPECT_EQ(r.SERDES_pin, 0) << "row " << k;
    }
    // These are rows, not pins of one cell: 427 + 354 = 781.
    EXPECT_EQ(inputs, 427);
    EXPECT_EQ(outputs, 354);

    // every pin of both cells has its row (the configuration input ram_cfg none)
    for (const bool fifo : {false, true}) {
        const auto& cell = ram_cell_pins(fifo);
        // The direction is part of the key, so that an input row cannot stand in for an output pin
        // of the same name.
        std::set<std::pair<int32_t, std::string>> names;
        for (size_t k = 1; k < RAM_cons_arr.size(); ++k) {
            const TRAM_con_rec& r = RAM_cons_arr[k];
            if ((fifo ? r.FIFO_pin : r.RAM_pin) > 0) names.insert({r.input, r.gen_s});
        }
        for (size_t p = 1; p < cell.pins.size(); ++p) {
            if (cell.pins[p] == "ram_cfg") continue;
            // Pin numbers above cell.inputs are outputs, written as 1 like the input field of the
            // rows.
            EXPECT_TRUE(names.count({static_cast<int32_t>(p) > cell.inputs ? 1 : 0, cell.pins[p]}))
                << (fifo ? "FIFO " : "RAM ") << cell.pins[p];
        }
    }
}

TEST(RamConsTable, InterfaceSitesKeepToTheWindowOncePerHalf) {
    // With the direction in the key, one input row and one output row may share a half, as an
    // element can serve both.
    std::set<std::tuple<int32_t, int32_t, int32_t, int32_t>> used;  // direction, x, y, half
    for (size_t k = 1; k < RAM_cons_arr.size(); ++k) {
        const TRAM_con_rec& r = RAM_cons_arr[k];
        // rfind with start position 0 can only match at the beginning, so this tests for a prefix.
        const bool cascade = r.gen_s.rfind("FORW_", 0) == 0;
        const bool clock = r.gen_s.rfind("CLOCK", 0) == 0;
        if (cascade || clock) {
            EXPECT_EQ(r.io, 0) << r.gen_s;
            // Cascade and clock pins use no interface site. Their positions are mere markers, -9
            // or -1 in x, and would fail the window check, hence the early continue.
            EXPECT_EQ(r.KPE_pos, (Lib_fpga::Tpos{cascade ? -9 : -1, -1})) << r.gen_s;
            continue;
        }
        EXPECT_TRUE(r.io == 1 || r.io == 2) << r.gen_s;
        // Sites are relative to the block: 12 columns from -6 to 5 and 16 rows from 0 to 15, with
        // io choosing half 1 or 2.
        EXPECT_GE(r.KPE_pos.x, -6) << r.gen_s;
        EXPECT_LE(r.KPE_pos.x, 5) << r.gen_s;
        EXPECT_GE(r.KPE_pos.y, 0) << r.gen_s;
        EXPECT_LE(r.KPE_pos.y, 15) << r.gen_s;
        // insert() reports false in second when the same direction, position and half were there
        // before.
        EXPECT_TRUE(used.insert({r.input, r.KPE_pos.x, r.KPE_pos.y, r.io}).second) << "second row on the site of " << r.gen_s;
    }
    // the rows the hardware documents
    struct Given {
        size_t row;
        const char* name;
        int32_t x, y, io, input, bus, ram, fifo;
    };
    for (const Given& g : {Given{1, "C_ADDRA[0]", -3, 2, 1, 0, 8, 160, 0}, Given{100, "GLWEA[3]", -3, 8, 2, 0, -1, 17, 0},
                           Given{400, "DOA[35]", -1, 15, 2, 1, 20, 5, 5}, Given{778, "CLOCK1", -1, -1, 0, 0, -1, 329, 182},
                           Given{781, "CLOCK4", -1, -1, 0, 0, -1, 332, 185}}) {
        const TRAM_con_rec& r = RAM_cons_arr[g.row];
        EXPECT_EQ(r.gen_s, g.name) << g.row;
        EXPECT_EQ(r.KPE_pos, (Lib_fpga::Tpos{g.x, g.y})) << g.row;
        EXPECT_EQ(r.io, g.io) << g.row;
        EXPECT_EQ(r.input, g.input) << g.row;
        // A negative bus in the table above means that the value is not checked for this row.
        if (g.bus >= 0) {
            EXPECT_EQ(r.bus, g.bus) << g.row;
        }
        EXPECT_EQ(r.RAM_pin, g.ram) << g.row;
        EXPECT_EQ(r.FIFO_pin, g.fifo) << g.row;
    }
}

struct RamConsLists : TestSupport::NetlistTest {};

TEST_F(RamConsLists, ShippedTableGivesGaplessListsPerCell) {
    TRAM_cons_arr ri, ro, fi, fo;
    Console::Capture cap;
    Fpga_place::filter_sort_RAM_ios(ri, ro, RAM_cons_arr);
    Fpga_place::filter_sort_FIFO_ios(fi, fo, RAM_cons_arr);
    // The filters print a line for each pin they cannot find, so no output means no gap.
    EXPECT_EQ(cap.text(), "");
    // Entry 0 again has the count. The lists add up to 704 RAM and 633 FIFO pins from 781 rows,
    // because 556 rows serve both cells.
    EXPECT_EQ(ri[0].io, 426);
    EXPECT_EQ(ro[0].io, 278);
    EXPECT_EQ(fi[0].io, 279);
    EXPECT_EQ(fo[0].io, 354);
    // Rows are sorted so that the index equals the pin number; users of the list can go straight
    // to a pin, and a gap would shift or empty an entry.
    for (int32_t m = 1; m <= 426; ++m) EXPECT_EQ(ri[static_cast<size_t>(m)].RAM_pin, m);
    EXPECT_EQ(ri[160].gen_s, "C_ADDRA[0]");
    EXPECT_EQ(fo[5].gen_s, "DOA[35]");
    EXPECT_EQ(fi[182].gen_s, "CLOCK1");
}

TEST_F(RamConsLists, CorruptedCopiesStopWithTheMissingPins) {
    // The direction is compared as well, so the row changed is the one on the side the case is
    // about.
    auto row_of = [](const std::string& name, int32_t input) {
        for (size_t k = 1; k < RAM_cons_arr.size(); ++k)
            if (RAM_cons_arr[k].gen_s == name && RAM_cons_arr[k].input == input) return k;
        return size_t{0};
    };
    struct Case {
        const char* what;
        std::function<void(TRAM_cons_arr&)> corrupt;
        bool fifo;
        std::string line;  // one of the lines printed
    };
    // Each case leaves one number without a row. Giving C_ADDRA[0] the number 159 makes 159 double
    // and 160 missing; moving F_RSTN to 300, past the 279 FIFO inputs, leaves 181 empty; a 0 takes
    // the row out of that cell.
    const std::vector<Case> cases = {
        {"RAM input numbered twice", [&](TRAM_cons_arr& t) { t[row_of("C_ADDRA[0]", 0)].RAM_pin = 159; }, false,
         "RAM input pin 160 not found\n"},
        {"RAM output lost", [&](TRAM_cons_arr& t) { t[row_of("DOA[39]", 1)].RAM_pin = 0; }, false,
         "RAM output pin 1 not found\n"},
        {"FIFO input beyond the cell", [&](TRAM_cons_arr& t) { t[row_of("F_RSTN", 0)].FIFO_pin = 300; }, true,
         "FIFO input pin 181 not found\n"},
        {"FIFO output lost", [&](TRAM_cons_arr& t) { t[row_of("DOA[35]", 1)].FIFO_pin = 0; }, true,
         "FIFO output pin 5 not found\n"},
    };
    for (const Case& c : cases) {
        // Every case damages its own copy, so the shared table stays whole for the other cases and
        // tests.
        TRAM_cons_arr t = RAM_cons_arr;
        c.corrupt(t);
        TRAM_cons_arr in, out;
        Console::Capture cap;
        const int code = TestSupport::stop_code([&] {
            if (c.fifo)
                Fpga_place::filter_sort_FIFO_ios(in, out, t);
            else
                Fpga_place::filter_sort_RAM_ios(in, out, t);
        });
        EXPECT_EQ(code, 3) << c.what;
        // Only one line is searched for, as more may be printed; a failure shows no more than the
        // first 400 characters.
        EXPECT_NE(cap.text().find(c.line), std::string::npos) << c.what << "\n" << cap.text().substr(0, 400);
    }
}

}  // namespace
