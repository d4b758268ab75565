#include "simlib/kpe_sim.h"

// Connections and lines are given by their leading fields.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "netlist/_lib_fpga_elem.h"
#include "netlist/netprint_cfg.h"
#include "netlist/newnet.h"
#include "support/netlist_fixture.h"
#include "support/netlist_state.h"
#include "support/run_tarnu.h"

namespace SimlibTest {

using namespace TestSupport;

namespace {


const char* const out_pins[] = {"", "OUT1", "OUT2", "COUTX", "COUTY1", "COUTY2", "POUTX", "POUTY1", "POUTY2", "RAM_O1", "RAM_O2"};
const char* const in_pins[] = {"",      "IN1",   "IN2",   "IN3",   "IN4",  "IN5",  "IN6",    "IN7",    "IN8",   "CLK",
                               "EN",    "SR",    "CINX",  "CINY1", "CINY2", "PINX", "PINY1", "PINY2", "RAM_I1", "RAM_I2"};

std::string strip(const std::string& t) { return !t.empty() && t[0] == '~' ? t.substr(1) : t; }
bool is_port(const std::string& t) { return t != "-" && t != "0" && t != "1"; }

// The store of the given elements: element i on line i + 1, then the input
// ports (the shared clock first), then one output port per read output.
struct Built {
    Caeconst::TPnetmain net;
    std::vector<Caeconst::IDkomp> names;
    std::vector<std::string> inputs;                    // port names, input port j on line first_input + j
    std::vector<std::pair<size_t, int32_t>> outputs;    // (element, pin) per output port
    int32_t endnetindex = 0;
};

std::string port_name(size_t i, const std::string& token) {
    const std::string t = strip(token);
    return t == "clk" ? "clk" : "k" + std::to_string(i) + "_" + t;
}
std::string out_name(size_t i, int32_t pin) { return "y" + std::to_string(i) + "_" + std::to_string(pin); }

Built build(const std::vector<Kpe>& kpes) {
    Built b;
    std::map<std::string, size_t> index;
    auto add_input = [&](const std::string& name) {
        if (index.emplace(name, b.inputs.size()).second) b.inputs.push_back(name);
    };
    add_input("clk");
    for (size_t i = 0; i < kpes.size(); ++i)
        for (const std::string& t : kpes[i].in)
            if (is_port(strip(t))) add_input(port_name(i, t));
    for (size_t i = 0; i < kpes.size(); ++i)
        for (int32_t p : kpes[i].reads) b.outputs.emplace_back(i, p);

    const auto n = static_cast<int32_t>(kpes.size());
    const int32_t first_input = n + 1;
    const auto first_output = first_input + static_cast<int32_t>(b.inputs.size());
    std::map<int32_t, LineDesc> lines;
    std::vector<Conn> conns;
    for (int32_t i = 0; i < n; ++i) {
        const Kpe& k = kpes[static_cast<size_t>(i)];
        const int32_t outputs = k.reads.empty() ? 1 : std::max(2, *k.reads.rbegin());
        lines[i + 1] = {k.type, static_cast<int32_t>(k.in.size()), outputs};
        for (size_t j = 0; j < k.in.size(); ++j) {
            const std::string& t = k.in[j];
            const int32_t input = static_cast<int32_t>(j) + 1;
            if (t == "-") continue;
            if (t == "0" || t == "1") {
                conns.push_back({0, t == "1", i + 1, input});
                continue;
            }
            const auto port = static_cast<int32_t>(index.at(port_name(static_cast<size_t>(i), t)));
            conns.push_back({first_input + port, 1, i + 1, input, t[0] == '~'});
        }
    }
    for (size_t j = 0; j < b.inputs.size(); ++j) {
        b.names.push_back({"\x05" + b.inputs[j], 1});
        lines[first_input + static_cast<int32_t>(j)] = {static_cast<int32_t>(b.names.size()), 0, 1};
    }
    for (size_t j = 0; j < b.outputs.size(); ++j) {
        const auto [i, pin] = b.outputs[j];
        b.names.push_back({"\x05" + out_name(i, pin), 1});
        const int32_t line = first_output + static_cast<int32_t>(j);
        lines[line] = {static_cast<int32_t>(b.names.size()), 1, 1};
        conns.push_back({static_cast<int32_t>(i) + 1, pin, line, 1});
    }
    b.endnetindex = first_output + static_cast<int32_t>(b.outputs.size()) - 1;
    b.net = build_net(lines, conns, first_input);
    return b;
}

ElementRecords records(const std::vector<Kpe>& kpes, int32_t endnetindex) {
    ElementRecords r(static_cast<size_t>(endnetindex) + 1);
    for (size_t i = 0; i < kpes.size(); ++i) r[i + 1] = kpes[i].facts;
    return r;
}

std::string cfg_text(const Caeconst::Tnetmain& net, int32_t line, const Kpe& k) {
    Lib_fpga::TKPE_array arr;
    arr.assign(static_cast<size_t>(line) + 1);
    Lib_fpga::TKPE_Elem& e = arr[static_cast<size_t>(line)];
    e.comb_LUT_value = k.facts.comb_LUT_value;
    e.inv_LUT_out = k.facts.inv_LUT_out;
    e.FF_init = k.facts.FF_init;
    e.route = k.facts.route;
    uint64_t seq = 0, comb = 0;
    const bool mult = (static_cast<uint32_t>(k.type) & 0x3Fu) == 17;
    Netprint::Gen_KPE_CFG(*net.netline(line), arr, false, mult, seq, comb);
    return Netprint::hv24(static_cast<uint32_t>(seq)) + "_" + Netprint::hv56(comb);
}

// As the writer connects it: an open input is tied to 0, and an inverted
// connection is written plain (the word holds the inversion).
std::string connection(const std::string& token, size_t i) {
    if (token == "0" || token == "-") return "1'b0";
    if (token == "1") return "1'b1";
    return port_name(i, token);
}

}  // namespace

std::vector<std::string> simlib_files() {
    std::vector<std::string> v;
    for (const auto& f : std::filesystem::directory_iterator(source_dir() + "/simlib"))
        if (f.path().extension() == ".v") v.push_back(f.path().string());
    std::sort(v.begin(), v.end());
    return v;
}

std::string kpe_cfg_text(const Kpe& k) {
    reset_netlist_state();
    const Built b = build({k});
    return cfg_text(*b.net, 1, k);
}

bool evaluator_takes(const Kpe& k, std::string& why) {
    reset_netlist_state();
    const Built b = build({k});
    const ElementRecords recs = records({k}, b.endnetindex);
    NetlistEval e;
    why.clear();
    return e.build(*b.net, b.endnetindex, b.names, why, &recs);
}

Compared compare_kpes(const std::vector<Kpe>& kpes, const std::string& dir, int32_t cycles, uint32_t seed) {
    Compared r;
    const std::string iverilog = find_program("iverilog"), vvp = find_program("vvp");
    if (iverilog.empty() || vvp.empty()) {
        r.tool_missing = true;
        return r;
    }
    r.elements = static_cast<int32_t>(kpes.size());
    reset_netlist_state();
    const Built b = build(kpes);
    const ElementRecords recs = records(kpes, b.endnetindex);
    NetlistEval e;
    if (!e.build(*b.net, b.endnetindex, b.names, r.error, &recs)) return r;

    // stimulus: every input port but the clock
    std::mt19937 rng(seed);
    std::vector<std::string> stim(static_cast<size_t>(cycles));
    for (std::string& line : stim) {
        line.assign(b.inputs.size(), '0');
        for (size_t j = 1; j < b.inputs.size(); ++j) line[j] = (rng() & 1u) != 0 ? '1' : '0';
    }

    // the evaluator
    std::vector<std::string> want;
    auto fail = [&](size_t cycle) {
        r.error = "evaluator, cycle " + std::to_string(cycle) + ": " + e.error();
        return r;
    };
    if (!e.reset()) return fail(0);
    for (size_t c = 0; c < stim.size(); ++c) {
        for (size_t j = 1; j < b.inputs.size(); ++j) e.set_input(b.inputs[j], stim[c][j] == '1');
        if (!e.settle()) return fail(c);
        std::string s;
        for (const auto& [i, pin] : b.outputs) s += e.output(out_name(i, pin));
        want.push_back(s);
        e.set_input("clk", true);
        if (!e.settle()) return fail(c);
        e.set_input("clk", false);
        if (!e.settle()) return fail(c);
    }

    // the same under Icarus
    const size_t w = b.inputs.size();
    {
        std::ofstream s(dir + "/stim.txt");
        for (const std::string& line : stim) s << std::string(line.rbegin(), line.rend()) << "\n";
    }
    std::ostringstream tb;
    tb << "module tb;\n    reg [" << w - 1 << ":0] p;\n    reg [" << w - 1 << ":0] stim [0:" << cycles - 1
       << "];\n    integer c;\n";
    for (size_t j = 0; j < w; ++j) tb << "    wire " << b.inputs[j] << " = p[" << j << "];\n";
    for (const auto& [i, pin] : b.outputs) tb << "    wire " << out_name(i, pin) << ";\n";
    for (size_t i = 0; i < kpes.size(); ++i) {
        const Kpe& k = kpes[i];
        tb << "    KPE_OUT12 #(.KPE_CFG(80'h" << cfg_text(*b.net, static_cast<int32_t>(i) + 1, k) << ")";
        if (k.facts.FF_init == 16 || k.facts.FF_init == 17) tb << ", .INIT(1'h" << (k.facts.FF_init - 16) << ")";
        tb << ") k" << i << " (";
        std::string sep;
        // every input pin is connected; pins past the element's inputs read 0
        for (size_t j = 0; j + 1 < std::size(in_pins); ++j) {
            tb << sep << "." << in_pins[j + 1] << "(" << (j < k.in.size() ? connection(k.in[j], i) : "1'b0") << ")";
            sep = ", ";
        }
        for (int32_t pin : k.reads) {
            tb << sep << "." << out_pins[pin] << "(" << out_name(i, pin) << ")";
            sep = ", ";
        }
        tb << ");\n";
    }
    tb << "    initial begin\n        $readmemb(\"stim.txt\", stim);\n        p = 0;\n        #1;\n"
       << "        for (c = 0; c < " << cycles << "; c = c + 1) begin\n            p = stim[c];\n            #1;\n"
       << "            $display(\"%b\", {";
    for (size_t j = 0; j < b.outputs.size(); ++j)
        tb << (j ? ", " : "") << out_name(b.outputs[j].first, b.outputs[j].second);
    tb << "});\n            p[0] = 1'b1;\n            #1;\n            p[0] = 1'b0;\n            #1;\n        end\n"
       << "        $finish;\n    end\nendmodule\n";
    {
        std::ofstream f(dir + "/tb.v");
        f << tb.str();
    }
    std::vector<std::string> args = {"-Wall", "-o", "tb.vvp", "tb.v"};
    for (const std::string& f : simlib_files()) args.push_back(f);
    const RunResult comp = run_program(iverilog, args, dir, 300);
    if (comp.exit_code != 0) {
        r.error = "iverilog: " + comp.output;
        return r;
    }
    const RunResult run = run_program(vvp, {"-n", "tb.vvp"}, dir, 600);
    if (run.exit_code != 0) {
        r.error = "vvp: " + run.output;
        return r;
    }
    std::vector<std::string> got;
    {
        std::istringstream in(run.output);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line.find_first_not_of("01xz") == std::string::npos) got.push_back(line);
    }
    if (got.size() != want.size()) {
        r.error = "vvp printed " + std::to_string(got.size()) + " samples for " + std::to_string(want.size()) +
                  " cycles:\n" + run.output.substr(0, 2000);
        return r;
    }
    std::set<size_t> reported;
    for (size_t c = 0; c < want.size(); ++c)
        for (size_t j = 0; j < b.outputs.size(); ++j) {
            const size_t i = b.outputs[j].first;
            if (want[c][j] == got[c][j] || reported.count(i) != 0) continue;
            reported.insert(i);
            const Kpe& k = kpes[i];
            std::ostringstream m;
            m << k.what << " (type " << std::hex << static_cast<uint32_t>(k.type) << std::dec << ", inputs";
            for (const std::string& t : k.in) m << " " << t;
            m << ", cfg 80'h" << cfg_text(*b.net, static_cast<int32_t>(i) + 1, k) << "): output "
              << b.outputs[j].second << " at cycle " << c << ": evaluator " << want[c][j] << ", model " << got[c][j];
            r.mismatches.push_back(m.str());
        }
    return r;
}

}  // namespace SimlibTest
