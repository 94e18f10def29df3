/*
 * Tests ConvertImage and its helpers for screen size, aspect placement and output names. Rig wires
 * a SourceList and PreviewSlots to each other through callbacks and hands both, with a recording
 * user interface, to a ConversionContext. Convert mimics the Open command by releasing the source
 * whenever no preview is kept. The tests check the messages shown, the preview count, the source
 * reference counts and the files left in scratch folders, across too-small, undecodable,
 * file-only, failed-save and failed-quantiser cases and every screen mode.
 */
#include "app/convert_image.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/setting_values.h"
#include "tests/bmp_builder.h"
#include "tests/recording_user_interface.h"
#include "tests/scratch_folder.h"

namespace quorlin {
namespace {

using testing::BmpFile24;
using testing::PackedBmp24;
using testing::RecordingUserInterface;
using testing::ScratchFolder;

// Members are built in declaration order, so sources exists before slots captures it, and all
// three exist before context binds them; reordering them would hand context unbuilt objects.
struct Rig {
  RecordingUserInterface ui;
  SourceList sources;
  // Freeing a preview slot drops that slot's reference to its source.
  PreviewSlots slots{[this](int i) { sources.ReleaseSource(i); }};
  ConversionContext context{ui, sources, slots, ""};
  Rig() {
    // Lets the source list claim a preview slot; the returned slot index is discarded.
    sources.SetAllocPreviewSlot([this] { (void)slots.AllocPreviewSlot(); });
  }

  // Adds a w by h 24-bit bitmap of a single colour as a clipboard source and returns its index.
  int Add(int w, int h, ColorValue c = MakeColor(200, 40, 40)) {
    return sources.AddClipboardSource(PackedBmp24(w, h, [c](int, int) { return c; }));
  }
  // Converts like the Open command: a private copy, and the reference released on false.
  bool Convert(ConvertSetting s, int source) {
    const bool kept = ConvertImage(context, s, source).KeptPreview();
    if (!kept) sources.ReleaseSource(source);
    return kept;
  }
};

ConvertSetting PreviewOnly(int mode = 2) {
  ConvertSetting s = DefaultSetting();
  s.outputTarget = 2;
  s.screenMode = mode;
  return s;
}

TEST(ConvertImage, ScreenSizes) {
  struct Case {
    int mode;
    bool line192, interlace;
    int w, h;
  };
  // Mode 2 is 256x212, 192 lines high with line192 and twice that when interlaced. Mode 0 stays
  // 256x192 even with interlace alone, and mode 4 interlaced is 512x424.
  const Case cases[] = {
      {2, false, false, 256, 212}, {2, true, false, 256, 192},   {2, true, true, 256, 384},
      {0, true, false, 256, 192},  {0, false, true, 256, 192},   {1, true, true, 64, 48},
      {4, false, true, 512, 424},  {13, false, false, 256, 256}, {10, true, false, 512, 192}};
  for (const Case& c : cases) {
    ConvertSetting s = DefaultSetting();
    s.screenMode = c.mode;
    s.line192 = c.line192;
    s.interlace = c.interlace;
    const ScreenSize size = ConversionScreenSize(s);
    EXPECT_EQ(size.width, c.w) << c.mode;
    EXPECT_EQ(size.height, c.h) << c.mode;
  }
}

TEST(ConvertImage, AspectRule) {
  struct Case {
    int mode;
    bool interlace;
    int w, h, pw, ph;
  };
  // With aspectMode 1 the source is placed inside the screen: 320x200 in mode 2 becomes 256x192,
  // and a very flat 3000x8 ends up with height 0.
  const Case cases[] = {{2, false, 320, 200, 256, 192},
                        {4, false, 320, 200, 512, 192},
                        {2, true, 100, 100, 100, 240},
                        {2, false, 3000, 8, 256, 0},
                        {2, false, 100000, 100000, 176, 212}};
  for (const Case& c : cases) {
    ConvertSetting s = DefaultSetting();
    s.screenMode = c.mode;
    s.interlace = c.interlace;
    s.aspectMode = 1;
    const ScreenSize placed = PlacedSize(s, c.w, c.h);
    EXPECT_EQ(placed.width, c.pw) << c.w << "x" << c.h;
    EXPECT_EQ(placed.height, c.ph) << c.w << "x" << c.h;
  }
  // With the default aspect setting the picture fills the whole 256x212 screen, whatever its size.
  ConvertSetting forced = DefaultSetting();
  EXPECT_EQ(PlacedSize(forced, 10, 10).width, 256);
  EXPECT_EQ(PlacedSize(forced, 10, 10).height, 212);
}

TEST(ConvertImage, TooSmallOnlyWhenResizing) {
  Rig rig;
  ConvertSetting s = PreviewOnly();
  s.resize = 1;
  // The 7-pixel-wide source is refused only because resize is on; no preview is kept and no slot
  // is current.
  EXPECT_FALSE(rig.Convert(s, rig.Add(7, 100)));
  EXPECT_EQ(rig.ui.OnlyMessage(), "Error: Read error. Too small.");
  EXPECT_EQ(rig.slots.CountPreviews(), 0);
  EXPECT_EQ(rig.slots.currentSlot(), -1);

  Rig copy;
  ConvertSetting c = PreviewOnly(5);  // SCREEN8: fill and picture survive as distinct bytes
  c.fillColor = MakeColor(0, 0, 255);
  c.ditherPattern = 0;
  c.errorDiffusion = 0;
  const int source = copy.Add(7, 100, MakeColor(255, 0, 0));
  // Without resize the same 7x100 picture is copied to the top left, and the fill colour covers
  // the rest.
  ASSERT_TRUE(copy.Convert(c, source));
  EXPECT_TRUE(copy.ui.messages.empty()) << copy.ui.OnlyMessage();
  const VramImage& vram = *copy.slots.slot(copy.slots.currentSlot()).vram;
  EXPECT_EQ(vram.bytes[0], 0x1C);  // red: green 0, red 7, blue 0
  EXPECT_EQ(vram.bytes[6], 0x1C);
  EXPECT_EQ(vram.bytes[7], 0x03);                           // fill: blue 3
  EXPECT_EQ(vram.bytes[100 * 256], 0x03);                   // below the picture
  // The reference remains because Convert releases nothing after a kept preview.
  EXPECT_EQ(copy.sources.Entry(source).referenceCount, 1);  // held by the slot
}

TEST(ConvertImage, UndecodableSourceEvictsTheOldestAndAddsNothing) {
  Rig rig;
  // Every preview slot is filled first, so the next conversion has to evict one.
  for (int i = 0; i < kPreviewSlotCount; ++i)
    ASSERT_TRUE(rig.Convert(PreviewOnly(), rig.Add(16, 16)));
  EXPECT_EQ(rig.slots.CountPreviews(), kPreviewSlotCount);
  std::vector<std::uint8_t> junk(100, 0x11);
  const int bad = rig.sources.AddClipboardSource(junk);
  ASSERT_GE(bad, 0);
  // The bad source still costs the oldest preview but adds none, so one fewer remains, and
  // Convert's release leaves its count at 0.
  EXPECT_FALSE(rig.Convert(PreviewOnly(), bad));
  EXPECT_EQ(rig.ui.OnlyMessage(), "Error: Read error. Unkown file type.");
  EXPECT_EQ(rig.slots.CountPreviews(), kPreviewSlotCount - 1);
  EXPECT_EQ(rig.sources.Entry(bad).referenceCount, 0);
}

TEST(ConvertImage, ColourZeroPickClampsLocalCopies) {
  Rig rig;
  ConvertSetting s = PreviewOnly();
  s.colorZeroMode = 2;
  s.colorZeroX = -5;
  s.colorZeroY = 10000;
  const int source = rig.sources.AddClipboardSource(PackedBmp24(10, 10, [](int x, int y) {
    return x == 0 && y == 0 ? MakeColor(1, 2, 3) : MakeColor(9, 9, 9);
  }));
  // ConvertImage is called directly so that the setting it took by reference can be inspected
  // afterwards.
  ASSERT_TRUE(ConvertImage(rig.context, s, source).KeptPreview());
  // The picked colour is written back to the caller's setting, while the out-of-range coordinates
  // stay as given, so any clamping works on a copy. The colour (1,2,3) occurs only at the top-left
  // pixel.
  EXPECT_EQ(s.colorZeroColor, MakeColor(1, 2, 3));
  EXPECT_EQ(s.colorZeroX, -5);
  EXPECT_EQ(s.colorZeroY, 10000);
}

TEST(ConvertImage, FileOnlyKeepsNoPreview) {
  ScratchFolder dir;
  testing::WriteWholeFile(dir.File("pic.bmp"),
                          BmpFile24(32, 32, [](int x, int) { return MakeColor(x * 8, 0, 0); }));
  Rig rig;
  const int source = rig.sources.LoadSourceFile(dir.File("pic.bmp"), rig.ui);
  ASSERT_GE(source, 0);
  ConvertSetting s = DefaultSetting();
  // outputTarget 1 writes only the file; with no preview, Convert returns false and releases the
  // source.
  s.outputTarget = 1;
  EXPECT_FALSE(rig.Convert(s, source));
  EXPECT_EQ(rig.slots.CountPreviews(), 0);
  EXPECT_EQ(rig.sources.Entry(source).referenceCount, 0);
  // The default SCREEN5 output is written beside the source, under its name with the SC5
  // extension.
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"pic.SC5", "pic.bmp"}));
  EXPECT_EQ(std::filesystem::file_size(dir.File("pic.SC5")), 30375u);
}

TEST(ConvertImage, OutputFolderAndFailedSave) {
  ScratchFolder in, out;
  testing::WriteWholeFile(in.File("pic.bmp"),
                          BmpFile24(32, 32, [](int, int y) { return MakeColor(0, y * 8, 0); }));
  Rig rig;
  rig.context.outputFolder = out.Path();
  ConvertSetting s = DefaultSetting();
  s.screenMode = 7;
  ASSERT_TRUE(rig.Convert(s, rig.sources.LoadSourceFile(in.File("pic.bmp"), rig.ui)));
  // With an output folder the file goes there instead, and mode 7 uses the SRC extension.
  EXPECT_EQ(out.FileNames(), std::vector<std::string>{"pic.SRC"});

  Rig failing;
  failing.context.outputFolder = out.File("missing");
  // A failed write still keeps the preview, so Convert returns true; the detail names the full
  // target path and the system's reason.
  EXPECT_TRUE(failing.Convert(DefaultSetting(),
                              failing.sources.LoadSourceFile(in.File("pic.bmp"), failing.ui)));
  EXPECT_EQ(failing.ui.OnlyMessage(), "Error: Write error");
  EXPECT_EQ(failing.ui.details,
            std::vector<std::string>{out.File("missing/pic.SC5") + ": No such file or directory"});
  EXPECT_EQ(failing.slots.CountPreviews(), 1);
}

TEST(ConvertImage, ResultListsTheFilesWrittenInOrder) {
  ScratchFolder dir;
  testing::WriteWholeFile(dir.File("pic.bmp"),
                          BmpFile24(32, 32, [](int x, int) { return MakeColor(x * 8, 9, 0); }));
  Rig rig;
  const int source = rig.sources.LoadSourceFile(dir.File("pic.bmp"), rig.ui);
  ConvertSetting s = DefaultSetting();
  // Interlace gives two fields, S51 and S50, and kPlFile adds one PL5 palette file.
  s.interlace = 1;
  s.paletteOutput = static_cast<std::int32_t>(PaletteOutput::kPlFile);
  // Automatic naming writes without asking, which the empty prompt list checks.
  rig.context.naming = NamingPolicy::kAutomatic;
  const CommandResult r = ConvertImage(rig.context, s, source);
  EXPECT_EQ(r.status(), CommandStatus::kConverted);
  EXPECT_EQ(r.failure(), FailureKind::kNone);
  EXPECT_GE(r.previewSlot, 0);
  // One palette file serves both fields of the pair: it follows the first.
  EXPECT_EQ(r.written, (std::vector<std::string>{dir.File("pic.S51"), dir.File("pic.PL5"),
                                                 dir.File("pic.S50")}));
  EXPECT_TRUE(rig.ui.prompts.empty());
  // PlannedOutputFiles lists the palette file last, unlike the order of writing.
  EXPECT_EQ(
      PlannedOutputFiles(dir.File("pic.bmp"), s, {}),
      (std::vector<std::string>{dir.File("pic.S51"), dir.File("pic.S50"), dir.File("pic.PL5")}));
}

TEST(ConvertImage, FailuresSayWhy) {
  ScratchFolder dir;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> block;
    bool resize;
    FailureKind failure;
    const char* message;
  };
  // Sixty bytes of 7 make no bitmap, and a 4x4 bitmap is too small once resize is on.
  const Case cases[] = {
      {"not a bitmap", std::vector<std::uint8_t>(60, 7), false, FailureKind::kUnknownType,
       "Error: Read error. Unkown file type."},
      {"too small to fit", PackedBmp24(4, 4, [](int, int) { return 0u; }), true,
       FailureKind::kTooSmall, "Error: Read error. Too small."},
  };
  for (const Case& c : cases) {
    Rig rig;
    ConvertSetting s = DefaultSetting();
    s.resize = c.resize;
    const int source = rig.sources.AddClipboardSource(PackedBitmap(c.block));
    const CommandResult r = ConvertImage(rig.context, s, source);
    EXPECT_EQ(r.status(), CommandStatus::kFailed) << c.name;
    EXPECT_EQ(r.failure(), c.failure) << c.name;
    EXPECT_EQ(rig.ui.OnlyMessage(), c.message) << c.name;
    EXPECT_EQ(r.previewSlot, -1) << c.name;
  }
}

// A quantiser that cannot have its working lines leaves no picture: the conversion says
// "Not enough memory", writes no file and keeps no preview.
TEST(ConvertImage, AFailedQuantiserSavesNothing) {
  ScratchFolder dir;
  testing::WriteWholeFile(dir.File("pic.bmp"),
                          BmpFile24(32, 32, [](int x, int) { return MakeColor(x * 8, 0, 0); }));
  for (const int mode : {2, 5, 7}) {
    Rig rig;
    // ConvertImage calls context.quantize to fill the VramImage, and a false return must stop the
    // conversion before any file is written.
    rig.context.quantize = [](const WorkImage&, VramImage&, const ConvertSetting&) {
      return false;
    };
    const int source = rig.sources.LoadSourceFile(dir.File("pic.bmp"), rig.ui);
    ConvertSetting s = DefaultSetting();
    s.screenMode = mode;
    const CommandResult r = ConvertImage(rig.context, s, source);
    EXPECT_EQ(r.failure(), FailureKind::kMemory) << mode;
    EXPECT_TRUE(r.written.empty()) << mode;
    EXPECT_FALSE(r.KeptPreview()) << mode;
    EXPECT_EQ(rig.ui.OnlyMessage(), "Error: Not enough memory") << mode;
    EXPECT_EQ(rig.slots.CountPreviews(), 0) << mode;
    EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"pic.bmp"}) << mode;
    // Released by hand, as Convert does whenever no preview is kept.
    rig.sources.ReleaseSource(source);
  }
}

TEST(ConvertImage, OutputBasePath) {
  // An empty folder keeps the source path. Otherwise only the file name is kept and joined to the
  // folder, with or without a trailing slash, and an empty source stays empty.
  EXPECT_EQ(OutputBasePath("/a/b/pic.png", ""), "/a/b/pic.png");
  EXPECT_EQ(OutputBasePath("/a/b/pic.png", "/out"), "/out/pic.png");
  EXPECT_EQ(OutputBasePath("pic.png", "out/"), "out/pic.png");
  EXPECT_EQ(OutputBasePath("", "/out"), "");
}

TEST(ConvertImage, EveryModeConverts) {
  // Every mode index below kScreenModeCount, with and without interlace, must convert a 40x30
  // gradient silently; resampleMode and netTile vary with the mode so that each of their values is
  // used.
  for (int mode = 0; mode < kScreenModeCount; ++mode) {
    for (int interlace = 0; interlace < 2; ++interlace) {
      Rig rig;
      ConvertSetting s = PreviewOnly(mode);
      s.interlace = static_cast<std::uint8_t>(interlace);
      s.resize = 1;
      s.resampleMode = mode % 2;
      s.netTile = static_cast<std::uint8_t>(mode % 3 == 0);
      const int source = rig.sources.AddClipboardSource(
          PackedBmp24(40, 30, [](int x, int y) { return MakeColor(x * 6, y * 8, (x + y) * 3); }));
      EXPECT_TRUE(rig.Convert(s, source)) << mode;
      EXPECT_TRUE(rig.ui.messages.empty()) << mode << " " << rig.ui.OnlyMessage();
    }
  }
}

}  // namespace
}  // namespace quorlin
