// LUT replacement stage of the import: positions of the generic cells, the
// fan-in statistic of the LUT logic in front of flip-flops, the walk over the
// LUT cells and the reports.
#include "convert/fpga_convert_lut.h"

#include <cerrno>
#include <algorithm>
#include <fstream>

#include "common/console.h"
#include "common/outfiles.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "convert/_lut.h"
#include "convert/fpga_convert.h"
#include "netlist/newnet.h"

namespace Fpga_convert {

using Caeconst::Tnetline;
using Caeconst::Tnetmain;

char subnet_char(int32_t k) { return static_cast<char>(0x80 + k); }

bool is_operand(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd') || c == '0' || c == '1' || u >= 0x80;
}

bool val2inv(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (u >= 0x80 && (u & 0x40) != 0);
}

char val_char_inv(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return static_cast<char>(u ^ 0x40u);
    if (c == '0') return '1';
    if (c == '1') return '0';
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return static_cast<char>(u ^ 0x20u);
    return c;
}

TLut_names lut_names(Caeconst::Tsource_lib_mode mode) {
    using M = Caeconst::Tsource_lib_mode;
    switch (mode) {
        case M::is_Vivado:
        case M::is_YoSys:
            return {"LUT", 4, "V_LUT0", " LUT", true};
        case M::is_ISE:
            return {"X_LUT", 6, "X_LUT0", " X_LUT", false};
        case M::is_ZEDE_Vireon:
            return {"KV_LUT", 7, "KV_LUT0", " KV_LUT", true};
        default:
            return {"", 0, "", "", false};
    }
}

void cnt_LUT_value(uint64_t value, int32_t n) {
    if (n < 0 || n > 4 || value >= (uint64_t{1} << (uint64_t{1} << n))) return;
    Lut::row(n, static_cast<uint32_t>(value)).cnt += 1;
}

namespace {

// Library name of a component line's type word; "" for signal lines, free
// lines and type words outside the library.
const std::string& lib_name(const Tnetmain& net, int32_t line) {
    static const std::string none;
    const Tnetline* nl = net.netline(line);
    if (nl == nullptr || line <= 0 || line >= Newnet::component_end()) return none;
    const auto at = static_cast<size_t>((*nl)[0]) + 2;
    if (at >= nl->size()) return none;
    const uint32_t row = static_cast<uint32_t>((*nl)[at]) >> 16;
    const auto& lib = Lib_x_convert::state.l_X_CONVERT;
    if (row > static_cast<uint32_t>(lib.Name_cnt) || lib.NameTab[row].empty()) return none;
    return lib.NameTab[row][0].Name;
}


// Sink count of output 1, -1 for a line without netline.
int32_t fanout(const Tnetmain& net, int32_t line) {
    const Tnetline* nl = net.netline(line);
    if (nl == nullptr) return -1;
    int32_t count = 0;
    for (size_t k = static_cast<size_t>((*nl)[0]) + 3; k < nl->size() && (*nl)[k] != -2 && (*nl)[k] != -4; ++k)
        ++count;
    return count;
}

struct FF_names {
    std::vector<std::string> flipflops;
    std::string lut_text;
    std::string sff;  // cell with synchronous set and reset inputs ("" : none)
    bool all_x_ff = false;  // messages name every flip-flop "X_FF"
};

// Leaf-input count of the LUT cone in front of a flip-flop. A cone is taken
// as the tree it unfolds to, so reconvergent logic counts once per path; a
// path that reaches depth 17 counts 10000 and so does every later step of the
// same cone, which marks possible combinational loops. Height and leaf count
// of every LUT are kept once computed, so a cone costs its size, not its
// number of paths.
class FaninWalk {
public:
    FaninWalk(const Tnetmain& net, std::string lut_text, bool dedicated)
        : net_(net), lut_text_(std::move(lut_text)), dedicated_(dedicated) {}

    int64_t ges_LUT_inp(int32_t drv) {
        sticky_ = false;
        return exact(drv, 0);
    }

private:
    static constexpr int32_t tall = 1 << 20;       // height of a cone that holds a loop
    static constexpr int64_t many = int64_t{1} << 40;  // leaf counts saturate here

    static int64_t add(int64_t a, int64_t b) { return std::min(many, a + b); }

    bool expands(int32_t line) const {
        if (!Strings_::contains(lib_name(net_, line), lut_text_)) return false;
        return !dedicated_ || fanout(net_, line) == 1;
    }

    // Lines of the non-constant inputs of a LUT, in input order (0 for open).
    std::vector<int32_t> children(int32_t line) const {
        std::vector<int32_t> out;
        const Tnetline& nl = *net_.netline(line);
        for (int32_t k = 1; k <= nl[0]; ++k) {
            const int32_t r = nl[static_cast<size_t>(k)];
            if (r == Newnet::const0 || r == Newnet::const1) continue;
            out.push_back(Fpga_utils::line(r));
        }
        return out;
    }

    void grow(int32_t line) {
        const auto need = static_cast<size_t>(line) + 1;
        if (mark_.size() < need) {
            mark_.resize(need, 0);
            height_.resize(need, 0);
            leaves_.resize(need, 0);
        }
    }

    // Height and leaf count of an expanding LUT, without recursion (cones can
    // be long chains).
    void memo(int32_t root) {
        grow(root);
        if (mark_[static_cast<size_t>(root)] == 2) return;
        struct Frame {
            int32_t line;
            std::vector<int32_t> kids;
            size_t next = 0;
        };
        std::vector<Frame> stack;
        auto open = [&](int32_t line) {
            grow(line);
            mark_[static_cast<size_t>(line)] = 1;
            height_[static_cast<size_t>(line)] = 0;
            leaves_[static_cast<size_t>(line)] = 0;
            stack.push_back(Frame{line, children(line)});
        };
        auto take = [&](int32_t parent, int32_t h, int64_t l) {
            auto p = static_cast<size_t>(parent);
            height_[p] = std::max(height_[p], std::min(tall, h));
            leaves_[p] = add(leaves_[p], l);
        };
        open(root);
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next < f.kids.size()) {
                const int32_t c = f.kids[f.next++];
                const int32_t parent = f.line;
                if (c == 0) continue;
                if (!expands(c)) {
                    take(parent, 1, 1);
                    continue;
                }
                grow(c);
                const auto cu = static_cast<size_t>(c);
                if (mark_[cu] == 2)
                    take(parent, 1 + height_[cu], leaves_[cu]);
                else if (mark_[cu] == 1)
                    take(parent, tall, 0);  // back to a LUT still open: a loop
                else
                    open(c);
                continue;
            }
            const int32_t done = f.line;
            mark_[static_cast<size_t>(done)] = 2;
            stack.pop_back();
            if (!stack.empty())
                take(stack.back().line, 1 + height_[static_cast<size_t>(done)], leaves_[static_cast<size_t>(done)]);
        }
    }

    int64_t exact(int32_t line, int32_t depth) {
        if (line == 0) return 0;
        if (sticky_) return 10000;
        if (depth > 16) {
            sticky_ = true;
            return 10000;
        }
        if (!expands(line)) return 1;
        memo(line);
        const auto u = static_cast<size_t>(line);
        if (depth + height_[u] <= 16) return leaves_[u];
        int64_t sum = 0;
        for (int32_t c : children(line)) sum = add(sum, exact(c, depth + 1));
        return sum;
    }

    const Tnetmain& net_;
    std::string lut_text_;
    bool dedicated_;
    bool sticky_ = false;
    std::vector<uint8_t> mark_;  // 1 open, 2 done
    std::vector<int32_t> height_;
    std::vector<int64_t> leaves_;
};

void check_fanin(const FF_names& names, bool quiet, bool dedicated) {
    // The walk only reports; with nothing to print it is skipped.
    if (quiet && !state._verbose) return;
    const Tnetmain& net = *state.Net;
    std::vector<int64_t> fanin_cnt(10001, 0);  // by fan-in, 0 included
    int64_t analysed = 0;
    FaninWalk walk(net, names.lut_text, dedicated);
    const int32_t end = Newnet::component_end();
    for (int32_t line = 1; line < end; ++line) {
        const Tnetline* nl = net.netline(line);
        if (nl == nullptr) continue;
        const std::string& name = lib_name(net, line);
        const bool sff = !names.sff.empty() && name == names.sff;
        if (sff && !quiet) {
            for (const auto& [pin, label] : {std::pair{6, "SSET at "}, std::pair{7, "SRES at "}}) {
                if (pin > (*nl)[0]) continue;
                const int32_t r = (*nl)[static_cast<size_t>(pin)];
                if (r == Newnet::const0 || r == Newnet::const1) continue;
                Console::writeln(label + std::to_string(line) + " driven by " + std::to_string(Fpga_utils::line(r)));
            }
        }
        if (!sff && std::find(names.flipflops.begin(), names.flipflops.end(), name) == names.flipflops.end())
            continue;
        if ((*nl)[0] < 1) continue;
        const int32_t d = (*nl)[1];
        // an open data input has no cone to look at
        if (Newnet::is_open_or_const(d) || Fpga_utils::line(d) == 0) continue;
        const int32_t drv = Fpga_utils::line(d);
        if (!Strings_::contains(lib_name(net, drv), names.lut_text)) continue;
        const int64_t h = walk.ges_LUT_inp(drv);
        const std::string ff = sff && !names.all_x_ff ? "X_SFF" : "X_FF";
        const std::string where = Strings_::frstr(line, 10) + " starting at" + Strings_::frstr(drv, 10);
        if (h > 10000) {
            if (state._verbose) Console::writeln("WARNING: Possible combinatorial loop pre Flip-Flop " + ff + where);
            continue;
        }
        analysed += 1;
        fanin_cnt[static_cast<size_t>(h)] += 1;
        if (!quiet)
            Console::writeln("Entire LUT Logic fanin " + Strings_::frstr(static_cast<int32_t>(h), 5) +
                             " pre Flip-Flop " + ff + where);
    }
    if (!quiet)
        Console::writeln(dedicated ? "FANIN statistics of dedicated LUT-Logic in front of FF"
                                   : "FANIN statistics of entire LUT-Logic in front of FF");
    int64_t sum = 0;
    for (size_t h = 0; h < fanin_cnt.size() && sum < analysed; ++h) {
        if (fanin_cnt[h] == 0) continue;
        if (!quiet)
            Console::writeln(Strings_::frstr(static_cast<uint64_t>(fanin_cnt[h]), 10) + " times LUT-Logic-Fanin " +
                             Strings_::frstr(static_cast<int32_t>(h), 5) + " found");
        sum += fanin_cnt[h];
    }
}

}  // namespace

void set_LUT_positions(const TLut_names& names) {
    auto& st = state;
    const auto& lib = Lib_x_convert::state.l_X_CONVERT;
    for (size_t k = 0; k < st.LUT_pos_arr.size() && k <= 8; ++k) {
        if (names.primitive.empty()) break;
        std::string name = names.primitive;
        name.back() = static_cast<char>('0' + k);
        st.LUT_pos_arr[k].PosID = static_cast<uint16_t>(GETKOMPPOS(name, lib));
    }
    const std::pair<const char*, TPos*> cells[] = {{"XOR", &st.XOR_pos}, {"AND", &st.AND_pos},
                                                   {"OR", &st.OR_pos},   {"ADDF", &st.ADDF_pos},
                                                   {"DS", &st.MX2_pos},  {"DS4", &st.MX4_pos}};
    for (const auto& [name, pos] : cells) pos->PosID = static_cast<uint16_t>(GETKOMPPOS(name, lib));
}

void report_line(T_LUT_work& w, const std::string& text) {
    if (!w.report) return;
    *w.report << text << '\n';
    if (!*w.report) Outfiles::fail(w.report_name, "write", errno);
}

void check_LUTandFF(bool quiet, bool dedicated) { check_fanin({{"X_FF"}, "X_LUT", "X_SFF", false}, quiet, dedicated); }

void check_LUTandFF_vivado(bool quiet, bool dedicated) {
    check_fanin({{"V_FDRE", "V_FDCE", "V_FDSE", "V_FDPE", "V_LDCE"}, "V_LUT", "", true}, quiet, dedicated);
}

void write_lut_net(T_LUT_work& w, int32_t line, int32_t n, uint64_t value, const std::string& expr) {
    if (n > 6 || n < 0) return;
    std::string text = Strings_::frstr(line, 10) + "  LUT" + std::to_string(n);
    if (n <= 1) {
        text += "   " + std::to_string(value) + "  " + expr + "       deleted";
    } else {
        static const char* digits = "0123456789ABCDEF";
        const size_t width = size_t{1} << (n - 2);  // 1, 2, 4, 8, 16 digits
        std::string hex(width, '0');
        for (size_t k = 0; k < width; ++k) hex[width - 1 - k] = digits[(value >> (4 * k)) & 0xF];
        text += "  " + hex + "  " + expr;
    }
    report_line(w, text);
}

void REPLACE_LUTS() {
    using M = Caeconst::Tsource_lib_mode;
    auto& st = state;
    const M mode = Caeconst::state.source_lib_mode;
    const TLut_names names = lut_names(mode);
    T_LUT_work w;
    auto& ns = Newnet::state;

    ns.quiet = !(st._debug || st._verbose);
    const bool i_pins = mode == M::is_Vivado || mode == M::is_YoSys || mode == M::is_ZEDE_Vireon;
    w.pin_prefix = i_pins ? "I" : "ADR";
    auto check = i_pins ? check_LUTandFF_vivado : check_LUTandFF;
    check(ns.quiet, true);
    ns.quiet = true;
    check(true, false);

    // named after the output, so that designs sharing a folder keep their
    // own; a library mode without LUT cells has nothing to report
    const std::string prefix = st.output_file_path + st.output_file_name + "_";
    const bool reports = !names.lut_text.empty();
    w.report_name = prefix + "lut_report.txt";
    if (reports) {
        errno = 0;
        auto file = std::make_unique<std::ofstream>(w.report_name, std::ios::binary | std::ios::trunc);
        if (!*file) Outfiles::fail(w.report_name, "create", errno);
        Outfiles::created(w.report_name);
        w.report = std::move(file);
    }

    std::array<uint64_t, 9> lut_cnt{};
    uint64_t lut_total = 0;
    set_LUT_positions(names);

    // The LUT cells as they are now: lines that the replacement creates may
    // reuse the numbers of removed cells and are never taken for LUTs.
    const int32_t last = ns.firstsignetindex - 1;
    std::vector<int32_t> cells;
    if (!names.lut_text.empty())
        for (int32_t i = 1; i <= last && i < static_cast<int32_t>(st.array_comp.size()); ++i)
            if (Strings_::contains(st.array_comp[static_cast<size_t>(i)].typ, names.lut_text) &&
                st.Net->netline(st.array_comp[static_cast<size_t>(i)].nr) != nullptr)
                cells.push_back(i);
    for (int32_t i : cells) {
        if (st.Net->netline(st.array_comp[static_cast<size_t>(i)].nr) == nullptr) continue;
        lut_total += 1;
        w.comp = i;
        reduce_LUT(w);
        const std::string& typ = st.array_comp[static_cast<size_t>(i)].typ;
        if (names.digit_pos >= 1 && names.digit_pos <= typ.size()) {
            const auto d = static_cast<size_t>(static_cast<unsigned char>(typ[names.digit_pos - 1]) & 0x0Fu);
            if (d < lut_cnt.size()) lut_cnt[d] += 1;
        }
        gen_LUT(w);
    }

    if (st._verbose) {
        Console::writeln("LUT statistics:");
        for (size_t k = 0; k <= 6; ++k)
            if (lut_cnt[k] > 0)
                Console::writeln(Strings_::frstr(lut_cnt[k], 10) + names.label + std::to_string(k));
        Console::writeln("  --------------");
        Console::writeln(Strings_::frstr(lut_total, 10) + " LUTs");
        Console::writeln();
    }
    if (!reports) return;
    w.report->flush();
    if (!*w.report) Outfiles::fail(w.report_name, "write", errno);
    w.report.reset();
    Lut::savefile_LUT3(prefix, 1);
    Lut::savefile_LUT4(prefix, 1);
}

}  // namespace Fpga_convert
