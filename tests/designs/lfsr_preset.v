// 16-bit Galois LFSR with an asynchronous reset that presets it to ace1:
// the registers holding a 1 after the reset are set, the others cleared.
module lfsr_preset (
    input             clk,
    input             rst,
    input             en,
    input             inject,
    output reg [15:0] lfsr,
    output            tap
);
    wire fb = lfsr[0] ^ inject;

    always @(posedge clk or posedge rst)
        if (rst)
            lfsr <= 16'hace1;
        else if (en)
            lfsr <= {fb, lfsr[15], lfsr[14] ^ fb, lfsr[13] ^ fb, lfsr[12], lfsr[11] ^ fb, lfsr[10:1]};

    assign tap = lfsr[15] ^ lfsr[3];
endmodule
