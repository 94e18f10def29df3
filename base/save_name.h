#pragma once
#include <string>
#include <string_view>

#include "base/user_interface.h"

namespace quorlin {

// What a save dialog makes of the name the user typed. A name whose file part has no
// extension gets the one the chosen filter names, so that "s1" under "Script Files(*.TXT)"
// is saved as "s1.TXT" and shows up under that filter again. A name with an extension of its
// own keeps it, whatever the filter.

// True when the file part of `path` (after its last '/') has an extension: some text after
// its last dot (".profile" has one, "photo." and "photo" have none).
bool HasExtension(std::string_view path);

// The extension, without its dot, that a name without one takes under a filter whose
// patterns are `patterns` (';'-separated, "*.CSV;*.TXT"): the first pattern's extension when
// it is spelt out ("CSV"); `typeExtension` when the filter leaves characters open ("*.SC?",
// "*.PL?") and the dialog knows which the file takes ("SC5"); otherwise, as for "*.*",
// `fallback` (the dialog's default extension, often empty).
std::string FilterExtension(std::string_view patterns, std::string_view typeExtension,
                            std::string_view fallback);

// `path` with "." and `extension` appended when it has no extension and `extension` is not
// empty; a name ending in a dot gets only the extension ("photo." -> "photo.TXT").
std::string WithExtension(std::string_view path, std::string_view extension);

// The file a save dialog writes for `typed` when the user chose the prompt's filter number
// `filterIndex` (out of range: no filter, only the default extension counts).
std::string SaveDialogName(std::string_view typed, const FileNamePrompt& prompt, int filterIndex);

}  // namespace quorlin
