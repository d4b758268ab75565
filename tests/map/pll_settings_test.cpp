// The PLL divider search and the configuration bytes it writes.
#include "map/pll_settings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/sort_generic.h"

namespace {

using Lib_fpga::Tbyte_arr;

// The first byte, 12, is the number of bytes that follow. Tests take copies and change those, so
// the starting bytes are the same for every run.
const Tbyte_arr template_vector = {0x0C, 0x82, 0x20, 0x64, 0x20, 0x64, 0x04, 0x00, 0x64, 0x10, 0x01, 0xCB, 0x01};

struct Result {
    double f = 0;
    Tbyte_arr v;
    std::string text;
};
// Takes the bytes by value and hands the search its own copy, so the caller can compare the result
// with what it passed in. The frequency, the written bytes and the printed text come back
// together.
Result run(double f_in, double f_out, int mode, bool low_jitter = false, Tbyte_arr v = template_vector, int ci = 2,
        int cp = 4) {
    Result r;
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
    // Bytes 1 to 4, low byte first. Byte 4 is widened to unsigned before its shift, since a value
    // of 0x80 or more would otherwise reach the sign bit of an int.
    const uint32_t w1 = v[1] | v[2] << 8 | v[3] << 16 | static_cast<uint32_t>(v[4]) << 24;
    uint64_t w2 = 0;
    // Runs downwards so that byte 5 ends in the lowest bits. Bit 22, the feedback flag, is
    // therefore 0x40 in byte 7, the bit some tests set by hand.
    for (int i = 12; i >= 5; --i) w2 = w2 << 8 | v[static_cast<size_t>(i)];
    return {static_cast<int>(w1 & 31),         static_cast<int>(w1 >> 5 & 31),   static_cast<int>(w1 >> 10 & 63),
            static_cast<int>(w1 >> 16 & 1023), static_cast<int>(w1 >> 26 & 63),  static_cast<int>(w2 & 1023),
            static_cast<int>(w2 >> 10 & 4095), static_cast<int>(w2 >> 22 & 1),   static_cast<int>(w2 >> 54 & 1),
            static_cast<int>(w2 >> 55 & 1)};
}

// The search as a plain nested enumeration, every tolerance step and every
// divider tried: the reference the shortened search must agree with.
namespace plain {
using ld = long double;
struct Rec {
    double f_core = 0, f_dco = 0, delta = 2147483647.0, weight = 2147483647.0;
    int K = 1, N1 = 1, N2 = 1, M1 = 1, M2 = 1, P = 2;
};
struct Mode {
    double lo, hi, mid, max;
    int first;
};
// Gives the DCO range, its middle, the frequency limit and the smallest pre-divider P. Only mode 1
// starts at P = 1; any number other than 1 and 3 gets the values of mode 2.
Mode mode_of(int m) {
    if (m == 1) return {500, 1000, 750, 1000, 1};
    if (m == 3) return {1250, 2500, 1875, 1666.67, 2};
    return {1000, 2000, 1500, 1250, 2};
}
// Takes the first pair of output dividers, counting M1 and then M2 upwards, whose frequency lies
// within tol of the request. Without a match r stays untouched, so the caller can tell by f_core
// still being 0.
bool m1m2(const Mode& md, double f_out, double tol, Rec& r) {
    for (int M1 = 1; M1 <= 63; ++M1)
        for (int M2 = 1; M2 <= 1023; ++M2) {
            // An odd product is refused unless it is 1: 5 is skipped, 4 and 6 are tried.
            if ((M1 * M2) % 2 != 0 && M1 * M2 != 1) continue;
            const double f = static_cast<double>(static_cast<ld>(r.f_dco) / (2 * r.P * M1 * M2));
            if (f > static_cast<ld>(md.max) / 4) continue;
            // The frequency falls as M2 grows, so below the lower bound no later M2 can match.
            // Above the bound the loop must go on, hence continue there.
            if (static_cast<ld>(f) - f_out < -static_cast<ld>(tol)) break;
            if (std::fabs(static_cast<ld>(f) - f_out) > tol) continue;
            const ld q = static_cast<ld>(r.f_dco) / r.P;
            if (q > md.max || q / M1 > static_cast<ld>(md.max) / 2) continue;
            r.M1 = M1;
            r.M2 = M2;
            r.f_core = f;
            r.delta = static_cast<double>(std::fabs(static_cast<ld>(f) - f_out));
            // The error weighs far more than the dividers: 0.001 MHz already counts 4200, while
            // the divider sum only separates settings that are about equally close.
            r.weight = static_cast<double>(std::fabs(static_cast<ld>(f) - f_out) * 4200000 + M1 + M2 + r.N1 + r.N2 + r.K + r.P);
            return true;
        }
    return false;
}
// Only the modes without external feedback and with the output dividers.
Rec search(double f_in, double f_out, int mode, bool low_jitter) {
    const Mode md = mode_of(mode);
    if (f_out > static_cast<ld>(md.max) / 4) f_out = static_cast<double>(static_cast<ld>(md.max) / 4);
    // The first candidate is a placeholder with the largest weight, so the sort has an element and
    // the result has f_core 0 if nothing is found.
    std::vector<Rec> cand(1);
    const double step = Pll_settings::tolerance_step(f_out);
    int exact = 0, near = 0;
    for (int K = 1; K <= (low_jitter ? 1 : 1024); ++K) {
        for (int N1 = 1; N1 <= 63; ++N1)
            for (int N2 = 1; N2 <= 1023; ++N2)
                for (int P = md.first; P <= 2; ++P) {
                    const double f_dco = static_cast<double>(static_cast<ld>(f_in) / K * P * N1 * N2);
                    // The lower limit itself is excluded and the upper one allowed.
                    if (!(md.lo < f_dco && f_dco <= md.hi)) continue;
                    if (static_cast<ld>(f_dco) / P > md.max) continue;
                    if (static_cast<ld>(f_dco) / P / N1 > static_cast<ld>(md.max) / 2) continue;
                    // With both output dividers at 1 the output is f_dco / (2P), the highest this
                    // setting can reach, so a request with a larger whole part is skipped.
                    if (std::trunc(f_out) > std::truncl(static_cast<ld>(f_dco) / (2 * P))) continue;
                    Rec r;
                    r.f_dco = f_dco;
                    r.K = K;
                    r.N1 = N1;
                    r.N2 = N2;
                    r.P = P;
                    r.M1 = r.M2 = 0;
                    double tol = 0;
                    // Starts at tolerance 0 and widens it by one step until a pair fits, so an
                    // exact setting is taken before a near one. The bound ends the loop when
                    // nothing fits.
                    while (std::nearbyintl(static_cast<ld>(md.max) / 4 - static_cast<ld>(f_in) / K) > tol) {
                        m1m2(md, f_out, tol, r);
                        if (r.f_core != 0 && tol >= r.delta) {
                            const int opt = static_cast<int>(std::nearbyintl(std::fabs(static_cast<ld>(f_dco) - md.mid)));
                            // Adds the DCO frequency and 24 times its distance from the middle of
                            // the range. For 1600 MHz in mode 3 the distance is 275, so 1600 +
                            // 6600 comes on top of the error and divider sum.
                            r.weight = static_cast<double>(static_cast<ld>(f_dco) + r.weight + static_cast<ld>(opt) * 24);
                            break;
                        }
                        tol = tol + step;
                    }
                    cand.push_back(r);
                    if (r.delta == 0) ++exact;
                    if (0.1 > r.delta) ++near;
                }
        // Checked only after all N1, N2 and P for this K: more than ten exact settings end the
        // search, or more than ten within 0.1 MHz if none is exact.
        if (exact > 10 || (exact == 0 && near > 10)) break;
    }
    // The smallest weight has to come first. Candidates without a match keep 2147483647 and fall
    // behind the others.
    Sort_generic::QuickSort(cand, 0, static_cast<int32_t>(cand.size()) - 1,
                            [](const Rec& a, const Rec& b) { return a.weight > b.weight; });
    return cand[0];
}
}  // namespace plain

// Compares the dividers as well as the frequency, so a shortened search that reaches the same
// output with other dividers fails too. Low jitter in most cases holds the slow reference to K =
// 1.
TEST(PllSearch, AgreesWithThePlainEnumeration) {
    struct Case {
        double f_in, f_out;
        int mode;
        bool low_jitter;
    };
    for (const Case c : {Case{10, 100, 3, false}, Case{10, 33.3, 3, true}, Case{10, 77.7, 1, true}, Case{13, 311.1, 2, true},
                         Case{7.3, 3.1, 1, true}, Case{10, 123.4, 3, true}}) {
        SCOPED_TRACE(std::to_string(c.f_in) + " -> " + std::to_string(c.f_out) + " mode " + std::to_string(c.mode));
        const plain::Rec want = plain::search(c.f_in, c.f_out, c.mode, c.low_jitter);
        const Result r = run(c.f_in, c.f_out, c.mode, c.low_jitter);
        const Fields f = fields(r.v);
        EXPECT_EQ(r.f, want.f_core);
        EXPECT_EQ(f.K, want.K);
        EXPECT_EQ(f.N1, want.N1);
        EXPECT_EQ(f.N2, want.N2);
        EXPECT_EQ(f.M1, want.M1);
        EXPECT_EQ(f.M2, want.M2);
        EXPECT_EQ(f.pdiv1_sel, want.P == 2 ? 1 : 0);
    }
}

TEST(PllSearch, HundredFromTenInSpeedMode) {
    const Result r = run(10, 100, 3);
    EXPECT_DOUBLE_EQ(r.f, 100);
    // Decoded, this is K 1, N1 8, N2 10, P 2, M1 1 and M2 4: the DCO runs at 10 * 2 * 8 * 10 =
    // 1600 MHz, and 1600 / (2 * 2 * 1 * 4) gives 100.
    EXPECT_EQ(r.v, (Tbyte_arr{0x0C, 0x82, 0x20, 0x0A, 0x04, 0x04, 0x04, 0x00, 0x64, 0x10, 0x01, 0xCB, 0x01}));
    EXPECT_EQ(r.text, "PLL fout= 100.0000 MHz (fout error \xC2\xB1 0.00 % of requested 100.0000 MHz)\n");
}

TEST(PllSearch, ExternalFeedbackTakesTheLowestDcoFrequency) {
    Tbyte_arr v = template_vector;
    v[7] |= 0x40;
    const Result r = run(10, 50, 3, false, v);
    EXPECT_DOUBLE_EQ(r.f, 50);
    // N1 * N2 = 5 makes 50 from 10, and M1 * M2 = 8 puts the DCO at 50 * 2 * 2 * 8 = 1600 MHz. The
    // next smaller even product, 6, would give 1200, below the range that starts at 1250.
    EXPECT_EQ(r.v, (Tbyte_arr{0x0C, 0x82, 0x04, 0x05, 0x10, 0x02, 0x04, 0x40, 0x64, 0x10, 0x01, 0xCB, 0x01}));
    EXPECT_EQ(r.text.find("WARNING"), std::string::npos) << r.text;
}

// 55.5 is not a multiple of 10; the search warns but still returns a setting.
TEST(PllSearch, ExternalFeedbackWarnsWhenTheOutputIsNoMultipleOfTheInput) {
    Tbyte_arr v = template_vector;
    v[7] |= 0x40;
    const Result r = run(10, 55.5, 3, false, v);
    EXPECT_NE(r.text.find("WARNING: in this PLL mode f_core can only be greater and multiple of f_ref\n"), std::string::npos);
    EXPECT_GT(r.f, 0);
}

// Each constant has a 5-bit field and may be 1 to 31. The two are checked independently, so a bad
// CI leaves a good CP as it was given.
TEST(PllSearch, FilterConstantsOutOfRangeFallBackToTheirDefaults) {
    struct Case {
        int ci, cp;
        bool ci_warn, cp_warn;
    };
    for (const Case c : {Case{0, 4, true, false}, Case{32, 4, true, false}, Case{2, 0, false, true}, Case{31, 31, false, false},
                         Case{0, 32, true, true}}) {
        const Result r = run(10, 100, 3, false, template_vector, c.ci, c.cp);
        SCOPED_TRACE(std::to_string(c.ci) + " " + std::to_string(c.cp));
        EXPECT_EQ(r.text.find("WARNING: CI const out of range. Set to default CI = 2\n") != std::string::npos, c.ci_warn);
        EXPECT_EQ(r.text.find("WARNING: CP const out of range. Set to default CP = 4\n") != std::string::npos, c.cp_warn);
        const Fields f = fields(r.v);
        EXPECT_EQ(f.CI, c.ci_warn ? 2 : c.ci);
        EXPECT_EQ(f.CP, c.cp_warn ? 4 : c.cp);
    }
}

// The step is one unit of the last decimal: 12.25 gives 0.01. Five decimals, as in 33.33333, fall
// back to 1. Locales that write a decimal comma must give the same steps.
TEST(PllSearch, ToleranceStepFollowsTheDigitsOfTheRequestInAnyLocale) {
    for (const char* loc : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        const char* set = std::setlocale(LC_ALL, loc);
        // A locale that is not installed makes setlocale return null and is skipped.
        if (set == nullptr && std::string(loc) != "C") continue;
        EXPECT_DOUBLE_EQ(Pll_settings::tolerance_step(33.3), 0.1) << loc;
        EXPECT_DOUBLE_EQ(Pll_settings::tolerance_step(33.33333), 1) << loc;
        EXPECT_DOUBLE_EQ(Pll_settings::tolerance_step(12.25), 0.01) << loc;
        EXPECT_DOUBLE_EQ(Pll_settings::tolerance_step(12.125), 0.001) << loc;
        EXPECT_DOUBLE_EQ(Pll_settings::tolerance_step(12.0625), 0.0001) << loc;
        EXPECT_DOUBLE_EQ(Pll_settings::tolerance_step(100), 1) << loc;
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, "C");
}

TEST(PllSearch, EconomyModeLowersTooHighARequestAndReportsItsError) {
    const Result r = run(10, 400, 2);
    EXPECT_NE(r.text.find("WARNING: frequency out of range; PLL max output frequency for mode: 2:  312.50  MHz  \n"),
              std::string::npos)
        << r.text;
    EXPECT_NE(r.text.find("of requested 312.5000 MHz)"), std::string::npos) << r.text;
    // The limit is 1250 / 4 = 312.5, and (400 - 312.5) / 400 is 21.88 %. The literal is split
    // because a hexadecimal escape would swallow the digits after it.
    EXPECT_LE(r.f, 312.5);
    // the error figure compares with the original request
    EXPECT_NE(r.text.find("(fout error \xC2\xB1" "21.88 %"), std::string::npos) << r.text;
}

TEST(PllSearch, HighInputFrequencyWarns) {
    const Result r = run(60, 120, 3);
    EXPECT_NE(r.text.find("WARNING: the PLL input frequency is outside the specified frequency (max 50 MHz ) range\n"),
              std::string::npos);
}

TEST(PllSearch, LowJitterUsesOnlyTheFirstReferenceDivider) {
    for (double f : {100.0, 77.7, 33.3}) {
        const Result r = run(10, f, 3, true);
        EXPECT_EQ(fields(r.v).K, 1) << f;
        EXPECT_GT(r.f, 0) << f;
    }
}

TEST(PllSearch, LowPowerModeMayUseTheSmallPreDivider) {
    // PDIV1 1 is tried in mode 1 only
    const Result r = run(10, 100, 1);
    EXPECT_DOUBLE_EQ(r.f, 100);
    const Fields f = fields(r.v);
    // The DCO frequency is worked out from the written bytes, with P taken from its select bit, so
    // the range check does not rely on what the search reports.
    const double f_dco = 10.0 / f.K * (f.pdiv1_sel ? 2 : 1) * f.N1 * f.N2;
    EXPECT_GT(f_dco, 500);
    EXPECT_LE(f_dco, 1000);
    for (double want : {100.0, 150.0, 66.6}) {
        const Fields g = fields(run(10, want, 3).v);
        EXPECT_EQ(g.pdiv1_sel, 1) << want;
    }
}

TEST(PllSearch, TheReachedFrequencyFollowsFromTheWrittenDividers) {
    // 416.75 is slightly over the mode 3 limit of 1666.67 / 4 = 416.6675 and is lowered to it,
    // which still lies within the 0.1 allowed at the end.
    for (double want : {100.0, 33.3, 123.4567, 7.5, 250.0, 416.75}) {
        const Result r = run(10, want, 3);
        ASSERT_GT(r.f, 0) << want;
        const Fields f = fields(r.v);
        const double pd = f.pdiv1_sel ? 2 : 1;
        const double f_dco = 10.0 / f.K * pd * f.N1 * f.N2;
        EXPECT_NEAR(f_dco / (2 * pd * f.M1 * f.M2), r.f, 1e-9) << want;
        EXPECT_GE(f_dco, 1250) << want;
        EXPECT_LE(f_dco, 2500) << want;
        // These bounds are the 6-bit and 10-bit fields of the dividers.
        EXPECT_LT(f.N1, 64);
        EXPECT_LT(f.M1, 64);
        EXPECT_LT(f.N2, 1024);
        EXPECT_LT(f.M2, 1024);
        EXPECT_NEAR(r.f, want, 0.1) << want;
    }
}

TEST(PllSearch, WithoutDefaultConfigurationNothingIsWritten) {
    // (low jitter keeps the search without output dividers to one reference divider)
    const Result r = run(10, 100, 3, true, Tbyte_arr(13, 0));
    EXPECT_EQ(r.f, 0);
    EXPECT_NE(r.text.find("FATAL ERROR: default PLL configuration is missing!\n"), std::string::npos);
    Tbyte_arr zero(13, 0);
    // A correct length byte alone is not enough: with the other bytes still 0 the call returns 0
    // and leaves the array unchanged.
    zero[0] = 12;
    const Result z = run(10, 100, 3, true, zero);
    EXPECT_EQ(z.f, 0);
    EXPECT_EQ(z.v, zero);
}

TEST(PllSearch, ExternalFeedbackWithoutDividersInTheDcoRangeGivesNoSetting) {
    // 1 MHz / 1000 is met exactly, but no output divider pair lifts it into the DCO range
    Tbyte_arr v = template_vector;
    v[7] |= 0x40;
    const Tbyte_arr before = v;
    // The largest divider pair gives at most 0.001 * 2 * 2 * 63 * 1023, about 258 MHz, far below
    // the 1250 MHz where the DCO range begins. The bytes must then stay as they were, and the
    // error is reported as 100 %.
    const Result r = run(1, 0.001, 3, false, v);
    EXPECT_EQ(r.f, 0);
    EXPECT_EQ(r.v, before);
    EXPECT_NE(r.text.find("PLL fout= 0.0000 MHz (fout error \xC2\xB1" "100.00 % of requested 0.0010 MHz)"), std::string::npos)
        << r.text;
}

}  // namespace
