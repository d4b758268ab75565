// Two plain registers with the same controls beside a gate on their outputs.
module reg_pair (
    input            clk,
    input      [1:0] d,
    input            en,
    input            a,
    input            b,
    input            c,
    output           y
);
    reg [1:0] r, q;
    always @(posedge clk) begin
        r <= d;
        if (en) q <= r;
    end
    assign y = c | q[0] & ~a | q[1] & ~b;
endmodule
