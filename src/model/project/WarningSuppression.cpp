/*
 * Collects the source ranges in which diagnostics are silenced, then hides the diagnostics they
 * cover. A Collector appends to the caller's list, fed first by comment directives and then by doc
 * block tags; both passes reduce what they find to a code, a start and a length. RemoveSuppressed
 * compares diagnostics with that list, so the list must be filled before it runs. All positions
 * must refer to the text the line map was made from.
 */
#include "model/project/WarningSuppression.h"

#include <algorithm>
#include <climits>

#include "analysis/errors/ErrorInfo.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/CommonTag.h"
#include "platform/StringComparison.h"
#include "syntax/AstNode.h"
#include "syntax/CommentDirectives.h"
#include "text/LineBreaks.h"
#include "text/TextUtils.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Project {

namespace {
using Platform::OrdinalIgnoreCase;

constexpr int32_t UnusedVariableCode = 421;

bool IsLetterOrDigit(char16_t c) {
  // From 0xC0 on everything counts as a letter except 0xD7 and 0xF7, the multiplication and
  // division signs.
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// The text starts with the word: the word ends the text or a character that
// is no letter or digit follows it.
bool StartsWithWord(std::u16string_view text, std::u16string_view word, bool ignoreCase) {
  if (text.size() < word.size()) return false;
  std::u16string_view head = text.substr(0, word.size());
  if (ignoreCase ? !OrdinalIgnoreCase::Equals(head, word) : head != word) return false;
  // "ignore" is found in "ignore Foo.Bar" but not in "ignoreFile", where a letter follows.
  return text.size() == word.size() || !IsLetterOrDigit(text[word.size()]);
}

std::u16string_view Trim(std::u16string_view text, std::u16string_view characters = u" \t\r\n\v\f") {
  while (!text.empty() && characters.find(text.front()) != std::u16string_view::npos) text.remove_prefix(1);
  while (!text.empty() && characters.find(text.back()) != std::u16string_view::npos) text.remove_suffix(1);
  return text;
}

class Collector {
 public:
  // Both references must outlive the collector. length_ is declared before lines_ and so is set
  // first; it reads the parameter because the member is not bound yet.
  Collector(std::vector<Suppression>& list, const Text::ILineBreaks& lines) : list_(list), length_(lines.TextLength()), lines_(lines) {}

  void Add(int32_t code, int32_t start, int32_t length) { list_.push_back({code, start, length}); }
  void AddLine(int32_t line) {
    Text::Span span = Text::TextUtils::GetLineSpan(lines_, line);
    Add(-1, span.Start, span.Length);
  }
  int32_t LineOf(int32_t position) const { return Text::TextUtils::GetLineFromPosition(lines_, std::clamp(position, 0, length_)); }
  // AddLine checks no bounds of its own, so callers ask this before they pass line + 1.
  bool HasLineAfter(int32_t line) const { return line < lines_.Count(); }
  int32_t LineStart(int32_t line) const { return Text::TextUtils::GetLineSpan(lines_, line).Start; }
  int32_t Length() const { return length_; }

 private:
  std::vector<Suppression>& list_;
  int32_t length_;
  const Text::ILineBreaks& lines_;
};

void HandleDirectives(Collector& out, const Syntax::CodeComments& comments) {
  // One phpcs range at most is open across the loop turns. A disable at 100 and an enable at 250
  // give start 100 and length 150; a range still open after the last directive runs to the end of
  // the text.
  bool open = false;
  int32_t rangeStart = 0;
  for (const Syntax::CodeCommentDirective& directive : comments.Directives()) {
    std::u16string_view text = Trim(directive.Text);
    const int32_t start = directive.Span.Start;
    if (directive.Kind == Syntax::CodeCommentDirectiveKind::Phpcs) {
      if (StartsWithWord(text, u"ignorefile", true)) {
        out.Add(-1, 0, out.Length());
      } else if (StartsWithWord(text, u"ignore", false)) {
        const int32_t line = out.LineOf(start);
        // The directive's offset in its line. From 0 to 8 it counts as standing alone, indentation
        // included, and covers only the next line; from 9 to 63 it covers both lines, and from 64
        // on only its own.
        const int32_t distance = start - out.LineStart(line);
        // After code on its line the comment covers that line; within the
        // first 63 columns it also covers the next one.
        if (distance > 8) out.AddLine(line);
        if (out.HasLineAfter(line) && distance < 64) out.AddLine(line + 1);
      } else if (StartsWithWord(text, u"disable", false)) {
        open = true;
        rangeStart = start;
      } else if (StartsWithWord(text, u"enable", false)) {
        if (open && rangeStart < start) out.Add(-1, rangeStart, start - rangeStart);
        open = false;
      }
    } else if (directive.Kind == Syntax::CodeCommentDirectiveKind::PhpStanIgnore) {
      const int32_t line = out.LineOf(start);
      // Only the two suffixes are handled; a directive with neither adds nothing.
      if (StartsWithWord(text, u"-line", false))
        out.AddLine(line);
      else if (StartsWithWord(text, u"-next-line", false) && out.HasLineAfter(line))
        out.AddLine(line + 1);
    }
  }
  if (open && rangeStart < out.Length()) out.Add(-1, rangeStart, out.Length() - rangeStart);
}

bool IsSuppressionTagName(std::u16string_view name) {
  for (std::u16string_view known : {u"suppresswarnings", u"suppress", u"suppresswarning", u"noinspection", u"disregard"})
    if (OrdinalIgnoreCase::Equals(name, known)) return true;
  return false;
}

void HandleTag(Collector& out, std::u16string_view text, int32_t scopeStart, int32_t scopeLength) {
  text = Trim(text);
  // Only the part in parentheses counts: "(PHP0421, 422) legacy" goes on as "PHP0421, 422". Empty
  // parentheses go on as an empty text and silence every code in the scope.
  if (!text.empty() && text.front() == u'(') {
    size_t close = text.find(u')', 1);
    text = Trim(close == std::u16string_view::npos ? text.substr(1, text.size() >= 2 ? text.size() - 2 : 0) : text.substr(1, close - 1));
  }
  if (text.empty()) {
    out.Add(-1, scopeStart, scopeLength);
    return;
  }
  // These two leave the scope aside: even in the doc block of a single method they cover the whole
  // file.
  if (OrdinalIgnoreCase::Equals(text, u"all") || text == u"*") {
    out.Add(-1, 0, -1);
    return;
  }
  while (!text.empty()) {
    size_t comma = text.find(u',');
    // Quotes are stripped with the spaces. A piece that is no known code is dropped without ending
    // the loop, so "PHP0421", foo, 422 adds 421 and 422.
    std::u16string_view piece = Trim(text.substr(0, comma), u" \"'");
    text = comma == std::u16string_view::npos ? std::u16string_view() : text.substr(comma + 1);
    if (piece.empty()) continue;
    if (auto code = WarningSuppression::TryParseErrorCode(piece)) out.Add(*code, scopeStart, scopeLength);
  }
}

void HandleDocBlocks(Collector& out, const Syntax::CodeComments& comments) {
  for (const auto& block : comments.PhpDocBlocks()) {
    if (!block) continue;
    const int32_t docStart = block->Span().Start;
    // The whole file is the scope until an element that starts after the comment narrows it. A
    // comment at 40 whose element spans 60 to 200 gives start 40 and length 160, so the comment
    // itself is covered too.
    int32_t scopeStart = 0, scopeLength = -1;
    if (Syntax::Ast::LangElement* owner = block->ContainingElement()) {
      Text::Span declaration = owner->Span();
      if (declaration.IsValid() && declaration.Start > docStart) {
        scopeStart = docStart;
        scopeLength = declaration.End() - docStart;
      }
    }
    // Has to come before FirstEntry, since the walk below reads the parsed entries.
    if (auto* parsed = FastCast<DocComments::DocBlock>(block.get())) parsed->EnsureParsed();
    for (Syntax::Ast::IDocEntry* entry = block->FirstEntry(); entry != nullptr; entry = entry->Next()) {
      auto* tag = FastCast<const DocComments::CommonTag>(entry);
      if (tag == nullptr) continue;
      bool counts = false;
      // A suppression tag without a description needs a known name, because HandleTag takes an
      // empty text as every code in the scope.
      if (FastCast<const DocComments::SuppressWarningTag>(tag) != nullptr)
        counts = !tag->DescriptionView().empty() || IsSuppressionTagName(tag->NameView());
      else if (FastCast<const DocComments::UnknownTag>(tag) != nullptr)
        counts = IsSuppressionTagName(tag->NameView());
      if (counts) HandleTag(out, tag->DescriptionView(), scopeStart, scopeLength);
    }
  }
}
}  // namespace

void WarningSuppression::AddSuppressedWarnings(std::vector<Suppression>& suppressions, const Syntax::CodeComments* comments,
                                               std::u16string_view text) {
  if (comments == nullptr) return;
  AddSuppressedWarnings(suppressions, comments, *Text::LineBreaks::Create(text));
}

void WarningSuppression::AddSuppressedWarnings(std::vector<Suppression>& suppressions, const Syntax::CodeComments* comments,
                                               const Text::ILineBreaks& lines) {
  if (comments == nullptr) return;
  Collector out(suppressions, lines);
  HandleDirectives(out, *comments);
  HandleDocBlocks(out, *comments);
}

int32_t WarningSuppression::RemoveSuppressed(ControlFlow::Analysis::ErrorList& diagnostics, const std::vector<Suppression>& suppressions) {
  if (suppressions.empty()) return 0;
  int32_t changed = 0;
  for (const auto& diagnostic : diagnostics) {
    if (!diagnostic) continue;
    const int32_t code = diagnostic->Info().Code();
    // Kept in 64 bits so that start plus length cannot overflow in the comparison below.
    const int64_t s = diagnostic->Span().Start, n = diagnostic->Span().Length;
    for (const Suppression& entry : suppressions) {
      if (entry.Code != -1 && entry.Code != code) continue;
      // Both comparisons allow equality: an entry from 10 to 20 covers a diagnostic that starts at
      // 20, but not one that starts at 21.
      if (entry.Length >= 0 && !(int64_t(entry.Start) + entry.Length >= s && s + n >= entry.Start)) continue;
      diagnostic->SetSeverity(ControlFlow::Analysis::Errors::AnalysisSeverity::Hidden);
      ++changed;
      // One covering entry is enough; going on would count the same diagnostic twice.
      break;
    }
  }
  return changed;
}

std::optional<int32_t> WarningSuppression::TryParseErrorCode(std::u16string_view text) {
  std::u16string_view number = text;
  // "PHPMD.UnusedLocalVariable" loses its first three letters here too, fails the digit test as
  // "MD...", and is then compared below in its full text.
  if (text.size() > 2 && OrdinalIgnoreCase::StartsWith(text, u"PHP")) number = text.substr(3);
  if (!number.empty() && number.front() >= u'0' && number.front() <= u'9') {
    std::u16string_view digits = Trim(number);
    int64_t value = 0;
    bool ok = !digits.empty();
    for (char16_t c : digits) {
      // The limit is tested after each digit, so value is at most INT32_MAX before it is
      // multiplied and the 64-bit product cannot overflow. Leading zeros add nothing: "0421" gives
      // 421.
      if (c < u'0' || c > u'9' || (value = value * 10 + (c - u'0')) > INT32_MAX) {
        ok = false;
        break;
      }
    }
    if (ok) return static_cast<int32_t>(value);
  }
  if (OrdinalIgnoreCase::Equals(text, u"PHPMD.UnusedFormalParameter") || OrdinalIgnoreCase::Equals(text, u"PHPMD.UnusedLocalVariable"))
    return UnusedVariableCode;
  return std::nullopt;
}

}  // namespace Quillon::PHP::Nodes::Project
