#pragma once
// Doc-comment text (summaries, descriptions) written by humans in a mix of
// plain text, a little HTML, code spans and fences, inline "{@link ...}" and
// "{@see ...}" tags and bare web links, cut into typed pieces and written back
// as Markdown for the editor. Whatever is not recognised stays unchanged.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/Span.h"

namespace Quillon::PHP::DocComments {

class DocBlockText {
 public:
  DocBlockText() = default;
  explicit DocBlockText(std::u16string text) : text_(std::move(text)) {}
  const std::u16string& Text() const { return text_; }

 private:
  std::u16string text_;
};

enum class DocBlockTextTokenKind : int32_t {
  Text = 0,
  Hidden = 1,  // markup that is dropped
  Rule = 2,
  ListItem = 3,
  Code = 4,       // inline code
  CodeBlock = 5,  // code with a line break
  Link = 6,
  Reference = 7,  // an inline see tag
  BoldStart = 8,
  BoldEnd = 9,
  ItalicStart = 10,
  ItalicEnd = 11,
};

struct DocBlockTextToken {
  std::u16string Text;    // for Link and Reference the display text
  std::u16string Info;    // the language of a CodeBlock
  std::u16string Target;  // of a Link or Reference
  DocBlockTextTokenKind Kind = DocBlockTextTokenKind::Text;
  Text::Span Span;  // the stretch of the input the token stands for
};

class DocBlockTextParser {
 public:
  struct HtmlTag {
    std::u16string_view Name;
    // The "lang" attribute of a code fence; empty when none.
    std::u16string_view Lang;
    bool HasLang = false;
    bool Closing = false;  // end tags, self-closing tags, the closing fence
    Text::Span Span;
  };

  // The pieces of the text in order; consecutive pieces cover the text.
  static std::vector<DocBlockTextToken> Parse(std::u16string_view text);
  // Scans for HTML-like tags, code fences and backtick spans, calling back
  // with (start tag, end tag) for every element recognised.
  static void HtmlTags(std::u16string_view chars, const std::function<void(const HtmlTag&, const HtmlTag&)>& callback);
};

struct DocBlockTextExtensions {
  // The text as Markdown. A null argument raises ArgumentNullException("docBlockText").
  static std::u16string ToMarkdown(const DocBlockText* docBlockText);
  static std::u16string ToMarkdown(const DocBlockText& docBlockText) { return ToMarkdown(&docBlockText); }
};

}  // namespace Quillon::PHP::DocComments
