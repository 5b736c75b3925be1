#pragma once
// Turns the text of one doc comment into a summary and a linked list of tag
// objects, and lends itself to the tags while they read their own arguments.
//
// Text is read until a tag that stands at the start of a line; the text before
// the first such tag is the summary, each such tag reads its arguments and the
// text after them, up to the next such tag, is its description. A tag in the
// middle of a line, or indented by more than 10 blanks after the "*", is text.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "phpdoc/parser/DocTokenScanner.h"
#include "phpdoc/parser/DocTokenizer.h"
#include "text/Names.h"
#include "text/Span.h"
#include "text/StringTable.h"

namespace Quillon::PHP::DocComments {

class CommonTag;
using Text::SharedString;

// The characters of a shared string, empty for none.
inline std::u16string_view ViewOf(const SharedString& s) { return s ? std::u16string_view(*s) : std::u16string_view(); }
// Trims Unicode white space at both ends.
std::u16string_view TrimWhiteSpace(std::u16string_view text);
std::u16string_view TrimEndWhiteSpace(std::u16string_view text);

// The tags of one comment in source order; each tag's Next leads to the
// following one. The list owns the tags.
using DocTagList = std::vector<std::unique_ptr<CommonTag>>;

class DocParser final : public Text::IStringTable {
 public:
  // Aliases and namespace in force at the documented element, or null.
  const Syntax::NamingContext* Naming = nullptr;
  // The whole comment text.
  std::u16string_view Source;
  // Table behind GetOrAdd, or null.
  Text::IStringTable* Strings = nullptr;
  // File offset of the comment; added to every span handed out.
  int32_t Start = 0;
  DocTokenizer Tokenizer;
  // The current token; the read position is its end.
  DocTokenizerState State;

  // Parses a comment: the summary (trimmed, never null) and its tags.
  static void Parse(std::u16string_view text, int32_t start, const Syntax::NamingContext* naming, SharedString& summary,
                    DocTagList& tags);
  // The same with the summary in a string of the caller's, for one that keeps
  // it its own way: no shared string is made for it.
  static void Parse(std::u16string_view text, int32_t start, const Syntax::NamingContext* naming, std::u16string& summary,
                    DocTagList& tags);
  // A parser over a piece of text of its own, positioned at the given state.
  static DocParser Create(std::u16string_view text, int32_t start, DocTokenizerState initial);
  // A shared string for the most common words and variable names, or null.
  static SharedString TryIntern(std::u16string_view text);

  // Longest text that goes through the string table; longer ones are made anew.
  static constexpr size_t kMaxTableString = 64;
  SharedString GetOrAdd(std::u16string_view text) override;
  // The characters under a text span; ArgumentOutOfRangeException outside the text.
  std::u16string_view GetSource(Text::Span span) const {
    if (span.Start < 0 || span.Length < 0 || static_cast<size_t>(span.End()) > Source.size()) ThrowSpanOutOfRange();
    return Source.substr(static_cast<size_t>(span.Start), static_cast<size_t>(span.Length));
  }
  // A text span shifted to file offsets; the invalid span stays invalid.
  Text::Span GetSpan(Text::Span span) const {
    return span.IsValid() ? Text::Span::Unchecked(span.Start + Start, span.Length) : span;
  }
  // The character right after the state's token, or 0 at the end.
  char16_t Lookup(const DocTokenizerState& state) const {
    int32_t p = state.Position();
    return p >= 0 && static_cast<size_t>(p) < Source.size() ? Source[p] : u'\0';
  }
  char16_t Lookup() const { return Lookup(State); }

  // Readers: a failing reader leaves State as it was and hands out empty
  // characters and the invalid span.
  template <class Predicate>
  bool Consume(Predicate&& predicate, std::u16string_view& chars, Text::Span& span) {
    if (Tokenizer.Consume(State, predicate)) return Hand(chars, span);
    return Fail(chars, span);
  }
  bool TryReadIdentifier(std::u16string_view& chars, Text::Span& span);
  bool TryReadWord(std::u16string_view& chars, Text::Span& span);
  bool TryReadWord(std::u16string_view expected);
  bool TryConsume(std::u16string_view chars);
  bool TryConsumeEnclosed(char16_t open, char16_t close, std::u16string_view& chars, Text::Span& span);
  bool TryReadVariableName(std::u16string_view& chars, Text::Span& span);
  bool TryReadFQN(Syntax::QualifiedName& name, Text::Span& span);
  // Skips blanks (the tokenizer's TryReadWhitespace on State).
  bool SkipBlanks() { return DocTokenScanner(Tokenizer.Text(), Tokenizer.CloseStart()).ReadWhitespace(State); }
  // One type expression after blanks, as a token of the comment text.
  bool TryReadTypeNames(DocTokenizerState& token) { return Tokenizer.TryReadTypeNames(State, token); }
  // The free text up to the next tag at a line start, lines joined with "\n"
  // and continuation lines unindented; the span is invalid when there was no text.
  std::u16string ReadAllText(Text::Span& span);

 private:
  DocParser() = default;
  [[noreturn]] static void ThrowSpanOutOfRange();
  bool Hand(std::u16string_view& chars, Text::Span& span) {
    chars = Source.substr(static_cast<size_t>(State.Span.Start), static_cast<size_t>(State.Span.Length));
    span = GetSpan(State.Span);
    return true;
  }
  static bool Fail(std::u16string_view& chars, Text::Span& span) {
    chars = {};
    span = Text::Span::Invalid();
    return false;
  }
};

}  // namespace Quillon::PHP::DocComments
