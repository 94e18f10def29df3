#pragma once
#include <QString>
#include <optional>
#include <string>

#include "base/user_interface.h"

class QWidget;

namespace quorlin::ui {

// The file dialog of a prompt, over `owner`: Qt's own dialog (not the platform's), with the
// prompt's filters matched without regard to case; a save dialog gives a name typed without
// an extension the one of its chosen filter. The chosen path, or nothing when cancelled.
std::optional<std::string> AskFileNameOver(QWidget* owner, const FileNamePrompt& prompt);

// A file dialog's filter for a description and its ';'-separated patterns, matching without
// regard to case: "BMP file(*.BMP)" and "*.BMP" give "BMP file(*.BMP) (*.[Bb][Mm][Pp])".
QString CaseFreeNameFilter(const FileFilter& filter);

}  // namespace quorlin::ui
