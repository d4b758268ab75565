#include "netlist/caeconst.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

#include "netlist/newnet.h"

namespace {

using Caeconst::Tnetline;

// The next mark against an ordered set, over marks that reach three levels
// of summary words and are cleared again in part.
TEST(LineBits, NextMarkMatchesAnOrderedSet) {
    Caeconst::Line_bits bits;
    std::set<int32_t> want;
    EXPECT_EQ(bits.next(0), -1);
    std::mt19937 rng(7);
    auto check = [&](int32_t from) {
        auto it = want.lower_bound(from);
        ASSERT_EQ(bits.next(from), it == want.end() ? -1 : *it) << "from " << from;
    };
    // word and level edges, the first line, and a mark far above the rest
    for (int32_t l : {0, 63, 64, 4095, 4096, 262143, 262144, 300000}) {
        bits.set(l);
        want.insert(l);
    }
    for (int32_t l : {-5, 0, 1, 63, 64, 65, 4095, 4097, 262143, 262145, 300000, 300001}) check(l);
    for (int k = 0; k < 3000; ++k) {
        const auto l = static_cast<int32_t>(rng() % 310000);
        if (rng() % 3 == 0) {
            bits.clear(l);
            want.erase(l);
        } else {
            bits.set(l);
            want.insert(l);
        }
        check(static_cast<int32_t>(rng() % 310000));
    }
    for (int32_t l : std::set<int32_t>(want)) {
        bits.clear(l);
        want.erase(l);
        check(0);
    }
    bits.clear(123);  // an unmarked line, and one beyond every word
    bits.clear(1 << 22);
    check(0);
}

TEST(FirstFree, SkipsLinesInUseAgainAndCountsLinesBeyondTheStore) {
    Caeconst::Tnetmain net;
    auto occupy = [&](int32_t l) { net[l].p = std::make_shared<Tnetline>(Tnetline{0, l * 512 + 1, 0, -4}); };
    for (int32_t l = 1; l <= 200; ++l) occupy(l);
    EXPECT_EQ(net.first_free(1, 201), -1);
    EXPECT_EQ(net.first_free(1, 205), 201);  // beyond the store
    EXPECT_EQ(net.first_free(250, 300), 250);
    Newnet::Del_net_line(net, 70);
    Newnet::Del_net_line(net, 150);
    EXPECT_EQ(net.first_free(1, 201), 70);
    EXPECT_EQ(net.first_free(71, 201), 150);
    EXPECT_EQ(net.first_free(71, 150), -1);
    occupy(70);  // taken again without a word to the store
    EXPECT_EQ(net.first_free(1, 201), 150);
    net.clear();
    EXPECT_EQ(net.first_free(1, 10), 1);
}

}  // namespace
