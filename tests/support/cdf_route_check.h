// Route checker of the connection records of a CDF file: each connection's
// elements, read from the driver to the sink, must be joined through the
// fabric (route_fabric.h: the switch boxes, the wires arriving at them, the
// cell's entry box, the input multiplexers' sources and alternative planes)
// and each multiplexer's setting must select the element before it and equal
// the setting the fabric tables hold, on a multiplexer the tables give to the
// connection's net; no multiplexer serves two nets or two settings, and no
// configured multiplexer is left that no connection passes.
//
// It reads a snapshot of the model (CdfFabricView), so that hand-made cases
// need no model; fabric_view takes one from the chip model after a timing
// step. It shares no code with the timing step.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "chip/fpga_generic.h"
#include "support/cdf_reader.h"

namespace TestSupport {

// Element kinds of the connection records.
namespace CdfKind {
inline constexpr int32_t kpe = 1, sb_sml = 2, sb_big = 3, out_mux = 4, in_mux = 5, io = 6, sb_sml_chg = 7,
                         sb_big_chg = 8, sb_drive = 9, kpe_ram = 10, cp_line = 11, glbout = 14, io_sel = 15;
}

struct CdfCellFacts {
    int32_t special_comp = -1;
    int32_t FI = 0;
    uint32_t type = 0;  // the type word
    int32_t x = 0, y = 0;
    std::vector<int32_t> inputs;  // driver references of inputs 1..n (index 0 unused)
    // per output o (from 1) its sinks (line, pin) from index 1, as the
    // connection numbers count them (index 0 unused)
    std::vector<std::vector<std::pair<int32_t, int32_t>>> fanout;
};

struct CdfMux {
    int32_t line = 0, pin = 0;  // the net the table gives the multiplexer
    int32_t setting = -1;       // conf_sb_mux / conf_i_mux / conf_out_mux
    int32_t drive = -1;         // switch boxes: conf_sb_drive
    std::vector<std::pair<int32_t, int32_t>> nets;  // output multiplexers: the nets it serves
};

struct CdfFabricView {
    int32_t glbout = 0;                    // line of the global output element, 0 none
    std::map<int32_t, CdfCellFacts> cells; // the component lines
    std::map<std::array<int32_t, 4>, CdfMux> sb;   // (x, y, plane, dir)
    std::map<std::array<int32_t, 3>, CdfMux> inp;  // (x, y, plane)
    std::map<std::array<int32_t, 3>, CdfMux> out;  // (x, y, plane 9..12)
    // every connected input of a cell with a CELL has its list, and every
    // configured multiplexer is passed by one
    bool complete = true;
    // the multiplexer tables above are known; without them (a view made from
    // output files) each multiplexer is only held to one net and one setting
    // over all lists
    bool tables = true;
};

// The snapshot of component lines 1 .. lines_end - 1 and of every table
// entry that is held or configured.
CdfFabricView fabric_view(const Fpga_generic::TFPGA_generic& m, int32_t lines_end);

// One text per fault, naming the list (from 1), its connection and the
// record; empty when every list is sound.
std::vector<std::string> check_cdf_routes(const CdfFile& cdf, const CdfFabricView& v);

}  // namespace TestSupport
