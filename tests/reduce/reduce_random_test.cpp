// Random small netlists of generic cells through the whole
// reduction: every result must keep the two-way references and compute what
// its input computed.
#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "reduce/reduce_fixture.h"

namespace {

using namespace TestReduce;

// One entry of the cell menu. reg marks the cells that store a bit: their outputs may be read from
// any line, even a lower one, and that is how feedback gets into the random netlists.
struct CellKind {
    int32_t type;
    int32_t inputs;
    int32_t outputs;
    bool reg;
};

// The generic cells a loaded netlist is made of.
std::vector<CellKind> cell_kinds() {
    // AN2 has to stay at index 0, because the test falls back to kinds[0] when it turns down a
    // POWER cell.
    std::vector<CellKind> k;
    auto gen = [&](const char* name, int32_t in, int32_t out, bool reg) { k.push_back({generic(name), in, out, reg}); };
    gen("AN2", 2, 1, false);
    gen("AN3", 3, 1, false);
    gen("AN4", 4, 1, false);
    gen("NA2", 2, 1, false);
    gen("NA3", 3, 1, false);
    gen("OR2", 2, 1, false);
    gen("OR4", 4, 1, false);
    gen("NO2", 2, 1, false);
    gen("NO3", 3, 1, false);
    gen("EXO", 2, 1, false);
    gen("EXN", 2, 1, false);
    gen("DS", 3, 1, false);
    gen("DSN", 3, 1, false);
    gen("DS4T1", 6, 1, false);
    gen("ADDF", 3, 2, false);
    gen("INV1", 1, 1, false);
    gen("NIN1", 1, 1, false);
    gen("POWER", 0, 2, false);
    gen("D", 2, 2, true);
    gen("DN", 2, 2, true);
    gen("DR", 3, 2, true);
    gen("D2", 2, 1, true);
    gen("JK", 3, 2, true);
    gen("JKR", 4, 2, true);
    gen("DLT", 2, 2, true);
    gen("DXLT", 2, 2, true);
    return k;
}

struct RandomTest : ReduceTest {};

TEST_F(RandomTest, ReductionKeepsFunctionAndReferences) {
    const std::vector<CellKind> kinds = cell_kinds();
    for (uint32_t seed = 1; seed <= 500; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Gives 0 to n-1, so n must be above 0. The plain remainder of mt19937 yields the same
        // numbers for a seed with each standard library, which the standard distributions do not
        // promise.
        auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
        const int32_t n_cells = 4 + pick(9);
        const int32_t n_in = 2 + pick(4);
        const int32_t n_out = 2 + pick(3);
        const int32_t first = 20;
        std::map<int32_t, LineDesc> lines;
        std::map<int32_t, CellKind> cell;
        std::map<int32_t, int32_t> copy_of;  // a line that repeats an earlier one, for the duplicate merging
        for (int32_t L = 1; L <= n_cells; ++L) {
            if (pick(8) == 0) continue;  // a free line now and then
            CellKind k = kinds[static_cast<size_t>(pick(static_cast<int32_t>(kinds.size())))];
            // Two out of three POWER draws turn into AN2, so constant sources stay rare.
            if (k.type == generic("POWER") && pick(3) != 0) k = kinds[0];
            // L is not in cell yet, so the original is on a lower line. It may be a copy itself.
            if (!cell.empty() && pick(5) == 0) {
                auto it = std::next(cell.begin(), pick(static_cast<int32_t>(cell.size())));
                k = it->second;
                copy_of[L] = it->first;
            }
            cell[L] = k;
            lines[L] = {k.type, k.inputs, k.outputs};
        }
        for (int32_t p = 0; p < n_in; ++p) lines[first + p] = in_port();
        for (int32_t p = 0; p < n_out; ++p) lines[first + 10 + p] = out_port();
        // A driver for an input of line L: a port, a constant, a lower line,
        // or a register anywhere (registers break every loop).
        auto driver = [&](int32_t L, bool reg) -> Conn {
            // A try fails when it hits a free line or a combinational cell that is not below L.
            // After 20 failures the first input port is used, so the search ends even where no
            // cell fits.
            for (int tries = 0; tries < 20; ++tries) {
                const int32_t r = pick(10);
                if (r == 0) return {0, pick(2), 0, 0};
                if (r < 4) return {first + pick(n_in), 1, 0, 0, pick(3) == 0};
                const int32_t D = 1 + pick(n_cells);
                auto it = cell.find(D);
                if (it == cell.end() || it->second.outputs == 0) continue;
                if (!(reg || it->second.reg || D < L)) continue;
                return {D, 1 + pick(it->second.outputs), 0, 0, pick(3) == 0};
            }
            return {first, 1, 0, 0, false};
        };
        std::vector<Conn> conns;
        std::map<int32_t, std::vector<Conn>> inputs_of;
        // The map runs in ascending line order, so the inputs of an original are already recorded
        // when its copy asks for them.
        for (const auto& [L, k] : cell) {
            auto copy = copy_of.find(L);
            for (int32_t i = 1; i <= k.inputs; ++i) {
                Conn c = copy != copy_of.end() ? inputs_of[copy->second][static_cast<size_t>(i) - 1] : driver(L, k.reg);
                c.to = L;
                c.input = i;
                // A copy reads itself where the original read itself.
                if (copy != copy_of.end() && c.from == copy->second) c.from = L;
                inputs_of[L].push_back(c);
                conns.push_back(c);
            }
        }
        for (int32_t p = 0; p < n_out; ++p) {
            // n_cells + 1 lies above each cell line, so an output port may read any cell.
            Conn c = driver(n_cells + 1, false);
            c.to = first + 10 + p;
            c.input = 1;
            conns.push_back(c);
        }
        build(lines, conns, first);
        Reduce::reset();
        Reduce::remove_obsolete(net());
        // ASSERT leaves the test at the first bad netlist, and the trace names its seed.
        ASSERT_EQ(invariant(), "");
        ASSERT_EQ(equiv(), "");
    }
}

}  // namespace
