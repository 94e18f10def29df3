#include "input/source_list.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <stdexcept>

#include "base/file_stream.h"
#include "base/text_encoding.h"
#include "input/bmp_layout.h"

namespace quorlin {
namespace {

constexpr std::size_t kFileHeaderSize = 14;

// The file's name without its folders, as the progress dialog shows it.
std::string FileTitle(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int SourceList::LoadSourceFile(const std::string& path, UserInterface& ui,
                               PluginPictureLoader* plugins) {
  // Anything but a regular file is refused before the BMP reader or a plug-in opens it: a
  // plug-in opening a named pipe would wait for a writer.
  refusedSize_.reset();
  readFailure_ = NotRegularFileReason(path);
  if (!readFailure_.empty()) return -1;
  AllocPreviewSlot();
  if (FindFreeEntry() < 0) return -1;
  // Opened once: the plug-ins get the same file, not its path to open again.
  FileStreamPtr file = OpenPicture(path, ui);
  if (!file) return -1;
  const int bmp = LoadBmpFrom(*file, path);
  if (bmp >= 0) return bmp;
  // A BMP file too large to take is no picture for the plug-ins either.
  if (refusedSize_) return -1;

  AllocPreviewSlot();
  const int index = FindFreeEntry();
  if (index < 0) return -1;
  ui.ShowProgress(FileTitle(path));
  std::optional<PackedBitmap> block;
  PictureSize tooLarge;
  if (plugins != nullptr) block = plugins->LoadOpenPicture(path, file->fd(), ui, &tooLarge);
  ui.CloseProgress();
  if (!block) {
    if (tooLarge.width > 0) refusedSize_ = tooLarge;
    return -1;
  }
  return Store(index, std::move(*block), path);
}

int SourceList::LoadBmpFile(const std::string& path, UserInterface& ui) {
  refusedSize_.reset();
  readFailure_.clear();
  AllocPreviewSlot();
  if (FindFreeEntry() < 0) return -1;

  // Only the path's type is looked at first: a named pipe is never opened.
  readFailure_ = NotRegularFileReason(path);
  if (!readFailure_.empty()) return -1;
  FileStreamPtr file = OpenPicture(path, ui);
  if (!file) return -1;
  return LoadBmpFrom(*file, path);
}

FileStreamPtr SourceList::OpenPicture(const std::string& path, UserInterface& ui) {
  FileStreamPtr file = OpenFileStream(path, "rb");
  if (file) return file;
  if (!showOpenFailure_) {
    readFailure_ = ReadFailure(path);
    return nullptr;
  }
  ui.NoteMessageDetail(ReadFailure(path));
  ui.ShowMessage(MessageKind::kError, ShownFileName(path) + " を開けません。");
  return nullptr;
}

int SourceList::LoadBmpFrom(FileStream& file, const std::string& path) {
  const int index = FindFreeEntry();
  if (index < 0) return -1;
  // Anything that is not a BMP goes on to the plug-ins without a word.
  const long long length = FileStreamSize(&file) - static_cast<long long>(kFileHeaderSize);
  std::uint8_t fileHeader[kFileHeaderSize];
  if (length < static_cast<long long>(kBmpInfoHeaderSize) ||
      ReadFileStream(&file, fileHeader, kFileHeaderSize) != kFileHeaderSize ||
      fileHeader[0] != 'B' || fileHeader[1] != 'M')
    return -1;

  // The info header first: a picture too large to take is refused before a block of the
  // file's size is allocated and read.
  std::uint8_t infoHeader[kBmpInfoHeaderSize];
  if (ReadFileStream(&file, infoHeader, kBmpInfoHeaderSize) != kBmpInfoHeaderSize) return -1;
  if (const std::optional<PictureSize> size = OversizedBitmap(infoHeader)) {
    refusedSize_ = size;
    return -1;
  }

  // The file header's pixel offset is not kept: the decoder finds the pixels itself.
  // The block is not zero-filled: the file is read into all of it, or the block is dropped.
  PictureBuffer<std::uint8_t> block;
  try {
    block.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    return -1;
  } catch (const std::length_error&) {
    return -1;
  }
  std::copy(std::begin(infoHeader), std::end(infoHeader), block.begin());
  // A file that shrank or failed while being read is dropped.
  const std::size_t rest = block.size() - kBmpInfoHeaderSize;
  if (ReadFileStream(&file, block.data() + kBmpInfoHeaderSize, rest) != rest) return -1;
  return Store(index, PackedBitmap(std::move(block)), path);
}

int SourceList::AddClipboardSource(PackedBitmap block) {
  refusedSize_.reset();
  readFailure_.clear();
  AllocPreviewSlot();
  const int index = FindFreeEntry();
  if (index < 0) return -1;
  // The picture is refused before the conversion allocates what decoding it would take.
  if (const std::optional<PictureSize> size = OversizedBitmap(block.Head())) {
    refusedSize_ = size;
    return -1;
  }
  return Store(index, std::move(block), std::string());
}

void SourceList::ReleaseSource(int index) {
  if (index < 0 || index >= kEntryCount) return;
  SourceEntry& entry = entries_[static_cast<std::size_t>(index)];
  if (entry.referenceCount <= 0) return;
  if (--entry.referenceCount == 0) entry.data = PackedBitmap();
}

bool SourceList::AddReference(int index) {
  if (index < 0 || index >= kEntryCount) return false;
  SourceEntry& entry = entries_[static_cast<std::size_t>(index)];
  if (entry.referenceCount <= 0) return false;
  ++entry.referenceCount;
  return true;
}

int SourceList::FindFreeEntry() const {
  for (int i = 0; i < kEntryCount; ++i) {
    if (entries_[static_cast<std::size_t>(i)].referenceCount == 0) return i;
  }
  return -1;
}

void SourceList::AllocPreviewSlot() {
  if (allocPreviewSlot_) allocPreviewSlot_();
}

int SourceList::Store(int index, PackedBitmap block, const std::string& path) {
  SourceEntry& entry = entries_[static_cast<std::size_t>(index)];
  entry.data = std::move(block);
  entry.path = path;
  entry.referenceCount = 1;
  return index;
}

}  // namespace quorlin
