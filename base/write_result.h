#pragma once
#include <string>
#include <vector>

namespace quorlin {

// How writing a set of files ended.
enum class WriteStatus {
  kDone,          // every file asked for was written (possibly none)
  kCancelled,     // the user cancelled a save dialog; what was written before it stays
  kCannotCreate,  // a file cannot be created, or the data do not fit the file format
  kWriteFailed,   // writing a file failed; the earlier file of that name stays as it was
};

// What a writer did: its status and the files it wrote, in the order they were written.
struct WriteResult {
  WriteStatus status = WriteStatus::kDone;
  std::vector<std::string> written;
  bool reported = false;  // the failure was shown already (by the palette file's writer)

  bool Failed() const {
    return status == WriteStatus::kCannotCreate || status == WriteStatus::kWriteFailed;
  }
};

// How writers name their files: the automatic names beside the picture, or save dialogs.
enum class NamingPolicy {
  kAsk,                   // every file through a save dialog
  kAutomaticScreenFiles,  // screen files by their automatic names, palette files through a dialog
  kAutomatic,             // every file by its automatic name; no dialog is asked
};

}  // namespace quorlin
