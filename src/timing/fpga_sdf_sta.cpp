// The timing analysis driver: memo reset, the search starts, the sort and the
// split into clock and IO paths, then the reports.
#include "timing/fpga_sdf_sta.h"

#include <algorithm>

#include "chip/fpga_generic.h"
#include "common/hash.h"
#include "netlist/newnet.h"
#include "timing/fpga_sdf.h"

namespace Fpga_sdf {

using Lib_fpga::T_STA_inp_arr;
using Lib_fpga::T_STA_rec;

namespace Sta {

// Element 0 of a net line is its input count and the inputs follow from 1. A missing line or an
// index outside that range gives 0, which callers take as no reference.
int32_t input_ref(const Fpga_generic::TFPGA_generic& m, int32_t l, int32_t i) {
    const Caeconst::Tnetline* nl = m.Net->netline(l);
    if (!nl || i < 1 || i > (*nl)[0] || static_cast<size_t>(i) >= nl->size()) return 0;
    return (*nl)[static_cast<size_t>(i)];
}

int32_t type_word(const Fpga_generic::TFPGA_generic& m, int32_t l) {
    const Caeconst::Tnetline* nl = m.Net->netline(l);
    if (!nl || nl->empty() || (*nl)[0] < 0) return 0;
    // The first output header follows the inputs and the type word follows the header: with 3
    // inputs the header is at 4 and the type word at 5.
    const size_t k = static_cast<size_t>((*nl)[0]) + 2;
    return k < nl->size() ? (*nl)[k] : 0;
}

Lib_fpga::T_delay con_del(const Fpga_generic::TFPGA_generic& m, int32_t l, int32_t i) {
    const auto& a = Sta::elem(m, l).p_inp_arr;
    if (i < 1 || static_cast<size_t>(i) >= a.size()) return Lib_fpga::del_0;
    return a[static_cast<size_t>(i)].del;
}

}  // namespace Sta

// A plain less-than, yet QuickSort puts the larger element first, so sorting with it yields the
// longest path at index 1.
bool sort_inp_arr_cmp_max(const T_STA_rec& a, const T_STA_rec& b) { return Sta::max_of(a.del) < Sta::max_of(b.del); }
bool sort_inp_arr_cmp_min(const T_STA_rec& a, const T_STA_rec& b) { return Sta::min_of(a.del) < Sta::min_of(b.del); }

// Sorts lo..hi in place, in descending order of cmp. The comparison must be strict: both scans
// stop at elements equal to the pivot, and that keeps them inside the range.
void QuickSort(T_STA_inp_arr& arr, int32_t last, int32_t lo, int32_t hi, TComparator cmp) {
    // the two parts are disjoint, so sorting the smaller one first and
    // looping on the larger gives the same order with a shallow stack
    while (lo < hi) {
        // The pivot is a copy, because the swaps below may move the element it came from.
        const T_STA_rec pivot = arr.at(static_cast<size_t>(std::min((lo + hi) / 2, last)));
        int32_t i = lo, j = hi;
        do {
            while (cmp(pivot, arr[static_cast<size_t>(i)])) ++i;
            while (cmp(arr[static_cast<size_t>(j)], pivot)) --j;
            // Equal indices must also step past each other, otherwise the loop would never end on
            // i == j.
            if (i <= j) {
                std::swap(arr[static_cast<size_t>(i)], arr[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        // If a pass over 1..10 ends with j = 3 and i = 4, the part 1..3 is sorted by recursion and
        // the loop goes on with 4..10.
        if (j - lo < hi - i) {
            if (lo < j) QuickSort(arr, last, lo, j, cmp);
            lo = i;
        } else {
            if (i < hi) QuickSort(arr, last, i, hi, cmp);
            hi = j;
        }
    }
}

// Two references share a clock when the clock inputs of their lines are fed by the same reference.
// A zero reference or a line without a clock input gives false.
bool TFPGA_sdf::check_common_clk(int32_t ref1, int32_t ref2) const {
    if (ref1 == 0 || ref2 == 0) return false;
    const Fpga_generic::TFPGA_generic& m = *nl;
    const int32_t la = Fpga_utils::line(ref1), lb = Fpga_utils::line(ref2);
    const int32_t ca = m.Get_clk_input(la), cb = m.Get_clk_input(lb);
    if (ca <= 0 || cb <= 0) return false;
    return Sta::input_ref(m, la, ca) == Sta::input_ref(m, lb, cb);
}

// Copies paths in their given order, so a sorted input gives two sorted lists. Both targets need
// their element 0 beforehand, since append keeps the path count there.
void TFPGA_sdf::split_sort_inp_arr(const T_STA_inp_arr& inp_arr, T_STA_inp_arr& longest_path_arr_clk,
                                   T_STA_inp_arr& longest_path_arr) const {
    auto append = [](T_STA_inp_arr& a, const T_STA_rec& p) {
        a.push_back(p);
        a[0].clk_ref = static_cast<int32_t>(a.size()) - 1;
    };
    const int32_t n = Lib_fpga::path_count(inp_arr);
    for (int32_t i = 1; i <= n; ++i) {
        const T_STA_rec& p = inp_arr[static_cast<size_t>(i)];
        // A path lacking a clock input at either end goes to the IO list. One clocked at both ends
        // is kept only if the clocks agree; with different clocks it lands in neither list.
        if (p.n_from_clk_inp <= 0 || p.n_to_clk_inp <= 0)
            append(longest_path_arr, p);
        else if (check_common_clk(p.n_from_ref, p.n_to_ref))
            append(longest_path_arr_clk, p);
    }
}

namespace {

// Memo element of one output in its reset state.
Lib_fpga::T_STA_minmax_rec reset_memo(const Lib_fpga::T_STA_minmax_rec& old) {
    Lib_fpga::T_STA_minmax_rec r;
    for (Lib_fpga::T_STA_minmax* part : {&r.Q, &r.I}) {
        // The minimum starts at the largest delay and the maximum at zero, the neutral values for
        // a running comparison.
        part->del_minmax.min = Lib_fpga::del_max_tri;
        part->del_minmax.max = Lib_fpga::del_0_tri;
        part->del_minmax.min_n = {Lib_fpga::del_max_tri, Lib_fpga::del_max_tri};
        part->del_minmax.max_n = Lib_fpga::del_0;
        Fpga_utils::init_arr(part->min.d);
        Fpga_utils::init_arr(part->max.d);
    }
    // The clock references are the one thing carried over from the old element.
    r.Q.min.clkref = old.Q.min.clkref;
    r.Q.max.clkref = old.Q.max.clkref;
    r.I.min.clkref = old.I.min.clkref;
    r.I.max.clkref = old.I.max.clkref;
    return r;
}

// Highest output pin a reference to line l can name: the output groups, and
// any larger pin in a group header.
int32_t memo_size(const Caeconst::Tnetline& nl) {
    const int32_t groups = Newnet::Cnt_out(&nl);
    int32_t top = groups;
    if (nl.empty() || nl[0] < 0) return top;
    size_t k = static_cast<size_t>(nl[0]) + 1;
    bool header = true;
    for (; k < nl.size(); ++k) {
        const int32_t w = nl[k];
        if (header) {
            top = std::max(top, Fpga_utils::Pin(w & 0x1FF));
            header = false;
            ++k;  // the type word
            continue;
        }
        // -2 announces another group header, while -4 ends the line.
        if (w == -4) break;
        if (w == -2) header = true;
    }
    return top;
}

}  // namespace

void TFPGA_sdf::gen_sta(T_STA_inp_arr& skew_arr, T_STA_inp_arr& longest_path_arr_clk,
                        T_STA_inp_arr& longest_path_arr_IO, bool write_sdf, bool fast) {
    Fpga_generic::TFPGA_generic& m = *nl;
    const auto& opt = Fpga_generic::options;
    state._STA_fast = fast;
    const int32_t end = Newnet::component_end();

    for (int32_t L = 1; L < end; ++L) {
        const Caeconst::Tnetline* line_p = m.Net->netline(L);
        if (!line_p) continue;
        const int32_t n = std::max((*line_p)[0], 0);
        auto& e = Sta::elem(m, L);
        const int32_t size = memo_size(*line_p);
        auto& memo = e.p_STA_minmax_arr.vec();
        // One element more than the highest pin, so pins index directly and element 0 is free for
        // the output group count. Resizing before the reset keeps old elements, whose clock
        // references reset_memo carries over.
        memo.resize(static_cast<size_t>(size) + 1);
        for (auto& r : memo) r = reset_memo(r);
        memo[0].Q.min.ref = Newnet::Cnt_out(line_p);
        // The lists get at least 19 entries plus the count in element 0: a line with 3 inputs has
        // k = 19, one with 25 has k = 25. Lists that already exist are left as they are.
        const int32_t k = std::max(n, 19);
        for (auto* box : {&e.p_inp_weight, &e.p_drive_dist}) {
            if (*box) continue;
            auto& list = box->emplace(static_cast<size_t>(k) + 1, 0);
            list[0] = k;
        }
        // Inputs are indexed from 1, and element 0 carries their count in its first rise value.
        e.p_inp_arr.resize(static_cast<size_t>(n) + 1);
        e.p_inp_arr[0].del.rise[0] = n;
    }

    Lib_fpga::init_path_arr(skew_arr);
    Lib_fpga::init_path_arr(longest_path_arr_clk);
    Lib_fpga::init_path_arr(longest_path_arr_IO);
    state.netref_STA_arr.assign(100, 0);
    // the search clears every bit it sets, so one clear serves every start
    Hash::init_bool_hash(Newnet::state.endnetindex);

    T_STA_inp_arr paths;
    Lib_fpga::init_path_arr(paths);

    for (int32_t L = 1; L < end; ++L) {
        if (!m.Net->netline(L)) continue;
        const auto t = static_cast<uint32_t>(Sta::type_word(m, L));
        // A start without a clock needs bit 31 clear and bits 30 and 1 set in the type word.
        if ((t & 0x80000000u) || !(t & 0x40000000u) || !(t & 2u)) continue;
        // Low bits 7 select output 2, while 3 or 6 select output 1.
        const int32_t o = (t & 7u) == 7u ? 2 : 1;
        state.netref_STA_arr[0] = 0;
        // The two -1 take the places where the clocked starts below pass the clock reference and
        // the clock input.
        Get_delay_from_D_L(-1, -1, L, o, paths);
    }

    // Element 0 of clk_array holds the number of clocks in its netref field; the clocks themselves
    // start at 1.
    const int32_t clk_cnt = m.clk_array.empty() ? 0 : m.clk_array[0].netref;
    for (int32_t c = 1; c <= clk_cnt && static_cast<size_t>(c) < m.clk_array.size(); ++c) {
        const int32_t r = m.clk_array[static_cast<size_t>(c)].netref;
        const Caeconst::Tnetline& dl = Newnet::netline_of(*m.Net, Fpga_utils::line(r));
        // The offset 2 skips the group's header and type word, so the loop begins at the first
        // sink and stops at the next negative word.
        int32_t at = Newnet::Search_output(dl, Fpga_utils::Pin(r & 0x1FF)) + 2;
        for (; static_cast<size_t>(at) < dl.size() && dl[static_cast<size_t>(at)] >= 0; ++at) {
            const int32_t s = dl[static_cast<size_t>(at)];
            const int32_t t = Fpga_utils::line(s);
            if (t >= end || !m.Net->netline(t)) continue;
            const int32_t N = m.Get_clk_input(t);
            // A clock net may also feed ordinary inputs; a search starts only where the sink pin
            // is the line's clock input.
            if (N == 0 || N != Fpga_utils::Pin(s & 0x1FF)) continue;
            for (int32_t j = 1; j <= 2; ++j) {
                if (m.Get_clk_input_o(t, j) == 0) continue;
                state.netref_STA_arr[0] = 0;
                Get_delay_from_D_L(r, N, t, j, paths);
            }
        }
    }

    const int32_t n = Lib_fpga::path_count(paths);
    // Sorting must come before the split, which keeps the order and so hands both reports their
    // longest paths first.
    QuickSort(paths, static_cast<int32_t>(paths.size()) - 1, 1, n, sort_inp_arr_cmp_max);
    split_sort_inp_arr(paths, longest_path_arr_clk, longest_path_arr_IO);
    state.display = write_sdf || opt._verbose;
    report_skew(longest_path_arr_clk, skew_arr);
    report_longest_path_clk(longest_path_arr_clk, opt._timing_path_cnt);
    report_longest_path(longest_path_arr_IO);
    // The file gets the unsplit list, including the paths between different clocks that the split
    // left out.
    if (write_sdf)
        write_pathes_file(Fpga_generic::state.output_file_path + Fpga_generic::state.output_file_name, paths);
}

}  // namespace Fpga_sdf
