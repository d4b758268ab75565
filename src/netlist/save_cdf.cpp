/*
 * Builds the packed CDF file in a memory buffer and writes it out in large portions. Save_CDF_file
 * has to run first, since it creates the file, resets the shared state and queues the project,
 * title and cell records. WriteOne_CDF_Conn then adds routing records, and EndOf_CDF_ConnList
 * completes a list by filling in the header whose length was not known at its start.
 * Save_CDF_Epilog closes a list still open, writes the rest and checks the close. Multi-byte
 * values go out low byte first.
 */
#include "netlist/save_cdf.h"

#include "common/outfiles.h"

#include <cerrno>

#include "chip/fpga_generic.h"
#include "common/outerror.h"
#include "netlist/caeconst.h"

namespace Save_cdf {

namespace {

std::vector<uint8_t>& buf() { return state.CDF_BaseMem; }

void put8(uint32_t v) { buf().push_back(static_cast<uint8_t>(v & 0xFF)); }
void put16(uint32_t v) {
    put8(v);
    put8(v >> 8);
}
void put32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    put16(u);
    put16(u >> 16);
}

// Writes the pending bytes to the file and starts the buffer anew.
void flush() {
    // With no file open the pending bytes are dropped. Must not run while a list is open, because
    // CDF_ChunkPtr is an index into this buffer and would go stale.
    auto& b = buf();
    if (state.CDF_Filehandle && !b.empty() &&
        std::fwrite(b.data(), 1, b.size(), state.CDF_Filehandle.get()) != b.size())
        Outerror::IoResFileError(Outerror::io_write_error, Outerror::level_fatal, 0, state.CDF_name);
    b.clear();
}

}  // namespace

int32_t GetUnique_CDF_string() { return state.CDF_StrID++; }

// Lengths below 256 take one byte. Longer ones take two, the second with its top bit set, which no
// type code has, so a reader can tell the forms apart: 300 (0x012C) is written as 2C 81.
void Write_CDF_header(uint16_t length, TCDF_types type) {
    if (length >= 32768) Caeconst::halt_internal("FATAL internal ERROR: CDF record length " + std::to_string(length));
    if (buf().size() + length + 3 > flush_limit) flush();
    if (length < 256) {
        put8(length);
    } else {
        put8(length & 0xFF);
        put8((length >> 8) | 0x80);
    }
    put8(type);
}

// The text is cut to 255 characters, so its length fits the one-byte form; the id is ignored.
void Write_CDF_string(uint16_t, const std::string& text) {
    const std::string s = text.substr(0, 255);
    Write_CDF_header(static_cast<uint16_t>(s.size()), hCDF_str);
    for (char c : s) put8(static_cast<unsigned char>(c));
}

void Save_CDF_file(const Fpga_generic::TFPGA_generic& model, const std::string& stem) {
    state.CDF_StrID = 0;
    state.start_of_chunk = true;
    state.chunk_records = 0;
    buf().clear();
    buf().reserve(buffer_size);
    const std::string& name = state.CDF_name = stem + ".cdf";
    errno = 0;
    state.CDF_Filehandle.reset(std::fopen(name.c_str(), "wb"));
    if (!state.CDF_Filehandle) Outfiles::fail(name, "create", errno);
    Outfiles::created(name);

    Write_CDF_header(12, hCDF_proj);
    put8(1);  // file_ver
    put8(1);  // cr_maj
    put8(0);  // cr_min
    put8(1);  // cr_bld
    put16(static_cast<uint32_t>(GetUnique_CDF_string()));
    put16(0);  // prj_desc
    put16(static_cast<uint32_t>(model.xsize));
    put16(static_cast<uint32_t>(model.ysize));
    Write_CDF_string(0, "Test Design");
    WriteAll_CDF_KPE(model);
}

void WriteAll_CDF_KPE(const Fpga_generic::TFPGA_generic& model) {
    const auto type_of = [&](int32_t e) { return e > 0 ? static_cast<uint32_t>(model.KPE_type_val(e)) : 0u; };
    for (int32_t y = 0; y <= model.ysize + 1; ++y) {
        for (int32_t x = 0; x <= model.xsize + 1; ++x) {
            if (!model.KPEpos.contains(x, y)) continue;
            const auto [e1, e2] = model.KPEpos(x, y);
            if (e1 >= Fpga_generic::no_site || e2 >= Fpga_generic::no_site || (e1 == 0 && e2 == 0)) continue;
            const uint32_t t1 = type_of(e1);
            const uint32_t t2 = type_of(e2);
            Write_CDF_header(17, hCDF_KPE);
            put16(static_cast<uint32_t>(x));
            put16(static_cast<uint32_t>(y));
            put32(e1);
            put32(e2);
            // The type value of e1 is read from bits 0 to 11 and that of e2 from bits 16 to 27;
            // bits 12 to 15 of both are merged into the last byte. A t1 of 0x1083 gives comb1 3,
            // seq1 2 and adds 1 to that last byte.
            put8(t1 & 0x3F);          // comb1
            put8((t2 >> 16) & 0x3F);  // comb2
            put8((t1 >> 6) & 0x3F);   // seq1
            put8((t2 >> 22) & 0x3F);  // seq2
            put8(((t1 | t2) >> 12) & 0xF);
        }
    }
}

void WriteOne_CDF_Conn(TCDF_elem elem, const Lib_fpga::Tnet& from_net, const Lib_fpga::Tnet& to_net, int32_t con,
                       const Lib_fpga::T_delay& del_val, int32_t muxcfg, int32_t plane, int32_t pos_x, int32_t pos_y) {
    // A list holds what its length field can count; a longer path goes on in a new list.
    if (!state.start_of_chunk && state.chunk_records >= max_conn_records) EndOf_CDF_ConnList();
    if (state.start_of_chunk) {
        // Flushing is possible only before the list opens, as its three header bytes must still be
        // in memory when it is closed.
        if (buf().size() > flush_limit) flush();
        state.start_of_chunk = false;
        state.chunk_records = 0;
        state.CDF_ChunkPtr = buf().size();
        put8(0);
        put8(0);
        put8(0);
    }
    put32(from_net[0]);
    put32(from_net[1]);
    put32(to_net[0]);
    put32(to_net[1]);
    put32(con);
    for (int32_t v : del_val.rise) put32(v);
    for (int32_t v : del_val.fall) put32(v);
    put8(elem);
    put32(plane);
    put32(muxcfg);
    put32(pos_x);
    put32(pos_y);
    state.chunk_records += 1;
}

void EndOf_CDF_ConnList() {
    if (state.start_of_chunk) return;
    auto& b = buf();
    const size_t n = b.size() - state.CDF_ChunkPtr - 3;
    // The two-byte length form is used even for short lists, since three bytes were reserved. One
    // 61-byte record gives 3D 80 04, and a full list of 537 records (32757 bytes) gives F5 FF 04.
    b[state.CDF_ChunkPtr] = static_cast<uint8_t>(n & 0xFF);
    b[state.CDF_ChunkPtr + 1] = static_cast<uint8_t>((n >> 8) | 0x80);
    b[state.CDF_ChunkPtr + 2] = hCDF_conn;
    state.start_of_chunk = true;
    state.chunk_records = 0;
}

void Save_CDF_Epilog() {
    EndOf_CDF_ConnList();
    flush();
    // Ownership is released first so that Closer cannot close the file a second time; closing here
    // also lets a late write error be reported.
    if (state.CDF_Filehandle && std::fclose(state.CDF_Filehandle.release()) != 0)
        Outerror::IoResFileError(Outerror::io_write_error, Outerror::level_fatal, 0, state.CDF_name);
    std::vector<uint8_t>().swap(buf());
}

}  // namespace Save_cdf
