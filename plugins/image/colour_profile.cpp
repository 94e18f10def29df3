/*
 * Converts the decoded rows in place to sRGB with a transform built from the picture's embedded
 * profile. It then releases the transform, both profiles and the private context in the reverse of
 * the order they were created.
 */
#include "plugins/image/colour_profile.h"

#include <lcms2.h>

namespace quorlin_image {

void ConvertProfileToSrgb(OutputBitmap& out, const std::uint8_t* profile, std::size_t size) {
  if (profile == nullptr || size == 0) return;
  // A context of this call's own, so that no state outlives the picture; it keeps Little
  // CMS's error messages away from the program's streams.
  cmsContext context = cmsCreateContext(nullptr, nullptr);
  if (context == nullptr) {
    out.NoteUnusableProfile();
    return;
  }
  cmsSetLogErrorHandlerTHR(context, [](cmsContext, cmsUInt32Number, const char*) {});
  // A size above 0x7FFFFFFF is treated as an unparsable profile instead of being cut to 32 bits.
  cmsHPROFILE source =
      size <= 0x7FFFFFFF
          ? cmsOpenProfileFromMemTHR(context, profile, static_cast<cmsUInt32Number>(size))
          : nullptr;
  if (source == nullptr) {
    out.NoteUnusableProfile();
  } else if (cmsGetColorSpace(source) == cmsSigRgbData) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(context);
    cmsHTRANSFORM transform =
        srgb == nullptr ? nullptr
                        : cmsCreateTransformTHR(context, source, TYPE_BGR_8, srgb, TYPE_BGR_8,
                                                INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    if (transform == nullptr) {
      out.NoteUnusableProfile();
    } else {
      // Each row is converted in place: Width pixels of three bytes each, as TYPE_BGR_8 describes.
      for (std::int32_t y = 0; y < out.Height(); ++y) {
        std::uint8_t* row = out.RowFromTop(y);
        cmsDoTransform(transform, row, row, static_cast<cmsUInt32Number>(out.Width()));
      }
      cmsDeleteTransform(transform);
    }
    if (srgb != nullptr) cmsCloseProfile(srgb);
  }
  if (source != nullptr) cmsCloseProfile(source);
  cmsDeleteContext(context);
}

}  // namespace quorlin_image
