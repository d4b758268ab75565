// 256 x 8 true dual-port RAM: two ports that both read and write. Port b
// does not write where port a writes in the same cycle (the result of such a
// collision is not defined); a read of the address the other port writes
// returns the old word.
module ram_tdp (
    input            clk,
    input            we_a,
    input      [7:0] addr_a,
    input      [7:0] din_a,
    output reg [7:0] dout_a,
    input            we_b,
    input      [7:0] addr_b,
    input      [7:0] din_b,
    output reg [7:0] dout_b
);
    reg [7:0] mem [0:255];
    always @(posedge clk) begin
        if (we_a)
            mem[addr_a] <= din_a;
        dout_a <= mem[addr_a];
    end
    always @(posedge clk) begin
        if (we_b && !(we_a && addr_a == addr_b))
            mem[addr_b] <= din_b;
        dout_b <= mem[addr_b];
    end
endmodule
