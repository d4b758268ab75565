// Loading and closing of the run: file names, the working name file and the
// netlist load.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "netlist/caeconst.h"

namespace Fpga_main {

struct State {
    Caeconst::TPnetmain Net;  // the netlist store, set by the load
};
inline State state;
inline void reset() { state = State{}; }

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
// The .net file of the run.
using NetFile = std::unique_ptr<std::FILE, FileCloser>;

// Splits input and output names into the file-name globals; an empty output
// takes the input's path and name. Stops when a name is still empty.
bool FPGA_init(const std::string& input, const std::string& output);

// Creates the working name file (.idh) from the .id file, opens the .net
// file on f and loads the netlist. A file that cannot be opened or a netlist
// that cannot be loaded is reported and stops the run (exit code 100).
void Kern_init(NetFile& f);

// Closes the .net file.
void Kern_done(NetFile& f);

// End of the run: clears the pending I/O result.
void FPGA_done();

// The netlist load: opens the working name file and reads the open .net file
// (named net_name in reports; id_name names the name records in reports)
// into the store. True on success.
bool load_netlist(std::FILE* net_file, const std::string& net_name, const std::string& idh_name,
                  const std::string& id_name = {});

// Progress text of the netlist store on or off.
void set_quiet(bool quiet);

}  // namespace Fpga_main
