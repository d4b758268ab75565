// The mapping driver: its lists from the converter's reference files, the
// reduction, and the fixed order of the steps with their debug dumps.
#include "map/fpga_map.h"

#include <algorithm>
#include <string>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/strings_.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "reduce/reduce.h"

namespace Fpga_map {

namespace {

// The readable netlist <output>suffix.prn; only with the debug option unless always.
void dump(Caeconst::Tnetmain& net, const std::string& suffix, bool always = false) {
    if (!always && !Fpga_generic::options._debug) return;
    const auto& g = Fpga_generic::state;
    Netprint::only_PrintNet(net, g.output_file_path + g.output_file_name + suffix);
}

// Entry 0 of these lists holds the count and the members start at 1. The count is capped at the
// entries really present, so a header of 5 in a list of size 3 gives 2 and the loops stay in
// bounds.
int32_t count_of(const Tarr_lint& list) { return list.empty() ? 0 : std::min<int32_t>(list[0], static_cast<int32_t>(list.size()) - 1); }

}  // namespace

// Only the exact one-bit form passes: "1'sb1" skips the s, finds base b and gives 1, while "1'bx"
// and "2'b01" give -1.
int32_t one_bit_init(std::string_view text) {
    const std::string t = Strings_::lrtrim(text);
    if (t == "0" || t == "1") return t[0] - '0';
    // 1'<s><base><digit>
    if (t.size() < 4 || t[0] != '1' || t[1] != '\'') return -1;
    size_t i = 2;
    if (t[i] == 's' || t[i] == 'S') ++i;
    // The length test comes first, so that both the base at i and the digit at i + 1 exist when
    // they are read.
    if (i + 2 != t.size() || std::string_view("bBoOdDhH").find(t[i]) == std::string_view::npos) return -1;
    const char d = t[i + 1];
    return d == '0' || d == '1' ? d - '0' : -1;
}

TFPGA_map::TFPGA_map(Fpga_generic::PTFPGA_generic nl_) : nl(nl_) {}

void TFPGA_map::get_FFs_GPIO(Tarr_lint& list) {
    auto& g = Fpga_generic::state;
    nl->search_REFPARAM("INIT", g.init_FFs_arr);
    for (int32_t i = 1; i <= count_of(g.init_FFs_arr); ++i) {
        const int32_t e = g.init_FFs_arr[static_cast<size_t>(i)];
        // A start value of 0 or 1 is stored as 16 or 17; -1 leaves FF_init as it was.
        const int32_t v = one_bit_init(nl->get_REFPARAM(e, ".INIT"));
        if (v >= 0 && e >= 0 && static_cast<size_t>(e) < nl->KPE_array.size())
            nl->KPE_array[static_cast<size_t>(e)].FF_init = 16 + v;
    }
    nl->search_REFPARAM("LOGIC_", list);
    nl->search_REFPARAM(".LOC PAD", list);
}

void TFPGA_map::get_CARRY(Tarr_lint& list) { nl->search_REFCOMP_file("CARRY", list); }

void TFPGA_map::map() {
    auto& g = Fpga_generic::state;
    auto& opt = Fpga_generic::options;
    Fpga_generic::TFPGA_generic& m = *nl;
    Caeconst::Tnetmain& net = *m.Net;

    Console::writeln();
    Console::writeln("MAPPER started");
    if (opt._horizontal)
        Console::writeln("WARNING: Option add_vert has no effect: adder chains are placed and configured vertically");
    // progress text is silent while mapping, unless asked for; later phases get the setting back
    const bool quiet = Newnet::state.quiet;
    Newnet::state.quiet = !(opt._debug || opt._verbose);

    auto& carry_marks = Reduce::state.net_CARRY_arr;
    // One mark per net line, indexed by the line itself, with slot 0 kept for the count.
    carry_marks.assign(static_cast<size_t>(std::max(Newnet::state.endnetindex, 0)) + 1, 0);

    get_FFs_GPIO(g.FFs_GPIO_arr);
    // the reduction looks IO registers up by binary search
    auto& io_regs = Reduce::state.FFs_GPIO_arr;
    io_regs.assign(1, 0);
    for (int32_t i = 1; i <= count_of(g.FFs_GPIO_arr); ++i) io_regs.push_back(g.FFs_GPIO_arr[static_cast<size_t>(i)]);
    // Slot 0 is left out of the sort because it holds the count, which is filled in afterwards.
    std::sort(io_regs.begin() + 1, io_regs.end());
    io_regs[0] = static_cast<int32_t>(io_regs.size()) - 1;
    if (count_of(g.FFs_GPIO_arr) >= 1) {
        // Unlike the quiet setting, this option is not put back at the end, so it stays on for the
        // phases after mapping.
        opt._crossref = true;
        for (size_t e = 1; e < m.KPE_array.size(); ++e) m.Init_CRF_net(static_cast<int32_t>(e), 0);
    }

    get_CARRY(g.CARRY_arr);
    for (int32_t i = 1; i <= count_of(g.CARRY_arr); ++i) {
        const int32_t c = g.CARRY_arr[static_cast<size_t>(i)];
        if (c < 1 || static_cast<size_t>(c) >= carry_marks.size()) continue;
        carry_marks[static_cast<size_t>(c)] = 1;
        carry_marks[0] += 1;
    }
    dump(net, "_00");

    // The lists in Reduce::state have to be complete before this call, since the reduction reads
    // them.
    Reduce::remove_obsolete(net);
    dump(net, "_in", true);
    m.Calc_FO_FI();
    m.print_FO_statistik(0, !opt._verbose);

    // hard macros and arithmetic
    map_ram();
    map_serdes();
    map_freq_cnt();
    map_cfg_ctrl();
    map_mult();
    map_adder();
    dump(net, "_map0");
    // Wide gates must become chains before map_gates, where a gate of more than 8 inputs stops the
    // run.
    if (opt._big_gates_cp_lines) {
        map_big_gates_cp();
        dump(net, "_map1");
    }

    map_gates();
    // Several steps share a dump suffix and so write to the same file name.
    dump(net, "_map1");
    map_L2Tx();
    dump(net, "_map1");
    map_comb();
    dump(net, "_map2");
    map_seq();
    map_D_input();
    dump(net, "_map2");
    // Relies on map_serdes having run, as that step sets this field.
    if (m.serdes == 0) {
        convert_C_OR_to_KPE_POUT();
        dump(net, "_map3");
    }
    m.list_not_ADDF();
    if (opt._use_dual_KPEs) map_1_to_2();
    dump(net, "_map3");
    map_comb_seq();
    dump(net, "_map3");
    map_seq_cout();
    dump(net, "_map3");

    // Computed a second time because the steps since the first call have rewritten the netlist.
    m.Calc_FO_FI();
    m.Extract_clks();
    m.Set_in8_comb(false);
    dump(net, "_map3");
    if (!m.clk_array.empty() && m.clk_array[0].netref > 1) {
        map_double_same_seq_ins();
        dump(net, "_map3");
    }
    map_double_driving();
    // Absorbs logic elements and registers around the multiplier arrays, so it has to follow the
    // steps that turn gates and registers into KPE lines.
    map_mult_ABP_existing_KPEs();
    dump(net, "_map3");
    map_io();
    map_bufg_pll();
    dump(net, "_map3");
    cluster();
    // Taken after the steps that build, join or shorten chains, so that the recorded maximum fits
    // the final ones.
    calc_max_adder_chains();
    m.Set_in8_comb(true);
    dump(net, "_map3");

    m.list_carry_not_adder_chain();
    Netprint::sort_out_nets_all(net);
    m.Korrekt_Nets_all();
    Newnet::state.quiet = quiet;
}

}  // namespace Fpga_map
