/*
 * Makes test netlists by writing a Yosys script and running it in a directory of the caller's. The
 * two flows differ only in file stem and script; both hand over to run_flow, which checks its
 * input, copies the sources, and then, under a lock on the cache key, either restores an earlier
 * result or runs Yosys and stores the new one. Script, log and netlists all start with the stem,
 * and that prefix is how files are picked for the cache. Callers create the directory first and
 * look at ok before they use a netlist path, since the paths are filled in after a failure too.
 * cell_counts stands apart and works on netlist text alone.
 */
#include "support/yosys_flow.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "support/build_cache.h"
#include "support/run_tarnu.h"

namespace TestSupport {

namespace fs = std::filesystem;

namespace {

constexpr int kYosysTimeoutSeconds = 300;

// The top name goes unquoted into script commands and file names, so blanks, semicolons, slashes
// and escaped names are refused. A $ is allowed after the first character, as in Verilog.
bool plain_identifier(const std::string& s) {
    if (s.empty()) return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!alpha(s[0])) return false;
    for (char c : s)
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '$') return false;
    return true;
}

// A stream that could not be opened stays in its failed state, so the one test at the end reports
// that case as well.
bool write_text_file(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    return static_cast<bool>(f);
}

std::string cache_key(const std::string& yosys, const std::string& design, const std::string& script,
                      const std::vector<std::string>& extra_files) {
    // Contents count, not the design's path, so the same text under another path finds the same
    // entry. The top name and the options come in through the script. Changing the leading tag
    // makes all earlier entries miss.
    CacheKey k;
    k.add("yosys 2").add(tool_identity(yosys)).add(script).add(read_text_file(design));
    for (const auto& f : extra_files) k.add(f).add(read_text_file(f));
    return k.hex();
}

// Copies the files of stem from one directory to another.
bool copy_stem_files(const fs::path& from, const fs::path& to, const std::string& stem) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        const std::string name = entry.path().filename().string();
        // A test for "starts with". It also keeps the cache's own "ok" marker out of the caller's
        // directory.
        if (name.rfind(stem, 0) != 0) continue;
        fs::copy_file(entry.path(), to / name, fs::copy_options::overwrite_existing, ec);
        if (ec) return false;
    }
    // If the directory could not be opened, the loop ended at once and ec is still set.
    return !ec;
}

// Copies the design into out_dir and runs the script there.
FlowResult run_flow(const std::string& design, const std::string& top, const std::string& out_dir,
                    const std::string& stem, const std::string& script,
                    const std::vector<std::string>& extra_files) {
    // ok starts as false, so each early return is a failure with its reason in log. Only a missing
    // yosys sets tool_missing, which lets a test tell that case from a real failure.
    FlowResult r;
    const std::string yosys = yosys_program();
    if (yosys.empty()) {
        r.tool_missing = true;
        r.log = "yosys is not installed";
        return r;
    }
    if (!plain_identifier(top)) {
        r.log = "top module name is not a plain identifier: " + top;
        return r;
    }
    std::error_code ec;
    if (!fs::is_directory(out_dir, ec)) {
        r.log = "output directory does not exist: " + out_dir;
        return r;
    }
    // The scripts read <top>_source.v, so this name has to stay the same in both places.
    fs::copy_file(design, fs::path(out_dir) / (top + "_source.v"), fs::copy_options::overwrite_existing, ec);
    if (ec) {
        r.log = "cannot copy " + design + ": " + ec.message();
        return r;
    }
    for (const auto& f : extra_files) {
        fs::copy_file(f, fs::path(out_dir) / fs::path(f).filename(), fs::copy_options::overwrite_existing, ec);
        if (ec) {
            r.log = "cannot copy " + f + ": " + ec.message();
            return r;
        }
    }
    const std::string script_name = stem + ".ys";
    const std::string log_name = stem + ".log";
    if (!write_text_file((fs::path(out_dir) / script_name).string(), script)) {
        r.log = "cannot write " + script_name;
        return r;
    }
    const std::string key = cache_key(yosys, design, script, extra_files);
    const fs::path cached = fs::path(cache_root()) / key;
    // Taken before the look into the cache and held until return, so a second process asking for
    // this key finds the finished entry instead of running Yosys again.
    const CacheLock lock(key);
    // An entry without "ok" is treated as absent. If copying it back fails, control falls through
    // to a normal run. A hit restores the script and the log too, as they carry the stem.
    if (fs::exists(cached / "ok", ec) && copy_stem_files(cached, out_dir, stem)) {
        r.log = read_text_file((fs::path(out_dir) / log_name).string());
        r.ok = true;
        return r;
    }
    // File names are relative because Yosys runs inside out_dir.
    RunResult run = run_program(yosys, {"-q", "-l", log_name, "-s", script_name}, out_dir, kYosysTimeoutSeconds);
    r.log = read_text_file((fs::path(out_dir) / log_name).string());
    if (!run.output.empty()) r.log += "\n" + run.output;
    r.ok = run.exit_code == 0;
    if (r.ok) {
        // fill a private directory, then publish it in one rename
        const fs::path tmp = cached.string() + ".tmp" + std::to_string(getpid());
        // From here on ec decides only whether the result is kept. A full disk costs a later run
        // its time but leaves this result valid.
        fs::create_directories(tmp, ec);
        // The marker is written last, after all the files are in place.
        if (!ec && copy_stem_files(out_dir, tmp, stem) && write_text_file((tmp / "ok").string(), "ok\n")) {
            fs::rename(tmp, cached, ec);
        }
        // After a successful rename tmp is gone. It is still there when a step failed, for
        // instance when the rename met a directory that was not empty.
        if (fs::exists(tmp)) fs::remove_all(tmp, ec);
    }
    return r;
}

}  // namespace

std::string corpus_dir() { return source_dir() + "/tests/designs"; }

std::string corpus_design(const std::string& name) { return corpus_dir() + "/" + name + ".v"; }

const std::vector<std::string>& generic_flow_designs() {
    static const std::vector<std::string> names = {"counter", "adder8",   "subtractor", "comparator",
                                                   "fsm",     "shift_reg", "alu",       "mux_tree",
                                                   "lfsr_crc", "regfile",  "latch_user", "hier_clock"};
    return names;
}

std::string yosys_program() { return find_program("yosys"); }

std::string read_text_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "";
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

FlowResult generic_flow(const std::string& design, const std::string& top, const std::string& out_dir,
                        const GenericOptions& options) {
    const std::string stem = top + "_generic";
    std::string script;
    // without SYNTHESIS: a design's vendor cells under `ifdef SYNTHESIS stay out
    script += "read_verilog -nosynthesis " + top + "_source.v\n";
    script += "hierarchy -check -top " + top + "\n";
    script += "synth -flatten -top " + top + "\n";
    script += "abc -g AND,OR,XOR,MUX\n";
    // The letters give the active levels: rising clock, active-low set and reset, active-high
    // enable. With x the cells accept no defined initial value.
    script += "dfflegalize -cell $_DFFSRE_PNNP_ x -cell $_DLATCHSR_PNN_ x\n";
    if (options.pads) script += "iopadmap -bits -inpad IBF Y:I -outpad OBF A:O\n";
    script += "techmap -map generic_cells.v\n";
    script += "setundef -zero -undriven\n";
    script += "opt_clean -purge\n";
    // internal nets: private names, split into single bits (no assigns between parts of buses)
    script += "rename -hide w:* x:* %d\n";
    script += "splitnets\n";
    script += "opt_clean -purge\n";
    script += "stat\n";
    script += "write_verilog -noattr -nohex " + stem + ".v\n";
    FlowResult r = run_flow(design, top, out_dir, stem, script, {corpus_dir() + "/generic_cells.v"});
    r.netlist = (fs::path(out_dir) / (stem + ".v")).string();
    return r;
}

FlowResult xilinx_flow(const std::string& design, const std::string& top, const std::string& out_dir,
                       const XilinxOptions& options) {
    // Each choice of options gets its own file names: top alu with family xc3s and no pads gives
    // alu_xilinx_xc3s_noio.
    const std::string stem = top + "_xilinx" + (options.family.empty() ? "" : "_" + options.family) +
                             (options.iopads ? "" : "_noio");
    std::string script;
    script += "read_verilog " + top + "_source.v\n";
    // With pads and family xc3s this reads synth_xilinx -flatten -family xc3s -nosrl -nolutram;
    // without a family, -nodsp takes the place of -family.
    script += std::string("synth_xilinx ") + (options.iopads ? "" : "-noiopad ") + "-flatten " +
              (options.family.empty() ? "-nodsp " : "-family " + options.family + " ") + "-nosrl -nolutram -top " +
              top + "\n";
    script += "stat\n";
    script += "write_verilog -noattr " + stem + ".v\n";
    script += "write_verilog " + stem + "_attr.v\n";
    FlowResult r = run_flow(design, top, out_dir, stem, script, {});
    r.netlist = (fs::path(out_dir) / (stem + ".v")).string();
    r.netlist_attr = (fs::path(out_dir) / (stem + "_attr.v")).string();
    return r;
}

// Works line by line on the first word, relying on write_verilog starting each instance on a new
// line. Types without an instance are not in the map.
std::map<std::string, int> cell_counts(const std::string& netlist_text) {
    static const std::set<std::string> keywords = {
        "module", "endmodule", "input", "output", "inout", "wire", "reg", "assign", "always",
        "initial", "parameter", "localparam", "defparam", "integer", "function", "endfunction",
        "begin", "end", "if", "else", "case", "endcase"};
    std::map<std::string, int> counts;
    std::istringstream in(netlist_text);
    std::string line;
    bool in_attribute = false;
    while (std::getline(in, line)) {
        std::size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos) continue;
        if (in_attribute || line.compare(i, 2, "(*") == 0) {
            // Handles both forms: an attribute closed on its own line resets the flag at once, an
            // open one keeps it set until "*)" turns up.
            in_attribute = line.find("*)") == std::string::npos;
            continue;
        }
        std::string type;
        // An escaped name ends at the next blank, and its backslash stays part of the key.
        if (line[i] == '\\') {
            std::size_t e = line.find(' ', i);
            if (e == std::string::npos) continue;
            type = line.substr(i, e - i);
            i = e;
        } else {
            std::size_t e = i;
            while (e < line.size() && (std::isalnum(static_cast<unsigned char>(line[e])) || line[e] == '_' || line[e] == '$'))
                ++e;
            // Lines that start with punctuation, such as .A(x) or the closing bracket of a
            // parameter list, hold no type.
            if (e == i) continue;
            type = line.substr(i, e - i);
            i = e;
        }
        if (keywords.count(type)) continue;
        // an instance line is TYPE #( or TYPE NAME (
        std::string rest = line.substr(i);
        std::size_t k = rest.find_first_not_of(" \t");
        if (k == std::string::npos) continue;
        // The instance name follows later, on a line starting with a bracket, so the cell is not
        // counted twice.
        if (rest.compare(k, 2, "#(") == 0 || rest.compare(k, 3, "# (") == 0) {
            ++counts[type];
            continue;
        }
        std::size_t paren = rest.find('(', k);
        // A ; or = before the bracket marks a statement, not an instance. When neither occurs,
        // npos is never below paren.
        if (paren == std::string::npos || rest.find_first_of(";=", k) < paren) continue;
        ++counts[type];
    }
    return counts;
}

}  // namespace TestSupport
