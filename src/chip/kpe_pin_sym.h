// Which input exchanges keep a KPE element's function (the pin permutation,
// input balancing, outlier moves, IDDR parity and bridge pin alignment ask
// before they exchange).
#pragma once
#include <cstdint>

#include "chip/fpga_generic.h"

namespace Kpe_pin_sym {

// Symmetry bits (the `sym` codes of n_KPE_c_arr) of half 1 or 2 of a KPE
// type word as input exchanges may use them: the kind's own code, narrowed
// where the carry unit reads a pair by its place (the data or generate
// operand on inputs 1-2, the select on 7-8), so that no exchange the code
// allows changes what the element computes.
int32_t pin_sym(int32_t type_word, int32_t half);
// Whether exchanging inputs i and j (1..8) of element e keeps its function:
// both read by the same half, not reserved, and either the two inputs of one
// pair of a kind with a symmetric pair table or two inputs of a fully
// symmetric kind.
bool inputs_interchangeable(Fpga_generic::TFPGA_generic& m, int32_t e, int32_t i, int32_t j);
// Whether pairs p and q (1..4) of element e may change places as wholes.
bool pairs_interchangeable(Fpga_generic::TFPGA_generic& m, int32_t e, int32_t p, int32_t q);

}  // namespace Kpe_pin_sym
