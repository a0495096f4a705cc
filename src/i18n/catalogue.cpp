#include "i18n/catalogue.h"

#include <algorithm>
#include <mutex>

#include "base/format.h"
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
    if (c == '_') c = '-';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return tag;
}

void CatalogueStore::AddFile(std::string_view file, std::string_view tag,
                             const std::vector<CatalogueEntry>& entries) {
  std::unique_lock lock(mutex_);
  auto& messages = languages_[std::string(tag)];
  for (const auto& e : entries) {
    auto [it, added] = messages.try_emplace(e.id, e.translation);
    if (!added && !e.translation.empty()) it->second = e.translation;
  }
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
  auto language = languages_.find(std::string(tag));
  if (language == languages_.end()) return std::nullopt;
  auto message = language->second.find(std::string(id));
  if (message == language->second.end()) return std::nullopt;
  return message->second;
}

CatalogueStore& ProcessStore() {
  static CatalogueStore store;
  return store;
}

std::string Translate(const CatalogueStore& store, std::string_view tag, std::string_view id,
                      const Values& values) {
  auto text = store.Find(tag, id);
  if (!text) return std::string(id);
  if (text->find("{{") == std::string::npos) return *text;
  auto filled = ExecuteTemplate(*text, values);
  if (!filled) return filled.error().message();
  if (filled->empty()) return std::string(id);
  return *filled;
}

TranslateFunc BindTranslator(const CatalogueStore& store, std::string tag) {
  return [&store, tag = std::move(tag)](std::string_view id, const Values& values) {
    return Translate(store, tag, id, values);
  };
}

}  // namespace vaultry::i18n
