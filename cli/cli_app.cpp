#include "cli/cli_app.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/script_help.h"
#include "app/session.h"
#include "app/thumbnail.h"
#include "base/convert_setting.h"
#include "base/file_stream.h"
#include "base/setting_fields.h"
#include "cli/picture_job.h"
#include "cli/terminal_user_interface.h"
#include "input/plugin_loader.h"
#include "persist/app_settings.h"
#include "persist/config_file.h"
#include "persist/setting_file.h"
#include "script/interpreter.h"
#include "script/script_file.h"

namespace quorlin::cli {
namespace {

// --- Commands and their texts --------------------------------------------------------------

enum CommandBit : unsigned { kConvert = 1, kRun = 2, kSummary = 4 };
constexpr unsigned kAllCommands = kConvert | kRun | kSummary;

struct CommandText {
  const char* name;
  const char* usage;  // the usage lines, each ended by '\n'
  const char* help;   // what follows them in the command's own help
};

constexpr const char* kSettingOptions =
    "  --setting FILE.QLS     start from this setting file (default: QUORLIN.QLS in the working\n"
    "                         directory when it exists, else the built-in defaults)\n"
    "  --set FIELD=VALUE      change one field of the setting; 'quorlin-cli fields' lists the\n"
    "                         fields and their values, e.g. --set screenMode=8 (an MSX SCREEN\n"
    "                         number or a name such as SCREEN12), --set resize=on,\n"
    "                         --set \"ditherPattern=pattern of brick\"\n"
    "  -e TEXT                run script commands on the setting, e.g. -e \"SCREEN 8 GOSAVAL 300\"\n"
    "                         (CONVERT is not allowed there); --set and -e apply in the order given\n";

constexpr const char* kOutputOptions =
    "  -o, --output DIR       write the output files into DIR (created when missing)\n"
    "  --preview              also write the 512x424 preview as NAME.preview.bmp\n";

const std::string kConvertHelp = std::string(
    "Converts each PICTURE (BMP, or PNG, JPEG, GIF and WebP through the import plug-in) with the\n"
    "starting setting and writes its screen file under an automatic name beside the picture or in\n"
    "the output folder: cat.SC5 (palette inside), cat.SR5, cat.SR8, cat.SRC, or cat.S51 and\n"
    "cat.S50 for an interlaced pair; palette files cat.PL5 or cat.CSV when the setting asks for\n"
    "them. The built-in setting converts to SCREEN5 and places the picture at its own size in the\n"
    "top-left corner, without resizing it; --set resize=on fits it to the screen.\n"
    "\n"
    "Options:\n") + kSettingOptions + kOutputOptions +
    "  --save-setting FILE    write the setting as the last conversion left it; without pictures,\n"
    "                         the starting setting after --setting, --set and -e\n"
    "  -j, --jobs N           convert N pictures at once (default: one per processor core)\n"
    "  -q, --quiet            show nothing but errors\n"
    "  -h, --help             show this text\n"
    "\n"
    "A picture whose files an earlier picture of the same call wrote (cat.bmp and cat.png) is not\n"
    "converted: the earlier files stay and the exit status is 1. A batch of more than one picture\n"
    "ends with a line such as \"converted 49 of 50 pictures\".\n";

const std::string kRunHelp = std::string(
    "Runs the script once, or once per PICTURE with the picture as its file name, which CONVERT\n"
    "converts until SETFILENAME names another file. Each run starts from the starting setting;\n"
    "runs follow one another. Output files get automatic names as with convert.\n"
    "\n"
    "Options:\n") + kSettingOptions + kOutputOptions +
    "  --save-setting FILE    write the script setting as the last run left it\n"
    "  -q, --quiet            show nothing but errors\n"
    "  -h, --help             show this text\n"
    "\n"
    "A CONVERT that would write files an earlier run of the same call wrote is not converted.\n"
    "Errors name the script place: convert.txt:3:9: Error: Abnormal palette setting.\n";

const std::string kSummaryHelp = std::string(
    "Prints the thirteen-line summary of SETTING.QLS, or of the starting setting, after --set and\n"
    "-e.\n"
    "\n"
    "Options:\n") + kSettingOptions +
    "  -h, --help             show this text\n";

constexpr const char* kFieldsHelp =
    "Lists every field that --set FIELD=VALUE changes, with its type, the values it takes and\n"
    "its built-in default.\n";

constexpr const char* kHelpHelp =
    "Shows the help text, or the help text of COMMAND; 'help script' lists the commands and words\n"
    "of the script language.\n";

constexpr const char* kThumbnailHelp =
    "Writes the picture's thumbnail, fitted in SIZE x SIZE pixels with its proportions kept, as an\n"
    "8-bit RGB PNG. PICTURE is anything convert reads, MSX screen files (.SC5, .SR8, .S51 with its\n"
    ".S50, ...) included; an MSX screen is drawn in the shape the MSX shows it. OUT.png is written\n"
    "whole or not at all.\n"
    "\n"
    "Options:\n"
    "  -s, --size SIZE        the largest width and height (1 to 4096; default 256)\n"
    "  -q, --quiet            show nothing but errors\n"
    "  -h, --help             show this text\n";
constexpr const char* kVersionHelp = "Prints the version of quorlin-cli.\n";

const CommandText kCommands[] = {
    {"convert",
     "Usage: quorlin-cli convert [options] PICTURE...\n"
     "       quorlin-cli convert [options] --save-setting FILE.QLS\n",
     kConvertHelp.c_str()},
    {"run", "Usage: quorlin-cli run [options] SCRIPT.TXT [PICTURE...]\n", kRunHelp.c_str()},
    {"summary", "Usage: quorlin-cli summary [options] [SETTING.QLS]\n", kSummaryHelp.c_str()},
    {"fields", "Usage: quorlin-cli fields\n", kFieldsHelp},
    {"thumbnail", "Usage: quorlin-cli thumbnail [-s SIZE] PICTURE OUT.png\n", kThumbnailHelp},
    {"help", "Usage: quorlin-cli help [COMMAND | script]\n", kHelpHelp},
    {"version", "Usage: quorlin-cli version   (also -V, --version)\n", kVersionHelp},
};

constexpr const char* kUsage =
    "Usage: quorlin-cli convert [options] PICTURE...\n"
    "       quorlin-cli run [options] SCRIPT.TXT [PICTURE...]\n"
    "       quorlin-cli summary [options] [SETTING.QLS]\n"
    "       quorlin-cli thumbnail [-s SIZE] PICTURE OUT.png\n"
    "       quorlin-cli fields | help [COMMAND | script] | version\n";

constexpr const char* kHelp =
    "Converts pictures into MSX2/MSX2+ screen files (BSAVE) that an MSX loads with BLOAD.\n"
    "\n"
    "Commands:\n"
    "  convert    convert each PICTURE with the starting setting\n"
    "  run        run SCRIPT.TXT once, or once per PICTURE with it as the file name\n"
    "  summary    print the summary of a setting file (default: the starting setting)\n"
    "  thumbnail  write a picture's thumbnail as a PNG (MSX screen files too)\n"
    "  fields     list the fields --set changes, with their values and defaults\n"
    "  help       show this text, or a command's own ('quorlin-cli help convert');\n"
    "             'quorlin-cli help script' lists the script language\n"
    "  version    print the version (also -V, --version)\n"
    "\n"
    "'quorlin-cli COMMAND --help' shows the options of a command.\n"
    "Exit status: 0 all converted, 1 a picture or script failed, 2 usage error.\n";

const CommandText* FindCommand(std::string_view name) {
  for (const CommandText& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

void PrintHelp(const CommandText* command) {
  if (command == nullptr) {
    std::fputs(kUsage, stdout);
    std::fputs("\n", stdout);
    std::fputs(kHelp, stdout);
    return;
  }
  std::fputs(command->usage, stdout);
  std::fputs("\n", stdout);
  std::fputs(command->help, stdout);
}

int Usage(const std::string& problem, const CommandText* command = nullptr) {
  std::fprintf(stderr, "quorlin-cli: %s\n%s", problem.c_str(), command ? command->usage : kUsage);
  std::fprintf(stderr, "Run 'quorlin-cli help%s%s' for more.\n", command ? " " : "", command ? command->name : "");
  return kExitUsage;
}

int Version() {
  std::puts("quorlin-cli " QUORLIN_VERSION);
  return kExitOk;
}

// --- Options -------------------------------------------------------------------------------

enum class OptionId { kOutput, kJobs, kQuiet, kPreview, kSetting, kSet, kScript, kSaveSetting, kHelp };

struct OptionEntry {
  OptionId id;
  char shortName;         // '\0': none
  const char* longName;   // nullptr: none
  const char* valueName;  // nullptr: a switch without a value
  unsigned commands;      // the commands it belongs to
};

constexpr OptionEntry kOptions[] = {
    {OptionId::kOutput, 'o', "output", "a folder", kConvert | kRun},
    {OptionId::kJobs, 'j', "jobs", "a number", kConvert},
    {OptionId::kQuiet, 'q', "quiet", nullptr, kConvert | kRun},
    {OptionId::kPreview, '\0', "preview", nullptr, kConvert | kRun},
    {OptionId::kSetting, '\0', "setting", "a file", kAllCommands},
    {OptionId::kSet, '\0', "set", "FIELD=VALUE", kAllCommands},
    {OptionId::kScript, 'e', nullptr, "script text", kAllCommands},
    {OptionId::kSaveSetting, '\0', "save-setting", "a file", kConvert | kRun},
    {OptionId::kHelp, 'h', "help", nullptr, kAllCommands},
};

struct Options {
  const CommandText* command = nullptr;
  std::optional<std::string> settingFile;
  std::vector<std::pair<char, std::string>> changes;  // 's' --set, 'e' -e, in order given
  std::string outputFolder;
  bool preview = false;
  std::optional<std::string> saveSetting;
  bool quiet = false;
  bool help = false;
  int jobs = 0;
  std::vector<std::string> operands;
};

// Parses the options after the command: "--output DIR", "--output=DIR", "-o DIR", "-oDIR".
// Returns an exit status on error, nothing on success.
std::optional<int> ParseOptions(int argc, char** argv, unsigned commandBit, Options& o) {
  bool onlyOperands = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (onlyOperands || arg.size() < 2 || arg[0] != '-') {
      o.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyOperands = true;
      continue;
    }
    const OptionEntry* entry = nullptr;
    std::string shown;  // the option as the user wrote it, without its value
    std::optional<std::string> value;
    if (arg[1] == '-') {
      const std::size_t eq = arg.find('=');
      shown = arg.substr(0, eq);
      if (eq != std::string::npos) value = arg.substr(eq + 1);
      for (const OptionEntry& known : kOptions)
        if (known.longName != nullptr && shown == std::string("--") + known.longName) entry = &known;
    } else {
      shown = arg.substr(0, 2);
      for (const OptionEntry& known : kOptions)
        if (known.shortName == arg[1]) entry = &known;
      if (entry != nullptr && arg.size() > 2) {
        if (entry->valueName == nullptr) entry = nullptr;  // "-qx" is no option
        else value = arg.substr(2);
      }
    }
    if (entry == nullptr) return Usage("unknown option '" + arg + "'", o.command);
    if (!(entry->commands & commandBit))
      return Usage("option '" + shown + "' is not an option of " + o.command->name, o.command);
    if (entry->valueName != nullptr && !value) {
      if (i + 1 >= argc) return Usage("option '" + shown + "' needs " + entry->valueName, o.command);
      value = argv[++i];
    }
    if (entry->valueName == nullptr && value) return Usage("option '" + shown + "' takes no value", o.command);
    switch (entry->id) {
      case OptionId::kQuiet:
        o.quiet = true;
        break;
      case OptionId::kPreview:
        o.preview = true;
        break;
      case OptionId::kHelp:
        o.help = true;
        return std::nullopt;  // the help is all that is done
      case OptionId::kSetting:
        o.settingFile = *value;
        break;
      case OptionId::kSet:
        o.changes.emplace_back('s', *value);
        break;
      case OptionId::kScript:
        o.changes.emplace_back('e', *value);
        break;
      case OptionId::kOutput:
        if (value->empty()) return Usage("option '" + shown + "' needs a folder", o.command);
        o.outputFolder = *value;
        break;
      case OptionId::kSaveSetting:
        o.saveSetting = *value;
        break;
      case OptionId::kJobs: {
        char* end = nullptr;
        const long n = std::strtol(value->c_str(), &end, 10);
        if (value->empty() || *end != '\0' || n < 1 || n > 256)
          return Usage("option '" + shown + "' needs a number from 1 to 256", o.command);
        o.jobs = static_cast<int>(n);
        break;
      }
    }
  }
  return std::nullopt;
}

// --- Starting setting ----------------------------------------------------------------------

void Warning(const Options& o, const std::string& text) {
  if (!o.quiet) std::fprintf(stderr, "quorlin-cli: Warning: %s\n", text.c_str());
}

// The starting setting: --setting, else QUORLIN.QLS in the working directory, else defaults.
bool StartingSetting(const Options& o, ConvertSetting& setting) {
  if (!LoadStartingSetting(o.settingFile ? &*o.settingFile : nullptr, setting)) {
    std::fprintf(stderr, "quorlin-cli: cannot open setting file (%s)\n", ReadFailure(*o.settingFile).c_str());
    return false;
  }
  std::error_code ec;
  const std::string used = o.settingFile                                               ? *o.settingFile
                           : std::filesystem::is_regular_file(kDefaultSettingFileName, ec) ? kDefaultSettingFileName
                                                                                         : "";
  if (!used.empty()) {
    const std::string warning = SettingFileSizeWarning(used);
    if (!warning.empty()) Warning(o, warning);
  }
  return true;
}

// Applies --set and -e in the order given; false after printing why.
bool ApplyChanges(const Options& o, ConvertSetting& setting) {
  for (const auto& [kind, text] : o.changes) {
    if (kind == 's') {
      std::string error;
      if (!ApplySettingAssignment(setting, text, error)) {
        std::fprintf(stderr, "quorlin-cli: --set %s\n", error.c_str());
        return false;
      }
      continue;
    }
    std::string out, err;
    TerminalUserInterface ui({o.quiet, false}, out, err);
    ui.SetPrefix("quorlin-cli: ");
    class SettingOnly : public ScriptActions {
     public:
      explicit SettingOnly(TerminalUserInterface& ui) : ui_(ui) {}
      bool LoadSetting(const std::string& path, ConvertSetting& s) override {
        if (!LoadSettingFile(s, path)) {
          ui_.NoteMessageDetail(ReadFailure(path));
          return false;
        }
        const std::string warning = SettingFileSizeWarning(path);
        if (!warning.empty()) ui_.ShowMessage(MessageKind::kWarning, warning);
        return true;
      }
      int LoadSource(const std::string&) override { return -1; }
      bool Convert(ConvertSetting&, int) override { return false; }
      void ReleaseSource(int) override {}
      bool ConvertAllowed() const override { return false; }

     private:
      TerminalUserInterface& ui_;
    } actions(ui);
    ScriptInterpreter interpreter(ui, actions);
    bool failed = false;
    const std::string& script = text;  // a structured binding is not captured by every compiler
    interpreter.SetErrorReporter([&](std::string_view message, std::size_t position) {
      err += ScriptMessageLine("-e", script, "Error", message, position, ui.TakeMessageDetail());
      failed = true;
    });
    interpreter.RunScript(text, "", setting);
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    if (failed) return false;
    setting = interpreter.setting();
  }
  return true;
}

std::unique_ptr<PluginPictureLoader> OpenPlugins() {
  std::string folder;
  LoadConfigFile(folder, kConfigFileName, DefaultPluginFolder(ProgramFolder()));
  return std::make_unique<LazyPlugins>(folder);
}

// --- Batches -------------------------------------------------------------------------------

// Which jobs of a batch are done; a job may wait for an earlier one.
class JobBoard {
 public:
  explicit JobBoard(std::size_t count) : done_(count) {}
  void MarkDone(std::size_t i) {
    done_[i].store(true, std::memory_order_release);
    done_[i].notify_all();
  }
  void WaitFor(std::size_t i) const { done_[i].wait(false, std::memory_order_acquire); }

 private:
  std::vector<std::atomic<bool>> done_;
};

// What a closed stdout or stderr (a pipe whose reader went away) refuses is lost; the batch
// goes on regardless.
void Print(const JobResult& r) {
  std::fputs(r.out.c_str(), stdout);
  std::fflush(stdout);
  std::fputs(r.err.c_str(), stderr);
}

// Runs `count` jobs on up to `threads` threads, jobs taken in order, and prints each result
// in order. A job may wait on the board for an earlier job: every earlier job has been taken
// by then, so the wait always ends.
std::vector<JobResult> RunJobs(std::size_t count, int threads, JobBoard& board,
                               const std::function<JobResult(std::size_t)>& job) {
  std::vector<JobResult> results(count);
  if (threads <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      results[i] = job(i);
      board.MarkDone(i);
      Print(results[i]);
    }
    return results;
  }
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads && static_cast<std::size_t>(t) < count; ++t)
    workers.emplace_back([&] {
      for (std::size_t i; (i = next.fetch_add(1)) < count;) {
        results[i] = job(i);
        board.MarkDone(i);
      }
    });
  for (std::size_t i = 0; i < count; ++i) {
    board.WaitFor(i);
    Print(results[i]);
  }
  for (std::thread& w : workers) w.join();
  return results;
}

// --save-setting, then the exit status of the batch.
int Finish(const Options& o, bool ok, const ConvertSetting& last) {
  std::string failure;
  if (o.saveSetting && !SaveSettingFile(last, *o.saveSetting, &failure)) {
    std::fprintf(stderr, "quorlin-cli: cannot write setting file (%s)\n", failure.c_str());
    ok = false;
  }
  return ok ? kExitOk : kExitFailed;
}

void Tally(const Options& o, const std::vector<JobResult>& results, const char* format) {
  if (o.quiet || results.size() < 2) return;
  std::size_t good = 0;
  for (const JobResult& r : results) good += r.ok && r.converted ? 1 : 0;
  std::printf(format, good, results.size());
  std::fflush(stdout);
}

int Convert(const Options& o, const ConvertSetting& start, OutputOptions& out) {
  const std::size_t count = o.operands.size();
  const int threads = o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  out.progress = out.progress && threads == 1;
  BatchRecord batch;
  out.batch = &batch;
  // Every picture is converted with the same setting, so the pictures whose files are the
  // same are known before any is converted; each of them waits for the earlier ones, and
  // argument order decides, whatever -j says.
  std::vector<std::vector<std::size_t>> earlier(count);
  {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) {
      keys.push_back(FileKey(OutputNameStem(OutputBasePath(o.operands[i], o.outputFolder), start)));
      for (std::size_t j = 0; j < i; ++j)
        if (keys[j] == keys[i]) earlier[i].push_back(j);
    }
  }
  for (const std::string& warning : SettingWarnings(start, out.preview))
    if (batch.FirstTime(warning)) Warning(o, warning);

  JobBoard board(count);
  const auto results = RunJobs(count, threads, board, [&](std::size_t i) {
    JobPlace place{i, nullptr};
    if (!earlier[i].empty())
      place.waitForEarlierJobs = [&, i] {
        for (const std::size_t j : earlier[i]) board.WaitFor(j);
      };
    return ConvertPicture(o.operands[i], start, out, place);
  });
  Tally(o, results, "converted %zu of %zu pictures\n");
  bool ok = true;
  const ConvertSetting* last = &start;
  for (const JobResult& r : results) {
    ok &= r.ok;
    if (r.converted) last = &r.setting;
  }
  return Finish(o, ok, *last);
}

int Run(const Options& o, const ConvertSetting& start, OutputOptions& out) {
  const std::string& scriptPath = o.operands[0];
  std::string script, sink;
  {
    std::string err;
    TerminalUserInterface ui({o.quiet, false}, sink, err);
    ui.SetPrefix(scriptPath + ": ");
    const bool loaded = LoadScriptFile(scriptPath, script, ui);
    std::fputs(err.c_str(), stderr);
    if (!loaded) return kExitFailed;
  }
  std::vector<std::string> pictures(o.operands.begin() + 1, o.operands.end());
  if (pictures.empty()) pictures.emplace_back();
  BatchRecord batch;
  out.batch = &batch;
  // Runs follow one another: a script may depend on files an earlier run wrote.
  JobBoard board(pictures.size());
  const auto results = RunJobs(pictures.size(), 1, board, [&](std::size_t i) {
    return RunScriptJob(scriptPath, script, pictures[i], start, out, JobPlace{i, nullptr});
  });
  Tally(o, results, "the script ran without an error for %zu of %zu pictures\n");
  bool ok = true;
  for (const JobResult& r : results) ok &= r.ok;
  return Finish(o, ok, results.back().setting);
}

int Summary(const Options& o) {
  if (o.operands.size() > 1) return Usage("summary takes at most one setting file", o.command);
  Options start = o;
  if (!o.operands.empty()) start.settingFile = o.operands[0];
  ConvertSetting setting;
  if (!StartingSetting(start, setting) || !ApplyChanges(o, setting)) return kExitFailed;
  std::fputs(FormatSettingSummary("Setting", setting).c_str(), stdout);
  return kExitOk;
}

int Fields(int argc, char** argv) {
  const CommandText* command = FindCommand("fields");
  if (argc == 3 && (std::string_view(argv[2]) == "--help" || std::string_view(argv[2]) == "-h")) {
    PrintHelp(command);
    return kExitOk;
  }
  if (argc > 2) return Usage(std::string("fields takes no ") + (argv[2][0] == '-' ? "option" : "argument") +
                                 " '" + argv[2] + "'",
                             command);
  std::fputs("The fields of --set FIELD=VALUE (names and texts in any letter case):\n\n", stdout);
  std::fputs(FormatSettingFieldList().c_str(), stdout);
  return kExitOk;
}

int Help(int argc, char** argv) {
  if (argc > 3) return Usage("help takes at most one command", FindCommand("help"));
  if (argc == 2) {
    PrintHelp(nullptr);
    return kExitOk;
  }
  if (std::string_view(argv[2]) == "--help" || std::string_view(argv[2]) == "-h") {
    PrintHelp(FindCommand("help"));
    return kExitOk;
  }
  if (std::string_view(argv[2]) == "script") {
    std::fputs(ScriptLanguageHelp(), stdout);
    return kExitOk;
  }
  const CommandText* command = FindCommand(argv[2]);
  if (command == nullptr) return Usage("unknown command '" + std::string(argv[2]) + "'");
  PrintHelp(command);
  return kExitOk;
}

// thumbnail [-s SIZE] PICTURE OUT.png
int Thumbnail(int argc, char** argv) {
  const CommandText* command = FindCommand("thumbnail");
  int size = kThumbnailDefaultSize;
  bool quiet = false;
  std::vector<std::string> operands;
  auto takeSize = [&](std::string_view text) {
    int value = 0;
    for (const char c : text) {
      if (c < '0' || c > '9' || value > kThumbnailMaxSize) return false;
      value = value * 10 + (c - '0');
    }
    if (text.empty() || value < kThumbnailMinSize || value > kThumbnailMaxSize) return false;
    size = value;
    return true;
  };
  bool optionsEnded = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      operands.emplace_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "-h" || a == "--help") {
      PrintHelp(command);
      return kExitOk;
    } else if (a == "-q" || a == "--quiet") {
      quiet = true;
    } else if (a == "-s" || a == "--size") {
      if (i + 1 >= argc) return Usage(std::string(a) + " needs a size", command);
      if (!takeSize(argv[++i])) return Usage("the size must be a number from 1 to 4096", command);
    } else if (a.starts_with("--size=") || (a.starts_with("-s") && !a.starts_with("--"))) {
      if (!takeSize(a.substr(a[1] == 's' ? 2 : 7))) return Usage("the size must be a number from 1 to 4096", command);
    } else {
      return Usage("unknown option '" + std::string(a) + "'", command);
    }
  }
  if (operands.size() != 2) return Usage("thumbnail takes a picture and the PNG file to write", command);
  std::string out, err;
  TerminalUserInterface ui({quiet, false}, out, err);
  ui.SetPrefix(operands[0] + ": ");
  const std::unique_ptr<PluginPictureLoader> plugins = OpenPlugins();
  const ThumbnailStatus status = MakeThumbnail(operands[0], operands[1], size, plugins.get(), ui);
  std::fputs(out.c_str(), stdout);
  std::fputs(err.c_str(), stderr);
  return status == ThumbnailStatus::kWritten ? kExitOk : kExitFailed;
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  if (argc < 2) return Usage("missing command");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") return Help(2, argv);
  if (command == "help") return Help(argc, argv);
  if (command == "--version" || command == "-V" || command == "version") {
    if (argc > 2 && (std::string_view(argv[2]) == "--help" || std::string_view(argv[2]) == "-h")) {
      PrintHelp(FindCommand("version"));
      return kExitOk;
    }
    if (argc > 2) return Usage("version takes no arguments", FindCommand("version"));
    return Version();
  }
  if (command == "fields") return Fields(argc, argv);
  if (command == "thumbnail") return Thumbnail(argc, argv);
  if (command.size() > 1 && command[0] == '-') return Usage("unknown option '" + command + "'");
  unsigned bit = 0;
  if (command == "convert") bit = kConvert;
  if (command == "run") bit = kRun;
  if (command == "summary") bit = kSummary;
  if (bit == 0) return Usage("unknown command '" + command + "'");
  Options o;
  o.command = FindCommand(command);
  if (const auto status = ParseOptions(argc, argv, bit, o)) return *status;
  if (o.help) {
    PrintHelp(o.command);
    return kExitOk;
  }
  if (bit == kSummary) return Summary(o);
  if (bit == kConvert && o.operands.empty() && !o.saveSetting)
    return Usage("convert needs at least one picture", o.command);
  if (bit == kRun && o.operands.empty()) return Usage("run needs a script file", o.command);

  ConvertSetting start;
  if (!StartingSetting(o, start)) return kExitFailed;
  if (!ApplyChanges(o, start)) return kExitUsage;
  // Without pictures, convert --save-setting keeps the starting setting as the options left it.
  if (o.operands.empty()) return Finish(o, true, start);
  if (!o.outputFolder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(o.outputFolder, ec);
    if (!std::filesystem::is_directory(o.outputFolder)) {
      std::fprintf(stderr, "quorlin-cli: cannot create output folder (%s: %s)\n", o.outputFolder.c_str(),
                   ec ? ec.message().c_str() : "not a folder");
      return kExitFailed;
    }
  }
  const std::unique_ptr<PluginPictureLoader> plugins = OpenPlugins();
  OutputOptions out;
  out.folder = o.outputFolder;
  out.preview = o.preview;
  out.quiet = o.quiet;
  out.progress = !o.quiet && ::isatty(STDERR_FILENO);
  out.plugins = plugins.get();
  return bit == kConvert ? Convert(o, start, out) : Run(o, start, out);
}

}  // namespace quorlin::cli
