// Block RAM and FIFO lines become RAM elements: listed in the chip model,
// their parameter record filled from the converter parameters, and their
// netlines trimmed of tied enables and of data bits nothing uses.
#include "map/fpga_map_ram.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/fpga_utils_nametab.h"
#include "common/strings_.h"
#include "map/fpga_map.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/_lib_generic.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace Fpga_map {

using Lib_fpga::Tbus;
using Lib_fpga::Tram_params_AB;

// The word two past the last input slot holds the cell type; S[0] is the number of input slots.
// Only kind 1 yields a row, taken from the low six bits of the index, so 0 tells the caller that
// the line is no primitive.
int32_t primitive_row_of(const Caeconst::Tnetline& S) {
    int32_t kind = 0;
    const int32_t index = Reduce::TabIndex(S[static_cast<size_t>(S[0]) + 2], kind);
    return kind == 1 ? index & 63 : 0;
}

// Each code covers the widths up to its limit, so parity widths share a code with the round ones:
// 8 and 9 both give 4, 16 and 18 give 5, 32 and 36 give 6, and 72 or 80 give 7. Zero or a negative
// width means the port side is unused.
int32_t get_inout_cfg(int32_t w) {
    if (w <= 0) return 0;
    if (w <= 2) return w;
    if (w <= 5) return 3;
    if (w <= 10) return 4;
    if (w <= 20) return 5;
    if (w <= 40) return 6;
    return 7;
}

namespace {

// The first pin whose name begins with prefix, and the run of pins after it
// that still contain it.
Tbus Search_bus(const Libconst::TNameTabEntry& cell, const std::string& prefix) {
    // A bus is listed from its top bit down: the first pin found becomes i_max and the last i_0,
    // so bit k sits at pin i_0 - k. Check_DATA and Move_ADDR_AB both rely on that order.
    Tbus b;
    for (size_t p = 1; p <= 1000 && !cell.pin(p).empty(); ++p) {
        if (!cell.pin(p).starts_with(prefix)) continue;
        b.i_max = b.i_0 = static_cast<int32_t>(p);
        while (Strings_::contains(cell.pin(p + 1), prefix)) b.i_0 = static_cast<int32_t>(++p);
        break;
    }
    return b;
}

// Marked noreturn, so callers need no fallback value after a failed check.
[[noreturn]] void stop(const std::string& text, int code) {
    Console::writeln(text);
    Caeconst::halt_procedure(code);
}

std::string without_point(std::string_view name) { return std::string(name.starts_with('.') ? name.substr(1) : name); }

// Where each port setting comes from; "x" stands for the port letter. The
// vendor names are tried in order where the fabric name is absent.
struct SettingSource {
    // Rows are indexed by the numeric value of PortSetting in port_setting, so their order must
    // follow that enumeration. A nullptr in the vendor list ends the search early.
    const char* fabric;
    std::array<const char*, 2> vendor;
};
constexpr SettingSource setting_sources[] = {
    {".x_RD_WIDTH", {".READ_WIDTH_x", ".DATA_WIDTH_x"}},
    {".x_WR_WIDTH", {".WRITE_WIDTH_x", ".DATA_WIDTH_x"}},
    {".x_WR_MODE", {".WRITE_MODE_x", nullptr}},
    {".x_DO_REG", {".DOx_REG", nullptr}},
};

// Replaces the first lower-case x, so ".DOx_REG" with port B becomes ".DOB_REG". The pattern must
// contain one, because the position found is used directly as an index.
std::string with_port(const char* pattern, char port) {
    std::string s(pattern);
    s[s.find('x')] = port;
    return s;
}

// Connected: any reference but 0, a constant included.
bool is_signal(int32_t r) { return !Newnet::is_open_or_const(r); }

// The line's parameter record being filled, with its netline and cell.
class RamBlock {
public:
    RamBlock(Fpga_generic::TFPGA_generic& m, int32_t c, const Libconst::TNameTabEntry& cell, bool fifo)
        : m_(m), net_(*m.Net), c_(c), cell_(cell), fifo_(fifo) {}

    // The steps depend on each other: the component kind decides which parameter names are tried,
    // the parameters set SDP mode, and SDP mode swaps the vendor ports in the later settings.
    // Trimming comes after the settings, since it needs the write-enable inversions.
    void map() {
        auto& elem = m_.KPE_array[static_cast<size_t>(c_)];
        elem.area = 0;
        // The record is made afresh, which matters because Check_DATA adds to its width counters
        // instead of setting them.
        elem.p_ram_params_AB = std::make_shared<Tram_params_AB>();
        rec_ = elem.p_ram_params_AB.get();
        rec_->busA = ram_buses(cell_, "A");
        rec_->busB = ram_buses(cell_, "B");
        // Stops before anything is trimmed if the buses differ in width; Check_DATA then walks
        // them all with one bit index.
        RAM_params_check(rec_->busA, rec_->busB);
        Fpga_utils::add_arr(m_.rams, c_);
        elem.special_comp = Lib_fpga::sc_ram;
        // Entry 0 holds 27, the number of entries that follow it in the array of 28.
        elem.p_cfg_arr.emplace(28, 0);
        (*elem.p_cfg_arr)[0] = 27;

        // Must run before the SDP flag is added below, because it assigns sram_mode outright and
        // would wipe that flag.
        kind_and_location();
        if (!m_.get_REFPARAM_arr(c_, params_)) stop("FATAL ERROR: RAM parameter not found", 10);
        src_.params = &params_;
        src_.sdp = ram_param(src_, ".RAM_MODE") == "SDP";
        if (src_.sdp) rec_->sram_mode |= Lib_fpga::sram_sdp;

        get_inout_widths();
        get_write_mode();
        get_outreg_mode();
        get_inv_mode();
        get_ecc_mode();
        get_ram_inits(src_, *rec_);
        if (fifo_) {
            get_fifo_mode();
            get_fifo_status_len();
        } else {
            Move_ADDR_AB();
        }
        // Reads the global write enables while tied ones still show their constant, and queues the
        // fan-out entries that release_fanouts then removes.
        Check_DATA();
        release_fanouts();
        // Comes last because it clears tied enable pins to 0. Run earlier, it would make an enable
        // tied to 1 look open to Move_ADDR_AB, which would call the port unused, and would hide a
        // write enable tied to 0 from Check_DATA.
        get_forward_cfg();
    }

private:
    Caeconst::Tnetline& S() { return Newnet::netline_of(net_, c_); }
    // Pin numbers start at 1, so the search skips entry 0 and a result of 0 means the cell has no
    // such pin. slot and disconnect both accept that 0.
    int32_t pin(const std::string& name) const {
        const auto it = std::find(cell_.P.begin() + 1, cell_.P.end(), name);
        return it == cell_.P.end() ? 0 : static_cast<int32_t>(it - cell_.P.begin());
    }
    // A pin that is missing or lies beyond the input slots reads as 0, the same as an open input,
    // so callers can pass the result of pin or a bus position unchecked.
    int32_t slot(int32_t p) { return p > 0 && p <= S()[0] ? S()[static_cast<size_t>(p)] : 0; }
    // Input p lets go of its driver. The drivers' fan-out entries go at the
    // end of the block, in one pass per driver: a shared enable can feed the
    // whole design.
    void disconnect(int32_t p) {
        if (p <= 0 || p > S()[0]) return;
        int32_t& r = S()[static_cast<size_t>(p)];
        // The queued value is this pin as it appears in the driver's fan-out list: component 3,
        // pin 5 gives 3 * 512 + 5 = 1541. Constants and open pins have no driver line to update.
        if (!Newnet::is_open_or_const(r)) released_[Fpga_utils::line(r)].push_back(c_ * 512 + p);
        r = 0;
    }
    void release_fanouts() {
        for (auto& [D, entries] : released_) {
            Caeconst::Tnetline* d = net_.netline(D);
            if (d == nullptr) continue;
            // Sorted because the pass below looks up each fan-out word by binary search.
            std::sort(entries.begin(), entries.end());
            Caeconst::Tnetline& nl = *d;
            // each group: header, type word, fan-out entries, -2 (-4 after the last)
            size_t w = static_cast<size_t>(nl[0]) + 1;
            // Compacts the list in place: w never passes i, so no word is overwritten before it is
            // read. k is the position within the group, and setting it to the largest size_t on -2
            // lets the loop's increment wrap it to 0 for the next header.
            for (size_t i = w, k = 0; i < nl.size(); ++i, ++k) {
                const int32_t v = nl[i];
                if (v == -2) k = static_cast<size_t>(-1);
                const bool entry = k >= 2 && v != -2 && v != -4;
                // Header, type word and end marks are kept even if their value equals a queued
                // entry. A group that loses its last entry therefore stays, and the outputs after
                // it keep their numbers.
                if (!entry || !std::binary_search(entries.begin(), entries.end(), v)) nl[w++] = v;
                if (v == -4) break;
            }
            nl.resize(w);
        }
        released_.clear();
    }

    // 20K or 40K, RAM or FIFO, and the fixed site of ".LOC".
    void kind_and_location() {
        const std::string name = m_.search_REFCOMP_file(c_);
        src_.line = c_;
        // The component name decides both size and parameter dialect: a name with RAMB36E1 is 40K
        // and vendor, one with RAMB18E1 is vendor but half size.
        src_.is_40k = Strings_::contains(name, "RAMB36") || Strings_::contains(name, "40K");
        src_.vendor = Strings_::contains(name, "RAMB16BWE") || Strings_::contains(name, "RAMB18E1") ||
                      Strings_::contains(name, "RAMB36E1");
        rec_->sram_mode = src_.is_40k ? 0 : Lib_fpga::sram_half;
        // With this library the site parameter is not read, and the record keeps its default
        // location.
        if (Fpga_generic::options._libname == "xise") return;
        const std::string loc = m_.get_REFPARAM(c_, ".LOC");
        if (loc.empty() || loc == "UNPLACED") return;
        // Returns the index just after the letter, or 0 if it is absent; the upper-case letter is
        // tried first, then the lower-case one. In "D1X2Y3Z1" the results are 1 for D, 3 for X, 5
        // for Y and 7 for Z.
        auto find = [&](char upper) -> int32_t {
            size_t p = loc.find(upper);
            if (p == std::string::npos) p = loc.find(static_cast<char>(upper | 0x20));
            return p == std::string::npos ? 0 : static_cast<int32_t>(p) + 1;
        };
        const int32_t pD = find('D'), pX = find('X'), pY = find('Y'), pZ = find('Z');
        if (pD > 0) {
            const size_t x = loc.find_first_of("Xx", static_cast<size_t>(pD));
            // The die name is the text between D and X, cut to two characters; "D1X2Y3" gives "1".
            if (x != std::string::npos) rec_->loc_die = loc.substr(static_cast<size_t>(pD), std::min<size_t>(2, x - static_cast<size_t>(pD)));
        }
        int32_t at = pX;
        // The parameter counts sites from 0 and the record from 1, so X0Y0 is stored as 1,1 and
        // X3Y7 as 4,8, the highest site the check below accepts.
        rec_->loc_ram.x = 1 + Strings_::get_value_str(loc, at);
        at = pY;
        rec_->loc_ram.y = 1 + Strings_::get_value_str(loc, at);
        // Z selects a half of the block, so it is ignored for a 40K RAM, which fills both.
        if ((rec_->sram_mode & Lib_fpga::sram_half) && pZ > 0 && static_cast<size_t>(pZ) < loc.size() &&
            loc[static_cast<size_t>(pZ)] == '1')
            rec_->up_down = 1;
        if (rec_->loc_ram.x < 1 || rec_->loc_ram.x > 4 || rec_->loc_ram.y < 1 || rec_->loc_ram.y > 8)
            stop("FATAL ERROR: RAM location parameters not valid for component: " + std::to_string(c_), 10);
    }

    // port_setting reports the name under which it found a value, and ram_number then reads that
    // same name. If none was found, it is the fabric name, whose empty text gives 0.
    int32_t setting_number(PortSetting what, int32_t port, int32_t max) {
        std::string name;
        port_setting(src_, what, port, name);
        return ram_number(src_, name, max);
    }

    void get_inout_widths() {
        int32_t rdA = 0, rdB = 0, wrA = 0, wrB = 0;
        if (fifo_) {
            // written through port B, read through port A
            rdA = ram_number(src_, ".A_WIDTH", 80);
            wrB = ram_number(src_, ".B_WIDTH", 80);
            // One width serves both sides of a FIFO, so a mismatch stops the run. With both at 80,
            // input B and output A get code 7, while input A and output B stay 0.
            if (rdA != wrB) stop("FATAL ERROR: The FIFO configuration of A_WIDTH and B_WIDTH must be equal.", 10);
            if (rdA != 80 && src_.sdp) stop("FATAL ERROR: FIFO SDP is ony supported in 80 bit mode.", 10);
        } else {
            rdA = setting_number(PortSetting::read_width, 0, 80);
            rdB = setting_number(PortSetting::read_width, 1, 80);
            wrA = setting_number(PortSetting::write_width, 0, 80);
            wrB = setting_number(PortSetting::write_width, 1, 80);
        }
        // The four places are two per port, A then B; the second of each pair is unused here and
        // set to 0.
        rec_->input_cfg = {get_inout_cfg(wrA), 0, get_inout_cfg(wrB), 0};
        rec_->output_cfg = {get_inout_cfg(rdA), 0, get_inout_cfg(rdB), 0};
    }

    // A value of 1 means the port passes written data through to its output. The word compared
    // depends on which name supplied the text, as the vendor and fabric spellings differ; a
    // missing fabric setting matches neither and gives 0.
    void get_write_mode() {
        std::array<int32_t, 2> v{};
        for (int32_t port = 0; port < 2; ++port) {
            std::string name;
            const std::string text = port_setting(src_, PortSetting::write_mode, port, name);
            // a vendor RAM's port writes first unless it says otherwise
            if (text.empty() && src_.vendor)
                v[static_cast<size_t>(port)] = 1;
            else
                v[static_cast<size_t>(port)] = text == (name.starts_with(".WRITE_MODE") ? "WRITE_FIRST" : "WRITE_THROUGH");
        }
        rec_->write_mode = {v[0], 0, v[1], 0};
    }

    void get_outreg_mode() {
        // INT32_MAX leaves only ram_number's own 31-bit limit, so the value is stored as given.
        rec_->output_reg = {setting_number(PortSetting::output_reg, 0, INT32_MAX), 0,
                            setting_number(PortSetting::output_reg, 1, INT32_MAX), 0};
    }

    // Packs three flags per port: 4 for the clock, 2 for the write enable, 1 for the enable. Clock
    // and enable inverted give 5. get_forward_cfg later tests the lowest bit.
    void get_inv_mode() {
        auto inv = [&](char port) {
            const std::string p(1, port);
            // a vendor RAM inverts its clock and enable pins by parameter; its
            // port A is the fabric's port B in SDP mode
            auto vendor = [&](const std::string& fabric, const char* a, const char* b) {
                // A fabric parameter that is set wins over the vendor one, in the same order of
                // preference as port_setting.
                if (!src_.vendor || !ram_param(src_, fabric).empty()) return fabric;
                return std::string((port == 'A') != src_.sdp ? a : b);
            };
            return ram_number(src_, vendor("." + p + "_CLK_INV", ".IS_CLKARDCLK_INVERTED", ".IS_CLKBWRCLK_INVERTED"), 1) * 4 |
                   ram_number(src_, "." + p + "_WE_INV", 1) * 2 |
                   ram_number(src_, vendor("." + p + "_EN_INV", ".IS_ENARDEN_INVERTED", ".IS_ENBWREN_INVERTED"), 1);
        };
        rec_->cfg_inv = {inv('A'), 0, inv('B'), 0};
    }

    // Port B is bit 1 and port A bit 0, so correction on B alone gives 2.
    void get_ecc_mode() { rec_->ecc_enable = ram_number(src_, ".B_ECC_EN", 1) * 2 | ram_number(src_, ".A_ECC_EN", 1); }

    // Other text, an empty one included, leaves both mode flags as they were.
    void get_fifo_mode() {
        const std::string mode = ram_param(src_, ".FIFO_MODE");
        if (mode == "SYNC")
            rec_->cfg_fifo_sync_enable = 1;
        else if (mode == "ASYNC")
            rec_->cfg_fifo_async_enable = 1;
    }

    void get_fifo_status_len() {
        rec_->cfg_almost_empty_offset = ram_number(src_, ".ALMOST_EMPTY_OFFSET", INT32_MAX);
        rec_->cfg_almost_full_offset = ram_number(src_, ".ALMOST_FULL_OFFSET", INT32_MAX);
        const bool dynamic = ram_number(src_, ".DYN_STAT_SELECT", INT32_MAX) != 0;
        if (dynamic && src_.sdp)
            stop("FATAL ERROR: Dynamic FIFO offset configuration is not supported in SDP mode.", 10);
        // The select is stored as 2 instead of 1 when offsets are dynamic.
        rec_->cfg_dyn_stat_select = dynamic ? 2 : 0;
    }

    // A port is used when it is clocked (not open or tied) and enabled (not
    // open or tied to 0); only a used port counts its address pins.
    void Move_ADDR_AB() {
        for (const char port : {'A', 'B'}) {
            const std::string p(1, port);
            Lib_fpga::Tram_params& s = port == 'A' ? rec_->A : rec_->B;
            const int32_t clk = slot(pin("CLK" + p + "[0]"));
            const int32_t en = slot(pin("EN" + p + "[0]"));
            // The clock must come from a real net, since is_signal turns away constants as well as
            // open pins. An enable tied to 1 still counts as enabled.
            s.used = is_signal(clk) && en != 0 && en != Newnet::const0;
            s.addr_width = 0;
            if (!s.used) continue;
            const Tbus& a = (port == 'A' ? rec_->busA : rec_->busB).addr_b;
            // Counts from address bit 0 upward over at most 16 pins, stopping at the top of the
            // bus. Tied pins count too, because only open ones read as 0.
            for (int32_t k = 0; a.i_0 != 0 && k <= 15 && a.i_0 - k >= a.i_max; ++k)
                if (slot(a.i_0 - k) != 0) ++s.addr_width;
        }
    }

    // Which outputs of the line drive at least one component.
    std::vector<bool> outputs_driving_components() {
        const Caeconst::Tnetline& nl = S();
        // Element 0 is a placeholder so that output n is found at index n. If only the second of
        // three outputs feeds a component, the result is false, false, true, false.
        std::vector<bool> drives(1, false);
        const int32_t first_signal = Newnet::component_end();
        for (size_t i = static_cast<size_t>(nl[0]) + 1; i < nl.size();) {
            bool any = false;
            size_t e = i + 2;
            for (; e < nl.size() && nl[e] != -2 && nl[e] != -4; ++e)
                if (Fpga_utils::line(nl[e]) < first_signal) any = true;
            drives.push_back(any);
            if (e >= nl.size() || nl[e] == -4) break;
            i = e + 1;
        }
        return drives;
    }

    // Works in two passes over the data bits. The first marks bits that neither port needs and
    // frees their pins; the second counts what remains per port, so its counts already leave out
    // the freed pins.
    void Check_DATA() {
        const auto drives = outputs_driving_components();
        const int32_t inputs = cell_.Inp;
        auto drives_component = [&](int32_t p) {
            // Output pins are numbered after the inputs: with 100 inputs, pin 103 is output 3.
            const int32_t o = p - inputs;
            return p > 0 && o >= 1 && static_cast<size_t>(o) < drives.size() && drives[static_cast<size_t>(o)];
        };
        const bool sdp = src_.sdp;
        const int32_t glwea = pin("GLWEA[0]");
        const std::optional<int32_t> refA = glwea > 0 ? std::optional(slot(glwea)) : std::nullopt;
        std::optional<int32_t> refB = slot(pin("GLWEB[0]"));
        const bool offA = refA == Newnet::const0;
        const bool offB = refB == Newnet::const0;
        // In SDP mode both ports' bit enables are compared with GLWEA. The tied-off tests are
        // taken above, from each port's own pin, before this replaces B's reference.
        if (sdp) refB = refA;
        const bool invA = ram_number(src_, ".A_WE_INV", 1) != 0;
        const bool invB = ram_number(src_, ".B_WE_INV", 1) != 0;
        // Toggles the top bit of the reference, so that a bit enable is compared with the global
        // enable as seen after the configured inversion. No reference stays no reference.
        auto flipped = [](std::optional<int32_t> r, bool inv) {
            return r && inv ? std::optional(static_cast<int32_t>(static_cast<uint32_t>(*r) ^ 0x80000000u)) : r;
        };
        const auto cmpA = flipped(refA, invA), cmpB = flipped(refB, invB);

        const Lib_fpga::Tbram_params& a = rec_->busA;
        const Lib_fpga::Tbram_params& b = rec_->busB;
        const int32_t w = a.data_in_b.width();
        // Gives 0 for a bus the cell lacks, which slot, disconnect and drives_component all treat
        // as no pin.
        auto bit = [](const Tbus& bus, int32_t k) { return bus.i_0 == 0 ? 0 : bus.i_0 - k; };
        rec_->p_data_vec.emplace(static_cast<size_t>(w), 1);
        Lib_fpga::Tarr_lint& used = *rec_->p_data_vec;
        for (int32_t k = 0; k < w; ++k) {
            if (drives_component(bit(a.data_out_b, k)) || drives_component(bit(b.data_out_b, k))) continue;
            const int32_t dia = bit(a.data_in_b, k), dib = bit(b.data_in_b, k);
            // A bit is dropped only when both data inputs are open as well. A constant or a signal
            // on either input keeps it in use, and a signal also brings a warning.
            if (slot(dia) == 0 && slot(dib) == 0) {
                used[static_cast<size_t>(k)] = 0;
                for (int32_t p : {dia, dib, bit(a.we_b, k), bit(b.we_b, k)}) disconnect(p);
                continue;
            }
            if (is_signal(slot(dia))) warn_unused_output(bit(a.data_out_b, k), dia);
            if (is_signal(slot(dib))) warn_unused_output(bit(b.data_out_b, k), dib);
        }
        for (int32_t k = 0; k < w; ++k) {
            if (drives_component(bit(a.data_out_b, k))) ++rec_->A.data_out_width;
            if (drives_component(bit(b.data_out_b, k))) ++rec_->B.data_out_width;
            // a port whose global write enable is tied to 0 never writes
            if (offA && !sdp) {
                // Disconnecting before the count below leaves a port that never writes with a data
                // input width of 0.
                disconnect(bit(a.data_in_b, k));
                disconnect(bit(a.we_b, k));
            }
            if (slot(bit(a.data_in_b, k)) != 0) ++rec_->A.data_in_width;
            if (offB && !sdp) {
                disconnect(bit(b.data_in_b, k));
                disconnect(bit(b.we_b, k));
            }
            if (slot(bit(b.data_in_b, k)) != 0) ++rec_->B.data_in_width;
            // a bit enable that only repeats the global one is constant 1
            for (const auto& [we, cmp, port] : {std::tuple{bit(a.we_b, k), cmpA, &rec_->A},
                                                std::tuple{bit(b.we_b, k), cmpB, &rec_->B}}) {
                if (we == 0) continue;
                if (cmp && slot(we) == *cmp) {
                    // Must come before the constant is written: disconnect reads the old reference
                    // to queue its fan-out entry, and leaves 0 behind.
                    disconnect(we);
                    S()[static_cast<size_t>(we)] = Newnet::const1;
                }
                // Bits just set to constant 1 count towards the width, since they are still
                // written under the global enable.
                if (slot(we) != 0) ++port->we_width;
            }
            // Counts bits used by either port, so it can exceed the width of one port alone.
            if (used[static_cast<size_t>(k)] == 1) ++rec_->data_width;
        }
    }

    void warn_unused_output(int32_t out_pin, int32_t in_pin) {
        Console::writeln("WARNING: RAM " + std::to_string(c_) + " Output " + cell_.pin(static_cast<size_t>(out_pin)) +
                         " not used but Input " + cell_.pin(static_cast<size_t>(in_pin)) + " used!");
    }

    // Enables tied to a constant become codes and are disconnected.
    void get_forward_cfg() {
        // Enables driven by a signal or left open keep the cleared code.
        rec_->frwrd_en_cfg = {};
        rec_->frwrd_we_cfg = {};
        for (const auto& [name, code] : {std::pair{"ENA[0]", &rec_->frwrd_en_cfg.a0}, std::pair{"ENB[0]", &rec_->frwrd_en_cfg.b0},
                                         std::pair{"GLWEA[0]", &rec_->frwrd_we_cfg.a0},
                                         std::pair{"GLWEB[0]", &rec_->frwrd_we_cfg.b0}}) {
            const int32_t p = pin(name);
            if (p == 0 || p > S()[0]) continue;
            // A reference into the netline, so clearing r below opens the pin itself. No fan-out
            // needs releasing here because constants have no driver line.
            int32_t& r = S()[static_cast<size_t>(p)];
            // a vendor pin's inversion is in its value: the code of a tied pin
            // takes no inversion
            const bool inv = src_.vendor && name[1] == 'N' &&
                             ((name[2] == 'A' ? rec_->cfg_inv.a0 : rec_->cfg_inv.b0) & 1) != 0;
            // With a vendor RAM whose enable A is inverted, ENA tied to 1 gets the code for tied
            // to 0. The GLWE pins never take this path, as their second letter is not N.
            if (r == Newnet::const1) *code = inv ? Lib_fpga::ram_tied_0 : Lib_fpga::ram_tied_1;
            if (r == Newnet::const0) *code = inv ? Lib_fpga::ram_tied_1 : Lib_fpga::ram_tied_0;
            if (r == Newnet::const1 || r == Newnet::const0) r = 0;
        }
    }

    Fpga_generic::TFPGA_generic& m_;
    Caeconst::Tnetmain& net_;
    const int32_t c_;
    const Libconst::TNameTabEntry& cell_;
    const bool fifo_;
    // Not owned: the record belongs to the component's element in KPE_array, and the pointer is
    // set at the start of map.
    Tram_params_AB* rec_ = nullptr;
    // src_ points at this member, so the two must live together.
    Fpga_generic::Tparam_arr params_;
    RamSource src_;
    std::map<int32_t, std::vector<int32_t>> released_;  // driver line -> its entries to drop
};

// The expanded generic cell whose lower-case name contains key.
Libconst::TNameTabEntry generic_cell(const std::string& key) {
    // The first matching row wins. The key must be lower case, because the names are lowered
    // before the comparison.
    Libconst::TNameTabEntry entry;
    const auto& lib = Lib_generic::l_generic;
    for (int32_t r = 1; r <= lib.Name_cnt; ++r)
        if (Strings_::contains(Strings_::lower(lib.NameTab[static_cast<size_t>(r)][0].Name), key)) {
            Fpga_utils::Gen_NameTabEntry(r, lib, 0, entry);
            break;
        }
    return entry;
}

}  // namespace

Lib_fpga::Tbram_params ram_buses(const Libconst::TNameTabEntry& cell, const std::string& port) {
    return {Search_bus(cell, "ADDR" + port + "0["), Search_bus(cell, "DI" + port + "["), Search_bus(cell, "DO" + port + "["),
            Search_bus(cell, "WE" + port + "[")};
}

// The six widths compared are data in, data out and bit enables of both ports. Address buses may
// differ and are not checked.
void RAM_params_check(const Lib_fpga::Tbram_params& a, const Lib_fpga::Tbram_params& b) {
    const int32_t w = a.data_in_b.width();
    if (b.data_in_b.width() != w || a.data_out_b.width() != w || b.data_out_b.width() != w || a.we_b.width() != w ||
        b.we_b.width() != b.data_in_b.width())
        stop("FATAL ERROR: RAM bus widths of the library cell disagree", Caeconst::phase_map);
}

std::string ram_param(const RamSource& s, std::string_view name) {
    return s.params == nullptr ? "" : Fpga_generic::TFPGA_generic::get_PARAM(name, *s.params);
}

// An absent parameter or absent parameter list gives 0. Text that is no literal, has x digits or
// exceeds max stops the run with the parameter's name.
int32_t ram_number(const RamSource& s, std::string_view name, int32_t max) {
    const std::string text = ram_param(s, name);
    if (text.empty()) return 0;
    Literal v;
    bool ok = read_literal(text, v) && !v.has_x;
    uint64_t n = 0;
    for (size_t k = 0; ok && k < v.bits.size(); ++k) {
        if (v.bits[k] == 0) continue;
        // Bits are stored lowest first, so bits 1 and 3 set give 2 + 8 = 10. A set bit from 31 up
        // would not fit an int32_t; zero bits there are harmless, so a wide literal with a small
        // value passes.
        if (k >= 31) ok = false;
        else n |= uint64_t{1} << k;
    }
    if (!ok || n > static_cast<uint64_t>(max))
        stop("FATAL ERROR: RAM parameter " + without_point(name) + " of component " + std::to_string(s.line) +
                 " out of range",
             10);
    return static_cast<int32_t>(n);
}

// On return, name tells which parameter supplied the text, and get_write_mode depends on that to
// choose the spelling. For port 0 of a vendor RAM in SDP mode, the read width is sought as
// ".A_RD_WIDTH", then ".READ_WIDTH_B", then ".DATA_WIDTH_B".
std::string port_setting(const RamSource& s, PortSetting what, int32_t port, std::string& name) {
    const SettingSource& src = setting_sources[static_cast<size_t>(what)];
    name = with_port(src.fabric, port == 0 ? 'A' : 'B');
    std::string text = ram_param(s, name);
    if (!text.empty() || !s.vendor) return text;
    // the vendor's port A drives the fabric's port B in simple dual-port mode
    const char vendor_port = (port == 0) != s.sdp ? 'A' : 'B';
    for (const char* v : src.vendor) {
        if (v == nullptr) break;
        const std::string vname = with_port(v, vendor_port);
        text = ram_param(s, vname);
        if (!text.empty()) {
            name = vname;
            return text;
        }
    }
    return text;
}

// Walks the component lines and maps those whose primitive row is the RAM or the FIFO one. Row 0
// is turned away first, as it stands for no primitive.
void TFPGA_map::map_ram() {
    const int32_t ram_kind = Reduce::Search_Repl_part("fpga_ram");
    const int32_t fifo_kind = Reduce::Search_Repl_part("fpga_fifo");
    std::optional<Libconst::TNameTabEntry> ram_cell, fifo_cell;
    Caeconst::Tnetmain& net = *nl->Net;
    for (int32_t c = 1; c < Newnet::component_end(); ++c) {
        const Caeconst::Tnetline* S = net.netline(c);
        if (S == nullptr) continue;
        const int32_t row = primitive_row_of(*S);
        if (row == 0 || (row != ram_kind && row != fifo_kind)) continue;
        const bool fifo = row == fifo_kind;
        auto& cell = fifo ? fifo_cell : ram_cell;
        // Each generic cell is expanded on first need and reused for later components of its kind.
        if (!cell) cell = generic_cell(fifo ? "fpga_fifo" : "fpga_ram");
        // This shared entry is set again for each component, since RAM and FIFO lines can
        // alternate and their pin lists differ.
        Libconst::state.NameTabEntry = *cell;
        RamBlock(*nl, c, *cell, fifo).map();
    }
}

}  // namespace Fpga_map
