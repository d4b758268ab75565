// Lookup table in a 1024 x 32 block ROM with read enable and synchronous
// output reset; the contents are computed at elaboration.
module bram_rom (
    input             clk,
    input             rst,
    input             en,
    input       [9:0] addr,
    output reg [31:0] data
);
    reg [31:0] rom [0:1023];
    integer i;

    initial
        for (i = 0; i < 1024; i = i + 1)
            rom[i] = (i * 32'h9e3779b1) ^ (i << 7);

    always @(posedge clk)
        if (rst)
            data <= 32'd0;
        else if (en)
            data <= rom[addr];
endmodule
