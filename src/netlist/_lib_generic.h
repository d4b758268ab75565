// The generic cell library: the cells a synthesized netlist is made of.
#pragma once
#include "netlist/_libconst.h"

namespace Lib_generic {

// 188 rows of 8 columns; column 0 holds the generic names, column 6 the
// fabric's cells. The other vendor columns are not read and stay empty.
extern const Libconst::TLib l_generic;

}  // namespace Lib_generic
