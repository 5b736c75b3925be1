#pragma once
// One-line PHP headers of functions and methods and the PHPDoc blocks of
// generated code, read through the node contracts only, so parsed and
// library declarations print alike.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/contracts/Nodes.h"
#include "text/Names.h"

namespace Quillon::PHP::Syntax::Ast {
class AttributeGroup;
}

namespace Quillon::PHP::Nodes::Helpers {

// Header options packed in 64 bits: byte 0 writes "public", byte 1 the
// declaring type and "::", byte 2 the name, byte 3 bound template
// arguments; bytes 4-7 the longest line before parameters wrap
// (2147483647 never wraps).
struct HeaderOptions {
  static constexpr uint64_t ShowPublic = 1ull;
  static constexpr uint64_t ShowType = 1ull << 8;
  static constexpr uint64_t ShowName = 1ull << 16;
  static constexpr uint64_t ShowTemplates = 1ull << 24;
  static constexpr int32_t NoWrap = 2147483647;
  static constexpr uint64_t Pack(uint64_t flags, int32_t maxLine) {
    return (flags & 0xFFFFFFFFull) | (static_cast<uint64_t>(static_cast<uint32_t>(maxLine)) << 32);
  }
  static constexpr int32_t MaxLine(uint64_t options) { return static_cast<int32_t>(options >> 32); }
  static constexpr bool Has(uint64_t options, uint64_t flag) { return (options & flag) != 0; }
};

struct FunctionHelpers {
  // modifiers: the member attribute bits that may be written (visibility 3,
  // static 8, abstract 32, final 64).
  static std::u16string HeaderString(const IFunctionNode& function, bool withKeyword, TypeSources parameterTypes,
                                     TypeSources returnTypes, bool withValues, bool withBrackets, uint16_t modifiers,
                                     uint64_t options, const Syntax::NamingContext* naming);
  // The characters appended.
  static int32_t ParameterString(const IFunctionNode& function, std::u16string& builder, int32_t index, TypeSources types,
                                 bool withValue, const Syntax::NamingContext* naming);
  static void GenerateDocComment(const IFunctionNode& function, std::vector<std::u16string>& lines,
                                 std::optional<std::u16string_view> indent, const Syntax::NamingContext* naming);
  // False for none, final or private members and for __destruct.
  static bool IsOverrideable(const INode* member);
  // A type hint value as PHP type text; none when it has no type.
  static std::optional<std::u16string> TypeText(const TypeHintValue& type, const Syntax::NamingContext* naming);
};

struct DocCommentHelpers {
  // prefix + label + " " + each line of the text; "*/" becomes "*\" and
  // continuation lines align under the label.
  static void GenerateDocCommentSummary(std::vector<std::u16string>& lines, std::u16string_view prefix, std::u16string_view label,
                                        std::u16string_view text);
  // @template, @phpstan-import-type and @phpstan-type lines.
  static void GenerateDocComment(std::vector<std::u16string>& lines, TypeRef::TypeAliasRefs templates);
  // One line per attribute group, as PHP; groups of the IDE vendor's own
  // attributes (namespace JetBrains) are left out.
  static void GenerateAttributes(std::vector<std::u16string>& lines, const std::vector<Syntax::Ast::AttributeGroup*>* groups,
                                 const Syntax::NamingContext* naming);
};

}  // namespace Quillon::PHP::Nodes::Helpers
