// Resource counts of a finished run taken apart from the program's own
// counting: from the normal-form netlist (<out>_00.v of option -fs) and the
// placement listing (<out>_00.place), and the check of the printed
// "Utilization Report" against them.
//
// What is counted:
// - KPE sites: distinct listing positions of the KPE_OUT12 instances;
// - flip-flops and latches: the sequential kinds of both halves in the kind
//   comment written above each KPE_OUT12 ("// <c1>/<s1>/<mode>/<c2>/<s2>"
//   after a two-letter prefix): D, DRS, DST are flip-flops, L, LRS latches;
// - IO buffers by instance cell: KPE_IBF, KPE_OBF, KPE_TOBF, KPE_IOBF and
//   their KPE_LVDS_ forms (one per pair);
// - block RAMs: FPGA_RAM and FPGA_FIFO instances; bit 0 of configuration
//   byte 15 marks a 20K half, otherwise the block is a FIFO when bit 7 of
//   byte 23 or of byte 25 is set, else a 40K RAM; the blocks in use are the
//   distinct listing positions (both halves of a block share it);
// - PLLs: instances whose cell name holds "PLL";
// - global buffer outputs: GLB0..GLB3 ports of the GLBOUT instances that
//   carry a net (not a dangling _d name).
//
// The report check reads the pad count from the GPIOs row and expects the
// other availabilities from it, the given KPE sites and the dies; every
// percentage is recomputed with exact integer arithmetic (halves away from
// zero, 0.0 when nothing is available).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

struct UtilCount {
    int32_t kpe_sites = 0;
    int32_t flip_flops = 0, latches = 0;
    int32_t ibf = 0, obf = 0, tobf = 0, iobf = 0;
    int32_t lvds_ibf = 0, lvds_obf = 0, lvds_tobf = 0, lvds_iobf = 0;
    int32_t ram_20k = 0, ram_40k = 0, fifo_40k = 0, ram_blocks = 0;
    int32_t plls = 0, glbs = 0;
};

// Counts from the texts of the two files; a line neither file explains
// (an instance without a listing position, a kind comment that does not
// parse) is an error and leaves false.
bool count_utilization(const std::string& netlist, const std::string& listing, UtilCount& out, std::string& error);

// Faults of the program output: not exactly one "Utilization Report", or a
// row of it that differs from what the counts give (one text per row).
std::vector<std::string> check_utilization_report(const std::string& output, const UtilCount& c, int32_t kpe_size,
                                                  int32_t dies);

}  // namespace TestSupport
