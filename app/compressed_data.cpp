/*
 * Turns one compressed data file back into raw bytes. It refuses an unset format and an output
 * path that would replace the input. Then it reads the packed file under a 1 MB cap, decompresses
 * with the same cap and writes the result atomically. Every refusal notes a detail before showing
 * one error message and returning false.
 */
#include "app/compressed_data.h"

#include <vector>

#include "base/atomic_file.h"
#include "base/file_stream.h"

namespace quorlin {

namespace {

// The detail is noted before the message is shown, so it accompanies "Cannot decompress the
// data.".
void Refuse(UserInterface& ui, const std::string& reason) {
  ui.NoteMessageDetail(reason);
  ui.ShowMessage(MessageKind::kError, "Cannot decompress the data.");
}

}  // namespace

bool DecompressDataFile(UserInterface& ui, const std::string& packedPath,
                        const std::string& outPath, Compression compression) {
  if (compression == Compression::kNone) {
    Refuse(ui, "the format must be rle, pletter or zx0");
    return false;
  }
  ProtectedFiles input;
  input.Add(packedPath);
  // The only protected file is the input, so a hit means the output would overwrite the packed
  // file; this is checked before anything is read.
  if (input.Find(outPath) != nullptr) {
    Refuse(ui, outPath + " would replace the file it reads");
    return false;
  }
  std::string failure = NotRegularFileReason(packedPath);
  std::vector<std::uint8_t> packed;
  if (failure.empty()) {
    FileStreamPtr stream = OpenFileStream(packedPath);
    if (stream == nullptr) {
      failure = ReadFailure(packedPath);
    } else {
      // One byte more than the limit tells a file that is too large.
      packed.resize(kPackedFileLimit + 1);
      // The buffer shrinks to the count read. A file of exactly 1048576 bytes passes, while a
      // larger one fills all 1048577 bytes and is refused.
      packed.resize(ReadFileStream(stream.get(), packed.data(), packed.size()));
      if (packed.size() > kPackedFileLimit) {
        Refuse(ui, packedPath + ": larger than 1 MB, more than compressed picture data");
        return false;
      }
    }
  }
  // At this point failure holds either the not-a-regular-file reason or the open failure, and both
  // lead to "Read error".
  if (!failure.empty()) {
    ui.NoteMessageDetail(failure);
    ui.ShowMessage(MessageKind::kError, "Read error");
    return false;
  }
  // The output is capped at the same limit, so a small stream that expands past 1 MB is refused
  // like a damaged one.
  const std::optional<std::vector<std::uint8_t>> bytes =
      Decompress(compression, packed, kPackedFileLimit);
  if (!bytes) {
    Refuse(ui, packedPath + ": not " + CompressionName(compression) +
                   " data: the stream is damaged, ends early or stands for more than 1 MB");
    return false;
  }
  if (!WriteFileAtomically(outPath, *bytes, &failure)) {
    ui.NoteMessageDetail(failure);
    ui.ShowMessage(MessageKind::kError, "Write error");
    return false;
  }
  return true;
}

}  // namespace quorlin
