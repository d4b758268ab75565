// 8-bit magnitude comparator: unsigned and signed relations.
module comparator (
    input  [7:0] a,
    input  [7:0] b,
    output       eq,
    output       ltu,
    output       gtu,
    output       lts,
    output       ges
);
    assign eq  = a == b;
    assign ltu = a < b;
    assign gtu = a > b;
    assign lts = $signed(a) < $signed(b);
    assign ges = $signed(a) >= $signed(b);
endmodule
