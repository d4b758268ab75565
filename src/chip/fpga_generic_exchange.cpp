// Moving elements between sites: the exchange of the occupants of two sites
// with its fixed-element checks, and the repair of registers that share a
// cell but may not (different kinds or controls).
#include <string>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/newnet.h"

namespace Fpga_generic {

namespace {

// A missing input reads as 0, so lines too short to have control inputs compare as equal there.
int32_t input_of(const Caeconst::Tnetline& S, int32_t k) {
    return k >= 1 && k <= S[0] && static_cast<size_t>(k) < S.size() ? S[static_cast<size_t>(k)] : 0;
}

// Register kinds whose controls must agree when two of them share a cell.
bool controlled_seq(int32_t s) { return s == 1 || (s >= 3 && s <= 6); }

}  // namespace

// Swaps the occupants of two sites in the layers chosen by exch: bit 1 is the first slot, bit 2
// the second. It does not test for fixed elements, so callers run the checks first. An element
// that fills both slots needs exch 3, or its two halves end up on different sites.
void TFPGA_generic::Exchange_KPE_Pos(Tpos pos_a, Tpos pos_b, int32_t exch, bool quiet) {
    if (pos_a == pos_b) return;
    if (!quiet) Console::writeln();
    T2lint& a = KPEpos(pos_a.x, pos_a.y);
    T2lint& b = KPEpos(pos_b.x, pos_b.y);
    // Copies are needed because the first do_change already overwrites a site that the second
    // still has to read.
    const T2lint was_a = a, was_b = b;
    if (!quiet)
        Console::write("x" + Strings_::fstr(pos_a.x) + "y" + Strings_::fstr(pos_a.y) + " <-> x" +
                       Strings_::fstr(pos_b.x) + "y" + Strings_::fstr(pos_b.y) + "   ");
    auto do_change = [&](int32_t netindex, size_t slot, Tpos pos) {
        // 0 is an empty slot and values from no_site on are not elements; neither has a record to
        // update, but the slot value still moves.
        if (netindex != 0 && netindex < no_site) {
            Lib_fpga::TKPE_Elem& r = rec(netindex);
            r.place_pos = pos;
            // Only what moves from pos_a to pos_b gets this mark; the element coming back does
            // not.
            if (pos == pos_b) r.place_attrib |= 0x40;
        }
        KPEpos(pos.x, pos.y)[slot] = netindex;
    };
    for (size_t slot = 0; slot < 2; ++slot) {
        const int32_t bit = slot == 0 ? 1 : 2;
        if (exch & bit) {
            do_change(was_a[slot], slot, pos_b);
            do_change(was_b[slot], slot, pos_a);
            if (!quiet)
                Console::write(Strings_::rstr(slot == 0 ? "1: " : "2: ", 5) + Strings_::frstr(was_a[slot], 7) +
                               Strings_::frstr(was_b[slot], 7));
        } else if (!quiet) {
            Console::write(std::string(15, ' '));
        }
    }
}

// Drops a layer from exch when either of its two occupants is fixed, leaving the other layer as
// requested: 3 with a fixed first-layer element becomes 2. Slots from no_site on count as fixed.
void TFPGA_generic::Exchange_KPE_check_fixed(Tpos pos_a, Tpos pos_b, int32_t& exch) const {
    const T2lint a = KPEpos(pos_a.x, pos_a.y), b = KPEpos(pos_b.x, pos_b.y);
    auto fixed = [&](int32_t e) { return e > 0 && (e >= no_site || (rec(e).place_attrib & 3) != 0); };
    if ((exch & 1) && (fixed(a[0]) || fixed(b[0]))) exch &= ~1;
    if ((exch & 2) && (fixed(a[1]) || fixed(b[1]))) exch &= ~2;
}

void TFPGA_generic::Exchange_KPE_check_in8_fixed(Tpos pos_a, Tpos pos_b, int32_t& exch) const {
    const T2lint a = KPEpos(pos_a.x, pos_a.y), b = KPEpos(pos_b.x, pos_b.y);
    // Swapping either single layer creates the same two new pairs, a[0] with b[1] and b[0] with
    // a[1]. If one of them does not match, both layers must move together so that the old pairs
    // stay intact.
    if (exch != 3 && (!KPE_match(a[0], b[1]) || !KPE_match(b[0], a[1]))) exch = 3;
    const int32_t needed_exch = exch;
    Exchange_KPE_check_fixed(pos_a, pos_b, exch);
    // All or nothing: carrying out just the layer that remains could create the very pair rejected
    // above.
    if (exch != needed_exch) exch = 0;
}

// Scans the die for sites whose two registers may not share a cell, and swaps one layer with the
// nearest suitable site along a spiral. With mode 2 the partner must lie in the same input group
// of four.
void TFPGA_generic::Correct_double_seq(int32_t mode) {
    auto s1_of = [&](int32_t e) { return Lib_fpga::kpe_kinds(KPE_type_val(e)).s1; };
    auto s2_of = [&](int32_t e) { return Lib_fpga::kpe_kinds(KPE_type_val(e)).s2; };
    auto same_controls = [&](int32_t net1, int32_t net2) {
        const Caeconst::Tnetline& A = Newnet::netline_of(*Net, net1);
        const Caeconst::Tnetline& B = Newnet::netline_of(*Net, net2);
        // Inputs 9 to 11 are the controls that both registers must have in common.
        for (int32_t k = 9; k <= 11; ++k)
            if (input_of(A, k) != input_of(B, k)) return false;
        return true;
    };
    // net1 in layer 1, net2 in layer 2 of one site
    auto seq_match = [&](int32_t net1, int32_t net2) {
        // An empty slot cannot conflict, and equal numbers mean one element filling both layers.
        if (net1 == 0 || net2 == 0 || net1 == net2) return true;
        const int32_t seq1 = s1_of(net1), seq2 = s2_of(net2);
        if (seq1 == 0 || seq2 == 0 || !controlled_seq(seq1) || !controlled_seq(seq2)) return true;
        if (seq1 != seq2) return false;
        return same_controls(net1, net2);
    };
    auto seq_exch_match = [&](int32_t net1, int32_t net2) {
        if (net1 == 0 || net2 == 0 || net1 == net2) return true;
        if (!KPE_match(net1, net2)) return false;
        const int32_t seq1 = s1_of(net1), seq2 = s2_of(net2);
        if (seq1 == 0 || seq2 == 0) return true;
        // Stricter than seq_match: a new pair of two registers needs controlled kinds on both
        // sides. Kind 1 beside kind 2 is tolerated where it already stands, but is not created by
        // a swap.
        if (!controlled_seq(seq1) || !controlled_seq(seq2) || seq1 != seq2) return false;
        return same_controls(net1, net2);
    };
    auto fixed = [&](int32_t e) { return e > 0 && (rec(e).place_attrib & 3) != 0; };

    // Every swap leaves both sites acceptable to seq_match, so the number of bad sites falls each
    // time and the loop ends. The last pass finds nothing to do.
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (int32_t x = 1; x <= xsize; ++x) {
            for (int32_t y = 1; y <= ysize; ++y) {
                const Tpos pos{x, y};
                const T2lint here = KPEpos(x, y);
                const int32_t a1 = here[0], a2 = here[1];
                if (a1 >= no_site || a2 >= no_site || seq_match(a1, a2)) continue;
                int32_t ox = 0, oy = 0, dx = 1, dy = 0, ring = 0;
                bool done = false;
                // rings 1 to 20, then the first offset of ring 21
                for (int32_t tries = 0; tries < 1681 && !done; ++tries) {
                    next_spiral(ox, oy, dx, dy, ring);
                    const Tpos new_pos{x + ox, y + oy};
                    if (mode == 2 && KPEinput_4group_pos(new_pos.x, new_pos.y) != KPEinput_4group_pos(x, y))
                        continue;
                    if (!check_on_die_core(new_pos.x, new_pos.y)) continue;
                    const T2lint there = KPEpos(new_pos.x, new_pos.y);
                    const int32_t b1 = there[0], b2 = there[1];
                    // One element fills both layers there, and taking a single layer would split
                    // it. The second condition lets an empty site through.
                    if (b1 == b2 && b1 >= 1) continue;
                    if (!seq_exch_match(a1, b2) || !seq_exch_match(b1, a2)) continue;
                    // Layer 1 is swapped unless an occupant of it is fixed, then layer 2. The
                    // resulting pairs are the same either way, so the match test above covers
                    // both.
                    if (fixed(a1) || fixed(b1)) {
                        if (fixed(a2) || fixed(b2)) continue;
                        Exchange_KPE_Pos(pos, new_pos, 2, true);
                    } else {
                        Exchange_KPE_Pos(pos, new_pos, 1, true);
                    }
                    done = true;
                }
                // No partner within reach: the placement cannot be made legal, and the program
                // stops with code 3.
                if (!done) {
                    Console::writeln("FATAL ERROR: Set/Res Latches/FFs cannot be matched");
                    Caeconst::halt_procedure(3);
                }
                exchanged = true;
            }
        }
    }
}

}  // namespace Fpga_generic
