/*
 * Works out which PHP element sits at a caret in a token buffer and describes it as a NodeInfo
 * with a name, a span, a kind and a usage. FindNodeAt drives the work: it picks the token at the
 * caret, then tries the special cases in a fixed order, from open tags and include paths to quoted
 * class names, "$" in strings and comments. What is left goes to the grammar run by Parser and
 * Language, and two fallbacks follow if no rule yields a node. The Try and Is helpers read tokens
 * through the shared Reader and report through out parameters.
 */
#include "features/completion/parser/ParserFactory.h"

#include <algorithm>

#include "analysis/PathUtils.h"
#include "analysis/flow/Routines.h"
#include "features/completion/parser/CodeSenseTokensFacts.h"
#include "features/completion/parser/ContextParser.h"
#include "features/completion/parser/Language.h"
#include "model/ast/GlobalCodeNode.h"
#include "platform/Exceptions.h"
#include "syntax/Statements.h"

namespace Quillon::PHP::CodeSense::Parser {

using Syntax::Tokens;
using Syntax::TokenCategory;
using NK = Nodes::NodeKind;
using NU = NodeUsage;

namespace {

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::shared_ptr<NodeInfo> Make(const CodeSenseContext& context, std::optional<std::u16string> name, Text::Span span,
                               NK kind, NU usage) {
  auto node = std::make_shared<NodeInfo>(context);
  node->SetElement(std::move(name), span);
  node->SetNodeKind(kind);
  node->SetUsage(usage);
  return node;
}

// The run of doc-comment tokens a comment was lexed into (one per line).
Text::Span DocCommentRun(ParserFactory::Reader& tokens, int32_t index) {
  int32_t first = index, last = index;
  // Tokens join the run only while their spans touch, so two doc comments with whitespace between
  // them stay separate. The forward loop below applies the same test and has a cap on its number
  // of steps.
  while (first > 0 && tokens[first - 1].Token == Tokens::T_DOC_COMMENT &&
         tokens[first - 1].Span.End() == tokens[first].Span.Start)
    --first;
  for (int32_t guard = 0; guard < 100000; ++guard) {
    auto next = tokens[last + 1];
    if (next.Token != Tokens::T_DOC_COMMENT || next.Span.Start != tokens[last].Span.End()) break;
    ++last;
  }
  return Text::Span::FromBounds(tokens[first].Span.Start, tokens[last].Span.End());
}

}  // namespace

// The span is half open unless Inclusive is set. For a span covering 5 to 8, positions 5, 6 and 7
// match in both modes, while 8, the caret just behind the last character, matches only with
// Inclusive. An invalid span matches nothing.
bool ParserFactory::IsAt(int32_t position, Text::Span span, FindNodeFlags flags) {
  if (!span.IsValid()) return false;
  if (span.Start <= position && position < span.End()) return true;
  return position == span.End() && HasFlag(flags, FindNodeFlags::Inclusive);
}

// A name with a namespace part is refused even if its last segment is spelled like a pseudo
// constant.
bool ParserFactory::IsPseudoConstant(const Syntax::QualifiedName& name, Syntax::Ast::PseudoConstUse::Types& kind) {
  kind = Syntax::Ast::PseudoConstUse::Types::Line;
  if (!name.IsSimpleName()) return false;
  return IsPseudoConstant(name.Name().Value(), kind);
}

// The comparison is exact, so "__line__" is not found. On failure kind is left at Line, which is
// also a real answer; callers have to test the return value and not kind.
bool ParserFactory::IsPseudoConstant(std::u16string_view name, Syntax::Ast::PseudoConstUse::Types& kind) {
  using T = Syntax::Ast::PseudoConstUse::Types;
  static constexpr std::pair<std::u16string_view, T> names[] = {
      {u"__LINE__", T::Line},         {u"__FILE__", T::File},         {u"__CLASS__", T::Class},
      {u"__TRAIT__", T::Trait},       {u"__FUNCTION__", T::Function}, {u"__METHOD__", T::Method},
      {u"__PROPERTY__", T::Property}, {u"__NAMESPACE__", T::Namespace}, {u"__DIR__", T::Dir}};
  kind = T::Line;
  for (const auto& [text, value] : names)
    if (text == name) {
      kind = value;
      return true;
    }
  return false;
}

// Returning true stops the search in FindNodeAt, even when tag stays invalid as it does for
// T_OPEN_TAG_WITH_ECHO. A valid tag is the text that a chosen completion replaces.
bool ParserFactory::TryMatchOpenTag(Reader& tokens, int32_t caret, int32_t index, Text::Span& tag) {
  tag = Text::Span::Invalid();
  auto token = tokens[index];
  switch (token.Token) {
    case Tokens::T_OPEN_TAG_WITH_ECHO:
      return true;
    case Tokens::T_OPEN_TAG: {
      tag = token.Span;
      auto next = tokens[index + 1];
      if (next.Token == Tokens::T_STRING) tag = Text::Span::FromBounds(token.Span.Start, next.Span.End());
      return true;
    }
    case Tokens::T_STRING: {
      auto before = tokens[index - 1];
      // Handles the caret on the letters behind a two-character tag. With "<?" at 0 and "ph" at 2,
      // the tag becomes 0 to 4. A word of four or more letters is taken as code following the tag,
      // not as the start of "php".
      if (index > 0 && before.Token == Tokens::T_OPEN_TAG && before.Span.Length == 2 && token.Span.Length < 4) {
        tag = Text::Span::FromBounds(before.Span.Start, token.Span.End());
        return true;
      }
      return false;
    }
    case Tokens::T_INLINE_HTML: {
      // Inside HTML no tag token exists yet, so the characters left of the caret are tested
      // directly. Only a small window is fetched, clipped to the token. With a token starting at 0
      // and the caret at 20, the window starts at 4 and before is 16, so window positions 14 and
      // 15 hold source positions 18 and 19.
      int32_t from = std::max(token.Span.Start, caret - 16);
      int32_t to = std::min(caret + 8, token.Span.End());
      if (to <= from) return false;
      auto window = tokens.TextOf(Text::Span::FromBounds(from, to));
      int32_t before = caret - from;
      if (before >= 2 && before <= static_cast<int32_t>(window.size()) && window.substr(static_cast<size_t>(before - 2), 2) == u"<?") {
        tag = Text::Span(caret - 2, 2);
        return true;
      }
      if (before >= 1 && before <= static_cast<int32_t>(window.size()) && window[static_cast<size_t>(before - 1)] == u'<') {
        tag = Text::Span(caret - 1, 1);
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

// Builds a path by appending the segments of the quoted string to basePath. In completion mode it
// stops at the segment holding the caret and makes just that segment the element; otherwise the
// whole content is the element. For 'lib/ab' with its quote at 10, base "~include" and the caret
// at 16, the separators are 3 and 6, the path is "~include/lib/ab" and the element starts at 15
// with length 2.
bool ParserFactory::TryMatchFilePath(const CodeSenseContext& context, Reader& tokens, int32_t caret, int32_t index,
                                     std::u16string_view basePath, FindNodeFlags flags, std::shared_ptr<NodeInfo>& node) {
  node.reset();
  auto token = tokens[index];
  if (basePath.empty() || token.Token != Tokens::T_CONSTANT_ENCAPSED_STRING || token.Span.Length < 2) return false;
  auto text = tokens.TextOf(token.Span);
  if (text.size() < 2) return false;
  std::u16string_view content = text.substr(1, text.size() - 2);
  std::vector<int32_t> separators;
  for (size_t i = 0; i < content.size(); ++i) {
    if (content[i] == u'/') separators.push_back(static_cast<int32_t>(i));
    else if (content[i] == u'\\' && i + 1 < content.size() && content[i + 1] == u'\\') {
      // An escaped backslash is two characters in the source but one separator. The index of the
      // second one is stored so that the next segment starts behind the pair; the first one ends
      // up at the tail of the segment and is trimmed off below.
      separators.push_back(static_cast<int32_t>(i + 1));
      ++i;
    }
  }
  // The end of the content acts as a last separator, so the final segment goes through the same
  // loop and an empty string still gives one segment.
  separators.push_back(static_cast<int32_t>(content.size()));
  std::u16string path(basePath);
  int32_t previous = -1;
  Text::Span element = Text::Span::Invalid();
  for (size_t s = 0; s < separators.size(); ++s) {
    int32_t separator = separators[s];
    std::u16string_view segment = content.substr(static_cast<size_t>(previous + 1), static_cast<size_t>(separator - previous - 1));
    while (!segment.empty() && (segment.front() == u'/' || segment.front() == u'\\')) segment.remove_prefix(1);
    while (!segment.empty() && (segment.back() == u'/' || segment.back() == u'\\')) segment.remove_suffix(1);
    path = path.empty() ? std::u16string(segment) : path + u"/" + std::u16string(segment);
    if (HasFlag(flags, FindNodeFlags::Completion)) {
      // Adding 1 skips the opening quote and turns a content index into a buffer position. A caret
      // right before a separator still belongs to the segment on its left. A caret behind the
      // closing quote is reached by no separator, so element stays invalid and the method returns
      // false.
      if (token.Span.Start + 1 + separator >= caret) {
        element = Text::Span(token.Span.Start + previous + 2, static_cast<int32_t>(segment.size()));
        break;
      }
    } else if (s + 1 == separators.size()) {
      element = Text::Span(token.Span.Start + 1, static_cast<int32_t>(content.size()));
      break;
    }
    previous = separator;
  }
  if (!element.IsValid()) return false;
  // The path node gets a context of its own, with the routine of the global code and no type or
  // naming context, since it is built before FindNodeAt looks up the scope.
  CodeSenseContext pathContext;
  pathContext.File = context.File;
  pathContext.TokenBuffer = context.TokenBuffer;
  pathContext.Position = caret;
  pathContext.CaretPosition = caret;
  if (context.File && context.File->GlobalCodeElement())
    pathContext.Routine = ControlFlow::RoutineFactory::CreateRoutine(*context.File->GlobalCodeElement());
  node = Make(pathContext, path, element, NK::Path, NU::Path);
  return true;
}

// Recognises a namespaced class name in a single-quoted string, read from the opening quote to the
// end of the letters around the caret. For 'Ab\Cd\Ef\Gh' at 0 with the caret at 10, the scan ends
// with i at 11, the parts are Ab, Cd and Ef, the last name is Gh and the span is 1 to 12. With the
// caret at 6 the text ends at Cd and the name is refused.
bool ParserFactory::IsSingleQuotedTypeName(Reader& tokens, const TokenInfo& token, int32_t caret,
                                           Syntax::QualifiedNameRef& name) {
  name = Syntax::QualifiedNameRef::Invalid();
  if ((token.Token != Tokens::T_CONSTANT_ENCAPSED_STRING && token.Token != Tokens::T_ENCAPSED_AND_WHITESPACE) ||
      token.Category != TokenCategory::String)
    return false;
  auto text = tokens.TextOf(token.Span);
  if (text.size() <= 8 || text[0] != u'\'') return false;
  // The letter scan stops at the token's end: a caret at or past the closing
  // quote reads nothing beyond the text.
  int32_t length = static_cast<int32_t>(text.size());
  int32_t i = std::max(1, caret - token.Span.Start);
  if (i >= length) i = length - 1;
  while (i < length && IsLetter(text[static_cast<size_t>(i)])) ++i;
  --i;
  if (i < 1) return false;
  std::vector<Syntax::Name> parts;
  std::u16string segment;
  for (int32_t p = 1; p <= i; ++p) {
    char16_t c = text[static_cast<size_t>(p)];
    if (c == u'\\') {
      // An empty segment means a leading or a doubled backslash, and neither is accepted as a name
      // here.
      if (segment.empty()) return false;
      parts.emplace_back(segment);
      segment.clear();
    } else if (IsLetter(c) || c == u'_' || (IsDigit(c) && !segment.empty())) {
      segment += c;
    } else {
      return false;
    }
  }
  // At least three namespace parts must come before the last name, which keeps ordinary strings
  // with a backslash or two from being taken for classes. The last name itself may be empty, when
  // the caret follows a backslash.
  if (parts.size() <= 2) return false;
  name = Syntax::QualifiedNameRef(Text::Span(token.Span.Start + 1, i), Syntax::QualifiedName(Syntax::Name(segment), parts, true));
  return true;
}

// Decides whether the token is worth giving to the grammar. Within the String category only
// variables, "$", namespace separators and an empty or just opened single-quoted string pass. A
// ";" passes only for completion.
bool ParserFactory::CanMatch(Reader& tokens, const TokenInfo& token, FindNodeFlags flags) {
  switch (token.Category) {
    case TokenCategory::Comment:
      return token.Token == Tokens::T_DOC_COMMENT;
    case TokenCategory::LineComment:
      return true;
    case TokenCategory::Number:
      return false;
    case TokenCategory::String: {
      if (token.Token == Tokens::T_VARIABLE || token.Token == Tokens::T_DOLLAR || token.Token == Tokens::T_NS_SEPARATOR)
        return true;
      if (token.Span.Length > 2) return false;
      auto text = tokens.TextOf(token.Span);
      return text == u"''" || text == u"'";
    }
    case TokenCategory::ScriptTags:
    case TokenCategory::Html:
      return false;
    default:
      if (token.Token == static_cast<Tokens>(u';') && !HasFlag(flags, FindNodeFlags::Completion)) return false;
      if (token.Token == Tokens::T_INLINE_HTML) return false;
      return token.Token != Tokens::T_OPEN_TAG;
  }
}

// Looks at the character left of the caret, which must lie inside the token. For "a$" with its
// opening quote at 10 and the caret at 13, position 12 holds the "$" and position 10 is not a
// single quote, so the answer is true.
bool ParserFactory::IsDollarInDoubleQuotedString(Reader& tokens, int32_t caret, const TokenInfo& token) {
  if ((token.Token != Tokens::T_CONSTANT_ENCAPSED_STRING && token.Token != Tokens::T_ENCAPSED_AND_WHITESPACE) ||
      token.Span.Length <= 0)
    return false;
  auto text = tokens.Text();
  int32_t before = caret - 1;
  if (before < 0 || before >= static_cast<int32_t>(text.size())) return false;
  if (before < token.Span.Start || before >= token.Span.End()) return false;
  return text[static_cast<size_t>(before)] == u'$' && text[static_cast<size_t>(token.Span.Start)] != u'\'';
}

// Answers only for comments that start with "#", and only while the caret is within the first
// word. For "#reg ion" at 20 the word ends at 24: a caret at 24 gives "#reg", one at 25 gives
// null.
std::shared_ptr<NodeInfo> ParserFactory::FindNodeAtComment(const CodeSenseContext& context, std::u16string_view text,
                                                           const TokenInfo& token, int32_t caret) {
  if (!text.starts_with(u"#")) return nullptr;
  size_t end = 1;
  while (end < text.size() && (IsLetter(text[end]) || IsDigit(text[end]) || text[end] == u'_' || text[end] >= 128)) ++end;
  if (caret > token.Span.Start + static_cast<int32_t>(end)) return nullptr;
  return Make(context, std::u16string(text.substr(0, end)), Text::Span(token.Span.Start, static_cast<int32_t>(end)),
              NK::Keyword, NU::Keywords | NU::Locals);
}

std::shared_ptr<const ICodeSenseNodeInfo> ParserFactory::FindNodeAt(std::shared_ptr<const Nodes::Ast::GlobalCodeNode> file,
                                                                    int32_t sourcePosition, std::shared_ptr<TokensBuffer> buffer,
                                                                    int32_t caretPosition, FindNodeFlags flags) {
  int32_t answeredBy = 0;
  return FindNodeAt(std::move(file), sourcePosition, std::move(buffer), caretPosition, flags, answeredBy);
}

std::shared_ptr<const ICodeSenseNodeInfo> ParserFactory::FindNodeAt(std::shared_ptr<const Nodes::Ast::GlobalCodeNode> file,
                                                                    int32_t sourcePosition, std::shared_ptr<TokensBuffer> buffer,
                                                                    int32_t caretPosition, FindNodeFlags flags,
                                                                    int32_t& answeredBy) {
  answeredBy = 0;
  if (!file) throw Platform::ArgumentNullException("file");
  if (!buffer) throw Platform::ArgumentNullException("tokens");
  Reader tokens(*buffer);
  tokens.Tokenize(caretPosition, TokensBuffer::Any);
  int32_t index = tokens.FindTokenIndex(caretPosition);
  if (index < 0 || tokens.Count() == 0) return nullptr;
  TokenInfo token = tokens[index];
  bool inclusive = HasFlag(flags, FindNodeFlags::Inclusive);
  // A caret between two tokens is found as the start of the right one, although the user has
  // usually just typed the left one. With the caret behind "foo" in "foo(", the delimiter makes
  // the search step back to "foo". Whitespace after a comment does not step back, so that caret is
  // not treated as being inside the comment.
  if (inclusive && index > 0 && token.Span.Start == caretPosition) {
    TokenInfo previous = tokens[index - 1];
    bool previousComment = previous.Category == TokenCategory::Comment || previous.Category == TokenCategory::LineComment;
    bool back = false;
    if (token.Category == TokenCategory::Comment || token.Category == TokenCategory::LineComment) back = true;
    else if (token.Category == TokenCategory::WhiteSpace && !previousComment) back = true;
    else if (token.Category == TokenCategory::Operator || token.Category == TokenCategory::Delimiter ||
             token.Category == TokenCategory::StringCode)
      back = true;
    else if (token.Token == Tokens::T_DOUBLE_QUOTES && previous.Token == Tokens::T_ENCAPSED_AND_WHITESPACE)
      back = true;
    else if (CodeSenseTokensFacts::IsIdentifier(previous.Token) || previous.Token == Tokens::T_VARIABLE ||
             previous.Token == Tokens::T_DOLLAR)
      back = true;
    if (back) {
      --index;
      token = previous;
    }
  }
  if (HasFlag(flags, FindNodeFlags::SkipWhitespace) && token.Token == Tokens::T_WHITESPACE) return nullptr;

  // Enough context for open tags and paths. The scope lookup is left until the cases that do
  // without it have been ruled out.
  CodeSenseContext bare;
  bare.File = file;
  bare.TokenBuffer = buffer;
  bare.CaretPosition = caretPosition;
  Text::Span tag;
  if (TryMatchOpenTag(tokens, caretPosition, index, tag)) {
    // A caret on an open tag ends the search here even without a node, so the grammar never sees
    // it. A tag longer than two characters can only grow into "<?php"; "<" and "<?" may still
    // become one of three forms.
    if (tag.Length < 0 || !inclusive) return nullptr;
    auto node = Make(bare, std::u16string(u"<?php"), tag, NK::Keyword, NU::Keywords);
    node->SetExpected(tag.Length > 2 ? std::vector<std::u16string>{u"<?php"}
                                     : std::vector<std::u16string>{u"<?php", u"<?", u"<?="});
    return node;
  }

  // File paths: the string of an include, or one concatenated after __DIR__, __FILE__ or dirname().
  if (token.Token == Tokens::T_CONSTANT_ENCAPSED_STRING) {
    int32_t cursor = index - 1;
    // Matches tokens from right to left, starting before the string, and skips whitespace on the
    // way. On a mismatch the cursor stays on the token that failed, so another kind can be tried
    // at the same place.
    auto consume = [&](Tokens kind, std::u16string_view text = {}) {
      while (cursor >= 0 && tokens[cursor].Category == TokenCategory::WhiteSpace) --cursor;
      auto t = tokens[cursor];
      if (t.Token != kind || (!text.empty() && tokens.TextOf(t.Span) != text)) return false;
      --cursor;
      return true;
    };
    std::u16string base;
    if (consume(static_cast<Tokens>(u'.'))) {
      // Each alternative behind the "." starts again from this mark, because a failed one may
      // already have consumed part of the text. For dirname(__DIR__) the __FILE__ attempt takes
      // the ")" before it fails.
      int32_t mark = cursor;
      if (consume(Tokens::T_DIR)) {
        base = u".";
      } else if (cursor = mark; consume(Tokens::T_FILE)) {
        std::u16string path = file->GlobalCodeElement() && file->GlobalCodeElement()->SourceUnit()
                                  ? file->GlobalCodeElement()->SourceUnit()->FilePath()
                                  : std::u16string();
        base = u"./" + std::u16string(ControlFlow::PathUtils::GetFileName(path));
      } else {
        cursor = mark;
        if (consume(static_cast<Tokens>(u')')) && consume(Tokens::T_FILE) && consume(static_cast<Tokens>(u'(')) &&
            consume(Tokens::T_STRING, u"dirname"))
          base = u".";
        cursor = mark;
        if (consume(static_cast<Tokens>(u')')) && consume(Tokens::T_DIR) && consume(static_cast<Tokens>(u'(')) &&
            consume(Tokens::T_STRING, u"dirname"))
          base = u"..";
      }
    } else {
      // The parenthesis is optional, so the result is ignored: include 'x' and include('x') both
      // match.
      consume(static_cast<Tokens>(u'('));
      if (consume(Tokens::T_INCLUDE) || consume(Tokens::T_INCLUDE_ONCE) || consume(Tokens::T_REQUIRE) ||
          consume(Tokens::T_REQUIRE_ONCE)) {
        while (cursor >= 0 && tokens[cursor].Category == TokenCategory::WhiteSpace) --cursor;
        Tokens before = tokens[cursor].Token;
        // PHP allows methods named like keywords, so a call such as $a->require('x') must not be
        // read as an include.
        if (before != Tokens::T_DOUBLE_COLON && before != Tokens::T_OBJECT_OPERATOR &&
            before != Tokens::T_NULLSAFE_OBJECT_OPERATOR)
          base = u"~include";
      }
    }
    std::shared_ptr<NodeInfo> path;
    if (!base.empty() && TryMatchFilePath(bare, tokens, caretPosition, index, base, flags, path)) return path;
  }

  Syntax::QualifiedNameRef quoted;
  bool quotedName = IsSingleQuotedTypeName(tokens, token, caretPosition, quoted) && quoted.HasValue();
  bool dollar = false;
  // A quoted string goes on even if the grammar has no use for it, because the last fallback can
  // still report it as a literal. Other tokens that fail CanMatch end here, unless the caret
  // follows a "$" in a string.
  if (!quotedName && !CanMatch(tokens, token, flags)) {
    dollar = IsDollarInDoubleQuotedString(tokens, caretPosition, token);
    if (!dollar && token.Token != Tokens::T_CONSTANT_ENCAPSED_STRING) return nullptr;
  } else if (!quotedName) {
    dollar = IsDollarInDoubleQuotedString(tokens, caretPosition, token);
  }

  CodeSenseContext context = bare;
  // Scope lookup uses the position in the parsed text, while tokens and spans use the position in
  // the buffer. The two can differ, so they must not be swapped.
  context.Position = sourcePosition;
  if (auto* root = file->GlobalCodeElement()) {
    auto scope = FindScopeVisitor::FindScope(*root, sourcePosition);
    context.Routine = scope.Routine;
    context.TypeDecl = scope.TypeDecl;
    context.PropertyDecl = scope.PropertyDecl;
    context.NamingContext = scope.NamingContext;
  }
  if (!context.NamingContext) context.NamingContext = std::make_shared<Syntax::NamingContext>();

  if (quotedName) {
    // The element is the whole quoted name, while the name span covers only its last segment. For
    // a span of 1 to 12 ending in "Gh", last is 2 and the name span starts at 10.
    CodeSenseContext withoutType = context;
    withoutType.TypeDecl = nullptr;
    auto node = Make(withoutType, quoted.QualifiedName.ToString(), quoted.Span, NK::Type, NU::Use);
    int32_t last = static_cast<int32_t>(quoted.QualifiedName.Name().Value().size());
    node->SetNameSpan(Text::Span(quoted.Span.End() - last, last));
    return node;
  }
  // The name is still empty, and the span covers the "$" itself, so a chosen variable replaces it.
  if (dollar) return Make(context, std::u16string(), Text::Span(caretPosition - 1, 1), NK::Variable, NU::LocalVariables);
  if (token.Token == Tokens::T_DOC_COMMENT) {
    Text::Span run = DocCommentRun(tokens, index);
    return FindNodeAtPhpDoc(context, tokens.TextOf(run), run, caretPosition, flags);
  }
  if (token.Category == TokenCategory::LineComment)
    return FindNodeAtComment(context, tokens.TextOf(token.Span), token, caretPosition);

  Language language(context, caretPosition, flags);
  Parser parser(tokens, Language::Grammar(), language.PresentRules(), language, index - 1024);
  // Parser and Language refer to each other, so this link has to be made before TryParse. Both are
  // locals and live until the result is returned.
  language.SetParser(&parser);
  int32_t at = index;
  Value value;
  Text::Span span;
  if (parser.TryParse(u"NodeInfo", at, value, span)) {
    if (auto* node = std::get_if<std::shared_ptr<NodeInfo>>(&value); node && *node) {
      answeredBy = parser.AnsweredBy();
      return *node;
    }
  }
  // Completion still gets an answer when no rule matches: an empty element at the caret that
  // replaces nothing, with a usage chosen by whether the caret is in a type declaration. String
  // tokens are left out, so that text in a string does not offer code.
  if (HasFlag(flags, FindNodeFlags::Completion) && token.Token != Tokens::T_ENCAPSED_AND_WHITESPACE &&
      token.Token != Tokens::T_CONSTANT_ENCAPSED_STRING)
    return Make(context, std::u16string(), Text::Span(caretPosition, 0), NK::Unknown,
                context.IsInTypeDeclaration() ? NU::Keywords : NU::Locals);
  if (token.Token == Tokens::T_CONSTANT_ENCAPSED_STRING && token.Span.Length >= 2) {
    auto text = tokens.TextOf(token.Span);
    // The name has its quotes removed, while the span keeps them.
    return Make(context, std::u16string(text.substr(1, text.size() - 2)), token.Span, NK::Unknown, NU::StringLiteral);
  }
  return nullptr;
}

}  // namespace Quillon::PHP::CodeSense::Parser
