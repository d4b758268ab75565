// Half RAMs on one block become one netlist element of the block: an upper
// half moves to the upper pins, data bits and odd initial words; two halves
// merge into the lower one.
#include <string>

#include "chip/fpga_generic.h"
#include "chip/fpga_generic_lib.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/fpga_utils_nametab.h"
#include "netlist/_lib_fpga_ram.h"
#include "netlist/_lib_fpga_type.h"
#include "netlist/_lib_generic.h"
#include "netlist/_libconst.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"
#include "place/fpga_place.h"

namespace Fpga_place {

using Caeconst::Tnetline;
using Fpga_utils::line;

namespace {

// at() rejects an element number outside KPE_array, and an element without parameters halts, so
// callers use the reference without a null check of their own.
Lib_fpga::Tram_params_AB& params(Fpga_generic::TFPGA_generic& m, int32_t e) {
    auto& p = m.KPE_array.at(static_cast<size_t>(e)).p_ram_params_AB;
    if (!p) Caeconst::halt_internal("FATAL internal ERROR: RAM " + std::to_string(e) + " has no parameters");
    return *p;
}

// Both images count 5 bytes per word: 512 words make 2560 bytes for a half, 1024 words make 5120
// for the whole block.
constexpr size_t half_init_bytes = 2560;
constexpr size_t block_init_bytes = 5120;

}  // namespace

// Entry 0 of a netline is its input count n, and the cell word is read at index n + 2, so n = 10
// reads index 12. An absent, empty or too short netline gives false, as does a word whose top two
// bits are not binary 10.
bool is_fifo_element(const Fpga_generic::TFPGA_generic& m, int32_t e) {
    const Tnetline* S = m.Net->netline(e);
    if (S == nullptr || S->empty()) return false;
    const auto at = static_cast<size_t>((*S)[0]) + 2;
    if (at >= S->size()) return false;
    const auto w = static_cast<uint32_t>((*S)[at]);
    return (w & 0xC0000000u) == 0x80000000u && Lib_fpga::primitive_row(static_cast<int32_t>(w)) == Lib_fpga::rr_FPGA_FIFO;
}

void load_ram_cell(bool fifo, Libconst::TNameTabEntry& entry) {
    Fpga_utils::Gen_NameTabEntry(ram_cell_row(fifo ? "fpga_fifo" : "fpga_ram"), Lib_generic::l_generic, 0, entry);
}

// Walks the sites in pairs. A lone half is only rearranged in place, while two halves go through
// Merge_RAM, which puts the upper init words and settings where they belong by itself.
void TFPGA_place::Combine_all_RAM0_RAM1() {
    Fpga_generic::TFPGA_generic& m = *nl;
    Caeconst::Tnetmain& net = *m.Net;
    auto& sites = m.ram_pos_arr;
    const int32_t n_sites = sites.at(0).RAM_no;
    Libconst::TNameTabEntry entry;

    // Pin numbers fall as bit numbers rise, so offs = -2 means two bits higher. With bit 0 at pin
    // 50 and size 2, pins 50 and 49 move to 48 and 47. A name the cell lacks gives false and moves
    // nothing.
    auto move_RAM_inp = [&](int32_t e, const std::string& name, int32_t size, int32_t offs) {
        const int32_t p = Fpga_generic::Search_pin(entry, name);
        if (p == 0) return false;
        for (int32_t k = 1; k <= size; ++k) {
            Tnetline& N = Newnet::netline_of(net, e);
            Reduce::Move_Pinref(net, N, p - k + 1, N, p + offs - k + 1);
        }
        return true;
    };
    // Both buses are walked with the same k, which keeps the bit order. Nothing moves unless the
    // cell has both names.
    auto move_RAM_bus_inp = [&](int32_t e, const std::string& name0, const std::string& name1, int32_t size) {
        const int32_t p0 = Fpga_generic::Search_pin(entry, name0);
        const int32_t p1 = Fpga_generic::Search_pin(entry, name1);
        if (p0 == 0 || p1 == 0) return false;
        for (int32_t k = 1; k <= size; ++k) {
            Tnetline& N = Newnet::netline_of(net, e);
            Reduce::Move_Pinref(net, N, p0 - k + 1, N, p1 - k + 1);
        }
        return true;
    };
    auto move_upper_pins = [&](int32_t e) {
        // names are looked up in the element's own cell: a FIFO lacks some
        load_ram_cell(is_fifo_element(m, e), entry);
        for (const char* g : {"CLKA", "CLKB", "ENA", "ENB", "GLWEA", "GLWEB"})
            move_RAM_inp(e, std::string(g) + "[0]", 2, -2);
        move_RAM_bus_inp(e, "ADDRA0[0]", "ADDRA1[0]", 16);
        move_RAM_bus_inp(e, "ADDRA0X[0]", "ADDRA1X[0]", 16);
        move_RAM_bus_inp(e, "ADDRB0[0]", "ADDRB1[0]", 16);
        move_RAM_bus_inp(e, "ADDRB0X[0]", "ADDRB1X[0]", 16);
    };
    // Word c of the half image goes to word 2c + offset of the block image. With offset 1, word 3
    // moves from bytes 15..19 to 35..39 and the even words stay zero. Run it once per element,
    // because a second pass would spread the spread image again.
    auto fix_RAM_init = [&](int32_t e, int32_t offset) {
        auto& init = params(m, e).p_init_arr;
        if (!init || init->empty()) return;
        // The copy has to come first, since assign clears the array that the words are read from.
        const Lib_fpga::Tbyte_arr old = *init;
        init->assign(block_init_bytes, 0);
        for (size_t c = 0; c < 512 && 5 * c + 4 < old.size(); ++c)
            for (size_t b = 0; b < 5; ++b) (*init)[5 * (2 * c + static_cast<size_t>(offset)) + b] = old[5 * c + b];
    };

    // Site numbers start at 1 and entry 0 carries the count, so the pairs are (1,2), (3,4) and so
    // on.
    for (int32_t i = 1; i + 1 <= n_sites; i += 2) {
        const int32_t lo = sites[static_cast<size_t>(i)].net;
        const int32_t hi = sites[static_cast<size_t>(i + 1)].net;
        // Equal numbers mean either an empty block, both being 0, or one element that already
        // covers both halves.
        if (lo == hi) continue;
        if (hi == 0) {
            fix_RAM_init(lo, 0);
        } else if (lo == 0) {
            fix_RAM_init(hi, 1);
            move_upper_pins(hi);
            Shift_RAM_data(hi, 20);
            Shift_RAM_cfg(hi, 1);
        } else {
            // fix_RAM_init and Shift_RAM_cfg must not run on this path: Merge_RAM reads the upper
            // element's init as a half image and its settings from a0 and b0. Pins and data do
            // have to move first, or they could collide with those of the lower element.
            move_upper_pins(hi);
            Shift_RAM_data(hi, 20);
            Console::writeln("Combine RAMs " + std::to_string(lo) + " and " + std::to_string(hi));
            Merge_RAM(lo, hi);
            // Both sites now name the surviving element, so the deleted number is not left behind
            // and a repeated run skips the pair.
            sites[static_cast<size_t>(i + 1)].net = lo;
        }
    }
}

// A shift of 1 or more moves slot 0 to slot 1, anything else moves slot 1 to slot 0. The target is
// overwritten and the source cleared: a0 = 3, a1 = 0 becomes a0 = 0, a1 = 3.
void TFPGA_place::Shift_RAM_cfg(int32_t element, int32_t shift) {
    Lib_fpga::Tram_params_AB& P = params(*nl, element);
    for (Lib_fpga::Tram_cfgs* c : {&P.frwrd_en_cfg, &P.frwrd_we_cfg, &P.write_mode, &P.input_cfg, &P.output_cfg,
                                   &P.output_reg, &P.cfg_inv}) {
        if (shift >= 1) {
            c->a1 = c->a0;
            c->a0 = 0;
            c->b1 = c->b0;
            c->b0 = 0;
        } else {
            c->a0 = c->a1;
            c->a1 = 0;
            c->b0 = c->b1;
            c->b1 = 0;
        }
    }
}

void TFPGA_place::Shift_RAM_data(int32_t element, int32_t shift) {
    Fpga_generic::TFPGA_generic& m = *nl;
    Lib_fpga::Tram_params_AB& P = params(m, element);
    Libconst::TNameTabEntry entry;
    load_ram_cell(is_fifo_element(m, element), entry);
    // The data vector's length sets the bit count. Without a vector, the width of busA.data_in_b
    // stands in for it.
    const int32_t n = P.p_data_vec ? static_cast<int32_t>(P.p_data_vec->size()) : P.busA.data_in_b.width();
    // every output the exchanges touch must exist as a group
    int32_t top = 0;
    // Bit 0 has the highest pin number of its bus, so i_0 less the input count is the highest
    // output number needed. An i_0 of 0 marks an absent bus.
    for (const Lib_fpga::Tbus& b : {P.busA.data_out_b, P.busB.data_out_b})
        if (b.i_0 != 0) top = std::max(top, b.i_0 - entry.Inp);
    if (top > Newnet::Cnt_out(m.Net->netline(element))) Newnet::Add_output(*m.Net, element, top);
    // With n = 40 and shift = 20 the swaps run from 19/39 down to 0/20, and the halves trade
    // places. The descending order matters for longer vectors: with n = 60, bits 0..19 land on
    // 20..39, whereas ascending swaps would carry them on to 40..59. Nothing happens when n <=
    // shift.
    for (int32_t k = n - shift - 1; k >= 0; --k) Exchange_RAM_bits(element, entry.Inp, k, k + shift);
}

// Swaps bits i and j on the data, write enable and output buses and in the data vector together,
// so that the vector keeps matching the pins.
void TFPGA_place::Exchange_RAM_bits(int32_t element, int32_t inp_cnt, int32_t i, int32_t j) {
    if (i == j) return;
    Fpga_generic::TFPGA_generic& m = *nl;
    Caeconst::Tnetmain& net = *m.Net;
    Lib_fpga::Tram_params_AB& P = params(m, element);
    // A bus takes part only if both bits lie within its width, which leaves narrower buses
    // untouched.
    auto inside = [&](const Lib_fpga::Tbus& b) { return b.i_0 != 0 && i < b.width() && j < b.width(); };
    for (const Lib_fpga::Tbus& b : {P.busA.data_in_b, P.busB.data_in_b, P.busA.we_b, P.busB.we_b})
        if (inside(b)) Reduce::Exchange_Pins(net, element, b.i_0 - i, b.i_0 - j);
    // Outputs have their own numbering from 1, hence the input count is taken off. With i_0 = 100
    // and 60 inputs, bits 0 and 20 are outputs 40 and 20.
    for (const Lib_fpga::Tbus& b : {P.busA.data_out_b, P.busB.data_out_b})
        if (inside(b)) Reduce::Exchange_Outputs(net, element, b.i_0 - inp_cnt - i, b.i_0 - inp_cnt - j);
    if (P.p_data_vec) {
        auto& v = *P.p_data_vec;
        if (static_cast<size_t>(std::max(i, j)) < v.size())
            std::swap(v[static_cast<size_t>(i)], v[static_cast<size_t>(j)]);
    }
}

// Folds ram_j into ram_i. The netline of ram_j is deleted only at the end, after its inputs,
// sinks, references and parameters have been taken over.
void TFPGA_place::Merge_RAM(int32_t ram_i, int32_t ram_j) {
    Fpga_generic::TFPGA_generic& m = *nl;
    Caeconst::Tnetmain& net = *m.Net;
    {
        const int32_t n = Newnet::netline_of(net, ram_i)[0];
        for (int32_t p = 1; p <= n; ++p) {
            Tnetline& A = Newnet::netline_of(net, ram_i);
            Tnetline& B = Newnet::netline_of(net, ram_j);
            const int32_t a = A.at(static_cast<size_t>(p));
            const int32_t b = p <= B[0] ? B.at(static_cast<size_t>(p)) : 0;
            if (b == 0) continue;
            // A pin can be shared only if one side is open or both carry the same reference. Two
            // different references on one pin cannot be kept, so this is fatal.
            if (a != 0 && a != b) {
                Console::writeln();
                Console::writeln("FATAL ERROR: Unable to merge RAMs " + std::to_string(ram_i) + " and " +
                                 std::to_string(ram_j));
                Caeconst::halt_procedure(3);
            }
            // The pin of ram_i already has this reference, so the duplicate held by ram_j is
            // removed instead of moved.
            if (a == b) {
                Reduce::Delete_input_ref(net, B, p);
                B.at(static_cast<size_t>(p)) = 0;
            } else {
                Reduce::Move_Pinref(net, B, p, A, p);
            }
        }
    }

    // Output groups: i's sinks, then j's sinks of the same output.
    const int32_t groups_j = Newnet::Cnt_out(net.netline(ram_j));
    // The loop below runs over the groups of ram_i, so it needs at least as many as ram_j or the
    // extra sinks would be lost.
    if (groups_j > Newnet::Cnt_out(net.netline(ram_i))) Newnet::Add_output(net, ram_i, groups_j);
    {
        const Tnetline& A = Newnet::netline_of(net, ram_i);
        const Tnetline& B = Newnet::netline_of(net, ram_j);
        // The new line is built apart because A and B are still being read. It replaces the old
        // one in a single step.
        auto merged = std::make_shared<Tnetline>(A.begin(), A.begin() + A[0] + 1);
        const int32_t groups = Newnet::Cnt_out(&A);
        for (int32_t g = 1; g <= groups; ++g) {
            int32_t cnt = 0;
            const int32_t end_a = Newnet::Search_end_output(A, g, cnt);
            const int32_t head = Newnet::Search_output(A, g);
            merged->insert(merged->end(), A.begin() + head, A.begin() + end_a);
            if (g <= groups_j) {
                int32_t cnt_b = 0;
                const int32_t end_b = Newnet::Search_end_output(B, g, cnt_b);
                // Only the last cnt_b entries before the group's end, its sinks, are taken from
                // ram_j.
                merged->insert(merged->end(), B.begin() + (end_b - cnt_b), B.begin() + end_b);
            }
            // The last group closes with -4, the others with -2.
            merged->push_back(g == groups ? -4 : -2);
        }
        Newnet::Replace_Net(net, ram_i, merged);
    }

    // Every reference to an output of j now names that output of i.
    const auto jj = static_cast<uint32_t>(ram_j);
    for (int32_t L = 1; L <= Newnet::state.endnetindex; ++L) {
        Tnetline* S = net.netline(L);
        if (S == nullptr || S->empty() || L == ram_j) continue;
        const int32_t n = std::min<int32_t>((*S)[0], static_cast<int32_t>(S->size()) - 1);
        for (int32_t p = 1; p <= n; ++p) {
            int32_t& r = (*S)[static_cast<size_t>(p)];
            if (Newnet::is_open_or_const(r) || static_cast<uint32_t>(line(r)) != jj) continue;
            // Bits 9 to 30 hold the element number and the low 9 bits the pin, so only the number
            // is replaced. With ram_j = 7 and ram_i = 5, pin 3 changes from 3587 to 2563.
            r = static_cast<int32_t>((static_cast<uint32_t>(r) & ~(0x7FFFFFFFu & ~511u)) |
                                     (static_cast<uint32_t>(ram_i) << 9));
        }
    }

    // Parameters
    Lib_fpga::Tram_params_AB& Pi = params(m, ram_i);
    const Lib_fpga::Tram_params_AB Pj = params(m, ram_j);
    for (auto [pi, pj] : {std::pair{&Pi.A, &Pj.A}, std::pair{&Pi.B, &Pj.B}}) {
        pi->data_in_width += pj->data_in_width;
        pi->data_out_width += pj->data_out_width;
        pi->we_width += pj->we_width;
    }
    Pi.data_width += Pj.data_width;
    // Adding entry by entry keeps both halves' values only where one of the two is 0. The earlier
    // shift of the upper half by 20 bits is what separates them.
    if (Pi.p_data_vec && Pj.p_data_vec)
        for (size_t k = 0; k < Pi.p_data_vec->size() && k < Pj.p_data_vec->size(); ++k)
            (*Pi.p_data_vec)[k] += (*Pj.p_data_vec)[k];
    for (auto [ci, cj] : {std::pair{&Pi.frwrd_en_cfg, &Pj.frwrd_en_cfg}, std::pair{&Pi.frwrd_we_cfg, &Pj.frwrd_we_cfg},
                          std::pair{&Pi.write_mode, &Pj.write_mode}, std::pair{&Pi.input_cfg, &Pj.input_cfg},
                          std::pair{&Pi.output_cfg, &Pj.output_cfg}, std::pair{&Pi.output_reg, &Pj.output_reg},
                          std::pair{&Pi.cfg_inv, &Pj.cfg_inv}}) {
        // The upper element's settings are still in its slot 0 here and become slot 1 of the
        // block.
        ci->a1 = cj->a0;
        ci->b1 = cj->b0;
    }
    Pi.ecc_enable |= Pj.ecc_enable;

    const bool init_i = Pi.p_init_arr && !Pi.p_init_arr->empty();
    const bool init_j = Pj.p_init_arr && !Pj.p_init_arr->empty();
    if (init_i || init_j) {
        // A half without init data counts as zeros, so the other half still lands on its own
        // words. For c = 2, lower bytes 10..14 go to 20..24 and upper bytes 10..14 to 25..29.
        const Lib_fpga::Tbyte_arr lo = init_i ? *Pi.p_init_arr : Lib_fpga::Tbyte_arr(half_init_bytes, 0);
        const Lib_fpga::Tbyte_arr hi = init_j ? *Pj.p_init_arr : Lib_fpga::Tbyte_arr(half_init_bytes, 0);
        Lib_fpga::Tbyte_arr both(block_init_bytes, 0);
        for (size_t c = 0; c < 512; ++c)
            for (size_t b = 0; b < 5; ++b) {
                if (5 * c + b < lo.size()) both[5 * (2 * c) + b] = lo[5 * c + b];
                if (5 * c + b < hi.size()) both[5 * (2 * c + 1) + b] = hi[5 * c + b];
            }
        Pi.p_init_arr = std::move(both);
    }

    Newnet::Del_net_line(net, ram_j);
    Fpga_utils::Tarr& rams = m.rams;
    for (int32_t k = 1; k <= rams[0]; ++k) {
        if (rams[static_cast<size_t>(k)] != ram_j) continue;
        // The list is 1-based with its count in entry 0. Closing the gap keeps the order of the
        // remaining RAMs.
        for (int32_t q = k; q < rams[0]; ++q) rams[static_cast<size_t>(q)] = rams[static_cast<size_t>(q + 1)];
        rams[static_cast<size_t>(rams[0])] = 0;
        --rams[0];
        break;
    }
    m.Calc_FO_FI_net(ram_i);
}

}  // namespace Fpga_place
