// The four forms of a line's type word and the fields of a KPE word.
#include <gtest/gtest.h>

#include <cstdint>

#include "netlist/_lib_fpga_type.h"
#include "netlist/_lib_generic.h"
#include "netlist/netline_edit.h"

namespace {

using namespace Lib_fpga;

TEST(TypeWord, FormsDecodeAsTheReductionDecodesThem) {
    struct Case {
        int32_t word;
        TypeForm form;
        int32_t kind, index;  // Reduce::TabIndex
    };
    const Case cases[] = {
        {generic_word(0x1FFF, 0xFFFF), TypeForm::generic, 0, 0x1FFF},
        {generic_word(187, 3), TypeForm::generic, 0, 187},
        {primitive_word(rr_L2T5), TypeForm::primitive, 1, 32},
        {kpe_word(kc_L2T5, ks_LRS, ko_O_OR2, kc_L2T4, ks_RAM_I2), TypeForm::kpe, 2,
         static_cast<int32_t>((38u | 5u << 6 | 7u << 12 | 37u << 16 | 32u << 22))},
        // an IO buffer still decodes as its generic cell
        {io_buffer_word(generic_word(700, 12), io_input | io_lvds), TypeForm::io_buffer, 0, 700},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(type_form(c.word), c.form) << std::hex << c.word;
        int32_t kind = -1;
        EXPECT_EQ(Reduce::TabIndex(c.word, kind), c.index) << std::hex << c.word;
        EXPECT_EQ(kind, c.kind) << std::hex << c.word;
    }
    EXPECT_EQ(io_kind(io_buffer_word(generic_word(700, 12), 9)), 9);
    EXPECT_EQ(static_cast<uint32_t>(io_buffer_word(generic_word(700, 0xFFFF), 6)), 700u << 16 | 0x40000006u)
        << "the name record goes";
}

TEST(TypeWord, KpeFieldsStayInTheirBits) {
    // every field at its largest value next to empty neighbours, and all together
    const KpeKinds cases[] = {
        {63, 0, 0, 0, 0, false}, {0, 63, 0, 0, 0, false}, {0, 0, 15, 0, 0, false},
        {0, 0, 0, 63, 0, false}, {0, 0, 0, 0, 63, false}, {0, 0, 0, 0, 0, true},
        {63, 63, 15, 63, 63, true},
    };
    for (const KpeKinds& k : cases) {
        const int32_t w = kpe_word(k);
        EXPECT_EQ(kpe_kinds(w), k) << std::hex << w;
        EXPECT_EQ(static_cast<uint32_t>(w) & 0x10000000u, 0u) << "bit 28 stays clear";
        EXPECT_TRUE(is_kpe_word(w));
    }
    EXPECT_FALSE(KpeKinds{}.half1() || KpeKinds{}.half2());
    EXPECT_TRUE((KpeKinds{0, 1}.half1()));
    EXPECT_TRUE((KpeKinds{0, 0, 0, 0, 4}.half2()));
    EXPECT_FALSE((KpeKinds{0, 0, 7}.half1())) << "an output mode uses no half";
    int32_t w = kpe_word(kc_L2T5, ks_D);
    w = with_comb_kind(w, 2, kc_AND);
    EXPECT_EQ(w, kpe_word(kc_L2T5, ks_D, 0, kc_AND));
    EXPECT_EQ(comb_kind(w, 2), kc_AND);
    EXPECT_EQ(comb_kind(with_comb_kind(w, 1, kc_ICOMP), 1), kc_ICOMP);
}

TEST(TypeWord, WordsOfMappedGatesAndRegisters) {
    EXPECT_EQ(static_cast<uint32_t>(gate_word(rr_AN)), 0xC0000002u);
    EXPECT_EQ(static_cast<uint32_t>(gate_word(rr_DS4)), 0xC0000009u);
    EXPECT_EQ(static_cast<uint32_t>(gate_word(rr_DS3)), 0xC0000000u) << "a row without kind";
    EXPECT_EQ(static_cast<uint32_t>(gate_word(rr_L2T5)), 0xC0000026u);
    EXPECT_EQ(static_cast<uint32_t>(register_word(rr_D)), 0xC0000040u);
    EXPECT_EQ(static_cast<uint32_t>(register_word(rr_DLT)), 0xC00000C0u);
    EXPECT_EQ(static_cast<uint32_t>(register_word(rr_DRS)), 0xC0000100u);
    EXPECT_EQ(static_cast<uint32_t>(register_word(rr_DLTRS)), 0xC0000140u);
    EXPECT_EQ(static_cast<uint32_t>(register_word(rr_DST)), 0xC0000180u);
    EXPECT_EQ(static_cast<uint32_t>(register_word(rr_DR)), 0xC0000040u);
}

// The IO kind of every IO cell of the generic library, as the IO-buffer
// marking builds it from the cell's flags, names a buffer with room for the
// cell's inputs (the fabric buffer may have more: pads, the LVDS partner).
TEST(TypeWord, IoKindsOfTheGenericIoCells) {
    const Libconst::TLib& lib = Lib_generic::l_generic;
    int checked = 0;
    for (int32_t r = 1; r <= lib.Name_cnt; ++r) {
        const Libconst::TComp& c = lib.NameTab[static_cast<size_t>(r)][0];
        if ((c.Op & 0x40) == 0 || c.Gc == 0) continue;
        int32_t k = 0;
        if (c.Op & 0x4000) k += io_lvds;
        if (c.Op & 0x100) k += io_input;
        if (c.Op & 0x200) k += io_output;
        if (c.Op & 0x400) k += io_tristate;
        if (k == 0) continue;
        ASSERT_LT(k, 16) << c.Name;
        EXPECT_FALSE(IO_arr[static_cast<size_t>(k)].name.empty()) << c.Name << " kind " << k;
        EXPECT_GE(IO_arr[static_cast<size_t>(k)].inputs, c.Inp) << c.Name << " kind " << k;
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

}  // namespace
