#include "input/plugin_loader.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include "base/file_stream.h"
#include "base/shared_library.h"
#include "input/bmp_decode.h"
#include "input/bmp_layout.h"
#include "plugins/quorlin_plugin.h"

namespace quorlin {
namespace {

constexpr int kVersionBufferBytes = 8;
constexpr int kInfoTextBytes = 128;
// The buffer GetPictureFailure writes its reason into.
constexpr int kFailureTextBytes = 256;

// "quorlin_msx.spi" of "/usr/lib/quorlin/plugin/quorlin_msx.spi".
std::string PluginFileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- plug-in libraries ----

// The entry points of a library that qualifies as a plug-in.
struct PluginEntryPoints {
  QuorlinGetPluginInfoFunction getPluginInfo = nullptr;
  QuorlinGetPictureFunction getPicture = nullptr;
  QuorlinGetPictureFromFileFunction getPictureFromFile = nullptr;  // optional
  QuorlinGetPictureFailureFunction getPictureFailure = nullptr;    // optional
};

// The entry points when the library exports all three functions and reports interface
// version "00IN"; nothing otherwise.
std::optional<PluginEntryPoints> Qualify(const SharedLibrary& library) {
  PluginEntryPoints entry;
  library.Bind(entry.getPluginInfo, "GetPluginInfo");
  library.Bind(entry.getPicture, "GetPicture");
  library.Bind(entry.getPictureFromFile, "GetPictureFromFile");
  library.Bind(entry.getPictureFailure, "GetPictureFailure");
  void* isSupported = library.Symbol("IsSupported");
  if (entry.getPluginInfo == nullptr || entry.getPicture == nullptr || isSupported == nullptr)
    return std::nullopt;
  char version[kVersionBufferBytes] = {};
  const std::int32_t length =
      entry.getPluginInfo(QUORLIN_INFO_VERSION, version, kVersionBufferBytes);
  // A plug-in that filled the whole buffer has left no NUL of its own.
  version[kVersionBufferBytes - 1] = '\0';
  if (length < 4 || std::strcmp(version, QUORLIN_PLUGIN_VERSION) != 0) return std::nullopt;
  return entry;
}

// Text `index` of a plug-in, at most 127 characters; nothing when the plug-in has none.
std::optional<std::string> InfoText(const PluginEntryPoints& entry, std::int32_t index) {
  char text[kInfoTextBytes] = {};
  if (entry.getPluginInfo(index, text, kInfoTextBytes) == 0) return std::nullopt;
  text[kInfoTextBytes - 1] = '\0';
  return std::string(text);
}

bool HasSpiExtension(const std::string& name) {
  static constexpr char kExtension[] = ".spi";
  constexpr std::size_t length = sizeof kExtension - 1;
  if (name.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    char c = name[name.size() - length + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExtension[i]) return false;
  }
  return true;
}

// ---- the progress callback ----

// The user interface of the decode running on this thread. Plug-ins call the progress
// callback on the thread that called GetPicture, and the callback data stays 0, so each
// thread finds its own interface here while several pictures are decoded at once.
thread_local UserInterface* progressTarget = nullptr;

class ProgressTargetScope {
 public:
  explicit ProgressTargetScope(UserInterface& ui) : previous_(progressTarget) {
    progressTarget = &ui;
  }
  ~ProgressTargetScope() { progressTarget = previous_; }
  ProgressTargetScope(const ProgressTargetScope&) = delete;
  ProgressTargetScope& operator=(const ProgressTargetScope&) = delete;

 private:
  UserInterface* previous_;
};

std::int32_t ReportPluginProgress(std::int32_t done, std::int32_t total, std::int32_t) {
  const std::optional<int> percent = ProgressPercent(done, total);
  if (percent && progressTarget != nullptr) progressTarget->SetProgressBar(*percent);
  return QUORLIN_PROGRESS_CONTINUE;
}

// ---- the plug-in's result blocks ----

struct BlockFreer {
  void operator()(void* block) const { std::free(block); }
};
using PluginBlock = std::unique_ptr<void, BlockFreer>;

// The bytes of a block as the plug-in states its size; nothing when the stated size is
// negative or more than was allocated, so that no byte past the block is ever read.
std::optional<std::span<const std::uint8_t>> BlockBytes(const PluginBlock& block,
                                                        std::int32_t size) {
  if (size < 0) return std::nullopt;
  const std::size_t bytes = static_cast<std::size_t>(size);
  if (bytes > ::malloc_usable_size(block.get())) return std::nullopt;
  return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(block.get()), bytes);
}

}  // namespace

std::optional<int> ProgressPercent(std::int32_t done, std::int32_t total) {
  if (total == 0) return std::nullopt;
  // done x 100 wraps around in 32 bits as the plug-in interface's integers do.
  const std::int32_t scaled = static_cast<std::int32_t>(static_cast<std::uint32_t>(done) * 100u);
  // In 64 bits, so that the one quotient that does not fit (-2^31 / -1) wraps too.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(scaled) / total);
}

namespace {

// The layout of a plug-in's picture: the bytes of its header and colour table, and of its
// rows.
struct PluginPictureSizes {
  std::size_t infoBytes;
  std::size_t pixelBytes;
};

// The layout of the picture in a plug-in's blocks, as PackPluginPicture checks it.
std::optional<PluginPictureSizes> MeasurePluginPicture(std::span<const std::uint8_t> info,
                                                       std::span<const std::uint8_t> pixels,
                                                       PictureSize* tooLarge) {
  if (info.size() < kBmpInfoHeaderSize) return std::nullopt;
  const BmpInfoHeader header = ReadBmpInfoHeader(info.data());
  const std::uint32_t bits = header.bitCount;

  if (header.headerSize < kBmpInfoHeaderSize) return std::nullopt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return std::nullopt;
  if (header.width <= 0 || header.height <= 0) return std::nullopt;
  const std::uint64_t w = static_cast<std::uint64_t>(header.width);
  const std::uint64_t h = static_cast<std::uint64_t>(header.height);
  if (w * h > kMaxPicturePixels) {
    if (tooLarge != nullptr) *tooLarge = PictureSize{header.width, header.height};
    return std::nullopt;
  }

  // Every size is below 2^35 here (headerSize < 2^32, 4N < 2^34, and with w x h <= 2^28,
  // R x h <= (4w + 3) h < 2^33), so the sums and products cannot overflow 64 bits.
  // The compression is not checked: the decoder refuses what it cannot read.
  const std::uint64_t infoBytes = std::uint64_t{header.headerSize} + BmpTableBytes(header);
  const std::uint64_t rowBytes = BmpRowBytes(bits, w);
  const std::uint64_t pixelBytes = rowBytes * h;
  if (infoBytes > info.size() || pixelBytes > pixels.size()) return std::nullopt;
  return PluginPictureSizes{static_cast<std::size_t>(infoBytes),
                            static_cast<std::size_t>(pixelBytes)};
}

// The header and colour table of a plug-in's picture, copied; nothing when memory runs out.
std::optional<PictureBuffer<std::uint8_t>> CopyBytes(std::span<const std::uint8_t> bytes) {
  try {
    return PictureBuffer<std::uint8_t>(bytes.begin(), bytes.end());
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const std::length_error&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<PackedBitmap> PackPluginPicture(std::span<const std::uint8_t> info,
                                              std::span<const std::uint8_t> pixels,
                                              PictureSize* tooLarge) {
  const std::optional<PluginPictureSizes> sizes = MeasurePluginPicture(info, pixels, tooLarge);
  if (!sizes) return std::nullopt;
  // Made without zero-filling first, then copied in: the block is written once.
  PictureBuffer<std::uint8_t> packed;
  try {
    packed.resize(sizes->infoBytes + sizes->pixelBytes);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const std::length_error&) {
    return std::nullopt;
  }
  std::copy_n(info.begin(), sizes->infoBytes, packed.begin());
  std::copy_n(pixels.begin(), sizes->pixelBytes,
              packed.begin() + static_cast<std::ptrdiff_t>(sizes->infoBytes));
  return PackedBitmap(std::move(packed));
}

std::optional<PackedBitmap> AdoptPluginPicture(std::span<const std::uint8_t> info,
                                               PackedBitmap::MallocBlock pixels,
                                               std::size_t pixelSize, PictureSize* tooLarge) {
  if (!pixels) return std::nullopt;
  const std::optional<PluginPictureSizes> sizes = MeasurePluginPicture(
      info,
      std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(pixels.get()), pixelSize),
      tooLarge);
  if (!sizes) return std::nullopt;
  // The header and colour table are copied; the rows stay where the plug-in put them.
  std::optional<PictureBuffer<std::uint8_t>> head = CopyBytes(info.first(sizes->infoBytes));
  if (!head) return std::nullopt;
  return PackedBitmap(std::move(*head), std::move(pixels), sizes->pixelBytes);
}

void PluginTable::Clear() {
  for (std::string& path : formatPaths_) path.clear();
  filterList_.fill('\0');
  filterUsed_ = 0;
  formatCount_ = 0;
}

bool PluginTable::AppendFilterText(const std::string& text) {
  // The free space counts one byte less than is left, for the empty string that ends the
  // list; a text that takes exactly the free space fills the last byte with its NUL, and
  // the free space then drops below 0, where not even an empty text fits.
  const std::int64_t free =
      static_cast<std::int64_t>(kFilterListBytes) - 1 - static_cast<std::int64_t>(filterUsed_);
  if (static_cast<std::int64_t>(text.size()) > free) return false;
  std::memcpy(filterList_.data() + filterUsed_, text.data(), text.size());
  filterList_[filterUsed_ + text.size()] = '\0';
  filterUsed_ += text.size() + 1;
  return true;
}

void PluginTable::EnumeratePlugins(const std::string& pluginFolder) {
  Clear();
  const std::size_t slash = pluginFolder.rfind('/');
  if (slash == std::string::npos) return;
  const std::string folder = pluginFolder.substr(0, slash);

  std::error_code error;
  std::filesystem::directory_iterator files(folder.empty() ? "/" : folder, error);
  if (error) return;
  for (const std::filesystem::directory_iterator end;
       files != end && formatCount_ < kMaxPluginFormats; files.increment(error)) {
    if (error) return;
    const std::string name = files->path().filename().string();
    // Only files: opening a pipe or a device that happens to be named *.spi could block.
    std::error_code kindError;
    if (!HasSpiExtension(name) || !files->is_regular_file(kindError)) continue;
    const std::string path = folder + "/" + name;
    const SharedLibrary library(path.c_str());
    if (!library) continue;
    const std::optional<PluginEntryPoints> entry = Qualify(library);
    if (!entry) continue;
    for (std::int32_t k = 0;; ++k) {
      const std::optional<std::string> pattern = InfoText(*entry, QUORLIN_INFO_PATTERN(k));
      if (!pattern) break;
      const std::optional<std::string> description = InfoText(*entry, QUORLIN_INFO_DESCRIPTION(k));
      if (!description) break;
      if (!AppendFilterText(*description)) break;
      if (!AppendFilterText(*pattern)) break;
      if (k == 0) formatPaths_[static_cast<std::size_t>(formatCount_)] = path;
      if (++formatCount_ >= kMaxPluginFormats) break;
    }
  }
}

const std::string& PluginTable::FormatPath(int row) const {
  static const std::string kNone;
  if (row < 0 || row >= formatCount_) return kNone;
  return formatPaths_[static_cast<std::size_t>(row)];
}

std::vector<FileFilter> PluginTable::Filters() const {
  std::vector<FileFilter> filters;
  std::size_t at = 0;
  // Each string was stored with its NUL inside the first filterUsed_ bytes.
  auto next = [&](std::string& text) {
    if (at >= filterUsed_) return false;
    text.assign(filterList_.data() + at);
    at += text.size() + 1;
    return true;
  };
  FileFilter filter;
  while (next(filter.description) && next(filter.patterns)) filters.push_back(filter);
  return filters;
}

std::optional<PackedBitmap> PluginTable::LoadOpenPicture(const std::string& path, int file,
                                                         UserInterface& ui, PictureSize* tooLarge) {
  return LoadOpenPicture(path, file, ui, tooLarge, nullptr);
}

std::optional<PackedBitmap> PluginTable::LoadViaPlugins(const std::string& path, UserInterface& ui,
                                                        PictureSize* tooLarge,
                                                        std::string* refusal) const {
  if (formatCount_ == 0) return std::nullopt;
  const FileStreamPtr file = OpenFileStream(path, "rb");
  if (!file) {
    if (refusal != nullptr && refusal->empty()) *refusal = ReadFailure(path);
    return std::nullopt;
  }
  return LoadOpenPicture(path, file->fd(), ui, tooLarge, refusal);
}

std::optional<PackedBitmap> PluginTable::LoadOpenPicture(const std::string& path, int file,
                                                         UserInterface& ui, PictureSize* tooLarge,
                                                         std::string* refusal) const {
  if (formatCount_ == 0) return std::nullopt;
  const ProgressTargetScope progressScope(ui);

  SharedLibrary library;
  PluginBlock info, pixels;
  std::int32_t infoSize = 0, pixelSize = 0;
  bool decoded = false;
  std::optional<PictureSize> refusedSize;
  bool unmanaged = false;
  for (int row = 0; row < formatCount_ && !decoded; ++row) {
    const std::string& pluginPath = formatPaths_[static_cast<std::size_t>(row)];
    if (pluginPath.empty()) continue;
    library = SharedLibrary(pluginPath.c_str());
    if (!library) continue;
    const std::optional<PluginEntryPoints> entry = Qualify(library);
    if (!entry) {
      library.Close();
      continue;
    }
    void* infoBlock = nullptr;
    void* pixelBlock = nullptr;
    infoSize = 0;
    pixelSize = 0;
    // A plug-in that takes the open file reads it without opening the path again; an older
    // one opens the path, which was checked to name a regular file.
    const std::int32_t result =
        entry->getPictureFromFile != nullptr
            ? entry->getPictureFromFile(file, path.c_str(), &infoBlock, &infoSize, &pixelBlock,
                                        &pixelSize, &ReportPluginProgress, 0)
            : entry->getPicture(path.c_str(), 0, QUORLIN_PICTURE_FROM_FILE, &infoBlock, &infoSize,
                                &pixelBlock, &pixelSize, &ReportPluginProgress, 0);
    info.reset(infoBlock);
    pixels.reset(pixelBlock);
    if (result == QUORLIN_PICTURE_OK || result == QUORLIN_PICTURE_OK_UNMANAGED) {
      decoded = true;
      unmanaged = result == QUORLIN_PICTURE_OK_UNMANAGED;
    } else {
      // A plug-in that found the picture too large may have said how large in a header.
      if (result == QUORLIN_PICTURE_TOO_LARGE && info) {
        if (const auto bytes = BlockBytes(info, infoSize)) {
          if (const auto size = OversizedBitmap(*bytes)) refusedSize = size;
        }
      }
      // The first plug-in that says why it refused the picture speaks for all.
      if (refusal != nullptr && refusal->empty() && result != QUORLIN_PICTURE_UNKNOWN &&
          entry->getPictureFailure != nullptr) {
        char text[kFailureTextBytes] = {};
        const std::int32_t length = entry->getPictureFailure(text, kFailureTextBytes);
        text[kFailureTextBytes - 1] = '\0';
        if (length > 0) *refusal = PluginFileName(pluginPath) + ": " + text;
      }
      // Blocks a failing plug-in left behind are freed here rather than leaked.
      info.reset();
      pixels.reset();
      library.Close();
    }
  }

  // The blocks are plain malloc blocks: they are freed (and the library is unloaded) when
  // this function returns, whichever way it does; only the pixel block of a picture that is
  // taken lives on.
  if (!decoded) {
    if (refusedSize && tooLarge != nullptr) *tooLarge = *refusedSize;
    return std::nullopt;
  }
  if (!info || !pixels) return std::nullopt;
  const auto infoBytes = BlockBytes(info, infoSize);
  const auto pixelBytes = BlockBytes(pixels, pixelSize);
  if (!infoBytes || !pixelBytes) return std::nullopt;
  if (unmanaged) {
    ui.ShowMessage(
        MessageKind::kWarning,
        "The colour profile of this picture cannot be read; its colours are taken as sRGB.");
  }
  return AdoptPluginPicture(*infoBytes, PackedBitmap::MallocBlock(pixels.release()),
                            pixelBytes->size(), tooLarge);
}

}  // namespace quorlin
