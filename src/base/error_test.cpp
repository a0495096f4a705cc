/*
 * Pins down the contract of the two failure types: which accessors agree with each other in the
 * empty, failed and value states, and how payloads are looked up by type. What happens to a Result
 * made from the empty error depends on whether assertions are compiled in.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <string>

namespace vaultry {
namespace {

TEST(Error, EmptyOrAFailureWithKindAndPayload) {
  EXPECT_TRUE(Error().ok());
  EXPECT_EQ(ErrorKind::kNone, Error().kind());

  Error plain("no luck");
  EXPECT_FALSE(plain.ok());
  EXPECT_EQ(ErrorKind::kNone, plain.kind());
  EXPECT_EQ(nullptr, plain.payload_as<int>());

  Error status("not found", ErrorKind::kHttpStatus, 404);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ("not found", status.message());
  EXPECT_EQ(ErrorKind::kHttpStatus, status.kind());
  ASSERT_NE(nullptr, status.payload_as<int>());
  EXPECT_EQ(404, *status.payload_as<int>());
  // std::any matches the exact type, so a stored int asked for as a string gives nullptr and is
  // not converted.
  EXPECT_EQ(nullptr, status.payload_as<std::string>());
}

TEST(Result, HoldsAValueOrAFailure) {
  Result<std::string> value = std::string("text");
  EXPECT_TRUE(value.ok());
  EXPECT_EQ("text", *value);
  // On a value, error() makes a fresh empty Error; reading the variant's other alternative would
  // throw.
  EXPECT_TRUE(value.error().ok());

  Result<std::string> failure = Error("gone", ErrorKind::kFileNotFound);
  EXPECT_FALSE(failure.ok());
  EXPECT_EQ("gone", failure.error().message());
  EXPECT_EQ(ErrorKind::kFileNotFound, failure.error().kind());
}

// A result that is neither a value nor a failure would pass every `!ok()` check and then
// report the empty error; building one is a mistake of the caller.
TEST(ResultDeathTest, IsNeverBuiltFromTheEmptyError) {
#ifdef NDEBUG
  Result<int> mistaken = Error();
  EXPECT_FALSE(mistaken.ok());
  EXPECT_FALSE(mistaken.error().ok());
  EXPECT_EQ("result without a value or a failure", mistaken.error().message());
#else
  // The pattern is matched against the assertion text the child process prints, so rewording the
  // assert breaks this.
  EXPECT_DEATH((void)Result<int>(Error()), "never from the empty error");
#endif
}

TEST(ErrorKindName, NamesTheEnumerator) {
  EXPECT_EQ("None", ErrorKindName(ErrorKind::kNone));
  EXPECT_EQ("FileNotFound", ErrorKindName(ErrorKind::kFileNotFound));
  EXPECT_EQ("HttpStatus", ErrorKindName(ErrorKind::kHttpStatus));
}

}  // namespace
}  // namespace vaultry
