/*
 * Runs Yosys through the shell and takes its exit status as the result. synth_xilinx and
 * synth_generic only build a command list; run_yosys puts the reading of the RTL in front and
 * quotes the whole as one argument. Outputs go straight to the paths the caller gives, with no
 * cache between.
 */
#include "support/yosys_synth.h"

#include <cstdlib>

#include "support/run_tarnu.h"

namespace TestSupport {

namespace {

// A quote inside the text closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string r = "'";
    for (char c : s) {
        if (c == '\'')
            r += "'\\''";
        else
            r += c;
    }
    return r + "'";
}

}  // namespace

bool run_yosys(const std::string& rtl, const std::string& commands, const std::string& log_file) {
    const std::string cmd = "yosys -q -l " + quoted(log_file) + " -p " + quoted("read_verilog " + rtl + "; " + commands) +
                            " > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

bool synth_xilinx(const std::string& rtl, const std::string& noattr, const std::string& attr,
                  const std::string& log_file, bool dsp) {
    std::string cmds = std::string("synth_xilinx -flatten ") + (dsp ? "" : "-nodsp ") + "-nosrl -nolutram";
    if (!noattr.empty()) cmds += "; write_verilog -noattr " + noattr;
    if (!attr.empty()) cmds += "; write_verilog " + attr;
    return run_yosys(rtl, cmds, log_file);
}

bool synth_generic(const std::string& rtl, const std::string& out, const std::string& log_file) {
    const std::string map = source_dir() + "/tests/fixtures/verilog/generic_map.v";
    // -noabc leaves gate mapping to the explicit abc call, and techmap comes after dfflegalize so
    // that it meets only the four listed flip-flop types.
    return run_yosys(rtl,
                     "synth -flatten -noabc; abc -g AND,OR,XOR,MUX; "
                     "dfflegalize -cell $_DFF_P_ 01 -cell $_DFFE_PP_ 01 -cell $_DFF_PP0_ 01 -cell $_DFF_PP1_ 01; "
                     "opt_clean; techmap -map " + map + "; opt_clean; write_verilog -noattr " + out,
                     log_file);
}

}  // namespace TestSupport
