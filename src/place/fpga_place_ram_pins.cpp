// The placed RAM blocks get their configuration bytes and their fabric
// connections: an interface KPE at the table offset from the block's anchor
// per used pin, global clocks on the dedicated clock inputs.
#include <array>
#include <string>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_lib.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "netlist/_lib_fpga_ram.h"
#include "netlist/_libconst.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"
#include "place/fpga_place.h"

namespace Fpga_place {

using Caeconst::Tnetline;
using Fpga_utils::line;

void TFPGA_place::place_ram_data_bits() {}  // the mapping's bit order is final
void TFPGA_place::place_ram_addr_bits() {}

// Packs the parameters into configuration bytes 4 to 26. Values are ORed in, so bits already set
// survive, including the clock selections that place_ram_KPEs puts in bytes 3, 6, 9 and 12.
// Elements without RAM parameters are skipped.
void TFPGA_place::place_ram_cfg_mode() {
    Fpga_generic::TFPGA_generic& m = *nl;
    for (int32_t k = 1; k <= m.rams.at(0); ++k) {
        const int32_t e = m.rams[static_cast<size_t>(k)];
        Lib_fpga::TKPE_Elem& r = m.KPE_array.at(static_cast<size_t>(e));
        if (!r.p_ram_params_AB) continue;
        const Lib_fpga::Tram_params_AB& P = *r.p_ram_params_AB;
        if (!r.p_cfg_arr) r.p_cfg_arr.emplace(28, 0);
        Lib_fpga::Tbyte_arr& C = *r.p_cfg_arr;
        if (C.size() < 28) C.resize(28, 0);
        // Only the low 8 bits of v are kept. Within a byte nothing guards the neighbours: an
        // input_cfg.a0 of 8 would set the lowest bit of input_cfg.a1.
        auto orb = [&C](size_t b, int64_t v) { C[b] = static_cast<uint8_t>(C[b] | (static_cast<uint64_t>(v) & 0xFFu)); };
        orb(4, P.frwrd_en_cfg.a0);
        orb(5, P.frwrd_we_cfg.a0);
        orb(7, P.frwrd_en_cfg.a1);
        orb(8, P.frwrd_we_cfg.a1);
        orb(10, P.frwrd_en_cfg.b0);
        orb(11, P.frwrd_we_cfg.b0);
        orb(13, P.frwrd_en_cfg.b1);
        orb(14, P.frwrd_we_cfg.b1);
        orb(15, P.sram_mode | (int64_t{P.input_cfg.a0} << 2) | (int64_t{P.input_cfg.a1} << 5));
        // output_cfg.a0 straddles two bytes, its lowest bit here in bit 7 and the rest at the
        // bottom of byte 17. The value 5 gives 0x80 here and 2 there.
        orb(16, (int64_t{P.input_cfg.b0} << 1) | (int64_t{P.input_cfg.b1} << 4) | (int64_t{P.output_cfg.a0 & 1} << 7));
        orb(17, (P.output_cfg.a0 >> 1) | (int64_t{P.output_cfg.a1} << 2) | (int64_t{P.output_cfg.b0} << 5));
        orb(18, P.output_cfg.b1);
        // Eight one-bit settings share this byte, so each value must be 0 or 1.
        orb(19, P.write_mode.a0 | (int64_t{P.write_mode.a1} << 1) | (int64_t{P.write_mode.b0} << 2) |
                    (int64_t{P.write_mode.b1} << 3) | (int64_t{P.output_reg.a0} << 4) |
                    (int64_t{P.output_reg.a1} << 5) | (int64_t{P.output_reg.b0} << 6) |
                    (int64_t{P.output_reg.b1} << 7));
        // cfg_inv.b0 is split as well, with two bits here and the third in bit 0 of byte 21. The
        // value 6 gives 0x80 here and 1 there.
        orb(20, P.cfg_inv.a0 | (int64_t{P.cfg_inv.a1} << 3) | (int64_t{P.cfg_inv.b0 & 3} << 6));
        orb(21, (P.cfg_inv.b0 >> 2) | (int64_t{P.cfg_inv.b1} << 1) | (int64_t{P.ecc_enable & 1} << 4) |
                    (int64_t{(P.ecc_enable >> 1) & 1} << 5) | (int64_t{P.cfg_dyn_stat_select & 1} << 6) |
                    (int64_t{(P.cfg_dyn_stat_select >> 1) & 1} << 7));
        // The offsets are 15 bits wide, low byte first, and bit 7 of the second byte carries an
        // enable flag. An offset of 0x1234 gives 0x34 and 0x12, while bit 15 would be dropped.
        orb(22, P.cfg_almost_empty_offset & 0xFF);
        orb(23, ((P.cfg_almost_empty_offset >> 8) & 0x7F) | (int64_t{P.cfg_fifo_sync_enable & 1} << 7));
        orb(24, P.cfg_almost_full_offset & 0xFF);
        orb(25, ((P.cfg_almost_full_offset >> 8) & 0x7F) | (int64_t{P.cfg_fifo_async_enable & 1} << 7));
        // This byte is assigned, not ORed, so an earlier value does not survive.
        C[26] = 5;
    }
}

// For each RAM, connected inputs are handled first and outputs with sinks second. An input gets no
// KPE if a dedicated clock input serves it or if its constant 1 needs no driver.
void TFPGA_place::place_ram_KPEs() {
    Fpga_generic::TFPGA_generic& m = *nl;
    Caeconst::Tnetmain& net = *m.Net;
    for (int32_t k = 1; k <= m.rams.at(0); ++k) {
        const int32_t e = m.rams[static_cast<size_t>(k)];
        const bool fifo = is_fifo_element(m, e);
        // This is the shared name table entry, reloaded for each RAM. The clock pin numbers are
        // copied out right away, so the later steps do not depend on its contents.
        Libconst::TNameTabEntry& entry = Libconst::state.NameTabEntry;
        load_ram_cell(fifo, entry);
        std::array<int32_t, 5> clock_in{};  // [P]: the CLOCKP input, 0 when none
        for (int32_t P = 1; P <= 4; ++P) {
            const int32_t q = Fpga_generic::Search_pin(entry, "CLOCK" + std::to_string(P));
            // A pin number above entry.Inp would be an output, so it counts as no clock input.
            clock_in[static_cast<size_t>(P)] = q > 0 && q <= entry.Inp ? q : 0;
        }
        const Fpga_generic::TRAM_cons_arr& ins = fifo ? m.FIFO_KPE_arr_inputs : m.RAM_KPE_arr_inputs;
        const Fpga_generic::TRAM_cons_arr& outs = fifo ? m.FIFO_KPE_arr_outputs : m.RAM_KPE_arr_outputs;
        auto pin_of = [fifo](const Fpga_generic::TRAM_con_rec& c) { return fifo ? c.FIFO_pin : c.RAM_pin; };
        Lib_fpga::TKPE_Elem& er = m.KPE_array.at(static_cast<size_t>(e));
        const int32_t site = er.glb_RAM_no;
        // Valid sites run from 1 to RAM_no. The check has to precede the lookup of the anchor
        // position.
        if (site < 1 || site > m.ram_pos_arr.at(0).RAM_no)
            Caeconst::halt_internal("FATAL internal ERROR: RAM " + std::to_string(e) + " has no site");
        const Tpos a = m.ram_pos_arr[static_cast<size_t>(site)].place_pos;
        const int32_t n = Newnet::netline_of(net, e)[0];
        // The record is looked up anew on each call, so no reference to it has to stay valid while
        // KPEs are being inserted. A missing array starts as 28 zero bytes, and a short one grows
        // to reach byte b.
        auto cfg_or = [&m, e](size_t b, uint8_t v) {
            Lib_fpga::TKPE_Elem& r = m.KPE_array.at(static_cast<size_t>(e));
            if (!r.p_cfg_arr) r.p_cfg_arr.emplace(28, 0);
            if (r.p_cfg_arr->size() <= b) r.p_cfg_arr->resize(b + 1, 0);
            (*r.p_cfg_arr)[b] |= v;
        };

        for (int32_t j = 1; j <= n - 1; ++j) {
            const Fpga_generic::TRAM_con_rec c =
                static_cast<size_t>(j) < ins.size() ? ins[static_cast<size_t>(j)] : Fpga_generic::TRAM_con_rec{};
            // The tables are indexed by pin number, and each record repeats its pin as a
            // cross-check. The test comes before the open-pin test, so a mismatch halts even for
            // an unconnected pin.
            if (pin_of(c) != j) {
                Console::writeln();
                Console::writeln("FATAL internal ERROR: RAM inpin pin " + std::to_string(pin_of(c)) +
                                 " does not match inpin " + std::to_string(j));
                Caeconst::halt_procedure(3);
            }
            // Table positions are relative to the anchor: anchor (33, 1) with offset (2, 5) gives
            // (35, 6).
            const Tpos pos{a.x + c.KPE_pos.x, a.y + c.KPE_pos.y};
            const int32_t r = Newnet::netline_of(net, e).at(static_cast<size_t>(j));
            if (r == 0) continue;
            bool general = true;
            // A constant 1 normally needs no KPE. The exception is the bottom or top row when
            // either cell of the pair x0, x0 + 1 is occupied; for x = 7 the cells 6 and 7 are
            // tested. A constant 0 does not come through here and gets its KPE like an ordinary
            // signal.
            if (r == Newnet::const1) {
                general = false;
                if (pos.y == 1 || pos.y == m.ysize) {
                    const int32_t x0 = pos.x & ~1;
                    for (const int32_t x : {x0, x0 + 1})
                        if (m.KPEpos.contains(x, pos.y)) {
                            const Fpga_generic::T2lint& v = m.KPEpos(x, pos.y);
                            if (v[0] != 0 || v[1] != 0) general = true;
                        }
                }
            } else if (r != Newnet::const0 && m.glbout != 0 && line(r) == m.glbout) {
                // The low 9 bits of the reference are the output pin of glbout, and pins 1 to 4
                // select the matching CLOCK input.
                const int32_t P = Fpga_utils::Pin(r & 0x1FF);
                if (c.gen_s.find("CLK") != std::string::npos) {
                    general = false;
                    const int32_t q = P >= 1 && P <= 4 ? clock_in[static_cast<size_t>(P)] : 0;
                    if (q > 0) {
                        Tnetline& N = Newnet::netline_of(net, e);
                        // The first CLK pin on this clock hands its reference over to the
                        // dedicated input. Later ones find that input taken and just drop theirs,
                        // so the element ends up with one reference per clock.
                        if (Newnet::is_open_or_const(N.at(static_cast<size_t>(q)))) {
                            N[static_cast<size_t>(q)] = r;
                            Reduce::Change_Pinref(net, N, j, N, q);
                        } else {
                            Reduce::Delete_input_ref(net, N, j);
                        }
                        // Pin j is cleared in both cases, because its reference now lives on pin q
                        // or has been deleted.
                        N[static_cast<size_t>(j)] = 0;
                    }
                    static constexpr std::array<uint8_t, 5> select{0, 0x20, 0x30, 0x00, 0x10};
                    // Outputs 1 to 4 give 0x23, 0x33, 0x03 and 0x13. Another number gives 0, which
                    // leaves the bytes unchanged when ORed in.
                    const uint8_t v = P >= 1 && P <= 4 ? static_cast<uint8_t>(select[static_cast<size_t>(P)] + 3) : 0;
                    if (c.gen_s.find("CLKA") != std::string::npos) {
                        cfg_or(3, v);
                        cfg_or(6, v);
                    }
                    if (c.gen_s.find("CLKB") != std::string::npos) {
                        cfg_or(9, v);
                        cfg_or(12, v);
                    }
                } else if (c.gen_s.find("CLOCK") != std::string::npos) {
                    general = false;
                }
            }
            if (!general) continue;
            // A pin that still needs the fabric must have an io of 1 or 2 in the table, as the KPE
            // is inserted with that value.
            if (c.io != 1 && c.io != 2) {
                Console::writeln("FATAL ERROR: RAM " + std::to_string(e) + " pin " + c.gen_s +
                                 " is connected but has no connection to the fabric");
                Caeconst::halt_procedure(3);
            }
            m.Insert_KPE_RAMI(e, e, j, c.io, pos);
        }

        const int32_t groups = Newnet::Cnt_out(net.netline(e));
        for (int32_t o = 1; o <= groups; ++o) {
            int32_t sinks = 0;
            // Called for its sinks result alone. An output without sinks needs no KPE and is
            // passed over before its table record is checked.
            Newnet::Search_end_output(Newnet::netline_of(net, e), o, sinks);
            if (sinks == 0) continue;
            const Fpga_generic::TRAM_con_rec c =
                static_cast<size_t>(o) < outs.size() ? outs[static_cast<size_t>(o)] : Fpga_generic::TRAM_con_rec{};
            if (pin_of(c) != o) {
                Console::writeln();
                Console::writeln("FATAL internal ERROR: RAM output pin " + std::to_string(pin_of(c)) +
                                 " does not macth outpin " + std::to_string(o));
                Caeconst::halt_procedure(3);
            }
            if (c.io != 1 && c.io != 2) {
                Console::writeln("FATAL ERROR: RAM " + std::to_string(e) + " pin " + c.gen_s +
                                 " is connected but has no connection to the fabric");
                Caeconst::halt_procedure(3);
            }
            // Outputs are numbered from 1 apart from the inputs, so o is both the table index and
            // the output passed on.
            m.Insert_KPE_RAMO(e, e, o, c.io, {a.x + c.KPE_pos.x, a.y + c.KPE_pos.y});
        }
    }
}

}  // namespace Fpga_place
