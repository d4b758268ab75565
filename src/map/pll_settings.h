// Divider settings of a PLL for a requested output frequency, and the
// 12 configuration bytes they go into.
//
// Configuration bytes (the vector): byte 0 = 12, bytes 1..4 a 32-bit word,
// bytes 5..12 a 64-bit word, both little-endian. First word: CI bits 0-4, CP
// 5-9, N1 10-15, N2 16-25, M1 26-31. Second word: M2 0-9, K 10-21, FB_PATH
// 22 (external feedback), FINE_TUNE 23-33, COARSE_TUNE 34-36, AO_SW 37-41,
// OPEN_LOOP 42, ENFORCE_LOCK 43, PFD_SEL 44, LOCK_DETECT_WIN 45,
// SYNC_BYPASS 46, FILTER_SHIFT 47-48, FAST_LOCK 49, SAR_LIMIT 50-52, OP_LOCK
// 53, PDIV1_SEL 54 (PDIV1 = 2), PDIV0_MUX 55 (output through the output
// dividers), EN_COARSE_TUNE 56, EN_USR_CFG 57, PLL_EN_SEL 58.
//
// Frequencies in MHz. Without external feedback f_dco = f_in / K * PDIV1 *
// N1 * N2 and f_core = f_dco / (2 * PDIV1 * M1 * M2); with it f_core = f_in /
// K * N1 * N2 and f_dco = f_core * 2 * PDIV1 * M1 * M2. Every formula is
// evaluated in extended precision and rounded to double where it is stored,
// so that the chosen setting does not depend on the compiler.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "netlist/_lib_fpga_elem.h"

namespace Pll_settings {

struct Tpll_cfg_rec {
    double weight = 0;        // ranking of the sub-searches (smaller is better)
    double f_core = 0;        // output frequency; 0: no setting
    double f_dco = 0;
    double f_core_delta = 0;  // distance from the request; 2147483647: not evaluated
    double core_weight = 0;   // ranking of the main search (smaller is better)
    int32_t K = 0;
    int32_t N1 = 0;
    int32_t N2 = 0;
    int32_t M1 = 0;
    int32_t M2 = 0;
    int32_t PDIV1 = 0;
    int32_t CI = 0;
    int32_t CP = 0;
};
using Tpll_cfg_arr = std::vector<Tpll_cfg_rec>;

inline constexpr int32_t DCO_OPT = 2;
inline constexpr int32_t DCO_FREQ_OPT_FACTOR = 24;
inline constexpr int32_t OUT_FREQ_OPT_FACTOR = 4200000;
inline constexpr int32_t MATCH_LIMIT = 10;
inline constexpr double DELTA_LIMIT = 0.1;
inline constexpr double not_evaluated = 2147483647.0;

struct State {
    double MAX_INPUT_FREQ = 0;
    int32_t DIV2P4_SEL = 0;  // PDIV0_MUX of the vector
    int32_t FeedbackMX = 0;  // FB_PATH of the vector
    int32_t DCO_OPT_VAL = 1;
    // Work counters of the last search (for benchmarks and tests).
    int64_t divider_searches = 0;   // output-divider searches run
    int64_t tolerance_steps = 0;    // tolerance steps evaluated by them
};
inline State state;
inline void reset() { state = State{}; }

// Fills the vector (highest index at least 12) for the frequencies and
// returns the output frequency reached; 0: nothing written.
double get_PLL_val(double f_in, double f_out, int32_t mode, bool low_jitter, Lib_fpga::Tbyte_arr& vector, int32_t CI,
                   int32_t CP);
// The search; DIV2P4_SEL and FeedbackMX of the state must be set.
Tpll_cfg_rec get_pll_settings(double f_in, double f_out, int32_t mode, bool low_jitter, int32_t CI, int32_t CP);
// Writes rec into the vector; returns its f_core (0 when nothing was written).
double gen_pll_vector(const Tpll_cfg_rec& rec, Lib_fpga::Tbyte_arr& vector);

// The tolerance step of a requested frequency: 10^-d for d = 1..4 digits
// after the point of its shortest form, else 1.
double tolerance_step(double f_out);

}  // namespace Pll_settings
