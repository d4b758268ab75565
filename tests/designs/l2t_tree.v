// Two-level LUT trees instantiated from the family's own primitives: an
// L2T4 whose output feeds an L2T5's fifth input (absorbed into it), L2T4s
// side by side and in a chain, inverted inputs, a gate on a fifth input and
// registered results.
module l2t_tree (
    input            clk,
    input            rst,
    input      [7:0] a,
    input      [4:0] b,
    output           y0,
    output           y1,
    output           y2,
    output     [1:0] y3,
    output reg [2:0] q
);
    wire t0, t1, t2, t3;
    KV_L2T4 #(.INIT_L00(4'h8), .INIT_L01(4'h6), .INIT_L10(4'hE)) u0 (.I0(a[0]), .I1(a[1]), .I2(a[2]), .I3(a[3]), .O(t0));
    KV_L2T4 #(.INIT_L00(4'h7), .INIT_L01(4'hE), .INIT_L10(4'h6)) u1 (.I0(a[4]), .I1(a[5]), .I2(a[6]), .I3(a[7]), .O(t1));
    KV_L2T5 #(.INIT_L02(4'h6), .INIT_L03(4'h8), .INIT_L11(4'hB), .INIT_L20(4'h6))
        u2 (.I0(b[0]), .I1(b[1]), .I2(b[2]), .I3(b[3]), .I4(t0), .O(t2));
    KV_L2T5 #(.INIT_L02(4'hE), .INIT_L03(4'h9), .INIT_L11(4'h8), .INIT_L20(4'hD))
        u3 (.I0(a[1]), .I1(b[4]), .I2(a[6]), .I3(b[2]), .I4(b[0]), .O(t3));
    // inverted inputs, a gate on a fifth input, registers with an enable
    wire t4, t5, t6, t7;
    KV_L2T4 #(.INIT_L00(4'hB), .INIT_L01(4'h4), .INIT_L10(4'h9)) u4 (.I0(~a[0]), .I1(b[3]), .I2(~b[1]), .I3(a[5]), .O(t4));
    KV_L2T4 #(.INIT_L00(4'h1), .INIT_L01(4'hD), .INIT_L10(4'h7)) u5 (.I0(b[4]), .I1(~a[2]), .I2(a[7]), .I3(b[0]), .O(t5));
    KV_L2T5 #(.INIT_L02(4'h2), .INIT_L03(4'hE), .INIT_L11(4'h6), .INIT_L20(4'hB))
        u6 (.I0(~b[1]), .I1(a[4]), .I2(a[2]), .I3(~a[6]), .I4(a[0] ^ b[2]), .O(t6));
    KV_L2T4 #(.INIT_L00(4'h6), .INIT_L01(4'h6), .INIT_L10(4'h6)) u7 (.I0(t4), .I1(t5), .I2(t6), .I3(b[3]), .O(t7));
    reg [1:0] r;
    always @(posedge clk)
        if (b[4]) r <= {t7, t5 ^ t4};
    assign y0 = t1;
    assign y1 = t2;
    assign y2 = t3 ^ a[3];
    assign y3 = r;
    always @(posedge clk)
        if (rst) q <= 3'b000;
        else q <= {t3, t2, t1 & t0};
endmodule

// The primitives' function for the RTL's own simulation; Yosys keeps them
// as cells.
(* blackbox *)
module KV_L2T4 #(parameter [3:0] INIT_L00 = 0, INIT_L01 = 0, INIT_L10 = 0) (
    input I0, input I1, input I2, input I3, output O);
    wire l00 = INIT_L00[{I1, I0}];
    wire l01 = INIT_L01[{I3, I2}];
    assign O = INIT_L10[{l01, l00}];
endmodule

(* blackbox *)
module KV_L2T5 #(parameter [3:0] INIT_L02 = 0, INIT_L03 = 0, INIT_L11 = 0, INIT_L20 = 0) (
    input I0, input I1, input I2, input I3, input I4, output O);
    wire l02 = INIT_L02[{I1, I0}];
    wire l03 = INIT_L03[{I3, I2}];
    wire l11 = INIT_L11[{l03, l02}];
    assign O = INIT_L20[{l11, I4}];
endmodule
