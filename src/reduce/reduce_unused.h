// Removal of unused components, buffers and inverters from a netlist.
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "netlist/caeconst.h"
#include "netlist/_libconst.h"

namespace Reduce {

using Caeconst::Tnetmain;

// Removes, in repeated passes, every component whose outputs reach only probe
// lines (or a marker probe), together with those probe lines. Types whose
// name occurs in exceptions are kept. count := number removed.
void Delete_unused_except(Tnetmain& net, const std::string& exceptions, int32_t& count, bool adjust);
// Removes line with the probe lines it feeds; rec := its type name record.
// adjust also removes the name records.
void Delete_unused_comp(Tnetmain& net, int32_t line, Caeconst::IDkomp& rec, bool adjust);
// Removes the buffers (inverting = false) or inverters (true) of lib; their
// drivers take over their sinks. count is raised per removed component.
void Delete_Buffer_Inv(Tnetmain& net, int32_t& count, bool inverting, const Libconst::TLib& lib);
// One pass: components with one output and no sink (types in exempt kept) and
// input port lines without sink are removed; count is raised per line.
void Delete_NoOut_Except(Tnetmain& net, const std::set<int32_t>& exempt, int32_t& count);
// Removes the sink entry ref of line; true when the line lost its last sink
// and was removed with the back-references of its inputs.
bool Delete_output(Tnetmain& net, int32_t line, int32_t ref);

}  // namespace Reduce
