// Two-dimensional tables over fabric coordinates, indexed [x][y] or (x, y)
// from a lowest coordinate that may be negative. Every access is checked: a
// position outside the table is a range error, never a stray write.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/exceptions.h"

namespace Fpga_generic {

// Whole pages for a table of at least table_pages_from bytes, which the
// kernel may back with huge pages: the router resets tables that span the
// device several times a run, and first touches of small pages were most of
// a small design's run time. Throws std::bad_alloc.
constexpr size_t table_pages_from = size_t{1} << 21;
void* allocate_table_pages(size_t bytes);
void free_table_pages(void* p, size_t bytes) noexcept;

// Zero-filled pages the kernel backs only once written (no huge-page hint),
// and the same pages zero again. Throw std::bad_alloc.
void* map_zero_pages(size_t bytes);
void unmap_zero_pages(void* p, size_t bytes) noexcept;
void zero_pages_again(void* p, size_t bytes);

// Only for plain records: pages outside the heap are not searched for
// pointers by leak checkers.
template <class T>
struct TableAllocator {
    using value_type = T;
    TableAllocator() = default;
    template <class U>
    TableAllocator(const TableAllocator<U>&) noexcept {}

    static bool paged(size_t n) { return std::is_trivially_copyable_v<T> && n >= table_pages_from / sizeof(T); }
    T* allocate(size_t n) {
        if (!paged(n)) return std::allocator<T>{}.allocate(n);
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(allocate_table_pages(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept {
        if (!paged(n))
            std::allocator<T>{}.deallocate(p, n);
        else
            free_table_pages(p, n * sizeof(T));
    }
    template <class U>
    bool operator==(const TableAllocator<U>&) const noexcept {
        return true;
    }
};

// The bounds of a table over fabric coordinates, lo_x..hi_x by lo_y..hi_y,
// and the checked slot of a position in its column-major cells.
class TGridBounds {
public:
    void set(int32_t lo_x, int32_t hi_x, int32_t lo_y, int32_t hi_y) {
        lo_x_ = lo_x;
        lo_y_ = lo_y;
        nx_ = extent(lo_x, hi_x);
        ny_ = extent(lo_y, hi_y);
    }
    bool same(int32_t lo_x, int32_t hi_x, int32_t lo_y, int32_t hi_y) const {
        return lo_x == lo_x_ && lo_y == lo_y_ && extent(lo_x, hi_x) == nx_ && extent(lo_y, hi_y) == ny_;
    }
    size_t cells() const { return static_cast<size_t>(nx_ * ny_); }

    bool contains(int32_t x, int32_t y) const {
        const int64_t i = static_cast<int64_t>(x) - lo_x_;
        const int64_t j = static_cast<int64_t>(y) - lo_y_;
        return i >= 0 && i < nx_ && j >= 0 && j < ny_;
    }
    // A position outside the bounds is a range error.
    size_t index(int32_t x, int32_t y) const {
        if (!contains(x, y)) [[unlikely]]
            outside(x, y);
        return slot(x, y);
    }
    size_t slot(int32_t x, int32_t y) const {
        return static_cast<size_t>((static_cast<int64_t>(x) - lo_x_) * ny_ + (static_cast<int64_t>(y) - lo_y_));
    }
    int32_t x_of(size_t i) const { return static_cast<int32_t>(lo_x_ + static_cast<int64_t>(i) / ny_); }
    int32_t y_of(size_t i) const { return static_cast<int32_t>(lo_y_ + static_cast<int64_t>(i) % ny_); }

    int32_t lo_x() const { return lo_x_; }
    int32_t lo_y() const { return lo_y_; }
    int32_t hi_x() const { return static_cast<int32_t>(lo_x_ + nx_ - 1); }
    int32_t hi_y() const { return static_cast<int32_t>(lo_y_ + ny_ - 1); }

private:
    static int64_t extent(int32_t lo, int32_t hi) { return hi >= lo ? static_cast<int64_t>(hi) - lo + 1 : 0; }
    // Kept out of line so that index() stays small enough to inline.
    [[noreturn, gnu::noinline, gnu::cold]] static void outside(int32_t x, int32_t y) {
        throw Exceptions::RangeError("position x" + std::to_string(x) + "y" + std::to_string(y) +
                                     " outside the fabric table");
    }

    int32_t lo_x_ = 0;
    int32_t lo_y_ = 0;
    int64_t nx_ = 0;
    int64_t ny_ = 0;
};

// grid[x][y] of a table G whose (x, y) gives an R&.
template <class G, class R>
class TGridColumn {
public:
    TGridColumn(G& g, int32_t x) : g_(g), x_(x) {}
    R& operator[](int32_t y) const { return g_(x_, y); }

private:
    G& g_;
    int32_t x_;
};

// The bounds a table's cells cover, and the questions asked of them.
class TGridSpan {
public:
    bool contains(int32_t x, int32_t y) const { return bounds_.contains(x, y); }
    int32_t lo_x() const { return bounds_.lo_x(); }
    int32_t lo_y() const { return bounds_.lo_y(); }
    int32_t hi_x() const { return bounds_.hi_x(); }
    int32_t hi_y() const { return bounds_.hi_y(); }

protected:
    TGridBounds bounds_;
};

template <class T>
class TGrid : public TGridSpan {
public:
    TGrid() = default;

    // Cells lo_x..hi_x by lo_y..hi_y, each value-initialised; an empty range
    // gives an empty table.
    void init(int32_t lo_x, int32_t hi_x, int32_t lo_y, int32_t hi_y) { init(lo_x, hi_x, lo_y, hi_y, T{}); }
    // The same, every cell a copy of value: one pass over the table, which
    // for the router's largest tables is most of the cost of a reset.
    void init(int32_t lo_x, int32_t hi_x, int32_t lo_y, int32_t hi_y, const T& value) {
        bounds_.set(lo_x, hi_x, lo_y, hi_y);
        cells_.assign(bounds_.cells(), value);
    }
    void clear() { init(0, -1, 0, -1); }

    T& operator()(int32_t x, int32_t y) { return cells_[bounds_.index(x, y)]; }
    const T& operator()(int32_t x, int32_t y) const { return cells_[bounds_.index(x, y)]; }
    bool empty() const { return cells_.empty(); }

    TGridColumn<TGrid, T> operator[](int32_t x) { return {*this, x}; }
    TGridColumn<const TGrid, const T> operator[](int32_t x) const { return {*this, x}; }

private:
    std::vector<T, TableAllocator<T>> cells_;
};

// A table whose cells start as all-zero bytes, on pages that are backed once
// written: a reset costs no pass over the table, and a small design on a big
// die pays for the pages it touches, not for the die. T is a plain record
// whose all-zero value is its start.
template <class T>
class TZeroGrid : public TGridSpan {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    TZeroGrid() = default;
    TZeroGrid(const TZeroGrid&) = delete;
    TZeroGrid& operator=(const TZeroGrid&) = delete;
    TZeroGrid(TZeroGrid&& o) noexcept { swap(o); }
    TZeroGrid& operator=(TZeroGrid&& o) noexcept {
        TZeroGrid t(std::move(o));
        swap(t);
        return *this;
    }
    ~TZeroGrid() { unmap_zero_pages(cells_, bytes_); }

    // Cells lo_x..hi_x by lo_y..hi_y, every one zero.
    void init(int32_t lo_x, int32_t hi_x, int32_t lo_y, int32_t hi_y) {
        if (cells_ != nullptr && bounds_.same(lo_x, hi_x, lo_y, hi_y)) {
            zero_pages_again(cells_, bytes_);
            return;
        }
        unmap_zero_pages(cells_, bytes_);
        cells_ = nullptr;
        bytes_ = 0;
        bounds_.set(lo_x, hi_x, lo_y, hi_y);
        const size_t n = bounds_.cells();
        if (n == 0) return;
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        cells_ = static_cast<T*>(map_zero_pages(n * sizeof(T)));
        bytes_ = n * sizeof(T);
    }

    T& operator()(int32_t x, int32_t y) { return cells_[bounds_.index(x, y)]; }
    const T& operator()(int32_t x, int32_t y) const { return cells_[bounds_.index(x, y)]; }

private:
    void swap(TZeroGrid& o) noexcept {
        std::swap(bounds_, o.bounds_);
        std::swap(cells_, o.cells_);
        std::swap(bytes_, o.bytes_);
    }

    T* cells_ = nullptr;
    size_t bytes_ = 0;
};

}  // namespace Fpga_generic
