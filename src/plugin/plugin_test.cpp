/*
 * Checks that the name the plug-in answers directly equals the one in its full metadata record,
 * built over the process-wide command layer.
 */
#include "plugin/plugin.h"

#include <gtest/gtest.h>

#include "i18n/catalogue.h"
#include "i18n/i18n.h"
#include "i18n/plugin_locale.h"

namespace vaultry::plugin {
namespace {

TEST(VaultryPlugin, NameIsTheMetadataName) {
  i18n::CatalogueStore store;
  Result<i18n::TranslateFunc> t = i18n::initWithLocale("en_US", store);
  ASSERT_TRUE(t.ok()) << t.error().message();
  // The translator is set before Init because SetupHelp already translates texts while the tree is
  // built.
  i18n::SetT(*t);
  Init();
  VaultryPlugin plugin;
  EXPECT_EQ(plugin.GetMetadata().Name, plugin.Name());
  EXPECT_EQ("vaultry", plugin.Name());
  i18n::SetT(nullptr);
}

}  // namespace
}  // namespace vaultry::plugin
