/*
 * Parses the text of a method tag, such as "static int foo(string $a = 'x')", into flags, a return
 * type, a name and parameters, and then builds syntax-tree nodes for the parameters. Parse drives
 * the work: it calls ParseParam for each parameter, which passes the default's text to
 * TryParseInitValue, and afterwards ToFormalParam turns each result into a node, using
 * ToExpression for the default. Words can be read in more than one way, so Parse saves
 * parser.State before a guess and restores it when the guess fails. The nodes are allocated in
 * arena_, which the tag owns.
 */
#include "phpdoc/tags/MethodTag.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "phpdoc/parser/TypeRefFactory.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"

namespace Quillon::PHP::DocComments {

using Text::Span;

namespace {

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

// Returns a view into the same text; text made up of blanks only becomes empty.
std::u16string_view TrimBlanks(std::u16string_view t) {
  while (!t.empty() && DocChars::IsWhiteSpace(t.front())) t.remove_prefix(1);
  while (!t.empty() && DocChars::IsWhiteSpace(t.back())) t.remove_suffix(1);
  return t;
}

bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A decimal integer with an optional sign and white space around it.
bool TryParseInt64(std::u16string_view text, int64_t& value) {
  std::u16string_view t = TrimBlanks(text);
  bool negative = false;
  if (!t.empty() && (t[0] == u'+' || t[0] == u'-')) {
    negative = t[0] == u'-';
    t.remove_prefix(1);
  }
  if (t.empty()) return false;
  uint64_t magnitude = 0;
  // The negative range reaches one further, so "-9223372036854775808" is accepted while the same
  // digits without the sign are not.
  const uint64_t limit = negative ? (uint64_t{1} << 63) : (uint64_t{1} << 63) - 1;
  for (char16_t c : t) {
    if (!IsAsciiDigit(c)) return false;
    uint64_t d = static_cast<uint64_t>(c - u'0');
    // Tests for overflow before multiplying. With the positive limit and 922337203685477580 read
    // so far, a next digit 7 still passes, but 8 lowers the right side to 922337203685477579 and
    // fails.
    if (magnitude > (limit - d) / 10) return false;
    magnitude = magnitude * 10 + d;
  }
  // Negating in unsigned arithmetic also covers a magnitude of 2^63, which has no positive int64_t
  // counterpart.
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// Sign, digits with an optional decimal point, an optional exponent; white
// space around it.
bool TryParseDouble(std::u16string_view text, double& value) {
  std::u16string_view t = TrimBlanks(text);
  size_t i = 0;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
  size_t digits = 0;
  while (i < t.size() && IsAsciiDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == u'.') {
    ++i;
    while (i < t.size() && IsAsciiDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    ++i;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
    size_t expDigits = 0;
    while (i < t.size() && IsAsciiDigit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != t.size()) return false;
  // Only ASCII characters can have passed the checks, so narrowing each unit to char loses
  // nothing.
  std::string ascii(t.begin(), t.end());
  errno = 0;
  value = std::strtod(ascii.c_str(), nullptr);
  return true;
}

}  // namespace

// Invalid when no type was read. The length comes from the stored text, so typeNameStart_ and
// typeName_ have to be set together.
Span MethodTag::TypeNameSpan() const {
  if (typeNameStart_ < 0 || !typeName_) return Text::Span::Invalid();
  return Text::Span::Unchecked(typeNameStart_, static_cast<int32_t>(typeName_->size()));
}

// Covers the bare name: for a name written as "foo()" the parentheses are not part of methodName_
// and so not of the span.
Span MethodTag::MethodNameSpan() const {
  if (methodNameStart_ < 0) return Text::Span::Invalid();
  return Text::Span::Unchecked(methodNameStart_, static_cast<int32_t>(ViewOf(methodName_).size()));
}

// The parentheses are fixed text; parameters and return type are not printed.
std::u16string MethodTag::ToString() const {
  std::u16string s = u"@";
  s.append(NameView());
  s.push_back(u' ');
  s.append(ViewOf(methodName_));
  s.append(u"()\n");
  s.append(DescriptionView());
  return s;
}

void MethodTag::Parse(DocParser& parser) {
  auto set = [this](MethodTagFlags f) { flags_ = flags_ | f; };
  for (;;) {
    // Only the first "static" counts as a modifier. In "static static create()" the second one
    // fails this test, ends the loop and is left to be read as the return type, which sets
    // ReturnsStatic.
    if (!HasFlag(flags_, MethodTagFlags::Static) && parser.TryReadWord(u"static")) {
      set(MethodTagFlags::Static);
    } else if (parser.TryReadWord(u"public")) {
      set(MethodTagFlags::Public);
    } else if (parser.TryReadWord(u"private")) {
      set(MethodTagFlags::Private);
    } else if (parser.TryReadWord(u"protected")) {
      set(MethodTagFlags::Protected);
    } else {
      break;
    }
  }
  // Recorded as a flag alone; typeName_ is not set by this word.
  if (parser.TryReadWord(u"$this")) set(MethodTagFlags::ReturnsStatic);

  DocTokenizerState s = parser.State;
  parser.SkipBlanks();
  DocTokenizerState token;
  if (parser.TryReadTypeNames(token)) {
    // In "foo($a)" the word "foo" is first taken for a type. The "(" behind it shows that it was
    // the name, so the parser goes back and the type stays unset.
    if (parser.Lookup() == u'(') {
      parser.State = s;  // the expression was the method name
    } else {
      typeNameStart_ = parser.GetSpan(token.Span).Start;
      typeName_ = parser.GetOrAdd(parser.GetSource(token.Span));
      if (*typeName_ == u"static") set(MethodTagFlags::ReturnsStatic);
    }
  } else {
    parser.State = s;
  }

  parser.SkipBlanks();
  if (parser.TryConsume(u"&")) set(MethodTagFlags::ReturnsByRef);

  bool nameWithParentheses = false;
  DocTokenizerState s2 = parser.State;
  std::u16string_view word;
  Text::Span wordSpan;
  // Takes "foo()" as one word and drops its last two units, leaving "foo". For "foo($a)" the test
  // fails and the state is restored, so that the name and the list are read separately below.
  if (parser.TryReadWord(word, wordSpan) && word.size() >= 2 && word.substr(word.size() - 2) == u"()") {
    methodName_ = parser.GetOrAdd(word.substr(0, word.size() - 2));
    methodNameStart_ = wordSpan.Start;
    nameWithParentheses = true;
  } else {
    parser.State = s2;
  }

  parser.SkipBlanks();
  // Marks how far the tag has been understood. It moves past the name and, if the parameter list
  // closes properly, past the ")"; the parser is put back here at the end, whatever was tried in
  // between.
  DocTokenizerState end = parser.State;

  // A name written with its "()" is complete: the word after it begins the
  // description and is not read as a further name or parameter list.
  std::u16string_view run;
  Text::Span runSpan;
  if (!nameWithParentheses &&
      parser.Consume(
          [](char16_t c, int32_t offset) {
            return c == u'_' || DocChars::IsLetter(c) || (offset > 0 && (IsAsciiDigit(c) || DocChars::IsDecimalDigit(c)));
          },
          run, runSpan)) {
    if (!methodName_) {
      methodName_ = parser.GetOrAdd(run);
      methodNameStart_ = runSpan.Start;
    }
    end = parser.State;
    if (parser.Lookup() == u'(' && parser.TryConsume(u"(")) {
      std::vector<MethodTagParameter> list;
      for (;;) {
        // Added without a check, since ParseParam reports no failure; what follows it decides
        // whether the list goes on, ends or is given up.
        list.push_back(ParseParam(parser));
        if (parser.Lookup() == u')') {
          parser.TryConsume(u")");
          end = parser.State;
          parameters_ = std::move(list);
          break;
        }
        if (parser.Lookup() == u',') {
          parser.TryConsume(u",");
          continue;
        }
        // Neither "," nor ")" follows, so the list is dropped as a whole. parameters_ becomes
        // empty rather than unset, and end still lies before the "(", so the text from there on is
        // left unread.
        parameters_ = std::vector<MethodTagParameter>();
        break;
      }
    }
  }
  parser.State = end;
  // Also accepts the modifier behind the name or list, as in "foo() static", unless it was already
  // seen in front.
  if (!HasFlag(flags_, MethodTagFlags::Static) && parser.TryReadWord(u"static")) set(MethodTagFlags::Static);

  // parameters_ is unset when no list was opened or the name came with its "()"; then there is
  // neither an arena nor nodes. An empty list still gets an arena and an empty array.
  if (parameters_) {
    arena_ = std::make_unique<Syntax::SyntaxArena>();
    std::vector<Syntax::Ast::FormalParam*> nodes;
    nodes.reserve(parameters_->size());
    for (const MethodTagParameter& p : *parameters_) nodes.push_back(ToFormalParam(p, parser.Naming, *arena_));
    formalParams_ = arena_->NewArray(nodes);
  }
}

// A missing type or default goes into the node as null.
Syntax::Ast::FormalParam* MethodTag::ToFormalParam(const MethodTagParameter& parameter, const Syntax::NamingContext* naming,
                                                   Syntax::SyntaxArena& arena) {
  Syntax::Ast::TypeRef* hint = nullptr;
  if (parameter.TypeName)
    hint = TypeRefFactory::FromString(parameter.TypeNameSpan.Start, *parameter.TypeName, naming, arena);
  Syntax::Ast::Expression* init = parameter.DefaultValue ? parameter.DefaultValue->ToExpression(arena) : nullptr;
  return Syntax::Ast::FormalParam::Create(arena, parameter.Span, parameter.Name, hint, parameter.Flags, init,
                                          Syntax::PhpMemberAttributes::None,
                                          Syntax::ArrayRef<Syntax::Ast::PropertyHookDecl*>());
}

Syntax::Ast::Expression* MethodTagInitValue::ToExpression(Syntax::SyntaxArena& arena) const {
  using namespace Syntax::Ast;
  switch (Kind) {
    case ValueKind::Null:
      return arena.New<NullLiteral>(Span);
    case ValueKind::Array:
      // The items of an array default are not kept: "[1, 2]" becomes an array without items whose
      // span still covers the written text.
      return ArrayEx::CreateArray(arena, Span, Syntax::ArrayRef<ArrayItem>(), BracketForm);
    case ValueKind::String:
      return StringLiteral::Create(arena, Span, StringValue);
    case ValueKind::Bool:
      return arena.New<BoolLiteral>(Span, BoolValue);
    case ValueKind::LongInt:
      return arena.New<LongIntLiteral>(Span, LongValue, NumberLiteralFlags::None);
    case ValueKind::Double:
      return arena.New<DoubleLiteral>(Span, DoubleValue, NumberLiteralFlags::Floating);
    case ValueKind::GlobalConstant:
      return arena.New<GlobalConstUse>(Span, Syntax::TranslatedQualifiedName(Name, Span));
    case ValueKind::ClassConstant: {
      auto* type = arena.New<ClassTypeRef>(ClassSpan, Name);
      return arena.New<DirectClassConstUse>(Span, type, arena.NewText(ConstantName), ConstantSpan);
    }
  }
  // Reached only if Kind has none of the values handled above.
  return nullptr;
}

// Each part is optional and a missing one is skipped, so this returns a parameter for any input.
// The caller judges by the next character whether the list is well formed.
MethodTagParameter MethodTag::ParseParam(DocParser& parser) {
  MethodTagParameter param;
  int32_t start = parser.GetSpan(parser.State.Span).Start;

  DocTokenizerState saved = parser.State;
  parser.SkipBlanks();
  DocTokenizerState token;
  if (parser.TryReadTypeNames(token)) {
    param.TypeName = parser.GetOrAdd(parser.GetSource(token.Span));
    param.TypeNameSpan = parser.GetSpan(token.Span);
  } else {
    parser.State = saved;
  }

  parser.SkipBlanks();
  std::u16string_view dots;
  Text::Span dotsSpan;
  // Reads up to four dots, one more than needed, so that "...." has size 4 and is not mistaken for
  // the variadic mark.
  if (parser.Consume([](char16_t c, int32_t offset) { return c == u'.' && offset < 4; }, dots, dotsSpan) &&
      dots.size() == 3) {
    param.Flags |= MethodTagParameter::Variadic;
    parser.SkipBlanks();
  }
  if (parser.TryConsume(u"&")) param.Flags |= MethodTagParameter::ByReference;

  std::u16string_view variable;
  Text::Span variableSpan;
  // Without a variable the name is empty with a zero-length span, and the parameter is still
  // returned.
  if (parser.TryReadVariableName(variable, variableSpan))
    param.Name = Syntax::VariableNameRef(variableSpan, ViewOf(parser.GetOrAdd(variable.substr(1))));
  else
    param.Name = Syntax::VariableNameRef(Text::Span::Unchecked(0, 0), std::u16string_view());

  parser.SkipBlanks();
  if (parser.TryConsume(u"=")) {
    parser.SkipBlanks();
    std::u16string_view value;
    Text::Span valueSpan;
    // A default runs to the next "," or ")" outside parentheses, so that
    // "array()" is read whole and does not close the parameter list.
    int depth = 0;
    // For "array(), $b" the "(" raises depth to 1, the ")" brings it back to 0 and is kept, and
    // the "," at depth 0 ends the value. A ")" met at depth 0 belongs to the parameter list and is
    // not consumed.
    auto untilSeparator = [&depth](char16_t c, int32_t) {
      if (c == u'(') ++depth;
      if (c == u')' && depth-- == 0) return false;
      return depth > 0 || c != u',';
    };
    // The bracketed form is tried first, because untilSeparator does not track brackets and would
    // cut "[1, 2]" at its comma.
    if (parser.TryConsumeEnclosed(u'[', u']', value, valueSpan) || parser.Consume(untilSeparator, value, valueSpan))
      param.DefaultValue = TryParseInitValue(valueSpan, value);
  }
  int32_t endPos = parser.GetSpan(parser.State.Span).End();
  // The length is clamped so that it cannot become negative.
  param.Span = Text::Span::Unchecked(start, endPos > start ? endPos - start : 0);
  return param;
}

// The first matching test wins, so the order carries meaning: null, true, false and "array()" must
// come before the test for a leading letter, which would take them for constants. Text that fits
// no form gives nullopt, and the parameter then has no default.
std::optional<MethodTagInitValue> MethodTag::TryParseInitValue(Text::Span span, std::u16string_view text) {
  using Kind = MethodTagInitValue::ValueKind;
  // Must come first, since front() and back() below need at least one unit.
  if (text.empty()) return std::nullopt;
  MethodTagInitValue v;
  v.Span = span;
  if (EqualsAsciiIgnoreCase(text, u"null")) {
    v.Kind = Kind::Null;
    return v;
  }
  if (text == u"[]" || text == u"array()") {
    v.Kind = Kind::Array;
    v.BracketForm = text == u"[]";
    return v;
  }
  if (text == u"\"\"" || text == u"''") {
    v.Kind = Kind::String;
    return v;
  }
  if (EqualsAsciiIgnoreCase(text, u"true") || EqualsAsciiIgnoreCase(text, u"false")) {
    v.Kind = Kind::Bool;
    v.BoolValue = EqualsAsciiIgnoreCase(text, u"true");
    return v;
  }
  if (text.front() == u'[' && text.back() == u']') {
    v.Kind = Kind::Array;
    v.BracketForm = true;
    return v;
  }
  // Integers go before doubles because the double form also accepts "42". A number too large for
  // int64_t, such as 9223372036854775808, fails here and becomes a Double.
  if (TryParseInt64(text, v.LongValue)) {
    v.Kind = Kind::LongInt;
    return v;
  }
  if (TryParseDouble(text, v.DoubleValue)) {
    v.Kind = Kind::Double;
    return v;
  }
  // The size test keeps a single quote character from serving as both ends. The content is copied
  // as written, without resolving escape sequences.
  if (text.size() >= 2 && text.front() == text.back() && (text.front() == u'"' || text.front() == u'\'')) {
    v.Kind = Kind::String;
    v.StringValue = std::u16string(text.substr(1, text.size() - 2));
    return v;
  }
  if (text.front() == u'_' || DocChars::IsLetter(text.front())) {
    v.Kind = Kind::GlobalConstant;
    v.Name = Syntax::QualifiedName::Parse(text, false);
    return v;
  }
  if (size_t colons = text.find(u"::"); colons != std::u16string_view::npos) {
    v.Kind = Kind::ClassConstant;
    // For "\Foo::BAR" starting at 20, at is 4: the class span starts at 20 with length 4, and the
    // constant span starts at 26 with length 9 - 4 - 2 = 3.
    int32_t at = static_cast<int32_t>(colons);
    v.Name = Syntax::QualifiedName::Parse(text.substr(0, colons), false);
    v.ClassSpan = Text::Span::Unchecked(span.Start, at);
    v.ConstantName = std::u16string(text.substr(colons + 2));
    v.ConstantSpan = Text::Span::Unchecked(span.Start + at + 2, static_cast<int32_t>(text.size()) - at - 2);
    return v;
  }
  return std::nullopt;
}

}  // namespace Quillon::PHP::DocComments
