/*
 * Holds the texts of quorlin-cli's commands and the table of options that ParseOptions reads.
 * kCommands pairs each command name with its usage line and help text, and FindCommand, PrintHelp
 * and Usage look up or print from it. kOptions gives each option its id, its short and long names,
 * whether it takes a value and a bitmask of the commands it belongs to. ParseOptions matches each
 * word of argv against that table and stores the value in Options. The help texts are written by
 * hand beside kOptions, so a change to either should keep the other matching.
 */
#include "cli/options.h"

#include <cstdio>
#include <cstdlib>

#include "app/memory_plan.h"
#include "cli/data_options.h"
#include "cli/exit_status.h"

namespace quorlin::cli {
namespace {

// --- Commands and their texts --------------------------------------------------------------

constexpr unsigned kAllCommands = kConvert | kRun | kSummary | kShow;

// Shared by the help of all four option-taking commands, since --setting, --set and -e carry
// kAllCommands in kOptions.
constexpr const char* kSettingOptions =
    "  --setting FILE.QLS     start from this setting file (default: QUORLIN.QLS in the working\n"
    "                         directory when it exists, else the built-in defaults)\n"
    "  --set FIELD=VALUE      change one field of the setting; 'quorlin-cli fields' lists the\n"
    "                         fields and their values, e.g. --set screenMode=8 (an MSX SCREEN\n"
    "                         number or a name such as SCREEN12), --set resize=on,\n"
    "                         --set \"ditherPattern=pattern of brick\"\n"
    "  -e TEXT                run script commands on the setting, e.g. -e \"SCREEN 8 GOSAVAL "
    "300\"\n"
    "                         (CONVERT is not allowed there); --set and -e apply in the order "
    "given\n";

// Only in the convert and run help, matching the kConvert | kRun mask of --output and --preview.
constexpr const char* kOutputOptions =
    "  -o, --output DIR       write the output files into DIR (created when missing)\n"
    "  --preview              also write the 512x424 preview as NAME.preview.bmp\n";

// Lists only options whose kOptions mask includes kConvert; -j and --memory appear here alone, as
// only convert takes them.
const std::string kConvertHelp =
    std::string(
        "Converts each PICTURE (BMP, or PNG, JPEG, GIF and WebP through the import plug-in) with "
        "the\n"
        "starting setting and writes its screen file under an automatic name beside the picture or "
        "in\n"
        "the output folder: cat.SC5 (palette inside), cat.SR5, cat.SR8, cat.SRC, or cat.S51 and\n"
        "cat.S50 for an interlaced pair; palette files cat.PL5 or cat.CSV when the setting asks "
        "for\n"
        "them. The built-in setting converts to SCREEN5 and places the picture at its own size in "
        "the\n"
        "top-left corner, without resizing it; --set resize=on fits it to the screen.\n"
        "\n"
        "Options:\n") +
    kSettingOptions + kOutputOptions +
    "  --save-setting FILE    write the setting as the last conversion left it; without pictures,\n"
    "                         the starting setting after --setting, --set and -e\n"
    "  --rom                  also write NAME.rom, a cartridge ROM that shows the picture on an\n"
    "                         MSX2 or in openMSX (16 or 32 KB, or an ASCII16 MegaROM)\n"
    "  --rom-compress FORMAT  how the ROM may store the picture: zx0 (the default), pletter, rle\n"
    "                         or none; it is stored so only when that makes a smaller plain ROM,\n"
    "                         and the ROM's loader decodes it into VRAM\n"
    "  --loader               also write NAME.BAS, an MSX-BASIC program that loads the screen\n"
    "                         files from the MSX's disk and shows them\n" +
    kDataOptionsHelp +
    "  --score                print each picture's quality score, \"coffee.png: dE 2.52\": the "
    "mean\n"
    "                         CIEDE2000 difference between the picture as fitted to the screen "
    "and\n"
    "                         what the MSX shows, both blurred a little as the eye sees them\n"
    "                         (lower is better; about 1 is at the edge of what can be seen)\n"
    "  --auto                 convert each picture with the setting that scores best for it: Auto\n"
    "                         tries the dither, error diffusion, net tile, palette selection,\n"
    "                         SC10-12 algorithm and source bits, keeping the mode, the size and\n"
    "                         fitting and the customized palette entries; prints the score and\n"
    "                         the fields it changed\n"
    "  -j, --jobs N           convert N pictures at once (default: one per processor core)\n"
    "  --memory SIZE          start a picture only while the memory that the pictures being\n"
    "                         converted need, estimated from their sizes, fits in SIZE: bytes,\n"
    "                         or a number with K, M, G or T such as 512M or 3G (default: the\n"
    "                         memory available, MemAvailable of /proc/meminfo); a picture that\n"
    "                         needs more is converted alone\n"
    "  -q, --quiet            show nothing but errors\n"
    "  -h, --help             show this text\n"
    "\n"
    "A picture whose files an earlier picture of the same call wrote (cat.bmp and cat.png) is not\n"
    "converted: the earlier files stay and the exit status is 1. A batch of more than one picture\n"
    "ends with a line such as \"converted 49 of 50 pictures\".\n";

// The indented line after kDataOptionsHelp continues its last entry, saying the data options apply
// to each picture that CONVERT converts.
const std::string kRunHelp =
    std::string(
        "Runs the script once, or once per PICTURE with the picture as its file name, which "
        "CONVERT\n"
        "converts until SETFILENAME names another file. Each run starts from the starting "
        "setting;\n"
        "runs follow one another. Output files get automatic names as with convert.\n"
        "\n"
        "Options:\n") +
    kSettingOptions + kOutputOptions +
    "  --save-setting FILE    write the script setting as the last run left it\n" +
    kDataOptionsHelp +
    "                         (for each picture CONVERT converts)\n"
    "  -q, --quiet            show nothing but errors\n"
    "  -h, --help             show this text\n"
    "\n"
    "A CONVERT that would write files an earlier run of the same call wrote is not converted.\n"
    "Errors name the script place: convert.txt:3:9: Error: Abnormal palette setting.\n";

// show takes only the setting options, -q and -h, matching its bit in kOptions.
const std::string kShowHelp =
    std::string(
        "Converts PICTURE with the starting setting, as convert does but writing no files, and "
        "shows\n"
        "it on an MSX2+ in the openMSX emulator: its cartridge ROM, in a temporary folder, with\n"
        "-machine C-BIOS_MSX2+ -cart FILE -romtype TYPE (C-BIOS_MSX1 for a picture made for an\n"
        "MSX1, --set machine=msx1). openMSX runs on its own; quorlin-cli waits\n"
        "3 seconds for it, and an emulator that ends within them with an error is reported with "
        "its\n"
        "exit status and the last lines of its error output. The emulator's command is openmsx, "
        "or\n"
        "QUORLIN_OPENMSX when it is set: a command line, split into words as the shell splits "
        "them\n"
        "('...', \"...\" and backslashes; nothing expanded), such as QUORLIN_OPENMSX=\"openmsx "
        "-v\"\n"
        "(Debian packages: openmsx and cbios).\n"
        "\n"
        "Options:\n") +
    kSettingOptions +
    "  -q, --quiet            show nothing but errors\n"
    "  -h, --help             show this text\n";

// summary has no -q, because kQuiet's mask leaves out kSummary.
const std::string kSummaryHelp = std::string(
                                     "Prints the thirteen-line summary of SETTING.QLS, or of the "
                                     "starting setting, after --set and\n"
                                     "-e.\n"
                                     "\n"
                                     "Options:\n") +
                                 kSettingOptions + "  -h, --help             show this text\n";

constexpr const char* kFieldsHelp =
    "Lists every field that --set FIELD=VALUE changes, with its type, the values it takes and\n"
    "its built-in default.\n";

constexpr const char* kHelpHelp =
    "Shows the help text, or the help text of COMMAND; 'help script' lists the commands and words\n"
    "of the script language.\n";

// The thumbnail and decompress options are read in commands.cpp by ReadSmallCommand and
// Thumbnail's own option function, not through kOptions, so these texts must be kept in line with
// that code.
constexpr const char* kThumbnailHelp =
    "Writes the picture's thumbnail, fitted in SIZE x SIZE pixels with its proportions kept, as "
    "an\n"
    "8-bit RGB PNG. PICTURE is anything convert reads, MSX screen files (.SC5, .SR8, .S51 with "
    "its\n"
    ".S50, ...) included; an MSX screen is drawn in the shape the MSX shows it. OUT.png is "
    "written\n"
    "whole or not at all.\n"
    "\n"
    "Options:\n"
    "  -s, --size SIZE        the largest width and height (1 to 4096; default 256)\n"
    "  -q, --quiet            show nothing but errors\n"
    "  -h, --help             show this text\n";
constexpr const char* kDecompressHelp =
    "Reads PACKED, data compressed in FORMAT (rle, pletter or zx0) as --data bin --compress\n"
    "writes it, and writes the bytes it stands for to OUT, whole or not at all: a way to check\n"
    "compressed data against the screen file it came from. Damaged data, data that ends early\n"
    "and files over 1 MB are refused with the reason.\n"
    "\n"
    "Options:\n"
    "  -q, --quiet            show nothing but errors\n"
    "  -h, --help             show this text\n";
constexpr const char* kVersionHelp = "Prints the version of quorlin-cli.\n";

// Holds pointers from c_str() of the std::string help texts above; dynamic initialization runs in
// definition order within this file, so kCommands must stay after them.
const CommandText kCommands[] = {
    {"convert",
     "Usage: quorlin-cli convert [options] PICTURE...\n"
     "       quorlin-cli convert [options] --save-setting FILE.QLS\n",
     kConvertHelp.c_str()},
    {"run", "Usage: quorlin-cli run [options] SCRIPT.TXT [PICTURE...]\n", kRunHelp.c_str()},
    {"show", "Usage: quorlin-cli show [options] PICTURE\n", kShowHelp.c_str()},
    {"summary", "Usage: quorlin-cli summary [options] [SETTING.QLS]\n", kSummaryHelp.c_str()},
    {"fields", "Usage: quorlin-cli fields\n", kFieldsHelp},
    {"thumbnail", "Usage: quorlin-cli thumbnail [-s SIZE] PICTURE OUT.png\n", kThumbnailHelp},
    {"decompress", "Usage: quorlin-cli decompress FORMAT PACKED OUT\n", kDecompressHelp},
    {"help", "Usage: quorlin-cli help [COMMAND | script]\n", kHelpHelp},
    {"version", "Usage: quorlin-cli version   (also -V, --version)\n", kVersionHelp},
};

// The general usage, printed by PrintHelp(nullptr) and by Usage when no command is known.
constexpr const char* kUsage =
    "Usage: quorlin-cli convert [options] PICTURE...\n"
    "       quorlin-cli run [options] SCRIPT.TXT [PICTURE...]\n"
    "       quorlin-cli show [options] PICTURE\n"
    "       quorlin-cli summary [options] [SETTING.QLS]\n"
    "       quorlin-cli thumbnail [-s SIZE] PICTURE OUT.png\n"
    "       quorlin-cli decompress FORMAT PACKED OUT\n"
    "       quorlin-cli fields | help [COMMAND | script] | version\n";

// The exit statuses named here are kExitOk, kExitFailed and kExitUsage of exit_status.h.
constexpr const char* kHelp =
    "Converts pictures into MSX2/MSX2+ screen files (BSAVE) that an MSX loads with BLOAD.\n"
    "\n"
    "Commands:\n"
    "  convert    convert each PICTURE with the starting setting\n"
    "  run        run SCRIPT.TXT once, or once per PICTURE with it as the file name\n"
    "  show       convert PICTURE and show it on an MSX in openMSX\n"
    "  summary    print the summary of a setting file (default: the starting setting)\n"
    "  thumbnail  write a picture's thumbnail as a PNG (MSX screen files too)\n"
    "  decompress write the bytes that rle, pletter or zx0 data stands for\n"
    "  fields     list the fields --set changes, with their values and defaults\n"
    "  help       show this text, or a command's own ('quorlin-cli help convert');\n"
    "             'quorlin-cli help script' lists the script language\n"
    "  version    print the version (also -V, --version)\n"
    "\n"
    "'quorlin-cli COMMAND --help' shows the options of a command.\n"
    "Exit status: 0 all converted, 1 a picture or script failed, 2 usage error.\n";

// --- Options -------------------------------------------------------------------------------

enum class OptionId {
  // Each id has a case in ParseOptions' switch.
  kOutput,
  kJobs,
  kMemory,
  kQuiet,
  kPreview,
  kRom,
  kLoader,
  kSetting,
  kSet,
  kScript,
  kSaveSetting,
  kScore,
  kAuto,
  kHelp,
  kData,
  kName,
  kRegion,
  kBlocks,
  kTiles,
  kBsave,
  kAsmSyntax,
  kNoPalette,
  kCompress,
  kWithDecoder,
  kRomCompress
};

// One row of kOptions; valueName is also the noun of the 'needs ...' message, as in "option '-j'
// needs a number".
struct OptionEntry {
  OptionId id;
  char shortName;         // '\0': none
  const char* longName;   // nullptr: none
  const char* valueName;  // nullptr: a switch without a value
  unsigned commands;      // the commands it belongs to
};

// Short and long names are each unique, and a lookup keeps the last row that matches. The mask
// decides per command: '--jobs' exists for convert only, so 'run --jobs 2' is refused as not an
// option of run.
constexpr OptionEntry kOptions[] = {
    {OptionId::kOutput, 'o', "output", "a folder", kConvert | kRun},
    {OptionId::kJobs, 'j', "jobs", "a number", kConvert},
    {OptionId::kMemory, '\0', "memory", "a size", kConvert},
    {OptionId::kQuiet, 'q', "quiet", nullptr, kConvert | kRun | kShow},
    {OptionId::kPreview, '\0', "preview", nullptr, kConvert | kRun},
    {OptionId::kRom, '\0', "rom", nullptr, kConvert},
    {OptionId::kLoader, '\0', "loader", nullptr, kConvert},
    {OptionId::kSetting, '\0', "setting", "a file", kAllCommands},
    {OptionId::kSet, '\0', "set", "FIELD=VALUE", kAllCommands},
    {OptionId::kScript, 'e', nullptr, "script text", kAllCommands},
    {OptionId::kSaveSetting, '\0', "save-setting", "a file", kConvert | kRun},
    {OptionId::kScore, '\0', "score", nullptr, kConvert},
    {OptionId::kAuto, '\0', "auto", nullptr, kConvert},
    {OptionId::kHelp, 'h', "help", nullptr, kAllCommands},
    {OptionId::kData, '\0', "data", "a format", kConvert | kRun},
    {OptionId::kName, '\0', "name", "a symbol", kConvert | kRun},
    {OptionId::kRegion, '\0', "region", "X,Y,W,H", kConvert | kRun},
    {OptionId::kBlocks, '\0', "blocks", "W,H[,COLUMNS,ROWS[,GAPX,GAPY]]", kConvert | kRun},
    {OptionId::kTiles, '\0', "tiles", nullptr, kConvert | kRun},  // also --tiles=shared
    {OptionId::kBsave, '\0', "bsave", nullptr, kConvert | kRun},
    {OptionId::kAsmSyntax, '\0', "asm-syntax", "pasmo or sdas", kConvert | kRun},
    {OptionId::kNoPalette, '\0', "no-palette", nullptr, kConvert | kRun},
    {OptionId::kCompress, '\0', "compress", "none, rle, pletter or zx0", kConvert | kRun},
    {OptionId::kWithDecoder, '\0', "with-decoder", nullptr, kConvert | kRun},
    {OptionId::kRomCompress, '\0', "rom-compress", "none, rle, pletter or zx0", kConvert},
};

}  // namespace

// Exact, case-sensitive search of kCommands; nullptr for an unknown name, which PrintHelp and
// Usage turn into the general texts.
const CommandText* FindCommand(std::string_view name) {
  for (const CommandText& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

// nullptr prints the general usage and overview; otherwise the command's usage line, a blank line
// and its help.
void PrintHelp(const CommandText* command) {
  if (command == nullptr) {
    std::fputs(kUsage, stdout);
    std::fputs("\n", stdout);
    std::fputs(kHelp, stdout);
    return;
  }
  std::fputs(command->usage, stdout);
  std::fputs("\n", stdout);
  std::fputs(command->help, stdout);
}

// Prints the problem, then the command's usage or the general usage, then where to read more, all
// on stderr, and returns status 2. Example: Usage("missing command") ends with "Run 'quorlin-cli
// help' for more.", while for convert it ends with "Run 'quorlin-cli help convert' for more."
int Usage(const std::string& problem, const CommandText* command) {
  std::fprintf(stderr, "quorlin-cli: %s\n%s", problem.c_str(), command ? command->usage : kUsage);
  std::fprintf(stderr, "Run 'quorlin-cli help%s%s' for more.\n", command ? " " : "",
               command ? command->name : "");
  return kExitUsage;
}

// QUORLIN_VERSION must expand to a string literal, since it is joined to the text at compile time.
int Version() {
  std::puts("quorlin-cli " QUORLIN_VERSION);
  return kExitOk;
}

// Parses the options after the command: "--output DIR", "--output=DIR", "-o DIR", "-oDIR".
// Returns an exit status on error, nothing on success.
std::optional<int> ParseOptions(int argc, char** argv, unsigned commandBit, Options& o) {
  // Once '--' is seen, every further word is an operand, even one starting with '-'.
  bool onlyOperands = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Operands and options may be mixed in any order; '-' alone, being shorter than two
    // characters, is an operand.
    if (onlyOperands || arg.size() < 2 || arg[0] != '-') {
      o.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyOperands = true;
      continue;
    }
    const OptionEntry* entry = nullptr;
    std::string shown;  // the option as the user wrote it, without its value
    std::optional<std::string> value;
    // Long form: the name ends at the first '=', so '--output=a=b' gives the value 'a=b'. Names
    // must match in full, so '--out' is unknown.
    if (arg[1] == '-') {
      const std::size_t eq = arg.find('=');
      shown = arg.substr(0, eq);
      if (eq != std::string::npos) value = arg.substr(eq + 1);
      for (const OptionEntry& known : kOptions)
        if (known.longName != nullptr && shown == std::string("--") + known.longName)
          entry = &known;
    } else {
      // Short form: a value may follow the letter directly, as in '-j4' or '-oDIR'; a switch with
      // anything after it, such as '-qx', is unknown rather than read as '-q -x'.
      shown = arg.substr(0, 2);
      for (const OptionEntry& known : kOptions)
        if (known.shortName == arg[1]) entry = &known;
      if (entry != nullptr && arg.size() > 2) {
        if (entry->valueName == nullptr)
          entry = nullptr;  // "-qx" is no option
        else
          value = arg.substr(2);
      }
    }
    // The message quotes the whole word, value included.
    if (entry == nullptr) return Usage("unknown option '" + arg + "'", o.command);
    // Example: 'summary --jobs 2' gives "option '--jobs' is not an option of summary".
    if (!(entry->commands & commandBit))
      return Usage("option '" + shown + "' is not an option of " + o.command->name, o.command);
    // A missing inline value takes the next word as it stands, even '-q': '-o -q' makes '-q' the
    // output folder.
    if (entry->valueName != nullptr && !value) {
      if (i + 1 >= argc)
        return Usage("option '" + shown + "' needs " + entry->valueName, o.command);
      value = argv[++i];
    }
    // --tiles has no valueName, so only '--tiles=shared' brings a value; in '--tiles shared' the
    // word 'shared' becomes an operand.
    if (entry->id == OptionId::kTiles && value) {
      if (*value != "shared")
        return Usage("option '--tiles' takes no value but =shared", o.command);
      o.data.tiles = "shared";
      continue;
    }
    // Every other switch refuses an inline value, such as '--quiet=1'.
    if (entry->valueName == nullptr && value)
      return Usage("option '" + shown + "' takes no value", o.command);
    // For each single-valued option a later occurrence replaces an earlier one; --set and -e are
    // appended, keeping their order for ApplyChanges.
    switch (entry->id) {
      case OptionId::kQuiet: o.quiet = true; break;
      case OptionId::kPreview: o.preview = true; break;
      case OptionId::kRom: o.rom = true; break;
      case OptionId::kLoader: o.loader = true; break;
      case OptionId::kScore: o.score = true; break;
      case OptionId::kAuto: o.autoTune = true; break;
      case OptionId::kData: o.data.format = *value; break;
      case OptionId::kName: o.data.name = *value; break;
      case OptionId::kRegion: o.data.region = *value; break;
      case OptionId::kBlocks: o.data.blocks = *value; break;
      case OptionId::kTiles: o.data.tiles = ""; break;
      case OptionId::kBsave: o.data.bsave = true; break;
      case OptionId::kAsmSyntax: o.data.asmSyntax = *value; break;
      case OptionId::kNoPalette: o.data.noPalette = true; break;
      case OptionId::kCompress: o.data.compress = *value; break;
      case OptionId::kWithDecoder: o.data.withDecoder = true; break;
      case OptionId::kRomCompress: o.romCompress = *value; break;
      // Returning here leaves the words after --help unread, so 'convert --help --bogus' still
      // prints the help.
      case OptionId::kHelp: o.help = true; return std::nullopt;  // the help is all that is done
      case OptionId::kSetting: o.settingFile = *value; break;
      // 's' and 'e' are the kinds that ApplyChanges tells apart.
      case OptionId::kSet: o.changes.emplace_back('s', *value); break;
      case OptionId::kScript: o.changes.emplace_back('e', *value); break;
      case OptionId::kOutput:
        // An empty folder name, from '--output=' or an empty next word, is refused.
        if (value->empty()) return Usage("option '" + shown + "' needs a folder", o.command);
        o.outputFolder = *value;
        break;
      case OptionId::kSaveSetting: o.saveSetting = *value; break;
      case OptionId::kJobs: {
        char* end = nullptr;
        // strtol with an end check: '4x', an empty value and anything outside 1 to 256 are
        // refused; an overflowing number, which strtol clamps to LONG_MAX or LONG_MIN, falls
        // outside the range too.
        const long n = std::strtol(value->c_str(), &end, 10);
        if (value->empty() || *end != '\0' || n < 1 || n > 256)
          return Usage("option '" + shown + "' needs a number from 1 to 256", o.command);
        o.jobs = static_cast<int>(n);
        break;
      }
      case OptionId::kMemory:
        // ParseMemorySize returns nothing for a text it does not accept, which becomes a usage
        // error.
        o.memory = ParseMemorySize(*value);
        if (!o.memory)
          return Usage("option '" + shown +
                           "' needs a size: a number of bytes, or one with K, M, G or T "
                           "such as 512M or 3G",
                       o.command);
        break;
    }
  }
  return std::nullopt;
}

}  // namespace quorlin::cli
