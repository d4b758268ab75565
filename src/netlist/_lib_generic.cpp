/*
 * Builds the table of library cells once at program start and keeps it as the constant l_generic.
 * Two literal tables feed it: one gives each cell's column 0 data and its fabric name, the other
 * replaces the fabric data of the rows where the two columns differ. The build first fills both
 * columns of a row from the same source, then lays the replacements over the fabric column, so the
 * two passes cannot change places. A row's position is its identity: the replacements and the type
 * words of netlines refer to cells by row number, so inserting or removing a row in the middle
 * shifts the meaning of the later numbers.
 */
#include "netlist/_lib_generic.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace Lib_generic {

namespace {

// One literal row, whose index in generic_rows is the row number used everywhere else. The generic
// form of a type word carries that index in bits 16-28: NA2 in row 13 gives 13 << 16 = 0x000D0000
// with name record 0. The text fields must not be null; an absent text is written as "", because
// build turns them into strings without a check.
struct Row {
    // Does not identify a row. FPGA_RAM stands in rows 152 to 156 because its pins need five rows,
    // while the second row of LD8 (71) has a blank name. A search by name therefore has to allow
    // for repeated and blank entries.
    const char* name;
    // Number of inputs of the whole cell, with a bus such as DI[3:0] counted as one. A cell spread
    // over several rows repeats the total in each of them, so the count can exceed the names in
    // one row: FPGA_RAM has 24 + 24 + 11 = 59, the last input being ram_cfg in its third row.
    int32_t inp;
    // Flag word, unsigned because values such as 0x80000080 do not fit a signed 32-bit integer and
    // would be rejected as narrowing inside the braces of the table. It becomes signed only when
    // build stores it.
    uint32_t op;
    double gc;
    // The order carries meaning, since set_pins numbers the names by position. A bus is one name
    // as long as it holds no blank. A long list goes on in the next row: RAM8K8 has 25 inputs, of
    // which row 140 names 24 and row 141 starts with the last one, OEN, before the outputs.
    const char* pins;      // blank-separated, inputs first
    // Replaces only the name in the fabric column; the other fabric values come from column 0 or
    // from kpe_overrides. Several rows can share one name, as DSN, DSN_GF and DSN_GF_C do with
    // KPE_MUX2N, so it cannot be traced back to a single row.
    const char* kpe_name;  // name in the fabric column
};

// Column 0, with each row's name in the fabric column.
const Row generic_rows[] = {
    {"", 0, 0x0u, 0, "", ""},  // 0
    {"POWER", 0, 0x0u, 0, "GND VDD", "POWER"},  // 1
    {"IOBFUSB", 5, 0x40u, 2, "SUS OEN TDP TDM CNTL PO MO RDP RDM RXD", ""},  // 2
    {"NIN1", 1, 0x4u, 2, "A Y", "KPE_NINDLY"},  // 3
    {"NIN2", 1, 0x4u, 2, "A Y", "KPE_"},  // 4
    {"NIN3", 1, 0x4u, 3, "A Y", "KPE_"},  // 5
    {"NIN4", 1, 0x4u, 4, "A Y", "KPE_"},  // 6
    {"INV1", 1, 0xCu, 1, "A Y", "KPE_INV"},  // 7
    {"INV2", 1, 0xCu, 2, "A Y", "KPE_INV2"},  // 8
    {"INV3", 1, 0xCu, 3, "A Y", "KPE_"},  // 9
    {"INV4", 1, 0xCu, 4, "A Y", "KPE_"},  // 10
    {"INV6", 1, 0xCu, 4, "A Y", "KPE_"},  // 11
    {"INV8", 1, 0xCu, 4, "A Y", "KPE_INV8"},  // 12
    {"NA2", 2, 0x10018u, 2, "A B Y", "KPE_NAND2"},  // 13
    {"NA3", 3, 0x10018u, 3, "A B C Y", "KPE_NAND3"},  // 14
    {"NA4", 4, 0x10018u, 4, "A B C D Y", "KPE_"},  // 15
    {"NA5", 5, 0x10018u, 5, "A B C D E Y", "KPE_"},  // 16
    {"NA6", 6, 0x10018u, 5, "A B C D E F Y", "KPE_"},  // 17
    {"NA8", 8, 0x10018u, 7, "A B C D E F G H Y", "KPE_"},  // 18
    {"NO2", 2, 0x20018u, 2, "A B Y", "KPE_NOR2"},  // 19
    {"NO3", 3, 0x20018u, 3, "A B C Y", "KPE_NOR3"},  // 20
    {"NO4", 4, 0x20018u, 4, "A B C D Y", "KPE_NOR4"},  // 21
    {"NO5", 5, 0x20018u, 5, "A B C D E Y", "KPE_"},  // 22
    {"NO6", 6, 0x20018u, 5, "A B C D E F Y", "KPE_"},  // 23
    {"NO8", 8, 0x20018u, 7, "A B C D E F G H Y", "KPE_"},  // 24
    {"AN2", 2, 0x10010u, 2, "A B Y", "KPE_AND2"},  // 25
    {"AN3", 3, 0x10010u, 3, "A B C Y", "KPE_AND3"},  // 26
    {"AN4", 4, 0x10010u, 3, "A B C D Y", "KPE_AND4"},  // 27
    {"OR2", 2, 0x20010u, 2, "A B Y", "KPE_OR2"},  // 28
    {"OR3", 3, 0x20010u, 3, "A B C Y", "KPE_"},  // 29
    {"OR4", 4, 0x20010u, 3, "A B C D Y", "KPE_OR4"},  // 30
    {"EXN", 2, 0x40018u, 3, "A B Y", "KPE_XNOR2"},  // 31
    {"EXO", 2, 0x40010u, 3, "A B Y", "KPE_XOR2"},  // 32
    {"ADDF", 3, 0x0u, 9, "A B CI CO S", "KPE_ADDF"},  // 33
    {"AO1", 3, 0x0u, 2, "A B C Y", "KPE_"},  // 34
    {"AOI22", 4, 0x0u, 2, "A B C D Y", "KPE_"},  // 35
    {"AOI23", 5, 0x0u, 2, "A B C D E Y", "KPE_"},  // 36
    {"OAI12", 3, 0x0u, 2, "A B C Y", "KPE_"},  // 37
    {"AOI12", 3, 0x0u, 2, "A B C Y", "KPE_"},  // 38
    {"AOI222", 6, 0x0u, 2, "A B C D E F Y", "KPE_"},  // 39
    {"oai232", 5, 0x0u, 2, "A B C D E F Y", "KPE_"},  // 40
    {"OAI22", 4, 0x0u, 2, "A B C D Y", "KPE_"},  // 41
    {"OAI222", 6, 0x0u, 2, "A B C D E F Y", "KPE_"},  // 42
    {"D", 2, 0x1022u, 7, "D CK Q QB", "KPE_"},  // 43
    {"DN", 2, 0x22u, 7, "D CKB Q QB", "KPE_"},  // 44
    {"DR", 3, 0x1022u, 8, "RB D CK Q QB", "KPE_"},  // 45
    {"DST", 3, 0x22u, 8, "SB D CK Q QB", "KPE_"},  // 46
    {"DRS", 4, 0x22u, 10, "SB RB D CK Q QB", "KPE_DFFRS"},  // 47
    {"DRSE", 5, 0x22u, 10, "SB RB D CK EN Q", "KPE_"},  // 48
    {"JK", 3, 0x22u, 10, "J CK K Q QB", "KPE_"},  // 49
    {"JKR", 4, 0x22u, 11, "RB J CK K Q QB", "KPE_"},  // 50
    {"JKRS", 5, 0x22u, 12, "SB RB J CK K Q QB", "KPE_"},  // 51
    {"DLT", 2, 0x1022u, 5, "D G Q QB", "KPE_LD"},  // 52
    {"DXLT", 2, 0x22u, 5, "D GB Q QB", "KPE_"},  // 53
    {"DLTR", 3, 0x1022u, 5, "D G RB Q QB", "KPE_DLR"},  // 54
    {"DLTRS", 4, 0x1022u, 5, "D G RB SB Q QB", "KPE_DLRS"},  // 55
    {"DLTRSE", 5, 0x1022u, 5, "D G RB SB EN Q", "KPE_"},  // 56
    {"DLY1", 1, 0x0u, 8, "A Y", "KPE_"},  // 57
    {"DLY2", 1, 0x0u, 8, "A Y", "KPE_"},  // 58
    {"DLY5", 1, 0x0u, 8, "A Y", "KPE_"},  // 59
    {"DLY10", 1, 0x0u, 16, "A Y", "KPE_"},  // 60
    {"DS", 3, 0x0u, 3, "S B A Y", "KPE_MUX2"},  // 61
    {"DSN", 3, 0x8u, 3, "S B A YB", "KPE_MUX2N"},  // 62
    {"DS4T1", 6, 0x0u, 6, "A B D0 D1 D2 D3 Y", "KPE_MUX4"},  // 63
    {"DSN_GF", 3, 0x8u, 3, "S B A YB", "KPE_MUX2N"},  // 64
    {"DSN_GF_C", 3, 0x8u, 3, "S B A YB", "KPE_MUX2N"},  // 65
    {"FMX4", 8, 0x0u, 0, "D0 D1 D2 D3 S0 S0N S1 S1N Y", "FMX4"},  // 66
    {"FMXI4", 8, 0x0u, 0, "D0 D1 D2 D3 S0 S0N S1 S1N Y", "FMXI4"},  // 67
    {"FMX8", 14, 0x0u, 0, "D0 D1 D2 D3 D4 D5 D6 D7 S0 S0N S1 S1N S2 S2N Y", "FMX8"},  // 68
    {"FMXI8", 14, 0x0u, 0, "D0 D1 D2 D3 D4 D5 D6 D7 S0 S0N S1 S1N S2 S2N Y", "FMXI8"},  // 69
    {"LD8", 9, 0x80u, 0, "D0 D1 D2 D3 D4 D5 D6 D7 G Q0 Q1 Q2 Q3 Q4 Q5 Q6 Q7 QN0 QN1 QN2 QN3 QN4 QN5 QN6", "LD8"},  // 70
    {"", 9, 0x0u, 0, "QN7", ""},  // 71
    {"CIBF", 1, 0x140u, 1, "I Y", "KPE_"},  // 72
    {"COBF", 1, 0x240u, 1, "A O", "KPE_"},  // 73
    {"CTOBF", 2, 0x640u, 1, "A CKB O", "KPE_"},  // 74
    {"CIOBF", 2, 0x740u, 1, "A CKB Y O", "KPE_"},  // 75
    {"IBF", 1, 0x140u, 1, "I Y", "KPE_IBF"},  // 76
    {"IBFD", 1, 0x140u, 1, "I Y", "KPE_"},  // 77
    {"IBFU", 1, 0x140u, 1, "I Y", "KPE_"},  // 78
    {"IBFC", 1, 0x140u, 1, "I Y", "KPE_"},  // 79
    {"IBFCD", 1, 0x140u, 1, "I Y", "KPE_"},  // 80
    {"IBFCU", 1, 0x140u, 1, "I Y", "KPE_"},  // 81
    {"IBFCS", 1, 0x140u, 1, "I Y", "KPE_"},  // 82
    {"IBFCSD", 1, 0x140u, 1, "I Y", "KPE_"},  // 83
    {"IBFCSU", 1, 0x140u, 1, "I Y", "KPE_"},  // 84
    {"OBF", 1, 0x240u, 1, "A O", "KPE_OBF"},  // 85
    {"OBF1M", 1, 0x240u, 1, "A O", "KPE_"},  // 86
    {"OBF2M", 1, 0x240u, 1, "A O", "KPE_"},  // 87
    {"OBF6M", 1, 0x240u, 1, "A O", "KPE_"},  // 88
    {"OBF8M", 1, 0x240u, 1, "A O", "KPE_"},  // 89
    {"OBF12M", 1, 0x240u, 1, "A O", "KPE_"},  // 90
    {"OBF16M", 1, 0x240u, 1, "A O", "KPE_"},  // 91
    {"OBF24M", 1, 0x240u, 1, "A O", "KPE_"},  // 92
    {"TOBF", 2, 0x640u, 1, "A CKB O", "KPE_TOBF"},  // 93
    {"TOBF1M", 2, 0x640u, 1, "A CKB O", "KPE_"},  // 94
    {"TOBF2M", 2, 0x640u, 1, "A CKB O", "KPE_"},  // 95
    {"TOBF6M", 2, 0x640u, 1, "A CKB O", "KPE_"},  // 96
    {"TOBF8M", 2, 0x640u, 1, "A CKB O", "KPE_"},  // 97
    {"TOBF12M", 2, 0x640u, 1, "A CKB O", "KPE_"},  // 98
    {"TOBF16M", 2, 0x640u, 1, "A CKB O", "KPE_"},  // 99
    {"TOBF24M", 2, 0x640u, 1, "A CKB O", "KPE_"},  // 100
    {"IOBF", 2, 0x740u, 1, "A CKB Y O", "KPE_IOBF"},  // 101
    {"IOBFS", 2, 0x740u, 1, "A CKB Y O", "KPE_"},  // 102
    {"IOBF1M", 2, 0x740u, 1, "A CKB Y O", "KPE_"},  // 103
    {"IOBF2M", 2, 0x740u, 1, "A CKB Y O", "KPE_"},  // 104
    {"IOBF6M", 2, 0x740u, 1, "A CKB Y O", "KPE_"},  // 105
    {"IOBF8M", 2, 0x740u, 1, "A CKB Y O", "KPE_"},  // 106
    {"IOBF12M", 2, 0x740u, 1, "A CKB Y O", "KPE_"},  // 107
    {"IOBF16M", 2, 0x740u, 1, "A CKB Y O", "KPE_"},  // 108
    {"IOBF24M", 2, 0x740u, 1, "A CKB Y O", "KPE_"},  // 109
    {"IOBFU", 2, 0x740u, 1, "A CKB Y O", "KPE_"},  // 110
    {"IOBFU1M", 2, 0x740u, 1, "A CKB Y O", "KPE_"},  // 111
    {"IOBFSU6", 2, 0x740u, 1, "A CKB Y O", "KPE_"},  // 112
    {"IOBFU6M", 2, 0x740u, 1, "A CKB Y O", "KPE_"},  // 113
    {"IOBFD", 2, 0x740u, 1, "A CKB Y O", "KPE_"},  // 114
    {"OSCE1M", 2, 0x640u, 2, "I E O Y", "KPE_"},  // 115
    {"OSCE2M", 2, 0x640u, 2, "I E O Y", "KPE_"},  // 116
    {"OSCE3M", 2, 0x640u, 2, "I E O Y", "KPE_"},  // 117
    {"CLKBUF", 1, 0x140u, 1, "A Y", "KPE_"},  // 118
    {"CLKINT", 1, 0x0u, 0, "A Y", "KPE_"},  // 119
    {"IOBFPCI", 2, 0x740u, 1, "A CK Y O", "KPE_"},  // 120
    {"TOBFPCI", 2, 0x640u, 1, "A CK O", "KPE_"},  // 121
    {"IBFPCI", 1, 0x140u, 1, "I Y", "KPE_"},  // 122
    {"IOBFPCIN", 2, 0x740u, 1, "A CKB Y O", "KPE_"},  // 123
    {"TOBFPCIN", 2, 0x640u, 1, "A CKB O", "KPE_"},  // 124
    {"IOBF16_S", 2, 0x740u, 1, "A CKB Y O", "KPE_"},  // 125
    {"IOBF_S", 2, 0x740u, 1, "A CKB Y O", "KPE_"},  // 126
    {"IBFC_S", 1, 0x140u, 1, "I Y", "KPE_"},  // 127
    {"D2", 2, 0x0u, 7, "D CK Q", "KPE_"},  // 128
    {"DR2", 3, 0x0u, 8, "RB D CK Q", "KPE_"},  // 129
    {"DLT2", 2, 0x0u, 5, "D G Q", "KPE_LDQ"},  // 130
    {"DLTR2", 3, 0x0u, 4, "D G RB Q", "KPE_DLRQ"},  // 131
    {"DLTRS2", 4, 0x1022u, 5, "D G RB SB Q", "KPE_DLRS"},  // 132
    {"DE", 3, 0x1022u, 7, "D CK E Q QB", "KPE_"},  // 133
    {"DRE", 4, 0x1022u, 8, "RB D CK E Q QB", "KPE_"},  // 134
    {"RAM2K8", 23, 0x80u, 0, "CK CSN WEN OEN DI7 DI6 DI5 DI4 DI3 DI2 DI1 DI0 A10 A9 A8 A7 A6 A5 A4 A3 A2 A1 A0", "M035SSRAM2048X8"},  // 135
    {"", 23, 0x0u, 0, "DOUT7 DOUT6 DOUT5 DOUT4 DOUT3 DOUT2 DOUT1 DOUT0", ""},  // 136
    {"RAM15K8", 23, 0x80u, 0, "CK CSN WEN OEN DI7 DI6 DI5 DI4 DI3 DI2 DI1 DI0 A10 A9 A8 A7 A6 A5 A4 A3 A2 A1 A0", "M035SSRAM1376X8"},  // 137
    {"", 23, 0x0u, 0, "DOUT7 DOUT6 DOUT5 DOUT4 DOUT3 DOUT2 DOUT1 DOUT0", ""},  // 138
    {"RAM2K", 16, 0x0u, 0, "CK CSN WEN OEN DI A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 A10 DO", "RAM2K"},  // 139
    {"RAM8K8", 25, 0x80u, 0, "CK CSN WEN DI7 DI6 DI5 DI4 DI3 DI2 DI1 DI0 A12 A11 A10 A9 A8 A7 A6 A5 A4 A3 A2 A1 A0", "ssram8k8"},  // 140
    {"", 25, 0x0u, 0, "OEN DOUT7 DOUT6 DOUT5 DOUT4 DOUT3 DOUT2 DOUT1 DOUT0", ""},  // 141
    {"CODEC4", 57, 0x80u, 0, "c_adr0 c_adr1 c_adr2 c_adr3 c_adr4 c_adr5 c_adr6 c_adr7 c_adr8 c_adr9 c_adr10 c_adr11 c_adr12 c_adr13 c_adr14 c_adr15 c_di0 c_di1 c_di2 c_di3 c_di4 c_di5 c_di6 c_di7", "codec4"},  // 142
    {"", 57, 0x80u, 0, "c_wr c_rd codec_e0 codec_e1 codec_e2 codec_e3 c_enout0 c_enout1 c_enout2 c_enout3 c_y_law0 c_y_law1 c_y_law2 c_y_law3 c_lin0 c_lin1 c_lin2 c_lin3 c_f0 c_f1 c_f2 c_f3 c_f00 c_c4", ""},  // 143
    {"", 57, 0x80u, 0, "c_c_1m clkpuls clk nres c_ad_i0 c_ad_i1 c_ad_i2 c_ad_i3 c_mstdi c_do0 c_do1 c_do2 c_do3 c_do4 c_do5 c_do6 c_do7 c_da_0 c_da_1 c_da_2 c_da_3 c_ad_r0 c_ad_r1 c_ad_r2", ""},  // 144
    {"CODEC4", 57, 0x0u, 0, "c_ad_r3 c_mstdo c_msten c_mstoen", "KPE_"},  // 145
    {"FPGAOSC", 36, 0x80u, 0, "m_del0 m_del1 m_del2 m_del3 m_del4 m_del5 m_del6 m_del7 m_del8 m_del9 m_del10 m_del11 m_del12 m_del13 m_del14 m_del15 m_del16 m_del17 m_del18 m_del19 m_del20 m_del21 m_del22 m_del23", "fpgaosc"},  // 146
    {"FPGAOSC", 36, 0x0u, 0, "m_del24 m_del25 m_del26 m_del27 m_del28 m_del29 m_del30 m_del31 sync_en sync fine0 fine1 clkout", "fpgaosc"},  // 147
    {"PLL2", 14, 0x80u, 0, "fin wr_reg wr_en nres di0 di1 di2 di3 di4 di5 di6 di7 a0 a1 do0 do1 do2 do3 do4 do5 do6 do7 fout testout", "b_pll_2"},  // 148
    {"PLL2", 14, 0x0u, 0, "", "KPE_"},  // 149
    {"LUT2TREE", 36, 0x80u, 100, "IN1 IN2 IN3 IN4 IN5 IN6 IN7 IN8 C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 C10 C11 C12 C13 C14 C15", ""},  // 150
    {"LUT2TREE", 36, 0x0u, 100, "C16 C17 C18 C19 C20 C21 C22 C23 C24 C25 C26 C27 COMB_OUT NOROUT OR_OUT L02OUT L10 L11", ""},  // 151
    {"FPGA_RAM", 59, 0x80000080u, 0, "CLKA[3:0] CLKB[3:0] ENA[3:0] ENB[3:0] GLWEA[3:0] GLWEB[3:0] ADDRA0[15:0] ADDRA1[15:0] ADDRA0X[15:0] ADDRA1X[15:0] ADDRB0[15:0] ADDRB0X[15:0] ADDRB1[15:0] ADDRB1X[15:0] C_ADDRA[7:0] C_ADDRB[7:0] DIA[39:0] DIB[39:0] WEA[39:0] WEB[39:0] CLOCK1 CLOCK2 CLOCK3 CLOCK4", "FPGA_RAM"},  // 152
    {"FPGA_RAM", 59, 0x80000080u, 0, "FORW_CAS_WRAI FORW_CAS_WRBI FORW_CAS_BMAI FORW_CAS_BMBI FORW_CAS_RDAI FORW_CAS_RDBI FORW_LADDRAI[15:0] FORW_UADDRAI[15:0] FORW_LADDRBI[15:0] FORW_UADDRBI[15:0] FORW_LA0CLKI FORW_LA0ENI FORW_LA0WEI FORW_UA0CLKI FORW_UA0ENI FORW_UA0WEI FORW_LA1CLKI FORW_LA1ENI FORW_LA1WEI FORW_UA1CLKI FORW_UA1ENI FORW_UA1WEI FORW_LB0CLKI FORW_LB0ENI", "FPGA_RAM"},  // 153
    {"FPGA_RAM", 59, 0x80000080u, 0, "FORW_LB0WEI FORW_UB0CLKI FORW_UB0ENI FORW_UB0WEI FORW_LB1CLKI FORW_LB1ENI FORW_LB1WEI FORW_UB1CLKI FORW_UB1ENI FORW_UB1WEI ram_cfg DOA[39:0] DOAX[39:0] DOB[39:0] DOBX[39:0] ECC1B_ERRA[3:0] ECC1B_ERRB[3:0] ECC2B_ERRA[3:0] ECC2B_ERRB[3:0] FORW_CAS_WRAO FORW_CAS_WRBO FORW_CAS_BMAO FORW_CAS_BMBO FORW_CAS_RDAO", "FPGA_RAM"},  // 154
    {"FPGA_RAM", 59, 0x80000080u, 0, "FORW_CAS_RDBO FORW_UADDRAO[15:0] FORW_LADDRAO[15:0] FORW_UADDRBO[15:0] FORW_LADDRBO[15:0] FORW_UA0CLKO FORW_UA0ENO FORW_UA0WEO FORW_LA0CLKO FORW_LA0ENO FORW_LA0WEO FORW_UA1CLKO FORW_UA1ENO FORW_UA1WEO FORW_LA1CLKO FORW_LA1ENO FORW_LA1WEO FORW_UB0CLKO FORW_UB0ENO FORW_UB0WEO FORW_LB0CLKO FORW_LB0ENO FORW_LB0WEO FORW_UB1CLKO", "FPGA_RAM"},  // 155
    {"FPGA_RAM", 59, 0x80000000u, 0, "FORW_UB1ENO FORW_UB1WEO FORW_LB1CLKO FORW_LB1ENO FORW_LB1WEO CLOCKA[4:1] CLOCKB[4:1]", "FPGA_RAM"},  // 156
    {"FPGA_FIFO", 49, 0x80000080u, 0, "CLKA[3:0] CLKB[3:0] ENA[3:0] ENB[3:0] GLWEB[3:0] DIA[39:0] DIB[39:0] WEA[39:0] WEB[39:0] F_RSTN CLOCK1 CLOCK2 CLOCK3 CLOCK4 FORW_CAS_WRAI FORW_CAS_WRBI FORW_CAS_BMAI FORW_CAS_BMBI FORW_CAS_RDAI FORW_CAS_RDBI FORW_LADDRAI[15:0] FORW_UADDRAI[15:0] FORW_LADDRBI[15:0] FORW_UADDRBI[15:0]", "FPGA_FIFO"},  // 157
    {"FPGA_FIFO", 49, 0x80000080u, 0, "FORW_LA0CLKI FORW_LA0ENI FORW_LA0WEI FORW_UA0CLKI FORW_UA0ENI FORW_UA0WEI FORW_LA1CLKI FORW_LA1ENI FORW_LA1WEI FORW_UA1CLKI FORW_UA1ENI FORW_UA1WEI FORW_LB0CLKI FORW_LB0ENI FORW_LB0WEI FORW_UB0CLKI FORW_UB0ENI FORW_UB0WEI FORW_LB1CLKI FORW_LB1ENI FORW_LB1WEI FORW_UB1CLKI FORW_UB1ENI FORW_UB1WEI", "FPGA_FIFO"},  // 158
    {"FPGA_FIFO", 49, 0x80000080u, 0, "ram_cfg DOA[39:0] DOAX[39:0] DOB[39:0] DOBX[39:0] ECC1B_ERRA[3:0] ECC1B_ERRB[3:0] ECC2B_ERRA[3:0] ECC2B_ERRB[3:0] FORW_CAS_WRAO FORW_CAS_WRBO FORW_CAS_BMAO FORW_CAS_BMBO FORW_CAS_RDAO FORW_CAS_RDBO FORW_UADDRAO[15:0] FORW_LADDRAO[15:0] FORW_UADDRBO[15:0] FORW_LADDRBO[15:0] FORW_UA0CLKO FORW_UA0ENO FORW_UA0WEO FORW_LA0CLKO FORW_LA0ENO", "FPGA_FIFO"},  // 159
    {"FPGA_FIFO", 49, 0x80000080u, 0, "FORW_LA0WEO FORW_UA1CLKO FORW_UA1ENO FORW_UA1WEO FORW_LA1CLKO FORW_LA1ENO FORW_LA1WEO FORW_UB0CLKO FORW_UB0ENO FORW_UB0WEO FORW_LB0CLKO FORW_LB0ENO FORW_LB0WEO FORW_UB1CLKO FORW_UB1ENO FORW_UB1WEO FORW_LB1CLKO FORW_LB1ENO FORW_LB1WEO CLOCKA[4:1] CLOCKB[4:1] F_AL_FULL[1:0] F_AL_EMPTY[1:0] F_FULL[1:0]", "FPGA_FIFO"},  // 160
    {"FPGA_FIFO", 49, 0x80000000u, 0, "F_EMPTY[1:0] FWR_ERR[1:0] FRD_ERR[1:0] FWR_ADDR[15:0] FRD_ADDR[15:0] FWR_ADDRX[15:0] FRD_ADDRX[15:0]", "FPGA_FIFO"},  // 161
    {"CARRY4", 4, 0x0u, 0, "CI CYINIT DI[3:0] S[3:0] CO[3:0] O[3:0]", "CARRY4"},  // 162
    {"MULT", 2, 0x80000000u, 0, "A[99:0] B[99:0] P[199:0]", "MULT"},  // 163
    {"KV_PLL", 6, 0x0u, 0, "CLK_REF CLK_FEEDBACK USR_CLK_REF USR_LOCKED_STDY_RST USR_SET_SEL pll_cfg USR_PLL_LOCKED_STDY USR_PLL_LOCKED CLK270 CLK180 CLK90 CLK0 CLK_REF_OUT", "KV_PLL"},  // 164
    {"DCM", 8, 0x80u, 0, "CLKIN CLKFB RST DSSEN PSINCDEC PSEN PSCLK dcm_cfg PSDONE LOCKED CLKFX180 CLKFX CLKDV CLK2X180 CLK2X CLK270 CLK180 CLK90 CLK0 STATUS7 STATUS6 STATUS5 STATUS4 STATUS3", "DCM"},  // 165
    {"DCM", 8, 0x0u, 0, "STATUS2 STATUS1 STATUS0", "DCM"},  // 166
    {"GLBOUT", 29, 0x80u, 0, "CLK0_0 CLK0_90 CLK0_180 CLK0_270 CLK0_BYP CLK1_0 CLK1_90 CLK1_180 CLK1_270 CLK1_BYP CLK2_0 CLK2_90 CLK2_180 CLK2_270 CLK2_BYP CLK3_0 CLK3_90 CLK3_180 CLK3_270 CLK3_BYP USR_GLB0 USR_GLB1 USR_GLB2 USR_GLB3", "GLBOUT"},  // 167
    {"GLBOUT", 29, 0x0u, 0, "USR_FB0 USR_FB1 USR_FB2 USR_FB3 glbout_cfg GLB0 GLB1 GLB2 GLB3 CLK_FB0 CLK_FB1 CLK_FB2 CLK_FB3", "GLBOUT"},  // 168
    {"CLKIN", 8, 0x0u, 0, "CLK0 CLK1 CLK2 CLK3 SER_CLK SPI_CLK JTAG_CLK clkin_cfg PCLK0 PCLK1 PCLK2 PCLK3", "CLKIN"},  // 169
    {"KV_SERDES", 43, 0x80u, 0, "TX_DATA_I[63:0] TX_RESET_I TX_PCS_RESET_I TX_PMA_RESET_I PLL_RESET_I TX_POWERDOWN_N_I TX_POLARITY_I TX_PRBS_SEL_I[2:0] TX_PRBS_FORCE_ERR_I TX_8B10B_EN_I TX_8B10B_BYPASS_I[7:0] TX_CHAR_IS_K_I[7:0] TX_CHAR_DISPMODE_I[7:0] TX_CHAR_DISPVAL_I[7:0] TX_ELEC_IDLE_I TX_DETECT_RX_I LOOPBACK_I[2:0] CLK_CORE_TX_I CLK_CORE_RX_I RX_RESET_I RX_PMA_RESET_I RX_EQA_RESET_I RX_CDR_RESET_I RX_PCS_RESET_I", "KV_SERDES"},  // 170
    {"KV_SERDES", 43, 0x80u, 0, "RX_BUF_RESET_I RX_POWERDOWN_N_I RX_POLARITY_I RX_PRBS_SEL_I[2:0] RX_PRBS_CNT_RESET_I RX_8B10B_EN_I RX_8B10B_BYPASS_I[7:0] RX_EN_EI_DETECTOR_I RX_COMMA_DETECT_EN_I RX_SLIDE_I RX_MCOMMA_ALIGN_I RX_PCOMMA_ALIGN_I CLK_REG_I REGFILE_WE_I REGFILE_EN_I REGFILE_ADDR_I[7:0] REGFILE_DI_I[15:0] REGFILE_MASK_I[15:0] serdes_cfg RX_DATA_O[63:0] RX_NOT_IN_TABLE_O[7:0] RX_CHAR_IS_COMMA_O[7:0] RX_CHAR_IS_K_O[7:0] RX_DISP_ERR_O[7:0]", "KV_SERDES"},  // 171
    {"KV_SERDES", 43, 0x0u, 0, "TX_DETECT_RX_DONE_O TX_DETECT_RX_PRESENT_O TX_BUF_ERR_O TX_RESETDONE_O RX_PRBS_ERR_O RX_BUF_ERR_O RX_BYTE_IS_ALIGNED_O RX_BYTE_REALIGN_O RX_RESETDONE_O RX_EI_EN_O CLK_CORE_RX_O CLK_CORE_PLL_O REGFILE_DO_O[15:0] REGFILE_RDY_O", "KV_SERDES"},  // 172
    {"KV_IO_SEL", 12, 0x0u, 0, "CLOCK1 CLOCK2 CLOCK3 CLOCK4 OUT1_I OUT2_I OUT3_I OUT4_I GPIO_IN RESET DDR_I io_sel_cfg IN1_O IN2_O GPIO_OUT GPIO_EN", "KV_IO_SEL"},  // 173
    {"KV_FREQ_CNT", 1, 0x0u, 0, "CLK_IN", "KV_FREQ_CNT"},  // 174
    {"KV_CFG_CTRL", 5, 0x0u, 0, "DATA[7:0] CLK EN VALID RECFG", "KV_CFG_CTRL"},  // 175
    {"KV_USR_RSTN", 0, 0x0u, 0, "USR_RSTN", "KV_USR_RSTN"},  // 176
    {"CINV", 1, 0x0u, 0, "I ZN", ""},  // 177
    {"CMUX", 3, 0x0u, 0, "S I1 I0 Z", ""},  // 178
    {"CGATE", 2, 0x0u, 0, "A1 A2 Z", ""},  // 179
    {"BUFG", 1, 0x0u, 0, "A Y", ""},  // 180
    {"LVDS_IBF", 2, 0x4140u, 1, "I IB Y", "KPE_LVDS_IBF"},  // 181
    {"LVDS_OBF", 1, 0x4240u, 1, "A O OB", "KPE_LVDS_OBF"},  // 182
    {"LVDS_TOBF", 2, 0x4640u, 1, "A CKB O OB", "KPE_LVDS_TOBF"},  // 183
    {"LVDS_IOBF", 2, 0x4740u, 1, "A CKB Y O OB", "KPE_LVDS_IOBF"},  // 184
    {"IDDR", 2, 0x0u, 0, "CLK D Q0 Q1", "KPE_IDDR"},  // 185
    {"ODDR", 4, 0x0u, 0, "CLK D0 D1 DDR Q", "KPE_ODDR"},  // 186
    {"L2T4", 4, 0x0u, 0, "D0 D1 D2 D3 O", "KPE_L2T4"},  // 187
    {"L2T5", 5, 0x0u, 0, "D0B D1B D2B D3B D0A O", "KPE_L2T5"},  // 188
};

// A replacement for the fabric data of one row. It is not a list of differences: all four values
// overwrite what was there, so even unchanged ones must be repeated. Row 61 only renames pin S to
// S0 and still restates 3 inputs, flags 0 and weight 3. The name is not part of it and stays the
// kpe_name of the row.
struct KpeRow {
    // Index into generic_rows, 0 to 188. Nothing checks it, so a number outside the table would
    // write outside NameTab, and a shifted table would silently apply the data to the wrong cell.
    int32_t row;
    // Has to agree with pins below, as the fabric cell may take more inputs than column 0. IOBF in
    // row 101 goes from 2 inputs (A CKB) to 3 (A EN BUF_CFG), which moves its first output from
    // position 3 to position 4.
    int32_t inp;
    uint32_t op;
    double gc;
    // Same format as in Row. Equal names in the two columns need not be the same position: in row
    // 63, A is pin 1 in column 0 but pin 3 in the fabric column, after S0 and S1. An empty text,
    // as in rows 177 to 180, leaves the fabric cell without pins.
    const char* pins;
};

// Rows whose fabric column differs from column 0 in inputs, flags, weight or pins.
const KpeRow kpe_overrides[] = {
    {2, 7, 0x0u, 0, "SUSPND OEN TXDP TXDM CNTL DPI DMI DPO DMO RXDP RXDM RXD"},
    {47, 4, 0x22u, 10, "SN RN D CLK Q"},
    {52, 2, 0x1022u, 5, "D G Q QN"},
    {54, 3, 0x1022u, 5, "D G RN Q QN"},
    {55, 4, 0x1022u, 5, "D G RN SN Q QB"},
    {61, 3, 0x0u, 3, "S0 B A Y"},
    {62, 3, 0x8u, 3, "S0 B A YN"},
    {63, 6, 0x0u, 6, "S0 S1 A B C D Y"},
    {64, 3, 0x8u, 3, "S0 B A YN"},
    {65, 3, 0x8u, 3, "S0 B A YN"},
    {76, 2, 0x140u, 1, "I BUF_CFG Y"},
    {85, 2, 0x240u, 1, "A BUF_CFG O"},
    {93, 3, 0x640u, 1, "A EN BUF_CFG O"},
    {101, 3, 0x740u, 1, "A EN BUF_CFG Y O"},
    {131, 3, 0x0u, 4, "D G RN Q"},
    {132, 4, 0x1022u, 5, "D G RN SN Q"},
    {135, 23, 0x80u, 0, "CEB #nc WEB OEB IN[7] IN[6] IN[5] IN[4] IN[3] IN[2] IN[1] IN[0] A[10] A[9] A[8] A[7] A[6] A[5] A[4] A[3] A[2] A[1] A[0]"},
    {136, 23, 0x0u, 0, "OUT[7] OUT[6] OUT[5] OUT[4] OUT[3] OUT[2] OUT[1] OUT[0]"},
    {137, 23, 0x80u, 0, "CEB #nc WEB OEB IN[7] IN[6] IN[5] IN[4] IN[3] IN[2] IN[1] IN[0] A[10] A[9] A[8] A[7] A[6] A[5] A[4] A[3] A[2] A[1] A[0]"},
    {138, 23, 0x0u, 0, "OUT[7] OUT[6] OUT[5] OUT[4] OUT[3] OUT[2] OUT[1] OUT[0]"},
    {139, 16, 0x0u, 0, "CK CSN WEN OEN DI A[0] A[1] A[2] A[3] A[4] A[5] A[6] A[7] A[8] A[9] A[10] DO"},
    {140, 25, 0x80u, 0, "CLK CEN WEN DI[7] DI[6] DI[5] DI[4] DI[3] DI[2] DI[1] DI[0] A[12] A[11] A[10] A[9] A[8] A[7] A[6] A[5] A[4] A[3] A[2] A[1] A[0]"},
    {141, 25, 0x0u, 0, "OEN DO[7] DO[6] DO[5] DO[4] DO[3] DO[2] DO[1] DO[0]"},
    {150, 0, 0x80u, 0, ""},
    {151, 0, 0x0u, 0, ""},
    {165, 8, 0x80u, 0, "CLKIN CLKFB RST U_CLK U_LOCK_R NCI1 NCI2 dcm_cfg NCO1 LOCKED NCO2 NCO3 NCO4 NCO5 NCO6 CLK270 CLK180 CLK90 CLK0 CLK_REF_O STATUS6 STATUS5 STATUS4 STATUS3"},
    {172, 42, 0x0u, 0, "TX_DETECT_RX_DONE_O TX_DETECT_RX_PRESENT_O TX_BUF_ERR_O TX_RESETDONE_O RX_PRBS_ERR_O RX_BUF_ERR_O RX_BYTE_IS_ALIGNED_O RX_BYTE_REALIGN_O RX_RESETDONE_O RX_EI_EN_O CLK_CORE_RX_O CLK_CORE_PLL_O REGFILE_DO_O[15:0] REGFILE_RDY_O"},
    {177, 0, 0x0u, 0, ""},
    {178, 0, 0x0u, 0, ""},
    {179, 0, 0x0u, 0, ""},
    {180, 0, 0x0u, 0, ""},
    {181, 3, 0x140u, 1, "I IB BUF_CFG Y"},
    {182, 2, 0x240u, 1, "A BUF_CFG O OB"},
    {183, 3, 0x640u, 1, "A EN BUF_CFG O OB"},
    {184, 3, 0x740u, 1, "A EN BUF_CFG Y O OB"},
};

// Splits a blank-separated list into the numbered pin slots of c. "A B Y" gives P[1] = "A", P[2] =
// "B", P[3] = "Y" and leaves the other slots empty. Names beyond TPins_count are dropped without
// an error, so a longer list has to be divided over several rows of the table.
void set_pins(Libconst::TComp& c, const char* pins) {
    // Clears the names of an earlier call, which matters when an override has fewer pins than the
    // copy it replaces. Row 47 arrives with six names and gets the five of "SN RN D CLK Q";
    // without this line P[6] would keep the old QB.
    c.P = {};
    std::istringstream in(pins);
    std::string p;
    // Pins are numbered from 1, so P[0] stays empty and P must have room for index TPins_count.
    // With inputs listed first, the first output stands at Inp + 1: pin 3 for the two-input NA2.
    size_t k = 1;
    while (in >> p && k <= Libconst::TPins_count) c.P[k++] = p;
}

// Fills the two columns in two passes and returns the finished table. It reads nothing but the
// constant tables above, which hold only literals and are therefore initialised before any code
// runs, so it can be called during static initialisation.
Libconst::TLib build() {
    Libconst::TLib lib;
    // The highest row number, not the number of entries: the table has 189 rows including the
    // blank row 0, so valid cells are 1..188. The value is written by hand, whereas the loops and
    // NameTab follow the size of generic_rows; it has to be raised whenever a row is appended.
    lib.Name_cnt = 188;
    lib.Vendor_cnt = Libconst::Libs_count;
    lib.Vendor = Libconst::SHARP;
    // Gives each row its full set of vendor columns up front. Only SHARP and ZEDE_KPE are filled
    // below, the others keep default-constructed entries. Nothing resizes the vectors afterwards,
    // which keeps the references taken in the loops valid.
    lib.NameTab.assign(std::size(generic_rows), std::vector<Libconst::TComp>(Libconst::Libs_count));
    for (size_t r = 0; r < std::size(generic_rows); ++r) {
        const Row& src = generic_rows[r];
        Libconst::TComp& c = lib.NameTab[r][Libconst::SHARP];
        c.Name = src.name;
        c.Gc = src.gc;
        // Keeps the bit pattern but may turn the value negative: 0x80000080 is stored as
        // -2147483520. Code that tests the top bit or shifts the flags should convert back to
        // unsigned first.
        c.Op = static_cast<int32_t>(src.op);
        c.Inp = src.inp;
        set_pins(c, src.pins);
        Libconst::TComp& kpe = lib.NameTab[r][Libconst::ZEDE_KPE];
        // Copies the finished column 0 entry, pins included, so this has to come after set_pins
        // and before the name is replaced. Rows without an override keep this copy, which is why
        // NA2 has the pins A B Y in both columns.
        kpe = c;
        kpe.Name = src.kpe_name;
    }
    // Runs after the first loop because that loop assigns the whole fabric entry and would wipe
    // out the replacements. Each row occurs at most once in kpe_overrides, so the order of its
    // entries does not matter; with a duplicate the later one would win.
    for (const KpeRow& o : kpe_overrides) {
        Libconst::TComp& kpe = lib.NameTab[static_cast<size_t>(o.row)][Libconst::ZEDE_KPE];
        // From here on only the fabric column changes. Column 0 of the same row keeps its own
        // values, so LVDS_IBF in row 181 has 2 inputs there and 3 here, the third being BUF_CFG.
        kpe.Inp = o.inp;
        kpe.Op = static_cast<int32_t>(o.op);
        kpe.Gc = o.gc;
        set_pins(kpe, o.pins);
    }
    return lib;
}

}  // namespace

// Built during the dynamic initialisation of this source file and constant from then on, so it can
// be read without locking once the program runs. Initialisers of static objects in other source
// files must not rely on it, because the order between source files is not defined and they could
// find the table still empty.
const Libconst::TLib l_generic = build();

}  // namespace Lib_generic
