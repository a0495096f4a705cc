/*
 * Checks edit counts for empty, changed and differently cased texts.
 */
#include "cli/edit_distance.h"

#include <gtest/gtest.h>

namespace vaultry::cli {
namespace {

TEST(EditDistance, CountsInsertionsDeletionsReplacements) {
  EXPECT_EQ(0u, EditDistance("", "", false));
  EXPECT_EQ(3u, EditDistance("", "abc", false));
  EXPECT_EQ(3u, EditDistance("abc", "", false));
  // Swapping two neighbouring letters is no single edit, so it counts as two replacements.
  EXPECT_EQ(2u, EditDistance("secrte", "secret", false));
  EXPECT_EQ(2u, EditDistance("secrte", "secrets", false));
  EXPECT_EQ(3u, EditDistance("kitten", "sitting", false));
  EXPECT_EQ(1u, EditDistance("Secret", "secret", false));
  EXPECT_EQ(0u, EditDistance("Secret", "sECRET", true));
}

}  // namespace
}  // namespace vaultry::cli
