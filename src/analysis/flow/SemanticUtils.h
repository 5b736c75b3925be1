#pragma once
// Semantic predicates over syntax trees and semantic-model nodes shared by the
// flow analysis, the checks, completion, hover, refactoring and the
// frameworks: attributes, deprecation, never-returning routines, reserved
// types, PHP versions, parameter counts, reachability, needless parentheses.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "model/contracts/Environments.h"
#include "syntax/AstNode.h"
#include "text/Names.h"
#include "syntax/SyntaxArena.h"

namespace Quillon::PHP::Syntax::Ast {
class AttributeElement;
class AttributeGroup;
class IDocBlock;
class JumpStmt;
class FormalParam;
struct ActualParam;
class EncapsedExpression;
class Statement;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::Nodes {
class INode;
}
namespace Quillon::PHP::Nodes::Tables {
class ITableType;
}

namespace Quillon::PHP::ControlFlow::Graph {
class ControlFlowGraph;
}

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

class SemanticUtils {
 public:
  using AttributeGroups = Syntax::ArrayRef<Syntax::Ast::AttributeGroup*>;

  // The attribute elements of a list of groups in source order, those whose
  // class name's last segment is the filter (ignoring case) or all for an
  // empty filter.
  class AttributeElementsEnumerator {
   public:
    AttributeElementsEnumerator(const AttributeGroups& groups, std::u16string_view filter);
    bool MoveNext();
    Syntax::Ast::AttributeElement* Current() const { return current_; }

   private:
    AttributeGroups groups_;
    const Syntax::ArrayRef<Syntax::Ast::AttributeElement*>* elements_ = nullptr;
    Syntax::Ast::AttributeElement* current_ = nullptr;
    size_t group_ = 0;
    size_t index_ = 0;
    std::u16string_view filter_;
  };
  struct AttributeElementsEnumerable {
    AttributeGroups Groups;
    std::u16string_view Filter;
    AttributeElementsEnumerator GetEnumerator() const { return {Groups, Filter}; }
    Syntax::Ast::AttributeElement* FirstOrDefault(std::u16string_view name) const;
  };

  // The first element whose class is the given name (QualifiedName equality).
  static Syntax::Ast::AttributeElement* FirstOrDefault(const AttributeGroups& groups, const Syntax::QualifiedName& name);
  // By the last segment of the class name (false for an empty name).
  static bool HasAttribute(const AttributeGroups& groups, std::u16string_view name,
                           Syntax::Ast::AttributeElement** element = nullptr);
  static bool HasAttribute(const AttributeGroups& groups, const Syntax::QualifiedName& name,
                           Syntax::Ast::AttributeElement** element = nullptr);
  // A node of the semantic model that has attributes; for declarations of
  // one name merged into one node, the first of them that has the attribute.
  static bool HasAttribute(const ::Quillon::PHP::Nodes::INode* node, const Syntax::QualifiedName& name,
                           const Syntax::Ast::AttributeElement** element = nullptr);
  // A class the tables answer: its declaration, or the declarations merged
  // into one class (a class declared in several files), as above.
  static bool ClassHasAttribute(const ::Quillon::PHP::Nodes::Tables::ITableType* type, const Syntax::QualifiedName& name,
                           const Syntax::Ast::AttributeElement** element = nullptr);

  // A Deprecated attribute (its reason and replacement when they are string
  // literals) or a @deprecated tag (its text as the reason).
  static bool IsDeprecated(const Syntax::Ast::AstNode* node, std::optional<std::u16string>& reason,
                           std::optional<std::u16string>& replacement);

  // The primitive type never.
  static bool NeverReturns(const Syntax::Ast::TypeRef* type);
  // A @return tag whose type is exactly "never" or "never-return".
  static bool NeverReturns(Syntax::Ast::IDocBlock* doc);
  // A NoReturn attribute without arguments.
  static bool NeverReturns(const AttributeGroups& groups);

  // The innermost reference (through nullable ones, and translated ones when
  // asked) is the reserved type of the kind: 0 parent, 1 self, 2 static.
  static bool IsReservedType(const Syntax::Ast::TypeRef* type, int32_t kind, bool lookThroughTranslated,
                             bool& nullable);
  // None when the environment's version is not known or it is no plain PHP.
  static std::optional<bool> IsPhpVersionOrHigher(const ::Quillon::PHP::Nodes::Environments::PhpEnvironmentId& environment,
                                                  int32_t major, int32_t minor);
  // Every return (at least one) gives new static(...) or $this.
  static bool ReturnsStatic(std::span<Syntax::Ast::JumpStmt* const> jumps);

  static int32_t GetParamsCount(const Syntax::ArrayRef<Syntax::Ast::FormalParam*>& parameters);
  static int32_t GetParamsCount(const Syntax::ArrayRef<Syntax::Ast::ActualParam>& arguments);
  static int32_t GetRealParamsCount(const Syntax::ArrayRef<Syntax::Ast::FormalParam*>& parameters);
  static int32_t GetRequiredParamsCount(const Syntax::ArrayRef<Syntax::Ast::FormalParam*>& parameters);
  // The index of the argument that is this very expression; -1 when none.
  static int32_t GetParamByExpression(const Syntax::ArrayRef<Syntax::Ast::ActualParam>& arguments,
                                      const Syntax::Ast::Expression* expression, Syntax::Ast::ActualParam& argument);
  // A type member that is neither private, static nor final.
  static bool CanBeOverriden(const ::Quillon::PHP::Nodes::INode* node);

  // False when the statement lies in a block that no path reaches; a missing
  // graph is an argument-null error ("cfg").
  static bool IsReachable(Graph::ControlFlowGraph* cfg, const Syntax::Ast::Statement* statement);

  // Whether the parentheses can be dropped without changing the meaning.
  static bool IsUnnecessary(const Syntax::Ast::EncapsedExpression* parentheses,
                            const ::Quillon::PHP::Nodes::Environments::PhpEnvironmentId& environment);
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
