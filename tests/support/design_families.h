// Netlists shaped like Yosys synth_xilinx output (IBUF/OBUF pads, a BUFG
// clock, FDRE/FDSE/FDCE/FDPE, LUT1..LUT6, CARRY4, MUXF7/MUXF8) for five
// families of large designs, at any size. Written directly rather than
// synthesised, so they are quick to make and the same on every machine.
//
// Every cell reaches an output, so the import keeps the whole design; the
// clock, reset and enables are shared by thousands of flip-flops.
//
// Header-only: the benchmarks include it too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

// A new family needs an entry in family_name and all_families and a case in family_netlist;
// without that case the netlist is a module with no ports or cells.
enum class Family { pipeline, counters, mac_chain, register_file, datapath };

// The name also becomes the module name in family_netlist, so it has to be a valid Verilog
// identifier. The "?" is returned for a value outside the enumerators.
inline const char* family_name(Family f) {
    switch (f) {
        case Family::pipeline: return "pipeline";
        case Family::counters: return "counters";
        case Family::mac_chain: return "mac_chain";
        case Family::register_file: return "register_file";
        case Family::datapath: return "datapath";
    }
    return "?";
}

inline const std::vector<Family>& all_families() {
    // Built on the first call and shared afterwards, so the returned reference stays valid for the
    // rest of the run.
    static const std::vector<Family> f{Family::pipeline, Family::counters, Family::mac_chain,
                                       Family::register_file, Family::datapath};
    return f;
}

namespace families_detail {

// The SplitMix64 step. The result depends on x alone, with no generator state, so a given LUT gets
// the same table in each run. The additions and products wrap modulo 2^64, which is well defined
// for unsigned values.
inline uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

inline std::string hex(uint64_t v, int digits) {
    static const char* d = "0123456789abcdef";
    std::string s(static_cast<size_t>(digits), '0');
    // Fills from the last digit to the first, with leading zeros: hex(0x6, 4) gives "0006". Bits
    // beyond the asked digits are dropped.
    for (int k = digits - 1; k >= 0; --k, v >>= 4) s[static_cast<size_t>(k)] = d[v & 15];
    return s;
}

// Builds the module text in write_verilog's layout.
class Writer {
public:
    explicit Writer(std::string top) : top_(std::move(top)) {}

    std::string wire() {
        // Wires and cell instances draw their numbers from the same counter, so a net and an
        // instance never share a generated name. Buses and ports have names chosen by the caller,
        // who must keep those distinct.
        std::string n = "_" + std::to_string(next_wire_++) + "_";
        decls_ += "  wire " + n + ";\n";
        return n;
    }
    std::vector<std::string> wires(int n) {
        std::vector<std::string> v;
        for (int k = 0; k < n; ++k) v.push_back(wire());
        return v;
    }
    // A named bus of n bits.
    std::vector<std::string> bus(const std::string& name, int n) {
        decls_ += "  wire [" + std::to_string(n - 1) + ":0] " + name + ";\n";
        std::vector<std::string> v;
        for (int k = 0; k < n; ++k) v.push_back(name + "[" + std::to_string(k) + "]");
        return v;
    }
    // An input port of n bits, each bit through an IBUF.
    std::vector<std::string> input(const std::string& name, int n) {
        // port() declares a one-bit port without a range, so the pin connection below must then
        // use the bare name, not name[0]. The caller gets the nets behind the buffers, not the
        // port bits.
        port(name, n, "input");
        std::vector<std::string> v;
        for (int k = 0; k < n; ++k) {
            std::string o = wire();
            cell("IBUF", "", {{"I", n == 1 ? name : name + "[" + std::to_string(k) + "]"}, {"O", o}});
            v.push_back(o);
        }
        return v;
    }
    // The clock: IBUF, then BUFG.
    std::string clock(const std::string& name) {
        std::string i = input(name, 1)[0];
        std::string g = wire();
        cell("BUFG", "", {{"I", i}, {"O", g}});
        return g;
    }
    void output(const std::string& name, const std::vector<std::string>& bits) {
        // The number of nets sets the port width. After reduce_xor that can be less than the limit
        // the caller passed there.
        const int n = static_cast<int>(bits.size());
        port(name, n, "output");
        for (int k = 0; k < n; ++k)
            cell("OBUF", "", {{"I", bits[static_cast<size_t>(k)]}, {"O", n == 1 ? name : name + "[" + std::to_string(k) + "]"}});
    }
    // pins in the order given (callers give them sorted, as Yosys writes them)
    void cell(const std::string& type, const std::string& params,
              const std::vector<std::pair<std::string, std::string>>& pins) {
        // Counts the pads and clock buffers too, as they are also written through this method.
        ++cells_;
        std::string name = "_" + std::to_string(next_wire_++) + "_";
        body_ += "  " + type + " ";
        if (!params.empty()) body_ += "#(\n    " + params + "\n  ) ";
        body_ += name + " (\n";
        for (size_t k = 0; k < pins.size(); ++k)
            body_ += "    ." + pins[k].first + "(" + pins[k].second + ")" + (k + 1 < pins.size() ? ",\n" : "\n");
        body_ += "  );\n";
    }
    std::string lut(const std::vector<std::string>& in, uint64_t init) {
        const int n = static_cast<int>(in.size());
        const int bits = 1 << n;
        // Clears table bits the LUT does not have, so callers may pass a full 64-bit value. With
        // six inputs the table fills the word, and the shift by 64 that the guard avoids would be
        // undefined.
        if (bits < 64) init &= (uint64_t{1} << bits) - 1;
        std::vector<std::pair<std::string, std::string>> pins;
        for (int k = 0; k < n; ++k) pins.push_back({"I" + std::to_string(k), in[static_cast<size_t>(k)]});
        std::string o = wire();
        pins.push_back({"O", o});
        // One hex digit holds four table bits: a LUT4 prints 16'h and four digits. LUT1 has just
        // two table bits, which would round down to no digit, hence the minimum of one.
        cell("LUT" + std::to_string(n), ".INIT(" + std::to_string(bits) + "'h" + hex(init, bits < 4 ? 1 : bits / 4) + ")",
             pins);
        return o;
    }
    // A flip-flop of the given kind; sr is the reset/set/clear/preset net.
    void ff(const std::string& kind, const std::string& c, const std::string& ce, const std::string& d,
            const std::string& sr, const std::string& q) {
        // The kinds with a set or preset pin start at 1 and the others at 0, so the initial value
        // equals the one the control pin loads.
        const std::string init = kind == "FDSE" || kind == "FDPE" ? "1'h1" : "1'h0";
        const std::string srpin = kind == "FDRE" ? "R" : kind == "FDSE" ? "S" : kind == "FDCE" ? "CLR" : "PRE";
        // CLR and PRE sort before D
        if (kind == "FDCE" || kind == "FDPE")
            cell(kind, ".INIT(" + init + ")", {{"C", c}, {"CE", ce}, {srpin, sr}, {"D", d}, {"Q", q}});
        else
            cell(kind, ".INIT(" + init + ")", {{"C", c}, {"CE", ce}, {"D", d}, {"Q", q}, {srpin, sr}});
    }
    // CARRY4 adding a and b (4 bits each, DI = a, S = a ^ b from LUT2s); o = sum bits.
    std::string carry4(const std::string& ci, const std::vector<std::string>& di, const std::vector<std::string>& s,
                       const std::vector<std::string>& o) {
        // The returned net is the top carry, which feeds CI of the next block. The three lower
        // carries get nets to fill the CO pin but are not handed out. Concatenations list the
        // highest bit first, so the vectors with index 0 as the lowest bit are written in reverse.
        std::string co = wire();
        std::vector<std::string> co_low = wires(3);
        cell("CARRY4", "",
             {{"CI", ci},
              {"CO", "{ " + co + ", " + co_low[2] + ", " + co_low[1] + ", " + co_low[0] + " }"},
              {"CYINIT", "1'h0"},
              {"DI", "{ " + di[3] + ", " + di[2] + ", " + di[1] + ", " + di[0] + " }"},
              {"O", "{ " + o[3] + ", " + o[2] + ", " + o[1] + ", " + o[0] + " }"},
              {"S", "{ " + s[3] + ", " + s[2] + ", " + s[1] + ", " + s[0] + " }"}});
        return co;
    }
    // a + b + cin over whole CARRY4 blocks; the sum's width is a's (a multiple of 4).
    std::vector<std::string> adder(const std::vector<std::string>& a, const std::vector<std::string>& b) {
        // The sum nets are created up front and handed to carry4 as its outputs. Were the width no
        // multiple of 4, the top nets would stay undriven, because the loop runs over whole groups
        // of four.
        std::vector<std::string> sum = wires(static_cast<int>(a.size()));
        std::string ci = "1'h0";
        for (size_t g = 0; g + 4 <= a.size(); g += 4) {
            std::vector<std::string> di, s, o;
            for (size_t k = g; k < g + 4; ++k) {
                di.push_back(a[k]);
                // 0x6 is the XOR of two inputs. The index wraps over b, so a shorter b is
                // repeated, not zero-extended; callers that need zeros must pad it, as the
                // mac_chain family does.
                s.push_back(lut({a[k], b[k % b.size()]}, 0x6));
                o.push_back(sum[k]);
            }
            // The carry ripples from group to group. The last one is dropped, so the sum is taken
            // modulo 2 to the width.
            ci = carry4(ci, di, s, o);
        }
        return sum;
    }
    // Six-input XOR trees until at most max_out bits are left.
    std::vector<std::string> reduce_xor(std::vector<std::string> bits, size_t max_out) {
        // A round turns n bits into n / 6, rounded up: 632 bits become 106 and then 18, which
        // meets a limit of 32. The result can thus be well below max_out. The limit must be at
        // least 1, since a single bit left over cannot shrink further. Input already within the
        // limit comes back without new cells.
        while (bits.size() > max_out) {
            std::vector<std::string> next;
            for (size_t k = 0; k < bits.size(); k += 6) {
                std::vector<std::string> in(bits.begin() + static_cast<std::ptrdiff_t>(k),
                                            bits.begin() + static_cast<std::ptrdiff_t>(std::min(k + 6, bits.size())));
                // A lone leftover bit goes to the next round as it is, which saves a LUT1.
                if (in.size() == 1) {
                    next.push_back(in[0]);
                    continue;
                }
                // Sets the table entries whose index has an odd number of ones. For two inputs
                // these are 1 and 2, which gives 0x6.
                uint64_t init = 0;
                for (int v = 0; v < (1 << in.size()); ++v)
                    if (__builtin_popcount(static_cast<unsigned>(v)) & 1) init |= uint64_t{1} << v;
                next.push_back(lut(in, init));
            }
            bits = std::move(next);
        }
        return bits;
    }

    int cells() const { return cells_; }

    std::string text() const {
        std::string s = "/* Generated by Yosys 0.23 (git sha1 7ce5011c24b) */\n\nmodule " + top_ + "(";
        // Ports are listed in the order in which input() and output() were called. The
        // declarations are written before the instances, so nets are declared ahead of their use.
        for (size_t k = 0; k < port_names_.size(); ++k) s += (k ? ", " : "") + port_names_[k];
        return s + ");\n" + decls_ + body_ + "endmodule\n";
    }

private:
    void port(const std::string& name, int n, const char* dir) {
        // Writes the direction line and a wire line with the same range, so the port is declared
        // in the body and the module header holds names alone.
        port_names_.push_back(name);
        const std::string range = n == 1 ? "" : "[" + std::to_string(n - 1) + ":0] ";
        decls_ += "  " + std::string(dir) + " " + range + name + ";\n  wire " + range + name + ";\n";
    }

    std::string top_;
    std::vector<std::string> port_names_;
    // Kept apart because declarations and instances arrive interleaved while a design is built;
    // text() joins them.
    std::string decls_, body_;
    int next_wire_ = 0;
    int cells_ = 0;
};

// A random function that always depends on its first input.
inline uint64_t lut_init(uint64_t seed, int inputs) {
    // Equal seeds give equal tables. Bits above entry 2^inputs are not cleared here; Writer::lut
    // cuts them off. At most six inputs fit the 64-bit table.
    uint64_t r = mix(seed);
    uint64_t parity = 0;
    for (int v = 0; v < (1 << inputs); ++v)
        if (v & 1) parity |= uint64_t{1} << v;
    return r ^ parity ^ (r & 0x5555555555555555ull) ^ ((r & 0x5555555555555555ull) << 1);
}

}  // namespace families_detail

// A design of the family with about `cells` instances (pads included).
inline std::string family_netlist(Family f, int cells) {
    using namespace families_detail;
    // One Writer per netlist, so numbering starts at 0 again and the text depends on nothing but
    // the family and the cell count.
    Writer w(family_name(f));
    const std::string vcc = "1'h1";
    switch (f) {
        case Family::pipeline: {
            // 64 bits wide; each stage a four-input LUT and an FDRE per bit
            const int width = 64;
            // Takes off the 2 * 64 data pads, then divides by the 128 cells of a stage: 1000 cells
            // give 872 / 128 = 6 stages. Small requests still get one stage, so the result can be
            // larger than asked.
            const int stages = std::max(1, (cells - 2 * width) / (2 * width));
            std::string clk = w.clock("clk");
            std::string rst = w.input("rst", 1)[0];
            std::vector<std::string> prev = w.input("din", width);
            for (int s = 0; s < stages; ++s) {
                std::vector<std::string> q = w.bus("st" + std::to_string(s), width);
                for (int i = 0; i < width; ++i) {
                    // Reads the previous stage with wrap-around, so that bit 60 with distance 5
                    // takes bit 1. The spread of 0, 1, 5 and 17 mixes the bits across the word
                    // from stage to stage.
                    auto at = [&](int d) { return prev[static_cast<size_t>((i + d) % width)]; };
                    // Multiplying the stage by 977 keeps the seeds distinct, because the bit
                    // number stays below 64.
                    std::string d = w.lut({at(0), at(1), at(5), at(17)}, lut_init(uint64_t(s) * 977 + uint64_t(i), 4));
                    w.ff("FDRE", clk, vcc, d, rst, q[static_cast<size_t>(i)]);
                }
                // The next stage reads the registers of this one. After the last stage prev holds
                // the nets for the output.
                prev = q;
            }
            w.output("dout", prev);
            break;
        }
        case Family::counters: {
            // 8-bit counters (INV, two CARRY4, eight FDRE) on eight shared
            // enables and one reset, observed through XOR trees
            const int n = std::max(1, cells * 10 / 126);
            std::string clk = w.clock("clk");
            std::string rst = w.input("rst", 1)[0];
            std::vector<std::string> en = w.input("en", 8);
            std::vector<std::string> all;
            for (int c = 0; c < n; ++c) {
                std::vector<std::string> q = w.bus("c" + std::to_string(c), 8);
                std::vector<std::string> sum = w.wires(8);
                std::string inv = w.wire();
                w.cell("INV", "", {{"I", q[0]}, {"O", inv}});
                // Adds one without a carry-in. Bit 0 gets S = not q[0] and DI = 1, so its sum is
                // the inverted bit and its carry equals q[0]. Higher bits have DI = 0 and pass the
                // carry on only where they are 1. From 3, bits 0 and 1 become 0 and bit 2 becomes
                // 1, which is 4.
                std::string co = w.carry4("1'h0", {"1'h1", "1'h0", "1'h0", "1'h0"}, {inv, q[1], q[2], q[3]},
                                          {sum[0], sum[1], sum[2], sum[3]});
                w.carry4(co, {"1'h0", "1'h0", "1'h0", "1'h0"}, {q[4], q[5], q[6], q[7]}, {sum[4], sum[5], sum[6], sum[7]});
                // One counter in five uses the asynchronous clear instead of the synchronous
                // reset, on the same reset net. The enables go round by counter number modulo 8.
                for (int b = 0; b < 8; ++b)
                    w.ff(c % 5 == 4 ? "FDCE" : "FDRE", clk, en[static_cast<size_t>(c % 8)], sum[static_cast<size_t>(b)], rst,
                         q[static_cast<size_t>(b)]);
                all.insert(all.end(), q.begin(), q.end());
            }
            w.output("q", w.reduce_xor(all, 32));
            break;
        }
        case Family::mac_chain: {
            // units acc += a * b: sixteen AND partial products, three
            // shifted-row adders, a 12-bit accumulator; a is the previous
            // unit's accumulator, b a shared input
            const int units = std::max(1, cells / 86);
            // A quarter of the units, held between 1 and 16. 8600 cells give 100 units, whose
            // quarter of 25 is capped at 16, so the chains are six or seven units long.
            const int chains = std::max(1, std::min(16, units / 4));
            std::string clk = w.clock("clk");
            std::string rst = w.input("rst", 1)[0];
            std::vector<std::string> din = w.input("din", 16);
            std::vector<std::string> ce = w.input("ce", 4);
            std::vector<std::string> last;
            std::vector<std::vector<std::string>> prev(static_cast<size_t>(chains));
            for (int u = 0; u < units; ++u) {
                const size_t chain = static_cast<size_t>(u % chains);
                std::vector<std::string> a, b;
                for (int k = 0; k < 4; ++k) {
                    // An empty entry marks the first unit of a chain, which takes its operand from
                    // the input pads. Later units take the low four accumulator bits of the unit
                    // before.
                    a.push_back(prev[chain].empty() ? din[static_cast<size_t>((u + k) % 16)] : prev[chain][static_cast<size_t>(k)]);
                    b.push_back(din[static_cast<size_t>((u * 3 + k) % 16)]);
                }
                std::vector<std::vector<std::string>> rows;
                for (int j = 0; j < 4; ++j) {
                    std::vector<std::string> row;
                    // Row j is the product of a with bit j of b, shifted left by j and padded with
                    // constant zeros to 8 bits. For j = 2 the products sit at bits 2 to 5.
                    for (int k = 0; k < 8; ++k)
                        row.push_back(k >= j && k - j < 4 ? w.lut({a[static_cast<size_t>(k - j)], b[static_cast<size_t>(j)]}, 0x8)
                                                          : std::string("1'h0"));
                    rows.push_back(row);
                }
                // Eight bits are enough: the largest product is 15 * 15 = 225, and no partial sum
                // exceeds it, so the dropped carries are 0.
                std::vector<std::string> p = w.adder(w.adder(rows[0], rows[1]), w.adder(rows[2], rows[3]));
                std::vector<std::string> acc = w.bus("acc" + std::to_string(u), 12);
                std::vector<std::string> ext = p;
                // Zero-extends the product to the accumulator width, because adder would otherwise
                // repeat its bits.
                ext.resize(12, "1'h0");
                std::vector<std::string> next = w.adder(acc, ext);
                for (int k = 0; k < 12; ++k)
                    w.ff("FDRE", clk, ce[chain % 4], next[static_cast<size_t>(k)], rst, acc[static_cast<size_t>(k)]);
                if (!prev[chain].empty()) {
                    // the upper bits of the previous accumulator would be lost: fold them in
                    std::vector<std::string> rest(prev[chain].begin() + 4, prev[chain].end());
                    for (const auto& r : w.reduce_xor(rest, 1)) last.push_back(r);
                }
                prev[chain] = acc;
            }
            // The final accumulator of each chain has no successor to read it, so all its bits go
            // to the output trees.
            for (auto& p : prev) last.insert(last.end(), p.begin(), p.end());
            w.output("acc", w.reduce_xor(last, 48));
            break;
        }
        case Family::register_file: {
            // banks of 64 x 32-bit registers with one shared write port and
            // two read ports each; reads are 4:1 LUT6 muxes, MUXF7, MUXF8
            // and a final 4:1 mux; the banks' read data are XORed together
            const int per_bank = 64 * 32 + 64 + 8 + 2 * 32 * 29;
            const int banks = std::max(1, cells / per_bank);
            // The number of bits needed for the highest bank number: 5 banks have 4 as the
            // highest, so three bits. A single bank still gets one bit, which avoids
            // __builtin_clz(0), whose result is undefined.
            const int bank_bits = banks <= 1 ? 1 : 32 - __builtin_clz(static_cast<unsigned>(banks - 1));
            std::string clk = w.clock("clk");
            std::string rst = w.input("rst", 1)[0];
            std::string we = w.input("we", 1)[0];
            std::vector<std::string> wa = w.input("wa", 6 + bank_bits);
            std::vector<std::string> wd = w.input("wd", 32);
            std::vector<std::string> ra0 = w.input("ra0", 6);
            std::vector<std::string> ra1 = w.input("ra1", 6);
            std::vector<std::string> out;
            for (int bk = 0; bk < banks; ++bk) {
                // bank write enable from the bank bits (at most five of them)
                std::vector<std::string> bin{we};
                for (int k = 0; k < std::min(bank_bits, 5); ++k) bin.push_back(wa[static_cast<size_t>(6 + k)]);
                // Input 0 is the write enable and the bank bits follow it, so an entry is set when
                // its lowest bit is 1 and the rest equals the bank number. Bank 2 with two bank
                // bits sets entry 5, the table 0x20.
                uint64_t match = 0;
                for (int v = 0; v < (1 << bin.size()); ++v)
                    if ((v & 1) && ((v >> 1) == (bk & ((1 << (bin.size() - 1)) - 1)))) match |= uint64_t{1} << v;
                std::string bwe = w.lut(bin, match);
                std::vector<std::string> pre;
                for (int g = 0; g < 8; ++g) {
                    uint64_t m = 0;
                    // First decoding step: group g is enabled when the bank is and address bits 5
                    // to 3 equal g. Group 5 sets entry 11, the table 0x0800. The second step below
                    // does the same with address bits 2 to 0, so a register enable needs one LUT4
                    // beyond its group.
                    for (int v = 0; v < 16; ++v)
                        if ((v & 1) && (v >> 1) == g) m |= uint64_t{1} << v;
                    pre.push_back(w.lut({bwe, wa[3], wa[4], wa[5]}, m));
                }
                std::vector<std::vector<std::string>> regs;
                for (int r = 0; r < 64; ++r) {
                    uint64_t m = 0;
                    for (int v = 0; v < 16; ++v)
                        if ((v & 1) && (v >> 1) == (r & 7)) m |= uint64_t{1} << v;
                    std::string ce = w.lut({pre[static_cast<size_t>(r >> 3)], wa[0], wa[1], wa[2]}, m);
                    std::vector<std::string> q = w.bus("rf" + std::to_string(bk) + "_" + std::to_string(r), 32);
                    for (int b = 0; b < 32; ++b) w.ff("FDRE", clk, ce, wd[static_cast<size_t>(b)], rst, q[static_cast<size_t>(b)]);
                    regs.push_back(q);
                }
                // Port 0 comes first and port 1 second, with 32 nets each, so out holds 64 nets
                // per bank. The folding loop at the end relies on this order.
                for (const auto* ra : {&ra0, &ra1}) {
                    for (int b = 0; b < 32; ++b) {
                        std::vector<std::string> m4;
                        // The table picks I0 to I3 by the number on I4 and I5. Address 45, binary
                        // 101101, takes register 1 of its group of four, the odd MUXF7 input, the
                        // odd MUXF8 input and finally m16[2], which leads back to register 4 * 11
                        // + 1 = 45.
                        for (int g = 0; g < 16; ++g)
                            m4.push_back(w.lut({regs[static_cast<size_t>(4 * g)][static_cast<size_t>(b)],
                                                regs[static_cast<size_t>(4 * g + 1)][static_cast<size_t>(b)],
                                                regs[static_cast<size_t>(4 * g + 2)][static_cast<size_t>(b)],
                                                regs[static_cast<size_t>(4 * g + 3)][static_cast<size_t>(b)], (*ra)[0], (*ra)[1]},
                                               0xFF00F0F0CCCCAAAAull));
                        std::vector<std::string> m8;
                        for (int g = 0; g < 8; ++g) {
                            std::string o = w.wire();
                            w.cell("MUXF7", "", {{"I0", m4[static_cast<size_t>(2 * g)]}, {"I1", m4[static_cast<size_t>(2 * g + 1)]}, {"O", o}, {"S", (*ra)[2]}});
                            m8.push_back(o);
                        }
                        std::vector<std::string> m16;
                        for (int g = 0; g < 4; ++g) {
                            std::string o = w.wire();
                            w.cell("MUXF8", "", {{"I0", m8[static_cast<size_t>(2 * g)]}, {"I1", m8[static_cast<size_t>(2 * g + 1)]}, {"O", o}, {"S", (*ra)[3]}});
                            m16.push_back(o);
                        }
                        out.push_back(w.lut({m16[0], m16[1], m16[2], m16[3], (*ra)[4], (*ra)[5]}, 0xFF00F0F0CCCCAAAAull));
                    }
                }
            }
            // bit b of every bank's read ports folded together
            std::vector<std::string> folded;
            for (int b = 0; b < 64; ++b) {
                std::vector<std::string> same;
                // bk * 64 + b is the same port bit in each bank. With a single bank reduce_xor
                // returns the net itself and adds no cell.
                for (int bk = 0; bk < banks; ++bk) same.push_back(out[static_cast<size_t>(bk * 64 + b)]);
                folded.push_back(w.reduce_xor(same, 1)[0]);
            }
            w.output("rd", folded);
            break;
        }
        case Family::datapath: {
            // 16-bit lanes; per stage: an adder, a comparator (carry chain),
            // a compare-selected mux, a shared-select MUXF7 pair, and
            // registers of all four kinds on shared enables
            const int lanes = 8;
            const int per_stage = lanes * (16 + 4 + 4 + 4 + 16 + 8 + 16);
            const int stages = std::max(1, cells / per_stage);
            std::string clk = w.clock("clk");
            std::string rst = w.input("rst", 1)[0];
            std::vector<std::string> en = w.input("en", 4);
            std::string sel = w.input("sel", 1)[0];
            std::vector<std::string> din = w.input("din", 32);
            std::vector<std::vector<std::string>> lane(lanes);
            // Neighbouring lanes start five inputs apart and wrap at 32, so lanes overlap but no
            // two begin at the same input bit.
            for (int l = 0; l < lanes; ++l)
                for (int k = 0; k < 16; ++k) lane[static_cast<size_t>(l)].push_back(din[static_cast<size_t>((l * 5 + k) % 32)]);
            const char* kinds[] = {"FDRE", "FDSE", "FDCE", "FDPE"};
            for (int s = 0; s < stages; ++s) {
                // New registers go into a separate vector because lane l also reads lane l + 1,
                // and the last lane reads lane 0. Writing in place would mix two stages, and a and
                // b below are references into lane.
                std::vector<std::vector<std::string>> next(lanes);
                for (int l = 0; l < lanes; ++l) {
                    const auto& a = lane[static_cast<size_t>(l)];
                    const auto& b = lane[static_cast<size_t>((l + 1) % lanes)];
                    std::vector<std::string> sum = w.adder(a, b);
                    // a < b through a carry chain of a ^ ~b
                    std::string ci = "1'h1";
                    // Nets for the sum outputs of the comparison chain. Nothing reads them; the
                    // carry is the result that counts.
                    std::vector<std::string> dummy = w.wires(16);
                    for (int g = 0; g < 16; g += 4) {
                        std::vector<std::string> di, sv, o;
                        for (int k = g; k < g + 4; ++k) {
                            di.push_back(a[static_cast<size_t>(k)]);
                            // 0x9 gives 1 where the bits are equal. With a carry-in of 1 the chain
                            // forms a + ~b + 1, so its final carry is 1 when a >= b: for 5 and 3
                            // the sum is 5 + 65532 + 1 = 65538, which overflows 16 bits.
                            sv.push_back(w.lut({a[static_cast<size_t>(k)], b[static_cast<size_t>(k)]}, 0x9));
                            o.push_back(dummy[static_cast<size_t>(k)]);
                        }
                        ci = w.carry4(ci, di, sv, o);
                    }
                    // Table 0xCA passes the sum bit while the carry is 0 and the bit of b while it
                    // is 1. One carry net therefore drives all 16 LUTs of the lane.
                    std::vector<std::string> pick;
                    for (int k = 0; k < 16; ++k)
                        pick.push_back(w.lut({sum[static_cast<size_t>(k)], b[static_cast<size_t>(k)], ci}, 0xCA));
                    // Works on pairs. The mux reads both bits before the even one is replaced by
                    // its XOR with the mux output; the odd one stays as it is.
                    for (int k = 0; k < 16; k += 2) {
                        std::string o = w.wire();
                        w.cell("MUXF7", "", {{"I0", pick[static_cast<size_t>(k)]}, {"I1", pick[static_cast<size_t>(k + 1)]}, {"O", o}, {"S", sel}});
                        pick[static_cast<size_t>(k)] = w.lut({o, pick[static_cast<size_t>(k)]}, 0x6);
                    }
                    // The flip-flop kind moves on by one per bit and per lane, so a lane has four
                    // of each kind, mixing synchronous and asynchronous controls on one reset net.
                    // A lane shares one enable, which changes with the stage.
                    std::vector<std::string> q = w.bus("d" + std::to_string(s) + "_" + std::to_string(l), 16);
                    for (int k = 0; k < 16; ++k)
                        w.ff(kinds[(k + l) % 4], clk, en[static_cast<size_t>((s + l) % 4)], pick[static_cast<size_t>(k)], rst,
                             q[static_cast<size_t>(k)]);
                    next[static_cast<size_t>(l)] = q;
                }
                lane = next;
            }
            std::vector<std::string> last;
            // Eight lanes of 16 bits give 128 nets. One XOR round brings them to 22, so the port
            // is 22 bits wide whatever the number of stages.
            for (const auto& l : lane) last.insert(last.end(), l.begin(), l.end());
            w.output("dout", w.reduce_xor(last, 64));
            break;
        }
    }
    return w.text();
}

}  // namespace TestSupport
