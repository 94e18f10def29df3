// A shared library loaded while it is needed (base/shared_library.h).
#include "base/shared_library.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

namespace quorlin {
namespace {

// The C library is loaded in every process, so opening it again only counts a reference.
constexpr const char* kLibc = "libc.so.6";

TEST(SharedLibrary, FindsTheFunctionsALibraryExports) {
  const SharedLibrary libc(kLibc);
  ASSERT_TRUE(libc) << SharedLibrary::LastError();
  using Length = std::size_t (*)(const char*);
  const Length length = libc.Function<Length>("strlen");
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("plug-in"), 7u);
  Length bound = nullptr;
  EXPECT_TRUE(libc.Bind(bound, "strlen"));
  EXPECT_EQ(bound, length);

  EXPECT_FALSE(libc.Bind(bound, "quorlin_no_such_function"));
  EXPECT_EQ(bound, nullptr);
  const char* why = SharedLibrary::LastError();
  ASSERT_NE(why, nullptr);
  EXPECT_NE(std::string(why).find("quorlin_no_such_function"), std::string::npos) << why;
}

TEST(SharedLibrary, AMissingLibraryIsNotLoadedAndSaysWhy) {
  const SharedLibrary missing("quorlin-no-such-library.so");
  EXPECT_FALSE(missing);
  const char* why = SharedLibrary::LastError();
  ASSERT_NE(why, nullptr);
  EXPECT_NE(std::string(why).find("quorlin-no-such-library.so"), std::string::npos) << why;
  // Looking up in a library that is not loaded finds nothing, and fails no further call.
  EXPECT_EQ(missing.Symbol("strlen"), nullptr);
  EXPECT_EQ(SharedLibrary::LastError(), nullptr);
}

TEST(SharedLibrary, MovesAndClosesOnce) {
  SharedLibrary first(kLibc);
  ASSERT_TRUE(first);
  SharedLibrary second(std::move(first));
  EXPECT_FALSE(first);  // a library moved from holds nothing
  EXPECT_TRUE(second);
  SharedLibrary third;
  EXPECT_FALSE(third);
  third = std::move(second);
  EXPECT_TRUE(third);
  EXPECT_NE(third.Symbol("strlen"), nullptr);
  third.Close();
  EXPECT_FALSE(third);
  third.Close();  // nothing more to close
  EXPECT_EQ(third.Symbol("strlen"), nullptr);
}

}  // namespace
}  // namespace quorlin
