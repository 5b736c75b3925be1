/*
 * Reads typed doc-comment tags from a DocParser and writes them back as text. A Parse method moves
 * parser.State forward over what it understands and sets it back to a saved state where a part
 * does not fit, so that text stays unread. Types go through StoreTypes and the virtual
 * SetTypeName, alias names through StoreIdentifier; both record a start from which the span
 * methods work out their result. TypeVarDescTag also turns a brace block of "@type" entries into
 * an array or object shape, recursing for nested blocks.
 */
#include "phpdoc/tags/TypedTags.h"

#include <string>

#include "phpdoc/parser/DocTokenScanner.h"

namespace Quillon::PHP::DocComments {

using Text::Span;
// Literals as views: their lengths known when compiled, not counted per call.
using namespace std::string_view_literals;

namespace {

SharedString NewString(std::u16string_view text) { return std::make_shared<const std::u16string>(text); }

// The word must already be lower case, since only the text is folded.
bool ContainsIgnoreAsciiCase(std::u16string_view text, std::u16string_view lowerWord) {
  if (lowerWord.size() > text.size()) return false;
  for (size_t i = 0; i + lowerWord.size() <= text.size(); ++i) {
    size_t k = 0;
    for (; k < lowerWord.size(); ++k) {
      char16_t c = text[i + k];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      if (c != lowerWord[k]) break;
    }
    if (k == lowerWord.size()) return true;
  }
  return false;
}

bool IsBlankOrEmptyDescription(std::u16string_view d) { return TrimWhiteSpace(d).empty(); }

std::u16string Decimal(int32_t value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

// The length comes from the stored text, so the span is right only while that is the text written.
// A tag that stores another text overrides this or sets the start to -1.
Span TypeVarDescTag::TypeNameSpan() const {
  if (typeNameStart_ < 0 || !TypeName()) return Text::Span::Invalid();
  return Text::Span::Unchecked(typeNameStart_, static_cast<int32_t>(TypeName()->size()));
}

Syntax::VariableNameRef TypeVarDescTag::Variable() const {
  if (ViewOf(variable_).empty()) return Syntax::VariableNameRef();
  return Syntax::VariableNameRef(VariableNameSpan(), ViewOf(variable_));
}

// The recorded start is that of the "$", which the stored name lacks, hence the one added:
// "$count" at 10 is stored as 5 characters and spans 10 to 16.
Span TypeVarDescTag::VariableNameSpan() const {
  if (!variable_ || variableStart_ < 0) return Text::Span::Invalid();
  return Text::Span::Unchecked(variableStart_, static_cast<int32_t>(variable_->size()) + 1);
}

// SetTypeName is virtual, so a subclass may store a different text than the one read here.
void TypeVarDescTag::StoreTypes(DocParser& parser, const DocTokenizerState& token) {
  typeNameStart_ = parser.GetSpan(token.Span).Start;
  SetTypeName(parser.GetOrAdd(parser.GetSource(token.Span)));
}

// The keyword views a literal, so it outlives typeText; it is empty when the result is false.
// "object|array" and "string[]" both give "array".
bool TypeVarDescTag::CanBeWordPressStructuredType(std::u16string_view typeText, std::u16string_view& keyword) {
  // One pass for the four words: an array word anywhere wins over an object word.
  bool object = false;
  for (size_t i = 0; i < typeText.size(); ++i) {
    const std::u16string_view rest = typeText.substr(i);
    switch (typeText[i]) {
      case u'a':
        if (rest.starts_with(u"array"sv)) {
          keyword = u"array"sv;
          return true;
        }
        break;
      case u'[':
        if (rest.starts_with(u"[]"sv)) {
          keyword = u"array"sv;
          return true;
        }
        break;
      case u'o':
        object = object || rest.starts_with(u"object"sv);
        break;
      case u's':
      case u'S':
        object = object || (rest.size() >= 8 && ContainsIgnoreAsciiCase(rest.substr(0, 8), u"stdclass"sv));
        break;
      default:
        break;
    }
  }
  keyword = object ? u"object"sv : std::u16string_view();
  return object;
}

bool TypeVarDescTag::TryConsumeWordPressStructuredType(DocParser& parser, std::optional<std::u16string>& text,
                                                       std::u16string& shape) {
  return TryConsumeWordPressStructuredType(parser, text, shape, 1);
}

// Reads tokens until "}", the comment's close or a tag left of the entries, building the shape as
// it goes. On failure the parser is put back where it stood and both results are emptied. Depth is
// 1 for the outermost block.
bool TypeVarDescTag::TryConsumeWordPressStructuredType(DocParser& parser, std::optional<std::u16string>& text,
                                                       std::u16string& shape, int depth) {
  DocTokenizerState s0 = parser.State;
  text.reset();
  shape.clear();
  parser.SkipBlanks();
  if (parser.Lookup() != u'{' || !parser.TryConsume(u"{")) {
    parser.State = s0;
    return false;
  }
  shape = u"{";
  int32_t lineStart = 0;
  bool atLineStart = false;
  // Non-zero once a tag was met at a line start; from then on no free text is collected, which
  // also drops the entries' own descriptions.
  int32_t frozen = 0;
  // Distance of the first entry's tag from its line start, or -1 before one is met.
  int32_t column = -1;
  int32_t index = 0;
  // The state right after the last line break: where a block that runs into a
  // tag left of its entries ends, so that the tag is read as a tag again.
  DocTokenizerState lineStartState = parser.State;

  auto finish = [&] {
    size_t b = 0, e = shape.size();
    while (b < e && shape[b] == u',') ++b;
    while (e > b && shape[e - 1] == u',') --e;
    // The last entry's comma goes before the brace is closed: "{id:int,name:string," becomes
    // "{id:int,name:string}". Without entries the result is "{}".
    shape = shape.substr(b, e - b);
    shape.push_back(u'}');
    if (text) *text = std::u16string(TrimWhiteSpace(*text));
    return true;
  };

  // The block's tokens are read in place.
  const DocTokenScanner scanner(parser.Tokenizer.Text(), parser.Tokenizer.CloseStart());
  for (;;) {
    if (!scanner.Read(parser.State)) break;
    // A reference to the parser's own state, so it changes as soon as the parser reads on; the
    // tag's column and length are taken before that.
    const DocTokenizerState& token = parser.State;
    std::u16string_view chars = parser.GetSource(token.Span);
    switch (token.Kind) {
      case DocTokenKind::LinePrefix:
        continue;
      case DocTokenKind::LineBreak:
        if (text && frozen == 0) text->append(chars);
        lineStart = token.Span.End();
        atLineStart = true;
        lineStartState = token;
        continue;
      default:
        break;
    }
    // Only a line prefix may stand between the line break and an entry's tag. A tag further right
    // than the entries falls through and is dropped as description.
    if (token.Kind == DocTokenKind::Tag && atLineStart) {
      int32_t tagColumn = token.Span.Start - lineStart;
      if (column < 0 || tagColumn == column) {
        frozen = token.Span.Length;
        column = tagColumn;
        atLineStart = false;
        // This leaves the token loop, not just the branch: another tag in the entries' column
        // makes the whole read fail.
        if (chars != u"@type"sv) break;

        std::u16string entryType = u"mixed";
        DocTokenizerState saved = parser.State;
        parser.SkipBlanks();
        DocTokenizerState typeToken;
        if (parser.TryReadTypeNames(typeToken))
          entryType = std::u16string(parser.GetSource(typeToken.Span));
        else
          parser.State = saved;

        parser.SkipBlanks();
        parser.TryConsume(u"...");

        std::u16string_view key;
        bool keyRead = false;
        Text::Span keySpan;
        // The second attempt takes "$" with digits, as in "$0", since a PHP variable name cannot
        // start with a digit.
        if (parser.TryReadVariableName(key, keySpan)) {
          keyRead = true;
        } else if (parser.Consume(
                       [](char16_t c, int32_t offset) { return offset == 0 ? c == u'$' : (c >= u'0' && c <= u'9'); },
                       key, keySpan)) {
          keyRead = true;
        }
        if (keyRead) key.remove_prefix(1);

        std::u16string_view keyword;
        std::optional<std::u16string> nestedText;
        std::u16string nestedShape;
        // The depth is tested first, which keeps the recursion bounded.
        if (depth < kMaxStructuredTypeDepth && CanBeWordPressStructuredType(entryType, keyword) &&
            TryConsumeWordPressStructuredType(parser, nestedText, nestedShape, depth + 1)) {
          // "array" becomes "array{...}", while "string[]" keeps its text and becomes
          // "string[]|array{...}".
          if (entryType == keyword) {
            entryType = std::u16string(keyword) + nestedShape;
          } else {
            entryType.push_back(u'|');
            entryType.append(keyword);
            entryType.append(nestedShape);
          }
          // A nested block that ended before a tag of this block left the state
          // at a line start.
          if (parser.State.Kind == DocTokenKind::LineBreak) {
            // This loop will not read that line break again, so its effects are repeated here;
            // otherwise the next tag would not be seen as an entry.
            atLineStart = true;
            lineStart = parser.State.Span.End();
            lineStartState = parser.State;
          }
        }
        if (keyRead) {
          shape.append(key);
        } else {
          // Only entries without a key are counted, from 0, whatever named ones stand between.
          shape.append(Decimal(index));
          ++index;
        }
        shape.push_back(u':');
        shape.append(entryType);
        shape.push_back(u',');
        continue;
      }
      if (column >= 0 && tagColumn < column) {
        // No closing "}" before a tag left of the entries: the block ends here
        // and the tag stays for the comment.
        parser.State = lineStartState;
        return finish();
      }
    }
    atLineStart = false;
    // The comment's close ends the block too, so a missing "}" still gives a shape.
    if (TrimWhiteSpace(chars) == u"}"sv || token.Kind == DocTokenKind::DocClose) return finish();
    if (frozen == 0) {
      if (!text) text.emplace();
      text->append(chars);
    }
  }
  shape.clear();
  text.reset();
  parser.State = s0;
  return false;
}

// Reads a type, then for tags that allow it a variable, then a type behind the variable if none
// came before, and last the brace block. A missing part is no error: its field stays unset.
void TypeVarDescTag::Parse(DocParser& parser) {
  DocTokenizerState s0 = parser.State;
  parser.SkipBlanks();
  DocTokenizerState token;
  bool typeStored = false;
  bool optionalDropped = false;
  const bool allowsVariable = AllowsVariable();
  if (parser.TryReadTypeNames(token)) {
    // Before a variable "optional" is a marker, not a type: "@param optional $x string" drops it
    // here and reads "string" after the name.
    if (allowsVariable && parser.GetSource(token.Span) == u"optional"sv) {
      optionalDropped = true;
    } else {
      StoreTypes(parser, token);
      typeStored = true;
    }
  } else {
    parser.State = s0;
  }

  if (allowsVariable) {
    parser.SkipBlanks();
    // Taken before the dots, so that "..." is given back too when no variable follows.
    DocTokenizerState s1 = parser.State;
    std::u16string_view chars;
    Text::Span span;
    if (AllowsVariadic()) {
      if (parser.Consume([](char16_t c, int32_t offset) { return c == u'.' && offset < 3; }, chars, span) &&
          chars.size() != 3)
        parser.State = s1;
    }
    if (parser.TryReadVariableName(chars, span)) {
      variable_ = parser.GetOrAdd(chars.substr(1));
      variableStart_ = span.Start;
      if (!typeStored && parser.SkipBlanks()) {
        bool done = false;
        // A word after the name is normally description, as in "@param $count how many", so a type
        // is looked for only at "(" or after a dropped "optional".
        if (parser.Lookup() == u'(') {
          DocTokenizerState saved = parser.State;
          parser.SkipBlanks();
          if (parser.TryReadTypeNames(token)) {
            StoreTypes(parser, token);
            done = true;
          } else {
            parser.State = saved;
          }
        }
        if (!done && optionalDropped) {
          DocTokenizerState saved = parser.State;
          parser.SkipBlanks();
          if (parser.TryReadTypeNames(token))
            StoreTypes(parser, token);
          else
            parser.State = saved;
        }
      }
    } else {
      parser.State = s1;
    }
  }

  std::u16string_view keyword;
  if (AllowsWordPressStructuredType() && TypeName() && CanBeWordPressStructuredType(ViewOf(TypeName()), keyword)) {
    std::u16string_view chars;
    Text::Span span;
    parser.TryReadVariableName(chars, span);
    std::optional<std::u16string> text;
    std::u16string shape;
    if (!TryConsumeWordPressStructuredType(parser, text, shape)) return;
    std::u16string_view current = ViewOf(TypeName());
    std::u16string combined;
    // The written type is replaced only when it is no union and holds the keyword: "array" becomes
    // "array{...}", but "array|null" becomes "array|null|array{...}" and "stdClass" becomes
    // "stdClass|object{...}".
    if (current.find(u'|') != std::u16string_view::npos || current.find(keyword) == std::u16string_view::npos) {
      combined.append(current);
      combined.push_back(u'|');
    }
    combined.append(keyword);
    combined.append(shape);
    // The joined text stands nowhere in the comment, so it gets no span.
    typeNameStart_ = -1;
    SetDescription(text ? parser.GetOrAdd(*text) : nullptr);
    SetTypeName(parser.GetOrAdd(combined));
  }
}

std::u16string TypeVarDescTag::ToString() const {
  if (!TypeName() && ViewOf(variable_).empty()) return CommonTag::ToString();
  std::u16string s = u"@";
  s.append(NameView());
  if (!ViewOf(TypeName()).empty()) {
    s.push_back(u' ');
    s.append(ViewOf(TypeName()));
  }
  if (AllowsVariable() && variable_) {
    s.append(u" $");
    s.append(ViewOf(variable_));
  }
  if (!IsBlankOrEmptyDescription(DescriptionView())) {
    s.push_back(u' ');
    s.append(TrimEndWhiteSpace(DescriptionView()));
  }
  return s;
}

// StoreTypes calls this during Parse, so a written "Foo" is kept as "callable(Foo $this)".
void ParamClosureThisTag::SetTypeName(SharedString value) {
  if (ViewOf(value).empty()) {
    typeName_ = nullptr;
    return;
  }
  std::u16string s = u"callable(";
  s.append(*value);
  s.append(u" $this)");
  typeName_ = NewString(s);
}

// The blank is written even without a type, and a description is left out.
std::u16string ExceptionTag::ToString() const {
  std::u16string s = u"@";
  s.append(NameView());
  s.push_back(u' ');
  s.append(ViewOf(TypeName()));
  return s;
}

Syntax::NameRef TypeAliasTag::Identifier() const {
  if (ViewOf(identifier_).empty()) return Syntax::NameRef();
  return Syntax::NameRef(Text::Span::Unchecked(identifierStart_, static_cast<int32_t>(identifier_->size())), ViewOf(identifier_));
}

void TypeAliasTag::StoreIdentifier(Text::Span span, std::u16string_view chars) {
  identifier_ = NewString(chars);
  identifierStart_ = span.Start;
}

std::u16string TemplateTag::ToString() const {
  std::u16string s = u"@";
  s.append(NameView());
  if (!IdentifierText().empty()) {
    s.push_back(u' ');
    s.append(IdentifierText());
  }
  if (!ViewOf(TypeName()).empty()) {
    s.append(u" of ");
    s.append(ViewOf(TypeName()));
  }
  if (!IsBlankOrEmptyDescription(DescriptionView())) {
    s.push_back(u' ');
    s.append(DescriptionView());
  }
  return s;
}

// Without a name nothing is stored. An "of" that no type follows is given back, as the state
// returns to just behind the name.
void TemplateTag::Parse(DocParser& parser) {
  std::u16string_view chars;
  Text::Span span;
  if (!parser.TryReadWord(chars, span)) return;
  StoreIdentifier(span, chars);
  DocTokenizerState s = parser.State;
  if (parser.TryReadWord(u"of")) {
    DocTokenizerState s2 = parser.State;
    parser.SkipBlanks();
    DocTokenizerState token;
    if (parser.TryReadTypeNames(token)) {
      StoreTypes(parser, token);
      return;
    }
    parser.State = s2;
  }
  parser.State = s;
}

TypeTag::TypeTag(std::u16string_view identifier, std::u16string_view typeText) {
  SetName(NewString(u"type"));
  identifier_ = NewString(identifier);
  identifierStart_ = 0;
  typeName_ = NewString(typeText);
  typeNameStart_ = -1;
  variableStart_ = -1;
}

// No "=" is written; Parse can still read the result, because a blank is enough between name and
// type.
std::u16string TypeTag::ToString() const {
  std::u16string s = u"@";
  s.append(NameView());
  if (!IdentifierText().empty()) {
    s.push_back(u' ');
    s.append(IdentifierText());
  }
  if (!ViewOf(TypeName()).empty()) {
    s.push_back(u' ');
    s.append(ViewOf(TypeName()));
  }
  if (!IsBlankOrEmptyDescription(DescriptionView())) {
    s.push_back(u' ');
    s.append(DescriptionView());
  }
  return s;
}

void TypeTag::Parse(DocParser& parser) {
  std::u16string_view chars;
  Text::Span span;
  if (!parser.TryReadIdentifier(chars, span)) return;
  StoreIdentifier(span, chars);
  DocTokenizerState s0 = parser.State;
  // The results go into variables because all three calls must run; joined directly by "||", the
  // first success would skip the rest. "UserId = int", "UserId=int" and "UserId int" are all read.
  bool w1 = parser.SkipBlanks();
  bool eq = parser.TryConsume(u"=");
  bool w2 = parser.SkipBlanks();
  if (w1 || eq || w2) {
    DocTokenizerState s1 = parser.State;
    parser.SkipBlanks();
    DocTokenizerState token;
    if (parser.TryReadTypeNames(token)) {
      StoreTypes(parser, token);
      return;
    }
    parser.State = s1;
  }
  parser.State = s0;
}

// The start is kept apart from identifierStart_, which an alias moves to its own position.
Span TypeImportTag::ImportedTypeSpan() const {
  if (importedTypeStart_ < 0) return Text::Span::Invalid();
  return Text::Span::Unchecked(importedTypeStart_, static_cast<int32_t>(ViewOf(importedType_).size()));
}

Span TypeImportTag::ImportedFromSpan() const {
  if (importedFromStart_ < 0) return Text::Span::Invalid();
  return Text::Span::Unchecked(importedFromStart_, static_cast<int32_t>(ViewOf(importedFrom_).size()));
}

std::u16string TypeImportTag::ToString() const {
  std::u16string s = u"@";
  s.append(NameView());
  if (!IdentifierText().empty()) {
    s.push_back(u' ');
    s.append(IdentifierText());
  }
  if (!IsBlankOrEmptyDescription(DescriptionView())) {
    s.push_back(u' ');
    s.append(DescriptionView());
  }
  return s;
}

void TypeImportTag::Parse(DocParser& parser) {
  std::u16string_view chars;
  Text::Span span;
  if (!parser.TryReadWord(chars, span)) return;
  StoreIdentifier(span, chars);
  // Both fields share one string at first. With "as", StoreIdentifier points identifier_ at a new
  // string while importedType_ goes on holding the imported name.
  importedType_ = identifier_;
  importedTypeStart_ = span.Start;
  DocTokenizerState s = parser.State;
  if (parser.TryReadWord(u"from") && DocChars::IsBlank(parser.Lookup())) {
    DocTokenizerState s2 = parser.State;
    parser.SkipBlanks();
    DocTokenizerState token;
    if (parser.TryReadTypeNames(token)) {
      importedFrom_ = parser.GetOrAdd(parser.GetSource(token.Span));
      importedFromStart_ = parser.GetSpan(token.Span).Start;
      DocTokenizerState afterFrom = parser.State;
      std::u16string_view alias;
      Text::Span aliasSpan;
      // Without a complete "as Baz" the state returns to the end of the source type, and the
      // imported name stays the local one.
      if (parser.SkipBlanks() && parser.TryReadWord(u"as") && parser.TryReadWord(alias, aliasSpan))
        StoreIdentifier(aliasSpan, alias);
      else
        parser.State = afterFrom;
      return;
    }
    parser.State = s2;
  }
  parser.State = s;
}

}  // namespace Quillon::PHP::DocComments
