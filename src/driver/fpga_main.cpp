#include "driver/fpga_main.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/outerror.h"
#include "common/getsig.h"
#include "common/outfiles.h"
#include "netlist/_lib_generic.h"
#include "netlist/caeconst.h"
#include "netlist/newnet.h"

namespace Fpga_main {

namespace {

struct NameParts {
    std::string path, name, ext;
};

NameParts split_name(const std::string& s) {
    NameParts r;
    const auto slash = s.rfind('/');
    r.path = slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
    r.name = slash == std::string::npos ? s : s.substr(slash + 1);
    if (const auto dot = r.name.rfind('.'); dot != std::string::npos) {
        r.ext = r.name.substr(dot);
        r.name.resize(dot);
    }
    return r;
}

// Without its names and connections there is no design to go on with: a
// file of the load that cannot be used stops the run with its name and the
// reason (exit code 100, as a missing internal file does).
[[noreturn]] void load_stop(const std::string& name, const std::string& action, const std::string& reason) {
    Console::writeln("FATAL ERROR: Cannot " + action + " " + name + ": " + reason);
    Caeconst::halt_procedure(100);
}

// Opens a file; a failure is reported as a numbered message and stops the run.
NetFile open_checked(const std::string& name, const char* mode) {
    std::error_code ec;
    if (mode[0] == 'r' && std::filesystem::exists(name, ec))
        if (const std::string why = Outfiles::input_problem(name); !why.empty()) load_stop(name, "read", why);
    errno = 0;
    NetFile f(std::fopen(name.c_str(), mode));
    const int err = errno;
    const uint16_t code = f ? 0 : Outerror::io_code_from_errno(err);
    Outerror::IoResFileError(code, Outerror::level_fatal, 0, name);
    if (!f) load_stop(name, mode[0] == 'r' ? "open" : "create", std::strerror(err));
    if (mode[0] == 'w') Outfiles::created(name);
    return f;
}

// Copies the name records of the .id file into the working name file.
bool copy_records(std::FILE* from, std::FILE* to, const std::string& to_name) {
    char buf[85 * 64];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, from)) > 0) {
        if (std::fwrite(buf, 1, n, to) != n) {
            Outerror::IoResFileError(Outerror::io_write_error, Outerror::level_fatal, 0, to_name);
            return false;
        }
    }
    if (std::ferror(from)) {
        Outerror::IoResFileError(Outerror::io_read_error, Outerror::level_fatal, 0, to_name);
        return false;
    }
    return true;
}

}  // namespace

bool FPGA_init(const std::string& input, const std::string& output) {
    set_quiet(true);
    Fpga_utils::state.device = Fpga_utils::_screen;
    auto& g = Fpga_generic::state;
    const NameParts in = split_name(input), out = split_name(output);
    g.input_file_path = in.path;
    g.input_file_name = in.name;
    g.input_file_ext = in.ext;
    g.output_file_path = out.path;
    g.output_file_name = out.name;
    g.output_file_ext = out.ext;
    if (g.output_file_name.empty()) {
        g.output_file_path = g.input_file_path;
        g.output_file_name = g.input_file_name;
    }
    if (g.input_file_name.empty() || g.output_file_name.empty()) {
        Console::writeln("FATAL ERROR: In- and Output parameters incomplete");
        Caeconst::halt_procedure(100);
    }
    return true;
}

void Kern_init(NetFile& f) {
    const auto& g = Fpga_generic::state;
    if (Fpga_generic::options._debug)
        Console::writeln("Compile Time: " +
                         Fpga_utils::get_compile_date_and_time(Fpga_utils::program_file()));
    const std::string id_name = g.input_file_path + g.input_file_name + ".id";
    const std::string idh_name = g.output_file_path + g.output_file_name + ".idh";
    const std::string net_name = g.input_file_path + g.input_file_name + ".net";
    {
        // Without its names and connections there is no design to go on with.
        NetFile id = open_checked(id_name, "rb");
        NetFile idh = open_checked(idh_name, "wb");
        errno = 0;
        if (!copy_records(id.get(), idh.get(), idh_name)) load_stop(idh_name, "write", std::strerror(errno));
        if (std::fclose(idh.release()) != 0) {
            Outerror::IoResFileError(Outerror::io_write_error, Outerror::level_fatal, 0, idh_name);
            load_stop(idh_name, "write", std::strerror(errno));
        }
    }
    f = open_checked(net_name, "rb");
    set_quiet(false);
    Console::writeln("Read " + net_name);
    if (load_netlist(f.get(), net_name, idh_name, id_name)) {
        f.reset();
        set_quiet(false);
        // Ports the netlist writers cannot declare, or pads on no port, would
        // end in a netlist no simulator reads, or in a stop deep in placement.
        if (!Newnet::Check_ports(*state.Net, Getsig::state.idhelp, id_name, net_name, Lib_generic::l_generic))
            Caeconst::halt_procedure(10);
    } else {
        Outerror::Write_ERROR(13, Outerror::level_fatal, 0, "S", net_name);
        Caeconst::halt_procedure(100);
    }
}

void Kern_done(NetFile& f) {
    f.reset();
    Getsig::state.idhelp.close();
    Outerror::state.IoRes = 0;
}

void FPGA_done() { Outerror::Close_Errmsg(); }

bool load_netlist(std::FILE* net_file, const std::string& net_name, const std::string& idh_name,
                  const std::string& id_name) {
    uint16_t res = Getsig::state.idhelp.reset(idh_name);
    Outerror::IoResFileError(res, Outerror::level_fatal, 0, idh_name);
    if (res != 0) return false;
    return Newnet::GetNewNet(state.Net, net_file, net_name, Getsig::state.idhelp, Lib_generic::l_generic,
                             id_name.empty() ? idh_name : id_name);
}

void set_quiet(bool quiet) { Newnet::state.quiet = quiet; }

}  // namespace Fpga_main
