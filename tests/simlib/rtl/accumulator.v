// 8-bit accumulator with a synchronous clear.
module accumulator (
    input            clk,
    input            rst,
    input            en,
    input      [7:0] d,
    output reg [7:0] acc
);
    always @(posedge clk)
        if (rst) acc <= 8'd0;
        else if (en) acc <= acc + d;
endmodule
