/*
 * Runs logic elements in several forms on the same stimulus and reports where their outputs part.
 * A list of elements becomes one netlist store, from which both the evaluator and the
 * configuration word of the KPE_OUT12 model are derived. One comparison uses random clocked cycles
 * on these two forms; the other sweeps input values and adds the fast parts as a third form. The
 * Verilog side is a generated testbench run by Icarus, whose printed samples are matched with the
 * evaluator's by position. Stores rest on shared netlist state, so that state is reset before each
 * store is built.
 */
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
#include "simlib/kpe_fast_parts.h"

namespace SimlibTest {

using namespace TestSupport;

namespace {


// Indexed by output pin number, with slot 0 unused, so pin 7 is POUTY1. The pins an element reads
// index this table directly and must lie in 1..10.
const char* const out_pins[] = {"", "OUT1", "OUT2", "COUTX", "COUTY1", "COUTY2", "POUTX", "POUTY1", "POUTY2", "RAM_O1", "RAM_O2"};
// Indexed by input number from 1; the 20 entries stand for 19 pins, and input 13 is CINY1.
const char* const in_pins[] = {"",      "IN1",   "IN2",   "IN3",   "IN4",  "IN5",  "IN6",    "IN7",    "IN8",   "CLK",
                               "EN",    "SR",    "CINX",  "CINY1", "CINY2", "PINX", "PINY1", "PINY2", "RAM_I1", "RAM_I2"};

std::string strip(const std::string& t) { return !t.empty() && t[0] == '~' ? t.substr(1) : t; }
// Expects a token already stripped of "~". An inverted constant has to be written as the opposite
// constant: "~0" is registered as no port, yet build would look it up as one and at() would throw.
bool is_port(const std::string& t) { return t != "-" && t != "0" && t != "1"; }

// The store of the given elements: element i on line i + 1, then the input
// ports (the shared clock first), then one output port per read output.
struct Built {
    Caeconst::TPnetmain net;
    // A port line carries the number of its entry here, counted from 1, in place of a type word.
    std::vector<Caeconst::IDkomp> names;
    std::vector<std::string> inputs;                    // port names, input port j on line first_input + j
    std::vector<std::pair<size_t, int32_t>> outputs;    // (element, pin) per output port
    // The last line in use. The evaluator is given it as the end of the store, and the element
    // records are sized by it.
    int32_t endnetindex = 0;
};

// The element index keeps equal letters of different elements apart, while plain and inverted uses
// within one element meet in one port: "a" and "~a" of element 2 are both k2_a. The clock alone
// has no index and is common to the list.
std::string port_name(size_t i, const std::string& token) {
    const std::string t = strip(token);
    return t == "clk" ? "clk" : "k" + std::to_string(i) + "_" + t;
}
std::string out_name(size_t i, int32_t pin) { return "y" + std::to_string(i) + "_" + std::to_string(pin); }

Built build(const std::vector<Kpe>& kpes) {
    Built b;
    std::map<std::string, size_t> index;
    auto add_input = [&](const std::string& name) {
        // A port used twice is added once: emplace refuses a known name, and the index it stores
        // is the position that push_back then fills.
        if (index.emplace(name, b.inputs.size()).second) b.inputs.push_back(name);
    };
    // The clock is added first so that it is port 0 even when no element uses it. The random
    // stimulus skips column 0, and the testbench toggles p[0] as the clock.
    add_input("clk");
    for (size_t i = 0; i < kpes.size(); ++i)
        for (const std::string& t : kpes[i].in)
            if (is_port(strip(t))) add_input(port_name(i, t));
    // This order, by element and then by rising pin number, fixes the character columns of the
    // evaluator's samples and of the testbench's print. Both walk the same list.
    for (size_t i = 0; i < kpes.size(); ++i)
        for (int32_t p : kpes[i].reads) b.outputs.emplace_back(i, p);

    const auto n = static_cast<int32_t>(kpes.size());
    const int32_t first_input = n + 1;
    const auto first_output = first_input + static_cast<int32_t>(b.inputs.size());
    std::map<int32_t, LineDesc> lines;
    std::vector<Conn> conns;
    for (int32_t i = 0; i < n; ++i) {
        const Kpe& k = kpes[static_cast<size_t>(i)];
        // The greatest read pin gives the number of output groups, with at least two: reads {1}
        // gives 2 and {1, 7} gives 7. The empty set is handled first because it has no last entry
        // to dereference.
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
            // The inversion is kept on the connection, not on the port, so one port can feed a
            // plain and an inverted input of the same element.
            const auto port = static_cast<int32_t>(index.at(port_name(static_cast<size_t>(i), t)));
            conns.push_back({first_input + port, 1, i + 1, input, t[0] == '~'});
        }
    }
    for (size_t j = 0; j < b.inputs.size(); ++j) {
        // The name is pushed before the line is made, since the table's new size is the number the
        // line refers to. Output names follow the input names in the same table.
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

// Prints the 24-bit and the 56-bit part as one 80-bit hex literal. The type and connections come
// from the store's line and the facts from k, so k has to be the element on that line. The array
// is made just long enough to be indexed by the line number.
std::string cfg_text(const Caeconst::Tnetmain& net, int32_t line, const Kpe& k) {
    Lib_fpga::TKPE_array arr;
    arr.assign(static_cast<size_t>(line) + 1);
    Lib_fpga::TKPE_Elem& e = arr[static_cast<size_t>(line)];
    e.comb_LUT_value = k.facts.comb_LUT_value;
    e.inv_LUT_out = k.facts.inv_LUT_out;
    e.FF_init = k.facts.FF_init;
    e.route = k.facts.route;
    uint64_t seq = 0, comb = 0;
    // The low six bits are the kind of half 1.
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
    // Directory iteration has no defined order; sorting keeps the compiler's command line the same
    // from run to run.
    std::sort(v.begin(), v.end());
    return v;
}

std::string kpe_cfg_text(const Kpe& k) {
    reset_netlist_state();
    const Built b = build({k});
    return cfg_text(*b.net, 1, k);
}

// Tries the element in a store of its own. This resets the shared netlist state, so a caller
// builds the store it wants to work with afterwards.
bool evaluator_takes(const Kpe& k, std::string& why) {
    reset_netlist_state();
    const Built b = build({k});
    const ElementRecords recs = records({k}, b.endnetindex);
    NetlistEval e;
    why.clear();
    return e.build(*b.net, b.endnetindex, b.names, why, &recs);
}

// Returns one string per input combination, with one character per read output in pin order. Bit j
// of the row number drives port j in sorted order: with ports a and b, row 2 has a = 0 and b = 1.
// The clock is not driven, and the reset is done once before the first row, so an element that
// stores something carries it from row to row. An empty table means failure, explained in why.
std::vector<std::string> truth_table(const Kpe& k, std::string& why) {
    reset_netlist_state();
    const Built b = build({k});
    const ElementRecords recs = records({k}, b.endnetindex);
    NetlistEval e;
    why.clear();
    if (!e.build(*b.net, b.endnetindex, b.names, why, &recs)) return {};
    std::vector<std::string> ports;
    for (const std::string& p : b.inputs)
        if (p != "clk") ports.push_back(p);
    std::sort(ports.begin(), ports.end());
    // Twenty ports already make 1,048,576 rows.
    if (ports.size() > 20) {
        why = "more than 20 input ports";
        return {};
    }
    std::vector<std::string> table;
    if (!e.reset()) {
        why = e.error();
        return {};
    }
    for (uint32_t v = 0; v < (1u << ports.size()); ++v) {
        for (size_t j = 0; j < ports.size(); ++j) e.set_input(ports[j], ((v >> j) & 1u) != 0);
        if (!e.settle()) {
            why = e.error();
            return {};
        }
        std::string s;
        for (const auto& [i, pin] : b.outputs) s += e.output(out_name(i, pin));
        table.push_back(s);
    }
    return table;
}

// Needs at least one cycle and one read output for the testbench to be valid. One element the
// evaluator refuses ends the comparison with its error, unlike compare_forms, which sets such
// elements aside.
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
        // Column 0 keeps its '0', so loading a stimulus row into p also leaves the clock low.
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
        // The sample is taken with new inputs and the clock still low, before the edges of this
        // cycle. The testbench prints at the same point; moving one without the other would shift
        // register outputs by a cycle.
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
        // $readmemb takes the leftmost digit as the highest bit, so rows are written reversed:
        // "001", with port 2 at 1, becomes "100" and sets p[2].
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
        // Start values 16 and 17 become INIT 0 and 1; any other value leaves the model's default.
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
    // Each #1 lets the model settle before the next change, in the place of the evaluator's settle
    // calls.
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
    // Both tools run in dir because the file names in the arguments and in $readmemb are relative.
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
        // Keeps the lines made up of sample characters and drops other simulator messages. x and z
        // count as sample characters, so an unknown output is compared like any other instead of
        // upsetting the sample count.
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line.find_first_not_of("01xz") == std::string::npos) got.push_back(line);
    }
    // The counts must agree before the loops below index both lists by cycle.
    if (got.size() != want.size()) {
        r.error = "vvp printed " + std::to_string(got.size()) + " samples for " + std::to_string(want.size()) +
                  " cycles:\n" + run.output.substr(0, 2000);
        return r;
    }
    std::set<size_t> reported;
    for (size_t c = 0; c < want.size(); ++c)
        for (size_t j = 0; j < b.outputs.size(); ++j) {
            const size_t i = b.outputs[j].first;
            // One message per element, at its first differing cycle. A wrong register state would
            // otherwise be reported again in later cycles.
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

namespace SimlibTest {

namespace {

// The non-clock ports of an element, in the order of its inputs.
std::vector<std::string> element_ports(const Kpe& k, size_t i) {
    // Each port is listed once, at its first use: "a ~e b 1 c e 0 0" gives a, e, b and c. The
    // position in this list is the bit of the step value that drives the port.
    std::vector<std::string> v;
    for (const std::string& t : k.in) {
        if (!is_port(strip(t))) continue;
        const std::string p = port_name(i, t);
        if (p != "clk" && std::find(v.begin(), v.end(), p) == v.end()) v.push_back(p);
    }
    return v;
}

// The input vector of step s of a pass (the same arithmetic in the testbench):
// its low bits run through every value once per pass, in two orders.
uint32_t step_value(int pass, uint32_t s, uint32_t mask) {
    // Both multipliers are odd, so the products modulo a power of two are a permutation of the
    // values. With mask 7 the first pass counts 0, 1, 2 and so on, and the second goes 1, 0, 7, 6.
    // The arithmetic wraps at 32 bits, as the 32'd operands do in Verilog.
    return (pass == 0 ? s * 2654435761u : s * 40503u + 12345u) & mask;
}

}  // namespace

// compare_forms on elements that all have the same number of ports
FormsCompared compare_forms_alike(const std::vector<Kpe>& kpes, const std::string& dir, int32_t max_bits) {
    FormsCompared r;
    const std::string iverilog = find_program("iverilog"), vvp = find_program("vvp");
    if (iverilog.empty() || vvp.empty()) {
        r.tool_missing = true;
        return r;
    }
    r.elements = static_cast<int32_t>(kpes.size());
    std::vector<std::vector<std::string>> ports(kpes.size());
    // Starts at 1 so that the vector t has a valid width even when no element has a port.
    size_t bits = 1;
    for (size_t i = 0; i < kpes.size(); ++i) {
        ports[i] = element_ports(kpes[i], i);
        bits = std::max(bits, ports[i].size());
    }
    // The limit keeps the shifts below within 32 bits.
    if (bits > 31) {
        r.error = "an element with more than 31 inputs of its own";
        return r;
    }
    // With 12 ports and max_bits 10 there are 1024 steps while the mask still spans 12 bits, so
    // the ten low bits are swept fully and the upper two just vary. Two passes with two samples
    // per step then give 4096 samples.
    const uint32_t steps = 1u << std::min<size_t>(bits, static_cast<size_t>(max_bits));
    const uint32_t mask = (1u << bits) - 1;
    r.samples = 4 * static_cast<int64_t>(steps);

    // the evaluator, on the elements it takes (its own store)
    std::vector<size_t> taken;
    std::vector<Kpe> taken_kpes;
    for (size_t i = 0; i < kpes.size(); ++i) {
        std::string why;
        // Elements are tried one by one because a single refusal would fail the build of a common
        // store. The indices in taken lead from the evaluator's store back to the full list.
        if (evaluator_takes(kpes[i], why)) {
            taken.push_back(i);
            taken_kpes.push_back(kpes[i]);
        } else {
            // Drops the text up to the first ": " and cuts at a line end or after 70 characters,
            // so that messages differing just in their prefix are counted as one reason.
            const size_t from = why.find(": ") == std::string::npos ? 0 : why.find(": ") + 2;
            ++r.evaluator_left_out[why.substr(from, std::min<size_t>(why.find('\n', from) - from, 70))];
        }
    }
    r.with_evaluator = static_cast<int32_t>(taken.size());
    // want[sample][element] = the read outputs of the element ('-' where not evaluated)
    std::vector<std::vector<std::string>> want;
    {
        reset_netlist_state();
        const Built b = build(taken_kpes);
        const ElementRecords recs = records(taken_kpes, b.endnetindex);
        NetlistEval e;
        if (!taken_kpes.empty() && !e.build(*b.net, b.endnetindex, b.names, r.error, &recs)) return r;
        auto sample = [&]() {
            // An element the evaluator refused keeps an empty string here. Rows are stored even
            // when no element was taken, so the number of samples still agrees with the testbench.
            std::vector<std::string> row(kpes.size());
            for (size_t j = 0; j < taken.size(); ++j)
                for (int32_t pin : kpes[taken[j]].reads) row[taken[j]] += e.output(out_name(j, pin));
            want.push_back(std::move(row));
        };
        auto fail = [&](const std::string& when) {
            r.error = "evaluator, " + when + ": " + e.error();
            return r;
        };
        if (!taken_kpes.empty() && !e.reset()) return fail("reset");
        bool clk = false;
        // The clock toggles once per step, so it rises on even steps and falls on odd ones. Even
        // steps give even values in pass 0 and odd values in pass 1; over both passes a fully
        // swept value therefore meets a rising and a falling edge. New constants in step_value
        // would have to keep this.
        for (int pass = 0; pass < 2; ++pass)
            for (uint32_t s = 0; s < steps; ++s) {
                const uint32_t v = step_value(pass, s, mask);
                for (size_t j = 0; j < taken.size(); ++j) {
                    const auto& ps = ports[taken[j]];
                    for (size_t q = 0; q < ps.size(); ++q) {
                        // the evaluator's store names element j's ports after its own index
                        const std::string name = "k" + std::to_string(j) + ps[q].substr(ps[q].find('_'));
                        // For example, k5_a of the full list is k3_a here when element 5 is the
                        // fourth one taken.
                        e.set_input(name, ((v >> q) & 1u) != 0);
                    }
                }
                if (!taken_kpes.empty() && !e.settle()) return fail("step " + std::to_string(s));
                sample();
                clk = !clk;
                if (!taken_kpes.empty()) {
                    e.set_input("clk", clk);
                    if (!e.settle()) return fail("step " + std::to_string(s));
                }
                sample();
            }
    }

    // the normal and the fast form under Icarus
    reset_netlist_state();
    // A second store, now with the refused elements too, since the two netlist forms are compared
    // for the whole list. Element i is on line i + 1 again.
    const Built b = build(kpes);
    std::ostringstream tb;
    tb << "module tb;\n    reg clk;\n    reg [" << bits - 1 << ":0] t;\n    integer pass, s;\n";
    for (size_t i = 0; i < kpes.size(); ++i)
        for (size_t q = 0; q < ports[i].size(); ++q) tb << "    wire " << ports[i][q] << " = t[" << q << "];\n";
    std::vector<std::string> normal_outs, fast_outs;
    for (size_t i = 0; i < kpes.size(); ++i) {
        const Kpe& k = kpes[i];
        const auto line = static_cast<int32_t>(i) + 1;
        const Caeconst::Tnetline& nl = *b.net->netline(line);
        tb << "    // " << k.what << "\n";
        for (int32_t pin : k.reads) {
            normal_outs.push_back("n" + std::to_string(i) + "_" + std::to_string(pin));
            tb << "    wire " << normal_outs.back() << ";\n";
        }
        // The word is made once and serves both forms, so a difference between them lies in how
        // they are built from it and not in the word.
        uint64_t seq = 0, comb = 0;
        {
            Lib_fpga::TKPE_array arr;
            arr.assign(static_cast<size_t>(line) + 1);
            Lib_fpga::TKPE_Elem& el = arr[static_cast<size_t>(line)];
            el.comb_LUT_value = k.facts.comb_LUT_value;
            el.inv_LUT_out = k.facts.inv_LUT_out;
            el.FF_init = k.facts.FF_init;
            el.route = k.facts.route;
            const bool mult = (static_cast<uint32_t>(k.type) & 0x3Fu) == 17;
            Netprint::Gen_KPE_CFG(nl, arr, false, mult, seq, comb);
        }
        tb << "    KPE_OUT12 #(.KPE_CFG(80'h" << Netprint::hv24(static_cast<uint32_t>(seq)) << "_"
           << Netprint::hv56(comb) << ")";
        if (k.facts.FF_init == 16 || k.facts.FF_init == 17) tb << ", .INIT(1'h" << (k.facts.FF_init - 16) << ")";
        tb << ") n" << i << " (";
        std::string sep;
        for (size_t j = 0; j + 1 < std::size(in_pins); ++j) {
            tb << sep << "." << in_pins[j + 1] << "(" << (j < k.in.size() ? connection(k.in[j], i) : "1'b0") << ")";
            sep = ", ";
        }
        for (int32_t pin : k.reads) tb << ", ." << out_pins[pin] << "(n" << i << "_" << pin << ")";
        tb << ");\n";
        FastElement f;
        f.prefix = "f" + std::to_string(i);
        f.type = k.type;
        f.cfg_seq = seq;
        f.cfg_comb = comb;
        f.inv_LUT_out = k.facts.inv_LUT_out;
        f.FF_init = k.facts.FF_init;
        f.comb_LUT_value = k.facts.comb_LUT_value;
        f.inputs = nl[0];
        f.outputs = Newnet::Cnt_out(&nl);
        f.loaded = k.reads;
        // Inversions are written out as "~" for the parts, while the full cell gets the plain net
        // and takes the inversion from its word. The function refers to k and is used within this
        // loop pass.
        f.input = [&k, i](int32_t C) {
            const std::string& t = k.in[static_cast<size_t>(C) - 1];
            if (t == "-" || t == "0") return std::string("1'b0");
            if (t == "1") return std::string("1'b1");
            return std::string(t[0] == '~' ? "~" : "") + port_name(i, t);
        };
        tb << fast_parts(f);
        for (int32_t pin : k.reads) fast_outs.push_back(fast_output_net(f.prefix, pin));
        ++r.with_fast;
    }
    auto concat = [](const std::vector<std::string>& v) {
        std::string s;
        for (size_t j = 0; j < v.size(); ++j) s += (j ? ", " : "") + v[j];
        return s;
    };
    // The two groups list the same pins in the same order, so equal columns can be compared
    // directly.
    const std::string show = "$display(\"%b %b\", {" + concat(normal_outs) + "}, {" + concat(fast_outs) + "});";
    tb << "    initial begin\n        clk = 1'b0;\n        t = 0;\n        #1;\n"
       << "        for (pass = 0; pass < 2; pass = pass + 1)\n"
       << "            for (s = 0; s < " << steps << "; s = s + 1) begin\n"
       << "                t = pass == 0 ? s * 32'd2654435761 : s * 32'd40503 + 32'd12345;\n"
       << "                #1 " << show << "\n"
       << "                clk = ~clk;\n"
       << "                #1 " << show << "\n"
       << "            end\n        $finish;\n    end\nendmodule\n";
    {
        std::ofstream f(dir + "/tb.v");
        f << tb.str();
    }
    std::vector<std::string> args = {"-o", "tb.vvp", "tb.v"};
    for (const std::string& f : simlib_files()) args.push_back(f);
    const RunResult comp = run_program(iverilog, args, dir, 600);
    if (comp.exit_code != 0) {
        r.error = "iverilog: " + comp.output.substr(0, 4000);
        return r;
    }
    const RunResult run = run_program(vvp, {"-n", "tb.vvp"}, dir, 1200);
    if (run.exit_code != 0) {
        r.error = "vvp: " + run.output.substr(0, 4000);
        return r;
    }
    std::vector<std::pair<std::string, std::string>> got;
    {
        std::istringstream in(run.output);
        for (std::string l; std::getline(in, l);) {
            const size_t sp = l.find(' ');
            // A sample line has two groups of bits with a space between them; anything else the
            // simulator prints is skipped.
            if (sp == std::string::npos || l.find_first_not_of("01xz ") != std::string::npos) continue;
            got.emplace_back(l.substr(0, sp), l.substr(sp + 1));
        }
    }
    if (got.size() != want.size()) {
        r.error = "vvp printed " + std::to_string(got.size()) + " samples for " + std::to_string(want.size()) + ":\n" +
                  run.output.substr(0, 2000);
        return r;
    }
    // first difference per element and pair of forms
    std::set<std::pair<size_t, int>> reported;
    for (size_t c = 0; c < want.size(); ++c) {
        size_t col = 0;
        for (size_t i = 0; i < kpes.size(); ++i) {
            const Kpe& k = kpes[i];
            const size_t n = k.reads.size();
            // Each element owns as many columns as it reads pins, and col moves on by that number
            // even when nothing differs.
            const std::string nv = got[c].first.substr(col, n), fv = got[c].second.substr(col, n);
            col += n;
            const std::string& ev = want[c][i];
            auto report = [&](int pair, const std::string& a, const std::string& bv, const char* what) {
                if (a == bv || reported.count({i, pair}) != 0) return;
                reported.insert({i, pair});
                // Recovers step and pass from the sample number. With 8 steps, sample 21 belongs
                // to overall step 10, which is step 2 of pass 1; the value there is 7 and the
                // clock is 1.
                const uint32_t s = static_cast<uint32_t>(c / 2) % steps;
                const uint32_t v = step_value(static_cast<int>(c / 2 / steps), s, mask);
                std::ostringstream m;
                m << k.what << " (type " << std::hex << static_cast<uint32_t>(k.type) << std::dec << ", inputs";
                for (const std::string& tk : k.in) m << " " << tk;
                m << ", cfg 80'h" << cfg_text(*b.net, static_cast<int32_t>(i) + 1, k) << "): " << what << " at sample "
                  << c << " (clock " << ((c + 1) / 2 % 2) << ", ports";
                for (size_t q = 0; q < ports[i].size(); ++q)
                    m << " " << ports[i][q].substr(ports[i][q].find('_') + 1) << "=" << ((v >> q) & 1u);
                m << "), outputs";
                for (int32_t pin : k.reads) m << " " << pin;
                m << ": " << a << " against " << bv;
                r.mismatches.push_back(m.str());
            };
            // KPE_OUT12 stands in both comparisons, which shows the side that departs. Elements
            // without an evaluator result get the second comparison alone.
            if (!ev.empty()) report(0, ev, nv, "evaluator against KPE_OUT12");
            report(1, nv, fv, "KPE_OUT12 against the fast parts");
        }
    }
    return r;
}

// Elements with fewer ports run in a testbench of their own: an element of
// three ports beside one of nine would otherwise see its eight combinations
// 64 times over.
FormsCompared compare_forms(const std::vector<Kpe>& kpes, const std::string& dir, int32_t max_bits) {
    // The map is ordered by port count, so its last group is the widest one.
    std::map<size_t, std::vector<Kpe>> by_ports;
    for (size_t i = 0; i < kpes.size(); ++i) by_ports[element_ports(kpes[i], i).size()].push_back(kpes[i]);
    // a testbench needs an output to print: elements that read none join the widest group that reads
    std::vector<Kpe> quiet;
    for (auto it = by_ports.begin(); it != by_ports.end();) {
        if (std::any_of(it->second.begin(), it->second.end(), [](const Kpe& k) { return !k.reads.empty(); })) {
            ++it;
            continue;
        }
        quiet.insert(quiet.end(), it->second.begin(), it->second.end());
        // erase returns the next group, so the iterator is advanced by hand only where a group
        // stays.
        it = by_ports.erase(it);
    }
    if (by_ports.empty()) return compare_forms_alike(kpes, dir, max_bits);
    std::vector<Kpe>& widest = std::prev(by_ports.end())->second;
    // The quiet elements add no columns, but they are still compiled with the group and counted.
    widest.insert(widest.end(), quiet.begin(), quiet.end());
    // A single group needs no directory of its own and runs on the list in its given order.
    if (by_ports.size() <= 1) return compare_forms_alike(kpes, dir, max_bits);
    FormsCompared r;
    for (const auto& [n, group] : by_ports) {
        const std::string sub = dir + "/ports" + std::to_string(n);
        // Each group writes its own tb.v and tb.vvp, so they must not share a directory.
        std::filesystem::create_directories(sub);
        const FormsCompared g = compare_forms_alike(group, sub, max_bits);
        if (g.tool_missing) return g;
        // An error ends the run; the counts and mismatches of the groups done before it stay in
        // the result.
        if (!g.error.empty()) {
            r.error = "elements of " + std::to_string(n) + " ports: " + g.error;
            return r;
        }
        r.elements += g.elements;
        r.with_evaluator += g.with_evaluator;
        r.with_fast += g.with_fast;
        // The groups run separately, so this is the length of the longest run and not a sum.
        r.samples = std::max(r.samples, g.samples);
        r.mismatches.insert(r.mismatches.end(), g.mismatches.begin(), g.mismatches.end());
        for (const auto& [why, count] : g.evaluator_left_out) r.evaluator_left_out[why] += count;
    }
    return r;
}

// Packs the fields at bits 0, 6, 12, 16 and 22, with both top bits set. The arguments are not
// masked, so a kind of 64 would spill into the storage field beside it. For example, word(13, 0,
// 0, 0, true, 7) is 0xE000700D.
int32_t word(uint32_t c1, uint32_t s1, uint32_t c2, uint32_t s2, bool in8, uint32_t co) {
    constexpr uint32_t K = 0xC0000000u, IN8 = 0x20000000u;
    return static_cast<int32_t>(K | c1 | s1 << 6 | co << 12 | c2 << 16 | s2 << 22 | (in8 ? IN8 : 0u));
}

// The number of words in the string sets the number of inputs, so trailing open inputs count when
// they are written as "-". Runs of blanks make no empty tokens.
Kpe kpe(const std::string& what, int32_t type, const std::string& in, std::set<int32_t> reads,
        TestSupport::ElementFacts facts) {
    std::istringstream words(in);
    std::vector<std::string> v;
    for (std::string t; words >> t;) v.push_back(t);
    return Kpe{what, type, v, facts, std::move(reads)};
}

}  // namespace SimlibTest
