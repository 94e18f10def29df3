/* A configurable import plug-in for the loader's tests, written in C so that the
 * interface header is compiled as C too. Each build sets:
 *   PLUGIN_NAME          its name, appended with a newline to "<picture>.log" whenever
 *                        GetPicture is called
 *   VERSION_TEXT         what GetPluginInfo(0) gives
 *   FORMAT_COUNT         the number of formats it declares
 *   DESCRIPTION_LENGTH   0: "Test format <k>"; else descriptions of exactly this length
 *   PATTERN_LENGTH       0: "*.t<k>"; else patterns of exactly this length
 *   WITH_IS_SUPPORTED    whether IsSupported is exported
 *   BEHAVIOUR            SCRIPTED, ALWAYS_FAIL or NEGATIVE_HEIGHT (below)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plugins/quorlin_plugin.h"

#define SCRIPTED 0
#define ALWAYS_FAIL 1
#define NEGATIVE_HEIGHT 2

static int32_t copy_text(const char* text, char* buffer, int32_t length) {
  size_t n = strlen(text);
  if (length <= 0) return 0;
  if (n > (size_t)length - 1) n = (size_t)length - 1;
  memcpy(buffer, text, n);
  buffer[n] = '\0';
  return (int32_t)n;
}

static void make_text(char* out, size_t length, char fill, int k) {
  size_t i;
  snprintf(out, length + 1, "%c%02d", fill, k);
  for (i = strlen(out); i < length; ++i) out[i] = fill;
  out[length] = '\0';
}

QUORLIN_PLUGIN_EXPORT int32_t GetPluginInfo(int32_t index, char* buffer, int32_t length) {
  char text[512];
  int k;
  if (index == QUORLIN_INFO_VERSION) return copy_text(VERSION_TEXT, buffer, length);
  if (index == QUORLIN_INFO_NAME) return copy_text(PLUGIN_NAME, buffer, length);
  if (index < 2) return 0;
  k = (index - 2) / 2;
  if (k >= FORMAT_COUNT) return 0;
  if (index % 2 == 0) {
    if (PATTERN_LENGTH > 0)
      make_text(text, PATTERN_LENGTH, 'p', k);
    else
      snprintf(text, sizeof text, "*.t%d", k);
  } else {
    if (DESCRIPTION_LENGTH > 0)
      make_text(text, DESCRIPTION_LENGTH, 'd', k);
    else
      snprintf(text, sizeof text, "Test format %d", k);
  }
  return copy_text(text, buffer, length);
}

#if WITH_IS_SUPPORTED
QUORLIN_PLUGIN_EXPORT int32_t IsSupported(const char* name, const void* head, int32_t headSize) {
  (void)name;
  return head != NULL && headSize >= 8 && memcmp(head, "QTESTPIC", 8) == 0;
}
#endif

static void log_call(const char* name) {
  char path[4096];
  FILE* log;
  snprintf(path, sizeof path, "%s.log", name);
  log = fopen(path, "a");
  if (log == NULL) return;
  fputs(PLUGIN_NAME "\n", log);
  fclose(log);
}

#if BEHAVIOUR == SCRIPTED
static int32_t read_le32(FILE* file, int32_t* value) {
  unsigned char b[4];
  if (fread(b, 1, 4, file) != 4) return 0;
  *value = (int32_t)((uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) |
                     ((uint32_t)b[3] << 24));
  return 1;
}

/* A block of `size` bytes (none for a negative size) filled from the file, zeros where
 * the file ends. */
static void* read_block(FILE* file, int32_t size) {
  unsigned char* block;
  if (size < 0) return NULL;
  block = calloc((size_t)size + 1, 1);
  if (block != NULL && size > 0) {
    const size_t got = fread(block, 1, (size_t)size, file);
    (void)got; /* a short file leaves zeros */
  }
  return block;
}

/*
 * A scripted picture file: "QTESTPIC" and seven little-endian 32-bit numbers:
 *   result          what GetPicture returns
 *   infoAllocated   bytes of the information block (-1: none), read from the file next
 *   infoStated      the information block size reported to the program
 *   pixelAllocated  bytes of the pixel block (-1: none), read from the file after it
 *   pixelStated     the pixel block size reported
 *   progressDone    reported as (progressDone, progressTotal) ...
 *   progressTotal   ... 50 times, when progressTotal is not -1
 * The blocks are handed over whatever the result, so that a failure's blocks are freed by
 * the program.
 */
static int32_t scripted(const char* name, void** info, int32_t* infoSize, void** pixels,
                        int32_t* pixelSize, QuorlinProgressCallback progress, int32_t data) {
  char magic[8];
  int32_t f[7];
  int i;
  FILE* file = fopen(name, "rb");
  if (file == NULL) return QUORLIN_PICTURE_READ_ERROR;
  if (fread(magic, 1, 8, file) != 8 || memcmp(magic, "QTESTPIC", 8) != 0) {
    fclose(file);
    return QUORLIN_PICTURE_UNKNOWN;
  }
  for (i = 0; i < 7; ++i) {
    if (!read_le32(file, &f[i])) {
      fclose(file);
      return QUORLIN_PICTURE_BROKEN;
    }
  }
  if (f[6] != -1 && progress != NULL) {
    for (i = 0; i < 50; ++i) progress(f[5], f[6], data);
  }
  *info = read_block(file, f[1]);
  *infoSize = f[2];
  *pixels = read_block(file, f[3]);
  *pixelSize = f[4];
  fclose(file);
  return f[0];
}
#endif

QUORLIN_PLUGIN_EXPORT int32_t GetPicture(const char* name, int32_t offset, uint32_t flags,
                                         void** info, int32_t* infoSize, void** pixels,
                                         int32_t* pixelSize, QuorlinProgressCallback progress,
                                         int32_t data) {
  if (offset != 0 || flags != QUORLIN_PICTURE_FROM_FILE) return QUORLIN_PICTURE_UNKNOWN;
  log_call(name);
#if BEHAVIOUR == SCRIPTED
  return scripted(name, info, infoSize, pixels, pixelSize, progress, data);
#else
  unsigned char* header = calloc(40, 1);
  (void)progress;
  (void)data;
  /* A 2 x 2 24-bit picture: rows of 8 bytes. */
  *info = header;
  *infoSize = 40;
  *pixels = calloc(16, 1);
  *pixelSize = 16;
  if (header == NULL || *pixels == NULL) return QUORLIN_PICTURE_NO_MEMORY;
  header[0] = 40;
  header[4] = 2;
  header[8] = 2;
  header[12] = 1;
  header[14] = 24;
#if BEHAVIOUR == NEGATIVE_HEIGHT
  header[8] = 0xFE; /* -2: rows top-down */
  header[9] = header[10] = header[11] = 0xFF;
  return QUORLIN_PICTURE_OK;
#else
  return QUORLIN_PICTURE_BROKEN;
#endif
#endif
}
