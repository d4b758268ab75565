// Wide gates: a 9-input OR of consecutive sums of an adder, a 12-input AND and
// a 16-input OR of inputs, and a registered wide NOR of a counter.
module wide_gates (
    input         clk,
    input         rst,
    input  [11:0] a,
    input  [11:0] b,
    input  [15:0] c,
    output [11:0] s,
    output        nz,
    output        all1,
    output        any1,
    output reg    cnt_zero
);
    reg [9:0] cnt;
    assign s = a + b;
    assign nz = |s[8:0];
    assign all1 = &c[11:0];
    assign any1 = |c;
    always @(posedge clk)
        if (rst) begin
            cnt <= 10'd0;
            cnt_zero <= 1'b1;
        end else begin
            cnt <= cnt + {9'd0, c[0]};
            cnt_zero <= ~|cnt;
        end
endmodule
