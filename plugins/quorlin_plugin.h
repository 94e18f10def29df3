/*
 * quorlin_plugin.h - the interface of QUORLIN import plug-ins (interface version "00IN").
 *
 * An import plug-in decodes one or more picture formats into a device-independent bitmap
 * that QUORLIN converts. It is an ELF shared object whose file name ends in ".spi" (upper
 * or lower case), placed in the plug-in folder ("plugin/" beside the program unless the
 * user chose another). The program loads it with dlopen(RTLD_NOW | RTLD_LOCAL) and finds
 * the three functions below by name with dlsym, so they must be exported with C linkage
 * and exactly these types; every integer is 32 bits wide. Build it, for example, as a CMake
 * MODULE library with PREFIX "" and SUFFIX ".spi", linked with -Wl,-z,defs.
 *
 * A library is used only when it exports all three functions and GetPluginInfo(0) gives
 * "00IN"; two more, GetPictureFromFile and GetPictureFailure, are optional. The program loads a
 * plug-in only for a moment: once at start-up (and again when the user changes the plug-in folder)
 * to read its format list, and once per picture it asks the plug-in to decode; it unloads it right
 * afterwards. Keep no state between calls (but for GetPictureFailure's reason),
 * and keep loading cheap (no work in library constructors, few dependencies): every plug-in
 * is loaded at every start of the program.
 * Several pictures may be decoded at once on different threads, each through its own
 * dlopen of the library: GetPicture must be reentrant.
 *
 * Memory: the two result blocks of GetPicture are allocated by the plug-in with malloc and
 * freed by the program with free (both use the process's one C library; do not link a
 * private allocator into the plug-in). The program never frees anything else the plug-in
 * owns, and the plug-in never frees anything of the program's.
 *
 * All multi-byte fields of the blocks are little-endian.
 */
#ifndef QUORLIN_PLUGIN_H
#define QUORLIN_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define QUORLIN_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define QUORLIN_PLUGIN_EXPORT
#endif

/* The text GetPluginInfo(QUORLIN_INFO_VERSION, ...) must give. */
#define QUORLIN_PLUGIN_VERSION "00IN"

/* Indexes of GetPluginInfo. Format k (0, 1, 2, ...) has its file pattern at 2k + 2 and
 * its description at 2k + 3; the first index that gives 0 ends the list. */
#define QUORLIN_INFO_VERSION 0
#define QUORLIN_INFO_NAME 1 /* a one-line name of the plug-in; optional, not used */
#define QUORLIN_INFO_PATTERN(k) (2 * (k) + 2)
#define QUORLIN_INFO_DESCRIPTION(k) (2 * (k) + 3)

/* The most pixels (width x height) a picture may have: 2^28 = 268,435,456, that is 256
 * megapixels counted in binary, or 16384 x 16384. The program refuses larger pictures by
 * every route, and a plug-in should refuse them itself, with QUORLIN_PICTURE_TOO_LARGE,
 * before it allocates or decodes anything: a file's header states the size for a few bytes.
 * Why this many: a 200-megapixel phone photo is real; a picture of 2^28 pixels is already a
 * 768 MiB 24-bit bitmap and takes a gigabyte more once the program has decoded it, and at
 * four bytes a pixel its block size still fits the 32-bit sizes of this interface. */
#define QUORLIN_MAX_PICTURE_PIXELS 268435456

/* Results of GetPicture: 0 is success, anything else a failure (the program does not tell
 * the failures apart but for QUORLIN_PICTURE_TOO_LARGE; these are the ones QUORLIN's own
 * plug-ins use). */
#define QUORLIN_PICTURE_OK 0
#define QUORLIN_PICTURE_CANCELLED 1 /* the progress callback asked to stop */
#define QUORLIN_PICTURE_UNKNOWN 2   /* not a format of this plug-in */
#define QUORLIN_PICTURE_BROKEN 3    /* corrupt or truncated data */
#define QUORLIN_PICTURE_NO_MEMORY 4
#define QUORLIN_PICTURE_READ_ERROR 5 /* the file cannot be opened or read */
#define QUORLIN_PICTURE_TOO_LARGE 6  /* more pixels than the plug-in accepts (see GetPicture) */
/* A success, like QUORLIN_PICTURE_OK, with a note: the picture carries a colour profile
 * that the plug-in could not use, so its pixels are as stored and taken as sRGB (the
 * program warns about it). A plug-in turns the pixels of a picture with a usable profile
 * into sRGB itself; pixels are always sRGB to the program. */
#define QUORLIN_PICTURE_OK_UNMANAGED 7

/* Flags of GetPicture: 0 means the first argument is a file name (the only kind the
 * program passes). */
#define QUORLIN_PICTURE_FROM_FILE 0u

/* What the progress callback returns: 0 lets the plug-in go on; anything else asks it to
 * stop and return QUORLIN_PICTURE_CANCELLED after freeing what it allocated. */
#define QUORLIN_PROGRESS_CONTINUE 0

/*
 * The progress callback, handed to GetPicture. `done` out of `total` units of work are
 * finished (0 <= done <= total, total > 0; rows, or simply a percentage with total 100).
 * The program sets its bar to done x 100 / total computed in 32 bits, so keep total under
 * 21,474,837. `data` is GetPicture's last argument, passed back unchanged. Call it only on
 * the thread that called GetPicture and only before GetPicture returns; calling it is
 * optional. It may be NULL, in which case the plug-in must not call it. The program's
 * callback always returns QUORLIN_PROGRESS_CONTINUE; a plug-in stops on anything else.
 */
typedef int32_t (*QuorlinProgressCallback)(int32_t done, int32_t total, int32_t data);

/*
 * GetPluginInfo: writes text number `index` into `buffer` of `bufferLength` bytes as a
 * NUL-terminated string, cut to bufferLength - 1 characters, and returns the number of
 * characters written (without the NUL); returns 0, writing nothing, when there is no such
 * text. The program asks with buffers of 8 (index 0) and 128 bytes, so texts longer than
 * 127 characters are cut.
 *   index 0        the interface version: exactly "00IN";
 *   index 1        the plug-in's name (optional; may give 0);
 *   index 2k + 2   the file pattern of format k, wildcards separated by ';' ("*.png");
 *   index 2k + 3   the description of format k ("PNG picture").
 * A plug-in may declare several formats; QUORLIN takes at most 64 formats from all
 * plug-ins together, and each plug-in is tried for a picture once, whatever its count.
 */
QUORLIN_PLUGIN_EXPORT int32_t GetPluginInfo(int32_t index, char* buffer, int32_t bufferLength);

/*
 * IsSupported: non-zero when the plug-in recognises the picture whose file is `name` and
 * whose first `headSize` bytes are at `head`; 0 otherwise. It must be exported (a library
 * without it is not used), but the program does not call it: it simply asks each plug-in
 * in turn to decode the picture with GetPicture.
 */
QUORLIN_PLUGIN_EXPORT int32_t IsSupported(const char* name, const void* head, int32_t headSize);

/*
 * GetPicture: decodes the picture in the file `name`.
 *   name        the file's path (NUL-terminated bytes, as the file system takes them);
 *   offset      the byte offset of the picture within the file: always 0;
 *   flags       QUORLIN_PICTURE_FROM_FILE (0);
 *   info        out: the information block, malloc'd by the plug-in;
 *   infoSize    out: its size in bytes;
 *   pixels      out: the pixel block, malloc'd by the plug-in;
 *   pixelSize   out: its size in bytes;
 *   progress    the progress callback (may be NULL);
 *   data        passed back to the callback unchanged (the program passes 0).
 * Returns QUORLIN_PICTURE_OK (0) with both blocks and both sizes set, or a non-zero
 * failure code. The program sets *info and *pixels to NULL before the call. On failure the
 * plug-in frees what it allocated and leaves them NULL; a block it leaves there anyway is
 * freed by the program. Both blocks belong to the program once GetPicture returns.
 * One failure may leave a block on purpose: with QUORLIN_PICTURE_TOO_LARGE, so that the
 * program can tell the user how large the picture is, *info may hold an information header
 * (infoSize at least 40) whose width and height are the picture's, with *pixels left NULL.
 *
 * The information block (infoSize bytes) holds a bitmap information header followed by
 * its colour table:
 *   offset  size  field
 *        0     4  header size in bytes (40, or a larger header whose first 40 bytes are these)
 *        4     4  width in pixels (> 0)
 *        8     4  height in pixels (> 0: rows are stored bottom-up; negative is refused)
 *       12     2  planes (1)
 *       14     2  bits per pixel: 1, 4, 8, 16, 24 or 32
 *       16     4  compression: 0 (none) or 3 (bit fields, for 16 and 32 bits)
 *       20    20  image size, resolution, colours used (at 32), colours important:
 *                 0 unless stated otherwise
 *   then, right behind the header, N colour-table entries of 4 bytes (blue, green, red, 0):
 *     for 1, 4 and 8 bits N is the colours-used field, or 2, 16 or 256 when that is 0;
 *     for 16 and 32 bits with compression 3 and a 40-byte header N is 3: the red, green
 *     and blue masks; otherwise N is 0 (24 bits never has a table).
 * infoSize must be at least header size + 4 N; bytes beyond that are ignored.
 *
 * The pixel block (pixelSize bytes) holds the rows bottom-up (the first row is the bottom
 * of the picture), each R bytes long, with no gap between rows:
 *   R = ((bits x width + 31) / 32) x 4  (the row's bits rounded up to a multiple of 4 bytes),
 * that is (3 x width + 3) rounded down to a multiple of 4 for 24 bits and 4 x width for
 * 32 bits. pixelSize must be at least R x height; bytes beyond that are ignored.
 *
 * The program refuses a picture whose blocks are shorter than that, whose sizes are out of
 * range or whose header states another bit count, a width or height below 1, or more than
 * QUORLIN_MAX_PICTURE_PIXELS pixels.
 */
QUORLIN_PLUGIN_EXPORT int32_t GetPicture(const char* name, int32_t offset, uint32_t flags,
                                         void** info, int32_t* infoSize, void** pixels,
                                         int32_t* pixelSize, QuorlinProgressCallback progress,
                                         int32_t data);

/*
 * GetPictureFromFile (optional): GetPicture for a file the program has opened already and
 * checked to be a regular file, so that the plug-in never opens a path that might name a
 * named pipe or a device, nor a file that was replaced since the program looked at it.
 *   file        a readable descriptor of the file: the plug-in reads it from its start
 *               (pread, or a dup of it moved to offset 0), may move its offset, and must not
 *               close it;
 *   name        the file's path, for finding files that belong with it (an interlaced
 *               screen's other field) and for telling formats by extension; not to be opened
 *               in place of `file`;
 *   the rest    as GetPicture's (there is no offset: the picture is the whole file).
 * The program calls it in place of GetPicture when the plug-in exports it; a plug-in that
 * does not is given the path, as before.
 */
QUORLIN_PLUGIN_EXPORT int32_t GetPictureFromFile(int32_t file, const char* name, void** info,
                                                 int32_t* infoSize, void** pixels,
                                                 int32_t* pixelSize,
                                                 QuorlinProgressCallback progress, int32_t data);

/*
 * GetPictureFailure (optional): after a GetPicture or GetPictureFromFile on this thread
 * failed, writes why into `buffer` of `bufferLength` bytes as a NUL-terminated one-line text
 * for the user ("truncated PNG data"), cut to bufferLength - 1 characters, and returns the number
 * of characters written; returns 0, writing nothing, when it has nothing to say (for
 * QUORLIN_PICTURE_UNKNOWN it should say nothing: the picture was not the plug-in's). The program
 * calls it, when the plug-in exports it, right after a failed GetPicture and before it unloads the
 * library, with a buffer of 256 bytes. A plug-in keeps the text per thread, in storage that needs
 * no destructor (a thread_local char array), so that the library stays unloadable.
 */
QUORLIN_PLUGIN_EXPORT int32_t GetPictureFailure(char* buffer, int32_t bufferLength);

/* The types of the three functions, and of the two optional ones, for dlsym. */
typedef int32_t (*QuorlinGetPluginInfoFunction)(int32_t, char*, int32_t);
typedef int32_t (*QuorlinIsSupportedFunction)(const char*, const void*, int32_t);
typedef int32_t (*QuorlinGetPictureFunction)(const char*, int32_t, uint32_t, void**, int32_t*,
                                             void**, int32_t*, QuorlinProgressCallback, int32_t);
typedef int32_t (*QuorlinGetPictureFromFileFunction)(int32_t, const char*, void**, int32_t*, void**,
                                                     int32_t*, QuorlinProgressCallback, int32_t);
typedef int32_t (*QuorlinGetPictureFailureFunction)(char*, int32_t);

#ifdef __cplusplus
}
#endif

#endif /* QUORLIN_PLUGIN_H */
