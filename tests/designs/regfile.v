// Register file of 4 x 8 bits in flip-flops: one write port, two read ports.
module regfile (
    input        clk,
    input        rst_n,
    input        we,
    input  [1:0] waddr,
    input  [7:0] wdata,
    input  [1:0] raddr_a,
    input  [1:0] raddr_b,
    output [7:0] rdata_a,
    output [7:0] rdata_b
);
    reg [7:0] r0, r1, r2, r3;

    always @(posedge clk or negedge rst_n) begin
        if (!rst_n) begin
            r0 <= 8'd0;
            r1 <= 8'd0;
            r2 <= 8'd0;
            r3 <= 8'd0;
        end else if (we) begin
            case (waddr)
                2'd0: r0 <= wdata;
                2'd1: r1 <= wdata;
                2'd2: r2 <= wdata;
                default: r3 <= wdata;
            endcase
        end
    end

    function [7:0] sel(input [1:0] a, input [7:0] x0, input [7:0] x1, input [7:0] x2, input [7:0] x3);
        case (a)
            2'd0: sel = x0;
            2'd1: sel = x1;
            2'd2: sel = x2;
            default: sel = x3;
        endcase
    endfunction

    assign rdata_a = sel(raddr_a, r0, r1, r2, r3);
    assign rdata_b = sel(raddr_b, r0, r1, r2, r3);
endmodule
