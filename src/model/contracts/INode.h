#pragma once
// The node contracts: what completion, hover, navigation, the flow analysis
// and the symbol caches see of a declaration. They hold no behaviour; the
// declaration nodes over the syntax tree, the library nodes, the
// completion-only nodes, merged and class-graph nodes implement them.
//
// Decisions every implementer follows:
//
// - Every contract is an abstract class with pure virtual operations and a
//   virtual destructor. Optional capabilities are one-operation facets that
//   a node adds only when it can answer them; callers test for a facet with
//   dynamic_cast (a node lacking it is never an error).
//
// - Contracts derive from their bases virtually, all of them. The contracts
//   have diamonds (IHasName under INode, ITableVar and ITableTypeMember;
//   ITableWithQualifiedName under ITableType, ITableFunction, ITableWithTypeArguments
//   and the node contracts; INode under every facet), and a node must reach
//   each base exactly once for the upcasts and dynamic_cast to work. A
//   consequence of virtual bases: going down from a contract to a class is
//   dynamic_cast (or FastCast, which answers the same), never static_cast.
//
// - Each interface subobject costs a vtable pointer in every node, except
//   that a contract shares the pointer of its first base (its primary base)
//   when no other class in the node has taken that base already. So the
//   contracts form chains: where every class answering one contract answers
//   another too, the first derives from the second, listed first (a doc
//   block comes with an element, an element with a see-also, a see-also
//   with a span; routines' throws with attributes, attributes with the
//   platform check; a callee's doc-comment effects with its post-call
//   effects, those with a summary; a record writer with what it writes or
//   with a summary; type arguments with the qualified name of the type or
//   routine that declares them). A chain is only ever added where it changes
//   no cast's answer for the project's nodes: a contract whose implementers
//   stand alone (INodePlatform) keeps no base. A contract that only names
//   two others together costs a pointer of its own whenever both of its
//   bases are taken, so a node with a qualified name is simply a node that
//   answers ITableWithQualifiedName (INodeWithQualifiedName names that
//   contract). A declared method node carries seven pointers for its
//   twenty-one interfaces. Add a facet to a node class only when the class
//   answers it.
//
// - A node handed out beyond a call is a std::shared_ptr<const ...>. The
//   declaration nodes of one member array of a file share one allocation
//   (each node's pointer aliases the array's block), so holding a node holds
//   its array; they point into the file's syntax tree without owning it, since
//   the unit holding its nodes and the nodes holding the unit would be a
//   cycle. A node made per query (enum, facade and framework members, merged
//   nodes) is owned by its own shared pointer.
//   Pointers to syntax elements, doc blocks and naming contexts in answers
//   are borrowed: valid while the caller holds the node that gave them and
//   its file is in the project.
//
// - Arrays go out as a std::span when the answering object keeps the array
//   for its lifetime (published once, never changed), and as a std::vector
//   when the answer is computed per call. Sequence<T> (Sequence.h), a lazy
//   type-erased range, is used only where laziness shows: answers collected
//   afresh on every enumeration (a routine's exceptions) and enumerations
//   over a whole project.
//
// - Texts are UTF-16. "Text or null" is std::optional<std::u16string>; a
//   node's Name is a view valid while the node lives.
//
// - TypeRefMask wraps a uint64_t (TypeRefMask.h); the syntax tree's
//   Expression::TypeMask() stays a plain uint64_t, since the syntax layer
//   never includes the model.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/contracts/NodeKind.h"
#include "model/contracts/Sequence.h"
#include "text/Span.h"

namespace Quillon::PHP::Syntax::Ast {
class LangElement;
class AttributeElement;
class IDocBlock;
class TypeDecl;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::Nodes {

namespace Environments {
struct PhpEnvironmentId;
struct Version;
}  // namespace Environments

class INode;
class INodeSpan;
using NodePtr = std::shared_ptr<const INode>;

class IHasName {
 public:
  virtual ~IHasName() = default;
  // The simple name, without namespace.
  virtual std::u16string_view Name() const = 0;
};

class IHasSummary {
 public:
  virtual ~IHasSummary() = default;
  // True only when a non-empty summary exists.
  virtual bool TryGetSummary(std::u16string& summary) const = 0;
};

class INode : public virtual IHasName {
 public:
  // The first paragraph of the documentation.
  virtual std::optional<std::u16string> Summary() const = 0;
  virtual NodeKind Kind() const = 0;
};

// Facets of a node.

class INodeWithHelp : public virtual INode {
 public:
  virtual std::optional<std::u16string> F1HelpUrl() const = 0;
};

class INodeWithSpan : public virtual INode {
 public:
  // Where the node is declared, or null.
  virtual std::shared_ptr<const INodeSpan> NodeSpan() const = 0;
};

class INodeWithSeeAlso : public virtual INodeWithSpan, public virtual INode {
 public:
  // The text of the first @see tag.
  virtual std::optional<std::u16string> SeeAlso() const = 0;
};

class INodeWithTypeString : public virtual INode {
 public:
  // The declared type as text.
  virtual std::optional<std::u16string> TypeString() const = 0;
};

// Every node over a syntax element has a summary and a see-also too.
class INodeWithElement : public virtual INodeWithSeeAlso, public virtual IHasSummary, public virtual INode {
 public:
  // The syntax-tree element of the declaration, or null.
  virtual const Syntax::Ast::LangElement* Element() const = 0;
};

// A doc block belongs to a declaration's syntax element.
class INodeWithDocBlock : public virtual INodeWithElement, public virtual INode {
 public:
  virtual const Syntax::Ast::IDocBlock* DocBlock() const = 0;
};

class INodePlatform {
 public:
  virtual ~INodePlatform() = default;
  // Availability in the environment; the out arguments carry what the
  // result's kind says (a version, a deprecation message, a replacement).
  virtual PlatformCheckResult CheckTargetPlatform(const Environments::PhpEnvironmentId& environment,
                                                  std::optional<Environments::Version>& version,
                                                  std::optional<std::u16string>& message,
                                                  std::optional<std::u16string>& replacement) const = 0;
};

// Attributes such as #[Deprecated] take part in the platform check.
class INodeWithPHPAttributes : public virtual INodePlatform, public virtual INode {
 public:
  // The attributes written on the declaration, empty when none.
  virtual std::vector<const Syntax::Ast::AttributeElement*> PHPAttributes() const = 0;
};

// One exception a routine declares as thrown: its type text and what the
// documentation says about it.
struct ThrownException {
  std::u16string TypeText;
  std::u16string Description;
};

// Only routines document exceptions, and every routine node answers its
// attributes.
class INodeWithThrows : public virtual INodeWithPHPAttributes, public virtual INode {
 public:
  // Read from the documentation anew on every enumeration.
  virtual Sequence<ThrownException> Exceptions() const = 0;
};

class INodeWithCompletionText : public virtual INode {
 public:
  // The text inserted when the node is picked in completion.
  virtual std::u16string Replacement() const = 0;
  // The range it replaces; the invalid span means the word at the caret.
  virtual Text::Span ReplacementSpan() const = 0;
};

class INodeWithSnippet : public virtual INode {
 public:
  virtual std::optional<std::u16string> Snippet() const = 0;
};

// Markers without a base.
class INodeWithCompletionProperties {
 public:
  virtual ~INodeWithCompletionProperties() = default;
};
// Marks nodes declared by a PHPDoc tag.
class INodeFromDocComment {
 public:
  virtual ~INodeFromDocComment() = default;
};

class IKeywordNode : public virtual INode {
 public:
  // Whether the keyword may be offered in the routine `scope` (its syntax
  // element, null at the top level), inside a type declaration or not.
  virtual bool IsApplicableIn(const Syntax::Ast::LangElement* scope, bool inTypeDeclaration) const = 0;
};

// self, static or parent standing for a class inside a type declaration.
class IReservedClassNode : public virtual INodeWithHelp, public virtual IKeywordNode {
 public:
  // The declaration in which the name is used.
  virtual const Syntax::Ast::TypeDecl* TypeDeclaration() const = 0;
};

class IAliasedNode {
 public:
  virtual ~IAliasedNode() = default;
  // The node this one is an alias of (itself possibly an alias).
  virtual NodePtr AliasTarget() const = 0;
};

struct NodeExtensions {
  // Follows alias targets from `node`: at most 8 steps, and only while the
  // target keeps the alias's kind in the bits that tell variables,
  // functions, constants and members apart.
  static NodePtr UnwrapAlias(NodePtr node);
};

}  // namespace Quillon::PHP::Nodes
