// 8 x 8 multiplier with a registered and a combinational product. Through
// synth_xilinx -family xc3s the product becomes one MULT18X18.
module mult8 (
    input             clk,
    input             rst,
    input             en,
    input       [7:0] a,
    input       [7:0] b,
    output reg [15:0] p,
    output     [15:0] pc
);
    assign pc = a * b;
    always @(posedge clk)
        if (rst)
            p <= 16'd0;
        else if (en)
            p <= a * b;
endmodule
