/*
 * Checks that a netlist made from an RTL module answers like the RTL. check_function synthesises
 * the module, simulates the RTL once as the reference, then simulates the netlist of each
 * requested form with the same ports and stimulus and compares the responses. A failure up to the
 * reference stage fills FunctionResult::failure and ends the check, while a failure of one form
 * stays in its FormResult and the next form still runs. The files that the fast and normal runs
 * left in their folders are compared last, so those folders must stay untouched until then.
 */
#include "support/function_check.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "support/build_cache.h"
#include "support/run_tarnu.h"

namespace TestSupport {

namespace fs = std::filesystem;

namespace {

// The folder must exist already, since opening an ofstream creates no directories. Both synthesis
// and the RTL simulation call this for their own folder.
void write_files(const FunctionCase& c, const std::string& dir) {
    for (const auto& [name, text] : c.files) std::ofstream(dir + "/" + name, std::ios::binary) << text;
}

// Lets run_form keep a case's own library choice instead of adding a second -lib.
bool names_library(const std::vector<std::string>& options) {
    return std::find(options.begin(), options.end(), "-lib") != options.end();
}

// Takes a fraction of one: 0.875 gives "87.5%".
std::string percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", share * 100);
    return text;
}

// A cut text is n + 3 characters long because of the leading dots; a text of n characters or fewer
// comes back whole.
std::string tail(const std::string& s, std::size_t n) { return s.size() > n ? "..." + s.substr(s.size() - n) : s; }

// A final '\n' yields no extra empty line: "a\nb\n" and "a\nb" both give two lines.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The RTL's response to stim, from the cache or simulated in dir and kept:
// keyed by everything the response depends on (the sources and the files they
// read, the vendor cell models, the testbench, the stimulus, Icarus's version).
SimResult reference_response(const FunctionCase& c, const ModulePorts& ports, const Stimulus& stim,
                             const std::string& dir) {
    std::vector<std::string> sources = {c.rtl};
    if (c.flow == SynthFlow::Vendor) {
        const std::vector<std::string> models = xilinx_cell_models(dir);
        sources.insert(sources.end(), models.begin(), models.end());
    }
    // Changing this leading text changes the key of every case, so responses kept under the old
    // one are no longer found.
    CacheKey k;
    k.add("rtl-response 2")
        .add(tool_identity(find_program("iverilog")))
        .add(tool_identity(find_program("vvp")))
        .add(c.top)
        .add(cycle_testbench(ports, stim))
        .add(format_stimulus(stim));
    // The text of a source is added, not its path: an edited source gets a new key, a moved one
    // keeps its key.
    for (const std::string& s : sources) k.add(read_text_file(s));
    for (const auto& [name, text] : c.files) k.add(name).add(text);
    const std::string key = k.hex();
    const fs::path cached = fs::path(cache_root()) / ("rtl_" + key);
    // Lives until the function returns, so lookup, simulation and store all happen under one lock.
    // Giving it up between a miss and the store would let two runs simulate the same key.
    const CacheLock lock("rtl_" + key);
    SimResult kept;
    if (read_kept_response(cached.string(), stim, kept.response)) {
        kept.ok = true;
        return kept;
    }
    // Reached only on a miss; after a hit, dir holds none of the case's files.
    write_files(c, dir);
    SimResult r = simulate(sources, ports, stim, dir);
    // A failed simulation is not kept, so the next run tries again instead of finding the failure
    // in the cache.
    if (r.ok) keep_response(cached.string(), r.response);
    return r;
}

// Runs tarnu inside dir. The arguments are built in a fixed order: input and output, the default
// library where one applies, the case's options, then -fs, which alone sets the normal form apart
// from the fast one.
RunResult run_form(const FunctionCase& c, const std::string& netlist, NetlistForm form, const std::string& dir) {
    fs::create_directories(dir);
    // a relative input name, so that every run prints the same call into the headers
    std::vector<std::string> args = {"-i", fs::relative(netlist, dir).string(), "-o", c.top};
    if (c.flow != SynthFlow::Generic && !names_library(c.options)) {
        args.push_back("-lib");
        args.push_back("auto");
    }
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (form == NetlistForm::Normal) args.push_back("-fs");
    RunResult run = run_program(tarnu_binary(), args, dir, 900);
    // Files that fail this check show up as the exit code output_check_failed, which
    // check_function tells apart from other non-zero codes.
    check_run_outputs(run, args, dir);
    return run;
}

// Ports with their declared ranges, as a set (the order of declaration may differ).
std::set<std::tuple<std::string, int, int, int>> port_set(const ModulePorts& m) {
    std::set<std::tuple<std::string, int, int, int>> s;
    // Both bounds count, so [7:0] and [0:7] are different entries although their widths agree.
    for (const Port& p : m.ports) s.insert({p.name, static_cast<int>(p.dir), p.left, p.right});
    return s;
}

// A negative left bound stands for a port without a range. An output q with bounds 7 and 0 prints
// as "output [7:0]q", an input clk with left -1 as "input clk".
std::string port_text(const std::tuple<std::string, int, int, int>& p) {
    const auto& [name, dir, left, right] = p;
    const char* d = dir == static_cast<int>(PortDir::Input) ? "input " : dir == static_cast<int>(PortDir::Output) ? "output " : "inout ";
    return std::string(d) + (left >= 0 ? "[" + std::to_string(left) + ":" + std::to_string(right) + "]" : "") + name;
}

// Appends to f.problems and reads f.netlist, f.form and f.sim_log, so it has to run after the
// simulation has filled them.
void check_netlist(const FunctionCase& c, const ModulePorts& rtl, FormResult& f) {
    ModulePorts net;
    std::string error;
    if (!read_module_ports(f.netlist, c.top, net, error)) {
        f.problems.push_back("ports of the netlist: " + error);
    } else if (port_set(net) != port_set(rtl)) {
        // Looks both ways, so a port whose range changed is named twice: "RTL input [3:0]a;
        // netlist input [0:3]a;".
        const auto want = port_set(rtl), got = port_set(net);
        std::string d = "the netlist's ports differ from the RTL's:";
        for (const auto& p : want)
            if (!got.count(p)) d += " RTL " + port_text(p) + ";";
        for (const auto& p : got)
            if (!want.count(p)) d += " netlist " + port_text(p) + ";";
        f.problems.push_back(d);
    }
    // -Wall: the warnings that point at a wrong netlist (the fast form's part
    // instances leave the inputs of unused pins dangling, which -Wall names)
    for (const std::string& line : split_lines(f.form == NetlistForm::Normal ? f.sim_log : std::string())) {
        const std::size_t at = line.find("warning:");
        if (at == std::string::npos) continue;
        // Only the text from "warning:" on is searched. The path before it could contain a word
        // such as "port" and make a harmless warning match.
        const std::string text = line.substr(at);
        for (const char* w : {"port", "Port", "parameter", "Parameter", "width"})
            if (text.find(w) != std::string::npos) {
                f.problems.push_back("Icarus: " + line);
                // One matching word is enough; going on would report the same line again for
                // "port" and "width".
                break;
            }
    }
    // Recognises the fast form by its text layout. The leading '\n' ties each pattern to the start
    // of a line, and the second needs exactly 11 spaces before "_a", so a change of indentation in
    // the written netlist has to be followed here.
    if (f.form == NetlistForm::Fast) {
        const std::string text = read_text_file(f.netlist);
        if (text.find("\nKPE_OUT12 ") != std::string::npos) f.problems.push_back("a whole logic cell in the fast form");
        if (text.find("\n" + std::string(11, ' ') + "_a") == std::string::npos)
            f.problems.push_back("no part instance in the fast form");
    }
}

// What a run wrote in dir (date lines aside), without the simulation's folder
// and, with the program call, without its "Program Call:" lines.
std::map<std::string, std::string> written(const std::string& dir, bool without_call) {
    auto files = run_outputs(dir);
    // rfind with position 0 tests for a prefix only. erase returns the following iterator, which
    // keeps the loop valid while entries go.
    for (auto it = files.begin(); it != files.end();)
        it = it->first.rfind("sim/", 0) == 0 ? files.erase(it) : std::next(it);
    if (without_call)
        for (auto& [name, text] : files) {
            std::string kept;
            for (const std::string& line : split_lines(text))
                if (line.find("Program Call:") == std::string::npos) kept += line + "\n";
            // text refers to the map's own entry, so this replaces it in place. Each kept line
            // gets a '\n', including a last line that had none.
            text = kept;
        }
    return files;
}

// Names of the files that a and b hold differently or only one of them holds.
std::vector<std::string> differing_files(const std::map<std::string, std::string>& a,
                                         const std::map<std::string, std::string>& b) {
    // The first loop finds changed files and those only in a, the second those only in b, so no
    // name appears twice. With a = {x:1, y:2} and b = {y:3, z:4} the result is x, y, z.
    std::vector<std::string> d;
    for (const auto& [name, text] : a) {
        const auto it = b.find(name);
        if (it == b.end() || it->second != text) d.push_back(name);
    }
    for (const auto& [name, text] : b)
        if (!a.count(name)) d.push_back(name);
    return d;
}

// Repeats the run in a sibling folder of dir. The relative input path is then the same, which lets
// the program call lines take part in the comparison.
void check_repeat(const FunctionCase& c, const std::string& netlist, const std::string& dir,
                  const std::string& again, FormResult& f) {
    const RunResult run = run_form(c, netlist, f.form, again);
    if (run.exit_code != 0) {
        // A failed second run is reported once; comparing its incomplete files would only add
        // follow-on messages.
        f.problems.push_back("the second run ended with exit code " + std::to_string(run.exit_code));
        return;
    }
    for (const std::string& name : differing_files(written(dir, false), written(again, false)))
        f.problems.push_back("the second run wrote another " + name);
}

}  // namespace

// Also names the form's folder under work_dir, so the names must stay distinct or two forms would
// write into the same place.
const char* form_name(NetlistForm f) {
    return f == NetlistForm::Fast ? "fast" : f == NetlistForm::Normal ? "normal" : "synthesised";
}

const char* outcome_name(Outcome o) {
    switch (o) {
        case Outcome::Equal: return "equal";
        case Outcome::Stopped: return "stopped";
        case Outcome::SimFailed: return "simulation failed";
        case Outcome::Differs: return "differs";
        case Outcome::Problem: return "netlist problem";
    }
    return "?";
}

// The first failing stage decides. A run stopped by its output check can still carry diffs and
// problems, yet counts as Stopped; report() prints those details as well.
Outcome FormResult::outcome() const {
    if (exit_code != 0) return Outcome::Stopped;
    if (!simulated) return Outcome::SimFailed;
    if (!diffs.empty()) return Outcome::Differs;
    if (!problems.empty()) return Outcome::Problem;
    return Outcome::Equal;
}

std::vector<std::string> simlib_files() {
    std::vector<std::string> files;
    const fs::path lib = fs::path(source_dir()) / "simlib";
    if (fs::is_directory(lib))
        for (const auto& f : fs::directory_iterator(lib))
            if (f.path().extension() == ".v") files.push_back(f.path().string());
    // A directory iterator gives no fixed order; sorting hands the files to the simulator in the
    // same order each time. Without a simlib folder the list is empty.
    std::sort(files.begin(), files.end());
    return files;
}

bool FunctionResult::equal() const {
    // An empty list of forms is not equal, so a check that compared nothing cannot pass.
    if (tool_missing || !failure.empty() || forms.empty() || !forms_disagree.empty()) return false;
    for (const FormResult& f : forms)
        if (f.outcome() != Outcome::Equal) return false;
    return true;
}

// Empty for an Equal form. Of a stopped run's output the end is shown, of a failed simulation's
// log the beginning.
std::string FormResult::report() const {
    const std::string head = std::string(form_name(form)) + " form: ";
    std::string r;
    switch (outcome()) {
        case Outcome::Equal: break;
        case Outcome::Stopped:
            r += head + "tarnu exit " + std::to_string(exit_code) + "\n" + tail(output, 2000) + "\n";
            if (simulated && !diffs.empty())
                r += head + "its netlist also differs from the RTL in " + std::to_string(differing) + " of " +
                     std::to_string(samples) + " samples\n";
            for (const std::string& d : diffs) r += "  " + d + "\n";
            if (simulated && diffs.empty()) r += head + "its netlist simulates like the RTL\n";
            break;
        case Outcome::SimFailed: r += head + "simulation failed\n" + sim_log.substr(0, 3000) + "\n"; break;
        case Outcome::Differs:
            r += head + "differs from the RTL in " + std::to_string(differing) + " of " + std::to_string(samples) +
                 " samples (" + netlist + ")\n";
            for (const std::string& d : diffs) r += "  " + d + "\n";
            break;
        case Outcome::Problem: break;
    }
    // Problems are added whatever the outcome, so they also appear beside differences or a stop.
    // For Outcome::Problem this is the only text.
    for (const std::string& p : problems) r += head + p + "\n";
    return r;
}

// An early failure hides the forms. The text is empty whenever equal() holds.
std::string FunctionResult::report() const {
    if (tool_missing) return "tools missing: " + failure;
    if (!failure.empty()) return failure;
    std::string r;
    for (const FormResult& f : forms) r += f.report();
    for (const std::string& name : forms_disagree) r += "the fast and normal runs wrote different " + name + "\n";
    return r;
}

// An empty return value is the sign of failure, and only then is error set; tool_missing is
// assigned either way. The case's files are written first because the flow works in that folder.
std::string synthesise(const FunctionCase& c, const std::string& work_dir, std::string& error, bool& tool_missing) {
    const std::string dir = work_dir + "/yosys";
    fs::create_directories(dir);
    write_files(c, dir);
    const FlowResult flow = c.flow == SynthFlow::Generic ? generic_flow(c.rtl, c.top, dir)
                                                         : xilinx_flow(c.rtl, c.top, dir, c.xilinx);
    tool_missing = flow.tool_missing;
    if (!flow.ok) {
        error = "synthesis of " + c.top + " failed:\n" + tail(flow.log, 3000);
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
    // A seed of 0 means none was given: it is then derived from the module's name, so a case keeps
    // its stimulus from run to run.
    opt.seed = c.seed ? c.seed : name_seed(c.top);
    opt.reset = c.reset;
    opt.fills = c.fills;
    opt.reset_pulse_every = c.reset_pulse_every;
    opt.corners = c.corners;
    const Stimulus stim = make_stimulus(ports, opt);
    const std::string rtl_dir = work_dir + "/rtl";
    fs::create_directories(rtl_dir);
    const SimResult ref = reference_response(c, ports, stim, rtl_dir);
    if (!ref.ok) {
        res.tool_missing = ref.tool_missing;
        res.failure = "simulation of the RTL of " + c.top + " failed:\n" + ref.log.substr(0, 3000);
        return res;
    }
    res.defined = definedness(ref.response, stim.setup_cycles);
    // A min_defined of 0 turns off both the check for x and the one for bits that never move.
    if (c.min_defined > 0) {
        std::string low;
        for (std::size_t k = 0; k < res.defined.share.size(); ++k)
            if (res.defined.share[k] < c.min_defined)
                low += " " + ref.response.outputs[k].name + " " + percent(res.defined.share[k]);
        if (!low.empty())
            res.failure = "the RTL of " + c.top + " answers x too often: outputs defined in " +
                          percent(res.defined.overall) + " of the samples after the set-up, below " +
                          percent(c.min_defined) + " in" + low + " (write before reading, reset first: fills)\n";
        std::vector<std::string> stuck;
        // The part of an entry before its first space is looked up in constant_bits, so a case can
        // allow bits that are meant to stay constant.
        for (const std::string& b : res.defined.stuck)
            if (std::find(c.constant_bits.begin(), c.constant_bits.end(), b.substr(0, b.find(' '))) ==
                c.constant_bits.end())
                stuck.push_back(b);
        if (!stuck.empty()) {
            res.failure += "output bits of " + c.top + " that the stimulus never moves:";
            for (std::size_t k = 0; k < stuck.size() && k < 16; ++k) res.failure += " " + stuck[k] + ";";
            res.failure += "\n";
        }
        if (!res.failure.empty()) return res;
    }
    const std::vector<std::string> lib = simlib_files();
    for (NetlistForm form : c.forms) {
        FormResult f;
        f.form = form;
        const std::string dir = work_dir + "/" + form_name(form);
        if (form == NetlistForm::Synthesised) {
            fs::create_directories(dir);
            // No tarnu run takes place here; without a zero exit code outcome() would report the
            // form as stopped. A difference in this form comes from before tarnu, since the
            // netlist simulated is its input.
            f.exit_code = 0;
            f.netlist = netlist;
            std::vector<std::string> sources = {netlist};
            const std::vector<std::string> models = xilinx_cell_models(dir);
            sources.insert(sources.end(), models.begin(), models.end());
            const SimResult got = simulate(sources, ports, stim, dir);
            f.simulated = got.ok;
            f.sim_log = got.log;
            if (got.ok) {
                f.diffs = compare_responses(ref.response, got.response, 8);
                f.differing = count_differences(ref.response, got.response);
                f.samples = ref.response.values.size();
            }
            res.forms.push_back(std::move(f));
            continue;
        }
        const RunResult run = run_form(c, netlist, form, dir);
        f.exit_code = run.exit_code;
        f.output = run.output;
        f.netlist = dir + "/" + c.top + "_00.v";
        // a run whose files fail their check still wrote its netlist: it is
        // simulated too, so that the stop does not hide the function
        if (f.exit_code == 0 || f.exit_code == output_check_failed) {
            std::vector<std::string> sources = {f.netlist};
            sources.insert(sources.end(), lib.begin(), lib.end());
            // written() drops names under "sim/", so what the simulation leaves here never counts
            // as a difference between runs.
            fs::create_directories(dir + "/sim");
            SimTiming untimed;
            // check_netlist searches the log for these warnings, so the flag and that check depend
            // on the same option.
            if (c.check_netlist) untimed.compile_flags = {"-Wall"};
            const SimResult got = simulate(sources, ports, stim, dir + "/sim", untimed);
            f.simulated = got.ok;
            f.sim_log = got.log;
            if (got.ok) {
                f.diffs = compare_responses(ref.response, got.response, 8);
                f.differing = count_differences(ref.response, got.response);
                f.samples = ref.response.values.size();
            }
            if (c.check_netlist) check_netlist(c, ports, f);
            if (c.check_repeat && form == NetlistForm::Normal) check_repeat(c, netlist, dir, dir + "_again", f);
        }
        res.forms.push_back(std::move(f));
    }
    // Only exit code 0 counts: a run that failed its output check was simulated above but is left
    // out of the comparison between forms.
    auto ran = [&](NetlistForm form) {
        for (const FormResult& f : res.forms)
            if (f.form == form && f.exit_code == 0) return true;
        return false;
    };
    const bool both = ran(NetlistForm::Fast) && ran(NetlistForm::Normal);
    if (c.check_forms_agree && both) {
        const std::string stem = c.top + "_00";
        // Call lines are removed because only the normal run has -fs. The .v and .sdf files are
        // left out; every other file must match.
        auto shared = [&](NetlistForm form) {
            auto files = written(work_dir + "/" + form_name(form), true);
            files.erase(stem + ".v");
            files.erase(stem + ".sdf");
            return files;
        };
        res.forms_disagree = differing_files(shared(NetlistForm::Fast), shared(NetlistForm::Normal));
    }
    return res;
}

}  // namespace TestSupport
