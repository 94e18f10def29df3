#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/data_options.h"

namespace quorlin::cli {

// The commands that take options, as bits of the option table.
enum CommandBit : unsigned { kConvert = 1, kRun = 2, kSummary = 4, kShow = 8 };

// A command's name and its texts.
struct CommandText {
  const char* name;
  const char* usage;  // the usage lines, each ended by '\n'
  const char* help;   // what follows them in the command's own help
};

// The command of that name; null for none.
const CommandText* FindCommand(std::string_view name);
// The general help (null) or a command's own on stdout.
void PrintHelp(const CommandText* command);
// Prints the problem and the usage on stderr and returns the usage exit status.
int Usage(const std::string& problem, const CommandText* command = nullptr);
int Version();

// What the options of convert, run, show and summary said.
struct Options {
  const CommandText* command = nullptr;
  std::optional<std::string> settingFile;
  std::vector<std::pair<char, std::string>> changes;  // 's' --set, 'e' -e, in order given
  std::string outputFolder;
  bool preview = false;
  bool rom = false;                        // convert --rom
  std::optional<std::string> romCompress;  // convert --rom-compress FORMAT
  bool loader = false;                     // convert --loader
  bool score = false;
  bool autoTune = false;
  std::optional<std::string> saveSetting;
  bool quiet = false;
  bool help = false;
  int jobs = 0;
  std::optional<std::uint64_t> memory;  // convert --memory: bytes the jobs may use together
  std::vector<std::string> operands;
  DataOptions data;  // --data and the options that go with it
};

// Parses the options after the command: "--output DIR", "--output=DIR", "-o DIR", "-oDIR".
// Returns an exit status on error, nothing on success.
std::optional<int> ParseOptions(int argc, char** argv, unsigned commandBit, Options& o);

}  // namespace quorlin::cli
