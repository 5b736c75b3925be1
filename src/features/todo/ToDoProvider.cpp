#include "features/todo/ToDoProvider.h"

#include <memory>

#include "parser/Lexer.h"
#include "phpdoc/DocBlock.h"
#include "platform/FastCast.h"
#include "platform/StringComparison.h"
#include "platform/UnicodeData.h"

namespace Quillon::PHP::Features::Todo {

namespace {

using Platform::OrdinalIgnoreCase;
namespace Unicode = Quillon::Library::RegularExpressions::UnicodeData;

bool IsLetter(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  return static_cast<int>(Unicode::GetUnicodeCategory(c)) <= static_cast<int>(Unicode::UnicodeCategory::OtherLetter);
}

bool IsLetterOrDigit(char16_t c) {
  if (c < 0x80) return IsLetter(c) || (c >= u'0' && c <= u'9');
  return IsLetter(c) || Unicode::IsDigit(c);
}

bool IsWhite(char16_t c) { return c < 0x80 ? (c == u' ' || (c >= u'\t' && c <= u'\r')) : Unicode::IsWhiteSpace(c); }

std::u16string_view Trim(std::u16string_view text) {
  size_t start = 0, end = text.size();
  while (start < end && IsWhite(text[start])) ++start;
  while (end > start && IsWhite(text[end - 1])) --end;
  return text.substr(start, end - start);
}

bool ContainsTodo(std::u16string_view text) {
  constexpr std::u16string_view word = u"todo";
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u't' && c != u'T') continue;
    if (OrdinalIgnoreCase::Equals(text.substr(i, word.size()), word)) return true;
  }
  return false;
}

// A line comment's token may carry the line break that ends it; the note's
// location is the comment itself.
Text::Span WithoutLineBreak(std::u16string_view comment, int32_t start) {
  size_t length = comment.size();
  while (length > 0 && (comment[length - 1] == u'\n' || comment[length - 1] == u'\r')) --length;
  return Text::Span(start, static_cast<int32_t>(length));
}

}  // namespace

bool ToDoProvider::MayHoldTodo(std::span<const uint8_t> bytes) {
  if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) return true;
  for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
    if ((bytes[i] | 0x20) != 't') continue;
    if ((bytes[i + 1] | 0x20) == 'o' && (bytes[i + 2] | 0x20) == 'd' && (bytes[i + 3] | 0x20) == 'o') return true;
  }
  return false;
}

void ToDoProvider::CollectFromLineComment(std::vector<ToDoNote>& result, std::u16string_view comment, int32_t start) {
  size_t pos = 0;
  while (pos < comment.size() && (comment[pos] == u'/' || comment[pos] == u'#' || IsWhite(comment[pos]))) ++pos;
  const size_t markerStart = pos;
  if (pos < comment.size() && comment[pos] == u'@') ++pos;
  while (pos < comment.size() && IsLetter(comment[pos])) ++pos;
  std::u16string_view marker = comment.substr(markerStart, pos - markerStart);
  if (!OrdinalIgnoreCase::Equals(marker, u"todo") && !OrdinalIgnoreCase::Equals(marker, u"@todo")) return;
  if (pos < comment.size() && comment[pos] == u':') ++pos;
  ToDoNote note;
  note.Tag = std::u16string(comment.substr(markerStart, pos - markerStart));
  note.Content = std::u16string(Trim(comment.substr(pos)));
  note.TagSpan = Text::Span(start + static_cast<int32_t>(markerStart), static_cast<int32_t>(pos - markerStart));
  note.Location = WithoutLineBreak(comment, start);
  result.push_back(std::move(note));
}

void ToDoProvider::CollectFromBlockComment(std::vector<ToDoNote>& result, std::u16string_view comment, int32_t start) {
  const Text::Span location(start, static_cast<int32_t>(comment.size()));
  size_t lineStart = 0;
  while (lineStart <= comment.size()) {
    size_t lineEnd = lineStart;
    while (lineEnd < comment.size() && comment[lineEnd] != u'\n' && comment[lineEnd] != u'\r') ++lineEnd;
    const std::u16string_view line = comment.substr(lineStart, lineEnd - lineStart);
    size_t pos = 0;
    while (pos < line.size() && (line[pos] == u' ' || line[pos] == u'\t' || line[pos] == u'/' || line[pos] == u'*')) ++pos;
    const std::u16string_view rest = line.substr(pos);
    const size_t length = !rest.empty() && rest[0] == u'@' ? 5 : 4;
    const std::u16string_view word = length == 5 ? u"@todo" : u"todo";
    if (rest.size() >= length && OrdinalIgnoreCase::Equals(rest.substr(0, length), word) &&
        (rest.size() == length || !IsLetterOrDigit(rest[length]))) {
      ToDoNote note;
      note.Tag = std::u16string(rest.substr(0, length));
      note.Content = std::u16string(Trim(rest.substr(length)));
      note.TagSpan = Text::Span(start + static_cast<int32_t>(lineStart + pos), static_cast<int32_t>(length));
      note.Location = location;
      result.push_back(std::move(note));
    }
    if (lineEnd >= comment.size()) break;
    lineStart = lineEnd + (comment[lineEnd] == u'\r' && lineEnd + 1 < comment.size() && comment[lineEnd + 1] == u'\n' ? 2 : 1);
  }
}

void ToDoProvider::CollectFromDocComment(std::vector<ToDoNote>& result, std::u16string_view comment, int32_t start) {
  DocComments::DocBlock block(Text::Span(start, static_cast<int32_t>(comment.size())), comment);
  for (auto* entry = block.Entries(); entry; entry = entry->Next()) {
    auto* tag = dynamic_cast<DocComments::TodoTag*>(entry);
    if (!tag) continue;
    ToDoNote note;
    note.Tag = u"@" + std::u16string(tag->NameView());
    note.Content = std::u16string(Trim(tag->DescriptionView()));
    note.TagSpan = tag->NameSpan();
    note.Location = note.TagSpan;
    result.push_back(std::move(note));
  }
}

void ToDoProvider::CollectToDoLocations(std::vector<ToDoNote>& result, std::u16string_view text,
                                        Syntax::LanguageFeatures features) {
  if (!ContainsTodo(text)) return;
  Syntax::Lexer lexer(text, nullptr, nullptr, features);
  struct Closer {
    Syntax::Lexer& lexer;
    ~Closer() { lexer.Dispose(); }
  } closer{lexer};
  for (Syntax::Tokens kind; (kind = lexer.GetNextToken()) != Syntax::Tokens::END;) {
    if (kind != Syntax::Tokens::T_COMMENT && kind != Syntax::Tokens::T_DOC_COMMENT) continue;
    const Text::Span span = lexer.TokenPosition();
    const std::u16string_view comment = lexer.TokenTextSpan();
    if (kind == Syntax::Tokens::T_DOC_COMMENT) {
      // Only a comment that holds the word can have the tag: the others
      // are not parsed.
      if (ContainsTodo(comment)) CollectFromDocComment(result, comment, span.Start);
    } else if (comment.starts_with(u"/*")) {
      if (comment.size() >= 6 && ContainsTodo(comment)) CollectFromBlockComment(result, comment, span.Start);
    } else if (comment.size() > 4 && (comment[0] == u'#' || comment.starts_with(u"//"))) {
      CollectFromLineComment(result, comment, span.Start);
    }
  }
}

}  // namespace Quillon::PHP::Features::Todo
