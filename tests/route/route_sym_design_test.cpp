// The placement rework before routing on a placed design: symmetric
// positions, input balancing, pin permutation and group-position moves keep
// what the design computes (the netlist evaluator on random vectors) and
// leave a legal placement (the placement check).
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "netlist/_lib_fpga_type.h"
#include "place/place_fixture.h"
#include "route/fpga_route.h"
#include "support/mapped_netlist.h"
#include "support/netlist_eval.h"

namespace {

using namespace TestPlace;

// Added to the function word of gates that also use inputs 1 to 4; gates without it keep their
// signals on 5 to 8. It is unsigned, so the words are combined as unsigned and cast back.
constexpr uint32_t in8 = 0x20000000u;

// Runs the placement rework on a random design and compares function and placement before and
// after. The routing state is global, so it is reset on both sides of each test, inside the
// lifetime of the placement fixture.
struct SymDesignTest : PlaceTest {
    void SetUp() override {
        PlaceTest::SetUp();
        Fpga_route::reset();
    }
    void TearDown() override {
        Fpga_route::reset();
        PlaceTest::TearDown();
    }
    // Builds e from the netlist as it stands at the time of the call. The result comes back
    // through the reference because ASSERT_TRUE can only be used in a function returning void.
    void evaluator(TestSupport::NetlistEval& e) {
        const auto facts = TestSupport::element_facts(model->KPE_array, Newnet::state.endnetindex);
        std::string error;
        ASSERT_TRUE(e.build(net(), Newnet::state.endnetindex, built.names, error, &facts)) << error;
    }
    // Builds, places and reworks the random design of seed.
    void rework(uint32_t seed);
};

// Gates of the symmetric and multiplexer kinds over 12 inputs, half of them
// with one load only; logic of one half on inputs 5-8 as the mapper leaves it.
MappedDesign random_design(uint32_t seed, int32_t gates, std::vector<std::string>& outputs) {
    // The same seed gives the same design everywhere: the output of mt19937 is fixed by the
    // standard, the modulo avoids library-dependent distributions, and braced lists call src()
    // from left to right. Adding or moving a draw changes every design.
    std::mt19937 rng(seed);
    auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
    MappedDesign d;
    std::vector<Ref> sig;
    for (int32_t i = 0; i < 12; ++i) sig.push_back(d.in("a" + std::to_string(i)));
    std::vector<int32_t> loads(12, 0);
    auto src = [&] {
        // prefer recent gates so chains form; every fourth connection inverted
        const int32_t n = static_cast<int32_t>(sig.size());
        // About two draws in three take one of the latest gates once more than 16 signals exist.
        // With n = 20 the range is min(8, 10) = 8, giving indices 12 to 19; with n = 30 it is 10,
        // giving 20 to 29. The 12 primary inputs are therefore reached only by the other draws.
        const int32_t k = n > 16 && pick(3) != 0 ? n - 1 - pick(std::min(n - 12, 10)) : pick(n);
        ++loads[static_cast<size_t>(k)];
        const Ref r = sig[static_cast<size_t>(k)];
        return pick(4) == 0 ? ~r : r;
    };
    for (int32_t g = 0; g < gates; ++g) {
        const int32_t kind = pick(9);
        std::vector<Ref> in;
        int32_t word = 0;
        switch (kind) {
            case 0: case 1: case 2: {  // OR, AND, XOR of 2..4 inputs on 5-8
                // Unused inputs get the value that does not affect the result: one for AND, zero
                // for OR and XOR.
                const Ref tie = kind == 1 ? one : zero;
                in = {tie, tie, tie, tie, src(), src(), tie, tie};
                for (size_t k = 6; k < 8; ++k)
                    if (pick(2)) in[k] = src();
                word = TestPlace::kpe_word(kind + 1);
                break;
            }
            case 3: case 4: {  // 8-input OR, AND
                const Ref tie = kind == 4 ? one : zero;
                in.assign(8, tie);
                for (size_t k = 0; k < 8; ++k)
                    if (k < 3 || pick(2)) in[k] = src();
                // kind - 2 gives the same function codes as above, 1 for OR and 2 for AND.
                word = static_cast<int32_t>(static_cast<uint32_t>(TestPlace::kpe_word(kind - 2)) | in8);
                break;
            }
            case 5:  // ANDOR on 5-8
                in = {zero, zero, zero, zero, src(), src(), src(), src()};
                word = TestPlace::kpe_word(Lib_fpga::kc_ANDOR);
                break;
            case 6:  // 8-input ANDOR
                for (int32_t k = 0; k < 8; ++k) in.push_back(src());
                word = static_cast<int32_t>(static_cast<uint32_t>(TestPlace::kpe_word(Lib_fpga::kc_ANDOR)) | in8);
                break;
            case 7:  // 2:1 multiplexer
                in = {src(), src(), zero, zero, src(), one, zero, zero};
                word = static_cast<int32_t>(static_cast<uint32_t>(TestPlace::kpe_word(Lib_fpga::kc_MX2a)) | in8);
                break;
            default:  // 4:1 multiplexer
                in = {src(), src(), src(), src(), src(), one, src(), one};
                word = static_cast<int32_t>(static_cast<uint32_t>(TestPlace::kpe_word(Lib_fpga::kc_MX4a)) | in8);
                break;
        }
        // A gate joins sig only after its own inputs are drawn, so it can depend on earlier
        // signals alone and no loop can form. loads grows with sig to keep the indices aligned.
        sig.push_back(d.comp(word, in, 8, 2));
        loads.push_back(0);
    }
    // Gates start at index 12, after the inputs. Each gate without a load becomes an output, so no
    // logic is left unobserved, and about one in five of the others does too.
    for (size_t k = 12; k < sig.size(); ++k)
        if (loads[k] == 0 || pick(5) == 0) {
            outputs.push_back("q" + std::to_string(k));
            d.out(outputs.back(), sig[k]);
        }
    return d;
}

void SymDesignTest::rework(uint32_t seed) {
    {
        std::vector<std::string> outs;
        build(random_design(seed, 60, outs));
        place_all();
        ASSERT_TRUE(check().empty());
        TestSupport::NetlistEval before, after;
        // Has to be built before the router runs, because the rework changes the netlist in place.
        evaluator(before);
        std::map<int32_t, std::vector<int32_t>> refs_before;
        std::map<int32_t, Lib_fpga::Tpos> pos_before;
        const int32_t end = Newnet::component_end();
        for (int32_t e = 1; e < end; ++e)
            if (net().netline(e) != nullptr) {
                refs_before[e] = nl(e).words();
                pos_before[e] = rec(e).place_pos;
            }

        Fpga_route::TFPGA_route router{Fpga_generic::PTFPGA_generic(&model)};
        run([&] {
            router.sym_place_pos();
            router.sym_inputs();
            for (int32_t e = 1; e < end; ++e) {
                if (net().netline(e) == nullptr || rec(e).special_comp != 0) continue;
                model->Gen_I_inp(e);
                model->Change_KPE_Pins(e);
            }
            router.Test_Bridge_FO1();
        });
        // These counts guard against an empty pass: a rework that did nothing would also keep the
        // function and a legal placement.
        int32_t pins_changed = 0, moved = 0;
        for (const auto& [e, r] : refs_before) {
            if (nl(e) != r) ++pins_changed;
            if (!(rec(e).place_pos == pos_before[e])) ++moved;
        }
        EXPECT_GT(pins_changed, 0);
        EXPECT_GT(moved, 0);

        evaluator(after);
        ASSERT_TRUE(before.reset());
        ASSERT_TRUE(after.reset());
        std::mt19937 rng(seed);
        // Both evaluators get the same bits and must settle before their outputs are read. The 300
        // vectors are a random sample of the 4096 input combinations.
        for (int32_t v = 0; v < 300; ++v) {
            for (int32_t i = 0; i < 12; ++i) {
                const bool bit = (rng() & 1u) != 0;
                before.set_input("a" + std::to_string(i), bit);
                after.set_input("a" + std::to_string(i), bit);
            }
            ASSERT_TRUE(before.settle()) << before.error();
            ASSERT_TRUE(after.settle()) << after.error();
            for (const std::string& o : outs) ASSERT_EQ(after.output(o), before.output(o)) << o << " at vector " << v;
        }
        p().Save_CDF(stem() + "pre");
        // The message is evaluated only when the expectation fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(check().empty()) << check().front();
    }
}

TEST_F(SymDesignTest, ReworkKeepsTheFunctionAndALegalPlacement) { rework(3); }
TEST_F(SymDesignTest, ReworkKeepsTheFunctionOnAnotherDesign) { rework(17); }

}  // namespace
