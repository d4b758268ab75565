// Edits the fan-out list of one driver with F sinks through the netline
// primitives and prints the time per operation: inserting the sinks' pin
// references, moving them to another input (Move_Pinref), exchanging two
// inputs (Exchange_Pins), deleting them (Delete_input_ref), opening a block
// of new component lines (get_blank_netline) while the net is that large, and
// moving and removing the whole list at once (Move_Output, Del_out; per sink),
// and registering a reader in front of an entry (Add_Pinref).
//
// The sinks are edited in a random order, so at large F most of an
// operation's time is cache misses on the sinks' netlines and the index;
// --in-order edits them in line order instead, which leaves what grows with
// F itself (the delete then always removes the first entry of the list).
//
// usage: bench_fanout_edit [--in-order] [F ...]   (default 1000 10000 100000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace {

using Clock = std::chrono::steady_clock;
using Caeconst::Tnetline;

double micro_per(Clock::time_point t, size_t ops) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t).count() / static_cast<double>(ops);
}

struct Net {
    Caeconst::Tnetmain net;
    int32_t sinks;
    // line 1 drives, lines 2 .. sinks + 1 have two inputs each, one signal line last
    explicit Net(int32_t f) : sinks(f) {
        Newnet::reset();
        net[1].p = std::make_shared<Tnetline>(Tnetline{0, 512 + 1, 0x10001, -4});
        for (int32_t l = 2; l <= f + 1; ++l) net[l].p = std::make_shared<Tnetline>(Tnetline{2, 0, 0, l * 512 + 1, 0x10001, -4});
        const int32_t sig = f + 2;
        net[sig].p = std::make_shared<Tnetline>(Tnetline{1, 2 * 512 + 1, sig * 512 + 1, 2, -4});
        // the signal line reads line 2, which lists it
        Newnet::l_insert(*net[2].p, sig * 512 + 1, 5);
        Newnet::state.endnetindex = sig;
        Newnet::state.firstsignetindex = sig;
    }
    int32_t sink(int32_t k) const { return k + 2; }
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<int32_t> sizes;
    bool in_order = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--in-order")
            in_order = true;
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) sizes = {1000, 10000, 100000};
    std::printf("%8s %10s %10s %10s %10s %10s %12s %11s %11s %13s   (microseconds per operation)\n", "sinks",
                "insert", "move", "exchange", "delete", "delete end", "new block", "group move", "group del",
                "insert before");
    for (int32_t f : sizes) {
        Net n(f);
        std::mt19937 rng(1);
        std::vector<int32_t> order(static_cast<size_t>(f));
        for (int32_t k = 0; k < f; ++k) order[static_cast<size_t>(k)] = k;
        if (!in_order) std::shuffle(order.begin(), order.end(), rng);

        auto t = Clock::now();
        for (int32_t k : order) Reduce::Insert_Pinref_net(n.net, n.sink(k), 1, 512 + 1);
        const double insert = micro_per(t, order.size());

        t = Clock::now();
        for (int32_t k : order) {
            Tnetline& s = *n.net[n.sink(k)].p;
            Reduce::Move_Pinref(n.net, s, 1, s, 2);
        }
        const double move = micro_per(t, order.size());

        t = Clock::now();
        for (int32_t k : order) Reduce::Exchange_Pins(n.net, n.sink(k), 1, 2);
        const double exchange = micro_per(t, order.size());

        // new component lines while the large net exists: each block of 100
        // moves the signal line above the components
        const int32_t blocks = 50;
        t = Clock::now();
        for (int32_t b = 0; b < blocks * 100; ++b) {
            const int32_t l = Reduce::get_blank_netline(n.net, Newnet::state.firstsignetindex - 1);
            n.net[l].p = std::make_shared<Tnetline>(Tnetline{0, l * 512 + 1, 0x10001, -4});
        }
        const double block = micro_per(t, static_cast<size_t>(blocks));

        // half in the edit order (the list closes up behind each), half from the end
        const size_t half = order.size() / 2;
        t = Clock::now();
        for (size_t k = 0; k < half; ++k) Reduce::Delete_input_ref(n.net, *n.net[n.sink(order[k])].p, 1);
        const double del = micro_per(t, half);
        std::vector<int32_t> rest;
        const Tnetline& d = *n.net[1].p;
        for (size_t k = static_cast<size_t>(d[0]) + 3; d[k] != -4; ++k) rest.push_back(d[k] >> 9);
        t = Clock::now();
        for (auto it = rest.rbegin(); it != rest.rend(); ++it) Reduce::Delete_input_ref(n.net, *n.net[*it].p, 1);
        const double del_end = micro_per(t, rest.size());

        // the whole list to line 2's output (in front of its one sink), then away
        Net g(f);
        for (int32_t k : order) Reduce::Insert_Pinref_net(g.net, g.sink(k), 1, 512 + 1);
        t = Clock::now();
        Reduce::Move_Output(g.net, 1, 1, 2, 1);
        const double group_move = micro_per(t, order.size());
        t = Clock::now();
        Newnet::Del_out(g.net, *g.net[2].p, 1);
        const double group_del = micro_per(t, order.size() + 1);

        // a second reader registered right before a sink's entry (Add_Pinref,
        // as the gate merging does), for a tenth of the sinks
        Net h(f);
        for (int32_t k : order) Reduce::Insert_Pinref_net(h.net, h.sink(k), 1, 512 + 1);
        const size_t before_ops = std::max<size_t>(order.size() / 10, 1);
        t = Clock::now();
        for (size_t k = 0; k < before_ops; ++k) {
            Tnetline& s = *h.net[h.sink(order[k])].p;
            Reduce::Add_Pinref(h.net, s, 1, s, 2);
            s[2] = 512 + 1;
        }
        const double before = micro_per(t, before_ops);

        std::printf("%8d %10.3f %10.3f %10.3f %10.3f %10.3f %12.1f %11.3f %11.3f %13.3f\n", f, insert, move, exchange,
                    del, del_end, block, group_move, group_del, before);
    }
    return 0;
}
