// Ports declared with ascending and descending ranges, some not starting at
// 0: a netlist that declares a range the other way round connects the bits of
// a test bench that connects by name in reverse order.
module port_ranges (
    input         clk,
    input         rst,
    input  [0:7]  a_up,
    input  [7:0]  b_down,
    input  [0:15] req,
    input  [2:5]  sel_up,
    output [0:7]  rev,
    output [7:0]  fwd,
    output reg [0:15] grant,
    output [9:6]  nib_down,
    output [3:6]  nib_up
);
    assign rev = a_up ^ b_down;
    assign fwd = a_up & ~b_down;
    assign nib_down = {sel_up[2], sel_up[3] ^ a_up[0], sel_up[4], sel_up[5] & b_down[7]};
    assign nib_up = sel_up + {a_up[7], a_up[6], b_down[1], b_down[0]};

    // registered: the first requests in bit order 0 and 15 win
    always @(posedge clk)
        if (rst)
            grant <= 16'd0;
        else
            grant <= req & {1'b1, req[0:14] ^ req[1:15]};
endmodule
