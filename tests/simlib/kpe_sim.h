// Logic elements run side by side in the mapper's evaluator and, as
// KPE_OUT12 instances of the simulation library with the configuration word
// the netlist writers print, under Icarus, on the same random inputs.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "support/netlist_eval.h"

namespace SimlibTest {

// One element: its type word, its inputs 1..n as tokens ("-" open, "0" and
// "1" constants, a port name, "~" in front for an inverted connection; the
// port "clk" is the shared clock, every other name is the element's own
// input), its element facts and the outputs (1..10) that are compared.
struct Kpe {
    std::string what;
    int32_t type = 0;
    std::vector<std::string> in;
    TestSupport::ElementFacts facts;
    std::set<int32_t> reads;
};

// The 80-bit literal of an element as the writers print it (no "80'h").
std::string kpe_cfg_text(const Kpe& k);

struct Compared {
    bool tool_missing = false;
    std::string error;                   // the evaluator or Icarus failed
    std::vector<std::string> mismatches;  // one line per differing element
    int32_t elements = 0;
};

// Whether the evaluator takes the element on its own; why not in why.
bool evaluator_takes(const Kpe& k, std::string& why);

// Runs every element for the given cycles: each cycle sets the inputs at
// random, samples the read outputs, then raises and lowers clk.
Compared compare_kpes(const std::vector<Kpe>& kpes, const std::string& dir, int32_t cycles, uint32_t seed);

// The simulation library's sources.
std::vector<std::string> simlib_files();

}  // namespace SimlibTest
