`timescale 1ps/1ps  // the unit of tarnu's SDF files: annotated delays hold whatever the testbench's unit
// Logic element of the fabric, decoded from its 80-bit configuration.
//
// KPE_CFG = {control word [23:0], LUT word [55:0]}.
//
// LUT word
//   [27:0]  seven LUT2 tables, T[a + 2b] = f(a, b), a the odd input:
//           L00 (IN1, IN2), L01 (IN3, IN4), L02 (IN5, IN6), L03 (IN7, IN8),
//           L10 (L00, L01), L11 (L02, L03), L20 (L10, L11).
//           OUT1 is L20 (half 1: inputs 5-8 through L11 and L20),
//           OUT2 is L10 (half 2: inputs 1-4).
//   [31:28] output mode, the value on the propagate outputs:
//           F: 0; A: propagate in OR OUT1; E: propagate in OR OUT2;
//           5 with [40]: propagate in AND OUT1; 5 alone: OUT1; 3: OUT2;
//           0: 1 (a carry-line OR element drives its carry out instead).
//   [38:36] carry mode F: 0 plain LUT, 1 one carry bit, 2 two carry bits,
//           3 multiplier array cell, 4 multiplexer, 5 route-through of the
//           carry, 6 concatenated carry (decoded as mode 1), 7 multiplier
//           edge cell (see below).
//   [41]    carry and propagate in on the X lines (CINX, PINX), else Y1.
//   [48]    COUTX carries an output ([42]: OUT2, else OUT1), else the carry.
//   [49]    COUTY1 carries an output ([43]: OUT1, else OUT2), else the carry.
//   [51]    POUTX carries OUT2;  [52] POUTY1 carries an output ([43]: OUT2,
//           else OUT1).
//   [54]    a half without LUT or register passes the carry on OUT1 (the
//           propagate line on OUT2), else the propagate line on OUT1.
//   [55]    half 2's register reads its direct input inverted (see below).
//
// Control word
//   [2:0]   direct data input of half 2's register: IN(k + 1).
//   [4:3]   half 1: 11 LUT only, 10 carry/propagate pass, 01 bridge,
//           00 register (when the word holds a register at all).
//   [6:5]   the same for half 2.
//   [7]     half 2 is a bridge: OUT2 passes its direct input.
//   pairs   [9:8] CLK, [11:10] EN, [13:12] SR, [15:14] set. A pair
//           (plain, inverted) selects the pin's level: 00 constant 0,
//           11 constant 1, 10 the pin, 01 the pin inverted.
//   [20]    latches instead of flip-flops.
//   [21]    the set pair reads SR (else EN).
//   [22]    the clock comes on CINY2 (inverted when [9:8] is 11).
//   [23]    the enable comes on PINY2 (inverted when [11:10] is 11).
//
// Choices where the configuration leaves the behaviour open; they follow
// the rules the mapper's evaluator was proven with against the RTL:
// - Registers take their data at the rising edge of the clock level; the
//   enable is active high, SR (reset) and the set level active low, reset
//   before set, both asynchronous. A latch is open while clock and enable
//   levels are 1. An unused control (pair 00) reads 0, so mapped registers
//   tie their unused enable and reset to constant 1.
// - Half 1's register reads OUT1 of the LUT; without any LUT (the LUT word
//   of an empty element: first level all 1, L10 = L11 = 0) it reads IN1.
//   Half 2's register reads IN(k + 1) (with [55] inverted) when [2:0] is
//   not 0; with [2:0] = 0 it reads OUT2 when [55] is set (IN1 inverted in
//   an element without LUT), and IN1 or, where L20 is not the pass-through
//   table C/3, OUT1 (the register behind the LUT on the second output). A
//   multiplexer takes every input, so behind one the register reads OUT1.
// - Mode 1 is told apart by the tables of L10, L11 and L20 (an inverted
//   L20 inverts the sum, never the carry):
//     L10 = 0, L11 = C (carry multiplexer): CO = L11 ? CI : L00, OUT1 = L20 ^ CI;
//     L10 = 1, L11 = A (running OR): CO = L10 ? (CI | propagate in) : 1,
//       OUT1 and the propagate outputs carry CO (L20 = 2: OUT1 inverted);
//     L10 = L11 = 6 with L20 = A or 5: CO = L03 ? !L00 : CI, OUT1 = !(L20 ^ CI);
//     otherwise (adder): P = L20, CO = P ? CI : (L00 | L11), OUT1 = L20 ^ CI.
//   OUT2 of a one-bit carry element carries CO.
// - Mode 2: the lower bit on inputs 5-8: P = L11, CM = P ? CI : L02,
//   OUT1 = P ^ CI; the upper bit on inputs 1-4: P = L10 (table 6 or C;
//   9 or 3 invert OUT2), OUT2 = P ^ CM, CO = P ? CM : L00; L20 = 3 inverts OUT1.
// - Mode 5: OUT1 = L20 ^ CI, OUT2 and CO = CI.
// - Multiplexer (mode 4): with L00 = L01 = 0 the data are IN1-IN4 and the
//   select is (L03, L02); else the data are IN5-IN8 and the select (L01,
//   L00). Nibbles C (connected) and X (inverted or constant 1) of L10/L11
//   give data k = C[k] ? IN ^ X[k] : X[k]; for data on 1-4 C is L10 and X
//   L11, for data on 5-8 X is L10 and C L11. OUT1 = L20 of the selected
//   data on both its inputs (C or A pass it, 3 or 5 invert it).
// - RAM_O1 and RAM_O2 carry OUT1 and OUT2. A half that is a block's output
//   connection (word bit 72 for half 1, 73 for half 2) passes the block
//   output RAM_I1 (RAM_I2) to OUT1 (OUT2), while its LUT may still feed the
//   block through RAM_O1 (RAM_O2) as an input connection; a half without LUT
//   and register (first-level tables all 1, second-level table 0, mode bits
//   [4:3] / [6:5] 00; the constant-0 kind has them 11) passes it too, and the
//   writer ties an unused RAM_I pin to 0.
// - COUTY2 and POUTY2 carry the carry out and the propagate value.
// - Multiplier arrays (radix 4, rows of two operand-B bits b0 b1 and a carry
//   c from the row above; even rows add the digit d = b + c mod 4, odd rows
//   read operand A inverted and subtract (-b - c) mod 4, the row's carry out
//   is b0 b1 c all set in even rows, any of them set in odd rows):
//     [35:32] feed the even inputs from the lines (2 and 6 PINY1, 4 CINX,
//     8 PINX), so the LUT sees the lines as its operands.
//     Mode 5 with [45] (row position 2): the table of IN7/IN8 reads CINY1;
//     OUT1 = L20 (the row's carry out), COUTY1 = CINY1, the propagate
//     outputs pass PINY1.
//     Mode 7 (positions 3 and 4): OUT1 = L20 ^ CINY1, OUT2 = L10 (the
//     digit's bits), COUTY1 = CINY1 and COUTY2 = CINY2 unless selected,
//     [47] COUTX = CINY2 (the row's carry to the row below).
//     Mode 3 (the cell): two rows of partial products, PINY1 (row 1, LUT half
//     sums L11/L10 with the carry CINY1) and PINY2 (row 2 on IN8/IN5 one place
//     higher, carry CINY2), added to the column's sums PINX (lower) and CINX
//     (upper); sums on POUTX/COUTX and OUT1/OUT2 (OUT1 the upper with
//     [54]), carries on COUTY1/COUTY2, PINY1/PINY2 pass on POUTY1/POUTY2.
//     Odd rows take their correction (+d) on the row's carry inputs.
//     [45]: a carry output selected by [48]-[50] carries the output stage's
//     value; [46]: the propagate outputs pass the propagate line in.
//   A register fed by a product over the X lines ([35] with [46], [33] with
//   [45], outside the array) ANDs its half's LUT with PINX (CINX).

module KPE_OUT12 (IN1, IN2, IN3, IN4, IN5, IN6, IN7, IN8, CLK, EN, SR, CINX, CINY1, CINY2, PINX, PINY1, PINY2,
                  RAM_I1, RAM_I2, OUT1, OUT2, COUTX, COUTY1, COUTY2, POUTX, POUTY1, POUTY2, RAM_O1, RAM_O2);
    parameter [79:0] KPE_CFG = 80'h0;
    parameter [0:0] INIT = 1'b0;
    input IN1, IN2, IN3, IN4, IN5, IN6, IN7, IN8, CLK, EN, SR, CINX, CINY1, CINY2, PINX, PINY1, PINY2, RAM_I1, RAM_I2;
    output OUT1, OUT2, COUTX, COUTY1, COUTY2, POUTX, POUTY1, POUTY2, RAM_O1, RAM_O2;

    localparam [23:0] S = KPE_CFG[79:56];
    localparam [55:0] W = KPE_CFG[55:0];
    localparam [2:0] F = W[38:36];
    localparam [3:0] T00 = W[3:0], T01 = W[7:4], T02 = W[11:8], T03 = W[15:12];
    localparam [3:0] T10 = W[19:16], T11 = W[23:20], T20 = W[27:24], MODE = W[31:28];
    localparam NOLUT = W[15:0] == 16'hFFFF && W[23:16] == 8'h00;
    localparam ANYREG = S[15:8] != 8'h00 || S[20];
    localparam REG1 = ANYREG && S[4:3] == 2'b00;
    localparam REG2 = ANYREG && S[6:5] == 2'b00 && !S[7];
    localparam MUX14 = W[7:0] == 8'h00;
    localparam PASS20 = (T20 == 4'hC || T20 == 4'h3) && F != 3'd4;

    // a table read as multiplexers, so an unknown input the table does not
    // depend on gives no X (an output fed back into its own element's other
    // half would hold X forever)
    function lut2;
        input [3:0] t;
        input a, b;
        lut2 = b ? (a ? t[3] : t[2]) : (a ? t[1] : t[0]);
    endfunction
    // the level a control pair selects
    function level;
        input [1:0] pair;  // {plain, inverted}
        input x;
        level = (pair[1] & x) | (pair[0] & ~x);
    endfunction

    // multiplier array elements: 3 the array cell, 7 the edge cells of a row,
    // 5 with [45] the row's recoding cell, and the row's last element
    localparam MCELL = F == 3'd3;
    localparam MEDGE = F == 3'd7;
    localparam MREC = F == 3'd5 && W[45];
    localparam MLAST = F == 3'd0 && W[46] && W[32] && MODE == 4'hF;
    localparam MARR = MCELL || MEDGE || MREC || MLAST;

    wire [8:1] in = {IN8, IN7, IN6, IN5, IN4, IN3, IN2, IN1};
    // [32] feeds input 2 from PINY1; in the array [35:33] feed 4 from CINX,
    // 6 from PINY1 and 8 from PINX
    wire in2 = W[32] ? PINY1 : IN2, in4 = MARR && W[33] ? CINX : IN4;
    wire in6 = MARR && W[34] ? PINY1 : IN6, in8 = MARR && W[35] ? PINX : IN8;
    // a register that takes an array's product over the X lines: [35] with
    // [46] ANDs half 1's LUT with PINX, [33] with [45] half 2's with CINX
    localparam PX1 = !MARR && W[35] && W[46], PX2 = !MARR && W[33] && W[45];
    wire l00 = lut2(T00, IN1, in2), l01 = lut2(T01, IN3, in4);
    wire l02 = lut2(T02, IN5, in6), l03 = MREC ? CINY1 : lut2(T03, IN7, in8);
    wire l10 = lut2(T10, l00, l01), l11 = lut2(T11, l02, l03);
    wire l20 = lut2(T20, l10, l11);

    wire ci = W[41] ? CINX : CINY1;
    wire pin = W[41] ? PINX : PINY1;

    // multiplexer mode
    wire [3:0] mc = MUX14 ? T10 : T11, mx = MUX14 ? T11 : T10;
    wire [3:0] md = MUX14 ? {IN4, IN3, IN2, IN1} : {IN8, IN7, IN6, IN5};
    wire [3:0] mdata = (mc & (md ^ mx)) | (~mc & mx);
    wire [1:0] msel = MUX14 ? {l03, l02} : {l01, l00};
    wire mpick = msel[1] ? (msel[0] ? mdata[3] : mdata[2]) : (msel[0] ? mdata[1] : mdata[0]);
    wire mout = lut2(T20, mpick, mpick);

    // one carry bit
    wire cmux = F == 3'd1 && T10 == 4'h0 && T11 == 4'hC;
    wire cor = F == 3'd1 && T10 == 4'h1 && T11 == 4'hA;
    wire cmuxor = (F == 3'd1 || F == 3'd6) && T10 == 4'h6 && T11 == 4'h6 && (T20 == 4'hA || T20 == 4'h5);
    wire p1 = T20 == 4'h9 ? ~l20 : l20;
    wire or_in = ci | pin;
    reg co1, s1;
    always @* begin
        if (cmux) begin
            co1 = l11 ? ci : l00;
            s1 = l20 ^ ci;
        end else if (cor) begin
            co1 = l10 ? or_in : 1'b1;
            s1 = T20 == 4'h2 ? ~co1 : co1;
        end else if (cmuxor) begin
            co1 = l03 ? ~l00 : ci;
            s1 = ~(l20 ^ ci);
        end else begin
            co1 = p1 ? ci : (l00 | l11);
            s1 = l20 ^ ci;
        end
    end

    // two carry bits
    wire up_inv = T10 == 4'h9 || T10 == 4'h3;
    wire p_lo = l11, p_hi = up_inv ? ~l10 : l10;
    wire cm = p_lo ? ci : l02;
    wire s_lo = p_lo ^ ci ^ (T20 == 4'h3), s_hi = p_hi ^ cm ^ up_inv;
    wire co2 = p_hi ? cm : l00;

    // The array cell adds two partial-product rows into the sums that come
    // down the column (PINX lower, CINX upper bit): row 1 (PINY1) with the
    // LUT's half sums L11 and L10 and the carry CINY1, row 2 (PINY2) one place
    // higher, IN8 and IN5 being the operand bits below, with the carry CINY2.
    // The sums leave on POUTX and COUTX, the carries on COUTY1 and COUTY2.
    wire m1l = l11 ^ CINY1, m1c = l11 ? CINY1 : l02;
    wire m1u = l10 ^ m1c, m1o = l10 ? m1c : l00;
    wire m2g = IN8 & PINY2, m2l = m1l ^ m2g ^ CINY2, m2c = (m1l & m2g) | (m1l & CINY2) | (m2g & CINY2);
    wire m2h = IN5 & PINY2, m2u = m1u ^ m2h ^ m2c, m2o = (m1u & m2h) | (m1u & m2c) | (m2h & m2c);

    reg comb1, comb2, co;
    always @* begin
        comb1 = l20;
        comb2 = l10;
        co = 1'bx;
        case (F)
            3'd1, 3'd6: begin
                comb1 = s1;
                comb2 = co1;
                co = co1;
            end
            3'd2: begin
                comb1 = s_lo;
                comb2 = s_hi;
                co = co2;
            end
            3'd3: begin
                comb1 = W[54] ? m2u : m2l;
                comb2 = m2u;
                co = m2u;
            end
            3'd7: comb1 = l20 ^ CINY1;
            3'd4: comb1 = mout;
            3'd5: begin
                comb1 = MREC ? l20 : l20 ^ ci;
                comb2 = ci;
                co = ci;
            end
            default: ;
        endcase
        if (PX1) comb1 = comb1 & PINX;
        if (PX2) comb2 = comb2 & CINX;
    end

    // registers
    wire clk_l = S[22] ? CINY2 ^ (S[9] & S[8]) : level(S[9:8], CLK);
    wire en_l = S[23] ? PINY2 ^ (S[11] & S[10]) : level(S[11:10], EN);
    wire rst_n = level(S[13:12], SR);
    wire set_n = level(S[15:14], S[21] ? SR : EN);
    localparam EMPTY1 = T02 == 4'hF && T03 == 4'hF && T11 == 4'h0 && !REG1 && S[4:3] == 2'b00;
    localparam EMPTY2 = T00 == 4'hF && T01 == 4'hF && T10 == 4'h0 && !REG2 && S[6:5] == 2'b00 && !S[7];
    wire d1 = NOLUT ? IN1 : comb1;
    wire d2 = S[2:0] != 3'd0 ? in[S[2:0] + 1] ^ W[55]
            : W[55] ? (NOLUT ? ~IN1 : comb2)
            : (NOLUT || PASS20) ? IN1 : comb1;
    reg q1, q2, f1, f2, t1, t2;
    initial begin
        f1 = INIT;
        f2 = INIT;
        t1 = INIT;
        t2 = INIT;
    end
    // set and reset act on their levels, the data on the clock edge
    always @(posedge clk_l)
        if (rst_n === 1'b1 && set_n === 1'b1 && en_l) begin
            f1 <= d1;
            f2 <= d2;
        end
    always @(rst_n or set_n)
        if (!rst_n) begin
            f1 = 1'b0;
            f2 = 1'b0;
        end else if (!set_n) begin
            f1 = 1'b1;
            f2 = 1'b1;
        end
    always @* begin
        if (!rst_n) begin
            t1 = 1'b0;
            t2 = 1'b0;
        end else if (!set_n) begin
            t1 = 1'b1;
            t2 = 1'b1;
        end else if (clk_l && en_l) begin
            t1 = d1;
            t2 = d2;
        end
    end
    always @* begin
        q1 = S[20] ? t1 : f1;
        q2 = S[20] ? t2 : f2;
    end

    reg out1, out2, pv;
    always @* begin
        if (MCELL) out1 = comb1;
        else case (S[4:3])
            2'b00: out1 = REG1 ? q1 : comb1;
            2'b10: out1 = W[54] ? co : pin;
            2'b01: out1 = 1'bx;
            default: out1 = comb1;
        endcase
        if (MCELL) out2 = comb2;
        else if (S[7]) out2 = in[S[2:0] + 1];
        else case (S[6:5])
            2'b00: out2 = REG2 ? q2 : comb2;
            2'b10: out2 = W[54] ? pin : co;
            2'b01: out2 = 1'bx;
            default: out2 = comb2;
        endcase
        if (cor) pv = co;
        else case (MODE)
            4'hF: pv = 1'b0;
            4'hA: pv = pin | comb1;
            4'hE: pv = pin | comb2;
            4'h5: pv = W[40] ? pin & comb1 : comb1;
            4'h3: pv = comb2;
            4'h0: pv = 1'b1;
            default: pv = 1'bx;
        endcase
    end

    assign OUT1 = EMPTY1 || S[16] ? RAM_I1 : out1;
    assign OUT2 = EMPTY2 || S[17] ? RAM_I2 : out2;
    assign RAM_O1 = out1;
    assign RAM_O2 = out2;
    // In the array, [45] puts the output stage's value on a carry output that
    // [48]-[50] select, [46] passes the propagate line through, [47] passes
    // CINY2 on COUTX; the edge cells pass their Y carries along the row.
    wire pm = MCELL ? m2l : MREC || W[46] ? pin : pv;
    wire cy1 = MCELL ? m1o : CINY1, cy2 = MCELL ? m2o : CINY2;
    assign COUTX = MARR && W[47] ? CINY2 : W[48] && !(MARR && W[45]) ? (W[42] ? out2 : out1) : MARR && W[48] ? pv : co;
    assign COUTY1 = !MARR ? (W[49] ? (W[43] ? out1 : out2) : co) : W[49] ? (W[45] ? pv : W[43] ? out1 : out2) : cy1;
    assign COUTY2 = !MARR ? co : W[50] ? (W[45] ? pv : W[44] ? out2 : out1) : cy2;
    assign POUTX = !MARR ? (W[51] ? out2 : pv) : W[51] && !W[46] ? (W[42] ? out1 : out2) : pm;
    assign POUTY1 = W[52] && !W[46] ? (W[43] ? out2 : out1) : !MARR ? pv : MCELL ? PINY1 : pm;
    assign POUTY2 = !MARR ? pv : W[53] && !W[46] ? (W[44] ? out1 : out2) : MCELL ? PINY2 : pm;
    // the paths of an annotated timing SDF (+ics); arcs into the registers
    // end on no port and are not annotated
    specify
        (IN1, IN2, IN3, IN4, IN5, IN6, IN7, IN8, CLK, EN, SR, CINX, CINY1, CINY2, PINX, PINY1, PINY2, RAM_I1, RAM_I2 *>
         OUT1, OUT2, COUTX, COUTY1, COUTY2, POUTX, POUTY1, POUTY2, RAM_O1, RAM_O2) = 0;
    endspecify
endmodule
