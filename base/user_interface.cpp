#include "base/user_interface.h"

namespace quorlin {

void UserInterface::ShowProgress(std::string_view text) {
  if (progressDepth_ == 0) OpenProgressWindow();
  SetProgressText(text);
  SetProgressBar(0);
  ++progressDepth_;
}

void UserInterface::CloseProgress() {
  --progressDepth_;
  if (progressDepth_ < 1) {
    if (progressDepth_ == 0) CloseProgressWindow();
    progressDepth_ = 0;
  }
}

}  // namespace quorlin
