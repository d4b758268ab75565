// A registered 4x4 multiplier with an enable.
module mult4 (
    input            clk,
    input            en,
    input      [3:0] a,
    input      [3:0] b,
    output reg [7:0] p
);
    always @(posedge clk)
        if (en) p <= a * b;
endmodule
