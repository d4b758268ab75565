// Checks the RAM and FIFO elements the RAM mapping leaves, apart from the
// mapper: every block's parameter record against its netline before and
// after the step, its converter parameters and its source cell.
//
// What must hold, per block (line L):
// - nl.rams lists exactly the RAM and FIFO lines, ascending;
// - special_comp 1, area 0, 28 configuration bytes (byte 0 = 27, the rest 0);
// - the buses are the cell's DIA/DOA/WEA/ADDRA0 (and B) ranges;
// - sram_mode: bit 0 unless the source cell name holds "RAMB36" or "40K",
//   bit 1 for ".RAM_MODE" "SDP";
// - a RAM port is used when its CLK[0] carries a signal and its EN[0] is
//   neither open nor tied to 0; its address width counts the connected
//   address pins; a FIFO port is never used;
// - data bit k is kept exactly when DOA[k] or DOB[k] reaches a component or
//   DIA[k] or DIB[k] was connected; a removed bit has its data inputs and bit
//   enables cleared;
// - a port whose global write enable is tied to 0 (not in SDP mode) has its
//   data inputs and bit enables cleared; a bit enable equal to the global one
//   (port B compares with port A's in SDP mode; an inversion parameter flips
//   it) is tied to 1; all other inputs keep their drivers;
// - widths count what is left: connected data inputs and bit enables, data
//   outputs that reach a component;
// - enables and global write enables tied to 1 or 0 are cleared with codes
//   19 and 3 (on a vendor block an inverted enable tied to 1 is 0), others
//   keep their driver and code 0;
// - width codes, write mode, output register, inversions, ECC and the FIFO
//   fields follow the parameters (a block made from a vendor RAM falls back
//   on the vendor's names, IS_CLK..._INVERTED and IS_EN..._INVERTED
//   included, ports exchanged in SDP mode, and writes first when it names no
//   mode); frwrd_clk_cfg and the a1/b1 codes are 0;
// - the contents list, when present, holds whole 40-byte rows;
// - ".LOC" (not in library mode "xise") gives the site: 1 + the numbers after
//   X and Y, the upper half for a 20K block whose Z is followed by 1.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "netlist/_lib_fpga_elem.h"
#include "netlist/caeconst.h"

namespace TestSupport {

// A block line before the RAM mapping: its inputs and which outputs reach a
// component.
struct RamLineBefore {
    bool fifo = false;
    std::vector<int32_t> inputs;       // slot 1.. at index 1
    std::vector<bool> output_to_comp;  // output 1.. at index 1
};
using RamSnapshot = std::map<int32_t, RamLineBefore>;

// The block lines of a store (component lines 1..first_signal - 1).
RamSnapshot snapshot_rams(const Caeconst::Tnetmain& net, int32_t first_signal);

// What the converter recorded: parameters (name with its point -> value) and
// source cell per line, from <stem>.refparam and <stem>.refcomp.
struct RamFacts {
    std::map<int32_t, std::map<std::string, std::string>> params;
    std::map<int32_t, std::string> source;
    bool xise = false;  // library mode "xise": ".LOC" is not read
};
RamFacts read_ram_facts(const std::string& stem);

// Faults found, one text each; empty when every block is right.
std::vector<std::string> check_ram_blocks(const RamSnapshot& before, const Caeconst::Tnetmain& net,
                                          int32_t first_signal, const Lib_fpga::TKPE_array& records,
                                          const std::vector<int32_t>& rams, const RamFacts& facts);

// The pins of the generic cell, one per bit, from 1 (inputs first), and its
// number of inputs.
struct RamCellPins {
    std::vector<std::string> pins;  // index 0 unused
    int32_t inputs = 0;
    int32_t pin(const std::string& name) const;
};
const RamCellPins& ram_cell_pins(bool fifo);

}  // namespace TestSupport
