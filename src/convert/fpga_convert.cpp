#include "convert/fpga_convert.h"

#include "common/console.h"

namespace Fpga_convert {

void x_convert(const std::string& /*input*/, const std::string& /*output*/,
               const std::string& /*libname*/, bool /*debug*/, bool /*verbose*/, int32_t& error) {
    // The import is not built yet; say so instead of running on without a netlist.
    Console::writeln("FATAL ERROR: Verilog netlist import is not available yet");
    error = 1;
}

}  // namespace Fpga_convert
