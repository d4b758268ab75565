#include "netlist/caeconst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/console.h"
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

// Removals and insertions through erase_entry and insert_entry on a long
// netline, in runs with no read in between, against a plain vector: peek and
// peek_size see through the notes at every step, and every kind of read
// afterwards sees the words in place.
TEST(NetlineWords, RunsOfEditsReadAsAVector) {
    const auto n = static_cast<int32_t>(Tnetline::lazy_min + 1500);
    std::vector<int32_t> want(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) want[static_cast<size_t>(k)] = 1000 + k;
    Tnetline nl(want.begin(), want.end());
    std::mt19937 rng(11);
    int32_t next = -100;
    bool noted = false;
    auto check_peeks = [&](const std::string& where) {
        ASSERT_EQ(nl.peek_size(), want.size()) << where;
        for (size_t k = 0; k < want.size(); k += 1 + rng() % 7) ASSERT_EQ(nl.peek(k), want[k]) << where << " word " << k;
        ASSERT_EQ(nl.peek(want.size() - 1), want.back()) << where;
    };
    for (int run = 0; run < 60; ++run) {
        const int len = 1 + static_cast<int>(rng() % 30);
        for (int r = 0; r < len; ++r) {
            // the first and the last word, words just put in, and anywhere
            size_t at = rng() % (want.size() - 1);
            if (r == 1) at = 0;
            if (r == 2) at = want.size() - 2;
            if (r % 4 == 3 && at > 0) at -= 1;
            if (rng() % 2 == 0) {
                nl.erase_entry(at);
                want.erase(want.begin() + static_cast<std::ptrdiff_t>(at));
            } else {
                nl.insert_entry(at, next);
                want.insert(want.begin() + static_cast<std::ptrdiff_t>(at), next--);
            }
            noted = noted || nl.has_notes();
            check_peeks("run " + std::to_string(run) + " edit " + std::to_string(r));
        }
        switch (run % 5) {  // the read that puts them in place
            case 0: ASSERT_EQ(nl.size(), want.size()); break;
            case 1: ASSERT_EQ(nl[want.size() / 2], want[want.size() / 2]); break;
            case 2: ASSERT_TRUE(std::equal(nl.begin(), nl.end(), want.begin(), want.end())); break;
            case 3: {
                const Tnetline copy = nl;  // a copy holds the words, not the notes
                ASSERT_EQ(copy.words(), want);
                break;
            }
            default: {
                Tnetline moved = std::move(nl);
                ASSERT_EQ(moved.words(), want);
                nl = std::move(moved);
                break;
            }
        }
        ASSERT_FALSE(nl.has_notes());
        ASSERT_EQ(nl.words(), want);
    }
    EXPECT_TRUE(noted);
    // a netline shorter than the threshold is edited at once
    Tnetline small{0, 1, 2, 3, 4, -4};
    small.erase_entry(1);
    small.insert_entry(1, 9);
    small.erase_entry(2);
    EXPECT_FALSE(small.has_notes());
    EXPECT_EQ(small.words(), (std::vector<int32_t>{0, 9, 3, 4, -4}));
    // cleared or assigned while noted: the notes go with the old words
    nl.erase_entry(5);
    nl.insert_entry(5, 77);
    ASSERT_TRUE(nl.has_notes());
    nl.assign({7, 8, -4});
    EXPECT_EQ(nl.peek_size(), 3u);
    EXPECT_EQ(nl.peek(2), -4);
    EXPECT_EQ(nl.words(), (std::vector<int32_t>{7, 8, -4}));
}

TEST(NetlineWords, AnEditOutsideTheWordsStops) {
    Tnetline nl{0, 1, 2, -4};
    Console::Capture cap;
    for (int32_t at : {-1, 3, 4}) EXPECT_THROW(Newnet::l_erase_entry(nl, at), Caeconst::Stop) << at;
    for (int32_t at : {-1, 4}) EXPECT_THROW(Newnet::l_insert_entry(nl, 5, at), Caeconst::Stop) << at;
    EXPECT_EQ(nl.words(), (std::vector<int32_t>{0, 1, 2, -4}));
}
