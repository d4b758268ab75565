// The PLL divider search. It visits the combinations in the order of a plain
// nested enumeration and keeps the same result; what makes it short is that
// it jumps straight to the feedback multipliers whose DCO frequency lies in
// range, and to the output dividers and the tolerance step at which the
// output-divider search first succeeds, instead of trying every one.
#include "map/pll_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/console.h"
#include "common/sort_generic.h"

namespace Pll_settings {

namespace {

using ld = long double;

constexpr int32_t max_N1 = 63;  // 6-bit fields: 64 would carry into the next field
constexpr int32_t max_N2 = 1023;
constexpr int32_t max_M1 = 63;
constexpr int32_t max_M2 = 1023;

// The defaults serve each mode number other than 1 and 3. PDIV1 is tried from first_pdiv up to 2,
// so mode 1 tries both 1 and 2 while the others are fixed at 2.
struct Mode {
    double dco_min = 1000, dco_max = 2000, dco_mid = 1500, max_input = 1250;
    int32_t first_pdiv = 2;
};
Mode mode_of(int32_t mode) {
    if (mode == 1) return {500, 1000, 750, 1000, 1};
    if (mode == 3) return {1250, 2500, 1875, 1666.67, 2};
    return {};
}

// Round half to even, as the search rounds.
ld round_even(ld v) { return std::nearbyintl(v); }

// The total division must be even or 1: 3 * 4 and 1 * 1 pass, 3 * 5 does not. For an odd M1 above
// 1 this leaves the even M2 values.
bool pair_allowed(int32_t m1, int32_t m2) {
    const int32_t p = m1 * m2;
    return p % 2 == 0 || p == 1;
}

std::string format(const char* fmt, double a) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, a);
    return buf;
}

// The error is taken from the smaller over the larger frequency, so its sign is lost: 99 reached
// for 100 requested gives 1 %. r0 is the request as it came in, f_out the one after limiting to
// the mode's maximum.
void write_result_line(double f_core, double r0, double f_out) {
    const ld lo = std::min<ld>(f_core, r0), hi = std::max<ld>(f_core, r0);
    const double err = hi == 0 ? 0.0 : static_cast<double>(100 - lo * 100 / hi);
    char buf[256];
    std::snprintf(buf, sizeof buf, "PLL fout= %.4f MHz (fout error \xC2\xB1%5.2f %% of requested %.4f MHz)", f_core, err,
                  f_out);
    std::string line = buf;
    // snprintf writes the decimal sign of the current locale; the text has no other comma, so the
    // replacement touches numbers alone.
    std::replace(line.begin(), line.end(), ',', '.');
    Console::writeln(line);
}

// True when a ranks behind b, since a smaller weight is better; the callers take element 0 after
// sorting as the winner.
bool core_weight_cmp(const Tpll_cfg_rec& a, const Tpll_cfg_rec& b) { return a.core_weight > b.core_weight; }
bool weight_cmp(const Tpll_cfg_rec& a, const Tpll_cfg_rec& b) { return a.weight > b.weight; }

// Holds the mode limits and the two frequencies for one run of get_pll_settings, and shares the
// list of tolerance steps between all its candidates.
class Search {
public:
    Search(const Mode& m, double f_in, double f_out) : m_(m), f_in_(f_in), f_out_(f_out) {}

    // The first output-divider pair in loop order within tolerance tol; false
    // (rec unchanged) when there is none.
    bool get_M1_M2(double tol, Tpll_cfg_rec& rec) const {
        const ld quarter = static_cast<ld>(m_.max_input) / 4;
        for (int32_t M1 = 1; M1 <= max_M1; ++M1) {
            const ld q = static_cast<ld>(rec.f_dco) / rec.PDIV1;
            // This depends on M1 and not on M2, so for such an M1 no pair can be accepted and the
            // inner loop merely runs out.
            const bool too_fast = q > m_.max_input || q / M1 > static_cast<ld>(m_.max_input) / 2;
            // the dividers before start all give f above f_out + tol: each is passed over
            int32_t start = 1;
            // x is the M2 at which f equals f_out + tol, and the start lies two below it to absorb
            // rounding. For f_dco 1500, PDIV1 2, M1 1, f_out 10 and tol 0, x is 37.5 and the loop
            // starts at 35.
            const ld x = static_cast<ld>(rec.f_dco) / (static_cast<ld>(2 * rec.PDIV1 * M1) * (static_cast<ld>(f_out_) + tol));
            if (x > 3 && x < 1e9) start = std::max<int32_t>(1, static_cast<int32_t>(std::min<ld>(x, max_M2)) - 2);
            for (int32_t M2 = start; M2 <= max_M2; ++M2) {
                if (!pair_allowed(M1, M2)) continue;
                const double f = static_cast<double>(static_cast<ld>(rec.f_dco) / (2 * rec.PDIV1 * M1 * M2));
                if (f > quarter) continue;
                // f falls as M2 grows, so once it is under the window no later M2 can return to it
                // and the next M1 is due.
                if (static_cast<ld>(f) - f_out_ < -static_cast<ld>(tol)) break;
                if (std::fabs(static_cast<ld>(f) - f_out_) > tol) continue;
                if (too_fast) continue;
                rec.M1 = M1;
                rec.M2 = M2;
                rec.f_core = f;
                rec.f_core_delta = static_cast<double>(std::fabs(static_cast<ld>(f) - f_out_));
                // Frequency error dominates: 0.001 MHz costs 4200, while the dividers at their
                // largest (63 + 1023 + 63 + 1023 + 1024 + 2) add 3198. Among equally close
                // settings the smaller dividers win.
                rec.core_weight = static_cast<double>(std::fabs(static_cast<ld>(f) - f_out_) * OUT_FREQ_OPT_FACTOR + M1 +
                                                      M2 + rec.N1 + rec.N2 + rec.K + rec.PDIV1);
                return true;
            }
        }
        return false;
    }

    // The smallest |f - f_out| any admissible pair reaches: the tolerance
    // from which get_M1_M2 succeeds (a pair within tolerance is found exactly
    // when one exists). -1 when no pair is admissible.
    ld closest_pair(const Tpll_cfg_rec& rec) const {
        // The limits here must stay the same as in get_M1_M2; otherwise the tolerance derived from
        // this distance would not be one at which that search succeeds.
        const ld quarter = static_cast<ld>(m_.max_input) / 4;
        ld best = -1;
        for (int32_t M1 = 1; M1 <= max_M1; ++M1) {
            const ld q = static_cast<ld>(rec.f_dco) / rec.PDIV1;
            if (q > m_.max_input || q / M1 > static_cast<ld>(m_.max_input) / 2) continue;
            const ld x = static_cast<ld>(rec.f_dco) / (static_cast<ld>(2 * rec.PDIV1 * M1) * f_out_);
            // f is monotonic in M2, so the nearest values lie beside x, the M2 that would hit
            // f_out exactly. Four steps each way leave room for the odd products that pair_allowed
            // refuses: x = 37.5 tries 33 to 41.
            const int32_t c = static_cast<int32_t>(std::clamp<ld>(x, 1, max_M2));
            for (int32_t M2 = std::max(1, c - 4); M2 <= std::min(max_M2, c + 4); ++M2) {
                if (!pair_allowed(M1, M2)) continue;
                const double f = static_cast<double>(static_cast<ld>(rec.f_dco) / (2 * rec.PDIV1 * M1 * M2));
                if (f > quarter) continue;
                const ld d = std::fabs(static_cast<ld>(f) - f_out_);
                if (best < 0 || d < best) best = d;
            }
        }
        return best;
    }

    // The tolerance loop of one candidate: the first tolerance step at which
    // an output-divider pair is found, below the loop's bound.
    bool tolerance_loop(Tpll_cfg_rec& rec, double step) {
        // For a maximum input of 1250, f_in 10 and K 1 this is 312.5 - 10 = 302.5, rounded to the
        // even 302. The tolerance has to stay strictly below it.
        const ld bound = round_even(static_cast<ld>(m_.max_input) / 4 - static_cast<ld>(f_in_) / rec.K);
        ++state.divider_searches;
        const ld need = closest_pair(rec);
        if (need < 0) return false;
        // first k with tol_k >= need, tol_k summed as the loop sums it
        const double guess = std::floor(static_cast<double>(need) / step);
        size_t k = guess > 2 ? static_cast<size_t>(guess) - 2 : 0;
        for (;; ++k) {
            const double t = tol_at(k, step);
            // At the bound the candidate is given up, even though an admissible pair exists
            // farther from the request.
            if (!(bound > t)) return false;
            if (static_cast<ld>(t) >= need) break;
        }
        while (k > 0 && static_cast<ld>(tol_at(k - 1, step)) >= need) --k;
        ++state.tolerance_steps;
        if (!get_M1_M2(tol_at(k, step), rec)) {
            // cannot happen by the argument above; walk on as the loop would
            for (;; ++k) {
                const double t = tol_at(k, step);
                if (!(bound > t)) return false;
                ++state.tolerance_steps;
                if (get_M1_M2(t, rec)) break;
            }
        }
        return rec.f_core != 0 && tol_at(k, step) >= rec.f_core_delta;
    }

    // Output dividers with external feedback: the lowest DCO frequency in range.
    void get_DCO_ext_feedback(Tpll_cfg_rec& rec) const {
        Tpll_cfg_arr list;
        for (int32_t M1 = 1; M1 <= max_M1; ++M1) {
            for (int32_t M2 = 1; M2 <= max_M2; ++M2) {
                if (!pair_allowed(M1, M2)) continue;
                // Rises with M2, which is why the first value above the maximum ends the inner
                // loop. Both ends of the DCO range are accepted here, while the main search
                // excludes the lower one.
                const double f = static_cast<double>(static_cast<ld>(f_in_) / rec.K * 2 * rec.PDIV1 * rec.N1 * rec.N2 * M1 * M2);
                if (f > m_.dco_max) break;
                if (f < m_.dco_min) continue;
                const ld q = static_cast<ld>(f) / rec.PDIV1;
                if (q > m_.max_input || q / M1 > static_cast<ld>(m_.max_input) / 2) continue;
                Tpll_cfg_rec r;
                // The weight is the DCO frequency itself, so the sort below brings the lowest one
                // to the front.
                r.weight = f;
                r.f_dco = f;
                r.M1 = M1;
                r.M2 = M2;
                list.push_back(r);
            }
        }
        // no pair in the DCO range: no setting (dividers left undefined would be written)
        if (list.empty()) {
            // gen_pll_vector returns at once on an f_core of 0, so the vector keeps its former
            // dividers.
            rec.f_core = 0;
            return;
        }
        Sort_generic::QuickSort(list, 0, static_cast<int32_t>(list.size()) - 1, weight_cmp);
        rec.M1 = list[0].M1;
        rec.M2 = list[0].M2;
        rec.f_dco = list[0].f_dco;
    }

private:
    // Extends the list on demand by repeated addition and keeps it for later candidates. The step
    // is not stored with it, so one Search object must be used with a single step throughout.
    double tol_at(size_t k, double step) {
        if (tol_.empty()) tol_.push_back(0.0);
        while (tol_.size() <= k) tol_.push_back(tol_.back() + step);
        return tol_[k];
    }

    Mode m_;
    double f_in_;
    double f_out_;
    std::vector<double> tol_;
};

}  // namespace

double tolerance_step(double f_out) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", f_out);
    const std::string s = buf;
    // The comma is accepted for locales that print it as the decimal sign. 12.25 has two digits
    // and gives 0.01; 100, a form with an exponent, or five and more digits give 1.
    const size_t dot = s.find_first_of(".,");
    if (dot == std::string::npos || s.find_first_of("eE") != std::string::npos) return 1;
    const size_t digits = s.size() - dot - 1;
    switch (digits) {
        case 1: return 0.1;
        case 2: return 0.01;
        case 3: return 0.001;
        case 4: return 0.0001;
        default: return 1;
    }
}

Tpll_cfg_rec get_pll_settings(double f_in, double f_out, int32_t mode, bool low_jitter, int32_t CI, int32_t CP) {
    const Mode m = mode_of(mode);
    state.MAX_INPUT_FREQ = m.max_input;
    state.divider_searches = 0;
    state.tolerance_steps = 0;
    // Kept before the limiting below, so that the result line reports the error against the real
    // request.
    const double r0 = f_out;
    const ld quarter = static_cast<ld>(m.max_input) / 4;

    if (f_in > 50) Console::writeln("WARNING: the PLL input frequency is outside the specified frequency (max 50 MHz ) range");
    if (state.DIV2P4_SEL == 1 && state.FeedbackMX == 1) {
        const ld q = static_cast<ld>(f_out) / f_in;
        if (q != std::truncl(q)) Console::writeln("WARNING: in this PLL mode f_core can only be greater and multiple of f_ref");
    }
    // The limit applies when the output dividers are in use; mode 1 allows 1000 / 4 = 250 MHz.
    if (state.DIV2P4_SEL == 1 && f_out > quarter) {
        f_out = static_cast<double>(quarter);
        Console::writeln("WARNING: frequency out of range; PLL max output frequency for mode: " + std::to_string(mode) +
                         ": " + format(" %5.2f  MHz  ", f_out));
    }
    if (CI < 1 || CI > 31) {
        Console::writeln("WARNING: CI const out of range. Set to default CI = 2");
        CI = 2;
    }
    if (CP < 1 || CP > 31) {
        Console::writeln("WARNING: CP const out of range. Set to default CP = 4");
        CP = 4;
    }

    // Entry 0 is the running best with external feedback. Otherwise it is a fallback with f_core 0
    // and the worst weight, which wins when nothing else is found. The reference s is good until
    // the first push_back, which may move the vector, so later code goes through cand[0].
    Tpll_cfg_arr cand(1);
    Tpll_cfg_rec& s = cand[0];
    s.K = s.N1 = s.N2 = s.M1 = s.M2 = 1;
    s.PDIV1 = 2;
    s.CI = CI;
    s.CP = CP;
    s.f_core_delta = not_evaluated;
    s.core_weight = not_evaluated;

    const double step = tolerance_step(f_out);
    const int32_t limit = low_jitter ? 1 : 1024;
    int32_t exact = 0, near = 0;
    Search search(m, f_in, f_out);

    for (int32_t K = 1; K <= limit; ++K) {
        const ld base = static_cast<ld>(f_in) / K;
        for (int32_t N1 = 1; N1 <= max_N1; ++N1) {
            if (state.FeedbackMX == 1) {
                // f rises with N2: only the multipliers next to the request can be the best
                const auto f_of = [&](int32_t n2) { return static_cast<double>(base * N1 * n2); };
                const ld c = static_cast<ld>(f_out) / (base * N1);
                ld u = quarter / (base * N1);
                // Finds the largest N2 whose rounded frequency stays within a quarter of the
                // maximum input: one above the estimate, then down. With a base of 25 and a
                // quarter of 312.5 the estimate is 12, the start 13 (325 MHz), and the result 12.
                int32_t ub = static_cast<int32_t>(std::clamp<ld>(u, 0, max_N2)) + 1;
                ub = std::min(ub, max_N2);
                while (ub >= 1 && f_of(ub) > quarter) --ub;
                const int32_t center = std::min<int32_t>(static_cast<int32_t>(std::clamp<ld>(c, 0, max_N2)), ub);
                for (int32_t N2 = std::max(1, center - 2); N2 <= std::min(ub, center + 2); ++N2) {
                    const double f = f_of(N2);
                    if (f > quarter) continue;
                    const ld d = std::fabs(static_cast<ld>(f_out) - f);
                    // Strictly greater, so of several equally close settings the first one stays,
                    // which has the smallest K and then the smallest N1.
                    if (static_cast<ld>(cand[0].f_core_delta) > d) {
                        cand[0].f_core = f;
                        cand[0].f_core_delta = static_cast<double>(d);
                        cand[0].K = K;
                        cand[0].N1 = N1;
                        cand[0].N2 = N2;
                        cand[0].PDIV1 = m.first_pdiv;
                    }
                    // Nothing can beat an exact hit, so the search ends here once the output
                    // dividers and the DCO frequency are filled in.
                    if (cand[0].f_core_delta == 0) {
                        search.get_DCO_ext_feedback(cand[0]);
                        write_result_line(cand[0].f_core, r0, f_out);
                        return cand[0];
                    }
                }
                continue;
            }
            // DCO frequencies in range only: below start none reaches the minimum
            const ld per_n2 = base * 2 * N1;
            // The factor 2 in per_n2 is the largest PDIV1, so no N2 before start can reach the
            // range with either value. At 20 MHz per step and a minimum of 1000 the loop starts at
            // 49; 51 is the first to exceed the minimum.
            const int32_t start = std::max<int32_t>(1, static_cast<int32_t>(std::min<ld>(m.dco_min / per_n2, max_N2 + 1)) - 1);
            for (int32_t N2 = start; N2 <= max_N2; ++N2) {
                bool above = true;
                for (int32_t PDIV1 = m.first_pdiv; PDIV1 <= 2; ++PDIV1) {
                    const double f_dco = static_cast<double>(base * PDIV1 * N1 * N2);
                    // Judged by the smallest PDIV1: while that one is still within the maximum, a
                    // higher N2 may fit too.
                    if (PDIV1 == m.first_pdiv && f_dco <= m.dco_max) above = false;
                    if (!(m.dco_min < f_dco && f_dco <= m.dco_max)) continue;
                    if (static_cast<ld>(f_dco) / PDIV1 > m.max_input) continue;
                    if (static_cast<ld>(f_dco) / PDIV1 / N1 > static_cast<ld>(m.max_input) / 2) continue;
                    // f_dco / (2 * PDIV1) is the output with M1 = M2 = 1, the highest this
                    // candidate can give. Whole MHz are compared, so a request of 250.9 still
                    // passes against 250.2.
                    if (std::trunc(f_out) > std::truncl(static_cast<ld>(f_dco) / (2 * PDIV1))) continue;
                    Tpll_cfg_rec r;
                    r.f_dco = f_dco;
                    r.K = K;
                    r.N1 = N1;
                    r.N2 = N2;
                    r.PDIV1 = PDIV1;
                    r.CI = CI;
                    r.CP = CP;
                    r.f_core = 0;
                    r.f_core_delta = not_evaluated;
                    r.core_weight = not_evaluated;
                    r.M1 = r.M2 = 0;
                    // Without the output dividers the output is half the DCO frequency.
                    // f_core_delta stays unevaluated here, so these candidates count neither as
                    // exact nor as near and the search runs through every K.
                    if (state.DIV2P4_SEL == 0) {
                        r.M1 = r.M2 = 1;
                        r.f_core = static_cast<double>(static_cast<ld>(f_dco) / 2);
                        r.core_weight = static_cast<double>(std::fabs(static_cast<ld>(r.f_core) - f_out));
                    } else if (search.tolerance_loop(r, step)) {
                        state.DCO_OPT_VAL = static_cast<int32_t>(round_even(std::fabs(static_cast<ld>(f_dco) - m.dco_mid)));
                        // Each MHz away from the middle of the DCO range costs 24: 1600 against
                        // 1500 adds 2400 plus the 1600 itself, as much as an output error of about
                        // 0.00095 MHz.
                        r.core_weight = static_cast<double>(static_cast<ld>(f_dco) + r.core_weight +
                                                            static_cast<ld>(state.DCO_OPT_VAL) * DCO_FREQ_OPT_FACTOR);
                    }
                    // Candidates whose tolerance search failed are added as well; their
                    // unevaluated weight of 2147483647 ranks them at the back.
                    cand.push_back(r);
                    if (r.f_core_delta == 0) ++exact;
                    if (DELTA_LIMIT > r.f_core_delta) ++near;
                }
                // a larger multiplier only raises the DCO frequency further
                if (above) break;
            }
        }
        // Tested between K values, so the K that passes the limit is still completed. Near hits
        // end the search just when there is no exact one; with 1 to 10 exact hits it goes on.
        if (exact > MATCH_LIMIT) break;
        if (exact == 0 && near > MATCH_LIMIT) break;
    }

    // Reached with external feedback when no setting was exact; cand then has the single entry 0
    // with the closest one.
    if (state.FeedbackMX == 1) search.get_DCO_ext_feedback(cand[0]);
    Sort_generic::QuickSort(cand, 0, static_cast<int32_t>(cand.size()) - 1, core_weight_cmp);
    write_result_line(cand[0].f_core, r0, f_out);
    return cand[0];
}

double gen_pll_vector(const Tpll_cfg_rec& rec, Lib_fpga::Tbyte_arr& v) {
    if (rec.f_core <= 0) return 0;
    if (v.size() < 13) v.resize(13, 0);
    // Byte 0 gives the number of bytes to add up. All zeros, as in a vector just created by
    // resize, means there are no defaults to merge the dividers into, and nothing is written.
    int32_t sum = 0;
    for (size_t i = 1; i <= v[0] && i < v.size(); ++i) sum += v[i];
    if (sum == 0) {
        Console::writeln("FATAL ERROR: default PLL configuration is missing!");
        return 0;
    }
    // CP is split: its low three bits go here above CI, the upper two into byte 2. CI 2 and CP 4
    // give 2 + 128 = 0x82.
    v[1] = static_cast<uint8_t>((rec.CI & 0x1F) + ((rec.CP << 5) & 0xFF));
    // The fields are pushed in from the highest to the lowest, 2 + 12 + 10 + 6 + 10 + 6 + 2 = 48
    // bits, exactly bytes 2 to 7. The two bits kept from byte 7 include the external feedback
    // choice, so this must be read before the loop overwrites it.
    uint64_t acc = v[7] >> 6;
    acc = (acc << 12) + static_cast<uint64_t>(rec.K & 0xFFF);
    acc = (acc << 10) + static_cast<uint64_t>(rec.M2 & 0x3FF);
    acc = (acc << 6) + static_cast<uint64_t>(rec.M1 & 0x3F);
    acc = (acc << 10) + static_cast<uint64_t>(rec.N2 & 0x3FF);
    acc = (acc << 6) + static_cast<uint64_t>(rec.N1 & 0x3F);
    acc = (acc << 2) + static_cast<uint64_t>((rec.CP >> 3) & 3);
    for (size_t i = 2; i <= 7; ++i) {
        v[i] = static_cast<uint8_t>(acc & 0xFF);
        acc >>= 8;
    }
    // Just bit 6 changes; bit 7, from which get_PLL_val reads DIV2P4_SEL, is kept.
    v[11] = static_cast<uint8_t>((v[11] & ~0x40) + (rec.PDIV1 == 2 ? 0x40 : 0));
    return rec.f_core;
}

double get_PLL_val(double f_in, double f_out, int32_t mode, bool low_jitter, Lib_fpga::Tbyte_arr& vector, int32_t CI,
                   int32_t CP) {
    if (vector.size() < 13) vector.resize(13, 0);
    // The two path choices come from the vector, so it must hold its defaults before the call, and
    // they must be in the state before the search reads them.
    state.DIV2P4_SEL = (vector[11] >> 7) & 1;
    state.FeedbackMX = (vector[7] >> 6) & 1;
    const Tpll_cfg_rec rec = get_pll_settings(f_in, f_out, mode, low_jitter, CI, CP);
    return gen_pll_vector(rec, vector);
}

}  // namespace Pll_settings
