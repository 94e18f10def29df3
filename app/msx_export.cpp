#include "app/msx_export.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "base/atomic_file.h"
#include "base/output_rules.h"
#include "base/screen_mode.h"
#include "output/basic_loader.h"
#include "output/screen_file.h"

namespace quorlin {

namespace {

constexpr const char* kEmulatorVariable = "QUORLIN_OPENMSX";
constexpr const char* kMachine = "C-BIOS_MSX2+";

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

std::string MsxRomFileName(const std::string& picturePath) {
  std::string name = FileNameOf(picturePath);
  if (name.empty()) return "clipboard.rom";
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name + ".rom";
}

MsxRom MsxRomOf(const VramImage& vram, const ConvertSetting& setting) {
  // The mode's own line length: a kept result's video memory holds the whole frame.
  return BuildMsxRom(vram, BytesPerLine(setting.screenMode), FrameLines(setting), setting);
}

FailureKind SaveMsxRom(UserInterface& ui, const std::string& path, const VramImage& vram,
                       const ConvertSetting& setting, FileSet* files) {
  const MsxRom rom = MsxRomOf(vram, setting);
  if (rom.refusal != RomRefusal::kNone) {
    ui.NoteMessageDetail(RomRefusalText(rom.refusal));
    ui.ShowMessage(MessageKind::kError, "Cannot make an MSX ROM.");
    return FailureKind::kNoRom;
  }
  return WriteWhole(ui, path, rom.bytes.data(), rom.bytes.size(), files) ? FailureKind::kNone
                                                                  : FailureKind::kWrite;
}

bool SaveBasicLoader(UserInterface& ui, const std::string& path, const std::string& base,
                     const ConvertSetting& setting, FileSet* fileSet) {
  if (FindScreenMode(setting.screenMode) == nullptr) return false;
  BasicLoaderFiles files;
  for (const ScreenField field : ScreenFields(setting))
    files.screenFiles.push_back(FileNameOf(AutomaticScreenFileName(base, setting, field)));
  const std::string palette = AutomaticPaletteFileName(base, setting);
  if (!palette.empty()) files.paletteFile = FileNameOf(palette);
  std::vector<std::string> names = files.screenFiles;
  if (!files.paletteFile.empty()) names.push_back(files.paletteFile);
  names.push_back(FileNameOf(path));
  for (const std::string& name : names)
    if (!IsMsxFileName(name))
      ui.ShowMessage(MessageKind::kWarning,
                     "\"" + name +
                         "\" is no MSX file name (8.3): rename it on the "
                         "MSX's disk and in the loader");
  const std::string text = BasicLoaderText(setting, files);
  return WriteWhole(ui, path, text.data(), text.size(), fileSet);
}

std::string EmulatorCommand() {
  const char* command = std::getenv(kEmulatorVariable);
  return command != nullptr && *command != '\0' ? command : "openmsx";
}

std::vector<std::string> EmulatorArguments(const std::string& romPath, const char* romType) {
  return {"-machine", kMachine, "-cart", romPath, "-romtype", romType};
}

bool StartEmulator(UserInterface& ui, const std::string& romPath, const char* romType,
                   bool removeAfterwards) {
  const std::string command = EmulatorCommand();
  std::vector<std::string> arguments = EmulatorArguments(romPath, romType);
  arguments.insert(arguments.begin(), command);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string folder =
      romPath.substr(0, romPath.rfind('/') == std::string::npos ? 0 : romPath.rfind('/'));

  // The emulator is the grandchild of a child that ends at once (and is reaped here), in a
  // session of its own: it outlives this program and the system reaps it. Between them a
  // watcher waits for it to end and then removes the temporary ROM. A pipe closed on exec
  // tells whether the program could be started.
  int report[2];
  int error = 0;
  if (::pipe2(report, O_CLOEXEC) != 0) {
    error = errno;
  } else {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(report[0]);
      const pid_t watcher = ::fork();
      if (watcher < 0) {
        const int e = errno;
        (void)!::write(report[1], &e, sizeof e);
      }
      if (watcher != 0) ::_exit(0);  // the watcher goes on alone
      ::setsid();
      const pid_t emulator = ::fork();
      if (emulator == 0) {
        // The emulator holds nothing of this program open: not its files or sockets, and no
        // pipe its output goes to. Its messages still reach a terminal.
        const int nothing = ::open("/dev/null", O_RDWR);
        if (nothing >= 0) {
          ::dup2(nothing, 0);
          ::dup2(nothing, 1);
          if (!::isatty(2)) ::dup2(nothing, 2);
        }
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execvp(argv[0], argv.data());
        const int e = errno;
        (void)!::write(report[1], &e, sizeof e);
        ::_exit(127);
      }
      if (emulator < 0) {
        const int e = errno;
        (void)!::write(report[1], &e, sizeof e);
      }
      // The watcher holds nothing open while it waits: not this program's files, sockets or
      // output pipes.
      ::close_range(0, ~0U, 0);
      if (emulator > 0) {
        int status;
        while (::waitpid(emulator, &status, 0) < 0 && errno == EINTR) {
        }
      }
      if (removeAfterwards) {
        ::unlink(romPath.c_str());
        if (!folder.empty()) ::rmdir(folder.c_str());
      }
      ::_exit(0);
    }
    ::close(report[1]);
    if (child < 0) {
      error = errno;
    } else {
      int status;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      ssize_t got;
      while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
      }
      if (got != static_cast<ssize_t>(sizeof error)) error = 0;
    }
    ::close(report[0]);
  }
  if (error == 0) return true;
  ui.NoteMessageDetail(command + ": " + ::strerror(error));
  ui.ShowMessage(MessageKind::kError,
                 "Cannot start the MSX emulator openMSX. Install the Debian packages openmsx and "
                 "cbios, or set QUORLIN_OPENMSX to the emulator's command.");
  if (removeAfterwards) {
    ::unlink(romPath.c_str());
    if (!folder.empty()) ::rmdir(folder.c_str());
  }
  return false;
}

FailureKind ShowOnMsx(UserInterface& ui, const VramImage& vram, const ConvertSetting& setting) {
  const MsxRom rom = MsxRomOf(vram, setting);
  if (rom.refusal != RomRefusal::kNone) {
    ui.NoteMessageDetail(RomRefusalText(rom.refusal));
    ui.ShowMessage(MessageKind::kError, "Cannot make an MSX ROM.");
    return FailureKind::kNoRom;
  }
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
  return StartEmulator(ui, path, rom.RomType(), true) ? FailureKind::kNone
                                                      : FailureKind::kEmulator;
}

}  // namespace quorlin
