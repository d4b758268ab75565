#include "support/function_check.h"

#include <algorithm>
#include <filesystem>

#include "support/run_tarnu.h"
#include "support/yosys_flow.h"

namespace TestSupport {

namespace fs = std::filesystem;

namespace {

const char* form_name(NetlistForm f) { return f == NetlistForm::Fast ? "fast" : "normal"; }

bool names_library(const std::vector<std::string>& options) {
    return std::find(options.begin(), options.end(), "-lib") != options.end();
}

}  // namespace

std::vector<std::string> simlib_files() {
    std::vector<std::string> files;
    const fs::path lib = fs::path(source_dir()) / "simlib";
    if (fs::is_directory(lib))
        for (const auto& f : fs::directory_iterator(lib))
            if (f.path().extension() == ".v") files.push_back(f.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

bool FunctionResult::equal() const {
    if (tool_missing || !failure.empty() || forms.empty()) return false;
    for (const FormResult& f : forms)
        if (f.exit_code != 0 || !f.simulated || !f.diffs.empty()) return false;
    return true;
}

std::string FunctionResult::report() const {
    if (tool_missing) return "tools missing: " + failure;
    if (!failure.empty()) return failure;
    std::string r;
    for (const FormResult& f : forms) {
        const std::string head = std::string(form_name(f.form)) + " form: ";
        if (f.exit_code != 0) {
            const std::string& o = f.output;
            r += head + "tarnu exit " + std::to_string(f.exit_code) + "\n" +
                 (o.size() > 2000 ? "..." + o.substr(o.size() - 2000) : o) + "\n";
        } else if (!f.simulated) {
            r += head + "simulation failed\n" + f.sim_log.substr(0, 3000) + "\n";
        } else if (!f.diffs.empty()) {
            r += head + "differs from the RTL (" + f.netlist + ")\n";
            for (const std::string& d : f.diffs) r += "  " + d + "\n";
        }
    }
    return r;
}

std::string synthesise(const FunctionCase& c, const std::string& work_dir, std::string& error, bool& tool_missing) {
    const std::string dir = work_dir + "/yosys";
    const std::string done =
        dir + "/" + c.top + (c.flow == SynthFlow::Xilinx ? "_xilinx.v" : "_generic.v");
    if (fs::exists(done)) return done;
    fs::create_directories(dir);
    const FlowResult flow =
        c.flow == SynthFlow::Xilinx ? xilinx_flow(c.rtl, c.top, dir) : generic_flow(c.rtl, c.top, dir);
    tool_missing = flow.tool_missing;
    if (!flow.ok) {
        error = "synthesis of " + c.top + " failed:\n" + flow.log.substr(flow.log.size() > 3000 ? flow.log.size() - 3000 : 0);
        return "";
    }
    return flow.netlist;
}

FunctionResult check_function(const FunctionCase& c, const std::string& work_dir) {
    FunctionResult res;
    if (yosys_program().empty() || find_program("iverilog").empty()) {
        res.tool_missing = true;
        res.failure = "yosys or iverilog not installed";
        return res;
    }
    std::string error;
    const std::string netlist = synthesise(c, work_dir, error, res.tool_missing);
    if (netlist.empty()) {
        res.failure = error;
        return res;
    }
    ModulePorts ports;
    if (!read_module_ports(c.rtl, c.top, ports, error)) {
        res.failure = "ports of " + c.top + ": " + error;
        return res;
    }
    StimulusOptions opt;
    opt.cycles = c.cycles;
    opt.phases = c.phases;
    opt.reset_pulses = c.reset_pulses;
    opt.seed = c.seed ? c.seed : name_seed(c.top);
    opt.reset = c.reset;
    const Stimulus stim = make_stimulus(ports, opt);
    const std::string rtl_dir = work_dir + "/rtl";
    fs::create_directories(rtl_dir);
    const SimResult ref = simulate({c.rtl}, ports, stim, rtl_dir);
    if (!ref.ok) {
        res.tool_missing = ref.tool_missing;
        res.failure = "simulation of the RTL of " + c.top + " failed:\n" + ref.log.substr(0, 3000);
        return res;
    }
    const std::vector<std::string> lib = simlib_files();
    for (NetlistForm form : c.forms) {
        FormResult f;
        f.form = form;
        const std::string dir = work_dir + "/" + form_name(form);
        fs::create_directories(dir);
        std::vector<std::string> args = {"-i", fs::relative(netlist, dir).string(), "-o", c.top};
        if (c.flow == SynthFlow::Xilinx && !names_library(c.options)) {
            args.push_back("-lib");
            args.push_back("auto");
        }
        args.insert(args.end(), c.options.begin(), c.options.end());
        if (form == NetlistForm::Normal) args.push_back("-fs");
        RunResult run = run_program(tarnu_binary(), args, dir, 900);
        check_run_outputs(run, args, dir);
        f.exit_code = run.exit_code;
        f.output = run.output;
        f.netlist = dir + "/" + c.top + "_00.v";
        if (f.exit_code == 0) {
            std::vector<std::string> sources = {f.netlist};
            sources.insert(sources.end(), lib.begin(), lib.end());
            fs::create_directories(dir + "/sim");
            const SimResult got = simulate(sources, ports, stim, dir + "/sim");
            f.simulated = got.ok;
            f.sim_log = got.log;
            if (got.ok) f.diffs = compare_responses(ref.response, got.response, 8);
        }
        res.forms.push_back(std::move(f));
    }
    return res;
}

}  // namespace TestSupport
