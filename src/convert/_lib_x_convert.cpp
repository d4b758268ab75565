/*
 * Builds the primitive tables (cell name, Op, input count, pin list) for ISE, Vivado and the KV
 * cells, with alias tables that map vendor cell and pin names to generic ones, and resolves the
 * names of an imported netlist against them. copy_lib must run before lookups in the loaded table:
 * it resets the Lib_x_convert state, copies one table in and indexes the cell names. GETKOMPPOS
 * then leaves the found cell in Libconst::state.NameTabEntry, which IO_TEST reads to tell inputs
 * from outputs. MAKE_ID works on the Fpga_convert state instead and numbers the used components
 * through COUNT_KOMP.
 */
#include "convert/_lib_x_convert.h"

#include <sstream>
#include <stdexcept>
#include <utility>

#include "common/console.h"
#include "common/fpga_utils.h"
#include "common/fpga_utils_nametab.h"
#include "convert/fpga_convert.h"

namespace Lib_x_convert {

namespace {

using Libconst::TComp;
using Libconst::TLib;

// Appends rows to a one-column table. A cell with more pin entries than a row
// holds continues in further rows; every row but the last is filled whole.
class Builder {
public:
    // The pin text names the inputs first and the outputs after them, separated by blanks. inp is
    // the number of input entries, where a bus such as DIA[39:0] counts as one, and it is not
    // checked against the text. ops holds one Op per row, so its length fixes how many rows the
    // cell gets.
    void cell(const std::string& name, int32_t inp, const std::vector<int32_t>& ops, const std::string& pins) {
        std::istringstream in(pins);
        std::vector<std::string> list;
        for (std::string p; in >> p;) list.push_back(p);
        const size_t rows = ops.size();
        const size_t per = Libconst::TPins_count;
        // The rows must fit the text: no entry may be left over, and the last of several rows must
        // hold at least one. FPGA_RAM has 103 entries in five rows, which works only for a
        // TPins_count of 21 to 25; a value outside that range ends in this exception as soon as
        // the tables are built.
        if (rows == 0 || list.size() > rows * per || (rows > 1 && list.size() <= (rows - 1) * per))
            throw std::logic_error("primitive table row count of " + name);
        // Each row repeats the name and the input count of the whole cell, so Inp can be larger
        // than the number of pins in the row: the rows of FPGA_RAM all say 59.
        for (size_t r = 0; r < rows; ++r) {
            TComp c;
            c.Name = name;
            c.Op = ops[r];
            c.Inp = inp;
            // P is filled from index 1 on. For r = 1 and k = 0 the entry taken is list[per], the
            // one right after the last pin of row 0; places beyond the end of the list keep their
            // default value.
            for (size_t k = 0; k < per && r * per + k < list.size(); ++k) c.P[k + 1] = list[r * per + k];
            // A table row has a single element, which is why the lookups read only element 0 of a
            // row.
            lib_.NameTab.push_back({c});
        }
    }
    void cell(const std::string& name, int32_t inp, int32_t op, const std::string& pins) {
        cell(name, inp, std::vector<int32_t>{op}, pins);
    }
    // Gates of 2..8 inputs I0..I(n-1) and output O.
    void gates(const std::string& prefix) {
        // For n = 2 and the prefix "X_OR" this adds X_OR2 with the pins "I0 I1 O".
        for (int n = 2; n <= 8; ++n) cell(prefix + std::to_string(n), n, 0, inputs("I", n) + "O");
    }
    // The text ends with a blank so that the caller can append the output name directly. For n = 0
    // it is empty, which the LUT without inputs relies on.
    static std::string inputs(const std::string& base, int n) {
        std::string s;
        for (int k = 0; k < n; ++k) s += base + std::to_string(k) + " ";
        return s;
    }
    void luts(const std::string& prefix, const std::string& pin) {
        // The row for n = 0 has only the pin O and an input count of 0, so O counts as an output
        // there too.
        for (int n = 0; n <= 6; ++n) cell(prefix + std::to_string(n), n, 0, inputs(pin, n) + "O");
    }
    TLib done() {
        // Name_cnt is the index of the last row, not the number of rows, and the further rows of
        // wide cells are included. GETKOMPPOS therefore loops up to and including it.
        lib_.Name_cnt = static_cast<int32_t>(lib_.NameTab.size()) - 1;
        lib_.Vendor_cnt = 1;
        lib_.Vendor = 0;
        // The move empties the builder, so this has to be the last call on it. It is written out
        // because a member, unlike a local variable, is not moved by a plain return.
        return std::move(lib_);
    }

    // ---- cells shared by the tables ----
    void XOR() { cell("XOR", 2, 0, "I0 I1 O"); }
    void AND() { cell("AND", 2, 0, "I0 I1 O"); }
    void OR() { cell("OR", 2, 0, "I0 I1 O"); }
    void DS() { cell("DS", 3, 0, "SEL IB IA O"); }
    void DS4() { cell("DS4", 6, 0, "D0 D1 D2 D3 S0 S1 Y"); }
    void DLTRSE() { cell("DLTRSE", 5, 0, "D G RB SB E Q"); }
    void DRSE() { cell("DRSE", 5, 0, "SB RB D CK E Q"); }
    void KV_PLL() {
        cell("KV_PLL", 5, 0,
             "CLK_REF CLK_FEEDBACK USR_CLK_REF USR_LOCKED_STDY_RST USR_SEL_A_B USR_PLL_LOCKED_STDY "
             "USR_PLL_LOCKED CLK270 CLK180 CLK90 CLK0 CLK_REF_OUT");
    }
    // The name is a parameter because DCM, X_DCM_SP and V_DCM_SP share one pin list; a change here
    // reaches all of them.
    void dcm(const std::string& name) {
        cell(name, 7, 0,
             "CLKIN CLKFB RST DSSEN PSINCDEC PSEN PSCLK PSDONE LOCKED CLKFX180 CLKFX CLKDV CLK2X180 CLK2X "
             "CLK270 CLK180 CLK90 CLK0 STATUS[7:0]");
    }
    void BUFG() { cell("BUFG", 1, 0, "A O"); }
    void KV_SERDES() {
        // 42 input and 19 output entries make 61, spread over three rows. As in the other cells
        // with several rows, all rows but the last carry 0x80 in Op.
        cell("KV_SERDES", 42, {0x80, 0x80, 0},
             "TX_DATA_I[63:0] TX_RESET_I TX_PCS_RESET_I TX_PMA_RESET_I PLL_RESET_I TX_POWERDOWN_N_I "
             "TX_POLARITY_I TX_PRBS_SEL_I[2:0] TX_PRBS_FORCE_ERR_I TX_8B10B_EN_I TX_8B10B_BYPASS_I[7:0] "
             "TX_CHAR_IS_K_I[7:0] TX_CHAR_DISPMODE_I[7:0] TX_CHAR_DISPVAL_I[7:0] TX_ELEC_IDLE_I TX_DETECT_RX_I "
             "LOOPBACK_I[2:0] CLK_CORE_TX_I CLK_CORE_RX_I RX_RESET_I RX_PMA_RESET_I RX_EQA_RESET_I "
             "RX_CDR_RESET_I RX_PCS_RESET_I RX_BUF_RESET_I RX_POWERDOWN_N_I RX_POLARITY_I RX_PRBS_SEL_I[2:0] "
             "RX_PRBS_CNT_RESET_I RX_8B10B_EN_I RX_8B10B_BYPASS_I[7:0] RX_EN_EI_DETECTOR_I "
             "RX_COMMA_DETECT_EN_I RX_SLIDE_I RX_MCOMMA_ALIGN_I RX_PCOMMA_ALIGN_I CLK_REG_I REGFILE_WE_I "
             "REGFILE_EN_I REGFILE_ADDR_I[7:0] REGFILE_DI_I[15:0] REGFILE_MASK_I[15:0] "
             "RX_DATA_O[63:0] RX_NOT_IN_TABLE_O[7:0] RX_CHAR_IS_COMMA_O[7:0] RX_CHAR_IS_K_O[7:0] "
             "RX_DISP_ERR_O[7:0] TX_DETECT_RX_DONE_O TX_DETECT_RX_PRESENT_O TX_BUF_ERR_O TX_RESETDONE_O "
             "RX_PRBS_ERR_O RX_BUF_ERR_O RX_BYTE_IS_ALIGNED_O RX_BYTE_REALIGN_O RX_RESETDONE_O RX_EI_EN_O "
             "CLK_CORE_RX_O CLK_CORE_PLL_O REGFILE_DO_O[15:0] REGFILE_RDY_O");
    }
    void KV_FREQ_CNT() { cell("KV_FREQ_CNT", 1, 0, "CLK_IN"); }
    void KV_CFG_CTRL() { cell("KV_CFG_CTRL", 5, 0, "DATA[7:0] CLK EN VALID RECFG"); }
    // With an input count of 0 the only pin is an output, whereas the only pin of KV_FREQ_CNT is
    // an input.
    void KV_USR_RSTN() { cell("KV_USR_RSTN", 0, 0, "USR_RSTN"); }
    // These 39 entries close the input part of both FPGA_RAM and FPGA_FIFO. Adding or removing one
    // means changing the counts 59 and 49 there as well. The trailing blank keeps the last name
    // apart from the text appended next.
    static std::string forw_inputs() {
        return "CLOCK1 CLOCK2 CLOCK3 CLOCK4 FORW_CAS_WRAI FORW_CAS_WRBI FORW_CAS_BMAI FORW_CAS_BMBI "
               "FORW_CAS_RDAI FORW_CAS_RDBI FORW_LADDRAI[15:0] FORW_UADDRAI[15:0] FORW_LADDRBI[15:0] "
               "FORW_UADDRBI[15:0] FORW_LA0CLKI FORW_LA0ENI FORW_LA0WEI FORW_UA0CLKI FORW_UA0ENI FORW_UA0WEI "
               "FORW_LA1CLKI FORW_LA1ENI FORW_LA1WEI FORW_UA1CLKI FORW_UA1ENI FORW_UA1WEI FORW_LB0CLKI "
               "FORW_LB0ENI FORW_LB0WEI FORW_UB0CLKI FORW_UB0ENI FORW_UB0WEI FORW_LB1CLKI FORW_LB1ENI "
               "FORW_LB1WEI FORW_UB1CLKI FORW_UB1ENI FORW_UB1WEI ram_cfg ";
    }
    // These 44 entries must follow the inputs directly, because everything after the first Inp
    // entries is taken as output.
    static std::string forw_outputs() {
        return "DOA[39:0] DOAX[39:0] DOB[39:0] DOBX[39:0] ECC1B_ERRA[3:0] ECC1B_ERRB[3:0] ECC2B_ERRA[3:0] "
               "ECC2B_ERRB[3:0] FORW_CAS_WRAO FORW_CAS_WRBO FORW_CAS_BMAO FORW_CAS_BMBO FORW_CAS_RDAO "
               "FORW_CAS_RDBO FORW_UADDRAO[15:0] FORW_LADDRAO[15:0] FORW_UADDRBO[15:0] FORW_LADDRBO[15:0] "
               "FORW_UA0CLKO FORW_UA0ENO FORW_UA0WEO FORW_LA0CLKO FORW_LA0ENO FORW_LA0WEO FORW_UA1CLKO "
               "FORW_UA1ENO FORW_UA1WEO FORW_LA1CLKO FORW_LA1ENO FORW_LA1WEO FORW_UB0CLKO FORW_UB0ENO "
               "FORW_UB0WEO FORW_LB0CLKO FORW_LB0ENO FORW_LB0WEO FORW_UB1CLKO FORW_UB1ENO FORW_UB1WEO "
               "FORW_LB1CLKO FORW_LB1ENO FORW_LB1WEO CLOCKA[4:1] CLOCKB[4:1] ";
    }
    void FPGA_RAM() {
        // Bit 31 is set, so the values do not fit a signed 32-bit number as written; put straight
        // into the braced list without the cast they would be rejected as narrowing. c and e
        // differ only in 0x80, which the last row lacks.
        const int32_t c = static_cast<int32_t>(0x80000080u);
        const int32_t e = static_cast<int32_t>(0x80000000u);
        cell("FPGA_RAM", 59, {c, c, c, c, e},
             "CLKA[3:0] CLKB[3:0] ENA[3:0] ENB[3:0] GLWEA[3:0] GLWEB[3:0] ADDRA0[15:0] ADDRA1[15:0] "
             "ADDRA0X[15:0] ADDRA1X[15:0] ADDRB0[15:0] ADDRB0X[15:0] ADDRB1[15:0] ADDRB1X[15:0] C_ADDRA[7:0] "
             "C_ADDRB[7:0] DIA[39:0] DIB[39:0] WEA[39:0] WEB[39:0] " +
                 forw_inputs() + forw_outputs());
    }
    void FPGA_FIFO() {
        const int32_t c = static_cast<int32_t>(0x80000080u);
        const int32_t e = static_cast<int32_t>(0x80000000u);
        // Ten own inputs and the 39 shared ones give 49. The ten F_ and address outputs come after
        // the 44 shared outputs, so the total is 103 entries and five rows, as for FPGA_RAM.
        cell("FPGA_FIFO", 49, {c, c, c, c, e},
             "CLKA[3:0] CLKB[3:0] ENA[3:0] ENB[3:0] GLWEB[3:0] DIA[39:0] DIB[39:0] WEA[39:0] WEB[39:0] F_RSTN " +
                 forw_inputs() + forw_outputs() +
                 "F_AL_FULL[1:0] F_AL_EMPTY[1:0] F_FULL[1:0] F_EMPTY[1:0] FWR_ERR[1:0] FRD_ERR[1:0] "
                 "FWR_ADDR[15:0] FRD_ADDR[15:0] FWR_ADDRX[15:0] FRD_ADDRX[15:0]");
    }
    // The generic cells in the order of the ISE and Vivado tables.
    void generic_cells() {
        XOR();
        AND();
        OR();
        DS();
        DS4();
        DLTRSE();
        DRSE();
        KV_PLL();
        dcm("DCM");
        BUFG();
    }
    void special_blocks() {
        KV_SERDES();
        KV_FREQ_CNT();
        KV_CFG_CTRL();
        KV_USR_RSTN();
    }
    void carry4(const std::string& name) { cell(name, 4, 0, "CI CYINIT DI[3:0] S[3:0] CO[3:0] O[3:0]"); }
    void mult(const std::string& name) { cell(name, 2, 0, "A[99:0] B[99:0] P[199:0]"); }

    // ---- vendor cells present in several tables ----
    void ramd16(const std::string& p) {
        cell(p + "RAMD16", 11, 0, "RADR0 RADR1 RADR2 RADR3 WADR0 WADR1 WADR2 WADR3 I CLK WE O");
    }
    void ramb16(const std::string& p) {
        cell(p + "RAMB16BWE", 14, 0,
             "CLKA CLKB ENA ENB SSRA SSRB ADDRA[13:0] ADDRB[13:0] DIA[31:0] DIB[31:0] DIPA[3:0] DIPB[3:0] "
             "WEA[3:0] WEB[3:0] DOA[31:0] DOB[31:0] DOPA[3:0] DOPB[3:0]");
        cell(p + "RAMB16BWER", 16, 0,
             "CLKA CLKB ENA ENB RSTA RSTB REGCEA REGCEB ADDRA[13:0] ADDRB[13:0] DIA[31:0] DIB[31:0] DIPA[3:0] "
             "DIPB[3:0] WEA[3:0] WEB[3:0] DOA[31:0] DOB[31:0] DOPA[3:0] DOPB[3:0]");
    }
    void ramb18_36(const std::string& p) {
        // With 18 inputs and 4 outputs this is the longest pin list kept in a single row, so
        // TPins_count may not drop below 22.
        cell(p + "RAMB18E1", 18, 0,
             "CLKARDCLK CLKBWRCLK ENARDEN ENBWREN REGCEAREGCE REGCEB RSTRAMARSTRAM RSTRAMB RSTREGARSTREG "
             "RSTREGB ADDRARDADDR[13:0] ADDRBWRADDR[13:0] DIADI[15:0] DIBDI[15:0] DIPADIP[1:0] DIPBDIP[1:0] "
             "WEA[1:0] WEBWE[3:0] DOADO[15:0] DOBDO[15:0] DOPADOP[1:0] DOPBDOP[1:0]");
        // 22 inputs and 10 outputs make 32 entries, too many for one row, hence the two Op values.
        cell(p + "RAMB36E1", 22, {0x80, 0},
             "CLKARDCLK CLKBWRCLK ENARDEN ENBWREN REGCEAREGCE REGCEB RSTRAMARSTRAM RSTRAMB RSTREGARSTREG "
             "RSTREGB ADDRARDADDR[15:0] ADDRBWRADDR[15:0] DIADI[31:0] DIBDI[31:0] DIPADIP[3:0] DIPBDIP[3:0] "
             "WEA[3:0] WEBWE[7:0] INJECTDBITERR INJECTSBITERR CASCADEINA CASCADEINB DOADO[31:0] DOBDO[31:0] "
             "DOPADOP[3:0] DOPBDOP[3:0] CASCADEOUTA CASCADEOUTB ECCPARITY[7:0] RDADDRECC[8:0] SBITERR DBITERR");
    }
    void ibuf_intermdisable(const std::string& p) {
        cell(p + "IBUF_INTERMDISABLE_TPWRGT", 4, 0x80004, "I IBUFDISABLE INTERMDISABLE TPWRGT O");
    }
    // Pads, buffers, flip-flop and latch, LUTs and small cells common to the ISE and Vivado tables.
    void pads(const std::string& p) {
        cell(p + "AND2B1L", 2, 0, "DI SRI O");
        // PAD stands in the list twice, once as input and once as output, so that IO_TEST can
        // report it as both. In the other pads the input count alone decides: 1 makes PAD an
        // input, 0 an output.
        cell(p + "BPAD", 1, 0x600000, "PAD PAD");
        cell(p + "OPAD", 0, 0x600000, "PAD");
        cell(p + "IPAD", 1, 0x600000, "PAD");
        cell(p + "UPAD", 0, 0x600000, "PAD");
        cell(p + "BUF", 1, 0x4, "I O");
        cell(p + "INV", 1, 0xC, "I O");
        cell(p + "CKBUF", 1, 0x4, "I O");
    }

private:
    TLib lib_;
};

// The order of the calls fixes the row numbers, which GETKOMPPOS returns as the position of a
// cell. Inserting a cell shifts every row after it.
TLib make_ise() {
    Builder b;
    b.gates("X_OR");
    b.gates("X_XOR");
    b.gates("X_AND");
    b.pads("X_");
    b.cell("X_FF", 5, 0, "I CLK SET RST CE O");
    b.cell("X_IBUFDS", 2, 0x140, "I IB O");
    b.cell("X_LATCH", 4, 0, "I CLK SET RST O");
    b.cell("X_LATCHE", 5, 0, "I CLK SET RST GE O");
    b.luts("X_LUT", "ADR");
    b.cell("X_MUX2", 3, 0, "IA IB SEL O");
    b.cell("X_MUXDDR", 5, 0, "I0 I1 CE CLK0 CLK1 O");
    b.cell("X_OBUFDS", 1, 0x240, "I O OB");
    b.cell("X_OBUFTDS", 2, 0x640, "I T O OB");
    b.cell("X_PU", 0, 0x300001, "O");
    b.cell("X_PD", 0, 0x300001, "O");
    b.cell("X_SUH", 3, 0x300001, "I CLK CE");
    b.cell("X_ONE", 0, 0x200000, "O");
    b.cell("X_ZERO", 0, 0x200000, "O");
    b.cell("X_TRI", 2, 0x640, "I CTL O");
    b.cell("X_RAMS16", 7, 0, "I CLK WE ADR0 ADR1 ADR2 ADR3 O");
    b.cell("X_BUFU", 1, 0x40, "I O");
    b.cell("X_POWER", 0, 0x200000, "GND VDD");
    b.cell("X_IOBF", 3, 0x740, "I CTL IS O OI");
    b.cell("X_IOBFU", 3, 0x740, "I CTL IS O OI");
    b.dcm("X_DCM_SP");
    b.cell("X_BUFGMUX", 3, 0, "I0 I1 S O");
    b.cell("X_SFF", 7, 0, "I CLK SET RST CE SSET SRST O");
    b.cell("X_OBUF", 1, 0x240, "I O");
    b.cell("X_OBUFT", 2, 0x640, "I CTL O");
    // The unprefixed buffers are the targets of Name_Alias_Tab. Their Op values agree in the three
    // tables (0x140 for IBF, 0x240 for OBF, 0x640 for TOBF, 0x740 for IOBF), while the pin names
    // differ from table to table.
    b.cell("IBF", 1, 0x140, "I O");
    b.cell("OBF", 1, 0x240, "I O");
    b.cell("TOBF", 2, 0x640, "I CTL O");
    b.cell("IOBF", 3, 0x740, "I CTL IS Y O");
    b.cell("LVDS_IBF", 2, 0x140, "I IB O");
    b.cell("LVDS_OBF", 1, 0x240, "I O OB");
    b.cell("LVDS_TOBF", 2, 0x640, "I T O OB");
    b.cell("LVDS_IOBF", 4, 0x740, "I CTL IS ISB Y O OB");
    b.generic_cells();
    b.special_blocks();
    b.ramd16("X_");
    b.ramb16("X_");
    b.ramb18_36("X_");
    b.FPGA_RAM();
    b.cell("X_ZHOLD_DELAY", 1, 0, "DLYIN DLYIFF DLYFABRIC");
    b.cell("X_IODELAY2", 10, 0,
           "IDATAIN CAL CE CLK INC IOCLK0 IOCLK1 ODATAIN RST T DATAOUT BUSY DATAOUT2 DOUT TOUT");
    b.carry4("X_CARRY4");
    b.carry4("CARRY4");
    b.ibuf_intermdisable("X_");
    b.mult("X_MULT18X18");
    b.cell("X_MULT18X18S", 5, 0, "A[99:0] B[99:0] C CE R P[199:0]");
    b.mult("MULT");
    return b.done();
}

// Pin names here do not always match the ISE table even where the cells correspond: LUT inputs are
// I0, I1 and so on instead of ADR0, ADR1, and the tristate control of the buffers is T instead of
// CTL.
TLib make_vivado() {
    Builder b;
    b.gates("V_OR");
    b.gates("V_XOR");
    b.gates("V_AND");
    b.pads("V_");
    b.cell("V_FDCE", 4, 0, "D C CE CLR Q");
    b.cell("V_FDRE", 4, 0, "D C CE R Q");
    b.cell("V_FDPE", 4, 0, "D C CE PRE Q");
    b.cell("V_FDSE", 4, 0, "D C CE S Q");
    b.cell("V_LDCE", 4, 0, "D G GE CLR Q");
    b.cell("V_IBUFDS", 2, 0x140, "I IB O");
    b.cell("V_LATCH", 4, 0, "I CLK SET RST O");
    b.cell("V_LATCHE", 5, 0, "I CLK SET RST GE O");
    b.luts("V_LUT", "I");
    b.cell("V_MUXF7", 3, 0, "I0 I1 S O");
    b.cell("V_MUXF8", 3, 0, "I0 I1 S O");
    b.cell("V_MUXF9", 3, 0, "I0 I1 S O");
    b.cell("V_MUX2", 3, 0, "IA IB SEL O");
    b.cell("V_MUXDDR", 5, 0, "I0 I1 CE CLK0 CLK1 O");
    b.cell("V_OBUFDS", 1, 0x240, "I O OB");
    b.cell("V_OBUFTDS", 2, 0x640, "I T O OB");
    b.cell("V_PU", 0, 0x300001, "O");
    b.cell("V_PD", 0, 0x300001, "O");
    b.cell("V_SUH", 3, 0x300001, "I CLK CE");
    b.cell("V_ONE", 0, 0x200000, "O");
    b.cell("V_ZERO", 0, 0x200000, "O");
    b.cell("V_TRI", 2, 0x640, "I T O");
    b.cell("V_RAMS16", 7, 0, "I CLK WE ADR0 ADR1 ADR2 ADR3 O");
    b.cell("V_BUFU", 1, 0x40, "I O");
    b.cell("V_POWER", 0, 0x200000, "GND VDD");
    b.cell("V_IOBF", 3, 0x740, "I T IS O IO");
    // The trailing underscore belongs to the name: V_IOBUF reaches this row through its entry in
    // Name_Alias_Tab.
    b.cell("V_IOBUF_", 3, 0x740, "I T IS O IO");
    b.dcm("V_DCM_SP");
    b.cell("V_BUFGMUX", 3, 0, "I0 I1 S O");
    b.cell("V_BUFG", 1, 0, "I O");
    b.cell("V_OBUF", 1, 0x240, "I O");
    b.cell("V_OBUFT", 2, 0x640, "I T O");
    b.cell("IBF", 1, 0x140, "I O");
    b.cell("OBF", 1, 0x240, "I O");
    b.cell("TOBF", 2, 0x640, "I T O");
    b.cell("IOBF", 3, 0x740, "I T IS Y IO");
    b.cell("LVDS_IBF", 2, 0x140, "I IB O");
    b.cell("LVDS_OBF", 1, 0x240, "I O OB");
    b.cell("LVDS_TOBF", 2, 0x640, "I T O OB");
    b.cell("LVDS_IOBF", 4, 0x740, "I T IS ISB O IO IOB");
    b.generic_cells();
    b.cell("V_GND", 0, 0, "G");
    b.cell("V_VCC", 0, 0, "P");
    b.special_blocks();
    b.ramd16("V_");
    b.ramb16("V_");
    b.ramb18_36("V_");
    b.FPGA_RAM();
    b.carry4("V_CARRY4");
    b.carry4("CARRY4");
    b.ibuf_intermdisable("V_");
    b.mult("V_MULT18X18");
    b.cell("V_MULT18X18S", 5, 0, "A[99:0] B[99:0] C CE R P[199:0]");
    b.mult("MULT");
    return b.done();
}

// The generic cells are added one by one instead of through generic_cells, because this table has
// ADDF between DS4 and DLTRSE and has no DCM.
TLib make_zede_vireon() {
    Builder b;
    b.cell("KV_BUFG", 1, 0, "I O");
    b.cell("KV_DFF", 4, 0, "D CLK EN SR Q");
    b.cell("KV_DLT", 3, 0, "D G SR Q");
    b.cell("KV_INV", 1, 0xC, "I O");
    // The wide gates exist here only with eight inputs and without a number in the name, so
    // gates() does not fit; they all share this pin text.
    const std::string eight = Builder::inputs("I", 8) + "O";
    b.cell("KV_OR", 8, 0, eight);
    b.cell("KV_XOR", 8, 0, eight);
    b.cell("KV_AND", 8, 0, eight);
    b.cell("KV_NOR", 8, 0, eight);
    b.cell("KV_NAND", 8, 0, eight);
    b.luts("KV_LUT", "I");
    b.cell("KV_L2T4", 4, 0, "I0 I1 I2 I3 O");
    b.cell("KV_L2T5", 5, 0, "I0 I1 I2 I3 I4 O");
    b.cell("KV_MX2", 3, 0, "S0 D0 D1 Y");
    b.cell("KV_MX4", 6, 0, "S0 S1 D0 D1 D2 D3 Y");
    b.cell("IBF", 1, 0x140, "I Y");
    b.cell("OBF", 1, 0x240, "A O");
    b.cell("TOBF", 2, 0x640, "A T O");
    b.cell("IOBF", 3, 0x740, "A T IS Y IO");
    b.cell("LVDS_IBF", 2, 0x140, "I_P I_N Y");
    b.cell("LVDS_OBF", 1, 0x240, "A O_P O_N");
    b.cell("LVDS_TOBF", 2, 0x640, "A T O_P O_N");
    b.cell("LVDS_IOBF", 4, 0x740, "A T IS ISB Y IO_P IO_N");
    b.XOR();
    b.AND();
    b.OR();
    b.DS();
    b.DS4();
    b.cell("ADDF", 3, 0, "A B CI CO S");
    b.DLTRSE();
    b.DRSE();
    b.cell("KV_ADDF", 3, 0, "A B CI CO S");
    b.mult("KV_MULT");
    b.BUFG();
    b.KV_PLL();
    b.special_blocks();
    b.ramd16("KV_");
    b.ramb16("KV_");
    b.ramb18_36("KV_");
    b.cell("KV_BRAM_20K", 12, 0,
           "A_CLK B_CLK A_EN B_EN A_WE B_WE A_DI[19:0] B_DI[19:0] A_BM[19:0] B_BM[19:0] A_ADDR[15:0] "
           "B_ADDR[15:0] A_DO[19:0] B_DO[19:0] ECC_1B_ERR ECC_2B_ERR");
    b.cell("KV_BRAM_40K", 14, 0,
           "A_CLK B_CLK A_EN B_EN A_WE B_WE A_DI[39:0] B_DI[39:0] A_BM[39:0] B_BM[39:0] A_ADDR[15:0] "
           "B_ADDR[15:0] A_CI B_CI A_DO[39:0] B_DO[39:0] A_ECC_1B_ERR B_ECC_1B_ERR A_ECC_2B_ERR B_ECC_2B_ERR");
    b.FPGA_RAM();
    // 12 inputs and 14 outputs make 26 entries, so a second row is needed.
    b.cell("KV_FIFO_40K", 12, {0x80, 0},
           "A_CLK B_CLK A_EN B_EN B_WE A_DI[39:0] B_DI[39:0] A_BM[39:0] B_BM[39:0] F_RST_N "
           "F_ALMOST_FULL_OFFSET[14:0] F_ALMOST_EMPTY_OFFSET[14:0] A_DO[39:0] B_DO[39:0] A_ECC_1B_ERR "
           "B_ECC_1B_ERR A_ECC_2B_ERR B_ECC_2B_ERR F_FULL F_EMPTY F_ALMOST_FULL F_ALMOST_EMPTY F_RD_ERROR "
           "F_WR_ERROR F_RD_PTR[15:0] F_WR_PTR[15:0]");
    b.FPGA_FIFO();
    b.carry4("KV_CARRY4");
    b.carry4("CARRY4");
    b.ibuf_intermdisable("KV_");
    b.mult("MULT");
    b.cell("KV_IDDR", 2, 0, "CLK D Q0 Q1");
    b.cell("KV_ODDR", 4, 0, "CLK D0 D1 DDR Q");
    return b.done();
}

// A name ending in "*" stands for any bit of that bus, and Pin_Alias puts the index back: DOADO[5]
// becomes DOA[5]. The entries without "*" match only the exact pin and carry their fixed index in
// the alias.
Talias_arr ram_common() {
    return Talias_arr{{"CLKARDCLK", "CLKA[0]"},   {"CLKBWRCLK", "CLKB[0]"},       {"ENARDEN", "ENA[0]"},
                 {"ENBWREN", "ENB[0]"},      {"DOADO*", "DOA"},              {"DOBDO*", "DOB"},
                 {"ADDRARDADDR*", "ADDRA0"}, {"ADDRBWRADDR*", "ADDRB0"},     {"DIADI*", "DIA"},
                 {"DIBDI*", "DIB"}};
}

// Extends the common rows by the write enables and parity bits, whose targets depend on the width
// (18, anything else counts as 36) and on sdp.
Talias_arr ram_tab(int width, bool sdp) {
    Talias_arr t = ram_common();
    const int we = width == 18 ? 4 : 8;
    const int half = we / 2;
    for (int k = 0; k < we; ++k) {
        const std::string pin = "WEBWE[" + std::to_string(k) + "]";
        std::string alias;
        // For width 18 and sdp the four bits WEBWE[0..3] become WEA[0], WEA[1], WEB[0], WEB[1].
        // Without sdp the first two become WEB[0] and WEB[1] and the upper two "nc". For width 36
        // the same split falls after bit 3 of eight.
        if (sdp)
            alias = k < half ? "WEA[" + std::to_string(k) + "]" : "WEB[" + std::to_string(k - half) + "]";
        else
            alias = k < half ? "WEB[" + std::to_string(k) + "]" : "nc";
        t.push_back({pin, alias});
    }
    // Parity bits are placed directly above the data bits of the same bus: DIPADIP[1] becomes
    // DIA[17] for width 18, and DIPADIP[3] becomes DIA[35] for width 36.
    const int par = width == 18 ? 2 : 4;
    const int off = width == 18 ? 16 : 32;
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"DIPADIP", "DIA"}, {"DIPBDIP", "DIB"}, {"DOPADOP", "DOA"}, {"DOPBDOP", "DOB"}})
        for (int k = 0; k < par; ++k)
            t.push_back({from + "[" + std::to_string(k) + "]", to + "[" + std::to_string(off + k) + "]"});
    return t;
}

// Parity bits go to bits 32 to 35, so DIPB[2] becomes DIB[34]. Pins such as DIA, DOA and WEA have
// no entry because Pin_Alias returns unlisted names unchanged.
Talias_arr ramb16_tab() {
    Talias_arr t;
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"DIPA", "DIA"}, {"DIPB", "DIB"}, {"DOPA", "DOA"}, {"DOPB", "DOB"}})
        for (int k = 0; k < 4; ++k)
            t.push_back({from + "[" + std::to_string(k) + "]", to + "[" + std::to_string(32 + k) + "]"});
    for (auto r : Talias_arr{{"CLKA", "CLKA[0]"},
                             {"CLKB", "CLKB[0]"},
                             {"ENA", "ENA[0]"},
                             {"ENB", "ENB[0]"},
                             {"ADDRA*", "ADDRA0"},
                             {"ADDRB*", "ADDRB0"}})
        t.push_back(r);
    return t;
}

// Has to stay above the Pin_Alias_Tab constants: objects of one source file are initialized from
// top to bottom, and two of those tables are copied from this one at start-up. The order of the
// entries matters too, since bram20_rows takes the first 14.
const Talias_arr bram40_rows{
    {"A_CLK", "CLKA[0]"},   {"B_CLK", "CLKB[0]"},   {"A_EN", "ENA[0]"},     {"B_EN", "ENB[0]"},
    {"A_DI*", "DIA"},       {"B_DI*", "DIB"},       {"A_DO*", "DOA"},       {"B_DO*", "DOB"},
    {"A_ADDR*", "ADDRA0"},  {"B_ADDR*", "ADDRB0"},  {"A_BM*", "WEA"},       {"B_BM*", "WEB"},
    {"A_WE", "GLWEA[0]"},   {"B_WE", "GLWEB[0]"},   {"A_ECC_1B_ERR", "ECC1B_ERRA[0]"},
    {"B_ECC_1B_ERR", "ECC1B_ERRB[0]"},              {"A_ECC_2B_ERR", "ECC2B_ERRA[0]"},
    {"B_ECC_2B_ERR", "ECC2B_ERRB[0]"},              {"A_CI", "nc"},         {"B_CI", "nc"}};

Talias_arr bram20_rows() {
    // The first 14 entries run from A_CLK to B_WE. The ones after them are left out because
    // KV_BRAM_20K has no A_CI and B_CI and has a single pair of ECC pins, added below. An entry
    // inserted among the first 14 above means adapting this number.
    Talias_arr t(bram40_rows.begin(), bram40_rows.begin() + 14);
    t.push_back({"ECC_1B_ERR", "ECC1B_ERRA[0]"});
    t.push_back({"ECC_2B_ERR", "ECC2B_ERRA[0]"});
    return t;
}

}  // namespace

// The first call builds all three tables, whichever is asked for, so a wrong row count in any of
// them shows up there as an exception. Later calls return the same objects, and the references
// stay valid until the program ends.
const Libconst::TLib& primitive_table(T_lib_type t) {
    static const TLib ise = make_ise();
    static const TLib vivado = make_vivado();
    static const TLib zede = make_zede_vireon();
    switch (t) {
        case T_lib_type::ISE: return ise;
        case T_lib_type::Vivado: return vivado;
        // Every type other than ISE and Vivado gets the KV table.
        default: return zede;
    }
}

void copy_lib(T_lib_type t) {
    // Everything kept in the state from an earlier import is dropped, so that no index or expanded
    // cell of another table survives.
    state = State{};
    // This is a copy; the shared table itself stays untouched.
    state.l_X_CONVERT = primitive_table(t);
    const auto& tab = state.l_X_CONVERT.NameTab;
    // emplace keeps the first index for a repeated name, so a cell spread over several rows is
    // found at its first row and not at a continuation.
    for (int32_t i = 0; i < static_cast<int32_t>(tab.size()); ++i)
        if (!tab[static_cast<size_t>(i)].empty()) state.first_row.emplace(tab[static_cast<size_t>(i)][0].Name, i);
}

// Vendor cell names on the left, cells of the primitive tables on the right. The X_, V_ and KV_
// names of all vendors can share one list because their prefixes keep them apart.
const Talias_arr Name_Alias_Tab{
    {"X_OBUF", "OBF"},        {"X_OBUFT", "TOBF"},        {"X_BUF", "IBF"},
    {"X_CKBUF", "IBF"},       {"X_IOBF", "IOBF"},         {"X_IBUF_INTERMDISABLE_TPWRGT", "IBF"},
    {"X_OBUFDS", "LVDS_OBF"}, {"X_OBUFTDS", "LVDS_TOBF"}, {"X_IBUFDS", "LVDS_IBF"},
    {"X_LVIOBF", "LVDS_IOBF"}, {"V_OBUF", "OBF"},         {"V_OBUFT", "TOBF"},
    {"V_BUF", "IBF"},         {"V_IOBUF", "V_IOBUF_"},    {"V_OBUFDS", "LVDS_OBF"},
    {"V_OBUFTDS", "LVDS_TOBF"}, {"V_IBUFDS", "LVDS_IBF"}, {"V_IBUF", "IBF"},
    {"KV_OBUF", "OBF"},       {"KV_TOBUF", "TOBF"},       {"KV_IBUF", "IBF"},
    {"KV_IOBUF", "IOBF"},     {"KV_LVDS_OBUF", "LVDS_OBF"}, {"KV_LVDS_TOBUF", "LVDS_TOBF"},
    {"KV_LVDS_IBUF", "LVDS_IBF"}, {"KV_LVDS_IOBUF", "LVDS_IOBF"}, {"KV_PLL_ADV", "KV_PLL"}};

const Talias_arr Pin_Alias_Tab_KV_BRAM_40K = bram40_rows;
const Talias_arr Pin_Alias_Tab_KV_BRAM_20K = bram20_rows();
// "+20" adds an offset to the bit index: F_ALMOST_FULL_OFFSET[3] becomes WEA[23]. The 15 bits of
// the full offset thus land on WEA[20] to WEA[34], those of the empty offset on WEA[0] to WEA[14].
const Talias_arr Pin_Alias_Tab_KV_FIFO_40K{
    {"A_CLK", "CLKA[0]"},
    {"B_CLK", "CLKB[0]"},
    {"A_EN", "ENA[0]"},
    {"B_EN", "ENB[0]"},
    {"A_DI*", "DIA"},
    {"B_DI*", "DIB"},
    {"A_DO*", "DOA"},
    {"B_DO*", "DOB"},
    {"A_BM*", "WEA"},
    {"B_BM*", "WEB"},
    {"B_WE", "GLWEB[0]"},
    {"F_RST_N", "F_RSTN"},
    {"F_ALMOST_FULL_OFFSET*", "WEA+20"},
    {"F_ALMOST_EMPTY_OFFSET*", "WEA"},
    {"F_FULL", "F_FULL[0]"},
    {"F_EMPTY", "F_EMPTY[0]"},
    {"F_ALMOST_FULL", "F_AL_FULL[0]"},
    {"F_ALMOST_EMPTY", "F_AL_EMPTY[0]"},
    {"F_RD_ERROR", "FRD_ERR[0]"},
    {"F_WR_ERROR", "FWR_ERR[0]"},
    {"F_RD_PTR*", "FRD_ADDR"},
    {"F_WR_PTR*", "FWR_ADDR"},
    {"A_ECC_1B_ERR", "ECC1B_ERRA[0]"},
    {"B_ECC_1B_ERR", "ECC1B_ERRB[0]"},
    {"A_ECC_2B_ERR", "ECC2B_ERRA[0]"},
    {"B_ECC_2B_ERR", "ECC2B_ERRB[0]"}};
const Talias_arr Pin_Alias_Tab_X_RAMB16BWE = ramb16_tab();
const Talias_arr Pin_Alias_Tab_X_RAMB18E_TDP = ram_tab(18, false);
const Talias_arr Pin_Alias_Tab_X_RAMB18E_SDP = ram_tab(18, true);
const Talias_arr Pin_Alias_Tab_X_RAMB36E_TDP = ram_tab(36, false);
const Talias_arr Pin_Alias_Tab_X_RAMB36E_SDP = ram_tab(36, true);

// Row g lists the bit numbers of one byte as text: places 1 to 8 hold 8g to 8g+7, and place 9
// holds 32+g, the parity position also used by ramb16_tab. Row 1 is "8" to "15" and then "33";
// place 0 stays empty.
const std::array<std::array<std::string, 10>, 4> WE_array = [] {
    std::array<std::array<std::string, 10>, 4> a{};
    for (int g = 0; g < 4; ++g) {
        for (int k = 1; k <= 8; ++k) a[g][k] = std::to_string(8 * g + k - 1);
        a[g][9] = std::to_string(32 + g);
    }
    return a;
}();

}  // namespace Lib_x_convert

// ---- lookups and the type table of the import ----

namespace Fpga_convert {

// Returns the row of the cell, or -1. Only the first 40 characters of the name count. On success
// the cell is also left in Libconst::state.NameTabEntry; on -1 that entry still holds the result
// of an earlier search, so check the return value before calling IO_TEST.
int32_t GETKOMPPOS(const std::string& name, const Libconst::TLib& lib) {
    const std::string key = name.substr(0, 40);
    auto& lx = Lib_x_convert::state;
    // The address decides, not the content: a copy of the loaded table takes the slower search
    // below.
    if (&lib == &lx.l_X_CONVERT) {  // the loaded table: indexed, expanded once per cell
        const auto it = lx.first_row.find(key);
        if (it == lx.first_row.end()) return -1;
        Libconst::state.NameTabEntry = expanded_cell(it->second);
        return it->second;
    }
    // Name_cnt is the last valid index, hence "<="; the second condition guards against a count
    // larger than the table.
    for (int32_t i = 0; i <= lib.Name_cnt && i < static_cast<int32_t>(lib.NameTab.size()); ++i) {
        const auto& row = lib.NameTab[static_cast<size_t>(i)];
        if (!row.empty() && row[0].Name == key) {
            Fpga_utils::Gen_NameTabEntry(i, lib, 0, Libconst::state.NameTabEntry);
            return i;
        }
    }
    return -1;
}

// Looks the pin up in NameTabEntry, so a successful GETKOMPPOS has to come first. The result is 0
// for an unknown pin, 1 for an input, 2 for an output and 3 for both; in_no and out_no are
// positions counted from 1 within their own group.
int32_t IO_TEST(const std::string& pin, int32_t& in_no, int32_t& out_no) {
    const auto& e = Libconst::state.NameTabEntry;
    int32_t result = 0;
    in_no = 0;
    out_no = 0;
    for (size_t i = 1; i < e.P.size() && i <= 999 && !e.P[i].empty(); ++i) {
        if (e.P[i] != pin) continue;
        const int32_t k = static_cast<int32_t>(i);
        // Entries behind the first Inp are outputs. With Inp = 6 and the pins "D0 D1 D2 D3 S0 S1
        // Y", Y at place 7 gives result 2 and out_no 1, and S0 gives result 1 and in_no 5.
        if (k > e.Inp) {
            result += 2;
            out_no = k - e.Inp;
        } else {
            // Plain assignment is enough, because inputs stand before outputs. For "PAD PAD" with
            // Inp = 1 the first hit sets 1 and the second adds 2, giving 3.
            result = 1;
            in_no = k;
        }
    }
    return result;
}

// An empty result means that the name has no alias; the caller has to keep the original name then.
std::string Comp_Alias(const std::string& name) {
    for (const auto& r : Lib_x_convert::Name_Alias_Tab)
        if (r.Name == name) return r.Alias;
    return {};
}

// Translates one pin through a table. The first matching entry wins, whether exact or with "*", so
// the order of a table matters when both could match.
std::string Pin_Alias(const std::string& pin, const Lib_x_convert::Talias_arr& tab) {
    std::string wild;
    int32_t idx = 0;
    const auto b = pin.find('[');
    const auto e = pin.find(']');
    // DIADI[7] yields the pattern "DIADI*" and the index 7. Without an index the pattern stays
    // empty, and only exact entries can match.
    if (b != std::string::npos && e != std::string::npos && b < e) {
        wild = pin.substr(0, b) + "*";
        idx = Fpga_utils::read_number(pin.substr(b + 1, e - b - 1));
    }
    for (const auto& r : tab) {
        // An entry with an empty name ends the table early.
        if (r.Name.empty()) break;
        const bool exact = r.Name == pin;
        if (!exact && (wild.empty() || r.Name != wild)) continue;
        std::string result = r.Alias;
        int32_t off = 0;
        // The offset is cut off the alias before the index is added, so "WEA+20" with index 3
        // gives "WEA" and then WEA[23].
        const auto plus = result.find('+');
        if (plus != std::string::npos) {
            off = Fpga_utils::read_number(result.substr(plus + 1));
            result.resize(plus);
        }
        // An exact match already names the full target, for example WEB[1] or "nc", and gets no
        // index.
        if (!exact) result += "[" + std::to_string(idx + off) + "]";
        return result;
    }
    return pin;
}

namespace {

// A name as the name file keeps it.
std::string stored_name(const std::string& key) {
    // The limit includes the chr(5) in front of a port, so a port name keeps one character less
    // than a cell type.
    const auto max = static_cast<size_t>(Caeconst::IDkomp_name_max);
    if (key.size() <= max) return key;
    // an escaped identifier ends with its blank, also when it is cut
    if (key.size() > 1 && key[0] == '\x05' && key[1] == '\\') return key.substr(0, max - 1) + " ";
    return key.substr(0, max);
}

}  // namespace

// Returns the id of a name, creating it at the first call. For a cell type anzahl counts the calls
// and value is ignored; for a port (special) it holds value. A name too long to be stored whole is
// not entered in the lookup, so each call with it creates a new id.
int32_t COUNT_KOMP(const std::string& name, bool special, uint32_t value) {
    auto& st = state;
    // Ports live under chr(5) + name and never share an entry with a cell type.
    const std::string key = special ? std::string(1, '\x05') + name : name;
    int32_t i;
    const auto it = st.id_lookup.find(key);
    if (it != st.id_lookup.end()) {
        i = it->second;
        auto& rec = st.array_id[static_cast<size_t>(i)];
        rec.anzahl += 1;
        // Replaces the count just raised: a port met again keeps its value and gets bit 0x8000 as
        // a mark, so value 1 becomes 0x8001.
        if (special) rec.anzahl = value | 0x8000u;
    } else {
        st.lauf_ID += 1;
        i = st.lauf_ID;
        Caeconst::IDkomp rec;
        rec.name = stored_name(key);
        rec.anzahl = special ? value : 1;
        // Ids start at 1 and index the array directly, so it must reach one place further than the
        // id.
        if (static_cast<int32_t>(st.array_id.size()) <= i) st.array_id.resize(static_cast<size_t>(i) + 1);
        st.array_id[static_cast<size_t>(i)] = rec;
        // A name cut to 80 characters never equals the whole name again.
        if (rec.name == key) st.id_lookup.emplace(key, i);
    }
    // Place 0 belongs to no name. Its anzahl takes the id handled by this call, whether new or
    // found again.
    st.array_id[0].anzahl = static_cast<uint32_t>(i);
    return i;
}

namespace {

// A name for a message: a long one by its start and its length.
std::string shown_name(const std::string& name) {
    if (name.size() <= 200) return name;
    return name.substr(0, 100) + "... (" + std::to_string(name.size()) + " characters)";
}

// The name file keeps 80 characters of a port and a 16-bit index: two ports
// must not become one name, and no port may lie beyond the index.
void check_port_name(const TComponent& c) {
    auto& st = state;
    // Checked before the names are compared, so a port bus that is too wide is reported as such.
    if (c.id_index > 0xFFFF)
        parse_stop(c.quellzeile, "Port " + c.name + ": the internal files hold at most 65535 names, the ports "
                                 "of the design need more (a port bus too wide)");
    const std::string key = std::string(1, '\x05') + c.name;
    const std::string stored = stored_name(key);
    // The map goes from the stored name to the full one. Meeting the same port again is fine; two
    // different ports that agree in all the characters kept would share one stored name and stop
    // the import.
    const auto [it, fresh] = st.stored_ports.emplace(stored, c.name);
    if (!fresh && it->second != c.name)
        parse_stop(c.quellzeile, "Ports " + shown_name(it->second) + " and " + shown_name(c.name) + " both become " +
                                     stored.substr(1) + " in the name file, which keeps " +
                                     std::to_string(Caeconst::IDkomp_name_max - 1) + " characters of a port name");
    // A shortened port is reported only when its stored name is new, so the warning does not
    // repeat. substr(1) drops the chr(5) from the text shown.
    if (fresh && stored != key)
        Console::writeln("WARNING: (" + std::to_string(c.quellzeile) + "): Port " + shown_name(c.name) +
                         " is written as " + stored.substr(1) + ": the name file keeps " +
                         std::to_string(Caeconst::IDkomp_name_max - 1) + " characters of a port name");
}

}  // namespace

// Rebuilds the name list from scratch: fixed ids for the known cell types first, then one pass
// over the components. The fixed part must come first so that its ids do not depend on the design.
void MAKE_ID() {
    using M = Caeconst::Tsource_lib_mode;
    auto& st = state;
    st.array_id.assign(1, Caeconst::IDkomp{});
    st.id_lookup.clear();
    st.stored_ports.clear();
    st.lauf_ID = 0;
    const M mode = Caeconst::state.source_lib_mode;
    const std::string lut = (mode == M::is_Vivado || mode == M::is_YoSys) ? "V_LUT" : "X_LUT";
    // On the emptied list LUT0 to LUT8 get the ids 1 to 9, and the 20 generic names below get 10
    // to 29.
    for (int k = 0; k <= 8; ++k)
        st.LUT_pos_arr[static_cast<size_t>(k)].PosNameTab = COUNT_KOMP(lut + std::to_string(k), false, 0);
    const std::pair<const char*, TPos*> generic[] = {
        {"XOR", &st.XOR_pos},       {"AND", &st.AND_pos},       {"OR", &st.OR_pos},
        {"INV", &st.INV_pos},       {"ADDF", &st.ADDF_pos},     {"DS", &st.MX2_pos},
        {"DS4", &st.MX4_pos},       {"DLTRSE", &st.DLTRSE_pos}, {"DRSE", &st.DRSE_pos},
        {"FPGA_RAM", &st.FPGA_RAM_pos}, {"DCM", &st.DCM_pos},   {"BUFG", &st.BUFG_pos},
        {"IBF", &st.IBF_pos},       {"OBF", &st.OBF_pos},       {"IOBF", &st.IOBF_pos},
        {"CARRY4", &st.CARRY4_pos}, {"IDDR", &st.IDDR_pos},     {"ODDR", &st.ODDR_pos},
        {"L2T4", &st.L2T4_pos},     {"L2T5", &st.L2T5_pos}};
    for (const auto& [name, pos] : generic) pos->PosNameTab = COUNT_KOMP(name, false, 0);
    // Registering the names counted each of them once, so the counts go back to 0 while the ids
    // stay. Place 0 holds 29 here because the last name registered was new; a repeated name at the
    // end of the list would leave some counts standing.
    for (int32_t k = 1; k <= static_cast<int32_t>(st.array_id[0].anzahl); ++k)
        st.array_id[static_cast<size_t>(k)].anzahl = 0;
    // Components are numbered from 1, and those with use 0 get no new id. Ports are entered under
    // their own name, with value 1 for inputs and 0 for outputs and inouts; other components are
    // entered under their type, so all instances of one type share an id, provided its name is
    // stored whole.
    for (int32_t i = 1; i <= st.komp_anz; ++i) {
        TComponent& c = st.array_comp[static_cast<size_t>(i)];
        if (c.use == 0) continue;
        if (c.typ == "#output" || c.typ == "#inout")
            c.id_index = COUNT_KOMP(c.name, true, 0);
        else if (c.typ == "#input")
            c.id_index = COUNT_KOMP(c.name, true, 1);
        else
            c.id_index = COUNT_KOMP(c.typ, false, 0);
        // Has to come after the id is assigned, because the check reads c.id_index.
        if (c.typ.starts_with("#")) check_port_name(c);
    }
}

}  // namespace Fpga_convert
