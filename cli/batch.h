#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/memory_plan.h"
#include "base/convert_setting.h"

namespace quorlin::cli {

// What the pictures of one call of quorlin-cli share: the files written so far, so that a
// later picture never overwrites what an earlier one wrote, and the warnings already given,
// so that a batch gives each only once. Safe to share between threads.
class BatchRecord {
 public:
  struct Writer {
    std::string path;     // the file as the earlier job named it
    std::string picture;  // the picture that earlier job converted
  };

  // Records that job number `job`, converting `picture`, wrote the file at `path`.
  void AddWritten(const std::string& path, std::size_t job, const std::string& picture);
  // The first of `paths` that a job numbered below `job` wrote; nothing when none did.
  std::optional<Writer> EarlierWriter(const std::vector<std::string>& paths, std::size_t job) const;
  // True the first time a warning text is given in this call.
  bool FirstTime(const std::string& warning);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<std::size_t, Writer>> written_;  // by the file's full path
  std::set<std::string> warnings_;
};

// The key under which a file is known: its full path with the links of its folders followed.
std::string FileKey(const std::string& path);

// What one picture (or one script run) produced.
struct JobResult {
  bool ok = true;
  bool converted = false;            // at least one conversion ran
  bool keptInput = false;            // a conversion wrote nothing: its files would replace an input
  std::vector<std::string> written;  // every file written, in order
  std::string out;                   // for stdout
  std::string err;                   // for stderr
  ConvertSetting setting{};          // the setting as the conversion left it
};

// Which jobs of a batch are done; a job may wait for an earlier one.
class JobBoard {
 public:
  explicit JobBoard(std::size_t count) : done_(count) {}
  void MarkDone(std::size_t i) {
    done_[i].store(true, std::memory_order_release);
    done_[i].notify_all();
  }
  void WaitFor(std::size_t i) const { done_[i].wait(false, std::memory_order_acquire); }

 private:
  std::vector<std::atomic<bool>> done_;
};

// Runs `count` jobs on up to `threads` threads, jobs taken in order, and prints each result
// in order. A job may wait on the board for an earlier job: every earlier job has been taken
// by then, so the wait always ends. With a memory plan, the next job is taken only when the
// plan lets it start (or when nothing else runs); a job waiting for memory holds no thread's
// job, so the jobs running always end and free theirs.
std::vector<JobResult> RunJobs(std::size_t count, int threads, JobBoard& board,
                               const std::function<JobResult(std::size_t)>& job,
                               JobMemoryPlan* plan = nullptr);

}  // namespace quorlin::cli
