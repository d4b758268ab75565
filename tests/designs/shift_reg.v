// 8-bit bidirectional shift register with parallel load and asynchronous reset.
module shift_reg (
    input            clk,
    input            rst,
    input      [1:0] mode,   // 0 hold, 1 shift left, 2 shift right, 3 load
    input            sin,
    input      [7:0] d,
    output reg [7:0] q,
    output           sout
);
    always @(posedge clk or posedge rst) begin
        if (rst)
            q <= 8'h00;
        else begin
            case (mode)
                2'd1: q <= {q[6:0], sin};
                2'd2: q <= {sin, q[7:1]};
                2'd3: q <= d;
                default: q <= q;
            endcase
        end
    end

    assign sout = mode[1] ? q[0] : q[7];
endmodule
