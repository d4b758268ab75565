// Names of the design for the timing reports: a clock by the port it enters
// through, a register by the port it drives or the net it drove in the source
// netlist. The reports give them beside the netlist line numbers.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_ref.h"
#include "common/fpga_utils.h"
#include "common/getsig.h"
#include "common/strings_.h"
#include "netlist/newnet.h"
#include "timing/fpga_sdf.h"
#include "timing/fpga_sdf_sta.h"

namespace Fpga_sdf::Sta {

namespace {

constexpr char port_mark = 5;

bool is_port_line(int32_t l) {
    const int32_t first = Newnet::state.firstsignetindex;
    return first > 0 && l >= first && l <= Newnet::state.endnetindex;
}

bool is_constant(int32_t ref) { return ref == 0 || ref == 16 || static_cast<uint32_t>(ref) == 0x80000010u; }

// The port name of a port signal line, "" for any other line.
std::string port_name(const Fpga_generic::TFPGA_generic& m, int32_t l) {
    if (!is_port_line(l)) return {};
    const int32_t t = type_word(m, l);
    Caeconst::IDkomp rec;
    if ((t & 0xFFFF) < 1 || Getsig::state.idhelp.read((t & 0xFFFF) - 1, rec) != 0) return {};
    if (rec.name.empty() || rec.name[0] != port_mark) return {};
    return rec.name.substr(1);
}

// The lines that output o of line l drives.
std::vector<int32_t> loads(const Fpga_generic::TFPGA_generic& m, int32_t l, int32_t o) {
    std::vector<int32_t> out;
    const Caeconst::Tnetline* nl = m.Net->netline(l);
    if (!nl || nl->empty() || (*nl)[0] < 0) return out;
    const auto& w = *nl;
    size_t i = static_cast<size_t>(w[0]) + 1;
    while (i + 1 < w.size()) {
        const int32_t pin = w[i] & 511;
        size_t k = i + 2;
        for (; k < w.size() && w[k] != -2 && w[k] != -4; ++k)
            if (pin == o || (pin == 0 && o == 1)) out.push_back(Fpga_utils::line(w[k]));
        if (k >= w.size() || w[k] == -4) break;
        i = k + 1;
    }
    return out;
}

bool is_input_buffer(int32_t t) { return is_io_word(t) && (t & 1) != 0; }
bool is_output_buffer(int32_t t) { return is_io_word(t) && (t & 2) != 0; }

// The only connected input of line l, 0 when it has none or several.
int32_t single_input(const Fpga_generic::TFPGA_generic& m, int32_t l) {
    const Caeconst::Tnetline* nl = m.Net->netline(l);
    if (!nl || nl->empty()) return 0;
    int32_t found = 0;
    for (int32_t i = 1; i <= (*nl)[0]; ++i) {
        const int32_t r = input_ref(m, l, i);
        if (is_constant(r)) continue;
        if (found != 0) return 0;
        found = r;
    }
    return found;
}

// The first port among the loads of output o of line l, looking through
// output buffers and through the one-input cells that carry a signal to its
// pad (the connection cell beside an IO cell).
std::string driven_port(const Fpga_generic::TFPGA_generic& m, int32_t l, int32_t o, int depth = 0) {
    for (const int32_t d : loads(m, l, o)) {
        if (const std::string p = port_name(m, d); !p.empty()) return p;
        if (d < 1 || d >= Newnet::component_end()) continue;
        if (is_output_buffer(type_word(m, d))) {
            for (int32_t k = 1; k <= 2; ++k)
                for (const int32_t q : loads(m, d, k))
                    if (const std::string p = port_name(m, q); !p.empty()) return p;
            continue;
        }
        // a plain, not inverted pass-through of this very output
        const int32_t in = single_input(m, d);
        if (depth < 2 && in > 0 && Fpga_utils::line(in) == l && Fpga_utils::Pin(in & 0x1FF) == o)
            for (int32_t k = 1; k <= Newnet::Cnt_out(m.Net->netline(d)); ++k)
                if (std::string p = driven_port(m, d, k, depth + 1); !p.empty()) return p;
    }
    return {};
}

// The port that feeds one of line l's inputs directly.
std::string feeding_port(const Fpga_generic::TFPGA_generic& m, int32_t l) {
    const Caeconst::Tnetline* nl = m.Net->netline(l);
    if (!nl || nl->empty()) return {};
    for (int32_t i = 1; i <= (*nl)[0]; ++i)
        if (const std::string p = port_name(m, Fpga_utils::line(input_ref(m, l, i))); !p.empty()) return p;
    return {};
}

void read_refwire() {
    auto& st = names_state;
    st.refwire_read = true;
    // beside the internal files read, as the other reference files; only a
    // run from a Verilog netlist has it, and a missing one names nothing
    std::ifstream f(Fpga_generic::ref_file_name(".refwire"));
    for (std::string text; std::getline(f, text);) {
        std::istringstream in(text);
        int32_t element = 0, pin = 0;
        std::string dir, pin_name;
        if (!(in >> element >> dir >> pin_name >> pin) || dir != "O") continue;
        std::string net;
        std::getline(in, net);
        net = Strings_::lrtrim(net);
        if (!net.empty()) st.refwire_out.emplace(std::make_pair(element, pin), net);
    }
}

// The source netlist's net of output o of line l, through its cross-reference record.
std::string source_net(const Fpga_generic::TFPGA_generic& m, int32_t l, int32_t o) {
    const auto& box = elem(m, l).p_out_crossref;
    if (!box || o < 1 || static_cast<size_t>(o) >= box->size()) return {};
    const Lib_fpga::Tcross_rec& e = (*box)[static_cast<size_t>(o)];
    if (e.net[0] <= 0) return {};
    if (!names_state.refwire_read) read_refwire();
    const auto it = names_state.refwire_out.find({e.net[0], e.net[1]});
    return it == names_state.refwire_out.end() ? std::string() : it->second;
}

}  // namespace

std::string rtl_name(const Fpga_generic::TFPGA_generic& m, int32_t l, int32_t o) {
    if (l < 1 || static_cast<size_t>(l) >= m.KPE_array.size() || m.Net->netline(l) == nullptr) return {};
    if (is_port_line(l)) return port_name(m, l);
    const int32_t t = type_word(m, l);
    if (is_input_buffer(t))
        if (std::string p = feeding_port(m, l); !p.empty()) return p;
    if (is_output_buffer(t))
        for (int32_t k = 1; k <= 2; ++k)
            for (const int32_t q : loads(m, l, k))
                if (std::string p = port_name(m, q); !p.empty()) return p;
    if (std::string p = driven_port(m, l, o); !p.empty()) return p;
    return source_net(m, l, o);
}

std::string clock_name(const Fpga_generic::TFPGA_generic& m, int32_t ref) {
    int32_t l = Fpga_utils::line(ref);
    // clock paths run through a few buffers and connection cells at most
    for (int step = 0; step < 16; ++step) {
        if (is_port_line(l)) return port_name(m, l);
        if (l < 1 || static_cast<size_t>(l) >= m.KPE_array.size()) return {};
        const int32_t sc = elem(m, l).special_comp;
        // buffers, the global clock blocks and logic cells pass a clock on;
        // a PLL, a RAM and the like make a new one
        if (sc != -10 && sc != 0 && sc != 3 && sc != 4 && sc != 5) return {};
        const int32_t in = single_input(m, l);
        if (in == 0) return {};
        l = Fpga_utils::line(in);
    }
    return {};
}

std::string names_text(const std::string& from, const std::string& to) {
    if (from.empty() && to.empty()) return {};
    std::string s = " (";
    if (!from.empty()) s += "from " + from;
    if (!from.empty() && !to.empty()) s += " ";
    if (!to.empty()) s += "to " + to;
    return s + ")";
}

}  // namespace Fpga_sdf::Sta
