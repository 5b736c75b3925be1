#pragma once
// A file parsed the way the model parses it (unit and factory from the AST
// helpers, properties finalised), and a declaration node over any element,
// for the tests of the declaration spine and the stub-model conversions.
#include <memory>
#include <string>

#include "model/ast/AstHelpers.h"
#include "model/ast/BaseAstNode.h"
#include "parser/ParsedFileUnit.h"
#include "support/InMemoryProject.h"

namespace Quillon::Testing {

struct ParsedFile {
  std::shared_ptr<PHP::Syntax::SourceUnit> unit;
  std::unique_ptr<PHP::Syntax::Ast::PhpNodesFactory> factory;
  PHP::Syntax::Ast::GlobalCode* Code() const { return unit->Ast(); }
};

inline ParsedFile ParseFile(const std::u16string& code, PHP::Nodes::Project::IProjectContainer* project = nullptr,
                            const std::u16string& path = u"/p/src/a.php") {
  using PHP::Nodes::Ast::AstHelpers;
  ParsedFile file;
  AstHelpers::CreateUnit(project, code, path, nullptr, PHP::Syntax::LexicalStates::INITIAL, file.unit, file.factory);
  int32_t recovery = 0;
  dynamic_cast<PHP::Syntax::AstSourceUnit&>(*file.unit).Parse(file.factory.get(), nullptr, recovery);
  AstHelpers::FinalizeSourceUnitProperties(*file.unit, project, file.factory.get(), {});
  return file;
}

// A declaration node over any element, for the behaviour the base gives.
class ElementNode final : public PHP::Nodes::Ast::BaseAstNode {
 public:
  ElementNode(const BaseNode* parent, const PHP::Syntax::Ast::LangElement* element)
      : BaseAstNode(parent), element_(element) {}
  std::u16string_view Name() const override { return u"element"; }
  PHP::Nodes::NodeKind Kind() const override { return PHP::Nodes::NodeKind::Function; }
  const PHP::Syntax::Ast::LangElement* Element() const override { return element_; }

 private:
  const PHP::Syntax::Ast::LangElement* element_;
};

}  // namespace Quillon::Testing
