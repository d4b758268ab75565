// Detects the serial pattern 1101 (overlapping) with a Moore machine;
// counts the hits in a saturating 3-bit counter.
module fsm (
    input            clk,
    input            rst_n,
    input            din,
    output           hit,
    output reg [2:0] hits,
    output     [2:0] state_out
);
    localparam S0 = 3'd0, S1 = 3'd1, S11 = 3'd2, S110 = 3'd3, S1101 = 3'd4;

    reg [2:0] state, next;

    always @* begin
        case (state)
            S0:      next = din ? S1 : S0;
            S1:      next = din ? S11 : S0;
            S11:     next = din ? S11 : S110;
            S110:    next = din ? S1101 : S0;
            S1101:   next = din ? S11 : S0;
            default: next = S0;
        endcase
    end

    always @(posedge clk or negedge rst_n) begin
        if (!rst_n) begin
            state <= S0;
            hits  <= 3'd0;
        end else begin
            state <= next;
            if (next == S1101 && hits != 3'd7)
                hits <= hits + 3'd1;
        end
    end

    assign hit = state == S1101;
    assign state_out = state;
endmodule
