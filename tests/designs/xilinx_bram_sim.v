// Behavioural models of the Xilinx block RAMs RAMB18E1 and RAMB36E1 for the
// tests: Yosys's own models of these two cells carry timing only. They cover
// what synth_xilinx uses: TDP ports of width 1 to 36, SDP of the double width,
// READ_FIRST / WRITE_FIRST / NO_CHANGE, byte write enables, INIT_xx / INITP_xx
// contents, INIT_x and SRVAL_x, the optional output register and the
// IS_*_INVERTED pins. Cascading and ECC are not modelled (outputs 0).
// Layout: an array of data bits and one of parity bits; a word of width 9k
// holds k bytes of 8 data bits and 1 parity bit each, INIT_x/SRVAL_x values
// are {parity, data} of the port width.

// Block RAM of 2^AB data bits and 2^AB / 8 parity bits behind the two ports
// of RAMB18E1 / RAMB36E1; the primitives below only set its sizes.
module tarnu_bram_core #(
    parameter AB = 15,                   // bit-address width of the array
    parameter DW = 32,                   // data bits of one port's DI / DO
    parameter PW = 4,                    // parity bits of one port's DIP / DOP
    parameter AW = 16,                   // address bits of a port
    parameter WAW = 4,                   // bits of WEA
    parameter WBW = 8,                   // bits of WEBWE
    parameter SRW = 36,                  // width of INIT_x / SRVAL_x
    parameter [(1 << AB) - 1:0] DATA_INIT = 0,
    parameter [(1 << AB) / 8 - 1:0] PAR_INIT = 0,
    parameter integer DOA_REG = 0,
    parameter integer DOB_REG = 0,
    parameter INIT_A = 0,
    parameter INIT_B = 0,
    parameter RAM_MODE = "TDP",
    parameter integer READ_WIDTH_A = 0,
    parameter integer READ_WIDTH_B = 0,
    parameter RSTREG_PRIORITY_A = "RSTREG",
    parameter RSTREG_PRIORITY_B = "RSTREG",
    parameter SRVAL_A = 0,
    parameter SRVAL_B = 0,
    parameter WRITE_MODE_A = "WRITE_FIRST",
    parameter WRITE_MODE_B = "WRITE_FIRST",
    parameter integer WRITE_WIDTH_A = 0,
    parameter integer WRITE_WIDTH_B = 0,
    parameter IS_CLKARDCLK_INVERTED = 1'b0,
    parameter IS_CLKBWRCLK_INVERTED = 1'b0,
    parameter IS_ENARDEN_INVERTED = 1'b0,
    parameter IS_ENBWREN_INVERTED = 1'b0,
    parameter IS_RSTRAMARSTRAM_INVERTED = 1'b0,
    parameter IS_RSTRAMB_INVERTED = 1'b0,
    parameter IS_RSTREGARSTREG_INVERTED = 1'b0,
    parameter IS_RSTREGB_INVERTED = 1'b0
) (
    input ENARDEN,
    input CLKARDCLK,
    input RSTRAMARSTRAM,
    input RSTREGARSTREG,
    input REGCEAREGCE,
    input ENBWREN,
    input CLKBWRCLK,
    input RSTRAMB,
    input RSTREGB,
    input REGCEB,
    input [AW - 1:0] ADDRARDADDR,
    input [AW - 1:0] ADDRBWRADDR,
    input [DW - 1:0] DIADI,
    input [DW - 1:0] DIBDI,
    input [PW - 1:0] DIPADIP,
    input [PW - 1:0] DIPBDIP,
    input [WAW - 1:0] WEA,
    input [WBW - 1:0] WEBWE,
    output [DW - 1:0] DOADO,
    output [DW - 1:0] DOBDO,
    output [PW - 1:0] DOPADOP,
    output [PW - 1:0] DOPBDOP
);
    localparam SDP = RAM_MODE == "SDP";

    reg [(1 << AB) - 1:0] data;
    reg [(1 << AB) / 8 - 1:0] par;
    initial begin
        data = DATA_INIT;
        par = PAR_INIT;
    end

    function integer lg(input integer w);
        lg = w == 1 ? 0 : w == 2 ? 1 : w == 4 ? 2 : w == 9 ? 3 : w == 18 ? 4 : w == 36 ? 5 : 6;
    endfunction

    // write enables that matter at width w
    function [7:0] we_mask(input integer w);
        we_mask = w < 9 ? 8'd1 : (8'd1 << (w / 9)) - 8'd1;
    endfunction

    // word of width w at addr as {parity[7:0], data[63:0]}; unused bits x
    function [71:0] rd(input integer w, input [15:0] addr);
        integer i, k, idx;
        begin
            rd = {72{1'bx}};
            idx = addr[AB-1:0] >> lg(w);
            if (w < 9) begin
                for (i = 0; i < w; i = i + 1) rd[i] = data[idx * w + i];
            end else begin
                k = w / 9;
                for (i = 0; i < 8 * k; i = i + 1) rd[i] = data[idx * 8 * k + i];
                for (i = 0; i < k; i = i + 1) rd[64 + i] = par[idx * k + i];
            end
        end
    endfunction

    task wr(input integer w, input [15:0] addr, input [63:0] d, input [7:0] p, input [7:0] we);
        integer i, k, idx;
        begin
            idx = addr[AB-1:0] >> lg(w);
            if (w < 9) begin
                if (we[0]) for (i = 0; i < w; i = i + 1) data[idx * w + i] <= d[i];
            end else begin
                k = w / 9;
                for (i = 0; i < 8 * k; i = i + 1) if (we[i / 8]) data[idx * 8 * k + i] <= d[i];
                for (i = 0; i < k; i = i + 1) if (we[i]) par[idx * k + i] <= p[i];
            end
        end
    endtask

    // the word old after a write of d / p under we, as WRITE_FIRST shows it
    function [71:0] merged(input integer w, input [71:0] old, input [63:0] d, input [7:0] p, input [7:0] we);
        integer i;
        begin
            merged = old;
            if (w < 9) begin
                if (we[0]) for (i = 0; i < w; i = i + 1) merged[i] = d[i];
            end else begin
                for (i = 0; i < 8 * (w / 9); i = i + 1) if (we[i / 8]) merged[i] = d[i];
                for (i = 0; i < w / 9; i = i + 1) if (we[i]) merged[64 + i] = p[i];
            end
        end
    endfunction

    // INIT_x / SRVAL_x for width w; v = {value of port B, value of port A},
    // both halves used by the double-width SDP port
    function [71:0] preset(input integer w, input [2 * SRW - 1:0] v);
        integer i, k;
        begin
            preset = {72{1'bx}};
            if (w < 9) begin
                for (i = 0; i < w; i = i + 1) preset[i] = v[i];
            end else if (w > SRW) begin
                k = SRW / 9;
                for (i = 0; i < 8 * k; i = i + 1) begin
                    preset[i] = v[i];
                    preset[8 * k + i] = v[SRW + i];
                end
                for (i = 0; i < k; i = i + 1) begin
                    preset[64 + i] = v[8 * k + i];
                    preset[64 + k + i] = v[SRW + 8 * k + i];
                end
            end else begin
                k = w / 9;
                for (i = 0; i < 8 * k; i = i + 1) preset[i] = v[i];
                for (i = 0; i < k; i = i + 1) preset[64 + i] = v[8 * k + i];
            end
        end
    endfunction

    function legal_width(input integer w);
        legal_width = w == 0 || w == 1 || w == 2 || w == 4 || w == 9 || w == 18 || w == 36 || (SDP && w == 2 * SRW);
    endfunction

    initial begin
        if (!legal_width(READ_WIDTH_A) || !legal_width(READ_WIDTH_B) || !legal_width(WRITE_WIDTH_A) ||
            !legal_width(WRITE_WIDTH_B) || (!SDP && (READ_WIDTH_A > SRW || READ_WIDTH_B > SRW || WRITE_WIDTH_A > SRW ||
            WRITE_WIDTH_B > SRW))) begin
            $display("ERROR: %m: configuration not modelled");
            $finish;
        end
    end

    wire [2 * SRW - 1:0] srval_ab = {SRVAL_B[SRW - 1:0], SRVAL_A[SRW - 1:0]};
    wire [2 * SRW - 1:0] srval_ba = {SRVAL_A[SRW - 1:0], SRVAL_B[SRW - 1:0]};

    // port A: read and write in TDP, the read port in SDP
    wire clk_a = CLKARDCLK ^ IS_CLKARDCLK_INVERTED;
    wire en_a = ENARDEN ^ IS_ENARDEN_INVERTED;
    wire rstram_a = RSTRAMARSTRAM ^ IS_RSTRAMARSTRAM_INVERTED;
    wire rstreg_a = RSTREGARSTREG ^ IS_RSTREGARSTREG_INVERTED;
    wire [7:0] we_a = SDP ? 8'd0 : WEA;
    wire wr_a = !SDP && WRITE_WIDTH_A != 0 && (we_a & we_mask(WRITE_WIDTH_A)) != 8'd0;
    reg [71:0] lat_a, q_a, old_a;

    // port B: read and write in TDP, the write port in SDP
    wire clk_b = CLKBWRCLK ^ IS_CLKBWRCLK_INVERTED;
    wire en_b = ENBWREN ^ IS_ENBWREN_INVERTED;
    wire rstram_b = RSTRAMB ^ IS_RSTRAMB_INVERTED;
    wire rstreg_b = RSTREGB ^ IS_RSTREGB_INVERTED;
    wire [7:0] we_b = WEBWE;
    wire [63:0] di_b = SDP ? {DIBDI, DIADI} : DIBDI;
    wire [7:0] dip_b = SDP ? {DIPBDIP, DIPADIP} : DIPBDIP;
    wire wr_b = WRITE_WIDTH_B != 0 && (we_b & we_mask(WRITE_WIDTH_B)) != 8'd0;
    reg [71:0] lat_b, q_b, old_b;

    initial begin
        lat_a = preset(READ_WIDTH_A, {INIT_B[SRW - 1:0], INIT_A[SRW - 1:0]});
        lat_b = preset(READ_WIDTH_B, {INIT_A[SRW - 1:0], INIT_B[SRW - 1:0]});
        q_a = lat_a;
        q_b = lat_b;
    end

    always @(posedge clk_a) begin
        if (en_a) begin
            old_a = rd(READ_WIDTH_A, ADDRARDADDR);
            if (wr_a)
                wr(WRITE_WIDTH_A, ADDRARDADDR, DIADI, DIPADIP, we_a);
            if (READ_WIDTH_A != 0) begin
                if (rstram_a)
                    lat_a <= preset(READ_WIDTH_A, srval_ab);
                else if (wr_a && WRITE_MODE_A == "NO_CHANGE")
                    lat_a <= lat_a;
                else if (wr_a && WRITE_MODE_A == "WRITE_FIRST" && READ_WIDTH_A == WRITE_WIDTH_A)
                    lat_a <= merged(READ_WIDTH_A, old_a, DIADI, DIPADIP, we_a);
                else
                    lat_a <= old_a;
            end
        end
        if (DOA_REG != 0) begin
            if (rstreg_a && (RSTREG_PRIORITY_A == "RSTREG" || REGCEAREGCE))
                q_a <= preset(READ_WIDTH_A, srval_ab);
            else if (REGCEAREGCE)
                q_a <= lat_a;
        end
    end

    always @(posedge clk_b) begin
        if (en_b) begin
            old_b = rd(READ_WIDTH_B, ADDRBWRADDR);
            if (wr_b)
                wr(WRITE_WIDTH_B, ADDRBWRADDR, di_b, dip_b, we_b);
            if (!SDP && READ_WIDTH_B != 0) begin
                if (rstram_b)
                    lat_b <= preset(READ_WIDTH_B, srval_ba);
                else if (wr_b && WRITE_MODE_B == "NO_CHANGE")
                    lat_b <= lat_b;
                else if (wr_b && WRITE_MODE_B == "WRITE_FIRST" && READ_WIDTH_B == WRITE_WIDTH_B)
                    lat_b <= merged(READ_WIDTH_B, old_b, di_b, dip_b, we_b);
                else
                    lat_b <= old_b;
            end
        end
        if (DOB_REG != 0) begin
            if (rstreg_b && (RSTREG_PRIORITY_B == "RSTREG" || REGCEB))
                q_b <= preset(READ_WIDTH_B, srval_ba);
            else if (REGCEB)
                q_b <= lat_b;
        end
    end

    wire [71:0] out_a = DOA_REG != 0 ? q_a : lat_a;
    wire [71:0] out_b = DOB_REG != 0 ? q_b : lat_b;
    assign DOADO = out_a[DW - 1:0];
    assign DOPADOP = out_a[64 + PW - 1:64];
    assign DOBDO = SDP ? out_a[2 * DW - 1:DW] : out_b[DW - 1:0];
    assign DOPBDOP = SDP ? out_a[64 + 2 * PW - 1:64 + PW] : out_b[64 + PW - 1:64];
endmodule

module RAMB18E1 (
    output [15:0] DOADO,
    output [15:0] DOBDO,
    output [1:0] DOPADOP,
    output [1:0] DOPBDOP,
    input ENARDEN,
    input CLKARDCLK,
    input RSTRAMARSTRAM,
    input RSTREGARSTREG,
    input REGCEAREGCE,
    input ENBWREN,
    input CLKBWRCLK,
    input RSTRAMB,
    input RSTREGB,
    input REGCEB,
    input [13:0] ADDRARDADDR,
    input [13:0] ADDRBWRADDR,
    input [15:0] DIADI,
    input [15:0] DIBDI,
    input [1:0] DIPADIP,
    input [1:0] DIPBDIP,
    input [1:0] WEA,
    input [3:0] WEBWE
);
    parameter INITP_00 = 256'h0;
    parameter INITP_01 = 256'h0;
    parameter INITP_02 = 256'h0;
    parameter INITP_03 = 256'h0;
    parameter INITP_04 = 256'h0;
    parameter INITP_05 = 256'h0;
    parameter INITP_06 = 256'h0;
    parameter INITP_07 = 256'h0;
    parameter INIT_00 = 256'h0;
    parameter INIT_01 = 256'h0;
    parameter INIT_02 = 256'h0;
    parameter INIT_03 = 256'h0;
    parameter INIT_04 = 256'h0;
    parameter INIT_05 = 256'h0;
    parameter INIT_06 = 256'h0;
    parameter INIT_07 = 256'h0;
    parameter INIT_08 = 256'h0;
    parameter INIT_09 = 256'h0;
    parameter INIT_0A = 256'h0;
    parameter INIT_0B = 256'h0;
    parameter INIT_0C = 256'h0;
    parameter INIT_0D = 256'h0;
    parameter INIT_0E = 256'h0;
    parameter INIT_0F = 256'h0;
    parameter INIT_10 = 256'h0;
    parameter INIT_11 = 256'h0;
    parameter INIT_12 = 256'h0;
    parameter INIT_13 = 256'h0;
    parameter INIT_14 = 256'h0;
    parameter INIT_15 = 256'h0;
    parameter INIT_16 = 256'h0;
    parameter INIT_17 = 256'h0;
    parameter INIT_18 = 256'h0;
    parameter INIT_19 = 256'h0;
    parameter INIT_1A = 256'h0;
    parameter INIT_1B = 256'h0;
    parameter INIT_1C = 256'h0;
    parameter INIT_1D = 256'h0;
    parameter INIT_1E = 256'h0;
    parameter INIT_1F = 256'h0;
    parameter INIT_20 = 256'h0;
    parameter INIT_21 = 256'h0;
    parameter INIT_22 = 256'h0;
    parameter INIT_23 = 256'h0;
    parameter INIT_24 = 256'h0;
    parameter INIT_25 = 256'h0;
    parameter INIT_26 = 256'h0;
    parameter INIT_27 = 256'h0;
    parameter INIT_28 = 256'h0;
    parameter INIT_29 = 256'h0;
    parameter INIT_2A = 256'h0;
    parameter INIT_2B = 256'h0;
    parameter INIT_2C = 256'h0;
    parameter INIT_2D = 256'h0;
    parameter INIT_2E = 256'h0;
    parameter INIT_2F = 256'h0;
    parameter INIT_30 = 256'h0;
    parameter INIT_31 = 256'h0;
    parameter INIT_32 = 256'h0;
    parameter INIT_33 = 256'h0;
    parameter INIT_34 = 256'h0;
    parameter INIT_35 = 256'h0;
    parameter INIT_36 = 256'h0;
    parameter INIT_37 = 256'h0;
    parameter INIT_38 = 256'h0;
    parameter INIT_39 = 256'h0;
    parameter INIT_3A = 256'h0;
    parameter INIT_3B = 256'h0;
    parameter INIT_3C = 256'h0;
    parameter INIT_3D = 256'h0;
    parameter INIT_3E = 256'h0;
    parameter INIT_3F = 256'h0;
    parameter INIT_FILE = "NONE";
    parameter RDADDR_COLLISION_HWCONFIG = "DELAYED_WRITE";
    parameter SIM_COLLISION_CHECK = "ALL";
    parameter SIM_DEVICE = "VIRTEX6";
    parameter integer DOA_REG = 0;
    parameter integer DOB_REG = 0;
    parameter INIT_A = 18'h0;
    parameter INIT_B = 18'h0;
    parameter RAM_MODE = "TDP";
    parameter integer READ_WIDTH_A = 0;
    parameter integer READ_WIDTH_B = 0;
    parameter RSTREG_PRIORITY_A = "RSTREG";
    parameter RSTREG_PRIORITY_B = "RSTREG";
    parameter SRVAL_A = 18'h0;
    parameter SRVAL_B = 18'h0;
    parameter WRITE_MODE_A = "WRITE_FIRST";
    parameter WRITE_MODE_B = "WRITE_FIRST";
    parameter integer WRITE_WIDTH_A = 0;
    parameter integer WRITE_WIDTH_B = 0;
    parameter IS_CLKARDCLK_INVERTED = 1'b0;
    parameter IS_CLKBWRCLK_INVERTED = 1'b0;
    parameter IS_ENARDEN_INVERTED = 1'b0;
    parameter IS_ENBWREN_INVERTED = 1'b0;
    parameter IS_RSTRAMARSTRAM_INVERTED = 1'b0;
    parameter IS_RSTRAMB_INVERTED = 1'b0;
    parameter IS_RSTREGARSTREG_INVERTED = 1'b0;
    parameter IS_RSTREGB_INVERTED = 1'b0;

    tarnu_bram_core #(
        .AB(14),
        .DW(16),
        .PW(2),
        .AW(14),
        .WAW(2),
        .WBW(4),
        .SRW(18),
        .DATA_INIT({INIT_3F[255:0], INIT_3E[255:0], INIT_3D[255:0], INIT_3C[255:0], INIT_3B[255:0], INIT_3A[255:0], INIT_39[255:0], INIT_38[255:0], INIT_37[255:0], INIT_36[255:0], INIT_35[255:0], INIT_34[255:0], INIT_33[255:0], INIT_32[255:0], INIT_31[255:0], INIT_30[255:0], INIT_2F[255:0], INIT_2E[255:0], INIT_2D[255:0], INIT_2C[255:0], INIT_2B[255:0], INIT_2A[255:0], INIT_29[255:0], INIT_28[255:0], INIT_27[255:0], INIT_26[255:0], INIT_25[255:0], INIT_24[255:0], INIT_23[255:0], INIT_22[255:0], INIT_21[255:0], INIT_20[255:0], INIT_1F[255:0], INIT_1E[255:0], INIT_1D[255:0], INIT_1C[255:0], INIT_1B[255:0], INIT_1A[255:0], INIT_19[255:0], INIT_18[255:0], INIT_17[255:0], INIT_16[255:0], INIT_15[255:0], INIT_14[255:0], INIT_13[255:0], INIT_12[255:0], INIT_11[255:0], INIT_10[255:0], INIT_0F[255:0], INIT_0E[255:0], INIT_0D[255:0], INIT_0C[255:0], INIT_0B[255:0], INIT_0A[255:0], INIT_09[255:0], INIT_08[255:0], INIT_07[255:0], INIT_06[255:0], INIT_05[255:0], INIT_04[255:0], INIT_03[255:0], INIT_02[255:0], INIT_01[255:0], INIT_00[255:0]}),
        .PAR_INIT({INITP_07[255:0], INITP_06[255:0], INITP_05[255:0], INITP_04[255:0], INITP_03[255:0], INITP_02[255:0], INITP_01[255:0], INITP_00[255:0]}),
        .DOA_REG(DOA_REG),
        .DOB_REG(DOB_REG),
        .INIT_A(INIT_A),
        .INIT_B(INIT_B),
        .RAM_MODE(RAM_MODE),
        .READ_WIDTH_A(READ_WIDTH_A),
        .READ_WIDTH_B(READ_WIDTH_B),
        .RSTREG_PRIORITY_A(RSTREG_PRIORITY_A),
        .RSTREG_PRIORITY_B(RSTREG_PRIORITY_B),
        .SRVAL_A(SRVAL_A),
        .SRVAL_B(SRVAL_B),
        .WRITE_MODE_A(WRITE_MODE_A),
        .WRITE_MODE_B(WRITE_MODE_B),
        .WRITE_WIDTH_A(WRITE_WIDTH_A),
        .WRITE_WIDTH_B(WRITE_WIDTH_B),
        .IS_CLKARDCLK_INVERTED(IS_CLKARDCLK_INVERTED),
        .IS_CLKBWRCLK_INVERTED(IS_CLKBWRCLK_INVERTED),
        .IS_ENARDEN_INVERTED(IS_ENARDEN_INVERTED),
        .IS_ENBWREN_INVERTED(IS_ENBWREN_INVERTED),
        .IS_RSTRAMARSTRAM_INVERTED(IS_RSTRAMARSTRAM_INVERTED),
        .IS_RSTRAMB_INVERTED(IS_RSTRAMB_INVERTED),
        .IS_RSTREGARSTREG_INVERTED(IS_RSTREGARSTREG_INVERTED),
        .IS_RSTREGB_INVERTED(IS_RSTREGB_INVERTED)
    ) core (
        .ENARDEN(ENARDEN),
        .CLKARDCLK(CLKARDCLK),
        .RSTRAMARSTRAM(RSTRAMARSTRAM),
        .RSTREGARSTREG(RSTREGARSTREG),
        .REGCEAREGCE(REGCEAREGCE),
        .ENBWREN(ENBWREN),
        .CLKBWRCLK(CLKBWRCLK),
        .RSTRAMB(RSTRAMB),
        .RSTREGB(RSTREGB),
        .REGCEB(REGCEB),
        .ADDRARDADDR(ADDRARDADDR),
        .ADDRBWRADDR(ADDRBWRADDR),
        .DIADI(DIADI),
        .DIBDI(DIBDI),
        .DIPADIP(DIPADIP),
        .DIPBDIP(DIPBDIP),
        .WEA(WEA),
        .WEBWE(WEBWE),
        .DOADO(DOADO),
        .DOBDO(DOBDO),
        .DOPADOP(DOPADOP),
        .DOPBDOP(DOPBDOP)
    );
endmodule

module RAMB36E1 (
    output CASCADEOUTA,
    output CASCADEOUTB,
    output [31:0] DOADO,
    output [31:0] DOBDO,
    output [3:0] DOPADOP,
    output [3:0] DOPBDOP,
    output [7:0] ECCPARITY,
    output [8:0] RDADDRECC,
    output SBITERR,
    output DBITERR,
    input ENARDEN,
    input CLKARDCLK,
    input RSTRAMARSTRAM,
    input RSTREGARSTREG,
    input CASCADEINA,
    input REGCEAREGCE,
    input ENBWREN,
    input CLKBWRCLK,
    input RSTRAMB,
    input RSTREGB,
    input CASCADEINB,
    input REGCEB,
    input INJECTDBITERR,
    input INJECTSBITERR,
    input [15:0] ADDRARDADDR,
    input [15:0] ADDRBWRADDR,
    input [31:0] DIADI,
    input [31:0] DIBDI,
    input [3:0] DIPADIP,
    input [3:0] DIPBDIP,
    input [3:0] WEA,
    input [7:0] WEBWE
);
    parameter EN_ECC_READ = "FALSE";
    parameter EN_ECC_WRITE = "FALSE";
    parameter INITP_00 = 256'h0;
    parameter INITP_01 = 256'h0;
    parameter INITP_02 = 256'h0;
    parameter INITP_03 = 256'h0;
    parameter INITP_04 = 256'h0;
    parameter INITP_05 = 256'h0;
    parameter INITP_06 = 256'h0;
    parameter INITP_07 = 256'h0;
    parameter INITP_08 = 256'h0;
    parameter INITP_09 = 256'h0;
    parameter INITP_0A = 256'h0;
    parameter INITP_0B = 256'h0;
    parameter INITP_0C = 256'h0;
    parameter INITP_0D = 256'h0;
    parameter INITP_0E = 256'h0;
    parameter INITP_0F = 256'h0;
    parameter INIT_00 = 256'h0;
    parameter INIT_01 = 256'h0;
    parameter INIT_02 = 256'h0;
    parameter INIT_03 = 256'h0;
    parameter INIT_04 = 256'h0;
    parameter INIT_05 = 256'h0;
    parameter INIT_06 = 256'h0;
    parameter INIT_07 = 256'h0;
    parameter INIT_08 = 256'h0;
    parameter INIT_09 = 256'h0;
    parameter INIT_0A = 256'h0;
    parameter INIT_0B = 256'h0;
    parameter INIT_0C = 256'h0;
    parameter INIT_0D = 256'h0;
    parameter INIT_0E = 256'h0;
    parameter INIT_0F = 256'h0;
    parameter INIT_10 = 256'h0;
    parameter INIT_11 = 256'h0;
    parameter INIT_12 = 256'h0;
    parameter INIT_13 = 256'h0;
    parameter INIT_14 = 256'h0;
    parameter INIT_15 = 256'h0;
    parameter INIT_16 = 256'h0;
    parameter INIT_17 = 256'h0;
    parameter INIT_18 = 256'h0;
    parameter INIT_19 = 256'h0;
    parameter INIT_1A = 256'h0;
    parameter INIT_1B = 256'h0;
    parameter INIT_1C = 256'h0;
    parameter INIT_1D = 256'h0;
    parameter INIT_1E = 256'h0;
    parameter INIT_1F = 256'h0;
    parameter INIT_20 = 256'h0;
    parameter INIT_21 = 256'h0;
    parameter INIT_22 = 256'h0;
    parameter INIT_23 = 256'h0;
    parameter INIT_24 = 256'h0;
    parameter INIT_25 = 256'h0;
    parameter INIT_26 = 256'h0;
    parameter INIT_27 = 256'h0;
    parameter INIT_28 = 256'h0;
    parameter INIT_29 = 256'h0;
    parameter INIT_2A = 256'h0;
    parameter INIT_2B = 256'h0;
    parameter INIT_2C = 256'h0;
    parameter INIT_2D = 256'h0;
    parameter INIT_2E = 256'h0;
    parameter INIT_2F = 256'h0;
    parameter INIT_30 = 256'h0;
    parameter INIT_31 = 256'h0;
    parameter INIT_32 = 256'h0;
    parameter INIT_33 = 256'h0;
    parameter INIT_34 = 256'h0;
    parameter INIT_35 = 256'h0;
    parameter INIT_36 = 256'h0;
    parameter INIT_37 = 256'h0;
    parameter INIT_38 = 256'h0;
    parameter INIT_39 = 256'h0;
    parameter INIT_3A = 256'h0;
    parameter INIT_3B = 256'h0;
    parameter INIT_3C = 256'h0;
    parameter INIT_3D = 256'h0;
    parameter INIT_3E = 256'h0;
    parameter INIT_3F = 256'h0;
    parameter INIT_40 = 256'h0;
    parameter INIT_41 = 256'h0;
    parameter INIT_42 = 256'h0;
    parameter INIT_43 = 256'h0;
    parameter INIT_44 = 256'h0;
    parameter INIT_45 = 256'h0;
    parameter INIT_46 = 256'h0;
    parameter INIT_47 = 256'h0;
    parameter INIT_48 = 256'h0;
    parameter INIT_49 = 256'h0;
    parameter INIT_4A = 256'h0;
    parameter INIT_4B = 256'h0;
    parameter INIT_4C = 256'h0;
    parameter INIT_4D = 256'h0;
    parameter INIT_4E = 256'h0;
    parameter INIT_4F = 256'h0;
    parameter INIT_50 = 256'h0;
    parameter INIT_51 = 256'h0;
    parameter INIT_52 = 256'h0;
    parameter INIT_53 = 256'h0;
    parameter INIT_54 = 256'h0;
    parameter INIT_55 = 256'h0;
    parameter INIT_56 = 256'h0;
    parameter INIT_57 = 256'h0;
    parameter INIT_58 = 256'h0;
    parameter INIT_59 = 256'h0;
    parameter INIT_5A = 256'h0;
    parameter INIT_5B = 256'h0;
    parameter INIT_5C = 256'h0;
    parameter INIT_5D = 256'h0;
    parameter INIT_5E = 256'h0;
    parameter INIT_5F = 256'h0;
    parameter INIT_60 = 256'h0;
    parameter INIT_61 = 256'h0;
    parameter INIT_62 = 256'h0;
    parameter INIT_63 = 256'h0;
    parameter INIT_64 = 256'h0;
    parameter INIT_65 = 256'h0;
    parameter INIT_66 = 256'h0;
    parameter INIT_67 = 256'h0;
    parameter INIT_68 = 256'h0;
    parameter INIT_69 = 256'h0;
    parameter INIT_6A = 256'h0;
    parameter INIT_6B = 256'h0;
    parameter INIT_6C = 256'h0;
    parameter INIT_6D = 256'h0;
    parameter INIT_6E = 256'h0;
    parameter INIT_6F = 256'h0;
    parameter INIT_70 = 256'h0;
    parameter INIT_71 = 256'h0;
    parameter INIT_72 = 256'h0;
    parameter INIT_73 = 256'h0;
    parameter INIT_74 = 256'h0;
    parameter INIT_75 = 256'h0;
    parameter INIT_76 = 256'h0;
    parameter INIT_77 = 256'h0;
    parameter INIT_78 = 256'h0;
    parameter INIT_79 = 256'h0;
    parameter INIT_7A = 256'h0;
    parameter INIT_7B = 256'h0;
    parameter INIT_7C = 256'h0;
    parameter INIT_7D = 256'h0;
    parameter INIT_7E = 256'h0;
    parameter INIT_7F = 256'h0;
    parameter INIT_FILE = "NONE";
    parameter RAM_EXTENSION_A = "NONE";
    parameter RAM_EXTENSION_B = "NONE";
    parameter RDADDR_COLLISION_HWCONFIG = "DELAYED_WRITE";
    parameter SIM_COLLISION_CHECK = "ALL";
    parameter SIM_DEVICE = "VIRTEX6";
    parameter integer DOA_REG = 0;
    parameter integer DOB_REG = 0;
    parameter INIT_A = 36'h0;
    parameter INIT_B = 36'h0;
    parameter RAM_MODE = "TDP";
    parameter integer READ_WIDTH_A = 0;
    parameter integer READ_WIDTH_B = 0;
    parameter RSTREG_PRIORITY_A = "RSTREG";
    parameter RSTREG_PRIORITY_B = "RSTREG";
    parameter SRVAL_A = 36'h0;
    parameter SRVAL_B = 36'h0;
    parameter WRITE_MODE_A = "WRITE_FIRST";
    parameter WRITE_MODE_B = "WRITE_FIRST";
    parameter integer WRITE_WIDTH_A = 0;
    parameter integer WRITE_WIDTH_B = 0;
    parameter IS_CLKARDCLK_INVERTED = 1'b0;
    parameter IS_CLKBWRCLK_INVERTED = 1'b0;
    parameter IS_ENARDEN_INVERTED = 1'b0;
    parameter IS_ENBWREN_INVERTED = 1'b0;
    parameter IS_RSTRAMARSTRAM_INVERTED = 1'b0;
    parameter IS_RSTRAMB_INVERTED = 1'b0;
    parameter IS_RSTREGARSTREG_INVERTED = 1'b0;
    parameter IS_RSTREGB_INVERTED = 1'b0;

    tarnu_bram_core #(
        .AB(15),
        .DW(32),
        .PW(4),
        .AW(16),
        .WAW(4),
        .WBW(8),
        .SRW(36),
        .DATA_INIT({INIT_7F[255:0], INIT_7E[255:0], INIT_7D[255:0], INIT_7C[255:0], INIT_7B[255:0], INIT_7A[255:0], INIT_79[255:0], INIT_78[255:0], INIT_77[255:0], INIT_76[255:0], INIT_75[255:0], INIT_74[255:0], INIT_73[255:0], INIT_72[255:0], INIT_71[255:0], INIT_70[255:0], INIT_6F[255:0], INIT_6E[255:0], INIT_6D[255:0], INIT_6C[255:0], INIT_6B[255:0], INIT_6A[255:0], INIT_69[255:0], INIT_68[255:0], INIT_67[255:0], INIT_66[255:0], INIT_65[255:0], INIT_64[255:0], INIT_63[255:0], INIT_62[255:0], INIT_61[255:0], INIT_60[255:0], INIT_5F[255:0], INIT_5E[255:0], INIT_5D[255:0], INIT_5C[255:0], INIT_5B[255:0], INIT_5A[255:0], INIT_59[255:0], INIT_58[255:0], INIT_57[255:0], INIT_56[255:0], INIT_55[255:0], INIT_54[255:0], INIT_53[255:0], INIT_52[255:0], INIT_51[255:0], INIT_50[255:0], INIT_4F[255:0], INIT_4E[255:0], INIT_4D[255:0], INIT_4C[255:0], INIT_4B[255:0], INIT_4A[255:0], INIT_49[255:0], INIT_48[255:0], INIT_47[255:0], INIT_46[255:0], INIT_45[255:0], INIT_44[255:0], INIT_43[255:0], INIT_42[255:0], INIT_41[255:0], INIT_40[255:0], INIT_3F[255:0], INIT_3E[255:0], INIT_3D[255:0], INIT_3C[255:0], INIT_3B[255:0], INIT_3A[255:0], INIT_39[255:0], INIT_38[255:0], INIT_37[255:0], INIT_36[255:0], INIT_35[255:0], INIT_34[255:0], INIT_33[255:0], INIT_32[255:0], INIT_31[255:0], INIT_30[255:0], INIT_2F[255:0], INIT_2E[255:0], INIT_2D[255:0], INIT_2C[255:0], INIT_2B[255:0], INIT_2A[255:0], INIT_29[255:0], INIT_28[255:0], INIT_27[255:0], INIT_26[255:0], INIT_25[255:0], INIT_24[255:0], INIT_23[255:0], INIT_22[255:0], INIT_21[255:0], INIT_20[255:0], INIT_1F[255:0], INIT_1E[255:0], INIT_1D[255:0], INIT_1C[255:0], INIT_1B[255:0], INIT_1A[255:0], INIT_19[255:0], INIT_18[255:0], INIT_17[255:0], INIT_16[255:0], INIT_15[255:0], INIT_14[255:0], INIT_13[255:0], INIT_12[255:0], INIT_11[255:0], INIT_10[255:0], INIT_0F[255:0], INIT_0E[255:0], INIT_0D[255:0], INIT_0C[255:0], INIT_0B[255:0], INIT_0A[255:0], INIT_09[255:0], INIT_08[255:0], INIT_07[255:0], INIT_06[255:0], INIT_05[255:0], INIT_04[255:0], INIT_03[255:0], INIT_02[255:0], INIT_01[255:0], INIT_00[255:0]}),
        .PAR_INIT({INITP_0F[255:0], INITP_0E[255:0], INITP_0D[255:0], INITP_0C[255:0], INITP_0B[255:0], INITP_0A[255:0], INITP_09[255:0], INITP_08[255:0], INITP_07[255:0], INITP_06[255:0], INITP_05[255:0], INITP_04[255:0], INITP_03[255:0], INITP_02[255:0], INITP_01[255:0], INITP_00[255:0]}),
        .DOA_REG(DOA_REG),
        .DOB_REG(DOB_REG),
        .INIT_A(INIT_A),
        .INIT_B(INIT_B),
        .RAM_MODE(RAM_MODE),
        .READ_WIDTH_A(READ_WIDTH_A),
        .READ_WIDTH_B(READ_WIDTH_B),
        .RSTREG_PRIORITY_A(RSTREG_PRIORITY_A),
        .RSTREG_PRIORITY_B(RSTREG_PRIORITY_B),
        .SRVAL_A(SRVAL_A),
        .SRVAL_B(SRVAL_B),
        .WRITE_MODE_A(WRITE_MODE_A),
        .WRITE_MODE_B(WRITE_MODE_B),
        .WRITE_WIDTH_A(WRITE_WIDTH_A),
        .WRITE_WIDTH_B(WRITE_WIDTH_B),
        .IS_CLKARDCLK_INVERTED(IS_CLKARDCLK_INVERTED),
        .IS_CLKBWRCLK_INVERTED(IS_CLKBWRCLK_INVERTED),
        .IS_ENARDEN_INVERTED(IS_ENARDEN_INVERTED),
        .IS_ENBWREN_INVERTED(IS_ENBWREN_INVERTED),
        .IS_RSTRAMARSTRAM_INVERTED(IS_RSTRAMARSTRAM_INVERTED),
        .IS_RSTRAMB_INVERTED(IS_RSTRAMB_INVERTED),
        .IS_RSTREGARSTREG_INVERTED(IS_RSTREGARSTREG_INVERTED),
        .IS_RSTREGB_INVERTED(IS_RSTREGB_INVERTED)
    ) core (
        .ENARDEN(ENARDEN),
        .CLKARDCLK(CLKARDCLK),
        .RSTRAMARSTRAM(RSTRAMARSTRAM),
        .RSTREGARSTREG(RSTREGARSTREG),
        .REGCEAREGCE(REGCEAREGCE),
        .ENBWREN(ENBWREN),
        .CLKBWRCLK(CLKBWRCLK),
        .RSTRAMB(RSTRAMB),
        .RSTREGB(RSTREGB),
        .REGCEB(REGCEB),
        .ADDRARDADDR(ADDRARDADDR),
        .ADDRBWRADDR(ADDRBWRADDR),
        .DIADI(DIADI),
        .DIBDI(DIBDI),
        .DIPADIP(DIPADIP),
        .DIPBDIP(DIPBDIP),
        .WEA(WEA),
        .WEBWE(WEBWE),
        .DOADO(DOADO),
        .DOBDO(DOBDO),
        .DOPADOP(DOPADOP),
        .DOPBDOP(DOPBDOP)
    );

    initial
        if (RAM_EXTENSION_A != "NONE" || RAM_EXTENSION_B != "NONE" || EN_ECC_READ == "TRUE" || EN_ECC_WRITE == "TRUE") begin
            $display("ERROR: %m: cascading and ECC are not modelled");
            $finish;
        end

    assign CASCADEOUTA = 1'b0;
    assign CASCADEOUTB = 1'b0;
    assign ECCPARITY = 8'd0;
    assign RDADDRECC = 9'd0;
    assign SBITERR = 1'b0;
    assign DBITERR = 1'b0;
endmodule
