#pragma once
// The label of a heredoc or nowdoc and the indentation in front of its closing label.
#include <memory>
#include <string>
#include <string_view>

namespace Quillon::PHP::Syntax {

class HereDocTokenValue {
 public:
  // The indentation views the source text, which must outlive the value.
  explicit HereDocTokenValue(std::u16string label, std::u16string_view indentation = {})
      : label_(std::move(label)), indentation_(indentation) {}
  HereDocTokenValue(const HereDocTokenValue&) = delete;
  HereDocTokenValue& operator=(const HereDocTokenValue&) = delete;

  const std::u16string& Label() const { return label_; }
  std::u16string_view Indentation() const { return indentation_; }

  // A clone owns a copy of the indentation, so that a saved lexer state stays valid
  // after the text it was taken from is gone.
  std::shared_ptr<const HereDocTokenValue> Clone() const {
    auto copy = std::make_shared<HereDocTokenValue>(label_);
    copy->ownedIndentation_.assign(indentation_);
    copy->indentation_ = copy->ownedIndentation_;
    return copy;
  }

  // The value itself when the indentation has the same characters, else a new value.
  static std::shared_ptr<const HereDocTokenValue> WithIndentation(const std::shared_ptr<const HereDocTokenValue>& self,
                                                                  std::u16string_view indentation) {
    if (self->indentation_ == indentation) return self;
    return std::make_shared<HereDocTokenValue>(self->label_, indentation);
  }

  bool Equals(const HereDocTokenValue* other) const {
    return other != nullptr && label_ == other->label_ && indentation_ == other->indentation_;
  }
  int32_t GetHashCode() const {
    return static_cast<int32_t>(std::hash<std::u16string>{}(label_)) ^ static_cast<int32_t>(indentation_.size());
  }

 private:
  std::u16string label_;
  std::u16string ownedIndentation_;
  std::u16string_view indentation_;
};

}  // namespace Quillon::PHP::Syntax
