#pragma once
// Text operations shared across the model and the features: identifiers split
// into words and rewritten in a naming convention (the .editorconfig keys of
// the formatter, view names of frameworks), first-character case, line
// splitting, word tests and join helpers.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringComparison.h"

namespace Quillon::PHP::Nodes {

struct StringExtension {
  enum class NamingConvention : int32_t {
    camelCase = 0,
    Default = 0,
    CamelCase = 1,
    PascalCase = 2,
    snake_case = 3,
    SpaceSeparatedLowerCase = 4,
    KebabCaseLowerCase = 5,
  };

  // The words of an identifier: '_', '.', '/', ' ' and '-' separate words and
  // belong to none (so doubled separators give an empty word); a new word also
  // starts at an upper-case letter after a lower-case one and at a letter
  // after a non-letter. getHTMLValue is get + HTMLValue.
  static std::vector<std::u16string_view> SplitToWords(std::u16string_view text);
  // Appends one word in the convention's form; the builder's being empty
  // makes it the first word.
  static void AdjustWordForConvention(std::u16string& builder, std::u16string_view word, NamingConvention convention);
  // The prefix as the first word, then the identifier's words (empty ones skipped).
  static std::u16string AdjustIdentifier(std::u16string_view prefix, std::u16string_view identifier,
                                         NamingConvention convention);
  // A view name: words in kebab case, a word after '/' joined with '.'.
  static std::u16string LaravelViewKebabCase(std::u16string_view prefix, std::u16string_view name);

  static std::u16string ToLowerFirstChar(std::optional<std::u16string_view> text);
  static std::u16string ToUpperFirstChar(std::optional<std::u16string_view> text);

  // The text starts with the word and no letter or digit follows it.
  static bool StartsWithWord(std::u16string_view text, std::u16string_view word, Platform::StringComparison comparison);
  // -1 when all of it is white space.
  static int32_t IndexOfNonWhiteSpace(std::u16string_view text);
  // The last character is CR, LF, NEL, LS or PS.
  static bool EndsWithLineBreak(std::u16string_view text);
  static std::u16string& TrimEnd(std::u16string& builder);
  // The items with the separator between neighbours; a missing item adds
  // nothing but keeps its separators. A null builder names "result".
  static std::u16string& AppendJoin(std::u16string* result, std::optional<std::u16string_view> separator,
                                    std::span<const std::optional<std::u16string_view>> items);
  // Before every item but the first the separator, then before every item the prefix.
  static std::u16string& AppendJoin(std::u16string* result, char16_t separator, std::optional<std::u16string_view> prefix,
                                    std::span<const std::optional<std::u16string_view>> items);

  // Lines split at CR, LF and CR LF; a text ending with a break yields a last
  // empty line, and the empty text one empty line.
  class SplitLinesEnumerator {
   public:
    SplitLinesEnumerator(std::u16string_view text, bool keepLineBreaks) : text_(text), keep_(keepLineBreaks) {}
    bool MoveNext();
    std::u16string_view Current() const { return current_; }

   private:
    std::u16string_view text_;
    bool keep_;
    size_t position_ = 0;
    std::u16string_view current_;
  };
};

}  // namespace Quillon::PHP::Nodes
