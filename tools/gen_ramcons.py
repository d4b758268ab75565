#!/usr/bin/env python3
"""Writes src/chip/fpga_generic_ramcons.cpp: the connection table of the
block RAM / FIFO pins. Run from the repository root."""

RAM = ("CLKA[3:0] CLKB[3:0] ENA[3:0] ENB[3:0] GLWEA[3:0] GLWEB[3:0] ADDRA0[15:0] ADDRA1[15:0] ADDRA0X[15:0] "
       "ADDRA1X[15:0] ADDRB0[15:0] ADDRB0X[15:0] ADDRB1[15:0] ADDRB1X[15:0] C_ADDRA[7:0] C_ADDRB[7:0] DIA[39:0] "
       "DIB[39:0] WEA[39:0] WEB[39:0] CLOCK1 CLOCK2 CLOCK3 CLOCK4 FORW_CAS_WRAI FORW_CAS_WRBI FORW_CAS_BMAI "
       "FORW_CAS_BMBI FORW_CAS_RDAI FORW_CAS_RDBI FORW_LADDRAI[15:0] FORW_UADDRAI[15:0] FORW_LADDRBI[15:0] "
       "FORW_UADDRBI[15:0] FORW_LA0CLKI FORW_LA0ENI FORW_LA0WEI FORW_UA0CLKI FORW_UA0ENI FORW_UA0WEI FORW_LA1CLKI "
       "FORW_LA1ENI FORW_LA1WEI FORW_UA1CLKI FORW_UA1ENI FORW_UA1WEI FORW_LB0CLKI FORW_LB0ENI FORW_LB0WEI "
       "FORW_UB0CLKI FORW_UB0ENI FORW_UB0WEI FORW_LB1CLKI FORW_LB1ENI FORW_LB1WEI FORW_UB1CLKI FORW_UB1ENI "
       "FORW_UB1WEI ram_cfg DOA[39:0] DOAX[39:0] DOB[39:0] DOBX[39:0] ECC1B_ERRA[3:0] ECC1B_ERRB[3:0] "
       "ECC2B_ERRA[3:0] ECC2B_ERRB[3:0] FORW_CAS_WRAO FORW_CAS_WRBO FORW_CAS_BMAO FORW_CAS_BMBO FORW_CAS_RDAO "
       "FORW_CAS_RDBO FORW_UADDRAO[15:0] FORW_LADDRAO[15:0] FORW_UADDRBO[15:0] FORW_LADDRBO[15:0] FORW_UA0CLKO "
       "FORW_UA0ENO FORW_UA0WEO FORW_LA0CLKO FORW_LA0ENO FORW_LA0WEO FORW_UA1CLKO FORW_UA1ENO FORW_UA1WEO "
       "FORW_LA1CLKO FORW_LA1ENO FORW_LA1WEO FORW_UB0CLKO FORW_UB0ENO FORW_UB0WEO FORW_LB0CLKO FORW_LB0ENO "
       "FORW_LB0WEO FORW_UB1CLKO FORW_UB1ENO FORW_UB1WEO FORW_LB1CLKO FORW_LB1ENO FORW_LB1WEO CLOCKA[4:1] CLOCKB[4:1]")
FIFO = ("CLKA[3:0] CLKB[3:0] ENA[3:0] ENB[3:0] GLWEB[3:0] DIA[39:0] DIB[39:0] WEA[39:0] WEB[39:0] F_RSTN CLOCK1 "
        "CLOCK2 CLOCK3 CLOCK4 FORW_CAS_WRAI FORW_CAS_WRBI FORW_CAS_BMAI FORW_CAS_BMBI FORW_CAS_RDAI FORW_CAS_RDBI "
        "FORW_LADDRAI[15:0] FORW_UADDRAI[15:0] FORW_LADDRBI[15:0] FORW_UADDRBI[15:0] FORW_LA0CLKI FORW_LA0ENI "
        "FORW_LA0WEI FORW_UA0CLKI FORW_UA0ENI FORW_UA0WEI FORW_LA1CLKI FORW_LA1ENI FORW_LA1WEI FORW_UA1CLKI "
        "FORW_UA1ENI FORW_UA1WEI FORW_LB0CLKI FORW_LB0ENI FORW_LB0WEI FORW_UB0CLKI FORW_UB0ENI FORW_UB0WEI "
        "FORW_LB1CLKI FORW_LB1ENI FORW_LB1WEI FORW_UB1CLKI FORW_UB1ENI FORW_UB1WEI ram_cfg DOA[39:0] DOAX[39:0] "
        "DOB[39:0] DOBX[39:0] ECC1B_ERRA[3:0] ECC1B_ERRB[3:0] ECC2B_ERRA[3:0] ECC2B_ERRB[3:0] FORW_CAS_WRAO "
        "FORW_CAS_WRBO FORW_CAS_BMAO FORW_CAS_BMBO FORW_CAS_RDAO FORW_CAS_RDBO FORW_UADDRAO[15:0] "
        "FORW_LADDRAO[15:0] FORW_UADDRBO[15:0] FORW_LADDRBO[15:0] FORW_UA0CLKO FORW_UA0ENO FORW_UA0WEO "
        "FORW_LA0CLKO FORW_LA0ENO FORW_LA0WEO FORW_UA1CLKO FORW_UA1ENO FORW_UA1WEO FORW_LA1CLKO FORW_LA1ENO "
        "FORW_LA1WEO FORW_UB0CLKO FORW_UB0ENO FORW_UB0WEO FORW_LB0CLKO FORW_LB0ENO FORW_LB0WEO FORW_UB1CLKO "
        "FORW_UB1ENO FORW_UB1WEO FORW_LB1CLKO FORW_LB1ENO FORW_LB1WEO CLOCKA[4:1] CLOCKB[4:1] F_AL_FULL[1:0] "
        "F_AL_EMPTY[1:0] F_FULL[1:0] F_EMPTY[1:0] FWR_ERR[1:0] FRD_ERR[1:0] FWR_ADDR[15:0] FRD_ADDR[15:0] "
        "FWR_ADDRX[15:0] FRD_ADDRX[15:0]")


def expand(text):
    """(inputs, outputs) as lists of (pin name, group name); ram_cfg, the
    configuration word, ends the inputs and has no row."""
    ins, outs, cur = [], [], None
    cur = ins
    for g in text.split():
        if g == "ram_cfg":
            cur = outs
            continue
        if "[" in g:
            head, rng = g[:-1].split("[")
            a, b = (int(v) for v in rng.split(":"))
            step = -1 if a > b else 1
            for k in range(a, b + step, step):
                cur.append((f"{head}[{k}]", head))
        else:
            cur.append((g, g))
    return ins, outs


ram_in, ram_out = expand(RAM)
fifo_in, fifo_out = expand(FIFO)
assert len(ram_in) == 426 and len(ram_out) == 278 and len(fifo_in) == 279 and len(fifo_out) == 354


def union(a, b):
    seen, res = set(), []
    for n, g in a + b:
        if n not in seen:
            seen.add(n)
            res.append((n, g))
    return res


ins = union(ram_in, fifo_in)
outs = union(fifo_out, ram_out)
assert len(ins) == 427 and len(outs) == 354
rpin_i = {n: i + 1 for i, (n, _) in enumerate(ram_in)}
fpin_i = {n: i + 1 for i, (n, _) in enumerate(fifo_in)}
rpin_o = {n: i + 1 for i, (n, _) in enumerate(ram_out)}
fpin_o = {n: i + 1 for i, (n, _) in enumerate(fifo_out)}

groups = []
for n, g in ins + outs:
    if g not in groups:
        groups.append(g)
# bus numbers: C_ADDRA is bus 8 and DOA bus 20, the others follow in order
bus = {"C_ADDRA": 8, "DOA": 20}
nxt = 1
for g in groups:
    if g in bus:
        continue
    while nxt in bus.values():
        nxt += 1
    bus[g] = nxt
    nxt += 1


def cascade(n):
    return n.startswith("FORW_")


def clock(n):
    return n.startswith("CLOCK")


# row order: inputs, C_ADDRA[0] first and GLWEA[3] at row 100; outputs from
# row 400 with DOA[35] first; the rest of the inputs; CLOCK1..4 last.
clk_rows = [n for n, _ in ins if n in ("CLOCK1", "CLOCK2", "CLOCK3", "CLOCK4")]
in_names = [n for n, _ in ins if n not in clk_rows]
in_names.sort(key=lambda n: (0 if n.startswith("C_ADDRA") else 1))
in_names.remove("C_ADDRA[0]")
in_names.insert(0, "C_ADDRA[0]")
in_names.remove("GLWEA[3]")
in_names.insert(99, "GLWEA[3]")
out_names = [n for n, _ in outs]
out_names.remove("DOA[35]")
out_names.insert(0, "DOA[35]")
order = [(n, 0) for n in in_names[:399]] + [(n, 1) for n in out_names] + [(n, 0) for n in in_names[399:]] + \
        [(n, 0) for n in clk_rows]
assert len(order) == 781

# interface sites: x -6..5, y 0..15, half 1/2, each once per direction
fixed = {("C_ADDRA[0]", 0): (-3, 2, 1), ("GLWEA[3]", 0): (-3, 8, 2), ("DOA[35]", 1): (-1, 15, 2)}
slots_in = [(x, y, h) for h in (1, 2) for y in range(16) for x in range(-6, 6)]
slots_out = [(x, y, h) for h in (2, 1) for y in range(15, -1, -1) for x in range(5, -7, -1)]
for k, v in fixed.items():
    (slots_in if k[1] == 0 else slots_out).remove(v)
group_of = dict(ins + outs)
rows = []
for n, d in order:
    g = group_of[n]
    if cascade(n):
        pos, io = (-9, -1), 0
    elif clock(n):
        pos, io = (-1, -1), 0
    elif (n, d) in fixed:
        x, y, io = fixed[(n, d)]
        pos = (x, y)
    else:
        x, y, io = (slots_in if d == 0 else slots_out).pop(0)
        pos = (x, y)
    rp = (rpin_i if d == 0 else rpin_o).get(n, 0)
    fp = (fpin_i if d == 0 else fpin_o).get(n, 0)
    s = "ram_" + n.lower().replace("[", "_").replace("]", "")
    rows.append((pos, d, io, bus[g], rp, fp, n, s))

assert rows[0][6] == "C_ADDRA[0]" and rows[0][4] == 160 and rows[0][3] == 8
assert rows[99][6] == "GLWEA[3]" and rows[99][4] == 17
assert rows[399][6] == "DOA[35]" and rows[399][4] == 5 and rows[399][5] == 5 and rows[399][3] == 20
assert [r[4] for r in rows[777:]] == [329, 330, 331, 332] and [r[5] for r in rows[777:]] == [182, 183, 184, 185]

out = []
out.append("// The block RAM / FIFO connection table (written by tools/gen_ramcons.py).")
out.append('#include "chip/fpga_generic_ramcons.h"')
out.append("")
out.append("namespace Fpga_generic {")
out.append("")
out.append("const TRAM_cons_arr RAM_cons_arr = {")
out.append("    {{0, 0}, 0, 781, 0, 0, 0, 0, \"\", \"\"},")
for (x, y), d, io, b, rp, fp, n, s in rows:
    out.append(f"    {{{{{x}, {y}}}, {d}, {io}, {b}, {rp}, {fp}, 0, \"{n}\", \"{s}\"}},")
out.append("};")
out.append("")
out.append("}  // namespace Fpga_generic")
open("src/chip/fpga_generic_ramcons.cpp", "w").write("\n".join(out) + "\n")
