#pragma once
// What the rest of the program calls a project's tables: every look-up over
// the project's own files together with its references (built-in books,
// packages, archives, framework tables), and the one entry through which the
// analysis reaches the frameworks. References are read anew from the project
// on every call, in their order. It also keeps each thread's class graph over
// these tables, dropped whenever the project's files or references change.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "analysis/flow/IDynamicTables.h"
#include "analysis/flow/MergedTableNodes.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/ITypeInheritanceGraph.h"
#include "model/contracts/Frameworks.h"
#include "model/contracts/Projects.h"
#include "model/contracts/Providers.h"

namespace Quillon::PHP::Nodes::Project {

namespace Containers {
class ProjectContainer;
}
class ProjectFunctionsCache;

namespace FlowTables = ControlFlow::Analysis::Tables;

class ProjectTablesWithReferences final : public virtual INodesCollection,
                                          public virtual IGlobalNodesCollection,
                                          public virtual FlowTables::IDynamicTables,
                                          public virtual FlowTables::ISummaryTables,
                                          public virtual FlowTables::ITypeInheritanceGraph,
                                          public virtual FlowTables::IHasPhpEnvironment,
                                          public virtual ControlFlow::TypeRef::Helpers::IHasClassRefGraph,
                                          public virtual Frameworks::ICfgAnalysisExtension,
                                          public virtual Frameworks::ILaravelFramework,
                                          public virtual Frameworks::IExpectedArgumentsProvider {
 public:
  // A null project is an argument-null error naming "project".
  explicit ProjectTablesWithReferences(Containers::ProjectContainer* project);
  ~ProjectTablesWithReferences() override;
  ProjectTablesWithReferences(const ProjectTablesWithReferences&) = delete;
  ProjectTablesWithReferences& operator=(const ProjectTablesWithReferences&) = delete;

  // The project's version mixed with every reference's in order, and with
  // their count: any change of one of them, or of the list, changes it.
  int32_t Version() const override;
  std::shared_ptr<const Nodes::Tables::ITableType> GetClass(const Syntax::QualifiedName& name) const override;
  std::shared_ptr<const Nodes::Tables::ITableFunction> GetFunction(const Syntax::QualifiedName& name) const override;
  // A reference's constant before the project's.
  std::shared_ptr<const Nodes::Tables::ITableConstant> GetConstant(const Syntax::QualifiedName& name) const override;
  // Superglobals only from the built-in nodes.
  std::shared_ptr<const Nodes::Tables::ITableVar> GetGlobalVar(std::u16string_view name) const override;
  std::shared_ptr<const IFileInfo> GetFile(std::u16string_view path) const override;
  std::optional<Environments::PhpEnvironmentId> PhpEnvironmentId() const override;

  void SetDynamicProperty(const FlowTables::DynamicPropertyKey& key, const std::optional<std::u16string>& sourceFile,
                          const std::optional<std::u16string>& routineId, ControlFlow::TypeRef::TypeRefContext& context,
                          TypeRef::TypeRefMask mask) override;
  void ReplaceDynamicProperties(const std::u16string& sourceFile, const std::u16string& routineId, ControlFlow::TypeRef::TypeRefContext& context,
                                const std::vector<std::pair<ControlFlow::Analysis::Tables::DynamicPropertyKey, TypeRef::TypeRefMask>>& properties) override;
  std::shared_ptr<const IFieldNode> GetDynamicProperty(const FlowTables::DynamicPropertyKey& key) const override;
  StoredType GetDynamicPropertyType(const FlowTables::DynamicPropertyKey& key,
                                    std::shared_ptr<const ControlFlow::TypeRef::TypeRefContext>& context,
                                    TypeRef::TypeRefMask& type) const override;
  std::vector<std::shared_ptr<const IFieldNode>> EnumerateDynamicProperties(const Syntax::QualifiedName& className) const override;

  Sequence<std::shared_ptr<const IFunctionNode>> Functions() const override;
  Sequence<std::shared_ptr<const ITypeNode>> Types() const override;
  Sequence<std::shared_ptr<const IConstantNode>> Constants() const override;
  Sequence<std::shared_ptr<const IVariableNode>> GlobalVars() const override;

  std::vector<std::shared_ptr<const IVariableNode>> AutoGlobalVars() const override;
  std::vector<std::shared_ptr<const IKeywordNode>> Keywords() const override;
  std::vector<std::shared_ptr<const IKeywordNode>> PHPDocKeywords() const override;
  std::shared_ptr<const IKeywordNode> GetSelfNode(const Syntax::Ast::TypeDecl* type) const override;
  std::shared_ptr<const IKeywordNode> GetParentNode(const Syntax::Ast::TypeDecl* type) const override;
  std::shared_ptr<const IKeywordNode> GetStaticNode(const Syntax::Ast::TypeDecl* type) const override;
  std::vector<std::shared_ptr<const IFunctionNode>> MagicFunctions() const override { return {}; }
  std::vector<std::shared_ptr<const IMethodNode>> MagicMethods() const override;

  std::optional<std::u16string> GetGlobalVarSummary(std::u16string_view name) const override;
  std::optional<std::u16string> GetThisVarSummary() const override;
  std::optional<std::u16string> GetPseudoConstantSummary(int32_t kind) const override;

  std::vector<std::shared_ptr<const Nodes::Tables::ITableType>> GetSubTypes(const Syntax::QualifiedName& name) const override;
  std::vector<std::shared_ptr<const Nodes::Tables::ITableType>> GetTraitUsers(const Syntax::QualifiedName& name) const override;

  // Forwarded to the project's frameworks; a hook that calls back into these
  // tables on its own thread gets false.
  bool TryAnalyseFunction(Frameworks::FunctionAnalysisRequest& request) const override;
  // False when no framework can answer a request now (disposed tables, or a
  // project without frameworks), so the analysis skips making requests that
  // would all be refused; true says only that one may answer.
  bool MayAnswerRequests() const;
  bool TryGetArrayItemType(Frameworks::ArrayItemTypeRequest& request) const override;
  bool TryGetExpectedLambdaType(Frameworks::ExpectedLambdaTypeRequest& request) const override;

  std::vector<std::u16string> Services() const override;
  std::vector<std::u16string> Configs() const override;
  std::vector<std::u16string> Paths() const override;
  bool TryResolveServiceDefinition(const std::u16string& service, Syntax::QualifiedName& className,
                                   std::optional<std::u16string>& alias) const override;
  bool TryGetConfigValue(const std::u16string& key, const Syntax::Ast::Expression*& value) const override;
  bool TryResolveServiceClass(const std::u16string& service, Syntax::QualifiedName& className) const override {
    return TryResolveServiceClass(&service, className);
  }
  bool TryGetModelAttributes(const std::u16string& key,
                             std::vector<std::pair<std::u16string, std::u16string>>& attributes) const override;
  // Follows at most three aliases.
  bool TryResolveServiceClass(const std::u16string* service, Syntax::QualifiedName& className) const;

  void CollectBasePaths(const IFileInfo* file, const Frameworks::BasePathCollector& collector,
                        const std::u16string& kind) const override;
  // What the project's frameworks expect, in their order.
  std::vector<Syntax::Ast::Expression*> GetExpectedArguments(const ControlFlow::IRoutine* routine, const IFunctionNode& function,
                                                             uint64_t key, const Syntax::Ast::Expression* guessed,
                                                             const TypeRef::ICallSiteContext* callSite) const override;

  // This thread's class graph over these tables.
  std::shared_ptr<ControlFlow::TypeRef::Helpers::ClassRefGraph> Graph() const override;
  // Drops every thread's graph.
  void DropGraphs() const;

  void Dispose();
  bool IsDisposed() const { return disposed_.load(); }

 private:
  struct ThreadState {
    std::shared_ptr<ControlFlow::TypeRef::Helpers::ClassRefGraph> Graph;
  };
  template <class Request, class Call>
  bool Guarded(Request& request, Call call) const;
  std::vector<std::shared_ptr<const IReference>> References() const;
  // The project's references for one look-up, shared rather than copied.
  struct ReferenceList {
    std::shared_ptr<const std::vector<std::shared_ptr<const IReference>>> Array;
    auto begin() const { return Array->begin(); }
    auto end() const { return Array->end(); }
    size_t size() const { return Array->size(); }
  };
  ReferenceList Snapshot() const;
  // Function answers kept for one state of the project's functions and one
  // list of references, each list entry a built-in library (whose functions
  // never change once it is built); split by name hash, one lock per shard.
  struct FunctionMemoShard;
  static constexpr size_t kFunctionMemoShards = 16;
  std::shared_ptr<const Nodes::Tables::ITableFunction> LookUpFunction(const Syntax::QualifiedName& name,
                                                                      const ReferenceList& references) const;
  void DropFunctionMemo() const;
  std::unique_ptr<FunctionMemoShard[]> functionMemo_;

  Containers::ProjectContainer* project_;
  // The project's own functions, which live as long as the project: read
  // for their change count on every function look-up, without the way there.
  const ProjectFunctionsCache* ownFunctions_;
  mutable std::mutex threadsMutex_;  // guards threads_
  mutable std::unordered_map<std::thread::id, ThreadState> threads_;
  std::atomic<bool> disposed_{false};
  uint64_t referencesToken_ = 0;
  uint64_t updatedToken_ = 0;
  uint64_t removedToken_ = 0;
};

// The frameworks of a project that carry tables of their own, as a reference
// source of that project.
class ReferencesFromFrameworkProvider {
 public:
  class ReferencesFromFramework final : public Providers::IProjectReferences, public Platform::IDisposable {
   public:
    explicit ReferencesFromFramework(Containers::ProjectContainer* container);
    ~ReferencesFromFramework() override;
    std::vector<std::shared_ptr<const IReference>> References() const override;
    Platform::HandlerList<const RefrencesChangedEventArgs&>& ReferencesChanged() override { return changed_; }
    void Dispose() override;

   private:
    Containers::ProjectContainer* container_;
    uint64_t token_ = 0;
    Platform::HandlerList<const RefrencesChangedEventArgs&> changed_;
  };

  // Null for a project that is not a project container.
  static std::shared_ptr<ReferencesFromFramework> GetReferences(IProject* project);
};

}  // namespace Quillon::PHP::Nodes::Project
