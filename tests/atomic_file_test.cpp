#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::WriteWholeFile;
using Bytes = std::vector<std::uint8_t>;

const Bytes kOld(300, 0x11);
const Bytes kNew(5000, 0x22);

mode_t PermissionsOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Each case runs with the file held without a name and with a hidden temporary name.
class AtomicFileTest : public ::testing::TestWithParam<TemporaryFileKind> {
 protected:
  void SetUp() override { SetTemporaryFileKind(GetParam()); }
  void TearDown() override { SetTemporaryFileKind(TemporaryFileKind::kUnnamedWhereSupported); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, AtomicFileTest,
                         ::testing::Values(TemporaryFileKind::kUnnamedWhereSupported,
                                           TemporaryFileKind::kNamed),
                         [](const auto& info) {
                           return info.param == TemporaryFileKind::kNamed ? "Named" : "Unnamed";
                         });

TEST_P(AtomicFileTest, NewAndReplacedFilesAppearOnlyWhenCommitted) {
  for (const bool replacing : {false, true}) {
    ScratchFolder folder;
    const std::string path = folder.File("x.SC5");
    if (replacing) {
      WriteWholeFile(path, kOld);
      ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    }
    AtomicFile file;
    ASSERT_TRUE(file.Create(path)) << file.failure();
    ASSERT_TRUE(file.Write(kNew.data(), 1000));
    ASSERT_TRUE(file.Write(kNew.data() + 1000, kNew.size() - 1000));
    // Until the commit the target is what it was.
    EXPECT_EQ(ReadWholeFile(path), replacing ? kOld : Bytes{});
    ASSERT_TRUE(file.Commit()) << file.failure();
    EXPECT_EQ(ReadWholeFile(path), kNew);
    EXPECT_EQ(folder.FileNames(), std::vector<std::string>{"x.SC5"});
    // A replaced file keeps the permissions the user gave it; a new one gets the usual ones.
    EXPECT_EQ(PermissionsOf(path), replacing ? 0640u : (0666u & ~CurrentUmask())) << replacing;
    EXPECT_TRUE(file.failure().empty());
  }
}

TEST_P(AtomicFileTest, AFileNotCommittedLeavesTheEarlierOneAndNothingElse) {
  ScratchFolder folder;
  const std::string path = folder.File("x.PL5");
  WriteWholeFile(path, kOld);
  {
    AtomicFile file;
    ASSERT_TRUE(file.Create(path));
    ASSERT_TRUE(file.Write(kNew.data(), kNew.size()));
  }  // dropped without a commit, as after a failure further on
  AtomicFile discarded;
  ASSERT_TRUE(discarded.Create(path));
  discarded.Discard();
  EXPECT_FALSE(discarded.Commit());
  EXPECT_EQ(ReadWholeFile(path), kOld);
  EXPECT_EQ(folder.FileNames(), std::vector<std::string>{"x.PL5"});
}

TEST_P(AtomicFileTest, AWriteThatFailsKeepsTheEarlierFileByteForByte) {
  // The process may write files of 4 KB at most: the system refuses the rest of the write
  // as it would on a full disk.
  ScratchFolder folder;
  const std::string path = folder.File("chelsea.SR8");
  WriteWholeFile(path, kOld);
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  AtomicFile file;
  const bool created = file.Create(path);
  const bool written = created && file.Write(kNew.data(), kNew.size());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(created) << file.failure();
  EXPECT_FALSE(written);
  EXPECT_EQ(file.failure(), path + ": File too large");
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(ReadWholeFile(path), kOld);
  EXPECT_EQ(folder.FileNames(), std::vector<std::string>{"chelsea.SR8"});
}

TEST_P(AtomicFileTest, ALinkIsFollowedAndStays) {
  ScratchFolder folder;
  fs::create_directory(folder.File("real"));
  WriteWholeFile(folder.File("real/x.QLS"), kOld);
  fs::create_symlink("real/x.QLS", folder.File("link.QLS"));
  ASSERT_TRUE(WriteFileAtomically(folder.File("link.QLS"), kNew));
  EXPECT_TRUE(fs::is_symlink(folder.File("link.QLS")));
  EXPECT_EQ(ReadWholeFile(folder.File("real/x.QLS")), kNew);
  EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{"link.QLS", "real"}));
  EXPECT_EQ(fs::directory_iterator(folder.File("real"))->path().filename(), "x.QLS");
}

TEST(AtomicFile, FailuresNameTheFileAndTheReason) {
  ScratchFolder folder;
  WriteWholeFile(folder.File("plain"), kOld);
  fs::create_directory(folder.File("dir"));
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {folder.File("missing/x.SC5"), "No such file or directory"},
      {folder.File("dir"), "Is a directory"},
      {folder.File("plain/x.SC5"), "Not a directory"},
      {"", "No such file or directory"},
  };
  for (const auto& c : cases) {
    std::string failure;
    EXPECT_FALSE(WriteFileAtomically(c.path, kNew, &failure));
    EXPECT_EQ(failure, c.path + ": " + c.reason);
  }
  EXPECT_EQ(ReadWholeFile(folder.File("plain")), kOld);
  EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{"dir", "plain"}));
}

TEST(AtomicFile, DevicesAreWrittenInPlace) {
  // A device holds no earlier file to keep, and a file must never take its place.
  if (!fs::exists("/dev/full") || !fs::exists("/dev/null")) GTEST_SKIP() << "no /dev/full";
  std::string failure;
  EXPECT_FALSE(WriteFileAtomically("/dev/full", kNew, &failure));
  EXPECT_EQ(failure, "/dev/full: No space left on device");
  EXPECT_TRUE(WriteFileAtomically("/dev/null", kNew, &failure));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// ---- leftovers and sets of files ----

// The id of a process that has ended and was waited for.
pid_t GonePid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// The hidden names in a folder (those of files that are not yet, or no longer, anything).
std::vector<std::string> HiddenNames(const ScratchFolder& folder) {
  std::vector<std::string> hidden;
  for (const std::string& name : folder.FileNames())
    if (name[0] == '.') hidden.push_back(name);
  return hidden;
}

TEST(AtomicFile, TemporaryNamesCarryTheWritersProcessId) {
  ScratchFolder folder;
  SetTemporaryFileKind(TemporaryFileKind::kNamed);
  AtomicFile file;
  const bool created = file.Create(folder.File("x.SC5"));
  SetTemporaryFileKind(TemporaryFileKind::kUnnamedWhereSupported);
  ASSERT_TRUE(created) << file.failure();
  const std::vector<std::string> hidden = HiddenNames(folder);
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_TRUE(std::regex_match(hidden[0], std::regex("\\.x\\.SC5\\.quorlin-" + std::to_string(::getpid()) +
                                                     "-[0-9A-Za-z]{6}")))
      << hidden[0];
}

TEST(AtomicFile, WhatGoneWritersLeftForANameGoesWhenItIsWrittenNext) {
  ScratchFolder folder;
  const std::string gone = std::to_string(GonePid());
  const std::string running = std::to_string(::getppid());
  WriteWholeFile(folder.File("keep.txt"), kOld);
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {".x.SC5.quorlin-" + gone + "-AbC123", true},
      {".x.SC5.quorlin-" + running + "-AbC123", false},                 // its writer still runs
      {".x.SC5.quorlin-" + std::to_string(::getpid()) + "-AbC123", false},  // this process's own
      {".y.SC5.quorlin-" + gone + "-AbC123", false},                     // for another name
      {".x.SC5.quorlin-" + gone + "-AbC12", false},                      // not the exact form
      {".x.SC5.quorlin-0" + gone + "-AbC123", false},
      {".x.SC5.quorlin-" + gone + "-AbC123.bak", false},
      {"x.SC5.quorlin-" + gone + "-AbC123", false},
      {".x.SC5.quorlin-1a2b-0-5f3a2c", false},  // the older form, written a moment ago
      {".x.SC5.quorlin-1a2b-1-5f3a2d", true},   // ... and two days ago
  };
  for (const auto& c : cases) WriteWholeFile(folder.File(c.name), kNew);
  const auto twoDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(folder.File(".x.SC5.quorlin-1a2b-1-5f3a2d"), twoDaysAgo);
  // What a link names and a folder are never removed, whatever their names say.
  fs::create_symlink("keep.txt", folder.File(".x.SC5.quorlin-" + gone + "-Link01"));
  fs::create_directory(folder.File(".x.SC5.quorlin-" + gone + "-Fold01"));

  ASSERT_TRUE(WriteFileAtomically(folder.File("x.SC5"), kNew));
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder.File(c.name)), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_symlink(folder.File(".x.SC5.quorlin-" + gone + "-Link01")));
  EXPECT_TRUE(fs::is_directory(folder.File(".x.SC5.quorlin-" + gone + "-Fold01")));
  EXPECT_EQ(ReadWholeFile(folder.File("keep.txt")), kOld);
  EXPECT_EQ(ReadWholeFile(folder.File("x.SC5")), kNew);
}

const Bytes kNewEven(700, 0x31), kNewOdd(800, 0x32), kNewPreview(900, 0x33);
const Bytes kOldEven(70, 0x41), kOldOdd(80, 0x42);

// The files of one picture: an interlaced pair over earlier files and a preview that is new.
struct PictureFiles {
  std::optional<Bytes> even, odd, preview;
  bool operator==(const PictureFiles&) const = default;
};
const PictureFiles kOldFiles{kOldEven, kOldOdd, std::nullopt};
const PictureFiles kNewFiles{kNewEven, kNewOdd, kNewPreview};

std::optional<Bytes> Content(const std::string& path) {
  if (!fs::exists(path)) return std::nullopt;
  return ReadWholeFile(path);
}
PictureFiles FilesOf(const ScratchFolder& folder) {
  return {Content(folder.File("a.S51")), Content(folder.File("a.S50")), Content(folder.File("a.preview.bmp"))};
}

// Writes the picture's files as one set; with a step, the process stops there as if killed
// (in a child process, which ends without cleaning up).
void WritePictureFiles(const ScratchFolder& folder, std::optional<FileSet::Step> stopAt = std::nullopt) {
  FileSet set;
  if (stopAt) set.SetStepHook([&](FileSet::Step step) {
    if (step == *stopAt) ::_exit(0);
  });
  if (!WriteFileAtomically(folder.File("a.S51"), kNewEven, nullptr, &set) ||
      !WriteFileAtomically(folder.File("a.S50"), kNewOdd, nullptr, &set) ||
      !WriteFileAtomically(folder.File("a.preview.bmp"), kNewPreview, nullptr, &set) || !set.Publish().empty())
    ::_exit(1);
}

void KillWhileWritingPictureFiles(const ScratchFolder& folder, FileSet::Step step) {
  const pid_t child = ::fork();
  if (child == 0) {
    WritePictureFiles(folder, step);
    ::_exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

std::size_t CountEnding(const std::vector<std::string>& names, const std::string& end) {
  return static_cast<std::size_t>(
      std::count_if(names.begin(), names.end(), [&](const std::string& n) { return n.ends_with(end); }));
}

TEST_P(AtomicFileTest, ASetTakesItsNamesTogether) {
  ScratchFolder folder;
  WriteWholeFile(folder.File("a.S51"), kOldEven);
  WriteWholeFile(folder.File("a.S50"), kOldOdd);
  FileSet set;
  std::vector<FileSet::Step> steps;
  set.SetStepHook([&](FileSet::Step step) { steps.push_back(step); });
  ASSERT_TRUE(WriteFileAtomically(folder.File("a.S51"), kOld, nullptr, &set));
  ASSERT_TRUE(WriteFileAtomically(folder.File("a.S51"), kNewEven, nullptr, &set));  // the later one wins
  ASSERT_TRUE(WriteFileAtomically(folder.File("a.S50"), kNewOdd, nullptr, &set));
  ASSERT_TRUE(WriteFileAtomically(folder.File("a.preview.bmp"), kNewPreview, nullptr, &set));
  EXPECT_EQ(FilesOf(folder), kOldFiles);
  EXPECT_TRUE(set.Publish().empty());
  EXPECT_EQ(FilesOf(folder), kNewFiles);
  EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{"a.S50", "a.S51", "a.preview.bmp"}));
  EXPECT_EQ(steps, (std::vector<FileSet::Step>{FileSet::Step::kLeftoversRemoved, FileSet::Step::kRecorded,
                                               FileSet::Step::kFirstRenamed, FileSet::Step::kAllRenamed}));
  EXPECT_TRUE(set.empty());

  // A set dropped before it was published leaves every target as it was, and nothing else.
  {
    FileSet dropped;
    ASSERT_TRUE(WriteFileAtomically(folder.File("a.S51"), kOldEven, nullptr, &dropped));
  }
  EXPECT_EQ(FilesOf(folder), kNewFiles);
  EXPECT_EQ(HiddenNames(folder), std::vector<std::string>{});
}

TEST_P(AtomicFileTest, AKilledSetIsAllOldOrAllNewOnceTheNextWriteIntoItsFolderRan) {
  const struct {
    FileSet::Step step;
    PictureFiles left;      // right after the kill
    std::size_t hidden;     // temporary files left
    bool recorded;
    PictureFiles completed;  // after a write of another file into the folder
  } cases[] = {
      {FileSet::Step::kLeftoversRemoved, kOldFiles, 3, false, kOldFiles},
      {FileSet::Step::kRecorded, kOldFiles, 3, true, kNewFiles},
      {FileSet::Step::kFirstRenamed, {kNewEven, kOldOdd, std::nullopt}, 2, true, kNewFiles},
      {FileSet::Step::kAllRenamed, kNewFiles, 0, true, kNewFiles},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    ScratchFolder folder;
    WriteWholeFile(folder.File("a.S51"), kOldEven);
    WriteWholeFile(folder.File("a.S50"), kOldOdd);
    KillWhileWritingPictureFiles(folder, c.step);
    EXPECT_EQ(FilesOf(folder), c.left);
    const std::vector<std::string> hidden = HiddenNames(folder);
    EXPECT_EQ(CountEnding(hidden, kSetRecordSuffix), c.recorded ? 1u : 0u);
    EXPECT_EQ(hidden.size() - CountEnding(hidden, kSetRecordSuffix), c.hidden);

    ASSERT_TRUE(WriteFileAtomically(folder.File("b.SC5"), kNew));
    EXPECT_EQ(FilesOf(folder), c.completed);
    // Without a record nothing tells that the temporary files belong together: they stay
    // until their own names are written.
    EXPECT_EQ(HiddenNames(folder).size(), c.recorded ? 0u : c.hidden);
    WritePictureFiles(folder);
    EXPECT_EQ(FilesOf(folder), kNewFiles);
    EXPECT_EQ(HiddenNames(folder), std::vector<std::string>{});
  }
}

TEST_P(AtomicFileTest, ACompletedSetLeavesATargetChangedSinceAlone) {
  ScratchFolder folder;
  WriteWholeFile(folder.File("a.S51"), kOldEven);
  WriteWholeFile(folder.File("a.S50"), kOldOdd);
  KillWhileWritingPictureFiles(folder, FileSet::Step::kFirstRenamed);
  const Bytes mine(33, 0x77);
  WriteWholeFile(folder.File("a.S50"), mine);
  ASSERT_TRUE(WriteFileAtomically(folder.File("b.SC5"), kNew));
  EXPECT_EQ(FilesOf(folder), (PictureFiles{kNewEven, mine, kNewPreview}));
  EXPECT_EQ(HiddenNames(folder), std::vector<std::string>{});
}

TEST(AtomicFile, ARecordCutShortCompletesNothing) {
  ScratchFolder folder;
  const std::string gone = std::to_string(GonePid());
  const std::string temporary = ".a.S50.quorlin-" + gone + "-Tmp001";
  WriteWholeFile(folder.File(temporary), kNew);
  const std::string record = std::string("QUORLIN FILE SET 1") + '\0' + temporary + '\0' + "a.S50" + '\0' + "-" + '\0';
  WriteWholeFile(folder.File(".a.S50.quorlin-" + gone + "-Rec001.set"), Bytes(record.begin(), record.end()));
  ASSERT_TRUE(WriteFileAtomically(folder.File("b.SC5"), kNew));
  EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{temporary, "b.SC5"}));
  ASSERT_TRUE(WriteFileAtomically(folder.File("a.S50"), kOld));
  EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{"a.S50", "b.SC5"}));
  EXPECT_EQ(ReadWholeFile(folder.File("a.S50")), kOld);
}

TEST(AtomicFile, AnIndexSharedByABatchRemovesTheLeftoversOfEachNameItWrites) {
  ScratchFolder folder;
  const std::string gone = std::to_string(GonePid());
  for (const char* name : {"a.SC5", "b.SC5", "b.PL5"})
    WriteWholeFile(folder.File(std::string(".") + name + ".quorlin-" + gone + "-AbC123"), kNew);
  LeftoverIndex index;
  for (const char* name : {"a.SC5", "b.SC5"}) {
    FileSet set(&index);
    ASSERT_TRUE(WriteFileAtomically(folder.File(name), kNew, nullptr, &set));
    EXPECT_TRUE(set.Publish().empty());
  }
  EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{".b.PL5.quorlin-" + gone + "-AbC123", "a.SC5", "b.SC5"}));
}

}  // namespace
}  // namespace quorlin
