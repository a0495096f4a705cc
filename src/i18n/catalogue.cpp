/*
 * Reads message catalogues and looks translations up by language and ID. ParseCatalogue yields
 * entries, which AddFile sorts and reduces to one text per ID; AddCompiled takes a table already
 * in that shape. Both add a layer to the language's list under the exclusive lock, and Find
 * searches the layers from the newest back under the shared one. Find returns a copy, so Translate
 * can fill the template after the lock is gone.
 */
#include "i18n/catalogue.h"

#include <algorithm>
#include <mutex>

#include "base/ascii.h"
#include "base/format.h"
#include "base/json_parser.h"
#include "base/json_tree.h"
#include "i18n/message_template.h"

namespace vaultry::i18n {

Result<std::vector<CatalogueEntry>> ParseCatalogue(std::string json) {
  // Every command start reads one or two catalogues: the compact tree reads them in
  // place, at a fraction of the cost of the generic value.
  Result<JsonTree> tree = ParseJsonTree(std::move(json));
  if (!tree.ok()) return tree.error();
  const JsonNode& root = tree->root();
  if (!root.is_array()) return Error("a catalogue must be a JSON array");
  std::vector<CatalogueEntry> entries;
  entries.reserve(root.size());
  for (size_t i = 0; i < root.size(); ++i) {
    const JsonNode* id = root[i].Find("id");
    const JsonNode* translation = root[i].Find("translation");
    if (!root[i].is_object()) {
      // Entries are counted from 0 in these messages. The first bad entry fails the whole
      // catalogue.
      return Error(Format("entry %d is not an object with text \"id\" and \"translation\"", i));
    }
    if (id == nullptr || !id->is_string()) return Error(Format("entry %d has no text \"id\"", i));
    if (translation == nullptr || !translation->is_string()) {
      return Error(Format("entry %d has no text \"translation\"", i));
    }
    entries.push_back({std::string(id->string()), std::string(translation->string())});
  }
  return entries;
}

std::string LanguageTag(std::string_view locale) {
  std::string tag(locale);
  for (char& c : tag) {
    c = c == '_' ? '-' : AsciiLower(c);
  }
  return tag;
}

namespace {

// A template, so that it serves both AddLayer, which changes the list, and the const Find.
template <typename Languages>
auto FindLanguage(Languages& languages, std::string_view tag) {
  return std::find_if(languages.begin(), languages.end(),
                      [tag](const auto& language) { return language.first == tag; });
}

}  // namespace

void CatalogueStore::AddFile(std::string_view file, std::string_view tag,
                             std::vector<CatalogueEntry> entries) {
  // Within a file, as across files, a later text of an ID wins unless it is empty.
  struct Owned {
    std::vector<CatalogueEntry> entries;
    std::vector<CatalogueText> texts;
  };
  auto owned = std::make_shared<Owned>();
  owned->entries = std::move(entries);
  std::vector<CatalogueText>& texts = owned->texts;
  texts.reserve(owned->entries.size());
  for (const auto& e : owned->entries) texts.push_back({e.id, e.translation});
  // Find's binary search needs the order by ID. The sort must be stable, because the loop below
  // takes the later of two equal IDs to be the later one in the file.
  std::stable_sort(texts.begin(), texts.end(), IdLess);
  size_t kept = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    // Compacts in place: for one ID with the texts "x", "" and "y", "x" is kept, "" is passed over
    // and "y" replaces "x", leaving one slot.
    if (kept > 0 && texts[kept - 1].id == texts[i].id) {
      if (!texts[i].translation.empty()) texts[kept - 1] = texts[i];
    } else {
      texts[kept++] = texts[i];
    }
  }
  texts.resize(kept);
  // Taken after the resize, so that it covers just the kept texts. Moving the shared pointer
  // afterwards does not move the vector.
  std::span<const CatalogueText> view = texts;
  AddLayer(file, tag, Layer{view, std::move(owned)});
}

void CatalogueStore::AddCompiled(std::string_view file, std::string_view tag,
                                 std::span<const CatalogueText> texts) {
  AddLayer(file, tag, Layer{texts, nullptr});
}

void CatalogueStore::AddLayer(std::string_view file, std::string_view tag, Layer layer) {
  std::unique_lock lock(mutex_);
  auto language = FindLanguage(languages_, tag);
  if (language == languages_.end()) {
    languages_.emplace_back(std::string(tag), std::vector<Layer>{});
    // emplace_back may reallocate the list and invalidates the end iterator, so the new element is
    // located afresh.
    language = languages_.end() - 1;
  }
  language->second.push_back(std::move(layer));
  // Recorded under the same lock as the layer, so a file that HasFile reports can already be
  // searched. A file added twice is listed twice.
  files_.emplace_back(file);
}

bool CatalogueStore::HasFile(std::string_view file) const {
  std::shared_lock lock(mutex_);
  return std::find(files_.begin(), files_.end(), file) != files_.end();
}

std::vector<std::string> CatalogueStore::Files() const {
  std::shared_lock lock(mutex_);
  return files_;
}

std::optional<std::string> CatalogueStore::Find(std::string_view tag, std::string_view id) const {
  std::shared_lock lock(mutex_);
  auto language = FindLanguage(languages_, tag);
  if (language == languages_.end()) return std::nullopt;
  // The newest file with a non-empty text wins; an ID whose texts are all empty reads as
  // empty.
  std::optional<std::string> found;
  for (auto layer = language->second.rbegin(); layer != language->second.rend(); ++layer) {
    auto text = std::lower_bound(
        layer->texts.begin(), layer->texts.end(), id,
        [](const CatalogueText& t, std::string_view wanted) { return t.id < wanted; });
    // lower_bound gives the first ID not less than the wanted one, which may be a different ID.
    if (text == layer->texts.end() || text->id != id) continue;
    if (!text->translation.empty()) return std::string(text->translation);
    // An empty text does not end the search: an older layer may still supply a real one.
    found = "";
  }
  return found;
}

CatalogueStore& ProcessStore() {
  static CatalogueStore store;
  return store;
}

std::string Translate(const CatalogueStore& store, std::string_view tag, std::string_view id,
                      const Values& values) {
  auto text = store.Find(tag, id);
  if (!text) return std::string(id);
  if (text->find("{{") == std::string::npos) return std::move(*text);
  auto filled = ExecuteTemplate(*text, values);
  // The failure text is shown in place of the message, so a broken template stays visible to the
  // user.
  if (!filled.ok()) return filled.error().message();
  if (filled->empty()) return std::string(id);
  return *filled;
}

TranslateFunc BindTranslator(const CatalogueStore& store, std::string tag) {
  // The tag is moved into the function and owned by it, while the store is captured by reference.
  return [&store, tag = std::move(tag)](std::string_view id, const Values& values) {
    return Translate(store, tag, id, values);
  };
}

}  // namespace vaultry::i18n
