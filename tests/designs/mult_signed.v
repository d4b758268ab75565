// A signed 7 x 5 product on the ports and a registered unsigned 6 x 4
// product: through synth_xilinx -family xc3s each becomes a MULT18X18 of
// its own, one with sign-extended and one with zero-extended operands.
module mult_signed (
    input                    clk,
    input                    rst,
    input                    en,
    input  signed      [6:0] a,
    input  signed      [4:0] b,
    input              [5:0] c,
    input              [3:0] d,
    output signed     [11:0] ps,
    output reg         [9:0] pu
);
    assign ps = a * b;
    always @(posedge clk)
        if (rst)
            pu <= 10'd0;
        else if (en)
            pu <= c * d;
endmodule
