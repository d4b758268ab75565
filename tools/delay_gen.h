// Plausible device delay data for every corner and mode, and tagged data for
// tests, written as the zlib-compressed image of the delay data base.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "netlist/_lib_fpga_delay.h"

namespace Delay_gen {

using Lib_fpga::Tdel_all_rec;

// Typical rise value of an arc that does not exist.
inline constexpr int32_t no_arc = 123456;

// corner 1 best, 2 typical, 3 worst; mode 1 low power, 2 economy, 3 speed.
void fill_device(Tdel_all_rec& rec, int corner, int mode);
// For checks that read path reports against the SDF: every fall value made
// equal to its rise value, the latch clock rows (SEQ, 9, 3/4) made equal to
// the flip-flop rows (SEQ, 9, 1/2), and both register outputs given the same
// clock-to-output delay (timing corrections 19 := 15, SEQ 9->2 := 9->1), so
// the fastest and slowest paths a path memo keeps per output without the
// launch delay are those of the whole path.
void level_for_checks(Tdel_all_rec& rec);
// Every value and label names its table and index: value = table * 1000000
// + index * 10 + (0..2 rise, 3..5 fall), label "<table>:<index>". del_rec_0
// stays zero with an empty label; absent arcs keep their marker.
void fill_tagged(Tdel_all_rec& rec);
// The device data of fill_device(rec, 2, 3) with every delay set to rise
// and fall (check values and RAM times to rise), absent arcs kept, and the
// two skew thresholds given: hand-computable timing.
void fill_uniform(Tdel_all_rec& rec, int32_t rise, int32_t fall, int32_t skew_report_del, int32_t fix_skew_del);
// Data for checking the pre-placement estimate: fill_uniform with every
// delay arc (rise and fall), the KPE timing corrections and del_rec_0 zero,
// the connection estimates del_preplace, del_CP_carry_path and
// del_CP_prop_path as given, both setup times setup, the device's skew
// thresholds.
void fill_preplace(Tdel_all_rec& rec, int32_t arc, int32_t preplace, int32_t carry, int32_t prop, int32_t setup);
// Hold repair on small designs: fix_skew_del := fix and skew_report_del :=
// fix + 1, so every path with a margin at or below fix is reported and handed
// to the repairs, and the repair loop's count equals the printed warnings and
// errors.
void set_repair_threshold(Tdel_all_rec& rec, int32_t fix);
// The delays the repairs divide by made zero: del_min_route_SB (the
// per-multiplexer delay of a detour) and the ROUTING rows CINX -> COUTX
// (12 -> 3) and CINY2 -> COUTY2 (14 -> 5), the steps of a CP clock move.
void zero_repair_delays(Tdel_all_rec& rec);
// The table numbers and short names of the tagged values.
enum Table : int32_t {
    t_SB = 1, t_IM, t_OM, t_KPE, t_RIM, t_EDGE, t_IOSEL, t_CLKIN, t_GLBOUT, t_PLL, t_RAM1, t_RAM2, t_RAM3,
    t_MOD, t_SINGLE
};

// The byte image with every padding byte zero.
std::vector<unsigned char> image(const Tdel_all_rec& rec);
// Compresses bytes as one zlib stream into path; false on failure.
bool write_zlib(const std::string& path, const std::vector<unsigned char>& bytes);
// Name of the file for a corner and mode: kv_<corner>_<mode>_dly.dly.
std::string file_name(int corner, int mode);

}  // namespace Delay_gen
