// Compares a latch image read back from a configuration stream (cfg_decode)
// with what the other outputs of the same run say the fabric holds, sharing
// no code with the configuration writer:
// - the two words of every KPE site: the KPE_CFG parameters of the
//   normal-form netlist's instances placed there (sites from the CDF file),
//   two elements combined by their kind fields; the bits an input whose route
//   inverts the signal may change are compared loosely: a first-level LUT
//   table may show the swap of a connected input, the multiplexer selection
//   nibbles of a multiplexer kind and the direct-input inversion bit are
//   free, and the control pairs keep their parity;
// - the initial values: a group whose KPE has an INIT parameter is sent a
//   third time, and its pass-2 byte masks the flip-flop bits of that value;
// - input multiplexers, output multiplexers (select - 1), switch boxes and
//   drive bits: every CDF connection record's setting is in the image; with
//   only_routed (a run without power reduction) no field is set that no
//   record explains;
// - the IO buffer bytes of every rim group: the BUF_CFG of its buffer.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/cdf_reader.h"
#include "support/cfg_decode.h"

namespace TestSupport {

struct NetlistCfgElem {
    bool kpe = false;
    uint32_t seq = 0;   // 24 bits
    uint64_t comb = 0;  // 56 bits
    int init = 0;       // 0, or 16 / 17 for INIT 0 / 1
    std::array<bool, 9> signal{};  // IN1..IN8 (index 1..8) driven by a net, not a constant
    std::array<int32_t, 9> driver{};  // the line whose output drives IN1..IN8 (net na<line>_<out>), 0 unknown
    bool buf = false;
    std::array<uint8_t, 9> buf_cfg{};  // BUF_CFG, byte 1 first
};
using NetlistCfg = std::map<int32_t, NetlistCfgElem>;  // by line (instance _a<line>)

NetlistCfg read_netlist_cfg(const std::string& verilog_text);

// Per element (line) the inputs whose routed connection inverts the signal
// (odd parity): IN1..IN8 as 1..8, CLK, EN, SR as 9, 10, 11.
using InvertedInputs = std::map<int32_t, std::set<int>>;

// Reads them from a timing SDF written in a debug run: the legend line before
// each PORT line starts "//* " for an inverting connection.
InvertedInputs read_sdf_inversions(const std::string& sdf_text);

struct CfgCheckOptions {
    bool only_routed = false;  // no multiplexer field without a connection record
    // when given, a first-level LUT table must show exactly the swaps of its
    // inverted inputs instead of any swap of a connected input; an input fed
    // by a bridge element stays loose (an inverting connection into the
    // bridge flips the inputs it feeds)
    const InvertedInputs* inverted = nullptr;
};

// What a check compared, so that a caller can see it was not vacuous.
struct CfgCheckStats {
    int kpe_sites = 0;     // core sites holding an element
    int init_kpes = 0;     // KPEs with an initial value
    int input_muxes = 0, output_muxes = 0, switch_boxes = 0, drives = 0;  // distinct records
    int io_groups = 0;     // rim groups with a buffer
    int markers = 0;       // power reduction's marker words above the topmost element of a column
};

std::vector<std::string> check_cfg_image(const CfgDecoded& decoded, const NetlistCfg& netlist, const CdfFile& cdf,
                                         const CfgCheckOptions& options = {}, CfgCheckStats* stats = nullptr);

}  // namespace TestSupport
