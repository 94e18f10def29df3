#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "plugins/image/colour_profile.h"
#include "plugins/image/exif_orientation.h"
#include "plugins/image/readers.h"

namespace quorlin_image {
namespace {

// Everything one JPEG decode holds. libjpeg leaves ReadJpegBody by longjmp on any error
// (through JpegErrorExit), so the body keeps its state here, behind a pointer, and the
// caller frees it afterwards.
struct JpegJob {
  std::FILE* file = nullptr;
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progressMonitor{};
  std::jmp_buf jump{};
  int failure = QUORLIN_PICTURE_BROKEN;  // what a jump out of libjpeg returns
  std::uint8_t* row = nullptr;           // one decoded CMYK row
  std::uint8_t* image = nullptr;         // every row of a picture to be turned, as blue, green, red
  OutputBitmap* out = nullptr;
  ProgressReporter* progress = nullptr;
};

JpegJob* JobOf(j_common_ptr cinfo) { return static_cast<JpegJob*>(cinfo->client_data); }

// libjpeg's text of its latest message ("Not a JPEG file: starts with 0x89 0x50").
void NoteJpegFailure(j_common_ptr cinfo) {
  JpegJob* job = JobOf(cinfo);
  if (job->out == nullptr) return;
  if (cinfo->err->msg_code == JWRN_JPEG_EOF) {
    job->out->NoteFailure("truncated JPEG data");
    return;
  }
  char text[JMSG_LENGTH_MAX] = {};
  cinfo->err->format_message(cinfo, text);
  job->out->NoteFailure("damaged JPEG data", text);
}

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  NoteJpegFailure(cinfo);
  std::longjmp(JobOf(cinfo)->jump, 1);
}

// libjpeg only warns where a file stops giving data and goes on with made-up data; such a
// file is refused: when the file ends early, when a scan's data end before its blocks do
// (the rest of the picture would be grey, however large the header says it is), and when
// a progressive scan refines coefficients that no earlier scan gave (scans that start with
// the fine detail let a few bytes cover a whole picture). Other warnings (stray bytes
// between segments and the like) are let pass.
void JpegMessage(j_common_ptr cinfo, int level) {
  if (level < 0) {
    ++cinfo->err->num_warnings;
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_BOGUS_PROGRESSION) {
      NoteJpegFailure(cinfo);
      std::longjmp(JobOf(cinfo)->jump, 1);
    }
  }
}

// A picture in several scans is gathered whole, and every scan passes over all of it, however
// few bytes it holds: a file of many tiny scans would cost far more than its size. libjpeg's
// own progressions take at most ten scans; files with more than this are refused.
constexpr int kMaxScans = 100;

// Progressive pictures are read scan by scan before the first row comes out, so progress
// follows libjpeg's passes rather than the rows. It is called at least once a scan while
// they are read, which is where their number is checked.
void JpegProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
    JpegJob* job = JobOf(cinfo);
    job->failure = QUORLIN_PICTURE_BROKEN;
    job->out->NoteFailure("damaged JPEG data: more than 100 scans");
    std::longjmp(job->jump, 1);
  }
  const jpeg_progress_mgr* p = cinfo->progress;
  if (p->total_passes <= 0 || p->pass_limit <= 0) return;
  const std::uint64_t unit = 1000;
  const std::uint64_t done = std::uint64_t(p->completed_passes) * unit +
                             std::uint64_t(p->pass_counter) * unit / std::uint64_t(p->pass_limit);
  JpegJob* job = JobOf(cinfo);
  if (!job->progress->Report(done, std::uint64_t(p->total_passes) * unit)) {
    job->failure = QUORLIN_PICTURE_CANCELLED;
    std::longjmp(job->jump, 1);
  }
}

std::uint8_t Mul255(unsigned a, unsigned b) {
  return static_cast<std::uint8_t>((a * b + 127) / 255);
}

// One decoded CMYK row as blue, green, red. CMYK files that carry the Adobe segment (as
// Photoshop and most tools write them) store every ink inverted.
void CmykToBgr(const JpegJob& job, const std::uint8_t* in, std::uint8_t* bgr, std::size_t width) {
  const bool inverted = job.cinfo.saw_Adobe_marker;
  for (std::size_t x = 0; x < width; ++x, in += 4, bgr += 3) {
    const unsigned c = inverted ? in[0] : 255u - in[0];
    const unsigned m = inverted ? in[1] : 255u - in[1];
    const unsigned y = inverted ? in[2] : 255u - in[2];
    const unsigned k = inverted ? in[3] : 255u - in[3];
    bgr[0] = Mul255(y, k);
    bgr[1] = Mul255(m, k);
    bgr[2] = Mul255(c, k);
  }
}

// Rows asked of libjpeg at once; it gives as many as it has ready.
constexpr JDIMENSION kRowsAtOnce = 16;

int ReadJpegBody(JpegJob* job) {
  if (setjmp(job->jump)) return job->failure;
  jpeg_create_decompress(&job->cinfo);
  jpeg_stdio_src(&job->cinfo, job->file);
  jpeg_save_markers(&job->cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&job->cinfo, JPEG_APP0 + 2, 0xFFFF);  // an ICC profile, in pieces
  jpeg_read_header(&job->cinfo, TRUE);

  int orientation = 1;
  for (jpeg_saved_marker_ptr m = job->cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1) continue;
    orientation = ExifOrientation(m->data, m->data_length);
    break;
  }
  const std::uint64_t w = job->cinfo.image_width;
  const std::uint64_t h = job->cinfo.image_height;
  // Every pixel of every row is written below.
  const int allocated = SwapsAxes(orientation) ? job->out->AllocateForOverwrite(h, w)
                                               : job->out->AllocateForOverwrite(w, h);
  if (allocated != QUORLIN_PICTURE_OK) return allocated;

  // Other pictures come out of libjpeg as blue, green, red: the order of the output rows,
  // into which they are decoded straight when the picture is shown as stored.
  const bool cmyk =
      job->cinfo.jpeg_color_space == JCS_CMYK || job->cinfo.jpeg_color_space == JCS_YCCK;
  job->cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  job->progressMonitor.progress_monitor = JpegProgress;
  job->cinfo.progress = &job->progressMonitor;
  jpeg_start_decompress(&job->cinfo);
  if (job->cinfo.output_width != w || job->cinfo.output_height != h ||
      job->cinfo.output_components != (cmyk ? 4 : 3))
    return QUORLIN_PICTURE_BROKEN;

  const std::size_t width = static_cast<std::size_t>(w);
  if (cmyk) {
    job->row = static_cast<std::uint8_t*>(std::malloc(width * 4));
    if (job->row == nullptr) return QUORLIN_PICTURE_NO_MEMORY;
  }
  if (orientation != 1) {
    job->image = static_cast<std::uint8_t*>(std::malloc(width * 3 * static_cast<std::size_t>(h)));
    if (job->image == nullptr) return QUORLIN_PICTURE_NO_MEMORY;
  }
  // Row y of the picture as stored, as blue, green, red.
  const auto target = [&](JDIMENSION y) {
    return orientation == 1 ? job->out->RowFromTop(static_cast<std::int32_t>(y))
                            : job->image + width * 3 * y;
  };
  while (job->cinfo.output_scanline < job->cinfo.output_height) {
    const JDIMENSION y = job->cinfo.output_scanline;
    if (cmyk) {
      JSAMPROW rows[1] = {job->row};
      if (jpeg_read_scanlines(&job->cinfo, rows, 1) != 1) return QUORLIN_PICTURE_BROKEN;
      CmykToBgr(*job, job->row, target(y), width);
      continue;
    }
    JSAMPROW rows[kRowsAtOnce];
    const JDIMENSION count = std::min<JDIMENSION>(kRowsAtOnce, job->cinfo.output_height - y);
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = target(y + i);
    if (jpeg_read_scanlines(&job->cinfo, rows, count) == 0) return QUORLIN_PICTURE_BROKEN;
  }
  if (orientation != 1) {
    const std::uint32_t W = static_cast<std::uint32_t>(job->out->Width());
    const std::uint32_t H = static_cast<std::uint32_t>(job->out->Height());
    for (std::uint32_t y = 0; y < H; ++y) {
      std::uint8_t* bgr = job->out->RowFromTop(static_cast<std::int32_t>(y));
      for (std::uint32_t x = 0; x < W; ++x, bgr += 3) {
        std::uint32_t sx, sy;
        StoredPixel(orientation, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), x, y,
                    sx, sy);
        const std::uint8_t* p = job->image + (std::size_t{sy} * width + sx) * 3;
        bgr[0] = p[0];
        bgr[1] = p[1];
        bgr[2] = p[2];
      }
    }
  }
  // The rest of the file after the last row is not needed.
  bool carriesProfile = false;
  for (jpeg_saved_marker_ptr m = job->cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker == JPEG_APP0 + 2 && m->data_length >= 12 &&
        std::memcmp(m->data, "ICC_PROFILE", 12) == 0)
      carriesProfile = true;
  }
  if (carriesProfile) {
    JOCTET* profile = nullptr;
    unsigned int profileSize = 0;
    if (jpeg_read_icc_profile(&job->cinfo, &profile, &profileSize)) {
      ConvertProfileToSrgb(*job->out, profile, profileSize);
      std::free(profile);
    } else {
      job->out->NoteUnusableProfile();  // pieces missing or out of order
    }
  }
  return QUORLIN_PICTURE_OK;
}

}  // namespace

int ReadJpeg(std::FILE* file, OutputBitmap& out, ProgressReporter& progress) {
  JpegJob job;
  job.file = file;
  job.out = &out;
  job.progress = &progress;
  job.cinfo.err = jpeg_std_error(&job.errors);
  job.errors.error_exit = JpegErrorExit;
  job.errors.emit_message = JpegMessage;
  job.cinfo.client_data = &job;
  const int result = ReadJpegBody(&job);
  // Safe on a decompressor that was never fully created: it frees what exists.
  jpeg_destroy_decompress(&job.cinfo);
  std::free(job.row);
  std::free(job.image);
  return result;
}

}  // namespace quorlin_image
