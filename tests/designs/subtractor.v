// 8-bit subtractor with borrow in, borrow out and signed overflow.
module subtractor (
    input  [7:0] a,
    input  [7:0] b,
    input        bin,
    output [7:0] diff,
    output       bout,
    output       ovf
);
    wire [8:0] full = {1'b0, a} - {1'b0, b} - bin;
    assign diff = full[7:0];
    assign bout = full[8];
    assign ovf  = (a[7] != b[7]) && (diff[7] != a[7]);
endmodule
