#pragma once
// WordPress's files parsed for an in-memory project, their class-likes put
// into its tables: what the class-graph tests and the member look-up
// benchmark query. The units keep the trees the nodes point into.
#include <memory>
#include <vector>

#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "support/InMemoryProject.h"

namespace Quillon::Testing {

inline std::vector<std::shared_ptr<PHP::Syntax::SourceUnit>> LoadWordPressTypes(InMemoryProject& project) {
  const WordPressCorpus& corpus = WordPressTexts();
  std::vector<std::shared_ptr<PHP::Syntax::SourceUnit>> units;
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    std::shared_ptr<PHP::Syntax::SourceUnit> unit;
    std::unique_ptr<PHP::Syntax::Ast::PhpNodesFactory> factory;
    PHP::Nodes::Ast::AstHelpers::CreateUnit(&project, corpus.texts[i], Platform::Utf8ToUtf16(corpus.paths[i]), nullptr,
                                            PHP::Syntax::LexicalStates::INITIAL, unit, factory);
    int32_t recovery = 0;
    dynamic_cast<PHP::Syntax::AstSourceUnit&>(*unit).Parse(factory.get(), nullptr, recovery);
    PHP::Nodes::Ast::AstHelpers::FinalizeSourceUnitProperties(*unit, &project, factory.get(), {});
    for (const auto& type : PHP::Nodes::Ast::GlobalCodeNode::GetNode(unit->Ast())->Types()) project.TablesSource().Add(type);
    units.push_back(std::move(unit));
  }
  return units;
}

}  // namespace Quillon::Testing
