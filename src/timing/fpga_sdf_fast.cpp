// SDF of the fast-simulation netlist: written after that netlist over the
// timing SDF. It walks no routes; the input delays are those the final
// timing step stored, and the logic cells are written per part as the
// netlist writer recorded them.
#include <cerrno>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/fpga_utils_nametab.h"
#include "common/outfiles.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_libconst.h"
#include "netlist/caeconst.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "output/verilog.h"
#include "timing/fpga_sdf.h"

namespace Fpga_sdf {

namespace {

using Lib_fpga::TKPE_Elem;

constexpr int32_t fabric_column = 6;

// The accepted values are passed as a list, so the filters on special_comp below read as sets.
bool sc_in(int32_t sc, std::initializer_list<int32_t> set) {
    for (int32_t s : set)
        if (s == sc) return true;
    return false;
}

// Kind field of part 1..5 of a type word.
int32_t part_kind(int32_t type, int32_t part) {
    // The shifts are done on the unsigned value so that a set top bit cannot spread into the
    // fields. Parts 1, 2, 4 and 5 take six bits and part 3 takes four: a type word of 0x260000
    // gives part 4 the kind 38, as 0x260000 >> 16 is 0x26.
    const auto t = static_cast<uint32_t>(type);
    switch (part) {
        case 1: return static_cast<int32_t>(t & 63u);
        case 2: return static_cast<int32_t>((t >> 6) & 63u);
        case 3: return static_cast<int32_t>((t >> 12) & 15u);
        case 4: return static_cast<int32_t>((t >> 16) & 63u);
        case 5: return static_cast<int32_t>((t >> 22) & 63u);
        // Part 6 has no field in the type word; its name below does not depend on the kind.
        default: return 0;
    }
}

// Kind name of a part; false for a kind beyond its table.
bool part_kind_name(int32_t part, int32_t kind, std::string& name) {
    auto from = [&](const auto& table) {
        // A six-bit kind can reach 63, which may lie past the end of a table. In that case name
        // keeps its old content, so the result must be tested before name is used.
        if (kind < 0 || static_cast<size_t>(kind) >= table.size()) return false;
        name = table[static_cast<size_t>(kind)].name;
        return true;
    };
    switch (part) {
        case 1:
        case 4: return from(Lib_fpga::n_KPE_c_arr);
        case 2:
        case 5: return from(Lib_fpga::n_KPE_s_arr);
        case 3: return from(Lib_fpga::n_KPE_co_arr);
        default: name = "CPlines"; return true;
    }
}

}  // namespace

// Opens the output through the shared Verilog sink, writes the header and then walks the
// components in index order. An element becomes one CELL, a logic cell up to six, one for each
// recorded part. Within a cell the PORT lines come first, then the IOPATH lines, then the timing
// checks of a storage part. The steps talk through state: first_timing tells whether the cell has
// been opened yet, from_net and to_net name the connection in hand, and NameTabEntry holds the pin
// names of the current cell or part.
void TFPGA_sdf::gen_sdf_fast(const std::string& InName) {
    Fpga_generic::TFPGA_generic& m = *nl;
    const auto& o = Fpga_generic::options;
    const Tdel_all_rec& d = del_file();
    auto& st = state;
    const int32_t comp_end = Newnet::component_end();
    Console::writeln();
    Console::writeln("Generate SDF for fast simulation");

    init_delay_slots();
    const int32_t obf_row = fabric_row("kpe_obf");
    const int32_t tobf_row = fabric_row("kpe_tobf");

    const std::string sdf_name = InName + ".sdf";
    auto& w = Verilog::state;
    w.disable_output = false;
    // The sink is shared with the other writers, so a file still open there is closed and its
    // error bits are cleared before the new open is judged.
    if (w.outfil.is_open()) w.outfil.close();
    w.outfil.clear();
    // Zeroed so that a failed open cannot report the error code of an earlier call.
    errno = 0;
    w.outfil.open(sdf_name, std::ios::out | std::ios::trunc);
    if (!w.outfil) Outfiles::fail(sdf_name, "create", errno);
    Outfiles::created(sdf_name);
    w.outfil_name = sdf_name;
    Fpga_utils::state.device = Fpga_utils::_file;
    // Set before the header goes out, since the header and the line writers share this state; it
    // is cleared again at the end.
    st.fast_form = true;
    write_sdf_header(InName);

    // records whose address the element list keeps while a cell is written
    Tdel_rec del_OUT_I_GPIO_OUT;
    del_OUT_I_GPIO_OUT.val = d.IO_SEL_del_arr[7][3];
    del_OUT_I_GPIO_OUT.name.set("OUT3_I_GPIO_OUT");
    Tdel_rec del_OUT_I_GPIO_EN;
    del_OUT_I_GPIO_EN.val = d.IO_SEL_del_arr[7][4];
    del_OUT_I_GPIO_EN.name.set("OUT3_I_GPIO_EN");
    Tin_delay delay;
    Tin_delay dummy_del;
    std::string clk_name;  // carries over from cell to cell
    auto& entry = Libconst::state.NameTabEntry;

    for (int32_t netindex = 1; netindex < comp_end; ++netindex) {
        const Caeconst::Tnetline* P = m.Net->netline(netindex);
        if (P == nullptr || P->empty()) continue;
        const Caeconst::Tnetline& S = *P;
        const int32_t n = S[0];
        // Entry 0 holds the input count n, entries 1 to n the input references and entry n + 2 the
        // type word. With n = 19 the type is entry 21, so the line needs at least 22 entries. The
        // sign test comes first because a negative n would wrap in the cast.
        if (n < 0 || static_cast<size_t>(n) + 2 >= S.size()) continue;
        TKPE_Elem& E = m.KPE_array[static_cast<size_t>(netindex)];
        const int32_t sc = E.special_comp;
        if (!sc_in(sc, {-10, 0, 1, 2, 4, 5, 11}) || E.FI == 0) continue;
        const bool is_kpe = sc == 0;
        st.is_KPE = is_kpe;
        const int32_t type = S[static_cast<size_t>(n) + 2];
        std::string comp_name;
        m.gen_KPE_name(type, comp_name);
        // The legend also serves as cell name and as search key, so trailing blanks would end up
        // inside the quoted CELLTYPE.
        const std::string legend = Strings_::rtrim(Netprint::PrintNet_legend(type, n));
        const std::string cell_name = sc == -10 || sc == 0 ? comp_name : legend;
        const Lib_fpga::Tpos pos = E.place_pos;
        Verilog::Write_out(" // " + legend + "    Pos: x" + std::to_string(pos.x) + "y" + std::to_string(pos.y), true);
        // A logic cell is left out here because its parts open their own cells, and do so when
        // their first line is due.
        if (!is_kpe) Verilog::Write_out("  (CELL (CELLTYPE \"" + cell_name + "\")", true);

        for (int32_t part = 1; part <= (is_kpe ? 6 : 1); ++part) {
            const Lib_fpga::Tsim_fast_rec* rec = nullptr;
            std::string part_str;
            const int32_t kind = part_kind(type, part);
            if (is_kpe) {
                // Slot 0 of inp_fast_arr says whether the part is in use at all; the slots from 1
                // on mark the input pins that belong to it.
                if (!E.p_sim_fast || !(*E.p_sim_fast)[static_cast<size_t>(part)].inp_fast_arr[0]) continue;
                rec = &(*E.p_sim_fast)[static_cast<size_t>(part)];
                if (!part_kind_name(part, kind, st.KPE_part_name)) continue;
                part_str = "_" + std::to_string(part);
                // The pin names of the PORT lines below are read from this shared entry, so it
                // must be filled before the pin loop.
                Fpga_utils::Gen_NameTabEntry(rec->KPE_part_lib_index, Lib_fpga::l_FPGA, 0, entry);
            } else {
                // Cleared so that the name of an earlier logic cell's part does not stay in the
                // state.
                st.KPE_part_name.clear();
                m.Search_comp(sc == -10 ? legend : cell_name, fabric_column, entry);
            }
            st.first_timing = true;
            st.klammer_zu = true;

            for (int32_t p = 1; p <= n; ++p) {
                // Without a part record the element takes all its inputs; with one, the pins of
                // the other parts are passed over.
                if (rec != nullptr && (static_cast<size_t>(p) >= rec->inp_fast_arr.size() ||
                                       !rec->inp_fast_arr[static_cast<size_t>(p)]))
                    continue;
                st.end_add_del_arr = false;
                st.is_CP_line = false;
                st.to_net = {netindex, p};
                const int32_t ref = S[static_cast<size_t>(p)];
                // An open or constant input has no driver, hence no connection to time.
                if (Newnet::is_open_or_const(ref)) continue;
                clear_del_arr();
                const std::string pin_name = entry.pin(static_cast<size_t>(p));
                const int32_t outline = Fpga_utils::line(ref);
                const int32_t outpin = Fpga_utils::Pin(ref & 511);
                st.from_net = {outline, outpin};
                const bool driver_is_comp = outline < comp_end;

                if (sc == -10) {
                    const int32_t k = type & 15;
                    // Kinds 2, 6 and 7 charge their driver with del_r_OBF, kinds 10, 14 and 15
                    // with del_LVDS_r_OBF. For the other kinds the pin loop does nothing.
                    const bool obf_kind = k == 2 || k == 6 || k == 7;
                    if (!obf_kind && k != 10 && k != 14 && k != 15) continue;
                    if (p == 1 || p == 2) {
                        const bool data = p == 1;
                        const Tdel_rec& r = data ? del_OUT_I_GPIO_OUT : del_OUT_I_GPIO_EN;
                        add_del_arr(r, 0, pos.x, pos.y, 0, 0, 0, Lib_fpga::el_IO);
                        // Pin 1 is the data path and pin 2 the enable. The enable's result goes to
                        // dummy_del so that it does not replace the data delay, which is merged
                        // into output 1 below.
                        write_del_con_fast(st.from_net, st.to_net, 0, fabric_pin(data ? obf_row : tobf_row, p),
                                           data ? delay : dummy_del, true);
                        // From here on the stored input delay of this pin is the selection delay
                        // alone.
                        if (static_cast<size_t>(p) < E.p_inp_arr.size())
                            E.p_inp_arr[static_cast<size_t>(p)] = Tin_delay{r.val, 0};
                    }
                    if (E.p_out_delay.size() > 1) minmax_delays(E.p_out_delay[1], delay.del);
                    if (driver_is_comp) {
                        auto& out_delay = m.KPE_array[static_cast<size_t>(outline)].p_out_delay;
                        if (outpin >= 1 && static_cast<size_t>(outpin) < out_delay.size())
                            minmax_delays(out_delay[static_cast<size_t>(outpin)],
                                          obf_kind ? d.del_r_OBF.val : d.del_LVDS_r_OBF.val);
                    }
                    continue;
                }

                // This must come before the next line, which uses outline as an index into
                // KPE_array.
                if (!driver_is_comp) stop_port_driven(netindex, p, outline);
                const int32_t scd = m.KPE_array[static_cast<size_t>(outline)].special_comp;
                // connections the simulation models carry without a delay of their own
                const std::initializer_list<int32_t> blocks = {1, 2, 6, 7, 8, 9};
                // Pins 18 and 19 are judged by their driver as well: a logic cell's input 18 fed
                // by a RAM (kind 1) gets no PORT line, while its input 17 from the same RAM does.
                if (sc_in(sc, blocks) || ((p == 18 || p == 19) && sc_in(scd, blocks)) ||
                    (sc == 11 && (scd == 4 || outpin == 9 || outpin == 10 || (p == 9 && scd == -10))) || scd == 2 ||
                    netindex == m.glbout || netindex == m.clkin)
                    continue;
                // The name is noted before the Icarus exit because the timing checks need it in
                // that form too. Pins are visited in rising order, so pin 14 wins over pin 9 when
                // a part has both.
                if (p == 9) clk_name = "CLK";
                if (p == 14) clk_name = "CINY2";
                // The Icarus form has no PORT lines; write_del_iopath_fast adds the input delay to
                // the path delay instead.
                if (o._icarus_sdf) continue;
                write_head_cell(netindex, st.KPE_part_name, part_str, true);
                // Pins above 19 are links between the parts of one cell and have no stored input
                // delay, so they get a default T_delay.
                const Lib_fpga::T_delay v = p <= 19 && static_cast<size_t>(p) < E.p_inp_arr.size()
                                                ? E.p_inp_arr[static_cast<size_t>(p)].del
                                                : Lib_fpga::T_delay{};
                Verilog::Write_out("          (PORT " + pin_name + " " + del_str(v) + ")", true);
            }

            // an L2T5 cell's second half holds no arcs of its own
            const bool l2t5_half = is_kpe && part == 4 && part_kind(type, 1) == 38;
            if (is_kpe && !l2t5_half) write_del_iopath_fast(netindex, part, kind);
            if (!is_kpe) write_del_iopath(netindex);
            if (sc == 1) continue;  // the RAM's writer has closed its cell
            if (st.first_timing) {
                // a part without lines was never opened; another element's
                // CELL line still needs its end
                if (!is_kpe) write_head_cell(netindex, "", "", false);
                continue;
            }
            // Storage parts carry timing checks, which belong inside the CELL but after its delay
            // section. Two brackets are therefore closed first and the third follows the checks;
            // the branch below closes all three at once.
            if (part == 2 || part == 5) {
                Verilog::Write_out("    ))", false);
                write_checks(kind, clk_name);
                Verilog::Write_out(")", true);
            } else if (st.klammer_zu) {
                Verilog::Write_out("    )))", true);
            }
        }
    }
    Verilog::Write_out(")", true);
    write_minmax_timing();
    // The state outlives this run, so a later SDF must not find the fast form still switched on.
    st.first_timing = false;
    st.is_KPE = false;
    st.fast_form = false;

    // A write error may show up only when the buffer is flushed at the close, so the sink is
    // tested afterwards.
    Verilog::close_sink(w);
    // the sink has erased the file after a failed write
    if (Verilog::sink_stopped()) Outfiles::fail(sdf_name, "write", Verilog::sink_error());
    Outfiles::finished(sdf_name);
}

}  // namespace Fpga_sdf
