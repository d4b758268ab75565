// The RAM timing lists of the delay data: record choice and pair search.
#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/sort_generic.h"
#include "netlist/_libconst.h"
#include "netlist/caeconst.h"
#include "timing/fpga_sdf.h"

namespace Fpga_sdf {

namespace {

// Orders pin pairs by input pin first and by output pin only when the inputs tie. The search in
// search_del_entry relies on this, so the records must be stored in the same pair order.
bool pair_greater(const Lib_fpga::Tentry_rec& a, const Lib_fpga::Tentry_rec& b) {
    return a.pins.i > b.pins.i || (a.pins.i == b.pins.i && a.pins.o > b.pins.o);
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The select of a port: 2 with ECC on the port, 3 when the bit's half has
// its output register on.
int32_t port_select(int32_t current, bool ecc, int32_t k, int32_t outputreg, int32_t low_bit) {
    if (ecc) current = 2;
    // Bits 0 to 19 of a port test the mask at low_bit, bits 20 to 39 the next one up: with low_bit
    // 2, k = 25 tests 2 << 2 = 8. This comes after the ECC case, so a registered half ends at 3
    // even with ECC on.
    if ((k >= 0 && k <= 19 && (outputreg & (1 << low_bit))) || (k >= 20 && k <= 39 && (outputreg & (2 << low_bit))))
        current = 3;
    return current;
}

}  // namespace

int32_t search_del_entry(int32_t in_pin, int32_t out_pin, const TRAM_del_rec& rec) {
    Lib_fpga::Tentry_rec key;
    key.pins.i = static_cast<int16_t>(in_pin);
    key.pins.o = static_cast<int16_t>(out_pin);
    const int32_t n = rec.iopath[0].pins.i;
    // Element 0 of iopath holds the record count, the records start at 1, and so 0 can mean not
    // found.
    const int32_t at = n < 1 ? 0 : Sort_generic::OnSorted(rec.iopath, key, 1, n, pair_greater);
    if (at == 0) {
        Console::writeln("FATAL ERROR: RAM timing value for pin pair " + std::to_string(in_pin) + "/" +
                         std::to_string(out_pin) + " not found");
        Caeconst::halt_procedure(5);
    }
    const auto& e = rec.iopath[static_cast<size_t>(at)];
    // The key holds 16-bit pins, so the full arguments are compared as well: 65537 would shrink to
    // 1 and otherwise pass for pin 1.
    return e.pins.i == key.pins.i && e.pins.o == key.pins.o && in_pin == key.pins.i && out_pin == key.pins.o
               ? e.entry_no
               : 0;
}

int32_t ram_record_for_output(const std::string& out_pin_name, int32_t ECC, int32_t outputreg) {
    int32_t select = 0;
    const int32_t k = Fpga_utils::get_index(out_pin_name);
    if (contains(out_pin_name, "DOA")) select = port_select(select, ECC & 1, k, outputreg, 0);
    if (contains(out_pin_name, "DOB")) select = port_select(select, ECC & 2, k, outputreg, 2);
    // Tested last, so a name with ECC in it takes record 3 whatever the port tests gave.
    if (contains(out_pin_name, "ECC")) select = 2;
    // registered outputs have no record of their own: they take record 1
    return select == 2 ? 3 : 1;
}

int32_t ram_select_for_check(const std::string& in_pin_name, int32_t ECC, int32_t outputreg) {
    int32_t select = 0;
    const int32_t k = Fpga_utils::get_index(in_pin_name);
    // "A[" also matches "DIA[", so data inputs enter here too. ECC is handled before port_select,
    // which is why that call passes false.
    if (contains(in_pin_name, "ADDRA") || contains(in_pin_name, "A[")) {
        if (ECC & 1) select = 2;
        if (contains(in_pin_name, "DIA[")) select = port_select(select, false, k, outputreg, 0);
    }
    if (contains(in_pin_name, "ADDRB") || contains(in_pin_name, "B[")) {
        if (ECC & 2) select = 2;
        if (contains(in_pin_name, "DIB[")) select = port_select(select, false, k, outputreg, 2);
    }
    return select;
}

void TFPGA_sdf::get_RAM_del_sel(int32_t netindex, int32_t in_pin, int32_t out_pin, std::string& in_pin_name,
                                std::string& out_pin_name, int32_t& ECC, int32_t& outputreg) {
    const auto& elem = nl->KPE_array[static_cast<size_t>(netindex)];
    ECC = 0;
    outputreg = 0;
    // Elements 19 and 21 are both read, so a shorter or absent configuration leaves both values 0.
    if (elem.p_cfg_arr && elem.p_cfg_arr->size() > 21) {
        ECC = (*elem.p_cfg_arr)[21] >> 4;
        outputreg = (*elem.p_cfg_arr)[19] >> 4;
    }
    const auto& e = Libconst::state.NameTabEntry;
    in_pin_name = e.pin(static_cast<size_t>(std::max(in_pin, 0)));
    // Output names follow the input names in the pin table, so with Inp = 10 output 1 is entry 11.
    out_pin_name = e.pin(static_cast<size_t>(std::max(e.Inp + out_pin, 0)));
}

}  // namespace Fpga_sdf
