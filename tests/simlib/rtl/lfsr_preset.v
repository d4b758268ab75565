// 8-bit LFSR seeded by an asynchronous preset, shifting while enabled.
module lfsr_preset (
    input            clk,
    input            rst,
    input            en,
    output reg [7:0] r
);
    wire fb = r[7] ^ r[5] ^ r[4] ^ r[3];
    always @(posedge clk or posedge rst)
        if (rst) r <= 8'he1;
        else if (en) r <= {r[6:0], fb};
endmodule
