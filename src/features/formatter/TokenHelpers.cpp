#include "features/formatter/TokenHelpers.h"

#include <algorithm>
#include <climits>
#include <map>
#include <vector>

#include "features/formatter/settings/FormatSettings.h"
#include "platform/Exceptions.h"
#include "platform/StringComparison.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "text/TextUtils.h"

namespace Quillon::PHP::Formatter {

using namespace Syntax::Ast;

namespace {
// Knows ASCII white space alone; a no-break space (U+00A0), for instance, counts as ordinary text.
bool IsWhiteChar(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }
}  // namespace

bool TokenExtensions::IsEndLine(Tokens kind, std::u16string_view text) {
  switch (kind) {
    case Tokens::END: return true;
    case Tokens::T_COMMENT:
    case Tokens::T_OPEN_TAG:
    case Tokens::T_DOC_COMMENT:
    case Tokens::T_WHITESPACE:
    case Tokens::T_END_HEREDOC: {
      size_t lf = text.rfind(u'\n');
      if (lf == std::u16string_view::npos) return false;
      for (size_t i = lf + 1; i < text.size(); ++i)
        if (!IsWhiteChar(text[i])) return false;
      return true;
    }
    default: return false;
  }
}

bool TokenExtensions::IsRightParenthesis(Tokens kind) {
  return kind == Tokens::T_RPAREN || kind == Tokens::T_RBRACKET || kind == Tokens::T_RBRACE;
}

bool TokenExtensions::IsDelimiter(Tokens kind) {
  return kind == Tokens::T_COLON || kind == Tokens::T_SEMI || kind == Tokens::T_DOUBLE_COLON;
}

// Joins a list of single kinds with two numeric ranges of the Tokens enum. It does not consult the
// keyword table behind TokenFacts, so a new keyword may need an entry in both places.
bool TokenExtensions::IsKeyword(Tokens kind) {
  const int32_t k = static_cast<int32_t>(kind);
  switch (kind) {
    case Tokens::T_PUBLIC_SET:
    case Tokens::T_PROTECTED_SET:
    case Tokens::T_PRIVATE_SET:
    case Tokens::T_YIELD_FROM:
    case Tokens::T_INSTANCEOF:
    case Tokens::T_NEW:
    case Tokens::T_CLONE:
    case Tokens::T_ELSEIF:
    case Tokens::T_ELSE:
    case Tokens::T_ENDIF:
    case Tokens::T_PUBLIC:
    case Tokens::T_PRIVATE:
    case Tokens::T_FINAL:
    case Tokens::T_ABSTRACT:
    case Tokens::T_IF:
    case Tokens::T_ECHO:
    case Tokens::T_EXTENDS:
    case Tokens::T_IMPLEMENTS:
    case Tokens::T_INTERFACE:
    case Tokens::T_LIST:
    case Tokens::T_ARRAY:
    case Tokens::T_CALLABLE:
    case Tokens::T_ENUM:
    case Tokens::T_NAMESPACE:
    case Tokens::T_MATCH:
    case Tokens::T_READONLY: return true;
    default: break;
  }
  // Both ranges include their ends and rest on the numeric order of the enumerators: a kind
  // inserted between the two ends counts as a keyword here without any change to this code.
  if (k >= static_cast<int32_t>(Tokens::T_REQUIRE_ONCE) && k <= static_cast<int32_t>(Tokens::T_YIELD)) return true;
  return k >= static_cast<int32_t>(Tokens::T_EXIT) && k <= static_cast<int32_t>(Tokens::T_TRAIT);
}

// T_ELSE and T_ELSEIF are included because they end the branch before them, just as the "end..."
// words end a whole statement.
bool TokenExtensions::IsEndControlStatement(Tokens kind) {
  switch (kind) {
    case Tokens::T_ELSEIF:
    case Tokens::T_ELSE:
    case Tokens::T_ENDIF:
    case Tokens::T_ENDWHILE:
    case Tokens::T_ENDFOREACH:
    case Tokens::T_ENDFOR:
    case Tokens::T_ENDSWITCH: return true;
    default: return false;
  }
}

// Both halves are needed: T_STRING is the token of plain names in general, and the node tells a
// type name from the others. A null node gives false.
bool TokenExtensions::IsType(Tokens kind, const AstNode* node) {
  return kind == Tokens::T_STRING && node && dynamic_cast<const TypeRef*>(node) != nullptr;
}

// A null node gives false, since dynamic_cast of a null pointer yields null in each test.
bool TokenExtensions::IsControlflowStatement(const AstNode* node) {
  return dynamic_cast<const IfStmt*>(node) || dynamic_cast<const ForeachStmt*>(node) ||
         dynamic_cast<const WhileStmt*>(node) || dynamic_cast<const ForStmt*>(node) ||
         dynamic_cast<const SwitchStmt*>(node);
}

// True for an if whose containing element is itself an if, with nothing in between. A true flag
// switches the test off, and the token must be the T_IF itself, so other tokens of the same
// statement give false.
bool TokenExtensions::IsIfElseChain(const AstNode* node, Tokens kind, bool flag) {
  if (flag || kind != Tokens::T_IF) return false;
  const auto* ifStmt = dynamic_cast<const IfStmt*>(node);
  return ifStmt && dynamic_cast<const IfStmt*>(ifStmt->ContainingElement()) != nullptr;
}

namespace {
// The node itself wins over its parent, and the search stops one level up: a grandparent of type T
// is not found. A node that is not a LangElement has no parent looked at.
template <class T>
T* SelfOrParent(AstNode* node) {
  if (!node) return nullptr;
  if (auto* self = dynamic_cast<T*>(node)) return self;
  if (auto* element = dynamic_cast<LangElement*>(node)) return dynamic_cast<T*>(element->ContainingElement());
  return nullptr;
}
}  // namespace

// Both FunctionDecl tests, the node and then its parent, run before the MethodDecl ones. The two
// types need separate passes because the result is their common base, LangElement.
LangElement* TokenExtensions::IsFunctionOrMethod(AstNode* node) {
  if (auto* f = SelfOrParent<FunctionDecl>(node)) return f;
  if (!node) return nullptr;
  if (auto* m = dynamic_cast<MethodDecl*>(node)) return m;
  if (auto* element = dynamic_cast<LangElement*>(node)) return dynamic_cast<MethodDecl*>(element->ContainingElement());
  return nullptr;
}
TypeDecl* TokenExtensions::IsTypeDecl(AstNode* node) { return SelfOrParent<TypeDecl>(node); }
NamespaceDecl* TokenExtensions::IsNamespaceDecl(AstNode* node) { return SelfOrParent<NamespaceDecl>(node); }
ConstDeclList* TokenExtensions::IsClassConstant(AstNode* node) { return SelfOrParent<ConstDeclList>(node); }
EnumCaseDecl* TokenExtensions::IsEnumCase(AstNode* node) { return SelfOrParent<EnumCaseDecl>(node); }
FieldDeclList* TokenExtensions::IsProperty(AstNode* node) { return SelfOrParent<FieldDeclList>(node); }

bool TokenExtensions::IsCommentDirective(std::u16string_view comment, std::u16string_view directive) {
  if (directive.empty() || directive.size() > comment.size()) return false;
  size_t at = std::u16string_view::npos;
  // The first match is enough. When the directive starts with a character that is not allowed in
  // front of it, a later match would have that character before it and fail the next check anyway.
  for (size_t i = 0; i + directive.size() <= comment.size(); ++i) {
    if (Platform::OrdinalIgnoreCase::Equals(comment.substr(i, directive.size()), directive)) {
      at = i;
      break;
    }
  }
  if (at == std::u16string_view::npos) return false;
  for (size_t i = 0; i < at; ++i) {
    char16_t c = comment[i];
    if (c != u'/' && c != u'#' && c != u' ' && c != u'\t') return false;
  }
  size_t after = at + directive.size();
  // The match must end a word: "# region" and "# region one" pass, "# regions" and "# region2" do
  // not. A directive at the very end of the comment needs no check.
  if (after < comment.size()) {
    char16_t c = comment[after];
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return false;
    // Beyond ASCII, a character that has a separate upper-case form is taken for a letter that
    // continues the word.
    if (c >= 0x80 && Platform::OrdinalIgnoreCase::ToUpper(c) != c) return false;
  }
  return true;
}

// ---- keywords ----

namespace {

// The texts must be entered in lower case, because TryGetKeyword lowers its input before it
// searches; an entry with a capital would never be found.
struct KeywordTable {
  std::map<std::u16string, Tokens, std::less<>> byText;  // lower-case texts
  KeywordTable() {
    const std::pair<std::u16string_view, Tokens> entries[] = {
        {u"include", Tokens::T_INCLUDE},
        {u"include_once", Tokens::T_INCLUDE_ONCE},
        {u"eval", Tokens::T_EVAL},
        {u"require", Tokens::T_REQUIRE},
        {u"require_once", Tokens::T_REQUIRE_ONCE},
        {u"or", Tokens::T_LOGICAL_OR},
        {u"xor", Tokens::T_LOGICAL_XOR},
        {u"and", Tokens::T_LOGICAL_AND},
        {u"instanceof", Tokens::T_INSTANCEOF},
        {u"new", Tokens::T_NEW},
        {u"clone", Tokens::T_CLONE},
        {u"exit", Tokens::T_EXIT},
        {u"if", Tokens::T_IF},
        {u"elseif", Tokens::T_ELSEIF},
        {u"else", Tokens::T_ELSE},
        {u"endif", Tokens::T_ENDIF},
        {u"echo", Tokens::T_ECHO},
        {u"print", Tokens::T_PRINT},
        {u"do", Tokens::T_DO},
        {u"while", Tokens::T_WHILE},
        {u"endwhile", Tokens::T_ENDWHILE},
        {u"for", Tokens::T_FOR},
        {u"endfor", Tokens::T_ENDFOR},
        {u"foreach", Tokens::T_FOREACH},
        {u"endforeach", Tokens::T_ENDFOREACH},
        {u"declare", Tokens::T_DECLARE},
        {u"enddeclare", Tokens::T_ENDDECLARE},
        {u"as", Tokens::T_AS},
        {u"try", Tokens::T_TRY},
        {u"catch", Tokens::T_CATCH},
        {u"finally", Tokens::T_FINALLY},
        {u"throw", Tokens::T_THROW},
        {u"use", Tokens::T_USE},
        {u"insteadof", Tokens::T_INSTEADOF},
        {u"global", Tokens::T_GLOBAL},
        {u"var", Tokens::T_VAR},
        {u"unset", Tokens::T_UNSET},
        {u"isset", Tokens::T_ISSET},
        {u"empty", Tokens::T_EMPTY},
        {u"continue", Tokens::T_CONTINUE},
        {u"break", Tokens::T_BREAK},
        {u"goto", Tokens::T_GOTO},
        {u"function", Tokens::T_FUNCTION},
        {u"const", Tokens::T_CONST},
        {u"return", Tokens::T_RETURN},
        {u"yield", Tokens::T_YIELD},
        {u"switch", Tokens::T_SWITCH},
        {u"endswitch", Tokens::T_ENDSWITCH},
        {u"case", Tokens::T_CASE},
        {u"default", Tokens::T_DEFAULT},
        {u"match", Tokens::T_MATCH},
        {u"array", Tokens::T_ARRAY},
        {u"list", Tokens::T_LIST},
        {u"callable", Tokens::T_CALLABLE},
        {u"extends", Tokens::T_EXTENDS},
        {u"implements", Tokens::T_IMPLEMENTS},
        {u"namespace", Tokens::T_NAMESPACE},
        {u"trait", Tokens::T_TRAIT},
        {u"interface", Tokens::T_INTERFACE},
        {u"enum", Tokens::T_ENUM},
        {u"class", Tokens::T_CLASS},
        {u"__class__", Tokens::T_CLASS_C},
        {u"__trait__", Tokens::T_TRAIT_C},
        {u"__function__", Tokens::T_FUNC_C},
        {u"__method__", Tokens::T_METHOD_C},
        {u"__property__", Tokens::T_PROPERTY_C},
        {u"__line__", Tokens::T_LINE},
        {u"__file__", Tokens::T_FILE},
        {u"__dir__", Tokens::T_DIR},
        {u"__namespace__", Tokens::T_NS_C},
        {u"static", Tokens::T_STATIC},
        {u"abstract", Tokens::T_ABSTRACT},
        {u"final", Tokens::T_FINAL},
        {u"private", Tokens::T_PRIVATE},
        {u"protected", Tokens::T_PROTECTED},
        {u"public", Tokens::T_PUBLIC},
        {u"readonly", Tokens::T_READONLY},
    };
    // emplace keeps the first entry for a text, so a repeated text further down the list would
    // have no effect.
    for (const auto& [text, kind] : entries) byText.emplace(std::u16string(text), kind);
  }
};

// Built on the first call, which C++ makes thread-safe for a local static, and never deleted, so
// the table is still usable while other statics are destroyed at exit.
const KeywordTable& Keywords() {
  static const KeywordTable* table = new KeywordTable();
  return *table;
}

}  // namespace

std::optional<Tokens> TokenFacts::TryGetKeyword(std::u16string_view text) {
  // A quick way out before any copying. The longest text in the table, "__namespace__", has 13
  // characters; a keyword longer than 16 would need this limit raised.
  if (text.size() > 16) return std::nullopt;
  std::u16string lower(text);
  for (char16_t& c : lower) {
    // Lowers ASCII letters by hand ('A' 65 becomes 'a' 97). One character from 0x80 up rules the
    // text out at once, as the keywords are pure ASCII.
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c + 32);
    else if (c >= 0x80)
      return std::nullopt;
  }
  const auto& table = Keywords().byText;
  auto found = table.find(lower);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

// Walks the whole table, because it is ordered by text and not by kind. The cost grows with the
// number of keywords, unlike the search in TryGetKeyword.
bool TokenFacts::IsKeywordToken(Tokens kind) {
  for (const auto& [text, k] : Keywords().byText)
    if (k == kind) return true;
  return false;
}

size_t TokenFacts::Count() { return Keywords().byText.size(); }

// ---- line breaks ----

int32_t NewLinesUtils::CountNewLines(std::u16string_view text) {
  // The step over the line feed after a carriage return makes "\r\n\r\n" count 2, while "\n\r"
  // also counts 2 because that order is no pair.
  int32_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      ++count;
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (text[i] == u'\n') {
      ++count;
    }
  }
  return count;
}

bool NewLinesUtils::ContainsNewLine(std::u16string_view text) {
  return text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

// ---- spans ----

Text::Span SpanUtils::SafeSpan(int32_t start, int32_t length) {
  // A zero length is valid and gives an empty span; a negative start or length becomes the invalid
  // span, which is how the gap functions below report overlap.
  if (start < 0 || length < 0) return Text::Span::Invalid();
  return Text::Span::Unchecked(start, length);
}

Text::Span SpanUtils::SafeCombineSpan(Text::Span a, Text::Span b) {
  // With one span invalid the other comes back unchanged, and with both invalid the result is
  // invalid. Otherwise the spans are expected in source order: (2, 3) and (10, 4) give (2, 12),
  // from the start of a to the end of b.
  if (!a.IsValid()) return b;
  if (!b.IsValid()) return a;
  if (b.End() < a.Start) return Text::Span::Invalid();
  return Text::Span::Unchecked(a.Start, b.End() - a.Start);
}

Text::Span SpanUtils::CombineValid(Text::Span a, Text::Span b, Text::Span c) {
  // Folds b and c into a from left to right. Empty and invalid spans are skipped, and a span that
  // ends before the current one starts replaces it instead of being joined to it.
  Text::Span current = a;
  for (Text::Span next : {b, c}) {
    if (next.Length <= 0) continue;
    if (!current.IsValid() || next.End() < current.Start)
      current = next;
    else
      current = Text::Span::Unchecked(current.Start, next.End() - current.Start);
  }
  return current;
}

Text::Span SpanUtils::SpanIntermission(Text::Span a, Text::Span b) {
  // Touching spans give an empty but valid gap: (2, 3) and (5, 1) give (5, 0). If b starts before
  // a ends, the length is negative and SafeSpan makes it invalid.
  if (!a.IsValid() || !b.IsValid()) return Text::Span::Invalid();
  return SafeSpan(a.End(), b.Start - a.End());
}

Text::Span SpanUtils::SpanIntermission(int32_t aEnd, Text::Span b) {
  if (!b.IsValid()) return Text::Span::Invalid();
  // A negative aEnd means "no position", as EndOrInvalid returns it; the -1 keeps it out of the
  // subtraction.
  return SafeSpan(aEnd, aEnd < 0 ? -1 : b.Start - aEnd);
}

Text::Span SpanUtils::SpanIntermission(Text::Span a, int32_t bStart) {
  if (!a.IsValid() || bStart < 0) return Text::Span::Invalid();
  return SafeSpan(a.End(), bStart - a.End());
}

Text::Span SpanUtils::ItemSpan(const ArrayItem& item) {
  // A missing key or value becomes the invalid span, so an item with just a value gets the span of
  // that value from SafeCombineSpan.
  Text::Span key = item.Key ? item.Key->Span() : Text::Span::Invalid();
  Text::Span value = item.Value ? item.Value->Span() : Text::Span::Invalid();
  return SafeCombineSpan(key, value);
}

Text::Span SpanUtils::ItemsSpan(std::span<const ArrayItem> items) {
  Text::Span first = Text::Span::Invalid(), last = Text::Span::Invalid();
  for (const auto& item : items) {
    if (item.IsEmpty()) continue;
    Text::Span span = ItemSpan(item);
    // Items whose span is invalid are passed over, so they can be neither the first nor the last.
    // With one usable item, first and last are the same span.
    if (!span.IsValid()) continue;
    if (!first.IsValid()) first = span;
    last = span;
  }
  return SafeCombineSpan(first, last);
}

int32_t Extensions::IndexOfValue(std::span<const ArrayItem> items, const AstNode* node) {
  // Compares addresses, not contents. The null test matters because an item without a value holds
  // null, which a null node would otherwise match.
  for (size_t i = 0; i < items.size(); ++i)
    if (node && items[i].Value == node) return static_cast<int32_t>(i);
  return -1;
}

const std::shared_ptr<EmptySourceTokenProvider>& EmptySourceTokenProvider::Instance() {
  // The shared pointer itself is allocated and never deleted, so the returned reference stays
  // valid to the end of the process.
  static const auto* instance =
      new std::shared_ptr<EmptySourceTokenProvider>(std::make_shared<EmptySourceTokenProvider>());
  return *instance;
}

// ---- re-indentation ----

std::shared_ptr<::Quillon::Text::Snapshot::ITextSnap> SnapshotExtensions::IndentBlock(
    std::shared_ptr<::Quillon::Text::Snapshot::ITextSnap> snapshot, const IFormatSettings* settings, int32_t first,
    int32_t last) {
  if (!snapshot) throw Platform::ArgumentNullException("ITextSnap");
  if (!settings) throw Platform::ArgumentNullException("IFormatSettings");
  // Nothing to indent is not an error: the same snapshot comes back. The test is repeated after
  // the clamp below, which can bring last down to first.
  if (first >= last || first < 0) return snapshot;
  last = std::min(last, snapshot->Count());
  if (first >= last) return snapshot;
  // The view below is taken from chars, so chars has to stay in scope as long as lines are read.
  auto chars = snapshot->Text();
  std::u16string_view text = chars.View();
  // Gives the start offset of a line and its text without the line break, so that an empty line is
  // seen as blank.
  auto lineText = [&](int32_t line) {
    Text::Span span = Text::TextUtils::GetLineSpan(*snapshot, line);
    std::u16string_view t = text.substr(span.Start, span.Length);
    while (!t.empty() && (t.back() == u'\n' || t.back() == u'\r')) t.remove_suffix(1);
    return std::make_pair(span.Start, t);
  };
  auto leading = [](std::u16string_view t) {
    size_t n = 0;
    while (n < t.size() && (t[n] == u' ' || t[n] == u'\t')) ++n;
    return n;
  };
  const int32_t base = FormatSettingsExtensions::CountIndent(settings, lineText(first).second).first;
  // The smallest level among the inner non-blank lines is the zero point for their relative depth.
  // The last line is left out, since it goes to the level of the first.
  int32_t minimum = INT32_MAX;
  for (int32_t i = first + 1; i < last; ++i) {
    auto [start, t] = lineText(i);
    if (leading(t) == t.size()) continue;
    minimum = std::min(minimum, FormatSettingsExtensions::CountIndent(settings, t).first);
  }
  std::vector<::Quillon::Text::Snapshot::TextSnapChange> changes;
  for (int32_t i = first + 1; i <= last; ++i) {
    auto [start, t] = lineText(i);
    const size_t white = leading(t);
    if (white == t.size()) {
      // Blank lines with spaces or tabs are emptied; lines that are already empty get no change
      // entry.
      if (white > 0) changes.emplace_back(Text::Span(start, static_cast<int32_t>(white)), u"");
      continue;
    }
    auto [level, rest] = FormatSettingsExtensions::CountIndent(settings, t);
    int32_t target = base;
    // Example with base 1 and inner levels 3, 4 and 3: the minimum is 3, so the lines go to levels
    // 2, 3 and 2, and the last line to 1.
    if (i < last) target = level > minimum ? base + (level - minimum) + 1 : base + 1;
    std::u16string indent = FormatSettingsExtensions::GetIndentationString(settings, target);
    // Spaces that do not fill a level are kept behind the new indentation, so fine alignment
    // survives the move.
    indent.append(static_cast<size_t>(rest), u' ');
    // Lines already indented as wanted add no change. The spans are offsets into the unchanged
    // snapshot and are collected in ascending order.
    if (indent != t.substr(0, white)) changes.emplace_back(Text::Span(start, static_cast<int32_t>(white)), indent);
  }
  // The same object comes back when nothing differs, so no new snapshot is made for a block that
  // is already in shape.
  if (changes.empty()) return snapshot;
  return snapshot->CreateNext(changes, -1);
}

}  // namespace Quillon::PHP::Formatter
