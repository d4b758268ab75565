#include "chip/fpga_generic_grid.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace Fpga_generic {

namespace {

constexpr size_t huge_page = size_t{1} << 21;

size_t whole_pages(size_t bytes) { return (bytes + huge_page - 1) / huge_page * huge_page; }

}  // namespace

void* allocate_table_pages(size_t bytes) {
    if (bytes > SIZE_MAX - 2 * huge_page) throw std::bad_alloc();
    const size_t len = whole_pages(bytes);
    // one huge page more, so that the table can start on a huge-page boundary
    void* raw = mmap(nullptr, len + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + huge_page - 1) / huge_page * huge_page;
    if (aligned > start) munmap(raw, aligned - start);
    const size_t tail = start + len + huge_page - (aligned + len);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + len), tail);
    void* p = reinterpret_cast<void*>(aligned);
    // a hint only: without huge pages the table works the same
    madvise(p, len, MADV_HUGEPAGE);
    return p;
}

void free_table_pages(void* p, size_t bytes) noexcept {
    if (p != nullptr) munmap(p, whole_pages(bytes));
}

void* map_zero_pages(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
}

void unmap_zero_pages(void* p, size_t bytes) noexcept {
    if (p != nullptr) munmap(p, bytes);
}

void zero_pages_again(void* p, size_t bytes) {
    // private anonymous pages read as zero again once dropped
    if (p != nullptr && madvise(p, bytes, MADV_DONTNEED) != 0) std::memset(p, 0, bytes);
}

}  // namespace Fpga_generic
