#include "features/tests/WorkspaceTestCaseDiscoverer.h"

#include "frame/ClientUri.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/contracts/INode.h"
#include "model/contracts/Projects.h"
#include "model/contracts/Tables.h"
#include "platform/FastCast.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"

namespace Quillon::PHP::Features::Tests {

namespace Ast = Syntax::Ast;

WorkspaceTestCaseDiscoverer::WorkspaceTestCaseDiscoverer(std::u16string phpunitXmlPath,
                                                         std::vector<std::shared_ptr<Nodes::Project::IProject>> projects,
                                                         DiscoveryLog log)
    : TestCaseDiscoverer(std::move(phpunitXmlPath), std::move(log)), projects_(std::move(projects)) {}

bool WorkspaceTestCaseDiscoverer::KnowsPest(const Nodes::Project::IProject* project) {
  if (!project) return false;
  auto tables = project->Tables();
  return tables && tables->GetClass(Syntax::QualifiedName::Parse(u"Pest\\TestSuite", true)) != nullptr;
}

Ast::GlobalCode* WorkspaceTestCaseDiscoverer::ParseSourceFile(const std::u16string& path) {
  if (path.empty()) return nullptr;
  const std::u16string uri = ::Quillon::LanguageServer::TextDocument::ClientUri::FromLocalPath(path).ToString();
  for (const auto& project : projects_) {
    if (!project) continue;
    auto tables = project->Tables();
    auto file = tables ? tables->GetFile(uri) : nullptr;
    if (!file) continue;
    auto* code = dynamic_cast<const Nodes::Ast::GlobalCodeNode*>(file.get());
    if (!code) return nullptr;
    held_.push_back(file);
    return code->GlobalCodeElement();
  }
  return Parse(path);
}

Ast::TypeDecl* WorkspaceTestCaseDiscoverer::ResolveClass(const Syntax::QualifiedName& name) {
  for (const auto& project : projects_) {
    if (!project) continue;
    auto tables = project->Tables();
    auto type = tables ? tables->GetClass(name) : nullptr;
    if (!type) continue;
    if (auto* node = dynamic_cast<const Nodes::INodeWithElement*>(type.get())) {
      auto* element = const_cast<Ast::LangElement*>(node->Element());
      if (auto* declaration = FastCast<Ast::TypeDecl>(element)) {
        held_.push_back(type);
        return declaration;
      }
    }
  }
  return nullptr;
}

}  // namespace Quillon::PHP::Features::Tests
