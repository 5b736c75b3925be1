/*
 * Recognises tool instructions at the start of a line comment and builds the snapshots that hold a
 * file's comment data. A comment's text loses its leading markers and is tried against a fixed
 * table in order; the first entry that fits fills in the directive. Snapshots keep their arrays
 * behind shared pointers to const, so a snapshot made from another one copies pointers, while a
 * different kind of source has its arrays copied.
 */
#include "syntax/CommentDirectives.h"

#include <unicode/uchar.h>

#include "platform/Ascii.h"
#include "platform/Exceptions.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax {

namespace {

struct DirectiveDef {
  std::u16string_view Prefix;
  bool IgnoreCase;
  int32_t Kind;
  bool MatchAsPrefix;
};

constexpr DirectiveDef Directives[] = {
    {u"phpcs:", false, Phpcs, true},
    {u"@phpstan-ignore", false, PhpStanIgnore, false},
    {u"region", true, Region, false},
    {u"endregion", true, EndRegion, false},
    {u"@formatter:", false, Formatter, true},
    {u"@php-format", false, Formatter, false},
    {u"@php-formatter:", false, Formatter, true},
};

bool StartsWith(std::u16string_view text, std::u16string_view prefix, bool ignoreCase) {
  return ignoreCase ? Platform::StartsWithAsciiIgnoreCase(text, prefix) : text.starts_with(prefix);
}

// A word ends at the end of the text or at any character that is neither a
// letter nor a decimal digit.
bool WordEndsAt(std::u16string_view text, size_t at) {
  if (at >= text.size()) return true;
  UChar32 c = text[at];
  return !(u_isalpha(c) || u_charType(c) == U_DECIMAL_DIGIT_NUMBER);
}

std::u16string_view TrimWhite(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && u_isUWhiteSpace(s[b])) ++b;
  while (e > b && u_isUWhiteSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

bool CodeCommentDirectiveParser::TryParser(std::u16string_view text, Text::Span span, CodeCommentDirective& directive) {
  // Reset first, so a caller that reuses one object finds kind 0 and empty strings after a false
  // return.
  directive = CodeCommentDirective();
  size_t i = 0;
  while (i < text.size() && (text[i] == u'/' || text[i] == u'#' || text[i] == u' ' || text[i] == u'\t')) ++i;
  std::u16string_view rest = text.substr(i);
  // Too short for any entry: the shortest prefixes have six characters.
  if (rest.size() < 4) return false;
  for (const DirectiveDef& def : Directives) {
    if (!StartsWith(rest, def.Prefix, def.IgnoreCase)) continue;
    if (!def.MatchAsPrefix && !WordEndsAt(rest, def.Prefix.size())) continue;
    directive.Prefix = std::u16string(def.Prefix);
    // For "// phpcs:ignore Foo" the prefix is "phpcs:" and the text is "ignore Foo".
    directive.Text = std::u16string(TrimWhite(rest.substr(def.Prefix.size())));
    directive.Kind = def.Kind;
    directive.Span = span;
    return true;
  }
  return false;
}

CodeComments::CodeComments()
    : blockComments_(std::make_shared<std::vector<Text::Span>>()),
      docBlocks_(std::make_shared<std::vector<std::shared_ptr<Ast::IDocBlock>>>()),
      lineComments_(std::make_shared<std::vector<Text::Span>>()),
      codeBlocks_(std::make_shared<std::vector<CodeBlockSpans>>()),
      directives_(std::make_shared<std::vector<CodeCommentDirective>>()) {}

CodeComments::CodeComments(const ICodeComments* source) {
  if (!source) throw Platform::ArgumentNullException("ICodeComments");
  if (auto* snap = FastCast<const CodeComments>(source)) {
    blockComments_ = snap->blockComments_;
    docBlocks_ = snap->docBlocks_;
    lineComments_ = snap->lineComments_;
    codeBlocks_ = snap->codeBlocks_;
    directives_ = snap->directives_;
    return;
  }
  blockComments_ = std::make_shared<std::vector<Text::Span>>(source->BlockComments());
  // Only the list is copied; the doc blocks in it stay shared with the source.
  docBlocks_ = std::make_shared<std::vector<std::shared_ptr<Ast::IDocBlock>>>(source->PhpDocBlocks());
  lineComments_ = std::make_shared<std::vector<Text::Span>>(source->LineComments());
  codeBlocks_ = std::make_shared<std::vector<CodeBlockSpans>>(source->CodeBlocks());
  directives_ = std::make_shared<std::vector<CodeCommentDirective>>(source->Directives());
}

const std::shared_ptr<const CodeComments>& CodeComments::Empty() {
  // Held through a pointer that is not deleted, so the reference stays valid even while statics
  // are destroyed at exit.
  static const auto* empty = new std::shared_ptr<const CodeComments>(std::make_shared<CodeComments>());
  return *empty;
}

// Compares addresses, not contents: two default-built snapshots are both empty and still give
// false.
bool CodeComments::SharesArraysWith(const CodeComments& other) const {
  return blockComments_ == other.blockComments_ && docBlocks_ == other.docBlocks_ &&
         lineComments_ == other.lineComments_ && codeBlocks_ == other.codeBlocks_ && directives_ == other.directives_;
}

}  // namespace Quillon::PHP::Syntax
