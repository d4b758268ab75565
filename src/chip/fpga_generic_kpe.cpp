// KPE sites and sharing: entering an element at a site, the halves it needs,
// whether two elements fit one KPE, and the 8-input combination flag (type
// bit 29) with the input-group queries behind it.
#include <algorithm>
#include <array>
#include <string>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_size.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/newnet.h"

namespace Fpga_generic {

namespace {

using Lib_fpga::KpeKinds;

bool connected(int32_t ref) { return !Newnet::is_open_or_const(ref); }

// Input k of a netline; 0 (open) beyond its input count.
int32_t input_of(const Caeconst::Tnetline& nl, int32_t k) {
    // nl[0] holds the number of inputs and input k sits at index k, so callers may ask for any k,
    // even on a short line.
    return k >= 1 && k <= nl[0] && static_cast<size_t>(k) < nl.size() ? nl[static_cast<size_t>(k)] : 0;
}

// Constants do not count as use, so a group tied to constants alone is free for a partner.
bool group_used(const Caeconst::Tnetline& nl, int32_t first) {
    for (int32_t k = first; k < first + 4; ++k)
        if (connected(input_of(nl, k))) return true;
    return false;
}

// Combinational kinds that need the whole KPE in half 1 (multiplexers,
// adders, multipliers, carry kinds).
bool whole_kpe_c1(int32_t c) {
    switch (c) {
        case 7: case 8: case 9: case 10: case 11: case 13: case 15: case 17: case 18: case 19:
        case 22: case 23: case 24: case 25: case 26: case 33: case 35:
            return true;
        default:
            return false;
    }
}
bool whole_kpe_c2(int32_t c) { return c == 14 || c == 16 || c == 34 || c == 36; }

// Sequential kinds that two elements of one KPE may have.
bool shareable_seq(int32_t s) { return (s >= 1 && s <= 6) || s == 24; }
bool d_like(int32_t s) { return s == 1 || (s >= 3 && s <= 6); }

// Either of these two low bits of place_attrib marks an element that stays where it is.
constexpr int32_t keep_fixed = 0x3;

}  // namespace

void gen_types(int32_t KPEtype, int32_t& KPE_c1_type, int32_t& KPE_s1_type, int32_t& KPE_co_type,
               int32_t& KPE_c2_type, int32_t& KPE_s2_type, bool& _c1, bool& _s1, bool& _co, bool& _c2, bool& _s2) {
    const KpeKinds k = Lib_fpga::kpe_kinds(KPEtype);
    KPE_c1_type = k.c1;
    KPE_s1_type = k.s1;
    KPE_co_type = k.co;
    KPE_c2_type = k.c2;
    KPE_s2_type = k.s2;
    _c1 = k.c1 > 0;
    _s1 = k.s1 > 0;
    _co = k.co > 0;
    _c2 = k.c2 > 0;
    _s2 = k.s2 > 0;
}

bool TFPGA_generic::_1_4_used(const Caeconst::Tnetline& nl) { return group_used(nl, 1); }
bool TFPGA_generic::_5_8_used(const Caeconst::Tnetline& nl) { return group_used(nl, 5); }

void TFPGA_generic::add_fix_list(Tarr_lint& list, int32_t netindex) { Fpga_utils::add_arr(list, netindex); }

// Lower bound on the KPEs the netlist can fit in. Each element counts as needing both halves, half
// 2 only, or either half, and the last two sorts are assumed to pair up perfectly. Elements beside
// an IO buffer that need less than a full KPE are left out.
int32_t KPE_needed_least(TFPGA_generic& m) {
    auto io_buffer = [&m](int32_t ref) {
        if (Newnet::is_open_or_const(ref)) return false;
        const int32_t l = Fpga_utils::line(ref);
        if (l < 1 || l >= Newnet::component_end() || m.Net->netline(l) == nullptr) return false;
        // The top two bits of the type word tell the sort of line: 01 is taken as an IO buffer
        // here, 11 as a KPE element in the count below.
        return (static_cast<uint32_t>(m.KPE_type_val(l)) & 0xC0000000u) == 0x40000000u;
    };
    // inputs from, or loads on, an IO buffer
    auto beside_io = [&](const Caeconst::Tnetline& S) {
        const auto n = static_cast<size_t>(std::max(S[0], 0));
        for (size_t k = 1; k <= n && k < S.size(); ++k)
            if (io_buffer(S[k])) return true;
        // After the inputs come the output groups: own reference, type word, then the sinks. A -2
        // ends a group with another to follow, a -4 ends the netline.
        for (size_t i = n + 1; i + 1 < S.size();) {
            i += 2;  // own reference and type word
            for (; i < S.size() && S[i] != -2 && S[i] != -4; ++i)
                if (io_buffer(S[i])) return true;
            if (i >= S.size() || S[i] == -4) break;
            ++i;
        }
        return false;
    };
    int64_t both = 0, half2 = 0, either = 0;
    const int32_t end = Newnet::component_end();
    for (int32_t e = 1; e < end; ++e) {
        if (m.Net->netline(e) == nullptr) continue;
        const int32_t t = m.KPE_type_val(e);
        if ((static_cast<uint32_t>(t) & 0xC0000000u) != 0xC0000000u) continue;
        const Caeconst::Tnetline& S = Newnet::netline_of(*m.Net, e);
        const KpeKinds k = Lib_fpga::kpe_kinds(t);
        const int32_t set = m.KPE_array[static_cast<size_t>(e)].place_type;
        if (set == 3 || k.in8 || (k.c1 >= 17 && k.c1 <= 19) || (k.half1() && k.half2()) || whole_kpe_c1(k.c1) ||
            whole_kpe_c2(k.c2) || (TFPGA_generic::_1_4_used(S) && TFPGA_generic::_5_8_used(S)))
            ++both;
        else if (beside_io(S))
            continue;
        else if (set == 2 || (k.half2() && !k.half1()))
            ++half2;
        else
            ++either;
    }
    // Half-2 elements cannot share with each other, while the others fill either side. With both
    // 10, half2 6 and either 3 the rest needs max(6, 5) = 6, so 16 in all; with either 9 it needs
    // max(6, 8) = 8, so 18.
    const int64_t least = both + std::max(half2, (half2 + either + 1) / 2);
    return static_cast<int32_t>(std::min<int64_t>(least, INT32_MAX));
}

void TFPGA_generic::locate(int32_t netindex, Tpos loc_pos, int32_t attrib, int32_t& error) {
    // The code is set ahead of each test, so an early return leaves the right one: 3 for an index
    // out of range, 4 for a line without a netline, 2 for a type word with no kind in either half.
    error = 3;
    if (netindex < 1 || netindex >= Newnet::component_end()) return;
    error = 4;
    if (Net->netline(netindex) == nullptr) return;
    error = 2;
    const KpeKinds k = Lib_fpga::kpe_kinds(KPE_type_val(netindex));
    if (!k.half1() && !k.half2()) return;
    // Only the halves the element uses are written, so a partner in the other half stays. They are
    // overwritten whatever they hold, and the element's former site is not cleared here.
    T2lint& site = KPEpos(loc_pos.x, loc_pos.y);
    if (k.half1()) site[0] = netindex;
    if (k.half2()) site[1] = netindex;
    error = 0;
    Lib_fpga::TKPE_Elem& r = rec(netindex);
    r.place_pos = loc_pos;
    r.pre_pos = {static_cast<double>(loc_pos.x), static_cast<double>(loc_pos.y)};
    r.place_attrib = attrib;
    if (attrib & keep_fixed) add_fix_list(fix_list, netindex);
}

// Returns 1 for half 1, 2 for half 2, 3 for the whole KPE and 0 for a special component.
// Define_KPE_layer calls it twice: mode 0 settles the types from each element alone, mode 1 then
// scores half-1 elements for a move to half 2 by looking at their neighbours. A score of 0 means
// no move.
int32_t TFPGA_generic::Place_type(int32_t netindex, int32_t mode, int32_t& score) {
    score = 0;
    Lib_fpga::TKPE_Elem& r = rec(netindex);
    // A stored 1 is not final: mode 1 has to score it and may still turn it into 3.
    if (r.place_type == 0 || r.place_type == 2 || r.place_type == 3) return r.place_type;
    if (r.special_comp != 0) return 0;

    const Caeconst::Tnetline& S = Newnet::netline_of(*Net, netindex);
    const KpeKinds k = Lib_fpga::kpe_kinds(KPE_type_val(netindex));
    int32_t placetype = 0;
    if (k.in8) placetype = 3;
    if (k.c1 >= 17 && k.c1 <= 19) placetype = 3;
    if (k.half1()) placetype |= 1;
    if (k.half2()) placetype |= 2;
    if (placetype == 0) placetype = 1;
    auto store = [&] {
        r.place_type = placetype;
        return placetype;
    };
    // A fixed element takes its type from its kinds alone; the fan-in and neighbour rules below do
    // not widen it to a whole KPE.
    if (r.place_attrib & keep_fixed) return store();

    if (r.FI_comb > (options._area ? 6 : 4)) placetype = 3;
    if (whole_kpe_c1(k.c1) || whole_kpe_c2(k.c2)) placetype = 3;
    if (_1_4_used(S) && _5_8_used(S)) placetype = 3;
    if (mode == 0 && (placetype == 1 || placetype == 3)) return store();
    if (placetype == 3 || k.half2()) return store();

    // The element uses half 1 only: how well would it sit in half 2 among its neighbours?
    const bool D_check = d_like(k.s1);
    // The centre is moved in from the die edge so that the ring of neighbours does not run over
    // it: x = 1 becomes 2, x = xsize becomes xsize - 1.
    Tpos mid = r.place_pos;
    if (mid.x == 1) mid.x = 2;
    if (mid.y == 1) mid.y = 2;
    if (mid.x == xsize) mid.x = xsize - 1;
    if (mid.y == ysize) mid.y = ysize - 1;
    static constexpr std::array<std::array<int32_t, 2>, 8> offsets{
        {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};
    int32_t FI_sum = r.FI_comb;
    int32_t D_check_sum = 0, fullmatch_sum = 0;
    int32_t cnt_free = 0, cnt1 = 0, cnt3 = 0;
    for (const auto& off : offsets) {
        const int32_t x = mid.x + off[0], y = mid.y + off[1];
        if (!check_on_die_core(x, y)) continue;
        const T2lint site = KPEpos(x, y);
        const int32_t a = site[0], b = site[1];
        int32_t type = -1;
        if (a > 0) {
            FI_sum += rec(a).FI_comb;
            type = b > 0 ? 3 : rec(a).place_type;
        }
        if (D_check) {
            // An empty site, or one whose inputs 9 to 11 agree with this element's, counts as a
            // match; a const0 at the neighbour agrees with anything.
            int32_t D_match = 1;
            if (a > 0) {
                const Caeconst::Tnetline& A = Newnet::netline_of(*Net, a);
                for (int32_t j = 9; j <= 11 && j <= A[0]; ++j) {
                    const int32_t v = A[static_cast<size_t>(j)];
                    if (v != Newnet::const0 && v != input_of(S, j)) {
                        D_match = 0;
                        break;
                    }
                }
            }
            D_check_sum += D_match;
        }
        if (KPE_match_layer1(netindex, a)) ++fullmatch_sum;
        if (type == -1) ++cnt_free;
        if (type == 1) ++cnt1;
        if (type == 3) ++cnt3;
    }
    bool place_2_possible = true;
    if (options._area) {
        if (FI_sum > 60) place_2_possible = false;
        score = 100 - FI_sum;
    } else {
        if (FI_sum > 45) place_2_possible = false;
        // Crowded surroundings lower the score and matching registers raise it. With a fan-in sum
        // of 30, five register matches and four half-1 neighbours it becomes 115 - 30 + 16 * 5 + 4
        // = 169.
        score = 115 - FI_sum;
    }
    if (D_check) {
        if (D_check_sum < 4) place_2_possible = false;
        score += 16 * D_check_sum;
    }
    score += cnt1;
    if (cnt3 == 8 || r.route != 0 || r.add_chn_c > 0) place_2_possible = false;
    if (!place_2_possible) score = 0;
    // With fewer than four neighbours that could share a KPE with it, the element gets a whole
    // KPE. An empty neighbour counts as a fit, one off the die does not.
    if (mode == 1 && fullmatch_sum < 4) placetype = 3;
    return store();
}

namespace {

// Two elements that both use half 1 in one KPE: before the final group swap
// their logic sits on inputs 1-4 (so neither may use 5-8), after it on 5-8
// (neither may use 1-4); registers need shareable kinds and the same controls.
bool half1_pair_fits(const Caeconst::Tnetline& A, const Caeconst::Tnetline& B, const KpeKinds& k1,
                     const KpeKinds& k2, bool before_swap) {
    if (k1.c1 > 0 && k2.c1 > 0) {
        const bool clash = before_swap ? TFPGA_generic::_5_8_used(A) || TFPGA_generic::_5_8_used(B)
                                       : TFPGA_generic::_1_4_used(A) || TFPGA_generic::_1_4_used(B);
        if (clash) return false;
    }
    if (k1.s1 > 0 && k2.s1 > 0) {
        if (k1.s1 == 31 || k2.s1 == 32) return true;
        if (!shareable_seq(k1.s1) || !shareable_seq(k2.s1)) return false;
        for (int32_t j = 9; j <= 11; ++j)
            if (input_of(A, j) != input_of(B, j)) return false;
    }
    return true;
}

}  // namespace

// Tests two half-1 elements as they stand after the group swap, both on inputs 5-8. Index 0 is an
// empty half and fits with anything.
bool TFPGA_generic::KPE_match_layer1(int32_t net1, int32_t net2) const {
    if (net1 == 0 || net2 == 0 || net1 == net2) return true;
    const KpeKinds k1 = Lib_fpga::kpe_kinds(KPE_type_val(net1));
    const KpeKinds k2 = Lib_fpga::kpe_kinds(KPE_type_val(net2));
    if (k1.in8 || k2.in8) return false;
    return half1_pair_fits(Newnet::netline_of(*Net, net1), Newnet::netline_of(*Net, net2), k1, k2, false);
}

bool TFPGA_generic::KPE_match_no_layer(int32_t net1, int32_t net2) const {
    if (net1 == 0 || net2 == 0 || net1 == net2) return true;
    const int32_t w1 = KPE_type_val(net1), w2 = KPE_type_val(net2);
    const KpeKinds k1 = Lib_fpga::kpe_kinds(w1);
    const KpeKinds k2 = Lib_fpga::kpe_kinds(w2);
    if (k1.in8 || k2.in8) return false;
    // These bits hold the half-2 kinds, as Move_placetype_1_2 shifts the low 12 bits up there. An
    // element that already uses half 2 is thus refused.
    if ((static_cast<uint32_t>(w1) | static_cast<uint32_t>(w2)) & 0x0FFF0000u) return false;
    return half1_pair_fits(Newnet::netline_of(*Net, net1), Newnet::netline_of(*Net, net2), k1, k2, true);
}

// The order of the arguments matters: net1 is the element for half 1, net2 the one for half 2.
// Swapping them tests other kinds and can give another answer.
bool TFPGA_generic::KPE_match(int32_t net1, int32_t net2) const {
    if (net1 == 0 || net2 == 0 || net1 == net2) return true;
    const KpeKinds k1 = Lib_fpga::kpe_kinds(KPE_type_val(net1));
    const KpeKinds k2 = Lib_fpga::kpe_kinds(KPE_type_val(net2));
    if (k1.in8 || k2.in8) return false;
    const Caeconst::Tnetline& A = Newnet::netline_of(*Net, net1);
    const Caeconst::Tnetline& B = Newnet::netline_of(*Net, net2);
    if (k1.c1 > 0 && k2.c2 > 0) {
        const bool a14 = _1_4_used(A), a58 = _5_8_used(A), b14 = _1_4_used(B), b58 = _5_8_used(B);
        // The two logics fit if one keeps to inputs 1-4 and the other to 5-8, either way round. A
        // on 5-8 with B on 1-4 passes, as the first bracket is false; both on 1-4 makes both
        // brackets true and fails.
        if ((a14 || b58) && (b14 || a58)) return false;
    }
    if (k1.s1 > 0 && k2.s2 > 0 && k1.s1 != 31 && k2.s2 != 32) {
        if (!shareable_seq(k1.s1) || !shareable_seq(k2.s2)) return false;
        for (int32_t k = 9; k <= 17 && k <= A[0] && k <= B[0]; ++k) {
            const bool compared = k <= 11 || k == 14 || k == 17;
            if (compared && A[static_cast<size_t>(k)] != B[static_cast<size_t>(k)]) return false;
        }
        const int32_t f1 = rec(net1).FF_init, f2 = rec(net2).FF_init;
        // FF_init values clash only if both have bit 0x10 set; an element without it goes with any
        // other.
        if ((f1 & 0x10) && (f2 & 0x10) && f1 != f2) return false;
    }
    if (k2.s2 > 0) {
        for (int32_t i = 1; i <= 8; ++i) {
            if (!connected(input_of(B, i))) continue;
            if (connected(input_of(A, i))) return false;
            break;
        }
    }
    return true;
}

// Sets type_in8 on elements that leave no room for a partner, which makes the three match tests
// above refuse them. With swap_enable, unflagged half-1 logic also has its input groups swapped.
void TFPGA_generic::Set_in8_comb(bool swap_enable) {
    const int32_t end = Newnet::component_end();
    for (int32_t e = 1; e < end; ++e) {
        Caeconst::Tnetline* S = Net->netline(e);
        if (S == nullptr || rec(e).special_comp != 0) continue;
        int32_t& w = (*S)[static_cast<size_t>((*S)[0]) + 2];
        if (!Lib_fpga::is_kpe_word(w)) continue;  // primitives of later steps keep their word
        const KpeKinds k = Lib_fpga::kpe_kinds(w);
        const bool c1 = k.c1 > 0, c2 = k.c2 > 0, s1 = k.s1 > 0, s2 = k.s2 > 0;
        if (c1 && c2) continue;
        // Logic in one half alone is flagged when it uses the other half's input group: 5-8 for
        // half 1, 1-4 for half 2. This reads the layout before the swap, so it must be decided
        // first.
        const bool set = (c1 && !c2 && !s2 && _5_8_used(*S)) || (c2 && !c1 && !s1 && _1_4_used(*S)) ||
                         (c1 && !c2 && s2) || whole_kpe_c1(k.c1);
        if (set) w = static_cast<int32_t>(static_cast<uint32_t>(w) | Lib_fpga::type_in8);
        if (swap_enable && !set && !k.in8 && c1 && !k.half2()) Swap_KPE_inputs(e);
    }
}

bool TFPGA_generic::check_n_in8_comb(int32_t netindex) const {
    if (netindex == 0) return false;
    return (static_cast<uint32_t>(KPE_type_val(netindex)) & Lib_fpga::type_in8) != 0;
}

// Gives the constant that inputs 1 to 8 share, or -1 if one is connected or they differ. Missing
// inputs read as 0, so a line with four inputs all at const1 gives -1.
void TFPGA_generic::all_comb_inputs(int32_t netindex, int32_t& value) const {
    value = -1;
    const Caeconst::Tnetline& S = Newnet::netline_of(*Net, netindex);
    const int32_t first = input_of(S, 1);
    if (connected(first)) return;
    for (int32_t k = 2; k <= 8; ++k)
        if (input_of(S, k) != first) return;
    value = first;
}

int32_t TFPGA_generic::KPEinput_4group(int32_t netindex) const {
    const Lib_fpga::TKPE_Elem& r = rec(netindex);
    if ((r.place_attrib & 0x100) && r.p_majo_plane.size() > 1) {
        // planes p, p + 4 and p + 8 belong to group position p: a buffer
        // whose sinks mostly take planes 9..12 still names a position 1..4
        // (the edge feed's plane and the intake's input 4 + g rely on it)
        const int32_t v = r.p_majo_plane[1];
        // Plane 11 gives (11 - 1) % 4 + 1 = 3. Values below 1 are passed on as they are.
        return v >= 1 ? (v - 1) % 4 + 1 : v;
    }
    return KPEinput_4group_pos(r.place_pos.x, r.place_pos.y);
}

void TFPGA_generic::show_place(const T_box& box) const {
    if (!options._debug) return;
    // When nl is set, its placement is drawn in place of this object's own, while the element
    // records still come from here.
    const T2arr_2lint& grid = nl.get() ? nl.get()->KPEpos : KPEpos;
    std::string head = "x:" + Strings_::fstr(box.low.x);
    head.append(static_cast<size_t>(std::max(box.high.y - box.low.y + 1, 0)), ' ');
    Console::writeln(head + "x:" + Strings_::fstr(box.high.x));
    auto fixed = [&](int32_t e) { return e > 0 && (rec(e).place_attrib & keep_fixed) != 0; };
    for (int32_t y = box.high.y; y >= box.low.y; --y) {
        std::string row = Strings_::frstr(y, 4) + "..";
        for (int32_t x = box.low.x; x <= box.high.x; ++x) {
            const T2lint site = grid.contains(x, y) ? grid(x, y) : T2lint{};
            const int32_t a = site[0], b = site[1];
            char c = 'F';
            // The first test that holds picks the letter. Blocked sites must come first, since
            // their values are no element index for rec. F remains for a site with a fixed element
            // to which no other letter applies.
            if (a >= no_site || b >= no_site) c = 'd';
            else if (a == 0 && b == 0) c = ' ';
            else if ((a > 0 && rec(a).add_chn_c > 0) || (b > 0 && rec(b).add_chn_c > 0)) c = 'A';
            else if (!fixed(a) && !fixed(b)) c = 'X';
            else if (a > 0 && rec(a).mult_pos.x >= 1) c = 'M';
            row += c;
        }
        Console::writeln(row);
    }
}

}  // namespace Fpga_generic
