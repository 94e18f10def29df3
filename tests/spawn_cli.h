#pragma once
// Starting quorlin-cli from a test as a separate process, without a shell.
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"

extern char** environ;

namespace quorlin::testing {

// Starts quorlin-cli with `args` in the folder `cwd` (the test's own when empty), with stdin
// from /dev/null, stdout to `out`, an open descriptor, and stderr to `err` (`out` as well when
// -1). Its process id, or -1.
inline pid_t SpawnCli(std::vector<std::string> args, int out,
                      const std::string& cwd = std::string(), int err = -1) {
  args.insert(args.begin(), QUORLIN_CLI);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err >= 0 ? err : out, STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Waits for a process: its wait status, or -1.
inline int WaitStatus(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

// What a run of quorlin-cli left: its exit status and what it printed.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// A word quoted for the shell.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string ReadText(const std::string& path) {
  const auto bytes = ReadWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// A file of the scratch folder opened for writing, emptied; -1 when it cannot be.
inline int CreateOutputFile(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// The exit status of a process that ended by itself; -1 for one that did not start or that a
// signal ended.
inline int ExitStatusOf(pid_t pid) {
  if (pid < 0) return -1;
  const int status = WaitStatus(pid);
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the tool in `dir` with the arguments, stdout to `outPath` and stderr to `errPath` (the
// same file when they are equal); its exit status.
inline int RunCliInto(const ScratchFolder& dir, const std::vector<std::string>& args,
                      const std::string& outPath, const std::string& errPath) {
  const int out = CreateOutputFile(outPath);
  const int err = errPath == outPath ? -1 : CreateOutputFile(errPath);
  int status = -1;
  if (out >= 0 && (errPath == outPath || err >= 0))
    status = ExitStatusOf(SpawnCli(args, out, dir.Path(), err));
  if (out >= 0) ::close(out);
  if (err >= 0) ::close(err);
  return status;
}

// Runs the tool in `dir` with the arguments, after the shell words of `before` (limits,
// environment variables), each ended by a space; without them no shell is started.
inline Outcome Cli(const ScratchFolder& dir, const std::vector<std::string>& args,
                   const std::string& before = "") {
  int status = -1;
  if (before.empty()) {
    status = RunCliInto(dir, args, dir.File(".stdout"), dir.File(".stderr"));
  } else {
    std::string command = "cd " + Quote(dir.Path()) + " && " + before + Quote(QUORLIN_CLI);
    for (const std::string& a : args) command += " " + Quote(a);
    command +=
        " >" + Quote(dir.File(".stdout")) + " 2>" + Quote(dir.File(".stderr")) + " </dev/null";
    const int raw = std::system(command.c_str());
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  Outcome o{status, ReadText(dir.File(".stdout")), ReadText(dir.File(".stderr"))};
  std::filesystem::remove(dir.File(".stdout"));
  std::filesystem::remove(dir.File(".stderr"));
  return o;
}

// Runs the tool in `dir` with the arguments: its exit status, and stdout and stderr together
// in `out`, in the order they were written (`err` stays empty).
inline Outcome CliTogether(const ScratchFolder& dir, const std::vector<std::string>& args) {
  const std::string path = dir.File(".out");
  const int status = RunCliInto(dir, args, path, path);
  Outcome o{status, ReadText(path), std::string()};
  std::filesystem::remove(path);
  return o;
}

}  // namespace quorlin::testing
