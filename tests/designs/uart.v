// UART with 8 data bits, one stop bit and a bit time of 4 clocks: a
// transmitter that starts on `send` when idle, and a receiver that waits for
// a start bit on rxd, samples each bit in its middle and flags a frame error.
module uart (
    input            clk,
    input            rst,
    input            send,
    input      [7:0] tx_data,
    input            rxd,
    output reg       txd,
    output           tx_busy,
    output reg [7:0] rx_data,
    output reg       rx_valid,
    output reg       rx_error
);
    // transmitter
    reg [1:0] tx_div;
    reg [3:0] tx_bit;   // 0 idle, 1 start, 2..9 data, 10 stop
    reg [7:0] tx_shift;
    assign tx_busy = tx_bit != 4'd0;
    always @(posedge clk)
        if (rst) begin
            tx_div <= 2'd0;
            tx_bit <= 4'd0;
            tx_shift <= 8'd0;
            txd <= 1'b1;
        end else if (tx_bit == 4'd0) begin
            txd <= 1'b1;
            if (send) begin
                tx_shift <= tx_data;
                tx_bit <= 4'd1;
                tx_div <= 2'd0;
                txd <= 1'b0;
            end
        end else begin
            tx_div <= tx_div + 2'd1;
            if (tx_div == 2'd3) begin
                if (tx_bit == 4'd10) begin
                    tx_bit <= 4'd0;
                    txd <= 1'b1;
                end else begin
                    tx_bit <= tx_bit + 4'd1;
                    txd <= tx_bit == 4'd9 ? 1'b1 : tx_shift[0];
                    if (tx_bit != 4'd1) tx_shift <= {1'b0, tx_shift[7:1]};
                end
            end
        end

    // receiver
    reg [1:0] rx_div;
    reg [3:0] rx_bit;   // 0 idle, 1 start, 2..9 data, 10 stop
    reg [7:0] rx_shift;
    always @(posedge clk)
        if (rst) begin
            rx_div <= 2'd0;
            rx_bit <= 4'd0;
            rx_shift <= 8'd0;
            rx_data <= 8'd0;
            rx_valid <= 1'b0;
            rx_error <= 1'b0;
        end else begin
            rx_valid <= 1'b0;
            if (rx_bit == 4'd0) begin
                if (!rxd) begin
                    rx_bit <= 4'd1;
                    rx_div <= 2'd0;
                end
            end else begin
                rx_div <= rx_div + 2'd1;
                if (rx_div == 2'd1) begin
                    if (rx_bit == 4'd1 && rxd)
                        rx_bit <= 4'd0;  // a glitch, not a start bit
                    else if (rx_bit == 4'd10) begin
                        rx_bit <= 4'd0;
                        rx_data <= rx_shift;
                        rx_valid <= rxd;
                        rx_error <= !rxd;
                    end else begin
                        if (rx_bit != 4'd1) rx_shift <= {rxd, rx_shift[7:1]};
                        rx_bit <= rx_bit + 4'd1;
                    end
                end
            end
        end
endmodule
