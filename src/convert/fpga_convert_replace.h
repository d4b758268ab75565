// Replacement of the vendor cells that the LUT replacement leaves: every
// flip-flop, latch, gate, multiplexer, carry block, block RAM, FIFO and
// multiplier of the netlist's family is rebuilt from the generic cells.
// Internal to the import; the stage entry REPLACE_OTHERS is in fpga_convert.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "convert/fpga_convert.h"
#include "netlist/caeconst.h"

namespace Fpga_convert {

// The line being replaced, shared by the replacement routines.
struct Treplace_line {
    int32_t line = 0;
    std::string name;     // its cell name in the converter library
    int32_t lib_pos = 0;  // its row in the converter library
};

// ---- driver and shared helpers (fpga_convert_replace.cpp) ----
// The library positions of the generic cells that the replacement makes
// besides the gates (DLTRSE, DRSE, FPGA_RAM, FPGA_FIFO, DCM, CARRY4).
void find_replacement_targets();
Caeconst::Tnetline& netline_of(int32_t L);
// The instance parameters of a line; empty for a line created here.
const std::vector<TParam>& params_of(int32_t L);
// The type word of the generic cell at pos.
void set_type(int32_t L, const TPos& pos);
// Toggles the inversion of input i.
void invert_input(int32_t L, int32_t i);
// Input i becomes a constant (its driver loses the fan-out entry first).
void set_const(int32_t L, int32_t i, int32_t c);
// Reorders the inputs so that input k receives the input that was at
// position order[k - 1]; drivers keep one entry per input they feed.
void arrange_inputs(int32_t L, const std::vector<int32_t>& order);
// A two-input gate of kind pos created for line src; returns its line.
int32_t new_gate(int32_t src, const TPos& pos);
// Whether a reference is open or has only its inversion bit set.
bool is_unconnected(int32_t ref);
// "ERROR: could not replace component <shown> in netline <line>", exit code 10.
[[noreturn]] void cannot_replace(const std::string& shown, int32_t line);
void replace_dummy(Treplace_line& s);
// A cell reduced to a wire from its first input to its first output.
void replace_by_wire(Treplace_line& s);

// ---- family tables (fpga_convert_replace_cells.cpp) ----
void replace_comp(Treplace_line& s);
void replace_comp_vivado(Treplace_line& s);
void replace_ZEDE_Vireon(Treplace_line& s);
void replace_carry4(Treplace_line& s);

// ---- block RAM, FIFO and multiplier (fpga_convert_replace_ram.cpp) ----
void replace_ram_generic_ram(Treplace_line& s, const std::string& name);
void replace_fifo_generic_fifo(Treplace_line& s, const std::string& name);
void replace_mult(Treplace_line& s, const std::string& name);

}  // namespace Fpga_convert
