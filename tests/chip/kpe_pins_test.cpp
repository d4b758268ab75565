// Input pin permutation of one element: the preferred-input vector and the
// exchanges of interchangeable inputs and pairs, on hand-set preferences.
#include <array>
#include <string>
#include <vector>

#include "chip_fixture.h"
#include "netlist/_lib_fpga_type.h"

namespace {

using namespace TestSupport;

constexpr int32_t C0 = 0;   // constant 0 on an input
constexpr int32_t C1 = -1;  // constant 1
constexpr int32_t E = 9;    // the permuted element; drivers are lines 1..8
constexpr uint32_t in8 = 0x20000000u;

// make() has to run first, because permute() and inputs() both work on line E of the net it
// builds. A test may change rec(E) between make() and permute().
struct KpePinsTest : ChipTest {
    // Inputs 1..8 of E: driver line (1..8) or C0 / C1; fo[d] extra sinks of driver d.
    void make(int32_t word, const std::array<int32_t, 8>& in, const std::array<int32_t, 9>& fo = {}) {
        std::map<int32_t, LineDesc> lines;
        std::vector<Conn> conns;
        for (int32_t d = 1; d <= 8; ++d) lines[d] = {kpe(0, 1), 0, 2};
        lines[E] = {word, 8, 2};
        // Extra sinks take the lines from 10 on. After the loops this is one past the last line
        // used, which build_net() receives.
        int32_t sink = E + 1;
        for (int32_t k = 1; k <= 8; ++k) {
            const int32_t r = in[static_cast<size_t>(k - 1)];
            conns.push_back(r > 0 ? Conn{r, 1, E, k} : Conn{0, r == C1 ? 1 : 0, E, k});
        }
        for (int32_t d = 1; d <= 8; ++d)
            for (int32_t n = 0; n < fo[static_cast<size_t>(d)]; ++n) {
                lines[sink] = {kpe(0, 1), 1, 1};
                conns.push_back({d, 1, sink++, 1});
            }
        store = build_net(lines, conns, sink);
        create();
        // A nonzero special_comp would keep the inputs from being permuted, so a test that wants
        // one sets it after make().
        for (const auto& [l, desc] : lines) rec(l).special_comp = 0;
        model->Init_pos_arr(model->KPEpos);
        // The record and the grid have to name the same site; E fills both halves of it.
        rec(E).place_pos = {3, 3};
        model->KPEpos(3, 3) = {E, E};
        // Runs once all sinks are connected, because the cases with a shared preference are
        // decided by fan-out.
        model->Calc_FO_FI();
    }
    // What each input of E carries, as the codes of make(); inverted drivers negated - 100.
    std::array<int32_t, 8> inputs() {
        const auto& S = Newnet::netline_of(net(), E);
        std::array<int32_t, 8> a{};
        for (int32_t k = 1; k <= 8; ++k) {
            const int32_t r = S[static_cast<size_t>(k)];
            // The constant 1 reference is negative too, so both constants are tested before the
            // sign is read as an inversion. Inverted driver 5 gives 5 * -1 - 100 = -105, which
            // cannot be confused with C1.
            int32_t v;
            if (r == 16) v = C0;
            else if (r == static_cast<int32_t>(0x80000010u)) v = C1;
            else v = Fpga_utils::line(r) * ((r < 0) ? -1 : 1) - ((r < 0) ? 100 : 0);
            a[static_cast<size_t>(k - 1)] = v;
        }
        return a;
    }
    void permute(const std::array<int32_t, 9>& pref) {
        // Filled by hand instead of by Gen_I_inp(), so preferences need not match any driver
        // position. Element 0 holds the number of inputs with a preference; 0 in the others means
        // none, and pref[0] is ignored.
        model->I_inp.fill(0);
        for (size_t k = 1; k <= 8; ++k) {
            model->I_inp[k] = pref[k];
            if (pref[k] > 0) ++model->I_inp[0];
        }
        model->Change_KPE_Pins(E);
    }
};

int32_t w(int32_t c1, int32_t c2 = 0, bool both_groups = false) {
    return static_cast<int32_t>(static_cast<uint32_t>(kpe(static_cast<uint32_t>(c1), 0, static_cast<uint32_t>(c2))) |
                                (both_groups ? in8 : 0u));
}

struct Case {
    std::string what;
    int32_t word;
    // Mask copied to rec(E).route; 0 reserves no pin.
    uint64_t route;
    std::array<int32_t, 8> in;
    std::array<int32_t, 9> pref;  // [k]: preferred input of input k
    std::array<int32_t, 9> fo;    // extra sinks per driver
    std::array<int32_t, 8> want;
};

// In the crossed pair, driver 5 prefers input 6 and driver 6 input 5, so the two are exchanged.
// With a shared preference for input 5, two extra sinks give driver 6 three loads against one, and
// it moves up. Swapping the data of MX2a needs the inverted select: with inputs 5 and C1,
// inverting 5 is enough, but with C0 the select would stay 0, and inverting both signals of an AND
// does not invert the AND.
TEST_F(KpePinsTest, PermutesTowardsThePreferredInputsWithoutChangingTheFunction) {
    // Also the expected result wherever a case must leave the inputs alone.
    const std::array<int32_t, 8> half1{C0, C0, C0, C0, 5, 6, 7, 8};
    const std::array<int32_t, 8> all{1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<Case> cases = {
        {"crossed pair", w(4), 0, half1, {0, 0, 0, 0, 0, 6, 5, 7, 8}, {}, {C0, C0, C0, C0, 6, 5, 7, 8}},
        {"pair sharing another position stays", w(4), 0, half1, {0, 0, 0, 0, 0, 8, 8, 7, 8}, {}, half1},
        {"shared preference: larger fan-out first", w(4), 0, half1, {0, 0, 0, 0, 0, 5, 5, 7, 8},
         {0, 0, 0, 0, 0, 0, 2, 0, 0}, {C0, C0, C0, C0, 6, 5, 7, 8}},
        {"shared preference, equal fan-out: second moves up", w(4), 0, half1, {0, 0, 0, 0, 0, 5, 5, 7, 8}, {},
         {C0, C0, C0, C0, 6, 5, 7, 8}},
        {"shared preference already ordered", w(4), 0, half1, {0, 0, 0, 0, 0, 5, 5, 7, 8},
         {0, 0, 0, 0, 0, 2, 0, 0, 0}, half1},
        {"ANDOR: pairs change places in their group", w(4), 0, half1, {0, 0, 0, 0, 0, 7, 7, 5, 5}, {},
         {C0, C0, C0, C0, 7, 8, 5, 6}},
        {"a reserved pin 8 undoes the half-done pair move", w(4), uint64_t{1} << 35, half1,
         {0, 0, 0, 0, 0, 7, 7, 5, 5}, {}, half1},
        {"C_MUX keeps pair 4", w(22, 0, true), 0, half1, {0, 0, 0, 0, 0, 7, 7, 5, 5}, {}, half1},
        // its generate operand is L00 or L11: pair 1 may not go to pair 3
        {"8-input ADDF: pairs stay in their groups", w(13, 0, true), 0, all, {0, 1, 2, 3, 4, 1, 1, 7, 8},
         {0, 0, 0, 0, 0, 2, 2, 0, 0}, all},
        {"8-input ADDF: pairs 1 and 2 change places", w(13, 0, true), 0, all, {0, 3, 4, 1, 2, 5, 6, 7, 8},
         {0, 2, 2, 0, 0, 0, 0, 0, 0}, {3, 4, 1, 2, 5, 6, 7, 8}},
        // the carry multiplexer reads its data on pair 1 only
        {"C_MUX keeps its data pair", w(22, 0, true), 0, {1, C1, C0, C0, C0, C0, 7, C1}, {0, 3, 0, 0, 0, 0, 0, 7, 0},
         {0, 2, 0, 0, 0, 0, 0, 0, 0}, {1, C1, C0, C0, C0, C0, 7, C1}},
        {"ADDF2: rows inside the groups only", w(14, 14), 0, all, {0, 1, 2, 3, 4, 1, 1, 7, 8},
         {0, 0, 0, 0, 0, 2, 2, 0, 0}, all},
        {"L2T4 depends on its input order", w(37), 0, half1, {0, 0, 0, 0, 0, 6, 5, 8, 7}, {}, half1},
        {"OR: single moves inside the group", w(1), 0, {C0, C0, C0, C0, 5, 6, C0, C0}, {0, 0, 0, 0, 0, 8, 7, 0, 0},
         {}, {C0, C0, C0, C0, C0, C0, 6, 5}},
        {"MX2a: data pair swapped, select inverted", w(7, 0, true), 0, {1, 2, C0, C0, 5, C1, C0, C0},
         {0, 2, 1, 0, 0, 5, 0, 0, 0}, {}, {2, 1, C0, C0, -105, C1, C0, C0}},
        {"MX2a: no inversion of an AND of two signals", w(7, 0, true), 0, {1, 2, C0, C0, 5, 6, C0, C0},
         {0, 2, 1, 0, 0, 5, 6, 0, 0}, {}, {1, 2, C0, C0, 5, 6, C0, C0}},
        {"MX2a: no inversion of a select held at 0", w(7, 0, true), 0, {1, 2, C0, C0, 5, C0, C0, C0},
         {0, 2, 1, 0, 0, 5, 0, 0, 0}, {}, {1, 2, C0, C0, 5, C0, C0, C0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.word, c.in, c.fo);
        // Set after make(), which rebuilds the net for each case, and before permute(), whose
        // result depends on it.
        rec(E).route = c.route;
        permute(c.pref);
        EXPECT_EQ(inputs(), c.want);
    }
}

TEST_F(KpePinsTest, LeavesMultipliersHardBlocksAndUnconnectedElementsAlone) {
    const std::array<int32_t, 8> half1{C0, C0, C0, C0, 5, 6, 7, 8};
    // For word w(4) the exchange of 5 and 6 is carried out in the test above, so unchanged inputs
    // here come from the element and not from the preferences.
    const std::array<int32_t, 9> crossed{0, 0, 0, 0, 0, 6, 5, 8, 7};
    for (const int32_t word : {w(Lib_fpga::kc_MULT), w(0), w(4)}) {
        make(word, half1);
        // Only special_comp holds this word back.
        if (word == w(4)) rec(E).special_comp = 1;
        permute(crossed);
        EXPECT_EQ(inputs(), half1);
    }
    make(w(4), half1);
    // Without any preference the count in I_inp[0] is 0 and nothing moves.
    permute({});
    EXPECT_EQ(inputs(), half1);
}

TEST_F(KpePinsTest, PreferredInputsFollowTheDriversGroupPositions) {
    make(w(4, 0, true), {1, 2, 3, 4, 5, 6, C0, 8});
    // drivers at group positions 1, 2, 3, 4, 1, 4 and 2
    const std::array<Lib_fpga::Tpos, 9> at{{{}, {1, 1}, {1, 2}, {2, 1}, {2, 2}, {5, 5}, {6, 6}, {}, {7, 8}}};
    for (int32_t d = 1; d <= 8; ++d) rec(d).place_pos = at[static_cast<size_t>(d)];
    model->Gen_I_inp(E);
    // Odd x gives group position 1 or 2, even x 3 or 4, the higher one for even y; inputs 5-8 add
    // 4. Driver 6 at (6, 6) has position 4, so input 6 prefers 8. Seven inputs have a driver,
    // hence the leading 7, and the constant input 7 stays 0.
    const std::array<int32_t, 9> want{7, 1, 2, 3, 4, 5, 8, 0, 6};
    for (size_t k = 0; k <= 8; ++k) EXPECT_EQ(model->I_inp[k], want[k]) << k;
    // a driver on the edge ring gives its majority plane, lowered into inputs 1-4
    rec(1).place_pos = {0, 7};
    rec(1).p_majo_plane.resize(2);
    // Plane 7 lies in the upper group while input 1 is in the lower, so 7 - 4 = 3 is expected.
    rec(1).p_majo_plane[1] = 7;
    model->Gen_I_inp(E);
    EXPECT_EQ(model->I_inp[1], 3);
    // couple() gives the pair of an input and dcouple() the first input of a pair: input 6 is in
    // pair 3, which starts at input 5.
    for (int32_t a = 1; a <= 8; ++a) EXPECT_EQ(Fpga_generic::TFPGA_generic::couple(a), (a + 1) / 2);
    for (int32_t q = 1; q <= 4; ++q) EXPECT_EQ(Fpga_generic::TFPGA_generic::dcouple(q), 2 * q - 1);
}

TEST_F(KpePinsTest, ElementsOnCarryLinesCountAsFixed) {
    make(w(4), {C0, C0, C0, C0, 5, 6, 7, 8});
    EXPECT_FALSE(model->fixed_for_moves(E));
    rec(E).place_attrib = 2;
    EXPECT_TRUE(model->fixed_for_moves(E));
    // Cleared so that add_chn_c alone has to make the element fixed.
    rec(E).place_attrib = 0;
    rec(E).add_chn_c = 3;
    EXPECT_TRUE(model->fixed_for_moves(E));
}

}  // namespace
