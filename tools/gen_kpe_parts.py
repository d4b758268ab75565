#!/usr/bin/env python3
"""Writes simlib/kpe_parts.v, the models of the logic-cell parts of the
fast-simulation netlist, from the kind tables in src/netlist/_lib_fpga.cpp.

    tools/gen_kpe_parts.py [repo root]

Combinational parts evaluate their kind's LUT tree (the tables of the kind's
row) on inputs the netlist has already tied and inverted; storage parts,
output stages and the carry part decode their short vectors as the full
cell model reads the same configuration bits.
"""
import os
import re
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")


def table(src, name):
    body = re.search(name + r"\s*=\s*\{\{(.*?)\}\};", src, re.S).group(1)
    rows = []
    for m in re.finditer(r'c_empty|\{"([^"]*)",\s*"[^"]*",\s*\d+,\s*\w+,\s*(0x[0-9A-Fa-f]+|\d+)|seq\("([^"]*)"', body):
        if m.group(0) == "c_empty":
            rows.append(("", 0))
        elif m.group(3) is not None:
            rows.append((m.group(3), 0))
        else:
            rows.append((m.group(1), int(m.group(2), 0)))
    return rows


SRC = open(os.path.join(ROOT, "src/netlist/_lib_fpga.cpp")).read()
# route bits of the multiplier array's edge cells (row position 3)
MULTF_ROUTE = sum(1 << b for b in (32, 33, 34, 36, 37, 38, 42, 45, 47, 48, 49, 52))
C_KINDS = table(SRC, "n_KPE_c_arr")
S_KINDS = table(SRC, "n_KPE_s_arr")
CO_KINDS = table(SRC, "n_KPE_co_arr")
assert len(C_KINDS) == 39 and len(S_KINDS) == 33 and len(CO_KINDS) == 8, (len(C_KINDS), len(S_KINDS), len(CO_KINDS))

COMB_IN = ["IN1", "IN2", "IN3", "IN4", "IN5", "IN6", "IN7", "IN8", "CINX", "CINY1", "PINX", "PINY1"]
COMB_OUT = ["OUT", "COUTX", "COUTY1"]
FULL_IN = ["IN1", "IN2", "IN3", "IN4", "IN5", "IN6", "IN7", "IN8", "CLK", "EN", "SR", "CINX", "CINY1", "CINY2",
           "PINX", "PINY1", "PINY2", "RAM_I1", "RAM_I2"]
FULL_OUT = ["OUT1", "OUT2", "COUTX", "COUTY1", "COUTY2", "POUTX", "POUTY1", "POUTY2", "RAM_O1", "RAM_O2"]
SEQ_IN = ["CLK", "EN", "SR", "CINY2", "PINY2", "RAM_I", "CP_O", "D_IN"]
SEQ_OUT = ["OUT"]
CP_IN = ["CINX", "CINY1", "CINY2", "PINX", "PINY1", "PINY2", "OUT1", "OUT2", "COMP_OUT"]
CP_OUT = ["COUTX", "COUTY1", "COUTY2", "POUTX", "POUTY1", "POUTY2", "RAM_O1", "RAM_O2"]
COMP_IN = ["COMB1", "COMB2"]
COMP_OUT = ["COMP_OUT"]

out = []


def emit(s=""):
    out.append(s)


def head(name, ins, outs, width, comment):
    emit("// " + comment)
    emit("module C_%s (%s);" % (name, ", ".join(ins + outs)))
    emit("    parameter [%d:0] KPE_CFG = %d'h0;" % (width - 1, width))
    emit("    input %s;" % ", ".join(ins))
    emit("    output %s;" % ", ".join(outs))


def specify(ins, outs):
    # every input to every output: the arcs a part can have
    emit("    specify")
    emit("        (%s *> %s) = 0;" % (", ".join(ins), ", ".join(outs)))
    emit("    endspecify")
    emit("endmodule")
    emit()


def comb(name, conf):
    multiplier = name in ("MULT", "MULTFa", "MULTFb")
    lut_to_tree = name in ("L2T4", "L2T5")
    ins = FULL_IN if multiplier else COMB_IN
    outs = FULL_OUT if multiplier else COMB_OUT
    if lut_to_tree:
        head(name, ins, outs, 9, "combinational kind %s, LUT word from LUT (the element's own tables)" % name)
        emit("    parameter [27:0] LUT = 28'h0;")
        word = "{28'b0, LUT}"
    else:
        head(name, ins, outs, 9, "combinational kind %s, LUT word %X" % (name, conf))
        word = "56'h%X" % conf
    if multiplier:
        # the array element's word: the kind's row with the route bits the
        # array gives the kind ([52] from the vector: the row's last cell)
        route = {"MULT": 0, "MULTFa": MULTF_ROUTE, "MULTFb": MULTF_ROUTE}[name]
        mode = 0 if name == "MULT" else 0x30000000
        emit("    kpe_mult #(.W(56'h%X), .V(KPE_CFG)) m (" % (conf | route | mode))
        emit("        .IN({IN8, IN7, IN6, IN5, IN4, IN3, IN2, IN1}), .CINX(CINX), .CINY1(CINY1), .CINY2(CINY2), .PINX(PINX),")
        emit("        .PINY1(PINY1), .PINY2(PINY2), .OUT1(OUT1), .OUT2(OUT2), .COUTX(COUTX), .COUTY1(COUTY1), .COUTY2(COUTY2),")
        emit("        .POUTX(POUTX), .POUTY1(POUTY1), .POUTY2(POUTY2));")
        emit("    assign RAM_O1 = OUT1;")
        emit("    assign RAM_O2 = OUT2;")
        specify(ins, outs)
        return
    emit("    kpe_comb #(.W(%s), .V(KPE_CFG)) f (.IN({IN8, IN7, IN6, IN5, IN4, IN3, IN2, IN1}), .CINX(CINX)," % word)
    emit("        .CINY1(CINY1), .PINX(PINX), .PINY1(PINY1), .HALF2(KPE_CFG[7]), .INV(KPE_CFG[8]),")
    emit("        .OUT(OUT), .CO(COUTX));")
    emit("    assign COUTY1 = COUTX;")
    specify(ins, outs)


def storage(index, name):
    if name == "Bridge":
        ins = SEQ_IN + COMB_IN
    else:
        ins = SEQ_IN
    head(name, ins, SEQ_OUT, 9, "storage kind %s" % name)
    # a constant-carry start holds its constant in the register: reset by SR, set by EN
    reg = "1" if name in ("D", "T", "L", "DRS", "LRS", "DST", "C_0_1") else "0"
    latch = "1" if name in ("L", "LRS") else "0"
    set_pin = "1" if name in ("DRS", "LRS", "C_0_1") else "2" if name == "DST" else "0"
    if name in ("RAM_I1", "RAM_I2"):
        emit("    assign OUT = RAM_I;")
    elif name == "Bridge":
        # the bridged input is the only one the netlist connects
        emit("    assign OUT = IN1 | IN2 | IN3 | IN4 | IN5 | IN6 | IN7 | IN8;")
    else:
        emit("    kpe_store #(.REG(%s), .LATCH(%s), .SET(%s), .V(KPE_CFG)) s (.CLK(CLK), .EN(EN), .SR(SR), .CINY2(CINY2)," % (reg, latch, set_pin))
        emit("        .PINY2(PINY2), .CP_O(CP_O), .D_IN(D_IN), .OUT(OUT));")
    specify(ins, SEQ_OUT)


def stage(name, conf):
    head(name, COMP_IN, COMP_OUT, 1, "output stage %s, mode %X" % (name, (conf >> 28) & 0xF))
    mode = (conf >> 28) & 0xF
    expr = {0xF: "1'b0", 0x0: "1'b1", 0x5: "COMB1", 0xA: "COMB1", 0x3: "COMB2", 0xE: "COMB2"}.get(mode, "1'bx")
    emit("    assign COMP_OUT = %s;" % expr)
    specify(COMP_IN, COMP_OUT)


emit("`timescale 1ps/1ps  // the unit of tarnu's SDF files: annotated delays hold whatever the testbench's unit")
emit("// Models of the logic-cell parts of the fast-simulation netlist.")
emit("// Generated by tools/gen_kpe_parts.py from the kind tables; do not edit.")
emit("//")
emit("// Combinational parts (9-bit vector): [6] carry and propagate in on the X")
emit("// lines, [7] the part is half 2 (its output is the second-level table of")
emit("// inputs 1-4), [8] the output inverted. The inputs come tied and inverted;")
emit("// the tables are the kind's own. A kind without carry mode of its own")
emit("// takes a multiplier row's modes: [4] the recoding cell (inputs 4 and 6")
emit("// from CINX and PINY1 by [1] and [2]), [5] an edge cell; half 2's input 2")
emit("// comes from PINY1 by [0]. A register on an array's product: half 1's")
emit("// output ANDed with PINX by [3], half 2's with CINX by [1].")
emit("// Multiplier kinds: the array element of the kind, [4] the row's last cell.")
emit("// Storage parts (9-bit vector): [1:0] 11 pass D_IN, 10 pass CP_O, 01 bridge,")
emit("// 00 the register of the kind; [4] clock on CINY2, [5] enable on PINY2;")
emit("// the kind says which of EN and SR sets the register (DRS, LRS, C_0_1: EN;")
emit("// DST: SR);")
emit("// [8] the initial value (x when the cell has none, which starts at 0).")
emit("// The LUT-to-tree kinds L2T4 and L2T5 take their seven tables (bits 0-27")
emit("// of the LUT word) from their parameter LUT.")
emit("// Carry part (19-bit vector, bits 36-54 of the LUT word).")
emit("// The shared evaluators are in kpe_part_core.v.")
emit()
for i, (name, conf) in enumerate(C_KINDS):
    if name:
        comb(name, conf)
for i, (name, conf) in enumerate(S_KINDS):
    if name:
        storage(i, name)
for i, (name, conf) in enumerate(CO_KINDS):
    if name:
        stage(name, conf)
head("CPlines", CP_IN, CP_OUT, 19, "carry and propagate lines")
emit("    kpe_cplines l (.V(KPE_CFG), .CINX(CINX), .CINY1(CINY1), .CINY2(CINY2), .PINX(PINX), .PINY1(PINY1), .OUT1(OUT1),")
emit("        .OUT2(OUT2),")
emit("        .COMP_OUT(COMP_OUT), .COUTX(COUTX), .COUTY1(COUTY1), .COUTY2(COUTY2), .POUTX(POUTX), .POUTY1(POUTY1),")
emit("        .POUTY2(POUTY2), .RAM_O1(RAM_O1), .RAM_O2(RAM_O2));")
specify(CP_IN, CP_OUT)

with open(os.path.join(ROOT, "simlib/kpe_parts.v"), "w") as f:
    f.write("\n".join(out).rstrip("\n") + "\n")
