// 1024 x 16 RAM in a block RAM that starts with contents of its own: reads
// before any write return them.
module ram_init (
    input             clk,
    input             we,
    input       [9:0] addr,
    input      [15:0] wdata,
    output reg [15:0] rdata
);
    reg [15:0] mem [0:1023];
    integer i;
    initial for (i = 0; i < 1024; i = i + 1) mem[i] = i * 16'h9e37 + 16'h1234;
    always @(posedge clk) begin
        if (we)
            mem[addr] <= wdata;
        rdata <= mem[addr];
    end
endmodule
