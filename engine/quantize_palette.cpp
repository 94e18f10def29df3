#include "engine/quantize_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "engine/dither.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define QUORLIN_QUANTIZE_SSE2 1
// glibc's record of the processor's features, read when the program starts anyway; asking
// the processor itself (__builtin_cpu_supports) would add a round of CPUID at every start.
// (The header is C that g++ accepts and clang++ does not.)
#if defined(__has_include) && defined(__GNUC__) && !defined(__clang__)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define QUORLIN_QUANTIZE_GLIBC_FEATURES 1
#endif
#endif
#else
#define QUORLIN_QUANTIZE_SSE2 0
#endif

namespace quorlin {
namespace {

// SCREEN2/4 and SCREEN3 tables are assembled in a 16 KB area and copied over the start
// of video memory; the SCREEN2/4 colour table sits 0x2000 after its pattern generator.
constexpr std::size_t kTileArea = 0x4000;
constexpr std::size_t kColorTableOffset = 0x2000;
constexpr int kScreen2Width = 256;
constexpr int kScreen2Lines = 192;
constexpr int kScreen2BytesPerLine = 128;
constexpr int kScreen3BytesPerLine = 32;
constexpr int kScreen3Rows = 48;

constexpr std::uint8_t kNoUse = 1;  // colorMode of an entry the quantiser must not pick

// The error that waits for the pixel below, one slot per pixel of a row. Errors are
// 16-bit: adding to a slot wraps like a store into an int16_t.
struct ErrorSlot {
  std::int16_t red;
  std::int16_t green;
  std::int16_t blue;
};

// Width + 5 slots, as many as the row-by-row scheme of a current and a next line needs
// for each of its lines. A single line is enough here: slot x still holds what the pixel
// above left when pixel x reads it, and is then overwritten for the row below; the error
// of the left neighbour travels along the row in a variable and is added with the same
// 16-bit wrap as an addition into the slot.
std::vector<ErrorSlot> MakeErrorLine(int width) {
  return std::vector<ErrorSlot>(static_cast<std::size_t>(width) + 5, ErrorSlot{0, 0, 0});
}

#define QUORLIN_HOT [[gnu::always_inline]] inline

QUORLIN_HOT std::int16_t AddWrapped(std::int16_t slot, int error) {
  return static_cast<std::int16_t>(slot + error);
}

QUORLIN_HOT int ScaledError(int difference, int errorFactor, int errorIgnore) {
  // A 32-bit product: only factors far beyond the 0..512 the settings allow can wrap it.
  const std::int32_t product = static_cast<std::int32_t>(static_cast<std::uint32_t>(difference) *
                                                         static_cast<std::uint32_t>(errorFactor));
  const int error = std::clamp(product / 1024, -32768, 32767);  // division truncates toward 0
  return (error < 0 ? -error : error) < errorIgnore ? 0 : error;
}

// Squared RGB distance. Each square fits in 32 bits (components stay within about
// +-33000 because errors live in 16-bit slots); their sum can pass 2^31 and then wraps to
// a negative distance, which compares as nearer than any true one.
QUORLIN_HOT std::int32_t Distance(std::int32_t dr, std::int32_t dg, std::int32_t db) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(dr * dr) +
                                   static_cast<std::uint32_t>(dg * dg) +
                                   static_cast<std::uint32_t>(db * db));
}

#if QUORLIN_QUANTIZE_SSE2
// Four candidates' components as 16-bit lanes: red and green interleaved, or blue beside
// a zero, so that one multiply-add of the differences gives dr^2 + dg^2 (or db^2).
struct alignas(16) Lanes {
  std::int16_t v[8];
};
#endif

// Candidates are searched in blocks of sixteen (four groups of four lanes).
constexpr int kBlock = 16;

// The colours one pixel may take, in the order they are tried: palette entries or
// net-tile pairs, unpacked once into plain arrays.
class ColorCandidates {
 public:
  void Add(ColorValue color, int first, int second) {
    red_.push_back(RedOf(color));
    green_.push_back(GreenOf(color));
    blue_.push_back(BlueOf(color));
    color_.push_back(color);
    first_.push_back(static_cast<std::uint8_t>(first));
    second_.push_back(static_cast<std::uint8_t>(second));
  }
  bool Empty() const { return color_.empty(); }
  int Count() const { return static_cast<int>(color_.size()); }

  // Call once after the last Add.
  void Seal() {
#if QUORLIN_QUANTIZE_SSE2
    // Whole blocks of sixteen, padded with copies of the last candidate, which can never
    // be the first of equal distances.
    const std::size_t n = color_.size();
    const std::size_t groups = (n + kBlock - 1) / kBlock * (kBlock / 4);
    redGreen_.assign(groups, Lanes{});
    blueLanes_.assign(groups, Lanes{});
    for (std::size_t k = 0; k < groups * 4; ++k) {
      const std::size_t from = std::min(k, n - 1);
      redGreen_[k / 4].v[(k % 4) * 2] = static_cast<std::int16_t>(red_[from]);
      redGreen_[k / 4].v[(k % 4) * 2 + 1] = static_cast<std::int16_t>(green_[from]);
      blueLanes_[k / 4].v[(k % 4) * 2] = static_cast<std::int16_t>(blue_[from]);
    }
#endif
  }

  // What the pixel loop reads, as raw pointers it keeps in registers: stores into video
  // memory are bytes, which may alias anything and would force members to be reloaded.
  struct View {
    const std::int32_t* red;
    const std::int32_t* green;
    const std::int32_t* blue;
    const ColorValue* color;
    const std::uint8_t* first;
    const std::uint8_t* second;
    int count;
#if QUORLIN_QUANTIZE_SSE2
    const Lanes* redGreen;
    const Lanes* blueLanes;
    int blocks;
#endif
  };
  View Viewed() const {
    View v{};
    v.red = red_.data();
    v.green = green_.data();
    v.blue = blue_.data();
    v.color = color_.data();
    v.first = first_.data();
    v.second = second_.data();
    v.count = static_cast<int>(color_.size());
#if QUORLIN_QUANTIZE_SSE2
    v.redGreen = redGreen_.data();
    v.blueLanes = blueLanes_.data();
    v.blocks = static_cast<int>(redGreen_.size()) / (kBlock / 4);
#endif
    return v;
  }

 private:
  std::vector<std::int32_t> red_;
  std::vector<std::int32_t> green_;
  std::vector<std::int32_t> blue_;
  std::vector<ColorValue> color_;
  std::vector<std::uint8_t> first_;
  std::vector<std::uint8_t> second_;
#if QUORLIN_QUANTIZE_SSE2
  std::vector<Lanes> redGreen_;
  std::vector<Lanes> blueLanes_;
#endif
};

// The search exactly as it runs: candidates in order, a strictly smaller distance
// replaces the best so far (the earliest wins a tie), and the search ends when the best
// becomes 0. Also the answer for values too far out for the keys below: rare (only error
// diffusion run away reaches them), so kept out of the pixel loop.
[[gnu::noinline]] int NearestInOrder(const ColorCandidates::View& c, int r, int g, int b) {
  int best = 0;
  std::int32_t bestDistance = Distance(c.red[0] - r, c.green[0] - g, c.blue[0] - b);
  for (int k = 1; k < c.count && bestDistance != 0; ++k) {
    const std::int32_t d = Distance(c.red[k] - r, c.green[k] - g, c.blue[k] - b);
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  return best;
}

#if QUORLIN_QUANTIZE_SSE2
// Keys of distance x 2^bits plus the candidate's position plus 2^23, as 32-bit numbers from
// 2^23 to 0x7F7FFFFF: the smallest key names the nearest candidate, the earliest of equal
// distances. Such keys are also positive, normal, finite single-precision numbers that
// order as the integers do, which lets MINPS take the smaller of each pair of lanes. They
// stay in that range while every distance to a colour of 0..255 stays below
// 0x7F000000 / 2^bits: within -6407 .. 6662 for the 4 position bits of one block of
// sixteen, and within -1410 .. 1665 for the 8 bits of up to sixteen blocks.
inline bool FitsKeys4(int v) { return static_cast<unsigned>(v + 6407) <= 6407u + 6662u; }
inline bool FitsKeys8(int v) { return static_cast<unsigned>(v + 1410) <= 1410u + 1665u; }
constexpr std::int32_t kKeyBase = 1 << 23;  // the smallest normal single-precision number

// Positions 0..255 plus the key base in groups of four lanes, for up to sixteen blocks.
struct alignas(16) Positions {
  std::int32_t v[4];
};
constexpr std::array<Positions, 64> MakePositions() {
  std::array<Positions, 64> table{};
  for (int group = 0; group < 64; ++group) {
    for (int lane = 0; lane < 4; ++lane) table[group].v[lane] = kKeyBase + group * 4 + lane;
  }
  return table;
}
constexpr std::array<Positions, 64> kPositions = MakePositions();

// The smaller key of each lane. SSE2 has no 32-bit minimum: a compare and a select take
// three steps one after the other, MINPS one longer step. SSE4.1's PMINSD takes a single
// short step; it is written out here so that code built for SSE2 can hold it, and runs
// only where the processor has it.
enum class KeyMinimum { kSelect, kFloat, kSse41 };

template <KeyMinimum kHow>
QUORLIN_HOT __m128i LeastKeys(__m128i a, __m128i b) {
  if constexpr (kHow == KeyMinimum::kSse41) {
#if defined(__AVX__)
    __asm__("vpminsd %2, %1, %0" : "=x"(a) : "x"(a), "x"(b));
#else
    __asm__("pminsd %1, %0" : "+x"(a) : "x"(b));
#endif
    return a;
  } else if constexpr (kHow == KeyMinimum::kFloat) {
    return _mm_castps_si128(_mm_min_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b)));
  } else {
    const __m128i aGreater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(aGreater, b), _mm_andnot_si128(aGreater, a));
  }
}

// All distances of a block at once, then the smallest key, without a branch: this is the
// pixel loop's critical path, each pixel waiting for its left neighbour's error.
template <int kPositionBits, bool kOneBlock, KeyMinimum kHow>
QUORLIN_HOT int NearestByKeys(const ColorCandidates::View& c, int r, int g, int b) {
  const __m128i pixelRedGreen = _mm_set1_epi32(static_cast<int>(
      (static_cast<std::uint32_t>(g) << 16) | (static_cast<std::uint32_t>(r) & 0xFFFFu)));
  const __m128i pixelBlue =
      _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(b) & 0xFFFFu));
  auto blockLeast = [&](int block) {
    __m128i keys[4];
    for (int i = 0; i < 4; ++i) {
      const int group = block * 4 + i;
      const __m128i rg = _mm_sub_epi16(
          _mm_load_si128(reinterpret_cast<const __m128i*>(c.redGreen[group].v)), pixelRedGreen);
      const __m128i bl = _mm_sub_epi16(
          _mm_load_si128(reinterpret_cast<const __m128i*>(c.blueLanes[group].v)), pixelBlue);
      const __m128i d = _mm_add_epi32(_mm_madd_epi16(rg, rg), _mm_madd_epi16(bl, bl));
      const __m128i position =
          _mm_load_si128(reinterpret_cast<const __m128i*>(kPositions[group].v));
      keys[i] = _mm_add_epi32(_mm_slli_epi32(d, kPositionBits), position);
    }
    return LeastKeys<kHow>(LeastKeys<kHow>(keys[0], keys[1]), LeastKeys<kHow>(keys[2], keys[3]));
  };
  __m128i least = blockLeast(0);
  if constexpr (!kOneBlock) {
    for (int block = 1; block < c.blocks; ++block) least = LeastKeys<kHow>(least, blockLeast(block));
  }
  least = LeastKeys<kHow>(least, _mm_shuffle_epi32(least, _MM_SHUFFLE(1, 0, 3, 2)));
  least = LeastKeys<kHow>(least, _mm_shuffle_epi32(least, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(least) & ((1 << kPositionBits) - 1);
}
#endif

// The position of the nearest candidate; the view needs at least one. kOneBlock: there
// are at most sixteen candidates (a palette), otherwise any number (net-tile pairs).
// kSse41: the processor has SSE4.1.
template <bool kOneBlock, bool kSse41>
QUORLIN_HOT int Nearest(const ColorCandidates::View& c, int r, int g, int b) {
#if QUORLIN_QUANTIZE_SSE2
  // Without SSE4.1, one block is a chain of four minimums that each pixel waits for, where
  // the shorter steps of the select win; more blocks have more minimums side by side,
  // where MINPS, a single instruction, wins.
  if constexpr (kOneBlock) {
    if (FitsKeys4(r) && FitsKeys4(g) && FitsKeys4(b)) {
      return NearestByKeys<4, true, kSse41 ? KeyMinimum::kSse41 : KeyMinimum::kSelect>(c, r, g, b);
    }
  } else {
    if (c.blocks <= 16 && FitsKeys8(r) && FitsKeys8(g) && FitsKeys8(b)) {
      return NearestByKeys<8, false, kSse41 ? KeyMinimum::kSse41 : KeyMinimum::kFloat>(c, r, g, b);
    }
  }
#endif
  return NearestInOrder(c, r, g, b);
}

// Whether the processor has SSE4.1, asked once per picture.
bool HasSse41() {
#if QUORLIN_QUANTIZE_SSE2 && !defined(QUORLIN_QUANTIZE_NO_SSE41) && \
    defined(QUORLIN_QUANTIZE_GLIBC_FEATURES)
  return CPU_FEATURE_ACTIVE(SSE4_1);
#elif QUORLIN_QUANTIZE_SSE2 && !defined(QUORLIN_QUANTIZE_NO_SSE41) && \
    (defined(__GNUC__) || defined(__clang__))
  return __builtin_cpu_supports("sse4.1");
#else
  return false;
#endif
}

// Everything the row loops read besides the picture, worked out once per picture.
struct PixelRules {
  DitherOffsets dither;
  int errorFactor;
  int errorIgnore;
  bool hasKey;
  ColorValue key;
};

PixelRules MakePixelRules(const ConvertSetting& setting) {
  const std::optional<ColorValue> key = ColorZeroKey(setting);
  return PixelRules{MakeDitherOffsets(setting.ditherPattern, setting.ditherSynthesis),
                    ErrorFactor(setting), setting.errorIgnore, key.has_value(), key.value_or(0)};
}

// How many rows of the picture to quantise: all of them, unless the picture is larger
// than video memory can hold at the mode's pixels per byte (never for a fitted screen).
int RowsToQuantize(const WorkImage& fitted, int pixelsPerByte) {
  if (fitted.width <= 0 || fitted.height <= 0) return 0;
  const std::size_t width = static_cast<std::size_t>(fitted.width);
  std::size_t rows = static_cast<std::size_t>(fitted.height);
  rows = std::min(rows, VramImage::kSize * static_cast<std::size_t>(pixelsPerByte) / width);
  rows = std::min(rows, fitted.pixels.size() / width);
  return static_cast<int>(rows);
}

// What the choice of one pixel gives: the colour its error is taken against and the
// value stored for it (palette index or SCREEN8 byte).
struct Choice {
  ColorValue color;
  int value;
};

// How errors are handled. With |errorFactor| up to 1015 a scaled difference (at most
// 33039 either way) cannot leave -32768..32767, and with errorIgnore 0 or less nothing is
// dropped: the usual settings need neither check.
enum class Errors { kNone, kScaleOnly, kFull };

Errors ErrorsFor(const PixelRules& rules) {
  if (rules.errorFactor == 0) return Errors::kNone;
  if (rules.errorFactor >= -1015 && rules.errorFactor <= 1015 && rules.errorIgnore <= 0) {
    return Errors::kScaleOnly;
  }
  return Errors::kFull;
}

template <Errors kErrors>
QUORLIN_HOT int PixelError(int difference, int errorFactor, int errorIgnore) {
  if constexpr (kErrors == Errors::kScaleOnly) {
    return difference * errorFactor / 1024;
  } else {
    return ScaledError(difference, errorFactor, errorIgnore);
  }
}

// Walks the picture row by row, left to right: dither, the errors of the left and upper
// neighbours, the choice, the error of the choice passed on, the colour-0 key, the store.
template <Errors kErrors, typename Choose, typename Store>
void WalkRows(const WorkImage& fitted, int lines, const PixelRules& rules,
              std::vector<ErrorSlot>& errors, UserInterface& ui, Choose choose, Store store) {
  // Everything read per pixel is held in locals: the stores are bytes, which may alias
  // anything, and would otherwise force every field to be reloaded after each pixel.
  const int width = fitted.width;
  const ColorValue* const pixels = fitted.pixels.data();
  const RgbValue* const dither = rules.dither.data();
  const int factor = rules.errorFactor;
  const int ignore = rules.errorIgnore;
  const bool hasKey = rules.hasKey;
  const ColorValue key = rules.key;
  ErrorSlot* const slots = errors.data();
  for (int y = 0; y < lines; ++y) {
    ReportRowProgress(ui, y, lines);
    const std::size_t rowStart = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    const ColorValue* const src = pixels + rowStart;
    const RgbValue* const cells = dither + (y & 7) * 8;
    int leftRed = 0;
    int leftGreen = 0;
    int leftBlue = 0;
    for (int x = 0; x < width; ++x) {
      const ColorValue pixel = src[x];
      const RgbValue offset = cells[x & 7];
      int r = RedOf(pixel) + offset.red;
      int g = GreenOf(pixel) + offset.green;
      int b = BlueOf(pixel) + offset.blue;
      if constexpr (kErrors != Errors::kNone) {
        const ErrorSlot slot = slots[x];
        r += AddWrapped(slot.red, leftRed);
        g += AddWrapped(slot.green, leftGreen);
        b += AddWrapped(slot.blue, leftBlue);
      }
      const Choice choice = choose(x, y, r, g, b);
      if constexpr (kErrors != Errors::kNone) {
        leftRed = PixelError<kErrors>(r - RedOf(choice.color), factor, ignore);
        leftGreen = PixelError<kErrors>(g - GreenOf(choice.color), factor, ignore);
        leftBlue = PixelError<kErrors>(b - BlueOf(choice.color), factor, ignore);
        slots[x] =
            ErrorSlot{static_cast<std::int16_t>(leftRed), static_cast<std::int16_t>(leftGreen),
                      static_cast<std::int16_t>(leftBlue)};
      }
      store(rowStart + static_cast<std::size_t>(x), x,
            hasKey && choice.color == key ? 0 : choice.value);
    }
  }
}

template <typename Choose, typename Store>
void Walk(const WorkImage& fitted, int lines, const PixelRules& rules,
          std::vector<ErrorSlot>& errors, UserInterface& ui, Choose choose, Store store) {
  switch (ErrorsFor(rules)) {
    case Errors::kNone:
      WalkRows<Errors::kNone>(fitted, lines, rules, errors, ui, choose, store);
      break;
    case Errors::kScaleOnly:
      WalkRows<Errors::kScaleOnly>(fitted, lines, rules, errors, ui, choose, store);
      break;
    case Errors::kFull:
      WalkRows<Errors::kFull>(fitted, lines, rules, errors, ui, choose, store);
      break;
  }
}

// Pixel number p of the picture. 4 bits: byte p/2, even x writes the high nibble and odd
// x the low one. 2 bits: byte p/4, x mod 4 = 0 writes bits 7-6, the others OR theirs in.
struct StoreNibble {
  std::uint8_t* vram;
  QUORLIN_HOT void operator()(std::size_t p, int x, int index) const {
    std::uint8_t& byte = vram[p >> 1];
    if ((x & 1) == 0) {
      byte = static_cast<std::uint8_t>(index << 4);
    } else {
      byte = static_cast<std::uint8_t>((byte & 0xF0) | index);
    }
  }
};

struct StoreCrumb {
  std::uint8_t* vram;
  QUORLIN_HOT void operator()(std::size_t p, int x, int index) const {
    std::uint8_t& byte = vram[p >> 2];
    if ((x & 3) == 0) {
      byte = static_cast<std::uint8_t>(index << 6);
    } else {
      byte = static_cast<std::uint8_t>(byte | (index << (6 - 2 * (x & 3))));
    }
  }
};

struct StoreByte {
  std::uint8_t* vram;
  QUORLIN_HOT void operator()(std::size_t p, int, int value) const {
    vram[p] = static_cast<std::uint8_t>(value);
  }
};

// The nearest palette entry or net-tile pair; a pair draws entry a on cells where x + y
// is even and entry b on the others, and its error is taken against the mix.
template <bool kOneBlock, bool kSse41>
struct ChooseCandidate {
  ColorCandidates::View view;
  QUORLIN_HOT Choice operator()(int x, int y, int r, int g, int b) const {
    const int k = Nearest<kOneBlock, kSse41>(view, r, g, b);
    return Choice{view.color[k], ((x + y) & 1) != 0 ? view.second[k] : view.first[k]};
  }
};

bool QuantizePalettePixels(const WorkImage& fitted, VramImage& vram, const ConvertSetting& setting,
                           const PaletteList& list, std::span<const TilePair> pairs,
                           UserInterface& ui) {
  const bool fourColors = ScreenModeOf(setting.screenMode).colors == 4;
  const int entries = fourColors ? 4 : 16;
  const int indexMask = entries - 1;  // pair tables made by hand cannot spill into neighbours
  const PixelRules rules = MakePixelRules(setting);
  const int lines = RowsToQuantize(fitted, fourColors ? 4 : 2);
  try {
    std::vector<ErrorSlot> errors = MakeErrorLine(std::max(fitted.width, 0));
    ColorCandidates candidates;
    if (setting.netTile && !pairs.empty()) {
      for (const TilePair& pair : pairs) {
        candidates.Add(pair.color, pair.a & indexMask, pair.b & indexMask);
      }
    } else {
      for (int k = setting.noColorZero ? 1 : 0; k < entries; ++k) {
        if (setting.colorMode[k] != kNoUse) candidates.Add(list.colors[k], k, k);
      }
    }
    // With every entry out of use each pixel becomes index 0, measured against entry 0.
    if (candidates.Empty()) candidates.Add(list.colors[0], 0, 0);
    candidates.Seal();

    const ColorCandidates::View view = candidates.Viewed();
    const StoreNibble nibbles{vram.bytes.data()};
    const StoreCrumb crumbs{vram.bytes.data()};
    auto walk = [&](auto choose) {
      if (fourColors) {
        Walk(fitted, lines, rules, errors, ui, choose, crumbs);
      } else {
        Walk(fitted, lines, rules, errors, ui, choose, nibbles);
      }
    };
    const bool sse41 = HasSse41();
    if (candidates.Count() <= kBlock) {
      if (sse41) {
        walk(ChooseCandidate<true, true>{view});
      } else {
        walk(ChooseCandidate<true, false>{view});
      }
    } else {
      if (sse41) {
        walk(ChooseCandidate<false, true>{view});
      } else {
        walk(ChooseCandidate<false, false>{view});
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// SCREEN8 byte: green level in bits 7-5, red in 4-2, the 2-bit blue in 1-0.
std::array<ColorValue, 256> MakeScreen8Colors() {
  std::array<ColorValue, 256> colors{};
  for (int byte = 0; byte < 256; ++byte) colors[byte] = Screen8ByteColor(byte);
  return colors;
}

// SCREEN8 levels by arithmetic (divisions truncate, results are clamped). With the net
// tile, levels are worked out on a doubled scale; an odd one lies halfway between two
// levels and is drawn as a checkerboard: the lower on even cells, the upper on odd ones.
// The error is taken against the colour actually placed.
template <bool kNetTile>
struct ChooseScreen8 {
  const ColorValue* colors;
  bool noColorZero;
  QUORLIN_HOT Choice operator()(int x, int y, int r, int g, int b) const {
    int red;
    int green;
    int blue;
    if constexpr (kNetTile) {
      const int red2 = std::clamp(14 * (r + 9) / 255, 0, 14);
      const int green2 = std::clamp(14 * (g + 9) / 255, 0, 14);
      const int blue2 = std::clamp(6 * (b + 18) / 255, 0, 6);
      const int odd = (x + y) & 1;
      red = (red2 >> 1) + (red2 & odd);
      green = (green2 >> 1) + (green2 & odd);
      blue = (blue2 >> 1) + (blue2 & odd);
    } else {
      red = std::clamp(7 * (r + 18) / 255, 0, 7);
      green = std::clamp(7 * (g + 18) / 255, 0, 7);
      blue = std::clamp(3 * (b + 36) / 255, 0, 3);
    }
    int byte = (green << 5) | (red << 2) | blue;
    if (byte == 0 && noColorZero) byte = 4;  // black without colour 0: red level 1
    return Choice{colors[byte], byte};
  }
};

}  // namespace

int ErrorFactor(const ConvertSetting& setting) {
  if (!setting.errorDiffusion) return 0;
  const float scaled = setting.errorMultiply * 1024.0f;  // exact: a power of two
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483648.0f) return std::numeric_limits<int>::max();
  if (scaled <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(scaled);
}

int ScaleError(int difference, int errorFactor, int errorIgnore) {
  return ScaledError(difference, errorFactor, errorIgnore);
}

std::optional<ColorValue> ColorZeroKey(const ConvertSetting& setting) {
  if (setting.colorZeroMode == 0) return std::nullopt;
  return setting.colorZeroColor & SourceBitsMask(setting.sourceBits);
}

bool QuantizePaletteMode(const WorkImage& fitted, VramImage& vram, const ConvertSetting& setting,
                         const PaletteList& list, std::span<const TilePair> pairs,
                         UserInterface& ui) {
  const int mode = setting.screenMode;
  if (IsScreen8Mode(mode)) return QuantizeScreen8(fitted, vram, setting, ui);
  if (!IsPaletteMode(mode)) return false;
  const bool done = QuantizePalettePixels(fitted, vram, setting, list, pairs, ui);
  // The tile passes run even when the pixels could not be quantised.
  if (mode == 0) {
    ReduceScreen2Blocks(vram, list);
  } else if (mode == 1) {
    ArrangeScreen3Blocks(vram);
  }
  return done;
}

bool QuantizeScreen8(const WorkImage& fitted, VramImage& vram, const ConvertSetting& setting,
                     UserInterface& ui) {
  const PixelRules rules = MakePixelRules(setting);
  const int lines = RowsToQuantize(fitted, 1);
  const std::array<ColorValue, 256> colors = MakeScreen8Colors();
  const bool noColorZero = setting.noColorZero != 0;
  std::vector<ErrorSlot> errors;
  try {
    errors = MakeErrorLine(std::max(fitted.width, 0));
  } catch (const std::bad_alloc&) {
    return false;
  }
  const StoreByte store{vram.bytes.data()};
  if (setting.netTile) {
    Walk(fitted, lines, rules, errors, ui, ChooseScreen8<true>{colors.data(), noColorZero}, store);
  } else {
    Walk(fitted, lines, rules, errors, ui, ChooseScreen8<false>{colors.data(), noColorZero}, store);
  }
  return true;
}

void ReduceScreen2Blocks(VramImage& vram, const PaletteList& list) {
  // Squared distances between the sixteen palette colours, the only ones a block can hold.
  std::array<std::array<int, 16>, 16> apart{};
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 16; ++j) {
      const ColorValue a = list.colors[i];
      const ColorValue b = list.colors[j];
      const int dr = RedOf(a) - RedOf(b);
      const int dg = GreenOf(a) - GreenOf(b);
      const int db = BlueOf(a) - BlueOf(b);
      apart[i][j] = dr * dr + dg * dg + db * db;
    }
  }

  std::array<std::uint8_t, kTileArea> area{};
  for (int y = 0; y < kScreen2Lines; ++y) {
    for (int c = 0; c < kScreen2Width / 8; ++c) {
      const std::uint8_t* src = vram.bytes.data() + y * kScreen2BytesPerLine + c * 4;
      int index[8];
      for (int i = 0; i < 8; ++i) index[i] = (i & 1) ? (src[i >> 1] & 0x0F) : (src[i >> 1] >> 4);

      // Distinct indices in order of first appearance. The main colour is the most
      // frequent; of equally frequent ones, the one that reached that count first.
      int listed[8];
      int count[8];
      int distinct = 0;
      int mainAt = 0;
      for (int i = 0; i < 8; ++i) {
        int j = 0;
        while (j < distinct && listed[j] != index[i]) ++j;
        if (j == distinct) {
          listed[distinct] = index[i];
          count[distinct] = 0;
          ++distinct;
        }
        ++count[j];
        if (count[j] > count[mainAt]) mainAt = j;
      }
      const int mainIndex = listed[mainAt];

      std::uint8_t pattern = 0;
      std::uint8_t colors = static_cast<std::uint8_t>(mainIndex);
      if (distinct > 1) {
        // The second colour is the one farthest from the main colour; a later one in the
        // listing wins a tie.
        int second = 0;
        int farthest = -1;
        for (int j = 0; j < distinct; ++j) {
          if (j == mainAt) continue;
          if (apart[listed[j]][mainIndex] >= farthest) {
            farthest = apart[listed[j]][mainIndex];
            second = listed[j];
          }
        }
        colors = static_cast<std::uint8_t>((mainIndex << 4) | second);
        for (int i = 0; i < 8; ++i) {
          if (apart[index[i]][mainIndex] < apart[index[i]][second]) {
            pattern = static_cast<std::uint8_t>(pattern | (0x80 >> i));
          }
        }
      }
      const std::size_t at = static_cast<std::size_t>((y / 8) * 256 + c * 8 + (y % 8));
      area[at] = pattern;
      area[kColorTableOffset + at] = colors;
    }
  }
  std::memcpy(vram.bytes.data(), area.data(), kTileArea);
}

void ArrangeScreen3Blocks(VramImage& vram) {
  std::array<std::uint8_t, kTileArea> area{};
  for (int r = 0; r < kScreen3Rows; ++r) {
    for (int k = 0; k < kScreen3BytesPerLine; ++k) {
      area[static_cast<std::size_t>((r / 8) * 256 + k * 8 + (r % 8))] =
          vram.bytes[static_cast<std::size_t>(r * kScreen3BytesPerLine + k)];
    }
  }
  std::memcpy(vram.bytes.data(), area.data(), kTileArea);
}

}  // namespace quorlin
