// Reference files (.refwire, .refparam, .refcomp) and the netlist files of
// the Verilog import.
#include <fstream>
#include <string>

#include <cerrno>

#include "common/outfiles.h"
#include "common/strings_.h"
#include "convert/_lib_x_convert.h"
#include "convert/fpga_convert.h"
#include "netlist/newnet.h"

namespace Fpga_convert {

namespace {

std::string stem() { return state.output_file_path + state.output_file_name; }

// Columns keep at least one blank between them, whatever the text's length.
std::string right(const std::string& text, size_t w) {
    // A text of w characters or more is not cut but pushed out by one blank: right("12", 4) gives
    // two blanks and "12", while right("12345", 4) gives " 12345", so later columns shift and stay
    // separable.
    return text.size() < w ? std::string(w - text.size(), ' ') + text : " " + text;
}
std::string left(const std::string& text, size_t w) {
    return text.size() < w ? text + std::string(w - text.size(), ' ') : text + " ";
}

class TextFile {
public:
    explicit TextFile(const std::string& name) : name_(name) {
        // Cleared first so that the number handed to Outfiles::fail stems from this open and not
        // from an earlier failed call.
        errno = 0;
        // Binary mode keeps '\n' a single byte on platforms that would otherwise write CR LF.
        out_.open(name, std::ios::binary | std::ios::trunc);
        if (!out_) Outfiles::fail(name, "create", errno);
        Outfiles::created(name);
    }
    void line(const std::string& text) { out_ << text << '\n'; }
    // The stream buffers its output, so a failed write may show only here; a stream that failed
    // during line() stays failed, and one test after closing covers both.
    void close() {
        errno = 0;
        out_.close();
        if (!out_) Outfiles::fail(name_, "write", errno);
    }

private:
    std::string name_;
    std::ofstream out_;
};

bool has_netline(int32_t i) { return state.Net && state.Net->netline(i) != nullptr; }

// Calls f for the entries of component i in a component-ordered pin array.
template <class F>
void entries_of(const std::vector<Twire>& arr, int32_t i, F f) {
    // The walk below only goes forward, so the search has to deliver the first entry of component
    // i.
    const int32_t k = Fkt_ag::BINAERSUCHE_KOMP(arr, static_cast<uint64_t>(i));
    if (k < 0) return;
    for (size_t e = static_cast<size_t>(k); e < arr.size() && arr[e].comp == static_cast<uint64_t>(i); ++e) f(arr[e]);
}

// The source type of a port line; a bit of a port declared with an ascending
// range carries the range ("#output[0:7]"), which the netlist writers keep.
std::string port_type(const TComponent& c) {
    if (state.ascending_ports.empty() || c.typ.empty() || c.typ[0] != '#') return c.typ;
    // The ranges are keyed by the bare port name: "d[3]" looks up "d", and a name without a
    // bracket is looked up whole.
    const auto it = state.ascending_ports.find(c.name.substr(0, c.name.rfind('[')));
    return it == state.ascending_ports.end() ? c.typ : c.typ + it->second;
}

}  // namespace

// Starts the table that WRITE_REFCOMP uses to get from a net line to its component: entry k holds
// k, and entry 0 holds the number of lines.
void SAVE_REFCOMP() {
    auto& st = state;
    const int32_t end = Newnet::state.endnetindex;
    st.save_net_arr.assign(static_cast<size_t>(end) + 1, 0);
    st.save_net_arr[0] = end;
    for (int32_t k = 1; k <= end; ++k) st.save_net_arr[static_cast<size_t>(k)] = k;
    st.save_net_cnt = Newnet::state.firstsignetindex - 1;
}

void WRITE_REFWIRE() {
    auto& st = state;
    TextFile f(stem() + ".refwire");
    for (int32_t i = 1; i <= Newnet::state.endnetindex; ++i) {
        if (!has_netline(i)) continue;
        // Only the printed number is shifted; the pin entries are still looked up under i.
        const int32_t shown = i >= st.wire_firstsig ? i + st.wire_offset : i;
        for (const auto& [kind, arr] : {std::pair{" I ", &st.array_ein}, std::pair{" O ", &st.array_aus}})
            entries_of(*arr, i, [&](const Twire& w) {
                f.line(Strings_::frstr(shown, 10) + kind + right(w.pinname, 8) + " " + std::to_string(w.einaus) +
                       " " + w.wire);
            });
    }
    f.close();
}

void WRITE_REFPARAM() {
    auto& st = state;
    TextFile f(stem() + ".refparam");
    // i numbers both net lines and components, so the smaller of the two counts ends the loop.
    for (int32_t i = 1; i <= Newnet::state.endnetindex && i <= st.komp_anz; ++i) {
        if (!has_netline(i)) continue;
        for (const TParam& p : st.array_comp[static_cast<size_t>(i)].param)
            f.line(Strings_::frstr(i, 10) + " " + p.typ_str + " " + p.wert_str);
    }
    f.close();
}

void WRITE_REFCOMP() {
    auto& st = state;
    const auto& lib = Lib_x_convert::state.l_X_CONVERT;
    TextFile f(stem() + ".refcomp");
    for (int32_t i = 1; i <= Newnet::state.endnetindex; ++i) {
        // A line beyond the saved table is shown with component 0 instead of being left out.
        const auto origin = i < static_cast<int32_t>(st.save_net_arr.size()) ? st.save_net_arr[static_cast<size_t>(i)] : 0;
        if (origin < 0 || origin >= static_cast<int32_t>(st.array_comp.size())) continue;
        const TComponent& c = st.array_comp[static_cast<size_t>(origin)];
        std::string cell;
        const Caeconst::Tnetline* nl = st.Net ? st.Net->netline(i) : nullptr;
        if (i < Newnet::state.firstsignetindex && nl != nullptr) {
            // The type word stands two places after the last input, its library position in the
            // upper 16 bits. With three inputs it is element 5, and 0x00070001 gives position 7.
            // The unsigned cast keeps the shift from dragging in a sign.
            const auto q = static_cast<uint32_t>((*nl)[static_cast<size_t>((*nl)[0]) + 2]) >> 16;
            if (q != 0 && q <= static_cast<uint32_t>(lib.Name_cnt)) cell = lib.NameTab[q][0].Name;
        }
        const std::string head = right("(" + std::to_string(c.quellzeile) + ")", 9) + right(std::to_string(i), 10) + " ";
        // Lines up to save_net_cnt are written even without a net line, then with a blank cell
        // column. Later lines need one and show their origin as an extra column.
        if (i <= st.save_net_cnt)
            f.line(head + left(c.typ, 13) + left(cell, 13) + c.name);
        else if (nl != nullptr)
            f.line(head + left(cell, 13) + right(std::to_string(origin), 10) + " " + left(port_type(c), 13) + c.name);
    }
    f.close();
}

// The net must exist here, as it is dereferenced without a test.
bool SAVE_NET() {
    Newnet::Save_ORNA_Netlist(*state.Net, stem(), state.array_id, Lib_x_convert::state.l_X_CONVERT);
    return true;
}

}  // namespace Fpga_convert
