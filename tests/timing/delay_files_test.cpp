// Checks the nine built device delay files from the outside: zlib and the
// byte offsets of the file format only, nothing of the loader or generator.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/fpga_utils_nametab.h"
#include "netlist/_lib_generic.h"
#include "support/run_tarnu.h"
#include "support/temp_dir.h"

namespace {

// The size agrees with the last table below: 42 records of 80 bytes from o_MOD give 12814132 +
// 3360 = 12817492, so the modifiers end exactly at the end of the record.
constexpr size_t rec_size = 12817492;
// Field offsets of the delay data base record.
constexpr size_t o_SB = 0, o_IM = 1474560, o_OM = 1769472, o_KPE = 1794048, o_IOSEL = 12590528,
                 o_CLKIN = 12591584, o_GLBOUT = 12592256, o_RAM1 = 12598640, o_RAM2 = 12668596, o_RAM3 = 12738552,
                 o_skew_report = 12809372, o_fix_skew = 12809376, o_rec_0 = 12809380, o_min_route_SB = 12809460,
                 o_hold_D_L = 12809668, o_setup_D_L = 12809764, o_CP_Q = 12811972, o_IBF = 12813252,
                 o_OBF = 12813332, o_MOD = 12814132, o_singles_begin = 12809460;
// An 80-byte record starts with six 32-bit values, the rise triple at bytes 0, 4, 8 and the fall
// triple at 12, 16, 20. Its label starts at byte 28. Of a 48-byte record these tests read only the
// triple at its start.
constexpr size_t rec80 = 80, tri48 = 48;
// The single records between del_min_route_SB and del_KPE_timing_mod: (offset, size).
const std::vector<std::pair<size_t, size_t>> singles = [] {
    // The areas must follow each other without a gap: 12809460 + 80 + 48 + 80 = 12809668, where
    // the first loop takes over. It adds 8 triples, the second loop 51 records, and that one stops
    // exactly at o_MOD.
    std::vector<std::pair<size_t, size_t>> v{{12809460, rec80}, {12809540, tri48}, {12809588, rec80}};
    for (size_t o = 12809668; o < 12810052; o += tri48) v.emplace_back(o, tri48);
    for (size_t o = 12810052; o < 12814132; o += rec80) v.emplace_back(o, rec80);
    return v;
}();

// Copies the bytes in the byte order of the host, whatever the alignment of the offset. There is
// no bounds check, so the image must hold at least at + 4 bytes; one that failed to inflate is
// empty.
int32_t i32(const std::vector<unsigned char>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
int16_t i16(const std::vector<unsigned char>& b, size_t at) {
    int16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}
// The first byte is the length and the text follows it. The length is cut to 20, so a bad length
// byte cannot pull in more than the label field; length 0 gives an empty string.
std::string label(const std::vector<unsigned char>& b, size_t at) {
    return std::string(reinterpret_cast<const char*>(b.data() + at + 1), std::min<size_t>(b[at], 20));
}

// Returns an empty vector when the file is missing, empty or not valid zlib data. The 1024 spare
// bytes let a slightly oversized record inflate and show its real size; one larger still does not
// fit the buffer and also comes back empty.
std::vector<unsigned char> inflate_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> z((std::istreambuf_iterator<char>(in)), {});
    std::vector<unsigned char> out(rec_size + 1024);
    uLongf n = out.size();
    if (z.empty() || uncompress(out.data(), &n, z.data(), static_cast<uLong>(z.size())) != Z_OK) return {};
    out.resize(n);
    return out;
}

// The order carries meaning: the value test compares neighbouring indexes and expects delays to
// grow from one corner to the next and to shrink from one mode to the next. Reordering either
// array breaks it and worst_spd() too.
const char* const corners[] = {"best", "typ", "worst"};
const char* const modes[] = {"lpr", "eco", "spd"};

// The nine images, [corner][mode], read once.
struct Files {
    std::vector<unsigned char> img[3][3];
    Files() {
        for (int c = 0; c < 3; ++c)
            for (int m = 0; m < 3; ++m)
                img[c][m] = inflate_file(std::string(TARNU_DELAY_DIR) + "/kv_" + corners[c] + "_" + modes[m] +
                                         "_dly.dly");
    }
    const std::vector<unsigned char>& worst_spd() const { return img[2][2]; }
};
// The images are loaded on the first call and then shared by the tests of this process, so they
// must stay unchanged.
const Files& files() {
    static const Files f;
    return f;
}

// Every offset of a delay value (one rise or fall triple start) the program reads.
std::vector<size_t> delay_offsets() {
    std::vector<size_t> v;
    // Pushes count offsets, stride bytes apart. Tables of bare delays step by 24 bytes, two
    // triples of 12; tables of labelled records step by 80.
    auto table = [&](size_t at, size_t count, size_t stride) {
        for (size_t k = 0; k < count; ++k) v.push_back(at + k * stride);
    };
    table(o_SB, 61440, 24);
    table(o_IM, 12288, 24);
    table(o_OM, 1024, 24);
    table(o_KPE, 1900, rec80);
    table(o_IOSEL, 44, 24);
    table(o_CLKIN, 28, 24);
    table(o_GLBOUT, 224, 24);
    table(o_MOD, 42, rec80);
    // The 48-byte singles are left out because they have no fall triple at + 12 to compare; the
    // ordering test adds their one triple itself.
    for (auto [at, size] : singles)
        if (size == rec80) v.push_back(at);
    return v;
}

TEST(DelayFiles, EachInflatesToExactlyTheRecord) {
    for (int c = 0; c < 3; ++c)
        for (int m = 0; m < 3; ++m) EXPECT_EQ(files().img[c][m].size(), rec_size) << corners[c] << " " << modes[m];
}

TEST(DelayFiles, ValuesOrderedByCornerModeAndTriple) {
    const auto& f = files();
    ASSERT_EQ(f.worst_spd().size(), rec_size);
    std::vector<size_t> at = delay_offsets();
    // triples of check values and RAM entries (the six values of a delay are two triples)
    std::vector<size_t> triples;
    // The fall triple starts 12 bytes after the rise triple.
    for (size_t a : at) triples.insert(triples.end(), {a, a + 12});
    for (auto [o, size] : singles)
        if (size == tri48) triples.push_back(o);
    // The timing entries are 36 bytes each and slot 0 is passed over: entry 1 starts at r + 66356,
    // with its triples at + 12 and + 24. RAM2 is not sampled, as its lists may be empty.
    for (size_t r : {o_RAM1, o_RAM3})
        for (size_t e = 1; e <= 3; ++e) triples.insert(triples.end(), {r + 66320 + e * 36 + 12, r + 66320 + e * 36 + 24});
    size_t checked = 0;
    for (size_t t : triples) {
        // The middle value of the worst speed image decides for all nine images. 123456 marks an
        // absent arc and 0 an unused entry, and neither takes part in the ordering.
        if (i32(f.worst_spd(), t + 4) == 123456 || i32(f.worst_spd(), t + 4) == 0) continue;
        for (int c = 0; c < 3; ++c)
            for (int m = 0; m < 3; ++m) {
                const auto& b = f.img[c][m];
                ASSERT_LE(i32(b, t), i32(b, t + 4)) << t;
                ASSERT_LE(i32(b, t + 4), i32(b, t + 8)) << t;
                ASSERT_GT(i32(b, t), 0) << t;
                for (size_t j = 0; j < 3; ++j) {
                    // Strict in each of the three positions, so two corners with equal values fail
                    // as well.
                    if (c > 0) {
                        ASSERT_LT(i32(f.img[c - 1][m], t + 4 * j), i32(b, t + 4 * j)) << t;
                    }
                    if (m > 0) {
                        ASSERT_GT(i32(f.img[c][m - 1], t + 4 * j), i32(b, t + 4 * j)) << t;
                    }
                }
            }
        ++checked;
    }
    // Keeps the skip above from hollowing out the test. 77043 delays give 154086 triples, and with
    // 9 check triples and 12 RAM triples there are 154107, so at most 4106 may be skipped.
    EXPECT_GT(checked, 150000u);
    // rise and fall close but distinct
    for (size_t a : at) {
        const int32_t r = i32(f.worst_spd(), a + 4), fl = i32(f.worst_spd(), a + 16);
        if (r == 0 || r == 123456) continue;
        ASSERT_NE(r, fl) << a;
        // At most a tenth apart, measured against rise: for a rise of 200 the fall may lie between
        // 180 and 220, but not at 200 itself.
        ASSERT_LE(std::abs(r - fl) * 10, r) << a;
    }
}

TEST(DelayFiles, AnchorsAndRatios) {
    const auto& b = files().worst_spd();
    ASSERT_EQ(b.size(), rec_size);
    auto typ = [&](size_t at) { return i32(b, at + 4); };
    // The function index counts from 0, input and output from 1, with 19 inputs of 10 outputs per
    // function. So (7, 14, 5) is record (7 * 19 + 13) * 10 + 4 = 1464 of the table.
    auto kpe = [](int f, int i, int o) { return o_KPE + ((f * 19 + (i - 1)) * 10 + (o - 1)) * rec80; };
    // Accepts 30 percent either way in integer arithmetic: for a wanted 200, values from 140 to
    // 260 pass.
    auto near = [](int32_t v, int32_t want) { return v * 10 >= want * 7 && v * 10 <= want * 13; };
    EXPECT_TRUE(near(typ(kpe(0, 1, 1)), 200)) << typ(kpe(0, 1, 1));  // LUT arc
    EXPECT_TRUE(near(typ(o_CP_Q), 180));
    EXPECT_TRUE(near(typ(o_setup_D_L - 0) , 90)) << typ(o_setup_D_L);
    EXPECT_TRUE(near(i32(b, o_hold_D_L + 4), 40));
    EXPECT_TRUE(near(typ(o_IBF), 600));
    EXPECT_TRUE(near(typ(o_OBF), 1400));
    EXPECT_TRUE(near(typ(o_OM), 45));
    // an input multiplexer costs both stages: stage 1 [1,1,1,1,0] + stage 2 [2,1,1,1,0]
    EXPECT_TRUE(near(typ(o_IM) + typ(o_IM + 8 * 8 * 12 * 8 * 24), 90));
    // switch-box hops from 90 (no displacement) to 450 (length 20)
    EXPECT_TRUE(near(typ(o_SB + 1 * 24), 90));
    EXPECT_TRUE(near(typ(o_SB + 7 * 24), 450));
    // corners and modes against worst speed
    auto ratio = [&](int c, int m) { return double(i32(files().img[c][m], o_OBF + 4)) / typ(o_OBF); };
    // Each ratio divides the middle rise value of the o_OBF record by the one of worst speed. If
    // that is 1400, this line accepts about 980 to 1120.
    EXPECT_NEAR(ratio(1, 2), 0.75, 0.05);
    EXPECT_NEAR(ratio(0, 2), 0.55, 0.05);
    EXPECT_NEAR(ratio(2, 1), 1.3, 0.05);
    EXPECT_NEAR(ratio(2, 0), 1.8, 0.05);
}

TEST(DelayFiles, LabelsMarkersAndConsistencyRules) {
    for (int c = 0; c < 3; ++c)
        for (int m = 0; m < 3; ++m) {
            const auto& b = files().img[c][m];
            ASSERT_EQ(b.size(), rec_size);
            SCOPED_TRACE(std::string(corners[c]) + " " + modes[m]);
            auto kpe = [](int f, int i, int o) { return o_KPE + ((f * 19 + (i - 1)) * 10 + (o - 1)) * rec80; };
            std::multiset<std::string> labels;
            for (size_t k = 0; k < 1900; ++k) {
                const std::string l = label(b, o_KPE + k * rec80 + 28);
                EXPECT_FALSE(l.empty()) << k;
                labels.insert(l);
            }
            // Other labels may occur more than once, but these two must each name a single record
            // among the 1900.
            for (size_t at : {kpe(7, 14, 5), kpe(7, 17, 8)}) EXPECT_EQ(labels.count(label(b, at + 28)), 1u);
            for (size_t k = 0; k < 42; ++k) EXPECT_FALSE(label(b, o_MOD + k * rec80 + 28).empty()) << k + 1;
            // start record zero and unlabelled
            for (size_t w = 0; w < 6; ++w) EXPECT_EQ(i32(b, o_rec_0 + 4 * w), 0);
            // A length byte of 0 is what label() reads as no label.
            EXPECT_EQ(b[o_rec_0 + 28], 0);
            // tables the models divide by or count with are non-zero
            for (size_t at : {o_SB, o_IM, o_OM, o_min_route_SB, kpe(7, 12, 3), kpe(7, 14, 5)})
                EXPECT_GT(i32(b, at + 4), 0) << at;
            // clock-to-output the same in the three places that give it
            for (size_t w = 0; w < 6; ++w) {
                EXPECT_EQ(i32(b, o_CP_Q + 4 * w), i32(b, kpe(8, 9, 1) + 4 * w));
                EXPECT_EQ(i32(b, o_CP_Q + 4 * w), i32(b, kpe(8, 9, 2) + 4 * w));
            }
            // modifiers subtracted from a base (18, 20, 22) stay below every base
            int32_t smallest_base = INT32_MAX;
            // Only the first value of each of the 9 * 19 * 2 = 342 records is taken. All six
            // values of a modifier must stay below this one minimum, so a single zero base would
            // already make a positive modifier fail.
            for (int f = 0; f <= 8; ++f)
                for (int i = 1; i <= 19; ++i)
                    for (int o = 1; o <= 2; ++o) smallest_base = std::min(smallest_base, i32(b, kpe(f, i, o)));
            // Modifiers are numbered from 1, so number 18 lies 17 * 80 = 1360 bytes into the
            // table.
            for (size_t k : {18u, 20u, 22u})
                for (size_t w = 0; w < 6; ++w) EXPECT_LT(i32(b, o_MOD + (k - 1) * rec80 + 4 * w), smallest_base);
            // the IO register block shares subtracted from its data arcs stay below them
            auto io = [](int i, int o) { return o_IOSEL + ((i - 1) * 4 + (o - 1)) * 24; };
            for (int i = 5; i <= 11; ++i)
                for (int o = 1; o <= 4; ++o) {
                    if (i32(b, io(i, o) + 4) == 123456) continue;
                    // Outputs 1 and 2 take their share from input 9, outputs 3 and 4 from input 7.
                    // The loop also meets those inputs themselves, which is why the comparison
                    // below allows equality.
                    const size_t share = o <= 2 ? io(9, o) : io(7, o);
                    for (size_t w = 0; w < 6; ++w) EXPECT_LE(i32(b, share + 4 * w), i32(b, io(i, o) + 4 * w)) << i << o;
                }
            // absent arcs are marked, present ones small clock-line values
            int markers = 0;
            for (auto [at, n] : {std::pair{o_IOSEL, 44}, {o_CLKIN, 28}, {o_GLBOUT, 224}})
                for (int k = 0; k < n; ++k) {
                    const int32_t v = i32(b, at + k * 24 + 4);
                    if (v == 123456) {
                        ++markers;
                    } else if (at != o_IOSEL) {
                        // With a clock-to-output of 180 a present clock-line value may be at most
                        // 59.
                        EXPECT_LT(v * 3, i32(b, o_CP_Q + 4));
                    }
                }
            // Counted over the 44 + 28 + 224 = 296 entries of the three tables.
            EXPECT_GT(markers, 100);
            EXPECT_GT(i32(b, o_skew_report), 20);
            EXPECT_LT(i32(b, o_skew_report), 100);
            EXPECT_EQ(i32(b, o_fix_skew), 0);
        }
}

// Pin numbers of a RAM cell: CLK inputs, and output numbers (1.. after the inputs).
struct RamCell {
    // The inputs include the clocks.
    std::set<int> clocks, outputs, inputs;
};
// Finds the cell by the name in its table row and expands that row into a pin list. Pins count
// from 1 and the list ends at the first empty name. Outputs are renumbered after the inputs: with
// 10 inputs, pin 12 is output 2. An unknown name leaves all sets empty.
RamCell ram_cell(const char* name) {
    RamCell c;
    const auto& lib = Lib_generic::l_generic;
    for (int32_t row = 1; row <= lib.Name_cnt; ++row)
        if (!lib.NameTab[static_cast<size_t>(row)].empty() && lib.NameTab[static_cast<size_t>(row)][0].Name == name) {
            Libconst::TNameTabEntry e;
            Fpga_utils::Gen_NameTabEntry(row, lib, 0, e);
            for (int32_t i = 1; i < static_cast<int32_t>(e.P.size()) && !e.P[static_cast<size_t>(i)].empty(); ++i) {
                if (i > e.Inp) c.outputs.insert(i - e.Inp);
                else if (e.P[static_cast<size_t>(i)].rfind("CLK", 0) == 0) c.clocks.insert(i);
                if (i <= e.Inp) c.inputs.insert(i);
            }
            break;
        }
    return c;
}

TEST(DelayFiles, RamListsSortedInBoundsFromTheCellPins) {
    const RamCell ram = ram_cell("FPGA_RAM"), fifo = ram_cell("FPGA_FIFO");
    ASSERT_FALSE(ram.clocks.empty());
    const auto& b = files().worst_spd();
    ASSERT_EQ(b.size(), rec_size);
    for (size_t r : {o_RAM1, o_RAM2, o_RAM3}) {
        SCOPED_TRACE(r);
        // Each list keeps its count in slot 0 and its 6-byte entries from slot 1. The limits
        // checked below follow from the offsets: 6 + 3000 * 6 = 18006 and 18006 + 6 + 8000 * 6 =
        // 66012. Beyond its limit a list would run into the next one.
        const int n = i16(b, r), ns = i16(b, r + 18006), nw = i16(b, r + 66012);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 3000);
        ASSERT_LE(ns, 8000);
        ASSERT_LE(nw, 50);
        if (r != o_RAM2) {
            EXPECT_GT(n, 0);
            EXPECT_GT(ns, 0);
            EXPECT_GT(nw, 0);
        }
        std::pair<int, int> prev{-1, -1};
        for (int k = 1; k <= n; ++k) {
            const size_t e = r + k * 6;
            const std::pair<int, int> key{i16(b, e), i16(b, e + 2)};
            // Strictly rising by clock, then output, so a repeated pair fails too. The start value
            // of -1/-1 lies below every valid pin pair.
            EXPECT_LT(prev, key) << k;
            prev = key;
            // Clock and output must belong to the same cell, since RAM and FIFO number their pins
            // separately.
            EXPECT_TRUE((ram.clocks.count(key.first) && ram.outputs.count(key.second)) ||
                        (fifo.clocks.count(key.first) && fifo.outputs.count(key.second)))
                << key.first << "/" << key.second;
            const int no = i16(b, e + 4);
            EXPECT_GE(no, 1);
            EXPECT_LE(no, 100);
        }
        for (int k = 1; k <= ns; ++k) {
            const size_t e = r + 18006 + k * 6;
            EXPECT_TRUE(ram.inputs.count(i16(b, e)) || fifo.inputs.count(i16(b, e)));
            EXPECT_TRUE(ram.clocks.count(i16(b, e + 2)) || fifo.clocks.count(i16(b, e + 2)));
            EXPECT_GE(i16(b, e + 4), 1);
            EXPECT_LE(i16(b, e + 4), 100);
        }
    }
}

// Compares the compressed files, so the generator must repeat the zlib stream as well as the
// values in it.
TEST(DelayFiles, SameBytesOnEveryGeneration) {
    TestSupport::TempDir dir("delay_regen");
    const auto r = TestSupport::run_program(std::string(TARNU_DELAY_DIR) + "/gen_delay_files", {dir.path()});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    auto bytes = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    for (const char* c : corners)
        for (const char* m : modes) {
            const std::string name = std::string("/kv_") + c + "_" + m + "_dly.dly";
            EXPECT_EQ(bytes(dir.path() + name), bytes(std::string(TARNU_DELAY_DIR) + name)) << name;
        }
}

}  // namespace
