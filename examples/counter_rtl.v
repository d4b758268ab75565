// 8-bit up/down counter with synchronous reset, enable and parallel load.
module counter (
    input            clk,
    input            rst,
    input            en,
    input            up,
    input            load,
    input      [7:0] d,
    output reg [7:0] q,
    output           wrap
);
    always @(posedge clk) begin
        if (rst)
            q <= 8'd0;
        else if (load)
            q <= d;
        else if (en)
            q <= up ? q + 8'd1 : q - 8'd1;
    end

    assign wrap = en & (up ? (q == 8'hff) : (q == 8'h00));
endmodule
