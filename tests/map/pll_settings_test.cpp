// The PLL divider search and the configuration bytes it writes.
#include "map/pll_settings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "common/console.h"

namespace {

using Lib_fpga::Tbyte_arr;

const Tbyte_arr template_vector = {0x0C, 0x82, 0x20, 0x64, 0x20, 0x64, 0x04, 0x00, 0x64, 0x10, 0x01, 0xCB, 0x01};

struct Run {
    double f = 0;
    Tbyte_arr v;
    std::string text;
};
Run run(double f_in, double f_out, int mode, bool low_jitter = false, Tbyte_arr v = template_vector, int ci = 2,
        int cp = 4) {
    Run r;
    r.v = std::move(v);
    Console::Capture cap;
    r.f = Pll_settings::get_PLL_val(f_in, f_out, mode, low_jitter, r.v, ci, cp);
    r.text = cap.text();
    return r;
}

// The dividers as the bytes hold them.
struct Fields {
    int CI, CP, N1, N2, M1, M2, K, fb, pdiv1_sel, pdiv0_mux;
};
Fields fields(const Tbyte_arr& v) {
    const uint32_t w1 = v[1] | v[2] << 8 | v[3] << 16 | static_cast<uint32_t>(v[4]) << 24;
    uint64_t w2 = 0;
    for (int i = 12; i >= 5; --i) w2 = w2 << 8 | v[static_cast<size_t>(i)];
    return {static_cast<int>(w1 & 31),         static_cast<int>(w1 >> 5 & 31),   static_cast<int>(w1 >> 10 & 63),
            static_cast<int>(w1 >> 16 & 1023), static_cast<int>(w1 >> 26 & 63),  static_cast<int>(w2 & 1023),
            static_cast<int>(w2 >> 10 & 4095), static_cast<int>(w2 >> 22 & 1),   static_cast<int>(w2 >> 54 & 1),
            static_cast<int>(w2 >> 55 & 1)};
}

TEST(PllSearch, HundredFromTenInSpeedMode) {
    const Run r = run(10, 100, 3);
    EXPECT_DOUBLE_EQ(r.f, 100);
    EXPECT_EQ(r.v, (Tbyte_arr{0x0C, 0x82, 0x20, 0x0A, 0x04, 0x04, 0x04, 0x00, 0x64, 0x10, 0x01, 0xCB, 0x01}));
    EXPECT_EQ(r.text, "PLL fout= 100.0000 MHz (fout error \xC2\xB1 0.00 % of requested 100.0000 MHz)\n");
}

TEST(PllSearch, ExternalFeedbackTakesTheLowestDcoFrequency) {
    Tbyte_arr v = template_vector;
    v[7] |= 0x40;
    const Run r = run(10, 50, 3, false, v);
    EXPECT_DOUBLE_EQ(r.f, 50);
    EXPECT_EQ(r.v, (Tbyte_arr{0x0C, 0x82, 0x04, 0x05, 0x10, 0x02, 0x04, 0x40, 0x64, 0x10, 0x01, 0xCB, 0x01}));
    EXPECT_EQ(r.text.find("WARNING"), std::string::npos) << r.text;
}

TEST(PllSearch, ExternalFeedbackWarnsWhenTheOutputIsNoMultipleOfTheInput) {
    Tbyte_arr v = template_vector;
    v[7] |= 0x40;
    const Run r = run(10, 55.5, 3, false, v);
    EXPECT_NE(r.text.find("WARNING: in this PLL mode f_core can only be greater and multiple of f_ref\n"), std::string::npos);
    EXPECT_GT(r.f, 0);
}

TEST(PllSearch, FilterConstantsOutOfRangeFallBackToTheirDefaults) {
    struct Case {
        int ci, cp;
        bool ci_warn, cp_warn;
    };
    for (const Case c : {Case{0, 4, true, false}, Case{32, 4, true, false}, Case{2, 0, false, true}, Case{31, 31, false, false},
                         Case{0, 32, true, true}}) {
        const Run r = run(10, 100, 3, false, template_vector, c.ci, c.cp);
        SCOPED_TRACE(std::to_string(c.ci) + " " + std::to_string(c.cp));
        EXPECT_EQ(r.text.find("WARNING: CI const out of range. Set to default CI = 2\n") != std::string::npos, c.ci_warn);
        EXPECT_EQ(r.text.find("WARNING: CP const out of range. Set to default CP = 4\n") != std::string::npos, c.cp_warn);
        const Fields f = fields(r.v);
        EXPECT_EQ(f.CI, c.ci_warn ? 2 : c.ci);
        EXPECT_EQ(f.CP, c.cp_warn ? 4 : c.cp);
    }
}

TEST(PllSearch, ToleranceStepFollowsTheDigitsOfTheRequestInAnyLocale) {
    for (const char* loc : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        const char* set = std::setlocale(LC_ALL, loc);
        if (set == nullptr && std::string(loc) != "C") continue;
        EXPECT_DOUBLE_EQ(Pll_settings::tolerance_step(33.3), 0.1) << loc;
        EXPECT_DOUBLE_EQ(Pll_settings::tolerance_step(33.33333), 1) << loc;
        EXPECT_DOUBLE_EQ(Pll_settings::tolerance_step(12.25), 0.01) << loc;
        EXPECT_DOUBLE_EQ(Pll_settings::tolerance_step(12.125), 0.001) << loc;
        EXPECT_DOUBLE_EQ(Pll_settings::tolerance_step(12.0625), 0.0001) << loc;
        EXPECT_DOUBLE_EQ(Pll_settings::tolerance_step(100), 1) << loc;
    }
    std::setlocale(LC_ALL, "C");
}

TEST(PllSearch, EconomyModeLowersTooHighARequestAndReportsItsError) {
    const Run r = run(10, 400, 2);
    EXPECT_NE(r.text.find("WARNING: frequency out of range; PLL max output frequency for mode: 2:  312.50  MHz  \n"),
              std::string::npos)
        << r.text;
    EXPECT_NE(r.text.find("of requested 312.5000 MHz)"), std::string::npos) << r.text;
    EXPECT_LE(r.f, 312.5);
    // the error figure compares with the original request
    EXPECT_NE(r.text.find("(fout error \xC2\xB121.88 %"), std::string::npos) << r.text;
}

TEST(PllSearch, HighInputFrequencyWarns) {
    const Run r = run(60, 120, 3);
    EXPECT_NE(r.text.find("WARNING: the PLL input frequency is outside the specified frequency (max 50 MHz ) range\n"),
              std::string::npos);
}

TEST(PllSearch, LowJitterUsesOnlyTheFirstReferenceDivider) {
    for (double f : {100.0, 77.7, 33.3}) {
        const Run r = run(10, f, 3, true);
        EXPECT_EQ(fields(r.v).K, 1) << f;
        EXPECT_GT(r.f, 0) << f;
    }
}

TEST(PllSearch, LowPowerModeMayUseTheSmallPreDivider) {
    // PDIV1 1 is tried in mode 1 only
    const Run r = run(10, 100, 1);
    EXPECT_DOUBLE_EQ(r.f, 100);
    const Fields f = fields(r.v);
    const double f_dco = 10.0 / f.K * (f.pdiv1_sel ? 2 : 1) * f.N1 * f.N2;
    EXPECT_GT(f_dco, 500);
    EXPECT_LE(f_dco, 1000);
    for (double want : {100.0, 150.0, 66.6}) {
        const Fields g = fields(run(10, want, 3).v);
        EXPECT_EQ(g.pdiv1_sel, 1) << want;
    }
}

TEST(PllSearch, TheReachedFrequencyFollowsFromTheWrittenDividers) {
    for (double want : {100.0, 33.3, 123.4567, 7.5, 250.0, 416.75}) {
        const Run r = run(10, want, 3);
        ASSERT_GT(r.f, 0) << want;
        const Fields f = fields(r.v);
        const double pd = f.pdiv1_sel ? 2 : 1;
        const double f_dco = 10.0 / f.K * pd * f.N1 * f.N2;
        EXPECT_NEAR(f_dco / (2 * pd * f.M1 * f.M2), r.f, 1e-9) << want;
        EXPECT_GE(f_dco, 1250) << want;
        EXPECT_LE(f_dco, 2500) << want;
        EXPECT_LT(f.N1, 64);
        EXPECT_LT(f.M1, 64);
        EXPECT_LT(f.N2, 1024);
        EXPECT_LT(f.M2, 1024);
        EXPECT_NEAR(r.f, want, 0.1) << want;
    }
}

TEST(PllSearch, WithoutDefaultConfigurationNothingIsWritten) {
    const Run r = run(10, 100, 3, false, Tbyte_arr(13, 0));
    EXPECT_EQ(r.f, 0);
    EXPECT_NE(r.text.find("FATAL ERROR: default PLL configuration is missing!\n"), std::string::npos);
    Tbyte_arr zero(13, 0);
    zero[0] = 12;
    const Run z = run(10, 100, 3, false, zero);
    EXPECT_EQ(z.f, 0);
    EXPECT_EQ(z.v, zero);
}

TEST(PllSearch, ExternalFeedbackWithoutDividersInTheDcoRangeGivesNoSetting) {
    // 1 MHz / 1000 is met exactly, but no output divider pair lifts it into the DCO range
    Tbyte_arr v = template_vector;
    v[7] |= 0x40;
    const Tbyte_arr before = v;
    const Run r = run(1, 0.001, 3, false, v);
    EXPECT_EQ(r.f, 0);
    EXPECT_EQ(r.v, before);
    EXPECT_NE(r.text.find("PLL fout= 0.0000 MHz (fout error \xC2\xB1100.00 % of requested 0.0010 MHz)"), std::string::npos)
        << r.text;
}

}  // namespace
