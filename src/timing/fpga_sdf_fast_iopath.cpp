// Arcs and IOPATH lines of the parts of a logic cell in the fast-simulation
// SDF.
#include "chip/fpga_generic.h"
#include "chip/fpga_generic_delay.h"
#include "common/console.h"
#include "common/fpga_utils_nametab.h"
#include "netlist/_libconst.h"
#include "netlist/caeconst.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "output/verilog.h"
#include "timing/fpga_sdf.h"

namespace Fpga_sdf {

namespace {

// Checks everything its callers index without a further test: the input count, the type word at
// entry n + 2 and the element's slot in KPE_array. It relies on halt_internal not returning,
// because P may be null at that point.
const Caeconst::Tnetline& kpe_netline(const Fpga_generic::TFPGA_generic& g, int32_t netindex) {
    const Caeconst::Tnetline* P = g.Net ? g.Net->netline(netindex) : nullptr;
    if (P == nullptr || P->empty() || (*P)[0] < 0 || static_cast<size_t>((*P)[0]) + 2 >= P->size() ||
        netindex < 0 || static_cast<size_t>(netindex) >= g.KPE_array.size())
        Caeconst::halt_internal("FATAL internal ERROR: logic cell " + std::to_string(netindex) + " not found");
    return *P;
}

// A storage part's missing enable and link arcs are expected: its register
// has no such arc.
bool part_may_warn(int32_t part, int32_t in_pin) {
    // The offset of 8 makes pin 10 into 2, pin 20 into 12 and pin 22 into 14. Part 2 is thus
    // silent for pins 10, 20 and 22, part 5 for pins 10, 21 and 23. The silence covers just the
    // warning; the arc is left out either way.
    const int32_t k = in_pin - 8;
    if (part == 2) return k != 2 && k != 12 && k != 14;
    if (part == 5) return k != 2 && k != 13 && k != 15;
    return true;
}

// Icarus merges input ports that one net feeds, and then matches a path
// only from the first of them: a later port on the same plain net gets no
// line in the Icarus form.
bool shares_net_with_earlier_input(const Caeconst::Tnetline& P, const Lib_fpga::Tsim_fast_rec& rec, int32_t i) {
    const int32_t n = P[0];
    // Pins past the input count are links between parts and have no reference in the netline to
    // compare.
    if (i > n) return false;
    const int32_t ref = P[static_cast<size_t>(i)];
    // A reference with the top bit set is not a plain net, so it never counts as shared.
    if (Newnet::is_open_or_const(ref) || (static_cast<uint32_t>(ref) & 0x80000000u) != 0) return false;
    // Earlier pins count just when they belong to the same part. If inputs 9 and 11 of a part
    // carry the same reference, 9 keeps its line and 11 loses it.
    for (int32_t k = 1; k < i; ++k)
        if (rec.inp_fast_arr[static_cast<size_t>(k)] && P[static_cast<size_t>(k)] == ref) return true;
    return false;
}

}  // namespace

// Looks up one arc and reports through pin_con_cnt: zero means there is no arc, a positive code
// means there is one and delay holds its value. The caller must have loaded the part's pin names
// into NameTabEntry, as the warning prints them.
void TFPGA_sdf::get_IOPATH_delay_fast(int32_t netindex, int32_t part, int32_t in_pin, int32_t out_pin,
                                      int32_t& pin_con_cnt, Tdel_rec& delay) {
    const Fpga_generic::TFPGA_generic& g = *nl;
    pin_con_cnt = 0;
    delay = del_file().del_rec_0;
    const Caeconst::Tnetline& P = kpe_netline(g, netindex);
    const int32_t t = P[static_cast<size_t>(P[0]) + 2];
    const Lib_fpga::TKPE_Elem& elem = g.KPE_array[static_cast<size_t>(netindex)];
    kpe_delay_fast(part, in_pin, out_pin, t, elem.route, pin_con_cnt, delay);
    if (pin_con_cnt == 0 && kpe_arc_warning_due(t, in_pin, out_pin, elem.mult_pos.x) && part_may_warn(part, in_pin)) {
        const auto& e = Libconst::state.NameTabEntry;
        Console::writeln("WARNING Delay calculation: at component " + std::to_string(netindex) + "_" +
                         std::to_string(part) + " " + Netprint::KPE_legend(t) + " timing arc from inpin " +
                         e.pin(static_cast<size_t>(in_pin)) + " to output " +
                         e.pin(static_cast<size_t>(e.Inp + out_pin)) + " does not exist!");
    }
    // A code without a named record means that the arc exists but the delay data has no value for
    // it. The run halts here instead of writing a made-up delay.
    if (pin_con_cnt > 0 && delay.name.empty()) {
        Console::writeln("FATAL ERROR: timing value for net " + std::to_string(netindex) + " from input " +
                         std::to_string(in_pin) + " to output " + std::to_string(out_pin) + " does not exist" +
                         in_delay_file());
        Caeconst::halt_procedure(5);
    }
}

// Tries the recorded inputs of the part against its recorded outputs and writes a line for those
// pairs where get_IOPATH_delay_fast finds an arc.
void TFPGA_sdf::write_del_iopath_fast(int32_t netindex, int32_t part, int32_t /*part_kind*/) {
    const Fpga_generic::TFPGA_generic& g = *nl;
    const auto& o = Fpga_generic::options;
    const Caeconst::Tnetline& P = kpe_netline(g, netindex);
    const Lib_fpga::TKPE_Elem& elem = g.KPE_array[static_cast<size_t>(netindex)];
    if (!elem.p_sim_fast || part < 1 || part > 6) return;
    const Lib_fpga::Tsim_fast_rec& rec = (*elem.p_sim_fast)[static_cast<size_t>(part)];
    // With first_timing still set the part's cell is not open yet, and the remark would land in
    // front of its CELL line.
    if (!o._icarus_sdf && !state.first_timing) Verilog::Write_out("        // delay pathes of KPE part", true);
    auto& e = Libconst::state.NameTabEntry;
    // Ten is also the highest output that kpe_delay_fast accepts.
    const int32_t n_out = std::min<int32_t>(Newnet::Cnt_out(&P), 10);
    const std::string part_str = "_" + std::to_string(part);
    // the arc query's warning reads the part's pin names
    Fpga_utils::Gen_NameTabEntry(rec.KPE_part_lib_index, Lib_fpga::l_FPGA, 0, e);
    // Slot 0 of p_inp_arr is no pin: its first rise value holds the number of inputs stored behind
    // it.
    const int32_t stored_inputs = elem.p_inp_arr.empty() ? 0 : elem.p_inp_arr[0].del.rise[0];
    for (int32_t i = 1; i < static_cast<int32_t>(rec.inp_fast_arr.size()); ++i) {
        if (!rec.inp_fast_arr[static_cast<size_t>(i)]) continue;
        if (o._icarus_sdf && shares_net_with_earlier_input(P, rec, i)) continue;
        for (int32_t j = 1; j <= n_out; ++j) {
            if (!rec.outp_fast_arr[static_cast<size_t>(j)]) continue;
            const std::string in_name = e.pin(static_cast<size_t>(i));
            const std::string out_name = e.pin(static_cast<size_t>(e.Inp + j));
            // A dash marks an output that this part has no port for.
            if (out_name == "-") continue;
            int32_t code = 0;
            Tdel_rec delay;
            get_IOPATH_delay_fast(netindex, part, i, j, code, delay);
            if (code <= 0) continue;
            // The part may have had no PORT line, always so in the Icarus form, so this can be the
            // line that opens its cell.
            write_head_cell(netindex, state.KPE_part_name, part_str, true);
            // Stands in for the PORT line: an input delay of 120 and an arc of 200 give a path of
            // 320. Inputs past the stored count add nothing.
            if (o._icarus_sdf && i <= stored_inputs && static_cast<size_t>(i) < elem.p_inp_arr.size())
                Fpga_generic::add_delays(delay.val, elem.p_inp_arr[static_cast<size_t>(i)].del, false);
            Verilog::Write_out("          (IOPATH " + in_name + " " + out_name + " ", false);
            Verilog::Write_out(del_str(delay.val) + ")  // in " + std::to_string(i) + " out " + std::to_string(j), true);
        }
    }
}

}  // namespace Fpga_sdf
