// 2048 x 9 ROM in a block RAM, with contents that are not all zero.
module rom_bram (
    input            clk,
    input            en,
    input     [10:0] addr,
    output reg [8:0] data
);
    reg [8:0] rom [0:2047];
    integer i;
    initial for (i = 0; i < 2048; i = i + 1) rom[i] = (i * 37 + (i >> 3)) ^ (i >> 5);
    always @(posedge clk)
        if (en)
            data <= rom[addr];
endmodule
