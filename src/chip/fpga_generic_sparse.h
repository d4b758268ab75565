// A table over fabric coordinates whose cells are made on demand. A cell
// exists once something has asked for it in a way that may write it; until
// then a read returns the cell's start value, one of a few given at init.
// The router's tables span the device while a small design touches a small
// part of it: their set-up, resets, whole-table checks and memory then grow
// with what the routing touched, not with the chip.
//
// The interface is TGrid's: checked (x, y) or [x][y] access. A reference to
// a cell stays valid until the table is sized anew; init with the same
// bounds resets every made cell to its start value and keeps it made.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "chip/fpga_generic_grid.h"
#include "common/exceptions.h"

namespace Fpga_generic {

template <class T>
class TSparseGrid {
public:
    TSparseGrid() = default;
    TSparseGrid(const TSparseGrid&) = delete;
    TSparseGrid& operator=(const TSparseGrid&) = delete;
    // a moved deque keeps its elements where they are
    TSparseGrid(TSparseGrid&&) = default;
    TSparseGrid& operator=(TSparseGrid&&) = default;

    // Cells lo_x..hi_x by lo_y..hi_y, each starting as T{}.
    void init(int32_t lo_x, int32_t hi_x, int32_t lo_y, int32_t hi_y) {
        init(lo_x, hi_x, lo_y, hi_y, std::vector<T>{T{}}, [](int32_t, int32_t) { return size_t{0}; });
    }
    // The same, cell (x, y) starting as starts[kind_of(x, y)].
    template <class KindOf>
    void init(int32_t lo_x, int32_t hi_x, int32_t lo_y, int32_t hi_y, std::vector<T> starts, KindOf kind_of) {
        starts_ = std::move(starts);
        if (!bounds_.same(lo_x, hi_x, lo_y, hi_y)) {
            bounds_.set(lo_x, hi_x, lo_y, hi_y);
            cell_.assign(bounds_.cells(), nullptr);
            store_.clear();
            made_.clear();
            kind_.assign(bounds_.cells(), 0);
        }
        for (int32_t x = lo_x; x <= hi_x; ++x)
            for (int32_t y = lo_y; y <= hi_y; ++y) {
                const size_t k = kind_of(x, y);
                if (k >= starts_.size())
                    throw Exceptions::RangeError("start value " + std::to_string(k) + " of a table cell not given");
                kind_[bounds_.slot(x, y)] = static_cast<uint8_t>(k);
            }
        for (const size_t i : made_) *cell_[i] = starts_[kind_[i]];
    }
    void clear() {
        bounds_.set(0, -1, 0, -1);
        cell_.clear();
        store_.clear();
        made_.clear();
        kind_.clear();
        starts_.clear();
    }

    bool contains(int32_t x, int32_t y) const { return bounds_.contains(x, y); }
    // Makes the cell.
    T& operator()(int32_t x, int32_t y) {
        const size_t i = bounds_.index(x, y);
        if (T* c = cell_[i]) return *c;
        return make(i);
    }
    // The start value where the cell was never made.
    const T& operator()(int32_t x, int32_t y) const {
        const size_t i = bounds_.index(x, y);
        if (const T* c = cell_[i]) return *c;
        return starts_[kind_[i]];
    }
    bool made(int32_t x, int32_t y) const { return cell_[bounds_.index(x, y)] != nullptr; }
    size_t made_count() const { return made_.size(); }
    // The value a cell starts from (and has while it was never made).
    const T& start(int32_t x, int32_t y) const { return starts_[kind_[bounds_.index(x, y)]]; }

    // f(x, y, cell) for every made cell, in order of x, then y (cells that
    // f makes are not visited).
    template <class F>
    void for_each_made(F f) {
        std::sort(made_.begin(), made_.end());
        for (size_t k = 0, n = made_.size(); k < n; ++k) {
            const size_t i = made_[k];
            f(bounds_.x_of(i), bounds_.y_of(i), *cell_[i]);
        }
    }
    template <class F>
    void for_each_made(F f) const {
        std::vector<size_t> order = made_;
        std::sort(order.begin(), order.end());
        for (const size_t i : order) f(bounds_.x_of(i), bounds_.y_of(i), static_cast<const T&>(*cell_[i]));
    }

    int32_t lo_x() const { return bounds_.lo_x(); }
    int32_t lo_y() const { return bounds_.lo_y(); }
    int32_t hi_x() const { return bounds_.hi_x(); }
    int32_t hi_y() const { return bounds_.hi_y(); }
    bool empty() const { return cell_.empty(); }

    TGridColumn<TSparseGrid, T> operator[](int32_t x) { return {*this, x}; }
    TGridColumn<const TSparseGrid, const T> operator[](int32_t x) const { return {*this, x}; }

private:
    T& make(size_t i) {
        store_.push_back(starts_[kind_[i]]);  // a deque keeps the other cells where they are
        cell_[i] = &store_.back();
        made_.push_back(i);
        return store_.back();
    }

    TGridBounds bounds_;
    std::vector<T*> cell_;        // per position: its made cell, or none
    std::deque<T> store_;         // the made cells
    std::vector<size_t> made_;    // positions of the made cells
    std::vector<uint8_t> kind_;   // per position: index of its start value
    std::vector<T> starts_;
};

}  // namespace Fpga_generic
