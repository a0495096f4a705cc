/*
 * Picks the language of the SDK's own texts from a list of wanted locale names. Tfunc splits each
 * name into language tags, matches them against the tags of the embedded catalogues, loads the
 * winner into the store and binds a translator to it. Both the list of catalogues and the loader
 * take the tag from the file name through normalizeLocale, so the tag that matched is also the one
 * the entries are stored under. When the search ends without a match, the English translator bound
 * at the start is the answer.
 */
#include "i18n/sdk_locale.h"

#include <algorithm>
#include <unordered_set>

#include "base/exit.h"
#include "base/format.h"
#include "i18n/plugin_locale.h"
#include "i18n/resources.h"

namespace vaultry::i18n::sdk {
namespace {

constexpr std::string_view kCatalogueSuffix = ".all.json";

// Cuts after the last slash of either kind. The result is a view into the caller's text, so that
// text must outlive it.
std::string_view FileName(std::string_view path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view TrimBlanks(std::string_view s) {
  auto first = s.find_first_not_of(" \t\r\n");
  // An empty or all-blank piece ends here, since substr throws when it is given npos as its start.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The ISO 639-1 language codes. Only two-letter languages can begin a supported name,
// so this is the whole of what a language subtag needs to be known for.
bool IsKnownLanguage(std::string_view language) {
  static const std::unordered_set<std::string_view> kLanguages = {
      "aa", "ab", "ae", "af", "ak", "am", "an", "ar", "as", "av", "ay", "az", "ba", "be", "bg",
      "bh", "bi", "bm", "bn", "bo", "br", "bs", "ca", "ce", "ch", "co", "cr", "cs", "cu", "cv",
      "cy", "da", "de", "dv", "dz", "ee", "el", "en", "eo", "es", "et", "eu", "fa", "ff", "fi",
      "fj", "fo", "fr", "fy", "ga", "gd", "gl", "gn", "gu", "gv", "ha", "he", "hi", "ho", "hr",
      "ht", "hu", "hy", "hz", "ia", "id", "ie", "ig", "ii", "ik", "io", "is", "it", "iu", "ja",
      "jv", "ka", "kg", "ki", "kj", "kk", "kl", "km", "kn", "ko", "kr", "ks", "ku", "kv", "kw",
      "ky", "la", "lb", "lg", "li", "ln", "lo", "lt", "lu", "lv", "mg", "mh", "mi", "mk", "ml",
      "mn", "mr", "ms", "mt", "my", "na", "nb", "nd", "ne", "ng", "nl", "nn", "no", "nr", "nv",
      "ny", "oc", "oj", "om", "or", "os", "pa", "pi", "pl", "ps", "pt", "qu", "rm", "rn", "ro",
      "ru", "rw", "sa", "sc", "sd", "se", "sg", "si", "sk", "sl", "sm", "sn", "so", "sq", "sr",
      "ss", "st", "su", "sv", "sw", "ta", "te", "tg", "th", "ti", "tk", "tl", "tn", "to", "tr",
      "ts", "tt", "tw", "ty", "ug", "uk", "ur", "uz", "ve", "vi", "vo", "wa", "wo", "xh", "yi",
      "yo", "za", "zh", "zu"};
  return kLanguages.count(language) > 0;
}

// Region codes that name a script rather than a region for Chinese.
std::string Canonical(std::string tag) {
  // Compares whole tags that are already lower-cased. Unmapped, zh-tw would shorten to zh in Tfunc
  // and meet zh-hans first; zh-hant-tw needs no entry, as it shortens to zh-hant.
  if (tag == "zh-cn" || tag == "zh-sg") return "zh-hans";
  if (tag == "zh-hk" || tag == "zh-tw") return "zh-hant";
  return tag;
}

}  // namespace

std::string normalizeLocale(std::string_view name) { return LanguageTag(name); }

std::map<std::string, std::string> supportedLocales() {
  std::map<std::string, std::string> out;
  for (const auto& path : AssetNames()) {
    std::string_view name = FileName(path);
    // The length test comes first because the subtraction would wrap for a name shorter than the
    // suffix.
    if (name.size() >= kCatalogueSuffix.size() &&
        name.substr(name.size() - kCatalogueSuffix.size()) == kCatalogueSuffix) {
      name.remove_suffix(kCatalogueSuffix.size());
    }
    // Files whose names normalise alike share one entry, and the path listed last wins.
    out[normalizeLocale(name)] = path;
  }
  return out;
}

std::vector<std::string> ParseLanguageTags(std::string_view name) {
  std::vector<std::string> tags;
  size_t start = 0;
  while (start <= name.size()) {
    // Without a further separator find_first_of gives npos, which min turns into the end of the
    // text; start then passes the end and the loop stops.
    size_t end = std::min(name.find_first_of(",;.", start), name.size());
    std::string tag = LanguageTag(TrimBlanks(name.substr(start, end - start)));
    // A q-value falls out here: "fr;q=0.9" gives the pieces "fr", "q=0" and "9", and only "fr" is
    // a language. Weights therefore play no part, and tags keep the order of the text.
    if (IsKnownLanguage(std::string_view(tag).substr(0, tag.find('-')))) {
      tags.push_back(std::move(tag));
    }
    start = end + 1;
  }
  return tags;
}

Error LoadAssetInto(std::string_view path, CatalogueStore& store) {
  std::string key = "sdk:" + std::string(path);
  // A second load of the same path succeeds without reading or parsing anything.
  if (store.HasFile(key)) return Error();
  std::string_view locale = FileName(path);
  // The suffix is cut by length alone, so the path must end in it: "en_US.all.json" leaves
  // "en_US".
  if (locale.size() > kCatalogueSuffix.size()) locale.remove_suffix(kCatalogueSuffix.size());
  if (auto compiled = CompiledAsset(path); !compiled.empty()) {
    store.AddCompiled(key, normalizeLocale(locale), compiled);
    return Error();
  }
  auto bytes = Asset(path);
  if (!bytes.ok())
    return Error(Format("Could not load asset '%s': %s", path, bytes.error().message()));
  auto entries = ParseCatalogue(std::move(*bytes));
  if (!entries.ok()) {
    return Error(Format("Could not load translations '%s': %s", path, entries.error().message()));
  }
  store.AddFile(key, normalizeLocale(locale), std::move(*entries));
  return Error();
}

void loadAsset(std::string_view path, CatalogueStore& store, Writer& err) {
  if (Error e = LoadAssetInto(path, store); !e.ok()) {
    err << e.message() << "\n";
    Exit(1);
  }
}

TranslateFunc Tfunc(const std::vector<std::string>& names, CatalogueStore& store) {
  TranslateFunc english = BindTranslator(store, LanguageTag(kDefaultLocale));
  std::map<std::string, std::string> supported;  // listed when a name needs it
  for (const auto& name : names) {
    if (name.empty()) continue;
    // Compared before any normalising, so "en-US" takes the long way through the search below.
    if (name == kDefaultLocale) return english;
    for (const auto& parsed : ParseLanguageTags(name)) {
      if (supported.empty()) supported = supportedLocales();
      std::string tag = Canonical(parsed);
      // Longest prefix first: de-at, then de.
      for (std::string prefix = tag; !prefix.empty();) {
        for (const auto& [locale, path] : supported) {
          // The map is sorted, so a bare zh meets zh-hans before zh-hant. The comparison goes by
          // characters, not subtags: a lone "e" would match en-us if ParseLanguageTags let it
          // through.
          if (locale.compare(0, prefix.size(), prefix) == 0) {
            loadAsset(path, store);
            return BindTranslator(store, locale);
          }
        }
        auto dash = prefix.rfind('-');
        prefix = dash == std::string::npos ? "" : prefix.substr(0, dash);
      }
    }
  }
  return english;
}

}  // namespace vaultry::i18n::sdk
