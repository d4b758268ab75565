// Delay line in a 1024 x 16 block RAM: every enabled cycle writes the input at
// the write pointer; the read port returns the word written 1 + dist writes ago.
module bram_delay (
    input             clk,
    input             rst,
    input             we,
    input       [2:0] dist,
    input      [15:0] din,
    output reg [15:0] dout,
    output      [9:0] wptr_out
);
    reg [15:0] mem [0:1023];
    reg  [9:0] wptr;
    wire [9:0] raddr = wptr - 10'd1 - {7'd0, dist};

    always @(posedge clk) begin
        if (we)
            mem[wptr] <= din;
        dout <= mem[raddr];
    end

    always @(posedge clk) begin
        if (rst)
            wptr <= 10'd0;
        else if (we)
            wptr <= wptr + 10'd1;
    end

    assign wptr_out = wptr;
endmodule
