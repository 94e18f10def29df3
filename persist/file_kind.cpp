/*
 * Both checks query std::filesystem with an error_code, so a failing query gives false instead of
 * throwing.
 */
#include "persist/file_kind.h"

#include <filesystem>
#include <system_error>

namespace quorlin {

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool IsRegularFileOrAbsent(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // Tested before ec, so an absent path counts as writable whatever ec holds.
  if (status.type() == std::filesystem::file_type::not_found) return true;
  return !ec && status.type() == std::filesystem::file_type::regular;
}

}  // namespace quorlin
