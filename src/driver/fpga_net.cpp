#include "driver/fpga_net.h"

#include <cerrno>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/getsig.h"
#include "common/exceptions.h"
#include "common/outerror.h"
#include "common/outfiles.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "netlist/caeconst.h"
#include "netlist/newnet.h"
#include "output/verilog.h"
#include "output/verilog_kpe_fast.h"

namespace Fpga_net {

namespace {

// The netlist's time unit is the SDF's (TIMESCALE 1 ps): Icarus applies an
// annotated delay in the unit of the module it lands on, so without it the
// delays would follow whatever unit the testbench sets.
constexpr const char* timescale_line = "`timescale 1ps/1ps";

// The settings both writers take, in the order they are made.
void set_writer(Verilog::TWriter_globals& w, Caeconst::Tnetmain* net, const std::string& name) {
    w.vl_prog = false;
    w.Lib = Libconst::ZEDE_KPE;
    w.Net = net;
    w._use_bus = true;
    w.project_nr = name.size() >= 2 ? name.substr(name.size() - 2) : name;
    w.KPE_gen = true;
    w.KPE_internal_gen = false;
    w.modul_nr = 0;
    w.Outname = name + ".v";
}

void set_disable_output(bool disable) {
    Verilog::state.disable_output = disable;
    Verilog_kpe_fast::state.disable_output = disable;
}

}  // namespace

TFPGA_net::TFPGA_net(Fpga_generic::PTFPGA_generic nl_) : nl(nl_) {
    Lib_fpga::state.nl_global = nl_;
}

void TFPGA_net::VLnet(const std::string& name) {
    Console::writeln();
    Console::writeln("Verilog Netlist Generation");
    Caeconst::Tnetmain* net = nl->Net;
    state.filename = name;
    Newnet::InitNameArrays();
    set_writer(Verilog_kpe_fast::state, net, name);
    set_writer(Verilog::state, net, name);

    const bool fast = Fpga_generic::options._fast_sim;
    std::ofstream& outfil = fast ? Verilog_kpe_fast::state.outfil : Verilog::state.outfil;
    const std::string& outname = fast ? Verilog_kpe_fast::state.Outname : Verilog::state.Outname;
    errno = 0;
    outfil.open(outname, std::ios::out | std::ios::trunc);
    if (!outfil) {
        Fpga_utils::state.zeile = 25;
        // Without its netlist the run has no result to end with.
        Outfiles::fail(outname, "create", errno);
    }
    Outfiles::created(outname);
    (fast ? Verilog_kpe_fast::state : Verilog::state).outfil_name = outname;
    try {
        Strings_::write_header(outfil, "EN", "FPGA Verilog netlist writer", "// ", Strings_::program_version,
                               "Verilog");
    } catch (const Exceptions::InOutError&) {
        Outfiles::fail(outname, "write", errno);
    }
    outfil << '\n' << timescale_line << "\n\n";

    Outerror::state.IoRes = Getsig::state.idfil.close();

    auto& st = Newnet::state;
    st.trans_name_procedure = [](std::string& s, size_t cap) { Strings_::x_name(s, cap); };
    Newnet::set_name(st.BiSigNames, 1, Newnet::name_end);
    Newnet::set_name(st.DelSigNames, 1, Newnet::name_end);
    Newnet::Delete_bibuf_sim_input(*net, fast ? Verilog_kpe_fast::Get_bibuf_output_name
                                              : Verilog::Get_bibuf_output_name);

    Console::writeln();
    Fpga_utils::print_elapsed("before generate_netlist Time (s):");

    auto generate = [fast] { fast ? Verilog_kpe_fast::Generate_Netlist() : Verilog::Generate_Netlist(); };
    set_disable_output(true);
    generate();
    Console::writeln();
    Console::write(std::string(24, ' ') + Verilog::state.Outname + "\r");
    Console::flush();
    set_disable_output(false);
    generate();
    Console::writeln();
    // the sink erased the file after a failed write, also of its last buffer:
    // the run has no netlist
    Verilog::close_sink(fast ? static_cast<Verilog::TWriter_globals&>(Verilog_kpe_fast::state) : Verilog::state);
    if (Verilog::sink_stopped()) Outfiles::fail(outname, "write", Verilog::sink_error());

    nl->Write_CRF();

    Outerror::state.IoRes = Getsig::state.idhelp.erase();
    Outfiles::finished(outname);

    Console::writeln();
    Fpga_utils::print_elapsed("Time (s):");
}

}  // namespace Fpga_net
