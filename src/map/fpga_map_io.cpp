// IO buffers: generic IO cells become mapped IO-buffer lines.
#include "chip/fpga_generic.h"
#include "map/fpga_map.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/_lib_generic.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace Fpga_map {

// Walks the component lines and turns generic cells whose name-table entry has the IO flag into IO
// buffers, rewriting the type word in place. The buffer kind is summed from the entry's flag bits,
// and a tristate cell has its enable input inverted on the way. Empty lines, other type forms and
// cells without the flag stay untouched.
void TFPGA_map::map_io() {
    Caeconst::Tnetmain& net = *nl->Net;
    const int32_t end = Newnet::component_end();
    Libconst::TNameTabEntry entry;
    for (int32_t e = 1; e < end; ++e) {
        Caeconst::Tnetline* S = net.netline(e);
        if (S == nullptr) continue;
        // A reference into the netline, so the assignment at the end of the loop changes the line
        // itself; the table row must be read from it before that.
        int32_t& w = (*S)[static_cast<size_t>((*S)[0]) + 2];
        if (Lib_fpga::type_form(w) != Lib_fpga::TypeForm::generic) continue;
        Reduce::GetnameTabEntry(Lib_fpga::generic_row(w), 0, entry, Lib_generic::l_generic);
        if ((entry.Op & 0x40) == 0) continue;
        int32_t kind = 0;
        if (entry.Op & 0x4000) kind += Lib_fpga::io_lvds;
        if (entry.Op & 0x100) kind += Lib_fpga::io_input;
        if (entry.Op & 0x200) kind += Lib_fpga::io_output;
        if (entry.Op & 0x400) kind += Lib_fpga::io_tristate;
        if (entry.Op & 0x400) {
            // the fabric's enable is active high; an open pin stays open
            for (int32_t g = 1; g <= entry.Inp && g <= (*S)[0]; ++g) {
                // Changes the polarity in place, so repeating it on the same pin would undo it.
                int32_t& r = (*S)[static_cast<size_t>(g)];
                if (entry.P[static_cast<size_t>(g)] == "CKB" && r != 0)
                    r = static_cast<int32_t>(static_cast<uint32_t>(r) ^ 0x80000000u);
            }
        }
        w = Lib_fpga::io_buffer_word(w, kind);
        nl->KPE_array[static_cast<size_t>(e)].special_comp = Lib_fpga::sc_io_buffer;
    }
}

}  // namespace Fpga_map
