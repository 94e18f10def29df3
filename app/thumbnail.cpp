#include "app/thumbnail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "app/message_relay.h"
#include "base/atomic_file.h"
#include "base/little_endian.h"
#include "base/output_rules.h"
#include "input/bmp_decode.h"
#include "input/picture_header.h"
#include "output/png_file.h"

namespace quorlin {

namespace {

// For each thumbnail pixel along one axis, the source pixels it covers and their shares.
struct Tap {
  int source;
  float weight;
};
std::vector<std::vector<Tap>> AreaTaps(int from, int to) {
  std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    const double start = i * step;
    const double end = (i + 1) * step;
    for (int s = static_cast<int>(start); s < from && s < end; ++s) {
      const double covered = std::min<double>(end, s + 1) - std::max<double>(start, s);
      if (covered > 0)
        taps[static_cast<std::size_t>(i)].push_back({s, static_cast<float>(covered / step)});
    }
  }
  return taps;
}

// The picture scaled to width x height by averaging; red, green, blue bytes from the top down.
std::vector<std::uint8_t> Scale(const WorkImage& image, int width, int height) {
  const auto columns = AreaTaps(image.width, width);
  const auto rows = AreaTaps(image.height, height);
  // Columns first, into floats of three channels per pixel.
  std::vector<float> narrow(static_cast<std::size_t>(width) * image.height * 3);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < width; ++x) {
      float r = 0, g = 0, b = 0;
      for (const Tap& t : columns[static_cast<std::size_t>(x)]) {
        const ColorValue c = image.at(t.source, y);
        r += t.weight * static_cast<float>(RedOf(c));
        g += t.weight * static_cast<float>(GreenOf(c));
        b += t.weight * static_cast<float>(BlueOf(c));
      }
      float* out = &narrow[(static_cast<std::size_t>(y) * width + x) * 3];
      out[0] = r;
      out[1] = g;
      out[2] = b;
    }
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k) {
        float v = 0;
        for (const Tap& t : rows[static_cast<std::size_t>(y)])
          v += t.weight * narrow[(static_cast<std::size_t>(t.source) * width + x) * 3 + k];
        rgb[(static_cast<std::size_t>(y) * width + x) * 3 + k] =
            static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
  return rgb;
}

// The other field's name of an interlaced field file ("cat.S51" for "cat.S50"), in the
// field's own letter case; "" for a file that is no field.
std::string PartnerFieldPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() < 5 || name[name.size() - 4] != '.' || !IsPictureOutputName(name)) return "";
  const char s = name[name.size() - 3], digit = name.back();
  if ((s != 'S' && s != 's') || (digit != '0' && digit != '1')) return "";
  std::string partner = path;
  partner.back() = digit == '0' ? '1' : '0';
  return partner;
}

// A field of an interlaced pair whose other field is not beside it (a thumbnailer's sandbox
// holds only the one file): read beside a copy of itself standing in for the other field, in
// a scratch folder, so that it is drawn line-doubled. The source's index, or -1.
int LoadLoneField(SourceList& sources, const std::string& path, UserInterface& ui,
                  PluginPictureLoader* plugins) {
  const std::string partner = PartnerFieldPath(path);
  if (partner.empty()) return -1;
  std::string lower = partner, upper = partner;
  const std::size_t nameAt = partner.rfind('/') == std::string::npos ? 0 : partner.rfind('/') + 1;
  for (std::size_t i = nameAt; i < partner.size(); ++i) {
    lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(partner[i])));
    upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(partner[i])));
  }
  struct stat st;
  for (const std::string& candidate : {partner, lower, upper})
    if (::lstat(candidate.c_str(), &st) == 0) return -1;  // there: its own refusal stands
  std::vector<std::uint8_t> bytes;
  {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    constexpr std::size_t kMostBytes = 7 + 0x10000;  // a BSAVE header and all of video memory
    bytes.resize(kMostBytes + 1);
    const ssize_t got =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::read(fd, bytes.data(), bytes.size()) : -1;
    ::close(fd);
    if (got <= 0 || static_cast<std::size_t>(got) > kMostBytes) return -1;
    bytes.resize(static_cast<std::size_t>(got));
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string folder =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quorlin-field-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return -1;
  const std::string name = path.substr(nameAt);
  const std::string copy = folder + "/" + name, other = folder + "/" + partner.substr(nameAt);
  int index = -1;
  if (WriteFileAtomically(copy, bytes) && WriteFileAtomically(other, bytes)) {
    index = sources.LoadSourceFile(copy, ui, plugins);
  }
  ::unlink(copy.c_str());
  ::unlink(other.c_str());
  ::rmdir(folder.c_str());
  return index;
}

}  // namespace

ThumbnailSize FitThumbnail(int width, int height, int xResolution, int yResolution, int size) {
  double shownWidth = width;
  double shownHeight = height;
  // A pixel is 1 / resolution metres wide and high.
  if (xResolution > 0 && yResolution > 0) {
    shownWidth = static_cast<double>(width) / xResolution;
    shownHeight = static_cast<double>(height) / yResolution;
  }
  const double scale = std::min(size / shownWidth, size / shownHeight);
  return {std::clamp(static_cast<int>(std::lround(shownWidth * scale)), 1, size),
          std::clamp(static_cast<int>(std::lround(shownHeight * scale)), 1, size)};
}

CommandResult MakeThumbnail(const std::string& picturePath, const std::string& pngPath, int size,
                            PluginPictureLoader* plugins, UserInterface& front) {
  CommandResult result;
  MessageRelay ui(front);
  const KeepMessages keep(ui, result);
  auto readError = [&]() -> CommandResult {
    ui.ShowMessage(MessageKind::kError, "Read error");
    result.Fail(FailureKind::kRead);
    return result;
  };
  // The size its header claims decides before anything is decoded.
  const PictureHeader claimed = ReadPictureFileHeader(picturePath);
  if (claimed.width > 0 && claimed.height > 0 &&
      claimed.width * claimed.height > kThumbnailMaxPixels) {
    ui.NoteMessageDetail(picturePath + ": " + std::to_string(claimed.width) + "x" +
                         std::to_string(claimed.height) +
                         " pixels, more than the 4096x4096 a thumbnail is made of");
    return readError();
  }
  SourceList sources;
  const int lone = LoadLoneField(sources, picturePath, ui, plugins);
  const int index = lone >= 0 ? lone : sources.LoadSourceFile(picturePath, ui, plugins);
  if (index < 0) {
    if (!sources.ReadFailureReason().empty()) ui.NoteMessageDetail(sources.ReadFailureReason());
    return readError();
  }
  const PackedBitmap& bitmap = sources.Data(index);
  WorkImage image;
  if (!DecodeBmp(bitmap, image)) return readError();
  const std::span<const std::uint8_t> header = bitmap.Head();
  // The resolution fields of an information header of 40 bytes or more (0: unknown).
  const bool resolutions = header.size() >= 40 && ReadLe32(header.data()) >= 40;
  const int xResolution = resolutions ? ReadLeI32(header.data() + 24) : 0;
  const int yResolution = resolutions ? ReadLeI32(header.data() + 28) : 0;
  sources.ReleaseSource(index);

  const ThumbnailSize fitted = FitThumbnail(image.width, image.height, xResolution, yResolution,
                                            std::clamp(size, kThumbnailMinSize, kThumbnailMaxSize));
  std::string failure;
  bool written = false;
  try {
    const std::vector<std::uint8_t> rgb = Scale(image, fitted.width, fitted.height);
    // A file manager makes the file first and reads the thumbnail through its own descriptor.
    written = WritePng(pngPath, fitted.width, fitted.height, rgb, &failure, true);
  } catch (const std::bad_alloc&) {
    failure = pngPath + ": not enough memory";
  }
  if (written) {
    result.written.push_back(pngPath);
    result.Finish(CommandStatus::kConverted);
    return result;
  }
  ui.NoteMessageDetail(failure);
  ui.ShowMessage(MessageKind::kError, "Write error");
  result.Fail(FailureKind::kWrite);
  return result;
}

}  // namespace quorlin
