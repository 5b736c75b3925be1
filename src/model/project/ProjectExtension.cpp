/*
 * Resolves PHP callable expressions to the function or method they name, and also walks a
 * project's root directories, maps PHP versions to language feature flags and routes log text. A
 * callable is first taken apart by its syntax; function names then go to the project's tables,
 * while methods go through the class graph, either by class name or by the analysed types of a
 * variable. The resolving methods share one contract: routine is cleared or overwritten along the
 * way and holds a result only when they return true.
 */
#include "model/project/ProjectExtension.h"

#include "analysis/types/ClassRefGraph.h"
#include "analysis/flow/LocalsTable.h"
#include "model/project/NodeHelpers.h"
#include "model/project/ProjectAnalysis.h"
#include "model/project/ProjectContainer.h"
#include "platform/StringComparison.h"
#include "platform/Exceptions.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Helpers {

namespace {
namespace SA = Syntax::Ast;
using ControlFlow::TypeRef::Helpers::ClassRefGraph;

// A null project is an exception here, whereas the logging helpers at the end accept one.
const Project::IProject& Required(const Project::IProject* project) {
  if (project == nullptr) throw Platform::ArgumentException("project");
  return *project;
}

const SA::StringLiteral* AsString(const SA::LangElement* element) { return FastCast<const SA::StringLiteral>(element); }

// The namespace a node is written in: the namespace declaration holding it,
// by nesting or, for the simple syntax, by position among the file's statements.
std::optional<Syntax::QualifiedName> EnclosingNamespace(const SA::LangElement* element) {
  // Covers a node nested in the declaration. A namespace block without a name is the global
  // namespace and gives nullopt.
  if (auto* declaration = SA::AstExtensions::LookupContainingElement<SA::NamespaceDecl>(element)) {
    if (!declaration->QualifiedName().HasValue()) return std::nullopt;
    return declaration->QualifiedName().QualifiedName;
  }
  auto* globalCode = SA::AstExtensions::LookupContainingElement<SA::GlobalCode>(element);
  if (globalCode == nullptr) return std::nullopt;
  const int32_t position = element->Span().Start;
  std::optional<Syntax::QualifiedName> found;
  // There is no break: the last declaration starting at or before the node wins, which relies on
  // statements being in source order. With declarations at 10 and 200, a node at 150 belongs to
  // the first and one at 250 to the second. An unnamed declaration sets the result back to
  // nullopt.
  for (const SA::Statement* statement : globalCode->Statements())
    if (auto* declaration = FastCast<const SA::NamespaceDecl>(statement); declaration && declaration->Span().Start <= position)
      found = declaration->QualifiedName().HasValue() ? std::optional(declaration->QualifiedName().QualifiedName) : std::nullopt;
  return found;
}

bool FunctionOf(const Project::IProject& project, const Syntax::QualifiedName& name, std::shared_ptr<const Tables::ITableFunction>& routine) {
  routine = project.Tables()->GetFunction(name);
  return routine != nullptr;
}

// Handles the pair form, [class or object, 'method']. The method must be a string literal; the
// first item may be a class name string, a Foo::class use or a plain variable. Other shapes are
// not resolved.
bool ResolveArray(const Project::IProject& project, const SA::ArrayEx& array, std::shared_ptr<const Tables::ITableFunction>& routine) {
  if (array.Items().size() != 2) return false;
  const SA::StringLiteral* method = AsString(array.Items()[1].Value);
  if (method == nullptr) return false;
  const SA::Expression* first = array.Items()[0].Value;
  if (auto* text = AsString(first)) {
    std::u16string className = text->ToString();
    if (className.empty()) return false;
    return ProjectExtension::TryResolveCallable(&project, Syntax::QualifiedName::Parse(className, true), method->ToString(), routine);
  }
  if (auto* classConst = FastCast<const SA::PseudoClassConstUse>(first)) {
    // A ::class use whose target has no static name cannot be resolved and ends here.
    auto name = classConst->TargetType() ? classConst->TargetType()->QualifiedName() : std::nullopt;
    if (!name) return false;
    return ProjectExtension::TryResolveCallable(&project, *name, method->ToString(), routine);
  }
  if (auto* variable = FastCast<const SA::DirectVarUse>(first))
    return ProjectExtension::TryResolveCallable(FastCast<const Project::IProjectContainer>(&project), variable, method->ToString(),
                                                routine);
  return false;
}
}  // namespace

ProjectRootDirsEnumerator::ProjectRootDirsEnumerator(const Project::IProjectFolder* project, bool skipEmpty)
    : project_(project),
      roots_(project ? FastCast<const Project::IProjectRootFolders>(project) : nullptr),
      skipEmpty_(skipEmpty) {}

// Without root folders the project's own directory is the single item, given at index 0. Otherwise
// index_ stays on the folder just returned and the increment at the top steps past it. current_ is
// cleared first, so it holds nothing after the end.
bool ProjectRootDirsEnumerator::MoveNext() {
  ++index_;
  current_.reset();
  if (project_ == nullptr) return false;
  if (roots_ == nullptr) {
    if (index_ != 0) return false;
    current_ = project_->ProjectDir();
    if (skipEmpty_ && current_->empty()) {
      current_.reset();
      return false;
    }
    return true;
  }
  // Root folders are fetched once, on the first move, not in the constructor.
  if (index_ == 0) folders_ = roots_->RootFolders();
  for (; static_cast<size_t>(index_) < folders_.size(); ++index_) {
    const auto& folder = folders_[static_cast<size_t>(index_)];
    std::optional<std::u16string> directory;
    if (folder) directory = folder->ProjectDir();
    // For directories "", "a", none, "b", skipping yields "a" at index 1 and "b" at index 3.
    // Without skipping all four are returned, and a missing folder leaves current_ without a
    // value.
    if (skipEmpty_ && (!directory || directory->empty())) continue;
    current_ = std::move(directory);
    return true;
  }
  return false;
}

std::shared_ptr<ClassRefGraph> ProjectExtension::GetClassRefGraph(const Project::IProject* project) {
  return ClassRefGraph::Get(Required(project));
}

// Throws for a null project, but a null callable or a project that is no container is just
// unresolved. A string literal is read according to the element that contains it, so the order of
// the tests below matters.
bool ProjectExtension::TryResolveCallable(const Project::IProject* project, const SA::LangElement* callable,
                                          std::shared_ptr<const Tables::ITableFunction>& routine) {
  const Project::IProject& checked = Required(project);
  routine = nullptr;
  if (callable == nullptr || FastCast<const Project::IProjectContainer>(project) == nullptr) return false;
  if (auto* literal = AsString(callable)) {
    std::u16string text = literal->ToString();
    size_t p = text.find(u"::");
    // Both sides of the colons must be non-empty: "A::b" has p = 1 and size 4, so 3 < 4 passes,
    // while "::b" and "A::" fall through to the later cases.
    if (p != std::u16string::npos && p > 0 && p + 2 < text.size())
      return TryResolveCallable(project, Syntax::QualifiedName::Parse(text.substr(0, p), true), text.substr(p + 2), routine);
    const SA::LangElement* parent = callable->ContainingElement();
    // The pointer comparison makes sure the literal is the method item of the pair. A literal in
    // the first position is a class name and is not resolved on its own.
    if (auto* array = FastCast<const SA::ArrayEx>(parent); array && array->Items().size() == 2 && array->Items()[1].Value == callable)
      return ResolveArray(checked, *array, routine);
    if (FastCast<const SA::FunctionCall>(parent) != nullptr) {
      if (text.empty()) return false;
      return FunctionOf(checked, Syntax::QualifiedName::Parse(text, true), routine);
    }
    // Handles __NAMESPACE__ . '\foo', with the literal on the right. Leading backslashes are
    // removed before the namespace is joined on, so inside namespace App this gives App\foo, and
    // in global code just foo.
    if (auto* binary = FastCast<const SA::BinaryEx>(parent);
        binary && binary->Operation() == SA::Operations::Concat && binary->Right() == callable) {
      auto* pseudo = FastCast<const SA::PseudoConstUse>(binary->Left());
      if (pseudo && pseudo->Type() == SA::PseudoConstUse::Types::Namespace) {
        std::u16string name = text;
        while (!name.empty() && name.front() == u'\\') name.erase(0, 1);
        if (auto ns = EnclosingNamespace(callable)) name = ns->ToString() + u"\\" + name;
        if (name.empty()) return false;
        return FunctionOf(checked, Syntax::QualifiedName::Parse(name, true), routine);
      }
    }
    return false;
  }
  if (auto* array = FastCast<const SA::ArrayEx>(callable)) return ResolveArray(checked, *array, routine);
  // An object held in a variable, called: its __invoke.
  if (auto* variable = FastCast<const SA::DirectVarUse>(callable))
    return TryResolveCallable(FastCast<const Project::IProjectContainer>(project), variable, u"__invoke", routine);
  return false;
}

// Needs the concrete ProjectContainer, because only that gives access to the analysis. A null
// container or variable is a plain false, which lets callers pass the result of a failed cast.
bool ProjectExtension::TryResolveCallable(const Project::IProjectContainer* container, const SA::DirectVarUse* variable,
                                          std::u16string_view methodName, std::shared_ptr<const Tables::ITableFunction>& routine) {
  routine = nullptr;
  const auto* project = FastCast<const Project::Containers::ProjectContainer>(container);
  if (project == nullptr || variable == nullptr || methodName.empty()) return false;
  // The variable's types are those of the analysis of the routine it is in.
  const std::shared_ptr<ControlFlow::IRoutine> owner = NodeHelpers::GetContainingRoutine(variable);
  if (!owner) return false;
  AnalysisContext context;
  const auto table = project->Analysis().EnsureRoutineAnalysed(*owner, context, 4);
  if (!table) return false;
  // The mask is read after the analysis has run, and only the type context of that same routine
  // can turn it back into types.
  const TypeRef::TypeRefMask mask(variable->TypeMask());
  // A variable that may be anything points to no particular class, so no guess is made.
  if (mask.IsAnyType()) return false;
  std::shared_ptr<ClassRefGraph> graph = GetClassRefGraph(project);
  // The first class that has the method wins. For Foo|Bar where only Bar has it, Foo leaves
  // routine null and the loop goes on to Bar. Non-object types and classes without a table type
  // are passed over.
  for (auto e = table->TypeCtx().GetTypes(mask).GetEnumerator(); e.MoveNext();) {
    if (!e.Current()->IsObject()) continue;
    auto* node = graph->GetNode(e.Current()->QualifiedName());
    if (node == nullptr || !node->TableType()) continue;
    if ((routine = node->GetMethod(Syntax::Name(methodName), false, *graph).Member)) return true;
  }
  return false;
}

bool ProjectExtension::TryResolveCallable(const Project::IProject* project, const Syntax::QualifiedName& className,
                                          std::u16string_view methodName, std::shared_ptr<const Tables::ITableFunction>& routine) {
  routine = nullptr;
  // Tested before the project is used, so a null project throws only when both names are present.
  if (className.Name().Value().empty() || methodName.empty()) return false;
  std::shared_ptr<ClassRefGraph> graph = GetClassRefGraph(project);
  auto* node = graph->GetNode(className);
  if (node == nullptr || !node->TableType()) return false;
  routine = node->GetMethod(Syntax::Name(methodName), false, *graph).Member;
  return routine != nullptr;
}

bool ProjectExtension::TryGetLanguageFeaturesForPhpVersion(int32_t major, int32_t minor, int32_t& flags) {
  switch (major) {
    case 5: flags = minor < 5 ? 0x10 : minor == 5 ? 0x30 : 0x70; return true;
    case 7: {
      static constexpr int32_t seven[] = {0xf0, 0x1f0, 0x3f0, 0x7f0, 0xff0};
      flags = seven[std::clamp(minor, 0, 4)];
      return true;
    }
    case 8: {
      static constexpr int32_t eight[] = {0x1ff0, 0x3ff0, 0x7ff0, 0xfff0, 0x1fff0, 0x3fff0};
      flags = eight[std::clamp(minor, 0, 5)];
      return true;
    }
    // An unknown major still fills flags, with the 8.4 value, even though the result is false.
    default: flags = 0x1fff0; return false;
  }
}

bool ProjectExtension::TryGetShortOpenTagsSetting(const Environments::IPhpEnvironment*, bool& value) {
  value = false;
  return false;
}

int32_t ProjectExtension::GetLanguageFeaturesForEnvironment(const Environments::PhpEnvironmentId* environment,
                                                            std::optional<bool> shortOpenTags) {
  // PHP itself is named by no runtime or "PHP"; another runtime keeps the
  // newest level and short tags.
  const bool otherRuntime = environment && environment->Runtime && !environment->Runtime->empty() &&
                            !Platform::OrdinalIgnoreCase::Equals(*environment->Runtime, u"PHP");
  bool shortTags;
  // An explicit setting beats everything else. Failing that, short tags are on for PHP majors 1 to
  // 6 and for other runtimes, and off for newer PHP, an unset version or no environment.
  if (shortOpenTags) {
    shortTags = *shortOpenTags;
  } else {
    bool setting = false;
    if (TryGetShortOpenTagsSetting(nullptr, setting))
      shortTags = setting;
    else
      shortTags = (environment && environment->Version.Major > 0 && environment->Version.Major < 7) || otherRuntime;
  }
  // Starting value for no environment, another runtime or an unset version. PHP 5.6 without a
  // setting ends as 0x70 | 1 = 0x71, PHP 8.1 as 0x3ff0, and another runtime as 0x1fff1.
  int32_t flags = 0x1fff0;
  if (environment && !otherRuntime && environment->Version.Major > 0)
    TryGetLanguageFeaturesForPhpVersion(environment->Version.Major, environment->Version.Minor, flags);
  // Bit 0 is free for short tags because the version sets all start at 0x10.
  return flags | (shortTags ? 1 : 0);
}

// A ProjectContainer hands out its logger directly; other projects are asked for it as a service.
// The result may be null and is not owned by the caller.
Providers::IProjectLogger* ProjectExtension::TryGetProjectLogger(const Project::IProject* project) {
  if (project == nullptr) return nullptr;
  if (auto* container = FastCast<const Project::Containers::ProjectContainer>(project)) return container->Logger();
  return project->GetService<Providers::IProjectLogger>().get();
}

// Without a project or a logger the text is silently dropped. Errors go out at level 1, messages
// at level 0.
void ProjectExtension::LogError(const Project::IProject* project, const std::u16string& text) {
  if (auto* logger = TryGetProjectLogger(project)) logger->Log(1, text);
}

void ProjectExtension::LogMessage(const Project::IProject* project, const std::u16string& text) {
  if (auto* logger = TryGetProjectLogger(project)) logger->Log(0, text);
}

}  // namespace Quillon::PHP::Nodes::Helpers
