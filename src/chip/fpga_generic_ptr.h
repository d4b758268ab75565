// How phases reach the chip model: a pointer to the driver's variable that
// holds it, so every phase sees the one model the driver created.
#pragma once
#include <memory>

namespace Fpga_generic {

class TFPGA_generic;

class PTFPGA_generic {
public:
    PTFPGA_generic() = default;
    explicit PTFPGA_generic(std::unique_ptr<TFPGA_generic>* var) : var_(var) {}

    // The model, or nullptr while the variable holds none.
    TFPGA_generic* get() const { return var_ ? var_->get() : nullptr; }
    // Checked access: a missing model is an internal stop, not a crash.
    TFPGA_generic* operator->() const;
    TFPGA_generic& operator*() const { return *operator->(); }

    std::unique_ptr<TFPGA_generic>* variable() const { return var_; }
    bool operator==(const PTFPGA_generic&) const = default;

private:
    std::unique_ptr<TFPGA_generic>* var_ = nullptr;
};

}  // namespace Fpga_generic
