// Techmap from the gate-level netlist of Yosys's generic flow (after
// `abc -g AND,OR,XOR,MUX` and `dfflegalize` to $_DFFSRE_PNNP_ and
// $_DLATCHSR_PNN_) onto tarnu's generic cells as its default library mode
// reads them. IBF and OBF come from `iopadmap`, not from this map.

module \$_NOT_ (input A, output Y);
    KV_INV _TECHMAP_REPLACE_ (.I(A), .O(Y));
endmodule

module \$_AND_ (input A, input B, output Y);
    AND _TECHMAP_REPLACE_ (.I0(A), .I1(B), .O(Y));
endmodule

module \$_OR_ (input A, input B, output Y);
    OR _TECHMAP_REPLACE_ (.I0(A), .I1(B), .O(Y));
endmodule

module \$_XOR_ (input A, input B, output Y);
    XOR _TECHMAP_REPLACE_ (.I0(A), .I1(B), .O(Y));
endmodule

// Y = S ? B : A; DS passes IB while SEL is 1.
module \$_MUX_ (input A, input B, input S, output Y);
    DS _TECHMAP_REPLACE_ (.SEL(S), .IB(B), .IA(A), .O(Y));
endmodule

// Rising edge, set and reset active low, enable active high.
module \$_DFFSRE_PNNP_ (input C, input S, input R, input E, input D, output Q);
    DRSE _TECHMAP_REPLACE_ (.SB(S), .RB(R), .D(D), .CK(C), .E(E), .Q(Q));
endmodule

// Open while E is high, set and reset active low.
module \$_DLATCHSR_PNN_ (input E, input S, input R, input D, output Q);
    DLTRSE _TECHMAP_REPLACE_ (.D(D), .G(E), .RB(R), .SB(S), .E(1'b1), .Q(Q));
endmodule
