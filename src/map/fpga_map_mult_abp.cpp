// Logic around the multiplier arrays pulled into them: operand drivers into
// the edge elements, single product sinks into an extension row (product
// registers on the last row taking the product over the X chain), and the
// extension row aligned with the adder chain most of its members belong to.
//
// An absorbed driver must be a plain mapped logic element whose used outputs
// feed nothing but the operand inputs of its edge pair, so that its line can
// go without leaving a sink behind. The edge element then computes what fed
// each of its operand inputs: its inputs 1-4 side (OUT2, the odd bit) the
// driver output named by input 1, its inputs 5-8 side (OUT1, the even bit)
// the one named by input 5, each with the kinds of the half that computed it.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/fpga_utils.h"
#include "map/fpga_map.h"
#include "map/fpga_map_internal.h"
#include "netlist/_lib_fpga.h"
#include "netlist/netline_edit.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"

namespace Fpga_map {

namespace {

using Caeconst::Tnetline;
using Caeconst::Tnetmain;
using detail::const1;
using detail::input;

constexpr uint32_t half1_fields = 0x00000FFFu;  // comb and seq kind of half 1
constexpr uint32_t half2_fields = 0x0FFF0000u;

bool is_L2T(uint32_t c) { return c == Lib_fpga::kc_L2T4 || c == Lib_fpga::kc_L2T5; }

// The fields of the half that drives output pin p (1: half 1, 2: half 2).
uint32_t half_of(uint32_t word, int32_t p) { return p == 2 ? (word & half2_fields) >> 16 : word & half1_fields; }

int32_t pin_of(int32_t ref) { return Fpga_utils::Pin(ref & 0x1FF); }

struct Absorber {
    Fpga_generic::TFPGA_generic& m;
    Tnetmain& net;
    const std::vector<std::vector<int32_t>>& table;

    Lib_fpga::TKPE_Elem& rec(int32_t L) { return m.KPE_array[static_cast<size_t>(L)]; }

    // A mapped logic element that may be taken apart: its own logic only,
    // nothing fixed, chained, routed, initialised or inverted.
    bool plain(int32_t D) {
        if (D <= 0 || D >= Newnet::component_end()) return false;
        const Tnetline* S = net.netline(D);
        if (S == nullptr || (*S)[0] < 8) return false;
        const auto w = static_cast<uint32_t>(detail::type_word(*S));
        if (!Lib_fpga::is_kpe_word(static_cast<int32_t>(w)) || (w & Lib_fpga::type_in8) != 0) return false;
        if (is_L2T(w & 0x3F) || is_L2T((w >> 16) & 0x3F)) return false;
        const auto& r = rec(D);
        return r.special_comp == 0 && r.route == 0 && r.add_chn_c == 0 && (r.place_attrib & 3) == 0 &&
               r.FF_init == 0 && r.inv_LUT_out == 0 && r.mult_pos.x == 0;
    }

    // The two edge elements of pair index i (0 beyond the table).
    std::array<int32_t, 2> partners(bool a, int32_t i) {
        auto at = [&](int32_t j, int32_t r) {
            return static_cast<size_t>(j) < table.size() && static_cast<size_t>(r) < table[static_cast<size_t>(j)].size()
                       ? table[static_cast<size_t>(j)][static_cast<size_t>(r)]
                       : 0;
        };
        return a ? std::array{at(i, 1), at(i + 1, 1)} : std::array{at(i, i), at(i + 1, i + 1)};
    }

    // Every fan-out entry of output o of D names input 1 or 5 of a partner.
    bool check_outs_mult(bool a, int32_t i, int32_t D, int32_t o) {
        const Tnetline& S = Newnet::netline_of(net, D);
        const auto p = partners(a, i);
        int32_t count = 0;
        const int32_t end = Newnet::Search_end_output(S, o, count);
        for (int32_t k = end - count; k < end; ++k) {
            const int32_t e = S[static_cast<size_t>(k)];
            const int32_t L = Fpga_utils::line(e), pin = e & 0x1FF;
            if ((L != p[0] && L != p[1]) || L == 0 || (pin != 1 && pin != 5)) return false;
        }
        return true;
    }

    // Outputs of D other than o1 and o2 feed nothing.
    bool only_outputs(int32_t D, int32_t o1, int32_t o2) {
        const Tnetline& S = Newnet::netline_of(net, D);
        for (int32_t o = 1; o <= Newnet::Cnt_out(&S); ++o)
            if (o != o1 && o != o2 && detail::sinks_of(S, o) > 0) return false;
        return true;
    }
};

}  // namespace

void TFPGA_map::map_mult_ABP_existing_KPEs() {
    Fpga_generic::TFPGA_generic& m = *nl;
    Tnetmain& net = *m.Net;
    if (Fpga_generic::options._debug) {
        const auto& g = Fpga_generic::state;
        Netprint::only_PrintNet(net, g.output_file_path + g.output_file_name + "_mult");
    }
    const int32_t count = m.mults.empty() ? 0 : m.mults[0].netindex;
    for (int32_t mi = 1; mi <= count; ++mi) {
        Fpga_generic::Tmult_rec& rec = m.mults[static_cast<size_t>(mi)];
        rec.b_extended = false;
        Absorber ab{m, net, rec.mult_KPEs};
        const int32_t a = rec.a_KPE_size, b = rec.b_KPE_size;
        auto E = [&](int32_t j, int32_t r) -> int32_t& {
            return rec.mult_KPEs[static_cast<size_t>(j)][static_cast<size_t>(r)];
        };

        // ---- operands ----
        for (const bool is_a : {true, false}) {
            int32_t pending = 0, pending_driver = 0;
            // which driver pin each side of the pending element computes
            int32_t side14_pin = 0, side58_pin = 0;
            const int32_t first = is_a ? 6 : 2, last = is_a ? a : b;
            for (int32_t i = first; i <= last; ++i) {
                const int32_t K = is_a ? E(i, 1) : E(i, i);
                if (K <= 0) continue;
                const int32_t in1 = input(Newnet::netline_of(net, K), 1), in5 = input(Newnet::netline_of(net, K), 5);
                const int32_t D = Fpga_utils::line(in1);
                if (D <= 0 || D != Fpga_utils::line(in5) || Fpga_utils::line(in1) == 0) continue;
                const int32_t p1 = pin_of(in1), p5 = pin_of(in5);
                if (pending != 0) {
                    // the copy of the pending element, for the driver it took
                    if (D != pending_driver) continue;
                    const Tnetline P = Newnet::netline_of(net, pending);  // a copy: K's edits may reallocate
                    const auto pw = static_cast<uint32_t>(detail::type_word(P));
                    auto side = [&](int32_t pin) { return pin == side14_pin ? 1 : 5; };  // P's inputs of that pin
                    const int32_t from14 = side(p1), from58 = side(p5);
                    for (int32_t k = 0; k < 4; ++k) {
                        Reduce::Insert_Pinref_net(net, K, 1 + k, input(P, from14 + k));
                        Reduce::Insert_Pinref_net(net, K, 5 + k, input(P, from58 + k));
                    }
                    const int32_t nk = Newnet::netline_of(net, K)[0];
                    for (int32_t k = 9; k <= nk; ++k) Reduce::Insert_Pinref_net(net, K, k, input(P, k));
                    const uint32_t f14 = from14 == 1 ? (pw & half2_fields) >> 16 : pw & half1_fields;
                    const uint32_t f58 = from58 == 1 ? (pw & half2_fields) >> 16 : pw & half1_fields;
                    detail::type_word(Newnet::netline_of(net, K)) =
                        static_cast<int32_t>(Lib_fpga::type_kpe | (pw & 0xF000u) | f58 | f14 << 16);
                    continue;
                }
                if (!ab.plain(D)) continue;
                m.Calc_FO_FI_net(D);
                bool qualifies = m.FO(D, p1) == 1 && m.FO(D, p5) == 1;
                if (!qualifies && i == last - 1) {
                    // a driver of the top bits may feed the repeated ones of the last element too,
                    // then on both of its operand inputs
                    const auto pp = ab.partners(is_a, i);
                    const Tnetline& L2 = Newnet::netline_of(net, pp[1]);
                    const bool next_whole = Fpga_utils::line(input(L2, 1)) == D && Fpga_utils::line(input(L2, 5)) == D;
                    qualifies = ab.check_outs_mult(is_a, i, D, p1) && ab.check_outs_mult(is_a, i, D, p5) && next_whole;
                }
                if (!qualifies || !ab.only_outputs(D, p1, p5)) continue;

                const Tnetline& DS = Newnet::netline_of(net, D);
                const auto dw = static_cast<uint32_t>(detail::type_word(DS));
                const int32_t nd = DS[0];
                const bool half1_only = (dw & half2_fields) == 0;
                Tnetline& KS0 = Newnet::netline_of(net, K);
                const int32_t nk = KS0[0];
                // K's old operand references name D, which goes: no entry to remove
                auto move = [&](int32_t from, int32_t to) {
                    Tnetline& DS2 = Newnet::netline_of(net, D);
                    Tnetline& KS = Newnet::netline_of(net, K);
                    KS[static_cast<size_t>(to)] = 0;
                    Reduce::Move_Pinref(net, DS2, from, KS, to);
                };
                uint32_t word = 0;
                if (half1_only) {
                    for (int32_t k = 1; k <= 4; ++k) move(k, k);
                    for (int32_t k = 1; k <= 4; ++k)
                        Reduce::Insert_Pinref_net(net, K, 4 + k, input(Newnet::netline_of(net, K), k));
                    for (int32_t k = 5; k <= 8; ++k) Reduce::Delete_input_ref(net, Newnet::netline_of(net, D), k);
                    word = dw + ((dw & 0x2FFFu) << 16);
                } else {
                    // half 1 computes on inputs 5-8 and drives output 1, half 2 on 1-4 and output 2
                    const int32_t src14 = p1 == 2 ? 1 : 5, src58 = p5 == 2 ? 1 : 5;
                    std::array<int32_t, 9> refs{};
                    for (int32_t k = 1; k <= 8; ++k) refs[static_cast<size_t>(k)] = input(DS, k);
                    for (int32_t k = 0; k < 4; ++k) {
                        Reduce::Insert_Pinref_net(net, K, 1 + k, refs[static_cast<size_t>(src14 + k)]);
                        Reduce::Insert_Pinref_net(net, K, 5 + k, refs[static_cast<size_t>(src58 + k)]);
                    }
                    // D's own entries for its inputs 1-8 go with its line
                    for (int32_t k = 1; k <= 8; ++k) Reduce::Delete_input_ref(net, Newnet::netline_of(net, D), k);
                    word = Lib_fpga::type_kpe | (dw & 0xF000u) | half_of(dw, p5) | half_of(dw, p1) << 16;
                    side14_pin = p1;
                    side58_pin = p5;
                }
                if (half1_only) side14_pin = side58_pin = 1;
                for (int32_t k = 9; k <= std::min(nd, nk); ++k) move(k, k);
                detail::type_word(Newnet::netline_of(net, K)) = static_cast<int32_t>(word);
                m.Calc_FO_FI_net(D);
                if (m.FO(D, 1) > 1 || m.FO(D, 2) > 1) {
                    pending = K;
                    pending_driver = D;
                }
                // its remaining inputs (beyond K's count) lose their entries with it
                for (int32_t k = 9; k <= nd; ++k) Reduce::Delete_input_ref(net, Newnet::netline_of(net, D), k);
                Newnet::Del_net_line(net, D);
                m.Calc_FO_FI_net(K);
            }
        }

        // ---- products ----
        const int32_t cols = E(0, 0);
        for (int32_t j = 6; j <= cols - 1; ++j) {
            const int32_t r = std::min(j - 4, b);
            const int32_t K = E(j, r);
            if (K <= 0) continue;
            m.Calc_FO_FI_net(K);
            const Tnetline& KS = Newnet::netline_of(net, K);
            if (detail::sinks_of(KS, 1) > 1 || detail::sinks_of(KS, 2) > 1) continue;
            auto sink = [&](int32_t o) {
                int32_t n = 0;
                const int32_t end = Newnet::Search_end_output(KS, o, n);
                return n == 0 ? 0 : Fpga_utils::line(KS[static_cast<size_t>(end - 1)]);
            };
            int32_t S1 = sink(1), S2 = sink(2);
            // only mapped logic elements of the component range take part
            auto logic = [&](int32_t S) {
                if (S <= 0 || S >= Newnet::component_end()) return false;
                const Tnetline* p = net.netline(S);
                if (p == nullptr || (*p)[0] < 8 || !Lib_fpga::is_kpe_word(detail::type_word(*p))) return false;
                const auto& e = m.KPE_array[static_cast<size_t>(S)];
                return e.special_comp == 0 && (e.place_attrib & 3) == 0 && e.mult_pos.x == 0;
            };
            const auto take = [&](int32_t S) {
                E(j, b + 1) = S;
                m.KPE_array[static_cast<size_t>(S)].mult_pos = {j, b + 1};
                rec.b_extended = true;
            };
            // S takes the product over its X-chain inputs from K's outputs 6 and 3
            const auto rewire = [&](int32_t S, bool both) {
                const auto driven_ok = [&](int32_t k) {
                    const int32_t v = input(Newnet::netline_of(net, S), k);
                    return detail::is_const(v) || Fpga_utils::line(v) == K;
                };
                const Tnetline& SS = Newnet::netline_of(net, S);
                const auto w = static_cast<uint32_t>(detail::type_word(SS));
                const auto seq_ok = [](uint32_t s) { return s == 1 || (s >= 3 && s <= 6); };
                const bool kinds = both ? (w & 0x3F) == Lib_fpga::kc_AND && ((w >> 16) & 0x3F) == Lib_fpga::kc_AND &&
                                              seq_ok((w >> 6) & 0x3F) && seq_ok((w >> 22) & 0x3F)
                                        : (w & 0x3F) == Lib_fpga::kc_AND && seq_ok((w >> 6) & 0x3F);
                if (!kinds || SS[0] < 15 || !driven_ok(8) || !driven_ok(4)) return;
                for (int32_t i = 1; i <= 8; ++i) {
                    const int32_t v = input(Newnet::netline_of(net, S), i);
                    if (Fpga_utils::line(v) != K) continue;
                    Reduce::Exchange_Pins(net, S, i, pin_of(v) == 1 ? 15 : 12);
                    Newnet::netline_of(net, S)[static_cast<size_t>(i)] = const1;
                }
                int32_t& sw = detail::type_word(Newnet::netline_of(net, S));
                sw = static_cast<int32_t>(static_cast<uint32_t>(sw) | 0x1000u);
                auto& se = m.KPE_array[static_cast<size_t>(S)];
                for (int bit : both ? std::vector<int>{33, 35, 45, 46, 48, 51} : std::vector<int>{35, 46, 51})
                    se.route |= uint64_t{1} << bit;
                Reduce::Move_Output(net, K, 1, K, 6);
                if (both) Reduce::Move_Output(net, K, 2, K, 3);
                for (int bit : {3, 4, 5, 6}) m.KPE_array[static_cast<size_t>(K)].route &= ~(uint64_t{1} << bit);
            };
            if (S1 > 0 && S2 == 0) {
                if (!logic(S1)) continue;
                take(S1);
                if (r == b) rewire(S1, false);
            } else if (S1 > 0 && S2 > 0) {
                if (!logic(S1) || !logic(S2)) continue;
                // two single-half sinks that fit one KPE become one element of the row
                bool one = S1 == S2;
                if (!one && m.KPE_match_no_layer(S1, S2) && m.KPE_array[static_cast<size_t>(S1)].add_chn_c == 0 &&
                    m.KPE_array[static_cast<size_t>(S2)].add_chn_c == 0) {
                    combine_1_2(S1, S2, false);
                    one = true;
                }
                take(S1);
                if (r == b && one) rewire(S1, true);
            }
        }
        if (rec.b_extended) rec.b_KPE_size += 1;

        // ---- the extension row along the adder chain most of its members follow ----
        if (rec.b_extended) {
            const int32_t e = rec.b_KPE_size;
            const auto& chains = m.adder_chains;
            const int32_t n = chains.empty() || chains[0].empty() ? 0 : chains[0][0];
            std::vector<int32_t> tally(static_cast<size_t>(std::max(n, 0)) + 1, 0);
            for (int32_t j = 6; j <= cols - 1; ++j) {
                const int32_t X = E(j, e);
                if (X <= 0) continue;
                const int32_t c = m.KPE_array[static_cast<size_t>(X)].add_chn_c;
                if (c >= 1 && c <= n) ++tally[static_cast<size_t>(c)];
            }
            int32_t best = 0;
            for (int32_t c = 1; c <= n; ++c)
                if (tally[static_cast<size_t>(c)] > (best == 0 ? 0 : tally[static_cast<size_t>(best)])) best = c;
            if (best > 0) {
                rec.add_col = best;
                const auto& chain = chains[static_cast<size_t>(best)];
                const auto member = [&](int32_t k) {
                    return k >= 1 && static_cast<size_t>(k) < chain.size() && k <= chain[0] ? chain[static_cast<size_t>(k)] : 0;
                };
                bool ok = true;
                for (int32_t j = 6; j <= cols - 1; ++j) {
                    const int32_t X = E(j, e);
                    if (X <= 0) continue;
                    const auto& xr = m.KPE_array[static_cast<size_t>(X)];
                    if (xr.add_chn_c == best) {
                        const int32_t prev = member(xr.add_chn_r - 1), next = member(xr.add_chn_r + 1);
                        if (prev != 0 && E(j - 1, e) != 0 && E(j - 1, e) != prev) ok = false;
                        if (next != 0 && j + 1 <= cols && E(j + 1, e) != 0 && E(j + 1, e) != next) ok = false;
                        if (!ok) {
                            E(j, e) = 0;
                            m.KPE_array[static_cast<size_t>(X)].mult_pos = {0, 0};
                        }
                    } else {
                        ok = false;
                    }
                }
            }
        }
    }
}

}  // namespace Fpga_map
