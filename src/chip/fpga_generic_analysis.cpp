// Facts derived from the netlist and kept in the element records: fan-in and
// fan-out with their clock sinks, the clock list, clock inputs, connection
// searches, the label check and the trimming of netline blocks.
#include <algorithm>
#include <string>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/getsig.h"
#include "common/outerror.h"
#include "common/sort_generic.h"
#include "netlist/newnet.h"

namespace Fpga_generic {

namespace {

using Lib_fpga::Tnetref;

// Called when a scan runs past the stored words without meeting the -4 terminator, or when the
// input count in word 0 cannot fit the block. It does not return, so callers index on without a
// further check.
[[noreturn]] void bad_netline(int32_t e) {
    Caeconst::halt_internal("FATAL internal ERROR: end of the netline of line " + std::to_string(e) + " not found");
}

// D, L, DRS, LRS, DST: clocked on input 9.
bool is_clocked_kind(uint32_t kind) { return kind == 1 || (kind >= 3 && kind <= 6); }

// The type word carries two kind fields of six bits each: bits 6 to 11 here, bits 22 to 27 in
// seq2. The mask 0x0FC00FC0 in Check_clk covers exactly these two fields.
uint32_t seq1(uint32_t t) { return (t >> 6) & 0x3F; }
uint32_t seq2(uint32_t t) { return (t >> 22) & 0x3F; }

// The shift must be done in 64 bits because route flags up to bit 52 are tested.
constexpr uint64_t bit(int n) { return uint64_t{1} << n; }

// A port signal whose name record starts with code 6 is not counted as a sink.
bool uncounted_signal(const Caeconst::Tnetmain& net, int32_t s) {
    const Caeconst::Tnetline* S = net.netline(s);
    // A missing or too short netline yields false, so the sink is counted.
    if (S == nullptr || (*S)[0] < 0 || static_cast<size_t>((*S)[0]) + 2 >= S->size()) return false;
    // The word two places after the last input holds the name number in its low 16 bits. Numbers
    // start at 1 and file records at 0, hence the id - 1 below.
    const auto id = static_cast<int32_t>(static_cast<uint32_t>((*S)[static_cast<size_t>((*S)[0]) + 2]) & 0xFFFFu);
    Getsig::TIdFile& names = Getsig::state.idhelp;
    Caeconst::IDkomp rec;
    const uint16_t res = names.read(id - 1, rec);
    if (res != 0) {
        Outerror::IoResFileError(res, Outerror::level_fatal, 0, names.path());
        return false;
    }
    return !rec.name.empty() && rec.name[0] == '\x06';
}

[[noreturn]] void empty_con_array() {
    Console::writeln("FATAL internal ERROR: Con array has 0 length");
    Caeconst::halt_procedure(3);
}

}  // namespace

// Walks one netline: word 0 is the input count n, words 1 to n are the inputs, and sinks start at
// n + 3. A -2 closes an output's list and -4 closes the netline. With n = 2, sinks at 5 and 6, -2
// at 7 and a sink at 10 before -4 at 11, output 1 gets fan-out 2 and output 2 gets 1. Row 0 of the
// table receives the number of outputs, and element 0 of row u the counts of output u.
void TFPGA_generic::Calc_FO_FI_net(int32_t e) {
    const Caeconst::Tnetline* P = Net->netline(e);
    if (P == nullptr) return;
    const Caeconst::Tnetline& S = *P;
    const int32_t n = S[0];
    if (n < 0 || static_cast<size_t>(n) + 3 > S.size()) bad_netline(e);
    int32_t m = 0, k = 0;
    for (int32_t i = 1; i <= n; ++i) {
        if (Newnet::is_open_or_const(S[static_cast<size_t>(i)])) continue;
        ++m;
        // FI_comb takes in only inputs 1 to 8, so a connected clock on input 9 raises FI but not
        // FI_comb.
        if (i <= 8) ++k;
    }

    const int32_t signals = Newnet::component_end();
    auto& tab = rec(e).p_netline_arr.vec();
    if (tab.size() < 2) tab.resize(2);
    tab[0][0].refline = 1;
    // Check_clk only adds to this counter, so it must be cleared before the first sink of the
    // output is seen; otherwise a repeated calculation would accumulate.
    tab[1][0].clk_cnt = 0;
    int32_t t = 0, u = 1;
    size_t i = static_cast<size_t>(n) + 3;
    for (;;) {
        if (i >= S.size()) bad_netline(e);
        const int32_t w = S[i];
        if (w == -4) break;
        if (w == -2) {
            tab[static_cast<size_t>(u)][0].refline = t;
            // Row u + 1 must exist before u advances, since its counter is cleared just below and
            // Check_clk halts on a missing row.
            if (tab.size() < static_cast<size_t>(u) + 2) tab.resize(static_cast<size_t>(u) + 2);
            ++u;
            tab[0][0].refline = u;
            tab[static_cast<size_t>(u)][0].clk_cnt = 0;
            t = 0;
            // Skips the -2 and the two words after it, which are not sinks.
            i += 3;
            continue;
        }
        const int32_t s = Fpga_utils::line(w);
        Check_clk(e, u, s, Fpga_utils::Pin(w & 0x1FF));
        // The name file is consulted only for lines at or beyond component_end; component sinks
        // are counted without a read.
        if (s < signals || !uncounted_signal(*Net, s)) ++t;
        ++i;
    }
    tab[static_cast<size_t>(u)][0].refline = t;

    auto& r = rec(e);
    r.FI = m;
    r.FI_comb = k;
    // Both weight arrays have room for at least two outputs, even if the netline has one. Element
    // 0 holds that bound, so the size is one more.
    const int32_t c = std::max(tab[0][0].refline, 2);
    r.p_I_out.resize(static_cast<size_t>(c) + 1);
    r.p_I_out[0][0] = c;
    r.p_weight_out.resize(static_cast<size_t>(c) + 1);
    r.p_weight_out[0][0] = c;
}

void TFPGA_generic::Calc_FO_FI() {
    const int32_t end = Newnet::component_end();
    for (int32_t k = 1; k < end; ++k)
        if (Net->netline(k) != nullptr) Calc_FO_FI_net(k);
}

// Output 0 gives the number of outputs, as row 0 stores that; an output outside the table gives 0.
int32_t TFPGA_generic::FO(int32_t e, int32_t o) const {
    const auto& tab = rec(e).p_netline_arr;
    if (o < 0 || static_cast<size_t>(o) >= tab.size()) return 0;
    return tab[static_cast<size_t>(o)][0].refline;
}

// Adds one to the clock count of output o of line e if pin of sink s is a clock input. The sink's
// special_comp and type must already be set, because they decide which pins qualify.
void TFPGA_generic::Check_clk(int32_t e, int32_t o, int32_t s, int32_t pin) {
    if (s >= Newnet::component_end() || Net->netline(s) == nullptr) return;
    bool clock = false;
    switch (rec(s).special_comp) {
        case 0:
            clock = (pin == 9 || pin == 14) && (static_cast<uint32_t>(KPE_type_val(s)) & 0x0FC00FC0u) != 0;
            break;
        case 1: clock = pin >= 1 && pin <= 8; break;
        case 11: clock = pin >= 1 && pin <= 5; break;
        default: break;
    }
    if (!clock) return;
    auto& tab = rec(e).p_netline_arr;
    if (o < 0 || static_cast<size_t>(o) >= tab.size())
        Caeconst::halt_internal("FATAL internal ERROR: fan-out list " + std::to_string(o) + " of line " +
                                std::to_string(e) + " not found");
    tab[static_cast<size_t>(o)][0].clk_cnt += 1;
}

// Needs the counts from Calc_FO_FI. Entry 0 is a header whose netref holds the number of clocks,
// so the sort starts at entry 1.
void TFPGA_generic::Extract_clks() {
    clk_array.assign(1, Tclk_ref{});
    const int32_t end = Newnet::component_end();
    for (int32_t k = 1; k < end; ++k) {
        const Caeconst::Tnetline* S = Net->netline(k);
        if (S == nullptr) continue;
        const auto& tab = rec(k).p_netline_arr;
        const int32_t outs = Newnet::Cnt_out(S);
        for (int32_t l = 1; l <= outs && static_cast<size_t>(l) < tab.size(); ++l) {
            const int32_t cnt = tab[static_cast<size_t>(l)][0].clk_cnt;
            if (cnt > 0) clk_array.push_back({k * 512 + l, cnt, {}});
        }
    }
    clk_array[0].netref = static_cast<int32_t>(clk_array.size()) - 1;
    // by falling use; equal counts keep line and output order
    std::stable_sort(clk_array.begin() + 1, clk_array.end(),
                     [](const Tclk_ref& a, const Tclk_ref& b) { return a.cnt > b.cnt; });
}

// Returns the clock pin, or 0 if neither kind field is clocked. Route bit 22 moves the clock from
// input 9 to 14.
int32_t TFPGA_generic::Get_clk_input(int32_t e) const {
    const auto& r = rec(e);
    if (r.special_comp != 0) return r.special_comp == 1 ? 1 : 0;
    const auto t = static_cast<uint32_t>(KPE_type_val(e));
    const int32_t c = is_clocked_kind(seq1(t)) || is_clocked_kind(seq2(t)) ? 9 : 0;
    return c > 0 && (r.route & bit(22)) ? 14 : c;
}

int32_t TFPGA_generic::Get_clk_input_o(int32_t e, int32_t o) const {
    const auto& r = rec(e);
    if (r.special_comp != 0) return r.special_comp == 1 ? 1 : 0;
    // Outputs 4 and 7 can stand for output 1 or 2, so they are mapped before the kind is looked
    // up. With o = 7, bit 52 set and bits 45 and 43 clear, o becomes 2 and seq2 decides.
    if (((o == 4 && (r.route & bit(49))) || (o == 7 && (r.route & bit(52)))) && !(r.route & bit(45)))
        o = (r.route & bit(43)) ? 1 : 2;
    const auto t = static_cast<uint32_t>(KPE_type_val(e));
    const bool clocked = (o == 1 && is_clocked_kind(seq1(t))) || (o == 2 && is_clocked_kind(seq2(t)));
    const int32_t c = clocked ? 9 : 0;
    return c > 0 && (r.route & bit(22)) ? 14 : c;
}

void TFPGA_generic::test_special_comp() const {
    const int32_t end = Newnet::component_end();
    for (int32_t k = 1; k < end; ++k) {
        if (Net->netline(k) == nullptr || rec(k).special_comp != -1) continue;
        Console::writeln();
        Console::writeln("FATAL INTERNAL ERROR: special component label on net " + std::to_string(k) + " is wrong!");
        Caeconst::halt_procedure(4);
    }
}

// Returns the index of the sink within the output's row, or 0 if there is none; search_con halts
// instead.
int32_t TFPGA_generic::find_con(const Lib_fpga::Tnet& from, const Lib_fpga::Tnet& to) const {
    const auto& tab = rec(from[0]).p_netline_arr;
    if (from[1] >= 0 && static_cast<size_t>(from[1]) < tab.size()) {
        const auto& row = tab[static_cast<size_t>(from[1])];
        const int32_t count = std::min<int64_t>(row[0].refline, static_cast<int64_t>(row.size()) - 1);
        auto hit = [&](int32_t i) {
            return row[static_cast<size_t>(i)].refline == to[0] && row[static_cast<size_t>(i)].refpin == to[1];
        };
        // The binary search is valid only while the rows are sorted. Its result is verified by
        // hit, and a miss falls through to the linear scan.
        if (count > 0 && state._netlines_sorted) {
            Tnetref key;
            key.refline = to[0];
            key.refpin = to[1];
            const int32_t i = Sort_generic::OnSorted(row, key, 1, count, sort_netline_arr_cmp);
            if (hit(i)) return i;
        }
        for (int32_t i = 1; i <= count; ++i)
            if (hit(i)) return i;
    }
    return 0;
}

int32_t TFPGA_generic::search_con(const Lib_fpga::Tnet& from, const Lib_fpga::Tnet& to) const {
    if (const int32_t i = find_con(from, to); i > 0) return i;
    Console::writeln("FATAL ERROR: Connection from " + std::to_string(from[0]) + "_" + std::to_string(from[1]) +
                     " to " + std::to_string(to[0]) + "/" + std::to_string(to[1]) + " not found!");
    Caeconst::halt_procedure(3);
}

// Element 0 of the list is its length, and an empty list halts the program. The binary search
// expects ascending order; the backward scan still finds entries in a list that is not sorted.
// Returns 0 if net is absent.
int32_t TFPGA_generic::Check_con(int32_t net, const Tarr_lint& list) const {
    const int32_t count = list.empty() ? 0 : std::min<int64_t>(list[0], static_cast<int64_t>(list.size()) - 1);
    if (count <= 0) empty_con_array();
    const int32_t i = Sort_generic::OnSorted(list, net, 1, count, [](int32_t a, int32_t b) { return a > b; });
    if (list[static_cast<size_t>(i)] == net) {
        ++state.con_found_bin_cnt;
        return i;
    }
    for (int32_t j = count; j >= 1; --j) {
        if (list[static_cast<size_t>(j)] == net) {
            ++state.con_found_cnt;
            return j;
        }
    }
    return 0;
}

// Works like Check_con on records, with the length in net[0] of entry 0, but reports absence as -1
// rather than 0.
int32_t TFPGA_generic::Check_con_OUTMUX(int32_t net, const Tcon_arr& list) const {
    const int32_t count =
        list.empty() ? 0 : std::min<int64_t>(list[0].net[0], static_cast<int64_t>(list.size()) - 1);
    if (count <= 0) empty_con_array();
    Tcon_rec key;
    key.con = net;
    const int32_t i =
        Sort_generic::OnSorted(list, key, 1, count, [](const Tcon_rec& a, const Tcon_rec& b) { return a.con > b.con; });
    if (list[static_cast<size_t>(i)].con == net) {
        ++state.con_found_bin_cnt;
        return i;
    }
    for (int32_t j = 1; j <= count; ++j) {
        if (list[static_cast<size_t>(j)].con == net) {
            ++state.con_found_cnt;
            return j;
        }
    }
    return -1;
}

// Cuts the block after its terminator and sets mem, which counts bytes at 4 per word, to match.
void TFPGA_generic::Korrekt_Net(int32_t e) {
    Caeconst::Tline& L = (*Net)[e];
    if (!L.p) return;
    const Caeconst::Tnetline& S = *L.p;
    const int64_t w = std::min<int64_t>(L.mem / 4, static_cast<int64_t>(S.size()));
    int64_t found = 0;
    for (int64_t i = w - 1; i >= 1; --i) {
        // Scanning from the end, this stops at the first -4 of the last run of them. If words 11
        // to 15 are all -4, found is 11, 12 words stay and mem becomes 48.
        if (S[static_cast<size_t>(i)] == -4 && S[static_cast<size_t>(i) - 1] != -4) {
            found = i;
            break;
        }
    }
    if (found == 0) {
        Console::writeln("FATAL INTERNAL ERROR: memery allocation for net: " + std::to_string(e) + " wromg!");
        Caeconst::halt_procedure(10);
    }
    const auto keep = static_cast<size_t>(found) + 1;
    // A new block is built instead of shrinking the old one, so other holders of the shared
    // pointer keep their contents. S may dangle after this assignment.
    if (S.size() != keep) L.p = std::make_shared<Caeconst::Tnetline>(S.begin(), S.begin() + static_cast<ptrdiff_t>(keep));
    L.mem = static_cast<int32_t>(keep * 4);
}

void TFPGA_generic::Korrekt_Nets_all() {
    // The bound is inclusive here, unlike the component loops, which stop before component_end.
    for (int32_t k = 1; k <= Newnet::state.endnetindex; ++k)
        if (Net->netline(k) != nullptr) Korrekt_Net(k);
}

// Sum of the column and row distances: (2,3) to (5,1) gives 3 + 2 = 5.
int32_t TFPGA_generic::Manhatten_dist(int32_t e1, int32_t e2) const {
    const Tpos a = rec(e1).place_pos, b = rec(e2).place_pos;
    return std::abs(a.x - b.x) + std::abs(a.y - b.y);
}

}  // namespace Fpga_generic
