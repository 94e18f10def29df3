#pragma once
#include <string>

namespace quorlin {

// Opening a FIFO blocks until the other end appears, and a directory or device is never a
// setting or configuration file, so these files are only opened when they are regular.

// True when the path names a regular file (symbolic links followed).
bool IsRegularFile(const std::string& path);
// True when the path names a regular file or nothing at all, so creating or truncating it
// cannot block or replace something that is not a plain file.
bool IsRegularFileOrAbsent(const std::string& path);

}  // namespace quorlin
