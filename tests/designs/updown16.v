// 16-bit up/down counter with asynchronous reset, enable and load.
module updown16 (
    input             clk,
    input             rst,
    input             en,
    input             up,
    input             load,
    input      [15:0] d,
    output reg [15:0] q,
    output            zero
);
    always @(posedge clk or posedge rst)
        if (rst)
            q <= 16'd0;
        else if (load)
            q <= d;
        else if (en)
            q <= up ? q + 16'd1 : q - 16'd1;
    assign zero = q == 16'd0;
endmodule
