#pragma once
// Value-like nodes read from stub records: global and class constants (with
// their literal values), properties of library types and global variables.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/contracts/Nodes.h"
#include "model/library/BaseLibraryNode.h"

namespace Quillon::PHP::Nodes::Library {

using TypeRef::TypeRefMask;

class LibraryConstantNode : public BaseLibraryNode, public virtual IConstantNode {
 public:
  LibraryConstantNode(const Manual::Model::ConstantOrProperty& record, const BaseNode* owner);

  std::u16string_view Name() const override { return name_.Name().Value(); }
  NodeKind Kind() const override;
  Syntax::QualifiedName QualifiedName() const override { return name_; }
  std::optional<std::u16string> KnownType() const override;
  std::optional<std::u16string> KnownValue() const override;
  TypeRefMask GetType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access) const override;
  bool TryGetValue(ConstantValue& value) const override;
  void GenerateCode(std::vector<std::u16string>& lines, const BaseLibraryNode* target, int32_t& lineIndex) const override;

  // A value text as PHP would read it: null, booleans, 32-bit integers,
  // doubles and quoted strings; none for anything else.
  static bool TryParseValue(std::u16string_view text, ConstantValue& value);
  // The characters between the quotes with the escapes the stubs use.
  static bool IsStringConstant(std::u16string_view text, std::u16string& value);

 private:
  std::u16string type_;
  std::u16string value_;
  Syntax::QualifiedName name_;
};

// null, true and false.
class BuiltinConstantNode final : public LibraryConstantNode {
 public:
  using LibraryConstantNode::LibraryConstantNode;
  NodeKind Kind() const override { return NodeKind::MagicConstant; }
};

class LibraryClassConstantNode final : public LibraryConstantNode, public virtual Tables::ITableTypeMember {
 public:
  using LibraryConstantNode::LibraryConstantNode;
  Syntax::PhpMemberAttributes MemberAttributes() const override { return Syntax::PhpMemberAttributes::Static; }
  Syntax::Name MemberName() const override { return QualifiedName().Name(); }
  Syntax::QualifiedName MemberOf() const override;
};

class LibraryFieldNode final : public BaseLibraryNode, public virtual IFieldNode {
 public:
  LibraryFieldNode(const Manual::Model::ConstantOrProperty& record, const BaseNode* owner);

  std::u16string_view Name() const override { return name_.Value(); }
  NodeKind Kind() const override { return NodeKind::Field; }
  std::optional<std::u16string> VariableKeyword() const override { return std::nullopt; }
  std::optional<std::u16string> InitialValue() const override { return value_; }
  const std::u16string& TypeText() const { return type_; }
  Syntax::PhpMemberAttributes MemberAttributes() const override { return attributes_; }
  Syntax::Name MemberName() const override { return name_; }
  Syntax::QualifiedName MemberOf() const override;
  TypeRefMask GetExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access, int32_t flags) const override;
  std::shared_ptr<const LibraryNodeCompatibility> Compatibility() const override;
  void GenerateCode(std::vector<std::u16string>& lines, const BaseLibraryNode* target, int32_t& lineIndex) const override;

 private:
  Syntax::PhpMemberAttributes attributes_;
  std::u16string type_;
  std::optional<std::u16string> value_;
  Syntax::Name name_;
};

class LibraryVariableNode : public BaseLibraryNode, public virtual IVariableNode, public virtual INodeWithTypeString {
 public:
  LibraryVariableNode(std::u16string_view name, std::u16string type, std::function<std::u16string()> summary, const BaseNode* owner,
                      std::optional<std::u16string> availableRange = std::nullopt,
                      std::optional<std::u16string> deprecatedFrom = std::nullopt);

  std::u16string_view Name() const override { return name_; }
  NodeKind Kind() const override { return NodeKind::Variable; }
  std::optional<std::u16string> TypeString() const override { return type_; }
  std::optional<std::u16string> VariableKeyword() const override { return std::nullopt; }
  std::optional<std::u16string> InitialValue() const override { return std::nullopt; }
  TypeRefMask GetExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access, int32_t flags) const override;
  // Variables have no pseudo-code.
  void GenerateCode(std::vector<std::u16string>& lines, const BaseLibraryNode* target, int32_t& lineIndex) const override;

 private:
  std::u16string type_;
  std::u16string name_;
};

// Shared doc-comment lines of constants and properties: the summary and "@var".
void GenerateValueDocComment(const BaseLibraryNode& node, std::u16string_view type, std::vector<std::u16string>& lines);

}  // namespace Quillon::PHP::Nodes::Library
