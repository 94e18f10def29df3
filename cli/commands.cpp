/*
 * Runs the quorlin-cli commands. RunCommand reads argv[1] and hands help, version, fields,
 * thumbnail and decompress to their own small readers; for convert, run, summary and show it
 * parses the options into an Options with ParseOptions. Those four build the starting setting in a
 * fixed order: the file first (StartingSetting), then --set and -e (ApplyChanges). Convert, run
 * and show fill one OutputOptions that every job reads. Convert and Run also point it at a
 * BatchRecord and a ProtectedFiles on their own stack and hand the jobs to RunJobs with a
 * JobBoard. Finish turns the results and --save-setting into the exit status.
 */
#include "cli/commands.h"

#include "cli/options.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/compressed_data.h"
#include "app/headless.h"
#include "app/input_files.h"
#include "app/memory_plan.h"
#include "app/script_help.h"
#include "app/session.h"
#include "app/starting_setting.h"
#include "app/thumbnail.h"
#include "base/convert_setting.h"
#include "base/file_stream.h"
#include "base/output_rules.h"
#include "base/setting_fields.h"
#include "cli/batch.h"
#include "cli/data_options.h"
#include "cli/exit_status.h"
#include "cli/picture_job.h"
#include "cli/terminal_user_interface.h"

namespace quorlin::cli {
namespace {

// --- Starting setting ----------------------------------------------------------------------

void Warning(const Options& o, const std::string& text) {
  // Only warnings obey -q; the errors of this file go to stderr whatever -q says.
  if (!o.quiet) std::fprintf(stderr, "quorlin-cli: Warning: %s\n", text.c_str());
}

// The starting setting: --setting, else QUORLIN.QLS in the working directory, else defaults.
bool StartingSetting(const Options& o, ConvertSetting& setting) {
  // Receives from LoadStartingSetting the path of the file it read; the size check below runs only
  // when that path is not empty.
  std::string used;
  // Without --setting a null pointer is passed, and the failure message then names the file in
  // `used` instead of the option's value.
  if (!LoadStartingSetting(o.settingFile ? &*o.settingFile : nullptr, setting, &used)) {
    std::fprintf(stderr, "quorlin-cli: cannot open setting file (%s)\n",
                 TerminalText(ReadFailure(o.settingFile ? *o.settingFile : used)).c_str());
    return false;
  }
  if (!used.empty()) {
    const std::string warning = SettingFileSizeWarning(used);
    if (!warning.empty()) Warning(o, warning);
  }
  return true;
}

// Applies --set and -e in the order given; false after printing why.
bool ApplyChanges(const Options& o, ConvertSetting& setting) {
  // Each change is a pair from ParseOptions, 's' for --set and 'e' for -e, kept in command-line
  // order, so a later change to a field overrides an earlier one; the first failing change ends
  // the loop.
  for (const auto& [kind, text] : o.changes) {
    if (kind == 's') {
      std::string error;
      if (!ApplySettingAssignment(setting, text, error)) {
        std::fprintf(stderr, "quorlin-cli: --set %s\n", error.c_str());
        return false;
      }
      continue;
    }
    // Every -e runs in a fresh Session whose output and errors are caught in these strings and
    // printed after the run, stdout first.
    std::string out, err;
    TerminalUserInterface ui({o.quiet, false}, out, err);
    ui.SetPrefix("quorlin-cli: ");
    Session::Options options;
    options.warnShortSettingFile = true;
    Session session(ui, options);
    bool failed = false;
    const std::string& script = text;  // a structured binding is not captured by every compiler
    // The script starts from `setting` and may not CONVERT; each error becomes a line naming "-e"
    // and the position in the script, and marks the change as failed.
    const ScriptRun run = session.RunScriptFrom(
        text, "", setting,
        [&](std::string_view message, std::size_t position) {
          err += ScriptMessageLine("-e", script, MessageKind::kError, message, position,
                                   ui.TakeMessageDetail());
          failed = true;
        },
        /*allowConvert=*/false);
    // The caught text is printed even when the script failed, so its error lines reach the user
    // before the false return.
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    if (failed) return false;
    // Only a run without errors replaces the setting, so the next change starts from its result.
    setting = run.setting;
  }
  return true;
}

// --- Batches -------------------------------------------------------------------------------

// --save-setting, then the exit status of the batch.
int Finish(const Options& o, bool ok, const ConvertSetting& last) {
  // A failed save makes the batch end with status 1 even when every picture converted; without
  // --save-setting only `ok` decides.
  std::string failure;
  if (o.saveSetting && !SaveSettingTo(*o.saveSetting, last, &failure)) {
    std::fprintf(stderr, "quorlin-cli: cannot write setting file (%s)\n", failure.c_str());
    ok = false;
  }
  return ok ? kExitOk : kExitFailed;
}

void Tally(const Options& o, const std::vector<JobResult>& results, const char* format) {
  // A single result needs no tally. A result counts as good only when it both succeeded and
  // converted: with 50 pictures of which one failed or converted nothing, the line reads
  // "converted 49 of 50 pictures".
  if (o.quiet || results.size() < 2) return;
  std::size_t good = 0;
  for (const JobResult& r : results) good += r.ok && r.converted ? 1 : 0;
  std::printf(format, good, results.size());
  std::fflush(stdout);
}

// Converts each operand with the same starting setting on up to `threads` workers and returns the
// batch's exit status; operands is never empty here, because RunCommand answers convert without
// pictures itself.
int Convert(const Options& o, const ConvertSetting& start, OutputOptions& out) {
  const std::size_t count = o.operands.size();
  // -j wins; otherwise one worker per core, and a hardware_concurrency of 0 (unknown) still gives
  // one.
  const int threads =
      o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // The progress display stays on only when pictures are converted one at a time.
  out.progress = out.progress && threads == 1;
  // The cores that the pictures running at once leave over go to each picture's Auto.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Workers beyond the number of pictures would have nothing to do, so atOnce is the smaller of
  // the two.
  const int atOnce =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads), count));
  // Example: 8 cores, -j 3 and 10 pictures give atOnce 3 and autoThreads 8 / 3 = 2; a single
  // picture on the same machine gets all 8.
  out.autoThreads = std::max(1, cores / std::max(1, atOnce));
  // batch and inputs live on this stack and `out` keeps their addresses, so out.batch and
  // out.inputs are valid only until Convert returns.
  BatchRecord batch;
  out.batch = &batch;
  ProtectedFiles inputs;
  // The input files of every picture are gathered before any job starts.
  for (const std::string& picture : o.operands) AddPictureInputs(inputs, picture);
  out.inputs = &inputs;
  // Every picture is converted with the same setting, so the pictures whose files are the
  // same are known before any is converted; each of them waits for the earlier ones, and
  // argument order decides, whatever -j says.
  std::vector<std::vector<std::size_t>> earlier(count);
  {
    // keys[i] is the FileKey of picture i's output stem, and each picture lists every earlier one
    // with the same key. Example: for cat.bmp, dog.png, cat.png, if both cats give the same key
    // then earlier[2] is {0}; every pair is compared, so the work grows with the square of the
    // count.
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) {
      keys.push_back(FileKey(OutputNameStem(OutputBasePath(o.operands[i], o.outputFolder), start)));
      for (std::size_t j = 0; j < i; ++j)
        if (keys[j] == keys[i]) earlier[i].push_back(j);
    }
  }
  // A warning about the setting is printed only when batch.FirstTime accepts it.
  for (const std::string& warning : SettingWarnings(start, out))
    if (batch.FirstTime(warning)) Warning(o, warning);

  // Pictures run at once only while their memory, estimated from their headers, fits in
  // --memory or in the memory the system has available.
  std::optional<JobMemoryPlan> plan;
  // With one picture at a time there is nothing to plan; without --memory and without a known
  // AvailableMemory, plan stays empty and RunJobs gets a null plan.
  if (atOnce > 1) {
    const std::optional<std::uint64_t> budget = o.memory ? o.memory : AvailableMemory();
    if (budget) {
      std::vector<std::uint64_t> estimates;
      for (const std::string& picture : o.operands)
        estimates.push_back(EstimatePictureMemory(picture, o.score || o.autoTune));
      plan.emplace(std::move(estimates), *budget);
    }
  }

  // Every job index has one entry on the board; a job with clashing files gets a function that
  // calls board.WaitFor on each earlier index, and ConvertPicture receives it in its JobPlace.
  JobBoard board(count);
  const auto results = RunJobs(
      count, threads, board,
      [&](std::size_t i) {
        JobPlace place{i, nullptr};
        if (!earlier[i].empty())
          place.waitForEarlierJobs = [&, i] {
            for (const std::size_t j : earlier[i]) board.WaitFor(j);
          };
        return ConvertPicture(o.operands[i], start, out, place);
      },
      plan ? &*plan : nullptr);
  Tally(o, results, "converted %zu of %zu pictures\n");
  bool ok = true;
  // The setting saved is that of the last picture, in argument order, that converted, or the
  // starting setting when none did; ok turns false as soon as one result failed.
  const ConvertSetting* last = &start;
  for (const JobResult& r : results) {
    ok &= r.ok;
    if (r.converted) last = &r.setting;
  }
  return Finish(o, ok, *last);
}

// Runs the script at operands[0] once per further operand, or once with an empty picture name when
// there is none, and returns the exit status.
int Run(const Options& o, const ConvertSetting& start, OutputOptions& out) {
  const std::string& scriptPath = o.operands[0];
  // Loading messages meant for stdout go to `sink`, which is never printed; only the errors are
  // shown.
  std::string script, sink;
  {
    std::string err;
    TerminalUserInterface ui({o.quiet, false}, sink, err);
    ui.SetPrefix(scriptPath + ": ");
    const bool loaded = LoadScriptText(scriptPath, script, ui);
    std::fputs(err.c_str(), stderr);
    if (!loaded) return kExitFailed;
  }
  std::vector<std::string> pictures(o.operands.begin() + 1, o.operands.end());
  if (pictures.empty()) pictures.emplace_back();
  BatchRecord batch;
  out.batch = &batch;
  ProtectedFiles inputs;
  for (const std::string& picture : pictures) AddPictureInputs(inputs, picture);
  out.inputs = &inputs;
  // Runs follow one another: a script may depend on files an earlier run wrote.
  JobBoard board(pictures.size());
  // RunJobs gets one thread and no memory plan; every run starts from `start`, not from the
  // previous run's setting.
  const auto results = RunJobs(pictures.size(), 1, board, [&](std::size_t i) {
    return RunScriptJob(scriptPath, script, pictures[i], start, out, JobPlace{i, nullptr});
  });
  Tally(o, results, "the script ran without an error for %zu of %zu pictures\n");
  bool ok = true;
  for (const JobResult& r : results) ok &= r.ok;
  // Unlike Convert, the setting saved is that of the last result, whether or not its run
  // converted.
  return Finish(o, ok, results.back().setting);
}

int Summary(const Options& o) {
  // At most one operand, a setting file, which takes the place of --setting in a copy of the
  // options.
  if (o.operands.size() > 1) return Usage("summary takes at most one setting file", o.command);
  Options start = o;
  if (!o.operands.empty()) start.settingFile = o.operands[0];
  ConvertSetting setting;
  if (!StartingSetting(start, setting)) return kExitFailed;
  // A failing --set or -e is a usage error here (status 2), as in RunCommand.
  if (!ApplyChanges(o, setting)) return kExitUsage;
  // The summary is all this command makes: output that cannot be written (a full disk, a
  // closed pipe) is a failure, not a silent success.
  errno = 0;
  const bool written = std::fputs(FormatSettingSummary("Setting", setting).c_str(), stdout) >= 0 &&
                       std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (!written) {
    const int error = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "quorlin-cli: cannot write the summary (%s)\n", std::strerror(error));
    return kExitFailed;
  }
  return kExitOk;
}

int Fields(int argc, char** argv) {
  // Accepts only 'fields' or 'fields --help|-h'; any other extra word is a usage error.
  const CommandText* command = FindCommand("fields");
  if (argc == 3 && (std::string_view(argv[2]) == "--help" || std::string_view(argv[2]) == "-h")) {
    PrintHelp(command);
    return kExitOk;
  }
  if (argc > 2)
    return Usage(std::string("fields takes no ") + (argv[2][0] == '-' ? "option" : "argument") +
                     " '" + argv[2] + "'",
                 command);
  std::fputs("The fields of --set FIELD=VALUE (names and texts in any letter case):\n\n", stdout);
  std::fputs(FormatSettingFieldList().c_str(), stdout);
  return kExitOk;
}

int Help(int argc, char** argv) {
  // argv[1] is help, --help or -h; 'quorlin-cli --help convert' reaches here too and prints
  // convert's help.
  if (argc > 3) return Usage("help takes at most one command", FindCommand("help"));
  if (argc == 2) {
    PrintHelp(nullptr);
    return kExitOk;
  }
  if (std::string_view(argv[2]) == "--help" || std::string_view(argv[2]) == "-h") {
    PrintHelp(FindCommand("help"));
    return kExitOk;
  }
  // 'script' is checked before the command table, so it works without being a command.
  if (std::string_view(argv[2]) == "script") {
    std::fputs(ScriptLanguageHelp(), stdout);
    return kExitOk;
  }
  const CommandText* command = FindCommand(argv[2]);
  // An unknown name gets the general usage, not help's own.
  if (command == nullptr) return Usage("unknown command '" + std::string(argv[2]) + "'");
  PrintHelp(command);
  return kExitOk;
}

// thumbnail [-s SIZE] [-q] PICTURE OUT.png
// The words after a small command (thumbnail, decompress): its operands, -q, -h, "--", and
// the command's own options through `own`, which returns nullopt for a word it does not take
// and an exit status to end with (usage errors) otherwise, -1 to go on. Returns an exit
// status when the command ends here: its help, or a usage error.
struct SmallCommandWords {
  bool quiet = false;
  std::vector<std::string> operands;
};
// Reads argv from index 2 into `words`. A word shorter than two characters, such as '-', or one
// not starting with '-' is an operand, and so is every word after '--'. `own` may advance i past a
// value it consumes. -h ends the reading at once, so the words after it are not checked.
std::optional<int> ReadSmallCommand(
    int argc, char** argv, const CommandText* command, SmallCommandWords& words,
    const std::function<std::optional<int>(int& i, std::string_view word)>& own = {}) {
  bool optionsEnded = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      words.operands.emplace_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "-h" || a == "--help") {
      PrintHelp(command);
      return kExitOk;
    } else if (a == "-q" || a == "--quiet") {
      words.quiet = true;
    } else {
      // Without `own` every other option is unknown; a result of -1 goes on, and any other value
      // ends the command with that status.
      const std::optional<int> taken = own ? own(i, a) : std::nullopt;
      if (!taken) return Usage("unknown option '" + std::string(a) + "'", command);
      if (*taken >= 0) return *taken;
    }
  }
  return std::nullopt;
}

int Thumbnail(int argc, char** argv) {
  const CommandText* command = FindCommand("thumbnail");
  int size = kThumbnailDefaultSize;
  // Takes decimal digits only, with no sign or spaces. Stopping once value exceeds the maximum
  // keeps it from overflowing, since value is at most the maximum before it is multiplied by 10.
  // Example, taking the maximum as the 4096 that badSize names: '40960' reaches 4096 after four
  // digits, passes the check, becomes 40960 and is refused at the end.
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
  const std::string badSize = "the size must be a number from 1 to 4096";
  SmallCommandWords words;
  const std::optional<int> ended = ReadSmallCommand(
      argc, argv, command, words, [&](int& i, std::string_view a) -> std::optional<int> {
        // Four spellings: '-s N', '--size N', '--size=N' and '-sN'; a later size replaces an
        // earlier one.
        if (a == "-s" || a == "--size") {
          if (i + 1 >= argc) return Usage(std::string(a) + " needs a size", command);
          // The value is the next word as it stands, even one starting with '-'.
          return takeSize(argv[++i]) ? -1 : Usage(badSize, command);
        }
        if (a.starts_with("--size=")) return takeSize(a.substr(7)) ? -1 : Usage(badSize, command);
        // '-s12' gives 12; '-s' alone was taken above.
        if (a.starts_with("-s") && !a.starts_with("--"))
          return takeSize(a.substr(2)) ? -1 : Usage(badSize, command);
        return std::nullopt;
      });
  if (ended) return *ended;
  const std::vector<std::string>& operands = words.operands;
  const bool quiet = words.quiet;
  // Exactly two operands: the picture that is read and the PNG that is written.
  if (operands.size() != 2)
    return Usage("thumbnail takes a picture and the PNG file to write", command);
  std::string out, err;
  TerminalUserInterface ui({quiet, false}, out, err);
  ui.SetPrefix(operands[0] + ": ");
  const std::unique_ptr<PluginPictureLoader> plugins = OpenConfiguredPlugins();
  // The thumbnail's messages are caught and printed after it, stdout first; the exit status
  // follows made.Converted().
  const CommandResult made = MakeThumbnail(operands[0], operands[1], size, plugins.get(), ui);
  std::fputs(out.c_str(), stdout);
  std::fputs(err.c_str(), stderr);
  return made.Converted() ? kExitOk : kExitFailed;
}

// decompress [-q] FORMAT PACKED OUT
int DecompressCommand(int argc, char** argv) {
  const CommandText* command = FindCommand("decompress");
  SmallCommandWords words;
  // decompress has no options of its own, so every option but -q, -h and '--' is unknown.
  if (const std::optional<int> ended = ReadSmallCommand(argc, argv, command, words)) return *ended;
  const std::vector<std::string>& operands = words.operands;
  const bool quiet = words.quiet;
  if (operands.size() != 3)
    return Usage("decompress takes a format, the compressed file and the file to write", command);
  const std::optional<Compression> compression = CompressionFromName(operands[0]);
  // 'none' parses but is refused: the format must name an actual compression.
  if (!compression || *compression == Compression::kNone)
    return Usage("the format must be rle, pletter or zx0, not '" + operands[0] + "'", command);
  std::string out, err;
  TerminalUserInterface ui({quiet, false}, out, err);
  ui.SetPrefix(operands[1] + ": ");
  const bool written = DecompressDataFile(ui, operands[1], operands[2], *compression);
  std::fputs(out.c_str(), stdout);
  std::fputs(err.c_str(), stderr);
  return written ? kExitOk : kExitFailed;
}

}  // namespace

// Dispatches on argv[1]. The words handled before the leading-dash check (--help, -h, --version,
// -V) must stay above it, or they would be refused as unknown options. For convert, run, summary
// and show, the bit chosen here is also what ParseOptions checks each option against.
int RunCommand(int argc, char** argv) {
  if (argc < 2) return Usage("missing command");
  const std::string command = argv[1];
  // "--help convert" is "help convert".
  if (command == "--help" || command == "-h") return Help(argc, argv);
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
  if (command == "decompress") return DecompressCommand(argc, argv);
  // A single '-' is not taken as an option and falls through to 'unknown command'.
  if (command.size() > 1 && command[0] == '-') return Usage("unknown option '" + command + "'");
  unsigned bit = 0;
  if (command == "convert") bit = kConvert;
  if (command == "run") bit = kRun;
  if (command == "summary") bit = kSummary;
  if (command == "show") bit = kShow;
  if (bit == 0) return Usage("unknown command '" + command + "'");
  Options o;
  o.command = FindCommand(command);
  if (const auto status = ParseOptions(argc, argv, bit, o)) return *status;
  if (o.help) {
    PrintHelp(o.command);
    return kExitOk;
  }
  // Summary leaves before the data options are read; ParseOptions already refuses them for summary
  // through kOptions.
  if (bit == kSummary) return Summary(o);
  std::string dataProblem;
  const std::optional<DataExportRequest> data = DataRequestOf(o.data, dataProblem);
  // DataRequestOf returns nothing both without --data and on a problem; only a non-empty problem
  // tells the two apart.
  if (!dataProblem.empty()) return Usage(dataProblem, o.command);
  // These operand counts are checked before any setting file is read, so a usage error never needs
  // one.
  if (bit == kConvert && o.operands.empty() && !o.saveSetting)
    return Usage("convert needs at least one picture", o.command);
  if (bit == kRun && o.operands.empty()) return Usage("run needs a script file", o.command);
  if (bit == kShow && o.operands.size() != 1) return Usage("show needs one picture", o.command);

  ConvertSetting start;
  if (!StartingSetting(o, start)) return kExitFailed;
  // The setting is built before the output folder is created, so a bad setting or change leaves no
  // new folder behind.
  if (!ApplyChanges(o, start)) return kExitUsage;
  // Without pictures, convert --save-setting keeps the starting setting as the options left it.
  if (o.operands.empty()) return Finish(o, true, start);
  if (!o.outputFolder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(o.outputFolder, ec);
    // create_directories reports through ec instead of throwing; success is judged by
    // is_directory, which also accepts a folder that already existed, and the message uses ec's
    // text when it has one, else 'not a folder'.
    if (!std::filesystem::is_directory(o.outputFolder)) {
      std::fprintf(stderr, "quorlin-cli: cannot create output folder (%s: %s)\n",
                   o.outputFolder.c_str(), ec ? ec.message().c_str() : "not a folder");
      return kExitFailed;
    }
  }
  const std::unique_ptr<PluginPictureLoader> plugins = OpenConfiguredPlugins();
  OutputOptions out;
  out.folder = o.outputFolder;
  out.preview = o.preview;
  out.rom = o.rom;
  // The name is checked before --rom, so '--rom-compress foo' without --rom reports the bad name;
  // 'none' is a valid name here, unlike in decompress.
  if (o.romCompress) {
    const std::optional<Compression> compression = CompressionFromName(*o.romCompress);
    if (!compression)
      return Usage("--rom-compress needs none, rle, pletter or zx0, not '" + *o.romCompress + "'",
                   o.command);
    if (!o.rom) return Usage("--rom-compress belongs to --rom", o.command);
    out.romCompression = *compression;
  }
  out.loader = o.loader;
  out.data = data;
  out.quiet = o.quiet;
  // Progress needs a terminal on stderr and no -q; Convert may still turn it off.
  out.progress = !o.quiet && ::isatty(STDERR_FILENO);
  out.plugins = plugins.get();
  out.score = o.score;
  out.autoTune = o.autoTune;
  if (bit == kShow) {
    // show converts one picture directly, without setting out.batch or out.inputs, and prints its
    // caught output.
    const JobResult shown = ShowPicture(o.operands[0], start, out);
    std::fputs(shown.out.c_str(), stdout);
    std::fputs(shown.err.c_str(), stderr);
    return shown.ok ? kExitOk : kExitFailed;
  }
  return bit == kConvert ? Convert(o, start, out) : Run(o, start, out);
}

}  // namespace quorlin::cli
