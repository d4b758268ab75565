// Level-sensitive storage: a clock-gating latch (open while clk is low) that
// enables an accumulator, and a data latch that is open while clk is high.
module latch_user (
    input            clk,
    input            rst,
    input            en,
    input      [7:0] d,
    output reg [7:0] acc,
    output reg [7:0] held
);
    reg en_l;
    always @*
        if (!clk)
            en_l = en | rst;

    always @*
        if (clk)
            held = d;

    always @(posedge clk)
        if (en_l)
            acc <= rst ? 8'd0 : acc + d;
endmodule
