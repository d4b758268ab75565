// The IDDR input correction: sinks of an IO select's output 1 end on odd,
// those of output 2 on even KPE inputs; a wrong one moves to its pair
// partner where the sink's logic is symmetric in that pair, otherwise the
// run stops.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chip/chip_fixture.h"
#include "common/console.h"
#include "netlist/_lib_fpga_type.h"
#include "route/fpga_route.h"

namespace {

using namespace TestSupport;
using Lib_fpga::kc_AND;
using Lib_fpga::kc_CY;
using Lib_fpga::kc_MX2a;
using Lib_fpga::kc_OR;
using Lib_fpga::kc_XOR;

constexpr int32_t sel = 1;  // the IO select; sinks are lines 2.., drivers of other inputs 9
constexpr int32_t other = 9;
constexpr int32_t in8 = 0x20000000;

struct IddrTest : ChipTest {
    std::unique_ptr<Fpga_route::TFPGA_route> router;
    Lib_fpga::Tpin_array pins;

    void SetUp() override {
        ChipTest::SetUp();
        Fpga_route::reset();
    }
    void TearDown() override {
        router.reset();
        Fpga_route::reset();
        ChipTest::TearDown();
    }
    // sinks: line -> type word; conns from the select (outputs 1, 2) or from
    // line 9; one IDDR pin on the select unless iddr is false.
    void start(const std::map<int32_t, int32_t>& sinks, const std::vector<Conn>& conns, bool iddr = true) {
        std::map<int32_t, LineDesc> lines{{sel, {kpe(0, 0), 12, 2}}, {other, {kpe(kc_OR, 0), 17, 1}}};
        for (const auto& [l, t] : sinks) lines[l] = {t, 17, 1};
        store = build_net(lines, conns, other + 1);
        create();
        for (const auto& [l, d] : lines) rec(l).special_comp = 0;
        rec(sel).special_comp = Lib_fpga::sc_io_sel;
        router = std::make_unique<Fpga_route::TFPGA_route>(Fpga_generic::PTFPGA_generic(&model));
        pins.assign(3, Lib_fpga::Tpin{});
        pins[0].pin_die_no = 2;
        pins[2].IDDR = iddr ? 7 : 0;
        pins[2].IO_SEL_net = sel;
    }
    int32_t driver_of(int32_t l, int32_t input) const {
        const Caeconst::Tnetline& S = *store->netline(l);
        return input <= S[0] ? S[static_cast<size_t>(input)] : 0;
    }
    // The select's sinks of output o, as line * 512 + input, in list order.
    std::vector<int32_t> sinks_of(int32_t o) const {
        const Caeconst::Tnetline& S = *store->netline(sel);
        std::vector<int32_t> v;
        size_t k = static_cast<size_t>(S[0]) + 1;
        for (int32_t g = 1; g < o; ++g) {
            while (S[k] != -2) ++k;
            ++k;
        }
        for (k += 2; S[k] != -2 && S[k] != -4; ++k) v.push_back(S[k]);
        return v;
    }
};

TEST_F(IddrTest, WrongParitySinksMoveToTheirPartnerInput) {
    struct Case {
        const char* what;
        std::map<int32_t, int32_t> sinks;
        std::vector<Conn> conns;
        std::vector<int32_t> out1, out2;                // the select's sink lists afterwards
        std::map<std::pair<int32_t, int32_t>, int32_t> moved;  // (line, input) -> driver afterwards
        int32_t ram = 0;                                       // a sink line made a RAM block
    };
    const int32_t o1 = sel * 512 + 1, o2 = sel * 512 + 2, x = other * 512 + 1;
    const Case cases[] = {
        {"right parity is left alone",
         {{2, kpe(kc_OR, 0)}, {3, kpe(0, 0, kc_AND, 0)}},
         {{sel, 1, 3, 3}, {sel, 2, 2, 6}},
         {3 * 512 + 3},
         {2 * 512 + 6},
         {{{3, 3}, o1}, {{2, 6}, o2}}},
        {"OR in half 1, output 2 on input 5: to 6, whose connection goes to 5",
         {{2, kpe(kc_OR, 0)}},
         {{sel, 2, 2, 5}, {other, 1, 2, 6}},
         {},
         {2 * 512 + 6},
         {{{2, 6}, o2}, {{2, 5}, x}}},
        {"AND in half 2, output 2 on 1 and output 1 on 2: one exchange serves both",
         {{2, kpe(0, 0, kc_AND, 0)}},
         {{sel, 2, 2, 1}, {sel, 1, 2, 2}},
         {2 * 512 + 1},
         {2 * 512 + 2},
         {{{2, 1}, o1}, {{2, 2}, o2}}},
        {"XOR over both groups (type bit 29) in half 1 may swap inputs 3 and 4",
         {{2, kpe(kc_XOR, 0) | in8}},
         {{sel, 1, 2, 4}},
         {2 * 512 + 3},
         {},
         {{{2, 3}, o1}}},
        {"sinks that are not logic data inputs stay where they are",
         {{2, kpe(0, 1)}, {3, kpe(kc_OR, 0)}, {4, kpe(kc_OR, 0)}},
         {{sel, 1, 2, 10}, {sel, 2, 4, 1}, {sel, 2, 3, 9}},
         {2 * 512 + 10},
         {4 * 512 + 1, 3 * 512 + 9},
         {{{2, 10}, o1}, {{4, 1}, o2}, {{3, 9}, o2}},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.sinks, c.conns);
        if (c.ram != 0) rec(c.ram).special_comp = Lib_fpga::sc_ram;
        Console::Capture cap;
        router->correct_IDDR_routing(pins);
        EXPECT_EQ(cap.text(), "");
        EXPECT_EQ(sinks_of(1), c.out1);
        EXPECT_EQ(sinks_of(2), c.out2);
        for (const auto& [at, d] : c.moved) EXPECT_EQ(driver_of(at.first, at.second), d) << at.first << "/" << at.second;
        // a second run finds nothing to change
        EXPECT_FALSE(router->correct_IDDR_sinks(Fpga_route::TFPGA_route::IDDR_IO_SELs(pins)));
        TearDown();
        SetUp();
    }
}

TEST_F(IddrTest, UnmovableSinksStopTheRun) {
    struct Case {
        const char* what;
        int32_t type;
        Conn conn;
        uint64_t route = 0;
        const char* line;
    };
    const Case cases[] = {
        {"a flip-flop alone on input 1 from output 2", kpe(0, 1), {sel, 2, 2, 1}, 0,
         "FATAL internal ERROR: IDDR input pin from IO_SEL 1_2 could not be routed"},
        {"AND in half 2 on input 6, which half 2 does not own", kpe(0, 0, kc_AND, 0), {sel, 1, 2, 6}, 0,
         "FATAL internal ERROR: IDDR input pin from IO_SEL 1_1 could not be routed"},
        {"a multiplexer is not pair-symmetric", kpe(kc_MX2a, 0), {sel, 1, 2, 6}, 0,
         "FATAL internal ERROR: IDDR input pin from IO_SEL 1_1 could not be routed"},
        {"a carry kind is not pair-symmetric", kpe(kc_CY, 0), {sel, 2, 2, 7}, 0,
         "FATAL internal ERROR: IDDR input pin from IO_SEL 1_2 could not be routed"},
        {"the partner is a reserved input 8", kpe(kc_OR, 0), {sel, 2, 2, 7}, uint64_t{1} << 35,
         "FATAL internal ERROR: IDDR input pin from IO_SEL 1_2 could not be routed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start({{2, c.type}}, {c.conn});
        rec(2).route = c.route;
        Console::Capture cap;
        const int code = stop_code([&] { router->correct_IDDR_routing(pins); });
        EXPECT_EQ(code, 4);
        EXPECT_EQ(cap.text(), std::string(c.line) + "\nprogram finished with exit code: 4\n");
        TearDown();
        SetUp();
    }
}

TEST_F(IddrTest, WithoutIddrPinsNothingChanges) {
    start({{2, kpe(kc_OR, 0)}}, {{sel, 2, 2, 5}}, false);
    EXPECT_TRUE(Fpga_route::TFPGA_route::IDDR_IO_SELs(pins).empty());
    router->correct_IDDR_routing(pins);
    EXPECT_EQ(sinks_of(2), std::vector<int32_t>{2 * 512 + 5});
}

}  // namespace
