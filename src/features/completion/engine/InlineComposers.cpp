/*
 * Proposes one piece of text at the caret from the tokens before it. Each TryCompose clears its
 * output, walks backwards through a TokensBuffer reader to decide whether the caret stands in the
 * right kind of declaration, and then leaves the wording to a function that knows nothing of
 * tokens: GuessVariableName, FromFileName or FromPath. When that function finds no usable text,
 * the answer is false. Callers must go by the returned bool, since the class-name walk can answer
 * false with its text already filled.
 */
#include "features/completion/engine/InlineComposers.h"

#include <vector>

#include "analysis/types/PHPDoc.h"
#include "platform/StringComparison.h"
#include "platform/UnicodeData.h"
#include "text/Tokens.h"

namespace Quillon::PHP::CodeSense::Completion {

using Parser::TokensBuffer;
using Syntax::TokenCategory;
using Syntax::Tokens;

namespace {

bool IsTrivia(TokenCategory category) {
  return category == TokenCategory::Comment || category == TokenCategory::LineComment || category == TokenCategory::WhiteSpace;
}

// The index of the first token at or before `index` that is not trivia.
int32_t SkipTrivia(TokensBuffer::Reader& tokens, int32_t index) {
  while (index >= 0 && IsTrivia(tokens[index].Category)) --index;
  // Gives -1 when only trivia is left, so callers test the index before reading a token.
  return index;
}

// Everything from 0x80 up counts as a letter, which also lets both halves of a surrogate pair
// through.
bool IsNameStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80; }

char16_t UpperInvariant(char16_t c) {
  char32_t upper = Platform::OrdinalIgnoreCase::ToUpper(static_cast<char32_t>(c));
  // An uppercase form that does not fit one UTF-16 unit is given up and the character kept.
  return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

// Splits at both kinds of slash. "/srv/app/" gives "", "srv", "app": the leading slash leaves an
// empty first segment, the trailing one is cut beforehand.
std::vector<std::u16string> Segments(std::u16string_view path) {
  if (path.starts_with(u"file://")) path.remove_prefix(7);
  while (!path.empty() && (path.back() == u'/' || path.back() == u'\\')) path.remove_suffix(1);
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i)
    if (i == path.size() || path[i] == u'/' || path[i] == u'\\') {
      parts.emplace_back(path.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

}  // namespace

bool IsValidPhpName(std::u16string_view text) {
  if (text.empty() || !IsNameStart(text.front())) return false;
  for (char16_t c : text)
    if (!IsNameStart(c) && !(c >= u'0' && c <= u'9')) return false;
  return true;
}

// ---- parameter and property names ----

std::optional<std::u16string> ComposeParameterNameCompletion::GuessVariableName(std::u16string_view typeName) {
  if (typeName.empty() || ControlFlow::TypeRef::Helpers::PHPDoc::IsKnownType(typeName)) return std::nullopt;
  // Digits and underscores count as capitals here, so PDO gives $PDO, and User gives $user.
  bool capitals = true;
  for (char16_t c : typeName)
    if (!((c >= u'A' && c <= u'Z') || c == u'_' || (c >= u'0' && c <= u'9'))) capitals = false;
  std::u16string name(typeName);
  if (!capitals) name[0] = ::Quillon::Library::RegularExpressions::UnicodeData::ToLowerInvariant(name[0]);
  return u"$" + name;
}

bool ComposeParameterNameCompletion::TryCompose(TokensBuffer& buffer, int32_t index, std::optional<std::u16string>& text) {
  text.reset();
  TokensBuffer::Reader tokens(buffer);
  const Tokens at = tokens[index].Token;
  if (at != Tokens::T_DOLLAR && at != Tokens::T_VARIABLE) return false;
  int32_t i = index - 1;
  // A by-reference mark may stand between the type and the dollar sign, as in "User &$".
  if (tokens[i].Token == Tokens::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG) --i;
  while (i >= 0 && tokens[i].Category == TokenCategory::WhiteSpace) --i;
  std::optional<std::u16string> typeName;
  for (; i >= 0; --i) {
    const auto token = tokens[i];
    if (token.Token == Tokens::T_STRING) {
      // Walking backwards, the first name met is the last segment: \App\Models\User gives User.
      // The segments before it are passed over without replacing it.
      if (!typeName) typeName = std::u16string(tokens.TextOf(token.Span));
      continue;
    }
    if (token.Category == TokenCategory::WhiteSpace || token.Token == Tokens::T_NAMESPACE || token.Token == Tokens::T_NS_C ||
        token.Token == Tokens::T_NS_SEPARATOR || token.Token == Tokens::T_ELLIPSIS)
      continue;
    break;
  }
  if (i >= 0 && tokens[i].Token == Tokens::T_QUESTION) --i;

  bool declaration = false;
  // A property is recognised by the modifier directly before its type. This comes first because it
  // needs no search for a parenthesis.
  const int32_t before = SkipTrivia(tokens, i);
  if (before >= 0) {
    const Tokens t = tokens[before].Token;
    declaration = t == Tokens::T_PRIVATE || t == Tokens::T_VAR || t == Tokens::T_PROTECTED || t == Tokens::T_PUBLIC || t == Tokens::T_READONLY;
  }
  // No modifier, so look for the unclosed "(" of a parameter list. In "function f(int|User $" the
  // type walk stops at "|", this search goes on to "(", and the proposal is $user.
  if (!declaration) {
    int32_t depth = 0;
    int32_t j = i;
    bool open = false;
    // The search gives up after 256 tokens, which bounds the work in a long file.
    for (; j >= 0 && i - j <= 256; --j) {
      const auto token = tokens[j];
      if (IsTrivia(token.Category)) continue;
      const Tokens t = token.Token;
      if (t == Tokens::END || t == Tokens::T_CONST || t == Tokens::T_USE || t == Tokens::T_NAMESPACE) break;
      if (depth == 0 && (t == Tokens::T_SEMI || t == Tokens::T_OBJECT_OPERATOR)) break;
      // Read backwards, a closing bracket opens a nested part, so a default value such as f(1)
      // earlier in the list is skipped whole.
      if (t == Tokens::T_RPAREN || t == Tokens::T_RBRACKET || t == Tokens::T_RBRACE) ++depth;
      if (t == Tokens::T_LPAREN || t == Tokens::T_LBRACKET || t == Tokens::T_LBRACE) {
        if (depth == 0 && t == Tokens::T_LPAREN) {
          open = true;
          break;
        }
        // An unclosed "[" or "{" takes depth below zero, and a "(" further out no longer counts as
        // the parameter list.
        --depth;
      }
    }
    if (open) {
      // Before the parenthesis may stand a name, then the "&" of a function returning by
      // reference, then the keyword. Both are optional, which covers closures and arrow functions.
      int32_t k = SkipTrivia(tokens, j - 1);
      if (k >= 0 && tokens[k].Token == Tokens::T_STRING) k = SkipTrivia(tokens, k - 1);
      if (k >= 0 && tokens[k].Token == Tokens::T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG) k = SkipTrivia(tokens, k - 1);
      declaration = k >= 0 && (tokens[k].Token == Tokens::T_FN || tokens[k].Token == Tokens::T_FUNCTION);
    }
  }
  if (!declaration || !typeName) return false;
  text = GuessVariableName(*typeName);
  return text.has_value();
}

// ---- class names ----

std::optional<std::u16string> ComposeClassNameCompletion::FromFileName(std::u16string_view fileName) {
  size_t slash = fileName.find_last_of(u"/\\");
  std::u16string_view name = slash == std::u16string_view::npos ? fileName : fileName.substr(slash + 1);
  // Only the last extension is cut: User.class.php becomes User.class, and the remaining dot turns
  // into an underscore below, giving User_class. A name such as .htaccess is left empty and
  // rejected.
  size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string_view::npos) name = name.substr(0, dot);
  if (name.empty() || name.find(u':') != std::u16string_view::npos) return std::nullopt;
  for (std::u16string_view reserved : {u"index", u"default", u"untitled"})
    if (Platform::OrdinalIgnoreCase::Equals(name, reserved)) return std::nullopt;
  std::u16string text(name);
  text[0] = UpperInvariant(text[0]);
  for (auto& c : text)
    if (c == u' ' || c == u'-' || c == u'.' || c == u'~' || c == u'#') c = u'_';
  std::u16string collapsed;
  for (size_t i = 0; i < text.size(); ++i) {
    // Replaces a pair of underscores by one, so "a--b" ends as A_b.
    if (text[i] == u'_' && i + 1 < text.size() && text[i + 1] == u'_') {
      collapsed += u'_';
      ++i;
      continue;
    }
    collapsed += text[i];
  }
  // A file named 404.php proposes nothing: no class may be called so.
  if (!IsValidPhpName(collapsed)) return std::nullopt;
  return collapsed;
}

// Walks back from the caret over whitespace to the keyword, asks FromFileName for the name, and
// then goes on to check what stands before the keyword.
bool ComposeClassNameCompletion::TryCompose(TokensBuffer& buffer, int32_t index, std::u16string_view fileName,
                                            std::optional<std::u16string>& text) {
  text.reset();
  if (fileName.empty()) return false;
  TokensBuffer::Reader tokens(buffer);
  bool whitespace = false;
  for (int32_t i = index;; --i) {
    // Before the first token END stands in, which is not among the accepted tokens, so running off
    // the start answers false.
    const Tokens t = i >= 0 ? tokens[i].Token : Tokens::END;
    const int32_t value = static_cast<int32_t>(t);
    if (value < 316) {
      return (t == Tokens::T_SEMI || t == Tokens::T_RBRACKET || t == Tokens::T_FINAL || t == Tokens::T_ABSTRACT) && text.has_value();
    }
    if (t == Tokens::T_WHITESPACE) {
      whitespace = true;
      continue;
    }
    if (t == Tokens::T_COMMENT || t == Tokens::T_OPEN_TAG || t == Tokens::T_DOC_COMMENT) return text.has_value();
    if (t == Tokens::T_CLASS || t == Tokens::T_INTERFACE || t == Tokens::T_TRAIT || t == Tokens::T_ENUM) {
      // Whitespace must already have been passed between the keyword and the caret; right after
      // "class" nothing is proposed.
      if (!whitespace) return false;
      text = FromFileName(fileName);
      if (!text) return false;
      continue;
    }
    return false;
  }
}

// ---- namespaces ----

std::optional<std::u16string> ComposeNamespaceCompletion::FromPath(std::u16string_view fileName, std::u16string_view projectDirectory) {
  if (fileName.empty() || projectDirectory.empty()) return std::nullopt;
  auto file = Segments(fileName);
  auto root = Segments(projectDirectory);
  // The file must lie under the project directory. Comparing whole segments keeps /srv/shop2 from
  // passing as a child of /srv/shop.
  if (file.size() < root.size()) return std::nullopt;
  for (size_t i = 0; i < root.size(); ++i)
    if (!Platform::OrdinalIgnoreCase::Equals(file[i], root[i])) return std::nullopt;
  std::vector<std::u16string> rest;
  for (size_t i = root.size(); i < file.size(); ++i)
    if (!file[i].empty()) rest.push_back(file[i]);
  // What is left ends with the file name, so fewer than two segments means the file lies directly
  // in the project directory and has no folder to name.
  if (rest.size() < 2) return std::nullopt;
  rest.pop_back();
  std::u16string name;
  for (auto& segment : rest) {
    // Raises an ASCII first letter only; the rest of the folder name keeps its case.
    if (segment[0] >= u'a' && segment[0] <= u'z') segment[0] = static_cast<char16_t>(segment[0] - 32);
    // A folder such as wp-content gives no namespace segment PHP would accept.
    if (!IsValidPhpName(segment)) return std::nullopt;
    if (!name.empty()) name += u'\\';
    name += segment;
  }
  return u" " + name + u";";
}

bool ComposeNamespaceCompletion::TryCompose(TokensBuffer& buffer, int32_t index, std::u16string_view fileName,
                                            std::u16string_view projectDirectory, std::optional<std::u16string>& text) {
  text.reset();
  if (fileName.empty() || projectDirectory.empty()) return false;
  TokensBuffer::Reader tokens(buffer);
  // The caret's token must be the whitespace directly after the namespace keyword; once a name has
  // been started nothing is proposed.
  if (index < 1 || tokens[index].Category != TokenCategory::WhiteSpace || tokens[index - 1].Token != Tokens::T_NAMESPACE) return false;
  int32_t i = index - 2;
  // A declare statement may stand between the open tag and the namespace.
  int32_t at = SkipTrivia(tokens, i);
  if (at >= 0 && tokens[at].Token == Tokens::T_SEMI) {
    int32_t close = SkipTrivia(tokens, at - 1);
    if (close >= 0 && tokens[close].Token == Tokens::T_RPAREN) {
      int32_t j = close - 1;
      for (; j >= 0; --j) {
        const Tokens t = tokens[j].Token;
        // The parentheses of a declare hold no nested ones, so a second ")" or a ";" means this is
        // some other statement.
        if (t == Tokens::T_RPAREN || t == Tokens::T_SEMI) {
          j = -1;
          break;
        }
        if (t == Tokens::T_LPAREN) break;
      }
      if (j >= 0) {
        int32_t keyword = SkipTrivia(tokens, j - 1);
        // Moves the start to before the declare. In all other cases i stays put, and the test for
        // the open tag then fails on the semicolon.
        if (keyword >= 0 && tokens[keyword].Token == Tokens::T_DECLARE) i = keyword - 1;
      }
    }
  }
  at = SkipTrivia(tokens, i);
  if (at < 0 || tokens[at].Token != Tokens::T_OPEN_TAG) return false;
  text = FromPath(fileName, projectDirectory);
  return text.has_value();
}

}  // namespace Quillon::PHP::CodeSense::Completion
