/*
 * Carries one place and route job from the command line to the result files. program_block starts
 * run_once, which resets the modules' shared state, reads and checks the options, then the paths,
 * and last walks the phases in Kern_run. Kern_run decides the order; the work is done through a
 * Phases object, whose standard form keeps the objects of the steps in shared state for the steps
 * after them. run_once turns a Caeconst::Stop into the exit code, while a routing that stalls
 * makes program_block run the whole job once more with -c.
 */
#include "driver/tarnu.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include <unistd.h>

#include "chip/fpga_generic_delay_error.h"
#include "chip/fpga_generic_size.h"
#include "chip/fpga_generic_moves.h"
#include "chip/read_kvf.h"
#include "common/cmdline.h"
#include "common/console.h"
#include "common/console_output.h"
#include "common/exceptions.h"
#include "common/fpga_utils.h"
#include "common/getsig.h"
#include "common/hash.h"
#include "common/outerror.h"
#include "common/outfiles.h"
#include "common/strings_.h"
#include "convert/_lut.h"
#include "convert/fpga_convert.h"
#include "driver/fpga_main.h"
#include "driver/get_opt.h"
#include "map/pll_settings.h"
#include "netlist/_libconst.h"
#include "netlist/caeconst.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"
#include "netlist/save_cdf.h"
#include "output/fpga_cfg_state.h"
#include "output/verilog.h"
#include "output/verilog_kpe_fast.h"
#include "route/rsack.h"
#include "timing/fpga_sdf_file.h"
#include "timing/fpga_sdf_sta.h"

namespace Tarnu {

namespace {

using Fpga_generic::PTFPGA_generic;

// The methods make or use objects in state, so the order matters: the model comes first because
// nl() refers to it, route must precede the skew repairs, and a timing object must exist before
// timing_run and sdf_fast. Making an object again replaces and destroys the one before.
class RunPhases : public Phases {
public:
    void create_model() override {
        // nl() takes the address of the pointer state.FPGA, not of the model, so it can be passed
        // here while that pointer is still to be filled.
        state.FPGA = std::make_unique<Fpga_generic::TFPGA_generic>(Fpga_main::state.Net.get(), nl());
    }
    void read_constraints(const std::string& kvf_name, bool named) override {
        state.FPGAc = std::make_unique<Fpga_kvf::TFPGA_kvf>(nl());
        state.FPGAc->read_kvf_file(kvf_name, named);
    }
    void map() override {
        state.FPGAm = std::make_unique<Fpga_map::TFPGA_map>(nl());
        state.FPGAm->map();
        Fpga_generic::check_KPE_count_after_map(*state.FPGA);
    }
    void place_pre(const std::string& stem) override {
        state.FPGAp = std::make_unique<Fpga_place::TFPGA_place>(nl());
        state.FPGAp->place_pre(stem);
    }
    void sta_pre_place() override {
        // state.longest_paths lies outside this object and so outlives it when timing_create later
        // puts a new one in its place.
        state.FPGAs = std::make_unique<Fpga_sdf::TFPGA_sdf>(nl());
        state.FPGAs->gen_sta_pre_place(state.longest_paths, false);
    }
    void place(const std::string& stem) override {
        // This replaces the object place_pre worked with, so anything place needs from that step
        // has to lie outside it.
        state.FPGAp = std::make_unique<Fpga_place::TFPGA_place>(nl());
        state.FPGAp->place(stem);
    }
    void route(const std::string& stem) override {
        state.FPGAr = std::make_unique<Fpga_route::TFPGA_route>(nl());
        state.FPGAr->route(stem);
    }
    void timing_create() override { state.FPGAs = std::make_unique<Fpga_sdf::TFPGA_sdf>(nl()); }
    int32_t timing_run(const std::string& stem, bool final) override {
        auto& g = Fpga_generic::state;
        timing().sdf(stem, g.skew_arr, g.longest_path_arr_clk, g.longest_path_arr_IO, final);
        // The count comes from the skew_arr just handed to sdf; skew_repair takes it as the number
        // of warnings left, 0 meaning done.
        return Lib_fpga::path_count(g.skew_arr);
    }
    // The repairs read the skew_arr of the latest timing_run, so a repair that follows another
    // without a timing run between them works on a list from before the change.
    void route_clk_skew() override { router().route_clk_skew(skew()); }
    void route_clk_skew_CP(int32_t k) override { router().route_clk_skew_CP(skew(), k); }
    void reposition_clk_skew() override { router().reposition_clk_skew(skew()); }
    void route_data_skew() override { router().route_data_skew(skew()); }
    void insert_KPEs_skew() override { router().insert_KPEs_skew(skew()); }
    void reduce_power() override { timing().reduce_power(); }
    void netlist(const std::string& stem) override {
        state.FPGAn = std::make_unique<Fpga_net::TFPGA_net>(nl());
        state.FPGAn->VLnet(stem);
    }
    void sdf_fast(const std::string& stem) override { timing().gen_sdf_fast(stem); }
    void config(const std::string& stem) override {
        state.FPGAb = std::make_unique<Fpga_cfg::TFPGA_cfg>(nl());
        state.FPGAb->Gen_cfg(stem);
    }

private:
    static PTFPGA_generic nl() { return PTFPGA_generic(&state.FPGA); }
    static const Lib_fpga::T_STA_inp_arr& skew() { return Fpga_generic::state.skew_arr; }
    // Halts with a message when route has not run yet, instead of following a null pointer;
    // timing() does the same for its object.
    static Fpga_route::TFPGA_route& router() {
        if (!state.FPGAr) Caeconst::halt_internal("FATAL internal ERROR: routing object not found");
        return *state.FPGAr;
    }
    static Fpga_sdf::TFPGA_sdf& timing() {
        if (!state.FPGAs) Caeconst::halt_internal("FATAL internal ERROR: timing object not found");
        return *state.FPGAs;
    }
};

bool file_exists(const std::string& name) {
    // With an error_code these calls do not throw, and a name that cannot be examined counts as
    // missing.
    std::error_code ec;
    return std::filesystem::exists(name, ec) && !std::filesystem::is_directory(name, ec);
}

// The values an integer option may take: lo..hi, or one of a set (of the
// value's low digit when low_digit is set), outside the gap gap_lo..gap_hi.
struct ValueRule {
    int32_t no;
    int32_t lo, hi;
    std::vector<int32_t> set;
    bool low_digit;
    const char* text;  // what the value is not
    // The default gap 1..0 is empty: a whole number is below 1 or above 0 in every case, so a rule
    // without a gap excludes nothing.
    int32_t gap_lo = 1, gap_hi = 0;
};

const std::vector<ValueRule>& value_rules() {
    // The first number is the row in options_array, so the two tables must stay in step. For row
    // 36 the value 12 passes by its low digit 2, 13 fails by its 3, and 32 fails in the gap
    // although it ends in 2.
    static const std::vector<ValueRule> rules = {
        {27, 0, 3, {}, false, "a whole number from 0 to 3"},
        {31, 1, 3, {}, false, "a whole number from 1 to 3"},
        // 30..39 would ask for a configuration mode block that has no form
        {36, 0, INT32_MAX, {0, 1, 2, 4}, true, "a whole number outside 30..39 whose low digit is 0, 1, 2 or 4", 30, 39},
        {40, 0, 3, {}, false, "a whole number from 0 to 3"},
        {41, 1, 3, {}, false, "a whole number from 1 to 3"},
        {42, 0, INT32_MAX, {}, false, "a whole number of 0 or more"},
        {44, 0, 4, {0, 1, 4}, false, "one of 0, 1 and 4"},
        {45, 0, INT32_MAX, {}, false, "a device number"},
    };
    return rules;
}

// The values a real option may take: lo..hi.
struct RealRule {
    int32_t no;
    double lo, hi;
    const char* text;
};

const std::vector<RealRule>& real_rules() {
    // the share of a data path's delay the hold check counts ("using only N%")
    static const std::vector<RealRule> rules = {{33, 0.0, 1.0, "a number from 0 to 1"}};
    return rules;
}

// "Error: option -<name>: <value> is not ..." and exit code 1 for a value
// that does not convert or lies outside what its option takes.
void check_option_value(const Get_opt::TOptResult& c) {
    if (c.no <= 0) return;
    const auto& row = Fpga_generic::options_array[static_cast<size_t>(c.no)];
    for (const auto& r : real_rules()) {
        if (r.no != c.no) continue;
        // getopt has already stored the value, so the variable itself is tested. After error 4 it
        // still holds its former value, which is why the error code is looked at first.
        const double v = **std::get_if<double*>(&row.p_opt);
        if (c.error.code != 4 && v >= r.lo && v <= r.hi) return;
        Console::writeln("Error: option " + c.opt_str + ": " + c.arg_str + " is not " + r.text);
        Caeconst::halt_procedure(1);
    }
    const ValueRule* rule = nullptr;
    for (const auto& r : value_rules())
        if (r.no == c.no) rule = &r;
    bool ok = c.error.code != 4;
    // the two delay file modes are checked once all options are read
    const bool mode_option = c.no == 31 || c.no == 41;
    // Slot 0 belongs to row 31 and slot 1 to row 41; report_mode_options reads them by the same
    // numbers. The text is kept as written, for the message.
    if (ok && mode_option) state.mode_given[c.no == 31 ? 0 : 1] = c.opt_str + ": " + c.arg_str;
    if (ok && rule != nullptr && !mode_option) {
        const int32_t v = **std::get_if<int32_t*>(&row.p_opt);
        const int32_t key = rule->low_digit ? v % 10 : v;
        ok = v >= rule->lo && v <= rule->hi && (v < rule->gap_lo || v > rule->gap_hi) &&
             (rule->set.empty() || std::find(rule->set.begin(), rule->set.end(), key) != rule->set.end());
    }
    if (ok) return;
    const std::string what = rule != nullptr ? rule->text : row.dtype == Get_opt::dt_real ? "a number" : "a whole number";
    Console::writeln("Error: option " + c.opt_str + ": " + c.arg_str + " is not " + what);
    Caeconst::halt_procedure(1);
}

// The delay file modes stop the run with the delay file's exit code; the line
// before that stop names the option as written and what it takes.
void report_mode_options() {
    const auto& o = Fpga_generic::options;
    // The order follows mode_given: FPGA_mode with row 31, FPGA_time_mode with row 41. An empty
    // text means the option was not on the command line, so a default is not reported here.
    const int32_t value[2] = {o.FPGA_mode, o.FPGA_time_mode};
    for (size_t k = 0; k < 2; ++k) {
        const std::string& given = state.mode_given[k];
        if (given.empty()) continue;
        for (const auto& r : value_rules())
            if (r.no == (k == 0 ? 31 : 41) && (value[k] < r.lo || value[k] > r.hi))
                Console::writeln("Error: option " + given + " is not " + r.text);
    }
}

// The job may run twice in one process, so whatever a module keeps in shared state has to return
// to its start here; a module with new state needs a line in this list. The last call is this
// namespace's own reset.
void reset_all() {
    Cmdline::reset();
    Caeconst::reset();
    Outerror::reset();
    Fpga_utils::reset();
    Get_opt::reset();
    Fpga_generic::reset();
    Fpga_generic::reset_options();
    Lib_fpga::reset();
    Read_kvf::reset();
    Fpga_main::reset();
    Fpga_net::reset();
    Fpga_place::reset();
    Fpga_route::reset();
    Fpga_generic::reset_moves();
    Newnet::reset();
    Save_cdf::reset();
    Verilog::reset();
    Verilog_kpe_fast::reset();
    Fpga_sdf::reset();
    Fpga_sdf::Sta::reset_names();
    Lut::reset();
    Reduce::reset();
    Outfiles::reset();
    Fpga_convert::reset();
    Libconst::reset();
    Hash::reset();
    Getsig::reset();
    Fpga_cfg::reset();
    Pll_settings::reset();
    Rsack::reset();
    reset();
}

}  // namespace

std::unique_ptr<Phases> make_run_phases() { return std::make_unique<RunPhases>(); }

namespace {

// What is wrong with a parsed place box before the chip is known (a corner
// below 1, an inverted box); "" when nothing.
std::string place_box_fault(const Lib_fpga::T_box& b) {
    if (b.low.x < 1 || b.low.y < 1)
        return "the corner x" + std::to_string(b.low.x) + "y" + std::to_string(b.low.y) +
               " lies outside the chip, whose sites start at x1y1";
    if (b.low.x > b.high.x || b.low.y > b.high.y)
        return "the box is inverted: x1 y1 name the low corner and x2 y2 the high one (x1 <= x2, y1 <= y2)";
    return {};
}

}  // namespace

// Each turn skips leading X and Y letters, takes the text up to the next separator and drops that
// separator. x1y2x10y20 splits into 1, 2, 10 and 20 because the letters separate as well; in
// X1Y1,X5Y5 the skip removes the X left after the comma. The box is written even when a part
// fails, so callers must test the result.
bool parse_place_box(std::string_view value, Lib_fpga::T_box& box) {
    std::string rest(value.substr(0, 255));
    int32_t v[4] = {0, 0, 0, 0};
    bool ok = true;
    for (int32_t& part_value : v) {
        // strchr also finds the terminating zero of its list, hence the separate test for a zero
        // character.
        std::size_t p = 0;
        while (p < rest.size() && std::strchr("XYxy", rest[p]) && rest[p] != '\0') ++p;
        const std::size_t sep = rest.find_first_of(",./:;XYxy|", p);
        const std::string part = rest.substr(p, sep == std::string::npos ? std::string::npos : sep - p);
        rest = sep == std::string::npos ? std::string() : rest.substr(sep + 1);
        if (!Strings_::TryStrToInt(part, part_value)) ok = false;
    }
    box.low.x = v[0];
    box.low.y = v[1];
    box.high.x = v[2];
    box.high.y = v[3];
    return ok;
}

// n is the count of skew warnings of the last timing run, and every repair is followed by a new
// one; the first count of 0 returns at once. skew_cnt adds up the rounds of both groups. With 9
// warnings at the start and 5 after each of two rounds, group A stops after the second, since 5 <
// 5 fails.
void skew_repair(int32_t n, const SkewRepairSteps& st, int32_t& skew_cnt) {
    skew_cnt = 0;
    // When neither group helps any more, the clock is routed anew and both start over. Each group
    // runs at least once per pass, so skew_cnt grows by at least 2 and the loop ends.
    for (;;) {
        if (n == 0) return;
        st.route_clk_skew();
        if ((n = st.timing_run()) == 0) return;
        int32_t s;
        do {  // group A, repeated while it helps
            s = n;
            st.route_clk_skew_CP(0);
            if ((n = st.timing_run()) == 0) return;
            st.route_clk_skew_CP(1);
            if ((n = st.timing_run()) == 0) return;
            st.reposition_clk_skew();
            if ((n = st.timing_run()) == 0) return;
            st.route_data_skew();
            if ((n = st.timing_run()) == 0) return;
            skew_cnt += 1;
        } while (n < s);
        do {  // group B, repeated while it helps
            s = n;
            st.insert_KPEs_skew();
            if ((n = st.timing_run()) == 0) return;
            skew_cnt += 1;
        } while (n < s);
        if (skew_cnt >= max_skew_iteration) {
            // Data-path delays are scaled in 1/1024 steps: below one step they
            // count nothing, and no data-path repair gives such a path a margin.
            const double f = Fpga_generic::options._skew_factor;
            // 0.0009 * 1024 is 0.92 and truncates to 0, which brings the hint; 0.001 * 1024 is
            // 1.024 and leaves one step.
            if (std::trunc(f * 1024) == 0) {
                std::ostringstream v;
                v << f;
                Console::writeln("The skew factor " + v.str() +
                                 " (option -sf) counts none of a data path's delay in the hold check: between "
                                 "registers of one clock only the clock's arrival is left, which no repair of the "
                                 "data path changes; give -sf a value from 0.001 to 1");
            }
            Console::writeln("FATAL ERROR: " + std::to_string(n) + " skew warnings could not be overcome!");
            Caeconst::halt_procedure(100);
        }
    }
}

void main_opt() {
    using Fpga_generic::options_array;
    auto& g = Fpga_generic::state;
    auto& o = Fpga_generic::options;
    // the banner holds the version lines
    for (const auto& a : Cmdline::arguments())
        if (a == "--version") Caeconst::halt_procedure(0);
    // An index of 0 makes getopt load the command line; index_done, which it sets when nothing
    // more can be read, lies above the row count and ends the loop.
    g.opt_index = 0;
    const int32_t count = options_array[0].no;
    std::vector<bool> given(static_cast<size_t>(count) + 1, false);
    do {
        g.c = Get_opt::getopt(options_array, count, g.opt_index);
        const Get_opt::TOptResult& c = g.c;
        // Run before the general error branch, so that a value that does not convert gets the
        // message naming what the option takes.
        check_option_value(c);
        if (c.no > 0 && c.no <= count) given[static_cast<size_t>(c.no)] = true;
        if (c.error.code != 0) {
            // a word that is no option at all is left to the input checks
            const bool signed_text = !c.opt_str.empty() && (c.opt_str[0] == '+' || c.opt_str[0] == '-');
            // A lone foo passes quietly with row 0; -foo without a matching row stops with code 1.
            const bool quiet = c.no == 0 && !signed_text;
            if (!quiet) {
                Console::writeln("Error: " + c.error.text + ": " + c.opt_str);
                Caeconst::halt_procedure(1);
            }
        }
        switch (c.no) {
            case 1:
                Console::writeln(Get_opt::print_options(options_array, count));
                // halt_procedure does not return here, so control never reaches case 22 below.
                Caeconst::halt_procedure(0);
            case 22:
                if (!parse_place_box(o._pBox_XaYaXbYb, g.place_box)) {
                    Console::writeln();
                    Console::writeln("FATAL ERROR: Syntax error in place box option: " + o._pBox_XaYaXbYb);
                    Caeconst::halt_procedure(100);
                }
                if (const std::string why = place_box_fault(g.place_box); !why.empty()) {
                    Console::writeln();
                    Console::writeln("FATAL ERROR: Place box option " + c.opt_str + " " + o._pBox_XaYaXbYb + ": " +
                                     why);
                    Caeconst::halt_procedure(100);
                }
                break;
            // These flags record that the option was given, whatever its value, because the check
            // after the loop refuses both together.
            case 36: o._m_spi_set = true; break;
            case 44: o._s_spi_set = true; break;
            default: break;
        }
    } while (g.opt_index < count);
    if (o._debug) o._verbose = true;
    // hidden options are dumped with debug, and whenever they were given
    std::vector<Get_opt::TOption> shown = options_array;
    // shown is a copy, so options_array keeps its hidden flags, while the copied pointers still
    // lead to the live variables the dump prints.
    for (size_t k = 1; k < shown.size() && k < given.size(); ++k)
        if (given[k]) shown[k].hidden = false;
    // dump_params writes the rows itself and returns an empty text, so the outer writeln adds a
    // blank line.
    Console::writeln(Get_opt::dump_params(shown, count, o._debug, o._verbose));
    if (o._m_spi_set && o._s_spi_set) {
        Console::writeln(
            "FATAL ERROR: Flash SPI master mode option and SPI slave mode option is set. Only one is allowed!");
        Caeconst::halt_procedure(1);
    }
    Fpga_generic::check_device(o._device_A);
}

bool is_verilog_name(const std::string& name) {
    // The last dot counts and case does not: top.V is Verilog, top.v.gz is not.
    const auto dot = name.rfind('.');
    return dot != std::string::npos && Strings_::lower(name.substr(dot)) == ".v";
}

namespace {

std::string program_name() {
    std::string prog = Cmdline::command_word();
    if (const auto p = prog.rfind('/'); p != std::string::npos) prog = prog.substr(p + 1);
    return prog.empty() ? "tarnu" : prog;
}

// The [[noreturn]] holds because halt_procedure does not come back; callers use it without a
// return after it.
[[noreturn]] void start_stop(const std::string& line, int code) {
    Console::writeln("FATAL ERROR: " + line);
    Caeconst::halt_procedure(code);
}

// Path and name without the extension, as the run forms its file names.
std::string stem_of(const std::string& name) {
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    // The dot must come after the last slash: out/top.v gives out/top, but in out.d/top the dot
    // belongs to the folder and the name stays whole.
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? name.substr(0, dot) : name;
}

// The result files a run writes under an output stem (path and name, no
// extension). With all, every one any run may write there; else those this
// run writes with its options. Debug dumps aside.
std::vector<std::string> result_files(const std::string& stem, bool verilog, bool all) {
    const auto& o = Fpga_generic::options;
    std::vector<std::string> files;
    auto add = [&](bool when, std::initializer_list<const char*> suffixes) {
        // all overrides the condition, so that the overwrite check also covers files that another
        // set of options would write.
        if (all || when)
            for (const char* sfx : suffixes) files.push_back(stem + sfx);
    };
    // the converted files: in the other flow they are the input
    if (verilog)
        for (const char* sfx : {".net", ".id", ".pos", ".refcomp", ".refwire", ".refparam", "_x_convert.prn",
                                "_lut_report.txt", "_lut3.txt", "_lut4.txt"})
            files.push_back(stem + sfx);
    // A new result file must be added to this list: both the removal of earlier results and the
    // overwrite check take their names from it.
    add(true, {".idh", "_in.prn", ".pathes", "_00.v", "_00.sdf", "_00.used", "_00.cdf", "_00pre.cdf", "_00_final.prn"});
    add(o._crossref, {".crf"});
    add(o._timing_path_cnt > 0, {".sta"});
    add(o._speed, {".path_struc"});
    add(o._write_pin_file, {"_00.pin"});
    add(o._write_place_file, {"_00.place"});
    // The same limit on _device_A decides in Kern_run whether config runs, so the two must change
    // together.
    add(o._device_A <= 1, {"_00.cfg", "_00.cfg.bit"});
    add(o._device_A <= 1 && o._debug, {"_00.cfg.min", "_00.cfg.bit.min"});
    return files;
}

// The files a run may write under an output stem, those beside it included.
std::vector<std::string> output_files(const std::string& stem, bool verilog) {
    // The names added here are only guarded against overwriting an input; remove_earlier_results
    // does not use them.
    std::vector<std::string> files = result_files(stem, verilog, true);
    for (const char* s : {"_00.prn", "_01.prn", "_double_func.prn", "_addf.prn", "MX2XOR.prn"}) files.push_back(stem + s);
    return files;
}

// A failed or stopped run must not leave the results of an earlier run
// beside its own as if they were new: the result files this run writes go
// before anything is written. A link in their place is the user's and stays.
void remove_earlier_results(const std::string& stem, bool verilog) {
    namespace fs = std::filesystem;
    for (const auto& f : result_files(stem, verilog, false)) {
        std::error_code ec;
        // symlink_status looks at the link itself, so a link is no regular file and is kept. The
        // error code stays unread: a file that cannot be removed does not stop the run.
        if (fs::is_regular_file(fs::symlink_status(f, ec))) fs::remove(f, ec);
    }
}

bool verilog_keyword(const std::string& w) {
    static const char* const words[] = {
        "always", "and", "assign", "automatic", "begin", "buf", "bufif0", "bufif1", "case", "casex", "casez", "cell",
        "cmos", "config", "deassign", "default", "defparam", "design", "disable", "edge", "else", "end", "endcase",
        "endconfig", "endfunction", "endgenerate", "endmodule", "endprimitive", "endspecify", "endtable", "endtask",
        "event", "for", "force", "forever", "fork", "function", "generate", "genvar", "highz0", "highz1", "if",
        "ifnone", "incdir", "include", "initial", "inout", "input", "instance", "integer", "join", "large",
        "liblist", "library", "localparam", "macromodule", "medium", "module", "nand", "negedge", "nmos", "nor",
        "noshowcancelled", "not", "notif0", "notif1", "or", "output", "parameter", "pmos", "posedge", "primitive",
        "pull0", "pull1", "pulldown", "pullup", "pulsestyle_onevent", "pulsestyle_ondetect", "rcmos", "real",
        "realtime", "reg", "release", "repeat", "rnmos", "rpmos", "rtran", "rtranif0", "rtranif1", "scalared",
        "showcancelled", "signed", "small", "specify", "specparam", "strong0", "strong1", "supply0", "supply1",
        "table", "task", "time", "tran", "tranif0", "tranif1", "tri", "tri0", "tri1", "triand", "trior", "trireg",
        "unsigned", "use", "uwire", "vectored", "wait", "wand", "weak0", "weak1", "while", "wire", "wor", "xnor",
        "xor"};
    // The comparison is exact, as Verilog is case-sensitive: module is refused, Module passes.
    return std::find(std::begin(words), std::end(words), w) != std::end(words);
}

// The output name is the module name of the written netlist.
std::string module_name_fault(const std::string& name) {
    // isalnum is undefined for negative values other than EOF, so a char that may be negative must
    // be passed as unsigned.
    const auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_') ||
        !std::all_of(name.begin(), name.end(), ident))
        return "a Verilog name begins with a letter or _ and holds only letters, digits, _ and $";
    if (verilog_keyword(name)) return "it is a Verilog keyword";
    return {};
}

// Before anything is written: the inputs can be read, the output folder
// takes files, and no output would overwrite an input.
void check_paths() {
    namespace fs = std::filesystem;
    const auto& o = Fpga_generic::options;
    const std::string& in = o._input_file_str;
    if (in.empty()) return;  // the run's own message follows
    const bool verilog = is_verilog_name(in);
    std::vector<std::string> inputs;
    if (verilog) {
        inputs.push_back(in);
    } else {
        for (const char* suffix : {".pos", ".net", ".id"}) {
            if (!file_exists(in + suffix))
                start_stop("In- and Output parameters incomplete: " + in + suffix + " not found", 100);
            inputs.push_back(in + suffix);
        }
        // The import writes these beside the netlist; the internal files do not
        // hold what they tell, so a run without them would build another device.
        // (.refwire only names nets in the reports.)
        const std::pair<const char*, const char*> refs[] = {
            {".refcomp", "the source cell of each netlist line (carry blocks, block RAMs, port ranges)"},
            {".refparam", "the cell parameters (register start values, block RAM, PLL and SERDES settings)"},
        };
        for (const auto& [suffix, what] : refs) {
            if (!file_exists(in + suffix))
                start_stop("Reference file " + in + suffix + " not found: the import writes it beside " + in +
                               ".net with " + what + ", which the run needs; keep the import's reference "
                               "files with its internal files, or read the Verilog netlist again",
                           100);
            inputs.push_back(in + suffix);
        }
    }
    for (const auto& f : inputs)
        if (const std::string why = Outfiles::input_problem(f); !why.empty())
            start_stop("Cannot read " + f + ": " + why, 100);

    const std::string& out = o._output_file_str;
    std::error_code ec;
    // For the input src/top.v and the folder res, the message suggests res/top.
    if (!out.empty() && (out.back() == '/' || fs::is_directory(out, ec)))
        start_stop("Output name " + out + " is a folder; give the name of the result files, such as " +
                       (out.back() == '/' ? out : out + "/") + fs::path(stem_of(in)).filename().string(),
                   1);
    const std::string stem = stem_of(out.empty() ? in : out);
    const auto slash = stem.rfind('/');
    // dir keeps its trailing slash for the messages; a name without a slash means the current
    // folder.
    const std::string dir = slash == std::string::npos ? "." : stem.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? stem : stem.substr(slash + 1);
    if (const std::string why = module_name_fault(name); !why.empty())
        start_stop("Output name " + name + " cannot be the module name of the netlist " + stem + "_00.v: " + why +
                       (out.empty() ? " (name the results with -o)" : ""),
                   1);
    if (!out.empty() && stem != out) {
        Console::writeln("WARNING: Output name " + out + " has an extension: the results are named " + stem +
                         "_00.v, " + stem + "_00.sdf and so on");
        Console::writeln();
    }
    // Drops the trailing slash for the tests but leaves a dir of one character alone, since /
    // would become empty.
    const std::string dir_itself = dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir;
    if (!fs::exists(dir_itself, ec)) start_stop("Output folder " + dir + " does not exist", 1);
    if (!fs::is_directory(dir_itself, ec)) start_stop("Output folder " + dir + " is no folder", 1);
    // Making a file in a folder takes write and search permission, so both are asked for.
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        start_stop("Output folder " + dir + " is not writable: " + std::strerror(errno), 1);

    // Added after the readability loop, so a named constraint file is not examined there but is
    // protected from being overwritten.
    if (!o._kvf_file_str.empty()) inputs.push_back(o._kvf_file_str);
    // equivalent compares the files themselves, not the names, so the same file under another path
    // or through a link is found too; an output that does not exist yet cannot be an input and is
    // passed over.
    for (const auto& f : output_files(stem, verilog))
        for (const auto& i : inputs)
            if (fs::exists(f, ec) && fs::equivalent(f, i, ec))
                start_stop("Output file " + f + " would overwrite the input file " + i, 1);
    // The removal comes last, after every check that can refuse the start, so a run stopped by one
    // of them leaves the earlier results in place.
    remove_earlier_results(stem, verilog);
}

}  // namespace

void main_init() {
    auto& o = Fpga_generic::options;
    Fpga_utils::state.StartDateTime = Fpga_utils::Now();
    check_paths();
    if (is_verilog_name(o._input_file_str)) {
        int32_t error = 0;
        Fpga_convert::x_convert(o._input_file_str, o._output_file_str, o._libname, o._debug, o._verbose,
                                error);
        if (error != 0) Caeconst::halt_procedure(100);
        if (o._output_file_str.empty()) o._output_file_str = o._input_file_str;
        // The converted files carry the output name, so it serves as the input name as well; when
        // none was given, the input name has just been taken for both.
        Fpga_main::FPGA_init(o._output_file_str, o._output_file_str);
        return;
    }
    if (o._input_file_str.empty()) {
        Console::writeln("FATAL ERROR: In- and Output parameters incomplete");
        Console::writeln("usage: " + program_name() + " -i <input> -o <output> [options]   (" + program_name() +
                         " -h lists the options)");
        Caeconst::halt_procedure(100);
    }
    for (const char* suffix : {".pos", ".net", ".id"}) {
        if (!file_exists(o._input_file_str + suffix)) {
            Console::writeln("FATAL ERROR: In- and Output parameters incomplete");
            Caeconst::halt_procedure(100);
        }
    }
    Fpga_main::FPGA_init(o._input_file_str, o._output_file_str);
}

// An exception from Kern_run skips Kern_done and goes on to run_once.
void FPGA_run(Phases& phases) {
    Fpga_main::NetFile f;
    Fpga_main::Kern_init(f);
    Kern_run(phases);
    Fpga_main::Kern_done(f);
}

void Kern_run(Phases& ph) {
    using Caeconst::set_phase;
    auto& g = Fpga_generic::state;
    auto& o = Fpga_generic::options;
    // With the path res/ and the name top the stem is res/top_00.
    const std::string stem = g.output_file_path + g.output_file_name + "_00";

    set_phase(Caeconst::phase_import);
    ph.create_model();
    // Has to be taken before the default fills _kvf_file_str, since afterwards a user's name and
    // the default look alike; read_constraints is told which it was.
    const bool named = !o._kvf_file_str.empty();
    if (!named) {
        // beside the input the user named: in the Verilog flow the input
        // globals hold the converted files' (output) name
        o._kvf_file_str = (is_verilog_name(o._input_file_str) ? stem_of(o._input_file_str)
                                                               : g.input_file_path + g.input_file_name) +
                          ".kvf";
        Console::writeln("WARNING: No KVF file name parameter specified. Defaulting to " + o._kvf_file_str);
    }
    ph.read_constraints(o._kvf_file_str, named);

    set_phase(Caeconst::phase_map);
    ph.map();
    set_phase(Caeconst::phase_place);
    ph.place_pre(stem);
    if (o._speed) {
        set_phase(Caeconst::phase_timing);
        ph.sta_pre_place();
    }
    set_phase(Caeconst::phase_place);
    ph.place(stem);
    set_phase(Caeconst::phase_route);
    ph.route(stem);

    set_phase(Caeconst::phase_timing);
    ph.timing_create();
    // This count decides about the repair: with 0, skew_repair returns without touching the
    // routing.
    const int32_t n = ph.timing_run(stem, false);
    if (o._skew_iteration) {
        SkewRepairSteps steps;
        // Repair and timing alternate, so each step sets its own phase before it works; a phase
        // set once outside would be wrong after the first change.
        steps.timing_run = [&] {
            set_phase(Caeconst::phase_timing);
            return ph.timing_run(stem, false);
        };
        // One wrapper serves all five repairs: it keeps the member pointer, and the parameter pack
        // takes no argument or the single number of route_clk_skew_CP.
        auto repair = [&](auto call) {
            return [&ph, call](auto... k) {
                set_phase(Caeconst::phase_route);
                (ph.*call)(k...);
            };
        };
        steps.route_clk_skew = repair(&Phases::route_clk_skew);
        steps.route_clk_skew_CP = repair(&Phases::route_clk_skew_CP);
        steps.reposition_clk_skew = repair(&Phases::reposition_clk_skew);
        steps.route_data_skew = repair(&Phases::route_data_skew);
        steps.insert_KPEs_skew = repair(&Phases::insert_KPEs_skew);
        skew_repair(n, steps, state.skew_cnt);
    }
    set_phase(Caeconst::phase_timing);
    // Runs whether or not repairs were made, and with final set, which the earlier runs leave off.
    ph.timing_run(stem, true);
    if (o._reduce_power) ph.reduce_power();

    set_phase(Caeconst::phase_route);
    ph.netlist(stem);
    if (o._fast_sim) {
        set_phase(Caeconst::phase_timing);
        ph.sdf_fast(stem);
    }
    if (o._device_A <= 1) {
        set_phase(Caeconst::phase_config);
        ph.config(stem);
    }
    Console::writeln();
    Console::writeln("End of Place & Route");
}

int program_block(const std::vector<std::string>& args) {
    auto phases = make_run_phases();
    return program_block(args, *phases);
}

namespace {

// One run of the program. With compaction on, a main routing that stalls
// (the compact box packs more connections into a region than its switch
// boxes carry) sets again instead of stopping: the run is to be made once
// more without compaction, as a user would with -c. A design that routes as
// placed never sees that.
int run_once(const std::vector<std::string>& args, Phases& phases, bool loose, bool& again) {
    reset_all();
    // the loose run's options and written program call say how it was placed
    std::vector<std::string> run_args = args;
    // Appended last, so it wins over an earlier +c, because getopt handles the options in order.
    // With _compact then off, may_place_again stays false in the second run.
    if (loose) run_args.push_back("-c");
    Cmdline::set(run_args);
    again = false;
    int code = 0;
    // The handler's own lines may fail like any other write; the code stands.
    auto report = [](const std::string& line) {
        try {
            Console::writeln(line);
        } catch (const std::exception&) {
        }
    };
    try {
        // the LUT expression tables exist for every run, before the command line is read
        Lut::init();
        if (!loose) {
            Console::writeln("tarnu - Place & Route for Vireon FPGAs");
            Console::writeln(Strings_::program_version);
            Console::writeln(Strings_::rights_text);
            Console::writeln();
        }
        main_opt();
        // Must follow main_opt, which collects the texts, and precede check_delay_file, which may
        // stop the run.
        report_mode_options();
        // a user's box is kept by the loose run too: nothing to gain
        Fpga_route::state.may_place_again =
            Fpga_generic::options._compact && Fpga_generic::options._pBox_XaYaXbYb.empty();
        Fpga_sdf::check_delay_file();
        main_init();
        FPGA_run(phases);
        Fpga_main::FPGA_done();
        // Called inside the try so that an exception while finishing the output reaches the
        // handlers below.
        Console::finish();
    } catch (const Fpga_route::Place_again& stall) {
        report("");
        report("WARNING: " + stall.reason);
        report("WARNING: the compact placement is too dense to route: placing again without compaction (-c)");
        report("");
        again = true;
    } catch (const Caeconst::Stop& stop) {
        // Also the normal end of --version and the help, which stop with code 0.
        code = stop.code;
    } catch (const Fpga_generic::DelayRangeError&) {
        report("FATAL ERROR: Delay sum beyond 32 bits: the values of delay file " + Fpga_sdf::delay_file_name() +
               " are too large for the paths of the design");
        report("program finished with exit code: 5");
        code = 5;
    } catch (const std::exception& e) {
        report("#### Error: Exception Handler called. ExitCode: 112");
        report("Exception Class: " + Exceptions::class_name_of(e));
        code = 112;
    } catch (...) {
        report("#### Error: Exception Handler called. ExitCode: 111");
        code = 111;
    }
    // a stopped run leaves neither its work file nor a half-written output
    if (code != 0 || again) Outfiles::remove_unfinished();
    try {
        // Finishes the output of a run that stopped before the call above; an error here gives 112
        // only when no other code is set, so the first cause is kept.
        Console::finish();
    } catch (const std::exception&) {
        if (code == 0) code = 112;
    }
    return code;
}

}  // namespace

int program_block(const std::vector<std::string>& args, Phases& phases) {
    bool again = false;
    // When again is set, the first code is dropped and the second run's stands; its own again is
    // not looked at, so there are two runs at most.
    const int code = run_once(args, phases, false, again);
    return again ? run_once(args, phases, true, again) : code;
}

}  // namespace Tarnu
