// The placement rework before routing: symmetric positions in the 2x2 groups,
// balanced inputs, multiplexer flips and the moves of single-fan-out drivers
// to the group position their sink's input serves.
#include <array>
#include <vector>

#include "netlist/_lib_fpga_type.h"
#include "route_fixture.h"

namespace {

using namespace TestSupport;

constexpr int32_t C0 = -1, C1 = -2;  // constant inputs in in_of()
constexpr uint32_t in8 = 0x20000000u;
int32_t w8(uint32_t c1) { return static_cast<int32_t>(static_cast<uint32_t>(kpe(c1, 0)) | in8); }

struct SymTest : RouteTest {
    void start_lines(const std::map<int32_t, LineDesc>& lines, const std::vector<Conn>& conns) {
        start(lines, conns, {});
        model->Init_pos_arr(model->KPEpos);
    }
    // e on the layers (1, 2 or 3 for both) of site (x, y).
    void put(int32_t e, int32_t x, int32_t y, int32_t layers = 1) {
        rec(e).place_pos = {x, y};
        if (layers & 1) model->KPEpos(x, y)[0] = e;
        if (layers & 2) model->KPEpos(x, y)[1] = e;
    }
    Tpos at(int32_t e) { return rec(e).place_pos; }
    // ORs 3..last, each filling its site alone and reading lines 1 and 2 on
    // inputs 1 and 2
    void start_ors(int32_t last) {
        std::map<int32_t, LineDesc> lines{{1, {kpe(0, 1), 0, 1}}, {2, {kpe(0, 1), 0, 1}}};
        std::vector<Conn> conns;
        for (int32_t e = 3; e <= last; ++e) {
            lines[e] = {w8(1), 8, 1};
            conns.push_back({1, 1, e, 1});
            conns.push_back({2, 1, e, 2});
            for (int32_t i = 3; i <= 8; ++i) conns.push_back({0, 0, e, i});
        }
        start_lines(lines, conns);
        for (int32_t e = 3; e <= last; ++e) put(e, 2 * e, 3, 3);
    }
    std::array<int32_t, 8> in_of(int32_t e) {
        const auto& S = Newnet::netline_of(net(), e);
        std::array<int32_t, 8> a{};
        for (size_t k = 1; k <= 8; ++k) {
            const int32_t r = S[k];
            a[k - 1] = r == 16 ? C0 : (r == static_cast<int32_t>(0x80000010u) ? C1 : Fpga_utils::line(r));
        }
        return a;
    }
};

TEST_F(SymTest, MovesMovableLogicToTheLeastLoadedGroupPosition) {
    std::map<int32_t, LineDesc> lines;
    std::vector<Conn> conns;
    for (int32_t e = 1; e <= 13; ++e) lines[e] = {kpe(1, 0), e == 13 ? 13 : 8, 1};
    lines[20] = {kpe(1, 0), 9, 1};  // the sink of every element: one fan-out each
    int32_t k = 1;
    for (const int32_t e : {1, 2, 3, 4, 9, 10, 11, 12, 13}) conns.push_back({e, 1, 20, k++});
    conns.push_back({5, 1, 13, 13});  // 13 hangs on a carry line
    start_lines(lines, conns);
    for (const int32_t hard : {5, 6, 7, 20}) rec(hard).special_comp = 1;
    put(1, 1, 1);                 // first: sums all 0, index 1 is its own site
    put(2, 3, 1);                 // goes to index 2
    put(3, 5, 1);                 // fixed: counted under its own index 1
    rec(3).place_attrib = 1;
    put(4, 7, 2);                 // wants index 3, which is taken: stays
    put(5, 7, 1), put(6, 8, 1), put(7, 8, 2);
    put(9, 11, 1, 1), put(10, 11, 1, 2);  // a movable pair moves together, twice
    put(11, 13, 1, 1), put(12, 13, 1, 2);  // beside a fixed partner only its own layer moves
    rec(12).place_attrib = 2;
    put(13, 15, 1);
    put(20, 40, 40);
    R().sym_place_pos();

    EXPECT_EQ(at(1), (Tpos{1, 1}));
    EXPECT_EQ(at(2), (Tpos{3, 2}));
    EXPECT_NE(rec(2).place_attrib & 0x40, 0);
    EXPECT_EQ(at(3), (Tpos{5, 1}));
    EXPECT_EQ(at(4), (Tpos{7, 2}));
    EXPECT_EQ(at(9), (Tpos{11, 2}));
    EXPECT_EQ(at(10), (Tpos{11, 2}));
    EXPECT_EQ(model->KPEpos(11, 2), (Fpga_generic::T2lint{9, 10}));
    EXPECT_EQ(at(11), (Tpos{14, 1}));
    EXPECT_EQ(model->KPEpos(14, 1), (Fpga_generic::T2lint{11, 0}));
    EXPECT_EQ(model->KPEpos(13, 1), (Fpga_generic::T2lint{0, 12}));
    EXPECT_EQ(at(13), (Tpos{15, 1}));  // on a carry line: stays as if fixed
    EXPECT_EQ(Fpga_generic::state.place_4cnt_arr, (std::array<int32_t, 5>{12, 4, 3, 3, 2}));
    EXPECT_EQ(Fpga_generic::state.FO_4cnt_arr, (std::array<int32_t, 5>{9, 4, 2, 2, 1}));
}

TEST_F(SymTest, ThreeOrsSpreadOverInputsOneToSix) {
    start_ors(5);
    Fpga_generic::options._verbose = true;
    Console::Capture cap;
    R().sym_inputs();
    EXPECT_EQ(in_of(3), (std::array<int32_t, 8>{1, 2, C0, C0, C0, C0, C0, C0}));
    EXPECT_EQ(in_of(4), (std::array<int32_t, 8>{C0, C0, 1, 2, C0, C0, C0, C0}));
    EXPECT_EQ(in_of(5), (std::array<int32_t, 8>{C0, C0, C0, C0, 1, 2, C0, C0}));
    const auto out = lines_of(cap.text());
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out[out.size() - 4], "after sym_inputs");
    EXPECT_EQ(out.back(), "       1       1       1       1       1       1       0       0");
}

// Input 8 reserved for a propagate line (a product register of a multiplier
// array): balancing must not move a signal onto it, where the word would
// read the line instead of the signal.
TEST_F(SymTest, BalancingKeepsOffReservedInputs) {
    start_ors(6);
    rec(6).route |= uint64_t{1} << 35;
    R().sym_inputs();
    EXPECT_EQ(in_of(5), (std::array<int32_t, 8>{C0, C0, C0, C0, 1, 2, C0, C0}));
    EXPECT_EQ(in_of(6), (std::array<int32_t, 8>{2, C0, C0, C0, C0, C0, 1, C0}));
}

TEST_F(SymTest, MultiplexerFlipsToTheLessUsedGroupOnlyFromTheAVariant) {
    std::map<int32_t, LineDesc> lines;
    std::vector<Conn> conns;
    for (int32_t d = 1; d <= 4; ++d) lines[d] = {kpe(0, 1), 0, 1};
    for (int32_t e = 5; e <= 7; ++e) {  // not balanced: they load inputs 1-4
        lines[e] = {w8(4), 8, 1};
        for (int32_t i = 1; i <= 8; ++i) conns.push_back(i <= 4 ? Conn{i, 1, e, i} : Conn{0, 0, e, i});
    }
    lines[8] = {w8(Lib_fpga::kc_MX2a), 8, 1};
    lines[9] = {w8(Lib_fpga::kc_MX2b), 8, 1};
    const std::array<int32_t, 8> mx_a{1, 2, C0, C0, 3, C1, C0, C0};
    const std::array<int32_t, 8> mx_b{3, C1, C0, C0, 1, 2, C0, C0};
    for (const auto& [e, in] : {std::pair{8, mx_a}, std::pair{9, mx_b}})
        for (int32_t i = 1; i <= 8; ++i) {
            const int32_t r = in[static_cast<size_t>(i - 1)];
            conns.push_back(r > 0 ? Conn{r, 1, e, i} : Conn{0, r == C1 ? 1 : 0, e, i});
        }
    start_lines(lines, conns);
    for (int32_t e = 5; e <= 9; ++e) put(e, 2 * e, 3, 3);
    R().sym_inputs();
    // the AND pair's signal moves to the input with the higher count, then the groups swap
    EXPECT_EQ(in_of(8), (std::array<int32_t, 8>{C1, 3, C0, C0, 1, 2, C0, C0}));
    EXPECT_EQ(Lib_fpga::kpe_kinds(model->KPE_type_val(8)).c1, Lib_fpga::kc_MX2b);
    EXPECT_EQ(in_of(9), mx_b);
    EXPECT_EQ(Lib_fpga::kpe_kinds(model->KPE_type_val(9)).c1, Lib_fpga::kc_MX2b);
}

TEST_F(SymTest, SingleFanoutDriversMoveToTheirSinksInputClass) {
    std::map<int32_t, LineDesc> lines;
    for (int32_t e = 1; e <= 9; ++e) lines[e] = {kpe(1, 0), e == 5 ? 13 : 8, 1};
    for (int32_t s = 11; s <= 14; ++s) lines[s] = {kpe(1, 0), 8, 1};
    const std::vector<Conn> conns{
        {1, 1, 11, 6},  // position 1 on input 6: moves to position 2
        {2, 1, 11, 5},  // position 1 on input 5: matches
        {6, 1, 11, 7},  // shares its site: only an empty site of position 3
        {3, 1, 12, 6}, {3, 1, 13, 6},  // two sinks
        {4, 1, 14, 6},                 // fixed
        {5, 1, 14, 2},                 // on a carry line
        {8, 1, 5, 13},
        {9, 1, 10, 6},  // its sink is a hard block
    };
    lines[10] = {kpe(1, 0), 8, 1};
    start_lines(lines, conns);
    rec(10).special_comp = 1;
    rec(8).special_comp = 1;
    put(1, 5, 5), put(2, 7, 7), put(3, 9, 9), put(4, 11, 11), put(5, 13, 13), put(9, 21, 21);
    rec(4).place_attrib = 1;
    put(6, 15, 15, 1), put(7, 15, 15, 2);
    model->KPEpos(16, 15)[1] = Fpga_generic::no_site - 1;  // half taken
    for (int32_t s = 11; s <= 14; ++s) put(s, 30 + 2 * s, 30);
    R().Test_Bridge_FO1();
    EXPECT_EQ(at(1), (Tpos{5, 4}));
    EXPECT_EQ(model->KPEpos(5, 5), (Fpga_generic::T2lint{0, 0}));
    EXPECT_EQ(model->KPEpos(5, 4), (Fpga_generic::T2lint{1, 0}));
    EXPECT_EQ(at(2), (Tpos{7, 7}));
    EXPECT_EQ(at(3), (Tpos{9, 9}));
    EXPECT_EQ(at(4), (Tpos{11, 11}));
    EXPECT_EQ(at(5), (Tpos{13, 13}));
    EXPECT_EQ(at(9), (Tpos{21, 21}));
    EXPECT_EQ(at(6), (Tpos{14, 15}));
    EXPECT_EQ(model->KPEpos(15, 15), (Fpga_generic::T2lint{0, 7}));
    EXPECT_EQ(at(7), (Tpos{15, 15}));
}

TEST_F(SymTest, NoRoomWithinFourteenRingsLeavesTheElement) {
    start_lines({{1, {kpe(1, 0), 8, 1}}}, {});
    for (int32_t x = 1; x <= model->xsize; ++x)
        for (int32_t y = 1; y <= model->ysize; ++y) model->KPEpos(x, y)[0] = Fpga_generic::no_site;
    model->KPEpos(20, 20)[0] = 0;
    put(1, 20, 20);
    model->KPEpos(20 + 15, 20 + 14) = {0, 0};  // the last offset looked at, position 2
    model->KPEpos(20 + 15, 20 + 16) = {0, 0};  // ring 16: beyond the search
    bool found = true;
    R().Move_KPE_to4group(1, 2, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(at(1), (Tpos{35, 34}));
    R().Move_KPE_to4group(1, 1, found);  // every site of position 1 nearby is taken
    EXPECT_FALSE(found);
    EXPECT_EQ(at(1), (Tpos{35, 34}));
}

// Drivers of 16 sinks each, all on position 4 of one region: each exchange
// takes one to the least loaded position while that narrows the gap; a
// fixed occupant of the target site keeps a driver where it is, and a
// partner on the other layer goes along.
TEST_F(SymTest, HighFanoutDriversSpreadOverTheGroupPositions) {
    std::map<int32_t, LineDesc> lines;
    std::vector<Conn> conns;
    for (int32_t d = 1; d <= 7; ++d) lines[d] = {kpe(1, 0), 0, 1};
    lines[8] = {kpe(0, 1), 0, 1};
    for (int32_t s = 11; s <= 26; ++s) {
        lines[s] = {kpe(1, 0), 8, 1};
        for (int32_t d = 1; d <= 6; ++d)
            if (d != 5 || s != 26) conns.push_back({d, 1, s, d});  // driver 5: 15 sinks
    }
    start_lines(lines, conns);
    put(1, 2, 2, 1), put(8, 2, 2, 2);
    put(2, 4, 2), put(3, 2, 4), put(4, 4, 4), put(5, 6, 2), put(6, 6, 4);
    rec(6).place_attrib = 1;
    put(7, 3, 2);  // fixed, on the site position 2 of driver 2's group
    rec(7).place_attrib = 1;
    for (int32_t s = 11; s <= 26; ++s) put(s, 30 + 2 * (s - 11), 30);

    EXPECT_EQ(R().spread_fanout_4group(), 3);
    EXPECT_EQ(at(1), (Tpos{1, 1}));
    EXPECT_EQ(at(8), (Tpos{1, 1}));
    EXPECT_EQ(model->KPEpos(2, 2), (Fpga_generic::T2lint{0, 0}));
    EXPECT_EQ(at(2), (Tpos{4, 2}));
    EXPECT_EQ(at(7), (Tpos{3, 2}));
    EXPECT_EQ(at(3), (Tpos{1, 4}));
    EXPECT_EQ(at(4), (Tpos{4, 3}));
    EXPECT_EQ(at(5), (Tpos{6, 2}));  // below the threshold
    EXPECT_EQ(at(6), (Tpos{6, 4}));  // fixed
    // positions 1, 4, 2 and 3 carry 16 each (with the fixed driver 32 on 4):
    // nothing moves again
    EXPECT_EQ(R().spread_fanout_4group(), 0);
}

// A group whose corner lies on a region's last column and row belongs to
// that region whole: its site on the next region's side books its load
// where its group positions are counted.
TEST_F(SymTest, AGroupAcrossARegionBorderCountsInItsCornersRegion) {
    std::map<int32_t, LineDesc> lines;
    std::vector<Conn> conns;
    for (int32_t d = 1; d <= 3; ++d) lines[d] = {kpe(1, 0), 0, 1};
    for (int32_t s = 11; s <= 26; ++s) {
        lines[s] = {kpe(1, 0), 8, 1};
        for (int32_t d = 1; d <= 3; ++d) conns.push_back({d, 1, s, d});
    }
    start_lines(lines, conns);
    put(1, 8, 8);  // position 4 of the group at 7,7
    put(2, 6, 6), put(3, 6, 4);
    for (int32_t s = 11; s <= 26; ++s) put(s, 30 + 2 * (s - 11), 30);
    // three drivers on position 4 of one region: two move, the third
    // would only trade places with the gap
    EXPECT_EQ(R().spread_fanout_4group(), 2);
    EXPECT_EQ(at(1), (Tpos{7, 7}));
    EXPECT_EQ(at(2), (Tpos{5, 6}));
    EXPECT_EQ(at(3), (Tpos{6, 4}));
}

}  // namespace

