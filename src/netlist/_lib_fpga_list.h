// Containers of the per-element lists. An element record holds some twenty
// lists, most of which stay untouched for most elements; each is held through
// one pointer, so a record stays small, and allocated on first write. Copies
// are deep.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "common/exceptions.h"

namespace Lib_fpga {

// A dynamic array whose unallocated state reads as its reset contents: Reset
// zero elements (0 = an empty list, 1 = one header element with count 0).
// Reading never allocates; non-const access allocates the reset contents
// first.
template <class T, size_t Reset = 0>
class TList {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    TList() = default;
    TList(std::initializer_list<T> init) : v_(std::make_unique<std::vector<T>>(init)) {}
    TList(const TList& o) : v_(o.v_ ? std::make_unique<std::vector<T>>(*o.v_) : nullptr) {}
    TList(TList&&) noexcept = default;
    TList& operator=(const TList& o) {
        if (this != &o) v_ = o.v_ ? std::make_unique<std::vector<T>>(*o.v_) : nullptr;
        return *this;
    }
    TList& operator=(TList&&) noexcept = default;

    size_t size() const { return v_ ? v_->size() : Reset; }
    bool empty() const { return size() == 0; }
    const T& operator[](size_t i) const { return cvec()[i]; }
    T& operator[](size_t i) { return vec()[i]; }
    const T& back() const { return cvec().back(); }
    T& back() { return vec().back(); }

    const_iterator begin() const { return cvec().begin(); }
    const_iterator end() const { return cvec().end(); }
    iterator begin() { return vec().begin(); }
    iterator end() { return vec().end(); }

    void resize(size_t n) { vec().resize(n); }
    void assign(size_t n, const T& value) { vec().assign(n, value); }
    void push_back(T value) { vec().push_back(std::move(value)); }
    void clear() { vec().clear(); }
    // Back to the reset contents, releasing the storage.
    void reset() { v_.reset(); }
    bool is_reset() const { return !v_; }

    // The storage, allocated with the reset contents when there is none.
    std::vector<T>& vec() {
        if (!v_) v_ = std::make_unique<std::vector<T>>(Reset);
        return *v_;
    }
    const std::vector<T>& cvec() const { return v_ ? *v_ : reset_contents(); }

private:
    static const std::vector<T>& reset_contents() {
        static const std::vector<T> contents(Reset);
        return contents;
    }
    std::unique_ptr<std::vector<T>> v_;
};

// A value that may be absent (nil), owned by the record; copies are deep.
template <class T>
class TBox {
public:
    TBox() = default;
    TBox(const TBox& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
    TBox(TBox&&) noexcept = default;
    TBox& operator=(const TBox& o) {
        if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
        return *this;
    }
    TBox& operator=(TBox&&) noexcept = default;

    explicit operator bool() const { return static_cast<bool>(p_); }
    T& operator*() const { return *checked(); }
    T* operator->() const { return checked(); }
    T* get() const { return p_.get(); }

    // Gives the box a fresh value, replacing any previous one.
    template <class... A>
    T& emplace(A&&... args) {
        p_ = std::make_unique<T>(std::forward<A>(args)...);
        return *p_;
    }
    void reset() { p_.reset(); }

private:
    T* checked() const {
        if (!p_) throw Exceptions::RangeError("access to an absent element list");
        return p_.get();
    }
    std::unique_ptr<T> p_;
};

}  // namespace Lib_fpga
