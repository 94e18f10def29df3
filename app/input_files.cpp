/*
 * Adds a picture to a ProtectedFiles set, together with each existing companion file of the same
 * screen mode beside it.
 */
#include "app/input_files.h"

#include <sys/stat.h>

#include "base/output_rules.h"

namespace quorlin {

void AddPictureInputs(ProtectedFiles& files, const std::string& picture) {
  files.Add(picture);
  const std::size_t slash = picture.rfind('/');
  const std::size_t dot = picture.rfind('.');
  // Companions are looked up only when the last dot lies in the file name, exactly three
  // characters follow it, and IsPictureOutputName accepts the name.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      picture.size() - dot != 4 ||
      !IsPictureOutputName(picture.substr(slash == std::string::npos ? 0 : slash + 1)))
    return;
  const auto upper = [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  const std::string extension{upper(picture[dot + 1]), upper(picture[dot + 2]),
                              upper(picture[dot + 3])};
  char mode = 0;  // the mode letter of .SC?, .SR?, .S?0, .S?1 or .PL?
  // The mode is the third letter of SC? and SR?, the second letter of other S names and the third
  // letter of P names; any other first letter gives none.
  if (extension[0] == 'S' && (extension[1] == 'C' || extension[1] == 'R'))
    mode = extension[2];
  else if (extension[0] == 'S')
    mode = extension[1];
  else if (extension[0] == 'P')
    mode = extension[2];
  if (mode == 0) return;
  const std::string stem = picture.substr(0, dot + 1);
  for (const std::string& sibling :
       {std::string("SC") + mode, std::string("SR") + mode, std::string("S") + mode + '0',
        std::string("S") + mode + '1', std::string("PL") + mode})
    for (const bool lower : {false, true}) {
      std::string name = sibling;
      if (lower)
        for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      struct stat st;
      if (::stat((stem + name).c_str(), &st) == 0) files.Add(stem + name);
    }
}

}  // namespace quorlin
