// 8-bit ALU with ascending operand and result ranges and N/Z/C/V flags.
module alu_asc (
    input             clk,
    input             reset,
    input      [2:0]  op,
    input      [0:7] a,
    input      [7:0] b,
    output reg [0:7] y,
    output reg        n, z, c, v
);
    reg [8:0] r;
    reg vv;
    always @* begin
        vv = 1'b0;
        case (op)
            3'd0: begin r = {1'b0, a} + {1'b0, b}; vv = (a[0] == b[7]) && (r[7] != a[0]); end
            3'd1: begin r = {1'b0, a} - {1'b0, b}; vv = (a[0] != b[7]) && (r[7] != a[0]); end
            3'd2: r = {1'b0, a & b};
            3'd3: r = {1'b0, a | b};
            3'd4: r = {1'b0, a ^ b};
            3'd5: r = {a, 1'b0};
            3'd6: r = {a[7], 1'b0, a[0:6]};
            default: r = {1'b0, ~b} + 9'd1;
        endcase
    end
    always @(posedge clk)
        if (reset) begin
            y <= 8'd0; n <= 1'b0; z <= 1'b1; c <= 1'b0; v <= 1'b0;
        end else begin
            y <= r[7:0]; n <= r[7]; z <= r[7:0] == 8'd0; c <= r[8]; v <= vv;
        end
endmodule
