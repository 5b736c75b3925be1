#pragma once
// What the completion-context parser says about a caret: the name typed so
// far and where it stands, the kinds of element that may stand there, the
// usage flags that pick the engine's collectors, and the syntactic context
// (file, routine, type, naming) around it.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "analysis/flow/IRoutine.h"
#include "features/completion/parser/TokensBuffer.h"
#include "model/contracts/NodeKind.h"
#include "syntax/AstNode.h"
#include "syntax/SourceUnit.h"
#include "text/Names.h"
#include "text/Span.h"

namespace Quillon::PHP::Nodes::Ast {
class GlobalCodeNode;
}
namespace Quillon::PHP::Syntax::Ast {
class TypeDecl;
class PropertyDecl;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::CodeSense::Parser {

using Nodes::NodeKind;

enum class NodeUsage : uint64_t {
  None = 0x0,
  New = 0x1,
  ThrowNew = 0x2,
  Types = 0x4,
  Extends = 0x8,
  Implements = 0x10,
  Locals = 0x20,
  StaticMember = 0x40,
  InstanceMember = 0x80,
  StaticField = 0x100,
  LocalVariables = 0x200,
  GlobalVariables = 0x400,
  Labels = 0x800,
  Keywords = 0x1000,
  FunctionName = 0x2000,
  TypeName = 0x4000,
  NamespaceName = 0x8000,
  ConstantName = 0x10000,
  PropertyName = 0x20000,
  VariableName = 0x40000,
  PropertyHook = 0x80000,
  NoCompletion = 0x100000,
  Use = 0x200000,
  Declaration = 0x400000,
  Expected = 0x800000,
  TypeMembers = 0x1000000,
  Attribute = 0x2000000,
  ArrayKeys = 0x4000000,
  TraitAdaptation = 0x8000000,
  Path = 0x10000000,
  StringLiteral = 0x20000000,
  TypeHints = 0x40000000,
  FunctionStrings = 0x80000000,
};

}  // namespace Quillon::PHP::CodeSense::Parser

namespace Quillon::PHP::Nodes {
template <>
struct IsFlagsEnum<CodeSense::Parser::NodeUsage> : std::true_type {};
}  // namespace Quillon::PHP::Nodes

namespace Quillon::PHP::CodeSense::Parser {

using Nodes::operator|;
using Nodes::operator&;
using Nodes::operator~;
using Nodes::operator|=;
using Nodes::operator&=;
using Nodes::HasAnyFlag;
using Nodes::HasFlag;

// The syntactic context of a caret. The file node keeps its tree alive, and
// with it the type and property declarations pointed into it.
struct CodeSenseContext {
  std::shared_ptr<const Nodes::Ast::GlobalCodeNode> File;
  std::shared_ptr<ControlFlow::IRoutine> Routine;
  Syntax::Ast::TypeDecl* TypeDecl = nullptr;
  Syntax::Ast::PropertyDecl* PropertyDecl = nullptr;
  std::shared_ptr<TokensBuffer> TokenBuffer;
  std::shared_ptr<const Syntax::NamingContext> NamingContext;
  // The caret in the parsed tree's text (scope look-ups) and in the document (tokens).
  int32_t Position = 0;
  int32_t CaretPosition = 0;

  // In the body of a type, between or inside member declarations, but not in
  // one of its methods nor in an initializer of a property or constant.
  bool IsInTypeDeclaration() const;
};

class INodeInfo {
 public:
  virtual ~INodeInfo() = default;
  virtual const std::shared_ptr<const Nodes::Ast::GlobalCodeNode>& File() const = 0;
  // The syntax node of the routine holding the caret.
  virtual Syntax::Ast::LangElement* Scope() const = 0;
  // None or empty when nothing is typed yet.
  virtual const std::optional<std::u16string>& ElementName() const = 0;
  virtual Text::Span ElementSpan() const = 0;
  virtual Nodes::NodeKind NodeKind() const = 0;
  virtual std::vector<Syntax::QualifiedName> TypeNames() const = 0;
};

class ICodeSenseNodeInfo : public INodeInfo {
 public:
  virtual const CodeSenseContext& Context() const = 0;
  virtual NodeUsage Usage() const = 0;
  virtual Syntax::Ast::Expression* IsMemberOf() const = 0;
  virtual Syntax::Ast::Expression* ArrayExpression() const = 0;
  virtual Text::Span NameSpan() const = 0;
  virtual const std::vector<std::u16string>* Expected() const = 0;
  virtual const std::unordered_set<std::u16string>* Except() const = 0;
  // A node found by other means merged into this context, when it carries the same name.
  virtual std::shared_ptr<const ICodeSenseNodeInfo> With(const std::shared_ptr<const INodeInfo>& other) const = 0;
};

// The text of an expression kept on its node, for previews of member accesses.
struct AstNodeText {
  std::u16string Text;

  static std::optional<std::u16string> GetText(const Syntax::Ast::LangElement* node);
  // Stores the text (none removes it); answers the node.
  template <class T>
  static T* SetText(T* node, std::optional<std::u16string> text) {
    if (node) Store(*node, std::move(text));
    return node;
  }

 private:
  static void Store(Syntax::Ast::LangElement& node, std::optional<std::u16string> text);
};

namespace Implementation {

class NodeInfo final : public ICodeSenseNodeInfo, public std::enable_shared_from_this<NodeInfo> {
 public:
  explicit NodeInfo(CodeSenseContext context) : context_(std::move(context)) {}

  const std::shared_ptr<const Nodes::Ast::GlobalCodeNode>& File() const override { return context_.File; }
  Syntax::Ast::LangElement* Scope() const override;
  const std::optional<std::u16string>& ElementName() const override { return elementName_; }
  Text::Span ElementSpan() const override { return elementSpan_; }
  Nodes::NodeKind NodeKind() const override { return kind_; }
  std::vector<Syntax::QualifiedName> TypeNames() const override;
  const CodeSenseContext& Context() const override { return context_; }
  NodeUsage Usage() const override { return usage_; }
  Syntax::Ast::Expression* IsMemberOf() const override { return isMemberOf_; }
  Syntax::Ast::Expression* ArrayExpression() const override { return arrayExpression_; }
  Text::Span NameSpan() const override { return nameSpan_; }
  const std::vector<std::u16string>* Expected() const override { return expected_ ? &*expected_ : nullptr; }
  const std::unordered_set<std::u16string>* Except() const override { return except_ ? &*except_ : nullptr; }
  std::shared_ptr<const ICodeSenseNodeInfo> With(const std::shared_ptr<const INodeInfo>& other) const override;

  const Syntax::QualifiedName& OwnerType() const { return ownerType_; }
  std::u16string PreviewText() const;
  std::u16string ToString() const { return PreviewText(); }

  // The builders fill a new context field by field; the name span follows the
  // element span unless set after it.
  CodeSenseContext& MutableContext() { return context_; }
  void SetElement(std::optional<std::u16string> name, Text::Span span) {
    elementName_ = std::move(name);
    elementSpan_ = span;
    nameSpan_ = span;
  }
  void SetNameSpan(Text::Span span) { nameSpan_ = span; }
  void SetNodeKind(Nodes::NodeKind kind) { kind_ = kind; }
  void SetUsage(NodeUsage usage) { usage_ = usage; }
  void SetOwnerType(Syntax::QualifiedName owner) { ownerType_ = std::move(owner); }
  void SetTypeNames(std::vector<Syntax::QualifiedName> names) { typeNames_ = std::move(names); }
  void SetIsMemberOf(Syntax::Ast::Expression* expression) { isMemberOf_ = expression; }
  void SetArrayExpression(Syntax::Ast::Expression* expression) { arrayExpression_ = expression; }
  void SetExpected(std::vector<std::u16string> expected) { expected_ = std::move(expected); }
  void SetExcept(std::unordered_set<std::u16string> except) { except_ = std::move(except); }
  // The unit whose arena holds the fragments IsMemberOf and ArrayExpression point into.
  void SetFragments(std::shared_ptr<Syntax::SourceUnit> fragments) { fragments_ = std::move(fragments); }
  const std::shared_ptr<Syntax::SourceUnit>& Fragments() const { return fragments_; }

 private:
  CodeSenseContext context_;
  std::optional<std::u16string> elementName_;
  Text::Span elementSpan_ = Text::Span::Invalid();
  Text::Span nameSpan_ = Text::Span::Invalid();
  Nodes::NodeKind kind_ = Nodes::NodeKind::Unknown;
  NodeUsage usage_ = NodeUsage::None;
  Syntax::QualifiedName ownerType_;
  std::optional<std::vector<Syntax::QualifiedName>> typeNames_;
  Syntax::Ast::Expression* isMemberOf_ = nullptr;
  Syntax::Ast::Expression* arrayExpression_ = nullptr;
  std::optional<std::vector<std::u16string>> expected_;
  std::optional<std::unordered_set<std::u16string>> except_;
  std::shared_ptr<Syntax::SourceUnit> fragments_;
};

}  // namespace Implementation

using Implementation::NodeInfo;

}  // namespace Quillon::PHP::CodeSense::Parser
