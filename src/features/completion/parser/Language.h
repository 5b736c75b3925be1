#pragma once
// The grammar of completion contexts for one request: which of the table's
// rules the caret's context admits, and the helpers its builders share.
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "features/completion/parser/ContextParser.h"
#include "features/completion/parser/FindNodeFlags.h"
#include "features/completion/parser/NodeInfo.h"
#include "syntax/NodesFactory.h"

namespace Quillon::PHP::CodeSense::Parser {

class Language {
 public:
  // Fragments go to the arena of `fragments`, a unit of the request's own.
  Language(CodeSenseContext context, int32_t caretPosition, FindNodeFlags flags);

  const CodeSenseContext& Context() const { return context_; }
  int32_t CaretPosition() const { return caretPosition_; }
  FindNodeFlags Flags() const { return flags_; }
  bool Has(FindNodeFlags flag) const { return HasFlag(flags_, flag); }

  // The static table, split once.
  static const Rules::Grammar& Grammar();
  // The rules present for this request's context (bit = position - 1).
  std::bitset<128> PresentRules() const;

  // The six tests of the table's conditions.
  bool MemberLevel() const;
  bool GlobalRoutine() const;
  bool HookPosition() const;
  bool InEnum() const;
  bool InType() const { return context_.TypeDecl != nullptr; }
  bool InRoutine() const;

  // The factory and arena of the expression fragments the builders make.
  Syntax::Ast::BasicNodesFactory& Factory() { return *factory_; }
  const std::shared_ptr<Syntax::SourceUnit>& Fragments() const { return fragments_; }
  // The matcher running over this request's tokens (the builders rebuild call arguments with it).
  Parser* CurrentParser() const { return parser_; }
  void SetParser(Parser* parser) { parser_ = parser; }

  std::shared_ptr<NodeInfo> NewNode() const;
  CodeSenseContext CtxWithoutNs() const;
  static Syntax::QualifiedName FullName(const Syntax::Ast::TypeDecl* type);
  static Syntax::QualifiedName FullName(std::u16string_view name, const Syntax::NamingContext* naming);
  static std::u16string QualifiedNameString(const Syntax::QualifiedName& name,
                                            std::optional<bool> leadingBackslash = std::nullopt);
  static std::optional<std::u16string> QualifiedNameString(const QualifiedNameInfo* info);
  Syntax::Ast::TypeRef* TypeRef(Text::Span span, const Syntax::QualifiedName& name);
  static bool IsAfterVarUse(std::u16string_view next);
  static bool IsAfterTypeUse(std::u16string_view next);
  static Nodes::NodeKind GuessNodeType(std::u16string_view next, Nodes::NodeKind call, Nodes::NodeKind value);
  static bool IsBuiltinFunction(std::u16string_view name);
  static bool IsBuiltinFunction(const Syntax::QualifiedName& name);

 private:
  CodeSenseContext context_;
  int32_t caretPosition_;
  FindNodeFlags flags_;
  std::shared_ptr<Syntax::SourceUnit> fragments_;
  std::unique_ptr<Syntax::Ast::BasicNodesFactory> factory_;
  Parser* parser_ = nullptr;
};

}  // namespace Quillon::PHP::CodeSense::Parser
