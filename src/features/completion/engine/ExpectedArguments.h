#pragma once
// The values a framework expects for an argument (route names, configuration
// keys, hook names, class constants), as expressions of the syntax tree that
// carry their completion metadata, and how such values are read from a
// PHPDoc-style type text ("'a'|'b'|Foo::BAR_*").
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/contracts/Tables.h"
#include "syntax/NodesFactory.h"

namespace Quillon::PHP::CodeSense::Completion {

struct SpecializedArgumentsCompletion {
  // What a value carries besides its code; kept in the expression's property bag.
  struct Metadata {
    std::optional<std::u16string> Description;
    std::optional<std::u16string> Category;
    std::optional<std::u16string> Snippet;
    // Whether the value is offered in a file (its global code); none offers it everywhere.
    std::function<bool(const Syntax::Ast::Expression&, const Syntax::Ast::LangElement* file)> OnListed;
  };

  // Stores the pieces given (empty texts and missing callbacks are not stored) and answers the expression.
  static Syntax::Ast::Expression* WithArgumentsCompletion(Syntax::Ast::Expression* expression, std::optional<std::u16string> description,
                                                          std::optional<std::u16string> category = std::nullopt,
                                                          std::optional<std::u16string> snippet = std::nullopt,
                                                          decltype(Metadata::OnListed) onListed = nullptr);
  // A null expression is an argument-null error naming "expression".
  static const Metadata* Decompose(const Syntax::Ast::Expression* expression);

  // Appends the values a type text names: quoted strings, numbers, class
  // constants (a "*" after a prefix takes every constant that starts so).
  // Classes are resolved through the naming context, `self` against `self`.
  static void GetExpectedArguments(std::vector<Syntax::Ast::Expression*>& list, std::u16string_view text,
                                   const Nodes::Tables::ITables* tables, const Syntax::NamingContext* naming,
                                   const Syntax::Ast::TypeDecl* self, Syntax::Ast::BasicNodesFactory& factory);
  // The values one literal of a type text stands for.
  static std::vector<Syntax::Ast::Expression*> Literal(std::u16string_view text, const Nodes::Tables::ITables* tables,
                                                       const Syntax::NamingContext* naming, const Syntax::Ast::TypeDecl* self,
                                                       Syntax::Ast::BasicNodesFactory& factory);
};

}  // namespace Quillon::PHP::CodeSense::Completion
