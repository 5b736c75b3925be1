#pragma once
// The framework contracts: a framework found for a project, the resolvers
// that find them, and the set a project folder keeps.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "model/contracts/TypeRefMask.h"
#include "text/Names.h"

#include "platform/Disposable.h"
#include "platform/Events.h"
#include "platform/Exceptions.h"

namespace Quillon::PHP::Nodes::Project {
class IProject;
class IFileInfo;
}
namespace Quillon::PHP::ControlFlow {
class IRoutine;
}
namespace Quillon::PHP::ControlFlow::Analysis {
class LocalsState;
}
namespace Quillon::PHP::ControlFlow::TypeRef {
class TypeRefContext;
class FunctionCallContext;
}
namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {
class ClassRefGraph;
class ClassRefNode;
}
namespace Quillon::PHP::Syntax::Ast {
class Expression;
class LangElement;
struct CallSignature;
}
namespace Quillon::PHP::Nodes::Builtin {
struct LibraryNodeContent;
}
namespace Quillon::PHP::Nodes {
class IFunctionNode;
}
namespace Quillon::PHP::Nodes::TypeRef {
class ICallSiteContext;
}
namespace Quillon::PHP::Nodes::Tables {
class ITableType;
}

namespace Quillon::PHP::Nodes::Frameworks {

class IPhpFramework {
 public:
  virtual ~IPhpFramework() = default;
  virtual bool Equals(const IPhpFramework& other) const = 0;
};

class IPhpFrameworkProjectSession : public Platform::IDisposable {};

class IProjectFrameworks;

// Finds the frameworks of one kind in a project: null when the project uses
// none of them.
class IPhpFrameworkResolver {
 public:
  virtual ~IPhpFrameworkResolver() = default;
  virtual std::shared_ptr<IProjectFrameworks> ResolveFrameworks(Project::IProject& project) const = 0;
};

class FrameworksChangedEventArgs : public Platform::EventArgs {
 public:
  // The project whose frameworks changed; null is an argument-null error.
  explicit FrameworksChangedEventArgs(const Project::IProject* project) : project_(project) {
    if (project == nullptr) throw Platform::ArgumentNullException("project");
  }
  const Nodes::Project::IProject& Project() const { return *project_; }

 private:
  const Project::IProject* project_;
};

class IProjectFrameworks {
 public:
  virtual ~IProjectFrameworks() = default;
  virtual std::vector<std::shared_ptr<const IPhpFramework>> Frameworks() const = 0;
  virtual Platform::HandlerList<const FrameworksChangedEventArgs&>& FrameworksChanged() = 0;
};

// The base of the framework objects the resolvers make. Two frameworks are
// the same framework when they are objects of the same class, so a set of
// frameworks holds each kind once; object identity is left as it is.
class BasePhpFramework : public IPhpFramework {
 public:
  bool Equals(const IPhpFramework& other) const override { return typeid(*this) == typeid(other); }
};

// What the flow analysis asks the frameworks while it runs; each request is
// handed on unchanged and answered by the first framework that knows.
struct ArrayItemTypeRequest {
  ControlFlow::TypeRef::TypeRefContext* Context = nullptr;
  ControlFlow::TypeRef::Helpers::ClassRefGraph* Graph = nullptr;
  // The class whose instance is indexed.
  ControlFlow::TypeRef::Helpers::ClassRefNode* Class = nullptr;
  // The key's expression, or null with the key's text in StringKey.
  const Syntax::Ast::Expression* Key = nullptr;
  std::u16string StringKey;
  TypeRef::TypeRefMask Result;
};
// A call once it is typed: an answer replaces Result (a mask of Context).
struct FunctionAnalysisRequest {
  const Syntax::Ast::LangElement* Call = nullptr;
  ControlFlow::TypeRef::TypeRefContext* Context = nullptr;
  TypeRef::TypeRefMask Result;
  // The flow state at the call, the class graph and the routine the call is in.
  const ControlFlow::Analysis::LocalsState* State = nullptr;
  ControlFlow::TypeRef::Helpers::ClassRefGraph* Graph = nullptr;
  const ControlFlow::IRoutine* Routine = nullptr;
  // The class the callee was reached through (null for a function), the
  // callee's name and the call's arguments.
  ControlFlow::TypeRef::Helpers::ClassRefNode* Class = nullptr;
  Syntax::QualifiedName Name;
  const Syntax::Ast::CallSignature* Signature = nullptr;
};
// A closure passed as an argument, before it is analysed: an answer replaces
// the callable type the parameter expects.
struct ExpectedLambdaTypeRequest {
  const Syntax::Ast::LangElement* Lambda = nullptr;
  ControlFlow::TypeRef::TypeRefContext* Context = nullptr;
  TypeRef::TypeRefMask Result;
  // The call the closure is an argument of, and the parameter it binds to.
  const ControlFlow::TypeRef::FunctionCallContext* Call = nullptr;
  int32_t ParameterIndex = -1;
};

class ICfgAnalysisExtension {
 public:
  virtual ~ICfgAnalysisExtension() = default;
  virtual bool TryAnalyseFunction(FunctionAnalysisRequest& request) const = 0;
  virtual bool TryGetArrayItemType(ArrayItemTypeRequest& request) const = 0;
  virtual bool TryGetExpectedLambdaType(ExpectedLambdaTypeRequest& request) const = 0;
};

// A framework that reads PhpStorm meta files: item types of classes by key.
class IPhpStormMetaProvider {
 public:
  virtual ~IPhpStormMetaProvider() = default;
  virtual bool TryGetArrayItemType(ArrayItemTypeRequest& request) const = 0;
};

// Collects the directories relative paths of one kind are resolved against.
using BasePathCollector = std::function<void(const std::u16string&)>;

// Where an expected argument stands: the argument itself, a key of an array
// argument, or a value of an array argument (the high half of the argument key).
enum class ExpectedArgumentPlace : uint32_t { Argument = 0, ArrayKey = 1, ArrayValue = 2 };

class IExpectedArgumentsProvider {
 public:
  virtual ~IExpectedArgumentsProvider() = default;
  virtual void CollectBasePaths(const Project::IFileInfo* file, const BasePathCollector& collector,
                                const std::u16string& kind) const = 0;
  // The values the argument of a call expects: key is the place in the high
  // 32 bits and the argument index in the low ones; guessed is the argument
  // as far as it is written (may be null). The expressions carry their
  // completion metadata and live as long as the provider.
  virtual std::vector<Syntax::Ast::Expression*> GetExpectedArguments(const ControlFlow::IRoutine* routine,
                                                                      const IFunctionNode& function, uint64_t key,
                                                                      const Syntax::Ast::Expression* guessed,
                                                                      const TypeRef::ICallSiteContext* callSite) const = 0;
  static constexpr uint64_t Key(ExpectedArgumentPlace place, int32_t index) {
    return (static_cast<uint64_t>(place) << 32) | static_cast<uint32_t>(index);
  }
};

// The service container of a Laravel application.
class ILaravelFramework {
 public:
  virtual ~ILaravelFramework() = default;
  virtual std::vector<std::u16string> Services() const = 0;
  virtual std::vector<std::u16string> Configs() const = 0;
  virtual std::vector<std::u16string> Paths() const = 0;
  // True with the service's class, or with the name it is an alias of.
  virtual bool TryResolveServiceDefinition(const std::u16string& service, Syntax::QualifiedName& className,
                                           std::optional<std::u16string>& alias) const = 0;
  virtual bool TryGetConfigValue(const std::u16string& key, const Syntax::Ast::Expression*& value) const = 0;
  // True with the class the container binds the service to, following aliases.
  virtual bool TryResolveServiceClass(const std::u16string& service, Syntax::QualifiedName& className) const = 0;
  // The (attribute name, type text) pairs known for a model class, its
  // factory or its table, by that key.
  virtual bool TryGetModelAttributes(const std::u16string& key,
                                     std::vector<std::pair<std::u16string, std::u16string>>& attributes) const = 0;
};

// The class-alias framework of a project: classes declared under another
// name (class_alias calls and the like).
class IClassAliasesFramework {
 public:
  virtual ~IClassAliasesFramework() = default;
  virtual std::shared_ptr<const Tables::ITableType> GetClass(const Syntax::QualifiedName& name) const = 0;
};

// A framework whose data a package's symbol file carries, so that the
// package need not be parsed again to know it.
class ISerializablePhpFramework {
 public:
  virtual ~ISerializablePhpFramework() = default;
  // Adds the framework's own data, creating each list or map it adds to.
  virtual void SerializeTo(Builtin::LibraryNodeContent& content) const = 0;
};

}  // namespace Quillon::PHP::Nodes::Frameworks

namespace Quillon::PHP::Nodes::Frameworks::Blade {

enum class BladeComponentType : int32_t { None = 0, View = 1, ViewComponent = 2, LivewireView = 3 };

// A Blade component as a package file keeps it; where it is declared and
// what is resolved lazily stay out of the file.
struct BladeComponentMeta {
  struct CompletionItem {
    std::optional<std::u16string> Name;
    std::optional<std::u16string> Summary;
    bool operator==(const CompletionItem&) const = default;
  };

  BladeComponentType Type = BladeComponentType::None;
  std::optional<std::u16string> Namespace;
  std::optional<std::u16string> RawName;
  std::optional<Syntax::QualifiedName> ClassName;
  std::optional<std::vector<CompletionItem>> Attributes;

  // Never stored.
  std::u16string OriginalCaseId;
  std::u16string KebabCaseId;
  std::u16string FilePath;
  int32_t FilePosition = 0;
};

class IBladeComponentsProvider {
 public:
  virtual ~IBladeComponentsProvider() = default;
  virtual std::vector<BladeComponentMeta> Views() const = 0;
  virtual std::vector<BladeComponentMeta> Components() const = 0;
  virtual std::vector<BladeComponentMeta> LivewireViews() const = 0;
};

}  // namespace Quillon::PHP::Nodes::Frameworks::Blade

namespace Quillon::PHP::Nodes::Frameworks::Laravel {

struct LaravelRoute {
  std::optional<std::u16string> RouteName;
  std::optional<std::u16string> Description;
  std::optional<std::u16string> Uri;

  // Never stored.
  std::u16string FilePath;
  int32_t FilePosition = 0;
  std::vector<std::u16string> Parameters;
};

}  // namespace Quillon::PHP::Nodes::Frameworks::Laravel
