// 16-bit shift register whose enable is a top-level input: an enable that
// acts as a clock gate shows when it changes while the clock is high.
module shift_en (
    input             clk,
    input             en,
    input             sin,
    output reg [15:0] q,
    output            sout
);
    always @(posedge clk)
        if (en)
            q <= {q[14:0], sin};
    assign sout = q[15];
endmodule
