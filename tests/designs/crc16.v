// CRC-16/CCITT (polynomial 1021) over a byte per enabled cycle, preset to
// ffff by the reset.
module crc16 (
    input             clk,
    input             rst,
    input             en,
    input       [7:0] data,
    output reg [15:0] crc
);
    function [15:0] step(input [15:0] c, input [7:0] d);
        integer k;
        reg [15:0] x;
        begin
            x = c;
            for (k = 7; k >= 0; k = k - 1)
                x = (x[15] ^ d[k]) ? {x[14:0], 1'b0} ^ 16'h1021 : {x[14:0], 1'b0};
            step = x;
        end
    endfunction
    always @(posedge clk)
        if (rst)
            crc <= 16'hffff;
        else if (en)
            crc <= step(crc, data);
endmodule
