// Checks the catalogue files as shipped in resources/i18n/ and their embedded copies.
#include "i18n/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "i18n/catalogue.h"
#include "i18n/plugin_locale.h"

namespace vaultry::i18n {
namespace {

const std::filesystem::path kCatalogueDir =
    std::filesystem::path(VAULTRY_SOURCE_DIR) / "resources" / "i18n";

// Binary mode keeps line ends as they are stored, which the byte-for-byte comparisons with the
// embedded copies need.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// A file that does not parse is recorded as a failure and yields no entries, so the calling test
// goes on to the other locales instead of stopping.
std::vector<CatalogueEntry> ReadCatalogue(const std::string& set, std::string_view locale) {
  auto path = kCatalogueDir / set / (std::string(locale) + ".all.json");
  auto entries = ParseCatalogue(ReadFile(path));
  EXPECT_TRUE(entries.ok()) << path << ": " << entries.error().message();
  return entries.ok() ? *entries : std::vector<CatalogueEntry>{};
}

std::map<std::string, std::string> AsMap(const std::vector<CatalogueEntry>& entries) {
  std::map<std::string, std::string> out;
  // The last entry of a repeated ID wins, so the map comes out smaller than the list. The
  // duplicate check below relies on that.
  for (const auto& e : entries) out[e.id] = e.translation;
  return out;
}

// The placeholders of a text, sorted, and how many line breaks and tabs it has: what
// every translation must keep from its English text.
std::string Shape(const std::string& text) {
  // Matches only the form without blanks inside the braces: a translation with {{ .NAME }} where
  // the English has {{.NAME}} gets another shape, although both are valid templates.
  static const std::regex placeholder(R"(\{\{\.[A-Za-z_][A-Za-z0-9_]*\}\})");
  std::vector<std::string> names;
  for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) {
    names.push_back(it->str());
  }
  // Word order differs between languages, so the order of placeholders must not count: "{{.B}} of
  // {{.A}}" and "{{.A}}: {{.B}}" both list {{.A}}{{.B}}. Repeats stay in the list, so using a
  // placeholder twice instead of once does show.
  std::sort(names.begin(), names.end());
  std::string shape;
  for (const auto& n : names) shape += n;
  // The doubled backslash puts a visible \n into the shape rather than a line break, which keeps
  // failure output on one line. "Similar commands:\n\t{{.SUGGESTIONS}}\n" gives "{{.SUGGESTIONS}}
  // \n2 \t1".
  shape += " \\n" + std::to_string(std::count(text.begin(), text.end(), '\n'));
  shape += " \\t" + std::to_string(std::count(text.begin(), text.end(), '\t'));
  return shape;
}

TEST(CatalogueFiles, EveryLocaleHasTheEnglishIdsAndPlaceholders) {
  for (const std::string set : {"plugin", "sdk"}) {
    auto english = AsMap(ReadCatalogue(set, "en_US"));
    // The fixed counts catch a message dropped from all locales at once, which comparing them with
    // English would miss. Adding or removing a message means changing the number here.
    EXPECT_EQ(set == "plugin" ? 134u : 20u, english.size());
    // English is compared with itself too, which checks it for duplicate IDs and empty texts.
    for (auto locale : kSupportedLocales) {
      auto entries = ReadCatalogue(set, locale);
      auto translated = AsMap(entries);
      EXPECT_EQ(entries.size(), translated.size()) << set << "/" << locale << ": duplicate IDs";
      for (const auto& [id, text] : english) {
        auto it = translated.find(id);
        if (it == translated.end()) {
          ADD_FAILURE() << set << "/" << locale << " lacks " << id;
          // Without a translation there is no iterator to read from, so the checks below must be
          // skipped.
          continue;
        }
        EXPECT_FALSE(it->second.empty()) << set << "/" << locale << " " << id;
        EXPECT_EQ(Shape(text), Shape(it->second)) << set << "/" << locale << " " << id;
      }
      // The loop above finds missing IDs and this one extra IDs; together they demand equal ID
      // sets.
      for (const auto& [id, text] : translated) {
        EXPECT_TRUE(english.count(id)) << set << "/" << locale << " has extra " << id;
      }
    }
  }
}

TEST(CatalogueFiles, ShippedLayoutIsSortedWithTwoSpaceIndentation) {
  for (const std::string set : {"plugin", "sdk"}) {
    for (auto locale : kSupportedLocales) {
      auto entries = ReadCatalogue(set, locale);
      // Equal neighbours count as sorted here; repeated IDs are caught by the duplicate check in
      // the test above.
      EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                                 [](const auto& a, const auto& b) { return a.id < b.id; }))
          << set << "/" << locale;
      auto text = ReadFile(kCatalogueDir / set / (std::string(locale) + ".all.json"));
      // rfind with position 0 can match only at the very start, so this is a test for a prefix.
      EXPECT_EQ(0u, text.rfind("[\n  {\n    \"id\": ", 0)) << set << "/" << locale;
      // The expected ending is seven characters long, hence the 7: the last entry's closing brace,
      // the bracket and one final line break.
      EXPECT_EQ("\n  }\n]\n", text.substr(text.size() - 7)) << set << "/" << locale;
    }
  }
}

TEST(CatalogueFiles, TheOutcomeWordsOfEachLocale) {
  struct Row {
    const char* locale;
    const char* failed;
    const char* ok;
    const char* nothing;
  } rows[] = {
      {"en_US", "FAILED", "OK", "Nothing to show."},
      {"de_DE", "FEHLGESCHLAGEN", "OK", "Keine anzuzeigenden Daten"},
      {"es_ES", "ERROR", "Correcto", "Nada que mostrar."},
      {"fr_FR", "ECHEC", "OK", "Rien à afficher."},
      {"it_IT", "NON RIUSCITO", "OK", "Nessun elemento da visualizzare."},
      {"ja_JP", "失敗", "OK", "表示されるものはありません。"},
      {"ko_KR", "실패", "확인", "표시할 항목이 없습니다."},
      {"pt_BR", "COM FALHA", "OK", "Nada para mostrar."},
      {"zh_Hans", "失败", "确定", "没有任何要显示的内容。"},
      {"zh_Hant", "失敗", "確定", "沒有可顯示的項目"},
  };
  for (const auto& row : rows) {
    // The maps are not const because operator[] is used on them: a missing ID reads as an empty
    // text and fails the comparison.
    auto sdk = AsMap(ReadCatalogue("sdk", row.locale));
    auto plugin = AsMap(ReadCatalogue("plugin", row.locale));
    EXPECT_EQ(row.failed, sdk["FAILED"]) << row.locale;
    EXPECT_EQ(row.ok, sdk["OK"]) << row.locale;
    EXPECT_EQ(row.nothing, plugin["no-data-for-table"]) << row.locale;
  }
}

// Help pages head the options with the locale's word for "options"; the messages about a
// single option must use that word too, never a second one for "flag", in one screen. And
// an ASCII hyphen between blanks is no dash in any of these languages.
TEST(CatalogueFiles, TranslationsCallOptionsByOneWord) {
  // The words are fragments so that one entry covers several forms: "ption" fits both "Option" and
  // "option", "opci" both "opción" and "opciones". The search is case-sensitive.
  struct Row {
    const char* locale;
    const char* options_word;  // as it appears in every message about an option
    const char* flag_word;     // the word the catalogue must not use besides it
  } rows[] = {
      {"de_DE", "ption", "Flag"},        {"es_ES", "opci", "indicador"},
      {"fr_FR", "option", "indicateur"}, {"it_IT", "opzion", "indicator"},
      {"ja_JP", "オプション", "フラグ"}, {"ko_KR", "옵션", "플래그"},
      {"pt_BR", "opç", "sinalizador"},   {"zh_Hans", "选项", "标志"},
      {"zh_Hant", "選項", "旗標"},
  };
  const std::regex placeholder(R"(\{\{\.[A-Za-z_][A-Za-z0-9_]*\}\})");
  // Only these messages must contain the options word, but the loop further down looks for the
  // flag word in the whole catalogue.
  const char* option_messages[] = {
      "json-parsing-error",           "model-parsing-error",    "base64-parsing-error",
      "date-parsing-error",           "datetime-parsing-error", "missing-flags-argument-error",
      "missing-required-flags-error", "unknown-flag-error",     "unknown-shorthand-flag-error",
  };
  for (const auto& row : rows) {
    auto plugin = AsMap(ReadCatalogue("plugin", row.locale));
    for (const char* id : option_messages) {
      EXPECT_NE(std::string::npos, plugin[id].find(row.options_word)) << row.locale << " " << id;
    }
    for (const auto& [id, text] : plugin) {
      // Placeholder names are not words the user reads, so they are cut out first; a {{.Flag}}
      // would otherwise fail the German row.
      std::string words = std::regex_replace(text, placeholder, "");
      EXPECT_EQ(std::string::npos, words.find(row.flag_word)) << row.locale << " " << id;
      EXPECT_EQ(std::string::npos, words.find(" - ")) << row.locale << " " << id;
    }
  }
}

TEST(CatalogueFiles, EnglishTextsWithAddresses) {
  auto english = AsMap(ReadCatalogue("plugin", "en_US"));
  EXPECT_EQ(
      "Could not authenticate the plugin.\nYou must either log in with 'tarvex login', export "
      "credentials as environment variables, or store them in a credentials file.\nFor more "
      "information, see https://vaultry.dev/docs/configuration.\nError",
      english["credentials-error"]);
  EXPECT_EQ(
      "Use the Tarvex® Vaultry service to create and manage secrets that are used in other "
      "Tarvex services or your custom-built applications.\n\nView the CLI reference: "
      "https://vaultry.dev/docs/cli-reference",
      english["vaultry-long-description"]);
  // The tab before the placeholder and the final line break are part of the text, and Shape holds
  // the translations to the same counts.
  EXPECT_EQ("Similar commands:\n\t{{.SUGGESTIONS}}\n", english["suggestions"]);
}

TEST(Asset, EmbeddedFilesAreTheShippedOnes) {
  // Equal counts, together with finding each locale's path below, prove that neither set holds a
  // file for another locale.
  EXPECT_EQ(kSupportedLocales.size(), AssetNames().size());
  EXPECT_EQ(kSupportedLocales.size(), sdk::AssetNames().size());
  for (auto locale : kSupportedLocales) {
    std::string path = "i18n/resources/" + std::string(locale) + ".all.json";
    auto plugin = Asset(path);
    // ASSERT leaves the test here, since the result may be dereferenced only when it holds bytes.
    ASSERT_TRUE(plugin.ok()) << plugin.error().message();
    EXPECT_EQ(ReadFile(kCatalogueDir / "plugin" / (std::string(locale) + ".all.json")), *plugin);
    // The local variable does not hide the namespace: a name before "::" is looked up only among
    // namespaces, types and templates.
    auto sdk = sdk::Asset(path);
    ASSERT_TRUE(sdk.ok()) << sdk.error().message();
    EXPECT_EQ(ReadFile(kCatalogueDir / "sdk" / (std::string(locale) + ".all.json")), *sdk);
  }
}

// The default language is also compiled in as tables: they must say exactly what the
// shipped files say, text for text, whatever characters the texts hold.
TEST(CompiledAsset, TablesEqualTheShippedEnglishFiles) {
  const std::string path = "i18n/resources/en_US.all.json";
  // First pass the plug-in's table, second pass the host SDK's.
  for (bool plugin : {true, false}) {
    std::span<const CatalogueText> texts = plugin ? CompiledAsset(path) : sdk::CompiledAsset(path);
    auto file =
        ParseCatalogue(ReadFile(kCatalogueDir / (plugin ? "plugin" : "sdk") / "en_US.all.json"));
    ASSERT_TRUE(file.ok()) << file.error().message();
    std::map<std::string, std::string> expected;
    for (const auto& e : *file) expected[e.id] = e.translation;
    std::map<std::string, std::string> compiled;
    for (const auto& t : texts) compiled[std::string(t.id)] = std::string(t.translation);
    EXPECT_EQ(expected, compiled);
    // The map sorts whatever it is given, so equal maps say nothing about the table's own order.
    // It is checked separately.
    EXPECT_TRUE(
        std::is_sorted(texts.begin(), texts.end(), [](auto& a, auto& b) { return a.id < b.id; }));
  }
  // Equal pointers show that both spellings lead to the same table, not merely to equal texts.
  EXPECT_EQ(CompiledAsset(path).data(), CompiledAsset("i18n\\resources\\en_US.all.json").data());
  // French is embedded in compressed form only, so its path is valid for Asset but has no table.
  // The next line fails for its lower-case "us".
  EXPECT_TRUE(CompiledAsset("i18n/resources/fr_FR.all.json").empty());
  EXPECT_TRUE(sdk::CompiledAsset("i18n/resources/en_us.all.json").empty());
}

TEST(Asset, LookUpIsExactAfterTurningBackslashes) {
  EXPECT_TRUE(Asset("i18n\\resources\\fr_FR.all.json").ok());
  // Both kinds of slash may be mixed within one path.
  EXPECT_TRUE(sdk::Asset("i18n\\resources/fr_FR.all.json").ok());
  EXPECT_EQ("Asset i18n/resources/fr_fr.all.json not found",
            Asset("i18n/resources/fr_fr.all.json").error().message());
  // The message repeats the path as the caller wrote it, backslashes included.
  EXPECT_EQ("Asset i18n\\resources\\nl_NL.all.json not found",
            sdk::Asset("i18n\\resources\\nl_NL.all.json").error().message());
  // Neither a leading slash nor a bare file name is completed to the stored path.
  EXPECT_FALSE(Asset("/i18n/resources/fr_FR.all.json").ok());
  EXPECT_FALSE(Asset("fr_FR.all.json").ok());
}

TEST(Asset, BrokenStoredFileFailsWithItsPath) {
  const unsigned char not_gzip[] = {'h', 'e', 'l', 'l', 'o'};
  const unsigned char truncated[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03};
  // A table made up here lets FindAsset meet broken data, which the embedded sets should not
  // contain.
  const EmbeddedFile files[] = {{"a/x.json", not_gzip, sizeof not_gzip},
                                {"a/y.json", truncated, sizeof truncated}};
  auto x = FindAsset(files, "a\\x.json");
  EXPECT_EQ(ErrorKind::kRead, x.error().kind());
  // Asked for with a backslash, the file is reported with a slash. Only the start of the message
  // is compared, which leaves the wording of the cause open.
  EXPECT_EQ(0u, x.error().message().rfind("Read \"a/x.json\": ", 0)) << x.error().message();
  EXPECT_EQ("Read \"a/y.json\": unexpected EOF", FindAsset(files, "a/y.json").error().message());
}

}  // namespace
}  // namespace vaultry::i18n
