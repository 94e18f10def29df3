#pragma once
#include <cassert>
#include <optional>
#include <string>
#include <vector>

#include "base/user_interface.h"

namespace quorlin {

// How a command (Open, Save, Show on MSX, a script run, a batch job ...) ended.
enum class CommandStatus {
  kConverted,  // done: converted, or saved
  kCancelled,  // the user cancelled a dialog; nothing further was done
  kFailed,     // stopped after an error message; the result's failure() says which
  kNothing,    // there was nothing to do (no preview is shown, no picture was given)
};

// Why a command failed.
enum class FailureKind {
  kNone,
  kRead,         // the picture cannot be read ("Read error")
  kUnknownType,  // the file is no picture the program knows
  kTooSmall,     // too small to be fitted
  kTooLarge,     // over the picture-size limit
  kMemory,       // "Not enough memory"
  kPalette,      // no palette can be made
  kMachine,      // the target machine has not the screen mode (an MSX1 and SCREEN5 and up)
  kPreview,      // no preview slot or picture can be made
  kWrite,        // a file cannot be written ("Write error")
  kOverwrite,    // an earlier conversion of the same batch wrote the files
  kNoRom,        // the result makes no cartridge ROM
  kEmulator,     // the MSX emulator cannot be started
  kNoData,       // the result makes no data export of what was asked ("Cannot export the data.")
  kScript,       // a script stopped on an error
};

// A message the command showed.
struct ShownMessage {
  MessageKind kind;
  std::string text;
  std::string detail;  // what was noted behind it ("out/x.SC5: No space left on device")

  bool operator==(const ShownMessage&) const = default;
};

// A file a conversion did not write because it would have replaced a file it converts.
struct KeptInput {
  std::string output;  // the file it would have written
  std::string input;   // the picture file (or a file that belongs to it) at that place

  bool operator==(const KeptInput&) const = default;
};

// What one command did: the front ends learn it from here, not from the messages' captions.
// Its status and failure agree by construction: the status is kFailed exactly when a failure
// kind says why, and only Fail sets either. Every command returns one, and a caller that
// drops it has overlooked a failure.
class [[nodiscard]] CommandResult {
 public:
  CommandResult() = default;
  // A command that ended that way without failing; kFailed is refused (Fail says why).
  explicit CommandResult(CommandStatus status) { Finish(status); }

  CommandStatus status() const { return status_; }
  FailureKind failure() const { return failure_; }
  bool Converted() const { return status_ == CommandStatus::kConverted; }
  bool Failed() const { return status_ == CommandStatus::kFailed; }
  bool KeptPreview() const { return previewSlot >= 0; }

  // Ends the command done, cancelled or with nothing to do, unless it failed already: a
  // failure stays.
  void Finish(CommandStatus status) {
    assert(status != CommandStatus::kFailed && "a failed command says why: Fail(kind)");
    if (!Failed()) status_ = status;
  }
  // Marks the command failed with that kind, unless an earlier failure already said why.
  void Fail(FailureKind kind) {
    assert(kind != FailureKind::kNone && "a failure has a kind");
    if (!Failed()) failure_ = kind;
    status_ = CommandStatus::kFailed;
  }
  // Takes in what a further step did: its files, its messages and a failure; a result with
  // nothing done yet takes the step's status.
  void Append(CommandResult step);

  std::vector<std::string> written{};    // every file written, in order
  int previewSlot = -1;                  // the slot that keeps the result; -1 for none
  std::vector<ShownMessage> messages{};  // every message shown, in order
  // Set when the conversion wrote none of its files because one of them is its own input.
  std::optional<KeptInput> keptInput{};
  // What the user may want to know about the picture without being stopped by a message:
  // "Size Adjust: off: 600x400 picture cut to its top-left 256x212". Empty: nothing.
  std::string remark{};

 private:
  CommandStatus status_ = CommandStatus::kNothing;
  FailureKind failure_ = FailureKind::kNone;
};

}  // namespace quorlin
