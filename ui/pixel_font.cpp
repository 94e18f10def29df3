/*
 * Turns text into pixel positions from two bitmap fonts drawn as string tables. FactsOf picks a
 * font's glyph table and cell size. ForEachTextPixel walks the text character by character, finds
 * each one's glyph and calls back once for each '#' in its rows.
 */
#include "ui/pixel_font.h"

#include <span>

namespace quorlin::ui {

namespace {

// One row per string, '#' set; rows past the font's height are not read.
struct Glyph {
  char c;
  // Seven slots fit the large font; small glyphs fill only five and leave the rest null.
  const char* rows[7];
};

constexpr Glyph kLargeGlyphs[] = {
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
};

constexpr Glyph kSmallGlyphs[] = {
    {'C', {".##", "#..", "#..", "#..", ".##"}}, {'D', {"##.", "#.#", "#.#", "#.#", "##."}},
    {'G', {".##", "#..", "#.#", "#.#", ".##"}}, {'H', {"#.#", "#.#", "###", "#.#", "#.#"}},
    {'L', {"#..", "#..", "#..", "#..", "###"}}, {'O', {"###", "#.#", "#.#", "#.#", "###"}},
};

struct FontFacts {
  std::span<const Glyph> glyphs;
  int width;
  int height;
};

// Any value other than kLarge gets the small font.
FontFacts FactsOf(PixelFont font) {
  if (font == PixelFont::kLarge) return {kLargeGlyphs, 5, 7};
  return {kSmallGlyphs, 3, 5};
}

}  // namespace

void ForEachTextPixel(PixelFont font, const char* text, int scale,
                      const std::function<void(int, int)>& set) {
  const FontFacts f = FactsOf(font);
  for (int i = 0; text[i] != '\0'; ++i) {
    // A linear search with an exact, case-sensitive match, so a lowercase letter or a sign the
    // table lacks matches nothing.
    for (const Glyph& g : f.glyphs) {
      if (g.c != text[i]) continue;
      for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
          if (g.rows[y][x] == '#') set((i * (f.width + 1) + x) * scale, y * scale);
    }
  }
}

}  // namespace quorlin::ui
