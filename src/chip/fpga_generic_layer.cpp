// Layer assignment: which half-1-only elements move to half 2 so that two
// elements share one KPE, and the input group each element's logic uses.
#include <array>

#include "chip/fpga_generic.h"
#include "common/sort_generic.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace Fpga_generic {

namespace {

constexpr std::array<std::array<int32_t, 2>, 9> neighbour_offs{
    {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};

Tpos neigbor_pos(Tpos p, int32_t offs) {
    const auto& o = neighbour_offs[static_cast<size_t>(offs)];
    return {p.x + o[0], p.y + o[1]};
}

// Registers and latches that pass their data through a half's AND.
bool lone_register(int32_t s) { return s == 1 || s == 3 || s == 4 || s == 5 || s == 6; }

// Position of the candidate record of netindex in the list sorted by line; 0 when none.
int32_t Search_net(const T_1to2_arr& by_net, int32_t netindex) {
    const int32_t count = by_net[0].netindex;
    if (count < 1) return 0;
    T_1to2_rec key;
    key.netindex = netindex;
    const int32_t p = Sort_generic::OnSorted(by_net, key, 1, count, sort_1to2_cmp_net);
    return by_net[static_cast<size_t>(p)].netindex == netindex ? p : 0;
}

}  // namespace

void TFPGA_generic::Define_KPE_layer() {
    const int32_t end = Newnet::component_end();
    auto logic = [&](int32_t e) {
        return Net->netline(e) != nullptr && Lib_fpga::is_kpe_word(KPE_type_val(e));
    };
    int32_t place_1to2_max = 0, place_1_max = 0, score = 0;
    for (int32_t e = 1; e < end; ++e) {
        if (!logic(e)) continue;
        const int32_t t = Place_type(e, 0, score);
        if (t == 1) {
            ++place_1to2_max;
            ++place_1_max;
        } else if (t == 2) {
            --place_1to2_max;
        }
    }

    T_1to2_arr by_score(static_cast<size_t>(place_1_max) + 1);
    int32_t count = 0;
    for (int32_t e = 1; e < end; ++e) {
        if (!logic(e)) continue;
        Lib_fpga::TKPE_Elem& r = KPE_array[static_cast<size_t>(e)];
        const int32_t prev = r.place_type;
        const int32_t t = Place_type(e, 1, score);
        if (t == 3 && prev != 3) {
            Caeconst::Tnetline& S = Newnet::netline_of(*Net, e);
            int32_t& w = S[static_cast<size_t>(S[0]) + 2];
            w = static_cast<int32_t>(static_cast<uint32_t>(w) | Lib_fpga::type_in8);
            --place_1to2_max;
        }
        if (score > 0 && t == 1 && (r.place_attrib & 3) == 0 && count < place_1_max) {
            ++count;
            by_score[static_cast<size_t>(count)] = {0, e, score};
        }
    }
    by_score[0].netindex = count;
    if (count > 1) Sort_generic::QuickSort(by_score, 1, count, sort_1to2_cmp_score);
    for (int32_t i = 1; i <= count; ++i) by_score[static_cast<size_t>(i)].idx = i;
    T_1to2_arr by_net = by_score;
    if (count > 1) Sort_generic::QuickSort(by_net, 1, count, sort_1to2_cmp_net);

    // Takes one matching half-1 neighbour as the partner of a moved element.
    auto Check_neigbors = [&](int32_t netindex) {
        const Tpos p = KPE_array[static_cast<size_t>(netindex)].place_pos;
        for (int32_t k = 1; k <= 8; ++k) {
            const Tpos n = neigbor_pos(p, k);
            if (n.x < 1 || n.y < 1 || n.x > xsize || n.y > ysize) continue;
            const int32_t on1 = KPEpos(n.x, n.y)[0];
            if (on1 <= 0 || on1 >= no_site) continue;
            if (KPE_array[static_cast<size_t>(on1)].place_type != 1 || !KPE_match_layer1(netindex, on1)) continue;
            const int32_t q = Search_net(by_net, on1);
            if (q <= 0) continue;
            by_score[static_cast<size_t>(by_net[static_cast<size_t>(q)].idx)].idx = -1;
            return;
        }
    };

    int32_t moved = 0;
    for (int32_t i = 1; i <= count; ++i) {
        const T_1to2_rec& c = by_score[static_cast<size_t>(i)];
        if (c.idx > 0 && i % 2 == 1) {
            KPE_array[static_cast<size_t>(c.netindex)].place_type = 2;
            ++moved;
            Check_neigbors(c.netindex);
        }
        if (moved >= place_1to2_max / 2) break;
    }

    for (int32_t e = 1; e < end; ++e) {
        if (!logic(e)) continue;
        const int32_t placetype = KPE_array[static_cast<size_t>(e)].place_type;
        const bool move = placetype == 2 && (static_cast<uint32_t>(KPE_type_val(e)) & 0xFFFu) != 0;
        if (move) Move_placetype_1_2(e);
        Caeconst::Tnetline& S = Newnet::netline_of(*Net, e);
        const Lib_fpga::KpeKinds k = Lib_fpga::kpe_kinds(KPE_type_val(e));
        // Logic on constants alone counts as on inputs 5-8, where half-1 logic
        // stands: it goes to inputs 1-4 with the move, or half 2 reads other constants.
        const bool constants_only = move && !_1_4_used(S) && !_5_8_used(S);
        if ((placetype == 1 && _1_4_used(S)) || (placetype == 2 && (_5_8_used(S) || constants_only)))
            Swap_KPE_inputs(e);

        Caeconst::Tnetline& T = Newnet::netline_of(*Net, e);
        int32_t& w = T[static_cast<size_t>(T[0]) + 2];
        // Both halves of a pair of lone registers pass their data through an
        // AND: the half-2 register reads its own half's logic, not half 1's.
        uint32_t add = 0;
        if (k.c1 == 0 && lone_register(k.s1)) add |= 0x2u;
        if (k.c1 == 0 && k.c2 == 0 && lone_register(k.s2)) add |= 0x20000u;
        if (add == 0) continue;
        w = static_cast<int32_t>(static_cast<uint32_t>(w) | add);
        for (int32_t j = 1; j <= 8 && j <= T[0]; ++j)
            if (T[static_cast<size_t>(j)] == 0) T[static_cast<size_t>(j)] = Newnet::const1;
    }
}

void TFPGA_generic::Move_placetype_1_2(int32_t netindex) {
    Newnet::Add_output(*Net, netindex, 2);
    Reduce::Move_Output(*Net, netindex, 1, netindex, 2);
    Lib_fpga::TKPE_Elem& r = KPE_array[static_cast<size_t>(netindex)];
    if (options._crossref && r.p_out_crossref && r.p_out_crossref->size() > 2) {
        (*r.p_out_crossref)[2] = (*r.p_out_crossref)[1];
        (*r.p_out_crossref)[1].net[0] = 0;
    }
    r.inv_LUT_out <<= 1;
    // every output group carries the word; they stay equal
    Caeconst::Tnetline& S = Newnet::netline_of(*Net, netindex);
    const auto t = static_cast<uint32_t>(S[static_cast<size_t>(S[0]) + 2]);
    const auto moved = static_cast<int32_t>((t & 0xFFFFF000u) | ((t & 0xFFFu) << 16));
    for (size_t i = static_cast<size_t>(S[0]) + 1; i + 1 < S.size();) {
        S[i + 1] = moved;
        i += 2;
        while (i < S.size() && S[i] != -2 && S[i] != -4) ++i;
        if (i >= S.size() || S[i] == -4) break;
        ++i;
    }
    Calc_FO_FI_net(netindex);
}

}  // namespace Fpga_generic
