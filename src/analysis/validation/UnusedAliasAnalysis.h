#pragma once
// The `use` imports of a file that nothing in the file refers to. One walk of
// the tree records every use statement and marks an item whenever a class,
// function or constant name of the code or of a doc comment goes through its
// alias; afterwards the result holds the spans of what is unused: the whole
// statement when none of its items is used, else each unused item.
//
// The result feeds a hint and the action that removes unused imports, so it
// errs towards "used": when the walk had to stop short of a deep expression
// the result is empty, since the names below it may use any alias.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "phpdoc/parser/TypeNameFactory.h"
#include "syntax/Statements.h"
#include "syntax/TreeVisitor.h"
#include "text/Names.h"
#include "text/Span.h"

namespace Quillon::PHP::Language::Nodes::Validation {

class UnusedAliasAnalysis final : public Syntax::TreeVisitor,
                                  public DocComments::DefaultTypeNameFactory<int32_t, int32_t> {
 public:
  // The unused statements and items, in the order of the file, once
  // VisitGlobalCode has returned.
  const std::vector<Text::Span>& Result() const { return result_; }

  void VisitGlobalCode(Syntax::Ast::GlobalCode& x) override;
  void VisitNamespaceDecl(Syntax::Ast::NamespaceDecl& x) override;
  void VisitUseStatement(Syntax::Ast::UseStatement& x) override;
  void VisitTranslatedTypeRef(Syntax::Ast::TranslatedTypeRef& x) override;
  void VisitClassTypeRef(Syntax::Ast::ClassTypeRef& x) override;
  void VisitFormalParam(Syntax::Ast::FormalParam& x) override;
  void VisitDirectFcnCall(Syntax::Ast::DirectFcnCall& x) override;
  void VisitGlobalConstUse(Syntax::Ast::GlobalConstUse& x) override;
  void VisitTraitsUse(Syntax::Ast::TraitsUse& x) override;
  void VisitPHPDocBlock(Syntax::Ast::IDocBlock& x) override;
  void VisitBinaryEx(Syntax::Ast::BinaryEx& x) override;
  void VisitArrayItem(Syntax::Ast::ArrayItem& item) override;

  // Marks the alias a written name goes through: its first namespace part as
  // a class alias, or the name itself with the kind. True when the current
  // naming context declares that alias.
  bool UseQualifiedName(const Syntax::QualifiedName& name, Syntax::AliasKind kind);
  // Marks every recorded item of the kind with the alias.
  void UseAlias(Syntax::AliasKind kind, const Syntax::Name& name);

  // A named type of a doc-comment type expression.
  int32_t Type(const int32_t& argument, Text::Span span, std::u16string_view name, const Elements* typeArguments) override;

 private:
  struct Item {
    Syntax::AliasKind Kind;
    Syntax::Name Alias;
    Text::Span Span;
  };
  struct Entry {
    Text::Span Span;
    std::vector<Item> Items;
    uint64_t Used = 0;
  };

  void AddAlias(const Syntax::Ast::UseStatement& x);
  void ReportUnusedAlias(const Entry& entry);
  void ReportUnusedAliases();
  // Parses a doc-comment type text; its named types mark their aliases.
  void UseDocType(std::u16string_view text);
  void UseDocName(std::u16string_view text);

  const Syntax::NamingContext* naming_ = nullptr;
  int32_t depth_ = 0;
  // Set when the depth limit kept the walk out of a subtree.
  bool cut_ = false;
  std::vector<Entry> entries_;
  std::vector<Text::Span> result_;
};

}  // namespace Quillon::PHP::Language::Nodes::Validation
