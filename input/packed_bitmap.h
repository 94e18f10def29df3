#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "base/picture_memory.h"

namespace quorlin {

// A packed bitmap: info header, colour table or masks, pixel rows; no file header.
//
// It is held in one block (a BMP file minus its file header, a clipboard bitmap), or in
// two: the info header and colour table in one and the pixel rows in the block a plug-in
// decoded them into, taken over as it is rather than copied behind the header (for a
// 12-megapixel photo, 36 MB less to copy and to fault in). Either way its bytes are those
// of the one-block layout: size() counts them and operator[] reads them in that order, and
// DecodeBmp reads both forms alike.
class PackedBitmap {
 public:
  // A block that the C library's malloc allocated, freed with free.
  struct MallocFree {
    void operator()(void* block) const noexcept { std::free(block); }
  };
  using MallocBlock = std::unique_ptr<void, MallocFree>;

  PackedBitmap() = default;
  // One block, copied from `bytes`.
  PackedBitmap(const std::vector<std::uint8_t>& bytes);  // NOLINT: bitmaps are made from bytes
  explicit PackedBitmap(std::span<const std::uint8_t> bytes);
  // One block, taken over.
  explicit PackedBitmap(PictureBuffer<std::uint8_t> bytes) : head_(std::move(bytes)) {}
  // Two blocks: `head` is the header and colour table, the first `rowBytes` bytes of `rows`
  // are the pixel rows; what `rows` holds beyond them is not part of the bitmap.
  PackedBitmap(PictureBuffer<std::uint8_t> head, MallocBlock rows, std::size_t rowBytes)
      : head_(std::move(head)), rows_(std::move(rows)), rowBytes_(rows_ ? rowBytes : 0) {}

  // A copy has the same form; it throws std::bad_alloc when memory runs out.
  PackedBitmap(const PackedBitmap& other);
  PackedBitmap& operator=(const PackedBitmap& other);
  PackedBitmap(PackedBitmap&&) noexcept = default;
  PackedBitmap& operator=(PackedBitmap&&) noexcept = default;
  ~PackedBitmap() = default;

  std::size_t size() const { return head_.size() + rowBytes_; }
  bool empty() const { return size() == 0; }
  std::uint8_t operator[](std::size_t at) const {
    return at < head_.size() ? head_[at]
                             : static_cast<const std::uint8_t*>(rows_.get())[at - head_.size()];
  }

  // The first block: the whole bitmap when it is one block, else its header and colour table.
  std::span<const std::uint8_t> Head() const { return head_; }
  // The pixel rows held in a block of their own; empty when the bitmap is one block.
  std::span<const std::uint8_t> Rows() const {
    return {static_cast<const std::uint8_t*>(rows_.get()), rowBytes_};
  }
  // Every byte in one block, copied.
  std::vector<std::uint8_t> Bytes() const;

  friend bool operator==(const PackedBitmap& a, const PackedBitmap& b);
  friend bool operator==(const PackedBitmap& a, const std::vector<std::uint8_t>& b);

 private:
  PictureBuffer<std::uint8_t> head_;
  MallocBlock rows_;
  std::size_t rowBytes_ = 0;
};

}  // namespace quorlin
