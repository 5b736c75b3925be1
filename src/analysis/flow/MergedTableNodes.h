/*
 * Wraps a list of declarations in a node that can be used wherever a single declaration is
 * expected. MergedTableNode holds the list and the static functions that build, join and take
 * apart such nodes; the final classes add the combined answers for functions, constants,
 * variables, properties and classes. Callers go through Merge, which returns a wrapper only when
 * two or more parts remain, so plain declarations pass through unchanged. TablesHelpers goes the
 * other way and looks behind a node for a part with a wanted interface.
 */
#pragma once
// A name declared more than once (a function in two branches of an if, a class
// in a source file and again in a stub) is answered by one merged node that
// stands for all its declarations and implements the same table contract, each
// answer combined from those of its parts. Merged nodes are immutable and may be
// read from any thread.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/flow/ClassWithMixins.h"
#include "analysis/flow/FlowThroughBehavior.h"
#include "model/contracts/Environments.h"
#include "model/contracts/INode.h"
#include "model/contracts/Nodes.h"
#include "model/contracts/Tables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Tables {

using ControlFlow::TypeRef::TypeRefContext;
using PHP::Nodes::INode;
using PHP::Nodes::TypeRef::ICallSiteContext;
using PHP::Nodes::TypeRef::TypeRefMask;
using PHP::Nodes::Tables::ITableConstant;
using PHP::Nodes::Tables::ITableFunction;
using PHP::Nodes::Tables::ITableType;
using PHP::Nodes::Tables::ITableVar;

// The view of a merged node that does not depend on what kind of declaration it holds. Count
// covers all parts, while Nodes leaves out those that are no INode, so the two sizes can differ
// and their indexes need not match.
class IMergedTableNode {
 public:
  virtual ~IMergedTableNode() = default;
  // The parts that are nodes, in order.
  virtual std::vector<std::shared_ptr<const INode>> Nodes() const = 0;
  virtual size_t Count() const = 0;
};

// The typed view, which lets code reach the parts knowing only the contract TPart and not the
// concrete merged class. TablesHelpers relies on this.
template <class TPart>
class IMergedTableNodeOf : public virtual IMergedTableNode {
 public:
  virtual const std::vector<std::shared_ptr<const TPart>>& Parts() const = 0;
  // Checked access: an index past the end throws std::out_of_range. The reference points into the
  // node's own list and is valid only while the node lives.
  const std::shared_ptr<const TPart>& Item(size_t index) const { return Parts().at(index); }
};

// The project's PHP environment, when one is configured.
class IHasPhpEnvironment {
 public:
  virtual ~IHasPhpEnvironment() = default;
  virtual std::optional<PHP::Nodes::Environments::PhpEnvironmentId> PhpEnvironmentId() const = 0;
};

// Texts for names that have no single declaration to ask; nullopt means there is none.
class ISummaryTables {
 public:
  virtual ~ISummaryTables() = default;
  virtual std::optional<std::u16string> GetGlobalVarSummary(std::u16string_view name) const = 0;
  virtual std::optional<std::u16string> GetThisVarSummary() const = 0;
  virtual std::optional<std::u16string> GetPseudoConstantSummary(int32_t kind) const = 0;
};

struct PhpEnvironmentProjectExtensions {
  // The configured id, else the default one: "PHP", no version, revision 1.
  static PHP::Nodes::Environments::PhpEnvironmentId EnvironmentIdOrDefault(const IHasPhpEnvironment* project);
  static PHP::Nodes::Environments::PhpEnvironmentId DefaultId();
};

// TMerged is the deriving class itself, named so that Merge can create it and the split functions
// can recognise it. Two merged classes over the same TPart, such as MergedVar and MergedProperty,
// therefore do not unpack each other. The list is set once in the constructor and only read
// afterwards.
template <class TPart, class TMerged>
class MergedTableNode : public virtual PHP::Nodes::IHasSummary, public virtual IMergedTableNodeOf<TPart> {
 public:
  using PartPtr = std::shared_ptr<const TPart>;
  using Parts_t = std::vector<PartPtr>;

  // The list must not be empty and must hold no null, since the derived classes read
  // Parts().front() and dereference each part without a check. Merge meets the first condition;
  // the second is up to whoever fills the list.
  explicit MergedTableNode(Parts_t parts) : parts_(std::move(parts)) {}

  const Parts_t& Parts() const final { return parts_; }
  size_t Count() const final { return parts_.size(); }
  std::vector<std::shared_ptr<const INode>> Nodes() const final {
    std::vector<std::shared_ptr<const INode>> result;
    for (const auto& part : parts_)
      if (auto node = FastPointerCast<const INode>(part)) result.push_back(std::move(node));
    return result;
  }
  // The first part that can give a summary wins. On failure the caller's string is emptied, so no
  // old text is left in it.
  bool TryGetSummary(std::u16string& summary) const override {
    for (const auto& part : parts_)
      if (auto* has = FastCast<const PHP::Nodes::IHasSummary>(part.get()); has && has->TryGetSummary(summary)) return true;
    summary.clear();
    return false;
  }

  // None for no parts, the part itself for one, else a merged node over the list itself.
  static PartPtr Merge(Parts_t parts) {
    // Takes the list as given: a merged node inside it stays one part. To get a flat list, collect
    // with SplitToList first, as MergedClass does for its members.
    if (parts.empty()) return nullptr;
    if (parts.size() == 1) return std::move(parts.front());
    return std::make_shared<const TMerged>(std::move(parts));
  }
  // Merges the count parts starting at offset. The range is not checked: offset + count must not
  // exceed parts.size().
  static PartPtr Merge(std::span<const PartPtr> parts, size_t offset, size_t count) {
    return Merge(Parts_t(parts.begin() + static_cast<ptrdiff_t>(offset), parts.begin() + static_cast<ptrdiff_t>(offset + count)));
  }
  // The parts whose bit is set, in ascending order.
  static PartPtr Merge(const Parts_t& parts, uint32_t selection) {
    // Must come before the bit count below, because __builtin_ctz is undefined for 0.
    if (selection == 0) return nullptr;
    // Clearing the lowest set bit leaves 0 only when a single bit was set. For selection 8, 8 & 7
    // is 0 and the count of trailing zeros is 3, so parts[3] is returned without building a list.
    if ((selection & (selection - 1)) == 0) {
      const auto index = static_cast<size_t>(__builtin_ctz(selection));
      return index < parts.size() ? parts[index] : nullptr;
    }
    Parts_t selected;
    // Selection 5 picks parts 0 and 2. Bits past the end of the list are ignored, and parts from
    // index 32 on cannot be selected; the bound of 32 also keeps the shift defined. If just one
    // part is left, Merge returns it unwrapped.
    for (size_t i = 0; i < parts.size() && i < 32; ++i)
      if (selection & (1u << i)) selected.push_back(parts[i]);
    return Merge(std::move(selected));
  }
  // The parts of a followed by those of b; nothing is deduplicated.
  static PartPtr Merge(const PartPtr& a, const PartPtr& b) {
    // With one side null the other is returned itself, keeping its identity and copying no list.
    if (!a) return b;
    if (!b) return a;
    Parts_t parts;
    // Both sides are unpacked first, so joining a node over f1 and f2 with f3 gives one flat node
    // over f1, f2, f3 and not a node within a node.
    SplitToList(a, parts);
    SplitToList(b, parts);
    return Merge(std::move(parts));
  }
  static Parts_t Split(const PartPtr& node) {
    Parts_t parts;
    SplitToList(node, parts);
    return parts;
  }
  // On success parts points into the node, so it is valid only as long as someone holds that node.
  // For a plain or null node it is set to null.
  static bool IsMerged(const PartPtr& node, const Parts_t*& parts) {
    if (auto* merged = FastCast<const TMerged>(node.get())) {
      parts = &merged->Parts();
      return true;
    }
    parts = nullptr;
    return false;
  }
  // Turns a call with a single raw pointer into a compile error: a void pointer has lost the type
  // that the cast needs.
  static bool IsMerged(const void* node) = delete;
  // Appends to the list and keeps what it already holds, which lets callers gather from several
  // nodes in turn. Null adds nothing. Only one level is unpacked: the parts of a merged node are
  // copied as they are.
  static void SplitToList(const PartPtr& node, Parts_t& list) {
    if (!node) return;
    if (auto* merged = FastCast<const TMerged>(node.get()))
      list.insert(list.end(), merged->Parts().begin(), merged->Parts().end());
    else
      list.push_back(node);
  }

 private:
  Parts_t parts_;
};

// A call to a name with several function declarations is judged against all of them: accepted
// argument counts span from the smallest requirement to the longest list, and effects and types
// are collected from each part.
class MergedFunction final : public MergedTableNode<ITableFunction, MergedFunction>,
                             public virtual ITableFunction,
                             public virtual PHP::Nodes::INodePlatform,
                             public virtual ControlFlow::IFlowThroughBehavior {
 public:
  using MergedTableNode::MergedTableNode;
  Syntax::QualifiedName QualifiedName() const override;
  // No attempt is made to match the type arguments of different declarations; the list is empty
  // even when the parts have some.
  PHP::Nodes::TypeRef::TypeAliasRefs TypeArguments() const override { return {}; }
  TypeRefMask GetReturnType(TypeRefContext& context, const ICallSiteContext* callSite, PHP::Nodes::AnalysisContext& analysis) const override;
  bool ReturnsStatic() const override;
  bool ReturnsByRef() const override;
  PHP::Nodes::Tables::NoReturnFlags NoReturnFlags() const override;
  int32_t ParamsCount() const override;
  int32_t RequiredParamsCount() const override;
  bool TryGetParamByName(std::u16string_view name, int32_t& index) const override;
  TypeRefMask GetExpectedParamType(TypeRefContext& context, int32_t index, const ICallSiteContext* callSite) const override;
  bool IsParamByRef(int32_t index) const override;
  bool IsParamVariadic(int32_t index) const override;
  PHP::Nodes::PlatformCheckResult CheckTargetPlatform(const PHP::Nodes::Environments::PhpEnvironmentId& environment,
                                                      std::optional<PHP::Nodes::Environments::Version>& version,
                                                      std::optional<std::u16string>& message,
                                                      std::optional<std::u16string>& replacement) const override;
  // Every part that has effects adds them (all are asked, so that no
  // declaration's effects are lost); apply them when any part asks to.
  bool PostFlow(const IRoutine& caller, TypeRefContext& context, const ICallSiteContext* callSite,
                std::vector<ControlFlow::PostFlowAssertion>& assertions) const override;
};

class MergedConstant final : public MergedTableNode<ITableConstant, MergedConstant>, public virtual ITableConstant {
 public:
  using MergedTableNode::MergedTableNode;
  TypeRefMask GetType(TypeRefContext& context, const ICallSiteContext* access) const override;
  // Several declarations have no one value, whatever they hold.
  bool TryGetValue(PHP::Nodes::ConstantValue&) const override { return false; }
};

// Stands for several declarations of a variable, and also for the fields that
// MergedClass::GetField finds. It offers only the ITableVar contract; field details have to be
// sought in the parts.
class MergedVar final : public MergedTableNode<ITableVar, MergedVar>, public virtual ITableVar {
 public:
  using MergedTableNode::MergedTableNode;
  std::u16string_view Name() const override { return Parts().front()->Name(); }
  TypeRefMask GetExpectedType(TypeRefContext& context, const ICallSiteContext* access, int32_t flags) const override;
};

// Unlike MergedVar this is an IFieldNode, so it can be shown as a node of its own. Identity, such
// as name, attributes and owner, comes from the first part, while the summary and initial value
// come from the first part that has one.
class MergedProperty final : public MergedTableNode<ITableVar, MergedProperty>, public virtual PHP::Nodes::IFieldNode {
 public:
  using MergedTableNode::MergedTableNode;
  std::u16string_view Name() const override { return Parts().front()->Name(); }
  TypeRefMask GetExpectedType(TypeRefContext& context, const ICallSiteContext* access, int32_t flags) const override;
  Syntax::PhpMemberAttributes MemberAttributes() const override;
  Syntax::Name MemberName() const override;
  Syntax::QualifiedName MemberOf() const override;
  std::optional<std::u16string> Summary() const override;
  PHP::Nodes::NodeKind Kind() const override { return static_cast<PHP::Nodes::NodeKind>(514); }
  std::optional<std::u16string> VariableKeyword() const override;
  std::optional<std::u16string> InitialValue() const override;
};

// The name is that of the first part, so the parts are expected to be declarations of the same
// class.
class MergedClass final : public MergedTableNode<ITableType, MergedClass>,
                          public virtual ITableType,
                          public virtual Nodes::IClassWithMixins {
 public:
  using MergedTableNode::MergedTableNode;
  Syntax::QualifiedName QualifiedName() const override { return Parts().front()->QualifiedName(); }
  PHP::Nodes::TypeRef::TypeAliasRefs TypeArguments() const override;
  PHP::Nodes::TypeRef::QualifiedNameSpec BaseClassName() const override;
  std::vector<PHP::Nodes::TypeRef::QualifiedNameSpec> Implements() const override;
  bool IsFinal() const override;
  bool IsInterface() const override;
  bool IsEnum() const override;
  bool IsTrait() const override;
  bool IsAbstract() const override;
  bool IsAnonymous() const override;
  std::shared_ptr<const ITableFunction> GetMethod(const Syntax::Name& name, PHP::Nodes::Tables::VisitedTypes* visited) const override;
  std::shared_ptr<const ITableConstant> GetConstant(const Syntax::Name& name) const override;
  std::shared_ptr<const ITableVar> GetField(const Syntax::Name& name) const override;
  void CollectMixins(std::vector<Nodes::MixinClassRefNode>& list, Nodes::ClassRefGraph& graph, Nodes::ClassRefNode* reached,
                     Nodes::ClassRefNode* origin) const override;
  TypeRefMask GetSelfTypeRef(TypeRefContext& context) const override;
  TypeRefMask GetParentTypeRef(TypeRefContext& context) const override;
  bool TryGetTypeArgument(TypeRefContext& context, const Syntax::Name& name, const ICallSiteContext* callSite,
                          TypeRefMask& mask) const override;
};

// Finds an interface that a merged node does not implement but one of its declarations may. For a
// MergedVar over two fields asked for IFieldNode, the direct cast fails and the first field is
// returned. The answer then speaks for that one part, not for the merged whole.
struct TablesHelpers {
  // The node itself when it implements T, else the first part of a merged node
  // (searched the same way, in order) that does.
  template <class T, class U>
  static bool TryGetNodeContract(const std::shared_ptr<const U>& node, std::shared_ptr<const T>& result) {
    // In each case where false is returned, result keeps its previous value, so callers should
    // start with an empty pointer or test the bool.
    if (!node) return false;
    if (auto direct = FastPointerCast<const T>(node)) {
      result = std::move(direct);
      return true;
    }
    // The static type U does not tell what kind of parts the node holds, so each of the four part
    // contracts is tried in turn.
    return FromParts<T, ITableFunction>(node.get(), result) || FromParts<T, ITableConstant>(node.get(), result) ||
           FromParts<T, ITableVar>(node.get(), result) || FromParts<T, ITableType>(node.get(), result);
  }

 private:
  // Calls back into TryGetNodeContract for each part, so merged nodes within merged nodes are
  // searched depth first. A raw pointer is enough here, as the result shares ownership through the
  // part's own shared_ptr.
  template <class T, class TPart, class U>
  static bool FromParts(const U* node, std::shared_ptr<const T>& result) {
    auto* merged = FastCast<const IMergedTableNodeOf<TPart>>(node);
    if (!merged) return false;
    for (const auto& part : merged->Parts())
      if (TryGetNodeContract<T>(part, result)) return true;
    return false;
  }
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Tables
