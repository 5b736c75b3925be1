// Implements the contracts the way the declaration nodes will, to hold the
// decisions the headers state: every contract reachable once through
// virtual bases, facets found with dynamic_cast, one override answering a
// name shared by two contracts.
#include <gtest/gtest.h>

#include "model/contracts/Frameworks.h"
#include "model/contracts/Locations.h"
#include "model/contracts/Nodes.h"
#include "model/contracts/Projects.h"
#include "model/contracts/Providers.h"

namespace {

using namespace Quillon::PHP::Nodes;
using Quillon::PHP::Nodes::TypeRef::TypeRefMask;
namespace Syntax = Quillon::PHP::Syntax;

// A node whose name, alias target and kind come from the constructor, while the other members give
// fixed neutral answers such as no parameters, any type or no summary. It inherits from three
// contracts that lead back to the same base contracts, so it only compiles and converts cleanly
// while those bases are shared.
class MethodNode final : public IMethodNode, public INodeWithSpan, public IAliasedNode {
 public:
  MethodNode(std::u16string name, NodePtr target = nullptr, NodeKind kind = NodeKind::Method)
      : name_(std::move(name)), target_(std::move(target)), kind_(kind) {}
  std::u16string_view Name() const override { return name_; }
  std::optional<std::u16string> Summary() const override { return std::nullopt; }
  NodeKind Kind() const override { return kind_; }
  // The qualified name is built from the bare name without a namespace, which is why its text form
  // is simply "run" in the test below.
  Syntax::QualifiedName QualifiedName() const override { return Syntax::QualifiedName(Syntax::Name(name_)); }
  TypeRef::TypeAliasRefs TypeArguments() const override { return {}; }
  TypeRefMask GetReturnType(Tables::TypeRefContext&, const Tables::ICallSiteContext*, AnalysisContext&) const override {
    return TypeRefMask::AnyType();
  }
  bool ReturnsStatic() const override { return false; }
  bool ReturnsByRef() const override { return false; }
  Tables::NoReturnFlags NoReturnFlags() const override { return Tables::NoReturnFlags::None; }
  int32_t ParamsCount() const override { return 0; }
  int32_t RequiredParamsCount() const override { return 0; }
  bool TryGetParamByName(std::u16string_view, int32_t& index) const override {
    // A failed lookup also sets the output, so a caller never reads a stale index.
    index = -1;
    return false;
  }
  TypeRefMask GetExpectedParamType(Tables::TypeRefContext&, int32_t, const Tables::ICallSiteContext*) const override {
    return TypeRefMask::AnyType();
  }
  bool IsParamByRef(int32_t) const override { return false; }
  bool IsParamVariadic(int32_t) const override { return false; }
  TypeHintValue GetReturnType(TypeSources) const override { return {}; }
  std::optional<std::u16string> ReturnSummary() const override { return std::nullopt; }
  std::optional<std::u16string> GetParameterName(int32_t) const override { return std::nullopt; }
  TypeHintValue GetParameterType(int32_t, TypeSources) const override { return {}; }
  std::optional<std::u16string> GetParameterSummary(int32_t) const override { return std::nullopt; }
  std::optional<std::u16string> GetParameterInitValue(int32_t) const override { return std::nullopt; }
  bool GetParameterAttributes(int32_t, std::vector<const Syntax::Ast::AttributeElement*>&) const override {
    return false;
  }
  Syntax::PhpMemberAttributes MemberAttributes() const override { return Syntax::PhpMemberAttributes{}; }
  Syntax::Name MemberName() const override { return Syntax::Name(name_); }
  Syntax::QualifiedName MemberOf() const override { return {}; }
  std::shared_ptr<const INodeSpan> NodeSpan() const override { return nullptr; }
  NodePtr AliasTarget() const override { return target_; }

 private:
  std::u16string name_;
  // Null means the node is not an alias. The shared pointer owns the target, so holding the
  // outermost node of a chain keeps the whole chain alive.
  NodePtr target_;
  NodeKind kind_;
};

TEST(ContractsTest, FacetsAreFoundThroughEveryContractOfANode) {
  auto node = std::make_shared<MethodNode>(u"run");
  std::shared_ptr<const INode> asNode = node;
  // This implicit conversion compiles only if the node contract contains a single IHasName; a
  // second copy would make it ambiguous.
  const IHasName* name = asNode.get();
  EXPECT_EQ(name->Name(), u"run");
  EXPECT_NE(dynamic_cast<const INodeWithSpan*>(asNode.get()), nullptr);
  // MethodNode does not implement this contract, so the cast must yield null, which is how a
  // caller learns that a facet is absent.
  EXPECT_EQ(dynamic_cast<const INodeWithHelp*>(asNode.get()), nullptr);
  // Goes from a base back to a different contract of the same object. With virtual bases a
  // static_cast cannot do this, so the cast depends on the run-time type.
  const Tables::ITableTypeMember* member = dynamic_cast<const Tables::ITableTypeMember*>(name);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->MemberName().Value(), u"run");
  // A sideways cast from one contract to another, followed by an implicit conversion to the table
  // contract. Both names come from the same object, whichever contract asks.
  const Tables::ITableWithQualifiedName* table = dynamic_cast<const IFunctionNode*>(member);
  EXPECT_EQ(table->QualifiedName().ToString(), u"run");
}

TEST(ContractsTest, AliasUnwrappingStopsAfterEightStepsOrWhenTheKindChanges) {
  NodePtr chain = std::make_shared<MethodNode>(u"end");
  // Each pass wraps the previous node: a0 points at "end", a1 at a0, and so on up to a9. That
  // makes ten links, more than the limit of eight, so the limit and not the end of the chain stops
  // the walk. The single-digit names hold only while i stays below 10.
  for (int i = 0; i < 10; ++i) chain = std::make_shared<MethodNode>(u"a" + std::u16string(1, char16_t(u'0' + i)), chain);
  // The outermost is a9; eight steps reach a1, two short of the end.
  EXPECT_EQ(NodeExtensions::UnwrapAlias(chain)->Name(), u"a1");

  auto constant = std::make_shared<MethodNode>(u"c", nullptr, NodeKind::Constant);
  // The alias has the default kind Method and its target is a Constant, so the walk refuses the
  // first step and returns the alias itself, not null.
  auto alias = std::make_shared<MethodNode>(u"alias", constant);
  EXPECT_EQ(NodeExtensions::UnwrapAlias(alias)->Name(), u"alias");
  // The target's kind is Method with the IsPrivate bit added, so the raw values differ from the
  // alias's plain Method. Reaching "m" shows that the comparison ignores such flags.
  auto sameKind = std::make_shared<MethodNode>(u"alias", std::make_shared<MethodNode>(u"m", nullptr, NodeKind::Method | NodeKind::IsPrivate));
  EXPECT_EQ(NodeExtensions::UnwrapAlias(sameKind)->Name(), u"m") << "bits outside the kind do not stop it";
  // A null node is accepted and comes back as null, so callers need not check before unwrapping.
  EXPECT_EQ(NodeExtensions::UnwrapAlias(nullptr), nullptr);
}

class FrameworkA : public Frameworks::BasePhpFramework {};
// Derives from FrameworkA, not directly from the base, so that an "is a" check and an exact class
// check give different answers.
class FrameworkB : public FrameworkA {};

TEST(ContractsTest, FrameworksAreEqualExactlyWhenOfTheSameClass) {
  FrameworkA a1, a2;
  FrameworkB b;
  EXPECT_TRUE(a1.Equals(a2));
  // Both directions are tested because a comparison by dynamic_cast could accept the derived
  // object from one side only: b is a FrameworkA, but a1 is not a FrameworkB. Equality has to stay
  // symmetric.
  EXPECT_FALSE(a1.Equals(b));
  EXPECT_FALSE(b.Equals(a1));
  // The event arguments reject a missing framework at construction, so a handler does not meet a
  // null one later.
  EXPECT_THROW(Frameworks::FrameworksChangedEventArgs(nullptr), Quillon::Platform::ArgumentNullException);
}

}  // namespace
