/*
 * Appends the cleaned name of a bidirectional port to the shared name list, taking the netlist
 * from the writer's state or from the caller. The end marker is overwritten by the new name and
 * set again behind it, so the list stays closed after each entry.
 */
#include "output/verilog.h"

#include "common/fpga_utils.h"
#include "common/getsig.h"
#include "netlist/newnet.h"

namespace Verilog {

void Get_bibuf_output_name(int32_t ref) { enter_bibuf_name(state.Net, ref); }

void enter_bibuf_name(const Caeconst::Tnetmain* net, int32_t ref) {
    if (net == nullptr) return;
    const Caeconst::Tnetline* P = net->netline(Fpga_utils::line(ref));
    if (P == nullptr) return;
    const int32_t n = (*P)[0];
    // The name reference stands two elements behind the length in element 0, so short lines are
    // left out.
    if (n < 0 || static_cast<size_t>(n) + 2 >= P->size()) return;
    Caeconst::IDkomp rec;
    if (Getsig::state.idhelp.read(((*P)[static_cast<size_t>(n) + 2] & 0xFFFF) - 1, rec) != 0) rec.name.clear();
    std::string name = rec.name;
    if (const size_t cut = name.find("#_I"); cut != std::string::npos) name.resize(cut);
    // "Xdata#_I3" has become "Xdata" and now loses its first character, leaving "data"; an empty
    // name must skip substr(1), which would throw.
    name = name.empty() ? std::string() : name.substr(1);
    auto& st = Newnet::state;
    st.trans_name_procedure(name, Caeconst::IDkomp_name_max);
    Newnet::set_name(st.BiSigNames, st.BiName_index, name);
    st.BiName_index += 1;
    Newnet::set_name(st.BiSigNames, st.BiName_index, Newnet::name_end);
}

}  // namespace Verilog
