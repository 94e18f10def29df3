/*
 * Implements copying, flattening and comparing packed bitmaps, whose bytes lie either in one block
 * or in a header block plus a separate malloc'd row block. A comparison walks both parts of one
 * side in order against the other side's bytes, so bitmaps with the same bytes compare equal
 * whatever their form.
 */
#include "input/packed_bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quorlin {
namespace {

bool SameBytes(const PackedBitmap& a, std::span<const std::uint8_t> head,
               std::span<const std::uint8_t> rows) {
  if (a.size() != head.size() + rows.size()) return false;
  std::size_t at = 0;
  for (const std::span<const std::uint8_t> part : {a.Head(), a.Rows()}) {
    for (const std::uint8_t byte : part) {
      const std::uint8_t other = at < head.size() ? head[at] : rows[at - head.size()];
      if (byte != other) return false;
      ++at;
    }
  }
  return true;
}

}  // namespace

PackedBitmap::PackedBitmap(const std::vector<std::uint8_t>& bytes)
    : PackedBitmap(std::span<const std::uint8_t>(bytes)) {}

PackedBitmap::PackedBitmap(std::span<const std::uint8_t> bytes)
    : head_(bytes.begin(), bytes.end()) {}

PackedBitmap::PackedBitmap(const PackedBitmap& other)
    : head_(other.head_), rowBytes_(other.rowBytes_) {
  if (!other.rows_) return;
  // malloc(0) may return a null pointer, which the next line would take as running out of memory.
  // At least one byte is asked for, so an empty row block still stays a second block.
  rows_.reset(std::malloc(rowBytes_ == 0 ? 1 : rowBytes_));
  if (!rows_) throw std::bad_alloc();
  std::memcpy(rows_.get(), other.rows_.get(), rowBytes_);
}

PackedBitmap& PackedBitmap::operator=(const PackedBitmap& other) {
  // The copy is built first and then moved in, so a bad_alloc leaves this bitmap unchanged.
  if (this != &other) *this = PackedBitmap(other);
  return *this;
}

std::vector<std::uint8_t> PackedBitmap::Bytes() const {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size());
  bytes.insert(bytes.end(), head_.begin(), head_.end());
  const std::span<const std::uint8_t> rows = Rows();
  bytes.insert(bytes.end(), rows.begin(), rows.end());
  return bytes;
}

bool operator==(const PackedBitmap& a, const PackedBitmap& b) {
  return SameBytes(a, b.Head(), b.Rows());
}

bool operator==(const PackedBitmap& a, const std::vector<std::uint8_t>& b) {
  return SameBytes(a, b, std::span<const std::uint8_t>());
}

}  // namespace quorlin
