/*
 * Holds the state the jobs of one batch share and runs those jobs. BatchRecord keeps, under one
 * mutex, which job first wrote each file, keyed by FileKey, and which warnings were already given.
 * RunJobs either runs the jobs one after another on the calling thread or hands them in order to
 * worker threads, optionally gated by a memory plan, while the calling thread prints each result
 * in job order once the board marks it done.
 */
#include "cli/batch.h"

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

namespace quorlin::cli {

namespace fs = std::filesystem;

// If making the path absolute fails, the path as given is the key; if resolving links fails, the
// lexically normalised absolute path is, so "a/./b.png" and "a/b.png" still share one key.
std::string FileKey(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return path;
  const fs::path key = fs::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal().string() : key.string();
}

void BatchRecord::AddWritten(const std::string& path, std::size_t job, const std::string& picture) {
  const std::string key = FileKey(path);
  std::lock_guard lock(mutex_);
  // try_emplace keeps the first record for a key, so a later job writing the same file never
  // replaces the earlier writer.
  written_.try_emplace(key, job, Writer{path, picture});
}

std::optional<BatchRecord::Writer> BatchRecord::EarlierWriter(const std::vector<std::string>& paths,
                                                              std::size_t job) const {
  for (const std::string& path : paths) {
    // The key is made before locking, since it touches the file system, and the lock is taken per
    // path.
    const std::string key = FileKey(path);
    std::lock_guard lock(mutex_);
    const auto it = written_.find(key);
    // Only a strictly lower job number counts, so a job's own earlier writes never match it.
    if (it != written_.end() && it->second.first < job) return it->second.second;
  }
  return std::nullopt;
}

bool BatchRecord::FirstTime(const std::string& warning) {
  std::lock_guard lock(mutex_);
  return warnings_.insert(warning).second;
}

namespace {

// What a closed stdout or stderr (a pipe whose reader went away) refuses is lost; the batch
// goes on regardless.
void Print(const JobResult& r) {
  std::fputs(r.out.c_str(), stdout);
  std::fflush(stdout);
  std::fputs(r.err.c_str(), stderr);
}

}  // namespace

std::vector<JobResult> RunJobs(std::size_t count, int threads, JobBoard& board,
                               const std::function<JobResult(std::size_t)>& job,
                               JobMemoryPlan* plan) {
  std::vector<JobResult> results(count);
  // With one thread or one job everything runs on the calling thread, each result printed as soon
  // as its job ends.
  if (threads <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      results[i] = job(i);
      board.MarkDone(i);
      Print(results[i]);
    }
    return results;
  }
  std::mutex mutex;
  std::condition_variable memoryFreed;
  std::size_t next = 0;  // the next job to take, guarded by the mutex as the plan is
  std::vector<std::thread> workers;
  for (int t = 0; t < threads && static_cast<std::size_t>(t) < count; ++t)
    workers.emplace_back([&] {
      for (;;) {
        std::size_t i = 0;
        {
          std::unique_lock lock(mutex);
          // A worker sleeps until every job is taken, there is no plan, or the plan lets the next
          // job start; Start is recorded under the same lock as that check.
          memoryFreed.wait(
              lock, [&] { return next >= count || plan == nullptr || plan->MayStart(next); });
          if (next >= count) return;
          i = next++;
          if (plan != nullptr) plan->Start(i);
        }
        results[i] = job(i);
        // Finish runs under the mutex, then every waiting worker is woken, since freed memory may
        // let the next job start.
        if (plan != nullptr) {
          {
            std::lock_guard lock(mutex);
            plan->Finish(i);
          }
          memoryFreed.notify_all();
        }
        board.MarkDone(i);
      }
    });
  // Results print in job order: the caller blocks on each job in turn, so a later job that ends
  // first waits for its turn.
  for (std::size_t i = 0; i < count; ++i) {
    board.WaitFor(i);
    Print(results[i]);
  }
  for (std::thread& w : workers) w.join();
  return results;
}

}  // namespace quorlin::cli
