#include "i18n/catalogue.h"

#include <algorithm>
#include <mutex>

#include "base/format.h"
#include "base/json.h"
#include "i18n/message_template.h"

namespace vaultry::i18n {

namespace {

// Reads a catalogue as a stream of parse events instead of building a document tree:
// every command start parses one or two catalogues, and the tree's allocations were most
// of that cost. Accepts exactly one array of objects whose "id" and "translation" members
// are texts; other members are skipped.
class CatalogueReader : public nlohmann::json_sax<Json> {
 public:
  std::vector<CatalogueEntry> entries;
  std::string problem;

  bool null() override { return Scalar(); }
  bool boolean(bool) override { return Scalar(); }
  bool number_integer(number_integer_t) override { return Scalar(); }
  bool number_unsigned(number_unsigned_t) override { return Scalar(); }
  bool number_float(number_float_t, const string_t&) override { return Scalar(); }
  bool binary(binary_t&) override { return Scalar(); }
  bool string(string_t& value) override {
    if (depth_ == 2 && key_ == "id") {
      id_ = std::move(value), has_id_ = true;
    } else if (depth_ == 2 && key_ == "translation") {
      translation_ = std::move(value), has_translation_ = true;
    } else if (depth_ < 2) {
      return Fail();
    }
    return true;
  }
  bool start_object(std::size_t) override {
    if (depth_ == 0 || (depth_ == 1 && !in_array_)) return Fail();
    if (depth_ == 1) has_id_ = has_translation_ = false;
    ++depth_;
    return true;
  }
  bool end_object() override {
    if (--depth_ == 1) {
      size_t i = entries.size();
      if (!has_id_) return Fail(Format("entry %d has no text \"id\"", i));
      if (!has_translation_) return Fail(Format("entry %d has no text \"translation\"", i));
      entries.push_back({std::move(id_), std::move(translation_)});
    }
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0)
      in_array_ = true;
    else if (depth_ == 1)
      return Fail();
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 2) key_ = std::move(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    return Fail(e.what());
  }

 private:
  // A scalar is only allowed as the value of a member of an entry; there, "id" and
  // "translation" must be texts.
  bool Scalar() {
    if (depth_ < 2 || key_ == "id" || key_ == "translation") return Fail();
    return true;
  }
  bool Fail(std::string why = "") {
    problem = why.empty() ? Format("entry %d is not an object with text \"id\" and \"translation\"",
                                   entries.size())
                          : std::move(why);
    return false;
  }

  int depth_ = 0;
  bool in_array_ = false;
  std::string key_;
  std::string id_, translation_;
  bool has_id_ = false, has_translation_ = false;
};

}  // namespace

Result<std::vector<CatalogueEntry>> ParseCatalogue(std::string_view json) {
  CatalogueReader reader;
  bool ok = false;
  try {
    ok = Json::sax_parse(json.begin(), json.end(), &reader);
  } catch (const Json::exception& e) {
    return Error(e.what());
  }
  if (!ok)
    return Error(reader.problem.empty() ? "a catalogue must be a JSON array" : reader.problem);
  return std::move(reader.entries);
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
