/*
 * Checks ExceedsPictureLimit, which compares a width-by-height pixel count with kMaxPicturePixels
 * (2^28), and TooLargeText, which reports an oversized picture with its size and the limit.
 */
#include "input/picture_limit.h"

#include <gtest/gtest.h>

namespace quorlin {
namespace {

TEST(PictureLimit, Is2To28PixelsWhateverTheShape) {
  struct Case {
    std::int64_t width, height;
    bool exceeds;
  };
  // 16384 x 16384 is exactly 2^28 and passes, while one more column or row fails. INT64_MAX
  // squared does not fit in 64 bits but must still count as too many.
  const Case cases[] = {
      {16384, 16384, false},
      {16385, 16384, true},
      {16384, 16385, true},
      {1 << 28, 1, false},
      {(1 << 28) + 1, 1, true},
      {1, (1 << 28) + 1, true},
      {16000, 16000, false},
      {20000, 20000, true},
      {65535, 65535, true},
      {INT64_MAX, INT64_MAX, true},
      {1, INT64_MIN, true},
      {16384, -16384, false},
      // No pixels at all is not too many; the readers refuse such pictures themselves.
      {0, 1 << 30, false},
      {-20000, 20000, false},
      {20000, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExceedsPictureLimit(c.width, c.height), c.exceeds) << c.width << " x " << c.height;
  }
  EXPECT_EQ(kMaxPicturePixels, 268435456u);
}

TEST(PictureLimit, TextGivesTheReasonTheSizeAndTheLimit) {
  EXPECT_EQ(TooLargeText({20000, 20000}),
            "Too large: 20000 x 20000 = 400000000 pixels; the limit is 268435456 pixels (256 "
            "megapixels).");
}

}  // namespace
}  // namespace quorlin
