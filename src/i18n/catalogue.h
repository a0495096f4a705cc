// The catalogue store: for each language tag ("en-us", "zh-hans"), the catalogues added
// for it, each a table from message ID to message template. One store serves the whole process
// (ProcessStore); the plug-in's and the host SDK's catalogues of one locale share its language
// entry, since their IDs never overlap. All member functions are safe to call from several threads:
// loading takes the store's lock for writing, translating for reading.
#pragma once

#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "i18n/embedded.h"
#include "i18n/i18n.h"

namespace vaultry::i18n {

struct CatalogueEntry {
  std::string id;
  std::string translation;
};

// A catalogue file: one JSON array of {"id": text, "translation": text} objects, in any
// order and layout. Other members are ignored; a missing or non-text "id" or
// "translation" is an error.
Result<std::vector<CatalogueEntry>> ParseCatalogue(std::string json);

// The language tag of a locale name: lower case, every "_" turned into "-"
// ("zh_Hant" -> "zh-hant").
std::string LanguageTag(std::string_view locale);

class CatalogueStore {
 public:
  CatalogueStore() = default;
  CatalogueStore(const CatalogueStore&) = delete;
  CatalogueStore& operator=(const CatalogueStore&) = delete;

  // Adds the entries of the file named `file` (a key of the caller's choosing, e.g. its
  // set and path) under `tag`. An ID already there takes the new text unless that text
  // is empty.
  void AddFile(std::string_view file, std::string_view tag, std::vector<CatalogueEntry> entries);
  // The same for a table compiled into the program: `texts` sorted by ID, each ID once,
  // in storage that lives as long as the process. Nothing is copied.
  void AddCompiled(std::string_view file, std::string_view tag,
                   std::span<const CatalogueText> texts);
  // True once AddFile ran for `file`.
  bool HasFile(std::string_view file) const;
  // The files added so far, in the order they were added.
  std::vector<std::string> Files() const;

  // The template of `id` in the language `tag`, if there is one.
  std::optional<std::string> Find(std::string_view tag, std::string_view id) const;

 private:
  // One added file: its texts sorted by ID, each ID once, and what owns them (nothing
  // for a compiled table).
  struct Layer {
    std::span<const CatalogueText> texts;
    std::shared_ptr<const void> owner;
  };
  // A language's files, oldest first. Few languages are ever loaded, so a list does.
  using Language = std::pair<std::string, std::vector<Layer>>;

  void AddLayer(std::string_view file, std::string_view tag, Layer layer);

  mutable std::shared_mutex mutex_;
  std::vector<Language> languages_;
  std::vector<std::string> files_;
};

// The store of this process. It is created on first use and lives until the process
// ends, so translate functions may keep a reference to it.
CatalogueStore& ProcessStore();

// Translates `id` in the language `tag` of `store`: a missing ID gives the ID itself (no
// fall-back to another language); a text containing "{{" is filled from `values` (a
// malformed one gives the failure's text, an empty result the ID); any other text is
// returned as it stands.
std::string Translate(const CatalogueStore& store, std::string_view tag, std::string_view id,
                      const Values& values);

// A translate function bound to one language. `store` must outlive it.
TranslateFunc BindTranslator(const CatalogueStore& store, std::string tag);

}  // namespace vaultry::i18n
