/*
 * Tests AtomicFile, WriteFileAtomically and FileSet against real folders. A file is written under
 * a temporary name, or with no name at all, and takes its target name only when committed; a
 * FileSet holds several such files and publishes them together. Each test builds files in a
 * ScratchFolder, drives the writer, and then checks the contents, permissions, failure texts and
 * the names left in the folder. Parameterised cases run once for each TemporaryFileKind, which
 * SetUp sets and TearDown restores. Crash cases fork a child that stops at a chosen FileSet step,
 * and the parent checks what a later write into the same folder completes or removes.
 */
#include "base/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

// Two fills that differ in both byte and length, so a check can tell old content from new and a
// partial write from a whole one. kNew is longer than 4096 bytes, which the write-limit test below
// depends on.
const Bytes kOld(300, 0x11);
const Bytes kNew(5000, 0x22);

// Masking with 07777 drops the file-type bits and keeps the permission and special bits. A failed
// stat gives 0, so a missing file never matches an expected mode.
mode_t PermissionsOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The mask can only be read by setting it, so the old value is put back at once. A new file is
// expected to get 0666 with these bits cleared; for example, umask 022 gives 0644.
mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Each case runs with the file held without a name and with a hidden temporary name.
class AtomicFileTest : public ::testing::TestWithParam<TemporaryFileKind> {
 protected:
  // The kind is set through a free function, so the setting outlives the fixture. TearDown puts
  // back kUnnamedWhereSupported so that the non-parameterised tests that follow run with it.
  void SetUp() override { SetTemporaryFileKind(GetParam()); }
  void TearDown() override { SetTemporaryFileKind(TemporaryFileKind::kUnnamedWhereSupported); }
};

// The name generator labels the two instances Named and Unnamed, so a failure shows which kind
// broke.
INSTANTIATE_TEST_SUITE_P(Kinds, AtomicFileTest,
                         ::testing::Values(TemporaryFileKind::kUnnamedWhereSupported,
                                           TemporaryFileKind::kNamed),
                         [](const auto& info) {
                           return info.param == TemporaryFileKind::kNamed ? "Named" : "Unnamed";
                         });

// The same steps run for a new target and for an existing one with mode 0640. A fresh
// ScratchFolder on each pass keeps the two runs from seeing each other's files.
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
    // Writing 1000 bytes and then the remaining 4000 checks that a second Write appends after the
    // first instead of overwriting it.
    ASSERT_TRUE(file.Write(kNew.data(), 1000));
    ASSERT_TRUE(file.Write(kNew.data() + 1000, kNew.size() - 1000));
    // Until the commit the target is what it was.
    EXPECT_EQ(ReadWholeFile(path), replacing ? kOld : Bytes{});
    ASSERT_TRUE(file.Commit()) << file.failure();
    EXPECT_EQ(ReadWholeFile(path), kNew);
    // Only the target name is left: a commit leaves no temporary name behind, whichever kind is in
    // use.
    EXPECT_EQ(folder.FileNames(), std::vector<std::string>{"x.SC5"});
    // A replaced file keeps the permissions the user gave it; a new one gets the usual ones.
    EXPECT_EQ(PermissionsOf(path), replacing ? 0640u : (0666u & ~CurrentUmask())) << replacing;
    // After Create, Write and Commit all succeed, the failure text is still empty.
    EXPECT_TRUE(file.failure().empty());
  }
}

// Two ways of giving up a write are covered: letting an AtomicFile go out of scope, and calling
// Discard. After Discard, Commit must return false instead of publishing.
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
  // Neither abandoned file touched the old content, and neither left a temporary name behind.
  EXPECT_EQ(ReadWholeFile(path), kOld);
  EXPECT_EQ(folder.FileNames(), std::vector<std::string>{"x.PL5"});
}

TEST_P(AtomicFileTest, AWriteThatFailsKeepsTheEarlierFileByteForByte) {
  // The process may write files of 4 KB at most: the system refuses the rest of the write
  // as it would on a full disk.
  ScratchFolder folder;
  const std::string path = folder.File("chelsea.SR8");
  WriteWholeFile(path, kOld);
  // The file-size limit and the SIGXFSZ disposition are changed for the whole process. Ignoring
  // SIGXFSZ makes the oversized write fail with an error instead of killing the test.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  AtomicFile file;
  const bool created = file.Create(path);
  // Write is tried only if Create succeeded. 5000 bytes pass the 4096-byte limit, so the write
  // stops part way.
  const bool written = created && file.Write(kNew.data(), kNew.size());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(created) << file.failure();
  EXPECT_FALSE(written);
  // The failure text is the path, a colon and the system's message for the error.
  EXPECT_EQ(file.failure(), path + ": File too large");
  // A file whose write failed can no longer be committed, so the target keeps its earlier bytes.
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(ReadWholeFile(path), kOld);
  EXPECT_EQ(folder.FileNames(), std::vector<std::string>{"chelsea.SR8"});
}

// A symlink at the target name is replaced by a regular file, whether it points to an existing
// file or to nothing. The file the link pointed to keeps its content, and nothing is created where
// the dangling link pointed.
TEST_P(AtomicFileTest, ALinkAtTheNameIsReplacedAndWhatItNamesStays) {
  ScratchFolder folder;
  fs::create_directory(folder.File("elsewhere"));
  WriteWholeFile(folder.File("elsewhere/profile"), kOld);
  fs::create_directory(folder.File("out"));
  fs::create_symlink("../elsewhere/profile", folder.File("out/x.SC5"));
  fs::create_symlink("../elsewhere/missing", folder.File("out/y.SC5"));  // a dangling one
  FileSet set;
  // A null failure pointer means no text is wanted. Both files wait in the set until Publish.
  ASSERT_TRUE(WriteFileAtomically(folder.File("out/x.SC5"), kNew, nullptr, &set));
  ASSERT_TRUE(WriteFileAtomically(folder.File("out/y.SC5"), kNew, nullptr, &set));
  // Publish returns an empty result on success.
  ASSERT_TRUE(set.Publish().empty());
  for (const char* name : {"out/x.SC5", "out/y.SC5"}) {
    EXPECT_FALSE(fs::is_symlink(folder.File(name))) << name;
    EXPECT_EQ(ReadWholeFile(folder.File(name)), kNew) << name;
  }
  EXPECT_EQ(ReadWholeFile(folder.File("elsewhere/profile")), kOld);
  EXPECT_FALSE(fs::exists(folder.File("elsewhere/missing")));
  EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{"elsewhere", "out"}));
  // elsewhere still holds only profile: nothing was written next to the link's destination.
  EXPECT_EQ(fs::directory_iterator(folder.File("elsewhere"))->path().filename(), "profile");
}

// Each path fails with the system's message for its error. An empty path gives the same "No such
// file or directory" as a missing parent folder.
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
  // None of the failures changed the existing file or added a name to the folder.
  EXPECT_EQ(ReadWholeFile(folder.File("plain")), kOld);
  EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{"dir", "plain"}));
}

// Targets that are not regular files are refused with a text naming their kind. A directory
// reached through a symlink fails with "Is a directory", whereas a symlink to a file is replaced,
// as the test above shows.
TEST(AtomicFile, DevicesPipesAndFoldersAtTheNameAreRefused) {
  ScratchFolder folder;
  ASSERT_EQ(::mkfifo(folder.File("pipe.SC5").c_str(), 0600), 0);
  fs::create_directory(folder.File("real"));
  fs::create_directory_symlink("real", folder.File("linked.SC5"));
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {"/dev/null", "not a regular file (a character device)"},
      {folder.File("pipe.SC5"), "not a regular file (a named pipe)"},
      {folder.File("linked.SC5"), "Is a directory"},
  };
  for (const auto& c : cases) {
    std::string failure;
    EXPECT_FALSE(WriteFileAtomically(c.path, kNew, &failure));
    EXPECT_EQ(failure, c.path + ": " + c.reason);
  }
  // Each refused object is still there and still of the same kind, and the linked directory is
  // still empty.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_fifo(folder.File("pipe.SC5")));
  EXPECT_TRUE(fs::is_empty(folder.File("real")));
}

// ---- leftovers and sets of files ----

// The hidden names in a folder (those of files that are not yet, or no longer, anything).
std::vector<std::string> HiddenNames(const ScratchFolder& folder) {
  std::vector<std::string> hidden;
  for (const std::string& name : folder.FileNames())
    if (name[0] == '.') hidden.push_back(name);
  return hidden;
}

// Holds the lock a living writer holds on a file it writes.
class HeldLock {
 public:
  // The lock is exclusive and non-blocking, so the expectation fails at once, instead of hanging,
  // if some other open file already holds it. The cleanup tests below expect a locked leftover to
  // be treated as a running writer's file and kept.
  explicit HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
  }
  // Closing the descriptor releases the flock.
  ~HeldLock() { ::close(fd_); }

 private:
  int fd_;
};

// The temporary name has the form .<target>.quorlin-<digits>. The second half uses names of 255 -
// 4 characters plus a 4-character extension. Adding a dot and .quorlin-N to such a name would pass
// 255 characters, so these targets need a temporary name of some other form.
TEST_P(AtomicFileTest, TemporaryNamesAreFewAndFitEveryLegalName) {
  ScratchFolder folder;
  AtomicFile file;
  ASSERT_TRUE(file.Create(folder.File("x.SC5"))) << file.failure();
  ASSERT_TRUE(file.Write(kNew.data(), kNew.size()));
  FileSet set;
  // A commit into a set does not rename anything yet. Exactly one hidden name exists, for the
  // unnamed kind too, since a file waiting in a set must have a name.
  ASSERT_TRUE(file.Commit(&set));
  const std::vector<std::string> hidden = HiddenNames(folder);
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_TRUE(std::regex_match(hidden[0], std::regex("\\.x\\.SC5\\.quorlin-[0-9]+"))) << hidden[0];
  // Abandon removes the set's temporary file. x.SC5 never existed, so the folder ends empty.
  set.Abandon();
  EXPECT_EQ(folder.FileNames(), std::vector<std::string>{});

  // The longest names a file system takes, in a set with its record.
  const std::string longest(255 - 4, 'n');
  FileSet pair;
  ASSERT_TRUE(WriteFileAtomically(folder.File(longest + ".S71"), kOld, nullptr, &pair));
  ASSERT_TRUE(WriteFileAtomically(folder.File(longest + ".S70"), kNew, nullptr, &pair));
  ASSERT_TRUE(pair.Publish().empty());
  // After Publish, neither the pair's temporaries nor their record are left in the folder.
  EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{longest + ".S70", longest + ".S71"}));
  EXPECT_EQ(ReadWholeFile(folder.File(longest + ".S70")), kNew);
}

// Slots 0 to 15 are all taken by leftovers that nobody locks. The write must still succeed and
// must clear every one of them.
TEST_P(AtomicFileTest, EverySlotTakenByGoneWritersStillLeavesRoomToWrite) {
  ScratchFolder folder;
  for (int slot = 0; slot < 16; ++slot)
    WriteWholeFile(folder.File(".x.SC5.quorlin-" + std::to_string(slot)), kOld);
  ASSERT_TRUE(WriteFileAtomically(folder.File("x.SC5"), kNew));
  EXPECT_EQ(ReadWholeFile(folder.File("x.SC5")), kNew);
  EXPECT_EQ(folder.FileNames(), std::vector<std::string>{"x.SC5"});
}

// Before a write, cleanup removes only stale temporaries of the same target. The name must be
// exactly .x.SC5.quorlin-N, with N from 0 to 15 and no leading zero, and the file must not be
// locked.
TEST(AtomicFile, WhatGoneWritersLeftForANameGoesWhenItIsWrittenNext) {
  ScratchFolder folder;
  WriteWholeFile(folder.File("keep.txt"), kOld);
  fs::create_directory(folder.File("elsewhere"));
  WriteWholeFile(folder.File("elsewhere/linked"), kOld);
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {".x.SC5.quorlin-0", true},  // nobody holds it: its writer is gone
      {".x.SC5.quorlin-15", true},
      {".x.SC5.quorlin-1", false},   // held: its writer still writes it
      {".y.SC5.quorlin-0", false},   // for another name
      {".x.SC5.quorlin-16", false},  // no slot of ours
      {".x.SC5.quorlin-01", false},
      {".x.SC5.quorlin-1234-AbC123", false},  // an older form
      {"x.SC5.quorlin-2", false},
  };
  // Every case starts with content, so whether the name exists is all that tells the outcome.
  for (const auto& c : cases) WriteWholeFile(folder.File(c.name), kNew);
  // The lock is held until the end of the test, so the write below finds slot 1 in use.
  const HeldLock living(folder.File(".x.SC5.quorlin-1"));
  // What a link names, a file with a second link elsewhere and a folder are never removed,
  // whatever their names say.
  fs::create_symlink("keep.txt", folder.File(".x.SC5.quorlin-3"));
  fs::create_hard_link(folder.File("elsewhere/linked"), folder.File(".x.SC5.quorlin-4"));
  fs::create_directory(folder.File(".x.SC5.quorlin-5"));

  // Writing x.SC5 is what runs the cleanup for its leftovers.
  ASSERT_TRUE(WriteFileAtomically(folder.File("x.SC5"), kNew));
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder.File(c.name)), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_symlink(folder.File(".x.SC5.quorlin-3")));
  EXPECT_TRUE(fs::exists(folder.File(".x.SC5.quorlin-4")));
  EXPECT_TRUE(fs::is_directory(folder.File(".x.SC5.quorlin-5")));
  EXPECT_EQ(ReadWholeFile(folder.File("keep.txt")), kOld);
  EXPECT_EQ(ReadWholeFile(folder.File("elsewhere/linked")), kOld);
  EXPECT_EQ(ReadWholeFile(folder.File("x.SC5")), kNew);
}

// Each file and each state gets its own fill and length, so a FilesOf comparison shows exactly
// which version each file holds.
const Bytes kNewEven(700, 0x31), kNewOdd(800, 0x32), kNewPreview(900, 0x33);
const Bytes kOldEven(70, 0x41), kOldOdd(80, 0x42);

// The files of one picture: an interlaced pair over earlier files and a preview that is new.
struct PictureFiles {
  // nullopt stands for a file that does not exist.
  std::optional<Bytes> even, odd, preview;
  bool operator==(const PictureFiles&) const = default;
};
const PictureFiles kOldFiles{kOldEven, kOldOdd, std::nullopt};
const PictureFiles kNewFiles{kNewEven, kNewOdd, kNewPreview};

// A missing file gives nullopt, so an absent preview is told apart from an empty one.
std::optional<Bytes> Content(const std::string& path) {
  if (!fs::exists(path)) return std::nullopt;
  return ReadWholeFile(path);
}
// The fields follow PictureFiles order: a.S51 is the even file and a.S50 the odd one.
PictureFiles FilesOf(const ScratchFolder& folder) {
  return {Content(folder.File("a.S51")), Content(folder.File("a.S50")),
          Content(folder.File("a.preview.bmp"))};
}

// Writes the picture's files as one set; with a step, the process stops there as if killed
// (in a child process, which ends without cleaning up).
void WritePictureFiles(const ScratchFolder& folder,
                       std::optional<FileSet::Step> stopAt = std::nullopt) {
  FileSet set;
  if (stopAt)
    set.SetStepHook([&](FileSet::Step step) {
      // _exit skips destructors and cleanup, so the FileSet cannot tidy up, just as if the process
      // were killed at that step. Exit status 0 tells the parent that the chosen step was reached.
      if (step == *stopAt) ::_exit(0);
    });
  // Any failure exits with status 1. In a child, running past the end without stopping returns to
  // the caller, which exits with 2.
  if (!WriteFileAtomically(folder.File("a.S51"), kNewEven, nullptr, &set) ||
      !WriteFileAtomically(folder.File("a.S50"), kNewOdd, nullptr, &set) ||
      !WriteFileAtomically(folder.File("a.preview.bmp"), kNewPreview, nullptr, &set) ||
      !set.Publish().empty())
    ::_exit(1);
}

void KillWhileWritingPictureFiles(const ScratchFolder& folder, FileSet::Step step) {
  // The child must leave only through _exit, so its copy of the test framework never reports
  // results or runs the rest of the test.
  const pid_t child = ::fork();
  if (child == 0) {
    WritePictureFiles(folder, step);
    ::_exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Status 0 comes only from the step hook, so this asserts that the child stopped at the chosen
  // step.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Counts the names ending in end. It is used to tell the set's record apart from its temporaries.
std::size_t CountEnding(const std::vector<std::string>& names, const std::string& end) {
  return static_cast<std::size_t>(std::count_if(
      names.begin(), names.end(), [&](const std::string& n) { return n.ends_with(end); }));
}

// A set renames nothing until Publish, and a second write to the same target replaces the first
// one within the set. The hook records the steps Publish reports, in order.
TEST_P(AtomicFileTest, ASetTakesItsNamesTogether) {
  ScratchFolder folder;
  WriteWholeFile(folder.File("a.S51"), kOldEven);
  WriteWholeFile(folder.File("a.S50"), kOldOdd);
  FileSet set;
  std::vector<FileSet::Step> steps;
  set.SetStepHook([&](FileSet::Step step) { steps.push_back(step); });
  ASSERT_TRUE(WriteFileAtomically(folder.File("a.S51"), kOld, nullptr, &set));
  ASSERT_TRUE(
      WriteFileAtomically(folder.File("a.S51"), kNewEven, nullptr, &set));  // the later one wins
  ASSERT_TRUE(WriteFileAtomically(folder.File("a.S50"), kNewOdd, nullptr, &set));
  ASSERT_TRUE(WriteFileAtomically(folder.File("a.preview.bmp"), kNewPreview, nullptr, &set));
  // Before Publish the targets are unchanged, and the preview does not exist yet.
  EXPECT_EQ(FilesOf(folder), kOldFiles);
  EXPECT_TRUE(set.Publish().empty());
  EXPECT_EQ(FilesOf(folder), kNewFiles);
  EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{"a.S50", "a.S51", "a.preview.bmp"}));
  // Publish first removes leftovers, then writes the record, then renames the first temporary,
  // then the rest.
  EXPECT_EQ(steps,
            (std::vector<FileSet::Step>{FileSet::Step::kLeftoversRemoved, FileSet::Step::kRecorded,
                                        FileSet::Step::kFirstRenamed, FileSet::Step::kAllRenamed}));
  EXPECT_TRUE(set.empty());

  // A set dropped before it was published leaves every target as it was, and nothing else.
  {
    FileSet dropped;
    // Dropping a set that still holds a pending file removes that file's temporary too.
    ASSERT_TRUE(WriteFileAtomically(folder.File("a.S51"), kOldEven, nullptr, &dropped));
  }
  EXPECT_EQ(FilesOf(folder), kNewFiles);
  EXPECT_EQ(HiddenNames(folder), std::vector<std::string>{});
}

// For each stop point, the child is killed there, and then a write of an unrelated file into the
// same folder runs recovery. With a record, the set is completed to all new files. Without one,
// nothing is renamed and the temporaries stay.
TEST_P(AtomicFileTest, AKilledSetIsAllOldOrAllNewOnceTheNextWriteIntoItsFolderRan) {
  const struct {
    FileSet::Step step;
    PictureFiles left;   // right after the kill
    std::size_t hidden;  // temporary files left
    bool recorded;
    PictureFiles completed;  // after a write of another file into the folder
  } cases[] = {
      {FileSet::Step::kLeftoversRemoved, kOldFiles, 3, false, kOldFiles},
      {FileSet::Step::kRecorded, kOldFiles, 3, true, kNewFiles},
      {FileSet::Step::kFirstRenamed, {kNewEven, kOldOdd, std::nullopt}, 2, true, kNewFiles},
      {FileSet::Step::kAllRenamed, kNewFiles, 0, true, kNewFiles},
  };
  for (const auto& c : cases) {
    // The cast lets the trace show which step failed.
    SCOPED_TRACE(static_cast<int>(c.step));
    ScratchFolder folder;
    WriteWholeFile(folder.File("a.S51"), kOldEven);
    WriteWholeFile(folder.File("a.S50"), kOldOdd);
    KillWhileWritingPictureFiles(folder, c.step);
    EXPECT_EQ(FilesOf(folder), c.left);
    const std::vector<std::string> hidden = HiddenNames(folder);
    // There is one record only if the child stopped at kRecorded or later. The other hidden names
    // are temporaries: three before any rename, two after the first, and none after all.
    EXPECT_EQ(CountEnding(hidden, kSetRecordSuffix), c.recorded ? 1u : 0u);
    EXPECT_EQ(hidden.size() - CountEnding(hidden, kSetRecordSuffix), c.hidden);

    // This write of b.SC5 is what runs recovery for the folder.
    ASSERT_TRUE(WriteFileAtomically(folder.File("b.SC5"), kNew));
    EXPECT_EQ(FilesOf(folder), c.completed);
    // Without a record nothing tells that the temporary files belong together: they stay
    // until their own names are written.
    EXPECT_EQ(HiddenNames(folder).size(), c.recorded ? 0u : c.hidden);
    // Writing the set again removes the unrecorded temporaries, because their own target names are
    // now being written.
    WritePictureFiles(folder);
    EXPECT_EQ(FilesOf(folder), kNewFiles);
    EXPECT_EQ(HiddenNames(folder), std::vector<std::string>{});
  }
}

// The child is killed after the first rename, and then a.S50 is overwritten by hand. The record
// keeps each target's state, and a.S50 no longer matches it, so recovery completes the other
// files, leaves a.S50 as written and removes its temporary.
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

// A record as a writer writes it: temporary name, target and the target's state per file.
Bytes Record(const std::vector<std::array<std::string, 3>>& files, bool whole = true) {
  std::string text = std::string("QUORLIN FILE SET 2") + '\0';
  for (const auto& [temporary, target, state] : files)
    text += temporary + '\0' + target + '\0' + state + '\0';
  if (whole) text += std::string("END") + '\0';
  return Bytes(text.begin(), text.end());
}

// A record without END is taken as incomplete. Recovery renames nothing, but the record itself
// goes, and its temporary stays until a.S50 is written.
TEST(AtomicFile, ARecordCutShortCompletesNothing) {
  ScratchFolder folder;
  const std::string temporary = ".a.S50.quorlin-0";
  WriteWholeFile(folder.File(temporary), kNew);
  WriteWholeFile(folder.File(".quorlin-0.set"), Record({{temporary, "a.S50", "-"}}, false));
  ASSERT_TRUE(WriteFileAtomically(folder.File("b.SC5"), kNew));
  EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{temporary, "b.SC5"}));
  ASSERT_TRUE(WriteFileAtomically(folder.File("a.S50"), kOld));
  EXPECT_EQ(folder.FileNames(), (std::vector<std::string>{"a.S50", "b.SC5"}));
  EXPECT_EQ(ReadWholeFile(folder.File("a.S50")), kOld);
}

// The state a record keeps of an existing file (device, inode, size, time).
std::string StateOf(const std::string& path) {
  struct stat st;
  // lstat takes a link's own state, not that of the file it names.
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  // Nanoseconds are included, so a rewrite within the same second still changes the state.
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + ":" +
         std::to_string(st.st_mtim.tv_nsec);
}

// Each case plants a record that a writer of this library could not have written: targets of other
// kinds, a record's own name, a temporary named for another target, a path, a temporary that is a
// hard link to a file elsewhere, and a record a running writer holds. Recovery must not act on any
// of them.
TEST(AtomicFile, APlantedRecordTouchesNothingItsWriterCouldNotHaveWritten) {
  const Bytes planted(40, 0x66);
  const struct {
    const char* what;
    std::vector<std::string> temporaries;           // planted with `planted` bytes
    std::vector<std::array<std::string, 3>> files;  // "STATE" stands for the target's state now
    bool heldRecord = false;
  } cases[] = {
      {"a file of another kind",
       {".notes.txt.quorlin-0"},
       {{".notes.txt.quorlin-0", "notes.txt", "STATE"}}},
      {"a new file of another kind",
       {".thesis.tex.quorlin-0"},
       {{".thesis.tex.quorlin-0", "thesis.tex", "-"}}},
      {"a record's name", {".x.SC5.quorlin-0"}, {{".x.SC5.quorlin-0", ".quorlin-1.set", "-"}}},
      {"another name's temporary", {".y.SC5.quorlin-0"}, {{".y.SC5.quorlin-0", "x.SC5", "-"}}},
      {"a path", {".x.SC5.quorlin-0"}, {{".x.SC5.quorlin-0", "../x.SC5", "-"}}},
      {"a hard link to a file elsewhere", {}, {{".x.SC5.quorlin-0", "x.SC5", "-"}}},
      {"a living writer's record",
       {".x.SC5.quorlin-0"},
       {{".x.SC5.quorlin-0", "x.SC5", "-"}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    fs::create_directory(folder.File("sub"));
    WriteWholeFile(folder.File("notes.txt"), kOld);
    WriteWholeFile(folder.File("elsewhere"), kOld);
    for (const std::string& name : c.temporaries) WriteWholeFile(folder.File(name), planted);
    if (c.temporaries.empty())
      fs::create_hard_link(folder.File("elsewhere"), folder.File(".x.SC5.quorlin-0"));
    std::vector<std::array<std::string, 3>> files = c.files;
    for (auto& file : files)
      if (file[2] == "STATE") file[2] = StateOf(folder.File(file[1]));
    WriteWholeFile(folder.File(".quorlin-0.set"), Record(files));
    std::optional<HeldLock> held;
    // The lock is taken only for the case that needs it, and it lasts until the end of that pass.
    if (c.heldRecord) held.emplace(folder.File(".quorlin-0.set"));

    ASSERT_TRUE(WriteFileAtomically(folder.File("b.SC5"), kNew));
    EXPECT_EQ(ReadWholeFile(folder.File("notes.txt")), kOld);
    EXPECT_EQ(ReadWholeFile(folder.File("elsewhere")), kOld);
    for (const char* name : {"thesis.tex", "x.SC5", ".quorlin-1.set", "sub/x.SC5"})
      EXPECT_FALSE(fs::exists(folder.File(name))) << name;
    // A record nobody holds goes; one a living writer holds stays with its files.
    EXPECT_EQ(fs::exists(folder.File(".quorlin-0.set")), c.heldRecord);
  }
}

// A 2 MiB record (2 << 20 bytes) is removed by the next write into the folder, leaving only the
// new file.
TEST(AtomicFile, AnOversizedRecordIsRemoved) {
  ScratchFolder folder;
  WriteWholeFile(folder.File(".quorlin-3.set"), Bytes(2 << 20, 0x41));
  ASSERT_TRUE(WriteFileAtomically(folder.File("b.SC5"), kNew));
  EXPECT_EQ(folder.FileNames(), std::vector<std::string>{"b.SC5"});
}

// Two children write the same four targets at the same time, each with its own fill byte, for
// forty rounds. Afterwards, all four files must carry one writer's byte and no hidden names may
// remain, so the two sets never mix.
TEST(AtomicFile, TwoWritersIntoOneFolderEachLeaveTheirWholeSet) {
  ScratchFolder folder;
  const std::vector<std::string> names = {"a.S70", "a.S71", "a.PL7", "a.preview.bmp"};
  for (int round = 0; round < 40; ++round) {
    std::vector<pid_t> writers;
    for (const std::uint8_t byte : {std::uint8_t{0xA0}, std::uint8_t{0xB0}}) {
      const pid_t child = ::fork();
      if (child == 0) {
        FileSet set;
        for (std::size_t i = 0; i < names.size(); ++i)
          if (!WriteFileAtomically(folder.File(names[i]), Bytes(3000 + i, byte), nullptr, &set))
            ::_exit(1);
        ::_exit(set.Publish().empty() ? 0 : 1);
      }
      writers.push_back(child);
    }
    for (const pid_t writer : writers) {
      int status = 0;
      ASSERT_EQ(::waitpid(writer, &status, 0), writer);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The first file's byte shows which writer published last. The lengths 3000 + i keep every
    // target's size fixed, so only the fill byte can differ.
    const std::uint8_t first = ReadWholeFile(folder.File(names[0]))[0];
    for (std::size_t i = 0; i < names.size(); ++i)
      ASSERT_EQ(ReadWholeFile(folder.File(names[i])), Bytes(3000 + i, first))
          << "round " << round << " " << names[i];
    ASSERT_EQ(HiddenNames(folder), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace quorlin
