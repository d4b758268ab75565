// 16-bit accumulator with synchronous clear and enable, and a registered
// overflow flag.
module accum (
    input             clk,
    input             rst,
    input             en,
    input             clr,
    input      [15:0] d,
    output reg [15:0] acc,
    output reg        ovf
);
    wire [16:0] s = {1'b0, acc} + {1'b0, d};
    always @(posedge clk)
        if (rst || clr) begin
            acc <= 16'd0;
            ovf <= 1'b0;
        end else if (en) begin
            acc <= s[15:0];
            ovf <= s[16];
        end
endmodule
