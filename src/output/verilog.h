// The structural Verilog netlist of the placed and routed design, one
// instance per used fabric primitive with its configuration as a parameter.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>

#include "netlist/_libconst.h"
#include "netlist/caeconst.h"

namespace Verilog {

// Settings of one writing; the netlist output step sets them before each run.
// Each writer unit holds its own.
struct TWriter_globals {
    bool vl_prog = false;
    Libconst::Libs Lib = Libconst::ZEDE_KPE;
    Caeconst::Tnetmain* Net = nullptr;
    bool _use_bus = false;
    std::string project_nr;
    bool KPE_gen = false;
    bool KPE_internal_gen = false;
    uint8_t modul_nr = 0;
    std::string Outname;
    bool disable_output = false;  // a pass that only collects names
    std::ofstream outfil;
};

using State = TWriter_globals;
inline State state;
inline void reset() { state = State{}; }

// Writes the netlist into outfil (nothing while disable_output is set).
void Generate_Netlist();

// Enters the name of the bidirectional port whose pad output ref refers to.
void Get_bibuf_output_name(int32_t ref);

// The same for the netlist store net; shared by both writers.
void enter_bibuf_name(const Caeconst::Tnetmain* net, int32_t ref);

}  // namespace Verilog
