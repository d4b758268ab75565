#include "support/netlist_fixture.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "netlist/newnet.h"

namespace TestSupport {

void set_line(Caeconst::Tnetmain& net, int32_t L, const std::vector<int32_t>& words) {
    net[L].p = std::make_shared<Caeconst::Tnetline>(words);
    net[L].mem = 4 * static_cast<int32_t>(words.size());
}

Caeconst::TPnetmain build_net(const std::map<int32_t, LineDesc>& lines, const std::vector<Conn>& conns,
                              int32_t firstsignetindex) {
    auto net = std::make_shared<Caeconst::Tnetmain>();
    std::map<int32_t, std::vector<int32_t>> in;
    std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> fan;
    for (const auto& [L, desc] : lines) in[L].assign(static_cast<size_t>(desc.inputs) + 1, 0);
    for (const Conn& c : conns) {
        int32_t& slot = in.at(c.to).at(static_cast<size_t>(c.input));
        if (c.from == 0) {
            slot = c.pin == 0 ? Newnet::const0 : Newnet::const1;
            continue;
        }
        slot = static_cast<int32_t>(static_cast<uint32_t>(c.from * 512 + c.pin) | (c.inv ? 0x80000000u : 0u));
        fan[{c.from, c.pin}].push_back(c.to * 512 + c.input);
    }
    int32_t end = 0;
    for (const auto& [L, desc] : lines) {
        std::vector<int32_t> w = in[L];
        w[0] = desc.inputs;
        for (int32_t o = 1; o <= desc.outputs; ++o) {
            if (o > 1) w.push_back(-2);
            w.push_back(L * 512 + o);
            w.push_back(desc.type);
            const auto& f = fan[{L, o}];
            w.insert(w.end(), f.begin(), f.end());
        }
        w.push_back(-4);
        set_line(*net, L, w);
        end = L;
    }
    Newnet::state.endnetindex = end;
    Newnet::state.firstsignetindex = firstsignetindex;
    return net;
}

void write_words(const std::string& path, const std::vector<int32_t>& words) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int32_t w : words) {
        auto u = static_cast<uint32_t>(w);
        for (int k = 0; k < 4; ++k) out.put(static_cast<char>((u >> (8 * k)) & 0xFF));
    }
    if (!out) throw std::runtime_error("cannot write " + path);
}

void write_names(const std::string& path, const std::vector<Caeconst::IDkomp>& names) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& rec : names) {
        auto b = Caeconst::encode_IDkomp(rec);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<Caeconst::IDkomp> roundtrip_names() {
    return {
        {"POWER", 1}, {"AN2", 1},    {"IOBF", 1},  {"ADDF", 1}, {"\x05" "a", 1}, {"\x05" "b", 1},
        {"\x05" "pad", 0}, {"\x05" "s", 0}, {"\x05" "co", 0}, {" ", 0},
    };
}

std::vector<int32_t> roundtrip_words() {
    const int32_t inv = static_cast<int32_t>(0x80000000u);
    return {
        // 1 POWER: constant 0 to the adder's carry in, constant 1 to the AND
        1 * 512 + 1, 1, 4 * 512 + 3, -2, 1 * 512 + 2, 1, 2 * 512 + 2, -2,
        // 2 AN2: to the adder inverted, and to the IOBF
        2 * 512 + 1, 2, (4 * 512 + 1) | inv, 3 * 512 + 1, -2,
        // 3 IOBF: Y to the adder, O to the pad
        3 * 512 + 1, 3, 4 * 512 + 2, -2, 3 * 512 + 2, 3, 7 * 512 + 1, -2,
        // 4 ADDF: CO and S to the output ports
        4 * 512 + 1, 4, 9 * 512 + 1, -2, 4 * 512 + 2, 4, 8 * 512 + 1, -2,
        // ports; a header with pin 0 stands for output 1
        5 * 512 + 0, 5, 2 * 512 + 1, -2,
        6 * 512 + 1, 6, 3 * 512 + 2, -2,
        7 * 512 + 1, 7, 3 * 512 + 3, -2,
        8 * 512 + 1, 8, -2,
        9 * 512 + 1, 9, -2,
        -1, -1,
    };
}

std::vector<std::string> lines_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

void write_fixture_files(const std::string& dir, const std::string& stem, const std::vector<int32_t>& words,
                         const std::vector<Caeconst::IDkomp>& names) {
    const std::string base = dir + "/" + stem;
    write_words(base + ".net", words);
    write_names(base + ".id", names);
    std::ofstream(base + ".pos", std::ios::binary) << "pos";
    // an import writes them even when they hold nothing
    for (const char* ext : {".refcomp", ".refparam"}) std::ofstream(base + ext, std::ios::binary);
}

void write_roundtrip_fixture(const std::string& dir, const std::string& stem) {
    write_fixture_files(dir, stem, roundtrip_words(), roundtrip_names());
}

std::vector<int32_t> run_fixture_words() {
    const int32_t inv = static_cast<int32_t>(0x80000000u);
    return {
        // 1 POWER: constant 0 to the adder's carry in, constant 1 to the AND
        1 * 512 + 1, 1, 4 * 512 + 3, -2, 1 * 512 + 2, 1, 2 * 512 + 2, -2,
        // 2 AN2: to the adder inverted, and to the IOBF
        2 * 512 + 1, 2, (4 * 512 + 1) | inv, 3 * 512 + 1, -2,
        // 3 IOBF: Y to the adder, O to the pad's output side
        3 * 512 + 1, 3, 4 * 512 + 2, -2, 3 * 512 + 2, 3, 12 * 512 + 1, -2,
        // 4 ADDF: CO and S to their output buffers
        4 * 512 + 1, 4, 8 * 512 + 1, -2, 4 * 512 + 2, 4, 7 * 512 + 1, -2,
        // 5, 6 input buffers of a and b; 7, 8 output buffers of s and co
        5 * 512 + 1, 5, 2 * 512 + 1, -2,
        6 * 512 + 1, 6, 3 * 512 + 2, -2,
        7 * 512 + 1, 7, 13 * 512 + 1, -2,
        8 * 512 + 1, 8, 14 * 512 + 1, -2,
        // ports: a, b, the pad's input side, the pad, s, co
        9 * 512 + 0, 9, 5 * 512 + 1, -2,
        10 * 512 + 1, 10, 6 * 512 + 1, -2,
        11 * 512 + 1, 11, 3 * 512 + 3, -2,
        12 * 512 + 1, 12, -2,
        13 * 512 + 1, 13, -2,
        14 * 512 + 1, 14, -2,
        -1, -1,
    };
}

std::vector<Caeconst::IDkomp> run_fixture_names() {
    return {
        {"POWER", 1}, {"AN2", 1},  {"IOBF", 1}, {"ADDF", 1}, {"IBF", 1},
        {"IBF", 1},   {"OBF", 1},  {"OBF", 1},  {"\x05" "a", 1}, {"\x05" "b", 1},
        {"\x05" "pad#_I", 1}, {"\x05" "pad", 0}, {"\x05" "s", 0}, {"\x05" "co", 0}, {" ", 0},
    };
}

void write_run_fixture(const std::string& dir, const std::string& stem) {
    write_fixture_files(dir, stem, run_fixture_words(), run_fixture_names());
}

}  // namespace TestSupport
