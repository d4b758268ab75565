// Adder chains as vertical runs: scoring and ordering of the chains, the
// outward column search from each chain's target, shifting earlier chains
// in a column to make room, and fixing every chain element at its site.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/sort_generic.h"
#include "common/strings_.h"
#include "chip/read_kvf.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/newnet.h"
#include "place/fpga_place.h"

namespace Fpga_place {

namespace {

using Fpga_generic::options;

// Highest possible score, so a chain holding it is picked before those with a computed score.
// check_free also reads it as a flag and then reports its sites as free without looking at them.
constexpr int32_t mult_score = INT_MAX;

// A chain is stored with its length in element 0 and its KPE indices in elements 1..length, in run
// order: element r stands r - 1 rows above the first row number. The loops over a chain here
// therefore start at 1.
const std::vector<int32_t>& chain_of(const Fpga_generic::TFPGA_generic& m, int32_t c) {
    return m.adder_chains[static_cast<size_t>(c)];
}
int32_t chain_len(const Fpga_generic::TFPGA_generic& m, int32_t c) { return chain_of(m, c)[0]; }

// Either of the two low attribute bits counts as fixed. place_netindex_fix sets both of them, and
// test_adder_pre_placed is stricter and asks for both.
bool fixed(int32_t attrib) { return (attrib & 3) != 0; }

}  // namespace

// Tells whether a fixed element may still be moved along with its own chain. It must belong to the
// given chain, have no mult_pos and be listed in pad_drivers, so collect_pad_drivers has to run
// first; its final sort is what makes the binary search valid.
bool TFPGA_place::follows_chain(int32_t e, int32_t chain) const {
    const Lib_fpga::TKPE_Elem& k = nl->KPE_array[static_cast<size_t>(e)];
    if (chain < 1 || k.add_chn_c != chain || !fixed(k.place_attrib) || k.mult_pos.x != 0) return false;
    return std::binary_search(actx_.pad_drivers.begin(), actx_.pad_drivers.end(), e);
}

void TFPGA_place::collect_pad_drivers() {
    // A site next to a pad (the IO placement puts the pad's data or enable
    // driver there) is a wish: a chain element fixed there follows its chain.
    // A site from the constraints file is not.
    auto& v = actx_.pad_drivers;
    v.clear();
    const auto& pins = state.merged_pins;
    // Record 0 carries the number of pins in pin_die_no. The value is limited to 0..size - 1, so a
    // negative or too large count cannot run the loop past the array.
    const size_t n =
        pins.empty() ? 0 : std::min<size_t>(static_cast<size_t>(std::max(pins[0].pin_die_no, 0)), pins.size() - 1);
    for (size_t i = 1; i <= n; ++i) {
        const Lib_fpga::Tpin& p = pins[i];
        for (const int32_t ref : {p.netref_outsig, p.netref_en}) {
            const int32_t e = Newnet::is_open_or_const(ref) ? 0 : Fpga_utils::line(ref);
            if (e <= 0 || static_cast<size_t>(e) >= nl->KPE_array.size()) continue;
            const int32_t attrib = nl->KPE_array[static_cast<size_t>(e)].place_attrib;
            // Elements with the full kpe_attrib pattern are left out, so follows_chain returns
            // false for them and their position stays binding.
            if ((attrib & Read_kvf::kpe_attrib) == Read_kvf::kpe_attrib) continue;
            // An element can be entered more than once, for instance as driver of both the data
            // and the enable of a pad. Duplicates do no harm, since the list is only searched for
            // presence.
            v.push_back(e);
        }
    }
    std::sort(v.begin(), v.end());
}

int32_t chain_count(const Fpga_generic::TFPGA_generic& m) {
    return m.adder_chains.empty() || m.adder_chains[0].empty() ? 0 : m.adder_chains[0][0];
}

// ---- scoring ----

void TFPGA_place::simple_score_adder() {
    // Rates every chain by its connections. The first pass records which chains feed each chain
    // together, the second turns these sets into partner lists of the feeding chains, and the last
    // sorts the partners and scales the score. The passes cannot be merged, because partners of
    // one chain are found in the inputs of others.
    Fpga_generic::TFPGA_generic& m = *nl;
    const int32_t n = chain_count(m);
    auto& arr = state.adder_score_arr;
    arr.assign(static_cast<size_t>(n) + 1, Tadder_score{});
    // Slot 0 is no chain: its score field holds the number of chains, which score_mult_adder uses
    // as loop bound.
    arr[0].score = n;

    // Adds a chain number to a set once. Slot 0 counts the members, which follow from slot 1. One
    // set collects at most eight inputs, so slot 9 stays available for the repeat counter that
    // add_col_arr keeps there.
    auto add_col = [](Tcols& cols, int32_t ref_col) {
        if (ref_col == 0) return;
        for (int32_t i = 1; i <= cols[0]; ++i)
            if (cols[static_cast<size_t>(i)] == ref_col) return;
        if (cols[0] >= 9) return;
        ++cols[0];
        cols[static_cast<size_t>(cols[0])] = ref_col;
    };
    // Enters a set of feeding chains or raises the counter of an equal one. The members are sorted
    // first, so inputs from chains 5,2 and 2,5 give the same set. The comparison covers slots 0 to
    // 8 and leaves out the counter in slot 9. Empty sets are dropped.
    auto add_col_arr = [](Tsame_arr& same_arr, const Tcols& ref_col) {
        Tcols h = ref_col;
        if (h[0] == 0) return;
        if (h[0] > 1) Sort_generic::QuickSort(h, 1, h[0], [](int32_t a, int32_t b) { return a < b; });
        for (int32_t e = 1; e <= same_arr[0][0]; ++e) {
            Tcols& s = same_arr[static_cast<size_t>(e)];
            if (std::equal(s.begin(), s.begin() + 9, h.begin())) {
                ++s[9];
                return;
            }
        }
        h[9] = 1;
        same_arr.push_back(h);
        ++same_arr[0][0];
    };
    // Keeps one triple per partner chain: its number, how many sets named it, and the sum of the
    // counters of those sets. Entry 0 of the list holds the number of triples.
    auto add_same = [](Tarr_same& same_arr, int32_t col, int32_t score) {
        if (col == 0) return;
        for (int32_t e = 1; e <= same_arr[0][0]; ++e) {
            Tsame& s = same_arr[static_cast<size_t>(e)];
            if (s[0] == col) {
                ++s[1];
                s[2] += score;
                return;
            }
        }
        same_arr.push_back({col, 1, score});
        ++same_arr[0][0];
    };

    for (int32_t c = 1; c <= n; ++c) {
        Tadder_score& a = arr[static_cast<size_t>(c)];
        a.score = 0;
        a.xy_pos = 0;
        a.add_ref.assign(1, Tcols{});
        a.same_drive.assign(1, Tsame{});
        int32_t fanin = 0, fanin_fadd = 0;
        const auto& ch = chain_of(m, c);
        for (int32_t r = 1; r <= ch[0]; ++r) {
            const int32_t e = ch[static_cast<size_t>(r)];
            const Caeconst::Tnetline& S = Newnet::netline_of(*m.Net, e);
            const int32_t kind = m.KPE_type_val(e) & 0x3F;
            // For these kinds inputs 1 to 4 and 5 to 8 are rated as two separate sets: on reaching
            // input 5 the set gathered so far is entered and cleared. Chains that meet only across
            // the two halves do not become partners.
            const bool two_bit = kind == 14 || kind == 16 || kind == 34 || kind == 36;
            Tcols h{};
            for (int32_t j = 1; j <= 8; ++j) {
                if (j == 5 && two_bit) {
                    add_col_arr(a.add_ref, h);
                    std::fill(h.begin(), h.begin() + 9, 0);
                }
                // Inputs beyond the line's own input count read as 0 and are skipped like open
                // ones, so short lines need no special case.
                const int32_t ref = j <= S[0] ? S[static_cast<size_t>(j)] : 0;
                if (Newnet::is_open_or_const(ref)) continue;
                ++fanin;
                const int32_t d = Fpga_utils::line(ref);
                if (d < static_cast<int32_t>(m.KPE_array.size()) && m.KPE_array[static_cast<size_t>(d)].add_chn_c != 0) {
                    add_col(h, m.KPE_array[static_cast<size_t>(d)].add_chn_c);
                    ++fanin_fadd;
                }
            }
            add_col_arr(a.add_ref, h);
            // One is added per element even without a chain among its drivers. A chain with
            // elements thus scores at least 3, which keeps 0 free as the mark for a finished chain
            // in place_adder.
            ++fanin_fadd;
        }
        // Drivers from chains weigh more than others. Two elements with four connected inputs
        // each, one of the four from a chain, give fanin 8 and fanin_fadd 2 + 2 = 4, so the score
        // is 8 + 12 = 20 before the partner factor.
        a.score = fanin + 3 * fanin_fadd;
    }
    for (int32_t c = 1; c <= n; ++c) {
        const Tsame_arr& refs = arr[static_cast<size_t>(c)].add_ref;
        for (int32_t s = 1; s <= refs[0][0]; ++s) {
            const Tcols& set = refs[static_cast<size_t>(s)];
            // Each ordered pair is entered, so partnership is mutual. If chain 1 holds the set
            // {2,5} with counter 3, chain 2 gets the triple {5,1,3} and chain 5 gets {2,1,3}.
            for (int32_t j = 1; j <= set[0]; ++j)
                for (int32_t k = 1; k <= set[0]; ++k)
                    if (j != k)
                        add_same(arr[static_cast<size_t>(set[static_cast<size_t>(j)])].same_drive,
                                 set[static_cast<size_t>(k)], set[9]);
        }
    }
    for (int32_t c = 1; c <= n; ++c) {
        Tadder_score& a = arr[static_cast<size_t>(c)];
        const int32_t p = a.same_drive[0][0];
        // Bubble sort by falling summed score. adder_4group_ok walks the list from the front and
        // stops at the first partner that has a column, so this order decides which partner
        // counts.
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (int32_t i = 1; i < p; ++i) {
                auto& x = a.same_drive[static_cast<size_t>(i)];
                auto& y = a.same_drive[static_cast<size_t>(i) + 1];
                if (x[2] < y[2]) {
                    std::swap(x, y);
                    swapped = true;
                }
            }
        }
        // Up to three partners raise the factor, from 1 without a partner to 4 with three or more.
        // Chains with many partners are therefore placed earlier, while more columns are still
        // open.
        a.score *= std::min(p, 3) + 1;
    }
}

void TFPGA_place::score_mult_adder() {
    Fpga_generic::TFPGA_generic& m = *nl;
    auto& arr = state.adder_score_arr;
    // Must run after simple_score_adder, which rebuilds the array and would wipe the special
    // score. One element with a mult_pos is enough to lift its whole chain.
    for (int32_t c = 1; c <= arr[0].score; ++c) {
        const auto& ch = chain_of(m, c);
        for (int32_t r = 1; r <= ch[0]; ++r)
            if (m.KPE_array[static_cast<size_t>(ch[static_cast<size_t>(r)])].mult_pos.x != 0) {
                arr[static_cast<size_t>(c)].score = mult_score;
                break;
            }
    }
}

// ---- fixing one element ----

bool TFPGA_place::test_netindex_fix(int32_t netindex, const Tpos& new_pos) const {
    const Fpga_generic::TFPGA_generic& m = *nl;
    // Checks whether an element may be shifted to new_pos without changing anything. Index 0, a
    // target off the core and an element whose own position is off the chip are refused.
    if (netindex == 0) return false;
    if (!m.check_on_die_core(new_pos.x, new_pos.y)) return false;
    const Lib_fpga::TKPE_Elem& r = m.KPE_array[static_cast<size_t>(netindex)];
    const Tpos p = r.place_pos;
    if (p.x < 1 || p.y < 1 || p.x > m.xsize || p.y > m.ysize) return false;
    const Fpga_generic::T2lint here = m.KPEpos(p.x, p.y);
    const Fpga_generic::T2lint there = m.KPEpos(new_pos.x, new_pos.y);
    for (size_t l = 0; l < 2; ++l) {
        // Only the layers the element occupies now are compared with the target. A die-to-die band
        // or a fixed element outside the chains refuses the move. Another chain's element does
        // not, since move_adders shifts whole chains that may pass over each other's old sites.
        if (here[l] != netindex) continue;
        const int32_t v = there[l];
        if (v >= d2d_base) return false;
        if (v > 0) {
            const Lib_fpga::TKPE_Elem& o = m.KPE_array[static_cast<size_t>(v)];
            if (fixed(o.place_attrib) && o.add_chn_c == 0) return false;
        }
    }
    return true;
}

void TFPGA_place::place_netindex_fix(int32_t netindex, const Tpos& new_pos) {
    Fpga_generic::TFPGA_generic& m = *nl;
    if (netindex == 0) return;
    Lib_fpga::TKPE_Elem& r = m.KPE_array[static_cast<size_t>(netindex)];
    const Tpos p = r.place_pos;
    if (p.x >= 1 && p.y >= 1 && p.x <= m.xsize && p.y <= m.ysize) {
        // A slot is cleared only while it still names this element. When a chain moves up by one
        // row, element r is written onto the old site of element r + 1; when r + 1 moves next, its
        // old slot already names r and must be kept.
        Fpga_generic::T2lint& here = m.KPEpos(p.x, p.y);
        for (auto& v : here)
            if (v == netindex) v = 0;
    }
    r.place_pos = new_pos;
    // Both fix bits are set, so later searches see the site as taken and test_adder_pre_placed can
    // recognise the finished chain.
    r.place_attrib |= 3;
    Fpga_generic::T2lint& there = m.KPEpos(new_pos.x, new_pos.y);
    // Bits 0 and 1 of place_type choose the layers to be entered. A previous occupant is
    // overwritten in the site table, while its own place_pos is left as it was.
    if (r.place_type & 1) there[0] = netindex;
    if (r.place_type & 2) there[1] = netindex;
}

void TFPGA_place::calc_place_adder_box(Lib_fpga::T_box& adder_box) const {
    const Fpga_generic::TFPGA_generic& m = *nl;
    // The box starts inverted, low corner at the maximum and high corner at 0, so that the first
    // position can set both corners. Without chains it stays in this state.
    adder_box = {{INT_MAX, INT_MAX}, {0, 0}};
    for (int32_t c = 1; c <= chain_count(m); ++c) {
        const auto& ch = chain_of(m, c);
        for (int32_t r = 1; r <= ch[0]; ++r)
            Fpga_generic::resize_box(m.KPE_array[static_cast<size_t>(ch[static_cast<size_t>(r)])].place_pos, adder_box);
    }
}

// ---- the whole step ----

void TFPGA_place::insert_adder() {
    // Runs the chain step from rating to reporting. The scores have to exist before place_adder,
    // which picks chains by them and sets each to 0 when the chain is done.
    Fpga_generic::TFPGA_generic& m = *nl;
    simple_score_adder();
    score_mult_adder();
    m.adder_placed = false;
    if (options._verbose) {
        Console::writeln();
        Console::writeln("Adder insertion LOOPCNT: 1   (0)");
    }
    place_copy_placed2pre();
    place_pre_new(1, 1);
    place_cut(3, 0, Fpga_generic::state.cut_mode);
    int32_t adder_cnt = 0;
    // the chain search runs quiet; the later phases keep their progress text
    const bool quiet = Newnet::state.quiet;
    // The limit of INT_MAX lets the search go on until no chain is left, in which case place_adder
    // returns true.
    m.adder_placed = place_adder(INT_MAX, adder_cnt);
    Newnet::state.quiet = quiet;
    calc_place_adder_box(m.place_adder_box);
    // The two layers are filled separately and a KPE using both counts in each, so the larger
    // layer sets the size. With counts 100, 140 and 30 for out1, out2 and out12 the need is
    // max(130, 170) = 170, plus the additional space.
    const int32_t size = std::max(m.KPE_out1_cnt + m.KPE_out12_cnt, m.KPE_out2_cnt + m.KPE_out12_cnt) +
                         Fpga_generic::state.additional_space;
    if (options._compact) Gen_bound_box(size);
    if (chain_count(m) > 0) {
        Console::writeln();
        Console::writeln(std::to_string(chain_count(m)) + " Adder Chains inserted");
    }
    m.Calc_netlength(m.netlength, true, false);
    Console::writeln();
    Console::writeln("Netlength after adder insertion: " + Strings_::frealstr(m.netlength, 0, 2));
}

// ---- chain placement ----

bool TFPGA_place::is_fix(int32_t x, int32_t y) const {
    const Fpga_generic::TFPGA_generic& m = *nl;
    // A site counts as fixed as soon as one of its two layers holds something fixed. Values from
    // d2d_base upward index the separate die-to-die array; an index past its end also counts as
    // fixed, so no read leaves the array.
    const Fpga_generic::T2lint site = m.KPEpos(x, y);
    for (const int32_t v : site) {
        if (v <= 0) continue;
        if (v >= d2d_base) {
            const size_t k = static_cast<size_t>(v - d2d_base);
            if (k >= state.d2d_KPE_array.size() || fixed(state.d2d_KPE_array[k].place_attrib)) return true;
            continue;
        }
        if (fixed(m.KPE_array[static_cast<size_t>(v)].place_attrib)) return true;
    }
    return false;
}

void TFPGA_place::check_free(int32_t netindex, const Fpga_generic::T2lint& nets, int32_t place_mask, bool& free,
                             bool& no_add_fix) const {
    const Fpga_generic::TFPGA_generic& m = *nl;
    // Two answers come back. free says that the element can take the site. no_add_fix says that
    // the obstacle cannot be pushed aside, being a die-to-die band or a fixed element outside the
    // chains; if it stays false on a blocked site, only chain elements are in the way and
    // move_space may shift them.
    free = false;
    no_add_fix = false;
    if (state.adder_score_arr[static_cast<size_t>(actx_.max_score_idx)].score == mult_score) {
        free = true;
        return;
    }
    bool blocks = false;
    for (int32_t k = 0; k < 2; ++k) {
        if ((place_mask & (1 << k)) == 0) continue;
        const int32_t v = nets[static_cast<size_t>(k)];
        // A chain element fixed by the user on its own run site anchors the run;
        // one of this chain fixed only next to a pad moves with the chain.
        if (v == 0 || v == netindex) continue;
        // The test against d2d_base comes first because follows_chain uses the value as an index
        // into KPE_array, which band values would overrun.
        if (v < d2d_base && follows_chain(v, actx_.max_score_idx)) continue;
        if (v >= d2d_base) {
            blocks = true;
            no_add_fix = true;
            continue;
        }
        const Lib_fpga::TKPE_Elem& o = m.KPE_array[static_cast<size_t>(v)];
        // An unfixed occupant does not block. place_netindex_fix simply takes over its slot.
        if (!fixed(o.place_attrib)) continue;
        blocks = true;
        if (o.add_chn_c == 0) no_add_fix = true;
    }
    if (!blocks) free = true;
}

bool TFPGA_place::adder_4group_ok(int32_t col, int32_t pos_x) const {
    // Asks for an odd column distance to the strongest partner that already has a column. With the
    // partner in column 12, columns 9 and 13 pass and column 14 fails. An xy_pos of 0 means not
    // placed yet; without a placed partner any column passes.
    const Tadder_score& a = state.adder_score_arr[static_cast<size_t>(col)];
    for (int32_t i = 1; i <= a.same_drive[0][0]; ++i) {
        const int32_t partner = a.same_drive[static_cast<size_t>(i)][0];
        const int32_t px = state.adder_score_arr[static_cast<size_t>(partner)].xy_pos;
        if (px != 0) return (pos_x - px) % 2 != 0;
    }
    return true;
}

void TFPGA_place::display_fix() const {
    const Fpga_generic::TFPGA_generic& m = *nl;
    Console::writeln();
    std::string head = "   ";
    for (int32_t x = 1; x <= m.xsize; ++x) head += Strings_::frstr(x, 2);
    Console::writeln(head);
    for (int32_t y = 1; y <= m.ysize; ++y) {
        std::string line = Strings_::frstr(y, 3) + " ";
        for (int32_t x = 1; x <= m.xsize; ++x) {
            std::string cell = "  ";
            // Marks per site: d for a die-to-die band, A for a fixed chain element, B for another
            // fixed element, blank otherwise. The first layer that gives a mark decides.
            for (const int32_t v : m.KPEpos(x, y)) {
                if (v >= d2d_base) {
                    cell = "d ";
                    break;
                }
                if (v > 0 && fixed(m.KPE_array[static_cast<size_t>(v)].place_attrib)) {
                    cell = m.KPE_array[static_cast<size_t>(v)].add_chn_c >= 1 ? "A " : "B ";
                    break;
                }
            }
            line += cell;
        }
        Console::writeln(line);
    }
}

void TFPGA_place::change_x_pos(int32_t& pos_x) {
    AdderContext& c = actx_;
    if (options._verbose)
        Console::writeln("ADDER-Position: " + std::to_string(pos_x) + ":" + Strings_::frstr(c.y, 3) +
                         "   col: " + std::to_string(c.max_score_idx));
    // The tried range is widened to include the current column, then l_r flips to pick the other
    // side. place_adder resets l_r to false, so from column 10 the order is 9, 11, 8, 12. If one
    // side has reached its limit, the loop flips again and continues on the other.
    c.l_pos_x = std::min(c.l_pos_x, pos_x);
    c.r_pos_x = std::max(c.r_pos_x, pos_x);
    for (bool found = false; !found;) {
        c.l_r = !c.l_r;
        if (c.l_r && c.l_pos_x > c.x_add_pos_min) {
            --c.l_pos_x;
            pos_x = c.l_pos_x;
            found = true;
        } else if (!c.l_r && c.r_pos_x < c.x_add_pos_max) {
            ++c.r_pos_x;
            pos_x = c.r_pos_x;
            found = true;
        }
        if (c.l_pos_x <= c.x_add_pos_min && c.r_pos_x >= c.x_add_pos_max) {
            Console::writeln("FATAL ERROR: Adder on Column " + std::to_string(c.max_score_idx) + " non implementable!");
            display_fix();
            Caeconst::halt_procedure(3);
        }
    }
}

bool TFPGA_place::move_adders(const Tadd_col_arr& list) {
    Fpga_generic::TFPGA_generic& m = *nl;
    // Entry 0 of the list carries the number of moves in offs; the entries after it name a chain
    // and its row offset.
    const int32_t n = list.empty() ? 0 : list[0].offs;
    if (options._debug && n > 0) Console::writeln(std::to_string(n) + " are moved");
    for (int32_t i = 1; i <= n; ++i) {
        const Tadd_col_rec& e = list[static_cast<size_t>(i)];
        if (options._debug) Console::writeln("Column: " + std::to_string(e.column));
        const auto& ch = chain_of(m, e.column);
        // The whole list is tested before the first element moves, so a refusal here leaves the
        // chains of this list in place.
        for (int32_t r = 1; r <= ch[0]; ++r) {
            const int32_t k = ch[static_cast<size_t>(r)];
            const Tpos p = m.KPE_array[static_cast<size_t>(k)].place_pos;
            if (!test_netindex_fix(k, {p.x, p.y + e.offs})) return false;
        }
    }
    for (int32_t i = 1; i <= n; ++i) {
        const Tadd_col_rec& e = list[static_cast<size_t>(i)];
        const auto& ch = chain_of(m, e.column);
        for (int32_t r = 1; r <= ch[0]; ++r) {
            const int32_t k = ch[static_cast<size_t>(r)];
            // The position is read again for each element, because the offset is relative to where
            // the element stands at this moment. Overlap with the old sites of the chain is
            // handled by the slot check in place_netindex_fix.
            const Tpos p = m.KPE_array[static_cast<size_t>(k)].place_pos;
            const Tpos q{p.x, p.y + e.offs};
            if (options._debug)
                Console::writeln(std::to_string(p.x) + ":" + std::to_string(p.y) + " --> " + std::to_string(q.x) + ":" +
                                 std::to_string(q.y) + "  " + std::to_string(k));
            place_netindex_fix(k, q);
        }
    }
    return true;
}

bool TFPGA_place::move_space(int32_t min_free, int32_t max_free, int32_t pos_x, int32_t initial_pos_x, int32_t& y) {
    Fpga_generic::TFPGA_generic& m = *nl;
    AdderContext& c = actx_;
    // Tries to make room in column pos_x by pushing earlier chains apart. min_free and max_free
    // bound the rows found free before the obstacle. On success y is the new first row, and
    // place_adder tests the same column again from there.
    const int32_t L = chain_len(m, c.max_score_idx);
    int64_t size_free = static_cast<int64_t>(max_free) - min_free + 1;
    // The number of rows probed grows with the chain within 9..140: length 10 gives 9, length 40
    // gives 20, length 400 gives 140.
    const int32_t search_cnt = std::min(std::max(L / 2, 9), 140);
    // This holds when the very first row was blocked and min_free and max_free still have their
    // start values. A nearby unfixed row is then taken as a one-row gap to grow from.
    if (size_free < 0) {
        for (int32_t i = 1; i <= search_cnt; ++i) {
            const int32_t row = y + Fpga_generic::offs_arr[static_cast<size_t>(i)];
            if (m.check_on_die_core(pos_x, row) && !is_fix(pos_x, row)) {
                min_free = max_free = row;
                break;
            }
        }
    }
    size_free = static_cast<int64_t>(max_free) - min_free + 1;
    if (size_free < 0) return false;
    // Unfixed rows on both sides are counted over the whole column, not just next to the gap,
    // since pushing chains outward can gather scattered free rows.
    int32_t low_free = 0, high_free = 0;
    for (int32_t r = c.y_add_pos_min; r <= min_free - 1; ++r)
        if (!is_fix(pos_x, r)) ++low_free;
    for (int32_t r = max_free + 1; r <= c.y_add_pos_max; ++r)
        if (!is_fix(pos_x, r)) ++high_free;
    if (size_free + low_free + high_free < L) return false;
    int32_t low_need = 0, high_need = 0;
    // Missing rows are taken in turn from the low and the high side. For length 10 with 6 free
    // rows, 1 free below and 8 above, this yields low_need 1 and high_need 3. The check on the
    // total before the loop guarantees that it ends.
    do {
        if (low_free > 0) {
            ++low_need;
            --low_free;
            ++size_free;
        }
        if (size_free >= L) break;
        if (high_free > 0) {
            ++high_need;
            --high_free;
            ++size_free;
        }
    } while (size_free < L);
    // The rows gained may be at most twice the distance from the starting column. The starting
    // column itself allows no push, one column away allows 2 rows and three columns away 6, so
    // nearby free columns are preferred over moving chains.
    if (low_need + high_need > 2 * std::abs(pos_x - initial_pos_x)) return false;
    // Computed before the walks, because walk counts low_need down to 0 through its reference.
    const int32_t new_y = min_free - low_need;
    Tadd_col_arr low_list(1), high_list(1);
    // A move list beyond its 200 entries refuses the move; the next column is tried.
    bool overflow = false;
    auto insert_arr = [&overflow](Tadd_col_arr& list, int32_t offs, int32_t column) {
        if (column == 0) return;
        // A walk meets the rows of a chain one after another, so comparing with the last entry is
        // enough to list the chain once, with the offset from the first meeting.
        if (list[0].offs > 0 && list.back().column == column) return;
        if (list[0].offs >= 200) {
            overflow = true;
            return;
        }
        list.push_back({offs, column});
        ++list[0].offs;
    };
    // Goes outward from the gap until enough unfixed rows are passed. A chain on the way must
    // shift by the rows still needed beyond it. With need 3, a free row, chain A, a free row and
    // then chain B, chain A gets offset 2 and chain B offset 1, with the sign giving the
    // direction.
    auto walk = [&](int32_t& edge, int32_t step, int32_t& need, Tadd_col_arr& list, int32_t sign) {
        while (need > 0) {
            edge += step;
            if (edge < 1 || edge > m.ysize) return false;
            if (!is_fix(pos_x, edge)) {
                --need;
                continue;
            }
            const Fpga_generic::T2lint site = m.KPEpos(pos_x, edge);
            // A run cannot cross a die-to-die band: counting its rows as gained
            // would start the chain on the band, where every column then fails.
            if (site[0] >= d2d_base || site[1] >= d2d_base) return false;
            const int32_t v = site[0] > 0 && fixed(m.KPE_array[static_cast<size_t>(site[0])].place_attrib)
                                  ? site[0]
                                  : site[1];
            insert_arr(list, sign * need, m.KPE_array[static_cast<size_t>(v)].add_chn_c);
        }
        return true;
    };
    int32_t lo = min_free, hi = max_free;
    // Both lists are complete before any chain moves, so a failed walk or an overflow leaves the
    // column untouched.
    if (!walk(lo, -1, low_need, low_list, -1) || !walk(hi, 1, high_need, high_list, 1) || overflow) return false;
    y = new_y;
    if (!move_adders(low_list)) return false;
    return move_adders(high_list);
}

void TFPGA_place::calc_adder_chain(int32_t cur_chain, int32_t& min_y, int32_t& max_y, int32_t& pos_x) {
    // Finds the wished rows min_y..max_y and column for a chain. A fixed element dictates the run;
    // otherwise the run is centred on the present positions of its elements, then kept in the box,
    // off horizontal die gaps and on the chip.
    Fpga_generic::TFPGA_generic& m = *nl;
    const auto& ch = chain_of(m, cur_chain);
    const int32_t L = ch[0];
    min_y = INT_MAX;
    max_y = 0;
    double mean_x = 0;
    for (int32_t r = 1; r <= L; ++r) {
        const int32_t e = ch[static_cast<size_t>(r)];
        const Lib_fpga::TKPE_Elem& k = m.KPE_array[static_cast<size_t>(e)];
        if (fixed(k.place_attrib)) {
            // Element r stands r - 1 rows above the run's start. With element 4 fixed at row 20
            // and length 10, the run covers 17..26. The first fixed element in chain order
            // decides.
            min_y = k.place_pos.y - (r - 1);
            max_y = min_y + L - 1;
            pos_x = k.place_pos.x;
            // Next to a pad at the chip's edge the run would leave the chip:
            // it goes back into rows 1..ysize and the element follows it.
            if ((min_y < 1 || max_y > m.ysize) && L <= m.ysize && pos_x >= 1 && pos_x <= m.xsize &&
                follows_chain(e, cur_chain)) {
                // The length test in the condition keeps the upper clamp bound at 1 or more. For
                // length 10 on 100 rows with element 10 at row 1, the start -8 becomes 1, a shift
                // of 9.
                const int32_t shift = std::clamp(min_y, 1, m.ysize - L + 1) - min_y;
                min_y += shift;
                max_y += shift;
            }
            if (min_y < 1 || max_y > m.ysize || pos_x < 1 || pos_x > m.xsize) {
                Console::writeln("FATAL ERROR: Adder chain " + std::to_string(cur_chain) + " anchored on component " +
                                 std::to_string(e) + " at Position " + std::to_string(pos_x) + ":" +
                                 std::to_string(k.place_pos.y) + " would occupy rows " + std::to_string(min_y) +
                                 ".." + std::to_string(max_y) + " outside the chip rows 1.." +
                                 std::to_string(m.ysize));
                Caeconst::halt_procedure(3);
            }
            return;
        }
        min_y = std::min(min_y, k.place_pos.y);
        max_y = std::max(max_y, k.place_pos.y);
        mean_x += k.place_pos.x;
    }
    pos_x = static_cast<int32_t>(std::trunc(mean_x / L + 0.5));
    // The run is centred on the middle of the row span, not on the mean row. Elements spread over
    // rows 10..30 with length 8 give 20 - 4 = 16, so rows 16..23.
    min_y = (min_y + max_y) / 2 - L / 2;
    max_y = min_y + L - 1;
    const int32_t hi = options._compact ? m.place_bound_box.high.y : m.ysize;
    const int32_t lo = options._compact ? m.place_bound_box.low.y : 1;
    // The upper limit is applied before the lower one, so a run longer than the compact box starts
    // at its low edge and sticks out above. The last step brings it back within the chip if
    // needed.
    if (max_y > hi) {
        min_y -= max_y - hi;
        max_y = hi;
    }
    if (min_y < lo) {
        max_y += lo - min_y;
        min_y = lo;
    }
    // Next, a column that holds a die band is left toward column 1. Row 5 serves as probe, or the
    // top row on a chip with fewer rows.
    pos_x = std::clamp(pos_x, 1, m.xsize);
    while (pos_x > 1 && m.KPEpos(pos_x, std::min(5, m.ysize))[0] >= d2d_base) --pos_x;
    // horizontal die gaps
    auto forbidden = [&](int32_t row) {
        // Rows off the chip count as not forbidden, which stops the two loops that widen the band
        // at the chip's edge.
        if (row < 1 || row > m.ysize) return false;
        const Fpga_generic::T2lint s = m.KPEpos(pos_x, row);
        return s[0] >= d2d_base || s[1] >= d2d_base;
    };
    int32_t lower = 0, higher = 0, last_forbidden = 0, first_forbidden = 0;
    for (int32_t row = min_y; row <= max_y; ++row) {
        if (forbidden(row)) {
            last_forbidden = row;
            if (first_forbidden == 0) first_forbidden = row;
        } else if (first_forbidden == 0) {
            ++lower;
        } else {
            ++higher;
        }
    }
    if (last_forbidden != 0) {
        int32_t band_lo = last_forbidden, band_hi = last_forbidden;
        while (forbidden(band_lo - 1)) --band_lo;
        while (forbidden(band_hi + 1)) ++band_hi;
        // The whole run moves to the side that already holds more of it; a tie goes to the higher
        // rows. Run 10..19 with a band at 17..18 has 7 rows below and 1 above, so it becomes
        // 7..16.
        if (higher < lower) {
            while (max_y >= band_lo) {
                --min_y;
                --max_y;
            }
        } else {
            while (min_y <= band_hi) {
                ++min_y;
                ++max_y;
            }
        }
    }
    // The run stays on the chip: it goes back into rows 1..ysize.
    if (max_y > m.ysize) {
        min_y -= max_y - m.ysize;
        max_y = m.ysize;
    }
    if (min_y < 1) {
        max_y += 1 - min_y;
        min_y = 1;
    }
}

bool TFPGA_place::test_adder_pre_placed(int32_t col) const {
    const Fpga_generic::TFPGA_generic& m = *nl;
    // True if all elements are fully fixed and stand in consecutive rows of one column. An element
    // lacking a fix bit ends the test with false, but a misplaced fixed element met before it
    // stops the run.
    const auto& ch = chain_of(m, col);
    if (ch[0] < 1) return false;
    const int32_t first = ch[1];
    const Tpos p0 = m.KPE_array[static_cast<size_t>(first)].place_pos;
    for (int32_t r = 1; r <= ch[0]; ++r) {
        const int32_t e = ch[static_cast<size_t>(r)];
        const Lib_fpga::TKPE_Elem& k = m.KPE_array[static_cast<size_t>(e)];
        if ((k.place_attrib & 3) != 3) return false;
        if (r >= 2 && (k.place_pos.x != p0.x || k.place_pos.y != p0.y + r - 1)) {
            Console::writeln("FATAL ERROR: Preplaced adder starting at " + std::to_string(first) + " Position " +
                             std::to_string(p0.x) + ":" + std::to_string(p0.y) + " is not correctly placed at " +
                             std::to_string(e) + " Position " + std::to_string(k.place_pos.x) + ":" +
                             std::to_string(k.place_pos.y) + " should be located at Position " +
                             std::to_string(p0.x) + ":" + std::to_string(p0.y + r - 1));
            Caeconst::halt_procedure(3);
        }
    }
    return true;
}

bool TFPGA_place::place_adder(int32_t max_adder_cnt, int32_t& adder_cnt) {
    Fpga_generic::TFPGA_generic& m = *nl;
    AdderContext& c = actx_;
    // The reset also empties pad_drivers, so collect_pad_drivers has to follow it.
    c = AdderContext{};
    collect_pad_drivers();
    adder_cnt = 0;
    const int32_t n = chain_count(m);
    if (n == 0) return true;
    auto& arr = state.adder_score_arr;
    // Chains longer than the chip cannot stand in one column.
    for (int32_t k = 1; k <= n; ++k)
        if (chain_len(m, k) > m.ysize) {
            Console::writeln();
            Console::writeln("FATAL ERROR: Y-size too small, because of carry chains must be at least " +
                             std::to_string(static_cast<int64_t>(m.adder_chains[0][1]) + 6));
            Caeconst::halt_procedure(1);
        }
    // Each round places one chain. Finished chains are tested again too, and one that is no longer
    // a straight run, for example after a shift by move_space, stops the program.
    for (;;) {
        c.x_add_pos_min = 1;
        c.x_add_pos_max = m.xsize;
        c.y_add_pos_min = 1;
        c.y_add_pos_max = m.ysize;
        c.l_r = false;
        Newnet::state.quiet = true;
        int32_t best = 0;
        for (int32_t k = 1; k <= n; ++k) {
            if (test_adder_pre_placed(k)) arr[static_cast<size_t>(k)].score = 0;
            // The strict comparison gives ties to the lower chain number. A best of 0 means that
            // every chain is placed.
            if (arr[static_cast<size_t>(k)].score > best) {
                best = arr[static_cast<size_t>(k)].score;
                c.max_score_idx = k;
            }
        }
        if (options._verbose) Console::writeln("ADDER-COLUMN: " + std::to_string(c.max_score_idx));
        if (best == 0) return true;

        const auto& ch = chain_of(m, c.max_score_idx);
        const int32_t L = ch[0];
        int32_t min_y = 0, max_y = 0, initial_pos_x = 0;
        calc_adder_chain(c.max_score_idx, min_y, max_y, initial_pos_x);
        initial_pos_x = std::clamp(initial_pos_x, c.x_add_pos_min, c.x_add_pos_max);
        c.l_pos_x = c.r_pos_x = initial_pos_x;
        int32_t pos_x = initial_pos_x;
        // Mode 0 only tests the run in the current column and mode 1 then fixes the same rows, so
        // nothing of this chain is fixed before its full length has passed.
        int32_t mode = 0;
        bool only_free = true;
        for (;;) {
            if (mode == 0 && only_free) {
                // While the tried columns span fewer than 20, columns with an even distance to the
                // placed partner are skipped. After that the parity wish is dropped and the search
                // starts over from the initial column.
                if (c.r_pos_x - c.l_pos_x < 20) {
                    while (!adder_4group_ok(c.max_score_idx, pos_x)) change_x_pos(pos_x);
                } else {
                    only_free = false;
                    c.l_pos_x = c.r_pos_x = pos_x = initial_pos_x;
                }
            }
            bool no_add_fix = false, free = true;
            c.y = min_y;
            int32_t min_free = INT_MAX, max_free = 0;
            for (int32_t r = 1; r <= L; ++r) {
                const int32_t e = ch[static_cast<size_t>(r)];
                if (mode == 0) {
                    if (c.y < 1 || c.y > m.ysize) {
                        free = false;
                        no_add_fix = true;
                        break;
                    }
                    check_free(e, m.KPEpos(pos_x, c.y), 3, free, no_add_fix);
                    // Leaving the loop here keeps c.y on the blocking row; the choice of the next
                    // step below depends on it.
                    if (!free) break;
                    min_free = std::min(min_free, c.y);
                    max_free = std::max(max_free, c.y);
                } else {
                    // An element that is already fixed keeps its site, except one that follows the
                    // chain and is not yet on its run row.
                    const Lib_fpga::TKPE_Elem& k = m.KPE_array[static_cast<size_t>(e)];
                    if (!fixed(k.place_attrib) ||
                        (follows_chain(e, c.max_score_idx) && !(k.place_pos == Tpos{pos_x, c.y})))
                        place_netindex_fix(e, {pos_x, c.y});
                    ++add_place_cnt;
                }
                ++c.y;
            }
            if (mode == 1) break;
            if (free) {
                mode = 1;
            } else if (!no_add_fix) {
                // Only chains are in the way. If move_space makes room, the same column is tested
                // again with its new min_y; otherwise the search goes to the next column.
                if (!move_space(min_free, max_free, pos_x, initial_pos_x, min_y)) change_x_pos(pos_x);
            } else if (c.y < c.y_add_pos_min) {
                min_y = c.y + 1;
            } else if (c.y > c.y_add_pos_max) {
                min_y = min_y - 1;
            } else {
                change_x_pos(pos_x);
            }
        }
        if (options._verbose)
            Console::writeln("ADDER-Position success: x" + std::to_string(pos_x) + "  initial: x" +
                             std::to_string(initial_pos_x) + "  mod x:    col: " + std::to_string(c.max_score_idx) +
                             "    Y_Range: " + std::to_string(min_y) + ":" + std::to_string(c.y - 1) +
                             "   size: " + std::to_string(L));
        // Score 0 takes the chain out of the selection, and xy_pos makes its column visible to the
        // parity test of its partners.
        arr[static_cast<size_t>(c.max_score_idx)].score = 0;
        arr[static_cast<size_t>(c.max_score_idx)].xy_pos = pos_x;
        ++adder_cnt;
        // False means that the limit ended the search, not that a chain failed.
        if (adder_cnt == max_adder_cnt) return false;
    }
}

}  // namespace Fpga_place
