#pragma once
// The identity of a code action: what the server keys merging, settings and
// the protocol kind on. Two infos are the same action when their ids are equal
// (ordinal); the other members describe it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "text/Span.h"

namespace Quillon::PHP::Refactoring::CodeActions {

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
// reads, its identity, and the span it works on.
class ICodeAction {
 public:
  virtual ~ICodeAction() = default;
  virtual std::u16string Title() const = 0;
  virtual const CodeActionInfo& Info() const = 0;
  virtual Text::Span Span() const = 0;
};

}  // namespace Quillon::PHP::Refactoring::CodeActions
