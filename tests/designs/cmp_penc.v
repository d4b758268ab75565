// An 8-bit comparator (unsigned and signed) beside a 16-input priority
// encoder: the comparisons become carry chains whose last element drives an
// output port, and nothing is clocked.
module cmp_penc(a, b, req, lt, eq, gt, slt, idx, valid);
  input [7:0] a;
  input [7:0] b;
  input [0:15] req;
  output lt;
  output eq;
  output gt;
  output slt;
  output reg [3:0] idx;
  output valid;

  assign lt = a < b;
  assign eq = a == b;
  assign gt = a > b;
  assign slt = $signed(a) < $signed(b);
  assign valid = |req;

  // the lowest requesting index wins
  integer i;
  always @* begin
    idx = 4'd0;
    for (i = 15; i >= 0; i = i - 1)
      if (req[i]) idx = i[3:0];
  end
endmodule
