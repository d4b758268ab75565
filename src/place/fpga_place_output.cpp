// The placement's own files: the placement CDF file (every connection
// between two components, with the sites of both ends) and the pin file.
#include <cerrno>
#include <fstream>
#include <string>

#include "chip/fpga_generic.h"
#include "common/console.h"
#include "common/exceptions.h"
#include "common/outfiles.h"
#include "common/strings_.h"
#include "netlist/save_cdf.h"
#include "place/fpga_place.h"
#include "place/fpga_place_net.h"

namespace Fpga_place {

namespace {

using Fpga_generic::options;

std::string quoted(const std::string& s, uint8_t width) { return Strings_::rstr("\"" + s + "\"", width); }

}  // namespace

void TFPGA_place::Save_CDF(const std::string& name) const {
    const Fpga_generic::TFPGA_generic& m = *nl;
    Save_cdf::Save_CDF_file(m, name);
    const int32_t end = Newnet::component_end();
    auto list = [&](const Lib_fpga::Tnet& from, const Lib_fpga::Tnet& to, int32_t plane, Tpos a, Tpos b) {
        Save_cdf::WriteOne_CDF_Conn(Save_cdf::el_KPE, from, to, 0, Lib_fpga::del_0, 0, plane, a.x, a.y);
        Save_cdf::WriteOne_CDF_Conn(Save_cdf::el_IM, from, to, 0, Lib_fpga::del_0, 0, plane, b.x, b.y);
        Save_cdf::WriteOne_CDF_Conn(Save_cdf::el_KPE, from, to, 0, Lib_fpga::del_0, 0, plane, b.x, b.y);
        Save_cdf::EndOf_CDF_ConnList();
    };
    auto site = [&m](int32_t l) { return m.KPE_array[static_cast<size_t>(l)].place_pos; };
    for (int32_t i = 1; i < end; ++i) {
        const Caeconst::Tnetline* S = m.Net->netline(i);
        if (S == nullptr) continue;
        for_each_load(*S, [&](int32_t ref, int32_t o) {
            const int32_t t = Fpga_utils::line(ref);
            if (t >= end) return;
            const int32_t p = Fpga_utils::Pin(ref & 0x1FF);
            list({i, o}, {t, p}, p, site(i), site(t));
        });
        for (int32_t k = 1; k <= (*S)[0]; ++k) {
            const int32_t ref = (*S)[static_cast<size_t>(k)];
            if (Newnet::is_open_or_const(ref)) continue;
            const int32_t s = Fpga_utils::line(ref);
            if (s >= end) continue;
            list({s, Fpga_utils::Pin(ref & 0x1FF)}, {i, k}, k, site(s), site(i));
        }
    }
    Save_cdf::Save_CDF_Epilog();
}

void TFPGA_place::write_pin_file(const std::string& name, const Tpin_array* pins) const {
    if (pins == nullptr || pins->empty() || (*pins)[0].pin_die_no <= 0) return;
    const Fpga_generic::TFPGA_generic& m = *nl;
    const std::string file = name + ".pin";
    // the pin file tells which pad each port took: a result of the run
    errno = 0;
    std::ofstream out(file, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out) Outfiles::fail(file, "create", errno);
    Outfiles::created(file);
    const std::string eol = Fpga_utils::slineBreak();
    std::string text = "# Pinfile for Design " + name + eol;
    text += "# " + Strings_::Date_Str() + " " + Strings_::Time_Str() + eol;
    if (options._compact) {
        const Lib_fpga::T_box& b = m.place_bound_box;
        text += "# Bounding Box for compact mode is (x" + std::to_string(b.low.x) + "y" + std::to_string(b.low.y) +
                ") - (x" + std::to_string(b.high.x) + "y" + std::to_string(b.high.y) +
                ")   box size: " + std::to_string(Fpga_generic::box_size(b)) + eol;
    }
    text += eol;
    text += "SizeX = " + std::to_string(m.xsize) + " | SizeY = " + std::to_string(m.ysize) + ";" + eol;
    text += eol;
    std::string kind;
    auto pin_line = [&](const std::string& iname, const std::string& oname, int32_t pin_type, const std::string& pck,
                        const std::string& gpio, int32_t preplaced) {
        if (!iname.empty() && !oname.empty())
            kind = "Pin_inout";
        else if (!iname.empty())
            kind = "Pin_in";
        else if (!oname.empty())
            kind = (pin_type & 4) ? "Pin_triout" : "Pin_out";
        const std::string& signal = iname.empty() || !oname.empty() ? oname : iname;
        text += Strings_::lstr(kind, 10) + quoted(signal, 15) + "   Loc = " + quoted(pck, 12) +
                "   Die_Loc = " + quoted(gpio, 12) + ";  # " + (preplaced > 0 ? " preplaced by KVF file" : "") + eol;
    };
    const int32_t count = std::min<int32_t>((*pins)[0].pin_die_no, static_cast<int32_t>(pins->size()) - 1);
    for (int32_t i = 1; i <= count; ++i) {
        const Tpin& r = (*pins)[static_cast<size_t>(i)];
        pin_line(r.iname, r.oname, r.pin_type, r.package_io_name, r.gpio_name, r.preplaced);
        if (!r.gpio_nameB.empty())
            pin_line(r.inameB, r.onameB, r.pin_type, r.package_io_nameB, r.gpio_nameB, r.preplacedB);
    }
    errno = 0;
    out << text;
    out.close();
    if (!out) Outfiles::fail(file, "write", errno);
    Outfiles::finished(file);
}

}  // namespace Fpga_place
