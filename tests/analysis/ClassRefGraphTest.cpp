// The class graph over small in-memory tables: node creation and base types,
// assignability between names and masks, member lookup along bases and mixins,
// and deep or cyclic hierarchies.
#include <gtest/gtest.h>

#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/FunctionCallContext.h"
#include "analysis/types/TypeRefContext.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "support/InMemoryTables.h"

namespace {

using namespace Quillon::Testing;
using Quillon::PHP::ControlFlow::TypeRef::TypeRefContext;
using Quillon::PHP::ControlFlow::TypeRef::Helpers::ClassRefGraph;
using Quillon::PHP::ControlFlow::TypeRef::Helpers::ClassRefGraphExtensions;
using Quillon::PHP::ControlFlow::TypeRef::Helpers::ClassRefNode;
using Quillon::PHP::Nodes::Environments::PhpEnvironmentId;
using Quillon::PHP::Nodes::Environments::Version;
using Quillon::PHP::Syntax::PhpMemberAttributes;

// Each test fills the tables first and then asks the graph. The graph is created on the first
// request and held for the rest of the test, so declarations added later are looked up through a
// new ClassRefGraph::Get, not through Graph().
class ClassRefGraphTest : public ::testing::Test {
 protected:
  std::shared_ptr<InMemoryTables> tables = std::make_shared<InMemoryTables>();
  ClassRefGraph& Graph() {
    if (!graph_) graph_ = ClassRefGraph::Get(tables);
    return *graph_;
  }
  // The pointer belongs to the graph the fixture holds and stays usable as long as that graph
  // does.
  ClassRefNode* Node(std::u16string_view name) { return Graph().GetNode(QName(name)); }
  // Goes one level up only and keeps the order of BaseTypes, so tests can compare order as well as
  // content.
  std::vector<std::u16string> BaseNames(std::u16string_view name) {
    std::vector<std::u16string> names;
    for (ClassRefNode* base : Node(name)->BaseTypes()) names.push_back(base->Name().ToString());
    return names;
  }
  // The names a walk from the node reaches, the node included.
  std::vector<std::u16string> Walk(std::u16string_view name) {
    std::vector<std::u16string> names;
    // Every walk draws its own generation from the graph, and a null Current marks its end. Tests
    // with cyclic declarations rely on this loop ending by itself.
    for (ClassRefGraph::BaseTypesEnumerator walk(Node(name), Graph().NextGeneration()); walk.Current(); walk.MoveNext())
      names.push_back(walk.Current()->Name().ToString());
    return names;
  }

 private:
  std::shared_ptr<ClassRefGraph> graph_;
};

using Names = std::vector<std::u16string>;

TEST_F(ClassRefGraphTest, SelfBaseAndRepeatedInterfaceAreTakenOnce) {
  tables->Add(u"A")->Extends(u"A").Implement(u"I").Implement(u"i");
  tables->Add(u"I")->Interface = true;
  EXPECT_EQ(BaseNames(u"A"), Names{u"I"});
  // A class naming nothing gets the root as its only base, which walks never yield.
  EXPECT_EQ(BaseNames(u"I"), Names{u""});
  EXPECT_EQ(Walk(u"A"), (Names{u"A", u"I"}));
}

TEST_F(ClassRefGraphTest, CyclicDeclarationsEndWalks) {
  tables->Add(u"A")->Extends(u"B");
  tables->Add(u"B")->Extends(u"A");
  // B leads back to A, which has been visited, so each class is yielded once.
  EXPECT_EQ(Walk(u"A"), (Names{u"A", u"B"}));
  EXPECT_TRUE(Graph().IsAssignableFrom(QName(u"B"), QName(u"A")));
  // C is not declared and not in the cycle, so the answer can only come after the whole ring has
  // been searched. A missing stop condition would hang here and not fail.
  EXPECT_FALSE(Graph().IsAssignableFrom(QName(u"C"), QName(u"A")));
  EXPECT_FALSE(Graph().IsSubclassOf(QName(u"A"), QName(u"C")));
  EXPECT_TRUE(Graph().IsSubclassOf(QName(u"A"), QName(u"B")));
}

TEST_F(ClassRefGraphTest, AssignabilityByName) {
  tables->Add(u"Foo\\Bar");
  // The names differ in case only and are settled by comparison. This must be the first question
  // put to the graph, because the lookup counter is expected to be still zero afterwards.
  EXPECT_TRUE(Graph().IsAssignableFrom(QName(u"Foo\\Bar"), QName(u"foo\\BAR")));
  EXPECT_EQ(tables->ClassLookups, 0) << "equal names need no table";
  // An empty name is assignable in neither direction, even though the graph has a root node with
  // that name.
  EXPECT_FALSE(Graph().IsAssignableFrom(QName(u""), QName(u"Foo\\Bar")));
  EXPECT_FALSE(Graph().IsAssignableFrom(QName(u"Foo\\Bar"), QName(u"")));
}

TEST_F(ClassRefGraphTest, AliasSharesTheNodeOfItsDeclaration) {
  tables->Add(u"Foo")->Extends(u"Base");
  tables->Add(u"Base");
  tables->AddAlias(u"Al", u"Foo");
  // The same pointer is expected, not just an equal class. The alias therefore takes part in
  // assignability both as target and as source without rules of its own.
  EXPECT_EQ(Node(u"Al"), Node(u"Foo"));
  EXPECT_TRUE(Graph().IsAssignableFrom(QName(u"Al"), QName(u"Foo")));
  EXPECT_TRUE(Graph().IsAssignableFrom(QName(u"Base"), QName(u"Al")));
}

TEST_F(ClassRefGraphTest, NamesFindTheirNodesAcrossGrowth) {
  // Nodes are found by name ignoring case, per namespace, and stay found as
  // the graph's table grows; unknown names get nodes of their own too.
  auto name = [](int i) { return u"Ns" + Quillon::Platform::Utf8ToUtf16(std::to_string(i % 7)) + u"\\K" + Quillon::Platform::Utf8ToUtf16(std::to_string(i)); };
  // Only even numbers are declared, so half of the 300 names have to get nodes without a table
  // type.
  for (int i = 0; i < 300; i += 2) tables->Add(name(i));
  std::vector<ClassRefNode*> first;
  for (int i = 0; i < 300; ++i) first.push_back(Node(name(i)));
  for (int i = 0; i < 300; ++i) {
    std::u16string upper = name(i);
    // Shifts ASCII letters only: 'a' to 'z' lie 32 above 'A' to 'Z', and digits and the backslash
    // stay as they are.
    for (char16_t& c : upper) c = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    // Comparing pointers also shows that growth did not move nodes already handed out, and that
    // the upper-case spelling did not create a second node.
    EXPECT_EQ(Node(upper), first[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(first[static_cast<size_t>(i)]->TableType() != nullptr, i % 2 == 0) << i;
  }
  // Ns1\K1 comes from the loop, since 1 % 7 is 1. Ns2\K1 and the K1 without a namespace are new
  // names, and asking for them adds the two extra nodes counted below.
  EXPECT_NE(Node(u"Ns1\\K1"), Node(u"Ns2\\K1"));
  EXPECT_NE(Node(u"K1"), Node(u"Ns1\\K1"));
  // The root, the 300 names and the two new ones asked last.
  EXPECT_EQ(Graph().NodeCount(), 303u);
}

TEST_F(ClassRefGraphTest, MaskFormKnowsWhenItCannotTell) {
  tables->Add(u"Base");
  tables->Add(u"Known")->Extends(u"Base");
  tables->Add(u"Other");
  TypeRefContext context;
  // Each class type gets its own bit in the context, so masks combined with | describe a value
  // that may be of either class.
  auto bit = [&](std::u16string_view name) { return context.AddToContextMask(context.CreateClassTypeRef(QName(name), {})); };
  const TypeRefMask base = bit(u"Base"), known = bit(u"Known"), other = bit(u"Other"), unknown = bit(u"Unknown");
  // An empty Expected means that the graph cannot tell. Unknown has no declaration, so alone it
  // gives no answer, but together with Known one matching class is enough for true. An empty
  // source mask matches nothing and gives a plain false.
  struct Case {
    TypeRefMask Target, Source;
    std::optional<bool> Expected;
  } cases[] = {
      {base, known, true},
      {known, base, true},  // Known is a sub-type of Base: through sub-types
      {base, other, false},
      {base, unknown, std::nullopt},
      {base, unknown | known, true},
      {base, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Graph().IsAssignableFrom(context, c.Target, context, c.Source, true), c.Expected)
        << c.Target.ToUtf8String() << " <- " << c.Source.ToUtf8String();
  // This is the second row again with the last argument off: Base is no longer accepted for Known,
  // since only the upward direction counts.
  EXPECT_EQ(Graph().IsAssignableFrom(context, known, context, base, false), false);
}

TEST_F(ClassRefGraphTest, SubclassesFollowBaseClassesOnly) {
  tables->Add(u"I")->Interface = true;
  tables->Add(u"G");
  tables->Add(u"P")->Extends(u"G");
  tables->Add(u"C")->Extends(u"P").Implement(u"I");
  tables->Add(u"Top")->Extends(u"Missing");
  // C implements I, yet an interface does not make it a subclass. G is found through P, two steps
  // up, and a class is not a subclass of itself.
  EXPECT_FALSE(Graph().IsSubclassOf(QName(u"C"), QName(u"I")));
  EXPECT_TRUE(Graph().IsSubclassOf(QName(u"C"), QName(u"G")));
  EXPECT_FALSE(Graph().IsSubclassOf(QName(u"C"), QName(u"C")));
  ClassRefNode* unknown = nullptr;
  EXPECT_TRUE(ClassRefGraphExtensions::AllExists(Node(u"C"), Graph(), unknown));
  // Leaf is added after the fixture's graph was created, so the next line asks for a new graph.
  // Both calls to Get there return the same one, because the tables do not change between them.
  tables->Add(u"Leaf")->Extends(u"Top");
  EXPECT_FALSE(ClassRefGraphExtensions::AllExists(ClassRefGraph::Get(tables)->GetNode(QName(u"Leaf")), *ClassRefGraph::Get(tables), unknown));
  // The search reports the node it could not find, from two levels up: Leaf extends Top, and Top
  // extends the undeclared Missing.
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->Name().ToString(), u"Missing");
}

TEST_F(ClassRefGraphTest, PrototypesPreferInterfaceMethods) {
  auto i = tables->Add(u"I");
  i->Interface = true;
  auto interfaceRun = i->Method(u"run");
  auto c = tables->Add(u"C");
  c->Implement(u"I");
  c->Method(u"run");
  auto lone = tables->Add(u"Lone");
  auto loneRun = lone->Method(u"go");
  // C has its own run, but the interface's method is the one returned, and C's is not listed
  // beside it. The name is matched ignoring case.
  auto found = ClassRefGraphExtensions::TryFindPrototypes(Graph(), QName(u"C"), Name(u"RUN"));
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].get(), static_cast<const Quillon::PHP::Nodes::Tables::ITableTypeMember*>(interfaceRun.get()));
  // With no interface or base to supply a prototype, the class's own method is the result.
  found = ClassRefGraphExtensions::TryFindPrototypes(Graph(), QName(u"Lone"), Name(u"go"));
  ASSERT_TRUE(found && found->size() == 1u);
  EXPECT_EQ((*found)[0].get(), static_cast<const Quillon::PHP::Nodes::Tables::ITableTypeMember*>(loneRun.get()));
  // An empty class name gives a list that is present but empty, while a known class without the
  // method gives no list at all. Callers have to keep the two apart.
  found = ClassRefGraphExtensions::TryFindPrototypes(Graph(), QName(u""), Name(u"go"));
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->empty());
  EXPECT_FALSE(ClassRefGraphExtensions::TryFindPrototypes(Graph(), QName(u"Lone"), Name(u"none")));
}

TEST_F(ClassRefGraphTest, TwoDeclarationsOfOneName) {
  auto first = tables->Add(u"Dup");
  first->Extends(u"A");
  // A second Add under the same name makes a second declaration and does not return the first.
  auto second = tables->Add(u"Dup");
  second->Implement(u"I");
  tables->Add(u"A");
  tables->Add(u"I")->Interface = true;
  ClassRefNode* merged = Node(u"Dup");
  ASSERT_NE(dynamic_cast<const Quillon::PHP::ControlFlow::Analysis::Tables::MergedClass*>(merged->TableType().get()), nullptr);
  EXPECT_EQ(BaseNames(u"Dup"), (Names{u"A", u"I"}));
  // A single declaration of a repeated name gets its own node, apart from the merged one. Asking
  // again must return that same node, and the merged table type must lead back to the merged node.
  ClassRefNode* own = Graph().GetNodeForTableType(second);
  EXPECT_NE(own, merged);
  EXPECT_EQ(own, Graph().GetNodeForTableType(second));
  EXPECT_EQ(own->TableType().get(), second.get());
  EXPECT_EQ(Graph().GetNodeForTableType(merged->TableType()), merged);
}

TEST_F(ClassRefGraphTest, GraphsPerThreadAndDroppedOnChange) {
  auto mine = ClassRefGraph::Get(tables);
  EXPECT_EQ(mine, ClassRefGraph::Get(tables));
  std::shared_ptr<ClassRefGraph> theirs;
  // The thread is joined before the comparison, and both graphs are still held, so different
  // pointers really mean different graphs.
  std::thread([&] { theirs = ClassRefGraph::Get(tables); }).join();
  EXPECT_NE(mine, theirs);
  const int32_t version = tables->Version();
  // Adding a class raises the version of the tables, after which Get no longer returns the earlier
  // graph. The old one stays alive through the pointer held here.
  tables->Add(u"New");
  EXPECT_GT(tables->Version(), version);
  EXPECT_NE(mine, ClassRefGraph::Get(tables));
  EXPECT_THROW(ClassRefGraph(nullptr), Quillon::Platform::ArgumentNullException);
}

// ---------------------------------------------------------------- nodes

TEST_F(ClassRefGraphTest, MasksIncludeSubclassesUnlessFinal) {
  tables->Add(u"Final")->Final = true;
  tables->Add(u"Open");
  TypeRefContext context;
  // No class can extend a final one, so its mask is exact. An undeclared class might be extended,
  // so it is treated like an open one.
  EXPECT_FALSE(Node(u"Final")->GetSelfTypeRef(context).IncludesSubclasses());
  EXPECT_TRUE(Node(u"Open")->GetSelfTypeRef(context).IncludesSubclasses());
  EXPECT_TRUE(Node(u"Unknown")->GetSelfTypeRef(context).IncludesSubclasses());
  auto trait = tables->Add(u"T");
  trait->Trait = true;
  // Code in a trait runs as part of whichever class uses it, so its calling type cannot be
  // narrowed to T and is any type.
  EXPECT_EQ(ClassRefGraph::Get(tables)->GetNode(QName(u"T"))->GetCallingTypeRef(context, {}), TypeRefMask::AnyType());
}

TEST_F(ClassRefGraphTest, MethodMissIsCachedPerCallFlag) {
  auto a = tables->Add(u"A");
  tables->Add(u"B")->Extends(u"A");
  ClassRefNode* b = Node(u"B");
  EXPECT_FALSE(b->GetMethod(Name(u"missing"), false, Graph()).HasValue());
  // The counter is read on the base A, so a value above zero shows that the walk started at B went
  // up to it.
  const int32_t lookups = a->MethodLookups;
  EXPECT_GT(lookups, 0);
  // The cached miss is found under another spelling too, as method names ignore case.
  EXPECT_FALSE(b->GetMethod(Name(u"MISSING"), false, Graph()).HasValue());
  EXPECT_EQ(a->MethodLookups, lookups) << "the second miss comes from the cache";
  // The last argument belongs to the cache key. A miss stored for one value says nothing about the
  // other, so the bases are searched again.
  EXPECT_FALSE(b->GetMethod(Name(u"missing"), false, Graph(), true).HasValue());
  EXPECT_GT(a->MethodLookups, lookups) << "another call flag walks again";
  auto run = a->Method(u"run");
  auto graph = ClassRefGraph::Get(tables);
  auto found = graph->GetNode(QName(u"B"))->GetMethod(Name(u"Run"), false, *graph);
  EXPECT_EQ(found.Member.get(), static_cast<const Quillon::PHP::Nodes::Tables::ITableFunction*>(run.get()));
  // The method is asked of B but reported with A, the class that declares it.
  EXPECT_EQ(found.DeclaringNode, graph->GetNode(QName(u"A")));
}

TEST_F(ClassRefGraphTest, MethodCacheKeepsItsAnswersAcrossGrowth) {
  // Hits and misses of one node, many more than its first cache holds: each
  // is walked once, and every answer stays what the walk found.
  auto a = tables->Add(u"A");
  tables->Add(u"B")->Extends(u"A");
  auto name = [](int i) { return u"m" + Quillon::Platform::Utf8ToUtf16(std::to_string(i)); };
  std::vector<const Quillon::PHP::Nodes::Tables::ITableFunction*> declared;
  // Even numbers are declared and odd ones are not. Method i therefore sits at index i / 2 in this
  // list, for example m10 at 5.
  for (int i = 0; i < 600; i += 2) declared.push_back(a->Method(name(i)).get());
  ClassRefNode* b = Node(u"B");
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 600; ++i) {
      auto found = b->GetMethod(Name(name(i)), false, Graph());
      ASSERT_EQ(found.Member.get(), i % 2 == 0 ? declared[static_cast<size_t>(i / 2)] : nullptr) << round << " " << i;
      ASSERT_EQ(found.DeclaringNode, i % 2 == 0 ? Node(u"A") : nullptr) << round << " " << i;
    }
    // Clearing the counter after the first round makes any lookup during the second one visible in
    // the final check.
    if (round == 0) a->MethodLookups = 0;
  }
  EXPECT_EQ(a->MethodLookups, 0) << "the second round comes from the cache";
}

TEST_F(ClassRefGraphTest, MethodsOfTraitsAreSearchedThroughTheirUsers) {
  auto t = tables->Add(u"T");
  t->Trait = true;
  tables->Add(u"User")->Method(u"fromUser");
  tables->UseTrait(u"User", u"T");
  // T declares no such method. The search goes on to the classes that use the trait and reports
  // User as the declaring class.
  auto found = Node(u"T")->GetMethod(Name(u"fromUser"), false, Graph());
  ASSERT_TRUE(found.HasValue());
  EXPECT_EQ(found.DeclaringNode->Name().ToString(), u"User");
}

TEST_F(ClassRefGraphTest, ClassConstantIsTheClassName) {
  auto a = tables->Add(u"Ns\\A");
  a->Constant(u"X");
  tables->Add(u"Ns\\B")->Extends(u"Ns\\A");
  for (std::u16string_view spelling : {u"class", u"CLASS", u"Class"}) {
    // The value names the class that was asked, Ns\B, and not the base that declares other
    // constants. It comes without a leading backslash, and any spelling of "class" works.
    auto found = Node(u"Ns\\B")->GetConstant(Name(spelling), Graph());
    ASSERT_TRUE(found.HasValue()) << Quillon::Platform::Utf16ToUtf8(spelling);
    Quillon::PHP::Nodes::ConstantValue value;
    ASSERT_TRUE(found.Member->TryGetValue(value));
    EXPECT_EQ(std::get<std::string>(value), "Ns\\B");
    TypeRefContext context;
    EXPECT_EQ(found.Member->GetType(context, nullptr), context.GetStringTypeMask());
  }
  // An ordinary constant keeps its declaring class, so X asked of Ns\B comes from Ns\A.
  auto inherited = Node(u"Ns\\B")->GetConstant(Name(u"X"), Graph());
  EXPECT_EQ(inherited.DeclaringNode, Node(u"Ns\\A"));
  EXPECT_FALSE(Node(u"Ns\\B")->GetConstant(Name(u"Y"), Graph()).HasValue());
}

TEST_F(ClassRefGraphTest, PropertiesOfMixinsButNotOfTheirMixins) {
  tables->Add(u"Host")->Mixin(u"Lender");
  // Lender is added twice and so has two declarations, one with the mixin and one with the field.
  // Both must count for the merged class, or near would not be found.
  tables->Add(u"Lender")->Mixin(u"Far");
  tables->Add(u"Lender")->Field(u"near");
  tables->Add(u"Far")->Field(u"far");
  auto near = Node(u"Host")->ResolveField(Name(u"near"), Graph());
  ASSERT_TRUE(near.HasValue());
  EXPECT_EQ(near.DeclaringNode->Name().ToString(), u"Lender");
  // Far is a mixin of a mixin: Host borrows from Lender, but what Lender borrows does not pass on.
  EXPECT_FALSE(Node(u"Host")->ResolveField(Name(u"far"), Graph()).HasValue());
  EXPECT_FALSE(Node(u"Host")->ResolveField(Name(u"NEAR"), Graph()).HasValue()) << "property names compare exactly";
}

TEST_F(ClassRefGraphTest, ConstructorsNamedAfterTheClassOnlyBeforePhp8) {
  auto legacy = tables->Add(u"Legacy");
  legacy->Method(u"legacy");
  // A static method named after its class does not count as a constructor under any of the
  // versions below.
  tables->Add(u"StaticOne")->Method(u"StaticOne", PhpMemberAttributes::Static);
  auto child = tables->Add(u"Child");
  child->Extends(u"Legacy");
  struct Case {
    std::optional<Version> Environment;
    // With no environment set, the newer rule applies. 8.0 is the first version without such
    // constructors, so 7.4 still finds them and 8.0 does not.
    bool Found;
  } cases[] = {{std::nullopt, false}, {Version(8, 5), false}, {Version(8, 0), false}, {Version(7, 4), true}, {Version(5, 6), true}};
  for (const auto& c : cases) {
    std::optional<PhpEnvironmentId> id;
    if (c.Environment) {
      id.emplace();
      id->Name = u"PHP";
      id->Version = *c.Environment;
    }
    tables->SetEnvironment(id);
    // The graph is fetched after each change of environment, since the version decides what counts
    // as a constructor.
    auto graph = ClassRefGraph::Get(tables);
    EXPECT_EQ(graph->GetNode(QName(u"Legacy"))->ResolveConstructor(*graph).HasValue(), c.Found);
    // Child inherits the constructor: the method is compared with the name of the class declaring
    // it, Legacy, and not with Child.
    EXPECT_EQ(graph->GetNode(QName(u"Child"))->ResolveConstructor(*graph).HasValue(), c.Found);
    EXPECT_FALSE(graph->GetNode(QName(u"StaticOne"))->ResolveConstructor(*graph).HasValue());
  }
  // The environment is still 5.6 from the last row, so this shows that __construct is found under
  // the old rule as well.
  auto modern = tables->Add(u"Modern");
  auto construct = modern->Method(u"__construct");
  auto graph = ClassRefGraph::Get(tables);
  EXPECT_EQ(graph->GetNode(QName(u"Modern"))->ResolveConstructor(*graph).Member.get(),
            static_cast<const Quillon::PHP::Nodes::Tables::ITableFunction*>(construct.get()));
}

// ---------------------------------------------------------------- deep hierarchies

TEST_F(ClassRefGraphTest, TenThousandClassesInAChainAndARing) {
  // Deep enough that any search which recursed once per base class would need ten thousand nested
  // calls.
  constexpr int n = 10000;
  auto name = [](int i) { return u"C" + Quillon::Platform::Utf8ToUtf16(std::to_string(i)); };
  for (int i = 0; i < n; ++i) {
    auto c = tables->Add(name(i));
    if (i + 1 < n) c->Extends(name(i + 1));
  }
  // The target is the far end of the chain, so the answer needs all 9999 links to be followed.
  EXPECT_TRUE(Graph().IsAssignableFrom(QName(name(n - 1)), QName(name(0))));
  EXPECT_TRUE(Graph().IsSubclassOf(QName(name(0)), QName(name(n - 1))));
  EXPECT_FALSE(Node(name(0))->GetMethod(Name(u"none"), true, Graph()).HasValue());
  EXPECT_EQ(Walk(name(0)).size(), static_cast<size_t>(n));
  // Closing the chain into a ring: every walk still ends.
  tables->Add(u"Ring0")->Extends(u"Ring1");
  // The remainder turns the last base, that of Ring9999, into Ring0.
  for (int i = 1; i < n; ++i) tables->Add(u"Ring" + Quillon::Platform::Utf8ToUtf16(std::to_string(i)))->Extends(
      u"Ring" + Quillon::Platform::Utf8ToUtf16(std::to_string((i + 1) % n)));
  auto graph = ClassRefGraph::Get(tables);
  // Elsewhere is not declared, so these searches have no early match and must go all the way round
  // before they answer false.
  EXPECT_FALSE(graph->IsAssignableFrom(QName(u"Elsewhere"), QName(u"Ring0")));
  EXPECT_FALSE(graph->IsSubclassOf(QName(u"Ring0"), QName(u"Elsewhere")));
  EXPECT_FALSE(graph->GetNode(QName(u"Ring5"))->ResolveConstructor(*graph).HasValue());
  ClassRefNode* unknown = nullptr;
  // In a ring every base is declared, so the check succeeds although the hierarchy has no top.
  EXPECT_TRUE(ClassRefGraphExtensions::AllExists(graph->GetNode(QName(u"Ring7")), *graph, unknown));
}

}  // namespace

namespace {

// An edited file may declare a class under a name PHP reserves.
TEST_F(ClassRefGraphTest, ClassesNamedLikeReservedNamesDoNotRecurse) {
  {
    TypeRefContext context;
    // Asked before any class named static exists: the mask may be any type but must not be void.
    const TypeRefMask undeclared = Node(u"static")->GetSelfTypeRef(context);
    EXPECT_FALSE(undeclared.IsVoid() && !undeclared.IsAnyType());
  }
  for (std::u16string_view name : {u"self", u"static", u"parent"}) {
    // The template parameter gives the class a type argument, so building its own type has more to
    // resolve than the bare name.
    tables->Add(name)->Template(u"T");
    auto graph = ClassRefGraph::Get(tables);
    ClassRefNode* node = graph->GetNode(QName(name));
    TypeRefContext context;
    const TypeRefMask self = node->GetSelfTypeRef(context);
    EXPECT_TRUE(self.IsAnyType() || !self.IsVoid()) << Quillon::Platform::Utf16ToUtf8(name);
    auto method = std::make_shared<TestMember>(u"m", QName(name));
    // The context gets the same node twice and a method declared in that class. T is then bound to
    // int, which should become the single type argument of the calling type.
    Quillon::PHP::ControlFlow::TypeRef::FunctionCallContext call(tables, {}, method, &context, nullptr, node, node);
    call.Bindings().GetOrCreate().Add(Name(u"T"), context.GetIntTypeMask());
    const TypeRefMask bound = call.GetCallingTypeRef(context, {});
    ASSERT_TRUE(bound.IsSingleType()) << Quillon::Platform::Utf16ToUtf8(name);
    // The single type must be the declared class itself, under its reserved-looking name, and not
    // a special meaning of that name.
    const auto& entry = *context.GetTypes(bound).begin();
    EXPECT_TRUE(entry->QualifiedName().Equals(QName(name)));
    ASSERT_EQ(entry->TypeArguments().size(), 1u);
  }
}

}  // namespace

namespace {

TEST_F(ClassRefGraphTest, AssignableFromWithMixinsIsBounded) {
  tables->Add(u"Host")->Extends(u"Base").Mixin(u"Lender");
  tables->Add(u"Base");
  tables->Add(u"Lender");
  auto names = [](const std::vector<Quillon::PHP::ControlFlow::Nodes::MixinClassRefNode>& found) {
    Names result;
    for (const auto& entry : found) result.push_back(entry.ClassRefNode->Name().ToString());
    return result;
  };
  const QualifiedName host[] = {QName(u"Host")};
  // The class comes first, then its base. Mixins are appended after them, and only when the second
  // argument asks for them.
  EXPECT_EQ(names(Graph().GetAssignableFrom(host, false)), (Names{u"Host", u"Base"}));
  EXPECT_EQ(names(Graph().GetAssignableFrom(host, true)), (Names{u"Host", u"Base", u"Lender"}));
  // A chain of 40 mixins: no more than 16 entries start a walk.
  for (int i = 0; i < 40; ++i)
    tables->Add(u"M" + Quillon::Platform::Utf8ToUtf16(std::to_string(i)))->Mixin(u"M" + Quillon::Platform::Utf8ToUtf16(std::to_string(i + 1)));
  const QualifiedName first[] = {QName(u"M0")};
  // Following the whole chain from M0 would give 41 names, M0 to M40; the bound cuts the result to
  // 16.
  EXPECT_EQ(ClassRefGraph::Get(tables)->GetAssignableFrom(first, true).size(), 16u);
  EXPECT_THROW(Quillon::PHP::ControlFlow::Nodes::MixinClassRefNode(nullptr, 0), Quillon::Platform::ArgumentNullException);
}

}  // namespace

namespace {

TEST_F(ClassRefGraphTest, ConstructorSearchStopsAfterSixteenClasses) {
  auto name = [](int i) { return u"K" + Quillon::Platform::Utf8ToUtf16(std::to_string(i)); };
  for (int i = 0; i < 20; ++i) {
    auto c = tables->Add(name(i));
    if (i + 1 < 20) c->Extends(name(i + 1));
    // Two constructors, at K15 and K17, show that the nearest one wins.
    if (i == 15 || i == 17) c->Method(u"__construct");
  }
  auto found = Node(name(0))->ResolveConstructor(Graph());
  ASSERT_TRUE(found.HasValue());
  EXPECT_EQ(found.DeclaringNode->Name().ToString(), u"K15");
  // From K0 the 16th class is K15; from a class one step further down, K15 is the 17th.
  tables->Add(u"Below")->Extends(u"K0");
  auto graph = ClassRefGraph::Get(tables);
  EXPECT_FALSE(graph->GetNode(QName(u"Below"))->ResolveConstructor(*graph).HasValue());
  // Far17 holds the only constructor. Counted from Far0 it is the 18th class and out of reach;
  // counted from Far2 it is the 16th and still found.
  tables->Add(u"Far0")->Extends(u"Far1");
  for (int i = 1; i < 17; ++i)
    tables->Add(u"Far" + Quillon::Platform::Utf8ToUtf16(std::to_string(i)))->Extends(u"Far" + Quillon::Platform::Utf8ToUtf16(std::to_string(i + 1)));
  tables->Add(u"Far17")->Method(u"__construct");
  graph = ClassRefGraph::Get(tables);
  EXPECT_FALSE(graph->GetNode(QName(u"Far0"))->ResolveConstructor(*graph).HasValue());
  EXPECT_TRUE(graph->GetNode(QName(u"Far2"))->ResolveConstructor(*graph).HasValue());
}

TEST(TemplateBindingsTest, OneMapWhenThreadsRaceToCreateIt) {
  Quillon::PHP::Nodes::TypeRef::TemplateBindingsSlot slot;
  std::vector<std::thread> threads;
  // Sized before the threads start, so each thread writes an element of its own and needs no lock
  // for it.
  std::vector<Quillon::PHP::Nodes::TypeRef::TemplateBindings*> seen(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      seen[static_cast<size_t>(i)] = &slot.GetOrCreate();
      // Every thread adds a different bit under the same name. An add must join what is there and
      // not replace it, and eight bits together give 0xFF.
      seen[static_cast<size_t>(i)]->Add(Name(u"T"), TypeRefMask(uint64_t(1) << i));
    });
  for (auto& t : threads) t.join();
  for (auto* map : seen) EXPECT_EQ(map, slot.Get());
  TypeRefMask all;
  // The binding was added as T and is found as t, as the lookup ignores case.
  ASSERT_TRUE(slot.Get()->TryGet(Name(u"t"), all));
  EXPECT_EQ(all, TypeRefMask(0xFF));
}

}  // namespace
