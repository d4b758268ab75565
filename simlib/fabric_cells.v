`timescale 1ps/1ps  // the unit of tarnu's SDF files: annotated delays hold whatever the testbench's unit
// Fabric cells other than the logic element and the block RAM, one module per
// cell name the netlist writer can give a placed element. Ports follow the
// writer's pin lists; bus pins are vectors, most significant bit first.
//
// Choices where the configuration leaves the behaviour open:
// - IO buffers: the pad enable of a tristate buffer is active high; IO word
//   bit 16 (an output without enable) drives the pad whatever EN is. An input
//   whose pad floats reads 1 with bit 6 (pull-up) alone, 0 with bit 5 alone.
//   The LVDS complement OB is the inverse of O; IB is not read.
// - KV_IO_SEL: IN1_O passes GPIO_IN, GPIO_OUT OUT2_I and GPIO_EN OUT4_I; a
//   path value 3 (bits 23:22 input, 21:20 output) puts a flip-flop (start 0)
//   in the path. Its clock is CLOCK1-4 by source bits 29:28 (input) or 25:24
//   (output), OUT1_I when source bit 2 is set (14 input, 15 output); inversion
//   code 3 (bits 31:30, 27:26) clocks on the falling edge. An input register
//   without clock source and inversion shares the output register's clock.
//   With bit 13 (an absorbed ODDR) GPIO_OUT is the double-rate register (D0
//   OUT2_I, D1 OUT4_I, select DDR_I, inversion code 2 inverts its clock) and
//   the enable comes on OUT3_I when bit 18 stands alone. IN2_O (an absorbed
//   IDDR leaves no bit in the word) is X.
// - GLBOUT: global output g (GLBg and CLK_FBg) passes the multiplexer input
//   that the low four bits of its 16-bit field select, when bit 4 of the field
//   is set; else it drives 0.
// - CLKIN: PCLKg passes input (byte g of the word) + 1.
// - KV_PLL and DCM (kv_pll_core): the output frequency is the reference's
//   times the ratio of the dividers in the configuration bytes (the first
//   set, bytes 1-12, least significant first): N1 N2 / (2 K M1 M2) through
//   the output dividers (PDIV0_MUX), PDIV1 N1 N2 / (2 K) without them, N1 N2 /
//   K with external feedback (FB_PATH). The reference is measured edge to
//   edge; after 16 periods of the same length the PLL locks (LOCKED 1) and
//   CLK0, CLK90, CLK180 and CLK270 run with 50% duty, CLK0 rising with the
//   reference edge of the lock and the others a quarter period apart. Before
//   lock and after a change of the reference period the outputs stay 0 and
//   LOCKED 0. A configuration without a divider value, or with a second set
//   that differs from the first, gives X on the clocks and on LOCKED. A DCM's
//   CLK180 and CLK270 are X: the mapping may have moved a doubled clock onto
//   them (CLK2X, CLK2X180), which the netlist does not record.
// - MULT multiplies its operands as unsigned numbers, open bits reading 0.
// - KV_USR_RSTN holds its reset inactive (1).
// - Cells the netlist of a mapped design does not hold are port-correct with
//   X outputs; rows that share a cell name share one module with the union
//   of their pins. A library pin "#nc" is the escaped port \#nc (the plain name is
//   no Verilog identifier).

module POWER (GND, VDD);
    output GND, VDD;
    assign GND = 1'b0;
    assign VDD = 1'b1;
endmodule

module KPE_IBF (I, Y);
    parameter [71:0] BUF_CFG = 72'h0;
    input I;
    output Y;
    assign Y = I === 1'bz ? (BUF_CFG[6] && !BUF_CFG[5] ? 1'b1 : BUF_CFG[5] && !BUF_CFG[6] ? 1'b0 : 1'bx) : I;
    specify
        (I => Y) = 0;
    endspecify
endmodule

module KPE_OBF (A, O);
    parameter [71:0] BUF_CFG = 72'h0;
    input A;
    output O;
    assign O = A;
    specify
        (A => O) = 0;
    endspecify
endmodule

module KPE_TOBF (A, EN, O);
    parameter [71:0] BUF_CFG = 72'h0;
    input A, EN;
    output O;
    assign O = BUF_CFG[16] || EN ? A : 1'bz;
    specify
        (A, EN *> O) = 0;
    endspecify
endmodule

module KPE_IOBF (A, EN, Y, O);
    parameter [71:0] BUF_CFG = 72'h0;
    input A, EN;
    output Y;
    inout O;
    assign O = BUF_CFG[16] || EN ? A : 1'bz;
    assign Y = O === 1'bz ? (BUF_CFG[6] && !BUF_CFG[5] ? 1'b1 : BUF_CFG[5] && !BUF_CFG[6] ? 1'b0 : 1'bx) : O;
    // the input path runs from the pad
    specify
        (A, EN *> O) = 0;
        (O => Y) = 0;
    endspecify
endmodule

module KPE_LVDS_IBF (I, IB, Y);
    parameter [71:0] BUF_CFG = 72'h0;
    input I, IB;
    output Y;
    assign Y = I;
    specify
        (I, IB *> Y) = 0;
    endspecify
endmodule

module KPE_LVDS_OBF (A, O, OB);
    parameter [71:0] BUF_CFG = 72'h0;
    input A;
    output O, OB;
    assign O = A;
    assign OB = ~A;
    specify
        (A *> O, OB) = 0;
    endspecify
endmodule

module KPE_LVDS_TOBF (A, EN, O, OB);
    parameter [71:0] BUF_CFG = 72'h0;
    input A, EN;
    output O, OB;
    assign O = BUF_CFG[16] || EN ? A : 1'bz;
    assign OB = BUF_CFG[16] || EN ? ~A : 1'bz;
    specify
        (A, EN *> O, OB) = 0;
    endspecify
endmodule

module KPE_LVDS_IOBF (A, EN, Y, O, OB);
    parameter [71:0] BUF_CFG = 72'h0;
    input A, EN;
    output Y, OB;
    inout O;
    assign O = BUF_CFG[16] || EN ? A : 1'bz;
    assign OB = BUF_CFG[16] || EN ? ~A : 1'bz;
    assign Y = O;
    specify
        (A, EN *> O) = 0;
        (O => Y) = 0;
    endspecify
endmodule

module KPE_IDDR (CLK, D, Q0, Q1);
    input CLK, D;
    output reg Q0, Q1;
    initial begin
        Q0 = 1'b0;
        Q1 = 1'b0;
    end
    always @(posedge CLK) Q0 <= D;
    always @(negedge CLK) Q1 <= D;
endmodule

module KPE_ODDR (CLK, D0, D1, DDR, Q);
    input CLK, D0, D1, DDR;
    output Q;
    reg q0, q1;
    initial begin
        q0 = 1'b0;
        q1 = 1'b0;
    end
    always @(posedge CLK) begin
        q0 <= D0;
        q1 <= D1;
    end
    assign Q = DDR ? (CLK ? q0 : q1) : q0;
endmodule

module KV_IO_SEL (CLOCK1, CLOCK2, CLOCK3, CLOCK4, OUT1_I, OUT2_I, OUT3_I, OUT4_I, GPIO_IN, RESET, DDR_I, IN1_O, IN2_O,
                  GPIO_OUT, GPIO_EN);
    parameter [71:0] IO_SEL_CFG = 72'h0;
    input CLOCK1, CLOCK2, CLOCK3, CLOCK4, OUT1_I, OUT2_I, OUT3_I, OUT4_I, GPIO_IN, RESET, DDR_I;
    output IN1_O, IN2_O, GPIO_OUT, GPIO_EN;

    localparam [63:0] W = IO_SEL_CFG[63:0];
    localparam IN_REG = W[23:22] == 2'd3, OUT_REG = W[21:20] == 2'd3, ODDR = W[13];
    localparam SHARED = IN_REG && OUT_REG && W[29:28] == 2'd0 && !W[14] && W[31:30] == 2'd0;

    wire [3:0] clocks = {CLOCK4, CLOCK3, CLOCK2, CLOCK1};
    wire out_src = W[15] ? OUT1_I : clocks[W[25:24]];
    wire out_clk = ODDR ? out_src ^ (W[27:26] == 2'd2) : out_src ^ (W[27:26] == 2'd3);
    wire in_clk = SHARED ? out_clk : (W[14] ? OUT1_I : clocks[W[29:28]]) ^ (W[31:30] == 2'd3);

    reg in_q, out_q, d0_q, d1_q;
    initial begin
        in_q = 1'b0;
        out_q = 1'b0;
        d0_q = 1'b0;
        d1_q = 1'b0;
    end
    always @(posedge in_clk) in_q <= GPIO_IN;
    always @(posedge out_clk) begin
        out_q <= OUT2_I;
        d0_q <= OUT2_I;
        d1_q <= OUT4_I;
    end
    assign IN1_O = IN_REG ? in_q : GPIO_IN;
    assign IN2_O = 1'bx;
    assign GPIO_OUT = ODDR ? (DDR_I ? (out_clk ? d0_q : d1_q) : d0_q) : OUT_REG ? out_q : OUT2_I;
    assign GPIO_EN = ODDR && W[18] && !W[17] ? OUT3_I : OUT4_I;
    // clock arcs end on the registers inside, which have no port
    specify
        (OUT1_I, OUT2_I, OUT3_I, OUT4_I *> GPIO_OUT, GPIO_EN) = 0;
        (GPIO_IN *> IN1_O, IN2_O) = 0;
    endspecify
endmodule

module GLBOUT (CLK0_0, CLK0_90, CLK0_180, CLK0_270, CLK0_BYP, CLK1_0, CLK1_90, CLK1_180, CLK1_270, CLK1_BYP, CLK2_0,
               CLK2_90, CLK2_180, CLK2_270, CLK2_BYP, CLK3_0, CLK3_90, CLK3_180, CLK3_270, CLK3_BYP, USR_GLB0, USR_GLB1,
               USR_GLB2, USR_GLB3, USR_FB0, USR_FB1, USR_FB2, USR_FB3, GLB0, GLB1, GLB2, GLB3, CLK_FB0, CLK_FB1,
               CLK_FB2, CLK_FB3);
    parameter [63:0] GLBOUT_CFG = 64'h0;
    input CLK0_0, CLK0_90, CLK0_180, CLK0_270, CLK0_BYP, CLK1_0, CLK1_90, CLK1_180, CLK1_270, CLK1_BYP, CLK2_0,
          CLK2_90, CLK2_180, CLK2_270, CLK2_BYP, CLK3_0, CLK3_90, CLK3_180, CLK3_270, CLK3_BYP, USR_GLB0, USR_GLB1,
          USR_GLB2, USR_GLB3, USR_FB0, USR_FB1, USR_FB2, USR_FB3;
    output GLB0, GLB1, GLB2, GLB3, CLK_FB0, CLK_FB1, CLK_FB2, CLK_FB3;

    wire [28:1] in = {USR_FB3, USR_FB2, USR_FB1, USR_FB0, USR_GLB3, USR_GLB2, USR_GLB1, USR_GLB0, CLK3_BYP, CLK3_270,
                      CLK3_180, CLK3_90, CLK3_0, CLK2_BYP, CLK2_270, CLK2_180, CLK2_90, CLK2_0, CLK1_BYP, CLK1_270,
                      CLK1_180, CLK1_90, CLK1_0, CLK0_BYP, CLK0_270, CLK0_180, CLK0_90, CLK0_0};
    // the input each select value 0..8 of global output g names
    function integer source;
        input integer g, sel;
        reg [5:0] t [0:35];
        begin
            {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]} = {6'd5, 6'd6, 6'd11, 6'd16, 6'd1, 6'd2, 6'd3,
                                                                      6'd4, 6'd21};
            {t[9], t[10], t[11], t[12], t[13], t[14], t[15], t[16], t[17]} = {6'd10, 6'd2, 6'd12, 6'd17, 6'd6, 6'd7,
                                                                              6'd8, 6'd9, 6'd22};
            {t[18], t[19], t[20], t[21], t[22], t[23], t[24], t[25], t[26]} = {6'd15, 6'd3, 6'd8, 6'd18, 6'd11,
                                                                              6'd12, 6'd13, 6'd14, 6'd23};
            {t[27], t[28], t[29], t[30], t[31], t[32], t[33], t[34], t[35]} = {6'd20, 6'd4, 6'd9, 6'd14, 6'd16,
                                                                              6'd17, 6'd18, 6'd19, 6'd24};
            source = t[9 * g + sel];
        end
    endfunction
    function integer pick;
        input integer g;
        reg [15:0] field;
        begin
            field = GLBOUT_CFG >> (16 * g);
            pick = field[4] && field[3:0] <= 8 ? source(g, field[3:0]) : 0;
        end
    endfunction
    localparam integer S0 = pick(0), S1 = pick(1), S2 = pick(2), S3 = pick(3);
    wire g0 = S0 == 0 ? 1'b0 : in[S0], g1 = S1 == 0 ? 1'b0 : in[S1];
    wire g2 = S2 == 0 ? 1'b0 : in[S2], g3 = S3 == 0 ? 1'b0 : in[S3];
    assign {GLB0, GLB1, GLB2, GLB3} = {g0, g1, g2, g3};
    assign {CLK_FB0, CLK_FB1, CLK_FB2, CLK_FB3} = {g0, g1, g2, g3};
    // arcs of the delay data: a clock group feeds its own global output
    specify
        (CLK0_0, CLK0_90, CLK0_180, CLK0_270, CLK0_BYP *> GLB0, CLK_FB0) = 0;
        (CLK1_0, CLK1_90, CLK1_180, CLK1_270, CLK1_BYP *> GLB1, CLK_FB1) = 0;
        (CLK2_0, CLK2_90, CLK2_180, CLK2_270, CLK2_BYP *> GLB2, CLK_FB2) = 0;
        (CLK3_0, CLK3_90, CLK3_180, CLK3_270, CLK3_BYP *> GLB3, CLK_FB3) = 0;
        (USR_GLB0 => GLB0) = 0;
        (USR_GLB1 => GLB1) = 0;
        (USR_GLB2 => GLB2) = 0;
        (USR_GLB3 => GLB3) = 0;
        (USR_FB0 => CLK_FB0) = 0;
        (USR_FB1 => CLK_FB1) = 0;
        (USR_FB2 => CLK_FB2) = 0;
        (USR_FB3 => CLK_FB3) = 0;
    endspecify
endmodule

module CLKIN (CLK0, CLK1, CLK2, CLK3, SER_CLK, SPI_CLK, JTAG_CLK, PCLK0, PCLK1, PCLK2, PCLK3);
    parameter [31:0] CLKIN_CFG = 32'h0;
    input CLK0, CLK1, CLK2, CLK3, SER_CLK, SPI_CLK, JTAG_CLK;
    output PCLK0, PCLK1, PCLK2, PCLK3;
    wire [7:0] in = {1'bx, JTAG_CLK, SPI_CLK, SER_CLK, CLK3, CLK2, CLK1, CLK0};
    function [7:0] sel;
        input integer g;
        sel = CLKIN_CFG >> (8 * g);
    endfunction
    assign PCLK0 = sel(0) < 7 ? in[sel(0)] : 1'bx;
    assign PCLK1 = sel(1) < 7 ? in[sel(1)] : 1'bx;
    assign PCLK2 = sel(2) < 7 ? in[sel(2)] : 1'bx;
    assign PCLK3 = sel(3) < 7 ? in[sel(3)] : 1'bx;
    specify
        (CLK0 => PCLK0) = 0;
        (CLK1 => PCLK1) = 0;
        (CLK2 => PCLK2) = 0;
        (CLK3 => PCLK3) = 0;
        (SER_CLK, SPI_CLK, JTAG_CLK *> PCLK0, PCLK1, PCLK2, PCLK3) = 0;
    endspecify
endmodule

// The frequency synthesis shared by KV_PLL and DCM: CFG holds the
// configuration bytes (byte 1 in bits 7:0), REF the reference clock.
module kv_pll_core (REF, LOCKED, C0, C90, C180, C270);
    parameter [191:0] CFG = 192'h0;
    input REF;
    output LOCKED, C0, C90, C180, C270;
    localparam [31:0] W1 = CFG[31:0];
    localparam [63:0] W2 = CFG[95:32];
    localparam integer N1 = W1[15:10], N2 = W1[25:16], M1 = W1[31:26], M2 = W2[9:0], K = W2[21:10];
    localparam integer PDIV1 = W2[54] ? 2 : 1;
    // output frequency / reference frequency = NUM / DEN
    localparam integer NUM = W2[22] ? N1 * N2 : (W2[55] ? N1 * N2 : PDIV1 * N1 * N2);
    localparam integer DEN = W2[22] ? K : (W2[55] ? 2 * K * M1 * M2 : 2 * K);
    localparam KNOWN = NUM > 0 && DEN > 0 && (CFG[191:96] == 96'h0 || CFG[191:96] == CFG[95:0]);
    localparam integer LOCK_PERIODS = 16;

    reg locked, c0, c90;
    real last, period, half, t0;
    integer stable;
    event start;
    initial begin
        locked = 1'b0;
        c0 = 1'b0;
        c90 = 1'b0;
        last = -1.0;
        period = 0.0;
        stable = 0;
    end
    always @(posedge REF) begin
        if (last >= 0.0) begin
            if ($realtime - last == period) begin
                stable = stable + 1;
            end else begin
                stable = 0;
                locked = 1'b0;
                disable gen0;
                disable gen90;
                c0 = 1'b0;
                c90 = 1'b0;
            end
            period = $realtime - last;
        end
        last = $realtime;
        if (!locked && KNOWN && stable >= LOCK_PERIODS) begin
            t0 = $realtime;
            half = period * DEN / (2.0 * NUM);
            locked = 1'b1;
            -> start;
        end
    end
    // one generator per lock, stopped when the lock is lost: edges at t0 + k *
    // half (CLK0) and a quarter period later (CLK90), counted from the lock's
    // start so that no rounding adds up
    always @(start) begin : gen0
        integer k;
        c0 = 1'b1;
        for (k = 1; locked; k = k + 1) begin
            #(t0 + k * half - $realtime);
            c0 = ~c0;
        end
    end
    always @(start) begin : gen90
        integer k;
        c90 = 1'b0;
        for (k = 1; locked; k = k + 1) begin
            #(t0 + (k - 0.5) * half - $realtime);
            c90 = ~c90;
        end
    end
    assign LOCKED = KNOWN ? locked : 1'bx;
    assign C0 = KNOWN ? c0 : 1'bx;
    assign C90 = KNOWN ? c90 : 1'bx;
    assign C180 = KNOWN ? locked & ~c0 : 1'bx;
    assign C270 = KNOWN ? locked & ~c90 : 1'bx;
endmodule

module KV_PLL (CLK_REF, CLK_FEEDBACK, USR_CLK_REF, USR_LOCKED_STDY_RST, USR_SET_SEL, USR_PLL_LOCKED_STDY,
               USR_PLL_LOCKED, CLK270, CLK180, CLK90, CLK0, CLK_REF_OUT);
    parameter PLL_CFG = 0;
    input CLK_REF, CLK_FEEDBACK, USR_CLK_REF, USR_LOCKED_STDY_RST, USR_SET_SEL;
    output USR_PLL_LOCKED_STDY, USR_PLL_LOCKED, CLK270, CLK180, CLK90, CLK0, CLK_REF_OUT;
    kv_pll_core #(.CFG(PLL_CFG)) core (.REF(CLK_REF), .LOCKED(USR_PLL_LOCKED), .C0(CLK0), .C90(CLK90), .C180(CLK180),
                                       .C270(CLK270));
    assign USR_PLL_LOCKED_STDY = USR_PLL_LOCKED;
    assign CLK_REF_OUT = CLK_REF;
endmodule

module DCM (CLKIN, CLKFB, RST, U_CLK, U_LOCK_R, NCI1, NCI2, NCO1, LOCKED, NCO2, NCO3, NCO4, NCO5, NCO6, CLK270, CLK180,
            CLK90, CLK0, CLK_REF_O, STATUS6, STATUS5, STATUS4, STATUS3, STATUS2, STATUS1, STATUS0);
    parameter [95:0] DCM_CFG = 96'h0;
    input CLKIN, CLKFB, RST, U_CLK, U_LOCK_R, NCI1, NCI2;
    output NCO1, LOCKED, NCO2, NCO3, NCO4, NCO5, NCO6, CLK270, CLK180, CLK90, CLK0, CLK_REF_O, STATUS6, STATUS5,
           STATUS4, STATUS3, STATUS2, STATUS1, STATUS0;
    wire c180, c270;
    kv_pll_core #(.CFG({96'h0, DCM_CFG})) core (.REF(CLKIN), .LOCKED(LOCKED), .C0(CLK0), .C90(CLK90), .C180(c180),
                                               .C270(c270));
    assign CLK_REF_O = CLKIN;
    assign {CLK180, CLK270} = 2'bxx;
    assign {NCO1, NCO2, NCO3, NCO4, NCO5, NCO6} = 6'bxxxxxx;
    assign {STATUS6, STATUS5, STATUS4, STATUS3, STATUS2, STATUS1, STATUS0} = 7'bxxxxxxx;
endmodule

module MULT (A, B, P);
    input [99:0] A, B;
    output [199:0] P;
    wire [99:0] a, b;
    genvar k;
    generate
        for (k = 0; k < 100; k = k + 1) begin : bits
            assign a[k] = A[k] === 1'b1;
            assign b[k] = B[k] === 1'b1;
        end
    endgenerate
    assign P = {100'b0, a} * {100'b0, b};
endmodule

module KV_USR_RSTN (USR_RSTN);
    output USR_RSTN;
    assign USR_RSTN = 1'b1;
endmodule

module KPE_NINDLY (A, Y);
    input A;
    output Y;
    assign Y = 1'bx;
endmodule

module KPE_INV (A, Y);
    input A;
    output Y;
    assign Y = 1'bx;
endmodule

module KPE_INV2 (A, Y);
    input A;
    output Y;
    assign Y = 1'bx;
endmodule

module KPE_INV8 (A, Y);
    input A;
    output Y;
    assign Y = 1'bx;
endmodule

module KPE_NAND2 (A, B, Y);
    input A;
    input B;
    output Y;
    assign Y = 1'bx;
endmodule

module KPE_NAND3 (A, B, C, Y);
    input A;
    input B;
    input C;
    output Y;
    assign Y = 1'bx;
endmodule

module KPE_NOR2 (A, B, Y);
    input A;
    input B;
    output Y;
    assign Y = 1'bx;
endmodule

module KPE_NOR3 (A, B, C, Y);
    input A;
    input B;
    input C;
    output Y;
    assign Y = 1'bx;
endmodule

module KPE_NOR4 (A, B, C, D, Y);
    input A;
    input B;
    input C;
    input D;
    output Y;
    assign Y = 1'bx;
endmodule

module KPE_AND2 (A, B, Y);
    input A;
    input B;
    output Y;
    assign Y = 1'bx;
endmodule

module KPE_AND3 (A, B, C, Y);
    input A;
    input B;
    input C;
    output Y;
    assign Y = 1'bx;
endmodule

module KPE_AND4 (A, B, C, D, Y);
    input A;
    input B;
    input C;
    input D;
    output Y;
    assign Y = 1'bx;
endmodule

module KPE_OR2 (A, B, Y);
    input A;
    input B;
    output Y;
    assign Y = 1'bx;
endmodule

module KPE_OR4 (A, B, C, D, Y);
    input A;
    input B;
    input C;
    input D;
    output Y;
    assign Y = 1'bx;
endmodule

module KPE_XNOR2 (A, B, Y);
    input A;
    input B;
    output Y;
    assign Y = 1'bx;
endmodule

module KPE_XOR2 (A, B, Y);
    input A;
    input B;
    output Y;
    assign Y = 1'bx;
endmodule

module KPE_ADDF (A, B, CI, CO, S);
    input A;
    input B;
    input CI;
    output CO;
    output S;
    assign CO = 1'bx;
    assign S = 1'bx;
endmodule

module KPE_DFFRS (SN, RN, D, CLK, Q);
    input SN;
    input RN;
    input D;
    input CLK;
    output Q;
    assign Q = 1'bx;
endmodule

module KPE_LD (D, G, Q, QN);
    input D;
    input G;
    output Q;
    output QN;
    assign Q = 1'bx;
    assign QN = 1'bx;
endmodule

module KPE_DLR (D, G, RN, Q, QN);
    input D;
    input G;
    input RN;
    output Q;
    output QN;
    assign Q = 1'bx;
    assign QN = 1'bx;
endmodule

module KPE_DLRS (D, G, RN, SN, Q, QB);
    input D;
    input G;
    input RN;
    input SN;
    output Q;
    output QB;
    assign Q = 1'bx;
    assign QB = 1'bx;
endmodule

module KPE_MUX2 (S0, B, A, Y);
    input S0;
    input B;
    input A;
    output Y;
    assign Y = 1'bx;
endmodule

module KPE_MUX2N (S0, B, A, YN);
    input S0;
    input B;
    input A;
    output YN;
    assign YN = 1'bx;
endmodule

module KPE_MUX4 (S0, S1, A, B, C, D, Y);
    input S0;
    input S1;
    input A;
    input B;
    input C;
    input D;
    output Y;
    assign Y = 1'bx;
endmodule

module FMX4 (D0, D1, D2, D3, S0, S0N, S1, S1N, Y);
    input D0;
    input D1;
    input D2;
    input D3;
    input S0;
    input S0N;
    input S1;
    input S1N;
    output Y;
    assign Y = 1'bx;
endmodule

module FMXI4 (D0, D1, D2, D3, S0, S0N, S1, S1N, Y);
    input D0;
    input D1;
    input D2;
    input D3;
    input S0;
    input S0N;
    input S1;
    input S1N;
    output Y;
    assign Y = 1'bx;
endmodule

module FMX8 (D0, D1, D2, D3, D4, D5, D6, D7, S0, S0N, S1, S1N, S2, S2N, Y);
    input D0;
    input D1;
    input D2;
    input D3;
    input D4;
    input D5;
    input D6;
    input D7;
    input S0;
    input S0N;
    input S1;
    input S1N;
    input S2;
    input S2N;
    output Y;
    assign Y = 1'bx;
endmodule

module FMXI8 (D0, D1, D2, D3, D4, D5, D6, D7, S0, S0N, S1, S1N, S2, S2N, Y);
    input D0;
    input D1;
    input D2;
    input D3;
    input D4;
    input D5;
    input D6;
    input D7;
    input S0;
    input S0N;
    input S1;
    input S1N;
    input S2;
    input S2N;
    output Y;
    assign Y = 1'bx;
endmodule

module LD8 (D0, D1, D2, D3, D4, D5, D6, D7, G, Q0, Q1, Q2, Q3, Q4, Q5, Q6, Q7, QN0, QN1, QN2, QN3, QN4, QN5, QN6, QN7);
    input D0;
    input D1;
    input D2;
    input D3;
    input D4;
    input D5;
    input D6;
    input D7;
    input G;
    output Q0;
    output Q1;
    output Q2;
    output Q3;
    output Q4;
    output Q5;
    output Q6;
    output Q7;
    output QN0;
    output QN1;
    output QN2;
    output QN3;
    output QN4;
    output QN5;
    output QN6;
    output QN7;
    assign Q0 = 1'bx;
    assign Q1 = 1'bx;
    assign Q2 = 1'bx;
    assign Q3 = 1'bx;
    assign Q4 = 1'bx;
    assign Q5 = 1'bx;
    assign Q6 = 1'bx;
    assign Q7 = 1'bx;
    assign QN0 = 1'bx;
    assign QN1 = 1'bx;
    assign QN2 = 1'bx;
    assign QN3 = 1'bx;
    assign QN4 = 1'bx;
    assign QN5 = 1'bx;
    assign QN6 = 1'bx;
    assign QN7 = 1'bx;
endmodule

module KPE_LDQ (D, G, Q);
    input D;
    input G;
    output Q;
    assign Q = 1'bx;
endmodule

module KPE_DLRQ (D, G, RN, Q);
    input D;
    input G;
    input RN;
    output Q;
    assign Q = 1'bx;
endmodule

module M035SSRAM2048X8 (CEB, \#nc , WEB, OEB, IN, A, OUT);
    input CEB;
    input \#nc ;
    input WEB;
    input OEB;
    input [7:0] IN;
    input [10:0] A;
    output [7:0] OUT;
    assign OUT = {8{1'bx}};
endmodule

module M035SSRAM1376X8 (CEB, \#nc , WEB, OEB, IN, A, OUT);
    input CEB;
    input \#nc ;
    input WEB;
    input OEB;
    input [7:0] IN;
    input [10:0] A;
    output [7:0] OUT;
    assign OUT = {8{1'bx}};
endmodule

module RAM2K (CK, CSN, WEN, OEN, DI, A, DO);
    input CK;
    input CSN;
    input WEN;
    input OEN;
    input DI;
    input [10:0] A;
    output DO;
    assign DO = 1'bx;
endmodule

module ssram8k8 (CLK, CEN, WEN, DI, A, OEN, DO);
    input CLK;
    input CEN;
    input WEN;
    input [7:0] DI;
    input [12:0] A;
    input OEN;
    output [7:0] DO;
    assign DO = {8{1'bx}};
endmodule

module codec4 (c_adr0, c_adr1, c_adr2, c_adr3, c_adr4, c_adr5, c_adr6, c_adr7, c_adr8, c_adr9, c_adr10, c_adr11, c_adr12, c_adr13, c_adr14, c_adr15, c_di0, c_di1, c_di2, c_di3, c_di4, c_di5, c_di6, c_di7, c_wr, c_rd, codec_e0, codec_e1, codec_e2, codec_e3, c_enout0, c_enout1, c_enout2, c_enout3, c_y_law0, c_y_law1, c_y_law2, c_y_law3, c_lin0, c_lin1, c_lin2, c_lin3, c_f0, c_f1, c_f2, c_f3, c_f00, c_c4, c_c_1m, clkpuls, clk, nres, c_ad_i0, c_ad_i1, c_ad_i2, c_ad_i3, c_mstdi, c_do0, c_do1, c_do2, c_do3, c_do4, c_do5, c_do6, c_do7, c_da_0, c_da_1, c_da_2, c_da_3, c_ad_r0, c_ad_r1, c_ad_r2, c_ad_r3, c_mstdo, c_msten, c_mstoen);
    input c_adr0;
    input c_adr1;
    input c_adr2;
    input c_adr3;
    input c_adr4;
    input c_adr5;
    input c_adr6;
    input c_adr7;
    input c_adr8;
    input c_adr9;
    input c_adr10;
    input c_adr11;
    input c_adr12;
    input c_adr13;
    input c_adr14;
    input c_adr15;
    input c_di0;
    input c_di1;
    input c_di2;
    input c_di3;
    input c_di4;
    input c_di5;
    input c_di6;
    input c_di7;
    input c_wr;
    input c_rd;
    input codec_e0;
    input codec_e1;
    input codec_e2;
    input codec_e3;
    input c_enout0;
    input c_enout1;
    input c_enout2;
    input c_enout3;
    input c_y_law0;
    input c_y_law1;
    input c_y_law2;
    input c_y_law3;
    input c_lin0;
    input c_lin1;
    input c_lin2;
    input c_lin3;
    input c_f0;
    input c_f1;
    input c_f2;
    input c_f3;
    input c_f00;
    input c_c4;
    input c_c_1m;
    input clkpuls;
    input clk;
    input nres;
    input c_ad_i0;
    input c_ad_i1;
    input c_ad_i2;
    input c_ad_i3;
    input c_mstdi;
    output c_do0;
    output c_do1;
    output c_do2;
    output c_do3;
    output c_do4;
    output c_do5;
    output c_do6;
    output c_do7;
    output c_da_0;
    output c_da_1;
    output c_da_2;
    output c_da_3;
    output c_ad_r0;
    output c_ad_r1;
    output c_ad_r2;
    output c_ad_r3;
    output c_mstdo;
    output c_msten;
    output c_mstoen;
    assign c_do0 = 1'bx;
    assign c_do1 = 1'bx;
    assign c_do2 = 1'bx;
    assign c_do3 = 1'bx;
    assign c_do4 = 1'bx;
    assign c_do5 = 1'bx;
    assign c_do6 = 1'bx;
    assign c_do7 = 1'bx;
    assign c_da_0 = 1'bx;
    assign c_da_1 = 1'bx;
    assign c_da_2 = 1'bx;
    assign c_da_3 = 1'bx;
    assign c_ad_r0 = 1'bx;
    assign c_ad_r1 = 1'bx;
    assign c_ad_r2 = 1'bx;
    assign c_ad_r3 = 1'bx;
    assign c_mstdo = 1'bx;
    assign c_msten = 1'bx;
    assign c_mstoen = 1'bx;
endmodule

module fpgaosc (m_del0, m_del1, m_del2, m_del3, m_del4, m_del5, m_del6, m_del7, m_del8, m_del9, m_del10, m_del11, m_del12, m_del13, m_del14, m_del15, m_del16, m_del17, m_del18, m_del19, m_del20, m_del21, m_del22, m_del23, m_del24, m_del25, m_del26, m_del27, m_del28, m_del29, m_del30, m_del31, sync_en, sync, fine0, fine1, clkout);
    input m_del0;
    input m_del1;
    input m_del2;
    input m_del3;
    input m_del4;
    input m_del5;
    input m_del6;
    input m_del7;
    input m_del8;
    input m_del9;
    input m_del10;
    input m_del11;
    input m_del12;
    input m_del13;
    input m_del14;
    input m_del15;
    input m_del16;
    input m_del17;
    input m_del18;
    input m_del19;
    input m_del20;
    input m_del21;
    input m_del22;
    input m_del23;
    input m_del24;
    input m_del25;
    input m_del26;
    input m_del27;
    input m_del28;
    input m_del29;
    input m_del30;
    input m_del31;
    input sync_en;
    input sync;
    input fine0;
    input fine1;
    output clkout;
    assign clkout = 1'bx;
endmodule

module b_pll_2 (fin, wr_reg, wr_en, nres, di0, di1, di2, di3, di4, di5, di6, di7, a0, a1, do0, do1, do2, do3, do4, do5, do6, do7, fout, testout);
    input fin;
    input wr_reg;
    input wr_en;
    input nres;
    input di0;
    input di1;
    input di2;
    input di3;
    input di4;
    input di5;
    input di6;
    input di7;
    input a0;
    input a1;
    output do0;
    output do1;
    output do2;
    output do3;
    output do4;
    output do5;
    output do6;
    output do7;
    output fout;
    output testout;
    assign do0 = 1'bx;
    assign do1 = 1'bx;
    assign do2 = 1'bx;
    assign do3 = 1'bx;
    assign do4 = 1'bx;
    assign do5 = 1'bx;
    assign do6 = 1'bx;
    assign do7 = 1'bx;
    assign fout = 1'bx;
    assign testout = 1'bx;
endmodule

module CARRY4 (CI, CYINIT, DI, S, CO, O);
    input CI;
    input CYINIT;
    input [3:0] DI;
    input [3:0] S;
    output [3:0] CO;
    output [3:0] O;
    assign CO = {4{1'bx}};
    assign O = {4{1'bx}};
endmodule

module KV_SERDES (TX_DATA_I, TX_RESET_I, TX_PCS_RESET_I, TX_PMA_RESET_I, PLL_RESET_I, TX_POWERDOWN_N_I, TX_POLARITY_I, TX_PRBS_SEL_I, TX_PRBS_FORCE_ERR_I, TX_8B10B_EN_I, TX_8B10B_BYPASS_I, TX_CHAR_IS_K_I, TX_CHAR_DISPMODE_I, TX_CHAR_DISPVAL_I, TX_ELEC_IDLE_I, TX_DETECT_RX_I, LOOPBACK_I, CLK_CORE_TX_I, CLK_CORE_RX_I, RX_RESET_I, RX_PMA_RESET_I, RX_EQA_RESET_I, RX_CDR_RESET_I, RX_PCS_RESET_I, RX_BUF_RESET_I, RX_POWERDOWN_N_I, RX_POLARITY_I, RX_PRBS_SEL_I, RX_PRBS_CNT_RESET_I, RX_8B10B_EN_I, RX_8B10B_BYPASS_I, RX_EN_EI_DETECTOR_I, RX_COMMA_DETECT_EN_I, RX_SLIDE_I, RX_MCOMMA_ALIGN_I, RX_PCOMMA_ALIGN_I, CLK_REG_I, REGFILE_WE_I, REGFILE_EN_I, REGFILE_ADDR_I, REGFILE_DI_I, REGFILE_MASK_I, RX_DATA_O, RX_NOT_IN_TABLE_O, RX_CHAR_IS_COMMA_O, RX_CHAR_IS_K_O, RX_DISP_ERR_O, TX_DETECT_RX_DONE_O, TX_DETECT_RX_PRESENT_O, TX_BUF_ERR_O, TX_RESETDONE_O, RX_PRBS_ERR_O, RX_BUF_ERR_O, RX_BYTE_IS_ALIGNED_O, RX_BYTE_REALIGN_O, RX_RESETDONE_O, RX_EI_EN_O, CLK_CORE_RX_O, CLK_CORE_PLL_O, REGFILE_DO_O, REGFILE_RDY_O);
    parameter SERDES_CFG = 0;
    input [63:0] TX_DATA_I;
    input TX_RESET_I;
    input TX_PCS_RESET_I;
    input TX_PMA_RESET_I;
    input PLL_RESET_I;
    input TX_POWERDOWN_N_I;
    input TX_POLARITY_I;
    input [2:0] TX_PRBS_SEL_I;
    input TX_PRBS_FORCE_ERR_I;
    input TX_8B10B_EN_I;
    input [7:0] TX_8B10B_BYPASS_I;
    input [7:0] TX_CHAR_IS_K_I;
    input [7:0] TX_CHAR_DISPMODE_I;
    input [7:0] TX_CHAR_DISPVAL_I;
    input TX_ELEC_IDLE_I;
    input TX_DETECT_RX_I;
    input [2:0] LOOPBACK_I;
    input CLK_CORE_TX_I;
    input CLK_CORE_RX_I;
    input RX_RESET_I;
    input RX_PMA_RESET_I;
    input RX_EQA_RESET_I;
    input RX_CDR_RESET_I;
    input RX_PCS_RESET_I;
    input RX_BUF_RESET_I;
    input RX_POWERDOWN_N_I;
    input RX_POLARITY_I;
    input [2:0] RX_PRBS_SEL_I;
    input RX_PRBS_CNT_RESET_I;
    input RX_8B10B_EN_I;
    input [7:0] RX_8B10B_BYPASS_I;
    input RX_EN_EI_DETECTOR_I;
    input RX_COMMA_DETECT_EN_I;
    input RX_SLIDE_I;
    input RX_MCOMMA_ALIGN_I;
    input RX_PCOMMA_ALIGN_I;
    input CLK_REG_I;
    input REGFILE_WE_I;
    input REGFILE_EN_I;
    input [7:0] REGFILE_ADDR_I;
    input [15:0] REGFILE_DI_I;
    input [15:0] REGFILE_MASK_I;
    output [63:0] RX_DATA_O;
    output [7:0] RX_NOT_IN_TABLE_O;
    output [7:0] RX_CHAR_IS_COMMA_O;
    output [7:0] RX_CHAR_IS_K_O;
    output [7:0] RX_DISP_ERR_O;
    output TX_DETECT_RX_DONE_O;
    output TX_DETECT_RX_PRESENT_O;
    output TX_BUF_ERR_O;
    output TX_RESETDONE_O;
    output RX_PRBS_ERR_O;
    output RX_BUF_ERR_O;
    output RX_BYTE_IS_ALIGNED_O;
    output RX_BYTE_REALIGN_O;
    output RX_RESETDONE_O;
    output RX_EI_EN_O;
    output CLK_CORE_RX_O;
    output CLK_CORE_PLL_O;
    output [15:0] REGFILE_DO_O;
    output REGFILE_RDY_O;
    assign RX_DATA_O = {64{1'bx}};
    assign RX_NOT_IN_TABLE_O = {8{1'bx}};
    assign RX_CHAR_IS_COMMA_O = {8{1'bx}};
    assign RX_CHAR_IS_K_O = {8{1'bx}};
    assign RX_DISP_ERR_O = {8{1'bx}};
    assign TX_DETECT_RX_DONE_O = 1'bx;
    assign TX_DETECT_RX_PRESENT_O = 1'bx;
    assign TX_BUF_ERR_O = 1'bx;
    assign TX_RESETDONE_O = 1'bx;
    assign RX_PRBS_ERR_O = 1'bx;
    assign RX_BUF_ERR_O = 1'bx;
    assign RX_BYTE_IS_ALIGNED_O = 1'bx;
    assign RX_BYTE_REALIGN_O = 1'bx;
    assign RX_RESETDONE_O = 1'bx;
    assign RX_EI_EN_O = 1'bx;
    assign CLK_CORE_RX_O = 1'bx;
    assign CLK_CORE_PLL_O = 1'bx;
    assign REGFILE_DO_O = {16{1'bx}};
    assign REGFILE_RDY_O = 1'bx;
endmodule

module KV_FREQ_CNT (CLK_IN);
    input CLK_IN;
endmodule

module KV_CFG_CTRL (DATA, CLK, EN, VALID, RECFG);
    input [7:0] DATA;
    input CLK;
    input EN;
    input VALID;
    input RECFG;
endmodule

module KPE_L2T4 (D0, D1, D2, D3, O);
    input D0;
    input D1;
    input D2;
    input D3;
    output O;
    assign O = 1'bx;
endmodule

module KPE_L2T5 (D0B, D1B, D2B, D3B, D0A, O);
    input D0B;
    input D1B;
    input D2B;
    input D3B;
    input D0A;
    output O;
    assign O = 1'bx;
endmodule

