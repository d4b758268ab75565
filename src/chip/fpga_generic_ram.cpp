// Connection elements of the hard blocks: every used block pin reaches the
// fabric through a KPE at a fixed site next to the block, joined to the pin by
// a dedicated wire (output pin 9 on layer 1, 10 on layer 2). Also the table of
// block RAM sites.
#include <string>
#include <utility>
#include <vector>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga_device.h"
#include "netlist/netline_edit.h"
#include "netlist/newnet.h"

namespace Fpga_generic {

namespace {

using Caeconst::Tnetline;
using Fpga_utils::line;

constexpr uint32_t bit31 = 0x80000000u;

using Newnet::netline_of;

void check_layer(int32_t o_12) {
    if (o_12 != 1 && o_12 != 2)
        Caeconst::halt_internal("FATAL internal ERROR: layer " + std::to_string(o_12) + " not found");
}

int32_t& layer_at(T2arr_2lint& grid, Tpos p, int32_t o_12) { return grid(p.x, p.y)[static_cast<size_t>(o_12 - 1)]; }

// Writes w as the second word of every output group (each group of an element
// carries its type word).
void set_type_word(Caeconst::Tnetmain& net, int32_t e, int32_t w) {
    Tnetline& S = netline_of(net, e);
    size_t i = static_cast<size_t>(S[0]) + 1;  // header of group 1
    while (i + 1 < S.size()) {
        S[i + 1] = w;
        i += 2;
        while (i < S.size() && S[i] != -2 && S[i] != -4) ++i;
        if (i >= S.size() || S[i] == -4) break;
        ++i;
    }
}


std::vector<Lib_fpga::Tpin>& pins_of(Lib_fpga::TPpin_array p) {
    if (p == nullptr) Caeconst::halt_internal("FATAL internal ERROR: pin array not found");
    return *p;
}

// Insert_KPE_RAMI's work on one connection site, with the clearing of a site
// that an IO connection element holds.
class InputSite {
public:
    InputSite(TFPGA_generic& m, int32_t netindex, int32_t o_12, Tpos fix_pos)
        : m_(m), net_(*m.Net), netindex_(netindex), o_12_(o_12), fix_pos_(fix_pos) {}

    // Returns the element to reuse at the wanted layer, 0 when one is to be made.
    int32_t prepare() {
        nets_ = m_.KPEpos(fix_pos_.x, fix_pos_.y);
        const int32_t occ = nets_[static_cast<size_t>(o_12_ - 1)];
        if (occ == 0) return 0;
        const auto t = static_cast<uint32_t>(m_.KPE_type_val(occ));
        if (seq_kind(t, o_12_) == static_cast<uint32_t>(o_12_ == 1 ? 31 : 32)) return occ;
        RAM_IO_congestion();
        nets_ = m_.KPEpos(fix_pos_.x, fix_pos_.y);
        return 0;
    }

private:
    Lib_fpga::Tpin& pin(int32_t idx) { return pins_of(m_.Pin_array).at(static_cast<size_t>(idx)); }
    Lib_fpga::TKPE_Elem& rec(int32_t e) { return m_.KPE_array.at(static_cast<size_t>(e)); }

    void KPE_IO_pos(int32_t pinarr_idx, Tpos& pos1, Tpos& pos2) {
        const int32_t d = pin(pinarr_idx).pin_die_no;
        const auto& pads = state.pad_pos_arr;
        if (d < 1 || static_cast<size_t>(d) >= pads.size())
            Caeconst::halt_internal("FATAL internal ERROR: pad " + std::to_string(d) + " not found");
        const Tpad_pos_rec& pad = pads[static_cast<size_t>(d)];
        pos1 = pad.pad_pos;
        pos2 = pos1;
        if (pad.side == 1 || pad.side == 3)
            pos2.y += 1;
        else
            pos2.x += 1;
    }

    int32_t out_I(int32_t netindex, int32_t outpin) {
        const Tpos q = rec(netindex).place_pos;
        const int32_t half = outpin == 9 ? 1 : outpin == 10 ? 2 : 0;
        if (half == 0) return 0;
        if (q == KPE_pos1_) return half;
        if (q == KPE_pos2_) return half + 2;
        return 0;
    }

    // Moves the pin's data and enable sources that come from netindex to outpin.
    void Set_out_from(int32_t netindex, int32_t outpin, int32_t pinarr_idx) {
        Lib_fpga::Tpin& p = pin(pinarr_idx);
        auto update = [&](int32_t& netref, int32_t& from) {
            if (netref == 0 || line(netref) != netindex) return;
            netref = netindex * 512 + outpin;
            const int32_t c = from;
            from = out_I(netindex, outpin);
            if (p.IO_SEL_net > 0 && c >= 1 && c <= 4 && from >= 1 && from <= 4 && c != from) {
                Tnetline& R = netline_of(net_, p.IO_SEL_net);
                Reduce::Move_Pinref(net_, R, c + 4, R, from + 4);
            }
        };
        update(p.netref_outsig, p.data_OUT_from);
        update(p.netref_en, p.en_OUT_from);
    }

    // The element's logic, loads and dedicated-wire flag go from layer from to layer to.
    void change_layer(int32_t e, int32_t from, int32_t to) {
        m_.Swap_KPE_inputs(e);
        int32_t t = m_.KPE_type_val(e);
        TFPGA_generic::Swap_KPE_type(t);
        set_type_word(net_, e, t);
        if (Newnet::Cnt_out(net_.netline(e)) < 8 + to) Newnet::Add_output(net_, e, 8 + to);
        Reduce::Move_Output(net_, e, 8 + from, e, 8 + to);
        uint64_t& route = rec(e).route;
        route = (route & ~(uint64_t{1} << (17 + from))) | (uint64_t{1} << (17 + to));
    }

    bool free_at(Tpos p, int32_t o_12) {
        return m_.KPEpos.contains(p.x, p.y) && layer_at(m_.KPEpos, p, o_12) == 0;
    }

    // Moves the IO connection element on the wanted layer to a free place
    // that serves the same pad; stops the run when the occupant is no such element.
    bool RAM_IO_congestion() {
        const int32_t occ = nets_[static_cast<size_t>(o_12_ - 1)];
        const Tnetline* S = net_.netline(occ);
        const bool io_element = S != nullptr && Newnet::Cnt_out(S) >= 8 + o_12_ &&
                                m_.check_OBF(occ, o_12_, refline_, pinarr_idx_);
        if (!io_element) {
            Console::writeln();
            Console::writeln("FATAL ERROR: RAM " + std::to_string(netindex_) + " input congestion at " +
                             Strings_::pos_string(fix_pos_.x, fix_pos_.y));
            Caeconst::halt_procedure(3);
        }
        KPE_IO_pos(pinarr_idx_, KPE_pos1_, KPE_pos2_);
        const int32_t other = 3 - o_12_;
        if (nets_[static_cast<size_t>(other - 1)] == 0) {
            change_layer(occ, o_12_, other);
            layer_at(m_.KPEpos, fix_pos_, o_12_) = 0;
            layer_at(m_.KPEpos, fix_pos_, other) = occ;
            Set_out_from(occ, 8 + other, pinarr_idx_);
            return false;
        }

        alt_pos_ = fix_pos_ == KPE_pos1_ ? KPE_pos2_ : KPE_pos1_;
        const int32_t target = free_at(alt_pos_, o_12_) ? o_12_ : free_at(alt_pos_, other) ? other : 0;
        if (target != 0) {
            if (target != o_12_) change_layer(occ, o_12_, target);
            layer_at(m_.KPEpos, fix_pos_, o_12_) = 0;
            layer_at(m_.KPEpos, alt_pos_, target) = occ;
            rec(occ).place_pos = alt_pos_;
            Set_out_from(occ, 8 + target, pinarr_idx_);
        }

        // Enable on pin 9 and data on pin 10 of the first site: the two
        // elements change layers, so that data leaves on pin 9.
        Lib_fpga::Tpin& p = pin(pinarr_idx_);
        if (p.en_OUT_from == 1 && p.data_OUT_from == 2) {
            const int32_t D = line(p.netref_outsig);
            const int32_t E = line(p.netref_en);
            change_layer(D, 2, 1);
            change_layer(E, 1, 2);
            std::swap(layer_at(m_.KPEpos, KPE_pos1_, 1), layer_at(m_.KPEpos, KPE_pos1_, 2));
            if (p.IO_SEL_net > 0)
                Reduce::Exchange_Pins(net_, p.IO_SEL_net, 5, 6);
            else
                Reduce::Exchange_Pins(net_, line(p.netref_buf), 1, 2);
            p.netref_outsig = D * 512 + 9;
            p.netref_en = E * 512 + 10;
            p.data_OUT_from = 1;
            p.en_OUT_from = 2;
        }
        return false;
    }

    TFPGA_generic& m_;
    Caeconst::Tnetmain& net_;
    int32_t netindex_;
    int32_t o_12_;
    Tpos fix_pos_;
    Tpos KPE_pos1_, KPE_pos2_, alt_pos_;
    T2lint nets_{};
    int32_t refline_ = 0;
    int32_t pinarr_idx_ = 0;
};

// Marks e as the fixed connection element at layer o_12 of site p.
void fix_at(TFPGA_generic& m, int32_t e, Tpos p, int32_t o_12, int route_bit) {
    Lib_fpga::TKPE_Elem& r = m.KPE_array.at(static_cast<size_t>(e));
    r.pre_pos = {static_cast<double>(p.x), static_cast<double>(p.y)};
    r.place_pos = p;
    r.place_attrib |= 3;
    r.route |= uint64_t{1} << route_bit;
    layer_at(m.KPEpos, p, o_12) = e;
}

}  // namespace

int32_t TFPGA_generic::Insert_KPE_RAMI(int32_t cur_index, int32_t netindex, int32_t input, int32_t o_12, Tpos fix_pos) {
    check_layer(o_12);
    const int32_t kpe_in = o_12 == 1 ? 5 : 1;
    const int32_t kpe_out = 8 + o_12;
    const int32_t type = static_cast<int32_t>(o_12 == 1 ? 0xC0000002u : 0xC0020000u);

    InputSite site(*this, netindex, o_12, fix_pos);
    int32_t e = site.prepare();
    const bool reused = e != 0;
    int32_t slot = 0;
    if (!reused) {
        const int32_t occ = layer_at(KPEpos, fix_pos, o_12);
        if (occ != 0) {
            Console::writeln("FATAL ERRROR: place conflict at x" + std::to_string(fix_pos.x) + "y" +
                             std::to_string(fix_pos.y) + " net(s) " + std::to_string(occ));
            Caeconst::halt_procedure(3);
        }
        e = Insert_netline(type, cur_index, Newnet::const1, 1, 19, slot, kpe_out);
        rec(e).special_comp = 0;
    } else {
        set_type_word(*Net, e, static_cast<int32_t>(static_cast<uint32_t>(KPE_type_val(e)) | static_cast<uint32_t>(type)));
    }
    fix_at(*this, e, fix_pos, o_12, 17 + o_12);

    // The fabric driver now feeds the element; the inversion, if any, is done
    // there, so the block input itself is not inverted again.
    {
        Tnetline& B = netline_of(*Net, netindex);
        Tnetline& K = netline_of(*Net, e);
        const int32_t old = B.at(static_cast<size_t>(input));
        Reduce::Delete_input_ref(*Net, K, kpe_in);
        K.at(static_cast<size_t>(kpe_in)) = old;
        Reduce::Change_Pinref(*Net, B, input, K, kpe_in);
    }
    const int32_t load = netindex * 512 + input;
    if (!reused)
        netline_of(*Net, e).at(static_cast<size_t>(slot)) = load;
    else
        Newnet::Insert_output(*Net, e, load, kpe_out);
    netline_of(*Net, netindex).at(static_cast<size_t>(input)) = e * 512 + kpe_out;

    Calc_FO_FI_net(e);
    Calc_FO_FI_net(netindex);
    return e;
}

int32_t TFPGA_generic::Insert_KPE_RAMO(int32_t cur_index, int32_t netindex, int32_t output, int32_t o_12, Tpos fix_pos) {
    check_layer(o_12);
    const int32_t kpe_in = 17 + o_12;
    const int32_t route_bit = 15 + o_12;

    // The fabric loads of the output: every load but the GLBOUT element.
    auto fabric_loads = [&](std::vector<int32_t>& loads, std::vector<std::pair<size_t, int32_t>>& glb) {
        const Tnetline& S = netline_of(*Net, netindex);
        const size_t first = static_cast<size_t>(Newnet::Search_output(S, output)) + 2;
        loads.clear();
        glb.clear();
        for (size_t i = first; i < S.size() && S[i] != -2 && S[i] != -4; ++i) {
            if (glbout != 0 && line(S[i]) == glbout)
                glb.emplace_back(i - first, S[i]);
            else
                loads.push_back(S[i]);
        }
    };
    std::vector<int32_t> loads;
    std::vector<std::pair<size_t, int32_t>> glb;  // (place in the list, entry)
    const bool has_netline = Net->netline(netindex) != nullptr;
    if (has_netline) {
        fabric_loads(loads, glb);
        if (loads.empty()) return 0;  // only the GLBOUT element: nothing to connect
    }

    int32_t e = layer_at(KPEpos, fix_pos, o_12);
    const bool reused = e != 0;
    if (reused) {
        const auto t = static_cast<uint32_t>(KPE_type_val(e));
        if (seq_kind(t, o_12) == 0) set_type_word(*Net, e, static_cast<int32_t>(t | (o_12 == 1 ? 0x7C0u : 0x8000000u)));
        rec(e).route |= uint64_t{1} << route_bit;
    }
    if (!has_netline) return 0;

    const auto cnt = static_cast<int32_t>(loads.size());
    int32_t slot = 0;
    if (!reused) {
        const int32_t type = static_cast<int32_t>(o_12 == 1 ? 0xC00007C0u : 0xC8000000u);
        e = Insert_netline(type, cur_index, Newnet::const0, cnt, 19, slot, o_12);
        rec(e).special_comp = 0;
        Calc_FO_FI_net(e);
        ++(o_12 == 1 ? KPE_out1_cnt : KPE_out2_cnt);
        ++KPE_cnt;
        fabric_loads(loads, glb);  // a new line may have moved the port signals
    } else {
        if (Newnet::Cnt_out(Net->netline(e)) < o_12) Newnet::Add_output(*Net, e, o_12);
        slot = Newnet::Search_output(netline_of(*Net, e), o_12) + 2;
        for (int32_t k = 0; k < cnt; ++k) Reduce::l_expand_insert(*Net, e, 0, slot);
    }

    // The loads move to the element, each keeping its own inversion.
    {
        Tnetline& K = netline_of(*Net, e);
        for (int32_t k = 0; k < cnt; ++k) {
            const int32_t ref = loads[static_cast<size_t>(k)];
            K.at(static_cast<size_t>(slot + k)) = ref;
            Tnetline& L = netline_of(*Net, line(ref));
            int32_t& in = L.at(static_cast<size_t>(Fpga_utils::Pin(ref & 0x1FF)));
            in = static_cast<int32_t>((static_cast<uint32_t>(in) & bit31) | static_cast<uint32_t>(e * 512 + o_12));
        }
        K.at(static_cast<size_t>(kpe_in)) = netindex * 512 + output;
    }

    // The block output now drives the element and, where it did, GLBOUT.
    {
        Tnetline& B = netline_of(*Net, netindex);
        const size_t first = static_cast<size_t>(Newnet::Search_output(B, output)) + 2;
        size_t end = first;
        while (end < B.size() && B[end] != -2 && B[end] != -4) ++end;
        std::vector<int32_t> list{e * 512 + kpe_in};
        // a remembered place beyond the shorter list goes to its end
        for (const auto& [at, entry] : glb) list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(at, list.size())), entry);
        B.erase(B.begin() + static_cast<std::ptrdiff_t>(first), B.begin() + static_cast<std::ptrdiff_t>(end));
        B.insert(B.begin() + static_cast<std::ptrdiff_t>(first), list.begin(), list.end());
        (*Net)[netindex].mem = 4 * static_cast<int32_t>(B.size());
    }

    Calc_FO_FI_net(netindex);
    Calc_FO_FI_net(e);
    fix_at(*this, e, fix_pos, o_12, route_bit);
    return e;
}

void TFPGA_generic::gen_ram_pos_arr64(Tram_pos_arr& arr) const {
    const int32_t h = Lib_fpga::RUZI1Z[0].ysize;
    auto gap = [this](Tpos p) {
        if (!KPEpos.contains(p.x, p.y)) return false;
        const T2lint& v = KPEpos(p.x, p.y);
        return v[0] >= no_site || v[1] >= no_site;
    };
    arr.assign(1, Tram_pos_rec{});
    Tpos_db route_pos{32.5, 4.5};
    Tpos place_pos{33, 1};
    Tpos cfg_pos{0, 0};
    while (xsize >= route_pos.x) {
        int32_t bottom = 1, top = h;
        while (ysize >= route_pos.y) {
            if (gap(place_pos)) {
                route_pos.y += 4;
                place_pos.y += 4;
                bottom += h + 4;
                top += h + 4;
            }
            const auto i = static_cast<int32_t>(arr.size());
            arr.push_back({i, route_pos, place_pos, cfg_pos, true, 0, 0});
            arr[0].RAM_no = i;
            if (i % 2 == 0 && arr[static_cast<size_t>(i - 1)].place_pos.y + 16 > top) {
                arr[static_cast<size_t>(i - 1)].edge = top;
                arr[static_cast<size_t>(i)].edge = top;
            }
            if (arr[static_cast<size_t>(i)].place_pos.y == bottom) arr[static_cast<size_t>(i)].edge = bottom;
            route_pos.y += 8;
            if (i % 2 == 0) {
                place_pos.y += 16;
                cfg_pos.y += 1;
            }
        }
        if (gap({place_pos.x + 32, 1})) {
            route_pos.x += 36;
            place_pos.x += 36;
        }
        route_pos.x += 32;
        route_pos.y = 4.5;
        place_pos.x += 32;
        place_pos.y = 1;
        cfg_pos.x += 1;
        cfg_pos.y = 0;
    }
}

}  // namespace Fpga_generic
