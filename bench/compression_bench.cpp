// The compressors on screen files: compression_bench [benchmark options] FILE...
// Prints each file's size in every format, then times every compressor on every file. A
// screen file's 7-byte BSAVE header is left out. Goal: a 54 KB SCREEN8 or SCREEN12 picture in
// ZX0 in at most 1 s on one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/compression.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr quorlin::Compression kFormats[] = {
    quorlin::Compression::kRle, quorlin::Compression::kPletter, quorlin::Compression::kZx0};

Bytes ReadPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() > 7 && b[0] == 0xFE) b.erase(b.begin(), b.begin() + 7);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: compression_bench [benchmark options] FILE...\n");
    return 2;
  }
  std::printf("%-28s %7s %7s %7s %7s\n", "file", "raw", "rle", "pletter", "zx0");
  for (int a = 1; a < argc; ++a) {
    const Bytes data = ReadPicture(argv[a]);
    const std::string name = std::filesystem::path(argv[a]).filename().string();
    std::printf("%-28s %7zu", name.c_str(), data.size());
    for (quorlin::Compression c : kFormats) {
      const Bytes packed = quorlin::Compress(c, data);
      if (quorlin::Decompress(c, packed) != data) std::printf(" BROKEN");
      std::printf(" %7zu", packed.size());
    }
    std::printf("\n");
    for (quorlin::Compression c : kFormats)
      benchmark::RegisterBenchmark((std::string(quorlin::CompressionName(c)) + "/" + name).c_str(),
                                   [data, c](benchmark::State& state) {
                                     for (auto _ : state)
                                       benchmark::DoNotOptimize(quorlin::Compress(c, data));
                                   })
          ->Unit(benchmark::kMillisecond);
  }
  std::fflush(stdout);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
