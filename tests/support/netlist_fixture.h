// Small netlists for tests: stores built in memory, and internal netlist
// files written word by word.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "netlist/caeconst.h"

namespace TestSupport {

// Installs a netline given word by word as line L.
void set_line(Caeconst::Tnetmain& net, int32_t L, const std::vector<int32_t>& words);

struct LineDesc {
    int32_t type = 0;     // type word of the first group
    int32_t inputs = 0;
    int32_t outputs = 1;  // groups with pins 1..outputs
};
// A connection; from = 0 ties the input to a constant (pin 0: constant 0, pin 1: constant 1).
struct Conn {
    int32_t from = 0;
    int32_t pin = 1;
    int32_t to = 0;
    int32_t input = 1;
    bool inv = false;
};
// A consistent store: fan-out entries in the order of conns. Sets
// Newnet::state.endnetindex to the highest line and firstsignetindex as given.
Caeconst::TPnetmain build_net(const std::map<int32_t, LineDesc>& lines, const std::vector<Conn>& conns,
                              int32_t firstsignetindex);

void write_words(const std::string& path, const std::vector<int32_t>& words);
void write_names(const std::string& path, const std::vector<Caeconst::IDkomp>& names);
std::string read_file(const std::string& path);
// The lines of a text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);

// The round-trip design under dir/stem (.net, .id, .pos, empty reference
// files): constants, an inverted connection, an IOBF and a two-output adder
// between ports.
void write_roundtrip_fixture(const std::string& dir, const std::string& stem);
std::vector<int32_t> roundtrip_words();
std::vector<Caeconst::IDkomp> roundtrip_names();

// The round-trip design with IO buffers on every port, as the import leaves a
// design with pads (the bidirectional pad as its input side "pad#_I" and its
// output side "pad"): a design that runs through every phase.
void write_run_fixture(const std::string& dir, const std::string& stem);
std::vector<int32_t> run_fixture_words();
std::vector<Caeconst::IDkomp> run_fixture_names();
// Writes words and names as dir/stem.net, .id, a .pos file and empty
// reference files (.refcomp, .refparam).
void write_fixture_files(const std::string& dir, const std::string& stem, const std::vector<int32_t>& words,
                         const std::vector<Caeconst::IDkomp>& names);

}  // namespace TestSupport
