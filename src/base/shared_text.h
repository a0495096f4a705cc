// A text that several holders share without copying it, whatever holds its bytes: a
// document parsed from an answer's body points into that body, and the body may outlive
// the document.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vaultry {

class SharedText {
 public:
  // The empty text.
  SharedText() = default;
  // Takes `text` over.
  explicit SharedText(std::string text) {
    auto owned = std::make_shared<const std::string>(std::move(text));
    view_ = *owned;
    owner_ = std::move(owned);
  }
  // The bytes `text`, which `owner` holds and keeps alive.
  SharedText(std::shared_ptr<const void> owner, std::string_view text)
      : owner_(std::move(owner)), view_(text) {}

  std::string_view view() const { return view_; }
  // The bytes `part`, which must lie within this text, sharing its holder.
  SharedText Part(std::string_view part) const { return SharedText(owner_, part); }

 private:
  std::shared_ptr<const void> owner_;
  std::string_view view_;
};

}  // namespace vaultry
