/*
 * Exercises Session, the command layer between the user interface and conversion. It covers
 * opening, dropping and pasting pictures, choosing the setting for a new picture, and
 * reconverting. It also covers saving screen, palette, BMP and ROM files, browsing and clearing
 * preview slots, and reading and writing QUORLIN.QLS and QUORLIN.CFG. Most tests use the
 * SessionTest fixture: a Session in a scratch folder, with FakeUi answering dialogs from queued
 * answers and RecordingView counting redraws. Results are checked through CommandResult, the slot
 * and source tables, the recorded prompts and messages, and the files left in the folder.
 */
#include "app/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop_rules.h"
#include "app/lazy_plugins.h"
#include "app/starting_setting.h"
#include "base/setting_values.h"
#include "input/bmp_decode.h"
#include "output/render.h"
#include "persist/config_file.h"
#include "persist/setting_file.h"
#include "tests/bmp_builder.h"
#include "tests/recording_user_interface.h"
#include "tests/scratch_folder.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::BmpFile24;
using testing::PackedBmp24;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::WriteWholeFile;

// Values for outputTarget: 1 writes the screen file only, kPreviewOnly keeps only the preview, and
// kFileAndPreview below asks for both.
constexpr int kFileOnly = 1;
constexpr int kPreviewOnly = static_cast<int>(OutputFlag::kPreview);

// A session working in `folder`, whose program folder it is too.
Session::Options SessionOptions(const std::string& folder) {
  // With the scratch folder as program folder, the session reads and writes its QUORLIN.QLS and
  // QUORLIN.CFG there. It also takes that folder's plugin subfolder as the default plug-in folder,
  // as the start-up test expects.
  Session::Options options;
  options.workingDirectory = folder;
  options.programFolder = folder;
  return options;
}
constexpr int kFileAndPreview = 3;
constexpr int kScreen5 = ModeIndex(ScreenMode::kScreen5);
constexpr int kScreen6 = ModeIndex(ScreenMode::kScreen6);
constexpr int kScreen7 = ModeIndex(ScreenMode::kScreen7);
constexpr int kScreen8 = ModeIndex(ScreenMode::kScreen8);
// Contents for a file no reader accepts, used to cause read failures.
constexpr std::string_view kNotAPicture = "not a picture\n";
// A whole SCREEN5 frame with its palette table, as a BSAVE file.
constexpr std::uintmax_t kScreen5FileSize = 30375;

// Settings are compared through their serialized bytes, so every stored field counts, including
// the palette a conversion generates.
Bytes BytesOf(const ConvertSetting& s) {
  const auto a = SettingToBytes(s);
  return Bytes(a.begin(), a.end());
}

// Reads a little-endian 32-bit value. The top byte is widened to uint32 first, because shifting an
// int-promoted byte left by 24 can overflow a signed int.
std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Two colours, so that the generated palette is not the default one.
Bytes TwoColourBmp(ColorValue left = MakeColor(200, 40, 40),
                   ColorValue right = MakeColor(20, 200, 60)) {
  // A 16 × 16 24-bit BMP: columns with x below 8 take the left colour, the rest the right one.
  return BmpFile24(16, 16, [=](int x, int) { return x < 8 ? left : right; });
}

// Counts source entries referenced by at least one preview; tests expect this to track the kept
// previews.
int SourcesInUse(Session& s) {
  int n = 0;
  for (int i = 0; i < SourceList::kEntryCount; ++i) n += s.sources().Entry(i).referenceCount > 0;
  return n;
}

// The recorder, with a look inside the settings dialog while it is open.
class FakeUi : public testing::RecordingUserInterface {
 public:
  // Called with the dialog's working copy before the recorder answers. A test can see what the
  // dialog was offered and type into it, while the recorder's queued answer still decides the
  // outcome.
  std::function<void(ConvertSetting& working)> whileEditing;
  bool EditSetting(ConvertSetting& setting, SettingPurpose purpose) override {
    if (whileEditing) whileEditing(setting);
    return RecordingUserInterface::EditSetting(setting, purpose);
  }
  std::function<void(const FileNamePrompt& prompt)> onAskFileName;
  // Called before the recorder answers, so a test can look at the session at the moment a file
  // name is asked.
  std::optional<std::string> AskFileName(const FileNamePrompt& prompt) override {
    if (onAskFileName) onAskFileName(prompt);
    return RecordingUserInterface::AskFileName(prompt);
  }
};

// Records what the session asks of the window: a count of redraws, each zoom level passed, and
// each original picture shown.
class RecordingView : public SessionView {
 public:
  int refreshes = 0;
  std::vector<int> zooms;
  std::vector<WorkImage> originals;
  std::function<void()> onRefresh;  // what the user does once the window is redrawn
  void RefreshMainWindow() override {
    ++refreshes;
    if (onRefresh) onRefresh();
  }
  void ZoomChanged(int zoomLevel) override { zooms.push_back(zoomLevel); }
  void ShowOriginalWindow(const WorkImage& picture) override { originals.push_back(picture); }
};

class SessionTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir, ui and view exist before session takes ui and
  // the folder's path; the view is attached once the session exists.
  SessionTest() : session(ui, SessionOptions(dir.Path())) {
    session.SetView(&view);
    // Conversions write no screen file unless a test asks for one.
    session.defaultSetting().outputTarget = kPreviewOnly;
  }

  // Writes a two-colour BMP into the scratch folder and returns its full path.
  std::string Picture(const std::string& name, ColorValue left = MakeColor(200, 40, 40),
                      ColorValue right = MakeColor(20, 200, 60)) {
    WriteWholeFile(dir.File(name), TwoColourBmp(left, right));
    return dir.File(name);
  }
  std::string TextFile(const std::string& name) {
    WriteWholeFile(dir.File(name), Bytes(kNotAPicture.begin(), kNotAPicture.end()));
    return dir.File(name);
  }
  // The preview slot currently shown; callers use it only after a picture has been kept.
  const PreviewSlot& Shown() const { return session.slots().slot(session.currentSlot()); }
  void OpenMany(int count, const std::string& name) {
    const std::string path = Picture(name);
    // Opens the same file count times. Each open adds a preview, so the total equals count only
    // when no previews existed before.
    for (int i = 0; i < count; ++i) EXPECT_FALSE(session.OpenPicture(path).Failed());
    ASSERT_EQ(session.slots().CountPreviews(), count);
  }
  // The settings dialog of Reconvert confirmed with the shown setting in another mode.
  void ReconvertTo(int mode) {
    ConvertSetting answer = Shown().setting;
    answer.screenMode = mode;
    ui.settingAnswer = answer;
    EXPECT_FALSE(session.Reconvert().Failed());
    // Clearing the queued answer afterwards means a later Reconvert is cancelled again.
    ui.settingAnswer.reset();
  }
  // Three different candidates for a new picture: the default in SCREEN6, the last
  // reconversion's in SCREEN5 (the preview it started from) and the shown preview in SCREEN7.
  void ArrangeThreeSettings() {
    EXPECT_FALSE(session.OpenPicture(Picture("cat.bmp")).Failed());
    // The reconversion records the setting its dialog started from, the cat's SCREEN5, while the
    // new preview is SCREEN7. Only then is the default moved to SCREEN6, so all three candidates
    // differ.
    ReconvertTo(kScreen7);
    session.defaultSetting().screenMode = kScreen6;
    ASSERT_TRUE(session.lastConvertSetting());
    ASSERT_EQ(session.lastConvertSetting()->screenMode, kScreen5);
    ASSERT_EQ(Shown().setting.screenMode, kScreen7);
  }

  ScratchFolder dir;
  FakeUi ui;
  RecordingView view;
  Session session;
};

// --- Converting new pictures -----------------------------------------------------------------

TEST_F(SessionTest, NewPictureSettingFollowsSettingToUse) {
  // Sets settingToUse on the default setting and checks which screen mode SettingForNewPicture
  // picks for each value.
  auto expectChoices = [this](const char* stage,
                              std::initializer_list<std::pair<int, int>> useAndMode) {
    for (const auto& [use, mode] : useAndMode) {
      session.defaultSetting().settingToUse = use;
      EXPECT_EQ(session.SettingForNewPicture().screenMode, mode)
          << stage << ", settingToUse " << use;
    }
  };
  session.defaultSetting().screenMode = kScreen6;
  // Before any conversion there is no last reconversion and no shown preview, so values 1 and 2
  // fall back to the default.
  expectChoices("nothing converted yet", {{0, kScreen6}, {1, kScreen6}, {2, kScreen6}});

  session.defaultSetting().screenMode = kScreen5;
  ArrangeThreeSettings();
  // 0 takes the default, 1 the last reconversion and 2 the shown preview; an unknown value such as
  // 7 takes the default.
  expectChoices("after a reconversion",
                {{0, kScreen6}, {1, kScreen5}, {2, kScreen7}, {7, kScreen6}});

  // After clearing, confirmed by the queued yes, the last reconversion is still remembered, while
  // value 2 finds no preview and takes the default.
  ui.yesNoAnswers.push_back(true);
  session.ClearAllPreviews();
  expectChoices("nothing shown", {{1, kScreen5}, {2, kScreen6}});

  // Start-up forgets the last reconversion.
  ConvertSetting stored = DefaultSetting();
  stored.screenMode = kScreen6;
  ASSERT_TRUE(SaveSettingFile(stored, dir.File("QUORLIN.QLS")));
  EXPECT_FALSE(session.Startup().Failed());
  // With the last reconversion forgotten, value 1 takes the default, which start-up read from the
  // stored file as SCREEN6.
  expectChoices("after start-up", {{1, kScreen6}});
}

TEST_F(SessionTest, ConversionLeavesTheChosenRecordAsItWas) {
  ArrangeThreeSettings();
  // Colours of its own, so that its palette differs from every candidate's.
  const std::string dog = Picture("dog.bmp", MakeColor(30, 30, 220), MakeColor(240, 230, 20));
  // The shown preview first, while it is still the cat's.
  for (const int use : {2, 0, 1}) {
    session.defaultSetting().settingToUse = use;
    const ConvertSetting shownBefore = Shown().setting;
    // chosen refers to the live record for 0 and 1 but to a snapshot for 2, so a change made in
    // place to any of them is caught below.
    const ConvertSetting& chosen = use == 0   ? session.defaultSetting()
                                   : use == 1 ? *session.lastConvertSetting()
                                              : shownBefore;
    const Bytes before = BytesOf(chosen);
    const int shownSlot = session.currentSlot();

    EXPECT_FALSE(session.OpenPicture(dog).Failed());
    // Each open adds a new preview rather than replacing the shown one.
    ASSERT_NE(session.currentSlot(), shownSlot) << use;
    EXPECT_EQ(Shown().setting.screenMode, chosen.screenMode) << use;
    // The conversion generated a palette into its own copy...
    EXPECT_NE(BytesOf(Shown().setting), before) << use;
    // ...and the record it was copied from is untouched.
    EXPECT_EQ(BytesOf(chosen), before) << use;
    EXPECT_EQ(BytesOf(session.slots().slot(shownSlot).setting), BytesOf(shownBefore)) << use;
  }
}

TEST_F(SessionTest, OpenFileAsksForAPictureAmongBmpAndPluginFormats) {
  fs::create_directory(dir.File("plugin"));
  // A test plug-in built beside the tests is copied into the plugin subfolder, where Startup finds
  // it; its format adds the third filter, *.t0.
  fs::copy_file(std::string(QUORLIN_BINARY_DIR) + "/tests/plugins/one_format.spi",
                dir.File("plugin/one_format.spi"));
  EXPECT_FALSE(session.Startup().Failed());
  // Startup resets the default setting, so the preview-only target is set again.
  session.defaultSetting().outputTarget = kPreviewOnly;

  EXPECT_FALSE(session.OpenFile().Failed());  // cancelled
  ASSERT_EQ(ui.prompts.size(), 1u);
  const FileNamePrompt& prompt = ui.prompts[0];
  EXPECT_FALSE(prompt.save);
  EXPECT_EQ(prompt.title, "Open File");
  ASSERT_EQ(prompt.filters.size(), 3u);
  EXPECT_EQ(prompt.filters[0].description, "All Files(*.*)");
  EXPECT_EQ(prompt.filters[0].patterns, "*.*");
  EXPECT_EQ(prompt.filters[1].description, "BMP file(*.BMP)");
  EXPECT_EQ(prompt.filters[1].patterns, "*.BMP");
  EXPECT_EQ(prompt.filters[2].patterns, "*.t0");
  EXPECT_EQ(session.slots().CountPreviews(), 0);
  EXPECT_EQ(ui.windowsOpened, 0);
  EXPECT_TRUE(ui.messages.empty()) << ui.OnlyMessage();

  ui.fileAnswers.push_back(Picture("cat.bmp"));
  // Answering the dialog converts the file. One progress window labelled with the file name is
  // opened and closed, and one preview references its source once.
  EXPECT_FALSE(session.OpenFile().Failed());
  EXPECT_EQ(ui.progressTexts, std::vector<std::string>{"cat.bmp"});
  EXPECT_EQ(ui.windowsOpened, 1);
  EXPECT_EQ(ui.windowsClosed, 1);
  EXPECT_EQ(session.SummaryTitle(), "cat.bmp(1/1) [Result]");
  EXPECT_EQ(session.sources().Entry(Shown().source).referenceCount, 1);
  EXPECT_TRUE(ui.messages.empty()) << ui.OnlyMessage();
}

TEST_F(SessionTest, OpenPictureKeepsItsSourceOnlyWithAPreview) {
  // Starts with the BMP signature but holds only 100 bytes of filler.
  Bytes undecodable = {'B', 'M'};
  undecodable.resize(100, 0x11);
  struct Case {
    const char* what;
    Bytes file;
    int outputTarget;
    std::string message;
    bool kept;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"a text file",
       Bytes(kNotAPicture.begin(), kNotAPicture.end()),
       kPreviewOnly,
       "Error: Read error",
       false,
       {"pic.bmp"}},
      {"a BMP that does not decode",
       undecodable,
       kPreviewOnly,
       "Error: Read error. Unkown file type.",
       false,
       {"pic.bmp"}},
      {"a picture written to a file only",
       TwoColourBmp(),
       kFileOnly,
       "",
       false,
       {"pic.SC5", "pic.bmp"}},
      {"a picture kept as a preview", TwoColourBmp(), kPreviewOnly, "", true, {"pic.bmp"}},
  };
  for (const Case& c : cases) {
    // Each case has its own folder, so the expected file list holds only what that case wrote. The
    // kept case comes last, because the preview and source counts assume the earlier cases kept
    // nothing.
    ScratchFolder folder;
    WriteWholeFile(folder.File("pic.bmp"), c.file);
    ui.messages.clear();
    session.defaultSetting().outputTarget = c.outputTarget;

    // A command fails exactly when it reports a message. The file-only conversion writes pic.SC5
    // beside the picture and releases its source without keeping a preview.
    EXPECT_EQ(session.OpenPicture(folder.File("pic.bmp")).Failed(), !c.message.empty()) << c.what;
    if (c.message.empty())
      EXPECT_TRUE(ui.messages.empty()) << c.what << ": " << ui.OnlyMessage();
    else
      EXPECT_EQ(ui.OnlyMessage(), c.message) << c.what;
    EXPECT_EQ(session.slots().CountPreviews(), c.kept ? 1 : 0) << c.what;
    EXPECT_EQ(SourcesInUse(session), c.kept ? 1 : 0) << c.what;
    EXPECT_EQ(ui.windowsOpened, ui.windowsClosed) << c.what;
    EXPECT_EQ(folder.FileNames(), c.files) << c.what;
  }
}

TEST_F(SessionTest, DropStopsAtTheFirstFileThatCannotBeRead) {
  const std::string first = Picture("a.bmp"), second = TextFile("b.txt"), third = Picture("c.bmp");
  // The drop stops at b.txt with a read failure, and c.bmp is never started.
  EXPECT_EQ(session.DropFiles({first, second, third}).failure(), FailureKind::kRead);

  // One progress window spans the whole drop; its first text is empty, then each file's path as it
  // is reached, while a.bmp stays converted.
  EXPECT_EQ(ui.windowsOpened, 1);
  EXPECT_EQ(ui.windowsClosed, 1);
  ASSERT_GE(ui.progressTexts.size(), 3u);
  EXPECT_EQ(ui.progressTexts[0], "");
  EXPECT_EQ(ui.progressTexts[1], first);
  EXPECT_EQ(ui.progressTexts[2], second);
  EXPECT_EQ(std::count(ui.progressTexts.begin(), ui.progressTexts.end(), third), 0);
  EXPECT_EQ(ui.OnlyMessage(), "Error: Read error");
  EXPECT_EQ(session.slots().CountPreviews(), 1);
  EXPECT_EQ(session.SummaryTitle(), "a.bmp(1/1) [Result]");
  EXPECT_EQ(SourcesInUse(session), 1);
}

TEST_F(SessionTest, EachDroppedFileTakesThePreviewShownAtItsTurn) {
  ArrangeThreeSettings();  // slot 0 in SCREEN5, slot 1 in SCREEN7 and shown
  session.defaultSetting().settingToUse = 2;
  // Once the first dropped picture is drawn, the user goes back to the first preview.
  view.onRefresh = [this] {
    if (session.currentSlot() == 2) {
      ASSERT_TRUE(session.slots().SetCurrentSlot(0));
    }
  };
  // a.bmp takes the SCREEN7 preview shown at its turn. The refresh hook then shows slot 0, so
  // b.bmp takes SCREEN5, and the default setting is left alone.
  EXPECT_FALSE(session.DropFiles({Picture("a.bmp"), Picture("b.bmp")}).Failed());
  ASSERT_EQ(session.slots().CountPreviews(), 4);
  EXPECT_EQ(session.slots().slot(2).setting.screenMode, kScreen7);
  EXPECT_EQ(session.slots().slot(3).setting.screenMode, kScreen5);
  EXPECT_EQ(session.SummaryTitle(), "b.bmp(4/4) [Result]");
  EXPECT_EQ(session.defaultSetting().screenMode, kScreen6);
}

TEST_F(SessionTest, ClipboardPictureIsSavedOnlyUnderAChosenName) {
  struct Case {
    int outputTarget;
    bool kept;
    bool asksName;
  };
  // A pasted picture has no file of its own. With a file target its name is asked, and the
  // recorder cancels, so file-only output keeps nothing at all.
  const Case cases[] = {
      {kPreviewOnly, true, false}, {kFileAndPreview, true, true}, {kFileOnly, false, true}};
  for (const Case& c : cases) {
    ui.prompts.clear();
    ui.progressTexts.clear();
    const int previews = session.slots().CountPreviews();
    const int sources = SourcesInUse(session);
    session.defaultSetting().outputTarget = c.outputTarget;

    EXPECT_FALSE(session
                     .ConvertClipboard(
                         PackedBmp24(16, 16, [](int x, int) { return MakeColor(x * 16, 90, 30); }))
                     .Failed());
    ASSERT_FALSE(ui.progressTexts.empty());
    EXPECT_EQ(ui.progressTexts[0], "Clip board") << c.outputTarget;
    EXPECT_EQ(ui.windowsOpened, ui.windowsClosed);
    // The name dialog was cancelled, so no file was written anywhere.
    EXPECT_EQ(!ui.prompts.empty(), c.asksName) << c.outputTarget;
    for (const FileNamePrompt& p : ui.prompts) EXPECT_TRUE(p.save);
    // The default keeps automatic names on, while a kept clipboard preview's own setting has them
    // off and its title starts with Clipboard(.
    EXPECT_EQ(session.defaultSetting().autoFileName, 1) << c.outputTarget;
    EXPECT_EQ(session.slots().CountPreviews(), previews + (c.kept ? 1 : 0)) << c.outputTarget;
    EXPECT_EQ(SourcesInUse(session), sources + (c.kept ? 1 : 0)) << c.outputTarget;
    if (c.kept) {
      EXPECT_EQ(Shown().setting.autoFileName, 0);
      EXPECT_EQ(session.SummaryTitle().rfind("Clipboard(", 0), 0u) << session.SummaryTitle();
    }
  }
  EXPECT_TRUE(ui.messages.empty()) << ui.OnlyMessage();
  EXPECT_EQ(dir.FileNames(), std::vector<std::string>{});
}

// --- Reconversion --------------------------------------------------------------------------

TEST_F(SessionTest, ReconvertEditsACopyOfTheShownSetting) {
  EXPECT_FALSE(session.Reconvert().Failed());  // nothing shown
  EXPECT_TRUE(ui.settingTitles.empty());

  EXPECT_FALSE(session.OpenPicture(Picture("cat.bmp")).Failed());
  const int first = session.currentSlot();
  const int source = Shown().source;
  const Bytes shownSetting = BytesOf(Shown().setting);
  std::vector<bool> modeWhileOpen;
  std::vector<Bytes> offered;
  // Records whether the session is in reconvert mode while the dialog is open and which setting it
  // was offered. It then types SCREEN8, which shows neither after the cancel nor after the
  // confirmed answer.
  ui.whileEditing = [&](ConvertSetting& working) {
    modeWhileOpen.push_back(session.reconvertMode());
    offered.push_back(BytesOf(working));
    working.screenMode = kScreen8;  // typed into the dialog, then cancelled or confirmed
  };

  EXPECT_FALSE(session.Reconvert().Failed());  // cancelled
  EXPECT_EQ(ui.settingTitles, std::vector<std::string>{"Reconvert"});
  // A cancelled dialog still records the shown setting as the last reconversion, while the shown
  // preview, its slot and its source count stay as they were.
  EXPECT_EQ(BytesOf(session.lastConvertSetting().value()), shownSetting);
  EXPECT_EQ(BytesOf(Shown().setting), shownSetting);
  EXPECT_EQ(session.currentSlot(), first);
  EXPECT_EQ(session.sources().Entry(source).referenceCount, 1);
  EXPECT_FALSE(session.reconvertMode());

  ConvertSetting answer = Shown().setting;
  answer.screenMode = kScreen7;
  ui.settingAnswer = answer;
  EXPECT_FALSE(session.Reconvert().Failed());
  // Both dialogs were offered the unchanged shown setting. The confirmed one adds a slot for the
  // same source, which raises its count to 2 and leaves the first slot in use.
  EXPECT_EQ(modeWhileOpen, (std::vector<bool>{true, true}));
  EXPECT_EQ(offered, (std::vector<Bytes>{shownSetting, shownSetting}));
  EXPECT_FALSE(session.reconvertMode());
  EXPECT_NE(session.currentSlot(), first);
  EXPECT_EQ(Shown().setting.screenMode, kScreen7);
  EXPECT_EQ(Shown().source, source);
  EXPECT_TRUE(session.slots().InUse(first));
  EXPECT_EQ(session.sources().Entry(source).referenceCount, 2);
  // The last reconversion is the setting the dialog started from, not the one it returned.
  EXPECT_EQ(BytesOf(session.lastConvertSetting().value()), shownSetting);
}

TEST_F(SessionTest, ReconvertToAFileOnlyKeepsThePreviewAsItWas) {
  EXPECT_FALSE(session.OpenPicture(Picture("cat.bmp")).Failed());
  const int shown = session.currentSlot();
  ConvertSetting answer = Shown().setting;
  answer.outputTarget = kFileOnly;
  ui.settingAnswer = answer;

  // A reconversion answered with file-only output writes cat.SC5 beside the picture and adds no
  // preview; the shown slot and its source count are unchanged.
  EXPECT_FALSE(session.Reconvert().Failed());
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"cat.SC5", "cat.bmp"}));
  EXPECT_EQ(session.currentSlot(), shown);
  EXPECT_EQ(session.slots().CountPreviews(), 1);
  EXPECT_EQ(session.sources().Entry(Shown().source).referenceCount, 1);
  EXPECT_EQ(ui.windowsOpened, ui.windowsClosed);
  EXPECT_TRUE(ui.messages.empty()) << ui.OnlyMessage();
}

TEST_F(SessionTest, ConfirmedReconversionBecomesTheDefaultWhileAlwaysDefaultIsSet) {
  EXPECT_FALSE(session.OpenPicture(Picture("cat.bmp")).Failed());
  struct Case {
    std::uint8_t alwaysDefault;
    bool confirmed;
    bool copied;
  };
  // The answer becomes the new default only when the default's alwaysDefault is 1 and the dialog
  // is confirmed; the copy keeps alwaysDefault 1 instead of the answer's 0.
  for (const Case& c : {Case{0, true, false}, Case{1, false, false}, Case{1, true, true}}) {
    SCOPED_TRACE(::testing::Message()
                 << "alwaysDefault " << int(c.alwaysDefault) << ", confirmed " << c.confirmed);
    // The default is reset each round so the cases stay independent.
    session.defaultSetting() = DefaultSetting();
    session.defaultSetting().outputTarget = kPreviewOnly;
    session.defaultSetting().alwaysDefault = c.alwaysDefault;
    const Bytes before = BytesOf(session.defaultSetting());
    ConvertSetting answer = Shown().setting;
    answer.screenMode = kScreen7;
    answer.alwaysDefault = 0;  // the preview's own flag does not decide, nor is it taken
    if (c.confirmed) ui.settingAnswer = answer;
    EXPECT_FALSE(session.Reconvert().Failed());
    ui.settingAnswer.reset();
    if (c.copied) {
      ConvertSetting expected = answer;
      expected.alwaysDefault = 1;
      EXPECT_EQ(BytesOf(session.defaultSetting()), BytesOf(expected));
    } else {
      EXPECT_EQ(BytesOf(session.defaultSetting()), before);
    }
    // A copy made by a reconversion is not by itself a reason to write QUORLIN.QLS at exit.
    EXPECT_FALSE(session.saveOnExit());
  }
}

TEST_F(SessionTest, ClickOnTheMainWindowReconvertsOrWarns) {
  // With nothing shown, a click warns and opens no dialog; with a preview shown, it opens the
  // Reconvert dialog and adds no further message.
  EXPECT_FALSE(session.ClickMainWindow().Failed());
  EXPECT_EQ(ui.OnlyMessage(),
            "Warning: Do not open an image yet. (Please choose setting among a menu)");
  EXPECT_TRUE(ui.settingTitles.empty());

  EXPECT_FALSE(session.OpenPicture(Picture("cat.bmp")).Failed());
  EXPECT_FALSE(session.ClickMainWindow().Failed());
  EXPECT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.settingTitles, std::vector<std::string>{"Reconvert"});
}

// --- Saving ------------------------------------------------------------------------------

TEST_F(SessionTest, SaveWritesBesideThePictureAndSaveAsAsks) {
  // Nothing shown: nothing to save.
  EXPECT_FALSE(session.Save().Failed());
  EXPECT_FALSE(session.SaveAs().Failed());
  EXPECT_FALSE(session.SaveBmp().Failed());
  EXPECT_TRUE(ui.prompts.empty());
  EXPECT_TRUE(ui.messages.empty());

  struct Case {
    const char* name;
    CommandResult (Session::*command)();
    bool autoFileName;
    bool asks;
  };
  // Save writes beside the picture by its automatic name only when autoFileName is on, and asks
  // otherwise; Save as always asks. The queued answer is used only by the commands that ask.
  const Case cases[] = {{"Save, automatic name", &Session::Save, true, false},
                        {"Save, no automatic name", &Session::Save, false, true},
                        {"Save as", &Session::SaveAs, true, true}};
  const std::string cat = Picture("cat.bmp");
  for (const Case& c : cases) {
    session.defaultSetting().autoFileName = c.autoFileName;
    EXPECT_FALSE(session.OpenPicture(cat).Failed());
    ui.prompts.clear();
    ui.fileAnswers.push_back(dir.File("chosen.SC5"));

    EXPECT_FALSE((session.*c.command)().Failed());
    EXPECT_EQ(ui.prompts.size(), c.asks ? 1u : 0u) << c.name;
    const std::string written = c.asks ? dir.File("chosen.SC5") : dir.File("cat.SC5");
    ASSERT_TRUE(fs::exists(written)) << c.name;
    EXPECT_EQ(fs::file_size(written), kScreen5FileSize) << c.name;
    // Removing the written file keeps the next case's existence check meaningful.
    fs::remove(written);
    ui.fileAnswers.clear();
  }
  EXPECT_TRUE(ui.messages.empty()) << ui.OnlyMessage();

  ui.fileAnswers.push_back(dir.File("missing/chosen.SC5"));
  // A name in a folder that does not exist makes SaveAs fail as a write failure with one error
  // message.
  EXPECT_EQ(session.SaveAs().failure(), FailureKind::kWrite);
  EXPECT_EQ(ui.OnlyMessage(), "Error: Write error");
}

TEST_F(SessionTest, SaveBmpWritesTheWholePreview) {
  EXPECT_FALSE(session.OpenPicture(Picture("cat.bmp")).Failed());
  EXPECT_FALSE(session.SaveBmp().Failed());  // cancelled
  ASSERT_EQ(ui.prompts.size(), 1u);
  const FileNamePrompt& prompt = ui.prompts[0];
  EXPECT_TRUE(prompt.save);
  EXPECT_EQ(prompt.title, "Save As(*.BMP)");
  ASSERT_EQ(prompt.filters.size(), 1u);
  EXPECT_EQ(prompt.filters[0].description, "BMP Files(*.BMP)");
  EXPECT_EQ(prompt.filters[0].patterns, "*.BMP");
  EXPECT_EQ(prompt.defaultExtension, "BMP");
  EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"cat.bmp"});

  ui.fileAnswers.push_back(dir.File("out.BMP"));
  EXPECT_FALSE(session.SaveBmp().Failed());
  const Bytes bmp = ReadWholeFile(dir.File("out.BMP"));
  ASSERT_EQ(bmp.size(), kPreviewBmpFileSize);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  // The preview BMP is 512 × 424 at 24 bits per pixel: the standard BMP header holds the
  // little-endian width at offset 18, the height at 22 and the bit count at 28.
  EXPECT_EQ(Le32(bmp, 18), 512u);
  EXPECT_EQ(Le32(bmp, 22), 424u);
  EXPECT_EQ(bmp[28], 24);
  EXPECT_TRUE(ui.messages.empty()) << ui.OnlyMessage();

  ui.fileAnswers.push_back(dir.File("missing/out.BMP"));
  EXPECT_EQ(session.SaveBmp().failure(), FailureKind::kWrite);
  EXPECT_EQ(ui.OnlyMessage(), "Error: Write error");
}

// The save dialogs of a shown preview start in the folder of its screen files with a name made
// from its picture's; a picture without a file suggests "clipboard".
TEST_F(SessionTest, SaveDialogsSuggestANameInTheScreenFilesFolder) {
  const std::string out = dir.File("out");
  fs::create_directories(out);
  Session::Options options = SessionOptions(dir.Path());
  options.outputFolder = out;
  // A second session with its own output folder, where its save dialogs begin.
  Session elsewhere(ui, options);
  elsewhere.defaultSetting().outputTarget = kPreviewOnly;
  elsewhere.defaultSetting().paletteOutput = 2;  // a PL5 file beside the screen file
  EXPECT_FALSE(elsewhere.OpenPicture(Picture("cat.bmp")).Failed());
  struct Case {
    CommandResult (*command)(Session&);
    std::vector<std::string> names;
  };
  const Case cases[] = {{[](Session& s) { return s.SaveAs(); }, {"cat.SR5", "cat.PL5"}},
                        {[](Session& s) { return s.SaveBmp(); }, {"cat.preview.BMP"}},
                        {[](Session& s) { return s.SaveMsxRom(); }, {"cat.rom"}}};
  for (const Case& c : cases) {
    ui.prompts.clear();
    ui.fileAnswers = {std::nullopt};
    // Each command is cancelled at its first dialog, except SaveAs: it is given a picture name so
    // that its palette dialog is reached, and that dialog is cancelled.
    if (c.names.size() > 1) ui.fileAnswers = {dir.File("out/x.SR5"), std::nullopt};
    EXPECT_FALSE(c.command(elsewhere).Failed());  // answered with a cancel
    ASSERT_EQ(ui.prompts.size(), c.names.size()) << c.names[0];
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(ui.prompts[i].suggestedName, c.names[i]);
      EXPECT_EQ(ui.prompts[i].initialFolder, out) << c.names[i];
    }
  }
  // Opening a picture suggests no name; it begins in the shown picture's folder.
  ui.prompts.clear();
  EXPECT_FALSE(elsewhere.OpenFile().Failed());
  ASSERT_EQ(ui.prompts.size(), 1u);
  EXPECT_EQ(ui.prompts[0].suggestedName, "");
  EXPECT_EQ(ui.prompts[0].initialFolder, dir.Path());

  ui.prompts.clear();
  // A clipboard picture in the fixture's own session suggests names based on clipboard.
  EXPECT_FALSE(session
                   .ConvertClipboard(
                       PackedBmp24(16, 16, [](int x, int) { return MakeColor(x * 16, 90, 30); }))
                   .Failed());
  EXPECT_FALSE(session.SaveAs().Failed());
  EXPECT_FALSE(session.SaveBmp().Failed());
  ASSERT_EQ(ui.prompts.size(), 2u);
  EXPECT_EQ(ui.prompts[0].suggestedName, "clipboard.SC5");
  EXPECT_EQ(ui.prompts[1].suggestedName, "clipboard.preview.BMP");
  ui.messages.clear();
}

// A picture pasted to be saved under a chosen name is on view when the name is asked.
TEST_F(SessionTest, PastedPictureIsShownBeforeItsNameIsAsked) {
  // File and preview output both, so the name is asked only after the preview is kept; the hook
  // records the shown slot and the redraw count at that moment.
  session.defaultSetting().outputTarget = kFileAndPreview;
  const int refreshesBefore = view.refreshes;
  int shownWhenAsked = -1;
  int refreshesWhenAsked = -1;
  ui.onAskFileName = [&](const FileNamePrompt&) {
    shownWhenAsked = session.currentSlot();
    refreshesWhenAsked = view.refreshes;
  };
  const CommandResult result = session.ConvertClipboard(
      PackedBmp24(16, 16, [](int x, int) { return MakeColor(x * 16, 90, 30); }));
  ASSERT_TRUE(result.KeptPreview());
  EXPECT_EQ(shownWhenAsked, result.previewSlot);
  EXPECT_GT(refreshesWhenAsked, refreshesBefore);
  ASSERT_FALSE(ui.prompts.empty());
  EXPECT_EQ(ui.prompts[0].suggestedName, "clipboard.SC5");
  EXPECT_EQ(session.SummaryTitle().rfind("Clipboard(", 0), 0u);
  EXPECT_EQ(dir.FileNames(), std::vector<std::string>{});  // the name was not given
}

// A picture larger than the screen, converted with Size Adjust off, is cut to the screen's
// top-left corner, and the result says so; one that fits, or Size Adjust on, says nothing.
TEST_F(SessionTest, APictureCutBecauseSizeAdjustIsOffIsRemarked) {
  struct Case {
    int width, height, mode, resize;
    const char* remark;
  };
  // Only a picture larger than the screen, with resize 0, is remarked. The remark gives the source
  // size and the top-left area kept: 256 × 212 for SCREEN5, and 512 wide for SCREEN7 with the
  // height kept when it already fits.
  const Case cases[] = {
      {600, 400, kScreen5, 0, "Size Adjust: off: 600x400 picture cut to its top-left 256x212"},
      {600, 100, kScreen7, 0, "Size Adjust: off: 600x100 picture cut to its top-left 512x100"},
      {600, 400, kScreen5, 1, ""},
      {256, 212, kScreen5, 0, ""},
      {100, 50, kScreen5, 0, ""},
  };
  for (const Case& c : cases) {
    WriteWholeFile(dir.File("photo.bmp"), BmpFile24(c.width, c.height, [](int x, int y) {
                     return MakeColor(x % 256, y % 256, 90);
                   }));
    session.defaultSetting().screenMode = c.mode;
    session.defaultSetting().resize = static_cast<std::uint8_t>(c.resize);
    const CommandResult result = session.OpenPicture(dir.File("photo.bmp"));
    EXPECT_TRUE(result.Converted());
    EXPECT_EQ(result.remark, c.remark) << c.width << "x" << c.height;
  }
  EXPECT_TRUE(ui.messages.empty()) << ui.OnlyMessage();
}

// --- Settings kept between runs ----------------------------------------------------------

TEST_F(SessionTest, SettingCommandsChangeTheStoredStateOnlyWhenConfirmed) {
  struct Case {
    const char* name;
    std::function<void(bool confirm)> answer;
    std::function<void()> run;
    std::function<std::string()> asked;  // what the user last saw
    std::string expectedAsk;
    std::function<bool()> changed;
  };
  auto last = [](const std::vector<std::string>& v) {
    return v.empty() ? std::string("<none>") : v.back();
  };
  ConvertSetting edited;
  // Each case queues the user's answer, runs the command, names what the user last saw and tells
  // whether the kept state changed.
  const Case cases[] = {
      {"&Setting...",
       [&](bool confirm) {
         edited = session.defaultSetting();
         edited.screenMode = kScreen8;
         ui.settingAnswer = confirm ? std::optional<ConvertSetting>(edited) : std::nullopt;
       },
       [&] { session.EditDefaultSetting(); }, [&] { return last(ui.settingTitles); }, "Default",
       [&] { return BytesOf(session.defaultSetting()) == BytesOf(edited); }},
      {"load &Default",
       [&](bool confirm) {
         session.defaultSetting().screenMode = kScreen8;
         ui.yesNoAnswers.push_back(confirm);
       },
       [&] { session.LoadDefault(); }, [&] { return last(ui.questions); }, "Load default setting?",
       [&] { return BytesOf(session.defaultSetting()) == BytesOf(DefaultSetting()); }},
      {"PlugIn setting",
       [&](bool confirm) {
         ui.pluginFolderAnswer =
             confirm ? std::optional<std::string>("/new/plugins/") : std::nullopt;
       },
       [&] { session.PluginSetting(); }, [&] { return last(ui.pluginFolderPrompts); },
       "/old/plugins/", [&] { return session.pluginFolder() == "/new/plugins/"; }},
  };
  session.appSettings().pluginFolder = "/old/plugins/";
  // The settings dialog starts from the default setting and what is typed into it stays
  // in the dialog's copy until OK.
  int dialogs = 0;
  // Checks the dialog starts from the default setting, then types SCREEN7. That value is replaced
  // by the queued edit or dropped on cancel, so it never reaches the default.
  ui.whileEditing = [&](ConvertSetting& working) {
    ++dialogs;
    EXPECT_EQ(BytesOf(working), BytesOf(session.defaultSetting()));
    working.screenMode = kScreen7;
  };

  for (const Case& c : cases) {
    for (const bool confirm : {false, true}) {
      const std::string what = std::string(c.name) + (confirm ? ", confirmed" : ", cancelled");
      // saveOnExit is cleared before every run, so it shows whether that run alone marked the
      // state to be written at exit.
      session.appSettings().saveOnExit = false;
      c.answer(confirm);
      const Bytes defaultBefore = BytesOf(session.defaultSetting());
      c.run();
      EXPECT_EQ(c.asked(), c.expectedAsk) << what;
      if (!confirm) {
        EXPECT_EQ(BytesOf(session.defaultSetting()), defaultBefore) << what;
      }
      EXPECT_EQ(c.changed(), confirm) << what;
      EXPECT_EQ(session.saveOnExit(), confirm) << what;
    }
  }
  // Only &Setting... opens the settings dialog, once per run.
  EXPECT_EQ(dialogs, 2);
}

// --- Browsing the previews ----------------------------------------------------------------

TEST_F(SessionTest, BrowsingWrapsAroundAndDeletingTheShownPreviewShowsTheNext) {
  OpenMany(10, "cat.bmp");
  // Ten previews of the same picture; all but 3, 7 and 9 are freed, and slot 7 is shown.
  for (int i = 0; i < 10; ++i)
    if (i != 3 && i != 7 && i != 9) session.slots().FreePreviewSlot(i);
  ASSERT_TRUE(session.slots().SetCurrentSlot(7));

  std::vector<int> visited;
  for (void (Session::*step)() : {&Session::Next, &Session::Next, &Session::Prev, &Session::Prev}) {
    (session.*step)();
    visited.push_back(session.currentSlot());
  }
  // Next skips freed slots and wraps from 9 to 3; Prev goes back the same way.
  EXPECT_EQ(visited, (std::vector<int>{9, 3, 9, 7}));

  const int source = Shown().source;
  session.ClearNowPreview();  // answered No
  EXPECT_EQ(ui.questions, std::vector<std::string>{"Delete now preview.\nOk?"});
  EXPECT_EQ(session.currentSlot(), 7);

  ui.yesNoAnswers.push_back(true);
  // Confirmed, the shown slot 7 is freed and the next used slot, 9, is shown. Its source drops to
  // 0 references, leaving the sources of slots 3 and 9.
  session.ClearNowPreview();
  EXPECT_EQ(session.currentSlot(), 9);
  EXPECT_FALSE(session.slots().InUse(7));
  EXPECT_EQ(session.sources().Entry(source).referenceCount, 0);
  EXPECT_EQ(SourcesInUse(session), 2);
}

TEST_F(SessionTest, ClearingAllPreviewsFreesTheirSources) {
  // With nothing shown, neither clear asks a question.
  for (void (Session::*clear)() : {&Session::ClearNowPreview, &Session::ClearAllPreviews}) {
    (session.*clear)();  // nothing shown
    EXPECT_TRUE(ui.questions.empty());
  }

  OpenMany(3, "cat.bmp");
  session.ClearAllPreviews();  // answered No
  EXPECT_EQ(ui.questions, std::vector<std::string>{"Delete all preview.\nOk?"});
  EXPECT_EQ(session.slots().CountPreviews(), 3);

  ui.yesNoAnswers.push_back(true);
  session.ClearAllPreviews();
  // Clearing everything leaves no current slot (-1), no sources and the plain Setting title.
  EXPECT_EQ(session.currentSlot(), -1);
  EXPECT_EQ(session.slots().CountPreviews(), 0);
  EXPECT_EQ(SourcesInUse(session), 0);
  EXPECT_EQ(session.SummaryTitle(), "Setting");
}

TEST_F(SessionTest, SummaryTitleCountsTheFinishedPreviews) {
  // The title numbers the shown preview among used slots: slot 2 is third of seven, and second of
  // six once slot 0 is freed. ToggleOriginal switches the tag to [Original].
  EXPECT_EQ(session.SummaryTitle(), "Setting");
  OpenMany(7, "photo.bmp");
  ASSERT_TRUE(session.slots().SetCurrentSlot(2));
  EXPECT_EQ(session.SummaryTitle(), "photo.bmp(3/7) [Result]");
  session.ToggleOriginal();
  EXPECT_EQ(session.SummaryTitle(), "photo.bmp(3/7) [Original]");
  session.slots().FreePreviewSlot(0);
  EXPECT_EQ(session.SummaryTitle(), "photo.bmp(2/6) [Original]");
}

TEST_F(SessionTest, ZoomCyclesThroughFourSizesAndSettingToggles) {
  for (int i = 0; i < 4; ++i) session.ZoomUp();
  // ZoomUp steps 1, 2, 3 and wraps to 0, and ZoomDown from 0 wraps to 3; each level is passed to
  // the view.
  EXPECT_EQ(view.zooms, (std::vector<int>{1, 2, 3, 0}));
  session.ZoomDown();
  EXPECT_EQ(session.zoomLevel(), 3);
  EXPECT_EQ(view.zooms.back(), 3);

  EXPECT_TRUE(session.showSetting());
  session.ToggleSetting();
  EXPECT_FALSE(session.showSetting());
  session.ToggleSetting();
  EXPECT_TRUE(session.showSetting());
}

TEST_F(SessionTest, ViewIsToldWhatChanged) {
  const std::string cat = Picture("cat.bmp");
  ui.settingAnswer = session.defaultSetting();
  // Each of these commands must redraw the main window at least once; the settings dialog is
  // confirmed with the unchanged default.
  const std::pair<const char*, std::function<void()>> redrawing[] = {
      {"a kept conversion", [&] { EXPECT_FALSE(session.OpenPicture(cat).Failed()); }},
      {"Next", [&] { session.Next(); }},
      {"Prev", [&] { session.Prev(); }},
      {"change original / result", [&] { session.ToggleOriginal(); }},
      {"show setting", [&] { session.ToggleSetting(); }},
      {"&Setting... with OK", [&] { session.EditDefaultSetting(); }},
  };
  for (const auto& [name, command] : redrawing) {
    const int before = view.refreshes;
    command();
    EXPECT_GT(view.refreshes, before) << name;
  }

  session.ShowOriginal();
  const Bytes file = ReadWholeFile(cat);
  WorkImage decoded;
  // ShowOriginal passes the decoded picture. The test decodes the same file itself, skipping the
  // 14-byte BMP file header, and compares size and pixels.
  ASSERT_TRUE(DecodeBmp(PackedBitmap(Bytes(file.begin() + 14, file.end())), decoded));
  ASSERT_EQ(view.originals.size(), 1u);
  EXPECT_EQ(view.originals[0].width, decoded.width);
  EXPECT_EQ(view.originals[0].height, decoded.height);
  EXPECT_TRUE(
      std::equal(decoded.pixels.begin(), decoded.pixels.end(), view.originals[0].pixels.begin()));
}

// --- Start-up and shut-down ----------------------------------------------------------------

TEST(SessionStartup, ReadsTheStoredStateAndWritesItBackOnlyWhenChanged) {
  struct Case {
    bool settingFile, configFile;
  };
  // All four combinations of stored setting file and config file. saveOnExit starts true unless
  // both were found. The default setting and the plug-in folder come from the files when present;
  // otherwise the plug-in folder is the program folder's plugin subfolder.
  for (const Case c :
       {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    const std::string what =
        std::string(c.settingFile ? "QLS" : "no QLS") + (c.configFile ? ", CFG" : ", no CFG");
    ScratchFolder work;
    ConvertSetting stored = DefaultSetting();
    stored.screenMode = kScreen8;
    stored.outputTarget = kPreviewOnly;
    if (c.settingFile) {
      ASSERT_TRUE(SaveSettingFile(stored, work.File("QUORLIN.QLS")));
    }
    if (c.configFile) {
      ASSERT_TRUE(SaveConfigFile("/stored/plugins/", work.File("QUORLIN.CFG")));
    }
    WriteWholeFile(work.File("cat.bmp"), TwoColourBmp());

    FakeUi ui;
    Session session(ui, SessionOptions(work.Path()));
    EXPECT_FALSE(session.Startup().Failed());
    const bool bothPresent = c.settingFile && c.configFile;
    EXPECT_EQ(session.saveOnExit(), !bothPresent) << what;
    EXPECT_EQ(session.defaultSetting().screenMode, c.settingFile ? kScreen8 : kScreen5) << what;
    EXPECT_EQ(session.pluginFolder(), c.configFile ? "/stored/plugins/" : work.Path() + "/plugin/")
        << what;

    // Only viewing pictures changes nothing that is kept.
    fs::remove(work.File("QUORLIN.QLS"));
    fs::remove(work.File("QUORLIN.CFG"));
    session.defaultSetting().outputTarget = kPreviewOnly;
    EXPECT_FALSE(session.OpenPicture(work.File("cat.bmp")).Failed());
    EXPECT_FALSE(session.OpenPicture(work.File("cat.bmp")).Failed());
    session.Next();
    session.ToggleOriginal();
    session.ToggleSetting();
    session.ZoomUp();
    ASSERT_EQ(session.slots().CountPreviews(), 2) << what;

    // Shut-down frees every preview and source. It writes QUORLIN.CFG and QUORLIN.QLS back only
    // when start-up set saveOnExit, because the viewing above changed nothing that is kept.
    session.Shutdown();
    EXPECT_EQ(session.slots().CountPreviews(), 0) << what;
    EXPECT_EQ(SourcesInUse(session), 0) << what;
    const std::vector<std::string> expected =
        bothPresent ? std::vector<std::string>{"cat.bmp"}
                    : std::vector<std::string>{"QUORLIN.CFG", "QUORLIN.QLS", "cat.bmp"};
    EXPECT_EQ(work.FileNames(), expected) << what;
  }
}

TEST_F(SessionTest, CommandLinePictureIsConvertedWithTheDefaultSetting) {
  // Shown before start-up: a preview in SCREEN7 that settingToUse 2 would pick.
  EXPECT_FALSE(session.OpenPicture(Picture("cat.bmp")).Failed());
  ReconvertTo(kScreen7);
  ConvertSetting stored = DefaultSetting();
  stored.settingToUse = 2;
  stored.outputTarget = kPreviewOnly;
  ASSERT_TRUE(SaveSettingFile(stored, dir.File("QUORLIN.QLS")));
  fs::create_directory(dir.File("my pictures"));
  const std::string path = dir.File("my pictures/dog.bmp");
  WriteWholeFile(path, TwoColourBmp());
  ui.progressTexts.clear();

  // The path has a space, so it comes quoted as on a command line. Startup converts it with the
  // stored default, SCREEN5, not the shown SCREEN7 that settingToUse 2 would pick.
  EXPECT_TRUE(session.Startup("\"" + path + "\"").KeptPreview());  // what it did, for the window
  EXPECT_TRUE(ui.messages.empty()) << ui.OnlyMessage();
  EXPECT_EQ(ui.progressTexts.front(), "dog.bmp");
  // 3/3 because the cat preview and its reconversion came first.
  EXPECT_EQ(session.SummaryTitle(), "dog.bmp(3/3) [Result]");
  EXPECT_EQ(session.sources().Entry(Shown().source).path, path);
  EXPECT_EQ(Shown().setting.screenMode, kScreen5);
  EXPECT_EQ(session.defaultSetting().settingToUse, 2);

  // A file that is not there gives two errors, the first naming the file and the second Read
  // error; the previews stay as they were.
  EXPECT_TRUE(session.Startup("\"" + dir.File("my pictures/none.bmp") + "\"").Failed());
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].caption, "Error");
  EXPECT_NE(ui.messages[0].text.find("none.bmp"), std::string::npos) << ui.messages[0].text;
  EXPECT_EQ(ui.messages[1].caption, "Error");
  EXPECT_EQ(ui.messages[1].text, "Read error");
  EXPECT_EQ(session.slots().CountPreviews(), 3);
  EXPECT_EQ(ui.windowsOpened, ui.windowsClosed);
}

TEST_F(SessionTest, AnOpenedScreenFileIsShownAndNeverWrittenOver) {
  // A picture under the name its own screen file gets, with the palette file that belongs to
  // it beside it; a palette file of another mode is not the picture's.
  session.defaultSetting().outputTarget = kFileAndPreview;
  const std::string path = Picture("holiday.SC5");
  const Bytes before = ReadWholeFile(path);
  const CommandResult opened = session.OpenPicture(path);
  EXPECT_TRUE(opened.KeptPreview());
  EXPECT_TRUE(opened.written.empty());
  ASSERT_TRUE(opened.keptInput);
  EXPECT_EQ(*opened.keptInput, (KeptInput{path, path}));
  EXPECT_TRUE(ui.messages.empty()) << ui.OnlyMessage();
  EXPECT_EQ(ReadWholeFile(path), before);
  EXPECT_EQ(WrittenFilesText(opened, path),
            "Nothing written: holiday.SC5 would replace the picture itself");

  // Save writes the shown picture's files by their automatic names: not over the picture.
  const CommandResult saved = session.Save();
  EXPECT_TRUE(saved.Failed());
  EXPECT_EQ(ui.OnlyMessage(), "Error: Write error");
  ASSERT_EQ(ui.details.size(), 1u);
  // The detail names the picture the save would have replaced, which keeps its old bytes.
  EXPECT_NE(ui.details[0].find("it would replace " + path), std::string::npos) << ui.details[0];
  EXPECT_EQ(ReadWholeFile(path), before);
}

TEST(SessionOpenFile, BeginsInThePicturesFolderThenTheLastOneThenTheGivenOne) {
  ScratchFolder dir;
  testing::RecordingUserInterface ui;
  Session::Options options = SessionOptions(dir.Path());
  options.openFolder = dir.File("Pictures");
  // The first Open dialog begins in the configured openFolder.
  Session session(ui, options);
  session.defaultSetting().outputTarget = kPreviewOnly;
  fs::create_directory(dir.File("trip"));
  WriteWholeFile(dir.File("trip/sea.bmp"), TwoColourBmp());

  (void)session.OpenFile();  // cancelled
  ASSERT_EQ(ui.prompts.size(), 1u);
  EXPECT_EQ(ui.prompts[0].initialFolder, dir.File("Pictures"));
  ui.fileAnswers.push_back(dir.File("trip/sea.bmp"));
  EXPECT_TRUE(session.OpenFile().KeptPreview());
  (void)session.OpenFile();
  EXPECT_EQ(ui.prompts.back().initialFolder, dir.File("trip"));  // the shown picture's
  session.ClearAllPreviews();
  (void)session.OpenFile();
  EXPECT_EQ(ui.prompts.back().initialFolder, dir.File("trip"));  // the last one opened
}

// --- Scripts ------------------------------------------------------------------------------

TEST_F(SessionTest, ScriptConversionIsKeptAmongThePreviews) {
  // A script's own file names hold 31 bytes at most, so the picture comes in as the
  // initial file name, as it does for a picture dropped together with a script.
  const std::string script = "SCREEN 8\nCONVERT\n";
  // RunScript returns how much of the script it consumed, all of it here. The conversion is kept
  // as a preview, and the default setting stays SCREEN5.
  EXPECT_EQ(session.RunScript(script, Picture("cat.bmp")), script.size());
  EXPECT_TRUE(ui.messages.empty()) << ui.OnlyMessage();
  ASSERT_EQ(session.slots().CountPreviews(), 1);
  EXPECT_EQ(session.SummaryTitle(), "cat.bmp(1/1) [Result]");
  EXPECT_EQ(Shown().setting.screenMode, kScreen8);
  EXPECT_EQ(SourcesInUse(session), 1);
  EXPECT_EQ(session.defaultSetting().screenMode, kScreen5);
}

TEST(LazyPluginsTest, APictureNoPlugInReadsSaysWhyOrWhereThePlugInsWereLookedFor) {
  // LazyPlugins explains why no plug-in read a file: the folder is absent, the folder is empty, no
  // plug-in reads the file, the file is empty, or no folder is set. A name without any '/' leaves
  // no folder, as the "plugin" case shows.
  ScratchFolder dir;
  WriteWholeFile(dir.File("note.txt"), Bytes(kNotAPicture.begin(), kNotAPicture.end()));
  WriteWholeFile(dir.File("empty.png"), Bytes());
  fs::create_directory(dir.File("empty"));
  const std::string builtPlugins = std::string(QUORLIN_BINARY_DIR) + "/plugin/";
  const struct {
    std::string folder;
    std::string picture;
    std::vector<std::string> details;
  } cases[] = {
      {dir.File("none/"),
       "note.txt",
       {"no plug-in could read " + dir.File("note.txt") + "; plug-in folder " + dir.File("none/") +
        " does not exist"}},
      {dir.File("empty/"),
       "note.txt",
       {"no plug-in could read " + dir.File("note.txt") + "; plug-in folder " + dir.File("empty/") +
        " holds 0 plug-ins"}},
      // The folder is the configured path up to its last '/'.
      {dir.File("empty/x"),
       "note.txt",
       {"no plug-in could read " + dir.File("note.txt") + "; plug-in folder " + dir.File("empty/") +
        " holds 0 plug-ins"}},
      // With plug-ins at hand, a file none of them reads is the picture's fault.
      {builtPlugins,
       "note.txt",
       {dir.File("note.txt") + " is damaged or is not a picture the plug-ins know"}},
      {builtPlugins, "empty.png", {dir.File("empty.png") + " is empty"}},
      {"plugin",
       "note.txt",
       {"no plug-in could read " + dir.File("note.txt") + "; no plug-in folder is set"}},
      // A file that is not there has been reported by the BMP reader already.
      {dir.File("empty/"), "gone.png", {}},
  };
  for (const auto& c : cases) {
    LazyPlugins plugins(c.folder);
    testing::RecordingUserInterface ui;
    // LoadViaPlugins returns false in every case; only the detail differs, and no message box is
    // shown.
    EXPECT_FALSE(plugins.LoadViaPlugins(dir.File(c.picture), ui)) << c.folder;
    EXPECT_EQ(ui.details, c.details) << c.folder;
    EXPECT_TRUE(ui.messages.empty());
  }
}

}  // namespace
}  // namespace quorlin

namespace quorlin {
namespace {

// Each command says what it did: the files written, the preview that keeps the result, the
// messages by kind, and why it failed.
TEST_F(SessionTest, CommandsReturnWhatTheyDid) {
  session.defaultSetting().outputTarget = kOutputFileAndPreview;
  const std::string cat = Picture("cat.bmp");
  // With file and preview output, the open writes cat.SC5 and keeps a preview, and its result
  // reports both.
  const CommandResult opened = session.OpenPicture(cat);
  EXPECT_EQ(opened.status(), CommandStatus::kConverted);
  EXPECT_EQ(opened.written, std::vector<std::string>{dir.File("cat.SC5")});
  EXPECT_EQ(opened.previewSlot, session.currentSlot());
  EXPECT_TRUE(opened.messages.empty());

  const CommandResult cancelled = session.SaveAs();  // the dialog is cancelled
  // A cancelled dialog gives kCancelled, not a failure.
  EXPECT_EQ(cancelled.status(), CommandStatus::kCancelled);
  EXPECT_TRUE(cancelled.written.empty());

  ui.fileAnswers.push_back(dir.File("copy.BMP"));
  const CommandResult bmp = session.SaveBmp();
  EXPECT_EQ(bmp.status(), CommandStatus::kConverted);
  EXPECT_EQ(bmp.written, std::vector<std::string>{dir.File("copy.BMP")});

  // A file that is not there fails as a read error, and its last message is the error box.
  const CommandResult missing = session.OpenPicture(dir.File("gone.bmp"));
  EXPECT_EQ(missing.status(), CommandStatus::kFailed);
  EXPECT_EQ(missing.failure(), FailureKind::kRead);
  ASSERT_FALSE(missing.messages.empty());
  EXPECT_EQ(missing.messages.back(), (ShownMessage{MessageKind::kError, "Read error", ""}));

  // A text file under a .bmp name also fails as a read error.
  const CommandResult text = session.DropFiles({TextFile("notes.bmp")});
  EXPECT_EQ(text.failure(), FailureKind::kRead);
}

// The warning about a setting file of the wrong length is given where the session is asked
// for it (quorlin-cli), and not where the design shows none (the desktop program).
TEST_F(SessionTest, ShortSettingFileWarnsOnlyWhereAsked) {
  // 100 bytes is not the 316 of a full setting file. LoadSetting still reads the file and
  // succeeds, and warns only when the options ask for it.
  WriteWholeFile(dir.File("short.QLS"), Bytes(100, 0));
  for (const bool warn : {false, true}) {
    FakeUi quiet;
    Session::Options options = SessionOptions(dir.Path());
    options.warnShortSettingFile = warn;
    Session s(quiet, options);
    ConvertSetting setting = DefaultSetting();
    ASSERT_TRUE(s.LoadSetting(dir.File("short.QLS"), setting));
    if (warn)
      EXPECT_EQ(quiet.OnlyMessage(), "Warning: setting file " + dir.File("short.QLS") +
                                         " is 100 bytes long, not 316; read anyway");
    else
      EXPECT_TRUE(quiet.messages.empty());
  }
}

}  // namespace
}  // namespace quorlin
