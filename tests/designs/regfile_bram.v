// 32 x 32 register file with one write port and one registered read port, as
// a small processor keeps its registers: synth_xilinx puts it in a block RAM
// in simple dual-port mode. The first write fills address 0 with the data, so
// reads are defined once the reset cycles are over.
module regfile_bram (
    input             clk,
    input             we,
    input       [4:0] waddr,
    input      [31:0] wdata,
    input       [4:0] raddr,
    output reg [31:0] rdata
);
    reg [31:0] mem [0:31];
    always @(posedge clk) begin
        if (we)
            mem[waddr] <= wdata;
        rdata <= mem[raddr];
    end
endmodule
