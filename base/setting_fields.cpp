/*
 * Describes each settable ConvertSetting field by name, byte offset, kind, range and optional list
 * of value names. The table drives both the parsing of FIELD=VALUE text into a setting and the
 * help list of fields with their defaults. Every read and write goes through a field's offset into
 * the record, so the table's order decides only the order of names in messages and help. Integer
 * fields take a number in range or one of their names, whose position plus firstValue is the
 * stored number. The screen mode field instead takes a SCREEN number or a mode name.
 */
#include "base/setting_fields.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

namespace quorlin {
namespace {

// The full int32 range held as long long, for colorZeroX and colorZeroY, so the range check
// compares in a type wider than the stored value.
constexpr long long kIntMin = INT32_MIN;
constexpr long long kIntMax = INT32_MAX;

// The position of each name is the number it stands for: "SCATTER" is 0, "CLUSTER" is 2.
std::span<const char* const> PaletteSelectTexts() {
  static constexpr const char* kTexts[] = {"SCATTER", "MAX", "CLUSTER"};
  return kTexts;
}

// Gives a row its member's name as text and its byte offset in ConvertSetting from a single
// mention, so the two cannot disagree.
#define QF(f) #f, offsetof(ConvertSetting, f)
// min and max bound a number typed for the field, texts lists names for its values, and firstValue
// is the number of the first name (1 for outputTarget); only screenMode sets the last column,
// sending it to ParseScreenMode.
constexpr SettingField kFields[] = {
    {QF(screenMode), SettingKind::Int, 0, 13, ScreenModeNames, 0, LoadRule::kModulo, 14, true},
    {QF(errorIgnore), SettingKind::Int, 0, 255, nullptr, 0, LoadRule::kUnsignedMax, 255},
    {QF(errorDiffusion), SettingKind::Flag, 0, 1, nullptr, 0, LoadRule::kNone, 0},
    {QF(interlace), SettingKind::Flag, 0, 1, nullptr, 0, LoadRule::kNone, 0},
    {QF(paletteSelectMode), SettingKind::Int, 0, 2, PaletteSelectTexts, 0, LoadRule::kMask, 1},
    {QF(errorMultiply), SettingKind::Float, 0, 0, nullptr, 0, LoadRule::kNone, 0},
    {QF(fixedPalette), SettingKind::Flag, 0, 1, nullptr, 0, LoadRule::kNone, 0},
    {QF(resize), SettingKind::Flag, 0, 1, nullptr, 0, LoadRule::kNone, 0},
    {QF(paletteOutput), SettingKind::Int, 0, 3, PaletteOutputTexts, 0, LoadRule::kModulo, 5},
    {QF(autoFileName), SettingKind::Flag, 0, 1, nullptr, 0, LoadRule::kNone, 0},
    {QF(yjkAlgorithm), SettingKind::Int, 0, 5, YjkAlgorithmTexts, 0, LoadRule::kModulo, 5},
    {QF(recalcJK), SettingKind::Flag, 0, 1, nullptr, 0, LoadRule::kNone, 0},
    {QF(ditherPattern), SettingKind::Int, 0, 9, DitherPatternTexts, 0, LoadRule::kModulo, 9},
    {QF(outputTarget), SettingKind::Int, 1, 3, OutputTargetTexts, 1, LoadRule::kMask, 3},
    {QF(sourceBits), SettingKind::Int, 0, 4, SourceBitsTexts, 0, LoadRule::kModulo, 5},
    {QF(ditherSynthesis), SettingKind::Int, 0, 3, DitherSynthesisTexts, 0, LoadRule::kMask, 3},
    {QF(noColorZero), SettingKind::Flag, 0, 1, nullptr, 0, LoadRule::kNone, 0},
    {QF(colorZeroMode), SettingKind::Int, 0, 2, ColorZeroModeTexts, 0, LoadRule::kModulo, 3},
    {QF(colorZeroColor), SettingKind::Color, 0, 0, nullptr, 0, LoadRule::kNone, 0},
    {QF(colorZeroX), SettingKind::Int, kIntMin, kIntMax, nullptr, 0, LoadRule::kNone, 0},
    {QF(colorZeroY), SettingKind::Int, kIntMin, kIntMax, nullptr, 0, LoadRule::kNone, 0},
    {QF(netTile), SettingKind::Flag, 0, 1, nullptr, 0, LoadRule::kNone, 0},
    {QF(paletteSort), SettingKind::Int, 0, 4, PaletteSortTexts, 0, LoadRule::kNone, 0},
    {QF(alwaysDefault), SettingKind::Flag, 0, 1, nullptr, 0, LoadRule::kNone, 0},
    {QF(machine), SettingKind::Byte, 0, 1, MachineTexts, 0, LoadRule::kNone, 0},
    {QF(settingToUse), SettingKind::Int, 0, 2, SettingToUseTexts, 0, LoadRule::kNone, 0},
    {QF(line192), SettingKind::Flag, 0, 1, nullptr, 0, LoadRule::kNone, 0},
    {QF(resampleMode), SettingKind::Int, 0, 1, ResampleModeTexts, 0, LoadRule::kNone, 0},
    {QF(aspectMode), SettingKind::Int, 0, 1, AspectModeTexts, 0, LoadRule::kNone, 0},
    {QF(fillColor), SettingKind::Color, 0, 0, nullptr, 0, LoadRule::kNone, 0},
};
#undef QF

// Letter case is ignored for field names and for value words alike, so "ON" and "Scatter" are
// accepted.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The whole text must be one base-10 integer that fits in long long; from_chars takes no spaces or
// '+', so "12x", " 12" and "+12" fail while "-3" passes.
bool ParseInteger(std::string_view v, long long& out) {
  const char* end = v.data() + v.size();
  auto [p, ec] = std::from_chars(v.data(), end, out);
  return ec == std::errc() && p == end && !v.empty();
}

// An optional minus and at least one digit, whether or not the number fits.
bool IsIntegerText(std::string_view v) {
  // Lets "99999999999999999999", which ParseInteger refuses as too large, still be reported as out
  // of range rather than as no number.
  if (!v.empty() && v[0] == '-') v.remove_prefix(1);
  return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// {"A", "B"} gives "A", "B" with each name in double quotes, the form used in errors and help.
std::string QuotedTexts(std::span<const char* const> texts) {
  std::string list;
  for (const char* t : texts) list += std::string(list.empty() ? "" : ", ") + "\"" + t + "\"";
  return list;
}

// Text broken after commas into lines of at most 92 characters, each after an indent of four;
// without the first line's indent, which the caller gives.
std::string Wrapped(const std::string& text) {
  std::string out, line;
  std::size_t start = 0;
  // Each piece runs up to and including its ", ", so a line ends on a comma whose trailing space
  // is cut when the line is closed; a piece longer than 92 characters is not split and stands on
  // its own line.
  while (start < text.size()) {
    std::size_t comma = text.find(", ", start);
    const std::string piece =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma + 2 - start);
    start = comma == std::string::npos ? text.size() : comma + 2;
    if (!line.empty() && line.size() + piece.size() > 92) {
      out += line.substr(0, line.find_last_not_of(' ') + 1) + "\n    ";
      line.clear();
    }
    line += piece;
  }
  return out + line;
}

// screenMode: a SCREEN number as the script's SCREEN command reads it, or a mode's name.
bool ParseScreenMode(std::string_view value, long long& mode) {
  // Numbers outside 0..99 become -1 before the narrowing cast, so "4" gives mode 0, and
  // "100000000000" gives no mode instead of a truncated number.
  long long number = 0;
  mode = ParseInteger(value, number)
             ? ModeOfScreenNumber(number < 0 || number > 99 ? -1 : static_cast<int>(number))
             : ModeOfName(value);
  return mode >= 0;
}

// For a field from 0 to 2 with names it gives "0..2 or one of:" followed by each name in quotes.
std::string RangeText(const SettingField& f) {
  std::string text = std::to_string(f.min) + ".." + std::to_string(f.max);
  if (f.texts) {
    text += " or one of:";
    for (const char* t : f.texts()) text += std::string(" \"") + t + "\"";
  }
  return text;
}

}  // namespace

std::span<const SettingField> SettingFields() { return kFields; }

// A one-byte field is zero-extended; a wider one is read as four bytes through memcpy, which needs
// no alignment at the offset.
std::int32_t ReadFieldInteger(const ConvertSetting& s, const SettingField& f) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&s) + f.offset;
  if (FieldWidth(f) == 1) return *bytes;
  std::int32_t v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

// A one-byte field keeps only the low eight bits of v, so the caller checks the range before this
// call.
void WriteFieldInteger(ConvertSetting& s, const SettingField& f, std::int32_t v) {
  auto* bytes = reinterpret_cast<unsigned char*>(&s) + f.offset;
  if (FieldWidth(f) == 1) {
    *bytes = static_cast<unsigned char>(v);
    return;
  }
  std::memcpy(bytes, &v, sizeof v);
}

// A linear, case-blind search in which the first row whose name matches wins.
const SettingField* FindSettingField(std::string_view name) {
  for (const SettingField& f : kFields)
    if (SameText(f.name, name)) return &f;
  return nullptr;
}

bool ApplySettingAssignment(ConvertSetting& setting, std::string_view assignment,
                            std::string& error) {
  // Only the first '=' splits, so the value may contain '='; the name is not trimmed, so
  // "screenMode =5" looks up a name with a trailing space and fails.
  const std::size_t eq = assignment.find('=');
  if (eq == std::string_view::npos) {
    error = "expected FIELD=VALUE, got '" + std::string(assignment) + "'";
    return false;
  }
  const std::string_view name = assignment.substr(0, eq);
  const std::string_view value = assignment.substr(eq + 1);
  const SettingField* field = FindSettingField(name);
  if (field == nullptr) {
    error =
        "unknown setting field '" + std::string(name) + "' (known: " + SettingFieldNames() + ")";
    return false;
  }
  auto* bytes = reinterpret_cast<unsigned char*>(&setting) + field->offset;
  const std::string prefix = std::string(field->name) + ": ";
  switch (field->kind) {
    case SettingKind::Flag: {
      long long n = -1;
      // Words are tried before numbers; n stays -1 until a word matches, and as a number only 0 or
      // 1 passes.
      if (SameText(value, "on") || SameText(value, "true")) n = 1;
      if (SameText(value, "off") || SameText(value, "false")) n = 0;
      if (n < 0 && (!ParseInteger(value, n) || n < 0 || n > 1)) {
        error = prefix + "'" + std::string(value) + "' is not one of 0, 1, on, off, true, false";
        return false;
      }
      *bytes = static_cast<unsigned char>(n);
      return true;
    }
    case SettingKind::Float: {
      float f = 0;
      const char* end = value.data() + value.size();
      auto [p, ec] = std::from_chars(value.data(), end, f);
      // The negated test also refuses NaN, which fails both comparisons, while infinity and values
      // above 0.5 fail the upper bound.
      if (ec != std::errc() || p != end || value.empty() || !(f >= 0.0f && f <= 0.5f)) {
        error = prefix + "'" + std::string(value) + "' is not a number from 0.0 to 0.5";
        return false;
      }
      std::memcpy(bytes, &f, sizeof f);
      return true;
    }
    case SettingKind::Color: {
      unsigned v = 0;
      // Exactly seven characters after a '#', all six hexadecimal, since from_chars must reach the
      // end; the top, middle and low bytes go to MakeColor in that order, so #102030 passes 16, 32
      // and 48.
      bool ok = value.size() == 7 && value[0] == '#';
      if (ok) {
        auto [p, ec] = std::from_chars(value.data() + 1, value.data() + 7, v, 16);
        ok = ec == std::errc() && p == value.data() + 7;
      }
      if (!ok) {
        error = prefix + "'" + std::string(value) + "' is not a colour #RRGGBB";
        return false;
      }
      const ColorValue c = MakeColor(static_cast<int>(v >> 16), static_cast<int>((v >> 8) & 0xFF),
                                     static_cast<int>(v & 0xFF));
      std::memcpy(bytes, &c, sizeof c);
      return true;
    }
    case SettingKind::Byte:
    case SettingKind::Int: {
      long long n = 0;
      // The screen mode field skips min, max and texts: what it stores is the mode number
      // ParseScreenMode finds, written as four bytes.
      if (field->screenNumber) {
        if (!ParseScreenMode(value, n)) {
          error = prefix + "'" + std::string(value) + "' is neither an MSX SCREEN number (" +
                  ScreenNumberList() + ") nor a mode name (" + QuotedTexts(ScreenModeNames()) +
                  ", or one with a single number of its slash form such as \"SCREEN4\")";
          return false;
        }
        const auto v = static_cast<std::int32_t>(n);
        std::memcpy(bytes, &v, sizeof v);
        return true;
      }
      // A number in range is taken first; otherwise the names are tried, the i-th giving
      // firstValue + i, so outputTarget's first name stores 1.
      bool ok = ParseInteger(value, n) && n >= field->min && n <= field->max;
      if (!ok && field->texts) {
        const auto texts = field->texts();
        for (std::size_t i = 0; i < texts.size(); ++i)
          if (SameText(value, texts[i])) {
            n = field->firstValue + static_cast<long long>(i);
            ok = true;
          }
      }
      if (!ok) {
        // A number outside the range is out of range; anything else is no number at all.
        const char* problem = IsIntegerText(value) ? "' is out of range ("
                              : field->texts       ? "' is neither a number nor one of the names ("
                                                   : "' is not a number (";
        error = prefix + "'" + std::string(value) + problem + RangeText(*field) + ")";
        return false;
      }
      WriteFieldInteger(setting, *field, static_cast<std::int32_t>(n));
      return true;
    }
  }
  return false;
}

// Names in table order, joined by ", ", for the unknown-field message.
std::string SettingFieldNames() {
  std::string names;
  for (const SettingField& f : kFields) {
    if (!names.empty()) names += ", ";
    names += f.name;
  }
  return names;
}

// Each field gets a line with its name padded to 18 columns, its type padded to 8 and its default,
// then an indented line of accepted values; the defaults are read from DefaultSetting through the
// same offsets the parser writes.
std::string FormatSettingFieldList() {
  const ConvertSetting defaults = DefaultSetting();
  const auto* record = reinterpret_cast<const unsigned char*>(&defaults);
  std::string out;
  // Scratch buffer for snprintf; text longer than 159 characters is cut off at the buffer's end.
  char line[160];
  for (const SettingField& f : kFields) {
    const std::int32_t i = ReadFieldInteger(defaults, f);
    std::string type, values, fallback;
    switch (f.kind) {
      case SettingKind::Flag:
        type = "flag";
        values = "on, off (also true, false, 1, 0)";
        // A flag is read as one byte, nonzero meaning on.
        fallback = record[f.offset] ? "on" : "off";
        break;
      case SettingKind::Float: {
        float v;
        std::memcpy(&v, record + f.offset, sizeof v);
        type = "number";
        values = "0.0 to 0.5";
        std::snprintf(line, sizeof line, "%g", static_cast<double>(v));
        fallback = line;
        break;
      }
      case SettingKind::Color: {
        type = "colour";
        values = "#RRGGBB";
        const auto c = static_cast<std::uint32_t>(i);
        std::snprintf(line, sizeof line, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF,
                      (c >> 16) & 0xFF);
        fallback = line;
        break;
      }
      case SettingKind::Byte:
      case SettingKind::Int:
        if (f.screenNumber) {
          type = "mode";
          values = "an MSX SCREEN number: " + ScreenNumberList() + "\n    " +
                   Wrapped("or a mode name: " + QuotedTexts(ScreenModeNames()) +
                           ", or one with a single number of its slash form (\"SCREEN4\", "
                           "\"SCREEN11(256lines)\")");
          fallback = ScreenModeName(i);
        } else if (f.texts) {
          type = "choice";
          const auto texts = f.texts();
          for (std::size_t k = 0; k < texts.size(); ++k) {
            const long long number = f.firstValue + static_cast<long long>(k);
            values += (k == 0 ? "" : "\n    ") + std::to_string(number) + " \"" + texts[k] + "\"";
            // The default is shown with its name only when it equals one of the listed numbers;
            // otherwise fallback stays empty.
            if (number == i) fallback = std::to_string(number) + " \"" + texts[k] + "\"";
          }
        } else {
          type = "integer";
          values = std::to_string(f.min) + " to " + std::to_string(f.max);
          fallback = std::to_string(i);
        }
        break;
    }
    std::snprintf(line, sizeof line, "%-18s %-8s default: ", f.name, type.c_str());
    out += line + fallback + "\n    " + values + "\n";
  }
  return out;
}

}  // namespace quorlin
