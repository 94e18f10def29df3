// Replays, under the normal build, the inputs the fuzz targets found faults with
// (tests/data/fuzz-regressions/<target>/) and the fuzz targets' seed corpus
// (fuzz/corpus/<target>/) through the same entry functions the fuzzers run.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuzz/core_entries.h"
#include "fuzz/plugin_entries.h"

namespace quorlin::fuzz {
namespace {

using Entry = bool (*)(Bytes);

// The image plug-in as the build placed it; null when it has not been built.
QuorlinGetPictureFunction ImagePluginGetPicture() {
  static void* const library =
      ::dlopen(QUORLIN_BINARY_DIR "/plugin/quorlin_image.spi", RTLD_NOW | RTLD_LOCAL);
  static const auto getPicture =
      library ? reinterpret_cast<QuorlinGetPictureFunction>(::dlsym(library, "GetPicture"))
              : nullptr;
  return getPicture;
}

bool FuzzImagePlugin(Bytes data) { return FuzzImagePluginWith(data, ImagePluginGetPicture()); }

const std::map<std::string, Entry>& Entries() {
  static const std::map<std::string, Entry> entries = {
      {"bmp_decode", FuzzBmpDecode},
      {"bmp_file", FuzzBmpFile},
      {"persist", FuzzPersist},
      {"palette_file", FuzzPaletteFile},
      {"expression", FuzzExpression},
      {"script", FuzzScript},
      {"convert_image", FuzzConvertImage},
      {"plugin_pack", FuzzPluginPack},
      {"image_plugin", FuzzImagePlugin},
      {"msx_plugin", FuzzMsxPlugin},
      {"decompress", FuzzDecompress},
  };
  return entries;
}

struct Case {
  std::string target;
  std::string path;
  std::string name;  // for the test's name
};

std::string TestName(const std::string& kind, const std::string& target, const std::string& file) {
  std::string name = kind + "_" + target + "_" + file;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// Every file in <folder>/<target>/ for the targets that have an entry here.
std::vector<Case> CasesIn(const std::string& kind, const std::filesystem::path& folder) {
  std::vector<Case> cases;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return cases;
  for (const auto& [target, entry] : Entries()) {
    const std::filesystem::path dir = folder / target;
    if (!std::filesystem::is_directory(dir, ec)) continue;
    for (const auto& file : std::filesystem::directory_iterator(dir)) {
      if (!file.is_regular_file()) continue;
      const std::string name = file.path().filename().string();
      cases.push_back({target, file.path().string(), TestName(kind, target, name)});
    }
  }
  std::sort(cases.begin(), cases.end(),
            [](const Case& a, const Case& b) { return a.name < b.name; });
  return cases;
}

class FuzzInput : public ::testing::TestWithParam<Case> {};

TEST_P(FuzzInput, KeepsEveryInvariant) {
  const Case& c = GetParam();
  if (c.target == "image_plugin" && ImagePluginGetPicture() == nullptr)
    GTEST_SKIP() << "the image plug-in has not been built";
  const std::vector<std::uint8_t> bytes = ReadFile(c.path);
  EXPECT_TRUE(Entries().at(c.target)(bytes)) << c.path;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Regressions, FuzzInput,
                         ::testing::ValuesIn(CasesIn("found",
                                                     QUORLIN_TEST_DATA "/fuzz-regressions")),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Seeds, FuzzInput,
                         ::testing::ValuesIn(CasesIn("seed", QUORLIN_SAMPLES "/../fuzz/corpus")),
                         CaseName);

// The replay above would pass with no case at all if a folder moved; every target has seeds.
TEST(FuzzReplay, FindsTheRegressionsAndEveryTargetsSeeds) {
  EXPECT_FALSE(CasesIn("found", QUORLIN_TEST_DATA "/fuzz-regressions").empty())
      << "no inputs in " QUORLIN_TEST_DATA "/fuzz-regressions";
  const std::vector<Case> seeds = CasesIn("seed", QUORLIN_SAMPLES "/../fuzz/corpus");
  for (const auto& [target, entry] : Entries()) {
    const bool found =
        std::any_of(seeds.begin(), seeds.end(), [&](const Case& c) { return c.target == target; });
    EXPECT_TRUE(found) << "no seed inputs for " << target << " in fuzz/corpus/" << target;
  }
}

// The splitter the two-part targets use.
TEST(FuzzSupport, SplitInputTakesALengthPrefix) {
  const std::vector<std::uint8_t> data = {3, 0, 'a', 'b', 'c', 'd', 'e'};
  const TwoParts parts = SplitInput(data);
  EXPECT_EQ(std::string(parts.first.begin(), parts.first.end()), "abc");
  EXPECT_EQ(std::string(parts.second.begin(), parts.second.end()), "de");
  const std::vector<std::uint8_t> longer = {0xFF, 0xFF, 'x'};
  EXPECT_EQ(SplitInput(longer).first.size(), 1u);
  EXPECT_TRUE(SplitInput(longer).second.empty());
}

}  // namespace
}  // namespace quorlin::fuzz
