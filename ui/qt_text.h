#pragma once
#include <QString>
#include <string_view>

namespace quorlin::ui {

// The core's UTF-8 text as a QString.
inline QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace quorlin::ui
