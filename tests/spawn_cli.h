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
// from /dev/null and stdout and stderr to `out`, an open descriptor. Its process id, or -1.
inline pid_t SpawnCli(std::vector<std::string> args, int out,
                      const std::string& cwd = std::string()) {
  args.insert(args.begin(), QUORLIN_CLI);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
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

// Runs the tool in `dir` with the arguments, after the shell words of `before` (limits,
// environment variables), each ended by a space.
inline Outcome Cli(const ScratchFolder& dir, const std::vector<std::string>& args,
                   const std::string& before = "") {
  std::string command = "cd " + Quote(dir.Path()) + " && " + before + Quote(QUORLIN_CLI);
  for (const std::string& a : args) command += " " + Quote(a);
  command += " >" + Quote(dir.File(".stdout")) + " 2>" + Quote(dir.File(".stderr")) + " </dev/null";
  const int raw = std::system(command.c_str());
  Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(dir.File(".stdout")),
            ReadText(dir.File(".stderr"))};
  std::filesystem::remove(dir.File(".stdout"));
  std::filesystem::remove(dir.File(".stderr"));
  return o;
}

}  // namespace quorlin::testing
