// Multipliers as parallelogram arrays of KPEs: the operands are trimmed to
// their two's-complement width, the array elements are created with their
// fixed type words and route members, wired along their X and Y chains, and
// take the operand inputs and the product outputs of the multiplier, whose
// line then goes. The array is recorded in nl->mults (layout in fpga_map.h).
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/fpga_utils.h"
#include "common/fpga_utils_nametab.h"
#include "common/strings_.h"
#include "map/fpga_map.h"
#include "map/fpga_map_internal.h"
#include "map/fpga_map_ram.h"
#include "netlist/_lib_fpga.h"
#include "netlist/_lib_generic.h"
#include "netlist/netline_edit.h"
#include "netlist/netprint.h"
#include "netlist/newnet.h"
#include "reduce/reduce.h"

namespace Fpga_map {

namespace {

using Caeconst::Tnetline;
using Caeconst::Tnetmain;
using detail::const0;
using detail::const1;

// Replaces multiplier lines by arrays of KPE lines. The helpers find the multiplier's pins by
// name, measure how many operand bits matter, and give the type word, route members and zeroed
// inputs for a position. map_mult first reserves lines for all arrays, then handles one multiplier
// at a time: trim, create elements, wire them, attach operands and products, record the array, and
// delete the multiplier. That order matters, because the wiring looks elements up in the record
// and the operands and products are taken from the multiplier's own line.
uint64_t bits(std::initializer_list<int> members) {
    uint64_t r = 0;
    // The shift must be done in 64 bits, since members go up to 54.
    for (int b : members) r |= uint64_t{1} << b;
    return r;
}

// What an array element at row r, position c is (a positions, b rows).
struct ElementKind {
    // Aggregate order matters: the tables below fill word, route and zero_inputs by position.
    uint32_t word = 0;
    uint64_t route = 0;
    std::vector<int32_t> zero_inputs;
};

// Row 1 is decided first, then the fixed positions 1 to 4, then the last two positions, then the
// interior. The caller's a is at least 7, so a - 1 is at least 6 and the edge cases cannot collide
// with position 5. Even and odd rows differ in positions 2 to 4, and row 2 has extra inputs forced
// to 0.
ElementKind element_kind(int32_t r, int32_t c, int32_t a, int32_t b) {
    const bool even = r % 2 == 0;
    if (r == 1) {
        if (c == 5) return {0xC0020000u, 0, {1}};
        return {0xC0021002u, bits({45, 46, 48, 51}), {}};
    }
    switch (c) {
        case 1: return {0xC0020002u, bits({49, 52}), {}};
        case 2:
            return {even ? 0xE0003002u : 0xE0003001u, bits({33, 34, 36, 38, 45, 50}),
                    r == 2 ? std::vector<int32_t>{1} : std::vector<int32_t>{}};
        case 3: {
            uint64_t route = bits({3, 4, 32, 33, 34, 36, 37, 38, 42, 45, 47, 48, 49, 52});
            // Row 2 has row 1 above it, which sends nothing down the chain, and its element goes
            // without member 33.
            if (r == 2) route &= ~bits({33});
            return {even ? 0xC0004012u : 0xC0004013u, route, r == 2 ? std::vector<int32_t>{3, 4} : std::vector<int32_t>{}};
        }
        case 4:
            if (even) return {0xC0021002u, bits({3, 4, 5, 6, 32, 36, 37, 38, 42, 45, 47, 48, 49, 50, 52, 53}), {5}};
            return {0xC0024002u, bits({3, 4, 5, 6, 32, 36, 37, 38, 42, 45, 47, 48, 50, 52, 53}), {5}};
        default: break;
    }
    if (c == a) return {0xE0011000u, bits({5, 6, 32, 42, 46, 48, 51, 52, 53}), {}};
    if (c == a - 1) return {0xC0110011u, bits({4, 32, 33, 34, 35, 52, 54}), {}};
    uint64_t route = bits({32, 33, 34, 35});
    // Position 5 and the bottom row are where the product bits leave the array; both get two more
    // route members than the interior.
    if (c == 5 || r == b) route |= bits({4, 6});
    return {0xC0110011u, route, {}};
}

// Constant 1 ties the free inputs of AND and of the multiplier kinds.
int32_t tie_of(uint32_t word) {
    // Takes a whole type word, unlike the shared helper of the same name, and keeps its low six
    // bits: 0xC0110011 gives 0x11.
    const uint32_t c1 = word & 0x3F;
    return c1 == Lib_fpga::kc_AND || c1 == Lib_fpga::kc_MULT || c1 == Lib_fpga::kc_MULTFa || c1 == Lib_fpga::kc_MULTFb
               ? const1
               : const0;
}

int32_t first_repl_row_containing(const std::string& part) { return Reduce::Search_Repl_part(part); }

// Pass part in lower case, because the library names are lowered before the comparison. Rows count
// from 1, so 0 means not found.
int32_t first_generic_containing(const std::string& part) {
    const auto& lib = Lib_generic::l_generic;
    for (int32_t r = 1; r <= lib.Name_cnt; ++r)
        if (Strings_::lower(lib.NameTab[static_cast<size_t>(r)][0].Name).find(part) != std::string::npos) return r;
    return 0;
}

// Gives the pin number of an exact name, counting from 1 with outputs after the inputs. The first
// empty name ends the list; 0 means the pin is absent.
int32_t name_idx(const Libconst::TNameTabEntry& entry, const std::string& name) {
    for (size_t k = 1; k <= 1000 && k < entry.P.size(); ++k) {
        if (entry.P[k].empty()) return 0;
        if (entry.P[k] == name) return static_cast<int32_t>(k);
    }
    return 0;
}

// The operand's first pin carries its highest index, so a name ending in [17] gives a width of 18.
int32_t declared_width(const Libconst::TNameTabEntry& entry, int32_t first) {
    int32_t p = 1;
    return Strings_::get_value_str(entry.pin(static_cast<size_t>(first)), p) + 1;
}

// Width of the operand from input first on once its repeated top bits go
// (down to two bits).
int32_t trimmed_width(const Tnetline& S, const Libconst::TNameTabEntry& entry, int32_t first) {
    int32_t size = declared_width(entry, first);
    const int32_t v = detail::input(S, first);
    // Stops with one copy of the repeated bit left, to keep the sign. With 18 declared bits and
    // the first 11 inputs equal, ten are dropped and 8 remain. The size limit also keeps the scan
    // from running into the pins of the next operand.
    for (int32_t i = first; detail::input(S, i + 1) == v && size >= 3; ++i) --size;
    return size;
}

}  // namespace

void TFPGA_map::map_mult() {
    Fpga_generic::TFPGA_generic& m = *nl;
    Tnetmain& net = *m.Net;
    const int32_t kind = first_repl_row_containing("mult");
    if (kind == 0) return;
    Libconst::TNameTabEntry entry;
    const int32_t cell = first_generic_containing("mult");
    if (cell == 0) return;
    Fpga_utils::Gen_NameTabEntry(cell, Lib_generic::l_generic, 0, entry);
    const int32_t inp = entry.Inp;
    const int32_t a_first = 1;
    int32_t b_first = 0;
    for (int32_t i = 1; i <= inp && b_first == 0; ++i)
        if (entry.pin(static_cast<size_t>(i)).find('B') != std::string::npos) b_first = i;
    const int32_t A0 = name_idx(entry, "A[0]");
    const int32_t B0 = name_idx(entry, "B[0]");
    // Output number of product bit 0, since output pins follow the inputs in the entry. Bits are
    // listed from the top down, so this is also the number of product outputs.
    const int32_t nP = name_idx(entry, "P[0]") - inp;
    if (b_first == 0 || A0 == 0 || B0 == 0 || nP <= 0) return;

    // The array elements of all multipliers get their lines in one opening
    // (each opening renumbers the signal lines); rounded to the steps of 100
    // the line search opens, so the numbering stays as line by line.
    {
        // Counts the elements exactly as the creation loop makes them: a * b less the four missing
        // positions of row 1. An 8 by 8 bit multiplier has a = 10 and b = 6, hence 56 lines. Both
        // places must change together.
        int64_t need = 0;
        for (int32_t r = 1; r < Newnet::component_end(); ++r) {
            const Tnetline* M = net.netline(r);
            if (M == nullptr || primitive_row_of(*M) != kind) continue;
            const int64_t a = (trimmed_width(*M, entry, a_first) + 1) / 2 + 6;
            const int64_t b = (trimmed_width(*M, entry, b_first) + 1) / 2 + 2;
            need += a * b - 4;
        }
        int32_t k = Newnet::component_end() - 1;
        while (k > 1 && net.netline(k) == nullptr) --k;
        // Counts the empty lines after the last used one; holes further down are ignored.
        const int64_t top_free = Newnet::component_end() - 1 - k;
        if (need > top_free) {
            // Rounds up to whole hundreds: 56 missing lines open 100.
            const int64_t open = (need - top_free + 99) / 100 * 100;
            Caeconst::check_line_limit(static_cast<int64_t>(Newnet::state.endnetindex) + open);
            Reduce::insert_blank_netline(net, static_cast<int32_t>(open));
        }
    }

    for (int32_t r = 1; r < Newnet::component_end(); ++r) {
        const Tnetline* M = net.netline(r);
        if (M == nullptr || primitive_row_of(*M) != kind) continue;

        // Entry 0 is no multiplier; its netindex holds the number of records, which sit at 1 and
        // up.
        m.mults[0].netindex += 1;
        m.mults.resize(static_cast<size_t>(m.mults[0].netindex) + 1);
        // Taken after the resize, which may move the records, and valid until the next multiplier
        // resizes again.
        Fpga_generic::Tmult_rec& rec = m.mults.back();
        rec = {};
        rec.netindex = r;
        rec.placed = false;
        m.KPE_array[static_cast<size_t>(r)].area = 0;
        m.KPE_array[static_cast<size_t>(r)].special_comp = Lib_fpga::sc_mult;

        // widths: repeated top bits go, down to two bits
        const auto trim = [&](int32_t first, int32_t& size) {
            size = trimmed_width(Newnet::netline_of(net, r), entry, first);
            Tnetline& S = Newnet::netline_of(net, r);
            // Removes the dropped copies from the top end. The remaining pins keep their numbers,
            // so bit k can still be found at the pin of bit 0 minus k.
            for (int32_t i = first; i < first + declared_width(entry, first) - size; ++i) Reduce::Delete_input_ref(net, S, i);
        };
        trim(a_first, rec.a_size);
        trim(b_first, rec.b_size);
        rec.a_KPE_size = (rec.a_size + 1) / 2 + 6;
        rec.b_KPE_size = (rec.b_size + 1) / 2 + 2;
        const int32_t a = rec.a_KPE_size, b = rec.b_KPE_size;
        // Indexed by column, then row. Column 0 and row 0 are headers: [0][0] holds the column
        // count and [j][0] the column number. A zero elsewhere means no element there.
        rec.mult_KPEs.assign(static_cast<size_t>(a + b), std::vector<int32_t>(static_cast<size_t>(b) + 2, 0));
        rec.mult_KPEs[0][0] = a + b - 1;
        for (int32_t j = 1; j <= a + b - 1; ++j) rec.mult_KPEs[static_cast<size_t>(j)][0] = j;

        // the elements, row by row
        auto E = [&](int32_t j, int32_t row) -> int32_t& {
            return rec.mult_KPEs[static_cast<size_t>(j)][static_cast<size_t>(row)];
        };
        for (int32_t row = 1; row <= b; ++row) {
            for (int32_t c = 1; c <= a; ++c) {
                if (row == 1 && c < 5) continue;
                const ElementKind k = element_kind(row, c, a, b);
                // row 1 position 5 ties like the AND/AND elements of its row
                const int32_t tie = row == 1 ? const1 : tie_of(k.word);
                int32_t last = 0;
                const int32_t e = m.Insert_netline(static_cast<int32_t>(k.word), Newnet::component_end() - 1, tie, 0, 19, last, 8);
                auto& el = m.KPE_array[static_cast<size_t>(e)];
                el.special_comp = Lib_fpga::sc_logic;
                el.mult_pos = {row, c};
                m.Calc_FO_FI_net(e);
                // Each row is shifted one column to the right of the one above, which gives the
                // parallelogram: position c of row r lies in column c + r - 1.
                E(c + row - 1, row) = e;
                Tnetline& S = Newnet::netline_of(net, e);
                // Must follow the insertion, as it overrides the tie value just given to these
                // inputs.
                for (int32_t i : k.zero_inputs) S[static_cast<size_t>(i)] = const0;
                el.route |= k.route;
            }
        }

        // wiring along the X and Y chains and the A operand inside the array
        const auto set_input = [&](int32_t e, int32_t i, int32_t ref) {
            // Writes the sink's side of a connection and nothing at the driver; add_sink enters
            // the matching fan-out at the driver. The conditions below must therefore agree in
            // pairs.
            Newnet::netline_of(net, e)[static_cast<size_t>(i)] = ref;
        };
        const auto add_sink = [&](int32_t driver, int32_t out, int32_t sink, int32_t i) {
            Newnet::Insert_output(net, driver, sink * 512 + i, out);
        };
        const auto R1 = [&](int32_t p) { return E(p, 1); };
        for (int32_t row = 1; row <= b; ++row) {
            for (int32_t c = 1; c <= a; ++c) {
                if (row == 1 && c <= 5) continue;
                const int32_t j = c + row - 1;
                const int32_t e = E(j, row);
                if (row >= 3 && c < a) {
                    // The same column one row up is position c + 1 there, so the last position has
                    // nothing above it.
                    const int32_t up = E(j, row - 1);
                    if (c == 2 || c == 3 || c >= 5) set_input(e, 12, up * 512 + 3);
                    if (c >= 5) set_input(e, 15, up * 512 + 6);
                }
                if (row >= 2 && c >= 2) {
                    const int32_t left = E(j - 1, row);
                    set_input(e, 13, left * 512 + 4);
                    set_input(e, 16, left * 512 + 7);
                    if (c >= 3) set_input(e, 14, left * 512 + 5);
                    if (c >= 5) set_input(e, 17, left * 512 + 8);
                }
                // row 1 feeds row 2 only through the operand, not along X
                if (row >= 2 && row < b) {
                    const int32_t down = E(j, row + 1);
                    // Mirrors the upward inputs seen from the driver: the element below is
                    // position c - 1, so 3, 4 and 6 up here match 2, 3 and 5 up there.
                    if (c == 3 || c == 4 || c >= 6) add_sink(e, 3, down, 12);
                    if (c >= 6) add_sink(e, 6, down, 15);
                }
                if (row >= 2 && c < a) {
                    const int32_t right = E(j + 1, row);
                    add_sink(e, 4, right, 13);
                    add_sink(e, 7, right, 16);
                    // Position c feeds c + 1, so these limits are one lower than those of inputs
                    // 14 and 17 above.
                    if (c >= 2) add_sink(e, 5, right, 14);
                    if (c >= 4) add_sink(e, 8, right, 17);
                }
                if (row >= 2 && c >= 5 && c < a) {
                    // Odd rows from 3 on take the A operand inverted, even rows take it as it is.
                    const uint32_t inv = row % 2 == 1 && row >= 3 ? Fpga_utils::inv_bit : 0;
                    const auto ref = [&](int32_t line, int32_t out) {
                        return static_cast<int32_t>(static_cast<uint32_t>(line * 512 + out) ^ inv);
                    };
                    // The A operand reaches the inner rows through the outputs of row 1, from the
                    // element at c + 1 and, for input 8, from the one at c. Positions 5 to a - 1
                    // keep both within the existing part of row 1.
                    Reduce::Insert_Pinref_net(net, e, 5, ref(R1(c + 1), 1));
                    Reduce::Insert_Pinref_net(net, e, 1, ref(R1(c + 1), 2));
                    Reduce::Insert_Pinref_net(net, e, 8, ref(R1(c), 2));
                }
            }
        }

        // operands onto the edge: bit k of an operand is input first0 - k;
        // bits beyond the width repeat the top bit
        const auto operand = [&](int32_t bit0, int32_t size, int32_t k, int32_t e, int32_t i) {
            Tnetline& S = Newnet::netline_of(net, r);
            if (k < size) {
                const int32_t src = bit0 - k;
                Tnetline& T = Newnet::netline_of(net, e);
                // The reference is copied first, then the driver's fan-out entry is moved from the
                // multiplier's pin to the element's.
                T[static_cast<size_t>(i)] = detail::input(S, src);
                Reduce::Change_Pinref(net, S, src, T, i);
            } else {
                // Sign extension. For 8 bits k runs from 0 to 9, so bits 8 and 9 are added as
                // further sinks of bit 7.
                Reduce::Insert_Pinref_net(net, e, i, detail::input(S, bit0 - size + 1));
            }
        };
        for (int32_t c = 6; c <= a; ++c) {
            operand(A0, rec.a_size, 2 * (c - 6), R1(c), 5);
            operand(A0, rec.a_size, 2 * (c - 6) + 1, R1(c), 1);
        }
        for (int32_t row = 2; row <= b; ++row) {
            // Column equal to row means position 1, so B enters at the left end of each row from 2
            // on, two bits per row.
            operand(B0, rec.b_size, 2 * (row - 2), E(row, row), 5);
            operand(B0, rec.b_size, 2 * (row - 2) + 1, E(row, row), 1);
        }

        // products: bit k on column k div 2 + 6; higher bits join the top one
        int32_t target = 0, target_out = 0;
        // Runs from bit 0 upwards, so that bits beyond the combined width find the target of the
        // last valid bit still set.
        for (int32_t o = nP; o >= 1; --o) {
            const int32_t k = nP - o;
            if (k <= rec.a_size + rec.b_size - 1) {
                // Low bits leave at position 5 of successive rows, the rest along the bottom row.
                // For 8 by 8 bits, bit 0 comes from column 6 row 2, bit 8 from column 10 row 6 and
                // bit 15 from column 13 row 6.
                target = E(k / 2 + 6, std::min(k / 2 + 2, b));
                // With an even number of product outputs, even bits use output 1 and odd bits
                // output 2.
                target_out = o % 2 == 1 ? 2 : 1;
            }
            if (o <= Newnet::Cnt_out(net.netline(r))) Reduce::Move_Output(net, r, o, target, target_out);
        }

        // the netline view of the array as of this step
        rec.Pmult_net.assign(static_cast<size_t>(a + b), std::vector<Caeconst::TPnetline>(static_cast<size_t>(b) + 1));
        for (int32_t j = 1; j <= a + b - 1; ++j)
            for (int32_t row = 1; row <= b; ++row)
                if (const int32_t e = E(j, row); e > 0) {
                    rec.Pmult_net[static_cast<size_t>(j)][static_cast<size_t>(row)] = net[e].p;
                    // Repeated here because the call at creation came before the wiring.
                    m.Calc_FO_FI_net(e);
                }
        if (Fpga_generic::options._debug) {
            const auto& g = Fpga_generic::state;
            Netprint::only_PrintNet(net, g.output_file_path + g.output_file_name + "_mult");
        }
        // Comes last, since operands and products were read from this line until now.
        Newnet::Del_net_line(net, r);
    }
}

}  // namespace Fpga_map
