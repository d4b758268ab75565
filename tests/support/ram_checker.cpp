/*
 * Checks what a RAM configuration step leaves in the netlist and its records against values
 * recomputed from the state before it. snapshot_rams copies the input slots and output reach of
 * the RAM and FIFO lines and has to run before the step, since the check compares that copy with
 * the lines as they stand afterwards. read_ram_facts supplies parameters and source types from two
 * text files. check_ram_blocks pairs snapshot, net line and record by line number, and check_block
 * derives the expected values. Mismatches are collected as text in one shared list, so a run goes
 * on after the first.
 */
#include "support/ram_checker.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "netlist/_lib_fpga.h"
#include "netlist/_lib_fpga_ram.h"
#include "netlist/_lib_generic.h"

namespace TestSupport {

namespace {

constexpr int32_t K0 = 16;
// K0 with the top bit set. That bit marks inversion in a slot, so flip() turns one constant into
// the other.
constexpr int32_t K1 = static_cast<int32_t>(0x80000010u);

// True only for a slot driven by a real net: 0 is an unconnected pin, and the two constants are
// ties.
bool signal(int32_t r) { return r != 0 && r != K0 && r != K1; }
bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

int32_t func_of(const char* name) {
    for (const auto& row : Lib_fpga::NameReplTab)
        if (row.Name == name) return row.func;
    // Line codes are masked to 29 bits before they are compared, so -1 matches no line.
    return -1;
}

// The cell's pin list from the library text: continuation rows joined, a
// bus NAME[a:b] one pin per bit from a to b.
RamCellPins expand(const std::string& name) {
    RamCellPins c;
    // The dummy entry makes pin numbers start at 1 and leaves 0 free to mean "no such pin".
    c.pins.push_back("");
    const auto& lib = Lib_generic::l_generic;
    int32_t r = 1;
    while (r <= lib.Name_cnt && lib.NameTab[static_cast<size_t>(r)][0].Name != name) ++r;
    int32_t groups = 0;
    // Inp counts pin groups, not bits. The loop below adds up the bits of the first Inp groups, so
    // a 40-bit bus listed as one input group adds 40 to c.inputs.
    int32_t input_groups = r <= lib.Name_cnt ? lib.NameTab[static_cast<size_t>(r)][0].Inp : 0;
    for (; r <= lib.Name_cnt; ++r) {
        const Libconst::TComp& row = lib.NameTab[static_cast<size_t>(r)][0];
        for (size_t p = 1; p < row.P.size() && !row.P[p].empty(); ++p) {
            const std::string& pin = row.P[p];
            std::vector<std::string> bits;
            const auto open = pin.find('['), colon = pin.find(':');
            if (open != std::string::npos && colon != std::string::npos) {
                // stoi stops at the colon or bracket. The range may run either way, and a equal to
                // b gives a single bit because the end test comes after the push.
                const int a = std::stoi(pin.substr(open + 1)), b = std::stoi(pin.substr(colon + 1));
                for (int k = a;; k += a > b ? -1 : 1) {
                    bits.push_back(pin.substr(0, open) + "[" + std::to_string(k) + "]");
                    if (k == b) break;
                }
            } else {
                bits.push_back(pin);
            }
            if (++groups <= input_groups) c.inputs += static_cast<int32_t>(bits.size());
            c.pins.insert(c.pins.end(), bits.begin(), bits.end());
        }
        // Bit 0x80 of Op says that the next table row continues this cell's pin list.
        if ((row.Op & 0x80) == 0) break;
    }
    return c;
}

// Plain decimal or size'[s]base digits; nothing else is a number here.
std::optional<int64_t> number(const std::string& text) {
    // A parameter that is absent arrives here as an empty string and counts as 0, whereas a text
    // that lacks digits, such as 8'h, gives nullopt.
    if (text.empty()) return 0;
    size_t i = 0;
    int base = 10;
    const auto q = text.find('\'');
    if (q != std::string::npos) {
        // The size before the quote is not used: 8'hFF starts at the h and yields 255.
        i = q + 1;
        if (i < text.size() && (text[i] == 's' || text[i] == 'S')) ++i;
        if (i >= text.size()) return std::nullopt;
        const char b = static_cast<char>(text[i] | 0x20);
        base = b == 'b' ? 2 : b == 'o' ? 8 : b == 'd' ? 10 : b == 'h' ? 16 : 0;
        if (base == 0) return std::nullopt;
        ++i;
    }
    int64_t v = 0;
    bool digits = false;
    for (; i < text.size(); ++i) {
        // The underscore has to be skipped before the case folding below, which would change it.
        if (text[i] == '_') continue;
        const char c = static_cast<char>(text[i] | 0x20);
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
        if (d >= base) return std::nullopt;
        v = v * base + d;
        // The cap keeps v * base + d far from overflow: v is at most 2^40 on entry to a round, and
        // the base is at most 16.
        if (v > (int64_t{1} << 40)) return std::nullopt;
        digits = true;
    }
    if (!digits) return std::nullopt;
    return v;
}

// Maps a port width to its code by range, so widths between the round sizes share a code: 9 gives
// 4, 36 gives 6 and 72 gives 7. A width outside 0 to 80 gives -1.
int32_t width_code(int64_t w) {
    struct Row {
        int64_t lo, hi;
        int32_t code;
    };
    static const Row table[] = {{0, 0, 0},   {1, 1, 1},     {2, 2, 2},     {3, 5, 3},
                                {6, 10, 4},  {11, 20, 5},   {21, 40, 6},   {41, 80, 7}};
    for (const Row& r : table)
        if (w >= r.lo && w <= r.hi) return r.code;
    return -1;
}

// What check_block needs to know about one RAM line. The reference members must outlive the block,
// and faults is the caller's list, which lets the const methods still append to it.
struct Block {
    int32_t L;
    const RamLineBefore& before;
    const Caeconst::Tnetline& after;
    const std::map<std::string, std::string>& params;
    std::string source;
    bool xise;
    std::vector<std::string>& faults;

    std::string param(const std::string& name) const {
        const auto it = params.find(name);
        return it == params.end() ? "" : it->second;
    }
    int64_t num(const std::string& name) const {
        const auto v = number(param(name));
        // An unreadable value is reported and then treated as 0, so the remaining checks still
        // run.
        if (!v) fault("parameter " + name + " is no number: " + param(name));
        return v.value_or(0);
    }
    void fault(const std::string& what) const { faults.push_back("RAM line " + std::to_string(L) + ": " + what); }
    // Both values share the type T, so callers cast where a record field and its expected value
    // differ in type.
    template <class T>
    void expect(const std::string& what, const T& got, const T& want) const {
        if (!(got == want)) {
            std::ostringstream s;
            s << what << " is " << got << ", expected " << want;
            fault(s.str());
        }
    }
};

// A port setting: the fabric name, or on a vendor block the vendor names
// (port letters exchanged in SDP mode) when the fabric one is absent.
std::string setting(const Block& b, bool vendor, bool sdp, const std::string& fabric,
                    const std::vector<std::string>& vendor_names, char port, std::string* found = nullptr) {
    auto put = [](std::string s, char p) {
        // The name must contain a '#', because the result of find is used as an index unchecked.
        s[s.find('#')] = p;
        return s;
    };
    std::string name = put(fabric, port);
    // found starts as the fabric name and changes only when a vendor name supplies the value. A
    // caller that reads the parameter again through it gets the same value, and a fault names the
    // parameter really used.
    if (found) *found = name;
    std::string v = b.param(name);
    if (!v.empty() || !vendor) return v;
    const char vp = sdp ? (port == 'A' ? 'B' : 'A') : port;
    for (const auto& n : vendor_names) {
        name = put(n, vp);
        v = b.param(name);
        if (!v.empty()) {
            if (found) *found = name;
            return v;
        }
    }
    return v;
}

// Rebuilds the expected record and input slots from the snapshot and parameters. The map want
// collects the pins that may change; the input loop holds the other pins to their old slots, so a
// new rewrite rule has to be entered in want before that loop.
void check_block(const Block& b, const Lib_fpga::TKPE_Elem& e) {
    const bool fifo = b.before.fifo;
    const RamCellPins& cell = ram_cell_pins(fifo);
    const auto* r = e.p_ram_params_AB.get();
    b.expect("special_comp", e.special_comp, 1);
    b.expect("area", e.area, 0);
    if (!e.p_cfg_arr || e.p_cfg_arr->size() != 28 || (*e.p_cfg_arr)[0] != 27) {
        b.fault("configuration bytes are not 28 with byte 0 = 27");
    } else {
        for (size_t k = 1; k < 28; ++k)
            if ((*e.p_cfg_arr)[k] != 0) b.fault("configuration byte " + std::to_string(k) + " is not 0");
    }
    if (r == nullptr) {
        b.fault("no parameter record");
        return;
    }
    const auto& in0 = b.before.inputs;
    const auto& in1 = b.after;
    // Pin 0, which the lookup returns for an unknown name, reads as an empty slot, so cells
    // without a given pin need no special case.
    auto before = [&](int32_t p) { return p > 0 && static_cast<size_t>(p) < in0.size() ? in0[static_cast<size_t>(p)] : 0; };
    auto after = [&](int32_t p) { return p > 0 && p <= in1[0] ? in1[static_cast<size_t>(p)] : 0; };
    auto to_comp = [&](int32_t pin) {
        // Outputs are numbered after the inputs, so the first output pin has offset 1, the index
        // it has in output_to_comp.
        const auto o = static_cast<size_t>(pin - cell.inputs);
        return pin > cell.inputs && o < b.before.output_to_comp.size() && b.before.output_to_comp[o];
    };
    auto bit = [&](const std::string& bus, char port, int k) { return cell.pin(bus + port + "[" + std::to_string(k) + "]"); };

    // buses
    for (const char port : {'A', 'B'}) {
        const auto& got = port == 'A' ? r->busA : r->busB;
        const std::string p(1, port);
        auto range = [&](const std::string& head, int hi) {
            // A bus is stored as its first and last pin number; both are 0 if the cell has no such
            // bus.
            return Lib_fpga::Tbus{cell.pin(head + "[0]"), cell.pin(head + "[" + std::to_string(hi) + "]")};
        };
        const bool ok = got.data_in_b == range("DI" + p, 39) && got.data_out_b == range("DO" + p, 39) &&
                        got.we_b == range("WE" + p, 39) && got.addr_b == range("ADDR" + p + "0", 15);
        if (!ok) b.fault(std::string("buses of port ") + port + " are not the cell's");
    }

    const bool sdp = b.param(".RAM_MODE") == "SDP";
    const bool is_40k = has(b.source, "RAMB36") || has(b.source, "40K");
    const bool vendor = has(b.source, "RAMB16BWE") || has(b.source, "RAMB18E1") || has(b.source, "RAMB36E1");
    // Bit 0 marks the smaller block and bit 1 SDP mode: a 40K block in SDP gives 2, a smaller one
    // in SDP gives 3.
    b.expect("sram_mode", r->sram_mode, (is_40k ? 0 : 1) | (sdp ? 2 : 0));

    // which inputs the step may change, and to what
    std::map<int32_t, int32_t> want;  // pin -> expected slot
    const int32_t glwea = fifo ? 0 : cell.pin("GLWEA[0]");
    const std::optional<int32_t> refA = glwea ? std::optional(before(glwea)) : std::nullopt;
    std::optional<int32_t> refB = before(cell.pin("GLWEB[0]"));
    // Taken before SDP mode overwrites refB, so offB describes port B's own global write enable.
    const bool offA = refA == K0, offB = refB == K0;
    // In SDP mode the write enables of both ports are compared with port A's global enable.
    if (sdp) refB = refA;
    auto flip = [](std::optional<int32_t> x, bool inv) {
        return x && inv ? std::optional(static_cast<int32_t>(static_cast<uint32_t>(*x) ^ 0x80000000u)) : x;
    };
    // With the inversion parameter set, a bit's write enable matches when its slot is the global
    // enable with the top bit flipped.
    const auto cmpA = flip(refA, b.num(".A_WE_INV") != 0), cmpB = flip(refB, b.num(".B_WE_INV") != 0);
    int32_t kept_count = 0;
    std::vector<int32_t> kept(40);
    Lib_fpga::Tram_params A, B;
    for (int k = 0; k < 40; ++k) {
        const bool out_used = to_comp(bit("DO", 'A', k)) || to_comp(bit("DO", 'B', k));
        // A bit position is kept or dropped for both ports together: one output that reaches a
        // component, or one connected data input on either port, is enough to keep it.
        const bool keep = out_used || before(bit("DI", 'A', k)) != 0 || before(bit("DI", 'B', k)) != 0;
        kept[static_cast<size_t>(k)] = keep ? 1 : 0;
        kept_count += keep;
        for (const char port : {'A', 'B'}) {
            const bool off = port == 'A' ? offA : offB;
            const auto cmp = port == 'A' ? cmpA : cmpB;
            Lib_fpga::Tram_params& s = port == 'A' ? A : B;
            const int32_t di = bit("DI", port, k), we = bit("WE", port, k);
            // Outside SDP mode a global write enable tied to K0 means the port never writes, so
            // its data and write enable slots are expected empty even on kept bits.
            const bool cleared = !keep || (off && !sdp);
            // Pins that the cell lacks land on key 0, which the input comparison never looks up
            // because it starts at 1.
            want[di] = cleared ? 0 : before(di);
            int32_t w = cleared ? 0 : before(we);
            // A bit enable that repeats the global one is expected as constant K1. The test sees
            // the value after clearing, so when the global slot is 0 and not inverted, a cleared
            // bit becomes K1 too.
            if (cmp && w == *cmp) w = K1;
            want[we] = w;
            s.data_in_width += want[di] != 0;
            s.we_width += w != 0;
            s.data_out_width += to_comp(bit("DO", port, k));
        }
    }
    b.expect("data_width", r->data_width, kept_count);
    if (!r->p_data_vec || *r->p_data_vec != kept) b.fault("p_data_vec does not mark the kept bits");

    // a vendor's enable inversion is part of a tied enable's value
    auto vendor_inv = [&](char port, const char* what) {
        // In SDP mode the port letters are exchanged, so fabric port A takes its vendor settings
        // from BWREN and port B from ARDEN.
        const bool va = (port == 'A') != sdp;
        const std::string fabric = std::string(".") + port + "_" + what + "_INV";
        if (!vendor || !b.param(fabric).empty()) return b.num(fabric);
        return b.num(std::string(".IS_") + what + (va ? "ARDEN" : "BWREN") + "_INVERTED");
    };
    auto tied = [&](const std::string& name, int32_t got_code) {
        const int32_t p = cell.pin(name);
        if (p == 0) {
            b.expect(name + " code", got_code, 0);
            return;
        }
        int32_t v = before(p);
        const bool inv = vendor && name.starts_with("EN") && vendor_inv(name[2], "EN") != 0;
        // A tie moves from the input slot into a code: K1 gives 19 and K0 gives 3, and an inverted
        // vendor enable swaps the two. A real signal or an empty slot gives 0.
        b.expect(name + " code", got_code, v == K1 ? (inv ? 3 : 19) : v == K0 ? (inv ? 19 : 3) : 0);
        // Once the code holds the constant the slot has to be empty; a real signal stays
        // connected.
        want[p] = v == K1 || v == K0 ? 0 : v;
    };
    tied("ENA[0]", r->frwrd_en_cfg.a0);
    tied("ENB[0]", r->frwrd_en_cfg.b0);
    tied("GLWEA[0]", r->frwrd_we_cfg.a0);
    tied("GLWEB[0]", r->frwrd_we_cfg.b0);

    for (int32_t p = 1; p <= cell.inputs; ++p) {
        const auto it = want.find(p);
        // Pins without an entry in want must still hold their old slot, which catches stray edits
        // elsewhere on the line.
        const int32_t w = it == want.end() ? before(p) : it->second;
        if (after(p) != w) b.fault("input " + cell.pins[static_cast<size_t>(p)] + " is " + std::to_string(after(p)) +
                                   ", expected " + std::to_string(w));
    }

    // ports
    for (const char port : {'A', 'B'}) {
        const std::string p(1, port);
        const auto& got = port == 'A' ? r->A : r->B;
        Lib_fpga::Tram_params& w = port == 'A' ? A : B;
        if (!fifo) {
            const int32_t clk = before(cell.pin("CLK" + p + "[0]")), en = before(cell.pin("EN" + p + "[0]"));
            // A port counts as used with a real clock and an enable that is connected and not tied
            // to K0; K1 qualifies. Address bits are counted only for a used port.
            w.used = signal(clk) && en != 0 && en != K0;
            for (int k = 0; w.used && k < 16; ++k) w.addr_width += before(cell.pin("ADDR" + p + "0[" + std::to_string(k) + "]")) != 0;
        }
        b.expect("port " + p + " used", got.used, w.used);
        b.expect("port " + p + " addr_width", got.addr_width, w.addr_width);
        b.expect("port " + p + " data_in_width", got.data_in_width, w.data_in_width);
        b.expect("port " + p + " data_out_width", got.data_out_width, w.data_out_width);
        b.expect("port " + p + " we_width", got.we_width, w.we_width);
    }

    // codes from the parameters
    auto cfgs = [&](const char* what, const Lib_fpga::Tram_cfgs& c, int64_t a0, int64_t b0) {
        b.expect(std::string(what) + ".a0", static_cast<int64_t>(c.a0), a0);
        b.expect(std::string(what) + ".b0", static_cast<int64_t>(c.b0), b0);
        b.expect(std::string(what) + ".a1", c.a1, 0);
        b.expect(std::string(what) + ".b1", c.b1, 0);
    };
    auto port_num = [&](const char* fabric, std::vector<std::string> vendor_names, char port) {
        std::string name;
        // Called only for the name it stores; num then parses that parameter and reports it if it
        // is no number.
        setting(b, vendor, sdp, fabric, vendor_names, port, &name);
        return b.num(name);
    };
    if (fifo) {
        // In a FIFO port A is the read side and port B the write side, so each width sets just one
        // half of its pair.
        cfgs("output_cfg", r->output_cfg, width_code(b.num(".A_WIDTH")), 0);
        cfgs("input_cfg", r->input_cfg, 0, width_code(b.num(".B_WIDTH")));
    } else {
        const std::vector<std::string> rd{".READ_WIDTH_#", ".DATA_WIDTH_#"}, wr{".WRITE_WIDTH_#", ".DATA_WIDTH_#"};
        cfgs("output_cfg", r->output_cfg, width_code(port_num(".#_RD_WIDTH", rd, 'A')),
             width_code(port_num(".#_RD_WIDTH", rd, 'B')));
        cfgs("input_cfg", r->input_cfg, width_code(port_num(".#_WR_WIDTH", wr, 'A')),
             width_code(port_num(".#_WR_WIDTH", wr, 'B')));
    }
    auto through = [&](char port) {
        std::string name;
        const std::string v = setting(b, vendor, sdp, ".#_WR_MODE", {".WRITE_MODE_#"}, port, &name);
        if (v.empty() && vendor) return int64_t{1};  // the vendor's ports write first by default
        // The two naming schemes use different words for the same mode, so the name that supplied
        // the value decides which word counts as 1.
        return int64_t{v == (has(name, "WRITE_MODE") ? "WRITE_FIRST" : "WRITE_THROUGH")};
    };
    cfgs("write_mode", r->write_mode, through('A'), through('B'));
    cfgs("output_reg", r->output_reg, port_num(".#_DO_REG", {".DO#_REG"}, 'A'), port_num(".#_DO_REG", {".DO#_REG"}, 'B'));
    auto inv = [&](const std::string& p) {
        const bool va = (p == "A") != sdp;
        const int64_t clk = vendor && b.param("." + p + "_CLK_INV").empty()
                                ? b.num(va ? ".IS_CLKARDCLK_INVERTED" : ".IS_CLKBWRCLK_INVERTED")
                                : b.num("." + p + "_CLK_INV");
        // Packs clock, write enable and enable inversion into bits 2, 1 and 0: clock and enable
        // inverted give 5.
        return clk * 4 | b.num("." + p + "_WE_INV") * 2 | vendor_inv(p[0], "EN");
    };
    cfgs("cfg_inv", r->cfg_inv, inv("A"), inv("B"));
    cfgs("frwrd_clk_cfg", r->frwrd_clk_cfg, 0, 0);
    b.expect("ecc_enable", static_cast<int64_t>(r->ecc_enable), b.num(".B_ECC_EN") * 2 | b.num(".A_ECC_EN"));
    const std::string mode = b.param(".FIFO_MODE");
    b.expect("cfg_fifo_sync_enable", r->cfg_fifo_sync_enable, fifo && mode == "SYNC" ? 1 : 0);
    b.expect("cfg_fifo_async_enable", r->cfg_fifo_async_enable, fifo && mode == "ASYNC" ? 1 : 0);
    b.expect("cfg_almost_empty_offset", static_cast<int64_t>(r->cfg_almost_empty_offset),
             fifo ? b.num(".ALMOST_EMPTY_OFFSET") : 0);
    b.expect("cfg_almost_full_offset", static_cast<int64_t>(r->cfg_almost_full_offset),
             fifo ? b.num(".ALMOST_FULL_OFFSET") : 0);
    b.expect("cfg_dyn_stat_select", r->cfg_dyn_stat_select, fifo && b.num(".DYN_STAT_SELECT") != 0 ? 2 : 0);

    // A row holds 40 entries, so the size has to be a multiple of 40.
    if (r->p_init_arr && r->p_init_arr->size() % 40 != 0) b.fault("contents hold a part of a row");

    // the fixed site
    Lib_fpga::Tpos loc;
    int32_t up = 0;
    const std::string text = b.param(".LOC");
    // Without a usable location the expected site keeps its initial value and up stays 0.
    if (!b.xise && !text.empty() && text != "UNPLACED") {
        auto at = [&](char letter) {
            size_t p = text.find(letter);
            // Upper case is tried first; setting bit 0x20 gives the lower case letter.
            if (p == std::string::npos) p = text.find(static_cast<char>(letter | 0x20));
            return p;
        };
        auto after_letter = [&](char letter) {
            size_t p = at(letter);
            if (p == std::string::npos) return 0;
            while (p < text.size() && !(text[p] >= '0' && text[p] <= '9')) ++p;
            int v = 0;
            while (p < text.size() && text[p] >= '0' && text[p] <= '9') v = v * 10 + (text[p++] - '0');
            return v;
        };
        // Sites count from 1 in the record and from 0 in the text: X0Y5 becomes x 1 and y 6. A
        // missing letter reads as 0 and so gives 1.
        loc = {1 + after_letter('X'), 1 + after_letter('Y')};
        const size_t z = at('Z');
        // Only a block that is not 40K has an upper and a lower half; a 1 right after the Z
        // selects the upper.
        up = !is_40k && z != std::string::npos && z + 1 < text.size() && text[z + 1] == '1';
    }
    b.expect("loc_ram.x", r->loc_ram.x, loc.x);
    b.expect("loc_ram.y", r->loc_ram.y, loc.y);
    b.expect("up_down", r->up_down, up);
}

}  // namespace

// Searches by exact name, bit index included, and returns 0 when nothing matches.
int32_t RamCellPins::pin(const std::string& name) const {
    for (size_t k = 1; k < pins.size(); ++k)
        if (pins[k] == name) return static_cast<int32_t>(k);
    return 0;
}

const RamCellPins& ram_cell_pins(bool fifo) {
    // Both lists are built once, on the first call, and kept. The library table must be filled by
    // then, since later changes to it are not seen.
    static const RamCellPins ram = expand("FPGA_RAM"), fifo_cell = expand("FPGA_FIFO");
    return fifo ? fifo_cell : ram;
}

// Walks the component lines, those below first_signal, and keeps the ones whose function code is
// the RAM or the FIFO cell. Null lines are skipped.
RamSnapshot snapshot_rams(const Caeconst::Tnetmain& net, int32_t first_signal) {
    RamSnapshot s;
    const int32_t ram = func_of("FPGA_RAM"), fifo = func_of("FPGA_FIFO");
    for (int32_t L = 1; L < first_signal; ++L) {
        const Caeconst::Tnetline* nl = net.netline(L);
        if (nl == nullptr) continue;
        // Slot 0 holds the input count n, and the outputs begin at n + 1. The second word of the
        // first output carries the cell kind in its top two bits and the function code in the low
        // 29.
        const auto w = static_cast<uint32_t>((*nl)[static_cast<size_t>((*nl)[0]) + 2]);
        if ((w & 0xC0000000u) != 0x80000000u) continue;
        const auto code = static_cast<int32_t>(w & 0x1FFFFFFFu);
        if (code != ram && code != fifo) continue;
        RamLineBefore b;
        b.fifo = code == fifo;
        // The count in slot 0 is copied too, so a pin number indexes the copy directly.
        b.inputs.assign(nl->begin(), nl->begin() + 1 + (*nl)[0]);
        // A placeholder, so that the first output gets index 1.
        b.output_to_comp.push_back(false);
        for (size_t i = static_cast<size_t>((*nl)[0]) + 1; i < nl->size();) {
            // An output is two header words followed by its sinks; -2 ends it with another output
            // to come, and -4 ends the last one.
            size_t e = i + 2;
            bool comp = false;
            for (; e < nl->size() && (*nl)[e] != -2 && (*nl)[e] != -4; ++e)
                if (((static_cast<uint32_t>((*nl)[e]) & 0x7FFFFFFFu) >> 9) < static_cast<uint32_t>(first_signal)) comp = true;
            b.output_to_comp.push_back(comp);
            if (e >= nl->size() || (*nl)[e] == -4) break;
            i = e + 1;
        }
        s[L] = std::move(b);
    }
    return s;
}

// Reads the side files named after stem. A file that cannot be opened just adds no entries, and
// xise is not set here.
RamFacts read_ram_facts(const std::string& stem) {
    RamFacts f;
    std::ifstream p(stem + ".refparam");
    for (std::string line; std::getline(p, line);) {
        std::istringstream s(line);
        int32_t L = 0;
        std::string name;
        if (!(s >> L >> name)) continue;
        std::string value;
        std::getline(s, value);
        const auto a = value.find_first_not_of(' ');
        // Only spaces are trimmed from the ends; those inside the value stay.
        value = a == std::string::npos ? "" : value.substr(a, value.find_last_not_of(' ') - a + 1);
        // emplace keeps the first value if a name is repeated for a line, whereas a repeated
        // source type below replaces the earlier one.
        f.params[L].emplace(name, value);
    }
    std::ifstream c(stem + ".refcomp");
    for (std::string line; std::getline(c, line);) {
        const auto close = line.find(')');
        std::istringstream s(close == std::string::npos ? line : line.substr(close + 1));
        int32_t L = 0;
        std::string type;
        if (s >> L >> type) f.source[L] = type;
    }
    return f;
}

std::vector<std::string> check_ram_blocks(const RamSnapshot& before, const Caeconst::Tnetmain& net,
                                          int32_t first_signal, const Lib_fpga::TKPE_array& records,
                                          const std::vector<int32_t>& rams, const RamFacts& facts) {
    std::vector<std::string> faults;
    std::vector<int32_t> listed;
    // Element 0 of the list is the number of entries after it. If it is wrong, listed stays empty,
    // and the comparison below adds a second fault unless the snapshot is empty as well.
    if (rams.empty() || rams[0] != static_cast<int32_t>(rams.size()) - 1)
        faults.push_back("the RAM list's count is not its length");
    else
        listed.assign(rams.begin() + 1, rams.end());
    std::vector<int32_t> lines;
    // The snapshot map iterates by ascending line number, so this also fixes the order demanded of
    // the list.
    for (const auto& [L, b] : before) lines.push_back(L);
    if (listed != lines) faults.push_back("the RAM list is not the RAM and FIFO lines in ascending order");
    static const std::map<std::string, std::string> none;
    for (const auto& [L, b] : before) {
        const Caeconst::Tnetline* nl = net.netline(L);
        // Records are indexed by line number, so a line needs a record slot and must still lie
        // among the components before check_block can use it.
        if (nl == nullptr || L >= first_signal || static_cast<size_t>(L) >= records.size()) {
            faults.push_back("RAM line " + std::to_string(L) + " is gone");
            continue;
        }
        const auto p = facts.params.find(L);
        const auto s = facts.source.find(L);
        const Block blk{L, b, *nl, p == facts.params.end() ? none : p->second,
                        s == facts.source.end() ? "" : s->second, facts.xise, faults};
        check_block(blk, records[static_cast<size_t>(L)]);
    }
    return faults;
}

}  // namespace TestSupport
