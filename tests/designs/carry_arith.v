// Arithmetic that synth_xilinx puts on CARRY4 chains of one to five blocks:
// an add with a carry-in signal (CYINIT from the signal), a subtract
// (CYINIT 1), a compare that reads only the last carry out (no O output
// used), an add of a constant (constant DI and S), a sum whose chain ends
// inside a block (its carry out from CO[1]), and registered counters with a
// constant and with a variable step (loadable, so that their upper bits
// move between resets).
module carry_arith (
    input             clk,
    input             rst,
    input      [19:0] a,
    input      [19:0] b,
    input             cin,
    input             en,
    input             step,
    input             load,
    output     [20:0] sum,
    output     [7:0]  diff,
    output            lt,
    output            ge13,
    output     [12:0] addk,
    output     [6:0]  sum6,
    output     [2:0]  sum3,
    output reg [15:0] cnt,
    output reg [9:0]  acc
);
    assign sum  = a + b + cin;
    assign diff = a[7:0] - b[7:0];
    assign lt   = a[15:0] < b[15:0];
    assign ge13 = a[12:0] >= b[19:7];
    assign addk = a[12:0] + 13'd1234;
    assign sum6 = a[5:0] + b[5:0];
    assign sum3 = a[2:0] + b[2:0];
    always @(posedge clk)
        if (rst) begin
            cnt <= 16'd0;
            acc <= 10'd0;
        end else begin
            if (load) cnt <= a[15:0];
            else if (en) cnt <= cnt + 16'd1;
            if (load) acc <= b[9:0];
            else acc <= acc + {9'd0, step} + {a[19:18], b[19:18]};
        end
endmodule
