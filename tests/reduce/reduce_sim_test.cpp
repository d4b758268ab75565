// The equivalence check itself must see differences, or the pass tests prove nothing.
#include <gtest/gtest.h>

#include "reduce/reduce_fixture.h"

namespace {

using namespace TestReduce;

struct SimTest : ReduceTest {};

TEST_F(SimTest, CombinationalDifferencesAreFound) {
    build({{1, {AN, 2, 1}}, {10, in_port()}, {11, in_port()}, {12, out_port()}},
          {{10, 1, 1, 1}, {11, 1, 1, 2}, {1, 1, 12, 1}}, 10);
    EXPECT_EQ(equiv(), "");
    type_word_of(1) = OR;
    EXPECT_NE(equiv(), "");
    type_word_of(1) = AN;
    nl(12)[1] = ref(1, 1, true);
    EXPECT_NE(equiv(), "");
}

TEST_F(SimTest, RegisterBehaviourAndClockPolarityAreCompared) {
    // A toggle flip-flop: D reads its own output inverted; a port reads Q.
    build({{1, {DFF, 2, 1}}, {10, in_port()}, {11, out_port()}},
          {{1, 1, 1, 1, true}, {10, 1, 1, 2}, {1, 1, 11, 1}}, 10);
    EXPECT_EQ(equiv(), "");
    nl(1)[1] = ref(1, 1);  // now it holds 0 forever
    EXPECT_NE(equiv(), "");
    nl(1)[1] = ref(1, 1, true);
    nl(1)[2] = ref(10, 1, true);  // sampling on the other clock level
    EXPECT_NE(equiv(), "");
}

}  // namespace
