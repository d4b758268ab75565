#include "driver/fpga_kvf.h"

#include <string>

#include "chip/fpga_generic.h"
#include "chip/read_kvf.h"
#include "common/console.h"
#include "netlist/caeconst.h"

namespace Fpga_kvf {

TFPGA_kvf::TFPGA_kvf(Fpga_generic::PTFPGA_generic nl_) : nl(nl_) {}

void TFPGA_kvf::read_kvf_file(const std::string& name, bool must_exist) {
    Read_kvf::read_constraints_file(name, must_exist);
    auto& kvf = Read_kvf::state;
    Fpga_generic::TFPGA_generic& model = *nl;
    const int64_t m = static_cast<int64_t>(model.KPE_array.size()) - 1;
    const int64_t k = static_cast<int64_t>(kvf.KPE_array_kvf.size()) - 1;
    bool missing = false;
    for (int64_t i = 1; i <= k; ++i) {
        const Read_kvf::Tkvf_place& p = kvf.KPE_array_kvf[static_cast<size_t>(i)];
        if (i > m) {
            Console::writeln("FATAL ERROR netindex " + std::to_string(i) + " does not exist!");
            missing = true;
        } else if (p.place_pos.x != 0) {
            Lib_fpga::TKPE_Elem& e = model.KPE_array[static_cast<size_t>(i)];
            e.place_pos = p.place_pos;
            e.place_attrib = p.place_attrib;
        }
    }
    if (missing) Caeconst::halt_procedure(10);
    model.kvf_record = kvf.kvf_record;
    kvf.KPE_array_kvf = {};
}

}  // namespace Fpga_kvf
