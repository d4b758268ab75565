// The readable netlist dump (.prn): one block per line with its inputs, its
// outputs, its type and every sink; and the column texts other writers reuse.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>

#include "netlist/caeconst.h"

namespace Netprint {

// Writes InName + ".prn" with inputs and without positions. A dump is no
// result: one that cannot be created or written is skipped with a warning
// naming it and the reason (and removed when half written); false then.
bool only_PrintNet(Caeconst::Tnetmain& net, const std::string& InName);
// As only_PrintNet, with the positions of the element records of the chip
// model (when there is one) in front of each component's input line.
bool only_PrintNet_pos(Caeconst::Tnetmain& net, const std::string& InName, bool print_pre_pos,
                       bool print_place_pos);
// Header and blocks; a failed write throws Exceptions::InOutError.
void PrintNet(Caeconst::Tnetmain& net, std::ostream& outfil, bool with_inputs, bool print_pre_pos,
              bool print_place_pos);

// Column text of a pin reference.
std::string RefStr(int32_t ref);
// Type column of a line: its type word and number of inputs.
std::string PrintNet_legend(int32_t referenz, int32_t in_cnt);
// The five kinds of a mapped KPE type word.
std::string KPE_legend(int32_t KPE_type);

// Sorts each fan-out list ascending by reference, inversion ignored.
void sort_out_nets(Caeconst::Tnetline& nl);
void sort_out_nets_all(Caeconst::Tnetmain& net);
inline bool sort_nets_cmp(const int32_t& a, const int32_t& b) {
    return (static_cast<uint32_t>(a) & 0x7FFFFFFFu) > (static_cast<uint32_t>(b) & 0x7FFFFFFFu);
}

}  // namespace Netprint
