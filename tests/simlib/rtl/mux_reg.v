// A four-way multiplexer of port bits on a port, and a register with an
// enable behind it.
module mux_reg (
    input            clk,
    input      [3:0] d,
    input      [1:0] s,
    input            en,
    output           m,
    output reg       q
);
    assign m = d[s];
    always @(posedge clk)
        if (en) q <= m;
endmodule
