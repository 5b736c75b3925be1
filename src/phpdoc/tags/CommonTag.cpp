/*
 * Reads the arguments of doc comment tags and renders tags back to text. Each Parse override moves
 * the read position of the parser it is given, so a reader that tries a word and rejects it must
 * restore the saved state, or that word would be lost from the description. SeeTag only records
 * where its text starts; ParseSee classifies such a text separately with a parser of its own.
 * TraceTag passes its argument on to the PHP parser and keeps the tree only when it is one clean
 * expression.
 */
#include "phpdoc/tags/CommonTag.h"

#include "parser/CodeSourceUnit.h"
#include "syntax/Statements.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::DocComments {

using Syntax::PhpMemberAttributes;
using Text::Span;

namespace {

std::u16string At(std::u16string_view name) {
  std::u16string s;
  s.reserve(name.size() + 1);
  s.push_back(u'@');
  s.append(name);
  return s;
}

// Folds only A to Z, by adding 32; other characters must match exactly, so the result does not
// depend on a locale.
bool EqualsAsciiIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::u16string CommonTag::ToString() const {
  std::u16string s = At(NameView());
  if (!DescriptionView().empty()) {
    s.push_back(u' ');
    s.append(DescriptionView());
  }
  return s;
}

Span CommonTag::NameSpan() const {
  if (NameView().empty()) return Text::Span::Invalid();
  // The extra one is for the "@": the name `see` in a tag at position 10 gives start 10 and length
  // 4.
  return Text::Span::Unchecked(span_.Start, static_cast<int32_t>(NameView().size()) + 1);
}

void CommonTag::Parse(DocParser&) {}

bool NameTag::HasVariableName(Syntax::VariableNameRef& name) const {
  std::u16string_view d = DescriptionView();
  if (d.empty()) {
    name = Syntax::VariableNameRef();
    return false;
  }
  size_t end = d.find_first_of(u" \t");
  // Without a blank, end is npos and the whole description is the word. `$x the value` gives `x`,
  // and a lone `$` gives an empty word and therefore false.
  std::u16string_view word = d.substr(0, end);
  if (!word.empty() && word[0] == u'$') word.remove_prefix(1);
  name = Syntax::VariableNameRef(Text::Span::Unchecked(0, 0), word);
  return !word.empty();
}

std::u16string_view AccessTag::AccessString() const {
  // 1 is private and 2 is protected; both 0 and 3 read as public.
  switch (static_cast<uint16_t>(access_) & 3) {
    case 1:
      return u"private";
    case 2:
      return u"protected";
    default:
      return u"public";
  }
}

// Writes the output on failure too, so a value that must survive a mismatch should not be passed
// in.
bool AccessTag::IsAccessString(std::u16string_view text, PhpMemberAttributes& access) {
  if (EqualsAsciiIgnoreCase(text, u"public")) {
    access = PhpMemberAttributes::Public;
    return true;
  }
  if (EqualsAsciiIgnoreCase(text, u"private")) {
    access = PhpMemberAttributes::Private;
    return true;
  }
  if (EqualsAsciiIgnoreCase(text, u"protected")) {
    access = PhpMemberAttributes::Protected;
    return true;
  }
  access = PhpMemberAttributes::None;
  return false;
}

std::u16string AccessTag::ToString() const {
  std::u16string s = u"@access ";
  s.append(AccessString());
  s.push_back(u' ');
  s.append(DescriptionView());
  return s;
}

void AccessTag::Parse(DocParser& parser) {
  // For `@private` the name is already the visibility. No word is read, so the text after it stays
  // in the description.
  if (IsAccessString(NameView(), access_)) return;
  DocTokenizerState saved = parser.State;
  std::u16string_view word;
  Text::Span span;
  if (parser.TryReadWord(word, span) && IsAccessString(word, access_)) return;
  // Gives back a word that is no visibility: `@access foo bar` keeps `foo bar` as its description.
  parser.State = saved;
  access_ = PhpMemberAttributes::None;
}

Syntax::NameRef MethodRefTag::FunctionName() const {
  std::u16string_view name = ViewOf(functionName_);
  return Syntax::NameRef(Text::Span::Unchecked(functionNameStart_, static_cast<int32_t>(name.size())), name);
}

std::u16string MethodRefTag::ToString() const {
  std::u16string s = At(NameView());
  // Both blanks are written unconditionally, so an empty description leaves one at the end.
  s.push_back(u' ');
  s.append(ViewOf(functionName_));
  s.push_back(u' ');
  s.append(DescriptionView());
  return s;
}

void MethodRefTag::Parse(DocParser& parser) {
  std::u16string_view word;
  Text::Span span;
  if (parser.TryReadWord(word, span)) {
    // The word is only a view, so the tag stores its own copy.
    functionName_ = std::make_shared<const std::u16string>(word);
    functionNameStart_ = span.Start;
  } else {
    functionName_ = Utilities::StringInterns::Empty();
    // With no word to point at, the position falls back to the start of the tag's span as set so
    // far.
    functionNameStart_ = Span().Start;
  }
}

Span SeeTag::TextSpan() const {
  // A negative start means Parse has not run. A description that is present but empty gives a
  // valid span of length zero.
  if (textStart_ < 0 || !Description()) return Text::Span::Invalid();
  return Text::Span::Unchecked(textStart_, static_cast<int32_t>(DescriptionView().size()));
}

std::u16string SeeTag::ToString() const {
  std::u16string s = At(NameView());
  s.push_back(u' ');
  s.append(DescriptionView());
  // Removes the blank that an empty description would leave at the end.
  return std::u16string(TrimWhiteSpace(s));
}

void SeeTag::Parse(DocParser& parser) {
  parser.SkipBlanks();
  // Only blanks have been consumed, so the target itself remains part of the description. The
  // parser's position is relative to its text: start 200 and position 5 give 205.
  textStart_ = parser.Start + parser.State.Position();
}

bool SeeTag::ParseSee(std::u16string_view text, int32_t start, SeeTarget& target) {
  DocTokenizerState initial;
  // A made-up state, as if a tag had just been read: an empty token at offset 0, so that reading
  // begins with the first character.
  initial.Kind = DocTokenKind::Tag;
  initial.Span = Text::Span::Unchecked(0, 0);
  initial.AtLineStart = false;
  DocParser parser = DocParser::Create(text, start, initial);
  parser.SkipBlanks();
  target = SeeTarget();

  // Clears the target again, so no half-read reference reaches the caller.
  auto fail = [&target] {
    target = SeeTarget();
    return false;
  };
  Syntax::QualifiedName name;
  Text::Span nameSpan;
  std::u16string_view chars;
  Text::Span charsSpan;

  // The keyword forms go first; otherwise `function foo` would be read as the plain name
  // `function` with `foo` as its description.
  if (parser.TryReadWord(u"function")) {
    parser.SkipBlanks();
    if (!parser.TryReadFQN(name, nameSpan)) return fail();
    // `function A::b` is reported as class and member, not as a function. If no identifier follows
    // the `::`, the member name keeps its default.
    if (parser.TryConsume(u"::")) {
      target.ClassName = Syntax::QualifiedNameRef(nameSpan, name);
      if (parser.TryReadIdentifier(chars, charsSpan)) target.MemberName = Syntax::NameRef(charsSpan, chars);
    } else {
      target.FunctionName = Syntax::QualifiedNameRef(nameSpan, name);
    }
    parser.TryConsume(u"()");
    parser.SkipBlanks();
  } else if (parser.TryReadWord(u"class")) {
    parser.SkipBlanks();
    if (!parser.TryReadFQN(name, nameSpan)) return fail();
    target.ClassName = Syntax::QualifiedNameRef(nameSpan, name);
  } else {
    // The word is read only to look for a link. The state is then put back so that the name reader
    // starts at the same character.
    DocTokenizerState saved = parser.State;
    if (!parser.TryReadWord(chars, charsSpan)) return fail();
    size_t scheme = chars.find(u"://");
    // `://` at index 0 has no scheme before it and does not count. A dot also makes a link, since
    // PHP names contain none: `notes.txt` is a link.
    if ((scheme != std::u16string_view::npos && scheme > 0) || chars.find(u'.') != std::u16string_view::npos) {
      target.LinkSpan = charsSpan;
    } else {
      parser.State = saved;
      if (!parser.TryReadFQN(name, nameSpan)) return fail();
      if (parser.TryConsume(u"::")) {
        target.ClassName = Syntax::QualifiedNameRef(nameSpan, name);
        // `Foo::` with nothing after it still gets a member: an empty name of length zero just
        // behind the `::`. The state's span is relative, so start is added by hand there.
        if (parser.TryReadIdentifier(chars, charsSpan))
          target.MemberName = Syntax::NameRef(charsSpan, chars);
        else
          target.MemberName = Syntax::NameRef(Text::Span::Unchecked(parser.State.Span.End() + start, 0), Syntax::Name());
        parser.TryConsume(u"()");
      } else if (parser.TryConsume(u"()")) {
        target.FunctionName = Syntax::QualifiedNameRef(nameSpan, name);
      } else {
        // Without `::` or `()`, the text does not tell which kind of symbol is meant, so that
        // choice is left to the caller.
        target.PlainName = Syntax::QualifiedNameRef(nameSpan, name);
      }
    }
  }
  parser.SkipBlanks();
  Text::Span descriptionSpan;
  std::u16string description = parser.ReadAllText(descriptionSpan);
  target.Description = std::make_shared<const std::u16string>(TrimWhiteSpace(description));
  return true;
}

void TraceTag::Parse(DocParser& parser) {
  parser.SkipBlanks();
  std::u16string_view run;
  Text::Span span;
  if (!parser.Consume([](char16_t c, int32_t) { return !DocChars::IsWhiteSpace(c); }, run, span)) return;
  // Text and span are stored before the PHP parse, so they stay available when the expression is
  // rejected below.
  expressionText_ = parser.GetOrAdd(run);
  expressionSpan_ = span;

  // The run as a statement of PHP code, positions shifted to the file; what
  // the parser reports about the snippet stays with it.
  std::u16string code(run);
  // Completes the run to a statement. It is added at the end, so no position inside the run moves.
  code.push_back(u';');
  // A run with a syntax error is no expression, even where the parser has
  // repaired it into a tree.
  struct SyntaxErrorSink final : Errors::IErrorSink<Text::Span> {
    bool Any = false;
    void Error(const Text::Span&, const Errors::ErrorInfo& info, std::span<const std::u16string>) override {
      // Other diagnostics are dropped here and do not reject the run.
      if (info.Id == Errors::FatalErrors::SyntaxError.Id) Any = true;
    }
  } errors;
  auto unit = Syntax::CodeSourceUnit::ParseCode(std::move(code), u"_", nullptr, &errors,
                                                static_cast<Syntax::LanguageFeatures>(0x1FFF0),
                                                Syntax::LexicalStates::ST_IN_SCRIPTING, span.Start);
  Syntax::Ast::GlobalCode* root = unit ? unit->Ast() : nullptr;
  // A run such as `$a;$b` gives two statements and is rejected. Returning here releases the unit
  // and its nodes, so expression_ must not be set before these checks pass.
  if (!root || errors.Any || root->Statements().size() != 1) return;
  auto* statement = FastCast<Syntax::Ast::ExpressionStmt>(root->Statements()[0]);
  if (!statement || !statement->Expression()) return;
  expression_ = statement->Expression();
  // Detaches the expression from its statement, so a walk up through the parents ends here.
  expression_->SetContainingElement(nullptr);
  // expression_ is a plain pointer into this unit's tree and stays valid only as long as the tag
  // holds the unit.
  unit_ = std::move(unit);
}

}  // namespace Quillon::PHP::DocComments
