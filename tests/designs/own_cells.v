// Logic built from the family's own primitive cells: wide gates with
// inverted outputs, multiplexers, a full adder, a LUT, and registers and
// latches in each of their modes (inverted clock, enable and set/reset, set
// mode, enable used as set).
module own_cells (
    input        clk,
    input        rst,
    input        en,
    input  [7:0] a,
    input  [3:0] s,
    output [3:0] g,
    output [1:0] m,
    output [1:0] f,
    output [6:0] q,
    output [1:0] l
);
    wire n8, o8, x5, a3;
    KV_NAND u_nand (.I0(a[0]), .I1(a[1]), .I2(a[2]), .I3(a[3]), .I4(a[4]), .I5(a[5]), .I6(a[6]), .I7(a[7]), .O(n8));
    KV_NOR  u_nor  (.I0(a[0]), .I1(s[1]), .I2(a[2]), .I3(1'b0), .I4(s[3]), .I5(1'b0), .I6(1'b0), .I7(1'b0), .O(o8));
    KV_XOR  u_xor  (.I0(a[3]), .I1(s[0]), .I2(a[5]), .I3(s[2]), .I4(a[7]), .I5(1'b0), .I6(1'b0), .I7(1'b0), .O(x5));
    KV_AND  u_and  (.I0(a[6]), .I1(s[1]), .I2(~a[1]), .I3(1'b1), .I4(1'b1), .I5(1'b1), .I6(1'b1), .I7(1'b1), .O(a3));
    assign g = {a3, x5, o8, n8};

    KV_MX2 u_mx2 (.S0(s[0]), .D0(a[2]), .D1(n8), .Y(m[0]));
    KV_MX4 u_mx4 (.S0(s[1]), .S1(s[2]), .D0(a[0]), .D1(x5), .D2(a[4]), .D3(o8), .Y(m[1]));

    wire lut;
    KV_ADDF u_add (.A(a[1]), .B(s[3]), .CI(x5), .CO(f[1]), .S(f[0]));
    KV_LUT4 #(.INIT(16'hB8E1)) u_lut (.I0(a[2]), .I1(s[0]), .I2(a[6]), .I3(o8), .O(lut));

    KV_DFF                                         r0 (.D(lut),  .CLK(clk), .EN(en),   .SR(rst),  .Q(q[0]));
    KV_DFF #(.SR_VAL(1))                           r1 (.D(n8),   .CLK(clk), .EN(en),   .SR(rst),  .Q(q[1]));
    KV_DFF #(.CLK_INV(1))                          r2 (.D(x5),   .CLK(clk), .EN(s[2]), .SR(rst),  .Q(q[2]));
    KV_DFF #(.EN_INV(1), .SR_INV(1))               r3 (.D(a[4]), .CLK(clk), .EN(s[1]), .SR(a[7]), .Q(q[3]));
    KV_DFF #(.EN_IS_SET(1))                        r4 (.D(m[1]), .CLK(clk), .EN(s[3]), .SR(rst),  .Q(q[4]));
    KV_DFF #(.SR_VAL(1), .SR_INV(1))               r5 (.D(o8),   .CLK(clk), .EN(1'b1), .SR(a[0]), .Q(q[5]));
    KV_DFF                                         r6 (.D(a3),   .CLK(clk), .EN(en),   .SR(1'b0), .Q(q[6]));

    KV_DLT                      t0 (.D(a[5]), .G(s[0]), .SR(rst),  .Q(l[0]));
    KV_DLT #(.G_INV(1), .SR_VAL(1)) t1 (.D(x5),   .G(s[2]), .SR(a[1]), .Q(l[1]));
endmodule

// The cells' function for the RTL's own simulation; Yosys keeps them as cells.
(* blackbox *)
module KV_NAND (input I0, I1, I2, I3, I4, I5, I6, I7, output O);
    assign O = ~(I0 & I1 & I2 & I3 & I4 & I5 & I6 & I7);
endmodule

(* blackbox *)
module KV_NOR (input I0, I1, I2, I3, I4, I5, I6, I7, output O);
    assign O = ~(I0 | I1 | I2 | I3 | I4 | I5 | I6 | I7);
endmodule

(* blackbox *)
module KV_XOR (input I0, I1, I2, I3, I4, I5, I6, I7, output O);
    assign O = I0 ^ I1 ^ I2 ^ I3 ^ I4 ^ I5 ^ I6 ^ I7;
endmodule

(* blackbox *)
module KV_AND (input I0, I1, I2, I3, I4, I5, I6, I7, output O);
    assign O = I0 & I1 & I2 & I3 & I4 & I5 & I6 & I7;
endmodule

(* blackbox *)
module KV_MX2 (input S0, D0, D1, output Y);
    assign Y = S0 ? D1 : D0;
endmodule

(* blackbox *)
module KV_MX4 (input S0, S1, D0, D1, D2, D3, output Y);
    assign Y = S1 ? (S0 ? D3 : D2) : (S0 ? D1 : D0);
endmodule

(* blackbox *)
module KV_ADDF (input A, B, CI, output CO, S);
    assign {CO, S} = A + B + CI;
endmodule

(* blackbox *)
module KV_LUT4 #(parameter [15:0] INIT = 0) (input I0, I1, I2, I3, output O);
    assign O = INIT[{I3, I2, I1, I0}];
endmodule

// SR resets (sets with SR_VAL 1) at once, reset before set; EN_IS_SET: EN
// sets at once and the clock always loads.
(* blackbox *)
module KV_DFF #(parameter CLK_INV = 0, EN_INV = 0, SR_INV = 0, SR_VAL = 0, EN_IS_SET = 0) (
    input D, CLK, EN, SR, output reg Q);
    wire c = CLK ^ CLK_INV[0];
    wire e = EN ^ EN_INV[0];
    wire r = SR ^ SR_INV[0];
    wire set = EN_IS_SET ? e : SR_VAL[0] & r;
    wire res = EN_IS_SET ? r : ~SR_VAL[0] & r;
    always @(posedge c or posedge res or posedge set)
        if (res) Q <= 1'b0;
        else if (set) Q <= 1'b1;
        else if (EN_IS_SET || e) Q <= D;
    // levels, not edges: a set still held when the reset ends sets
    always @(negedge res)
        if (set) Q <= 1'b1;
endmodule

(* blackbox *)
module KV_DLT #(parameter G_INV = 0, SR_INV = 0, SR_VAL = 0) (input D, G, SR, output reg Q);
    wire g = G ^ G_INV[0];
    wire r = SR ^ SR_INV[0];
    always @*
        if (r && !SR_VAL[0]) Q = 1'b0;
        else if (r) Q = 1'b1;
        else if (g) Q = D;
endmodule
