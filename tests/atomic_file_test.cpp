#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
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

}  // namespace
}  // namespace quorlin
