// Golden conversions: every folder under tests/golden is one case, a picture (picture.bmp),
// a setting file (setting.QLS) and the files quorlin-cli wrote from them when the case was
// recorded. The test converts the picture again with
//     quorlin-cli convert -q --setting <case>/setting.QLS --preview -o <scratch>/out picture.bmp
// and wants exactly the recorded files back, byte for byte, and no other file.
//
// Update mode: with QUORLIN_GOLDEN_UPDATE=1 in the environment the test does not compare; it
// writes the produced files over the recorded ones and deletes recorded files that are no
// longer produced. It is meant only for a deliberate change of the output whose new bytes
// have been checked (screen files loaded, previews looked at), never for making a failing
// comparison pass. tests/golden/README.md says how to add and re-record a case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"
#include "tests/spawn_cli.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::SpawnCli;
using testing::WaitStatus;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kPicture = "picture.bmp";
constexpr const char* kSetting = "setting.QLS";
constexpr const char* kLog = "cli.log";
constexpr const char* kOut = "out";

fs::path GoldenFolder() { return fs::path(QUORLIN_TEST_DATA "/../golden").lexically_normal(); }

bool UpdateMode() {
  const char* v = std::getenv("QUORLIN_GOLDEN_UPDATE");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

// The case folders, sorted. Names starting with '.' or '_' (editor and Python leftovers)
// are not cases.
std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(GoldenFolder(), ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && name[0] != '.' && name[0] != '_') names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The names of what a folder holds, without the ones listed in `except`.
std::set<std::string> FilesIn(const fs::path& folder, const std::set<std::string>& except = {}) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!except.contains(name)) names.insert(name);
  }
  return names;
}

// Runs quorlin-cli without a shell, its output and errors into `log`. The exit status, or -1
// when it could not be started or did not exit normally.
int RunCli(std::vector<std::string> args, const std::string& log) {
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return -1;
  const pid_t pid = SpawnCli(std::move(args), out);
  ::close(out);
  if (pid < 0) return -1;
  const int status = WaitStatus(pid);
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Empty when the bytes are the same, else where and how they first differ.
std::string Difference(const Bytes& expected, const Bytes& produced) {
  if (expected == produced) return "";
  const std::size_t common = std::min(expected.size(), produced.size());
  std::size_t at = 0;
  while (at < common && expected[at] == produced[at]) ++at;
  char text[160];
  if (at < common)
    std::snprintf(text, sizeof text,
                  "first difference at offset %zu (0x%zX): expected 0x%02X, produced 0x%02X", at,
                  at, expected[at], produced[at]);
  else
    std::snprintf(text, sizeof text, "same bytes up to offset %zu, where the shorter file ends",
                  at);
  return std::string(text) + "; " + std::to_string(expected.size()) + " bytes expected, " +
         std::to_string(produced.size()) + " produced";
}

// Writes the produced files over the recorded ones and deletes the recorded files that were
// not produced again.
void Record(const fs::path& folder, const fs::path& out, const std::set<std::string>& expected,
            const std::set<std::string>& produced) {
  std::size_t removed = 0;
  for (const std::string& name : expected)
    if (!produced.contains(name)) removed += fs::remove(folder / name) ? 1 : 0;
  for (const std::string& name : produced)
    fs::copy_file(out / name, folder / name, fs::copy_options::overwrite_existing);
  std::printf("[ RECORDED ] %s: %zu file(s) written, %zu removed\n", folder.filename().c_str(),
              produced.size(), removed);
}

void CheckCase(const std::string& name, bool update) {
  const fs::path folder = GoldenFolder() / name;
  ASSERT_TRUE(fs::is_regular_file(folder / kPicture) && fs::is_regular_file(folder / kSetting))
      << folder << " needs " << kPicture << " and " << kSetting;

  // The picture is converted from a copy, so that a file written beside it instead of into
  // the -o folder shows up in the scratch folder rather than in the case.
  ScratchFolder scratch;
  fs::copy_file(folder / kPicture, scratch.File(kPicture));
  const fs::path out = scratch.File(kOut);
  const int status = RunCli({"convert", "-q", "--setting", (folder / kSetting).string(),
                             "--preview", "-o", out.string(), scratch.File(kPicture)},
                            scratch.File(kLog));
  const Bytes log = ReadWholeFile(scratch.File(kLog));
  ASSERT_EQ(status, 0) << "quorlin-cli said:\n" << std::string(log.begin(), log.end());
  ASSERT_TRUE(fs::is_directory(out)) << "no output folder";
  EXPECT_EQ(scratch.FileNames(), (std::vector<std::string>{kLog, kOut, kPicture}));

  const std::set<std::string> expected = FilesIn(folder, {kPicture, kSetting});
  const std::set<std::string> produced = FilesIn(out);
  if (update) {
    Record(folder, out, expected, produced);
    return;
  }
  for (const std::string& file : expected)
    if (!produced.contains(file)) ADD_FAILURE() << file << " was expected but not produced";
  for (const std::string& file : produced) {
    if (!expected.contains(file)) {
      ADD_FAILURE() << file << " was produced but is not expected";
      continue;
    }
    const std::string difference =
        Difference(ReadWholeFile((folder / file).string()), ReadWholeFile((out / file).string()));
    if (!difference.empty())
      ADD_FAILURE() << file << " differs from the recorded file: " << difference;
  }
}

TEST(GoldenConversion, EveryCaseGivesItsRecordedFiles) {
  const std::vector<std::string> cases = CaseNames();
  // An empty or missing folder would otherwise pass without having checked anything.
  ASSERT_FALSE(cases.empty()) << "no golden cases in " << GoldenFolder();
  const bool update = UpdateMode();
  if (update)
    std::printf("QUORLIN_GOLDEN_UPDATE=1: recording the outputs instead of comparing them\n");
  for (const std::string& name : cases) {
    SCOPED_TRACE("golden case " + name);
    CheckCase(name, update);
  }
}

}  // namespace
}  // namespace quorlin
