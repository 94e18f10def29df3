// quorlin_msx.spi: MSX BSAVE screen files (SCREEN2 to SCREEN12, interlaced pairs, palette
// files beside them) for QUORLIN, delivered as 24-bit bitmaps of the picture the MSX shows.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugins/msx/msx_screen.h"
#include "plugins/plugin_support.h"
#include "plugins/quorlin_plugin.h"

namespace quorlin_msx {
namespace {

using quorlin_plugin::CopyText;
using quorlin_plugin::Format;

constexpr Format kFormats[] = {
    {"*.sc2;*.sc3;*.sc4;*.sc5;*.sc6;*.sc7;*.sc8;*.sca;*.scb;*.scc", "MSX screen file"},
    {"*.sr2;*.sr3;*.sr4;*.sr5;*.sr6;*.sr7;*.sr8;*.sra;*.srb;*.src",
     "MSX screen file (palette apart)"},
    {"*.s50;*.s51;*.s60;*.s61;*.s70;*.s71;*.s80;*.s81;*.sa0;*.sa1;*.sb0;*.sb1;*.sc0;*.sc1",
     "MSX interlaced screen (both fields)"},
};
constexpr const char* kName = "QUORLIN MSX screen plug-in (BSAVE screen files)";

// Why the last GetPicture of this thread failed, for GetPictureFailure ("" when it said
// nothing). A plain array: a thread_local with a destructor would keep the library loaded.
thread_local char lastFailure[256];

void NoteFailure(const std::string& text) {
  const std::size_t length = std::min(text.size(), sizeof lastFailure - 1);
  std::memcpy(lastFailure, text.data(), length);
  lastFailure[length] = '\0';
}

// A screen file is read up to what its header can address; a palette file's first block.
constexpr std::size_t kScreenFileBytes = 7 + 0x10000;
constexpr std::size_t kPaletteFileBytes = 32;

// The first `limit` bytes of the open file `descriptor`, read from its start; nothing when
// it cannot be read (errno says why).
std::optional<std::vector<std::uint8_t>> ReadHeadOf(int descriptor, std::size_t limit) {
  std::vector<std::uint8_t> bytes(limit);
  std::size_t got = 0;
  while (got < limit) {
    const ssize_t n = ::pread(descriptor, bytes.data() + got, limit - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// The first `limit` bytes of the regular file at `path`; nothing when it cannot be opened
// or read, or is something else (a named pipe is never waited on).
std::optional<std::vector<std::uint8_t>> ReadHead(const std::string& path, std::size_t limit) {
  const int descriptor = quorlin_plugin::OpenRegularFile(path.c_str());
  if (descriptor < 0) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> bytes = ReadHeadOf(descriptor, limit);
  const int saved = errno;
  ::close(descriptor);
  errno = saved;
  return bytes;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The file `path` names, or, when there is none, one of its folder whose name differs only in
// letter case ("CAT.S50" beside "CAT.s51"): MSX files come in every case.
std::optional<std::vector<std::uint8_t>> ReadSibling(const std::string& path, std::size_t limit) {
  if (path.empty()) return std::nullopt;
  if (auto bytes = ReadHead(path, limit)) return bytes;
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::string found;
  while (const dirent* entry = readdir(dir)) {
    if (SameIgnoringCase(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  if (found.empty()) return std::nullopt;
  return ReadHead(slash == std::string::npos ? found : folder + found, limit);
}

void PutLe32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Hands the picture to the program as a 24-bit bottom-up bitmap.
int Deliver(const Picture& picture, void** info, std::int32_t* infoSize, void** pixels,
            std::int32_t* pixelSize) {
  const std::size_t rowBytes =
      static_cast<std::size_t>(picture.width) * 3;  // 768 or 1536: no padding
  const std::size_t size = rowBytes * static_cast<std::size_t>(picture.height);
  auto* header = static_cast<std::uint8_t*>(std::calloc(1, 40));
  auto* rows = static_cast<std::uint8_t*>(std::malloc(size));
  if (header == nullptr || rows == nullptr) {
    std::free(header);
    std::free(rows);
    return QUORLIN_PICTURE_NO_MEMORY;
  }
  PutLe32(header, 40);
  PutLe32(header + 4, static_cast<std::uint32_t>(picture.width));
  PutLe32(header + 8, static_cast<std::uint32_t>(picture.height));
  header[12] = 1;
  header[14] = 24;
  // The resolution fields tell the pixels' shape: the MSX draws every mode across the same
  // screen, a 512-pixel line as wide as a 256-pixel one and the 424 lines of an interlaced
  // frame as high as 212, so a SCREEN7 pixel is half as wide as it is high.
  PutLe32(header + 24, picture.width > 256 ? 2000 : 1000);
  PutLe32(header + 28, picture.height > 256 ? 2000 : 1000);
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* in = picture.rgb.data() + static_cast<std::size_t>(y) * rowBytes;
    std::uint8_t* out = rows + static_cast<std::size_t>(picture.height - 1 - y) * rowBytes;
    for (int x = 0; x < picture.width; ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  *info = header;
  *infoSize = 40;
  *pixels = rows;
  *pixelSize = static_cast<std::int32_t>(size);
  return QUORLIN_PICTURE_OK;
}

int ResultOf(Refusal refusal) {
  switch (refusal) {
    case Refusal::kNone: return QUORLIN_PICTURE_OK;
    case Refusal::kNotScreenFile: return QUORLIN_PICTURE_UNKNOWN;
    case Refusal::kBroken: return QUORLIN_PICTURE_BROKEN;
    case Refusal::kPartner: return QUORLIN_PICTURE_READ_ERROR;
  }
  return QUORLIN_PICTURE_BROKEN;
}

// The picture of the screen file at `path`, read from `descriptor` when that is the file
// the program opened (-1: opened here).
int Decode(const char* path, int descriptor, void** info, std::int32_t* infoSize, void** pixels,
           std::int32_t* pixelSize, QuorlinProgressCallback progress, std::int32_t data) {
  std::optional<ScreenName> name = ParseScreenName(path);
  const std::optional<std::vector<std::uint8_t>> file =
      descriptor >= 0 ? ReadHeadOf(descriptor, kScreenFileBytes) : ReadHead(path, kScreenFileBytes);
  if (!file) {
    if (!name) return QUORLIN_PICTURE_UNKNOWN;
    NoteFailure(std::string("cannot read the file: ") +
                (errno == EINVAL ? "not a regular file" : std::strerror(errno)));
    return QUORLIN_PICTURE_READ_ERROR;
  }
  // A name that says nothing: the header tells the mode, as it tells the file's MIME type.
  if (!name) name = GuessScreenName(file->data(), file->size());
  if (!name) return QUORLIN_PICTURE_UNKNOWN;
  if (file->empty() || (*file)[0] != 0xFE) return QUORLIN_PICTURE_UNKNOWN;
  std::optional<std::vector<std::uint8_t>> partner;
  if (name->field >= 0) partner = ReadSibling(PartnerFieldName(path), kScreenFileBytes);
  const std::optional<std::vector<std::uint8_t>> palette =
      ReadSibling(PaletteFileName(path), kPaletteFileBytes);

  if (name->field >= 0 && !partner) {
    // A partner that is there but no file to read is not "missing": say what it is.
    const std::string partnerPath = PartnerFieldName(path);
    struct stat st;
    if (::stat(partnerPath.c_str(), &st) == 0) {
      const char* what = S_ISDIR(st.st_mode)    ? "a folder"
                         : S_ISFIFO(st.st_mode) ? "a named pipe"
                         : S_ISREG(st.st_mode)  ? nullptr
                                                : "a device or socket";
      const std::size_t slash = partnerPath.rfind('/');
      const std::string shown =
          slash == std::string::npos ? partnerPath : partnerPath.substr(slash + 1);
      NoteFailure("the other field of the interlaced pair (" + shown + ") " +
                  (what != nullptr ? std::string("is not a regular file (") + what + ")"
                                   : "cannot be read"));
      return ResultOf(Refusal::kPartner);
    }
  }
  ScreenFiles files{*file, std::nullopt, std::nullopt};
  if (partner) files.partner = Bytes(*partner);
  if (palette) files.palette = Bytes(*palette);
  Picture picture;
  const DecodeResult result = DecodeScreen(*name, files, picture);
  if (result.refusal != Refusal::kNone) {
    NoteFailure(result.reason);
    return ResultOf(result.refusal);
  }
  if (progress != nullptr && progress(1, 1, data) != QUORLIN_PROGRESS_CONTINUE)
    return QUORLIN_PICTURE_CANCELLED;
  return Deliver(picture, info, infoSize, pixels, pixelSize);
}

}  // namespace
}  // namespace quorlin_msx

extern "C" {

QUORLIN_PLUGIN_EXPORT int32_t GetPluginInfo(int32_t index, char* buffer, int32_t bufferLength) {
  using namespace quorlin_msx;
  return quorlin_plugin::PluginInfo(kFormats, kName, index, buffer, bufferLength);
}

QUORLIN_PLUGIN_EXPORT int32_t IsSupported(const char* name, const void* head, int32_t headSize) {
  using namespace quorlin_msx;
  if (name == nullptr) return 0;
  if (!ParseScreenName(name)) {
    // Another name: a screen file only by a header that tells its mode.
    if (head != nullptr && headSize >= 7)
      return GuessScreenName(static_cast<const std::uint8_t*>(head),
                             static_cast<std::size_t>(headSize))
                 ? 1
                 : 0;
    const auto bytes = ReadHead(name, 7);
    return bytes && GuessScreenName(bytes->data(), bytes->size()) ? 1 : 0;
  }
  if (head != nullptr && headSize > 0) return static_cast<const std::uint8_t*>(head)[0] == 0xFE;
  const auto bytes = ReadHead(name, 1);
  return bytes && !bytes->empty() && (*bytes)[0] == 0xFE;
}

QUORLIN_PLUGIN_EXPORT int32_t GetPicture(const char* name, int32_t offset, uint32_t flags,
                                         void** info, int32_t* infoSize, void** pixels,
                                         int32_t* pixelSize, QuorlinProgressCallback progress,
                                         int32_t data) {
  using namespace quorlin_msx;
  if (name == nullptr || !quorlin_plugin::ClearResults(info, infoSize, pixels, pixelSize))
    return QUORLIN_PICTURE_UNKNOWN;
  lastFailure[0] = '\0';
  if (offset != 0 || flags != QUORLIN_PICTURE_FROM_FILE) return QUORLIN_PICTURE_UNKNOWN;
  try {
    return Decode(name, -1, info, infoSize, pixels, pixelSize, progress, data);
  } catch (...) {
    // Nothing may leave the plug-in as an exception: the only one is running out of memory.
    return QUORLIN_PICTURE_NO_MEMORY;
  }
}

QUORLIN_PLUGIN_EXPORT int32_t GetPictureFromFile(int32_t file, const char* name, void** info,
                                                 int32_t* infoSize, void** pixels,
                                                 int32_t* pixelSize,
                                                 QuorlinProgressCallback progress, int32_t data) {
  using namespace quorlin_msx;
  if (file < 0 || name == nullptr ||
      !quorlin_plugin::ClearResults(info, infoSize, pixels, pixelSize))
    return QUORLIN_PICTURE_UNKNOWN;
  lastFailure[0] = '\0';
  try {
    // The name tells the mode and where the other field and the palette file lie.
    return Decode(name, file, info, infoSize, pixels, pixelSize, progress, data);
  } catch (...) {
    return QUORLIN_PICTURE_NO_MEMORY;
  }
}

QUORLIN_PLUGIN_EXPORT int32_t GetPictureFailure(char* buffer, int32_t bufferLength) {
  using namespace quorlin_msx;
  if (lastFailure[0] == '\0') return 0;
  return CopyText(lastFailure, buffer, bufferLength);
}

}  // extern "C"
