/*
 * Splits the text of a doc comment into tokens such as text, code, links and bold marks, and
 * renders them as Markdown. Parse collects candidates from three scans of the same text: HtmlTags
 * for markup and backticks, then MatchInlineTags, then MatchWebLinks. Candidates may overlap, so
 * Parse sorts them by start and sweeps once from left to right, dropping those that start inside
 * text already covered and filling gaps with plain text. ToMarkdown maps the resulting kinds to
 * Markdown marks.
 */
#include "phpdoc/text/DocBlockText.h"

#include <algorithm>

#include "phpdoc/parser/DocParser.h"
#include "phpdoc/parser/DocTokenizer.h"
#include "platform/Ascii.h"
#include "platform/Exceptions.h"

namespace Quillon::PHP::DocComments {

using Text::Span;
using Kind = DocBlockTextTokenKind;

namespace {

using Platform::AsciiToLower;
using Platform::EqualsAsciiIgnoreCase;
using Platform::IsAsciiLetter;

bool IsAsciiAlnum(char16_t c) { return IsAsciiLetter(c) || (c >= u'0' && c <= u'9'); }
// Letters, digits, connector punctuation and marks, as word characters of patterns are.
bool IsWordChar(char16_t c) {
  if (c < 0x80) return IsAsciiAlnum(c) || c == u'_';
  return DocChars::IsLetter(c) || DocChars::IsDecimalDigit(c);
}

// Tag names: ASCII letters, and any letter above U+007F.
size_t ConsumeIdentifier(std::u16string_view s, size_t i) {
  // Returns i itself when no name starts there, which callers test for. Digits end a name, so
  // "<h1>" gives "h" and is no tag, because "1" stands where ">" is expected.
  size_t j = i;
  while (j < s.size() && (s[j] < 0x80 ? IsAsciiLetter(s[j]) : DocChars::IsLetter(s[j]))) ++j;
  return j;
}

size_t SkipWhite(std::u16string_view s, size_t i) {
  while (i < s.size() && DocChars::IsWhiteSpace(s[i])) ++i;
  return i;
}

bool IsVoidElement(std::u16string_view name) { return EqualsAsciiIgnoreCase(name, u"br") || EqualsAsciiIgnoreCase(name, u"hr"); }

// The end is exclusive and must not lie before the start.
Span FromTo(size_t start, size_t end) { return Span::Unchecked(static_cast<int32_t>(start), static_cast<int32_t>(end - start)); }

// "{@link target description}" / "{@see target}", letters in any case.
void MatchInlineTags(std::u16string_view s, std::vector<DocBlockTextToken>& tokens) {
  for (size_t at = s.find(u"{@"); at != std::u16string_view::npos; at = s.find(u"{@", at + 1)) {
    size_t i = at + 2;
    size_t kindEnd;
    if (i + 4 <= s.size() && EqualsAsciiIgnoreCase(s.substr(i, 4), u"link")) {
      kindEnd = i + 4;
    } else if (i + 3 <= s.size() && EqualsAsciiIgnoreCase(s.substr(i, 3), u"see")) {
      kindEnd = i + 3;
    } else {
      continue;
    }
    std::u16string_view kindText = s.substr(i, kindEnd - i);
    size_t j = kindEnd;
    // The kind must end here, so "{@linked x}" is no match.
    if (j >= s.size() || !DocChars::IsWhiteSpace(s[j])) continue;
    j = SkipWhite(s, j);
    if (j < s.size() && s[j] == u'\'') ++j;
    size_t targetStart = j;
    while (j < s.size() && !DocChars::IsWhiteSpace(s[j]) && s[j] != u'"' && s[j] != u'\'' && s[j] != u'}') ++j;
    if (j == targetStart) continue;
    std::u16string_view target = s.substr(targetStart, j - targetStart);
    if (j < s.size() && s[j] == u'\'') ++j;
    j = SkipWhite(s, j);
    size_t close = s.find(u'}', j);
    if (close == std::u16string_view::npos) break;  // no later candidate can close either
    std::u16string_view description = s.substr(j, close - j);
    DocBlockTextToken token;
    // "{@see Foo::bar the helper}" shows "the helper" for the target "Foo::bar"; "{@see Foo}" has
    // no description and shows "Foo".
    token.Text = std::u16string(TrimWhiteSpace(description).empty() ? target : description);
    token.Target = std::u16string(target);
    token.Kind = kindText == u"see" ? Kind::Reference : Kind::Link;
    // The span takes in both braces, so the sweep in Parse replaces the whole tag and drops a web
    // link found inside it.
    token.Span = FromTo(at, close + 1);
    tokens.push_back(std::move(token));
    at = close;  // matches do not overlap
  }
}

// "http(s)://host[:port][/path]": trailing full stops are not part of the link.
void MatchWebLinks(std::u16string_view s, std::vector<DocBlockTextToken>& tokens) {
  size_t from = 0;
  while (from < s.size()) {
    size_t best = std::u16string_view::npos;
    for (size_t k = from; k + 4 <= s.size(); ++k) {
      if (AsciiToLower(s[k]) == u'h' && EqualsAsciiIgnoreCase(s.substr(k, 4), u"http")) {
        best = k;
        break;
      }
    }
    if (best == std::u16string_view::npos) return;
    size_t i = best + 4;
    if (i < s.size() && AsciiToLower(s[i]) == u's') ++i;
    // i is at most the text's size, so substr cannot throw and yields a shorter piece near the
    // end. A false start moves the search on by one character.
    if (s.substr(i, 3) != u"://" || i + 3 >= s.size() || !IsAsciiAlnum(s[i + 3])) {
      from = best + 1;
      continue;
    }
    // Passes "://" and the first host character, which was checked above.
    i += 4;
    // Runs of "-", "." and word characters, each ending in a letter or digit.
    size_t j = i, lastAlnum = i;
    while (j < s.size() && (s[j] == u'-' || s[j] == u'.' || IsWordChar(s[j]))) {
      if (IsAsciiAlnum(s[j])) lastAlnum = j + 1;
      ++j;
    }
    // A port needs no step of its own: in "host:80/x" the colon is skipped next and the path loop
    // takes "80/x".
    i = lastAlnum;
    while (i < s.size() && s[i] == u':') ++i;
    if (i < s.size() && s[i] == u'/') ++i;
    static constexpr std::u16string_view kPath = u"-.?,'/\\+&%$#_";
    while (i < s.size() && (IsAsciiAlnum(s[i]) || kPath.find(s[i]) != std::u16string_view::npos)) ++i;
    // The full stops cut off here stay behind as plain text, and the next search starts after
    // them.
    size_t end = i;
    while (end > best && s[end - 1] == u'.') --end;
    DocBlockTextToken token;
    token.Text = std::u16string(s.substr(best, end - best));
    token.Target = token.Text;
    token.Kind = Kind::Link;
    token.Span = FromTo(best, end);
    tokens.push_back(std::move(token));
    from = i > best ? i : best + 1;
  }
}

// Only web and relative targets become links: a target with any other scheme
// ("javascript:", "file:", "data:") or a network path ("//host") is shown as text.
bool IsSafeLinkTarget(std::u16string_view target) {
  if (target.size() >= 2 && target[0] == u'/' && target[1] == u'/') return false;
  size_t i = 0;
  if (i < target.size() && IsAsciiLetter(target[i])) {
    ++i;
    while (i < target.size() && (IsAsciiAlnum(target[i]) || target[i] == u'+' || target[i] == u'.' || target[i] == u'-')) ++i;
    if (i < target.size() && target[i] == u':') {
      // "Foo::bar" is read as having the scheme "Foo" and is turned down, so a link to a class
      // member is shown as text.
      std::u16string_view scheme = target.substr(0, i);
      return EqualsAsciiIgnoreCase(scheme, u"http") || EqualsAsciiIgnoreCase(scheme, u"https");
    }
  }
  // No scheme before the first ":" means a relative reference, unless a ":"
  // comes before any "/" (then it is a scheme of odd spelling, or none at all).
  size_t colon = target.find(u':');
  if (colon == std::u16string_view::npos) return true;
  // In "docs/a:b" the slash at 4 comes before the colon at 6, so the target is relative; "1a:b"
  // has no slash first and is turned down.
  size_t slash = target.find_first_of(u"/?#");
  return slash != std::u16string_view::npos && slash < colon;
}

}  // namespace

// Calls back when the end of a pair is met, so inner HTML pairs come before those around them. A
// "<br>", a self-closed tag or a closing tag without an opening one is passed as both start and
// end. Opening tags still on the stack at the end are not reported. Only white space may stand
// between name and ">", so a tag with attributes stays text.
void DocBlockTextParser::HtmlTags(std::u16string_view s, const std::function<void(const HtmlTag&, const HtmlTag&)>& callback) {
  std::vector<HtmlTag> stack;
  int codeDepth = 0;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    char16_t c = s[i];
    if (c == u'<' && i + 1 < n && s[i + 1] == u'/') {
      size_t nameEnd = ConsumeIdentifier(s, i + 2);
      if (nameEnd > i + 2) {
        size_t j = SkipWhite(s, nameEnd);
        if (j < n && s[j] == u'>') {
          std::u16string_view name = s.substr(i + 2, nameEnd - i - 2);
          // Lowered before the test, so the "</code>" that brings the count to 0 is itself
          // reported, while tags inside code are skipped.
          if (name == u"code") --codeDepth;
          if (codeDepth <= 0) {
            HtmlTag end{name, {}, false, true, FromTo(i, j + 1)};
            // Only the nearest open tag of that name is removed, so "<b><i></b></i>" yields both
            // pairs although they cross.
            auto it = std::find_if(stack.rbegin(), stack.rend(), [&](const HtmlTag& t) { return t.Name == name; });
            if (it != stack.rend()) {
              // Copied before the erase, which invalidates the iterator; next(it).base() is the
              // forward iterator to the same element.
              HtmlTag start = *it;
              stack.erase(std::next(it).base());
              callback(start, end);
            } else {
              callback(end, end);
            }
          }
          i = j + 1;
          continue;
        }
      }
      ++i;
      continue;
    }
    if (c == u'<') {
      size_t nameEnd = ConsumeIdentifier(s, i + 1);
      if (nameEnd > i + 1) {
        std::u16string_view name = s.substr(i + 1, nameEnd - i - 1);
        size_t j = SkipWhite(s, nameEnd);
        if (j + 1 < n && s[j] == u'/' && s[j + 1] == u'>') {
          if (codeDepth <= 0) {
            HtmlTag tag{name, {}, false, true, FromTo(i, j + 2)};
            callback(tag, tag);
          }
          i = j + 2;
          continue;
        }
        if (j < n && s[j] == u'>') {
          HtmlTag tag{name, {}, false, false, FromTo(i, j + 1)};
          if (codeDepth <= 0) {
            if (IsVoidElement(name)) {
              callback(tag, tag);
            } else {
              // Not reached inside code, so a nested "<code>" is not counted and the first
              // "</code>" ends the code.
              if (name == u"code") ++codeDepth;
              stack.push_back(tag);
            }
          }
          i = j + 1;
          continue;
        }
      }
      ++i;
      continue;
    }
    if (c == u'`' && i + 2 < n && s[i + 1] == u'`' && s[i + 2] == u'`') {
      size_t close = s.find(u"```", i + 3);
      if (close == std::u16string_view::npos) {
        ++i;
        continue;
      }
      std::u16string_view inner = s.substr(i + 3, close - i - 3);
      size_t lineBreak = inner.find_first_of(u"\r\n");
      std::u16string_view lang;
      size_t openEnd = i + 3;
      // The rest of the opening line is the language and belongs, with its line break, to the
      // start tag. With a fence at 0 followed by "php" and a one-character break, lineBreak is 3
      // and the start ends at 0 + 3 + 3 + 1 = 7, where the content begins.
      if (lineBreak != std::u16string_view::npos) {
        if (lineBreak > 0) lang = TrimWhiteSpace(inner.substr(0, lineBreak));
        size_t breakLength = static_cast<size_t>(DocChars::LineBreakLength(inner, static_cast<int32_t>(lineBreak)));
        openEnd = i + 3 + lineBreak + breakLength;
      }
      HtmlTag start{u"code", lang, true, false, FromTo(i, openEnd)};
      HtmlTag end{u"code", {}, false, true, FromTo(close, close + 3)};
      callback(start, end);
      i = close + 3;
      continue;
    }
    if (c == u'`') {
      size_t close = s.find(u'`', i + 1);
      if (close == std::u16string_view::npos) {
        ++i;
        continue;
      }
      HtmlTag start{u"code", {}, false, false, FromTo(i, i + 1)};
      HtmlTag end{u"code", {}, false, true, FromTo(close, close + 1)};
      callback(start, end);
      i = close + 1;
      continue;
    }
    ++i;
  }
}

std::vector<DocBlockTextToken> DocBlockTextParser::Parse(std::u16string_view text) {
  std::vector<DocBlockTextToken> result;
  if (text.empty()) return result;
  std::vector<DocBlockTextToken> tokens;
  // The returned pointer is good only until the next add, which may move the tokens to new
  // storage.
  auto add = [&tokens](Kind kind, Span span, std::u16string_view t = {}) {
    DocBlockTextToken token;
    token.Kind = kind;
    token.Span = span;
    token.Text = std::u16string(t);
    tokens.push_back(std::move(token));
    return &tokens.back();
  };
  HtmlTags(text, [&](const HtmlTag& start, const HtmlTag& end) {
    int32_t contentStart = start.Span.End();
    // When one tag is passed as both start and end, this makes the content empty instead of
    // negative in length.
    int32_t contentEnd = end.Span.Start >= contentStart ? end.Span.Start : contentStart;
    Span contentSpan = Span::Unchecked(contentStart, contentEnd - contentStart);
    std::u16string_view content = text.substr(static_cast<size_t>(contentStart), static_cast<size_t>(contentEnd - contentStart));
    std::u16string_view name = start.Name;
    if (EqualsAsciiIgnoreCase(name, u"code")) {
      add(Kind::Hidden, start.Span);
      add(Kind::Hidden, end.Span);
      // The line break alone decides, whichever markup was used, so a single-backtick pair over
      // two lines becomes a block as well.
      if (content.find(u'\n') == std::u16string_view::npos) {
        add(Kind::Code, contentSpan, content);
      } else {
        DocBlockTextToken* block = add(Kind::CodeBlock, contentSpan, TrimEndWhiteSpace(content));
        if (start.HasLang && !start.Lang.empty())
          block->Info = std::u16string(start.Lang);
        else if (content.find(u"<?php") != std::u16string_view::npos)
          block->Info = u"php";
      }
    } else if (EqualsAsciiIgnoreCase(name, u"br")) {
      add(Kind::Hidden, start.Span);
      add(Kind::Hidden, end.Span);
      // A token of length 0 right behind the hidden tag carries the line break: in "a<br>b" it
      // stands at 5, before the "b".
      add(Kind::Text, contentSpan, u"\n");
    } else if (EqualsAsciiIgnoreCase(name, u"b")) {
      // The content gets no token here, so it comes through as gap text or as tokens of its own,
      // such as a link in bold.
      add(Kind::BoldStart, start.Span);
      add(Kind::BoldEnd, end.Span);
    } else if (EqualsAsciiIgnoreCase(name, u"i")) {
      add(Kind::ItalicStart, start.Span);
      add(Kind::ItalicEnd, end.Span);
    } else if (EqualsAsciiIgnoreCase(name, u"hr")) {
      add(Kind::Rule, Span::Unchecked(start.Span.Start, std::max(end.Span.End(), start.Span.End()) - start.Span.Start));
    } else if (EqualsAsciiIgnoreCase(name, u"ul")) {
      add(Kind::Hidden, start.Span);
      add(Kind::Hidden, end.Span);
    } else if (EqualsAsciiIgnoreCase(name, u"li")) {
      add(Kind::Hidden, start.Span);
      add(Kind::Hidden, end.Span);
      // The content is a single token, so markup starting further inside it is dropped by the
      // sweep and stays in the text as written.
      add(Kind::ListItem, contentSpan, content);
    } else if (EqualsAsciiIgnoreCase(name, u"p")) {
      add(Kind::Hidden, start.Span);
      add(Kind::Hidden, end.Span);
      add(Kind::Text, contentSpan, content);
    }
  });
  MatchInlineTags(text, tokens);
  MatchWebLinks(text, tokens);
  // Stable, because starts can be equal and the sweep then favours the token added first: markup,
  // then inline tags, then web links. A link in backticks is thus shown as code.
  std::stable_sort(tokens.begin(), tokens.end(),
                   [](const DocBlockTextToken& a, const DocBlockTextToken& b) { return a.Span.Start < b.Span.Start; });

  // Everything before p is already returned or hidden.
  int32_t p = 0;
  auto gap = [&](int32_t until) {
    DocBlockTextToken t;
    t.Kind = Kind::Text;
    t.Span = Span::Unchecked(p, until - p);
    t.Text = std::u16string(text.substr(static_cast<size_t>(p), static_cast<size_t>(until - p)));
    result.push_back(std::move(t));
  };
  for (DocBlockTextToken& token : tokens) {
    if (token.Span.Start < p) continue;
    if (p < token.Span.Start) gap(token.Span.Start);
    p = token.Span.End();
    // Tested after p has moved, so a hidden tag is cut out and does not come back as gap text.
    if (token.Kind == Kind::Hidden) continue;
    if (token.Kind == Kind::Link && !IsSafeLinkTarget(token.Target)) {
      token.Kind = Kind::Text;
      token.Target.clear();
    }
    result.push_back(std::move(token));
  }
  // When there are no tokens, this returns the whole text as a single one.
  if (static_cast<size_t>(p) < text.size()) gap(static_cast<int32_t>(text.size()));
  return result;
}

// A null argument throws and an empty text gives an empty string. Parse returns the text between
// marks as tokens too, so one pass renders everything.
std::u16string DocBlockTextExtensions::ToMarkdown(const DocBlockText* docBlockText) {
  if (docBlockText == nullptr) throw Platform::ArgumentNullException("docBlockText");
  const std::u16string& text = docBlockText->Text();
  if (text.empty()) return std::u16string();
  std::u16string md;
  md.reserve(text.size());
  for (const DocBlockTextToken& token : DocBlockTextParser::Parse(text)) {
    switch (token.Kind) {
      case Kind::Rule:
        md.append(u"\n---\n\n");
        break;
      case Kind::ListItem:
        md.append(token.Text);
        md.push_back(u'\n');
        break;
      case Kind::Code:
      case Kind::Reference:
        md.push_back(u'`');
        md.append(token.Text);
        md.push_back(u'`');
        break;
      case Kind::CodeBlock:
        // An empty Info leaves a fence without a language. Parse has trimmed the end of the text,
        // so the closing fence comes on the very next line.
        md.append(u"```");
        md.append(token.Info);
        md.push_back(u'\n');
        md.append(token.Text);
        md.append(u"\n```\n");
        break;
      case Kind::Link:
        md.push_back(u'[');
        md.append(token.Text);
        md.append(u"](");
        md.append(token.Target);
        md.push_back(u')');
        break;
      case Kind::BoldStart:
      case Kind::BoldEnd:
        md.append(u"**");
        break;
      case Kind::ItalicStart:
      case Kind::ItalicEnd:
        md.append(u"__");
        break;
      // Plain text lands here, including links whose target was turned down.
      default:
        md.append(token.Text);
        break;
    }
  }
  return md;
}

}  // namespace Quillon::PHP::DocComments
