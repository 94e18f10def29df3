/*
 * Turns the name typed in a save dialog into the name to write, adding the chosen filter's
 * extension when the file part has none. SaveDialogName picks the filter's patterns,
 * FilterExtension reduces them to one extension or a fallback, and WithExtension appends it.
 * HasExtension and WithExtension judge only the text after the last '/', through FilePart.
 */
#include "base/save_name.h"

#include <cstddef>

namespace quorlin {

namespace {

// "a/b.txt" gives "b.txt", "dir/" gives "", and a path without a slash is returned whole.
std::string_view FilePart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The first ';'-separated pattern of `patterns`, without surrounding spaces.
std::string_view FirstPattern(std::string_view patterns) {
  // substr with npos keeps all of the text when there is no ';', so "*.CSV;*.TXT" gives "*.CSV"
  // and "*.CSV" stays as it is.
  std::string_view first = patterns.substr(0, patterns.find(';'));
  while (!first.empty() && first.front() == ' ') first.remove_prefix(1);
  while (!first.empty() && first.back() == ' ') first.remove_suffix(1);
  return first;
}

}  // namespace

bool HasExtension(std::string_view path) {
  const std::string_view name = FilePart(path);
  const std::size_t dot = name.rfind('.');
  // dot + 1 < size needs at least one character after the dot: ".profile" has dot 0 and size 8,
  // while "photo." has dot 5 and size 6.
  return dot != std::string_view::npos && dot + 1 < name.size();
}

std::string FilterExtension(std::string_view patterns, std::string_view typeExtension,
                            std::string_view fallback) {
  const std::string_view pattern = FirstPattern(patterns);
  const std::size_t dot = pattern.rfind('.');
  if (dot != std::string_view::npos && dot + 1 < pattern.size()) {
    const std::string_view extension = pattern.substr(dot + 1);
    // A pattern without '*', '?' or '[' after its dot spells its extension exactly, so "*.CSV"
    // gives "CSV", while "*.SC?" goes on to the case below.
    const bool spelt = extension.find_first_of("*?[") == std::string_view::npos;
    if (spelt) return std::string(extension);
    // "*.SC?": the dialog's own extension for the file; "*.*" names none.
    if (extension != "*" && !typeExtension.empty()) return std::string(typeExtension);
  }
  // Reached for a pattern with no dot or nothing after it, for "*.*", and for "*.SC?" when
  // typeExtension is empty.
  return std::string(fallback);
}

std::string WithExtension(std::string_view path, std::string_view extension) {
  std::string name(path);
  // An empty file part ("" or "dir/") is returned as typed; past this check the name is not empty,
  // so name.back() below has a character to read.
  if (extension.empty() || HasExtension(path) || FilePart(path).empty()) return name;
  if (name.back() != '.') name += '.';
  name += extension;
  return name;
}

std::string SaveDialogName(std::string_view typed, const FileNamePrompt& prompt, int filterIndex) {
  // Any index outside the filter list, -1 included, counts as no filter.
  const bool chosen =
      filterIndex >= 0 && static_cast<std::size_t>(filterIndex) < prompt.filters.size();
  const std::string extension =
      chosen ? FilterExtension(prompt.filters[static_cast<std::size_t>(filterIndex)].patterns,
                               prompt.typeExtension, prompt.defaultExtension)
             : prompt.defaultExtension;
  return WithExtension(typed, extension);
}

}  // namespace quorlin
