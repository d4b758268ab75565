`timescale 1ps/1ps  // the unit of tarnu's SDF files: annotated delays hold whatever the testbench's unit
// Evaluators shared by the part models of kpe_parts.v.

// The LUT tree of a combinational kind, read by the full cell model: W is
// the kind's LUT word, both halves configured as LUT only. The inputs arrive
// tied and inverted, so a multiplexer reads every data input as connected
// and none inverted. HALF2 gives the second half's output (the second-level
// table of inputs 1-4, or the upper carry bit).
module kpe_comb (IN, CINX, CINY1, PINX, PINY1, HALF2, INV, OUT, CO);
    parameter [55:0] W = 56'h0;
    parameter [8:0] V = 9'h0;  // the part's vector
    input [8:1] IN;
    input CINX, CINY1, PINX, PINY1, HALF2, INV;
    output OUT, CO;

    localparam MUX = W[38:36] == 3'd4;
    localparam MUX14 = W[7:0] == 8'h00;
    localparam [7:0] DATA = MUX14 ? 8'h0F : 8'hF0;  // {X, C} tables of the data
    // a kind without carry mode of its own takes the multiplier row's modes
    // from the vector: [4] the recoding cell (mode 5, [45]), [5] an edge cell
    localparam [55:0] WR = W[38:36] != 3'd0 ? 56'h0 : V[4] ? 56'h205000000000 : V[5] ? 56'h7000000000 : 56'h0;
    // the line-fed inputs: half 1 of the recoding cell 4 and 6, half 2 input 2
    localparam [3:0] FEED = V[7] ? {3'b0, V[0]} : V[4] ? {1'b0, V[2:1], 1'b0} : 4'h0;
    localparam [55:0] WV = W | WR | {V[6], 5'b0, FEED, 32'h0};
    localparam [55:0] WM = MUX ? {WV[55:24], DATA, WV[15:0]} : WV;
    // a product register: half 1's LUT ANDed with PINX ([3]), half 2's with CINX ([1])
    wire px = V[7] ? !V[1] | CINX : !V[3] | PINX;
    wire out1, out2;
    KPE_OUT12 #(.KPE_CFG({24'h000078, WM})) full (
        .IN1(IN[1]), .IN2(IN[2]), .IN3(IN[3]), .IN4(IN[4]), .IN5(IN[5]), .IN6(IN[6]), .IN7(IN[7]), .IN8(IN[8]),
        .CLK(1'b0), .EN(1'b0), .SR(1'b0), .CINX(CINX), .CINY1(CINY1), .CINY2(1'b0), .PINX(PINX), .PINY1(PINY1),
        .PINY2(1'b0), .RAM_I1(1'b0), .RAM_I2(1'b0), .OUT1(out1), .OUT2(out2), .COUTX(), .COUTY1(), .COUTY2(CO),
        .POUTX(), .POUTY1(), .POUTY2(), .RAM_O1(), .RAM_O2());
    assign OUT = ((HALF2 ? out2 : out1) & px) ^ INV;
endmodule

// A storage part: V is its 9-bit vector. Registers take their data at the
// rising clock edge while enabled; reset and set are asynchronous levels,
// active low, reset before set. SET names the kind's set input: 0 none (SR
// resets), 1 EN (DRS, LRS, C_0_1: the kinds without enable), 2 SR (DST:
// no reset). A latch is open while clock and enable are 1.
module kpe_store (CLK, EN, SR, CINY2, PINY2, CP_O, D_IN, OUT);
    parameter REG = 1;
    parameter LATCH = 0;
    parameter SET = 0;
    parameter [8:0] V = 9'h0;
    input CLK, EN, SR, CINY2, PINY2, CP_O, D_IN;
    output OUT;

    wire clk_l = V[4] ? CINY2 : CLK;
    wire en_l = SET == 1 ? 1'b1 : V[5] ? PINY2 : EN;
    wire rst_n = SET == 2 ? 1'b1 : SR;
    wire set_n = SET == 1 ? EN : SET == 2 ? SR : 1'b1;
    // no initial value (x) starts at 0, as a full cell without INIT does
    localparam INIT = V[8] === 1'b1;
    reg f, t;
    initial begin
        f = INIT;
        t = INIT;
    end
    always @(posedge clk_l)
        if (rst_n === 1'b1 && set_n === 1'b1 && en_l) f <= D_IN;
    always @(rst_n or set_n)
        if (!rst_n) f = 1'b0;
        else if (!set_n) f = 1'b1;
    always @* begin
        if (!rst_n) t = 1'b0;
        else if (!set_n) t = 1'b1;
        else if (clk_l && en_l) t = D_IN;
    end
    wire q = LATCH ? t : f;
    assign OUT = V[1:0] == 2'b11 ? D_IN : V[1:0] == 2'b10 ? CP_O : V[1:0] == 2'b01 ? 1'bx : REG ? q : D_IN;
endmodule

// The carry and propagate lines: V is bits 36-54 of the cell's LUT word.
module kpe_cplines (V, CINX, CINY1, CINY2, PINX, PINY1, OUT1, OUT2, COMP_OUT, COUTX, COUTY1, COUTY2, POUTX, POUTY1,
                    POUTY2, RAM_O1, RAM_O2);
    input [18:0] V;
    input CINX, CINY1, CINY2, PINX, PINY1, OUT1, OUT2, COMP_OUT;
    output COUTX, COUTY1, COUTY2, POUTX, POUTY1, POUTY2, RAM_O1, RAM_O2;

    wire ci = V[5] ? CINX : CINY1;
    wire pin = V[5] ? PINX : PINY1;
    // a one-bit carry element shows its carry on OUT2; a route-through passes it
    wire co = V[2:0] == 3'd5 ? ci : V[2:0] == 3'd1 || V[2:0] == 3'd6 ? OUT2 : 1'bx;
    // bit 39: the output stage's value joins the propagate line (bit 40: AND, else OR)
    wire pv = V[3] ? (V[4] ? pin & COMP_OUT : pin | COMP_OUT) : COMP_OUT;
    // bits 48 and 49 put an output on the carry lines (42, 43 choose which),
    // 51 and 52 put OUT2 on the propagate lines
    // the multiplier row's edge cells (mode 7, and mode 5 with bit 45), as the
    // full cell: bit 45 puts the output stage's value on a selected carry
    // output, 47 passes CINY2 on COUTX, the Y carries pass along the row
    wire marr = V[2:0] == 3'd7 || (V[2:0] == 3'd5 && V[9]);
    wire pm = V[2:0] == 3'd5 || V[10] ? pin : pv;
    wire cx = marr && V[11] ? CINY2 : V[12] && !(marr && V[9]) ? (V[6] ? OUT2 : OUT1) : marr && V[12] ? COMP_OUT : co;
    wire cy1 = !marr ? (V[13] ? (V[7] ? OUT1 : OUT2) : co) : V[13] ? (V[9] ? COMP_OUT : V[7] ? OUT1 : OUT2) : CINY1;
    wire cy2 = !marr ? co : V[14] ? (V[9] ? COMP_OUT : V[8] ? OUT2 : OUT1) : CINY2;
    wire py1 = V[16] && !V[10] ? (V[7] ? OUT2 : OUT1) : marr ? pm : pv;
    wire px = !marr ? (V[15] ? OUT2 : pv) : V[15] && !V[10] ? (V[6] ? OUT1 : OUT2) : pm;
    wire py2 = !marr ? pv : V[17] && !V[10] ? (V[8] ? OUT1 : OUT2) : pm;
    assign {COUTX, COUTY1, COUTY2} = {cx, cy1, cy2};
    assign {POUTX, POUTY1, POUTY2} = {px, py1, py2};
    assign {RAM_O1, RAM_O2} = {OUT1, OUT2};
endmodule

// A multiplier array element (kinds MULT, MULTFa, MULTFb): W is the word the
// array gives its kind; in a cell the vector's [4] marks the row's last cell
// ([52], [54]: OUT1 and POUTY1 carry the upper sum). The inputs come tied and
// inverted.
module kpe_mult (IN, CINX, CINY1, CINY2, PINX, PINY1, PINY2, OUT1, OUT2, COUTX, COUTY1, COUTY2, POUTX, POUTY1,
                 POUTY2);
    parameter [55:0] W = 56'h0;
    parameter [8:0] V = 9'h0;
    input [8:1] IN;
    input CINX, CINY1, CINY2, PINX, PINY1, PINY2;
    output OUT1, OUT2, COUTX, COUTY1, COUTY2, POUTX, POUTY1, POUTY2;
    localparam LAST = W[38:36] == 3'd3 && V[4];
    KPE_OUT12 #(.KPE_CFG({24'h0, W | (LAST ? 56'h50000000000000 : 56'h0)})) full (
        .IN1(IN[1]), .IN2(IN[2]), .IN3(IN[3]), .IN4(IN[4]), .IN5(IN[5]), .IN6(IN[6]), .IN7(IN[7]), .IN8(IN[8]),
        .CLK(1'b0), .EN(1'b0), .SR(1'b0), .CINX(CINX), .CINY1(CINY1), .CINY2(CINY2), .PINX(PINX), .PINY1(PINY1),
        .PINY2(PINY2), .RAM_I1(1'b0), .RAM_I2(1'b0), .OUT1(OUT1), .OUT2(OUT2), .COUTX(COUTX), .COUTY1(COUTY1),
        .COUTY2(COUTY2), .POUTX(POUTX), .POUTY1(POUTY1), .POUTY2(POUTY2), .RAM_O1(), .RAM_O2());
endmodule
