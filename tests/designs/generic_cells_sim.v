// Behavioural models of the generic cells that generic_cells.v maps onto, so
// that the generic netlists can be simulated against their RTL.

module AND (input I0, input I1, output O);
    assign O = I0 & I1;
endmodule

module OR (input I0, input I1, output O);
    assign O = I0 | I1;
endmodule

module XOR (input I0, input I1, output O);
    assign O = I0 ^ I1;
endmodule

module KV_INV (input I, output O);
    assign O = ~I;
endmodule

module DS (input SEL, input IB, input IA, output O);
    assign O = SEL ? IB : IA;
endmodule

// set and reset asynchronous and active low, reset first; E enables the clock
module DRSE (input SB, input RB, input D, input CK, input E, output reg Q);
    always @(posedge CK or negedge SB or negedge RB)
        if (!RB)
            Q <= 1'b0;
        else if (!SB)
            Q <= 1'b1;
        else if (E)
            Q <= D;
endmodule

// open while G and E are high; set and reset active low, reset first
module DLTRSE (input D, input G, input RB, input SB, input E, output reg Q);
    always @*
        if (!RB)
            Q = 1'b0;
        else if (!SB)
            Q = 1'b1;
        else if (G && E)
            Q = D;
endmodule

module IBF (input I, output Y);
    assign Y = I;
endmodule

module OBF (input A, output O);
    assign O = A;
endmodule
