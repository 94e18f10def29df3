#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/color.h"
#include "engine/quantize_common.h"

// The nearest-colour search of the palette-mode quantiser: which of its candidates (palette
// entries or net-tile pairs) lies nearest to a dithered pixel with its errors. Private to
// engine/. Defined here, inline, because the pixel loop calls it for every pixel and waits
// for its answer; the quantiser's translation unit compiles it into the loop.

#if defined(__SSE2__)
#include <emmintrin.h>
#define QUORLIN_QUANTIZE_SSE2 1
#else
#define QUORLIN_QUANTIZE_SSE2 0
#endif

namespace quorlin {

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
inline constexpr int kBlock = 16;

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
  void Seal();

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
[[gnu::noinline]] inline int NearestInOrder(const ColorCandidates::View& c, int r, int g, int b) {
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
inline constexpr std::int32_t kKeyBase = 1 << 23;  // the smallest normal single-precision number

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
inline constexpr std::array<Positions, 64> kPositions = MakePositions();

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
    for (int block = 1; block < c.blocks; ++block)
      least = LeastKeys<kHow>(least, blockLeast(block));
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
      return NearestByKeys < 4, true,
             kSse41 ? KeyMinimum::kSse41 : KeyMinimum::kSelect > (c, r, g, b);
    }
  } else {
    if (c.blocks <= 16 && FitsKeys8(r) && FitsKeys8(g) && FitsKeys8(b)) {
      return NearestByKeys < 8, false,
             kSse41 ? KeyMinimum::kSse41 : KeyMinimum::kFloat > (c, r, g, b);
    }
  }
#endif
  return NearestInOrder(c, r, g, b);
}

// Whether the processor has SSE4.1, asked once per picture. Always false where
// QUORLIN_QUANTIZE_NO_SSE41 is defined, so that the search without it can be tested on
// any processor.
bool HasSse41();

}  // namespace quorlin
