// The maze router's wave and candidate paths: a breadth-first search over the
// switch-box multiplexers of one plane, backwards from the sink's input to a
// multiplexer the driver's net holds or drives directly, and the paths the
// targets it met give, ranked by what they rip up and then by cost.
#include "chip/fpga_generic.h"
#include "common/sort_generic.h"
#include "route/fpga_route_lists.h"

namespace Fpga_route {

namespace {

using Tmaze = TFPGA_route::Tmaze;

// Directions 1 and 3 are opposite, as are 2 and 4. The wave runs against the signal, so it looks
// for the next multiplexer of direction d by stepping in rev_dir(d). Direction 0, the central
// multiplexer, has no opposite and gives 0.
int32_t rev_dir(int32_t d) {
    switch (d) {
        case 1: return 3;
        case 2: return 4;
        case 3: return 1;
        case 4: return 2;
        default: return 0;
    }
}

// Both borders belong to the area.
bool check_area(Tpos p, Tpos lo, Tpos hi) { return lo.x <= p.x && p.x <= hi.x && lo.y <= p.y && p.y <= hi.y; }

// Entry 0 is the wave's header: mux_dir counts the entries and x is the index of the last one
// already expanded, so entries x + 1 to the count form the current front.
int32_t wave_count(const TFPGA_route::Tarr_maze& w) { return w[0].mux_dir; }

// prev is the index of the entry nearer the sink, 0 for a seed. An entry is appended after its
// predecessor, so prev is smaller than its own index and a walk along prev comes to an end. net
// and idx name the holder and its route-list entry that a path through here would rip up.
void add_mux_arr(TFPGA_route::Tarr_maze& w, Tpos pos, Tpos dest_pos, int32_t dir, int32_t plane, int32_t prev,
                 Tnet net, int32_t idx) {
    Tmaze& e = append_maze(w, pos, dir, plane, dest_pos);
    e.prev = prev;
    e.net = net;
    e.idx = idx;
}

using Twave_memo = State::Twave_memo;

// Sizes the wave memo like the switch-box table (all stamps 0 when it is sized anew).
void fit_wave_memo() {
    // With unchanged bounds the memo is kept as it is, since entries of earlier waves are
    // recognised by their stamps.
    auto& memo = state.wave_memo;
    const auto& sb = Fpga_generic::state.fabric.nets_SB_arr;
    if (memo.lo_x() != sb.lo_x() || memo.hi_x() != sb.hi_x() || memo.lo_y() != sb.lo_y() || memo.hi_y() != sb.hi_y())
        memo.init(sb.lo_x(), sb.hi_x(), sb.lo_y(), sb.hi_y());
}

// The wave memo's entry of the multiplexer for the context's stamp, emptied
// when it holds an earlier stamp's. The switch-box cell is made here as the
// record's first reader in a stamp made it, so that the set of made cells
// (which the configuration and power passes read) does not change.
Twave_memo& wave_at(const TFPGA_route::Tmaze_context& c, int32_t x, int32_t y, int32_t dir) {
    // A place has five entries, the central multiplexer and directions 1 to 4.
    if (dir < 0 || dir > 4) throw Exceptions::RangeError("switch-box multiplexer direction " + std::to_string(dir));
    Twave_memo& e = state.wave_memo(x, y)[static_cast<size_t>(dir)];
    if (e.stamp != c.idx_rand) {
        sb_rec(x, y, c.refpin, dir);
        e = Twave_memo{};
        e.stamp = c.idx_rand;
    }
    return e;
}

// Stamps are never given twice in a run, so a mark of this stamp is this
// net's: no net needs keeping with it.
bool marked(const TFPGA_route::Tmaze_context& c, int32_t x, int32_t y, int32_t dir) {
    return (wave_at(c, x, y, dir).flags & State::wave_marked) != 0;
}

// Keeps the wave from listing a multiplexer twice under one stamp; the test and target flags of
// the same entry stay untouched.
void mark(const TFPGA_route::Tmaze_context& c, int32_t x, int32_t y, int32_t dir) {
    wave_at(c, x, y, dir).flags |= State::wave_marked;
}

// A multiplexer of the wave's plane is a target when the driver's net holds
// it or the driver can drive it directly; what that reads does not change
// while a stamp lasts.
bool wave_target_at(const TFPGA_route::Tmaze_context& c, int32_t x, int32_t y, int32_t dir) {
    Twave_memo& e = wave_at(c, x, y, dir);
    // Two bits hold the answer, known and target, so that a "no" is remembered as well as a "yes".
    if ((e.flags & State::wave_target_known) == 0) {
        const TSB_seen r = sb_seen(x, y, c.refpin, dir);
        // route_maze_reverse fills KPE_out from gen_drive's list before the wave begins.
        const bool t = is_net(r.net, c.netindex, c.outpin) || is_net(r.KPE_out, c.netindex, c.outpin);
        e.flags |= State::wave_target_known | (t ? State::wave_target : 0);
    }
    return (e.flags & State::wave_target) != 0;
}

// The route-list entry of net output n that a collision names; null when the
// output has no such entry.
const Troute_rec* coll_entry(const Fpga_generic::TFPGA_generic& m, Tnet n, int32_t idx) {
    // The indices are tested one after the other, as a wave entry at a free multiplexer carries
    // net 0 and a stored index may no longer fit the list. The pointer leads into the list itself
    // and has to be used before that list changes.
    const auto& arr = m.KPE_array;
    if (n[0] < 1 || static_cast<size_t>(n[0]) >= arr.size() || n[1] < 1) return nullptr;
    const auto& lists = arr[static_cast<size_t>(n[0])].p_route_mux_arr;
    if (static_cast<size_t>(n[1]) >= lists.size()) return nullptr;
    const auto& L = lists[static_cast<size_t>(n[1])];
    if (idx < 0 || static_cast<size_t>(idx) >= L.size()) return nullptr;
    return &L[static_cast<size_t>(idx)];
}

}  // namespace

// Starts the wave with the multiplexers that can feed the sink's input on refpin or that of a
// diagonal neighbour: three inputs by four directions, so at most 12 entries. A wave still empty
// on return tells route_maze_reverse that the sink cannot be reached.
void TFPGA_route::seed_maze_wave(Tmaze_context& c) {
    fit_wave_memo();
    Tarr_maze& w = state.maze_mux_arr;
    w.resize(1);
    w[0] = Tmaze{};
    const Tpos d0 = c.initial_dest_pos;
    for (const Tpos p : {d0, Tpos{d0.x + 1, d0.y + 1}, Tpos{d0.x - 1, d0.y - 1}}) {
        // The die test is for the two neighbours, which may fall outside when the sink lies at the
        // border.
        if (!(p == d0) && !model().check_on_die_core(p.x, p.y)) continue;
        if (!test_input_mux(c.netindex, c.outpin, p.x, p.y, c.refpin)) continue;
        c.modified_dest_pos = p;
        for (int32_t d = 1; d <= 4; ++d) {
            const Tpos s = korr_dest(d, 1, p);
            if (!model().check_on_die_mux(s.x, s.y)) continue;
            const bool ok = test_mux_coll(c.netindex, c.outpin, s.x, s.y, c.refpin, d, c.loc_maze_ripup,
                                          state.prev_netindex_arr, c.mux_net, c.mux_arr_idx_loc);
            // Stored whether or not the test passed, because route_maze_reverse needs the place of
            // the collision when no seed was found.
            c.coll_pos = s;
            c.coll_dir = d;
            if (ok && !marked(c, s.x, s.y, d)) {
                // p goes along as the destination, so that the commit knows which input this seed
                // feeds.
                add_mux_arr(w, s, p, d, c.refpin, 0, c.mux_net, c.mux_arr_idx_loc);
                mark(c, s.x, s.y, d);
            }
        }
    }
}

// Puts the connections that use the refpin inputs diagonal to a seed's input on the protected
// list, which the wave's collision tests are given. For a seed feeding (10,10) these are the
// inputs at (11,11) and (9,9).
void TFPGA_route::protect_seed_neighbours(Tmaze_context& c) {
    const Tarr_maze& w = state.maze_mux_arr;
    for (int32_t k = 1; k <= wave_count(w); ++k) {
        const Tmaze& s = w[static_cast<size_t>(k)];
        for (const Tpos q : {Tpos{s.xd + 1, s.yd + 1}, Tpos{s.xd - 1, s.yd - 1}}) {
            if (!model().check_on_die_core(q.x, q.y)) continue;
            const Fpga_generic::TKPE_inp& r = inp_rec(q.x, q.y, c.refpin);
            // An input without a net or without a requesting output has nothing to protect.
            if (r.net_i[0] <= 0 || r.net[0] <= 0) continue;
            // the entry as the requesting output's input list holds it
            const auto& arr = model().KPE_array;
            if (static_cast<size_t>(r.net_i[0]) >= arr.size() || r.net_i[1] < 1) continue;
            const auto& lists = arr[static_cast<size_t>(r.net_i[0])].p_inp_mux_arr;
            if (static_cast<size_t>(r.net_i[1]) >= lists.size()) continue;
            const auto& L = lists[static_cast<size_t>(r.net_i[1])];
            if (r.inp_mux_arr_idx < 0 || static_cast<size_t>(r.inp_mux_arr_idx) >= L.size()) continue;
            const Lib_fpga::Tarr_lint cons = L[static_cast<size_t>(r.inp_mux_arr_idx)].con_arr;
            for (int32_t i = 1; i <= con_count(cons); ++i) add_prev_arr(r.net_i, cons[static_cast<size_t>(i)]);
        }
    }
}

// Uses add and not push, since several seeds share the same neighbours and would list a connection
// repeatedly.
void TFPGA_route::add_prev_arr(Tnet r_net, int32_t r_con) { state.prev_netindex_arr.add(r_net, r_con); }

size_t Tprotected_arr::KeyHash::operator()(const Key& k) const noexcept {
    uint64_t h = (static_cast<uint64_t>(static_cast<uint32_t>(k.line)) << 32) | static_cast<uint32_t>(k.con);
    h ^= static_cast<uint64_t>(static_cast<uint32_t>(k.pin)) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    return static_cast<size_t>(h * 0xBF58476D1CE4E5B9ull);
}

// Positions count from 1, so k = 1 reads list_[0], and 0 is out of range.
const Fpga_generic::Tcon_rec& Tprotected_arr::at(int32_t k) const {
    if (k < 1 || k > count()) throw Exceptions::RangeError("protected connection " + std::to_string(k));
    return list_[static_cast<size_t>(k) - 1];
}

bool Tprotected_arr::holds(Tnet net, int32_t con) const { return listed_.contains(Key{net[0], net[1], con}); }

// Duplicates are allowed: the table counts how often a key is listed, so a key pushed twice is
// still held after one copy has been truncated.
void Tprotected_arr::push(Tnet net, int32_t con) {
    list_.push_back(Fpga_generic::Tcon_rec{net, con});
    listed_[Key{net[0], net[1], con}] += 1;
}

void Tprotected_arr::add(Tnet net, int32_t con) {
    if (!holds(net, con)) push(net, con);
}

// A negative n empties the list, and an n at or above the count changes nothing. The lookup relies
// on push having counted the same key, and pop_back comes last because t refers to the entry it
// removes.
void Tprotected_arr::truncate(int32_t n) {
    while (count() > std::max(n, 0)) {
        const Fpga_generic::Tcon_rec& t = list_.back();
        const auto it = listed_.find(Key{t.net[0], t.net[1], t.con});
        if (--it->second == 0) listed_.erase(it);
        list_.pop_back();
    }
}

// Expands the wave ring by ring, taking an entry in four directions and then diagonally. It
// returns at the end of a ring once a target was met, when a ring adds nothing, or at the size
// cap. status is not cleared here, so a further call after a hit grows the wave by one ring, which
// is how route_maze_reverse looks for cheaper paths.
void TFPGA_route::search_all_reverse(Tmaze_context& c, int32_t& status) {
    Tarr_maze& w = state.maze_mux_arr;
    // Nine tenths of the configured size: 10000 gives a cap of 9000.
    int64_t cap = static_cast<int64_t>(state.maze_mux_arr_size) * 9 / 10;
    if (state.negotiate) cap = std::min<int64_t>(cap, negotiate_wave_cap);
    const Tnet me{c.netindex, c.outpin};
    fit_wave_memo();
    // Asks test_mux_coll once per multiplexer and stamp, which holds because rip-ups wait until
    // the wave is over. The answers are 0 for barred by the attribute bit, 1 for refused and 2 for
    // passable. With 0 the caller's net and idx keep their former values.
    auto coll_test = [&](Tpos p, int32_t d, Tnet& net, int32_t& idx) {
        Twave_memo& m = wave_at(c, p.x, p.y, d);
        if ((m.flags & State::wave_tested) == 0) {
            m.flags |= State::wave_tested;
            if ((sb_seen(p.x, p.y, c.refpin, d).attrib & 1) != 0) {
                m.answer = 0;
            } else {
                m.answer = test_mux_coll(c.netindex, c.outpin, p.x, p.y, c.refpin, d, c.loc_maze_ripup,
                                         state.prev_netindex_arr, m.net, m.idx)
                               ? 2
                               : 1;
            }
        }
        if (m.answer == 0) return false;
        net = m.net;
        idx = m.idx;
        return m.answer == 2;
    };
    for (;;) {
        // Fixed before the ring is worked, so entries appended meanwhile wait for the next ring.
        const int32_t end_i = wave_count(w);
        for (int32_t i = w[0].x + 1; i <= end_i; ++i) {
            // Leaving here keeps w[0].x at the previous ring, so search_path still sees what this
            // ring has added.
            if (wave_count(w) > cap) return;
            const Tmaze e = w[static_cast<size_t>(i)];  // the list may grow below
            const Tpos P{e.x, e.y};
            c.dest_pos = P;
            // An entry of direction 0, made by a diagonal step, matches none of the four values
            // and is therefore left by a turn in each case.
            for (int32_t d = 1; d <= 4; ++d) {
                bool ok_turn = true, ok_straight = true;
                if (d != e.mux_dir) {
                    // a turn here needs the central multiplexer and the one leaving in d
                    Tnet net0{};
                    int32_t idx0 = 0;
                    // Both tests run before they are joined, because each also delivers a holder
                    // that the checks below compare.
                    const bool t0 = coll_test(P, 0, net0, idx0);
                    const bool t1 = coll_test(P, d, c.mux_net, c.mux_arr_idx_loc);
                    ok_turn = t0 && t1;
                    if (c.loc_maze_ripup && ok_turn) {
                        // A turn may displace a single holder; two different nets on its two
                        // multiplexers rule it out.
                        if (c.mux_net[0] > 0 && net0[0] > 0 && !same_net(c.mux_net, net0)) ok_turn = false;
                        if (ok_turn && c.mux_net[0] > 0 && same_net(c.mux_net, net0)) {
                            // one rip-up must free both: the same connections on both
                            const Troute_rec* a = coll_entry(model(), c.mux_net, c.mux_arr_idx_loc);
                            const Troute_rec* b = coll_entry(model(), net0, idx0);
                            if (a == nullptr || b == nullptr) {
                                ok_turn = false;
                            } else {
                                // The lists are compared position by position, so connections 4, 9
                                // against 9, 4 count as different.
                                const int32_t n = con_count(a->con_arr);
                                if (n != con_count(b->con_arr)) ok_turn = false;
                                for (int32_t k = 1; ok_turn && k <= n; ++k)
                                    if (a->con_arr[static_cast<size_t>(k)] != b->con_arr[static_cast<size_t>(k)])
                                        ok_turn = false;
                            }
                        }
                        // Just the centre is held, so its holder stands for the whole turn;
                        // otherwise the new entry would be recorded as free and the path would not
                        // be charged for it.
                        if (ok_turn && c.mux_net[0] == 0 && net0[0] > 0) {
                            c.mux_net = net0;
                            c.mux_arr_idx_loc = idx0;
                        }
                        if (ok_turn && c.mux_net[0] > 0) {
                            const Troute_rec* a = coll_entry(model(), c.mux_net, c.mux_arr_idx_loc);
                            const int32_t n = a != nullptr ? con_count(a->con_arr) : 0;
                            // A held turn becomes an entry of its own at P and goes on in
                            // direction d in the next ring. Holders with more than con_level
                            // connections on that multiplexer are left alone.
                            if (n <= state.con_level && !marked(c, P.x, P.y, d)) {
                                add_mux_arr(w, P, Tpos{}, d, c.refpin, i, c.mux_net, c.mux_arr_idx_loc);
                                mark(c, P.x, P.y, d);
                            }
                            continue;
                        }
                    }
                }
                // Also reached when d is the entry's own direction. A seed that is itself a target
                // is thus listed again as its own successor, which places it behind w[0].x, where
                // search_path looks.
                if (ok_turn && wave_target_at(c, P.x, P.y, d)) {
                    Tnet n{};
                    int32_t idx = 0;
                    if (coll_test(P, d, n, idx)) {
                        status = 1;
                        add_mux_arr(w, P, Tpos{}, d, c.refpin, i, n, idx);
                    }
                }
                if (d == e.mux_dir) {
                    ok_straight = coll_test(P, d, c.mux_net, c.mux_arr_idx_loc);
                    if (c.loc_maze_ripup && ok_straight && c.mux_net[0] > 0) {
                        // The entry takes over the holder found under the wave's stamp, so that
                        // search_path charges the path for it.
                        w[static_cast<size_t>(i)].net = c.mux_net;
                        w[static_cast<size_t>(i)].idx = c.mux_arr_idx_loc;
                    }
                }
                if (!(ok_turn && ok_straight)) continue;
                const auto& offs =
                    Fpga_generic::SB_big_exists(P.x, P.y) ? Fpga_generic::MUX_offs_big : Fpga_generic::MUX_offs_sml;
                for (size_t k = 2; k <= 7; ++k) {
                    const Tpos n = step(P, rev_dir(d), offs[k]);
                    // The first step beyond the area ends this direction for the remaining offsets
                    // as well.
                    if (!check_area(n, c.pos_area_min, c.pos_area_max)) break;
                    // a multiplexer this wave holds already is taken again only as a target
                    if (marked(c, n.x, n.y, d) && !wave_target_at(c, n.x, n.y, d)) continue;
                    if (!coll_test(n, d, c.mux_net, c.mux_arr_idx_loc)) continue;
                    if (wave_target_at(c, n.x, n.y, d)) {
                        status = 1;
                        // The target is not marked here, so other entries can offer it again as
                        // the end of a different path.
                        add_mux_arr(w, n, Tpos{}, d, c.refpin, i, c.mux_net, c.mux_arr_idx_loc);
                    } else if (!marked(c, n.x, n.y, d)) {
                        add_mux_arr(w, n, Tpos{}, d, c.refpin, i, c.mux_net, c.mux_arr_idx_loc);
                        mark(c, n.x, n.y, d);
                    }
                }
            }
            // diagonal steps through the central multiplexers, limited by the die only
            // (P's cell was made when the wave took it)
            const Tnet centre = sb_seen(P.x, P.y, c.refpin, 0).net;
            // A central multiplexer held by another net stops the diagonal steps, even with
            // rip-up. From P at (6,6) they lead to (7,7) and (5,5), and the new entries have
            // direction 0.
            if (centre[0] == 0 || same_net(centre, me)) {
                for (const Tpos q : {Tpos{P.x + 1, P.y + 1}, Tpos{P.x - 1, P.y - 1}}) {
                    if (!model().check_on_die(q.x, q.y)) continue;
                    if (marked(c, q.x, q.y, 0)) continue;
                    if (coll_test(q, 0, c.mux_net, c.mux_arr_idx_loc)) {
                        add_mux_arr(w, q, Tpos{}, 0, c.refpin, i, c.mux_net, c.mux_arr_idx_loc);
                        mark(c, q.x, q.y, 0);
                    }
                }
            }
        }
        // The ring is done. If x now equals the count, the ring added nothing and the wave has
        // died out.
        w[0].x = end_i;
        if (status == 1 || w[0].x == wave_count(w)) return;
    }
}

// Turns the targets met into candidates: it walks the prev links of each to the seed, sums its
// rip-up cost and size, and sorts the result with the best in slot 1. start_index 0 takes the
// entries behind w[0].x; another value evaluates that entry alone, as route_maze_reverse does
// after a rip-up.
void TFPGA_route::search_path(Tmaze_context& c, int32_t start_index, Tsize_arr& path_size_arr) {
    const Tarr_maze& w = state.maze_mux_arr;
    Tsize_arr& P = path_size_arr;
    if (P.empty()) P.resize(1);
    P[0].idx = 0;
    P[0].size = 0;
    const uint32_t r1 = Fpga_generic::Random(1073741823u);
    const uint32_t r2 = Fpga_generic::Random(1073741823u);
    // r1 fills the lower 32 bits and r2 goes above them. The 1 << 32 added per candidate gives
    // each walk its own value for test_input_free_cnt_alt_in.
    c.maze_now = static_cast<int64_t>(r1) + (static_cast<int64_t>(r2) << 32);
    const int32_t lo = start_index == 0 ? w[0].x + 1 : start_index;
    const int32_t hi = start_index == 0 ? wave_count(w) : start_index;
    const Tnet me{c.netindex, c.outpin};
    int32_t count = 0;
    for (int32_t i = lo; i <= hi; ++i) {
        const Tmaze& t = w.at(static_cast<size_t>(i));
        make_sb_cell(t.x, t.y);
        const TSB_seen r = sb_seen(t.x, t.y, t.plane, t.mux_dir);
        // Entries that merely carried the wave forward are passed over; a path has to end where
        // the net or its driver is.
        if (!(same_net(r.net, me) || same_net(r.KPE_out, me))) continue;
        // Tested before the increment, so up to 201 candidates are taken and not 200.
        if (count > 200) break;
        ++count;
        if (P.size() <= static_cast<size_t>(count)) P.resize(static_cast<size_t>(count) + 1);
        Tpath& pa = P[static_cast<size_t>(count)];
        // the slot's rip-up list keeps its storage from earlier candidates
        pa.idx = i;
        pa.size = 0;
        pa.ripup_cost = 0;
        pa.con_arr.resize(1);
        pa.con_arr[0] = Fpga_generic::Tcon_rec{};
        c.maze_now += int64_t{1} << 32;
        for (int32_t j = i; j != 0;) {
            const Tmaze& J = w[static_cast<size_t>(j)];
            // margin lowers the bar for a multiplexer held by another net: with block_cnt at 2, a
            // free count of 2 blocks a free multiplexer but not a held one.
            int32_t margin = 0;
            if (J.net[0] > 0 && !same_net(J.net, me)) {
                margin = 1;
                // a multiplexer fought over before is dearer to fight over again
                if (state.negotiate) pa.ripup_cost += mux_fought(J.x, J.y, J.plane, J.mux_dir);
                if (const Troute_rec* e = coll_entry(model(), J.net, J.idx)) {
                    for (int32_t k = 1; k <= con_count(e->con_arr); ++k) {
                        const int32_t cn = e->con_arr[static_cast<size_t>(k)];
                        const int32_t n = outmux_count(pa.con_arr);
                        bool listed = false;
                        // A connection met at several multiplexers of the path is ripped up once,
                        // so it is listed and charged once.
                        for (int32_t m = 1; m <= n && !listed; ++m)
                            listed = same_net(pa.con_arr[static_cast<size_t>(m)].net, J.net) &&
                                     pa.con_arr[static_cast<size_t>(m)].con == cn;
                        if (listed) continue;
                        pa.con_arr.resize(static_cast<size_t>(n) + 2);
                        pa.con_arr[static_cast<size_t>(n) + 1] = Fpga_generic::Tcon_rec{J.net, cn};
                        pa.con_arr[0].net[0] = n + 1;
                        // While negotiating, a connection ripped up twice before costs 3;
                        // otherwise it costs 1.
                        pa.ripup_cost += 1 + (state.negotiate ? ripups_of(J.net, cn) : 0);
                    }
                }
            }
            c.dest_pos = Tpos{J.x, J.y};
            // a multiplexer fought over before costs a detour of as many
            if (state.negotiate) pa.size += 128 * mux_fought(J.x, J.y, J.plane, J.mux_dir);
            bool dropped = false;
            auto blocked = [&](int32_t dir) {
                test_input_free_cnt_alt_in(c.netindex, c.outpin, J.x, J.y, J.plane, dir, c.maze_now, c.is_free_cnt,
                                           false);
                return c.is_free_cnt <= state.block_cnt - margin;
            };
            // Direction and place have both changed, so route_maze_reverse will insert one more
            // multiplexer here, in the previous direction. It is priced and tested as part of the
            // path.
            if (j != i && J.mux_dir != c.prev_dir && !(c.dest_pos == c.prev_pos)) {
                pa.size += 128 + state.change_dir_mux_val;
                if (c.prev_dir != 0 && blocked(c.prev_dir)) dropped = true;
            }
            if (!dropped) {
                // Three entries in a straight line cost 384; with one turn between two places the
                // sum is 512 plus change_dir_mux_val.
                pa.size += 128;
                if (J.mux_dir != 0 && blocked(J.mux_dir)) dropped = true;
            }
            if (dropped) {
                // Gives the slot back, so a blocked path leaves no candidate and the next target
                // overwrites it.
                --count;
                break;
            }
            c.prev_dir = J.mux_dir;
            c.prev_plane = J.plane;
            c.prev_pos = Tpos{J.x, J.y};
            j = J.prev;
        }
    }
    P[0].idx = count;
    if (count > 1) Sort_generic::QuickSort(P, 1, count, cmp_better_path);
}

// While negotiating the weight includes the history of multiplexers and connections; otherwise it
// is the plain number of connections to displace. A path that crosses no other net weighs 0 either
// way.
int64_t TFPGA_route::ripup_weight(const Tpath& p) {
    return state.negotiate ? p.ripup_cost : outmux_count(p.con_arr);
}

// Gives 0 for a net, output or connection that is not in the tables, and for con 0, since entry 0
// of a row is the driver.
int32_t TFPGA_route::ripups_of(Tnet net, int32_t con) const {
    const auto& arr = model().KPE_array;
    if (net[0] < 1 || static_cast<size_t>(net[0]) >= arr.size() || net[1] < 1) return 0;
    const auto& tab = arr[static_cast<size_t>(net[0])].p_netline_arr;
    if (static_cast<size_t>(net[1]) >= tab.size()) return 0;
    const auto& row = tab[static_cast<size_t>(net[1])];
    if (con < 1 || static_cast<size_t>(con) >= row.size()) return 0;
    return row[static_cast<size_t>(con)].ripup_cnt;
}

// True when a is the dearer path, which is the order the sort needs to bring the best to slot 1.
// Size enters on equal weight alone: weight 1 with size 900 beats weight 2 with size 128 (256
// against 512), while at weight 1 each, sizes 900 and 640 give 1156 against 896. Equal paths give
// false.
bool TFPGA_route::cmp_better_path(const Tpath& a, const Tpath& b) {
    int64_t sa = ripup_weight(a) * 256;
    int64_t sb = ripup_weight(b) * 256;
    if (sa == sb) {
        sa += a.size;
        sb += b.size;
    }
    return sa > sb;
}

}  // namespace Fpga_route
