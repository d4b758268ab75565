/*
 * Builds two tables in the shared state and answers lookups between them: the pads of one die in
 * ring order, and the package pins with the die pads bonded to them. gen_IOsize has to run first,
 * because Gen_package_pin_pos_arr resolves bank names through the die table, and the configuration
 * bank option must not change between the two calls. In both tables element 0 carries the count,
 * so real entries start at 1 and 0 can mean none. The TFPGA_generic methods work on netlist words
 * instead, counting buffer pins and tracing the connections of output buffers.
 */
#include "chip/fpga_generic_package.h"

#include <algorithm>
#include <string>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/strings_.h"
#include "netlist/_lib_fpga_device.h"
#include "netlist/caeconst.h"
#include "netlist/newnet.h"

namespace Fpga_generic {

namespace {

constexpr int32_t east = 1, north = 2, west = 3, south = 4;

// Functions such as Search_pinno_pad and Search_pck_pin end in this call without a return value,
// so it must never come back.
[[noreturn]] void stop4(const std::string& line) {
    Console::writeln();
    Console::writeln(line);
    Caeconst::halt_procedure(4);
}

// The coordinate of a side that is the same for all its pads.
void fix_side(int32_t side, int32_t xsize, int32_t ysize, int32_t& x, int32_t& y) {
    switch (side) {
        case east: x = xsize; break;
        case north: y = ysize; break;
        case west: x = 1; break;
        default: y = 1; break;
    }
}

// Reverses in place the run of records that lie on the side.
void reverse_side(Tpad_pos_arr& a, int32_t side) {
    auto first = std::find_if(a.begin() + 1, a.end(), [side](const Tpad_pos_rec& r) { return r.side == side; });
    if (first == a.end()) return;
    // The backward search stops short of element 0, and base() turns its hit into the position
    // just past the last match, which is the end std::reverse needs.
    auto last = std::find_if(a.rbegin(), a.rend() - 1, [side](const Tpad_pos_rec& r) { return r.side == side; });
    std::reverse(first, last.base());
}

// Skips element 0, which holds the count, and also copes with an empty list. The pointer leads
// into the pin table and is lost when that table is rebuilt.
const Tpad_die* pad_on_die(const Tpackage_pad_pos_rec& pin, Tpos die) {
    for (size_t i = 1; i < pin.pin_die_list.size(); ++i) {
        const Tpad_die& d = pin.pin_die_list[i];
        if (d.die_x == die.x && d.die_y == die.y) return &d;
    }
    return nullptr;
}

// Index of the first package pin of that name; 0 when none.
int32_t find_package_pin(std::string_view name) {
    const auto& t = state.package_pad_pos_arr;
    for (size_t i = 1; i < t.size(); ++i)
        if (t[i].pin_pck_name == name) return static_cast<int32_t>(i);
    return 0;
}

}  // namespace

// Only south has a third bank; elsewhere its size is 0. East bank 1 starts at 25 with size 36, so
// it has 18 pads at y = 25, 27, ... 59.
const Tgpio_pos_arr gpio_pos_arr = {{
    {},
    {{{}, {25, 36}, {69, 36}, {0, 0}}},
    {{{}, {57, 36}, {101, 36}, {0, 0}}},
    {{{}, {25, 36}, {69, 36}, {0, 0}}},
    {{{}, {57, 36}, {101, 36}, {5, 36}}},
}};

std::string side_str(int32_t d) {
    switch (d) {
        case east: return "E";
        case north: return "N";
        case west: return "W";
        case south:
        case 5: return "S";
        default: return "invalid";
    }
}

int32_t gen_IOsize(int32_t xsize, int32_t ysize) {
    const bool cfg = options._use_CFG_gpios;
    const int32_t n = cfg ? 162 : 144;
    Tpad_pos_arr& a = state.pad_pos_arr;
    a.assign(static_cast<size_t>(n) + 1, Tpad_pos_rec{});
    a[0].pad_no = n;

    int32_t side = south;
    // The bank is advanced before the first pad is written, so 2 starts the walk in south bank 3
    // and 0 starts it in south bank 1. With the configuration bank south has 54 pads and the other
    // sides 36 each, which gives 162; without it four times 36 gives 144.
    int32_t bank = cfg ? 2 : 0;
    int32_t k = 0;
    bool first = true;
    int32_t x = 0, y = 0;
    for (int32_t j = 1; j <= n; ++j) {
        fix_side(side, xsize, ysize, x, y);
        if (side == east || side == west)
            y += 2;
        else
            x += 2;
        const bool new_bank = k == 0 || (bank > 0 && k >= gpio_pos_arr[static_cast<size_t>(side)][static_cast<size_t>(bank)].size);
        if (new_bank) {
            bank = bank == 3 ? 1 : bank + 1;  // 4 wraps to 1
            // Reaching bank 3 means the side is finished, except on the very first pad, where bank
            // 3 is the configuration bank itself. That one then wraps to bank 1 on the same side.
            if (!first && bank > 2) {
                // walk order south, east, north, west
                side = side == south ? east : side == east ? north : side == north ? west : south;
                fix_side(side, xsize, ysize, x, y);
                bank = 1;
            }
            const int32_t start = gpio_pos_arr[static_cast<size_t>(side)][static_cast<size_t>(bank)].start;
            if (side == east || side == west)
                y = start;
            else
                x = start;
            k = 0;
            first = false;
        }
        k += 2;
        Tpad_pos_rec& r = a[static_cast<size_t>(j)];
        r.pad_no = j;
        r.pad_pos = {x, y};
        r.side = side;
        r.bank = bank;
        // k grows by 2 per pad, so two neighbours share a pair number: k = 2 and 4 give A[0] and
        // B[0], k = 6 and 8 give A[1] and B[1], and k = 36 gives B[8].
        r.gpio_name = "GPIO_" + side_str(side) + std::to_string(bank) + "_" + (k % 4 == 2 ? "A" : "B") + "[" +
                      std::to_string((k - 1) / 4) + "]";
    }
    // north and west run the other way round, so the ring goes counter-clockwise
    reverse_side(a, north);
    // The records move with their pad_no, so on these two sides the index differs from pad_no and
    // B comes before A. The lookups return the index, and LVDS_Bpin depends on this order.
    reverse_side(a, west);

    const int32_t pins = Lib_fpga::RUZI1Z[static_cast<size_t>(std::clamp(options._device_A, 0, Lib_fpga::max_device))].gpio_pins;
    // The 18 pads taken off are those of south bank 3.
    return cfg ? pins : pins - 18;
}

// The result is the position in the ring table, not the record's pad_no. An unknown name ends the
// program, so callers need not test for 0.
int32_t Search_pinno_pad(std::string_view pin_name) {
    const auto& a = state.pad_pos_arr;
    for (size_t i = 1; i < a.size(); ++i)
        if (a[i].gpio_name == pin_name) return static_cast<int32_t>(i);
    stop4("FATAL ERROR: GPIO-Pin " + std::string(pin_name) + " not found!");
}

void Gen_package_pin_pos_arr(int32_t device) {
    if (!Lib_fpga::in_RUZI1Z_devices(device))
        stop4("FATAL ERROR: Device Type RUZI1Z" + std::to_string(device) + " not supported!");
    const Lib_fpga::Tvireon_pins& dev = Lib_fpga::RUZI1Z[static_cast<size_t>(device)];
    Tpackage_pad_pos_arr& t = state.package_pad_pos_arr;
    // The extra 100 entries are working room for pins that are dropped again below; the final
    // resize cuts the table to the real count.
    t.assign(static_cast<size_t>(dev.gpio_pins) + 100, Tpackage_pad_pos_rec{});
    static constexpr const char* side_letter[] = {"", "E", "N", "W", "S"};

    int32_t n = 1;
    for (int32_t s = 1; s <= 4; ++s) {
        for (int32_t r = 1; r <= 10 && !dev.pins[static_cast<size_t>(s)][static_cast<size_t>(r)].empty(); ++r) {
            // The added comma closes the last token, so the loop needs no special case for it.
            const std::string row = dev.pins[static_cast<size_t>(s)][static_cast<size_t>(r)] + ",";
            // Each token of a row starts again at this pin. Several tokens therefore bond banks of
            // different dies to the same 18 package pins, and each adds one entry to pin_die_list.
            const int32_t row_first = n;
            size_t from = 0;
            for (size_t comma = row.find(','); comma != std::string::npos; from = comma + 1, comma = row.find(',', from)) {
                const std::string token = row.substr(from, comma - from);
                if (token.size() < 5) continue;
                const std::string bank_name = token.substr(3, 5);
                // Without the option the die table has no S3 pads, and the search below would stop
                // the program. A row with nothing else uses up no pin numbers.
                if (bank_name == "S3" && !options._use_CFG_gpios) continue;
                // A digit for the column and a letter for the row: 2 and B give die (2, 2).
                const Lib_fpga::Tpos die{token[0] - '0', token[1] - 'A' + 1};
                int32_t m = row_first;
                for (int32_t k = 1; k <= 18; ++k, ++m) {
                    const std::string ab = k % 2 ? "A" : "B";
                    const std::string pair = std::to_string((k - 1) / 2);
                    const std::string pad_name = "GPIO_" + bank_name + "_" + ab + "[" + pair + "]";
                    const int32_t pad = Search_pinno_pad(pad_name);
                    if (static_cast<size_t>(m) >= t.size()) t.resize(static_cast<size_t>(m) + 1);
                    Tpackage_pad_pos_rec& p = t[static_cast<size_t>(m)];
                    p.pin_pck = m;
                    p.side = s;
                    p.bank = bank_name.size() > 1 ? bank_name[1] - '0' : 0;
                    // Device 0 keeps the die's own pad names. Otherwise side 3, row 1 and k = 1
                    // give IO_WA_A0, and k = 18 gives IO_WA_B8.
                    p.pin_pck_name = device == 0 ? pad_name
                                                 : "IO_" + std::string(side_letter[s]) + static_cast<char>(64 + r) + "_" + ab + pair;
                    if (p.pin_die_list.empty()) p.pin_die_list.assign(1, Tpad_die{});
                    p.pin_die_list.push_back({die.x, die.y, pad});
                    p.pin_die_list[0].pin_die += 1;
                }
                n = std::max(n, m);
            }
        }
    }
    int32_t count = n - 1;
    if (count > dev.gpio_pins) {
        // The index moves on only when nothing was erased, since the next pin slides into the
        // freed place. Later pins shift down, while their pin_pck keeps the number given above.
        for (int32_t i = 1; i <= count;) {
            if (dev.pins_not_exist.find(t[static_cast<size_t>(i)].pin_pck_name) != std::string::npos) {
                t.erase(t.begin() + i);
                --count;
            } else {
                ++i;
            }
        }
    }
    t.resize(static_cast<size_t>(count) + 1);
    t[0] = Tpackage_pad_pos_rec{};
    t[0].pin_pck = count;
}

// An unknown name is reported without stopping, so the caller has to test for -1.
// Search_pck_die_pad, in contrast, ends the program in that case.
void Search_pinno_package(std::string_view pck_pin_name, Tpos die_xy, int32_t& pin_die_no, int32_t& pin_pck_no) {
    pin_die_no = 0;
    pin_pck_no = 0;
    const int32_t i = find_package_pin(pck_pin_name);
    if (i == 0) {
        pin_die_no = -1;
        std::string line = "FATAL ERROR: IO Pin " + std::string(pck_pin_name) + " not found!";
        // IO_WA_ is the name prefix of the first west row, for which a missing configuration bank
        // is the likely cause.
        if (Strings_::upper(pck_pin_name).find("IO_WA_") != std::string::npos && !options._use_CFG_gpios)
            line += " Config bank not configured for user IO: Use +uCIO parameter.";
        Console::writeln(line);
        return;
    }
    if (const Tpad_die* d = pad_on_die(state.package_pad_pos_arr[static_cast<size_t>(i)], die_xy)) {
        pin_die_no = d->pin_die;
        pin_pck_no = i;
    }
}

void Search_pck_die_pad(std::string_view pin_pck_name, Tpos die_xy, int32_t& pin_die_no) {
    const int32_t i = find_package_pin(pin_pck_name);
    if (i == 0) stop4("FATAL internal ERROR: package pin name " + std::string(pin_pck_name) + " not found!");
    if (const Tpad_die* d = pad_on_die(state.package_pad_pos_arr[static_cast<size_t>(i)], die_xy))
        pin_die_no = d->pin_die;
}

// Pad 0 means no pad and gives 0, but a real pad that is not bonded to the package ends the
// program.
int32_t Search_pck_pin(int32_t pin_die_no, Tpos die_xy) {
    if (pin_die_no == 0) return 0;
    const auto& t = state.package_pad_pos_arr;
    for (size_t i = 1; i < t.size(); ++i) {
        const Tpad_die* d = pad_on_die(t[i], die_xy);
        if (d && d->pin_die == pin_die_no) return static_cast<int32_t>(i);
    }
    stop4("FATAL internal ERROR: Die Pin " + std::to_string(pin_die_no) + " not found!");
}

// The tolerant opposite of Search_pck_pin: a pin out of range, or without a pad on this die, gives
// 0.
int32_t Search_die_pin(int32_t pin_pck_no, Tpos die_xy) {
    const auto& t = state.package_pad_pos_arr;
    if (pin_pck_no <= 0 || static_cast<size_t>(pin_pck_no) >= t.size()) return 0;
    const Tpad_die* d = pad_on_die(t[static_cast<size_t>(pin_pck_no)], die_xy);
    return d ? d->pin_die : 0;
}

// The argument must be an A pad, which is not checked. B follows A on east and south and precedes
// it on north and west, because gen_IOsize reversed those runs.
int32_t LVDS_Bpin(int32_t pin_die_no) {
    const auto& a = state.pad_pos_arr;
    if (pin_die_no <= 0 || static_cast<size_t>(pin_die_no) >= a.size()) return 0;
    switch (a[static_cast<size_t>(pin_die_no)].side) {
        case east:
        case south: return pin_die_no + 1;
        case north:
        case west: return pin_die_no - 1;
        default: return 0;
    }
}

Tpos get_io_pos(Tpos die_xy, Tpos pad_pos) {
    // A pad at (1, 57) on die (2, 1) lands at (165, 57).
    return {pad_pos.x + (die_xy.x - 1) * 164, pad_pos.y + (die_xy.y - 1) * 132};
}

// ---- IO buffer lines of the netlist ----

void TFPGA_generic::IO_buffer_used() {
    // The counters are added to and not cleared here, so a second call counts the same buffers
    // again.
    for (int32_t l = 1; l < Newnet::component_end(); ++l) {
        const Caeconst::Tnetline* p = Net->netline(l);
        if (!p || p->empty()) continue;
        // Element 0 is the number of inputs, so the type word's place depends on it: with 2 inputs
        // it is element 4.
        const size_t type_at = static_cast<size_t>((*p)[0]) + 2;
        if ((*p)[0] < 0 || type_at >= p->size()) continue;
        const uint32_t w = static_cast<uint32_t>((*p)[type_at]);
        if ((w & 0xC0000000u) != 0x40000000u) continue;
        // A differential buffer, marked by bit 3, takes two pins.
        if (w & 8u) {
            Pin_cnt += 2;
            LVDS_cnt += 1;
        } else {
            Pin_cnt += 1;
        }
    }
}

void TFPGA_generic::Set_data_out_from(int32_t netindex, Lib_fpga::Tpin& pin) {
    pin.data_OUT_from = 0;
    pin.en_OUT_from = 0;
    pin.mark = 1;
    const Caeconst::Tnetline* p = Net->netline(netindex);
    // driver pin of input i, 0 when the buffer has no such input
    auto driver_pin = [p](int32_t i) -> int32_t {
        if (!p || p->empty() || (*p)[0] < i) return 0;
        return static_cast<int32_t>(static_cast<uint32_t>((*p)[static_cast<size_t>(i)]) & 0x1FFu);
    };
    if (pin.pin_type & 2) {
        const int32_t d = driver_pin(1);
        // Driver outputs 9 and 10 become codes 1 and 2 for data, and 3 and 4 for the enable below,
        // so the two selections stay distinct. Another driver pin gives 0.
        pin.data_OUT_from = d == 9 ? 1 : d == 10 ? 2 : 0;
    }
    if (pin.pin_type & 4) {
        const int32_t d = driver_pin(2);
        pin.en_OUT_from = d == 9 ? 3 : d == 10 ? 4 : 0;
    }
}

// Looks only at the first sink of output 9 or 10, chosen by o_12 = 1 or 2. Even when the answer is
// false, ref_buf_line and pinarr_idx may already hold what was found.
bool TFPGA_generic::check_OBF(int32_t netindex, int32_t o_12, int32_t& ref_buf_line, int32_t& pinarr_idx) {
    ref_buf_line = 0;
    pinarr_idx = 0;
    const Caeconst::Tnetline* p = Net->netline(netindex);
    if (!p) Caeconst::halt_internal("FATAL internal ERROR: netline " + std::to_string(netindex) + " not found");
    const size_t h = static_cast<size_t>(Newnet::Search_output(*p, o_12 + 8));
    const int32_t first = h + 2 < p->size() ? (*p)[h + 2] : -2;
    if (first == -2 || first == -4) return false;  // output without a sink
    ref_buf_line = Fpga_utils::line(first);
    if (ref_buf_line < 0 || static_cast<size_t>(ref_buf_line) >= KPE_array.size()) return false;
    pinarr_idx = KPE_array[static_cast<size_t>(ref_buf_line)].pinarr_idx;
    if (pinarr_idx <= 0 || !Pin_array || static_cast<size_t>(pinarr_idx) >= Pin_array->size()) return false;
    return ((*Pin_array)[static_cast<size_t>(pinarr_idx)].pin_type & 2) != 0;
}

}  // namespace Fpga_generic
