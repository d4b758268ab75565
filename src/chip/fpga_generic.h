// The chip model: joins the loaded netlist to the device. Only its creation
// exists so far; the element records, chip size and tables come with it later.
#pragma once
#include <cstdint>
#include <string>

#include "chip/fpga_generic_options.h"
#include "chip/fpga_generic_ptr.h"
#include "driver/get_opt.h"
#include "netlist/_lib_fpga.h"
#include "netlist/caeconst.h"

namespace Fpga_generic {

class TFPGA_generic {
public:
    // Create: over the netlist store, with the pointer to the driver's variable
    // that will hold the model.
    TFPGA_generic(Caeconst::Tnetmain* Net, PTFPGA_generic nl);

    PTFPGA_generic nl;
    Caeconst::Tnetmain* Net = nullptr;
    Lib_fpga::T_box param_box;  // the place box of the command line
};

// Unit state shared by the phases through the chip-model unit.
struct State {
    std::string input_file_path, input_file_name, input_file_ext;
    std::string output_file_path, output_file_name, output_file_ext;
    Lib_fpga::T_box place_box;  // from option place_Box
    Lib_fpga::T_STA_inp_arr skew_arr = Lib_fpga::T_STA_inp_arr(1);
    Lib_fpga::T_STA_inp_arr longest_path_arr_clk = Lib_fpga::T_STA_inp_arr(1);
    Lib_fpga::T_STA_inp_arr longest_path_arr_IO = Lib_fpga::T_STA_inp_arr(1);
    Get_opt::TOptResult c;  // last result of the option parser
    int32_t opt_index = 0;  // options consumed so far
};
inline State state;
inline void reset() { state = State{}; }

}  // namespace Fpga_generic
