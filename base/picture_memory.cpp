#include "base/picture_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define QUORLIN_PICTURE_MEMORY_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORLIN_PICTURE_MEMORY_FROM_HEAP 1
#endif
#endif

namespace quorlin {
namespace {

#if !defined(QUORLIN_PICTURE_MEMORY_FROM_HEAP)
std::size_t PageBytes() noexcept {
  static const std::size_t page = [] {
    const long bytes = ::sysconf(_SC_PAGESIZE);
    return bytes > 0 ? static_cast<std::size_t>(bytes) : std::size_t{4096};
  }();
  return page;
}

std::size_t RoundUp(std::size_t bytes, std::size_t unit) noexcept {
  return (bytes + unit - 1) / unit * unit;
}

// The pages of a block, as mapped: its size rounded up to whole pages.
std::size_t MappedBytes(std::size_t bytes) noexcept { return RoundUp(bytes, PageBytes()); }

// Maps `bytes` on a kHugePageBytes boundary: a mapping one huge page larger is made and
// what lies before the boundary and after the block is given back.
void* MapAligned(std::size_t bytes) noexcept {
  const std::size_t mapped = MappedBytes(bytes);
  if (mapped < bytes || mapped + kHugePageBytes < mapped) return nullptr;
  void* raw = ::mmap(nullptr, mapped + kHugePageBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = RoundUp(start, kHugePageBytes);
  const std::size_t before = aligned - start;
  const std::size_t after = kHugePageBytes - before;
  if (before != 0) ::munmap(raw, before);
  if (after != 0) ::munmap(reinterpret_cast<void*>(aligned + mapped), after);
  void* block = reinterpret_cast<void*>(aligned);
  // Only advice: where the system has no huge pages to give, the block works as it is.
  const std::size_t whole = mapped / kHugePageBytes * kHugePageBytes;
  if (whole != 0) (void)::madvise(block, whole, MADV_HUGEPAGE);  // advice: refused is fine
  return block;
}
#endif

}  // namespace

bool PictureMemoryMapsLargeBlocks() noexcept {
#if defined(QUORLIN_PICTURE_MEMORY_FROM_HEAP)
  return false;
#else
  return true;
#endif
}

void* AllocatePictureMemory(std::size_t bytes) noexcept {
#if !defined(QUORLIN_PICTURE_MEMORY_FROM_HEAP)
  if (bytes >= kHugePageBytes) return MapAligned(bytes);
#endif
  return ::operator new(bytes == 0 ? 1 : bytes, std::nothrow);
}

void FreePictureMemory(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
#if !defined(QUORLIN_PICTURE_MEMORY_FROM_HEAP)
  if (bytes >= kHugePageBytes) {
    ::munmap(block, MappedBytes(bytes));
    return;
  }
#else
  (void)bytes;  // only the mapped blocks need their size
#endif
  ::operator delete(block);
}

}  // namespace quorlin
