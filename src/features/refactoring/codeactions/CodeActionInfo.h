#pragma once
// The identity of a code action: what the server keys merging, settings and
// the protocol kind on. Two infos are the same action when their ids are equal
// (ordinal); the other members describe it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "text/Span.h"

namespace Quillon::PHP::CodeSense::Parser {
class TokensBuffer;
}

namespace Quillon::PHP::Refactoring::CodeActions {

// What an action does to the parsed text: the span it replaces and the text
// that replaces it. No text means there is nothing to do.
struct TextReplacement {
  std::optional<std::u16string> NewText;
  Text::Span Span = Text::Span::Invalid();

  TextReplacement() = default;
  TextReplacement(std::optional<std::u16string> newText, Text::Span span) : NewText(std::move(newText)), Span(span) {}
  static TextReplacement Invalid() { return TextReplacement(); }
  bool IsInvalid() const { return !NewText && !Span.IsValid(); }
};

struct CodeActionInfo {
  // For example "SortUses"; none for an action without identity.
  std::optional<std::u16string> Id;
  // The .editorconfig key that sets how strongly the action is suggested
  // ("php_" and the id in snake case).
  std::optional<std::u16string> EditorConfigKey;
  std::optional<std::u16string> Description;
  // 1 to 5; 3, 4 and 5 are the refactoring kinds of the protocol.
  int32_t Kind = 0;
  bool Flag = false;

  CodeActionInfo() = default;
  CodeActionInfo(std::u16string id, std::u16string editorConfigKey, int32_t kind, std::optional<std::u16string> description = std::nullopt,
                 bool flag = false)
      : Id(std::move(id)), EditorConfigKey(std::move(editorConfigKey)), Description(std::move(description)), Kind(kind), Flag(flag) {}

  bool operator==(const CodeActionInfo& other) const { return Id == other.Id; }
  // Agrees with ==: the id's hash, 0 without one.
  size_t GetHashCode() const { return Id ? std::hash<std::u16string>()(*Id) : 0; }
};

// An action the engine offers at a place of the code: the title the user
// reads, its identity, the span it works on (also the span of the hint made
// for it), and the replacement that performs it.
class ICodeAction {
 public:
  virtual ~ICodeAction() = default;
  virtual std::u16string Title() const = 0;
  virtual const CodeActionInfo& Info() const = 0;
  virtual Text::Span Span() const = 0;
  // The replacement, read from the document's tokens; `offset` is the start
  // of the line the client asked about. Nothing to do by default.
  virtual TextReplacement Apply(CodeSense::Parser::TokensBuffer& tokens, int32_t offset) const {
    (void)tokens;
    (void)offset;
    return TextReplacement::Invalid();
  }
};

// An action whose effect is several replacements (a compound action, the
// extractions): consumers that know it take them from here, since its Apply
// answers nothing to do.
class ICompoundCodeAction {
 public:
  virtual ~ICompoundCodeAction() = default;
  virtual std::vector<TextReplacement> Replacements(CodeSense::Parser::TokensBuffer& tokens) const = 0;
};

}  // namespace Quillon::PHP::Refactoring::CodeActions
