// The pre-placement timing estimate: one analysis with estimated connection
// delays, then the clock paths as node lists, sorted, with duplicate and
// fully shared paths hidden, the weight histogram and the reduced paths
// that the weights of the placement come from.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/sort_generic.h"
#include "timing/fpga_sdf.h"
#include "timing/fpga_sdf_sta.h"

namespace Fpga_sdf {

using Lib_fpga::T_STA_inp_arr;
using Lib_fpga::T_STA_rec;
using Lib_fpga::Tnet_seq;
using Lib_fpga::Tnet_seq_arr;
using Lib_fpga::Tpath_arr2;

namespace {

int32_t node_count(const Tnet_seq_arr& n) { return n.empty() ? 0 : n[0][0]; }
int32_t weight_of(const Tnet_seq_arr& n) { return n.empty() ? 0 : n[0][1]; }
bool same_node(const Tnet_seq& a, const Tnet_seq& b) { return a[0] == b[0] && a[1] == b[1]; }

// Nodes 1..count of the path from its end back to its start element.
void build_nodes(const Fpga_generic::TFPGA_generic& m, T_STA_rec& p) {
    p.hide = false;
    p.n.assign(1, Tnet_seq{0, 0, 0});
    const auto& d = p.d;
    const int32_t D = d.empty() ? 0 : d[0];
    auto entry = [&d](int32_t k) { return static_cast<size_t>(k) < d.size() ? d[static_cast<size_t>(k)] : 0; };
    int32_t e = Fpga_utils::line(p.n_to_ref), pin = entry(1);
    int32_t weight = 0;
    for (int32_t k = 1; k <= D; ++k) {
        if (e > 0 && static_cast<size_t>(e) < m.KPE_array.size() && Sta::elem(m, e).add_chn_c == 0) ++weight;
        p.n.push_back(Tnet_seq{e, pin, 0});
        if (k == D) break;
        const int32_t r = Sta::input_ref(m, e, pin);
        e = Fpga_utils::line(r);
        pin = k == D - 1 ? Fpga_utils::Pin(r & 0x1FF) : entry(k + 1);
    }
    p.n[0][0] = static_cast<int32_t>(p.n.size()) - 1;
    p.n[0][1] = weight;
}

}  // namespace

bool sort_path_cmp(const T_STA_rec& a, const T_STA_rec& b) {
    const int32_t wa = weight_of(a.n), wb = weight_of(b.n);
    if (wa != wb) return wa < wb;
    const int32_t w = std::min({wa, node_count(a.n), node_count(b.n)});
    for (int32_t i = 1; i <= w; ++i) {
        const int32_t ea = a.n[static_cast<size_t>(i)][0], eb = b.n[static_cast<size_t>(i)][0];
        if (ea != eb) return ea > eb;
    }
    return false;
}

bool sort_path_length_cmp(const Tnet_seq_arr& a, const Tnet_seq_arr& b) {
    const int32_t wa = weight_of(a), wb = weight_of(b);
    if (wa != wb) return wa < wb;
    const int32_t k = std::min(node_count(a), node_count(b));
    for (int32_t i = 1; i <= k; ++i) {
        const int32_t ea = a[static_cast<size_t>(i)][0], eb = b[static_cast<size_t>(i)][0];
        if (ea != eb) return ea > eb;
    }
    return false;
}

// Every path p tags, in later paths, the nodes equal to one of its untagged
// nodes, and the runs that continue such a match node by node. Only paths
// holding a node can tag it, so an index from node to its occurrences (in
// path order) replaces the scan of all later paths; each node's untagged
// occurrences all lie in the first path that holds it, since that path's pass
// tags every later one.
void tag_shared_nodes(T_STA_inp_arr& paths) {
    const int32_t n = Lib_fpga::path_count(paths);
    auto path = [&paths](int32_t i) -> Tnet_seq_arr& { return paths[static_cast<size_t>(i)].n; };

    // node ids and their occurrences, grouped by id in (path, position) order
    std::unordered_map<uint64_t, int32_t> ids;
    std::vector<std::vector<int32_t>> id_of(static_cast<size_t>(n) + 1);
    std::vector<int32_t> per_id;
    for (int32_t i = 1; i <= n; ++i) {
        const Tnet_seq_arr& a = path(i);
        auto& v = id_of[static_cast<size_t>(i)];
        v.assign(static_cast<size_t>(node_count(a)) + 1, -1);
        for (int32_t j = 1; j <= node_count(a); ++j) {
            const Tnet_seq& s = a[static_cast<size_t>(j)];
            const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(s[0])) << 32) | static_cast<uint32_t>(s[1]);
            auto [it, fresh] = ids.emplace(key, static_cast<int32_t>(per_id.size()));
            if (fresh) per_id.push_back(0);
            v[static_cast<size_t>(j)] = it->second;
            ++per_id[static_cast<size_t>(it->second)];
        }
    }
    std::vector<size_t> start(per_id.size() + 1, 0);
    for (size_t k = 0; k < per_id.size(); ++k) start[k + 1] = start[k] + static_cast<size_t>(per_id[k]);
    struct Occ {
        int32_t path, pos;
    };
    std::vector<Occ> occ(start.back());
    std::vector<size_t> fill(start.begin(), start.end() - 1);
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= node_count(path(i)); ++j)
            occ[fill[static_cast<size_t>(id_of[static_cast<size_t>(i)][static_cast<size_t>(j)])]++] = Occ{i, j};

    // per (later path, diagonal j - s): the last position a run of this pass
    // reached; a match inside it would only repeat that run
    struct Reach {
        int32_t pass, until;
    };
    std::unordered_map<uint64_t, Reach> reach;
    for (int32_t p = 1; p <= n; ++p) {
        Tnet_seq_arr& P = path(p);
        const int32_t cp = node_count(P);
        for (int32_t s = 1; s <= cp; ++s) {
            if (P[static_cast<size_t>(s)][2] != 0) continue;
            const int32_t id = id_of[static_cast<size_t>(p)][static_cast<size_t>(s)];
            for (size_t q = start[static_cast<size_t>(id)]; q < start[static_cast<size_t>(id) + 1]; ++q) {
                const int32_t i = occ[q].path, j = occ[q].pos;
                if (i <= p) continue;
                Tnet_seq_arr& I = path(i);
                I[static_cast<size_t>(j)][2] = p;
                const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(i)) << 32) |
                                     static_cast<uint32_t>(j - s);
                auto it = reach.find(key);
                if (it != reach.end() && it->second.pass == p && it->second.until >= j) continue;
                const int32_t ci = node_count(I);
                int32_t k = 1;
                while (j + k <= ci && s + k <= cp &&
                       same_node(I[static_cast<size_t>(j + k)], P[static_cast<size_t>(s + k)])) {
                    I[static_cast<size_t>(j + k)][2] = p;
                    ++k;
                }
                reach[key] = Reach{p, j + k - 1};
            }
        }
    }
}

void Gen_path_legth_statistics(const T_STA_inp_arr& paths, Lib_fpga::Tarr_lint& path_length_arr) {
    path_length_arr.clear();
    const int32_t n = Lib_fpga::path_count(paths);
    int32_t W = 0;
    for (int32_t i = 1; i <= n - 1; ++i) {
        const T_STA_rec& p = paths[static_cast<size_t>(i)];
        if (p.hide) continue;
        const int32_t L = weight_of(p.n);
        if (L > W) {
            W = L;
            path_length_arr.resize(static_cast<size_t>(W) + 1, 0);
        }
        if (L > 0) ++path_length_arr[static_cast<size_t>(L)];
    }
    if (!path_length_arr.empty()) path_length_arr[0] = W;
}

void Gen_pathes(const T_STA_inp_arr& paths, Tpath_arr2& longest_paths) {
    longest_paths.assign(1, Tnet_seq_arr(1, Tnet_seq{0, 0, 0}));
    const int32_t n = Lib_fpga::path_count(paths);
    for (int32_t i = 1; i <= n; ++i) {
        const T_STA_rec& p = paths[static_cast<size_t>(i)];
        if (p.hide) continue;
        Tnet_seq_arr r(1, Tnet_seq{0, weight_of(p.n), p.idx});
        for (int32_t j = 1; j <= node_count(p.n) - 1; ++j) {
            const Tnet_seq& s = p.n[static_cast<size_t>(j)];
            if (s[2] == 0) r.push_back(Tnet_seq{s[0], s[1], 0});
        }
        if (r.size() < 2) continue;
        r[0][0] = static_cast<int32_t>(r.size()) - 1;
        longest_paths.push_back(std::move(r));
    }
    const int32_t m = static_cast<int32_t>(longest_paths.size()) - 1;
    longest_paths[0][0][0] = m;
    Sort_generic::QuickSort(longest_paths, 1, m, sort_path_length_cmp);
}

void evaluate_node_lists(T_STA_inp_arr& a, Tpath_arr2& longest_paths, Lib_fpga::Tarr_lint& path_length_arr) {
    const int32_t n = Lib_fpga::path_count(a);
    Sort_generic::QuickSort(a, 1, n, sort_path_cmp);
    // a path whose nodes continue its predecessor's (or are continued by them)
    for (int32_t i = 2; i <= n; ++i) {
        const Tnet_seq_arr& x = a[static_cast<size_t>(i)].n;
        const Tnet_seq_arr& y = a[static_cast<size_t>(i) - 1].n;
        const int32_t c = std::min(node_count(x), node_count(y));
        bool same = true;
        for (int32_t j = 1; j <= c && same; ++j) same = same_node(x[static_cast<size_t>(j)], y[static_cast<size_t>(j)]);
        if (same) a[static_cast<size_t>(i)].hide = true;
    }
    tag_shared_nodes(a);
    for (int32_t p = 1; p <= n; ++p) {
        T_STA_rec& r = a[static_cast<size_t>(p)];
        bool untagged = false;
        for (int32_t j = 1; j <= node_count(r.n) && !untagged; ++j) untagged = r.n[static_cast<size_t>(j)][2] == 0;
        if (!untagged) r.hide = true;
    }
    Gen_path_legth_statistics(a, path_length_arr);
    Gen_pathes(a, longest_paths);
}

void TFPGA_sdf::gen_path_statistics(T_STA_inp_arr& longest_path_arr_clk, Tpath_arr2& longest_paths,
                                    Lib_fpga::Tarr_lint& path_length_arr) {
    const Fpga_generic::TFPGA_generic& m = *nl;
    for (int32_t i = 1; i <= Lib_fpga::path_count(longest_path_arr_clk); ++i)
        build_nodes(m, longest_path_arr_clk[static_cast<size_t>(i)]);
    evaluate_node_lists(longest_path_arr_clk, longest_paths, path_length_arr);
}

void TFPGA_sdf::gen_sta_pre_place(Tpath_arr2& longest_paths, bool write_sdf) {
    auto& g = Fpga_generic::state;
    state.pre_place_STA = true;
    gen_sta(g.skew_arr, g.longest_path_arr_clk, g.longest_path_arr_IO, write_sdf, true);
    Console::writeln();
    Fpga_utils::print_elapsed("Time (s):");
    gen_path_statistics(g.longest_path_arr_clk, longest_paths, state.path_length_arr);
    gen_weights(longest_paths);
    state.pre_place_STA = false;
    Printfile_sta_struct(longest_paths, state.path_length_arr);
}

}  // namespace Fpga_sdf
