/*
 * Tests how a name typed into a save dialog gets its extension. SaveDialogName adds the extension
 * named by the chosen filter's pattern, falls back to the prompt's type extension when that
 * pattern has wildcards in its extension, and falls back to the default extension for catch-all
 * patterns or a filter index past the list. A name that already has an extension is left
 * unchanged. FilterExtension and HasExtension, which decide these cases, are also checked
 * directly.
 */
#include "base/save_name.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quorlin {
namespace {

// Builds a prompt from description and pattern pairs plus the two fallback extensions, where an
// empty string means none.
FileNamePrompt Prompt(std::vector<FileFilter> filters, std::string typeExtension = "",
                      std::string defaultExtension = "") {
  FileNamePrompt prompt;
  prompt.filters = std::move(filters);
  prompt.typeExtension = std::move(typeExtension);
  prompt.defaultExtension = std::move(defaultExtension);
  return prompt;
}

TEST(SaveName, NamesWithoutExtensionTakeTheChosenFiltersOne) {
  const FileNamePrompt screen =
      Prompt({{"MSX BSAVE Files(*.SC?/*.SR?)", "*.SC?;*.SR?"}, {"All Files(*.*)", "*.*"}}, "SC5");
  const FileNamePrompt script = Prompt({{"Script Files(*.TXT)", "*.TXT"}});
  const FileNamePrompt setting = Prompt({{"QUORLIN Setting Files(*.QLS)", "*.QLS"}}, "", "QLS");
  const FileNamePrompt csv = Prompt({{"CSV Files(*.CSV/*.TXT)", "*.CSV;*.TXT"}}, "", "CSV");
  const FileNamePrompt rom =
      Prompt({{"MSX ROM Files(*.rom)", "*.rom"}, {"All Files(*.*)", "*.*"}}, "", "rom");
  const FileNamePrompt palette = Prompt({{"MSX Palette Files(*.PL?)", "*.PL?"}}, "PL8");
  const FileNamePrompt paletteUnknown = Prompt({{"MSX Palette Files(*.PL?)", "*.PL?"}});
  struct Case {
    const FileNamePrompt* prompt;
    int filter;
    const char* typed;
    const char* saved;
  };
  // Filter 7 lies past the rom prompt's two filters and is handled like the catch-all: the default
  // extension is added.
  const Case cases[] = {
      {&screen, 0, "/home/u/my12", "/home/u/my12.SC5"},
      {&screen, 0, "/home/u/my12.SC7", "/home/u/my12.SC7"},  // an extension of its own stays
      {&screen, 0, "/home/u/my12.bin", "/home/u/my12.bin"},
      {&screen, 1, "/home/u/my12", "/home/u/my12"},  // "All Files" names none
      {&screen, 0, "/home/u/my.pictures/my12", "/home/u/my.pictures/my12.SC5"},  // a folder's dot
      {&screen, 0, "/home/u/my12.", "/home/u/my12.SC5"},   // a trailing dot is not doubled
      {&screen, 0, "/home/u/.hidden", "/home/u/.hidden"},  // as the file dialog sees it
      {&script, 0, "/tmp/s1", "/tmp/s1.TXT"},
      {&script, 0, "s1", "s1.TXT"},
      {&setting, 0, "/tmp/mine", "/tmp/mine.QLS"},
      {&csv, 0, "/tmp/pal", "/tmp/pal.CSV"},  // the first of two patterns
      {&csv, 0, "/tmp/pal.TXT", "/tmp/pal.TXT"},
      {&rom, 0, "/tmp/game", "/tmp/game.rom"},
      {&rom, 1, "/tmp/game", "/tmp/game.rom"},  // "All Files": the default extension
      {&rom, 7, "/tmp/game", "/tmp/game.rom"},  // no filter chosen
      {&palette, 0, "/tmp/p", "/tmp/p.PL8"},
      {&paletteUnknown, 0, "/tmp/p", "/tmp/p"},  // open pattern, nothing to fill it
      {&script, 0, "/tmp/dir/", "/tmp/dir/"},    // no file name at all
  };
  for (const Case& c : cases)
    EXPECT_EQ(SaveDialogName(c.typed, *c.prompt, c.filter), c.saved)
        << c.typed << " filter " << c.filter;
}

TEST(SaveName, FilterExtensionAndHasExtension) {
  EXPECT_EQ(FilterExtension("*.BMP", "", ""), "BMP");
  // Spaces around patterns are ignored, and the first of several patterns decides.
  EXPECT_EQ(FilterExtension(" *.rom ; *.bin", "", "x"), "rom");
  // Wildcards in a pattern's extension defer to the type extension.
  EXPECT_EQ(FilterExtension("*.S??", "SC8", ""), "SC8");
  EXPECT_EQ(FilterExtension("*.*", "SC8", "CSV"), "CSV");
  // A bare "*" behaves like "*.*" and takes the default extension.
  EXPECT_EQ(FilterExtension("*", "", "CSV"), "CSV");
  EXPECT_EQ(FilterExtension("", "", ""), "");
  // A dot counts only in the last path component and only with something after it, so a leading
  // dot as in .profile counts while a trailing dot does not.
  EXPECT_TRUE(HasExtension("a/b.c"));
  EXPECT_TRUE(HasExtension(".profile"));
  EXPECT_FALSE(HasExtension("a.b/c"));
  EXPECT_FALSE(HasExtension("c."));
  EXPECT_FALSE(HasExtension(""));
}

}  // namespace
}  // namespace quorlin
