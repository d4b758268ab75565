// An accumulator machine with its program in a case ROM, a four-word stack
// in registers cleared by the asynchronous reset, conditional jumps and an
// input port; enabled by a top-level input.
module tiny_cpu (
    input            clk,
    input            rst_n,
    input            run,
    input      [7:0] in_port,
    output reg [7:0] acc,
    output reg [4:0] pc,
    output reg [7:0] out_port,
    output           zf
);
    reg [11:0] ins;
    always @* case (pc)
        5'd0: ins = 12'h1_05; 5'd1: ins = 12'h2_03; 5'd2: ins = 12'h6_00; 5'd3: ins = 12'h3_0f;
        5'd4: ins = 12'h4_00; 5'd5: ins = 12'h5_01; 5'd6: ins = 12'h7_09; 5'd7: ins = 12'h8_04;
        5'd8: ins = 12'h2_01; 5'd9: ins = 12'h6_00; 5'd10: ins = 12'h9_02; 5'd11: ins = 12'h1_a5;
        5'd12: ins = 12'h3_f0; 5'd13: ins = 12'h6_00; 5'd14: ins = 12'h8_00; default: ins = 12'h0_00;
    endcase
    reg [7:0] mem [0:3];
    reg [1:0] sp;
    always @(posedge clk or negedge rst_n)
        if (!rst_n) begin acc <= 8'd0; pc <= 5'd0; out_port <= 8'h00; sp <= 2'd0;
            mem[0] <= 8'd0; mem[1] <= 8'd0; mem[2] <= 8'd0; mem[3] <= 8'd0; end
        else if (run) begin
            pc <= pc + 5'd1;
            case (ins[11:8])
                4'h1: acc <= ins[7:0];
                4'h2: acc <= acc + ins[7:0];
                4'h3: acc <= acc & ins[7:0];
                4'h4: acc <= in_port;
                4'h5: acc <= acc ^ mem[sp];
                4'h6: begin out_port <= acc; mem[sp] <= acc; sp <= sp + 2'd1; end
                4'h7: if (acc[0]) pc <= ins[4:0];
                4'h8: pc <= ins[4:0];
                4'h9: if (zf) pc <= ins[4:0]; else acc <= acc - 8'd1;
                default: ;
            endcase
        end
    assign zf = acc == 8'd0;
endmodule
