// The fixed-function cells: the SERDES with its register configuration, the
// frequency counter as a logic element at its fixed site, and the
// configuration control and user reset as fixed hard blocks.
#include <array>
#include <functional>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_serdes.h"
#include "common/console.h"
#include "common/strings_.h"
#include "map/fpga_map.h"
#include "map/fpga_map_ram.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace Fpga_map {

namespace {

// Calls f for every component line holding a primitive of that row.
void each_cell_of(Caeconst::Tnetmain& net, int32_t row, const std::function<void(int32_t)>& f) {
    // Row 0 stands for no cell, so a name lookup that yields 0 leaves the whole netlist alone.
    if (row == 0) return;
    // The end is asked for again on each pass, so the loop follows any change f makes to the
    // component count. S is not used after f has run.
    for (int32_t c = 1; c < Newnet::component_end(); ++c) {
        const Caeconst::Tnetline* S = net.netline(c);
        if (S != nullptr && primitive_row_of(*S) == row) f(c);
    }
}

std::string without_point(std::string_view name) { return std::string(name.substr(name.starts_with('.') ? 1 : 0)); }

// The register words of one SERDES: the defaults with every writable field
// that has a parameter set from it. A value wider than its field is cut to
// the field, so it never reaches the neighbouring fields.
std::array<uint16_t, Fpga_generic::serdes_registers + 1> serdes_registers(Fpga_generic::TFPGA_generic& m, int32_t c) {
    // A copy of the defaults, in which the register with address a sits at index a + 1.
    auto words = Fpga_generic::SERDES_default_cfg;
    for (int32_t i = 1; i <= Fpga_generic::serdes_fields; ++i) {
        const auto& f = Fpga_generic::SERDES_regfile_rec_arr[static_cast<size_t>(i)];
        // The skip comes before the lookup, so a parameter given for such a field has no effect
        // and draws no message.
        if (f.mode == "R") continue;
        const std::string text = Strings_::lrtrim(m.get_REFPARAM(c, f.name));
        if (text.empty()) continue;
        Literal v;
        if (!read_literal(text, v) || v.has_x) {
            Console::writeln("FATAL ERROR: SERDES parameter " + without_point(f.name) + " of component " +
                             std::to_string(c) + " is no number: " + text);
            Caeconst::halt_procedure(10);
        }
        // Entry k of the bits weighs 2^k. Set bits beyond the field count as too wide, leading
        // zeros do not: 18 in a 4-bit field has bits 1 and 4 set, bit 4 is dropped with a warning
        // and 2 remains.
        uint32_t value = 0;
        bool wider = false;
        for (size_t k = 0; k < v.bits.size(); ++k) {
            if (v.bits[k] == 0) continue;
            if (k < f.len)
                value |= 1u << k;
            else
                wider = true;
        }
        if (wider)
            Console::writeln("WARNING: SERDES parameter " + without_point(f.name) + " value " + text +
                             " does not fit in its " + std::to_string(f.len) + "-bit field, cut to " + std::to_string(value));
        // For len 3 and lbit 4 the mask is 0x70, and the value 5 turns the word 0xFFFF into
        // 0xFFDF; the bits outside the mask keep what the defaults or earlier fields put there.
        const uint32_t mask = ((1u << f.len) - 1u) << f.lbit;
        uint16_t& word = words[static_cast<size_t>(f.addr) + 1];
        word = static_cast<uint16_t>((word & ~mask) | (value << f.lbit));
    }
    return words;
}

}  // namespace

void TFPGA_map::map_serdes() {
    Fpga_generic::TFPGA_generic& m = *nl;
    each_cell_of(*m.Net, Reduce::Search_Repl_part("kv_serdes"), [&](int32_t c) {
        auto& elem = m.KPE_array[static_cast<size_t>(c)];
        elem.area = 0;
        elem.special_comp = Lib_fpga::sc_serdes;
        Lib_fpga::Tbyte_arr& bytes = elem.p_cfg_arr.emplace(Fpga_generic::serdes_cfg_bytes + 1, 0);
        // Built even when .SERDES_CFG replaces the result, so an unreadable field parameter halts
        // the run in both cases.
        const auto words = serdes_registers(m, c);
        const std::string cfg = Strings_::upper(Strings_::lrtrim(m.get_REFPARAM(c, ".SERDES_CFG")));
        // A non-empty .SERDES_CFG stands for the whole configuration; the words from the field
        // parameters are then dropped, not merged.
        if (cfg.empty()) {
            bytes[0] = static_cast<uint8_t>(Fpga_generic::serdes_cfg_bytes);
            for (int32_t r = 0; r < Fpga_generic::serdes_registers; ++r) {
                // Low byte first, behind the count in byte 0: register 3 holding 0x1234 gives byte
                // 7 = 0x34 and byte 8 = 0x12.
                bytes[static_cast<size_t>(2 * r + 1)] = static_cast<uint8_t>(words[static_cast<size_t>(r) + 1] & 0xFF);
                bytes[static_cast<size_t>(2 * r + 2)] = static_cast<uint8_t>(words[static_cast<size_t>(r) + 1] >> 8);
            }
        } else {
            Fpga_generic::ParStr2cfg_arr(cfg, Fpga_generic::serdes_cfg_bytes, bytes);
        }
        // There is room for one number, so with several such cells the last one visited stays.
        m.serdes = c;
    });
}

void TFPGA_map::map_freq_cnt() {
    Fpga_generic::TFPGA_generic& m = *nl;
    Caeconst::Tnetmain& net = *m.Net;
    each_cell_of(net, Reduce::Search_Repl_part("kv_freq_cnt"), [&](int32_t c) {
        auto& elem = m.KPE_array[static_cast<size_t>(c)];
        elem.area = 0;
        elem.special_comp = Lib_fpga::sc_freq_cnt;
        const int32_t n = Newnet::netline_of(net, c)[0];
        if (n < 8) Newnet::Insert_inputs(net, c, 8 - n);
        // Fetched after the padding to eight inputs, because the operation word is addressed
        // through the input count S[0], which the insertion changes.
        Caeconst::Tnetline& S = Newnet::netline_of(net, c);
        S[static_cast<size_t>(S[0]) + 2] = Lib_fpga::kpe_word(0, 0, 0, Lib_fpga::kc_OR, Lib_fpga::ks_FREQ_CNT);
        // an ordinary logic element from here on, fixed at its site
        elem.pre_pos = {static_cast<double>(Fpga_generic::FREQ_CNT_KPE_pos.x),
                        static_cast<double>(Fpga_generic::FREQ_CNT_KPE_pos.y)};
        elem.place_pos = Fpga_generic::FREQ_CNT_KPE_pos;
        // Sets the two lowest bits and keeps the others, as mark in map_cfg_ctrl does for the hard
        // blocks.
        elem.place_attrib |= 3;
        elem.route |= uint64_t{1} << 19;
        elem.area = 1;
        elem.special_comp = Lib_fpga::sc_logic;
    });
}

void TFPGA_map::map_cfg_ctrl() {
    Fpga_generic::TFPGA_generic& m = *nl;
    // Shared by both cell kinds below. It sets no position, unlike map_freq_cnt.
    const auto mark = [&](int32_t c, int32_t code) {
        auto& elem = m.KPE_array[static_cast<size_t>(c)];
        elem.area = 0;
        elem.special_comp = code;
        elem.place_attrib |= 3;
    };
    each_cell_of(*m.Net, Reduce::Search_Repl_part("kv_cfg_ctrl"), [&](int32_t c) {
        m.cfg_ctrl = c;
        mark(c, Lib_fpga::sc_cfg_ctrl);
    });
    each_cell_of(*m.Net, Reduce::Search_Repl_part("kv_usr_rstn"), [&](int32_t c) {
        m.cfg_end = c;
        mark(c, Lib_fpga::sc_usr_rstn);
    });
}

}  // namespace Fpga_map
