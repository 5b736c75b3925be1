#pragma once
// A piece of code the flow analysis runs over: a file's global code, a
// function, a method, a closure or arrow function, or a property hook. The
// graph builder, the variable collection and the analysis driver see every
// routine through this one view.
//
// Routines are made per analysis and hold the syntax tree's nodes as plain
// pointers; whoever keeps a routine beyond the analysis keeps the tree's
// unit alive beside it. The analysis writes its results onto the nodes (type
// masks, properties), which is why the nodes come out mutable.
//
// A node of the semantic model that is also a routine (a file's node is the
// routine of its global code) implements IRoutine through a member object it
// hands out, not by deriving from both: INode::Name (the node's name) and
// IRoutine::Name (the routine's name, "{main}" for global code) differ in
// type and in value.
#include <optional>
#include <span>

#include "text/Names.h"
#include "text/Span.h"

namespace Quillon::PHP::Syntax {
class SourceUnit;
namespace Ast {
class LangElement;
class TypeDecl;
class Statement;
class TypeRef;
struct Signature;
}  // namespace Ast
}  // namespace Quillon::PHP::Syntax

namespace Quillon::PHP::ControlFlow {

class IRoutine {
 public:
  virtual ~IRoutine() = default;

  // GlobalCode, FunctionDecl, MethodDecl, LambdaFunctionExpr (arrow
  // functions too) or PropertyHookDecl.
  virtual Syntax::Ast::LangElement* Element() const = 0;
  // The type declaration the routine belongs to, or null.
  virtual Syntax::Ast::TypeDecl* TypeCtx() const = 0;
  // The class scope a closure is bound to, when known (a present but empty
  // name when bound to a class that cannot be told).
  virtual std::optional<Syntax::QualifiedName> NewScope() const = 0;
  // The formal parameters; empty for global code.
  virtual const Syntax::Ast::Signature& Signature() const = 0;
  // The statements to analyse; none when there is no body (an abstract
  // method, a hook without body), which means no analysis.
  virtual std::optional<std::span<Syntax::Ast::Statement* const>> Body() const = 0;
  // The invalid span when there is no body.
  virtual Text::Span BodySpan() const = 0;
  // The return type hint, or null.
  virtual Syntax::Ast::TypeRef* ReturnType() const = 0;
  virtual Syntax::QualifiedNameRef Name() const = 0;
  // The names in force inside the routine.
  virtual const Syntax::NamingContext& NamingCtx() const = 0;
  // The parsed file, or null for a detached element.
  virtual Syntax::SourceUnit* SourceUnit() const = 0;
};

}  // namespace Quillon::PHP::ControlFlow
