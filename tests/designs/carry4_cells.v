// CARRY4 blocks instantiated directly, for the uses synth_xilinx never
// makes: the carry in on CI beside CYINIT (both signals, or one of them a
// constant 1), S held at 1 (the carry passes) or 0 (DI passes), DI
// constant 1, a chain of three blocks whose middle block takes its carry in
// on CI from the block below, and carry and sum outputs read one by one or
// not at all.
module carry4_cells (
    input        clk,
    input        rst,
    input  [3:0] s0,
    input  [3:0] d0,
    input        ci0,
    input        cy0,
    input  [3:0] s1,
    input  [3:0] d1,
    input  [3:0] s2,
    input  [3:0] d2,
    output [3:0] o0,
    output [1:0] co0,
    output [3:0] o1,
    output [2:0] o2,
    output       co2,
    output [3:0] o3,
    output [3:0] co3,
    output reg [3:0] q
);
    wire [3:0] c0, c1, c2, c3, x1, x2, x3;
    // CI and CYINIT both signals; DI bit 2 constant 1, S bit 3 constant 1 (s0[3]
    // goes to the register)
    CARRY4 b0 (.CI(ci0), .CYINIT(cy0), .DI({d0[3], 1'b1, d0[1:0]}), .S({1'b1, s0[2:0]}), .O(o0), .CO(c0));
    assign co0 = {c0[3], c0[1]};
    // chained on CI, CYINIT 0; S bit 0 constant 0 (DI passes)
    CARRY4 b1 (.CI(c0[3]), .CYINIT(1'b0), .DI(d1), .S({s1[3:1], 1'b0}), .O(x1), .CO(c1));
    assign o1 = x1;
    // CYINIT constant 1 beside a carry in on CI; O[3] unread, CO[3] the carry out
    CARRY4 b2 (.CI(c1[3]), .CYINIT(1'b1), .DI({d2[3:1], 1'b0}), .S(s2), .O(x2), .CO(c2));
    assign o2 = x2[2:0];
    assign co2 = c2[3];
    // CI constant 1, CYINIT open of logic (0), DI and S from registers
    CARRY4 b3 (.CI(1'b1), .CYINIT(1'b0), .DI(q), .S(q ^ s1), .O(x3), .CO(c3));
    assign o3 = x3;
    assign co3 = c3;
    always @(posedge clk)
        if (rst) q <= 4'd0;
        else q <= x3 ^ d2 ^ {3'd0, s0[3]};
endmodule
