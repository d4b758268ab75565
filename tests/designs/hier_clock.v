// A top with two submodule instances: one holds the clock buffer, the other
// the logic on the buffered clock. Synthesis with -flatten gives the nets and
// cells of the submodules escaped hierarchical names (\u_cnt.count [2]).
// Yosys defines SYNTHESIS while reading, so the Xilinx flow keeps the vendor
// clock buffer; simulation and the generic flow see a plain wire.
module clock_stage (
    input  clk_in,
    output clk_out
);
`ifdef SYNTHESIS
    BUFG u_bufg (.I(clk_in), .O(clk_out));
`else
    assign clk_out = clk_in;
`endif
endmodule

module count_stage (
    input            clk,
    input            rst,
    input            en,
    input      [3:0] load,
    output reg [3:0] count,
    output           wrap
);
    always @(posedge clk)
        if (rst)
            count <= load;
        else if (en)
            count <= count + 4'd1;
    assign wrap = en & (&count);
endmodule

module hier_clock (
    input        clk,
    input        rst,
    input        en,
    input  [3:0] load,
    output [3:0] count,
    output       wrap
);
    wire clk_g;
    clock_stage u_clk (.clk_in(clk), .clk_out(clk_g));
    count_stage u_cnt (.clk(clk_g), .rst(rst), .en(en), .load(load), .count(count), .wrap(wrap));
endmodule
