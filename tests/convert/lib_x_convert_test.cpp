/*
 * Pins down the cell tables of the three library types and the import helpers that look cells up,
 * rename pins, count cell types and search sorted arrays. The table tests first call copy_lib,
 * which puts one table into the shared state, then GETKOMPPOS, which returns a cell's position
 * there and leaves its pin data in Libconst::state.NameTabEntry for the checks that follow. A
 * lookup therefore depends on the table copied last, and the pin checks on the cell looked up
 * last. The search test needs no fixture, as it works on arrays of its own whose slot 0 holds no
 * entry.
 */
#include "convert/_lib_x_convert.h"

#include <gtest/gtest.h>

#include "common/fpga_utils_nametab.h"
#include "convert/convert_fixture.h"
#include "convert/fkt_ag.h"
#include "convert/fpga_convert.h"

namespace {

using Lib_x_convert::T_lib_type;
using M = Caeconst::Tsource_lib_mode;
using TestSupport::ConvertTest;

struct Row {
    T_lib_type table;
    const char* name;
    int32_t position;
};

// Positions start at 0 (X_OR2) and run up to Name_cnt itself: MULT sits at 102 in the ISE table
// and at 109 in the Vivado table, each equal to its count. A cell may move between tables, as
// KV_SERDES does with 78, 87 and 40.
TEST_F(ConvertTest, TablesPlaceCellsAtTheirPositions) {
    EXPECT_EQ(Lib_x_convert::primitive_table(T_lib_type::ISE).Name_cnt, 102);
    EXPECT_EQ(Lib_x_convert::primitive_table(T_lib_type::Vivado).Name_cnt, 109);
    EXPECT_EQ(Lib_x_convert::primitive_table(T_lib_type::ZEDE_Vireon).Name_cnt, 71);
    const Row rows[] = {
        {T_lib_type::ISE, "X_OR2", 0},          {T_lib_type::ISE, "X_AND8", 20},
        {T_lib_type::ISE, "X_FF", 29},          {T_lib_type::ISE, "X_LUT4", 37},
        {T_lib_type::ISE, "IBF", 60},           {T_lib_type::ISE, "KV_SERDES", 78},
        {T_lib_type::ISE, "FPGA_RAM", 90},      {T_lib_type::ISE, "X_ZHOLD_DELAY", 95},
        {T_lib_type::ISE, "MULT", 102},         {T_lib_type::Vivado, "V_FDCE", 29},
        {T_lib_type::Vivado, "V_LUT6", 43},     {T_lib_type::Vivado, "V_MUXF7", 44},
        {T_lib_type::Vivado, "V_BUFG", 64},     {T_lib_type::Vivado, "V_GND", 85},
        {T_lib_type::Vivado, "KV_SERDES", 87},  {T_lib_type::Vivado, "FPGA_RAM", 99},
        {T_lib_type::Vivado, "V_CARRY4", 104},  {T_lib_type::Vivado, "MULT", 109},
        {T_lib_type::ZEDE_Vireon, "KV_LUT0", 9}, {T_lib_type::ZEDE_Vireon, "ADDF", 33},
        {T_lib_type::ZEDE_Vireon, "KV_SERDES", 40}, {T_lib_type::ZEDE_Vireon, "FPGA_RAM", 54},
        {T_lib_type::ZEDE_Vireon, "KV_FIFO_40K", 59}, {T_lib_type::ZEDE_Vireon, "FPGA_FIFO", 61},
        {T_lib_type::ZEDE_Vireon, "KV_ODDR", 71},
    };
    for (const Row& r : rows) {
        Lib_x_convert::copy_lib(r.table);
        EXPECT_EQ(Fpga_convert::GETKOMPPOS(r.name, Lib_x_convert::state.l_X_CONVERT), r.position) << r.name;
    }
    // The loop ends with the ZEDE_Vireon table in place. V_GND has position 85 only in the Vivado
    // rows, so -1 shows that copy_lib leaves no names of an earlier table behind.
    EXPECT_EQ(Fpga_convert::GETKOMPPOS("V_GND", Lib_x_convert::state.l_X_CONVERT), -1);
}

TEST_F(ConvertTest, ExpandedCellsJoinRowsAndSplitBuses) {
    Lib_x_convert::copy_lib(T_lib_type::ISE);
    ASSERT_EQ(Fpga_convert::GETKOMPPOS("X_RAMB36E1", Lib_x_convert::state.l_X_CONVERT), 88);
    // A reference to the shared entry that the lookup above filled, so these checks must come
    // before the next lookup overwrites it.
    const auto& e = Libconst::state.NameTabEntry;
    // 10 single pins, 16 + 16 address, 32 + 32 data, 4 + 4 parity, 4 + 8 write enables, 4 singles
    EXPECT_EQ(e.Inp, 10 + 32 + 64 + 8 + 12 + 4);
    // Pins count from 1: the 10 single pins take 1 to 10, and a bus unrolls from its highest bit,
    // which puts bit 15 at 11. Inputs end at Inp, here 130, and the outputs follow from 131.
    EXPECT_EQ(e.P[11], "ADDRARDADDR[15]");
    EXPECT_EQ(e.P[static_cast<size_t>(e.Inp)], "CASCADEINB");
    EXPECT_EQ(e.P[static_cast<size_t>(e.Inp) + 1], "DOADO[31]");
    // The RAM sits at 90, 99 and 54 in the three tables but must have the same 427 inputs in each.
    for (T_lib_type t : {T_lib_type::ISE, T_lib_type::Vivado, T_lib_type::ZEDE_Vireon}) {
        Lib_x_convert::copy_lib(t);
        ASSERT_GE(Fpga_convert::GETKOMPPOS("FPGA_RAM", Lib_x_convert::state.l_X_CONVERT), 0);
        EXPECT_EQ(Libconst::state.NameTabEntry.Inp, 4 * 6 + 16 * 8 + 16 + 160 + 4 + 6 + 64 + 24 + 1);
    }
    // The IO buffers name their pins differently per table.
    Lib_x_convert::copy_lib(T_lib_type::ZEDE_Vireon);
    // Called only for its side effect of loading the pins of IBF.
    Fpga_convert::GETKOMPPOS("IBF", Lib_x_convert::state.l_X_CONVERT);
    EXPECT_EQ(Libconst::state.NameTabEntry.P[2], "Y");
    // A name longer than 40 characters matches on its first 40.
    EXPECT_EQ(Fpga_convert::GETKOMPPOS("KV_BUFG" + std::string(40, ' ') + "x", Lib_x_convert::state.l_X_CONVERT),
              -1);
    EXPECT_EQ(Fpga_convert::GETKOMPPOS("KV_IBUF_INTERMDISABLE_TPWRGT___________tail",
                                       Lib_x_convert::state.l_X_CONVERT),
              -1);
}

TEST_F(ConvertTest, PinClassesAndAliases) {
    Lib_x_convert::copy_lib(T_lib_type::Vivado);
    // IO_TEST is given a pin name but no cell, so this lookup must come first to select the cell.
    Fpga_convert::GETKOMPPOS("LVDS_IOBF", Lib_x_convert::state.l_X_CONVERT);
    int32_t in = 0;
    int32_t out = 0;
    // The result is 1 for an input, 2 for an output and 0 for a pin the cell lacks. The position
    // goes to the matching argument, and inputs and outputs are numbered separately, as both pins
    // here are number 3.
    EXPECT_EQ(Fpga_convert::IO_TEST("IS", in, out), 1);
    EXPECT_EQ(in, 3);
    EXPECT_EQ(Fpga_convert::IO_TEST("IOB", in, out), 2);
    EXPECT_EQ(out, 3);
    EXPECT_EQ(Fpga_convert::IO_TEST("PAD", in, out), 0);

    // A cell without an alias gives an empty string, whereas Pin_Alias hands an unknown pin name
    // back unchanged, as the NOT_THERE case shows.
    EXPECT_EQ(Fpga_convert::Comp_Alias("V_IBUF"), "IBF");
    EXPECT_EQ(Fpga_convert::Comp_Alias("KV_PLL_ADV"), "KV_PLL");
    EXPECT_EQ(Fpga_convert::Comp_Alias("V_LUT6"), "");

    using namespace Lib_x_convert;
    // An alias can shift the bus index as well as change the name: DIPB[2] becomes DIB[34], moved
    // up by 32, and DOPBDOP[1] becomes DOB[17], moved up by 16. The same pin can also differ by
    // table: WEBWE[6] is WEB[2] in the SDP table and nc in the TDP one.
    const struct {
        const char* pin;
        const Talias_arr& tab;
        const char* alias;
    } cases[] = {
        {"A_CLK", Pin_Alias_Tab_KV_BRAM_40K, "CLKA[0]"},
        {"A_DI[5]", Pin_Alias_Tab_KV_BRAM_40K, "DIA[5]"},
        {"B_ADDR[15]", Pin_Alias_Tab_KV_BRAM_40K, "ADDRB0[15]"},
        {"A_CI", Pin_Alias_Tab_KV_BRAM_40K, "nc"},
        {"F_ALMOST_FULL_OFFSET[3]", Pin_Alias_Tab_KV_FIFO_40K, "WEA[23]"},
        {"ECC_2B_ERR", Pin_Alias_Tab_KV_BRAM_20K, "ECC2B_ERRA[0]"},
        {"CLKA", Pin_Alias_Tab_X_RAMB16BWE, "CLKA[0]"},
        {"DIPB[2]", Pin_Alias_Tab_X_RAMB16BWE, "DIB[34]"},
        {"DIADI[3]", Pin_Alias_Tab_X_RAMB36E_SDP, "DIA[3]"},
        {"WEBWE[6]", Pin_Alias_Tab_X_RAMB36E_SDP, "WEB[2]"},
        {"WEBWE[6]", Pin_Alias_Tab_X_RAMB36E_TDP, "nc"},
        {"WEBWE[3]", Pin_Alias_Tab_X_RAMB18E_SDP, "WEB[1]"},
        {"DOPBDOP[1]", Pin_Alias_Tab_X_RAMB18E_TDP, "DOB[17]"},
        {"NOT_THERE", Pin_Alias_Tab_KV_BRAM_40K, "NOT_THERE"},
    };
    for (const auto& c : cases) EXPECT_EQ(Fpga_convert::Pin_Alias(c.pin, c.tab), c.alias) << c.pin;
    EXPECT_EQ(Pin_Alias_Tab_X_RAMB18E_TDP.size(), 22u);
    EXPECT_EQ(Pin_Alias_Tab_X_RAMB36E_SDP.size(), 34u);
    EXPECT_EQ(Pin_Alias_Tab_KV_FIFO_40K.size(), 26u);
    EXPECT_EQ(WE_array[2][1], "16");
    EXPECT_EQ(WE_array[3][9], "35");
}

TEST_F(ConvertTest, TypeTableCountsTypesAndKeepsPortsApart) {
    auto& st = Fpga_convert::state;
    Caeconst::state.source_lib_mode = M::is_ZEDE_Vireon;
    // Appends behind slot 0, so the calls below fill slots 1 to 6 in order, and raises komp_anz in
    // step with the array.
    auto comp = [&](const char* name, const char* typ, int32_t use) {
        Fkt_ag::TComponent c;
        c.name = name;
        c.typ = typ;
        c.use = use;
        st.array_comp.push_back(c);
        st.komp_anz += 1;
    };
    comp("u1", "KV_LUT4", 1);
    comp("u2", "KV_LUT4", 1);
    comp("pad", "V_IPAD", 0);
    comp("AND", "#input", 1);  // a port named like a cell type
    comp("y", "#output", 1);
    comp("y", "#output", 1);  // the same port name again
    Fpga_convert::MAKE_ID();
    EXPECT_EQ(st.array_id[1].name, "X_LUT0");
    EXPECT_EQ(st.AND_pos.PosNameTab, 11);
    EXPECT_EQ(st.L2T5_pos.PosNameTab, 29);
    const auto& lut = st.array_id[static_cast<size_t>(st.array_comp[1].id_index)];
    EXPECT_EQ(lut.name, "KV_LUT4");
    EXPECT_EQ(lut.anzahl, 2u);
    EXPECT_EQ(st.array_id[11].anzahl, 0u);  // the cell type AND keeps its own entry
    const auto& port = st.array_id[static_cast<size_t>(st.array_comp[4].id_index)];
    // Ports carry a leading byte 5, which keeps the port AND apart from the cell type AND at entry
    // 11. The literal is split because A is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(port.name, "\x05" "AND");
    EXPECT_EQ(port.anzahl, 1u);
    // Both ports named y share one entry, and the repeat leaves 0x8000 there instead of a count of
    // 2.
    EXPECT_EQ(st.array_id[static_cast<size_t>(st.array_comp[6].id_index)].anzahl, 0x8000u);
    EXPECT_EQ(st.array_comp[5].id_index, st.array_comp[6].id_index);
    // Names are cut to 80 characters and then never match again.
    const std::string longname(90, 'n');
    // The stored 80 characters never equal the 90 asked for, so each call opens a new entry, the
    // later one at lauf_ID.
    EXPECT_NE(Fpga_convert::COUNT_KOMP(longname, false, 0), Fpga_convert::COUNT_KOMP(longname, false, 0));
    EXPECT_EQ(st.array_id[static_cast<size_t>(st.lauf_ID)].name.size(), 80u);

    Console::Capture cap;
    Fpga_convert::PRINT_STATISTICS();
    const std::string cut = std::string(80, 'n') + "         1\n";
    // Both cut names are listed with a count of 1 each. The ports do not appear, nor does V_IPAD,
    // which was added with use 0.
    EXPECT_EQ(cap.text(), "\nfound components:\n        KV_LUT4         2\n" + cut + cut + "\n");
}

TEST(FktAgSearch, FirstOfEqualKeys) {
    std::vector<Fkt_ag::Twire> arr(1);
    for (const char* w : {"c", "b", "a", "b", "b"}) arr.push_back({w, arr.size(), "", 0, 1});
    // The entries have comp 1 to 5. Were slot 0 sorted along with them, its 5 would move comp 4
    // down to index 3, so finding it at 4 below shows that the slot stays out.
    arr[0].comp = 5;
    Fkt_ag::SORT_wire(arr);
    // Sorted, the wires are a, b, b, b, c in slots 1 to 5, so the first b is at 2 whichever one
    // the search meets first.
    const int32_t i = Fkt_ag::BINAERSUCHE(arr, "b");
    EXPECT_EQ(i, 2);
    EXPECT_EQ(arr[3].wire, "b");
    EXPECT_EQ(Fkt_ag::BINAERSUCHE(arr, "bb"), -1);
    EXPECT_EQ(Fkt_ag::BINAERSUCHE(arr, "a"), 1);
    // Each search needs its own order: this sort by comp gives up the order by wire that
    // BINAERSUCHE relies on.
    Fkt_ag::SORT_comp(arr);
    EXPECT_EQ(Fkt_ag::BINAERSUCHE_KOMP(arr, 4), 4);
    EXPECT_EQ(Fkt_ag::BINAERSUCHE_KOMP(arr, 9), -1);
    std::vector<Fkt_ag::Twire> none(1);
    EXPECT_EQ(Fkt_ag::BINAERSUCHE(none, "a"), -1);
    EXPECT_EQ(Fkt_ag::BINAERSUCHE_KOMP(none, 1), -1);
    std::vector<Fkt_ag::TComponent> comps(3);
    // Slot 0 carries the index of the last entry in nr.
    comps[0].nr = 2;
    comps[1].name = "a";
    comps[2].name = "b";
    EXPECT_EQ(Fkt_ag::BINAERSUCHE_KOMP_NAME(comps, "b"), 2);
    EXPECT_EQ(Fkt_ag::BINAERSUCHE_KOMP_NAME(comps, "c"), -1);
}

}  // namespace
