#pragma once
// A PHPDoc type text with what its names resolve against: the type context
// (self, static, parent, templates), the call site and the naming context.
// A method without a documented type of its own takes the one documented on
// the nearest declaration it overrides or implements, breadth first through
// the class graph of the calling thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/contracts/Nodes.h"
#include "model/contracts/TypeHintValue.h"

namespace Quillon::PHP::Syntax::Ast {
class LangElement;
class IDocBlock;
}

namespace Quillon::PHP::Nodes::Ast {

struct TypeNameAndContext {
  const TypeRef::ITypeContext* TypeContext = nullptr;
  const TypeRef::ICallSiteContext* CallSite = nullptr;
  std::optional<std::u16string> TypeName;
  const Syntax::NamingContext* NamingContext = nullptr;
  // Keeps what the fields above borrow when the type was found on an
  // ancestor: the call site made for it and the ancestor's method.
  std::shared_ptr<const TypeRef::ICallSiteContext> CallSiteHolder;
  std::shared_ptr<const void> ContextHolder;

  // No PHPDoc type found.
  bool IsEmpty() const { return !TypeName; }

  // The getter answers the PHPDoc-only type of one function node.
  using Getter = std::function<TypeHintValue(const IFunctionNode& node)>;

  static TypeHintValue GetReturnTypeName(const IFunctionNode* node);
  static TypeNameAndContext ResolveReturnTypeNameRecursively(const IMethodNode& node,
                                                             const TypeRef::ICallSiteContext* callSite);
  static TypeNameAndContext ResolveParameterTypeNameRecursively(const IMethodNode& node,
                                                                const TypeRef::ICallSiteContext* callSite,
                                                                int32_t index);
  // The node's own answer first; then, for a method that is neither private
  // nor a constructor, the same-named methods of its ancestors.
  static TypeNameAndContext ResolveTypeNameRecursively(const IMethodNode& node, const Tables::ITables* tables,
                                                       const TypeRef::ICallSiteContext* callSite, const Getter& getter);
  // The form over a doc block alone: the context fields are filled whether a
  // type was found or not.
  static TypeNameAndContext ResolveTypeNameRecursively(
      Syntax::Ast::IDocBlock* doc, const TypeRef::ITypeContext* typeContext, const TypeRef::ICallSiteContext* callSite,
      const std::function<TypeHintValue(Syntax::Ast::IDocBlock& doc)>& getter);
};

}  // namespace Quillon::PHP::Nodes::Ast
