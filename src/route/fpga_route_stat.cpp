// What the router reports before it routes: the distance tables, the input
// connections still to route, and once per run the placement listing.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_options.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/outfiles.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/newnet.h"
#include "route/fpga_route.h"

namespace Fpga_route {

namespace {

// The type word follows the inputs and the element's own reference: with 4 inputs it stands at
// index 6. A line too short to have one gives 0.
int32_t type_word(const Caeconst::Tnetline& S) {
    const auto at = static_cast<size_t>(S[0]) + 2;
    return at < S.size() ? S[at] : 0;
}

// Counts one connection or net of length d, growing the table when d lies beyond its end: length
// 12 in a table of 10 entries extends it to 13. Negative lengths are ignored.
void add_at(Lib_fpga::Tarr_lint& h, int32_t d) {
    if (d < 0) return;
    if (static_cast<size_t>(d) >= h.size()) h.resize(static_cast<size_t>(d) + 1, 0);
    ++h[static_cast<size_t>(d)];
}

// Each label is 8 characters wide, to stand above the columns that counts_1_to_8 prints.
std::string input_heading() {
    std::string s;
    for (int32_t k = 1; k <= 8; ++k) s += "      I" + std::to_string(k);
    return s;
}

// Index 0 is left out, as inputs count from 1. A container too short for 8 inputs is filled up
// with zeros, so the columns stay complete.
template <class A>
std::string counts_1_to_8(const A& a) {
    std::string s;
    for (size_t k = 1; k <= 8; ++k) s += Strings_::frstr(k < a.size() ? a[k] : 0, 8);
    return s;
}

}  // namespace

// Only ever widens the box, so the caller has to start lo and hi at a real position, such as that
// of the driving element.
void TFPGA_route::resize_bound_box(Tpos p, Tpos& lo, Tpos& hi) {
    lo.x = std::min(lo.x, p.x);
    lo.y = std::min(lo.y, p.y);
    hi.x = std::max(hi.x, p.x);
    hi.y = std::max(hi.y, p.y);
}

void TFPGA_route::print_dist_table(const std::string& title, Lib_fpga::Tarr_lint& hist, int32_t connections,
                                   int32_t nets) const {
    const Fpga_generic::TFPGA_generic& m = model();
    Console::writeln(title);
    Console::writeln("X/Y Size: " + std::to_string(m.xsize) + ":" + std::to_string(m.ysize));
    Console::writeln("Verbindungsanzahl: " + std::to_string(connections));
    Console::writeln("Netzanzahl: " + std::to_string(nets));
    Console::writeln();
    Console::writeln("Manhattan-Size-Array");
    m.display_statistic_2(hist, 1);
    Console::writeln();
}

// Measures each connection from the sink's side, by looking up the driver of every input. A driver
// at (3,4) and a sink at (10,2) count as length 9. Open and constant inputs are left out, as are
// drivers beyond the components.
void TFPGA_route::dist_statistics() {
    const Fpga_generic::TFPGA_generic& m = model();
    const Caeconst::Tnetmain& net = *m.Net;
    const int32_t end = Newnet::component_end();
    Lib_fpga::Tarr_lint hist;
    m.init_statistic(hist);
    int32_t connections = 0, nets = 0;
    for (int32_t e = 1; e < end; ++e) {
        const Caeconst::Tnetline* S = net.netline(e);
        if (S == nullptr) continue;
        // Counts each component line present, even one whose inputs add no connection.
        ++nets;
        const Tpos pe = elem(e).place_pos;
        for (int32_t i = 1; i <= (*S)[0]; ++i) {
            const int32_t ref = (*S)[static_cast<size_t>(i)];
            if (Newnet::is_open_or_const(ref)) continue;
            const int32_t d = Fpga_utils::line(ref);
            if (d >= end) continue;
            const Tpos pd = elem(d).place_pos;
            if (pd.x == 0 && pd.y == 0) continue;  // an unplaced driver
            add_at(hist, std::abs(pd.x - pe.x) + std::abs(pd.y - pe.y));
            ++connections;
        }
    }
    print_dist_table("Distance Distribution as Manhattan-Length", hist, connections, nets);
}

// Estimates the wiring of a net by half the perimeter of the box around the element and its sinks:
// an element at (5,5) with sinks at (8,2) and (4,9) has the box (4,2) to (8,9) and length 4 + 7 =
// 11. All outputs of an element share one box.
void TFPGA_route::dist_steiner_statistics() {
    const Fpga_generic::TFPGA_generic& m = model();
    const Caeconst::Tnetmain& net = *m.Net;
    const int32_t end = Newnet::component_end();
    Lib_fpga::Tarr_lint hist;
    m.init_statistic(hist);
    int32_t connections = 0, nets = 0;
    for (int32_t e = 1; e < end; ++e) {
        const Caeconst::Tnetline* S = net.netline(e);
        if (S == nullptr) continue;
        ++nets;
        Tpos lo = elem(e).place_pos, hi = lo;
        // output groups: own reference, type word, fan-out, -2 (-4 after the last)
        int32_t group = 1;
        // The first fan-out reference follows the inputs, the own reference and the type word:
        // with 4 inputs it is at index 7.
        size_t k = static_cast<size_t>((*S)[0]) + 3;
        for (; k < S->size() && (*S)[k] != -4; ++k) {
            const int32_t ref = (*S)[k];
            if (ref == -2) {
                ++group;
                // Together with the loop's own step this lands on the next group's first fan-out:
                // from -2 at index 10 it goes to 13.
                k += 2;  // skip the next group's own reference and type word
                continue;
            }
            const int32_t s = Fpga_utils::line(ref);
            if (s >= end) continue;
            // the third output only counts towards sinks whose type value is 8
            if (group == 3 && m.KPE_type_val(s) != 8) continue;
            ++connections;
            resize_bound_box(elem(s).place_pos, lo, hi);
        }
        // Without a counted sink the box is a single point, and the net is entered with length 0.
        add_at(hist, std::abs(hi.x - lo.x) + std::abs(hi.y - lo.y));
    }
    print_dist_table("Steiner-Tree-Size Distribution as Manhattan-Length of Bounding Box", hist, connections, nets);
}

// Prints counters kept in the shared Fpga_generic state and counts nothing itself, unlike
// display_cons_stat.
void TFPGA_route::display_cons_to_route() {
    if (!Fpga_generic::options._verbose) return;
    const auto& g = Fpga_generic::state;
    Console::writeln();
    Console::writeln(input_heading());
    Console::writeln("Number of Input Connections: ");
    Console::writeln(counts_1_to_8(g.con_cnt_arr));
    Console::writeln("Number of Nets: ");
    Console::writeln(counts_1_to_8(g.net_cnt_arr));
}

void TFPGA_route::display_cons_stat() {
    Fpga_generic::TFPGA_generic& m = model();
    std::array<int32_t, 9> cnt{};
    for (int32_t e = 1; e < Newnet::component_end(); ++e) {
        if (m.Net->netline(e) == nullptr || elem(e).special_comp != 0) continue;
        // I_inp belongs to the model and is reused from element to element, so it has to be read
        // before the next call.
        m.Gen_I_inp(e);
        for (size_t i = 1; i <= 8; ++i)
            if (m.I_inp[i] > 0) ++cnt[i];
    }
    // Tested only after the loop, so Gen_I_inp runs for the elements whether or not anything is
    // printed.
    if (!Fpga_generic::options._verbose) return;
    Console::writeln();
    Console::writeln(input_heading());
    Console::writeln("Number of Input Connections: ");
    Console::writeln(counts_1_to_8(cnt));
}

// The counters are indexed from 1 to 4, and the labels are padded to the 8 characters of the
// numbers below them.
void TFPGA_route::display_KPE_pos_stat() {
    if (!Fpga_generic::options._verbose) return;
    const auto& g = Fpga_generic::state;
    std::string heading, placements, fan_out;
    for (size_t k = 1; k <= 4; ++k) {
        heading += "      P" + std::to_string(k);
        placements += Strings_::frstr(g.place_4cnt_arr[k], 8);
        fan_out += Strings_::frstr(g.FO_4cnt_arr[k], 8);
    }
    Console::writeln();
    Console::writeln(heading);
    Console::writeln("Number of Placements: ");
    Console::writeln(placements);
    Console::writeln("Sum of FO: ");
    Console::writeln(fan_out);
}

// Builds the whole listing in memory, in order of line number. An I/O buffer gets a single line
// and skips the KPE part. The header holds the date and time, so two listings of the same
// placement can differ there.
std::string TFPGA_route::place_file_text(const std::string& stem) const {
    const Fpga_generic::TFPGA_generic& m = model();
    const Caeconst::Tnetmain& net = *m.Net;
    const std::string eol = Fpga_utils::slineBreak();
    std::string text = "# placefile for Design " + stem + eol;
    text += "# " + Strings_::Date_Str() + " " + Strings_::Time_Str() + eol;
    text += eol;
    for (int32_t l = 1; l < Newnet::component_end(); ++l) {
        const Caeconst::Tnetline* S = net.netline(l);
        if (S == nullptr) continue;
        const int32_t t = type_word(*S);
        const Lib_fpga::TKPE_Elem& E = elem(l);
        const std::string at =
            std::to_string(l) + " PosX " + std::to_string(E.place_pos.x) + " PosY " + std::to_string(E.place_pos.y);
        if ((static_cast<uint32_t>(t) & Lib_fpga::type_top_bits) == Lib_fpga::type_io_buffer) {
            // a direction the three known ones do not name is listed as the bidirectional kind
            const int32_t dir = E.place_attrib & 0x700;
            const char* prefix = dir == 0x100 ? "IBF " : dir == 0x200 ? "OBF " : "IOBF ";
            text += prefix + at + ";" + eol;
            continue;
        }
        // A bridge is listed twice, here and with the ordinary KPE line below, as there is no
        // continue.
        if (((static_cast<uint32_t>(t) >> 22) & 0x3F) == static_cast<uint32_t>(Lib_fpga::ks_Bridge))
            text += "KPE_bridge " + at + ";" + eol;
        // Both remarks can appear on one line, the preplacement first. Without either, the line
        // ends after the semicolon and a space.
        std::string comment;
        if (E.place_attrib & 0x100000) comment = "# preplaced by KVF file ";
        if (E.add_chn_c > 0)
            comment += "# Adder: column: " + std::to_string(E.add_chn_c) + "  row: " + std::to_string(E.add_chn_r);
        text += "KPE " + at + "; " + comment + eol;
    }
    return text;
}

// Creates the file before building the text, so no listing is put together when the file cannot be
// opened.
void TFPGA_route::write_place_file(const std::string& stem) {
    const std::string file = stem + ".place";
    // the placement listing is a result of the run, asked for by -plc
    errno = 0;
    // Binary mode keeps the line ends as slineBreak supplied them, without translation by the C
    // library.
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) Outfiles::fail(file, "create", errno);
    Outfiles::created(file);
    const std::string text = place_file_text(stem);
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Saved at once, because fclose can change errno.
    const int err = errno;
    // The file is closed even after a short write. Buffered data may reach the disk only here, so
    // a failed close counts as a failed write; errno from the write is preferred when it was set.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) Outfiles::fail(file, "write", err != 0 ? err : errno);
    Outfiles::finished(file);
}

}  // namespace Fpga_route
