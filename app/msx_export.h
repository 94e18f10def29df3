#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_result.h"
#include "base/convert_setting.h"
#include "base/user_interface.h"
#include "base/vram_image.h"
#include "output/msx_rom.h"

namespace quorlin {

class FileSet;  // base/atomic_file.h

// The cartridge ROM of a conversion result kept with `setting`, in the line geometry that
// Save writes.
// The picture is stored compressed (ZX0 by default) when that makes a smaller ROM.
MsxRom MsxRomOf(const VramImage& vram, const ConvertSetting& setting,
                Compression compression = Compression::kZx0);

// Writes the ROM whole or not at all. kNone, or after the message: kNoRom ("Cannot make an
// MSX ROM." with the reason; nothing is written), kWrite ("Write error" with the file and the
// system's reason). With `files`, the finished file takes its name when that set publishes
// its files.
[[nodiscard]] FailureKind SaveMsxRom(UserInterface& ui, const std::string& path,
                                     const VramImage& vram, const ConvertSetting& setting,
                                     FileSet* files = nullptr,
                                     Compression compression = Compression::kZx0);

// Writes the BASIC loader NAME.BAS for the screen files that `setting` writes from the
// output base path `base` (the picture's path, or its name in the output folder); warns
// for each file name that is no MSX-DOS 8.3 name. kNone, or kWrite after "Write error" (and,
// without a message, for a setting that names no screen mode). With `files`, as SaveMsxRom.
[[nodiscard]] FailureKind SaveBasicLoader(UserInterface& ui, const std::string& path,
                                          const std::string& base, const ConvertSetting& setting,
                                          FileSet* files = nullptr);

// The emulator's command line: QUORLIN_OPENMSX when it is set and holds a word, else
// "openmsx".
std::string EmulatorCommand();

// The words of a command line, split as a POSIX shell splits them but with nothing expanded
// and no shell run: blanks (space, tab, line end) separate words; '...' keeps everything
// inside it; "..." keeps everything but a backslash before " \ $ ` or a line end; a backslash
// elsewhere keeps the character after it. Nothing for a quote left open or a last backslash.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view text);

// The openMSX machines with C-BIOS a ROM is shown on: an MSX2+, or an MSX1 for the pictures
// made for one.
inline constexpr const char* kMsx2Machine = "C-BIOS_MSX2+";
inline constexpr const char* kMsx1Machine = "C-BIOS_MSX1";
const char* EmulatorMachine(const ConvertSetting& setting);

// The arguments after the command that show a cartridge ROM on that machine with C-BIOS.
std::vector<std::string> EmulatorArguments(const std::string& romPath, const char* romType,
                                           const char* machine = kMsx2Machine);

// How long an emulator that ends by itself is taken for one that could not start.
inline constexpr std::chrono::milliseconds kEmulatorGrace{3000};

// Starts the emulator (the words of EmulatorCommand, then EmulatorArguments) on the ROM,
// detached: it runs in a session of its own, is no child of this program and is reaped by
// the system. The call waits, with the progress window, until the emulator has run for
// `grace` or has ended before. The ROM file and its folder are removed when the emulator
// ends when `removeAfterwards` is set. False after a message that names the Debian packages
// openmsx and cbios: when the emulator cannot be started (the reason as the detail), or
// when it ended within `grace` with an exit status other than 0 or by a signal (the status
// in the message, the last lines of its error output as the detail). Its error output goes
// on to this program's terminal, if it has one.
bool StartEmulator(UserInterface& ui, const std::string& romPath, const char* romType,
                   bool removeAfterwards, std::chrono::milliseconds grace = kEmulatorGrace,
                   const char* machine = kMsx2Machine);

// Show on MSX: builds the ROM of a result in a new temporary folder and starts the emulator
// on it. kNone, or after the message: kNoRom, kWrite or kEmulator.
[[nodiscard]] FailureKind ShowOnMsx(UserInterface& ui, const VramImage& vram,
                                    const ConvertSetting& setting);

}  // namespace quorlin
