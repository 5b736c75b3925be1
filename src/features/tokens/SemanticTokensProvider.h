#pragma once
// Semantic tokens: the layer of colours on top of the client's own syntax
// colouring. Type names in code are resolved to class, interface or enum;
// PHPDoc comments get their tag names, types, variables, type aliases and
// template parameters; the braced interpolations of heredocs their pieces.
// A walk of the syntax tree collects the tokens, which are then sorted and
// encoded in the protocol's relative form.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/DocumentRecords.h"
#include "server/protocol/LanguageFeatureRecords.h"
#include "text/Span.h"

namespace Quillon::PHP::Syntax::Ast {
class GlobalCode;
}
namespace Quillon::PHP::Nodes::Project {
class IProject;
}
namespace Quillon::PHP::Features::Editor {
struct DocumentView;
}

namespace Quillon::PHP::Features::Tokens {

// The token types in the legend's order; Count is not in the legend.
enum class SemanticTokenTypes : int32_t {
  Namespace, Type, Class, Enum, Interface, Struct, TypeParameter, Parameter, Variable, Property, EnumMember, Event,
  Function, Method, Macro, Keyword, Modifier, Comment, String, Number, Regexp, Operator, Decorator, Count
};
// The modifiers by bit index; only Declaration and Documentation are given.
enum class SemanticTokenModifiers : int32_t {
  Declaration, Definition, Readonly, Static, Deprecated, Abstract, Async, Modification, Documentation, DefaultLibrary, Count
};
constexpr int32_t DocumentationModifier = 1 << static_cast<int32_t>(SemanticTokenModifiers::Documentation);

// One collected token: where it stands in the tree's text, its type and modifier bits.
struct SourceSemanticToken {
  Text::Span Span;
  int32_t Type = 0;
  int32_t Modifiers = 0;
  // "[start..end]: type", for logs.
  std::u16string ToString() const;
};

// How PHPDoc comments are coloured (setting "php.docblock.colorMode"): 0 in
// full, 1 one token per type ("simple", and no tokens for type hints in
// code), 2 not at all ("fallback", "disable").
using ColorMode = int32_t;

class SemanticTokensProvider {
 public:
  using Position = ::Quillon::LanguageServer::Protocol::Position;
  using Range = ::Quillon::LanguageServer::Protocol::Range;
  using SemanticTokens = ::Quillon::PHP::LanguageServer::Protocol::SemanticTokens;
  // A span of the tree's text as a range of the client's document; the
  // all-zero range when it cannot be mapped.
  using SourceRangeMapper = std::function<Range(Text::Span)>;
  // The length of a line of the client's document without its break.
  using LineLength = std::function<int32_t(int32_t line)>;

  // Deeper calls, arrays and binary expressions are not walked.
  static constexpr int32_t MaxDepth = 1024;

  static std::vector<std::u16string> GetTokenTypes();
  static std::vector<std::u16string> GetTokenModifiers();

  // The tokens of the tree, unsorted; with a restriction only those meeting it.
  static std::vector<SourceSemanticToken> CollectTokens(Syntax::Ast::GlobalCode* root, const Nodes::Project::IProject* project,
                                                        ColorMode colorMode, std::optional<Text::Span> restriction);
  // The encoded array: sorted by start; a token that cannot be mapped, or
  // that starts before the previous kept one ends, is dropped; a token over
  // several lines is cut into one per line (clients take neither overlapping
  // nor multi-line tokens).
  static std::vector<uint32_t> GetData(std::vector<SourceSemanticToken>& tokens, const SourceRangeMapper& map,
                                       const LineLength& lineLength);
  // Of a document view: the whole document, or the tokens meeting a range of
  // the client's text. None without a parsed tree.
  static std::optional<SemanticTokens> ResolveTokens(const Editor::DocumentView& view, ColorMode colorMode,
                                                     const std::optional<Range>& range);
};

}  // namespace Quillon::PHP::Features::Tokens
