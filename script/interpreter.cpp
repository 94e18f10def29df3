/*
 * Runs a Shift-JIS command script against the interpreter's script setting. Execute skips blanks,
 * reads a command word and matches it against kCommands in English or Japanese spelling. Dispatch
 * then reads that command's arguments and either changes the setting or file name, or calls
 * ScriptActions and UserInterface. The run stops at the end of the text, at a NUL byte, at an
 * unknown word or at the first failed command; Fail records the failure on the owner and routes
 * the message. Run holds only the text and the byte position, while the setting and file name live
 * in the ScriptInterpreter so they outlast the run.
 */
#include "script/interpreter.h"

#include <cstdint>
#include <functional>

#include "script/expression.h"

namespace quorlin {

namespace {

// A token is cut after 31 bytes and the remaining bytes are read as the next token, so a name
// longer than this never matches a table entry.
constexpr std::size_t kMaxWord = 31;
// ReadString keeps at most capacity - 1 bytes, so a path may hold 31 bytes; a 32nd byte before the
// closing quote makes the string fail.
constexpr std::size_t kPathStringCapacity = 32;
constexpr std::size_t kMessageCapacity = 1024;

// A byte in these ranges starts a two-byte Shift-JIS character whose second byte can fall in the
// ASCII range, so callers step over both bytes together.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// ASCII letters match in either case; both bytes of a double-byte character match exactly.
bool SameWord(std::string_view a, std::string_view b) {
  // Sizes are in bytes, so a double-byte spelling matches only a word of the same byte length.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (IsLeadByte(x)) {
      // The trail byte is compared exactly and not case-folded, so a trail byte that happens to be
      // a lower-case letter is not matched against its upper-case form. A lead byte with no byte
      // after it never matches.
      if (x != y || i + 1 >= a.size() || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    // Only ASCII a-z are folded to upper case, so "setflag" matches "SETFLAG".
    const auto fx = (x >= 'a' && x <= 'z') ? x - 32 : x;
    const auto fy = (y >= 'a' && y <= 'z') ? y - 32 : y;
    if (fx != fy) return false;
  }
  return true;
}

// One table entry: an English name, an optional Shift-JIS name (nullptr when there is none) and
// the value returned when either name matches.
struct Word {
  const char* english;
  const char* japanese;  // Shift-JIS bytes
  int value;
};

// Linear search in table order; the first match wins. It returns -1 when nothing matches, so every
// table value must be non-negative for callers to tell a miss from a hit.
int LookupWord(const Word* table, std::size_t count, std::string_view word) {
  for (std::size_t i = 0; i < count; ++i) {
    if (SameWord(word, table[i].english) ||
        (table[i].japanese && SameWord(word, table[i].japanese)))
      return table[i].value;
  }
  return -1;
}

template <std::size_t N>
int LookupWord(const Word (&table)[N], std::string_view word) {
  return LookupWord(table, N, word);
}

enum Command {
  kLoadSetting,
  kConvert,
  kSetFileName,
  kComment,
  kScreen,
  kMsg,
  kSetFlag,
  kSetting,
  kPalette,
  kPalMode,
  kCutErr,
  kGosaVal,
  kSelColMode,
  kDitherAdd,
  kAlgoMode
};

// ReadToken stops only at blanks, commas, '=' and the end, so ";" must be followed by one of
// these; ";note" is read as one unknown word and fails with "Syntax error.".
constexpr Word kCommands[] = {
    {"LOADSETTING", "\x90\xDD\x92\xE8\x93\xC7\x8D\x9E", kLoadSetting},
    {"CONVERT", "\x95\xCF\x8A\xB7\x8F\x88\x97\x9D", kConvert},
    {"SETFILENAME", "\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC", kSetFileName},
    {";", nullptr, kComment},
    {"SCREEN", "\x89\xE6\x96\xCA\x83\x82\x81\x5B\x83\x68", kScreen},
    {"MSG", "\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57", kMsg},
    {"SETFLAG", "\x83\x74\x83\x89\x83\x4F", kSetFlag},
    {"SETTING", "\x90\xDD\x92\xE8\x89\xE6\x96\xCA\x95\x5C\x8E\xA6", kSetting},
    {"PALETTE", "\x83\x70\x83\x8C\x83\x62\x83\x67", kPalette},
    {"PALMODE", "\x83\x70\x83\x8C\x83\x62\x83\x67\x93\xAE\x8D\xEC", kPalMode},
    {"CUTERR", "\x90\xD8\x82\xE8\x8E\xCC\x82\xC4\x8C\xEB\x8D\xB7", kCutErr},
    {"GOSAVAL", "\x8C\xEB\x8D\xB7\x8A\x67\x8E\x55\x8C\x57\x90\x94", kGosaVal},
    {"SELCOLMODE", "\x91\x49\x90\x46\x83\x82\x81\x5B\x83\x68", kSelColMode},
    {"DITHERADD", "\x83\x66\x83\x42\x83\x55\x89\xC1\x8E\x5A", kDitherAdd},
    {"ALGOMODE", "\x8E\xA9\x91\x52\x89\xE6\x90\xB6\x90\xAC", kAlgoMode},
};

// SETFLAG names: the value is the byte offset of the flag field in the record.
constexpr Word kFlags[] = {
    {"GOSA", "\x8C\xEB\x8D\xB7\x8A\x67\x8E\x55", offsetof(ConvertSetting, errorDiffusion)},
    {"INTERACE", "\x83\x43\x83\x93\x83\x5E\x81\x5B\x83\x8C\x81\x5B\x83\x58",
     offsetof(ConvertSetting, interlace)},
    {"PALNOCHG", "\x8C\xC5\x92\xE8\x83\x70\x83\x8C\x83\x62\x83\x67",
     offsetof(ConvertSetting, fixedPalette)},
    {"RESIZE", "\x83\x54\x83\x43\x83\x59\x92\xB2\x90\xDF", offsetof(ConvertSetting, resize)},
    {"AUTONAME", "\x8E\xA9\x93\xAE\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC",
     offsetof(ConvertSetting, autoFileName)},
    {"COLORRECALC", "\x90\x46\x8D\xB7\x8D\xC4\x8C\x76\x8E\x5A", offsetof(ConvertSetting, recalcJK)},
    {"ZERONOUSE", "\x83\x5B\x83\x8D\x8E\x67\x97\x70\x95\x73\x89\xC2",
     offsetof(ConvertSetting, noColorZero)},
    {"TILE", "\x83\x5E\x83\x43\x83\x8B", offsetof(ConvertSetting, netTile)},
};
// Any other word, an empty one included, gives -1, which SetFlag reports as "Abnormal flag data.".
constexpr Word kFlagValues[] = {
    {"TRUE", nullptr, 1}, {"ON", nullptr, 1}, {"FALSE", nullptr, 0}, {"OFF", nullptr, 0}};
constexpr Word kPalModes[] = {{"AUTO", "\x8E\xA9\x93\xAE", 0},
                              {"NOUSE", "\x96\xA2\x8E\x67\x97\x70", 1},
                              {"CUSTOM", "\x8E\x77\x92\xE8", 2}};
constexpr Word kSelColModes[] = {{"SCATTER", "\x95\xAA\x8E\x55", 0},
                                 {"MAX", "\x91\xBD\x95\xAA\x95\x7A", 1},
                                 {"CLUSTER", nullptr, 2}};
constexpr Word kDitherAdds[] = {{"ROTATE", "\x89\xF1\x93\x5D", 0},
                                {"NONE", "\x93\xAF\x88\xCA\x91\x8A", 1},
                                {"X", "\x82\x77\x82\xB8\x82\xE7\x82\xB5", 2},
                                {"Y", "\x82\x78\x82\xB8\x82\xE7\x82\xB5", 3}};
constexpr Word kAlgoModes[] = {{"NONE", "\x96\xB3\x82\xB5", 0},
                               {"RECALC", "\x8D\xC4\x8C\x76\x8E\x5A", 1},
                               {"POWERFUL", "\x83\x70\x83\x8F\x83\x74\x83\x8B", 2},
                               {"NTSC2", "\x82\x6D\x82\x73\x82\x72\x82\x62\x89\xFC", 3},
                               {"COLOR", "\x90\x46\x8D\x87\x82\xA2", 4}};

}  // namespace

// One run: the text, the position and the readers of arguments.
class ScriptInterpreter::Run {
 public:
  Run(ScriptInterpreter& owner, std::string_view text) : o_(owner), text_(text) {}

  // Returns pos_ as it is when the loop ends: past the last command on a clean run, or where the
  // failing command stopped reading.
  std::size_t Execute() {
    for (;;) {
      SkipBlanks();
      if (AtEnd()) break;
      const std::string_view word = ReadToken(/*stopOnEquals=*/true);
      // An empty word means the next byte is ',' or '=' (blanks and the end were already ruled
      // out); the run then ends without any error message and with failed_ unchanged.
      if (word.empty()) break;
      const int command = LookupWord(kCommands, word);
      if (command < 0) {
        Fail("Syntax error.");
        break;
      }
      if (!Dispatch(command)) break;
    }
    return pos_;
  }

 private:
  // Reading past the view yields NUL, so the end of the view and an embedded NUL byte both end the
  // text the same way.
  char At(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
  bool AtEnd() const { return At(pos_) == '\0'; }
  // Line ends count as blanks, so commands and their arguments may span lines; only the comment
  // command looks at line ends.
  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  void SkipBlanks() {
    while (IsBlank(At(pos_))) ++pos_;
  }

  // Always returns false so callers can write return Fail(...). The reporter receives pos_ at the
  // moment of failure, which is also what Execute returns.
  bool Fail(std::string_view message) {
    o_.failed_ = true;
    if (o_.reporter_)
      o_.reporter_(message, pos_);
    else
      o_.ui_.ShowMessage(MessageKind::kError, message);
    return false;
  }

  // Bytes up to a delimiter, at most 31; the rest of a longer word stays in the text.
  std::string_view ReadToken(bool stopOnEquals) {
    const std::size_t start = pos_;
    // The bound counts bytes, so a double-byte character can be split at the 31st byte.
    while (pos_ - start < kMaxWord) {
      const char c = At(pos_);
      if (c == '\0' || c == ',' || IsBlank(c) || (stopOnEquals && c == '=')) break;
      ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }

  // Blanks are skipped first because ReadToken itself stops at a blank and would return an empty
  // word.
  std::string_view ReadWord() {
    SkipBlanks();
    if (At(pos_) == '=') return {};
    return ReadToken(true);
  }

  // One byte, not checked; never the end of the text.
  void SkipSeparator() {
    if (!AtEnd()) ++pos_;
  }

  // The position only moves on success; on failure pos_ stays before the expression, and the
  // caller's Fail reports that position.
  bool ReadExpression(std::int32_t& value) { return EvaluateExpression(text_, pos_, value); }

  // Any control byte, including a line end or the end of the text, ends the copy and then fails
  // the closing-quote check, so a string cannot span lines. There is no escape for '"'. Capacity
  // must be at least 1.
  bool ReadString(std::size_t capacity, std::string& out) {
    SkipBlanks();
    if (At(pos_) != '"') return Fail("Cannot find string.");
    ++pos_;
    out.clear();
    while (out.size() < capacity - 1) {
      const auto c = static_cast<unsigned char>(At(pos_));
      if (c < 0x20 || c == '"') break;
      out += static_cast<char>(c);
      ++pos_;
    }
    if (At(pos_) != '"') return Fail("Cannot find string tarminater \". ");
    ++pos_;
    return true;
  }

  // All three callers share this one failure message.
  bool SetByWord(const Word* table, std::size_t count, std::int32_t& field) {
    const int v = LookupWord(table, count, ReadWord());
    if (v < 0) return Fail("Abnormal palette mode.");
    field = v;
    return true;
  }

  // Returns false to stop the run; every case returns true once its command is done. Each error
  // path goes through Fail, except where ReadString has already failed.
  bool Dispatch(int command) {
    ConvertSetting& s = o_.setting_;
    switch (command) {
      case kLoadSetting: {
        std::string path;
        if (!ReadString(kPathStringCapacity, path)) return false;
        // LoadSetting writes straight into the script setting, so later commands in the run see
        // what was loaded.
        if (!o_.actions_.LoadSetting(path, s)) return Fail("Read error ( Setting file ).");
        return true;
      }
      case kConvert: return Convert();
      case kSetFileName: return ReadString(kPathStringCapacity, o_.fileName_);
      case kComment:
        while (!AtEnd() && At(pos_) != '\r' && At(pos_) != '\n') ++pos_;
        return true;
      case kScreen: {
        std::int32_t v;
        if (!ReadExpression(v)) return Fail("Abnormal screen mode.");
        // A negative result from ModeOfScreenNumber is treated as a screen number with no mode.
        const int mode = ModeOfScreenNumber(v);
        if (mode < 0) return Fail("Abnormal screen mode.");
        s.screenMode = mode;
        return true;
      }
      case kMsg: {
        std::string message;
        if (!ReadString(kMessageCapacity, message)) return false;
        o_.ui_.ShowMessage(MessageKind::kScriptOutput, message);
        return true;
      }
      case kSetFlag: return SetFlag();
      case kSetting: {
        // The dialog edits a copy, so cancelling it leaves the script setting unchanged.
        ConvertSetting working = s;
        if (o_.ui_.EditSetting(working, SettingPurpose::kScript)) s = working;
        return true;
      }
      case kPalette: {
        // Each expression leaves the position past its trailing white space, so one separator byte
        // is skipped between arguments. For example, "PALETTE 3,7,0,7" sets entry 3 to red 7,
        // green 0, blue 7.
        std::int32_t v[4];
        for (int i = 0; i < 4; ++i) {
          if (i > 0) SkipSeparator();
          if (!ReadExpression(v[i])) return Fail("Abnormal palette setting.");
        }
        // Ranges are checked only after all four values are read: index 0 to 15, and each level 0
        // to 7.
        if (v[0] < 0 || v[0] > 15) return Fail("Abnormal palette setting.");
        for (int i = 1; i < 4; ++i)
          if (v[i] < 0 || v[i] > 7) return Fail("Abnormal palette setting.");
        s.palette[v[0]].red = v[1];
        s.palette[v[0]].green = v[2];
        s.palette[v[0]].blue = v[3];
        return true;
      }
      case kPalMode: {
        std::int32_t index;
        // The index is checked before it is used to select a colorMode entry.
        if (!ReadExpression(index) || index < 0 || index > 15)
          return Fail("Abnormal palette setting.");
        SkipSeparator();
        const int mode = LookupWord(kPalModes, ReadWord());
        if (mode < 0) return Fail("Abnormal palette mode.");
        s.colorMode[index] = static_cast<std::uint8_t>(mode);
        return true;
      }
      case kCutErr: {
        std::int32_t v;
        // 0 to 255 inclusive.
        if (!ReadExpression(v) || v < 0 || v > 255) return Fail("Abnormal 'ignore error' number.");
        s.errorIgnore = v;
        return true;
      }
      case kGosaVal: {
        std::int32_t v;
        if (!ReadExpression(v) || v < 0 || v > 500)
          return Fail("Abnormal 'error multiply' number.");
        // The integer is read in thousandths: GOSAVAL 500 stores 0.5f and 250 stores 0.25f.
        s.errorMultiply = static_cast<float>(v) / 1000.0f;
        return true;
      }
      case kSelColMode:
        return SetByWord(kSelColModes, std::size(kSelColModes), s.paletteSelectMode);
      case kDitherAdd: return SetByWord(kDitherAdds, std::size(kDitherAdds), s.ditherSynthesis);
      case kAlgoMode: return SetByWord(kAlgoModes, std::size(kAlgoModes), s.yjkAlgorithm);
    }
    // Every value in kCommands has a case above, so this is reached only for a value outside the
    // table.
    return false;
  }

  // Syntax: flag name, blanks, exactly one separator byte, then the value word. "SETFLAG RESIZE =
  // ON" writes 1, while "SETFLAG RESIZE ON" skips the 'O' as the separator, reads "N" and fails.
  bool SetFlag() {
    const std::string_view name = ReadWord();
    const int offset = LookupWord(kFlags, name);
    if (name.empty() || offset < 0 || AtEnd()) return Fail("Abnormal flag name.");
    SkipBlanks();
    SkipSeparator();
    const int value = LookupWord(kFlagValues, ReadWord());
    if (value < 0) return Fail("Abnormal flag data.");
    // The store is a single byte at the field's offset within the setting record.
    reinterpret_cast<std::uint8_t*>(&o_.setting_)[offset] = static_cast<std::uint8_t>(value);
    return true;
  }

  bool Convert() {
    // The permission check comes before the file-name check, so a run that may not convert gets
    // this message even with no file name set.
    if (!o_.actions_.ConvertAllowed()) return Fail("CONVERT cannot be used here.");
    if (o_.fileName_.empty()) return Fail("File name is blank.");
    UserInterface& ui = o_.ui_;
    // Once progress is shown, every path below closes it, on a read failure as well as after
    // converting.
    ui.ShowProgress(o_.fileName_);
    const int source = o_.actions_.LoadSource(o_.fileName_);
    if (source < 0) {
      Fail("Read error");
      ui.CloseProgress();
      return false;
    }
    // Per ScriptActions, false means no preview kept the source, so it is released here. The
    // command succeeds either way.
    if (!o_.actions_.Convert(o_.setting_, source)) o_.actions_.ReleaseSource(source);
    ui.CloseProgress();
    return true;
  }

  ScriptInterpreter& o_;
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The setting, file name and failure flag are reset at the start of each run, so nothing carries
// over between runs; the reporter persists.
std::size_t ScriptInterpreter::RunScript(std::string_view text, const std::string& initialFileName,
                                         const ConvertSetting& defaultSetting) {
  setting_ = defaultSetting;
  fileName_ = initialFileName;
  failed_ = false;
  Run run(*this, text);
  return run.Execute();
}

ScriptPlace PlaceOfPosition(std::string_view text, std::size_t position) {
  ScriptPlace place{1, 1};
  const std::size_t end = position < text.size() ? position : text.size();
  for (std::size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      // CR LF counts as one line end only when both bytes lie before the position; a lone CR or LF
      // each count as one.
      if (c == '\r' && i + 1 < end && text[i + 1] == '\n') ++i;
      ++place.line;
      place.column = 1;
      continue;
    }
    // A lead byte takes its trail byte with it, so a double-byte character adds one column. A lead
    // byte that is the last counted byte counts alone.
    if (IsLeadByte(c) && i + 1 < end) ++i;
    ++place.column;
  }
  return place;
}

}  // namespace quorlin
