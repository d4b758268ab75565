`timescale 1ps/1ps  // the unit of tarnu's SDF files: annotated delays hold whatever the testbench's unit
// Block RAM of the fabric: 40,960 bits behind two ports, each port with a
// lower and an upper half, configured by RAM_CFG (27 bytes, byte b at bits
// 8b+7..8b) and its contents INIT_00..INIT_7F.
//
// Configuration bytes (index i: 0 port A lower, 1 A upper, 2 B lower, 3 B
// upper): clock source 2 + 3i (low bits 3: global clock CLOCK1..4 selected
// by bits 5:4 = 2, 3, 0, 1; else the pin CLKA/CLKB[2 h]); enable code
// 3 + 3i and write-enable code 4 + 3i (low bits 3: constant bit 4; else the
// pin ENx[2 h] / GLWEx[2 h]); byte 14 bit 0 two independent 20K halves, bit
// 1 simple dual port; the write width codes of bytes 14 and 15, the read
// width codes of bytes 15 to 17, write-through (byte 18 bits 3:0), output
// register (byte 18 bits 7:4) and the inversions clock x 4 + write enable
// x 2 + enable of bytes 19 and 20.
//
// Choices where the configuration leaves the behaviour open:
// - Storage: a 40K block is 1,024 rows of 40 bits, row r at INIT_(r / 8)
//   bits 40 (r mod 8) + 39 .. 40 (r mod 8). A 20K half owns the even (lower)
//   or odd (upper) rows, 512 of them. A row holds four bytes of ten bits:
//   byte g has the data bits 8g .. 8g + 7 and the parity bits 32 + g and
//   36 + g of the row.
// - Width codes 1..7 give words of 1, 2, 4, 10, 20, 40 and 80 bits. Words
//   of 1, 2 and 4 bits take data bits only: the row's 32 data bits side by
//   side. Words of 10 bits and more are whole bytes: 1, 2, 4 or 8 of them in
//   a row's byte order (80 bits: the even row, then the odd one).
// - Lanes: a port has 40 lanes (20 in a half, from lane 20 in the upper
//   one); its byte k is on data lanes 8k .. 8k + 7 and parity lanes 32 + k,
//   36 + k (16 + k, 18 + k in a half), words of 1, 2 and 4 bits on lanes 0
//   up. In simple dual port mode a word spans both ports: its bytes go on
//   the A lanes first and then on the B lanes, for writes and reads alike.
// - Addresses: bit 15 is the highest address bit and the word's lowest one
//   is bit c (bit c + 1 in a half), as the import places the vendor block
//   RAMs' addresses. Lower bits are not read, so open address pins (written
//   1'b1) do not matter.
// - Ports are synchronous: at the rising clock edge with the enable at 1
//   the port reads its word and, with the write enable at 1, writes the
//   lanes whose bit write enable is not 0. The reads of one moment see the
//   memory before its writes, except the bits a write-through port writes in
//   that moment, which every port reading them sees new. The output register
//   delays the read by one enabled edge. Outputs start at 0; lanes a port
//   does not read are X.
// - Cascade, ECC and forwarding outputs are X. The FIFO is port-correct with
//   X outputs.

module FPGA_RAM (CLKA, CLKB, ENA, ENB, GLWEA, GLWEB, ADDRA0, ADDRA1, ADDRA0X, ADDRA1X, ADDRB0, ADDRB0X, ADDRB1, ADDRB1X, C_ADDRA, C_ADDRB, DIA, DIB, WEA, WEB, CLOCK1, CLOCK2, CLOCK3, CLOCK4, FORW_CAS_WRAI, FORW_CAS_WRBI, FORW_CAS_BMAI, FORW_CAS_BMBI, FORW_CAS_RDAI, FORW_CAS_RDBI, FORW_LADDRAI, FORW_UADDRAI, FORW_LADDRBI, FORW_UADDRBI, FORW_LA0CLKI, FORW_LA0ENI, FORW_LA0WEI, FORW_UA0CLKI, FORW_UA0ENI, FORW_UA0WEI, FORW_LA1CLKI, FORW_LA1ENI, FORW_LA1WEI, FORW_UA1CLKI, FORW_UA1ENI, FORW_UA1WEI, FORW_LB0CLKI, FORW_LB0ENI, FORW_LB0WEI, FORW_UB0CLKI, FORW_UB0ENI, FORW_UB0WEI, FORW_LB1CLKI, FORW_LB1ENI, FORW_LB1WEI, FORW_UB1CLKI, FORW_UB1ENI, FORW_UB1WEI, DOA, DOAX, DOB, DOBX, ECC1B_ERRA, ECC1B_ERRB, ECC2B_ERRA, ECC2B_ERRB, FORW_CAS_WRAO, FORW_CAS_WRBO, FORW_CAS_BMAO, FORW_CAS_BMBO, FORW_CAS_RDAO, FORW_CAS_RDBO, FORW_UADDRAO, FORW_LADDRAO, FORW_UADDRBO, FORW_LADDRBO, FORW_UA0CLKO, FORW_UA0ENO, FORW_UA0WEO, FORW_LA0CLKO, FORW_LA0ENO, FORW_LA0WEO, FORW_UA1CLKO, FORW_UA1ENO, FORW_UA1WEO, FORW_LA1CLKO, FORW_LA1ENO, FORW_LA1WEO, FORW_UB0CLKO, FORW_UB0ENO, FORW_UB0WEO, FORW_LB0CLKO, FORW_LB0ENO, FORW_LB0WEO, FORW_UB1CLKO, FORW_UB1ENO, FORW_UB1WEO, FORW_LB1CLKO, FORW_LB1ENO, FORW_LB1WEO, CLOCKA, CLOCKB);
    input [3:0] CLKA;
    input [3:0] CLKB;
    input [3:0] ENA;
    input [3:0] ENB;
    input [3:0] GLWEA;
    input [3:0] GLWEB;
    input [15:0] ADDRA0;
    input [15:0] ADDRA1;
    input [15:0] ADDRA0X;
    input [15:0] ADDRA1X;
    input [15:0] ADDRB0;
    input [15:0] ADDRB0X;
    input [15:0] ADDRB1;
    input [15:0] ADDRB1X;
    input [7:0] C_ADDRA;
    input [7:0] C_ADDRB;
    input [39:0] DIA;
    input [39:0] DIB;
    input [39:0] WEA;
    input [39:0] WEB;
    input CLOCK1;
    input CLOCK2;
    input CLOCK3;
    input CLOCK4;
    input FORW_CAS_WRAI;
    input FORW_CAS_WRBI;
    input FORW_CAS_BMAI;
    input FORW_CAS_BMBI;
    input FORW_CAS_RDAI;
    input FORW_CAS_RDBI;
    input [15:0] FORW_LADDRAI;
    input [15:0] FORW_UADDRAI;
    input [15:0] FORW_LADDRBI;
    input [15:0] FORW_UADDRBI;
    input FORW_LA0CLKI;
    input FORW_LA0ENI;
    input FORW_LA0WEI;
    input FORW_UA0CLKI;
    input FORW_UA0ENI;
    input FORW_UA0WEI;
    input FORW_LA1CLKI;
    input FORW_LA1ENI;
    input FORW_LA1WEI;
    input FORW_UA1CLKI;
    input FORW_UA1ENI;
    input FORW_UA1WEI;
    input FORW_LB0CLKI;
    input FORW_LB0ENI;
    input FORW_LB0WEI;
    input FORW_UB0CLKI;
    input FORW_UB0ENI;
    input FORW_UB0WEI;
    input FORW_LB1CLKI;
    input FORW_LB1ENI;
    input FORW_LB1WEI;
    input FORW_UB1CLKI;
    input FORW_UB1ENI;
    input FORW_UB1WEI;
    output [39:0] DOA;
    output [39:0] DOAX;
    output [39:0] DOB;
    output [39:0] DOBX;
    output [3:0] ECC1B_ERRA;
    output [3:0] ECC1B_ERRB;
    output [3:0] ECC2B_ERRA;
    output [3:0] ECC2B_ERRB;
    output FORW_CAS_WRAO;
    output FORW_CAS_WRBO;
    output FORW_CAS_BMAO;
    output FORW_CAS_BMBO;
    output FORW_CAS_RDAO;
    output FORW_CAS_RDBO;
    output [15:0] FORW_UADDRAO;
    output [15:0] FORW_LADDRAO;
    output [15:0] FORW_UADDRBO;
    output [15:0] FORW_LADDRBO;
    output FORW_UA0CLKO;
    output FORW_UA0ENO;
    output FORW_UA0WEO;
    output FORW_LA0CLKO;
    output FORW_LA0ENO;
    output FORW_LA0WEO;
    output FORW_UA1CLKO;
    output FORW_UA1ENO;
    output FORW_UA1WEO;
    output FORW_LA1CLKO;
    output FORW_LA1ENO;
    output FORW_LA1WEO;
    output FORW_UB0CLKO;
    output FORW_UB0ENO;
    output FORW_UB0WEO;
    output FORW_LB0CLKO;
    output FORW_LB0ENO;
    output FORW_LB0WEO;
    output FORW_UB1CLKO;
    output FORW_UB1ENO;
    output FORW_UB1WEO;
    output FORW_LB1CLKO;
    output FORW_LB1ENO;
    output FORW_LB1WEO;
    output [4:1] CLOCKA;
    output [4:1] CLOCKB;
    parameter RAM_CFG = 216'h0;
    parameter [319:0] INIT_00 = 320'h0;
    parameter [319:0] INIT_01 = 320'h0;
    parameter [319:0] INIT_02 = 320'h0;
    parameter [319:0] INIT_03 = 320'h0;
    parameter [319:0] INIT_04 = 320'h0;
    parameter [319:0] INIT_05 = 320'h0;
    parameter [319:0] INIT_06 = 320'h0;
    parameter [319:0] INIT_07 = 320'h0;
    parameter [319:0] INIT_08 = 320'h0;
    parameter [319:0] INIT_09 = 320'h0;
    parameter [319:0] INIT_0A = 320'h0;
    parameter [319:0] INIT_0B = 320'h0;
    parameter [319:0] INIT_0C = 320'h0;
    parameter [319:0] INIT_0D = 320'h0;
    parameter [319:0] INIT_0E = 320'h0;
    parameter [319:0] INIT_0F = 320'h0;
    parameter [319:0] INIT_10 = 320'h0;
    parameter [319:0] INIT_11 = 320'h0;
    parameter [319:0] INIT_12 = 320'h0;
    parameter [319:0] INIT_13 = 320'h0;
    parameter [319:0] INIT_14 = 320'h0;
    parameter [319:0] INIT_15 = 320'h0;
    parameter [319:0] INIT_16 = 320'h0;
    parameter [319:0] INIT_17 = 320'h0;
    parameter [319:0] INIT_18 = 320'h0;
    parameter [319:0] INIT_19 = 320'h0;
    parameter [319:0] INIT_1A = 320'h0;
    parameter [319:0] INIT_1B = 320'h0;
    parameter [319:0] INIT_1C = 320'h0;
    parameter [319:0] INIT_1D = 320'h0;
    parameter [319:0] INIT_1E = 320'h0;
    parameter [319:0] INIT_1F = 320'h0;
    parameter [319:0] INIT_20 = 320'h0;
    parameter [319:0] INIT_21 = 320'h0;
    parameter [319:0] INIT_22 = 320'h0;
    parameter [319:0] INIT_23 = 320'h0;
    parameter [319:0] INIT_24 = 320'h0;
    parameter [319:0] INIT_25 = 320'h0;
    parameter [319:0] INIT_26 = 320'h0;
    parameter [319:0] INIT_27 = 320'h0;
    parameter [319:0] INIT_28 = 320'h0;
    parameter [319:0] INIT_29 = 320'h0;
    parameter [319:0] INIT_2A = 320'h0;
    parameter [319:0] INIT_2B = 320'h0;
    parameter [319:0] INIT_2C = 320'h0;
    parameter [319:0] INIT_2D = 320'h0;
    parameter [319:0] INIT_2E = 320'h0;
    parameter [319:0] INIT_2F = 320'h0;
    parameter [319:0] INIT_30 = 320'h0;
    parameter [319:0] INIT_31 = 320'h0;
    parameter [319:0] INIT_32 = 320'h0;
    parameter [319:0] INIT_33 = 320'h0;
    parameter [319:0] INIT_34 = 320'h0;
    parameter [319:0] INIT_35 = 320'h0;
    parameter [319:0] INIT_36 = 320'h0;
    parameter [319:0] INIT_37 = 320'h0;
    parameter [319:0] INIT_38 = 320'h0;
    parameter [319:0] INIT_39 = 320'h0;
    parameter [319:0] INIT_3A = 320'h0;
    parameter [319:0] INIT_3B = 320'h0;
    parameter [319:0] INIT_3C = 320'h0;
    parameter [319:0] INIT_3D = 320'h0;
    parameter [319:0] INIT_3E = 320'h0;
    parameter [319:0] INIT_3F = 320'h0;
    parameter [319:0] INIT_40 = 320'h0;
    parameter [319:0] INIT_41 = 320'h0;
    parameter [319:0] INIT_42 = 320'h0;
    parameter [319:0] INIT_43 = 320'h0;
    parameter [319:0] INIT_44 = 320'h0;
    parameter [319:0] INIT_45 = 320'h0;
    parameter [319:0] INIT_46 = 320'h0;
    parameter [319:0] INIT_47 = 320'h0;
    parameter [319:0] INIT_48 = 320'h0;
    parameter [319:0] INIT_49 = 320'h0;
    parameter [319:0] INIT_4A = 320'h0;
    parameter [319:0] INIT_4B = 320'h0;
    parameter [319:0] INIT_4C = 320'h0;
    parameter [319:0] INIT_4D = 320'h0;
    parameter [319:0] INIT_4E = 320'h0;
    parameter [319:0] INIT_4F = 320'h0;
    parameter [319:0] INIT_50 = 320'h0;
    parameter [319:0] INIT_51 = 320'h0;
    parameter [319:0] INIT_52 = 320'h0;
    parameter [319:0] INIT_53 = 320'h0;
    parameter [319:0] INIT_54 = 320'h0;
    parameter [319:0] INIT_55 = 320'h0;
    parameter [319:0] INIT_56 = 320'h0;
    parameter [319:0] INIT_57 = 320'h0;
    parameter [319:0] INIT_58 = 320'h0;
    parameter [319:0] INIT_59 = 320'h0;
    parameter [319:0] INIT_5A = 320'h0;
    parameter [319:0] INIT_5B = 320'h0;
    parameter [319:0] INIT_5C = 320'h0;
    parameter [319:0] INIT_5D = 320'h0;
    parameter [319:0] INIT_5E = 320'h0;
    parameter [319:0] INIT_5F = 320'h0;
    parameter [319:0] INIT_60 = 320'h0;
    parameter [319:0] INIT_61 = 320'h0;
    parameter [319:0] INIT_62 = 320'h0;
    parameter [319:0] INIT_63 = 320'h0;
    parameter [319:0] INIT_64 = 320'h0;
    parameter [319:0] INIT_65 = 320'h0;
    parameter [319:0] INIT_66 = 320'h0;
    parameter [319:0] INIT_67 = 320'h0;
    parameter [319:0] INIT_68 = 320'h0;
    parameter [319:0] INIT_69 = 320'h0;
    parameter [319:0] INIT_6A = 320'h0;
    parameter [319:0] INIT_6B = 320'h0;
    parameter [319:0] INIT_6C = 320'h0;
    parameter [319:0] INIT_6D = 320'h0;
    parameter [319:0] INIT_6E = 320'h0;
    parameter [319:0] INIT_6F = 320'h0;
    parameter [319:0] INIT_70 = 320'h0;
    parameter [319:0] INIT_71 = 320'h0;
    parameter [319:0] INIT_72 = 320'h0;
    parameter [319:0] INIT_73 = 320'h0;
    parameter [319:0] INIT_74 = 320'h0;
    parameter [319:0] INIT_75 = 320'h0;
    parameter [319:0] INIT_76 = 320'h0;
    parameter [319:0] INIT_77 = 320'h0;
    parameter [319:0] INIT_78 = 320'h0;
    parameter [319:0] INIT_79 = 320'h0;
    parameter [319:0] INIT_7A = 320'h0;
    parameter [319:0] INIT_7B = 320'h0;
    parameter [319:0] INIT_7C = 320'h0;
    parameter [319:0] INIT_7D = 320'h0;
    parameter [319:0] INIT_7E = 320'h0;
    parameter [319:0] INIT_7F = 320'h0;

    localparam [215:0] R = RAM_CFG;
    localparam HALF = R[112];
    localparam SDP = R[113];
    localparam NB = HALF ? 2 : 4;    // bytes on one port's lanes
    localparam XL = HALF ? 16 : 32;  // the port's first parity lane

    reg mem [0:40959];
    integer r, j;
    task init_row;
        input integer row;
        input [319:0] v;
        for (j = 0; j < 320; j = j + 1) mem[320 * row + j] = v[j];
    endtask
    initial begin
        init_row(0, INIT_00);
        init_row(1, INIT_01);
        init_row(2, INIT_02);
        init_row(3, INIT_03);
        init_row(4, INIT_04);
        init_row(5, INIT_05);
        init_row(6, INIT_06);
        init_row(7, INIT_07);
        init_row(8, INIT_08);
        init_row(9, INIT_09);
        init_row(10, INIT_0A);
        init_row(11, INIT_0B);
        init_row(12, INIT_0C);
        init_row(13, INIT_0D);
        init_row(14, INIT_0E);
        init_row(15, INIT_0F);
        init_row(16, INIT_10);
        init_row(17, INIT_11);
        init_row(18, INIT_12);
        init_row(19, INIT_13);
        init_row(20, INIT_14);
        init_row(21, INIT_15);
        init_row(22, INIT_16);
        init_row(23, INIT_17);
        init_row(24, INIT_18);
        init_row(25, INIT_19);
        init_row(26, INIT_1A);
        init_row(27, INIT_1B);
        init_row(28, INIT_1C);
        init_row(29, INIT_1D);
        init_row(30, INIT_1E);
        init_row(31, INIT_1F);
        init_row(32, INIT_20);
        init_row(33, INIT_21);
        init_row(34, INIT_22);
        init_row(35, INIT_23);
        init_row(36, INIT_24);
        init_row(37, INIT_25);
        init_row(38, INIT_26);
        init_row(39, INIT_27);
        init_row(40, INIT_28);
        init_row(41, INIT_29);
        init_row(42, INIT_2A);
        init_row(43, INIT_2B);
        init_row(44, INIT_2C);
        init_row(45, INIT_2D);
        init_row(46, INIT_2E);
        init_row(47, INIT_2F);
        init_row(48, INIT_30);
        init_row(49, INIT_31);
        init_row(50, INIT_32);
        init_row(51, INIT_33);
        init_row(52, INIT_34);
        init_row(53, INIT_35);
        init_row(54, INIT_36);
        init_row(55, INIT_37);
        init_row(56, INIT_38);
        init_row(57, INIT_39);
        init_row(58, INIT_3A);
        init_row(59, INIT_3B);
        init_row(60, INIT_3C);
        init_row(61, INIT_3D);
        init_row(62, INIT_3E);
        init_row(63, INIT_3F);
        init_row(64, INIT_40);
        init_row(65, INIT_41);
        init_row(66, INIT_42);
        init_row(67, INIT_43);
        init_row(68, INIT_44);
        init_row(69, INIT_45);
        init_row(70, INIT_46);
        init_row(71, INIT_47);
        init_row(72, INIT_48);
        init_row(73, INIT_49);
        init_row(74, INIT_4A);
        init_row(75, INIT_4B);
        init_row(76, INIT_4C);
        init_row(77, INIT_4D);
        init_row(78, INIT_4E);
        init_row(79, INIT_4F);
        init_row(80, INIT_50);
        init_row(81, INIT_51);
        init_row(82, INIT_52);
        init_row(83, INIT_53);
        init_row(84, INIT_54);
        init_row(85, INIT_55);
        init_row(86, INIT_56);
        init_row(87, INIT_57);
        init_row(88, INIT_58);
        init_row(89, INIT_59);
        init_row(90, INIT_5A);
        init_row(91, INIT_5B);
        init_row(92, INIT_5C);
        init_row(93, INIT_5D);
        init_row(94, INIT_5E);
        init_row(95, INIT_5F);
        init_row(96, INIT_60);
        init_row(97, INIT_61);
        init_row(98, INIT_62);
        init_row(99, INIT_63);
        init_row(100, INIT_64);
        init_row(101, INIT_65);
        init_row(102, INIT_66);
        init_row(103, INIT_67);
        init_row(104, INIT_68);
        init_row(105, INIT_69);
        init_row(106, INIT_6A);
        init_row(107, INIT_6B);
        init_row(108, INIT_6C);
        init_row(109, INIT_6D);
        init_row(110, INIT_6E);
        init_row(111, INIT_6F);
        init_row(112, INIT_70);
        init_row(113, INIT_71);
        init_row(114, INIT_72);
        init_row(115, INIT_73);
        init_row(116, INIT_74);
        init_row(117, INIT_75);
        init_row(118, INIT_76);
        init_row(119, INIT_77);
        init_row(120, INIT_78);
        init_row(121, INIT_79);
        init_row(122, INIT_7A);
        init_row(123, INIT_7B);
        init_row(124, INIT_7C);
        init_row(125, INIT_7D);
        init_row(126, INIT_7E);
        init_row(127, INIT_7F);
    end

    function [7:0] cb;
        input integer b;
        cb = R >> (8 * b);
    endfunction
    function [2:0] wcode;
        input integer i;
        wcode = i == 0 ? cb(14) >> 2 : i == 1 ? cb(14) >> 5 : i == 2 ? cb(15) >> 1 : cb(15) >> 4;
    endfunction
    function [2:0] rcode;
        input integer i;
        rcode = i == 0 ? (cb(16) & 8'd3) << 1 | cb(15) >> 7 : i == 1 ? cb(16) >> 2 : i == 2 ? cb(16) >> 5 : cb(17);
    endfunction
    function [2:0] inv;
        input integer i;
        inv = i == 0 ? cb(19) : i == 1 ? cb(19) >> 3 : i == 2 ? (cb(20) & 8'd1) << 2 | cb(19) >> 6 : cb(20) >> 1;
    endfunction
    function integer width;
        input [2:0] c;
        width = c == 0 ? 0 : c <= 2 ? c : c == 3 ? 4 : 10 << (c - 4);
    endfunction
    function integer nbytes;
        input [2:0] c;
        nbytes = c < 4 ? 0 : 1 << (c - 4);
    endfunction

    // Lane l of a word of code c on the pins: 40 x the port (0 own or A,
    // 1 B) + the lane from the port's first.
    function integer lane;
        input [2:0] c;
        input integer l;
        integer k, j;
        begin
            if (c < 4) begin
                lane = l;
            end else begin
                k = l / 10;
                j = l % 10;
                lane = 40 * (k / NB) + (j < 8 ? 8 * (k % NB) + j : XL + (j - 8) * NB + k % NB);
            end
        end
    endfunction

    // The storage bit of lane l of the word of code c at address a, in the
    // rows of half h.
    function integer at;
        input [15:0] a;
        input [2:0] c;
        input integer l;
        input integer h;
        integer w, s, row, j;
        begin
            w = a >> (c + HALF);
            if (c < 4) begin
                s = w * width(c) + l;
                row = s / 32;
                j = s % 32;
            end else begin
                s = w * nbytes(c) + l / 10;
                row = s / 4;
                j = l % 10 < 8 ? 8 * (s % 4) + l % 10 : 32 + 4 * (l % 10 - 8) + s % 4;
            end
            at = 40 * (HALF ? 2 * row + h : row) + j;
        end
    endfunction

    wire [3:0] gclk = {CLOCK4, CLOCK3, CLOCK2, CLOCK1};
    wire [79:0] di = {DIB, DIA}, bwe = {WEB, WEA};

    // What each port-half took at its last enabled edge; the edges of one
    // moment are committed together.
    reg [15:0] req_addr [0:3];
    reg [79:0] req_di [0:3], req_bwe [0:3];
    reg [3:0] req_pend = 4'b0, req_we = 4'b0;
    reg commit = 1'b0;
    reg [79:0] rd [0:3], old [0:3];
    integer mark [0:40959];
    integer serial = 1;
    integer i, l, b, pin;

    // The pin of lane x (lane() of a word) of port-half i, or -1.
    function integer pin_of;
        input integer i;
        input integer x;
        integer p;
        begin
            p = SDP ? x / 40 : x < 40 ? i / 2 : -1;
            pin_of = p < 0 ? -1 : 40 * p + (HALF ? 20 * (i % 2) : 0) + x % 40;
        end
    endfunction

    // The lane of a word of code c that port-half i shows on pin p, or -1.
    function integer lane_at_pin;
        input integer i;
        input [2:0] c;
        input integer p;
        integer l;
        begin
            lane_at_pin = -1;
            for (l = 0; l < width(c); l = l + 1)
                if (pin_of(i, lane(c, l)) == p) lane_at_pin = l;
        end
    endfunction

    // Per port-half: read and write codes and widths, write-through, and the
    // pin of each lane of its read and write words (at 80 i + lane).
    integer rc [0:3], wc [0:3], rw [0:3], ww [0:3], wt [0:3];
    integer rpin [0:319], wpin [0:319], rbit [0:319];
    initial
        for (i = 0; i < 4; i = i + 1) begin
            rd[i] = 80'b0;
            rc[i] = rcode(i);
            wc[i] = wcode(i);
            rw[i] = width(rc[i]);
            ww[i] = width(wc[i]);
            wt[i] = cb(18) >> i & 1;
            for (l = 0; l < 80; l = l + 1) begin
                rpin[80 * i + l] = pin_of(i, lane(rc[i], l));
                wpin[80 * i + l] = pin_of(i, lane(wc[i], l));
            end
        end

    // The storage bit of lane l of port-half i's word of code c at address
    // a (at() written out, for speed).
    integer s, g;
    task locate;
        input integer i;
        input [15:0] a;
        input integer c;
        input integer l;
        begin
            s = a >> (c + HALF);
            if (c < 4) begin
                s = s * width(c) + l;
                b = s % 32;
                s = s / 32;
            end else begin
                s = s * nbytes(c) + l / 10;
                j = l % 10;
                g = s % 4;
                b = j < 8 ? 8 * g + j : 32 + 4 * (j - 8) + g;
                s = s / 4;
            end
            b = b + 40 * (HALF ? 2 * s + i % 2 : s);
        end
    endtask

    // Reads before writes; a write of a write-through port-half reaches the
    // reads of that moment, of its own port and of the other.
    always @(commit) begin
        for (i = 0; i < 4; i = i + 1)
            if (req_pend[i])
                for (l = 0; l < rw[i]; l = l + 1) begin
                    locate(i, req_addr[i], rc[i], l);
                    rbit[80 * i + l] = b;
                    old[i][l] = mem[b];
                end
        for (i = 0; i < 4; i = i + 1)
            if (req_pend[i] && req_we[i])
                for (l = 0; l < ww[i]; l = l + 1) begin
                    pin = wpin[80 * i + l];
                    if (pin >= 0 && req_bwe[i][pin] !== 1'b0) begin
                        locate(i, req_addr[i], wc[i], l);
                        mem[b] = req_di[i][pin];
                        if (wt[i]) mark[b] = serial;
                    end
                end
        for (i = 0; i < 4; i = i + 1)
            if (req_pend[i])
                for (l = 0; l < rw[i]; l = l + 1) begin
                    b = rbit[80 * i + l];
                    rd[i][l] = mark[b] === serial ? mem[b] : old[i][l];
                end
        req_pend = 4'b0;
        serial = serial + 1;
    end

    wire [79:0] dout [0:3];

    genvar h;
    generate
        for (h = 0; h < 4; h = h + 1) begin : port
            localparam P = h / 2, H = h % 2;
            localparam [7:0] CC = cb(2 + 3 * h), EC = cb(3 + 3 * h), WC = cb(4 + 3 * h);
            localparam [2:0] RCODE = rcode(h), INV = inv(h);
            localparam [7:0] MODES = cb(18);
            localparam OREG = MODES[4 + h];
            wire [1:0] gsel = CC[5:4] + 2'd2;
            wire clk = (CC[1:0] == 2'd3 ? gclk[gsel] : P ? CLKB[2 * H] : CLKA[2 * H]) ^ INV[2];
            wire en = EC[1:0] == 2'd3 ? EC[4] : (P ? ENB[2 * H] : ENA[2 * H]) ^ INV[0];
            wire we = WC[1:0] == 2'd3 ? WC[4] : (P ? GLWEB[2 * H] : GLWEA[2 * H]) ^ INV[1];
            wire [15:0] addr = P ? (H ? ADDRB1 : ADDRB0) : (H ? ADDRA1 : ADDRA0);

            reg [79:0] rq = 80'b0;
            always @(posedge clk)
                if (en === 1'b1) begin
                    req_addr[h] = addr;
                    req_di[h] = di;
                    req_bwe[h] = bwe;
                    req_we[h] = we === 1'b1;
                    req_pend[h] = 1'b1;
                    rq <= rd[h];
                    commit <= ~commit;
                end
            wire [79:0] q = OREG ? rq : rd[h];
            genvar k;
            for (k = 0; k < 80; k = k + 1) begin : lanes
                localparam L = lane_at_pin(h, RCODE, k);
                assign dout[h][k] = L >= 0 ? q[L < 0 ? 0 : L] : 1'bz;
            end
        end
    endgenerate

    genvar k;
    generate
        for (k = 0; k < 40; k = k + 1) begin : out
            assign DOA[k] = dout[0][k] !== 1'bz ? dout[0][k] : dout[1][k] !== 1'bz ? dout[1][k] :
                            dout[2][k] !== 1'bz ? dout[2][k] : dout[3][k] !== 1'bz ? dout[3][k] : 1'bx;
            assign DOB[k] = dout[2][k + 40] !== 1'bz ? dout[2][k + 40] : dout[3][k + 40] !== 1'bz ? dout[3][k + 40] :
                            dout[0][k + 40] !== 1'bz ? dout[0][k + 40] : dout[1][k + 40] !== 1'bz ? dout[1][k + 40] : 1'bx;
        end
    endgenerate
    assign DOAX = {40{1'bx}};
    assign DOBX = {40{1'bx}};
    assign ECC1B_ERRA = {4{1'bx}};
    assign ECC1B_ERRB = {4{1'bx}};
    assign ECC2B_ERRA = {4{1'bx}};
    assign ECC2B_ERRB = {4{1'bx}};
    assign FORW_CAS_WRAO = {1{1'bx}};
    assign FORW_CAS_WRBO = {1{1'bx}};
    assign FORW_CAS_BMAO = {1{1'bx}};
    assign FORW_CAS_BMBO = {1{1'bx}};
    assign FORW_CAS_RDAO = {1{1'bx}};
    assign FORW_CAS_RDBO = {1{1'bx}};
    assign FORW_UADDRAO = {16{1'bx}};
    assign FORW_LADDRAO = {16{1'bx}};
    assign FORW_UADDRBO = {16{1'bx}};
    assign FORW_LADDRBO = {16{1'bx}};
    assign FORW_UA0CLKO = {1{1'bx}};
    assign FORW_UA0ENO = {1{1'bx}};
    assign FORW_UA0WEO = {1{1'bx}};
    assign FORW_LA0CLKO = {1{1'bx}};
    assign FORW_LA0ENO = {1{1'bx}};
    assign FORW_LA0WEO = {1{1'bx}};
    assign FORW_UA1CLKO = {1{1'bx}};
    assign FORW_UA1ENO = {1{1'bx}};
    assign FORW_UA1WEO = {1{1'bx}};
    assign FORW_LA1CLKO = {1{1'bx}};
    assign FORW_LA1ENO = {1{1'bx}};
    assign FORW_LA1WEO = {1{1'bx}};
    assign FORW_UB0CLKO = {1{1'bx}};
    assign FORW_UB0ENO = {1{1'bx}};
    assign FORW_UB0WEO = {1{1'bx}};
    assign FORW_LB0CLKO = {1{1'bx}};
    assign FORW_LB0ENO = {1{1'bx}};
    assign FORW_LB0WEO = {1{1'bx}};
    assign FORW_UB1CLKO = {1{1'bx}};
    assign FORW_UB1ENO = {1{1'bx}};
    assign FORW_UB1WEO = {1{1'bx}};
    assign FORW_LB1CLKO = {1{1'bx}};
    assign FORW_LB1ENO = {1{1'bx}};
    assign FORW_LB1WEO = {1{1'bx}};
    assign CLOCKA = {4{1'bx}};
    assign CLOCKB = {4{1'bx}};
    // arcs and checks of the delay data: each port's clocks to its outputs,
    // its inputs against its first clock
    specify
        (CLKA *> DOA, DOAX, ECC1B_ERRA, ECC2B_ERRA) = 0;
        (CLKB *> DOB, DOBX, ECC1B_ERRB, ECC2B_ERRB) = 0;
        $setuphold(posedge CLKA[0], DIA, 0, 0);
        $setuphold(posedge CLKA[0], WEA, 0, 0);
        $setuphold(posedge CLKA[0], ADDRA0, 0, 0);
        $setuphold(posedge CLKA[0], ADDRA1, 0, 0);
        $setuphold(posedge CLKA[0], ADDRA0X, 0, 0);
        $setuphold(posedge CLKA[0], ADDRA1X, 0, 0);
        $setuphold(posedge CLKA[0], ENA, 0, 0);
        $setuphold(posedge CLKB[0], DIB, 0, 0);
        $setuphold(posedge CLKB[0], WEB, 0, 0);
        $setuphold(posedge CLKB[0], ADDRB0, 0, 0);
        $setuphold(posedge CLKB[0], ADDRB1, 0, 0);
        $setuphold(posedge CLKB[0], ADDRB0X, 0, 0);
        $setuphold(posedge CLKB[0], ADDRB1X, 0, 0);
        $setuphold(posedge CLKB[0], ENB, 0, 0);
        $width(posedge CLKA[0], 0);
        $width(negedge CLKA[0], 0);
        $width(posedge CLKA[1], 0);
        $width(negedge CLKA[1], 0);
        $width(posedge CLKA[2], 0);
        $width(negedge CLKA[2], 0);
        $width(posedge CLKA[3], 0);
        $width(negedge CLKA[3], 0);
        $width(posedge CLKB[0], 0);
        $width(negedge CLKB[0], 0);
        $width(posedge CLKB[1], 0);
        $width(negedge CLKB[1], 0);
        $width(posedge CLKB[2], 0);
        $width(negedge CLKB[2], 0);
        $width(posedge CLKB[3], 0);
        $width(negedge CLKB[3], 0);
    endspecify
endmodule

module FPGA_FIFO (CLKA, CLKB, ENA, ENB, GLWEB, DIA, DIB, WEA, WEB, F_RSTN, CLOCK1, CLOCK2, CLOCK3, CLOCK4, FORW_CAS_WRAI, FORW_CAS_WRBI, FORW_CAS_BMAI, FORW_CAS_BMBI, FORW_CAS_RDAI, FORW_CAS_RDBI, FORW_LADDRAI, FORW_UADDRAI, FORW_LADDRBI, FORW_UADDRBI, FORW_LA0CLKI, FORW_LA0ENI, FORW_LA0WEI, FORW_UA0CLKI, FORW_UA0ENI, FORW_UA0WEI, FORW_LA1CLKI, FORW_LA1ENI, FORW_LA1WEI, FORW_UA1CLKI, FORW_UA1ENI, FORW_UA1WEI, FORW_LB0CLKI, FORW_LB0ENI, FORW_LB0WEI, FORW_UB0CLKI, FORW_UB0ENI, FORW_UB0WEI, FORW_LB1CLKI, FORW_LB1ENI, FORW_LB1WEI, FORW_UB1CLKI, FORW_UB1ENI, FORW_UB1WEI, DOA, DOAX, DOB, DOBX, ECC1B_ERRA, ECC1B_ERRB, ECC2B_ERRA, ECC2B_ERRB, FORW_CAS_WRAO, FORW_CAS_WRBO, FORW_CAS_BMAO, FORW_CAS_BMBO, FORW_CAS_RDAO, FORW_CAS_RDBO, FORW_UADDRAO, FORW_LADDRAO, FORW_UADDRBO, FORW_LADDRBO, FORW_UA0CLKO, FORW_UA0ENO, FORW_UA0WEO, FORW_LA0CLKO, FORW_LA0ENO, FORW_LA0WEO, FORW_UA1CLKO, FORW_UA1ENO, FORW_UA1WEO, FORW_LA1CLKO, FORW_LA1ENO, FORW_LA1WEO, FORW_UB0CLKO, FORW_UB0ENO, FORW_UB0WEO, FORW_LB0CLKO, FORW_LB0ENO, FORW_LB0WEO, FORW_UB1CLKO, FORW_UB1ENO, FORW_UB1WEO, FORW_LB1CLKO, FORW_LB1ENO, FORW_LB1WEO, CLOCKA, CLOCKB, F_AL_FULL, F_AL_EMPTY, F_FULL, F_EMPTY, FWR_ERR, FRD_ERR, FWR_ADDR, FRD_ADDR, FWR_ADDRX, FRD_ADDRX);
    input [3:0] CLKA;
    input [3:0] CLKB;
    input [3:0] ENA;
    input [3:0] ENB;
    input [3:0] GLWEB;
    input [39:0] DIA;
    input [39:0] DIB;
    input [39:0] WEA;
    input [39:0] WEB;
    input F_RSTN;
    input CLOCK1;
    input CLOCK2;
    input CLOCK3;
    input CLOCK4;
    input FORW_CAS_WRAI;
    input FORW_CAS_WRBI;
    input FORW_CAS_BMAI;
    input FORW_CAS_BMBI;
    input FORW_CAS_RDAI;
    input FORW_CAS_RDBI;
    input [15:0] FORW_LADDRAI;
    input [15:0] FORW_UADDRAI;
    input [15:0] FORW_LADDRBI;
    input [15:0] FORW_UADDRBI;
    input FORW_LA0CLKI;
    input FORW_LA0ENI;
    input FORW_LA0WEI;
    input FORW_UA0CLKI;
    input FORW_UA0ENI;
    input FORW_UA0WEI;
    input FORW_LA1CLKI;
    input FORW_LA1ENI;
    input FORW_LA1WEI;
    input FORW_UA1CLKI;
    input FORW_UA1ENI;
    input FORW_UA1WEI;
    input FORW_LB0CLKI;
    input FORW_LB0ENI;
    input FORW_LB0WEI;
    input FORW_UB0CLKI;
    input FORW_UB0ENI;
    input FORW_UB0WEI;
    input FORW_LB1CLKI;
    input FORW_LB1ENI;
    input FORW_LB1WEI;
    input FORW_UB1CLKI;
    input FORW_UB1ENI;
    input FORW_UB1WEI;
    output [39:0] DOA;
    output [39:0] DOAX;
    output [39:0] DOB;
    output [39:0] DOBX;
    output [3:0] ECC1B_ERRA;
    output [3:0] ECC1B_ERRB;
    output [3:0] ECC2B_ERRA;
    output [3:0] ECC2B_ERRB;
    output FORW_CAS_WRAO;
    output FORW_CAS_WRBO;
    output FORW_CAS_BMAO;
    output FORW_CAS_BMBO;
    output FORW_CAS_RDAO;
    output FORW_CAS_RDBO;
    output [15:0] FORW_UADDRAO;
    output [15:0] FORW_LADDRAO;
    output [15:0] FORW_UADDRBO;
    output [15:0] FORW_LADDRBO;
    output FORW_UA0CLKO;
    output FORW_UA0ENO;
    output FORW_UA0WEO;
    output FORW_LA0CLKO;
    output FORW_LA0ENO;
    output FORW_LA0WEO;
    output FORW_UA1CLKO;
    output FORW_UA1ENO;
    output FORW_UA1WEO;
    output FORW_LA1CLKO;
    output FORW_LA1ENO;
    output FORW_LA1WEO;
    output FORW_UB0CLKO;
    output FORW_UB0ENO;
    output FORW_UB0WEO;
    output FORW_LB0CLKO;
    output FORW_LB0ENO;
    output FORW_LB0WEO;
    output FORW_UB1CLKO;
    output FORW_UB1ENO;
    output FORW_UB1WEO;
    output FORW_LB1CLKO;
    output FORW_LB1ENO;
    output FORW_LB1WEO;
    output [4:1] CLOCKA;
    output [4:1] CLOCKB;
    output [1:0] F_AL_FULL;
    output [1:0] F_AL_EMPTY;
    output [1:0] F_FULL;
    output [1:0] F_EMPTY;
    output [1:0] FWR_ERR;
    output [1:0] FRD_ERR;
    output [15:0] FWR_ADDR;
    output [15:0] FRD_ADDR;
    output [15:0] FWR_ADDRX;
    output [15:0] FRD_ADDRX;
    parameter RAM_CFG = 216'h0;
    assign DOA = {40{1'bx}};
    assign DOAX = {40{1'bx}};
    assign DOB = {40{1'bx}};
    assign DOBX = {40{1'bx}};
    assign ECC1B_ERRA = {4{1'bx}};
    assign ECC1B_ERRB = {4{1'bx}};
    assign ECC2B_ERRA = {4{1'bx}};
    assign ECC2B_ERRB = {4{1'bx}};
    assign FORW_CAS_WRAO = {1{1'bx}};
    assign FORW_CAS_WRBO = {1{1'bx}};
    assign FORW_CAS_BMAO = {1{1'bx}};
    assign FORW_CAS_BMBO = {1{1'bx}};
    assign FORW_CAS_RDAO = {1{1'bx}};
    assign FORW_CAS_RDBO = {1{1'bx}};
    assign FORW_UADDRAO = {16{1'bx}};
    assign FORW_LADDRAO = {16{1'bx}};
    assign FORW_UADDRBO = {16{1'bx}};
    assign FORW_LADDRBO = {16{1'bx}};
    assign FORW_UA0CLKO = {1{1'bx}};
    assign FORW_UA0ENO = {1{1'bx}};
    assign FORW_UA0WEO = {1{1'bx}};
    assign FORW_LA0CLKO = {1{1'bx}};
    assign FORW_LA0ENO = {1{1'bx}};
    assign FORW_LA0WEO = {1{1'bx}};
    assign FORW_UA1CLKO = {1{1'bx}};
    assign FORW_UA1ENO = {1{1'bx}};
    assign FORW_UA1WEO = {1{1'bx}};
    assign FORW_LA1CLKO = {1{1'bx}};
    assign FORW_LA1ENO = {1{1'bx}};
    assign FORW_LA1WEO = {1{1'bx}};
    assign FORW_UB0CLKO = {1{1'bx}};
    assign FORW_UB0ENO = {1{1'bx}};
    assign FORW_UB0WEO = {1{1'bx}};
    assign FORW_LB0CLKO = {1{1'bx}};
    assign FORW_LB0ENO = {1{1'bx}};
    assign FORW_LB0WEO = {1{1'bx}};
    assign FORW_UB1CLKO = {1{1'bx}};
    assign FORW_UB1ENO = {1{1'bx}};
    assign FORW_UB1WEO = {1{1'bx}};
    assign FORW_LB1CLKO = {1{1'bx}};
    assign FORW_LB1ENO = {1{1'bx}};
    assign FORW_LB1WEO = {1{1'bx}};
    assign CLOCKA = {4{1'bx}};
    assign CLOCKB = {4{1'bx}};
    assign F_AL_FULL = {2{1'bx}};
    assign F_AL_EMPTY = {2{1'bx}};
    assign F_FULL = {2{1'bx}};
    assign F_EMPTY = {2{1'bx}};
    assign FWR_ERR = {2{1'bx}};
    assign FRD_ERR = {2{1'bx}};
    assign FWR_ADDR = {16{1'bx}};
    assign FRD_ADDR = {16{1'bx}};
    assign FWR_ADDRX = {16{1'bx}};
    assign FRD_ADDRX = {16{1'bx}};
    // arcs and checks of the delay data: each port's clocks to its outputs,
    // its inputs against its first clock
    specify
        (CLKA *> DOA, DOAX, ECC1B_ERRA, ECC2B_ERRA) = 0;
        (CLKB *> DOB, DOBX, ECC1B_ERRB, ECC2B_ERRB) = 0;
        $setuphold(posedge CLKA[0], DIA, 0, 0);
        $setuphold(posedge CLKA[0], WEA, 0, 0);
        $setuphold(posedge CLKA[0], ENA, 0, 0);
        $setuphold(posedge CLKB[0], DIB, 0, 0);
        $setuphold(posedge CLKB[0], WEB, 0, 0);
        $setuphold(posedge CLKB[0], ENB, 0, 0);
        $width(posedge CLKA[0], 0);
        $width(negedge CLKA[0], 0);
        $width(posedge CLKA[1], 0);
        $width(negedge CLKA[1], 0);
        $width(posedge CLKA[2], 0);
        $width(negedge CLKA[2], 0);
        $width(posedge CLKA[3], 0);
        $width(negedge CLKA[3], 0);
        $width(posedge CLKB[0], 0);
        $width(negedge CLKB[0], 0);
        $width(posedge CLKB[1], 0);
        $width(negedge CLKB[1], 0);
        $width(posedge CLKB[2], 0);
        $width(negedge CLKB[2], 0);
        $width(posedge CLKB[3], 0);
        $width(negedge CLKB[3], 0);
    endspecify
endmodule
