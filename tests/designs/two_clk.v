// Two clock domains: a counter on clk read through a two-register
// synchroniser on clk2, whose second counter steps with it. The second
// clock's net changes plane inside a switch box near the fabric's edge.
module two_clk (
    input            clk,
    input            clk2,
    input            rst,
    input            en,
    output reg [3:0] cnt,
    output reg [3:0] synced,
    output reg [3:0] cnt2
);
    always @(posedge clk)
        if (rst) cnt <= 4'd0;
        else if (en) cnt <= cnt + 4'd1;
    reg [3:0] s1;
    always @(posedge clk2) begin
        s1 <= cnt;
        synced <= s1;
        cnt2 <= cnt2 + {3'd0, synced[0]};
    end
endmodule
