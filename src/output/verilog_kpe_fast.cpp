#include "output/verilog_kpe_fast.h"

#include "output/verilog.h"

namespace Verilog_kpe_fast {

void Generate_Netlist() {}

void Get_bibuf_output_name(int32_t ref) { Verilog::enter_bibuf_name(state.Net, ref); }

}  // namespace Verilog_kpe_fast
