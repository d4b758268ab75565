#include "output/verilog_kpe_fast.h"

#include "output/verilog.h"

namespace Verilog_kpe_fast {

void Generate_Netlist() {}

void Get_bibuf_output_name(int32_t ref) { Verilog::enter_bibuf_name(state.Net, ref); }

void Write_out(const std::string& outbuffer, bool CR) { Verilog::Write_out(state, outbuffer, CR); }
// the fast writer keeps no debug legend
void Check_Linelength() { Verilog::Check_Linelength(state, false); }
void Write_names(const std::vector<std::string>& names, const std::string& endstr, bool CR, bool klammer) {
    Verilog::Write_names(state, names, endstr, CR, klammer);
}
void Get_id(int32_t netindex, int32_t id_index, std::string& id_name, int32_t maxlen, uint32_t& id_anzahl) {
    Verilog::Get_id(state, netindex, id_index, id_name, maxlen, id_anzahl);
}
void save_signal_names(const std::string& name_str) { Verilog::save_signal_names(state, name_str); }
void Set_signal_ref_first() { Verilog::Set_signal_ref_first(state); }

bool sort_save_name_arr_cmp(const std::string& a, const std::string& b) {
    // part pins "_i" count two characters shorter
    auto len = [](const std::string& s) {
        return static_cast<int64_t>(s.size()) - (s.find("_i") != std::string::npos ? 2 : 0);
    };
    if (len(a) != len(b)) return len(a) > len(b);
    return a > b;
}

}  // namespace Verilog_kpe_fast
