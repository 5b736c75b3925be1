#pragma once
// The declaration kinds of the node layer: each extends INode (what the
// editor features need) and its table contract (what the type analysis
// needs). See INode.h for the rules all contracts share.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/contracts/INode.h"
#include "model/contracts/ITypeRef.h"
#include "model/contracts/Tables.h"
#include "model/contracts/TypeHintValue.h"

namespace Quillon::PHP::Nodes {

// In the node contracts below the table contract comes first among the bases:
// INode already shares the vtable pointer of a node's first facet, so a base
// listed first in its place shares this contract's one (see INode.h on how
// the contracts' chains share vtable pointers).
//
// A node with a qualified name: the table contract itself. As a class of its
// own it combined only that contract and INode, and took a vtable pointer of
// its own in every function, method and type node, both its bases being
// taken by other chains there; each node that answers both answered it.
using INodeWithQualifiedName = Tables::ITableWithQualifiedName;

class IMethodNode;
class IFieldNode;
class IConstantNode;

// Where a declared type may come from, tried in this order: the PHPDoc tag,
// the declared hint, inference from the body (return types only). The first
// source that yields a type wins.
enum class TypeSources : int32_t {
  None = 0,
  DeclaredHint = 1,
  PhpDoc = 2,
  Inferred = 8,
  All = 11,
};
template <>
struct IsFlagsEnum<TypeSources> : std::true_type {};

// Which members a type's member queries collect.
enum class MemberSources : int32_t {
  None = 0,
  Declared = 1,
  // Declared by @method and @property tags.
  PhpDoc = 2,
  Traits = 4,
  // Added by framework extensions.
  Extensions = 8,
  All = 15,
};
template <>
struct IsFlagsEnum<MemberSources> : std::true_type {};

class ITypeNode : public virtual Tables::ITableType, public virtual INode, public virtual INodeWithQualifiedName {
 public:
  // A class, not an interface, trait or enum.
  virtual bool IsClass() const = 0;
  // Members from all four sources.
  virtual std::vector<std::shared_ptr<const IMethodNode>> Methods() const = 0;
  virtual std::vector<std::shared_ptr<const IFieldNode>> Fields() const = 0;
  // Class constants and enum cases.
  virtual std::vector<std::shared_ptr<const IConstantNode>> Constants() const = 0;
};

class ITypeNodeEx : public virtual INodeWithQualifiedName, public virtual INode {
 public:
  virtual std::vector<std::shared_ptr<const IMethodNode>> GetMethods(Tables::VisitedTypes* visited,
                                                                     MemberSources sources) const = 0;
  virtual std::vector<std::shared_ptr<const IFieldNode>> GetFields(Tables::VisitedTypes* visited,
                                                                   MemberSources sources) const = 0;
  virtual std::vector<std::shared_ptr<const IConstantNode>> GetConstants(Tables::VisitedTypes* visited,
                                                                         MemberSources sources) const = 0;
};

class ITypeNodeWithTraits : public virtual ITypeNode, public virtual Tables::ITableTypeWithTraits {};

class IAliasedTypeNode : public virtual ITypeNode, public virtual IAliasedNode {};

class IFunctionNode : public virtual Tables::ITableFunction,
                      public virtual INode,
                      public virtual INodeWithQualifiedName {
 public:
  using Tables::ITableFunction::GetReturnType;
  // Empty when no source gives a type.
  virtual TypeHintValue GetReturnType(TypeSources sources) const = 0;
  // The @return description.
  virtual std::optional<std::u16string> ReturnSummary() const = 0;
  // The parameter queries answer null (false) for an index outside the parameters.
  virtual std::optional<std::u16string> GetParameterName(int32_t index) const = 0;
  virtual TypeHintValue GetParameterType(int32_t index, TypeSources sources) const = 0;
  virtual std::optional<std::u16string> GetParameterSummary(int32_t index) const = 0;
  // The default value as PHP source text.
  virtual std::optional<std::u16string> GetParameterInitValue(int32_t index) const = 0;
  virtual bool GetParameterAttributes(int32_t index,
                                      std::vector<const Syntax::Ast::AttributeElement*>& attributes) const = 0;
};

// The member contract first: a method node's function contract shares the
// vtable pointer of its record writer (SerializableModelExtensions.h) or of
// the function node below it, and this one takes the member contract's.
class IMethodNode : public virtual Tables::ITableTypeMember, public virtual IFunctionNode {};

class IConstantNode : public virtual Tables::ITableConstant,
                      public virtual INode,
                      public virtual INodeWithQualifiedName {
 public:
  virtual std::optional<std::u16string> KnownType() const = 0;
  // As PHP source text.
  virtual std::optional<std::u16string> KnownValue() const = 0;
};

class IEnumCaseNode : public virtual IConstantNode, public virtual Tables::ITableTypeMember {};

class IVariableNode : public virtual Tables::ITableVar, public virtual INode {
 public:
  // A word shown before the variable: "static", "global", "parameter" ...
  virtual std::optional<std::u16string> VariableKeyword() const = 0;
  virtual std::optional<std::u16string> InitialValue() const = 0;
};

class IFieldNode : public virtual IVariableNode, public virtual Tables::ITableField {};

namespace TypeRef {
// A callable type is also a function node (its parameters and return type).
class ICallableTypeRef : public virtual ITypeRef, public virtual IFunctionNode {};
}  // namespace TypeRef

}  // namespace Quillon::PHP::Nodes
