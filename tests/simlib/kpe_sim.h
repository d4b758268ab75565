// Logic elements run side by side in the mapper's evaluator and, as
// KPE_OUT12 instances of the simulation library with the configuration word
// the netlist writers print, under Icarus, on the same random inputs.
#pragma once
#include <cstdint>
#include <map>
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

// The element's read outputs in the evaluator for every combination of its
// input ports other than the clock (held low), ports taken in name order, so
// that two elements reading the same ports in another order compare line by
// line: one string per combination. Empty, with the reason in why, when the
// evaluator does not take the element or fails.
std::vector<std::string> truth_table(const Kpe& k, std::string& why);

// Runs every element for the given cycles: each cycle sets the inputs at
// random, samples the read outputs, then raises and lowers clk.
Compared compare_kpes(const std::vector<Kpe>& kpes, const std::string& dir, int32_t cycles, uint32_t seed);

// The three forms of every element side by side: the evaluator (where it
// takes the element), KPE_OUT12 with the element's configuration word, and
// the fast form's part instances composed from the same words
// (kpe_fast_parts.h; where that form can express the element). The inputs
// of an element other than the shared clock are driven exhaustively: with m
// such inputs (m <= max_bits), every one of the 2^m combinations in two
// orders, each followed by a sample, a clock toggle and a second sample, so
// registers see every combination with the clock low and high and their
// set, reset and enable change between edges; an element with more inputs
// sees 2 * 2^max_bits vectors whose upper inputs vary at random.
struct FormsCompared {
    bool tool_missing = false;
    std::string error;
    int32_t elements = 0, with_evaluator = 0, with_fast = 0;
    int64_t samples = 0;  // per element
    std::vector<std::string> mismatches;  // one line per element and pair of forms
    std::map<std::string, int> evaluator_left_out;  // reason -> elements
};
FormsCompared compare_forms(const std::vector<Kpe>& kpes, const std::string& dir, int32_t max_bits = 12);

// The simulation library's sources.
std::vector<std::string> simlib_files();

// A mapped type word from the kind fields of both halves, as the mapper packs it.
int32_t word(uint32_t c1, uint32_t s1 = 0, uint32_t c2 = 0, uint32_t s2 = 0, bool in8 = false, uint32_t co = 0);

// An element case; in lists its input names separated by blanks.
Kpe kpe(const std::string& what, int32_t type, const std::string& in, std::set<int32_t> reads,
        TestSupport::ElementFacts facts = {});

}  // namespace SimlibTest
