#include "cli/cli_app.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/session.h"
#include "cli/picture_job.h"
#include "base/setting_fields.h"
#include "cli/terminal_user_interface.h"
#include "base/convert_setting.h"
#include "input/plugin_loader.h"
#include "persist/app_settings.h"
#include "persist/config_file.h"
#include "persist/setting_file.h"
#include "script/interpreter.h"
#include "script/script_file.h"

namespace quorlin::cli {
namespace {

constexpr const char* kUsage =
    "Usage: quorlin-cli convert [options] PICTURE...\n"
    "       quorlin-cli run [options] SCRIPT.TXT [PICTURE...]\n"
    "       quorlin-cli summary [SETTING.QLS]\n"
    "       quorlin-cli --help | --version\n";

constexpr const char* kHelp =
    "Converts pictures into MSX2/MSX2+ screen files (BSAVE) that an MSX loads with BLOAD.\n"
    "\n"
    "Commands:\n"
    "  convert    convert each PICTURE with the starting setting\n"
    "  run        run SCRIPT.TXT once, or once per PICTURE with it as the file name\n"
    "  summary    print the summary of a setting file (default: the starting setting)\n"
    "\n"
    "Options of convert and run:\n"
    "  --setting FILE.QLS    start from this setting file (default: QUORLIN.QLS in the\n"
    "                        working directory when it exists, else the built-in defaults)\n"
    "  --set FIELD=VALUE     change one field of the setting; VALUE is a number, a float\n"
    "                        for errorMultiply, #RRGGBB for colours, on/off for flags, or\n"
    "                        an item's text, e.g. --set \"ditherPattern=pattern of brick\"\n"
    "  -e TEXT               run script commands on the setting, e.g. -e \"SCREEN 8\"\n"
    "                        (CONVERT is not allowed there); --set and -e apply in order\n"
    "  -o DIR                write the output files into DIR (created when missing)\n"
    "  --preview             also write the 512x424 preview as NAME.preview.bmp\n"
    "  --save-setting FILE   write the setting as the last conversion left it\n"
    "  -j N                  convert N pictures at once (convert; default: the cores)\n"
    "  -q                    show nothing but errors\n"
    "\n"
    "Exit status: 0 all converted, 1 a picture or script failed, 2 usage error.\n";

struct Options {
  std::string command;
  std::optional<std::string> settingFile;
  std::vector<std::pair<char, std::string>> changes;  // 's' --set, 'e' -e, in order given
  std::string outputFolder;
  bool preview = false;
  std::optional<std::string> saveSetting;
  bool quiet = false;
  int jobs = 0;
  std::vector<std::string> operands;
};

int Usage(const std::string& problem) {
  std::fprintf(stderr, "quorlin-cli: %s\n%s", problem.c_str(), kUsage);
  return kExitUsage;
}

// Parses the options after the command. Returns an exit status on error, nothing on success.
std::optional<int> ParseOptions(int argc, char** argv, Options& o) {
  bool onlyOperands = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (onlyOperands || arg.empty() || arg[0] != '-' || arg == "-") {
      o.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyOperands = true;
      continue;
    }
    auto value = [&](const char* name) -> std::optional<std::string> {
      const std::string prefix = std::string(name) + "=";
      if (arg.rfind(prefix, 0) == 0 && arg.size() > 2 && arg[1] == '-') return arg.substr(prefix.size());
      if (arg != name) return std::nullopt;
      if (i + 1 >= argc) return std::string("\x01");  // marks a missing argument
      return std::string(argv[++i]);
    };
    auto missing = [](const std::optional<std::string>& v) { return v && *v == "\x01"; };
    std::optional<std::string> v;
    if (arg == "-q" || arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--preview") {
      o.preview = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return kExitOk;
    } else if ((v = value("--setting"))) {
      if (missing(v)) return Usage("option --setting needs a file");
      o.settingFile = *v;
    } else if ((v = value("--set"))) {
      if (missing(v)) return Usage("option --set needs FIELD=VALUE");
      o.changes.emplace_back('s', *v);
    } else if ((v = value("-e"))) {
      if (missing(v)) return Usage("option -e needs script text");
      o.changes.emplace_back('e', *v);
    } else if ((v = value("-o"))) {
      if (missing(v) || v->empty()) return Usage("option -o needs a folder");
      o.outputFolder = *v;
    } else if ((v = value("--save-setting"))) {
      if (missing(v)) return Usage("option --save-setting needs a file");
      o.saveSetting = *v;
    } else if ((v = value("-j"))) {
      if (missing(v)) return Usage("option -j needs a number");
      char* end = nullptr;
      const long n = std::strtol(v->c_str(), &end, 10);
      if (v->empty() || *end != '\0' || n < 1 || n > 256) return Usage("option -j needs a number from 1 to 256");
      o.jobs = static_cast<int>(n);
    } else {
      return Usage("unknown option '" + arg + "'");
    }
  }
  return std::nullopt;
}

// The starting setting: --setting, else QUORLIN.QLS in the working directory, else defaults.
bool StartingSetting(const Options& o, ConvertSetting& setting) {
  if (LoadStartingSetting(o.settingFile ? &*o.settingFile : nullptr, setting)) return true;
  std::fprintf(stderr, "quorlin-cli: cannot open setting file '%s'\n", o.settingFile->c_str());
  return false;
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
    class SettingOnly : public ScriptActions {
     public:
      bool LoadSetting(const std::string& path, ConvertSetting& s) override { return LoadSettingFile(s, path); }
      int LoadSource(const std::string&) override { return -1; }
      bool Convert(ConvertSetting&, int) override { return false; }
      void ReleaseSource(int) override {}
      bool ConvertAllowed() const override { return false; }
    } actions;
    std::string out, err;
    TerminalUserInterface ui({o.quiet, false}, out, err);
    ScriptInterpreter interpreter(ui, actions);
    bool failed = false;
    interpreter.SetErrorReporter([&](std::string_view message, std::size_t position) {
      const ScriptPlace place = PlaceOfPosition(text, position);
      err += "-e:" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": Error: " +
             std::string(message) + "\n";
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

void Print(const JobResult& r) {
  std::fputs(r.out.c_str(), stdout);
  std::fflush(stdout);
  std::fputs(r.err.c_str(), stderr);
}

// Runs `count` jobs on up to `threads` threads and prints each result in order.
std::vector<JobResult> RunJobs(std::size_t count, int threads,
                               const std::function<JobResult(std::size_t)>& job) {
  std::vector<JobResult> results(count);
  if (threads <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      results[i] = job(i);
      Print(results[i]);
    }
    return results;
  }
  std::vector<std::atomic<bool>> done(count);
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads && static_cast<std::size_t>(t) < count; ++t)
    workers.emplace_back([&] {
      for (std::size_t i; (i = next.fetch_add(1)) < count;) {
        results[i] = job(i);
        done[i].store(true, std::memory_order_release);
        done[i].notify_all();
      }
    });
  for (std::size_t i = 0; i < count; ++i) {
    done[i].wait(false, std::memory_order_acquire);
    Print(results[i]);
  }
  for (std::thread& w : workers) w.join();
  return results;
}

// The exit status of a batch, after --save-setting has written the last job's setting.
int Finish(const Options& o, const std::vector<JobResult>& results) {
  bool ok = true;
  for (const JobResult& r : results) ok &= r.ok;
  if (o.saveSetting && !SaveSettingFile(results.back().setting, *o.saveSetting)) {
    std::fprintf(stderr, "quorlin-cli: cannot write setting file '%s'\n", o.saveSetting->c_str());
    ok = false;
  }
  return ok ? kExitOk : kExitFailed;
}

int Convert(const Options& o, const ConvertSetting& start, const OutputOptions& out) {
  if (o.operands.empty()) return Usage("convert needs at least one picture");
  const int threads = o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  OutputOptions perJob = out;
  perJob.progress = out.progress && threads == 1;
  const auto results = RunJobs(o.operands.size(), threads, [&](std::size_t i) {
    return ConvertPicture(o.operands[i], start, perJob);
  });
  return Finish(o, results);
}

int Run(const Options& o, const ConvertSetting& start, const OutputOptions& out) {
  if (o.operands.empty()) return Usage("run needs a script file");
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
  // Runs follow one another: a script may depend on files an earlier run wrote.
  const auto results = RunJobs(pictures.size(), 1, [&](std::size_t i) {
    return RunScriptJob(scriptPath, script, pictures[i], start, out);
  });
  return Finish(o, results);
}

int Summary(const Options& o) {
  if (o.operands.size() > 1) return Usage("summary takes at most one setting file");
  Options start = o;
  if (!o.operands.empty()) start.settingFile = o.operands[0];
  ConvertSetting setting;
  if (!StartingSetting(start, setting) || !ApplyChanges(o, setting)) return kExitFailed;
  std::fputs(FormatSettingSummary("Setting", setting).c_str(), stdout);
  return kExitOk;
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  if (argc < 2) return Usage("missing command");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (command == "--version") {
    std::puts("quorlin-cli " QUORLIN_VERSION);
    return kExitOk;
  }
  if (command != "convert" && command != "run" && command != "summary")
    return Usage("unknown command '" + command + "'");
  Options o;
  o.command = command;
  if (const auto status = ParseOptions(argc, argv, o)) return *status;
  if (command == "summary") return Summary(o);

  ConvertSetting start;
  if (!StartingSetting(o, start)) return kExitFailed;
  if (!ApplyChanges(o, start)) return kExitUsage;
  if (!o.outputFolder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(o.outputFolder, ec);
    if (!std::filesystem::is_directory(o.outputFolder)) {
      std::fprintf(stderr, "quorlin-cli: cannot create output folder '%s'\n", o.outputFolder.c_str());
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
  return command == "convert" ? Convert(o, start, out) : Run(o, start, out);
}

}  // namespace quorlin::cli
