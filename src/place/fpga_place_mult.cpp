// Multiplier arrays as rigid blocks: each block goes to the box derived from
// where the solver and the legaliser left its cells, or to the nearest free
// box on a square spiral around it, with the adder chain of its last column
// laid into that column; every block is fixed and the rest re-placed around
// it before the next. At the end the lowest top row of the array columns per
// fabric column is recorded for the CP-line prerouting.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "netlist/netprint.h"
#include "place/fpga_place.h"

namespace Fpga_place {

namespace {

using Fpga_generic::options;
using Lib_fpga::T_box;

constexpr int32_t max_mult_extent = 100;
constexpr int32_t spiral_rings = 100;

int32_t rows_of(const Fpga_generic::Tmult_rec& r) { return r.mult_KPEs.empty() ? 0 : r.mult_KPEs[0][0]; }

int32_t cell(const Fpga_generic::Tmult_rec& r, int32_t row, int32_t col) {
    if (row < 0 || static_cast<size_t>(row) >= r.mult_KPEs.size()) return 0;
    const auto& line = r.mult_KPEs[static_cast<size_t>(row)];
    return col >= 0 && static_cast<size_t>(col) < line.size() ? line[static_cast<size_t>(col)] : 0;
}

// Columns that count for the centre and the CP-line record.
int32_t core_columns(const Fpga_generic::Tmult_rec& r) { return r.b_KPE_size - (r.b_extended ? 1 : 0); }

T_box box_at(const Fpga_generic::Tmult_rec& r, Tpos center) {
    const Tpos low{center.x - r.b_KPE_size / 2 + 1, center.y - rows_of(r) / 2};
    return {low, {low.x + r.b_KPE_size - 1, low.y + rows_of(r) - 2}};
}

std::string mult_name(int32_t i, const Fpga_generic::Tmult_rec& r) {
    return "Multiplier No " + std::to_string(i) + " (component " + std::to_string(r.netindex) + ")";
}

}  // namespace

void TFPGA_place::gen_mults_data() {
    Fpga_generic::TFPGA_generic& m = *nl;
    const int32_t n = m.mults.empty() ? 0 : m.mults[0].netindex;
    for (int32_t i = 1; i <= n; ++i) {
        Fpga_generic::Tmult_rec& r = m.mults[static_cast<size_t>(i)];
        if (r.placed) continue;
        const int32_t R = rows_of(r);
        if (R > max_mult_extent || r.b_KPE_size > max_mult_extent) {
            Console::writeln();
            Console::writeln("FATAL ERROR: Multipliert No " + std::to_string(i) + " is to big");
            Caeconst::halt_procedure(3);
        }
        const int32_t bc = core_columns(r);
        int64_t sx = 0, sy = 0, cnt = 0;
        for (int32_t row = 5; row <= R - bc; ++row)
            for (int32_t c = 1; c <= bc; ++c)
                if (const int32_t k = cell(r, row, c); k > 0) {
                    sx += m.KPE_array[static_cast<size_t>(k)].place_pos.x;
                    sy += m.KPE_array[static_cast<size_t>(k)].place_pos.y;
                    ++cnt;
                }
        bool first = true;
        for (int32_t row = 1; row <= R; ++row)
            for (int32_t c = 1; c <= r.b_KPE_size; ++c)
                if (const int32_t k = cell(r, row, c); k > 0) {
                    const Tpos p = m.KPE_array[static_cast<size_t>(k)].place_pos;
                    if (first) r.box_prev = {p, p};
                    else Fpga_generic::resize_box(p, r.box_prev);
                    first = false;
                }
        // the mapper never leaves the band empty; a crafted array takes the middle of its cells
        if (cnt > 0) r.center = {static_cast<int32_t>(sx / cnt), static_cast<int32_t>(sy / cnt)};
        else r.center = {(r.box_prev.low.x + r.box_prev.high.x) / 2, (r.box_prev.low.y + r.box_prev.high.y) / 2};

        const int32_t y_before = r.center.y;
        while (r.center.x - r.b_KPE_size / 2 < 2) r.center.x += 1;
        while (r.center.x + r.b_KPE_size / 2 > m.xsize - 2) r.center.x -= 1;
        while (r.center.y - R / 2 < 2) r.center.y += 1;
        while (r.center.y + (R / 2 - 2) > m.ysize - 2) r.center.y -= 1;
        r.y_move = r.center.y - y_before;
        r.box = box_at(r, r.center);
        r.boxsize = Fpga_generic::box_size(r.box);
        r.boxprevsize = Fpga_generic::box_size(r.box_prev);
    }
}

// Counts (do_cnt) the fixed occupants of the sites of the block's adder
// chain, or lays the chain onto them. A chain site off the die counts as
// INT_MAX collisions.
void TFPGA_place::mult_col_add_cnt_fix(Fpga_generic::Tmult_rec& r, int32_t& col_cnt, bool do_cnt) {
    Fpga_generic::TFPGA_generic& m = *nl;
    const int32_t R = rows_of(r);
    const Tpos low = r.box.low;
    const int32_t last = r.b_KPE_size;
    bool found = false;
    Tpos start;
    for (int32_t row = 1; row <= R && !found; ++row) {
        const int32_t k = cell(r, row, last);
        if (k > 0 && m.KPE_array[static_cast<size_t>(k)].add_chn_c == r.add_col) {
            const int32_t p = m.KPE_array[static_cast<size_t>(k)].add_chn_r;
            start = {low.x + last - 1, low.y + row - 2 - (p - 1)};
            found = true;
        }
    }
    if (!found || r.add_col < 1 || static_cast<size_t>(r.add_col) >= m.adder_chains.size()) return;
    const auto& chain = m.adder_chains[static_cast<size_t>(r.add_col)];
    for (int32_t j = 1; j <= chain[0]; ++j) {
        const Tpos s{start.x, start.y + j - 1};
        const int32_t e = chain[static_cast<size_t>(j)];
        if (do_cnt) {
            if (!m.check_on_die_core(s.x, s.y)) {
                col_cnt = INT_MAX;
                return;
            }
            if (is_fix(s.x, s.y)) ++col_cnt;
        } else {
            move_mult_cell(e, s);
        }
    }
}

void TFPGA_place::move_mult_cell(int32_t k, Tpos s) {
    Fpga_generic::TFPGA_generic& m = *nl;
    Lib_fpga::TKPE_Elem& e = m.KPE_array[static_cast<size_t>(k)];
    const Tpos old = e.place_pos;
    if (m.KPEpos.contains(old.x, old.y))
        for (auto& v : m.KPEpos(old.x, old.y))
            if (v == k) v = 0;
    e.place_pos = s;
    e.place_attrib |= 3;
    m.KPEpos(s.x, s.y) = {k, k};
    Fpga_generic::resize_box(s, mctx_.mult_box);
}

int32_t TFPGA_place::cnt_fix_collision(Fpga_generic::Tmult_rec& r) {
    const Fpga_generic::TFPGA_generic& m = *nl;
    const Tpos low = r.box.low;
    int32_t cnt = 0;
    for (int32_t row = 1; row <= rows_of(r); ++row)
        for (int32_t c = 1; c <= r.b_KPE_size; ++c) {
            if (cell(r, row, c) <= 0) continue;
            const Tpos s{low.x + c - 1, low.y + row - 2};
            if (!m.check_on_die_core(s.x, s.y)) return INT_MAX;
            if (is_fix(s.x, s.y)) ++cnt;
        }
    if (r.add_col > 0) mult_col_add_cnt_fix(r, cnt, true);
    return cnt;
}

// Moves the block and its chain onto their sites and fixes them; the site
// holding a fixed element when met is returned in hit.
bool TFPGA_place::test_fix_collision(Fpga_generic::Tmult_rec& r, Tpos& hit) {
    const Tpos low = r.box.low;
    for (int32_t row = 1; row <= rows_of(r); ++row)
        for (int32_t c = 1; c <= r.b_KPE_size; ++c) {
            const int32_t k = cell(r, row, c);
            if (k <= 0) continue;
            const Tpos s{low.x + c - 1, low.y + row - 2};
            if (!nl->check_on_die_core(s.x, s.y) || is_fix(s.x, s.y)) {
                hit = s;
                return true;
            }
            move_mult_cell(k, s);
        }
    int32_t unused = 0;
    if (r.add_col > 0) mult_col_add_cnt_fix(r, unused, false);
    r.placed = true;
    return false;
}

// The block's box: the derived one when it is free, else the first free one
// on the spiral of centres around it. False when none was found.
bool TFPGA_place::place_pos_mult(Fpga_generic::Tmult_rec& r) {
    const Fpga_generic::TFPGA_generic& m = *nl;
    mctx_.col_cnt = cnt_fix_collision(r);
    if (mctx_.col_cnt == 0) return true;
    const Tpos c0 = r.center;
    int32_t x = 0, y = 0, dx = 1, dy = 0, ring = 0;
    while (true) {
        Fpga_generic::next_spiral(x, y, dx, dy, ring);
        r.center = {c0.x + x, c0.y + y};
        if (m.check_on_die_core(r.center.x, r.center.y)) {
            r.box = box_at(r, r.center);
            mctx_.col_cnt = cnt_fix_collision(r);
            if (mctx_.col_cnt == 0) break;
        }
        if (ring > spiral_rings) break;
    }
    r.boxsize = Fpga_generic::box_size(r.box);
    r.boxprevsize = Fpga_generic::box_size(r.box_prev);
    return mctx_.col_cnt == 0;
}

void TFPGA_place::place_mults() {
    Fpga_generic::TFPGA_generic& m = *nl;
    if (options._debug) {
        const auto& g = Fpga_generic::state;
        Netprint::only_PrintNet(*m.Net, g.output_file_path + g.output_file_name + "_place_mult");
    }
    const int32_t n = m.mults.empty() ? 0 : m.mults[0].netindex;
    if (n == 0) return;
    const int32_t cut_mode = Fpga_generic::state.cut_mode;
    mctx_ = {};
    mctx_.mult_box = m.place_bound_box;
    place_copy_placed2pre();
    place_pre_new(10, -1);
    place_cut(9, 0, cut_mode);
    double netlength = 0;
    m.Calc_netlength(netlength, true, false);
    double save_netlength = netlength;
    gen_mults_data();

    // reference point: the mean centre of all blocks
    Tpos ref_pos;
    {
        int64_t sx = 0, sy = 0;
        for (int32_t i = 1; i <= n; ++i) {
            sx += m.mults[static_cast<size_t>(i)].center.x;
            sy += m.mults[static_cast<size_t>(i)].center.y;
        }
        ref_pos = {static_cast<int32_t>(sx / n), static_cast<int32_t>(sy / n)};
    }
    const auto shortest_dist_idx = [&m, n](Tpos ref) {
        int32_t best = 0;
        double best_d = 2147483647.0;
        for (int32_t i = 1; i <= n; ++i) {
            const auto& r = m.mults[static_cast<size_t>(i)];
            if (r.placed) continue;
            const double d = std::abs(static_cast<double>(r.center.x) - ref.x) + std::abs(static_cast<double>(r.center.y) - ref.y);
            if (d < best_d) {
                best_d = d;
                best = i;
            }
        }
        return best;
    };
    while (const int32_t idx = shortest_dist_idx(ref_pos)) {
        Fpga_generic::Tmult_rec& r = m.mults[static_cast<size_t>(idx)];
        if (!place_pos_mult(r)) {
            Console::writeln("FATAL ERROR: No free place on the chip for " + mult_name(idx, r) + " of " +
                             std::to_string(r.b_KPE_size) + " x " + std::to_string(rows_of(r) - 1) + " sites");
            Caeconst::halt_procedure(3);
        }
        Tpos hit;
        if (test_fix_collision(r, hit)) {
            Console::writeln("FATAL ERROR: " + mult_name(idx, r) + " collides with a fixed element at Position " +
                             std::to_string(hit.x) + ":" + std::to_string(hit.y));
            Caeconst::halt_procedure(3);
        }
        ref_pos = r.center;
        place_copy_placed2pre();
        place_pre_new(1, 1);
        place_cut(9, 0, cut_mode);
        m.Calc_netlength(netlength, true, false);
        m.show_place(mctx_.mult_box);
        const auto trunc = [](double v) { return std::to_string(static_cast<int64_t>(v)); };
        Console::writeln("Netlenght: old: " + trunc(save_netlength) + "  new: " + trunc(netlength) +
                         "  diff: " + trunc(netlength - save_netlength));
        r.netlength_diff = static_cast<int32_t>(netlength - save_netlength);
        save_netlength = netlength;
        gen_mults_data();
    }
    place_copy_placed2pre();
    place_pre_new(20, -1);
    place_cut(9, 0, 1);

    if (options._use_CP_en_clk) {
        auto& arr = Fpga_generic::state.CP_forbidden_x_arr;
        arr.assign(static_cast<size_t>(m.xsize) + 1, 0);
        arr[0] = m.xsize;
        for (int32_t i = 1; i <= n; ++i) {
            const auto& r = m.mults[static_cast<size_t>(i)];
            for (int32_t j = 2; j <= core_columns(r); ++j) {
                const int32_t k = cell(r, j + r.a_KPE_size - 1, j);
                if (k <= 0) continue;
                const Tpos p = m.KPE_array[static_cast<size_t>(k)].place_pos;
                if (p.x < 1 || p.x > m.xsize) continue;
                int32_t& v = arr[static_cast<size_t>(p.x)];
                if (v == 0 || v > p.y) v = p.y;
            }
        }
    }
}

}  // namespace Fpga_place
