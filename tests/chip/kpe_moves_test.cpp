// Outlier and fan-out moves: the input permutation at a lone misaligned sink
// and its bonuses, the position scores, the scored exchange and the site
// search that decides which occupants may be displaced.
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "chip/fpga_generic_moves.h"
#include "chip_fixture.h"
#include "common/console.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/caeconst.h"

namespace {

using namespace TestSupport;
using Lib_fpga::Tpos;

// The outlier cases pick these two kinds for their different symmetry: OR inputs can be exchanged
// one by one, while ANDOR inputs trade places only as pairs.
constexpr uint32_t OR = Lib_fpga::kc_OR, ANDOR = Lib_fpga::kc_ANDOR;

// Each case in these tests builds a small net, places its elements by hand and calls one function
// of the move code directly. Expected values therefore depend on the exact sites: (3, 3) is group
// position 1, (3, 4) position 2, (4, 3) position 3 and (4, 4) position 4, and the same pattern
// repeats every two sites in x and y.
struct MovesTest : ChipTest {
    void build(const std::map<int32_t, LineDesc>& lines, const std::vector<Conn>& conns, int32_t first_signal) {
        store = build_net(lines, conns, first_signal);
        auto& m = create();
        for (const auto& [l, d] : lines) rec(l).special_comp = 0;
        m.xsize = 20;
        m.ysize = 20;
        m.Init_pos_arr(m.KPEpos);
        m.Calc_FO_FI();
    }
    // Places l on the given layers (1, 2, 3) of site p.
    void put(int32_t l, Tpos p, int32_t layers) {
        // home_pos follows place_pos here, so a test that wants a different home group has to
        // overwrite it after this call. The site an element held before is not cleared, which is
        // why each element is put once per build.
        rec(l).place_pos = p;
        rec(l).home_pos = p;
        // layers is a bit mask: 1 fills the first slot, 2 the second, and 3 enters the same line
        // in both, which is how a whole-site element is represented.
        if (layers & 1) model->KPEpos(p.x, p.y)[0] = l;
        if (layers & 2) model->KPEpos(p.x, p.y)[1] = l;
    }
    // Reads the net itself, so it shows the wiring after a permutation. An unused input gives 0,
    // which cannot be mistaken for a driver because the lines in these tests start at 1.
    int32_t driver_of(int32_t l, int32_t k) {
        const int32_t r = Newnet::netline_of(net(), l)[static_cast<size_t>(k)];
        return Fpga_generic::input_used(r) ? Fpga_utils::line(r) : 0;
    }
};

// ---- outlier move ----

// Driver E (line 1) at group position 1 feeds sink S (line 5) on input p and
// sink T (line 6) on input 1; X (group 2), Y (group 3) feed S as well.
struct OutlierCase {
    std::string what;
    // The two halves decide what may be permuted: OR with OR exchanges single inputs, ANDOR with
    // ANDOR exchanges pairs, and one half alone or two different kinds leave the wiring as it was.
    int32_t word;                       // of S
    std::map<int32_t, int32_t> inputs;  // S's input -> driver (1 E, 2 X, 3 Y)
    std::map<int32_t, int32_t> want;    // S's input -> driver afterwards
    std::map<int32_t, int32_t> bonus;   // driver -> input whose I_malus entry is -1
};

// Input k fits the position it shares a column with, so position 1 goes with inputs 1 and 5. In
// the first case E sits at position 1 but feeds input 3, and swapping inputs 1 and 3 aligns it. X,
// at position 2, lands on input 3 and is still misaligned, so its entry 3 becomes -1. In the ANDOR
// case inputs 7 and 8 trade with 5 and 6: E goes from 7 to 5, X from 5 to 7 and Y from 8 to 6.
TEST_F(MovesTest, OutlierPermutesSymmetricSinksAndGivesMisalignedDriversABonus) {
    const int32_t E = 1, X = 2, Y = 3, S = 5, T = 6;
    const std::vector<OutlierCase> cases = {
        {"any two inputs exchangeable: E comes to input 1, X gets the bonus at 3",
         static_cast<int32_t>(kpe(OR, 0, OR)), {{3, E}, {1, X}}, {{1, E}, {3, X}}, {{X, 3}}},
        {"one combinational half only: inputs kept, both misaligned drivers get the bonus",
         static_cast<int32_t>(kpe(OR, 0)), {{3, E}, {1, X}}, {{3, E}, {1, X}}, {{X, 1}, {E, 3}}},
        {"kinds of different symmetry: inputs kept", static_cast<int32_t>(kpe(OR, 0, ANDOR)),
         {{3, E}, {1, X}}, {{3, E}, {1, X}}, {{X, 1}, {E, 3}}},
        {"pairs exchangeable and input 7 involved: pairs 7-8 and 5-6 trade places",
         static_cast<int32_t>(kpe(ANDOR, 0, ANDOR)), {{7, E}, {5, X}, {8, Y}}, {{5, E}, {7, X}, {6, Y}},
         {{X, 7}, {Y, 6}}},
        {"pairs exchangeable without input 7 or 8: inputs kept", static_cast<int32_t>(kpe(ANDOR, 0, ANDOR)),
         {{3, E}, {1, X}}, {{3, E}, {1, X}}, {{X, 1}, {E, 3}}},
    };
    for (const OutlierCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The connection to T on input 1 is aligned with E's position and leaves S as the lone
        // misaligned sink. Without it E would drive a single input number, a situation in which
        // the move declines, as the next test shows.
        std::vector<Conn> conns{{E, 1, T, 1}};
        for (const auto& [k, d] : c.inputs) conns.push_back({d, 1, S, k});
        build({{E, {kpe(0, 1), 0, 2}}, {X, {kpe(0, 1), 0, 2}}, {Y, {kpe(0, 1), 0, 2}}, {S, {c.word, 8, 2}},
               {T, {kpe(OR, 0), 8, 2}}},
              conns, 7);
        put(E, {3, 3}, 1);
        put(X, {3, 4}, 1);
        put(Y, {4, 3}, 1);
        put(S, {7, 7}, 3);
        put(T, {9, 7}, 3);
        model->Gen_Statistik_KPE_out(S);
        model->Gen_Statistik_KPE_out(T);
        // The result is true even in the cases that keep the inputs, because giving a bonus counts
        // as well. Whether a permutation took place can only be seen from the wiring checked
        // below.
        EXPECT_TRUE(Fpga_generic::KPEs_Move_Ausreisser(*model, E));
        // Going through all eight inputs, with 0 expected where none is listed, also catches a
        // connection that was copied instead of moved or that ended up on an extra input.
        for (int32_t k = 1; k <= 8; ++k) {
            const auto it = c.want.find(k);
            EXPECT_EQ(driver_of(S, k), it == c.want.end() ? 0 : it->second) << "input " << k;
        }
        // The full table of drivers and entries is compared, so a bonus on the wrong driver or a
        // leftover one fails. In the first case E must have no -1 at all, since the swap has
        // aligned it.
        for (int32_t d : {E, X, Y})
            for (int32_t k = 1; k <= 8; ++k) {
                const auto it = c.bonus.find(d);
                const bool want = it != c.bonus.end() && it->second == k;
                EXPECT_EQ(std::as_const(rec(d).I_malus)[static_cast<size_t>(k)], want ? -1 : 0)
                    << "driver " << d << " entry " << k;
            }
    }
}

// Two ways to have nothing to correct. With 3/3 both sinks use the same input number, so there is
// no outlier among them; with 1/5 the numbers differ, but both fit position 1. The call must
// return false and leave the wiring alone.
TEST_F(MovesTest, OutlierLeavesAlignedAndSingleInputDriversAlone) {
    const int32_t E = 1, S = 5, T = 6;
    // {input at S, input at T}: one input number only, then two aligned ones
    for (const auto& [at_s, at_t] : std::vector<std::array<int32_t, 2>>{{3, 3}, {1, 5}}) {
        SCOPED_TRACE(std::to_string(at_s) + "/" + std::to_string(at_t));
        build({{E, {kpe(0, 1), 0, 2}}, {S, {kpe(OR, 0, OR), 8, 2}}, {T, {kpe(OR, 0, OR), 8, 2}}},
              {{E, 1, S, at_s}, {E, 1, T, at_t}}, 7);
        put(E, {3, 3}, 1);
        put(S, {7, 7}, 3);
        put(T, {9, 7}, 3);
        model->Gen_Statistik_KPE_out(S);
        model->Gen_Statistik_KPE_out(T);
        EXPECT_FALSE(Fpga_generic::KPEs_Move_Ausreisser(*model, E));
        EXPECT_EQ(driver_of(S, at_s), E);
        EXPECT_EQ(driver_of(T, at_t), E);
    }
}

// ---- position scores ----

TEST_F(MovesTest, ScoresCountCompetingDriversAndWeighTheMisalignedPin) {
    const int32_t E = 1, X = 2, S = 5;
    build({{E, {kpe(0, 1), 0, 2}}, {X, {kpe(0, 1), 0, 2}}, {S, {kpe(OR, 0, OR), 8, 2}}},
          {{E, 1, S, 3}, {X, 1, S, 2}}, 7);
    put(E, {3, 3}, 1);  // position 1: input 3 is misaligned
    put(X, {3, 4}, 1);  // position 2: a competitor on input 2
    put(S, {7, 7}, 3);  // both layers: counted once per layer
    // read from the model and from the step machine's array of the sinks
    const Fpga_generic::FreeInView view = Fpga_generic::free_in_view(*model);
    // The null pointer selects reading from the model, the other the prepared array, and both must
    // give the same scores. The cast is needed because a braced list of a plain nullptr and a
    // pointer has no common type to deduce.
    for (const Fpga_generic::FreeInView* v : {static_cast<const Fpga_generic::FreeInView*>(nullptr), &view}) {
        // cycle -> weight of the misaligned pin
        for (const auto& [cycle, w] : std::vector<std::array<int32_t, 2>>{
                 {0, 3}, {19, 3}, {20, 4}, {24, 3}, {29, 1}, {39, 0}, {42, 2}, {51, 0}, {101, 3}}) {
            SCOPED_TRACE(std::to_string(cycle) + (v ? " view" : ""));
            // Called again and again on the same element without clearing I_free in between. The
            // -2 expected each time shows that the scores are computed afresh and do not add up
            // over calls.
            Fpga_generic::KPEs_free_in(*model, E, cycle, v);
            const auto& f = std::as_const(rec(E).I_free);
            EXPECT_EQ(f[1], 0);
            EXPECT_EQ(f[2], -2);
            EXPECT_EQ(f[3], w);
            EXPECT_EQ(f[4], 0);
        }
    }
}

// The array is a copy of placement data and does not notice changes to the grid. After each
// exchange it must be refreshed with the two sites involved before it is used for scoring again;
// the model read with a null view serves as the reference.
TEST_F(MovesTest, ArrayOfTheSinksFollowsAnExchangeOnceRefreshed) {
    const int32_t E = 1, X = 2, Y = 3, S = 5;
    build({{E, {kpe(0, 1), 0, 2}},
           {X, {kpe(0, 1), 0, 2}},
           {Y, {kpe(0, 1), 0, 2}},
           {S, {kpe(OR, 0, OR), 8, 2}}},
          {{E, 1, S, 3}, {X, 1, S, 2}, {Y, 1, S, 6}}, 7);
    put(E, {3, 3}, 1);
    put(X, {3, 4}, 1);  // position 2
    put(Y, {5, 5}, 1);  // position 1, input 6: not counted
    put(S, {7, 7}, 1);
    Fpga_generic::FreeInView view = Fpga_generic::free_in_view(*model);
    // Returns the five scores by value, because the next call writes over the same I_free of E and
    // a reference would make before and after identical.
    auto scores = [&](const Fpga_generic::FreeInView* v) {
        Fpga_generic::KPEs_free_in(*model, E, 0, v);
        const auto& f = std::as_const(rec(E).I_free);
        return std::array<int32_t, 5>{f[0], f[1], f[2], f[3], f[4]};
    };
    const std::array<int32_t, 5> before = scores(nullptr);
    EXPECT_EQ(scores(&view), before);
    // X to position 4, Y to position 2, S's second layer taken too: the
    // competitors now count on other positions, S twice
    model->Exchange_KPE_Pos({3, 4}, {4, 4}, 1, true);
    Fpga_generic::refresh_free_in_view(*model, view, {3, 4}, {4, 4});
    model->Exchange_KPE_Pos({5, 5}, {5, 6}, 1, true);
    Fpga_generic::refresh_free_in_view(*model, view, {5, 5}, {5, 6});
    model->KPEpos(7, 7)[1] = S;
    // Only one site changed here, and by a direct write to the grid instead of an exchange, so the
    // same site is passed twice.
    Fpga_generic::refresh_free_in_view(*model, view, {7, 7}, {7, 7});
    const std::array<int32_t, 5> after = scores(nullptr);
    // Guards the comparison that follows: if the changes had left the scores as they were, an
    // array that was never refreshed would pass too.
    EXPECT_NE(after, before);
    EXPECT_EQ(scores(&view), after);
}

// ---- scored exchange ----

struct FOmoreCase {
    std::string what;
    std::array<int32_t, 4> scores;  // I_free of positions 1..4
    Tpos at;                        // E's site (home group (3, 3))
    std::array<int32_t, 5> fo4;     // FO_4cnt_arr
    bool heavy_at_target;           // a heavy element holds (3, 4)
    Tpos want;
    int32_t best, glob, ex, non;
};

// The highest score wins, so -1 beats -2, -3 and -5 and sends E from (3, 3) to (3, 4). In the tie
// both positions score -1, and the fan-out count 2 of position 2 beats 5 of position 1, but E is
// already there. When H blocks (3, 4), the search goes on to (5, 4), two columns further and
// therefore still position 2.
TEST_F(MovesTest, ScoredMoveGoesToTheBestPositionOfTheHomeGroup) {
    const int32_t E = 1, H = 2, S = 5, U = 6;
    const std::vector<FOmoreCase> cases = {
        {"scores -3 -1 -2 -5 choose position 2", {-3, -1, -2, -5}, {3, 3}, {}, false, {3, 4}, -1, 1, 1, 0},
        {"all scores 0: no move", {0, 0, 0, 0}, {3, 3}, {}, false, {3, 3}, 0, 0, 0, 0},
        {"already at the best position", {2, 0, 1, 0}, {3, 3}, {}, false, {3, 3}, 2, 0, 0, 0},
        {"tie broken by fan-out to its own site: failed", {-1, -1, -4, -4}, {3, 4}, {0, 5, 2, 0, 0}, false,
         {3, 4}, -1, 1, 0, 1},
        {"target held by a heavy element: next ring site", {-3, -1, -2, -5}, {3, 3}, {}, true, {5, 4}, -1, 1, 1, 0},
    };
    for (const FOmoreCase& c : cases) {
        SCOPED_TRACE(c.what);
        // H feeds both S and U, and these two sinks are what makes it heavy and keeps E from
        // displacing it. E has a single sink, so its move shifts the fan-out counters by exactly
        // 1.
        build({{E, {kpe(OR, 0), 8, 2}}, {H, {kpe(OR, 0), 8, 2}}, {S, {kpe(OR, 0), 8, 2}}, {U, {kpe(OR, 0), 8, 2}}},
              {{E, 1, S, 5}, {H, 1, S, 6}, {H, 1, U, 6}}, 7);
        put(E, c.at, 1);
        rec(E).home_pos = {3, 3};
        if (c.heavy_at_target) put(H, {3, 4}, 1);
        // These counters live in Fpga_generic::state and not in the element records, so each case
        // sets them after its build and before the move.
        Fpga_generic::state.FO_4cnt_arr = c.fo4;
        Fpga_generic::state.place_4cnt_arr = {1, 1, 0, 0, 0};
        auto& f = rec(E).I_free;
        f.assign(Lib_fpga::KPE_i_size, 0);
        for (size_t g = 1; g <= 4; ++g) f[g] = c.scores[g - 1];
        int32_t glob = 0, ex = 0, non = 0;
        Fpga_generic::KPEs_Move_FOmore(*model, E, glob, ex, non);
        EXPECT_EQ(std::as_const(rec(E).I_free)[0], c.best);
        EXPECT_EQ(rec(E).place_pos, c.want);
        EXPECT_EQ(model->KPEpos(c.want.x, c.want.y)[0], E);
        EXPECT_EQ(glob, c.glob);
        EXPECT_EQ(ex, c.ex);
        EXPECT_EQ(non, c.non);
        // Both moving cases go from position 1 to position 2 with fan-out counts starting at zero,
        // so one pair of expected arrays fits them: a unit leaves index 1 and arrives at index 2.
        // A new case with another target position or other starting counts would need its own
        // arrays.
        if (c.ex == 1) {
            EXPECT_EQ(model->KPEpos(3, 3)[0], 0);
            EXPECT_NE(rec(E).place_attrib & 0x40, 0);  // moved mark
            EXPECT_EQ(Fpga_generic::state.FO_4cnt_arr, (std::array<int32_t, 5>{0, -1, 1, 0, 0}));
            EXPECT_EQ(Fpga_generic::state.place_4cnt_arr, (std::array<int32_t, 5>{1, 0, 1, 0, 0}));
        }
    }
}

// The scores are those of the case that moves E to (3, 4), so an exchange is really attempted. It
// has to end in a Stop with code 4 before E's place_pos changes, whichever of the two ways fixes
// the element.
TEST_F(MovesTest, ExchangeOfAFixedElementStopsTheRun) {
    const int32_t E = 1, S = 5;
    // fixed by its attribute, or by a carry connection
    for (int32_t variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        build({{E, {kpe(OR, 0), 8, 2}}, {S, {kpe(OR, 0), 8, 2}}}, {{E, 1, S, 5}}, 7);
        put(E, {3, 3}, 1);
        if (variant == 0) rec(E).place_attrib |= 1;
        else rec(E).add_chn_c = 1;
        auto& f = rec(E).I_free;
        f.assign(Lib_fpga::KPE_i_size, 0);
        f[1] = -3;
        f[2] = -1;
        f[3] = -2;
        f[4] = -5;
        int32_t glob = 0, ex = 0, non = 0;
        // The capture must exist before the call, since the message is printed on the way to the
        // exception and is read afterwards in the same scope.
        Console::Capture cap;
        try {
            Fpga_generic::KPEs_Move_FOmore(*model, E, glob, ex, non);
            ADD_FAILURE() << "no stop";
        } catch (const Caeconst::Stop& stop) {
            EXPECT_EQ(stop.code, 4);
        }
        EXPECT_NE(cap.text().find("FATAL INTERNAL ERROR: fixed Components cannot be exchanged 1"), std::string::npos)
            << cap.text();
        EXPECT_EQ(rec(E).place_pos, (Tpos{3, 3}));
    }
}

// ---- site search ----

// e's site (3, 3) holds A and B; the candidate (7, 3) holds o1 and o2; the
// next candidate (9, 3) is empty, so a rejection shows as that site.
struct SearchCase {
    std::string what;
    int32_t exch;
    int32_t A, B, o1, o2;
    int32_t fixed = 0, marked = 0, carry = 0, content_low = 0, fi8 = 0;  // line given the property
    bool moved = true;
    bool accept = true;
};

// Each rejection differs from an accepted case in one property, which ties the refusal to that
// property. For example, A joins O2 because they read inputs 5 and 1, but not O2x, which reads
// input 5 as A does.
TEST_F(MovesTest, SearchAcceptsOnlySitesWhoseOccupantsMayBeDisplaced) {
    // 1 driver; 2 A, 4 O1 layer 1; 3 B, 5 O2 layer 2 (A and O1 read input 5,
    // B and O2 input 1); 6 H, 11 H2 heavy (two sinks); 7 W both layers;
    // 12 O2x layer 2 reading input 5 like A.
    const int32_t A = 2, B = 3, O1 = 4, O2 = 5, H = 6, W = 7, H2 = 11, O2x = 12;
    const std::vector<SearchCase> cases = {
        {"layer 1: empty site", 1, A, 0, 0, 0},
        {"layer 1: light occupant", 1, A, 0, O1, 0},
        {"layer 1: occupant moved this cycle", 1, A, 0, O1, 0, 0, O1, 0, 0, 0, true, false},
        {"layer 1: moved mark ignored when not asked", 1, A, 0, O1, 0, 0, O1, 0, 0, 0, false, true},
        {"layer 1: fixed occupant", 1, A, 0, O1, 0, O1, 0, 0, 0, 0, true, false},
        {"layer 1: occupant on a carry line", 1, A, 0, O1, 0, 0, 0, O1, 0, 0, true, false},
        {"layer 1: fixed element itself", 1, A, 0, O1, 0, A, 0, 0, 0, 0, true, false},
        {"layer 1: heavy occupant", 1, A, 0, H, 0, 0, 0, 0, 0, 0, true, false},
        {"layer 1: occupant scores its own position higher", 1, A, 0, O1, 0, 0, 0, 0, O1, 0, true, false},
        {"layer 1: occupant with eight combinational inputs", 1, A, 0, O1, 0, 0, 0, 0, 0, O1, true, false},
        {"layer 1: whole-site occupant", 1, A, 0, W, W, 0, 0, 0, 0, 0, true, false},
        {"layer 1: joins a layer-2 element", 1, A, 0, 0, O2},
        {"layer 1: layer-2 element reads the same inputs", 1, A, 0, 0, O2x, 0, 0, 0, 0, 0, true, false},
        {"layer 2: empty site", 2, 0, B, 0, 0},
        {"layer 2: light occupant", 2, 0, B, 0, O2},
        {"layer 2: heavy occupant", 2, 0, B, 0, H2, 0, 0, 0, 0, 0, true, false},
        {"layer 2: occupant moved this cycle", 2, 0, B, 0, O2, 0, O2, 0, 0, 0, true, false},
        {"layer 2: joins a layer-1 element", 2, 0, B, O1, 0},
        {"layer 2: whole-site occupant", 2, 0, B, W, W, 0, 0, 0, 0, 0, true, false},
        {"both layers: empty site", 3, W, W, 0, 0},
        {"both layers: two light occupants", 3, W, W, O1, O2},
        {"both layers: heavy occupant", 3, W, W, H, O2, 0, 0, 0, 0, 0, true, false},
        {"both layers: fixed occupant", 3, W, W, O1, O2, O2, 0, 0, 0, 0, true, false},
        {"both layers: occupant moved this cycle", 3, W, W, O1, O2, 0, O1, 0, 0, 0, true, false},
        {"no layer: empty site", 0, A, 0, 0, 0},
        {"no layer: occupied site", 0, A, 0, O1, 0, 0, 0, 0, 0, 0, true, false},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t D = 1, s1 = 9, s2 = 10;
        std::map<int32_t, LineDesc> lines{{D, {kpe(0, 1), 0, 2}},
                                          {A, {kpe(OR, 0), 8, 2}},
                                          {B, {kpe(0, 0, OR), 8, 2}},
                                          {O1, {kpe(OR, 0), 8, 2}},
                                          {O2, {kpe(0, 0, OR), 8, 2}},
                                          {H, {kpe(OR, 0), 8, 2}},
                                          {W, {kpe(OR, 0, OR), 8, 2}},
                                          {s1, {kpe(OR, 0), 8, 2}},
                                          {s2, {kpe(OR, 0), 8, 2}},
                                          {H2, {kpe(0, 0, OR), 8, 2}},
                                          {O2x, {kpe(0, 0, OR), 8, 2}}};
        // D drives one input of each candidate, and two for W, which reads inputs 1 and 5 with its
        // two halves. H and H2 each get two sinks, s1 and s2, to make them heavy, while the light
        // occupants drive nothing.
        build(lines,
              {{D, 1, A, 5}, {D, 1, O1, 5}, {D, 1, H, 5}, {D, 1, B, 1}, {D, 1, O2, 1}, {D, 1, H2, 1}, {D, 1, W, 1},
               {D, 1, W, 5}, {D, 1, O2x, 5}, {H, 1, s1, 6}, {H, 1, s2, 6}, {H2, 1, s1, 7}, {H2, 1, s2, 7}},
              13);
        // D is placed far from (3, 3), (7, 3) and (9, 3), so that it does not occupy a site the
        // search is expected to return.
        put(D, {15, 15}, 3);
        auto place_pair = [&](int32_t l1, int32_t l2, Tpos p) {
            if (l1 != 0 && l1 == l2) {
                put(l1, p, 3);
                return;
            }
            if (l1 != 0) put(l1, p, 1);
            if (l2 != 0) put(l2, p, 2);
        };
        place_pair(c.A, c.B, {3, 3});
        place_pair(c.o1, c.o2, {7, 3});
        // Bit 2 is used here and bit 1 in the test of the stopped run; either one is enough to
        // make an element fixed.
        if (c.fixed) rec(c.fixed).place_attrib |= 2;
        if (c.marked) rec(c.marked).place_attrib |= 0x40;
        if (c.carry) rec(c.carry).add_chn_c = 1;
        // Index 0 is where KPEs_Move_FOmore leaves an element's best score, so a 1 there stands
        // for an occupant that rates its own position higher.
        if (c.content_low) rec(c.content_low).I_free[0] = 1;
        // O1 has just one connected input, so the count of eight is written into the record
        // instead of being wired up, and this has to follow the build.
        if (c.fi8) rec(c.fi8).FI_comb = 8;
        Tpos found{};
        // The search succeeds in either case, because (9, 3) is empty and has the same group
        // position as (7, 3). The returned site, not the result, tells acceptance from rejection.
        EXPECT_TRUE(Fpga_generic::SearchPosition(*model, 0, {c.A, c.B}, found, {7, 3}, c.moved, c.exch));
        EXPECT_EQ(found, (c.accept ? Tpos{7, 3} : Tpos{9, 3}));
    }
}

// The home (6, 8) has even coordinates on purpose: its group starts at the odd corner (5, 7), so
// the four positions must be counted from there and position 4 is the home site itself. The last
// part starts the search with the target equal to the element's own site, which must return false
// and leave exch at 0.
TEST_F(MovesTest, SearchFromOwnSiteIsNotRunAndNewPosStaysInTheHomeGroup) {
    build({{1, {kpe(OR, 0), 8, 2}}}, {}, 2);
    put(1, {6, 8}, 1);
    rec(1).home_pos = {6, 8};
    EXPECT_EQ(Fpga_generic::NewPos(*model, 1, 1), (Tpos{5, 7}));
    EXPECT_EQ(Fpga_generic::NewPos(*model, 1, 2), (Tpos{5, 8}));
    EXPECT_EQ(Fpga_generic::NewPos(*model, 1, 3), (Tpos{6, 7}));
    EXPECT_EQ(Fpga_generic::NewPos(*model, 1, 4), (Tpos{6, 8}));
    Tpos target{6, 8};
    int32_t exch = 0;
    EXPECT_FALSE(Fpga_generic::SearchPosMov(*model, {6, 8}, target, {1, 0}, 1, exch));
    EXPECT_EQ(exch, 0);
}

}  // namespace
