/*
 * Pins the ordering rules of CompareVersions: numeric parts, missing parts as zeros, and a part
 * that is no number ("1.x" equals "1.0").
 */
#include "host/version.h"

#include <gtest/gtest.h>

namespace vaultry::host {
namespace {

TEST(VersionTest, ComparesNumerically) {
  EXPECT_EQ(1, CompareVersions("0.1.10", "0.1.1"));
  EXPECT_EQ(-1, CompareVersions("0.1", "0.1.1"));
  EXPECT_EQ(-1, CompareVersions("", "0.1.1"));
  EXPECT_EQ(0, CompareVersions("1.0", "1.0.0"));
  EXPECT_EQ(0, CompareVersions("1.x", "1.0"));
  EXPECT_EQ(1, CompareVersions("2", "1.99.99"));
}

}  // namespace
}  // namespace vaultry::host
