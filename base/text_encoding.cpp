/*
 * Converts text between Shift-JIS (CP932) and UTF-8 through iconv, writing 1024 bytes at a time,
 * and shows a file name as UTF-8 after checking whether its bytes already form valid UTF-8.
 */
#include "base/text_encoding.h"

#include <iconv.h>

#include <cerrno>

namespace quorlin {

namespace {

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // A lead byte below 0xC2 (a continuation byte or an overlong two-byte start) or above 0xF4
    // fails, and so does a sequence cut short by the end of the text.
    if (lead < 0xC2 || lead > 0xF4) return false;
    const std::size_t length = Utf8Length(lead);
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::string ShownFileName(std::string_view name) {
  return IsUtf8(name) ? std::string(name) : Cp932ToUtf8(name);
}

std::string Cp932ToUtf8(std::string_view text) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  // When iconv cannot open this conversion, the bytes come back unchanged.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string out;
  char buffer[1024];
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  while (inLeft > 0) {
    char* o = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    out.append(buffer, static_cast<std::size_t>(o - buffer));
    // E2BIG only means the buffer filled, so the loop drains it and goes on. Any other failure
    // adds U+FFFD and steps over one input byte, so the loop always advances.
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out += "\xEF\xBF\xBD";  // an invalid or cut sequence: skip one byte
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

Cp932Text Utf8ToCp932(std::string_view text) {
  Cp932Text result;
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return result;
  char buffer[1024];
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  bool failed = false;
  while (inLeft > 0 && !failed) {
    char* o = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    result.bytes.append(buffer, static_cast<std::size_t>(o - buffer));
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) failed = true;
  }
  iconv_close(cd);
  if (!failed) {
    result.ok = true;
    return result;
  }
  // inLeft counts the bytes iconv did not consume, so `at` is the offset of the failing character.
  // For example, 10 bytes with 4 left give `at` 6, and badLine is one more than the newlines
  // before it.
  const std::size_t at = text.size() - inLeft;
  const std::size_t length = Utf8Length(static_cast<unsigned char>(text[at]));
  result.badCharacter = std::string(text.substr(at, length));
  result.badLine = 1;
  for (std::size_t i = 0; i < at; ++i)
    if (text[i] == '\n') ++result.badLine;
  // The partial output is dropped, so a failed result carries no bytes.
  result.bytes.clear();
  return result;
}

}  // namespace quorlin
