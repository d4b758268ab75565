// The SDF checker passes a well-formed file and names each hand-made fault.
#include <gtest/gtest.h>

#include "support/sdf_check.h"

namespace {

const std::string good =
    "(DELAYFILE\n"
    "  (SDFVERSION \"3.0\")\n"
    "  (DESIGN \"d_00\")\n"
    "  (DATE \"2024-05-01 12:00:00\")\n"
    "  (VENDOR \"Korvane\")\n"
    "  (PROGRAM \"Korvane SDF Writer\")\n"
    "  (VERSION \"3.0\")\n"
    "  (DIVIDER /)\n"
    "  (VOLTAGE 1.14)\n"
    "  (TIMESCALE 1 ps)\n"
    "//  TIMING MODE: WORST SPEED\n"
    "  (CELL (CELLTYPE \"KV_DFFSR\")\n     (INSTANCE *)\n     (DELAY      \n      (ABSOLUTE  \n"
    "        (IOPATH (posedge CP) Q (1:2:3)(4:5:6))  // a\n      )\n     )\n    )\n  )\n"
    "  (CELL (CELLTYPE \"KV_LSR\")\n     (INSTANCE *)\n      (DELAY\n      (ABSOLUTE \n      )\n    )\n"
    "  (CELL (CELLTYPE \"KPE_OUT12\")\n     (INSTANCE *)\n      (DELAY\n      (ABSOLUTE \n      )\n     )\n    )\n"
    "  (CELL (CELLTYPE \"KV_IO_SEL\")\n     (INSTANCE *)\n      (DELAY\n      (ABSOLUTE \n      )\n     )\n    )\n"
    "\n"
    "  (CELL (CELLTYPE \"KPE_OUT12\") // C_AND////    Pos: x3y4\n"
    "    (INSTANCE _a1)\n      (DELAY\n        (ABSOLUTE\n"
    "          (PORT IN1 (0:0:0)(0:0:0))\n"
    "// internal delay pathes\n"
    "          (IOPATH IN1 OUT1 (1:2:3)(4:5:6))\n"
    "    )))\n"
    "  (CELL (CELLTYPE \"FPGA_RAM\") // FPGA_RAM    Pos: x9y9\n"
    "    (INSTANCE _a7)\n      (DELAY\n        (ABSOLUTE\n"
    "          (PORT CLKA[0] (-1:0:1)(0:0:0))\n"
    "    ))\n        (TIMINGCHECK\n"
    "          (WIDTH (posedge CLKA[0]) (1:2:3)) // merged_entry: 3\n"
    "        ))\n"
    ")\n"
    "// \n// \n// Min/Max-Timing\n"
    "//            1/1      1  min:  188  max:  200  skew:   12\n";

std::string fault_of(const std::string& text) {
    TestSupport::SdfFacts f;
    return TestSupport::check_sdf(text, "d_00", f);
}

std::string with(const std::string& from, const std::string& to) {
    std::string s = good;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

TEST(SdfCheck, WellFormedFilePasses) {
    TestSupport::SdfFacts f;
    EXPECT_EQ(TestSupport::check_sdf(good, "d_00", f), "");
    EXPECT_EQ(f.instances, (std::vector<int>{1, 7}));
    EXPECT_EQ(f.ports, 2);
    EXPECT_EQ(f.ram_cells, 1);
}

TEST(SdfCheck, HandMadeFaultsAreNamed) {
    const struct {
        std::string from, to, fault;
    } cases[] = {
        {"    )))\n", "    ))\n", "parentheses left open"},
        {"  (VOLTAGE 1.14)", "  (VOLTAGE 1.2)", "header row 9"},
        {"2024-05-01", "2024-5-01", "header row 4"},
        {"  (CELL (CELLTYPE \"KV_LSR\")", "  (CELL (CELLTYPE \"KV_LATCH\")", "design-wide cell KV_LSR"},
        {"(INSTANCE _a7)", "(INSTANCE _a1)", "instance not ascending"},
        {"(PORT IN1 (0:0:0)(0:0:0))", "(PORT IN1 (0:0:0))", "PORT line without two delay triples"},
        {"(IOPATH IN1 OUT1 (1:2:3)(4:5:6))", "(IOPATH IN1 OUT1 (1:2)(4:5:6))", "IOPATH line"},
        {"    )))\n", "    ))\n  )\n", "unexpected line in cell _a1"},
        {"// \n// \n// Min/Max-Timing\n", "", "no Min/Max block"},
        {"    Pos: x3y4", "", "cell row without legend and position"},
        {"        ))\n)\n", "        )\n)\n)\n", "checks of _a7"},
    };
    for (const auto& c : cases) {
        const std::string f = fault_of(with(c.from, c.to));
        EXPECT_NE(f.find(c.fault), std::string::npos) << c.fault << " <- " << f;
    }
}

}  // namespace
