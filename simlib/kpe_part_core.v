// Evaluators shared by the part models of kpe_parts.v.

// The LUT tree of a combinational kind: W is the kind's LUT word, its carry
// mode in W[38:36]. The inputs arrive tied and inverted, so a multiplexer's
// data are its inputs as they are. HALF2 gives the output of the second
// half (the second-level table of inputs 1-4, or the upper carry bit).
module kpe_comb (IN, CINX, CINY1, PINX, PINY1, XLINES, HALF2, INV, OUT, CO);
    parameter [55:0] W = 56'h0;
    input [8:1] IN;
    input CINX, CINY1, PINX, PINY1, XLINES, HALF2, INV;
    output OUT, CO;

    localparam [2:0] F = W[38:36];
    localparam [3:0] T00 = W[3:0], T01 = W[7:4], T02 = W[11:8], T03 = W[15:12];
    localparam [3:0] T10 = W[19:16], T11 = W[23:20], T20 = W[27:24];

    function lut2;
        input [3:0] t;
        input a, b;
        lut2 = t[{b, a}];
    endfunction

    wire l00 = lut2(T00, IN[1], IN[2]), l01 = lut2(T01, IN[3], IN[4]);
    wire l02 = lut2(T02, IN[5], IN[6]), l03 = lut2(T03, IN[7], IN[8]);
    wire l10 = lut2(T10, l00, l01), l11 = lut2(T11, l02, l03);
    wire l20 = lut2(T20, l10, l11);
    wire ci = XLINES ? CINX : CINY1;
    wire pin = XLINES ? PINX : PINY1;

    // multiplexer: data on inputs 1-4 selected by the pairs of 5-8, or the reverse
    localparam MUX14 = W[7:0] == 8'h00;
    wire [3:0] md = MUX14 ? IN[4:1] : IN[8:5];
    wire [1:0] msel = MUX14 ? {l03, l02} : {l01, l00};
    wire mout = lut2(T20, md[msel], md[msel]);

    // one carry bit, told apart by the kind's tables
    localparam CMUX = T10 == 4'h0 && T11 == 4'hC;
    localparam COR = T10 == 4'h1 && T11 == 4'hA;
    localparam CMUXOR = T10 == 4'h6 && T11 == 4'h6 && (T20 == 4'hA || T20 == 4'h5);
    wire p1 = T20 == 4'h9 ? ~l20 : l20;
    reg co1, s1;
    always @* begin
        if (CMUX) begin
            co1 = l11 ? ci : l00;
            s1 = l20 ^ ci;
        end else if (COR) begin
            co1 = l10 ? ci | pin : 1'b1;
            s1 = T20 == 4'h2 ? ~co1 : co1;
        end else if (CMUXOR) begin
            co1 = l03 ? ~l00 : ci;
            s1 = ~(l20 ^ ci);
        end else begin
            co1 = p1 ? ci : l00 | l11;
            s1 = l20 ^ ci;
        end
    end

    // two carry bits: the lower on inputs 5-8, the upper on 1-4
    localparam UP_INV = T10 == 4'h9 || T10 == 4'h3;
    wire p_hi = UP_INV ? ~l10 : l10;
    wire cm = l11 ? ci : l02;
    wire s_lo = l11 ^ ci ^ (T20 == 4'h3), s_hi = p_hi ^ cm ^ UP_INV;
    wire co2 = p_hi ? cm : l00;

    reg comb1, comb2, co;
    always @* begin
        comb1 = l20;
        comb2 = l10;
        co = 1'bx;
        case (F)
            3'd1, 3'd6: {comb1, comb2, co} = {s1, co1, co1};
            3'd2: {comb1, comb2, co} = {s_lo, s_hi, co2};
            3'd3: {comb1, comb2} = 2'bxx;
            3'd4: comb1 = mout;
            3'd5: {comb1, comb2, co} = {l20 ^ ci, ci, ci};
            default: ;
        endcase
    end
    assign OUT = (HALF2 ? comb2 : comb1) ^ INV;
    assign CO = co;
endmodule

// A storage part: V is its 9-bit vector. Registers take their data at the
// rising clock edge while enabled, SR resets them (active low); a latch is
// open while clock and enable are 1.
module kpe_store (CLK, EN, SR, CINY2, PINY2, CP_O, D_IN, OUT);
    parameter REG = 1;
    parameter LATCH = 0;
    parameter [8:0] V = 9'h0;
    input CLK, EN, SR, CINY2, PINY2, CP_O, D_IN;
    output OUT;

    wire clk_l = V[4] ? CINY2 : CLK;
    wire en_l = V[5] ? PINY2 : EN;
    // no initial value (x) starts at 0, as a full cell without INIT does
    localparam INIT = V[8] === 1'b1;
    reg f, t;
    initial begin
        f = INIT;
        t = INIT;
    end
    always @(posedge clk_l)
        if (SR === 1'b1 && en_l) f <= D_IN;
    always @(SR)
        if (!SR) f = 1'b0;
    always @* begin
        if (!SR) t = 1'b0;
        else if (clk_l && en_l) t = D_IN;
    end
    wire q = LATCH ? t : f;
    assign OUT = V[1:0] == 2'b11 ? D_IN : V[1:0] == 2'b10 ? CP_O : V[1:0] == 2'b01 ? 1'bx : REG ? q : D_IN;
endmodule

// The carry and propagate lines: V is bits 36-54 of the cell's LUT word.
module kpe_cplines (V, CINX, CINY1, PINX, PINY1, OUT1, OUT2, COMP_OUT, COUTX, COUTY1, COUTY2, POUTX, POUTY1,
                    POUTY2, RAM_O1, RAM_O2);
    input [18:0] V;
    input CINX, CINY1, PINX, PINY1, OUT1, OUT2, COMP_OUT;
    output COUTX, COUTY1, COUTY2, POUTX, POUTY1, POUTY2, RAM_O1, RAM_O2;

    wire ci = V[5] ? CINX : CINY1;
    wire pin = V[5] ? PINX : PINY1;
    // a one-bit carry element shows its carry on OUT2; a route-through passes it
    wire co = V[2:0] == 3'd5 ? ci : V[2:0] == 3'd1 || V[2:0] == 3'd6 ? OUT2 : 1'bx;
    // bit 39: the output stage's value joins the propagate line (bit 40: AND, else OR)
    wire pv = V[3] ? (V[4] ? pin & COMP_OUT : pin | COMP_OUT) : COMP_OUT;
    assign COUTX = V[12] ? (V[6] ? OUT2 : OUT1) : co;
    assign COUTY1 = V[13] ? (V[7] ? OUT1 : OUT2) : co;
    assign COUTY2 = co;
    assign POUTX = V[15] ? OUT2 : pv;
    assign POUTY1 = V[16] ? OUT2 : pv;
    assign POUTY2 = pv;
    assign RAM_O1 = OUT1;
    assign RAM_O2 = OUT2;
endmodule
