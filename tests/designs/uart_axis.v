// UART with AXI-stream ports: 8 data bits, no parity, one stop bit. The bit
// time is prescale * 8 clocks, counted by 19-bit counters that reload with
// (prescale << 3) - 1; prescale = baud + 1 here, so frames end within the
// run. The transmitter takes a byte when tvalid and tready meet; the
// receiver (on rxd, or on txd with loopback) waits half a bit from the start
// edge, samples each bit in its middle, offers the byte until m_axis_tready
// and flags a missing stop bit for one cycle.
module uart_axis (
    input            clk,
    input            rst,
    input      [1:0] baud,
    input      [7:0] s_axis_tdata,
    input            s_axis_tvalid,
    output reg       s_axis_tready,
    output reg [7:0] m_axis_tdata,
    output reg       m_axis_tvalid,
    input            m_axis_tready,
    input            rxd,
    input            loopback,
    output reg       txd,
    output           tx_busy,
    output           rx_busy,
    output reg       rx_frame_error
);
    wire [15:0] prescale = {14'd0, baud} + 16'd1;
    wire [18:0] bit_time = (prescale << 3) - 19'd1;
    wire [18:0] half_bit = (prescale << 2) - 19'd2;

    // transmitter: start bit, data bits LSB first, stop bit
    reg [18:0] tx_cnt;
    reg [3:0]  tx_bits;
    reg [8:0]  tx_shift;
    assign tx_busy = tx_bits != 4'd0 || tx_cnt != 19'd0;
    always @(posedge clk)
        if (rst) begin
            tx_cnt <= 19'd0;
            tx_bits <= 4'd0;
            tx_shift <= 9'd0;
            txd <= 1'b1;
            s_axis_tready <= 1'b0;
        end else if (tx_cnt != 19'd0) begin
            tx_cnt <= tx_cnt - 19'd1;
        end else if (tx_bits == 4'd0) begin
            s_axis_tready <= 1'b1;
            if (s_axis_tvalid && s_axis_tready) begin
                s_axis_tready <= 1'b0;
                tx_shift <= {1'b1, s_axis_tdata};
                tx_bits <= 4'd9;
                txd <= 1'b0;
                tx_cnt <= bit_time;
            end
        end else begin
            {tx_shift, txd} <= {1'b1, tx_shift};
            tx_bits <= tx_bits - 4'd1;
            tx_cnt <= bit_time;
        end

    // receiver
    reg [18:0] rx_cnt;
    reg [3:0]  rx_bits;  // 0 idle, 10 start bit, 9..2 data, 1 stop bit
    reg [7:0]  rx_shift;
    reg        rx_q;
    wire       rx_in = loopback ? txd : rxd;
    assign rx_busy = rx_bits != 4'd0;
    always @(posedge clk)
        if (rst) begin
            rx_cnt <= 19'd0;
            rx_bits <= 4'd0;
            rx_shift <= 8'd0;
            rx_q <= 1'b1;
            m_axis_tdata <= 8'd0;
            m_axis_tvalid <= 1'b0;
            rx_frame_error <= 1'b0;
        end else begin
            rx_q <= rx_in;
            rx_frame_error <= 1'b0;
            if (m_axis_tvalid && m_axis_tready) m_axis_tvalid <= 1'b0;
            if (rx_cnt != 19'd0) begin
                rx_cnt <= rx_cnt - 19'd1;
            end else if (rx_bits == 4'd0) begin
                if (!rx_q) begin
                    rx_bits <= 4'd10;
                    rx_cnt <= half_bit;
                end
            end else if (rx_bits == 4'd10) begin
                if (rx_q) begin
                    rx_bits <= 4'd0;  // a glitch, not a start bit
                end else begin
                    rx_bits <= 4'd9;
                    rx_cnt <= bit_time;
                end
            end else if (rx_bits != 4'd1) begin
                rx_shift <= {rx_q, rx_shift[7:1]};
                rx_bits <= rx_bits - 4'd1;
                rx_cnt <= bit_time;
            end else begin
                rx_bits <= 4'd0;
                if (rx_q) begin
                    m_axis_tdata <= rx_shift;
                    m_axis_tvalid <= 1'b1;
                end else begin
                    rx_frame_error <= 1'b1;
                end
            end
        end
endmodule
