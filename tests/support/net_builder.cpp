/*
 * Collects a small netlist as two plain vectors, items and links, and turns them into files in one
 * pass at the end. Adding and wiring only append; save() numbers the lines, gives each cell a
 * library row and each port a name record, translates the links to line numbers and hands the
 * result to build_net and Save_ORNA_Netlist.
 */
#include "support/net_builder.h"

#include <algorithm>
#include <map>

#include "netlist/_libconst.h"
#include "netlist/newnet.h"
#include "support/netlist_fixture.h"

namespace TestSupport {

NetBuilder::Node NetBuilder::add(Item item) {
    items_.push_back(std::move(item));
    // The number is the position plus one, which keeps 0 free to mean a constant in Link::from.
    return static_cast<Node>(items_.size());
}

NetBuilder::Node NetBuilder::cell(const std::string& type, int32_t outputs) { return add({type, false, false, outputs}); }

NetBuilder::Node NetBuilder::input(const std::string& name) { return add({name, true, true, 1}); }

NetBuilder::Node NetBuilder::output(const std::string& name) { return add({name, true, false, 1}); }

void NetBuilder::wire(Node from, int32_t pin, Node to, int32_t input, bool inverted) {
    links_.push_back({from, pin, to, input, inverted});
}

// A constant is a link from node 0 whose pin field holds the value, 0 or 1.
void NetBuilder::tie(Node to, int32_t input, bool one) { links_.push_back({0, one ? 1 : 0, to, input, false}); }

NetBuilder::Node NetBuilder::cell_with_ports(const std::string& type, const std::vector<std::string>& ins,
                                             const std::vector<std::string>& outs) {
    const Node c = cell(type, static_cast<int32_t>(outs.size()));
    for (size_t k = 0; k < ins.size(); ++k) wire(input(ins[k]), 1, c, static_cast<int32_t>(k) + 1);
    for (size_t k = 0; k < outs.size(); ++k) wire(c, static_cast<int32_t>(k) + 1, output(outs[k]), 1);
    return c;
}

void NetBuilder::save(const std::string& stem) const {
    // Components first, one free line for the writer's constant driver, then the ports.
    std::map<Node, int32_t> line;
    int32_t next = 1;
    for (size_t k = 0; k < items_.size(); ++k)
        if (!items_[k].port) line[static_cast<Node>(k) + 1] = next++;
    const int32_t first_signal = ++next;
    for (size_t k = 0; k < items_.size(); ++k)
        if (items_[k].port) line[static_cast<Node>(k) + 1] = next++;

    // Cell types as rows of a library of their own; ports in the name table.
    Libconst::TLib lib;
    lib.Vendor_cnt = 1;
    lib.NameTab.assign(1, std::vector<Libconst::TComp>(1));
    std::vector<Caeconst::IDkomp> names(1);
    std::map<int32_t, LineDesc> descs;
    for (size_t k = 0; k < items_.size(); ++k) {
        const Item& it = items_[k];
        LineDesc desc;
        desc.outputs = it.outputs;
        if (it.port) {
            names.push_back({"\x05" + it.name, it.input_port ? 1u : 0u});
            desc.type = static_cast<int32_t>(names.size()) - 1;
        } else {
            Libconst::TComp c;
            c.Name = it.name;
            lib.NameTab.push_back({c});
            // Row 0 is a filler, so the first cell gets row 1 and the type word 0x10000. Cells of
            // equal name still get separate rows.
            desc.type = static_cast<int32_t>(lib.NameTab.size() - 1) << 16;
        }
        descs[line.at(static_cast<Node>(k) + 1)] = desc;
    }
    lib.Name_cnt = static_cast<int32_t>(lib.NameTab.size()) - 1;

    std::vector<Conn> conns;
    for (const Link& l : links_) {
        Conn c;
        c.from = l.from == 0 ? 0 : line.at(l.from);
        c.pin = l.pin;
        c.to = line.at(l.to);
        c.input = l.input;
        c.inv = l.inverted;
        LineDesc& s = descs.at(c.to);
        // The input count is the highest input number that some link names, since cell() is not
        // told it.
        s.inputs = std::max(s.inputs, l.input);
        conns.push_back(c);
    }

    // Building and writing work on Newnet::state, hence the copy and the restore.
    const Newnet::State saved = Newnet::state;
    Caeconst::TPnetmain net = build_net(descs, conns, first_signal);
    Newnet::Save_ORNA_Netlist(*net, stem, names, lib);
    Newnet::state = saved;
}

}  // namespace TestSupport
