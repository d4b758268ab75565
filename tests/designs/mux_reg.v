// A register behind a multiplexer whose output is also a port: m = d[s],
// stored when en.
module mux_reg (
    input        clk,
    input  [3:0] d,
    input  [1:0] s,
    input        en,
    output       m,
    output reg   q
);
    assign m = d[s];
    always @(posedge clk)
        if (en)
            q <= m;
endmodule
