/*
 * Tests catalogue parsing, tag normalisation, the override rules of the store and translation
 * through bound functions. Each store test builds its own CatalogueStore instead of using the
 * process-wide one, so no state passes between tests.
 */
#include "i18n/catalogue.h"

#include <gtest/gtest.h>

#include <thread>

namespace vaultry::i18n {
namespace {

// Entries come back in file order, "b" before "a"; sorting is left to the store. An empty array is
// a valid catalogue.
TEST(ParseCatalogue, AcceptsAnyOrderAndLayout) {
  auto entries = ParseCatalogue(
      R"([{"translation":"B","id":"b"},
          {"id": "a", "translation": "A {{.X}}", "extra": 1}])");
  ASSERT_TRUE(entries.ok()) << entries.error().message();
  ASSERT_EQ(2u, entries->size());
  EXPECT_EQ("b", (*entries)[0].id);
  EXPECT_EQ("B", (*entries)[0].translation);
  EXPECT_EQ("a", (*entries)[1].id);
  EXPECT_EQ("A {{.X}}", (*entries)[1].translation);
  EXPECT_TRUE(ParseCatalogue("[]").ok());
}

// Covers empty input, a root or an entry of the wrong type, absent or non-text members, and an
// array that is never closed.
TEST(ParseCatalogue, RejectsOtherShapes) {
  for (const char* text : {"", "{}", "[1]", R"([{"id":"a"}])", R"([{"translation":"a"}])",
                           R"([{"id":1,"translation":"a"}])", R"([{"id":"a","translation":null}])",
                           "[{\"id\":\"a\",\"translation\":\"b\"}"}) {
    EXPECT_FALSE(ParseCatalogue(text).ok()) << text;
  }
}

TEST(LanguageTag, LowerCaseWithDashes) {
  EXPECT_EQ("en-us", LanguageTag("en_US"));
  EXPECT_EQ("zh-hant", LanguageTag("zh_Hant"));
  EXPECT_EQ("zh-hant-tw", LanguageTag("zh-Hant_TW"));
}

// "a" is replaced, "b" keeps "B1" because the later text is empty, and "c", which has only an
// empty text, reads as "" and not as nullopt, the sign of an unknown ID.
TEST(CatalogueStore, LaterFilesOverrideUnlessEmpty) {
  CatalogueStore store;
  store.AddFile("one", "fr-fr", {{"a", "A1"}, {"b", "B1"}});
  store.AddFile("two", "fr-fr", {{"a", "A2"}, {"b", ""}, {"c", ""}});
  EXPECT_EQ("A2", store.Find("fr-fr", "a"));
  EXPECT_EQ("B1", store.Find("fr-fr", "b"));
  EXPECT_EQ("", store.Find("fr-fr", "c"));
  EXPECT_EQ(std::nullopt, store.Find("fr-fr", "d"));
  EXPECT_EQ(std::nullopt, store.Find("de-de", "a"));
  EXPECT_TRUE(store.HasFile("two"));
  EXPECT_FALSE(store.HasFile("three"));
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), store.Files());
}

TEST(CatalogueStore, CompiledTablesAndDuplicatesFollowTheSameRule) {
  // Static because AddCompiled keeps a view of the table instead of a copy; the rows are in ID
  // order, as the lookup requires.
  static constexpr CatalogueText kCompiled[] = {{"a", "A0"}, {"b", "B0"}, {"e", ""}};
  CatalogueStore store;
  store.AddCompiled("zero", "fr-fr", kCompiled);
  // Within one file a later non-empty text wins, as it does across files.
  store.AddFile("one", "fr-fr", {{"a", "A1"}, {"a", "A2"}, {"a", ""}, {"b", ""}, {"e", ""}});
  EXPECT_EQ("A2", store.Find("fr-fr", "a"));
  EXPECT_EQ("B0", store.Find("fr-fr", "b"));
  EXPECT_EQ("", store.Find("fr-fr", "e"));
  EXPECT_EQ(std::nullopt, store.Find("fr-fr", "c"));
  EXPECT_EQ((std::vector<std::string>{"zero", "one"}), store.Files());
}

// "count" exists in both languages, so the French text shows that the tag decides. A malformed
// template yields its error text, and one that fills to nothing yields the ID.
TEST(Translate, LooksUpOnlyTheBoundLanguage) {
  CatalogueStore store;
  store.AddFile("en", "en-us", {{"only-english", "English"}, {"count", "{{.N}} items"}});
  store.AddFile("fr", "fr-fr",
                {{"count", "{{.N}} éléments"}, {"broken", "{{.N"}, {"blank", "{{.Blank}}"}});
  auto fr = BindTranslator(store, "fr-fr");
  EXPECT_EQ("2 éléments", fr("count", {{"N", 2}}));
  // No fall-back to English: a missing ID shows as itself.
  EXPECT_EQ("only-english", fr("only-english", {}));
  EXPECT_EQ("nowhere", fr("nowhere", {}));
  EXPECT_EQ("template: {{.N:1: unclosed action", fr("broken", {}));
  EXPECT_EQ("blank", fr("blank", {{"Blank", ""}}));
  EXPECT_EQ("x", BindTranslator(store, "xx")("x", {}));
}

// "Stable" lies in the oldest layer, so each lookup passes over all the layers the writer has
// added by then.
TEST(CatalogueStore, TranslatesWhileLoading) {
  CatalogueStore store;
  store.AddFile("base", "en-us", {{"stable", "Stable"}});
  std::thread writer([&store] {
    for (int i = 0; i < 200; ++i) {
      store.AddFile("more", "en-us", {{"id" + std::to_string(i), "text"}});
    }
  });
  auto t = BindTranslator(store, "en-us");
  for (int i = 0; i < 200; ++i) EXPECT_EQ("Stable", t("stable", {}));
  // Joined before the last check, which needs the final entry, and before the store that the
  // thread refers to is destroyed.
  writer.join();
  EXPECT_EQ("text", t("id199", {}));
}

}  // namespace
}  // namespace vaultry::i18n
