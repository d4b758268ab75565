/*
 * Drives the router's own rip-up, join and multiplexer calls in a random mix on a small crowded
 * window, and checks that lists, records, counters and tables still agree. The fixture builds a
 * fixed placement, step() runs one random operation on it, and check() and digest() read the state
 * that results. The operations share one random stream and the global route state, so a run
 * repeats only if both the seed and the setup are the same. One test checks consistency, one
 * compares runs with and without the index, and one damages the state by hand to show that the
 * checker notices.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "route_fixture.h"
#include "support/route_tables_check.h"

namespace {

using namespace TestSupport;
using Fpga_route::state;
using Fpga_route::Troute_mode;

// Four net outputs over 48 sinks in the window 40..55 x 40..55: drivers 1
// and 2 (one output each) and 3 (two outputs); sinks stand two to a site, and
// a site's input belongs to one net output, so routes never collide on inputs.
struct InvariantTest : RouteTest {
    static constexpr int32_t lo = 40, hi = 55;
    std::vector<Tnet> nets = {{1, 1}, {2, 1}, {3, 1}, {3, 2}};
    // Feeds the operations only and is not seeded by SetUp, so each test seeds it before its first
    // step().
    std::mt19937 rng;

    void SetUp() override {
        RouteTest::SetUp();
        std::map<int32_t, LineDesc> lines{{1, {kpe(1, 0), 0, 1}}, {2, {kpe(1, 0), 0, 1}}, {3, {kpe(1, 0), 0, 2}}};
        std::map<int32_t, Tpos> at{{1, {41, 41}}, {2, {45, 47}}, {3, {51, 43}}};
        std::vector<Conn> conns;
        // A separate generator with a constant seed: each SetUp yields the same placement and
        // wiring, which the index test needs when it sets up a second time.
        std::mt19937 g(7);
        std::map<std::pair<int32_t, int32_t>, int32_t> owner;  // (site, input) -> net output
        auto wire = [&](const Tnet& n, int32_t e, int32_t pin) {
            // Both halves of a site share its position and so its key; (41, 43) gives 41043. Two
            // rounds of the loop below may draw the same site, and the ownership rule then holds
            // across them too.
            const auto key = std::make_pair(at[e].x * 1000 + at[e].y, pin);
            const int32_t id = n[0] * 10 + n[1];
            if (owner.count(key) && owner[key] != id) return;  // an input serves one net output
            owner[key] = id;
            // The same pin may be drawn twice for one sink; a repeat adds no second connection.
            if (std::none_of(conns.begin(), conns.end(), [&](const Conn& c) { return c.to == e && c.input == pin; }))
                conns.push_back({n[0], n[1], e, pin});
        };
        const int32_t pins[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
        for (int32_t s = 0; s < 24; ++s) {
            // The remainder is 0..13, so sites lie in 41..54, one step inside the window's border.
            const Tpos site{lo + 1 + static_cast<int32_t>(g() % 14), lo + 1 + static_cast<int32_t>(g() % 14)};
            const int32_t a = 10 + 2 * s, b = a + 1;  // the site's two halves
            for (const int32_t e : {a, b}) {
                lines[e] = {kpe(1, 0), 11, 1};
                at[e] = site;
            }
            const Tnet n = nets[g() % nets.size()];
            const int32_t p = pins[g() % 10];
            // the second half takes the first one's input, and the input whose
            // first alternative that is; now and then another net output too
            wire(n, a, p);
            wire(n, a, pins[g() % 10]);
            wire(n, b, p);
            wire(n, b, Fpga_generic::alt_plane[1][static_cast<size_t>(p)]);
            if (s % 3 == 0) wire(nets[g() % nets.size()], b, pins[g() % 10]);
        }
        start(lines, conns, at);
    }

    // Element 0 of an output's row holds the number of connections in refline; the connections
    // themselves count from 1.
    int32_t fan_out(const Tnet& n) { return rec(n[0]).p_netline_arr[static_cast<size_t>(n[1])][0].refline; }
    Tnet pick_net() { return nets[rng() % nets.size()]; }
    // Yields 0..n-1; n must be positive, so callers rule out an empty choice first.
    int32_t pick(int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); }
    // One past the last sink line, 57.
    int32_t lines_end() const { return 10 + 48; }

    // A random multiplexer in the window that no other net output holds, at a
    // switch box the path has not passed on that plane.
    bool free_mux(const Tnet& n, int32_t plane, std::set<std::pair<int32_t, int32_t>>& passed, Mux& m) {
        // Gives up after 20 tries; m then holds the last rejected pick and must not be used.
        for (int k = 0; k < 20; ++k) {
            m.x = lo + pick(hi - lo + 1);
            m.y = lo + pick(hi - lo + 1);
            // Keeps x + y even: (45, 40) becomes (45, 41). From y = 55 this can step to 56, just
            // outside the window but inside the margin that check() adds.
            if ((m.x + m.y) % 2 != 0) ++m.y;
            m.plane = plane;
            m.dir = pick(5);
            // The insert stands last so that a box is marked as passed only when its multiplexer
            // is usable.
            const Tnet h = sb(m.x, m.y, m.plane, m.dir).net;
            if ((h[0] == 0 || h == n) && passed.insert({m.x, m.y}).second) return true;
        }
        return false;
    }
    // A live route-list entry of the net output on the plane: the junction.
    bool own_mux(const Tnet& n, int32_t plane, Mux& m) {
        const auto& L = routes(n[0], n[1]);
        std::vector<int32_t> cand;
        // Element 0's x is the last index in use, and x == -10 marks an emptied slot, which has to
        // be skipped. In a route list inpin holds the plane.
        for (int32_t i = 1; i <= L[0].x; ++i)
            if (L[static_cast<size_t>(i)].x != -10 && L[static_cast<size_t>(i)].inpin == plane) cand.push_back(i);
        if (cand.empty()) return false;
        const auto& e = L[static_cast<size_t>(cand[static_cast<size_t>(pick(static_cast<int32_t>(cand.size())))])];
        m = {e.x, e.y, e.inpin, e.dir};
        return true;
    }

    // One random operation (its output dropped); returns its name.
    std::string step() {
        Console::Capture quiet;
        return operation();
    }
    // One draw of 0..19 picks the kind: 0..4 rip up, 5 flips the maze rip-up flag, 6..8 and 9 try
    // the two joins, 10..19 lay a route. Joins and lays need an unrouted connection and otherwise
    // end as "routed". Changing the number or order of draws changes the sequence that every seed
    // gives.
    std::string operation() {
        const Tnet n = pick_net();
        const int32_t fo = fan_out(n);
        if (fo == 0) return "none";
        const int32_t c = 1 + pick(fo);
        auto& t = con(n[0], n[1], c);
        const int32_t kind = pick(20);
        if (kind < 5) {
            // Called whether or not the connection is routed, so ripping up an unrouted one is
            // exercised as well.
            R().route_ripup_output(n, c, 0);
            return "ripup";
        }
        if (kind == 5) {
            state.maze_ripup = !state.maze_ripup;
            return "maze";
        }
        if (t.routed) return "routed";
        begin(n[0], n[1], c);
        const int32_t p = t.refpin;
        if (kind < 9) {
            const std::array<int32_t, 3> alt = {p, Fpga_generic::alt_plane[1][static_cast<size_t>(p)],
                                                Fpga_generic::alt_plane[2][static_cast<size_t>(p)]};
            return R().Check_inp_connected(n[0], n[1], c, rec(n[0]).p_netline_arr, alt) ? "join" : "no join";
        }
        if (kind == 9) {
            // This join is followed by an explicit route_report with size 0, since no multiplexer
            // was added.
            if (!R().Check_inp_connected2(n[0], n[1], {}, t.pos_to, p)) return "no join2";
            R().route_report(n[0], n[1], c, p, 0, {}, t.pos_to, {}, {}, Troute_mode::xy);
            return "join2";
        }
        // lay a route: new multiplexers, junctions with the own tree in front,
        // between or at the end. Like a router's, it passes a switch box once
        // on its plane, entering it through the non-directional multiplexer or not.
        std::vector<Mux> path;
        std::set<std::pair<int32_t, int32_t>> passed;
        Mux m{};
        auto add_new = [&](int32_t k) {
            for (; k > 0; --k) {
                if (!free_mux(n, p, passed, m)) continue;
                // The non-directional multiplexer goes in front of the directional one of the same
                // box, and only if no net holds it, not even this one.
                if (m.dir != 0 && pick(3) == 0 && sb(m.x, m.y, p, 0).net[0] == 0) path.push_back({m.x, m.y, p, 0});
                path.push_back(m);
            }
        };
        auto add_own = [&] {
            if (own_mux(n, p, m) && passed.insert({m.x, m.y}).second) path.push_back(m);
        };
        // Shape 0 uses new multiplexers only, 1 puts the junction in front, 2 between and 3 at the
        // end. With shape 0 and no new ones the path is empty and only the input gets set.
        const int32_t shape = pick(4);
        if (shape == 1) add_own();
        add_new(pick(4));
        if (shape >= 2) add_own();
        if (shape == 2) add_new(pick(3));
        // Counts multiplexers that were really set and have a direction, at 128 each: two
        // directional ones and a central one report 256.
        int32_t laid = 0;
        for (const Mux& x : path)
            if (R().set_mux(n[0], n[1], x.x, x.y, x.plane, x.dir, false) && x.dir != 0) ++laid;
        R().set_input_mux(n[0], n[1], t.pos_to.x, t.pos_to.y, p, 0);
        // Read after the whole path and the input are set. A positive value is the list index of
        // the junction, whose way to the driver must also take up connection c before the route is
        // reported.
        const int32_t junction = routes(n[0], n[1])[0].prev;
        if (junction > 0) R().Correct_mux_con(n[0], n[1], junction, c);
        R().route_report(n[0], n[1], c, 0, laid * 128, {}, t.pos_to, {}, {}, Troute_mode::xy);
        return junction > 0 ? "lay+correct" : "lay";
    }

    // Lists, records and counters of the nets, and the tables in the window.
    uint64_t digest() {
        // Each value is xored in and the hash multiplied, so order counts as well as content;
        // unsigned overflow just wraps.
        uint64_t h = 1469598103934665603ull;
        auto add = [&](int64_t v) {
            h ^= static_cast<uint64_t>(v);
            h *= 1099511628211ull;
        };
        for (const Tnet& n : nets) {
            // Whole lists are hashed, with element 0 and emptied slots, so two runs must also
            // agree on which slot each entry takes.
            for (const auto* L : {&routes(n[0], n[1]), &inputs(n[0], n[1])})
                for (size_t i = 0; i < L->size(); ++i) {
                    const auto& e = (*L)[i];
                    for (const int32_t v : {e.x, e.y, e.dir, e.inpin, e.attrib, e.prev, e.driver_dist}) add(v);
                    for (const int32_t v : e.con_arr) add(v);
                }
            for (int32_t c = 1; c <= fan_out(n); ++c) {
                const auto& t = con(n[0], n[1], c);
                for (const int32_t v : {int32_t{t.routed}, int32_t{t.maze}, t.plane_used, t.mux_cnt, t.ripup_cnt}) add(v);
            }
        }
        for (const int32_t v : state.mux_cnt_arr) add(v);
        for (const int32_t v : Fpga_generic::state.rcon_cnt_arr) add(v);
        add(state.ripup_global_cnt);
        add(Fpga_generic::state.con_found_cnt);  // how Check_con found what it was asked for
        add(Fpga_generic::state.con_found_bin_cnt);
        return h;
    }

    std::string check(bool whole) {
        // The window widened by 3 on each side, 37..58; the default area is used for the whole
        // check. An empty result means no fault was found.
        RouteCheckArea a{lo - 3, hi + 3, lo - 3, hi + 3};
        return check_route_tables(*model, lines_end(), state.max_free_cnt, whole ? RouteCheckArea{} : a);
    }
    void ripup_all() {
        for (const Tnet& n : nets)
            for (int32_t c = 1; c <= fan_out(n); ++c) R().route_ripup_output(n, c, 0);
    }
};

TEST_F(InvariantTest, TablesStayConsistentUnderRandomOperations) {
    rng.seed(2024);
    std::map<std::string, int> seen;
    for (int op = 1; op <= 10000; ++op) {
        const std::string what = step();
        ++seen[what];
        // A reported fault may come from any of the last four operations, not just the named one:
        // a failure after operation 8 can stem from 5 to 8.
        if (op % 4 != 0) continue;  // the checks cost more than the operations
        // Multiples of 1000 are also multiples of 4, so ten of the 2500 checks cover the whole
        // area.
        const std::string faults = check(op % 1000 == 0);
        ASSERT_EQ(faults, "") << "after operation " << op << " (" << what << ")";
    }
    // Guards the random mix itself: without these counts, a changed seed or draw could leave an
    // operation almost untested while the checks still pass.
    for (const char* kind : {"lay", "lay+correct", "join", "ripup"}) EXPECT_GT(seen[kind], 100) << kind;
    EXPECT_GT(seen["join2"], 30);
    ripup_all();
    EXPECT_EQ(check(true), "");
    // Ripping up everything must bring the used length back to 0, not merely leave emptied slots
    // behind.
    for (const Tnet& n : nets) EXPECT_EQ(routes(n[0], n[1])[0].x, 0);
    EXPECT_EQ(state.mux_cnt_arr, Lib_fpga::TKPE_i{});
    EXPECT_EQ(Fpga_generic::state.rcon_cnt_arr, std::vector<int32_t>(512));
    // the tables as the reset left them: as a new reset leaves them now
    const auto after = route_table_digests();
    // The digests above have to be taken first, because this call resets the tables they describe.
    R().init_SB_routings();
    EXPECT_EQ(route_table_digests(), after);
}

TEST_F(InvariantTest, TheIndexChangesNoResult) {
    // the same operations with and without the index give the same lists,
    // records, counters and tables, step by step
    std::vector<uint64_t> with;
    rng.seed(99);
    for (int op = 0; op < 3000; ++op) {
        // What an operation does depends on the state left by earlier ones, so one difference
        // would spread; a digest per step pins down where it starts.
        step();
        with.push_back(digest());
    }
    ripup_all();
    with.push_back(digest());
    // The tables are compared once, after the final rip-up, rather than at each step.
    const auto tables_with = route_table_digests();

    TearDown();
    SetUp();
    // Set after SetUp so that the setup cannot overwrite it, and before the first operation so
    // that the whole second run goes without the index.
    state.use_con_index = false;
    rng.seed(99);
    for (int op = 0; op < 3000; ++op) {
        step();
        ASSERT_EQ(digest(), with[static_cast<size_t>(op)]) << "after operation " << op + 1;
    }
    ripup_all();
    EXPECT_EQ(digest(), with.back());
    EXPECT_EQ(route_table_digests(), tables_with);
}

TEST_F(InvariantTest, CheckerFindsHandMadeFaults) {
    rng.seed(5);
    for (int op = 0; op < 400; ++op) step();
    // The state must start without faults, or the later expectations could be met by an old fault
    // instead of the one just made.
    ASSERT_EQ(check(true), "");
    // one live route entry and one input entry of the first net output with a route
    Tnet n{};
    // Both lists need more than one used entry, because one fault below redirects the multiplexer
    // to entry 2 when the chosen entry is 1.
    for (const Tnet& x : nets)
        if (routes(x[0], x[1])[0].x > 1 && inputs(x[0], x[1])[0].x > 1) n = x;
    ASSERT_GT(n[0], 0);
    auto& L = routes(n[0], n[1]);
    // The last used index may be an emptied slot, so step back to a live one.
    int32_t i = L[0].x;
    while (L[static_cast<size_t>(i)].x == -10) --i;
    // The faults keep references into both lists; they may alter entries but must not resize the
    // lists, or these references would dangle.
    auto& e = L[static_cast<size_t>(i)];
    auto& I = inputs(n[0], n[1]);
    int32_t j = I[0].x;
    while (I[static_cast<size_t>(j)].x == -10) --j;
    auto& ie = I[static_cast<size_t>(j)];
    // The faults run one after another on the same state, so undo has to restore exactly what make
    // changed.
    struct Fault {
        const char* what;
        std::function<void()> make, undo;
    };
    Fpga_generic::TSB_rec& r = sb(e.x, e.y, e.inpin, e.dir);
    auto& ir = inp(ie.x, ie.y, ie.inpin);
    const auto saved_e = e;
    const auto saved_ie = ie;
    const auto saved_r = r;
    const auto saved_ir = ir;
    Lib_fpga::Troute_rec chain_saved;
    // Stays 0 until the chain fault finds an entry to alter, so its undo knows whether there is
    // anything to restore.
    int32_t chain_at = 0;
    const Fault faults[] = {
        {"free count off by one", [&] { inp(lo, lo, 4).free_arr[0][0] = 7; }, [&] { inp(lo, lo, 4).free_arr[0][0] = 8; }},
        {"held source not counted", [&] { inp(lo, lo, 4).free_arr[3] = {2, 1}; }, [&] { inp(lo, lo, 4).free_arr[3] = {0, 0}; }},
        {"multiplexer names another entry", [&] { r.mux_arr_idx = i == 1 ? 2 : 1; }, [&] { r = saved_r; }},
        {"multiplexer held, entry emptied", [&] { e.x = e.y = -10; e.con_arr[0] = 0; }, [&] { e = saved_e; }},
        {"entry not held", [&] { r.net = {}; }, [&] { r = saved_r; }},
        {"stray multiplexer", [&] { sb(lo, lo, 5, 2).net = n; }, [&] { sb(lo, lo, 5, 2).net = {}; }},
        {"input held, list without it", [&] { ir.inp_mux_arr_idx = 99; }, [&] { ir = saved_ir; }},
        {"input entry not held", [&] { ir.net = {}; }, [&] { ir = saved_ir; }},
        {"connection of no one", [&] { e.con_arr.push_back(999); e.con_arr[0] += 1; }, [&] { e = saved_e; }},
        {"connection 0 listed", [&] { ie.con_arr = {1, 0}; }, [&] { ie = saved_ie; }},
        {"connection missing on the way to the driver",
         [&] {
             // Takes the first live entry that has a predecessor and gives that predecessor a
             // one-connection list lacking the entry's own first connection: if that is 1, the
             // list becomes {1, 2}, a count of one and connection 2.
             for (int32_t k = 1; k <= L[0].x; ++k) {
                 auto& x = L[static_cast<size_t>(k)];
                 if (x.x == -10 || x.prev == 0) continue;
                 chain_saved = L[static_cast<size_t>(x.prev)];
                 chain_at = x.prev;
                 L[static_cast<size_t>(x.prev)].con_arr = {1, x.con_arr[1] == 1 ? 2 : 1};
                 return;
             }
         },
         [&] {
             if (chain_at > 0) L[static_cast<size_t>(chain_at)] = chain_saved;
         }},
        {"live entry without connections", [&] { e.con_arr[0] = 0; }, [&] { e = saved_e; }},
        {"output multiplexer of two nets",
         [&] { auto& o = outmux(49, 49, 10); o.KPEplane = 10; o.con_arr = {{{2, 0}, 0}, {{1, 1}, 1}, {{2, 1}, 1}}; },
         [&] { auto& o = outmux(49, 49, 10); o.KPEplane = 0; o.con_arr = {{}}; }},
        {"output multiplexer in use without users", [&] { outmux(49, 49, 10).KPEplane = 10; },
         [&] { outmux(49, 49, 10).KPEplane = 0; }},
        {"routed connection whose input is free",
         [&] {
             // Needs a connection that is still unrouted. Its undo restores nothing, so this fault
             // has to stay last in the array.
             for (int32_t c = 1; c <= fan_out(n); ++c)
                 if (!con(n[0], n[1], c).routed) {
                     con(n[0], n[1], c).routed = true;
                     return;
                 }
         },
         [&] {}},
    };
    for (const Fault& f : faults) {
        f.make();
        // Accepts any non-empty report, not a particular message; EXPECT lets the undo and the
        // remaining faults run after a miss.
        EXPECT_NE(check(true), "") << f.what;
        f.undo();
    }
}

}  // namespace
