#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace quorlin {

// Memory for whole pictures. A 12-megapixel photo is a 36 MB packed bitmap and a 48 MB
// decoded picture, each written from end to end right after it is allocated; faulted in
// 4 KB at a time, such a buffer costs more in the kernel than the decoding costs in the
// program. So a block of at least kHugePageBytes is mapped on its own on a 2 MB boundary and
// the kernel is asked to back it with huge pages where it offers them (transparent huge
// pages in "always" or "madvise" mode): it is then faulted in 2 MB at a time. The part of
// the block past its last whole 2 MB stays in small pages, so that no more memory is used
// than the block's size. Smaller blocks come from the heap.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// True when large blocks are mapped as above; false in builds under AddressSanitizer, where
// every block comes from the heap so that reads and writes past its end are caught.
bool PictureMemoryMapsLargeBlocks() noexcept;

// `bytes` bytes whose contents are undefined, aligned for any type (large blocks to
// kHugePageBytes); nullptr when there is no memory. 0 bytes give a valid unique block.
void* AllocatePictureMemory(std::size_t bytes) noexcept;

// Frees a block of AllocatePictureMemory; `bytes` is the size it was allocated with.
// nullptr is ignored.
void FreePictureMemory(void* block, std::size_t bytes) noexcept;

// The allocator of picture buffers. Unlike std::allocator it leaves an element that a
// vector makes without a value default-initialised: for the plain numbers pictures are made
// of, untouched. A buffer that is overwritten in full is therefore not zero-filled first;
// one that must start as zeros or as a colour is made with that value.
template <class T>
struct PictureAllocator {
  using value_type = T;

  PictureAllocator() noexcept = default;
  template <class U>
  PictureAllocator(const PictureAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    void* block = AllocatePictureMemory(n * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t n) noexcept { FreePictureMemory(block, n * sizeof(T)); }

  template <class U>
  void construct(U* at) noexcept(noexcept(::new (static_cast<void*>(at)) U)) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }

  template <class U>
  friend bool operator==(const PictureAllocator&, const PictureAllocator<U>&) noexcept {
    return true;
  }
};

// A picture-sized buffer: `PictureBuffer<T>(n)` leaves its n elements undefined,
// `PictureBuffer<T>(n, value)` fills them.
template <class T>
using PictureBuffer = std::vector<T, PictureAllocator<T>>;

}  // namespace quorlin
