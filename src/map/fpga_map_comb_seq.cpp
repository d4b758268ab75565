// Registers into the KPE half whose LUT drives them (or behind it as its
// second output), and the carry outputs of the elements that feed a chain.
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/strings_.h"
#include "map/fpga_map.h"
#include "map/fpga_map_internal.h"
#include "netlist/_lib_fpga.h"
#include "netlist/netline_edit.h"
#include "reduce/reduce.h"

namespace Fpga_map {

using namespace detail;
using Fpga_utils::line;
using Fpga_utils::Pin;
namespace L = Lib_fpga;

namespace {


// The second test is a range over the ks_ constants and so depends on their order.
bool register_kind(int32_t s) { return s == L::ks_D || (s >= L::ks_L && s <= L::ks_DST); }
// The kinds whose LUT feeds the adder's sum: the scope of the option AD_FF.
bool adder_kind(int32_t c) {
    return c == L::kc_ADDF || c == L::kc_ADDF2 || c == L::kc_ADDFx || c == L::kc_ADDF2x || c == L::kc_CY ||
           c == L::kc_CY2 || c == L::kc_CYx || c == L::kc_CY2x;
}

int32_t fanout(const Tnetline& S, int32_t o) { return Newnet::Cnt_out(&S) >= o ? sinks_of(S, o) : 0; }

// May a register of word rw join driver line D of word dw?
bool Check_seq_inputs(int32_t dw, int32_t rw, const Tnetline& D, const Tnetline& R) {
    const L::KpeKinds d = L::kpe_kinds(dw), r = L::kpe_kinds(rw);
    // With registers in both halves there is no place left; with none there is nothing to agree
    // with, and the next test accepts the register as it is.
    if (d.s1 != 0 && d.s2 != 0) return false;
    if (d.s1 == 0 && d.s2 == 0) return true;
    // Both registers of an element share inputs 9 to 11, so a second one fits only with the same
    // three references and, by the last test, the same kind.
    for (int32_t k = 9; k <= 11; ++k)
        if (input(D, k) != input(R, k)) return false;
    return (d.s1 != 0 ? d.s1 : d.s2) == r.s1;
}

std::string kind_name(const L::TKPEconf& row) { return row.name; }

}  // namespace

// Takes each element e that is nothing but a first-half register, finds its driver d through input
// 1 and, if the checks pass, moves e's output, kind, control inputs and start value into d and
// deletes e. The checks stand before the first edit because no edit is undone. The same d can
// serve twice, with a later register joining its other half.
void TFPGA_map::map_comb_seq() {
    Tnetmain& net = *nl->Net;
    const auto& opt = Fpga_generic::options;
    auto rec = [&](int32_t e) -> L::TKPE_Elem& { return nl->KPE_array[static_cast<size_t>(e)]; };
    int32_t count = 0;
    for (int32_t e = 1; e < Newnet::component_end(); ++e) {
        const Tnetline* Rp = net.netline(e);
        if (Rp == nullptr) continue;
        const int32_t rw = type_word(*Rp);
        if (!L::is_kpe_word(rw)) continue;
        const L::KpeKinds rk = L::kpe_kinds(rw);
        // a register with a second, combinational half would lose that half
        if (rk.c1 != 0 || !register_kind(rk.s1) || rk.c2 != 0 || rk.s2 != 0) continue;
        const int32_t r = input(*Rp, 1);
        if (!is_real(r)) continue;
        // A reference is the element number times 512 plus the output pin: 5 * 512 + 1 = 2561
        // names output 1 of element 5.
        const int32_t d = line(r), pin = Pin(r & 511);
        if ((rec(e).place_attrib & kept_bit) || rec(e).add_chn_c > 0) continue;
        if (d >= Newnet::component_end() || net.netline(d) == nullptr || d == e) continue;
        if (rec(d).place_attrib & kept_bit) continue;
        const Tnetline& D0 = Newnet::netline_of(net, d);
        const int32_t dw = type_word(D0);
        if (!L::is_kpe_word(dw) || rk.co != 0) continue;
        const L::KpeKinds dk = L::kpe_kinds(dw);
        // Output 1 belongs to the first half and output 2 to the second. That half must have logic
        // and no register yet.
        if (pin == 1 ? (dk.s1 != 0 || dk.c1 == 0) : pin == 2 ? (dk.s2 != 0 || dk.c2 == 0) : true) continue;
        if (!Check_seq_inputs(dw, rw, D0, *Rp)) continue;
        // The merge overwrites d's cout with e's, so an element that already has one set is passed
        // over.
        if (rec(d).cout > 0) continue;
        if (dk.c1 == L::kc_MULT || dk.c1 == L::kc_MULTFa || dk.c1 == L::kc_MULTFb) continue;
        if (adder_kind(dk.c1) && !opt._combine_ADDF) continue;
        // one element holds one start value
        const bool had_register = dk.s1 != 0 || dk.s2 != 0;
        if (had_register && rec(d).FF_init != rec(e).FF_init) continue;
        nl->Calc_FO_FI_net(d);
        const int32_t fo1 = fanout(D0, 1), fo2 = fanout(D0, 2);
        if (pin == 1 && fo1 > 1 && fo2 > 0) continue;
        if (pin == 2 && fo2 > 1) continue;
        // Other sinks of output 1 still need the plain LUT value, so the register then goes behind
        // output 2. With three sinks on output 1 and none on output 2, fo1 is 3 and second is
        // true.
        const bool second = pin == 1 && fo1 > 1;
        // the second output must be free in both fields
        if (second && (dk.c2 != 0 || dk.s2 != 0)) continue;
        if ((rec(e).place_attrib & 3) && ((rec(d).place_attrib & 3) || rec(d).add_chn_c > 1)) continue;

        // the merge
        const bool flip = inverted(r);
        // The inversion sat on the reference from e to d, which disappears, so it moves to the LUT
        // output: value 1 for the first half, 2 for the second. XOR lets two inversions cancel.
        if (flip) rec(d).inv_LUT_out ^= pin == 1 ? 1 : 2;
        if (rec(e).place_attrib & 3) rec(d).place_attrib |= 3;
        if (D0[0] < 19) Newnet::Insert_inputs(net, d, 19 - D0[0]);
        // e leaves d's fan-out before e's own sinks move there, or the deleted register would stay
        // listed as a sink.
        Reduce::Delete_input_ref(net, Newnet::netline_of(net, e), 1);
        Newnet::netline_of(net, e)[1] = 0;
        auto move_crossref = [&](int32_t to) {
            if (!opt._crossref || !rec(e).p_out_crossref || !rec(d).p_out_crossref) return;
            auto& xr = *rec(e).p_out_crossref;
            auto& xd = *rec(d).p_out_crossref;
            if (xr.size() < 2) return;
            if (xd.size() <= static_cast<size_t>(to)) xd.resize(static_cast<size_t>(to) + 1);
            xd[static_cast<size_t>(to)] = xr[1];
            if (xd[0].net[0] < to) xd[0].net[0] = to;
            xr[1] = L::Tcross_rec{};
        };
        int32_t w = type_word(Newnet::netline_of(net, d));
        if (second) {
            Newnet::Add_output(net, d, 2);
            Reduce::Move_Output(net, e, 1, d, 2);
            if (rec(e).cout == 1) rec(e).cout = 2;
            move_crossref(2);
            // output 1 keeps the plain LUT value for its other sinks
            if (flip) {
                Reduce::Invert_Output(net, Newnet::netline_of(net, d), 1);
                if (opt._crossref && rec(d).p_out_crossref && rec(d).p_out_crossref->size() > 1)
                    (*rec(d).p_out_crossref)[1].inv ^= 1;
            }
            w = static_cast<int32_t>(static_cast<uint32_t>(w) | L::type_in8 | (static_cast<uint32_t>(rk.s1) << 22));
        } else {
            Reduce::Move_Output(net, e, 1, d, pin);
            move_crossref(pin);
            // Register kinds start at bit 6 for the first half and bit 22 for the second. OR is
            // enough, since the checks above found the target field zero.
            w = static_cast<int32_t>(static_cast<uint32_t>(w) | (static_cast<uint32_t>(rk.s1) << (pin == 1 ? 6 : 22)));
            if (pin == 2 && rec(e).cout == 1) rec(e).cout = 2;
        }
        type_word(Newnet::netline_of(net, d)) = w;
        if (dk.s1 == 0 && dk.s2 != 0) rec(d).route |= uint64_t{0x80000000000000};
        for (int32_t k = 9; k <= 11; ++k) {
            Tnetline& R = Newnet::netline_of(net, e);
            Tnetline& D = Newnet::netline_of(net, d);
            // A driver without a register takes over e's control references, so its own slots must
            // be empty or const0. One with a register already has equal references, and e's are
            // just removed from their drivers.
            if (!had_register) {
                if (D[static_cast<size_t>(k)] != 0 && D[static_cast<size_t>(k)] != const0) {
                    Console::writeln("FATAL ERROR: Combinatorial Part of KPE " + Strings_::fstr(d) +
                                     " to merge has sequential inputs!");
                    Caeconst::halt_procedure(Caeconst::phase_map);
                }
                Reduce::Move_Pinref_noself(net, R, k, D, k);
            } else {
                Reduce::Delete_input_ref(net, R, k);
            }
        }
        rec(d).cout = rec(e).cout;
        rec(d).FF_init = rec(e).FF_init;
        nl->Calc_FO_FI_net(d);
        Newnet::Del_net_line(net, e);
        Newnet::Write_out(Strings_::rstr(kind_name(L::n_KPE_s_arr[static_cast<size_t>(rk.s1)]), 15) +
                          Strings_::frstr(e, 15) + Strings_::rstr(kind_name(L::n_KPE_c_arr[static_cast<size_t>(dk.c1)]), 15) +
                          Strings_::frstr(d, 15) + "  --> " + Strings_::frstr(d, 10) + "\n");
        ++count;
    }
    Console::writeln();
    Console::writeln("Number of Combined KPEs: " + Strings_::frstr(count, 5));
}

// For each element with cout set, moves the sink on a carry input (pin 13) from output cout to
// output 4, rewrites that sink's input to match and sets the route bits for the chain direction.
void TFPGA_map::map_seq_cout() {
    Tnetmain& net = *nl->Net;
    const bool horizontal = horizontal_chains;
    for (int32_t e = 1; e < Newnet::component_end(); ++e) {
        if (net.netline(e) == nullptr) continue;
        auto& r = nl->KPE_array[static_cast<size_t>(e)];
        const int32_t o = r.cout;
        if (o <= 0) continue;
        Newnet::Add_output(net, e, 4);
        Tnetline& S = Newnet::netline_of(net, e);
        if (Newnet::Cnt_out(&S) < o) continue;
        size_t at = 0;
        // An output's sinks start two entries after its position and end at -2 when another output
        // follows, or at -4 at the end of the line.
        for (size_t k = static_cast<size_t>(Newnet::Search_output(S, o)) + 2; S[k] != -2 && S[k] != -4; ++k)
            if ((S[k] & 511) == 13) {
                at = k;
                break;
            }
        // no carry sink: outputs 3 and 4 stay empty
        if (at == 0) continue;
        const int32_t sink = S[at];
        int32_t& in = Newnet::netline_of(net, line(sink))[13];
        Newnet::l_del(S, static_cast<int32_t>(at));
        Fanout_index::forget(e);
        // The new reference to output 4 is written plain, so an inversion must be read here,
        // before it is overwritten. The carry sink has already left output o, so Invert_Output
        // touches the remaining sinks only.
        if (inverted(in)) {
            // the LUT of the driving half inverts; its other sinks keep their value
            r.inv_LUT_out ^= o == 1 ? 1 : 2;
            Reduce::Invert_Output(net, Newnet::netline_of(net, e), o);
        }
        in = e * 512 + 4;
        Newnet::Insert_output(net, e, sink, 4);
        if (horizontal) {
            r.route |= uint64_t{1} << 48;
            if (o == 2) r.route |= uint64_t{1} << 42;
        } else {
            r.route |= uint64_t{1} << 49;
            if (o == 1) r.route |= uint64_t{1} << 43;
        }
    }
}

}  // namespace Fpga_map
