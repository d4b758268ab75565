// Reports of the timing analysis: the leading clock path per clock net with
// its delay breakdown (screen and .sta file), the IO paths, and the .pathes
// list of the final analysis.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_delay.h"
#include "common/console.h"
#include "common/exceptions.h"
#include "common/outfiles.h"
#include "common/strings_.h"
#include "netlist/netprint.h"
#include "timing/fpga_sdf.h"
#include "timing/fpga_sdf_sta.h"

namespace Fpga_sdf {

using Fpga_generic::add_delays;
using Fpga_generic::Get_setup;
using Fpga_utils::line;
using Fpga_utils::Pin;
using Lib_fpga::T_delay;
using Lib_fpga::T_STA_inp_arr;
using Lib_fpga::T_STA_rec;
using Strings_::fstr;
using Strings_::lstr;
using Strings_::rstr;

namespace {

// Pads on the left, so w(42, 6) gives four spaces and "42"; a number wider than its column keeps
// all its digits and shifts the rest of the row.
std::string w(int64_t v, size_t width) {
    std::string s = std::to_string(v);
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}
// Kind 8 sits in bits 6 to 11 of the type word: 0x200 >> 6 is 8, so such a word launches from "DO"
// and captures at "DI".
std::string launch_label(int32_t t) { return Sta::seq_kind(t) == 8 ? "DO" : "Q"; }
std::string capture_label(int32_t t) { return Sta::seq_kind(t) == 8 ? "DI" : "D"; }
// The low nine bits of a reference carry the pin; callers pass "_" as separator for an output and
// "/" for an input.
std::string ref_text(int32_t ref, const char* sep) {
    return std::to_string(line(ref)) + sep + std::to_string(Pin(ref & 0x1FF));
}
// Header delay of a path: the slower edge of its delay plus the capture's setup.
int32_t header_delay(const T_STA_rec& p) {
    // Works on a copy, so the stored path delay stays free of setup. Setup goes in before the
    // slower edge is picked, which can give less than adding the two maxima.
    T_delay t = p.del;
    add_delays(t, Get_setup(p.n_to_type), false);
    return Sta::max_of(t);
}

// Creates, writes and closes a report file; any failure is an I/O error.
class ReportFile {
public:
    // a report that cannot be created or written stops the step naming it
    explicit ReportFile(const std::string& name) : name_(name) {
        // Cleared first, because the stream reports failure only through its state and an errno
        // left by an earlier call would otherwise be passed on as the cause.
        errno = 0;
        // Binary mode keeps each "\n" as one byte on every platform; trunc drops the report of a
        // previous run.
        f_.open(name, std::ios::binary | std::ios::trunc);
        if (!f_) Outfiles::fail(name, "create", errno);
        Outfiles::created(name);
    }
    void write(const std::string& text) {
        errno = 0;
        f_ << text;
        if (!f_) Outfiles::fail(name_, "write", errno);
    }
    // Must be called once the last row is written. The stream buffers, so a full disk may show up
    // only when closing flushes it, and the destructor would close the file without this check and
    // without the finished call.
    void close() {
        errno = 0;
        f_.close();
        if (!f_) Outfiles::fail(name_, "write", errno);
        Outfiles::finished(name_);
    }

private:
    std::string name_;
    std::ofstream f_;
};

}  // namespace

// Builds the report as text and leaves output to the caller. The headline uses the stored
// path.del, while the table adds up its own sum from launch to capture. Bits of opt: 1 takes the
// slower edge instead of rise for the headline, 4 adds the clock skew row, 8 adds setup to the
// headline, 32 adds the clock frequency.
std::string TFPGA_sdf::path_report(const T_STA_rec& path, int32_t opt) {
    const Fpga_generic::TFPGA_generic& m = *nl;
    const bool verbose = Fpga_generic::options._verbose;
    const Tdel_all_rec& db = del_file();
    std::string out;
    auto emit = [&out](const std::string& s) { out += s + "\n"; };

    T_delay t = path.del;
    if (opt & 8) add_delays(t, Get_setup(path.n_to_type), false);
    const int32_t delay = (opt & 1) ? Sta::max_of(t) : Sta::rise(t);
    // the registers by the names the design gives them, beside their lines
    const std::string names =
        Sta::names_text(Sta::rtl_name(m, line(path.n_from_ref), Pin(path.n_from_ref & 0x1FF)),
                        Sta::rtl_name(m, line(path.n_to_outpin), Pin(path.n_to_outpin & 0x1FF)));
    emit("Longest Path from " + launch_label(path.n_from_type) + " of Component " + ref_text(path.n_from_ref, "_") +
         " to " + capture_label(path.n_to_type) + "-Input of Component " + ref_text(path.n_to_ref, "/") +
         " Delay: " + std::to_string(delay) + " ps" + names);
    if (verbose)
        emit("Manhatten Distance (MD):" + w(m.Manhatten_dist(line(path.n_from_ref), line(path.n_to_ref)), 3));
    // The delay is in picoseconds, so 1000000 / delay is in MHz: 4000 ps gives 250.00 MHz. A delay
    // of zero or less has no frequency and would break the division.
    if ((opt & 32) && delay > 0) {
        const int32_t clk = line(path.clk_ref);
        const std::string net = Sta::clock_name(m, path.clk_ref);
        emit("Maximum Clock Frequency on CLK " + std::to_string(clk) + " (" + std::to_string(clk) + "/" +
             std::to_string(path.clk_ref & 0x1FF) + "): " + Strings_::frealstr(1000000.0 / delay, 7, 2) + " MHz" +
             (net.empty() ? std::string() : " (clock net " + net + ")"));
    }
    emit("");
    emit("Path details:");

    // elements from the capture back to the launch
    const auto& d = path.d;
    // d[0] is the number of elements and d[1] to d[N-1] are the inputs the path enters by, counted
    // from the capture. With N = 3, el[1] is the capture, el[2] drives its input d[1], and el[3],
    // the launch, drives input d[2] of el[2].
    const int32_t N = d.empty() ? 0 : d[0];
    // Slot 0 stays unused to match the numbering of d, and max keeps slot 1 valid even for an
    // empty path.
    std::vector<std::array<int32_t, 2>> el(static_cast<size_t>(std::max(N, 1)) + 1);
    el[1] = {line(path.n_to_outpin), Pin(path.n_to_outpin & 0x1FF)};
    for (int32_t k = 1; k < N && static_cast<size_t>(k) < d.size(); ++k) {
        const int32_t ref = Sta::input_ref(m, el[static_cast<size_t>(k)][0], d[static_cast<size_t>(k)]);
        el[static_cast<size_t>(k) + 1] = {line(ref), Pin(ref & 0x1FF)};
    }
    auto e = [&el](int32_t k) { return el[static_cast<size_t>(k)][0]; };
    auto p = [&el](int32_t k) { return el[static_cast<size_t>(k)][1]; };
    auto di = [&d](int32_t k) { return d[static_cast<size_t>(k)]; };
    auto pos = [&m](int32_t l) {
        const auto& pp = Sta::elem(m, l).place_pos;
        return " " + Strings_::pos_string(pp.x, pp.y);
    };
    const std::string C = "   route-del:", T = "   KPE-del:", W = "   path-del:";
    const uint8_t extra = verbose ? 14 : 0;

    // Rise and fall accumulate separately here; the columns and totals below are single numbers
    // taken from them. r starts at 1 so that the percentage has a divisor when no table is built.
    T_delay sum{};
    int64_t route_sum = 0, kpe_sum = 0, r = 1;
    int32_t Ls = 0;
    T_delay launch_clk{};
    bool last_inv = false;
    if (N >= 2) {
        // The clock input that belongs to the launching output selects the clock-to-output delay:
        // 9 or 14 use the cell's own, 1 to 8 the RAM's, and for others it stays zero.
        Ls = m.Get_clk_input_o(e(N), p(N));
        T_delay D{};
        if (Ls == 9 || Ls == 14) D = del_KPE_clk_to_out(path);
        else if (Ls >= 1 && Ls <= 8) D = db.del_RAM_CLK_DO.val;
        launch_clk = Sta::con_del(m, e(N), Ls);
        add_delays(sum, D, false);
        const int32_t A = Sta::max_of(D);
        r = A;
        kpe_sum += A;
        emit(rstr(fstr(e(N)) + "_" + fstr(p(N)), 9) + lstr(pos(e(N)), 11) + " " +
             lstr("CLK -> Q", static_cast<uint8_t>(63 + extra)) + "  KPE-del:" + w(A, 6) + " ps" + W + w(r, 6) +
             " ps");
        // Runs from launch to capture, against the order of d: step o covers the connection from
        // element o into input d[o-1] of element o-1, then the delay through that element.
        for (int32_t o = N; o >= 2; --o) {
            const int32_t to = e(o - 1), in = di(o - 1);
            // Bit 31 of the connection word marks an inverted input; add_delays has to know, since
            // a rising edge then arrives as a falling one.
            const bool inv = (static_cast<uint32_t>(Sta::input_ref(m, to, in)) & 0x80000000u) != 0;
            // After the loop this holds the inversion at the capture's own input, which the setup
            // row needs.
            last_inv = inv;
            const T_delay route = Sta::con_del(m, to, in);
            add_delays(sum, route, inv);
            T_delay cell{};
            // Elements with another special_comp, and inputs without a delay arc, leave cell at
            // zero and show 0 in the KPE column.
            if (Sta::elem(m, to).special_comp == 0) {
                int32_t cnt = 0;
                Tdel_rec arc;
                get_IOPATH_delay(to, in, p(o - 1), cnt, arc);
                if (cnt > 0) {
                    cell = arc.val;
                    add_delays(sum, cell, false);
                }
            }
            // The columns need not add up to path-del: route shows its slower edge, the cell its
            // rise, and the path the slower edge of the sum. From zero without inversion, route
            // 100/120 and cell 50/90 (rise/fall) show 120 and 50 but a path of 210.
            const int32_t Ar = Sta::max_of(route);
            const int32_t K = Sta::rise(cell);
            r = Sta::max_of(sum);
            route_sum += Ar;
            kpe_sum += K;
            std::string row = rstr(fstr(e(o)) + "_" + fstr(p(o)), 9) + lstr(pos(e(o)), 9);
            if (verbose) row += "FO:" + rstr(fstr(m.FO(e(o), p(o))), 3) + " ";
            row += " -> " + rstr(fstr(to) + "/" + fstr(in), 9) + lstr(pos(to), 9);
            if (verbose) {
                // The weight list can be absent or end before this input; both print as 0.
                const auto& wl = Sta::elem(m, to).p_inp_weight;
                const int32_t weight =
                    wl && in >= 0 && static_cast<size_t>(in) < wl->size() ? (*wl)[static_cast<size_t>(in)] : 0;
                row += "w:" + w(weight, 2) + " MD:" + rstr(fstr(m.Manhatten_dist(e(o), to)), 3) + " ";
            }
            row += lstr(Netprint::KPE_legend(Sta::type_word(m, to)), 21) + C + w(Ar, 6) + " ps" + T + w(K, 6) +
                   " ps" + W + w(r, 6) + " ps";
            emit(row);
        }
        const T_delay S = Get_setup(Sta::type_word(m, e(1)));
        const int32_t Lc = m.Get_clk_input_o(e(1), p(1));
        add_delays(sum, S, last_inv);
        int32_t A2 = Sta::max_of(S);
        r = Sta::max_of(sum);
        // Setup is counted with the routing total and printed in the route column, so it raises
        // the route percentage below.
        route_sum += A2;
        // Widths 22 + 9 + 9 + 1 + 20 make 61, as do 34 + 27 in the skew row and the text before
        // route-del in a non-verbose connection row; change them together to keep the columns
        // aligned.
        emit(std::string(22, ' ') + rstr(fstr(e(1)) + "/" + fstr(di(1)), 9) + lstr(pos(e(1)), 9) + " " +
             lstr("Setup D", static_cast<uint8_t>(20 + extra)) + C + w(A2, 6) + " ps" + std::string(20, ' ') + W +
             w(r, 6) + " ps");
        // Skew is the clock's connection delay at the launch minus that at the capture: 300 ps
        // against 250 ps adds 50 ps, while a later capture clock gives a negative value and
        // shortens the path.
        if (opt & 4) {
            T_delay D = launch_clk;
            Fpga_generic::sub_delays(D, Sta::con_del(m, e(1), Lc), false);
            add_delays(sum, D, false);
            A2 = Sta::max_of(D);
            r = Sta::max_of(sum);
            route_sum += A2;
            emit(lstr(fstr(e(N)) + "/" + fstr(Ls) + pos(e(N)) + " - " + fstr(e(1)) + "/" + fstr(Lc) + pos(e(1)), 34) +
                 lstr("Clk-Skew", static_cast<uint8_t>(27 + extra)) + C + w(A2, 6) + " ps" + std::string(20, ' ') +
                 W + w(r, 6) + " ps");
        }
    }
    if (verbose) {
        // Route share of the final path delay, cut to a whole percent: 1500 of 4000 ps gives 37,
        // and the cells get the remaining 63 rather than a share computed from kpe_sum. Skew can
        // bring r to zero, hence the test.
        const int64_t P = r != 0 ? route_sum * 100 / r : 0;
        emit(std::string(60, ' ') + "Sum of delays: " + C + w(route_sum, 6) + " ps" + T + w(kpe_sum, 6) + " ps");
        emit(std::string(60, ' ') + "Percentage:    " + std::string(13, ' ') + w(P, 6) + " %" +
             std::string(12, ' ') + w(100 - P, 6) + " %");
    }
    emit("");
    return out;
}

// A cnt below 1 reports one path per clock on the screen only; otherwise up to cnt paths per clock
// go to the .sta file and the first of them also to the screen. Paths are taken in array order, so
// the caller has to sort them beforehand. An empty array returns before any file is created.
void TFPGA_sdf::report_longest_path_clk(const T_STA_inp_arr& clk_arr, int32_t cnt) {
    const int32_t n = Lib_fpga::path_count(clk_arr);
    if (n == 0) return;
    std::unique_ptr<ReportFile> file;
    const auto& g = Fpga_generic::state;
    if (cnt < 1)
        cnt = 1;
    else
        file = std::make_unique<ReportFile>(g.output_file_path + g.output_file_name + ".sta");
    cnt = std::min(cnt, n);
    const auto& clks = nl->clk_array;
    // Entry 0 of the clock array holds the number of clocks in its netref; the clocks themselves
    // start at 1.
    const int32_t clk_cnt = clks.empty() ? 0 : clks[0].netref;
    for (int32_t c = 1; c <= clk_cnt && static_cast<size_t>(c) < clks.size(); ++c) {
        const int32_t ref = clks[static_cast<size_t>(c)].netref;
        // Each search resumes behind the path reported last, so successive passes give successive
        // paths of the same clock.
        int32_t k0 = 1;
        for (int32_t pass = 1; pass <= cnt; ++pass) {
            int32_t k = k0;
            while (k <= n && clk_arr[static_cast<size_t>(k)].clk_ref != ref) ++k;
            if (k > n) continue;
            // 45 is 32 + 8 + 4 + 1: frequency, setup, skew and slower edge.
            const std::string text = path_report(clk_arr[static_cast<size_t>(k)], 45);
            if (pass == 1) Console::write(text);
            if (file) file->write(text);
            if (pass == 1 && state.display) Console::writeln();
            if (file) file->write("\n");
            k0 = k + 1;
        }
    }
    if (file) file->close();
}

void TFPGA_sdf::report_longest_path(const T_STA_inp_arr& io_arr) const {
    if (!state.display) return;
    Console::writeln();
    const int32_t n = std::min(Lib_fpga::path_count(io_arr), 10);
    for (int32_t i = 1; i <= n; ++i) {
        const T_STA_rec& p = io_arr[static_cast<size_t>(i)];
        // Names are looked up by output, so the capture's output pin is preferred; the input
        // reference stands in when the path has none.
        const int32_t to_out = line(p.n_to_outpin) > 0 ? p.n_to_outpin : p.n_to_ref;
        const std::string delay =
            " Delay: " + std::to_string(header_delay(p)) + " ps" +
            Sta::names_text(Sta::rtl_name(*nl, line(p.n_from_ref), Pin(p.n_from_ref & 0x1FF)),
                            Sta::rtl_name(*nl, line(to_out), Pin(to_out & 0x1FF)));
        const bool from_pad = Sta::is_io_word(p.n_from_type) && (p.n_from_type & 1);
        const bool to_pad = Sta::is_io_word(p.n_to_type) && (p.n_to_type & 2);
        // The three tests are not exclusive: a path from pad to pad prints all three lines, and
        // one that touches no pad prints nothing yet still counts towards the ten.
        if (from_pad)
            Console::writeln("Longest Path from Input via Input-Buffer " + std::to_string(line(p.n_from_ref)) + " to " +
                             (p.n_to_clk_inp >= 1 ? capture_label(p.n_to_type) : std::string("KPE routed input")) +
                             "-Input of Component " + std::to_string(line(p.n_to_ref)) + delay);
        if (to_pad)
            Console::writeln("Longest Path from " +
                             (p.n_from_clk_inp >= 1 ? launch_label(p.n_from_type) : std::string("KPE routed output")) +
                             " of Component " + std::to_string(line(p.n_from_ref)) + " to Output via Output-Buffer " +
                             std::to_string(line(p.n_to_ref)) + delay);
        if (from_pad && to_pad)
            Console::writeln("Longest Path from Input via Input-Buffer " + std::to_string(line(p.n_from_ref)) +
                             " to Output via Output-Buffer " + std::to_string(line(p.n_to_ref)) + delay);
    }
    Console::writeln();
}

void TFPGA_sdf::write_pathes_file(const std::string& base, const T_STA_inp_arr& paths) const {
    const Fpga_generic::TFPGA_generic& m = *nl;
    ReportFile file(base + ".pathes");
    const int32_t n = Lib_fpga::path_count(paths);
    for (int32_t i = 1; i <= n; ++i) {
        const T_STA_rec& p = paths[static_cast<size_t>(i)];
        const int32_t lf = line(p.n_from_ref), lt = line(p.n_to_ref);
        const int32_t Lf = lf > 0 ? m.Get_clk_input_o(lf, Pin(p.n_from_ref & 0x1FF)) : 0;
        const int32_t Lt = lt > 0 ? m.Get_clk_input_o(lt, Pin(p.n_to_outpin & 0x1FF)) : 0;
        // Keeps paths clocked at both ends. Skipped ones leave gaps in the printed idx, which is
        // the path's own number and not a row count.
        if (Lf <= 0 || Lt <= 0) continue;
        const std::string cap = capture_label(p.n_to_type);
        std::string row = w(p.idx, 5) + ": Path from " + launch_label(p.n_from_type) + " of Net " +
                          ref_text(p.n_from_ref, "_") + " to " + cap + "-Input of Component " + std::to_string(lt) +
                          "/" + cap + std::to_string(p.n_to_outpin & 7) + " Delay: " +
                          std::to_string(header_delay(p)) + " ps   ";
        // Prints the element count and then the inputs from the capture back: a count of 4 with
        // inputs 3, 1 and 2 ends the row with "4   3 1 2 ".
        const int32_t count = p.d.empty() ? 0 : p.d[0];
        if (count > 0) {
            row += std::to_string(count) + "   ";
            for (int32_t q = 1; q < count && static_cast<size_t>(q) < p.d.size(); ++q)
                row += std::to_string(p.d[static_cast<size_t>(q)]) + " ";
        }
        file.write(row + "\n");
    }
    file.close();
}

}  // namespace Fpga_sdf
