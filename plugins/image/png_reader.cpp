#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "plugins/image/colour_profile.h"
#include "plugins/image/readers.h"

namespace quorlin_image {
namespace {

// Everything one PNG decode holds. libpng leaves ReadPngBody by longjmp on any error, so
// the body keeps its state here, behind a pointer, and the caller frees it afterwards.
struct PngJob {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::uint8_t* row = nullptr;    // one RGBA row
  std::uint8_t* image = nullptr;  // every RGBA row of an interlaced picture
  OutputBitmap* out = nullptr;
  ProgressReporter* progress = nullptr;
  bool profileRefused = false;  // libpng found the iCCP chunk unusable and dropped it
};

// libpng's own text says what is wrong ("IDAT: CRC error"); a file that simply ends early
// gets only "Read Error" from it, which is told as what it is.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  if (job != nullptr && job->out != nullptr) {
    if (job->file != nullptr && std::feof(job->file))
      job->out->NoteFailure("truncated PNG data");
    else if (job->file != nullptr && std::ferror(job->file))
      job->out->NoteFailure("the PNG file cannot be read");
    else
      job->out->NoteFailure("damaged PNG data", message);
  }
  png_longjmp(png, 1);
}
void PngWarning(png_structp png, png_const_charp message) {
  // libpng drops a colour profile it cannot use with a warning that names the chunk.
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  if (job != nullptr && message != nullptr && std::strncmp(message, "iCCP", 4) == 0)
    job->profileRefused = true;
}

// Reads the picture as 8-bit rows: palettes, grey, low bit depths and transparency keys
// are expanded, 16-bit samples scaled to 8 bits with rounding. A picture with transparency
// is read as RGBA and laid on black; one without is read as blue, green, red straight into
// the output rows, which is what laying it on black with an alpha of 255 would give.
// Interlaced pictures are gathered whole, then laid out.
int ReadPngBody(PngJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return QUORLIN_PICTURE_BROKEN;
  // libpng allocates and clears two row buffers of up to eight bytes a pixel before the
  // first row's data arrive: its own limit of a million pixels a row keeps them at a fixed
  // cost. Its limit on the height goes: tall pictures meet the picture-size limit alone.
  png_set_user_limits(job->png, PNG_USER_WIDTH_MAX, PNG_UINT_31_MAX);
  png_init_io(job->png, job->file);
  png_read_info(job->png, job->info);
  const png_uint_32 width = png_get_image_width(job->png, job->info);
  const png_uint_32 height = png_get_image_height(job->png, job->info);
  // Every pixel of every row is written below, each pixel of an interlaced picture in the
  // pass that holds it.
  const int allocated = job->out->AllocateForOverwrite(width, height);
  if (allocated != QUORLIN_PICTURE_OK) return allocated;

  const bool opaque = (png_get_color_type(job->png, job->info) & PNG_COLOR_MASK_ALPHA) == 0 &&
                      png_get_valid(job->png, job->info, PNG_INFO_tRNS) == 0;
  png_set_expand(job->png);
  png_set_scale_16(job->png);
  png_set_gray_to_rgb(job->png);
  if (opaque)
    png_set_bgr(job->png);
  else
    png_set_add_alpha(job->png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(job->png);
  png_read_update_info(job->png, job->info);
  const unsigned channels = opaque ? 3 : 4;
  const std::size_t rowBytes = std::size_t{width} * channels;
  if (png_get_channels(job->png, job->info) != channels ||
      png_get_bit_depth(job->png, job->info) != 8 ||
      png_get_rowbytes(job->png, job->info) != rowBytes)
    return QUORLIN_PICTURE_BROKEN;

  if (opaque) {
    // Each pass of an interlaced picture fills in more pixels of the same output rows.
    const std::uint64_t total = std::uint64_t{height} * static_cast<unsigned>(passes);
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y) {
        if (!job->progress->Report(std::uint64_t{height} * static_cast<unsigned>(pass) + y, total))
          return QUORLIN_PICTURE_CANCELLED;
        png_read_row(job->png, job->out->RowFromTop(static_cast<std::int32_t>(y)), nullptr);
      }
    }
  } else if (passes == 1) {
    job->row = static_cast<std::uint8_t*>(std::malloc(rowBytes));
    if (job->row == nullptr) return QUORLIN_PICTURE_NO_MEMORY;
    for (png_uint_32 y = 0; y < height; ++y) {
      if (!job->progress->Report(y, height)) return QUORLIN_PICTURE_CANCELLED;
      png_read_row(job->png, job->row, nullptr);
      PutRgbaRow(job->row, job->out->RowFromTop(static_cast<std::int32_t>(y)), width);
    }
  } else {
    job->image = static_cast<std::uint8_t*>(std::malloc(rowBytes * height));
    if (job->image == nullptr) return QUORLIN_PICTURE_NO_MEMORY;
    const std::uint64_t total = std::uint64_t{height} * static_cast<unsigned>(passes);
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y) {
        if (!job->progress->Report(std::uint64_t{height} * static_cast<unsigned>(pass) + y, total))
          return QUORLIN_PICTURE_CANCELLED;
        // Each pass fills in more pixels of the same rows.
        png_read_row(job->png, job->image + rowBytes * y, nullptr);
      }
    }
    for (png_uint_32 y = 0; y < height; ++y)
      PutRgbaRow(job->image + rowBytes * y, job->out->RowFromTop(static_cast<std::int32_t>(y)),
                 width);
  }
  // What follows the pixels (text, the end marker) is not needed.
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileSize = 0;
  if (png_get_iCCP(job->png, job->info, &name, &compression, &profile, &profileSize) != 0) {
    ConvertProfileToSrgb(*job->out, profile, profileSize);
  } else if (job->profileRefused) {
    job->out->NoteUnusableProfile();
  }
  return QUORLIN_PICTURE_OK;
}

}  // namespace

int ReadPng(std::FILE* file, OutputBitmap& out, ProgressReporter& progress) {
  PngJob job;
  job.file = file;
  job.out = &out;
  job.progress = &progress;
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, PngError, PngWarning);
  if (job.png == nullptr) return QUORLIN_PICTURE_NO_MEMORY;
  job.info = png_create_info_struct(job.png);
  const int result = job.info == nullptr ? QUORLIN_PICTURE_NO_MEMORY : ReadPngBody(&job);
  png_destroy_read_struct(&job.png, &job.info, nullptr);
  std::free(job.row);
  std::free(job.image);
  return result;
}

}  // namespace quorlin_image
