// Small internal netlists for tests, written as files by the program's own
// writer: cells named by their type name (any name, also the wide gate names
// AND, OR, XOR and DS4 that only the converter writes), ports, connections
// with inversion, and constants.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

class NetBuilder {
public:
    using Node = int32_t;  // a cell or a port

    Node cell(const std::string& type, int32_t outputs = 1);
    Node input(const std::string& name);
    Node output(const std::string& name);
    // Output pin of from to input of to (a port: pin 1, input 1).
    void wire(Node from, int32_t pin, Node to, int32_t input, bool inverted = false);
    // Ties an input to a constant.
    void tie(Node to, int32_t input, bool one);
    // A cell with an input port per input pin and an output port per output
    // pin, the ports named after the pins.
    Node cell_with_ports(const std::string& type, const std::vector<std::string>& ins,
                         const std::vector<std::string>& outs);
    // Writes <stem>.net, .id and .pos with Save_ORNA_Netlist; the store's
    // shared state is left as it was.
    void save(const std::string& stem) const;

private:
    struct Item {
        std::string name;  // cell type, or port name
        bool port = false;
        bool input_port = false;
        int32_t outputs = 1;
    };
    struct Link {
        Node from = 0;  // 0: constant
        int32_t pin = 1;
        Node to = 0;
        int32_t input = 1;
        bool inverted = false;
    };
    Node add(Item item);
    std::vector<Item> items_;  // node k is items_[k - 1]
    std::vector<Link> links_;
};

}  // namespace TestSupport
