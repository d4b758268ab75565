// 16-bit Fibonacci LFSR and a serial CRC-8 (polynomial x^8 + x^2 + x + 1).
module lfsr_crc (
    input             clk,
    input             rst,
    input             step,
    input             din,
    input             crc_en,
    output reg [15:0] lfsr,
    output reg  [7:0] crc
);
    wire fb = lfsr[15] ^ lfsr[13] ^ lfsr[12] ^ lfsr[10];
    wire c  = crc[7] ^ din;

    always @(posedge clk) begin
        if (rst) begin
            lfsr <= 16'hace1;
            crc  <= 8'h00;
        end else begin
            if (step)
                lfsr <= {lfsr[14:0], fb};
            if (crc_en)
                crc <= {crc[6:2], crc[1] ^ c, crc[0] ^ c, c};
        end
    end
endmodule
