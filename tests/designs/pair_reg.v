// Two pairs of plain registers with the same controls, the second of each pair
// with an enable, read by one gate: r <= d; if (en) q <= r; y = c | q0&~a | q1&~b.
module pair_reg (
    input  clk,
    input  en,
    input  d0,
    input  d1,
    input  a,
    input  b,
    input  c,
    output y
);
    reg r0, r1, q0, q1;
    always @(posedge clk) begin
        r0 <= d0;
        r1 <= d1;
        if (en) begin
            q0 <= r0;
            q1 <= r1;
        end
    end
    assign y = c | (q0 & ~a) | (q1 & ~b);
endmodule
