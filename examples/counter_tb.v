// Testbench of the bundled counter: drives random enables, loads and resets
// and compares the outputs every cycle with a model of the RTL. It works on
// the RTL (counter_rtl.v) and on the netlist tarnu writes, with or without
// delays. The ports are connected by name: the written netlist lists its
// inputs, then its outputs, each in sorted order (clk, d, en, load, rst, up,
// q, wrap), not in the order of the RTL's module header.
//
//   iverilog -o sim.vvp examples/counter_tb.v build/example/counter_00.v simlib/*.v
//   iverilog -gspecify -DSDF='"build/example/counter_00.sdf"' -o sim.vvp ...   (with delays, +ics)
//
// The unit here is ns; the netlist and the cell models carry their own
// `timescale (1 ps, the SDF's), so the annotated delays hold in any unit.
`timescale 1ns/1ps
module counter_tb;
    reg        clk = 1'b0, rst = 1'b1, en = 1'b0, up = 1'b1, load = 1'b0;
    reg  [7:0] d = 8'd0;
    wire [7:0] q;
    wire       wrap;

    counter dut (.clk(clk), .rst(rst), .en(en), .up(up), .load(load), .d(d), .q(q), .wrap(wrap));

    always #25 clk = ~clk;  // 20 MHz: the pad-to-pad paths take about 12 ns

    reg [7:0] model_q;
    wire model_wrap = en & (up ? (model_q == 8'hff) : (model_q == 8'h00));
    always @(posedge clk)
        if (rst) model_q <= 8'd0;
        else if (load) model_q <= d;
        else if (en) model_q <= up ? model_q + 8'd1 : model_q - 8'd1;

    integer cycle, errors;
    initial begin
`ifdef SDF
        $sdf_annotate(`SDF, dut);
`endif
        errors = 0;
        for (cycle = 0; cycle < 400; cycle = cycle + 1) begin
            @(negedge clk);  // inputs change in the middle of the period
            if (cycle >= 2) begin
                // compare what the last rising edge left, just before new inputs
                if (q !== model_q || wrap !== model_wrap) begin
                    errors = errors + 1;
                    if (errors <= 5)
                        $display("cycle %0d: q=%b wrap=%b, expected q=%b wrap=%b", cycle, q, wrap, model_q, model_wrap);
                end
            end
            rst  = cycle < 2 || ($random % 53) == 0;
            en   = ($random % 4) != 0;
            up   = ($random % 3) != 0;
            load = ($random % 29) == 0;
            d    = $random;
        end
        if (errors == 0) $display("PASS: 398 cycles, the outputs equal the model");
        else $display("FAIL: %0d of 398 cycles differ", errors);
        $finish;
    end
endmodule
