// PLL section of the stream: per PLL a select command and its configuration
// set(s), each carrying the clock-matrix words too.
#include <array>

#include "chip/fpga_generic.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga.h"
#include "output/fpga_cfg.h"
#include "output/fpga_cfg_comments.h"
#include "output/fpga_cfg_hard.h"

namespace Fpga_cfg {

using Lib_fpga::Tbyte_arr;

namespace {

// Numbers of zero or less, or beyond the array, give nullptr, so callers test the pointer and need
// no range check.
const Lib_fpga::TKPE_Elem* elem(const Fpga_generic::TFPGA_generic& g, int32_t e) {
    if (e <= 0 || static_cast<size_t>(e) >= g.KPE_array.size()) return nullptr;
    return &g.KPE_array[static_cast<size_t>(e)];
}

// Latch names of the clock-matrix bytes 12..23 for the deposit lines.
std::string pll_edge_name(int32_t i) {
    static const std::array<int32_t, 12> no = {50, 49, 48, 47, 72, 76, 71, 75, 70, 74, 69, 73};
    if (i < 12 || i > 23) return "";
    return Strings_::fstr(no[static_cast<size_t>(i - 12)]);
}

}  // namespace

// Bytes 12 to 15 hold one CLKIN byte per PLL; from 16 on there are two CLKMUX bytes per PLL, so
// byte 19 is labelled PLL1 byte 1.
std::string pll_byte_label(int32_t i) {
    if (i < 12) return "PLL Config data " + Strings_::fstr(i);
    if (i < 16) return "Config data for clock matrix CLKIN PLL" + Strings_::fstr(i - 12);
    return "Config data for clock matrix CLKMUX PLL" + Strings_::fstr(i / 2 - 8) + " byte " + Strings_::fstr(i & 1);
}

// The low four bits of PLL_sel choose the PLLs to be written, the next four the configuration set
// of each. 0x22 writes PLL1 and selects its set 1, while the other three are shown with set 0.
void Write_CMD_SPLL(int32_t PLL_sel) {
    write_heading("// Config Select PLL   CMD_SPLL");
    const Tbyte_arr block = Gen_cfg_CMD_SPLL(PLL_sel);
    write_cfg_bit_file(block);
    write_block_head(block);
    writeln_cfg(Strings_::h8(static_cast<uint8_t>(PLL_sel & 0xFF)));
    for (int32_t n = 0; n <= 3; ++n)
        if (PLL_sel & (1 << n)) writeln_cfg("//    write config of PLL" + Strings_::fstr(n));
    for (int32_t n = 0; n <= 3; ++n)
        writeln_cfg(std::string("//    select config-set ") + ((PLL_sel & (1 << (n + 4))) ? "1" : "0") + " of PLL" +
                    Strings_::fstr(n));
    write_block_tail(block);
    writeln_cfg();
    state.addr += block[0];
}

void Write_CMD_PLL(int32_t pll_no, int32_t PLLsetup, const Tbyte_arr& PLL_cfg_data, uint64_t clkin, uint64_t clkmux) {
    write_heading("// Config PLL                  CMD_PLL");
    const Tbyte_arr block = Gen_cfg_CMD_PLL(PLL_cfg_data, clkin, clkmux);
    write_cfg_bit_file(block);
    write_block_head(block);
    const int32_t n = block[2];
    // The payload starts at block[5] and its length is in block[2]. PLLsetup is the set number
    // counted from 0.
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t v = block[static_cast<size_t>(5 + i)];
        writeln_cfg(Strings_::h8(v) + "  // " + Strings_::frstr(i, 2) + " " + pll_byte_label(i));
        Write_set_latches(i, v, pll_no, PLLsetup, pll_edge_name(i), Tmode::PLL);
    }
    write_block_tail(block);
    state.addr += block[0];
    Write_NOPs(6);
    writeln_cfg();
}

void PLL_setup() {
    const auto* g = Lib_fpga::state.nl_global.get();
    if (g == nullptr) return;
    const auto* ci = elem(*g, g->clkin);
    const auto* go = elem(*g, g->glbout);
    const uint64_t route_clkin = g->clkin > 0 && ci ? ci->route : 0;
    const uint64_t route_glbout = g->glbout > 0 && go ? go->route : 0;
    // The net field of record 0 holds the number of PLL records; the loop also stops at the end of
    // the vector.
    const int32_t cnt = g->plls.empty() ? 0 : g->plls[0].net;
    for (int32_t i = 1; i <= cnt && static_cast<size_t>(i) < g->plls.size(); ++i) {
        const auto& [netindex, pll_no] = g->plls[static_cast<size_t>(i)];
        const auto* e = elem(*g, netindex);
        const Tbyte_arr* cfg = e && e->p_cfg_arr ? e->p_cfg_arr.get() : nullptr;
        // Element 0 of the configuration is its byte count, limited to what the vector really
        // holds. No configuration gives 0, and the set is then sent as zeros.
        const size_t have = cfg && !cfg->empty() ? std::min<size_t>((*cfg)[0], cfg->size() - 1) : 0;
        // PLL numbers 1 to 4 map to bits 0 to 3; another number selects none.
        int32_t PLL_sel = pll_no >= 1 && pll_no <= 4 ? 1 << (pll_no - 1) : 0;
        const int32_t max_set = have <= 12 ? 1 : 2;
        for (int32_t conf_set = 1; conf_set <= max_set; ++conf_set) {
            // The second set repeats the select bit four places higher: PLL 2 goes from 0x02 to
            // 0x22.
            if (conf_set == 2) PLL_sel |= PLL_sel << 4;
            Write_CMD_SPLL(PLL_sel);
            Tbyte_arr data(13, 0);
            data[0] = 12;
            for (size_t k = 1; k <= 12; ++k) {
                // Set 2 reads source bytes 13 to 24. Bytes beyond the available data keep their
                // zero.
                const size_t src = 12 * static_cast<size_t>(conf_set - 1) + k;
                if (src <= have) data[k] = (*cfg)[src];
            }
            Write_CMD_PLL(pll_no, conf_set - 1, data, route_clkin, route_glbout);
        }
    }
    // Without PLLs, one command with an empty configuration is still written, because it also
    // carries the clock-matrix words. No select command precedes it.
    if (cnt == 0) Write_CMD_PLL(0, 1, Tbyte_arr{0}, route_clkin, route_glbout);
}

}  // namespace Fpga_cfg
