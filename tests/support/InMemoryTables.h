/*
 * Tests fill the tables through the adding methods, which take the mutex, store the record, raise
 * the version and discard the class graphs built so far. Queries then read the same maps under
 * that mutex, and Graph() builds a new graph for the calling thread when it has none. Class and
 * member records are shared with the test, which can go on setting them up after they are stored,
 * but such edits pass by the mutex and the version. The Laravel maps are likewise filled directly
 * by the test.
 */
#pragma once
// Symbol tables held in memory for tests of the class graph and the type
// predicates: class records keyed by qualified name (ignoring case), several
// declarations of one name answered as one merged class, a sub-type and
// trait-user index, a per-thread graph dropped on every change, and a PHP
// environment that may be left unset.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "analysis/flow/MergedTableNodes.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/ITypeInheritanceGraph.h"
#include "analysis/types/TypeRefContext.h"
#include "model/contracts/Frameworks.h"
#include "model/contracts/Tables.h"

namespace Quillon::Testing {

namespace TablesNs = PHP::Nodes::Tables;
using PHP::ControlFlow::TypeRef::TypeRefContext;
using PHP::Nodes::TypeRef::ICallSiteContext;
using PHP::Nodes::TypeRef::QualifiedNameSpec;
using PHP::Nodes::TypeRef::TypeRefMask;
using PHP::Syntax::Name;
using PHP::Syntax::QualifiedName;

// Used for both stored keys and the names given to the builders, so that the two are parsed the
// same way and match.
inline QualifiedName QName(std::u16string_view text) { return QualifiedName::Parse(text, true); }

// A method, constant or property of a test class. Parameters: `Params` in all,
// the first `Required` of them required.
class TestMember final : public virtual TablesNs::ITableFunction,
                         public virtual TablesNs::ITableTypeMember,
                         public virtual TablesNs::ITableConstant,
                         public virtual TablesNs::ITableVar {
 public:
  // The owner is only reported back by MemberOf(). Creating a member does not add it to a class;
  // the TestClass builders do that.
  TestMember(std::u16string name, PHP::Syntax::QualifiedName owner, PHP::Syntax::PhpMemberAttributes attributes = {})
      : name_(std::move(name)), owner_(std::move(owner)), attributes_(attributes) {}
  // Set by the test on its own. It is not worked out from ParamNames, so filling in the names
  // leaves both counts at 0.
  int32_t Params = 0;
  int32_t Required = 0;
  std::vector<std::u16string> ParamNames;
  bool Static = false;
  // Unset means that there is no known value, and TryGetValue then returns false.
  std::optional<PHP::Nodes::ConstantValue> Value;

  std::u16string_view Name() const override { return name_; }
  // Holds just the member's own name, without its class. The type is written in full because
  // inside this class the bare QualifiedName means this method.
  PHP::Syntax::QualifiedName QualifiedName() const override { return PHP::Syntax::QualifiedName(PHP::Syntax::Name(name_)); }
  PHP::Nodes::TypeRef::TypeAliasRefs TypeArguments() const override { return {}; }
  TypeRefMask GetReturnType(TypeRefContext&, const ICallSiteContext*, PHP::Nodes::AnalysisContext&) const override { return ~0ull; }
  bool ReturnsStatic() const override { return false; }
  bool ReturnsByRef() const override { return false; }
  TablesNs::NoReturnFlags NoReturnFlags() const override { return TablesNs::NoReturnFlags::None; }
  int32_t ParamsCount() const override { return Params; }
  int32_t RequiredParamsCount() const override { return Required; }
  // Uses the output itself as the loop counter, so a hit leaves it at the position found. With the
  // names a and b, looking for b gives 1 and true. The comparison is exact, including case.
  bool TryGetParamByName(std::u16string_view name, int32_t& index) const override {
    for (index = 0; index < static_cast<int32_t>(ParamNames.size()); ++index)
      if (ParamNames[static_cast<size_t>(index)] == name) return true;
    // A failed search leaves the counter at the list's size, 2 for two names, so it is put back to
    // 0 to keep an index past the end from reaching the caller.
    index = 0;
    return false;
  }
  TypeRefMask GetExpectedParamType(TypeRefContext&, int32_t, const ICallSiteContext*) const override { return ~0ull; }
  bool IsParamByRef(int32_t) const override { return false; }
  bool IsParamVariadic(int32_t) const override { return false; }
  PHP::Syntax::PhpMemberAttributes MemberAttributes() const override { return attributes_; }
  PHP::Syntax::Name MemberName() const override { return PHP::Syntax::Name(name_); }
  PHP::Syntax::QualifiedName MemberOf() const override { return owner_; }
  TypeRefMask GetType(TypeRefContext& context, const ICallSiteContext*) const override { return context.GetIntTypeMask(); }
  bool TryGetValue(PHP::Nodes::ConstantValue& value) const override {
    // The caller's value is left untouched when there is none here.
    if (!Value) return false;
    value = *Value;
    return true;
  }
  TypeRefMask GetExpectedType(TypeRefContext& context, const ICallSiteContext*, int32_t) const override { return context.GetIntTypeMask(); }

 private:
  std::u16string name_;
  PHP::Syntax::QualifiedName owner_;
  PHP::Syntax::PhpMemberAttributes attributes_;
};

// A class, interface or trait declaration of the test tables.
class TestClass final : public virtual TablesNs::ITableType, public virtual PHP::ControlFlow::Nodes::IClassWithMixins {
 public:
  explicit TestClass(std::u16string_view name) : name_(QName(name)) {}

  // A second call replaces the base, whereas Implement, Mixin and Template add to their lists.
  // Each returns the class itself so that calls can be chained.
  TestClass& Extends(std::u16string_view base, std::optional<std::u16string> spec = std::nullopt) {
    base_ = QualifiedNameSpec(QName(base), std::move(spec));
    return *this;
  }
  TestClass& Implement(std::u16string_view name, std::optional<std::u16string> spec = std::nullopt) {
    interfaces_.emplace_back(QName(name), std::move(spec));
    return *this;
  }
  // Recorded for CollectMixins alone. GetTraitUsers reads the pairs given to UseTrait, so a test
  // that needs both directions calls both.
  TestClass& Mixin(std::u16string_view name) {
    mixins_.push_back(QName(name));
    return *this;
  }
  TestClass& Template(std::u16string_view name) {
    templates_.push_back(PHP::Nodes::TypeRef::TypeAliasRef::CreateAlias(Name(name), -1, nullptr, nullptr, nullptr, true));
    return *this;
  }
  // Returns the very object that is stored, so the test can set parameter counts or Static on it
  // afterwards. A second method of an equal name replaces the first in the map, and a pointer kept
  // to the first no longer affects the class.
  std::shared_ptr<TestMember> Method(std::u16string_view name, PHP::Syntax::PhpMemberAttributes attributes = {}) {
    auto member = std::make_shared<TestMember>(std::u16string(name), name_, attributes);
    methods_[Name(name)] = member;
    return member;
  }
  std::shared_ptr<TestMember> Constant(std::u16string_view name) {
    auto member = std::make_shared<TestMember>(std::u16string(name), name_);
    constants_[Name(name)] = member;
    return member;
  }
  std::shared_ptr<TestMember> Field(std::u16string_view name) {
    auto member = std::make_shared<TestMember>(std::u16string(name), name_);
    // Keyed by the plain text and not by Name, so field names must match exactly, including case.
    fields_[std::u16string(name)] = member;
    return member;
  }
  bool Final = false, Interface = false, Trait = false, Abstract = false;
  // Counts GetMethod calls, hits and misses alike, so a test can check how often a class was
  // asked. It is mutable because the look-up is const.
  mutable int32_t MethodLookups = 0;

  PHP::Syntax::QualifiedName QualifiedName() const override { return name_; }
  PHP::Nodes::TypeRef::TypeAliasRefs TypeArguments() const override { return templates_; }
  QualifiedNameSpec BaseClassName() const override { return base_; }
  std::vector<QualifiedNameSpec> Implements() const override { return interfaces_; }
  bool IsFinal() const override { return Final; }
  bool IsInterface() const override { return Interface; }
  bool IsEnum() const override { return false; }
  bool IsTrait() const override { return Trait; }
  bool IsAbstract() const override { return Abstract; }
  bool IsAnonymous() const override { return false; }
  // Looks at this class's own methods only. It does not go to the base, interfaces or mixins, so
  // finding inherited members is up to the caller.
  std::shared_ptr<const TablesNs::ITableFunction> GetMethod(const Name& name, TablesNs::VisitedTypes*) const override {
    ++MethodLookups;
    auto it = methods_.find(name);
    return it == methods_.end() ? nullptr : it->second;
  }
  std::shared_ptr<const TablesNs::ITableConstant> GetConstant(const Name& name) const override {
    auto it = constants_.find(name);
    return it == constants_.end() ? nullptr : it->second;
  }
  std::shared_ptr<const TablesNs::ITableVar> GetField(const Name& name) const override {
    auto it = fields_.find(std::u16string(name.Value()));
    return it == fields_.end() ? nullptr : it->second;
  }
  // The mask comes from adding the type to this context, so it has a meaning only together with
  // that context.
  TypeRefMask GetSelfTypeRef(TypeRefContext& context) const override {
    return context.AddToContextMask(context.CreateClassTypeRef(name_, {}));
  }
  // A class without a base gives an empty mask and adds nothing to the context.
  TypeRefMask GetParentTypeRef(TypeRefContext& context) const override {
    return base_.HasValue() ? context.AddToContextMask(context.CreateClassTypeRef(base_.Name, {})) : TypeRefMask(0);
  }
  // Succeeds only for names declared with Template(). The result stands for the parameter itself,
  // since the call site, which could supply an actual type, is ignored.
  bool TryGetTypeArgument(TypeRefContext& context, const Name& name, const ICallSiteContext*, TypeRefMask& mask) const override {
    for (const auto& t : templates_)
      if (t->Name().Equals(name)) {
        mask = context.AddToContextMask(std::make_shared<const PHP::ControlFlow::TypeRef::TemplateArgumentTypeRef>(t->Name()));
        return true;
      }
    mask = 0;
    return false;
  }
  void CollectMixins(std::vector<PHP::ControlFlow::Nodes::MixinClassRefNode>& list, PHP::ControlFlow::Nodes::ClassRefGraph& graph,
                     PHP::ControlFlow::Nodes::ClassRefNode*, PHP::ControlFlow::Nodes::ClassRefNode*) const override {
    // Adds to the list without clearing it, in the order of the Mixin() calls. The nodes come from
    // the caller's graph, so they belong with the other nodes of that walk.
    for (const auto& name : mixins_) list.emplace_back(graph.GetNode(name), 0);
  }

 private:
  PHP::Syntax::QualifiedName name_;
  QualifiedNameSpec base_;
  std::vector<QualifiedNameSpec> interfaces_;
  std::vector<PHP::Syntax::QualifiedName> mixins_;
  std::vector<std::shared_ptr<const PHP::Nodes::TypeRef::TypeAliasRef>> templates_;
  std::unordered_map<Name, std::shared_ptr<TestMember>, PHP::Syntax::NameHash> methods_, constants_;
  std::unordered_map<std::u16string, std::shared_ptr<TestMember>> fields_;
};

// The mutex is not recursive. Code that runs while it is held, such as a Collect test, must not
// call back into a method that locks it again.
class InMemoryTables final : public TablesNs::ITables,
                             public PHP::ControlFlow::Analysis::Tables::ITypeInheritanceGraph,
                             public PHP::ControlFlow::TypeRef::Helpers::IHasClassRefGraph,
                             public PHP::ControlFlow::Analysis::Tables::IHasPhpEnvironment,
                             public PHP::Nodes::Frameworks::ILaravelFramework {
 public:
  using GraphType = PHP::ControlFlow::TypeRef::Helpers::ClassRefGraph;

  // The class is stored before the test describes it. Calls such as Extends on the result neither
  // raise the version nor drop graphs, so finish them before asking for Graph().
  std::shared_ptr<TestClass> Add(std::u16string_view name) {
    auto type = std::make_shared<TestClass>(name);
    // Called without the lock, because the overload takes it.
    Add(type);
    return type;
  }
  void Add(const std::shared_ptr<const TablesNs::ITableType>& type) {
    std::lock_guard lock(mutex_);
    // Appends and never replaces: adding the name A twice leaves two declarations, which GetClass
    // then merges.
    classes_[type->QualifiedName()].push_back(type);
    Changed();
  }
  // `alias` answers with the declaration of `target`.
  void AddAlias(std::u16string_view alias, std::u16string_view target) {
    std::lock_guard lock(mutex_);
    // A later alias of the same name replaces the earlier one. The target need not exist yet,
    // since it is looked up at query time.
    aliases_[QName(alias)] = QName(target);
    Changed();
  }
  void AddConstant(std::u16string_view name, PHP::Nodes::ConstantValue value) {
    std::lock_guard lock(mutex_);
    // A global constant has no class, so its owner is the empty name.
    auto constant = std::make_shared<TestMember>(std::u16string(name), QualifiedName());
    constant->Value = std::move(value);
    constants_[QName(name)] = constant;
    Changed();
  }
  void SetEnvironment(std::optional<PHP::Nodes::Environments::PhpEnvironmentId> environment) {
    std::lock_guard lock(mutex_);
    // Passing nullopt takes the environment away again.
    environment_ = std::move(environment);
    Changed();
  }
  // Counts every GetClass call, including those that find nothing and those forwarded by the
  // project. It is raised under the lock.
  mutable int32_t ClassLookups = 0;

  int32_t Version() const override { return version_; }
  // An alias wins over a class declared under the same name, and just one step is followed: if A
  // is an alias of B and B an alias of C, asking for A looks for a class declared as B and does
  // not go on to C.
  std::shared_ptr<const TablesNs::ITableType> GetClass(const QualifiedName& name) const override {
    std::lock_guard lock(mutex_);
    ++ClassLookups;
    // With no aliases, the usual case, this saves hashing the name a second time.
    auto alias = aliases_.empty() ? aliases_.end() : aliases_.find(name);
    auto it = classes_.find(alias == aliases_.end() ? name : alias->second);
    if (it == classes_.end()) return nullptr;
    // One declaration (the common case) is its own answer, with no list copied to merge.
    if (it->second.size() == 1) return it->second.front();
    // The merged class is built anew on each call, so two look-ups of a name declared twice need
    // not return the same pointer.
    return PHP::ControlFlow::Analysis::Tables::MergedClass::Merge(it->second);
  }
  std::shared_ptr<const TablesNs::ITableFunction> GetFunction(const QualifiedName&) const override { return nullptr; }
  std::shared_ptr<const TablesNs::ITableConstant> GetConstant(const QualifiedName& name) const override {
    std::lock_guard lock(mutex_);
    auto it = constants_.find(name);
    return it == constants_.end() ? nullptr : it->second;
  }
  std::shared_ptr<const TablesNs::ITableVar> GetGlobalVar(std::u16string_view) const override { return nullptr; }
  std::shared_ptr<const PHP::Nodes::Project::IFileInfo> GetFile(std::u16string_view) const override { return nullptr; }

  // Finds direct sub-types only: if A extends B and B extends C, asking for C gives B and not A.
  // Several declarations of one class come back separately, unmerged, and their order is
  // unspecified because the map is unordered. Aliases are not followed.
  std::vector<std::shared_ptr<const TablesNs::ITableType>> GetSubTypes(const QualifiedName& name) const override {
    return Collect([&](const TablesNs::ITableType& type) {
      if (type.IsTrait()) return false;
      if (type.BaseClassName().HasValue() && type.BaseClassName().Name.Equals(name)) return true;
      for (const auto& i : type.Implements())
        if (i.Name.Equals(name)) return true;
      return false;
    });
  }
  // A trait's users are the classes that list it as a mixin here.
  std::vector<std::shared_ptr<const TablesNs::ITableType>> GetTraitUsers(const QualifiedName& name) const override {
    std::vector<std::shared_ptr<const TablesNs::ITableType>> result;
    std::lock_guard lock(mutex_);
    // A user that has no declaration is skipped, one with several contributes them all, and a pair
    // recorded twice gives its user twice.
    for (const auto& [user, trait] : traitUsers_)
      if (trait.Equals(name))
        if (auto it = classes_.find(user); it != classes_.end()) result.insert(result.end(), it->second.begin(), it->second.end());
    return result;
  }
  void UseTrait(std::u16string_view user, std::u16string_view trait) {
    std::lock_guard lock(mutex_);
    traitUsers_.emplace_back(QName(user), QName(trait));
    Changed();
  }

  // The graphs kept here do not keep these tables alive: they live inside them.
  std::shared_ptr<GraphType> Graph() const override {
    std::lock_guard lock(mutex_);
    // The first call on a thread creates an empty entry, which the next line fills. Later calls on
    // that thread return the same graph until a change clears the map.
    auto& graph = graphs_[std::this_thread::get_id()];
    // The pointer is built from an empty owner, so it refers to the tables without counting. An
    // owning one would make a cycle, tables to graph and back, and neither would be freed. A
    // caller who keeps a graph must therefore keep the tables alive too.
    if (!graph) graph = std::make_shared<GraphType>(std::shared_ptr<const TablesNs::ITables>(std::shared_ptr<void>(), this));
    return graph;
  }
  std::optional<PHP::Nodes::Environments::PhpEnvironmentId> PhpEnvironmentId() const override { return environment_; }

  // The Laravel container these tables stand for: services bound to class
  // names, model attributes by model, factory or table key.
  std::map<std::u16string, std::u16string> LaravelServices;
  // Filled directly by the test, as is the map above, so changing either leaves the version and
  // the graphs as they were.
  std::map<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>> ModelAttributes;
  std::vector<std::u16string> Services() const override { return {}; }
  std::vector<std::u16string> Configs() const override { return {}; }
  std::vector<std::u16string> Paths() const override { return {}; }
  bool TryGetConfigValue(const std::u16string&, const PHP::Syntax::Ast::Expression*& value) const override {
    value = nullptr;
    return false;
  }
  bool TryResolveServiceDefinition(const std::u16string& service, QualifiedName& className,
                                   std::optional<std::u16string>& alias) const override {
    // Cleared on every call, hit or miss, so that no alias from an earlier call is left in the
    // caller's variable.
    alias.reset();
    return TryResolveServiceClass(service, className);
  }
  bool TryResolveServiceClass(const std::u16string& service, QualifiedName& className) const override {
    auto it = LaravelServices.find(service);
    // A miss overwrites the output with an empty name, so the caller cannot go on using an old
    // one.
    className = it == LaravelServices.end() ? QualifiedName() : QName(it->second);
    return it != LaravelServices.end();
  }
  bool TryGetModelAttributes(const std::u16string& key, std::vector<std::pair<std::u16string, std::u16string>>& attributes) const override {
    auto it = ModelAttributes.find(key);
    attributes = it == ModelAttributes.end() ? std::vector<std::pair<std::u16string, std::u16string>>() : it->second;
    return it != ModelAttributes.end();
  }

 private:
  // Called under the lock: a change drops the graphs of every thread.
  void Changed() {
    ++version_;
    // Lets go of the tables' own references only. A caller that still holds a graph keeps the old
    // one and must call Graph() again to see the change.
    graphs_.clear();
  }
  // Runs the test on each declaration while the lock is held, so the test may look only at the
  // type it is given.
  template <class F>
  std::vector<std::shared_ptr<const TablesNs::ITableType>> Collect(F&& test) const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<const TablesNs::ITableType>> result;
    for (const auto& [name, declarations] : classes_)
      for (const auto& type : declarations)
        if (test(*type)) result.push_back(type);
    return result;
  }

  // Mutable so that const queries can lock it.
  mutable std::mutex mutex_;
  int32_t version_ = 0;
  // The declarations of one name stay in the order they were added. A list is never empty, because
  // an entry is made only when a type is pushed into it.
  std::unordered_map<QualifiedName, std::vector<std::shared_ptr<const TablesNs::ITableType>>, QualifiedName::Hash> classes_;
  std::unordered_map<QualifiedName, QualifiedName, QualifiedName::Hash> aliases_;
  std::unordered_map<QualifiedName, std::shared_ptr<TestMember>, QualifiedName::Hash> constants_;
  std::vector<std::pair<QualifiedName, QualifiedName>> traitUsers_;
  std::optional<PHP::Nodes::Environments::PhpEnvironmentId> environment_;
  mutable std::unordered_map<std::thread::id, std::shared_ptr<GraphType>> graphs_;
};

}  // namespace Quillon::Testing
