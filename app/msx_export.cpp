/*
 * Turns a converted screen into an MSX ROM or a BASIC loader and its file names, and starts the
 * openMSX emulator on a ROM. ShowOnMsx writes the ROM into a new temporary folder and hands it to
 * StartEmulator. StartEmulator splits the emulator command and forks a child that forks a watcher
 * into a session of its own and exits. It then reads the watcher's report from a pipe while a
 * progress bar counts the grace time. The watcher starts the emulator with its error output in a
 * pipe, reports whether it could not start, ended within the grace time or still runs, and removes
 * the temporary ROM and folder once it ends.
 */
#include "app/msx_export.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/atomic_file.h"
#include "base/output_rules.h"
#include "base/screen_mode.h"
#include "base/setting_values.h"
#include "output/basic_loader.h"
#include "output/screen_file.h"

namespace quorlin {

namespace {

constexpr const char* kEmulatorVariable = "QUORLIN_OPENMSX";
constexpr const char* kCannotStart =
    "Cannot start the MSX emulator openMSX. Install the Debian packages openmsx and cbios, or set "
    "QUORLIN_OPENMSX to the emulator's command.";

// Stops at the first failing step of create, write and commit, noting the file's failure before
// showing one Write error.
bool WriteWhole(UserInterface& ui, const std::string& path, const void* data, std::size_t size,
                FileSet* files = nullptr) {
  AtomicFile file;
  if (!file.Create(path) || !file.Write(data, size) || !file.Commit(files)) {
    ui.NoteMessageDetail(file.failure());
    ui.ShowMessage(MessageKind::kError, "Write error");
    return false;
  }
  return true;
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

MsxRom MsxRomOf(const VramImage& vram, const ConvertSetting& setting, Compression compression) {
  // The mode's own line length: a kept result's video memory holds the whole frame.
  return BuildMsxRom(vram, BytesPerLine(setting.screenMode), FrameLines(setting), setting,
                     compression);
}

FailureKind SaveMsxRom(UserInterface& ui, const std::string& path, const VramImage& vram,
                       const ConvertSetting& setting, FileSet* files, Compression compression) {
  const MsxRom rom = MsxRomOf(vram, setting, compression);
  if (rom.refusal != RomRefusal::kNone) {
    ui.NoteMessageDetail(RomRefusalText(rom.refusal));
    ui.ShowMessage(MessageKind::kError, "Cannot make an MSX ROM.");
    return FailureKind::kNoRom;
  }
  return WriteWhole(ui, path, rom.bytes.data(), rom.bytes.size(), files) ? FailureKind::kNone
                                                                         : FailureKind::kWrite;
}

FailureKind SaveBasicLoader(UserInterface& ui, const std::string& path, const std::string& base,
                            const ConvertSetting& setting, FileSet* fileSet) {
  // An unknown screen mode fails as a write failure without showing any message.
  if (FindScreenMode(setting.screenMode) == nullptr) return FailureKind::kWrite;
  BasicLoaderFiles files;
  for (const ScreenField field : ScreenFields(setting))
    files.screenFiles.push_back(FileNameOf(AutomaticScreenFileName(base, setting, field)));
  const std::string palette = AutomaticPaletteFileName(base, setting);
  if (!palette.empty()) files.paletteFile = FileNameOf(palette);
  std::vector<std::string> names = files.screenFiles;
  if (!files.paletteFile.empty()) names.push_back(files.paletteFile);
  names.push_back(FileNameOf(path));
  // Every name the loader uses, its own file's included, is checked against the 8.3 form; a name
  // that fails only brings a warning, and the loader is still written.
  for (const std::string& name : names)
    if (!IsMsxFileName(name))
      ui.ShowMessage(MessageKind::kWarning, "\"" + name +
                                                "\" is no MSX file name (8.3): rename it on the "
                                                "MSX's disk and in the loader");
  const std::string text = BasicLoaderText(setting, files);
  return WriteWhole(ui, path, text.data(), text.size(), fileSet) ? FailureKind::kNone
                                                                 : FailureKind::kWrite;
}

// A QUORLIN_OPENMSX that splits into no words, such as one of blanks only, falls back to openmsx;
// one that cannot be split is returned as it stands, so that StartEmulator reports it.
std::string EmulatorCommand() {
  const char* command = std::getenv(kEmulatorVariable);
  if (command == nullptr) return "openmsx";
  const std::optional<std::vector<std::string>> words = SplitCommandLine(command);
  return words && words->empty() ? "openmsx" : command;
}

// Blanks, tabs and line ends separate words; a backslash keeps the next character; single quotes
// keep everything up to the next one. Inside double quotes a backslash escapes only ", \, $, ` and
// a line end. Example: a 'b c' "d\"e" gives a, b c and d"e. An unclosed quote or a final backslash
// gives nothing, while '' alone makes one empty word, as inWord is set before the quote.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\\') {
      if (++i == text.size()) return std::nullopt;
      if (text[i] != '\n') word += text[i];  // a backslash before a line end joins the lines
    } else if (c == '\'') {
      const std::size_t close = text.find('\'', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      word.append(text.substr(i + 1, close - i - 1));
      i = close;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= text.size()) return std::nullopt;
        if (text[i] == '"') break;
        if (text[i] == '\\' && i + 1 < text.size() &&
            std::string_view("\"\\$`\n").find(text[i + 1]) != std::string_view::npos) {
          ++i;
          // A backslash before a line end inside double quotes drops both, joining the lines.
          if (text[i] == '\n') continue;
        }
        word += text[i];
      }
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

const char* EmulatorMachine(const ConvertSetting& setting) {
  return ForMsx1(setting) ? kMsx1Machine : kMsx2Machine;
}

std::vector<std::string> EmulatorArguments(const std::string& romPath, const char* romType,
                                           const char* machine) {
  return {"-machine", machine, "-cart", romPath, "-romtype", romType};
}

namespace {

// What the watcher of a started emulator reports, followed by the end of the emulator's error
// output for kEnded.
struct EmulatorReport {
  enum Kind : int { kRunning, kCannotStart, kEnded } kind = kRunning;
  int value = 0;  // kCannotStart: errno; kEnded: the wait status
};

constexpr std::size_t kErrorTail = 4096;  // bytes of the error output kept
constexpr int kErrorLines = 3;            // lines of them shown

// Keeps the last kErrorTail bytes of `data` in `tail` and passes them to the terminal.
void KeepErrors(const char* data, std::size_t size, char* tail, std::size_t& kept, int terminal) {
  if (terminal >= 0) (void)!::write(terminal, data, size);
  // A chunk of kErrorTail bytes or more replaces the tail with its own last bytes; otherwise the
  // oldest kept bytes are shifted out to make room: 4000 kept and 200 new drops 104, keeping 3896
  // plus 200 = 4096.
  if (size >= kErrorTail) {
    std::memcpy(tail, data + size - kErrorTail, kErrorTail);
    kept = kErrorTail;
    return;
  }
  if (kept + size > kErrorTail) {
    const std::size_t drop = kept + size - kErrorTail;
    std::memmove(tail, tail + drop, kept - drop);
    kept -= drop;
  }
  std::memcpy(tail + kept, data, size);
  kept += size;
}

// The rest of the emulator's error output, as far as it is there now.
void DrainErrors(int errors, char* tail, std::size_t& kept, int terminal) {
  char buffer[1024];
  for (;;) {
    pollfd ready{errors, POLLIN, 0};
    // A zero timeout makes this read only what is already buffered, never waiting for the emulator
    // to close its end.
    if (::poll(&ready, 1, 0) <= 0) return;
    const ssize_t got = ::read(errors, buffer, sizeof buffer);
    if (got <= 0) return;
    KeepErrors(buffer, static_cast<std::size_t>(got), tail, kept, terminal);
  }
}

// The monotonic clock keeps deadlines from moving when the wall clock is set.
long long NowMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SendReport(int& report, EmulatorReport message, const char* tail = nullptr,
                std::size_t size = 0) {
  // Sends at most once: it closes the pipe and marks it -1, so later calls do nothing, and the
  // reader sees end of file right after the report and its error tail.
  if (report < 0) return;
  (void)!::write(report, &message, sizeof message);
  if (size > 0) (void)!::write(report, tail, size);
  ::close(report);
  report = -1;
}

// The watcher, in a session of its own: starts the emulator with its error output in a pipe,
// tells `report` whether it could be started and whether it ended within `graceMs`, passes
// its error output on to a terminal when this program had one, waits for it to end and then
// removes the temporary ROM. Only async-signal-safe calls: the program that forked may have
// threads.
[[noreturn]] void WatchEmulator(char* const* argv, int report, const char* romPath,
                                const char* folder, long long graceMs) {
  int errors[2] = {-1, -1};
  int started[2] = {-1, -1};
  pid_t emulator = -1;
  // A failing pipe or fork is reported as kCannotStart with its errno, and emulator stays below 1,
  // so all the waiting below is skipped.
  if (::pipe2(errors, O_CLOEXEC) != 0 || ::pipe2(started, O_CLOEXEC) != 0 ||
      (emulator = ::fork()) < 0) {
    SendReport(report, {EmulatorReport::kCannotStart, errno});
  } else if (emulator == 0) {
    // The emulator holds nothing of this program open: not its files or sockets, and no
    // pipe its output goes to.
    const int nothing = ::open("/dev/null", O_RDWR);
    if (nothing >= 0) {
      ::dup2(nothing, 0);
      ::dup2(nothing, 1);
    }
    ::dup2(errors[1], 2);
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execvp(argv[0], argv);
    // execvp returns only on failure; its errno goes through the started pipe, whose close-on-exec
    // end otherwise closes at a successful exec without a byte written.
    const int e = errno;
    (void)!::write(started[1], &e, sizeof e);
    ::_exit(127);
  }
  int status = 0;
  bool reaped = false;
  if (emulator > 0) {
    ::close(errors[1]);
    ::close(started[1]);
    int error = 0;
    ssize_t got;
    // End of file means the exec succeeded; a whole int is the exec's errno, and the emulator
    // child, which exited with 127, is reaped before kCannotStart is sent.
    while ((got = ::read(started[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof error)) {
      while (::waitpid(emulator, &status, 0) < 0 && errno == EINTR) {
      }
      reaped = true;
      SendReport(report, {EmulatorReport::kCannotStart, error});
    }
    // The watcher holds nothing open while it waits but the report, the emulator's error
    // output and a terminal: not this program's files, sockets or output pipes.
    const int terminal = ::isatty(2) ? ::fcntl(2, F_DUPFD_CLOEXEC, 3) : -1;
    // Descriptors up to the highest of the three kept ones are closed one by one, skipping those
    // three; close_range closes everything above.
    int highest = report > errors[0] ? report : errors[0];
    highest = terminal > highest ? terminal : highest;
    for (int fd = 0; fd <= highest; ++fd)
      if (fd != report && fd != errors[0] && fd != terminal) ::close(fd);
    ::close_range(static_cast<unsigned>(highest + 1), ~0U, 0);

    char tail[kErrorTail];
    std::size_t kept = 0;
    char buffer[1024];
    bool errorsOpen = true;
    const long long deadline = NowMilliseconds() + graceMs;
    // While the report is open, each turn checks whether the emulator ended, sending kEnded with
    // the drained error tail, and once the deadline passes sends kRunning, which closes the
    // report. After that the loop only passes error output on until the pipe closes.
    while (!reaped) {
      if (report >= 0) {
        if (::waitpid(emulator, &status, WNOHANG) == emulator) {
          reaped = true;
          DrainErrors(errors[0], tail, kept, terminal);
          SendReport(report, {EmulatorReport::kEnded, status}, tail, kept);
          break;
        }
        if (NowMilliseconds() >= deadline) SendReport(report, {EmulatorReport::kRunning, 0});
      }
      // With the error pipe closed but the report still open, the loop sleeps 20 ms a turn so that
      // waitpid and the deadline are still checked.
      if (!errorsOpen) {
        if (report < 0) break;
        ::poll(nullptr, 0, 20);
        continue;
      }
      pollfd ready{errors[0], POLLIN, 0};
      // A 20 ms timeout while the report is open returns to the checks above; once it is closed,
      // poll blocks until output or end of file.
      if (::poll(&ready, 1, report >= 0 ? 20 : -1) <= 0) continue;
      const ssize_t got = ::read(errors[0], buffer, sizeof buffer);
      if (got > 0)
        KeepErrors(buffer, static_cast<std::size_t>(got), tail, kept, terminal);
      else if (got == 0 || errno != EINTR)
        errorsOpen = false;
    }
    ::close(errors[0]);
    if (terminal >= 0) ::close(terminal);
  }
  // The emulator is waited for before the ROM is unlinked, so the file stays while the emulator
  // runs.
  if (emulator > 0 && !reaped) {
    while (::waitpid(emulator, &status, 0) < 0 && errno == EINTR) {
    }
  }
  SendReport(report, {EmulatorReport::kRunning, 0});
  if (romPath != nullptr) {
    ::unlink(romPath);
    // The folder is passed only with the ROM path, and rmdir removes it only when it is empty.
    if (folder != nullptr && *folder != '\0') ::rmdir(folder);
  }
  ::_exit(0);
}

// The last few lines of an error output, joined with "; ".
std::string LastLines(std::string_view text) {
  // Keeps the last kErrorLines non-blank lines with trailing spaces and carriage returns stripped:
  // "a\nb\r\n\nc\nd\n" gives "b; c; d".
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  std::string joined;
  const std::size_t first = lines.size() > kErrorLines ? lines.size() - kErrorLines : 0;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (!joined.empty()) joined += "; ";
    joined += lines[i];
  }
  return joined;
}

std::string StatusText(int status) {
  // Any status that is not from a signal is read as an exit status.
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return "killed by signal " + std::to_string(signal) + ", " + ::strsignal(signal);
  }
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

bool StartEmulator(UserInterface& ui, const std::string& romPath, const char* romType,
                   bool removeAfterwards, std::chrono::milliseconds grace, const char* machine) {
  const std::string command = EmulatorCommand();
  // A path without a slash gives an empty folder, and then only the ROM is removed; "/x.rom" gives
  // an empty folder too.
  std::string folder =
      romPath.substr(0, romPath.rfind('/') == std::string::npos ? 0 : romPath.rfind('/'));
  // Used on the failure paths when the caller asked for removal; the watcher also removes the ROM
  // after the emulator ends, and a second unlink or rmdir of what is gone only fails.
  auto removeRom = [&] {
    if (!removeAfterwards) return;
    ::unlink(romPath.c_str());
    if (!folder.empty()) ::rmdir(folder.c_str());
  };
  const std::optional<std::vector<std::string>> words = SplitCommandLine(command);
  if (!words || words->empty()) {
    ui.NoteMessageDetail(
        std::string(kEmulatorVariable) + " is no command line: " +
        (words ? "it holds no word" : "a quote is not closed or it ends in a backslash") + " (" +
        command + ")");
    ui.ShowMessage(MessageKind::kError, kCannotStart);
    removeRom();
    return false;
  }
  // The command's own words come first, so QUORLIN_OPENMSX may put options before -machine, -cart
  // and -romtype.
  std::vector<std::string> arguments = *words;
  for (std::string& a : EmulatorArguments(romPath, romType, machine))
    arguments.push_back(std::move(a));
  std::vector<char*> argv;
  // argv is built before the fork, so the forked processes, which may only make async-signal-safe
  // calls, allocate nothing.
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  const char* removePath = removeAfterwards ? romPath.c_str() : nullptr;
  const char* removeFolder = removeAfterwards ? folder.c_str() : nullptr;

  // The emulator is the grandchild of a child that ends at once (and is reaped here), in a
  // session of its own: it outlives this program and the system reaps it. Between them a
  // watcher reports whether it started and whether it ended within the grace time, waits for
  // it to end and then removes the temporary ROM.
  EmulatorReport report{EmulatorReport::kCannotStart, 0};
  std::string errors;
  int pipe[2];
  // report starts as kCannotStart, so a failing pipe2 or fork needs only its errno.
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    report.value = errno;
  } else {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe[0]);
      const pid_t watcher = ::fork();
      // A failing second fork writes kCannotStart itself; this child then exits too, and its end
      // of the pipe closes behind that report.
      if (watcher < 0) {
        const EmulatorReport failed{EmulatorReport::kCannotStart, errno};
        (void)!::write(pipe[1], &failed, sizeof failed);
      }
      if (watcher != 0) ::_exit(0);  // the watcher goes on alone
      ::setsid();
      // WatchEmulator never returns: it ends with _exit.
      WatchEmulator(argv.data(), pipe[1], removePath, removeFolder, grace.count());
    }
    ::close(pipe[1]);
    if (child < 0) {
      report.value = errno;
    } else {
      int status;
      // The child exits right after its fork, so this wait is brief, and the watcher left behind
      // is no child of this program.
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      // The watcher answers within the grace time; meanwhile the progress window shows it.
      ui.ShowProgress("Starting the MSX emulator");
      const long long begin = NowMilliseconds();
      std::string received;
      char buffer[1024];
      // Reads until the watcher closes its end; each 100 ms without data moves the bar by the
      // share of the grace time gone, capped at 100: 1500 ms of a 3000 ms grace shows 50.
      for (;;) {
        pollfd ready{pipe[0], POLLIN, 0};
        const int polled = ::poll(&ready, 1, 100);
        if (polled == 0) {
          const long long elapsed = NowMilliseconds() - begin;
          ui.SetProgressBar(static_cast<int>(
              std::min<long long>(100, elapsed * 100 / std::max<long long>(1, grace.count()))));
          continue;
        }
        if (polled < 0 && errno == EINTR) continue;
        const ssize_t got = polled < 0 ? -1 : ::read(pipe[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        received.append(buffer, static_cast<std::size_t>(got));
      }
      ui.CloseProgress();
      // The first sizeof report bytes are the report, and whatever follows is the emulator's error
      // tail, at most kErrorTail bytes.
      if (received.size() >= sizeof report) {
        std::memcpy(&report, received.data(), sizeof report);
        errors = received.substr(sizeof report);
      } else {
        report = {EmulatorReport::kRunning, 0};  // the watcher could not say otherwise
      }
    }
    ::close(pipe[0]);
  }

  // kRunning leaves the ROM for the watcher to remove once the emulator ends.
  if (report.kind == EmulatorReport::kRunning) return true;
  if (report.kind == EmulatorReport::kEnded) {
    // Ended on its own at once: a success only when it says so.
    if (WIFEXITED(report.value) && WEXITSTATUS(report.value) == 0) return true;
    const std::string lines = LastLines(errors);
    ui.NoteMessageDetail(arguments[0] + ": " + (lines.empty() ? "no error output" : lines));
    removeRom();
    char seconds[32];
    // %g writes the grace time in seconds without trailing zeros: 3000 ms gives "3", 2500 ms gives
    // "2.5".
    std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(grace.count()) / 1000.0);
    ui.ShowMessage(MessageKind::kError,
                   "The MSX emulator openMSX ended within " + std::string(seconds) + " seconds (" +
                       StatusText(report.value) +
                       "). Install the Debian packages openmsx and cbios, or set "
                       "QUORLIN_OPENMSX to the emulator's command.");
    return false;
  }
  // What is left is kCannotStart, whose value is an errno from pipe2, fork or execvp.
  ui.NoteMessageDetail(arguments[0] + ": " + ::strerror(report.value));
  ui.ShowMessage(MessageKind::kError, kCannotStart);
  removeRom();
  return false;
}

FailureKind ShowOnMsx(UserInterface& ui, const VramImage& vram, const ConvertSetting& setting) {
  const MsxRom rom = MsxRomOf(vram, setting);
  if (rom.refusal != RomRefusal::kNone) {
    ui.NoteMessageDetail(RomRefusalText(rom.refusal));
    ui.ShowMessage(MessageKind::kError, "Cannot make an MSX ROM.");
    return FailureKind::kNoRom;
  }
  // The temporary folder is made under TMPDIR, or /tmp when it is unset or empty; mkdtemp replaces
  // the XXXXXX in the pattern in place.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quorlin-msx-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    ui.NoteMessageDetail(pattern + ": " + ::strerror(errno));
    ui.ShowMessage(MessageKind::kError, "Write error");
    return FailureKind::kWrite;
  }
  const std::string path = pattern + "/picture.rom";
  if (!WriteWhole(ui, path, rom.bytes.data(), rom.bytes.size())) {
    ::rmdir(pattern.c_str());
    return FailureKind::kWrite;
  }
  // From here the ROM and its folder are removed by StartEmulator on failure, or by the watcher
  // once the emulator ends.
  return StartEmulator(ui, path, rom.RomType(), true, kEmulatorGrace, EmulatorMachine(setting))
             ? FailureKind::kNone
             : FailureKind::kEmulator;
}

}  // namespace quorlin
