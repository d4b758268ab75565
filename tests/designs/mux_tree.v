// Multiplexer tree: a 16:1 bit select and an 8:1 selection of 4-bit words.
module mux_tree (
    input  [15:0] bits,
    input   [3:0] bsel,
    input  [31:0] words,
    input   [2:0] wsel,
    output        bit_out,
    output  [3:0] word_out
);
    assign bit_out = bits[bsel];

    reg [3:0] w;
    always @* begin
        case (wsel)
            3'd0: w = words[3:0];
            3'd1: w = words[7:4];
            3'd2: w = words[11:8];
            3'd3: w = words[15:12];
            3'd4: w = words[19:16];
            3'd5: w = words[23:20];
            3'd6: w = words[27:24];
            default: w = words[31:28];
        endcase
    end
    assign word_out = w;
endmodule
