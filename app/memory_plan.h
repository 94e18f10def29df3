#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorlin {

// How much memory converting a picture takes at its peak, told from the picture file's
// first bytes: its width x height times the bytes a pixel costs along the route it takes
// (the decoder's own pictures, the decoded 24-bit bitmap, the work image and the stages
// after it; `scored`: with the quality score, which --score and Auto work out), plus what a
// conversion takes whatever the picture. A file whose size cannot be told is taken for a
// picture of kUnknownPicturePixels. A picture larger than the program reads is refused
// before it is decoded and costs no more than a small one.
inline constexpr std::uint64_t kUnknownPicturePixels = 12'000'000;
std::uint64_t EstimatePictureMemory(const std::string& path, bool scored = false);

// What the program itself takes besides its conversions (its code, the plug-ins, the
// setting), counted once against the memory the jobs may use.
inline constexpr std::uint64_t kProgramMemory = std::uint64_t{32} << 20;

// The memory the system can give without swapping: MemAvailable of /proc/meminfo. Nothing
// when it cannot be read.
std::optional<std::uint64_t> AvailableMemory();
// MemAvailable of the text of /proc/meminfo, in bytes; nothing when it holds none.
std::optional<std::uint64_t> ParseMemAvailable(std::string_view meminfo);

// A size as the user writes it: a number of bytes, or of kibibytes, mebibytes, gibibytes or
// tebibytes with K, M, G or T after it (either case), with a fraction or not: "4096",
// "512M", "1.5G". Nothing for anything else, for 0 and for sizes beyond 2^64 - 1 bytes.
std::optional<std::uint64_t> ParseMemorySize(std::string_view text);

// Which jobs of a batch run at once so that their memory fits: a job starts only while the
// estimates of the jobs running and its own, with kProgramMemory, fit within the budget; a
// job that fits nowhere starts when nothing else runs, and then runs alone. The order in
// which jobs start is the caller's (a batch starts them in argument order); this only
// answers whether the next may start now. Not safe to share between threads by itself.
class JobMemoryPlan {
 public:
  JobMemoryPlan(std::vector<std::uint64_t> estimates, std::uint64_t budget)
      : estimates_(std::move(estimates)), budget_(budget) {}

  bool MayStart(std::size_t job) const;
  void Start(std::size_t job);
  void Finish(std::size_t job);
  std::size_t Running() const { return running_; }
  std::uint64_t InUse() const { return inUse_; }

 private:
  std::vector<std::uint64_t> estimates_;
  std::uint64_t budget_;
  std::uint64_t inUse_ = 0;
  std::size_t running_ = 0;
};

}  // namespace quorlin
