#pragma once
// Project-level queries that many features share: the class graph of a
// project, the routine a PHP callable value designates, the parser's
// language level for an environment, the project's logger and root
// directories, and the first framework of a wanted kind.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/contracts/Environments.h"
#include "model/contracts/Frameworks.h"
#include "model/contracts/Projects.h"
#include "model/contracts/Providers.h"
#include "model/contracts/Tables.h"
#include "model/contracts/Environments.h"
#include "text/Names.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax::Ast {
class LangElement;
class DirectVarUse;
}
namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {
class ClassRefGraph;
}

namespace Quillon::PHP::Nodes::Helpers {

// The root directories of a project: each root folder's ProjectDir, in
// order, for a project over several (IProjectRootFolders), else the
// project's ProjectDir. A directory that is empty is left out under
// skipEmpty. The folders are those of the first MoveNext.
class ProjectRootDirsEnumerator {
 public:
  explicit ProjectRootDirsEnumerator(const Project::IProjectFolder* project, bool skipEmpty = true);
  bool MoveNext();
  const std::optional<std::u16string>& Current() const { return current_; }

 private:
  const Project::IProjectFolder* project_;
  const Project::IProjectRootFolders* roots_;
  std::vector<std::shared_ptr<const Project::IProjectFolder>> folders_;
  std::optional<std::u16string> current_;
  int32_t index_ = -1;
  bool skipEmpty_;
};

struct ProjectExtension {
  // A missing project is an argument error naming "project".
  static std::shared_ptr<ControlFlow::TypeRef::Helpers::ClassRefGraph> GetClassRefGraph(const Project::IProject* project);

  // The routine a callable value designates: "Foo::bar", ['Foo', 'bar'],
  // [Foo::class, 'bar'], a function name given to a call, __NAMESPACE__ .
  // 'name'. Values whose class is known only from inferred types answer
  // none until the flow analysis gives types.
  static bool TryResolveCallable(const Project::IProject* project, const Syntax::Ast::LangElement* callable,
                                 std::shared_ptr<const Tables::ITableFunction>& routine);
  static bool TryResolveCallable(const Project::IProject* project, const Syntax::QualifiedName& className,
                                 std::u16string_view methodName, std::shared_ptr<const Tables::ITableFunction>& routine);
  // The method of the first class among the types the analysis gives the
  // variable (its routine analysed first) that has one of that name.
  static bool TryResolveCallable(const Project::IProjectContainer* container, const Syntax::Ast::DirectVarUse* variable,
                                 std::u16string_view methodName, std::shared_ptr<const Tables::ITableFunction>& routine);

  static int32_t GetLanguageFeaturesForEnvironment(const Environments::PhpEnvironmentId* environment,
                                                   std::optional<bool> shortOpenTags = std::nullopt);
  // False (with 0x1fff0) for a version the table does not know.
  static bool TryGetLanguageFeaturesForPhpVersion(int32_t major, int32_t minor, int32_t& flags);
  // There is no such setting yet: always false.
  static bool TryGetShortOpenTagsSetting(const Environments::IPhpEnvironment* environment, bool& value);

  static Providers::IProjectLogger* TryGetProjectLogger(const Project::IProject* project);
  static void LogError(const Project::IProject* project, const std::u16string& text);
  static void LogMessage(const Project::IProject* project, const std::u16string& text);

  // The first framework of the project that is a T, in the project's order.
  template <class T>
  static std::shared_ptr<const T> TryGetFramework(const Project::IProjectFolder* project) {
    if (project == nullptr) return nullptr;
    Frameworks::IProjectFrameworks* frameworks = project->Frameworks();
    if (frameworks == nullptr) return nullptr;
    for (const auto& framework : frameworks->Frameworks())
      if (auto typed = FastPointerCast<const T>(framework)) return typed;
    return nullptr;
  }
};

}  // namespace Quillon::PHP::Nodes::Helpers
