// Parent links, the default traversal, deep trees, and the expression and
// type-reference nodes' own behaviour.
#include <gtest/gtest.h>

#include <thread>

#include "TreeFixture.h"
#include "syntax/UpdateParents.h"

using namespace TreeTesting;
using Quillon::PHP::Utilities::ChildrenCollector;
using Quillon::PHP::Utilities::UpdateParentHelper;

namespace {
// Lets the tests name a token by its number or, for one-character tokens, by the character itself,
// as in Tok('.').
constexpr Tokens Tok(int v) { return static_cast<Tokens>(v); }

// Records, for every element the default traversal reaches, the element whose
// visit handed it over.
class ParentRecorder final : public TreeVisitor {
 public:
  // The base visit calls back into this override for the children, so `current` must be this
  // element while it runs and the previous one again afterwards; without the restore, later
  // siblings would be recorded under the wrong parent. Absent children arrive as null and are
  // skipped.
  void VisitElement(LangElement* element) override {
    if (!element) return;
    visited.emplace_back(element, current);
    LangElement* saved = current;
    current = element;
    TreeVisitor::VisitElement(element);
    current = saved;
  }
  // Pairs of element and the parent seen during the walk; the starting element is paired with
  // null.
  std::vector<std::pair<LangElement*, LangElement*>> visited;
  LangElement* current = nullptr;
};

// Lists the elements in visiting order.
class OrderRecorder final : public TreeVisitor {
 public:
  // The element is recorded before the base visit descends, so a parent precedes its children and
  // siblings appear in the order in which the traversal takes them.
  void VisitElement(LangElement* element) override {
    if (!element) return;
    order.push_back(element);
    TreeVisitor::VisitElement(element);
  }
  size_t IndexOf(LangElement* e) const {
    for (size_t i = 0; i < order.size(); ++i)
      if (order[i] == e) return i;
    // An element that was not visited gets the largest index, so it cannot pass as the left side
    // of an EXPECT_LT.
    return SIZE_MAX;
  }
  std::vector<LangElement*> order;
};

// Handles to the nodes whose parents or containing types are checked. The pointers do not own
// anything and are good only while the Fixture passed to BuildSample lives.
struct Sample {
  LangElement* property_initializer;
  LangElement* insteadof_trait;
  LangElement* elseif_condition;
  LangElement* argument;
  LangElement* call;
  LangElement* array_key;
  LangElement* array;
  LangElement* method;
  LangElement* klass;
  LangElement* nested_class;
  LangElement* nested_function;
  std::shared_ptr<IDocBlock> doc;
  GlobalCode* root;
};

// A class with a hooked property, a trait use with insteadof, a method holding
// an if/elseif/else with a call, an array and a function that declares a class.
Sample BuildSample(Fixture& x) {
  Sample s{};
  auto& f = x.f;
  s.property_initializer = x.Int(5, 30, u"5");
  LangElement* hookBody = f.Block(Span(40, 2), {});
  LangElement* hook = f.PropertyHook(Span(35, 7), false, PhpMemberAttributes::Public, Name(u"get"), Span(35, 3),
                                     std::nullopt, Span::Invalid(), hookBody);
  LangElement* hooks[] = {hook};
  LangElement* property = f.PropertyDecl(Span(20, 25), PhpMemberAttributes::Public, x.Class(u"int", 20),
                                         VariableNameRef(Span(24, 2), u"p"), NodeList(hooks), s.property_initializer);

  TypeRef* traitA = x.Class(u"A", 50);
  s.insteadof_trait = x.Class(u"B", 60);
  TypeRef* ignored[] = {static_cast<TypeRef*>(s.insteadof_trait)};
  // Stands for `A::m insteadof B`, where B is the trait whose method is ignored.
  LangElement* precedence = f.TraitAdaptationPrecedence(Span(50, 15), TraitMemberName{traitA, NameRef(Span(53, 1), u"m")},
                                                        std::span<TypeRef* const>(ignored));
  LangElement* adaptations[] = {precedence};
  LangElement* block = f.TraitAdaptationBlock(Span(48, 20), NodeList(adaptations));
  // New references, not traitA and insteadof_trait again: a node has a single containing element,
  // and those two belong to the adaptation.
  TypeRef* traits[] = {x.Class(u"A", 46), x.Class(u"B", 47)};
  LangElement* traitUse = f.TraitUse(Span(44, 25), std::span<TypeRef* const>(traits), block);

  // if ($c) { f($a); } elseif ($d) { $arr = ['k' => 1]; } else {}
  s.argument = x.Var(u"a", 110);
  // The spans fit together as `f($a)`: the name at 108, the parentheses from 109 to 113 and the
  // argument at 110.
  s.call = f.Call(Span(108, 5), TranslatedQualifiedName(QualifiedName::Parse(u"f", false), Span(108, 1)),
                  x.Args({x.Arg(s.argument)}, Span(109, 4)), nullptr);
  LangElement* thenStmts[] = {x.Stmt(s.call)};
  LangElement* thenBlock = f.SimpleBlock(Span(106, 10), NodeList(thenStmts));
  s.elseif_condition = x.Var(u"d", 125);
  s.array_key = f.Literal(Span(140, 3), LiteralValue(std::u16string(u"k")), u"'k'");
  // An item is a plain value and not a tree node, which is why the parent of the key is later
  // expected to be the array itself.
  ArrayItem item = f.ArrayItemValue(Span(), s.array_key, x.Int(1, 147, u"1"));
  s.array = f.NewArray(Span(139, 10), std::vector<ArrayItem>{item}, false);
  LangElement* assign = f.Assignment(Span(132, 17), x.Var(u"arr", 132), s.array, Operations::AssignValue);
  LangElement* elseifStmts[] = {x.Stmt(assign)};
  LangElement* elseifBlock = f.SimpleBlock(Span(130, 22), NodeList(elseifStmts));
  LangElement* elseBlock = f.SimpleBlock(Span(158, 2), {});
  ConditionalStmt* first = f.ConditionalBranch(Span(100, 16), x.Var(u"c", 104), thenBlock, Span(103, 4));
  ConditionalStmt* second = f.ConditionalBranch(Span(117, 35), s.elseif_condition, elseifBlock, Span(124, 4));
  // A null condition marks the else branch.
  ConditionalStmt* third = f.ConditionalBranch(Span(153, 7), nullptr, elseBlock, Span::Invalid());
  // The branches form a chain, and If below receives only its head, so the links have to be made
  // first.
  first->SetNext(second);
  second->SetNext(third);
  LangElement* ifStmt = f.If(first);
  // The if runs from the start of the first branch, 100, to the end of the last, 153 + 7 = 160.
  // EXPECT is used because a fatal ASSERT returns without a value, which a function returning
  // Sample does not allow.
  EXPECT_EQ(ifStmt->Span(), Span(100, 60));

  LangElement* methodStmts[] = {ifStmt};
  LangElement* methodBody = f.Block(Span(98, 70), NodeList(methodStmts));
  LangElement* param = f.Parameter(Span(90, 6), VariableNameRef(Span(94, 2), u"x"), x.Class(u"int", 90), 0, nullptr,
                                   PhpMemberAttributes::None, std::nullopt);
  FormalParam* params[] = {static_cast<FormalParam*>(param)};
  s.method = f.Method(Span(80, 90), false, PhpMemberAttributes::Public, nullptr, Span::Invalid(), u"run", Span(86, 3),
                      {}, std::span<FormalParam* const>(params), Span(89, 8), {}, methodBody);

  // function g() { class Inner {} } inside the method's body is not needed: the
  // nested class is declared in a function at top level instead.
  LangElement* members[] = {property, traitUse, s.method};
  s.klass = f.Type(Span(0, 200), Span(0, 9), false, PhpMemberAttributes::None, Name(u"C"), Span(6, 1), {}, nullptr, {},
                   NodeList(members), Span(10, 190));
  s.doc = f.CreateDocBlock(Span(0, 0), u"/** Class C */");
  // Attaching also makes the class the containing element of the comment, which the parent test
  // checks through `doc`.
  PHPDocBlockHelper::SetPHPDocNoLock(*s.klass, s.doc);

  s.nested_class = f.Type(Span(230, 10), Span(230, 7), false, PhpMemberAttributes::None, Name(u"Inner"), Span(236, 5),
                          {}, nullptr, {}, {}, Span(238, 2));
  LangElement* fnStmts[] = {s.nested_class};
  // Lies after the class, which ends at 200, so the class declared in its body is inside a
  // function but inside no type.
  s.nested_function = f.Function(Span(210, 40), false, false, PhpMemberAttributes::None, nullptr, Name(u"g"),
                                 Span(219, 1), {}, {}, Span(220, 2), f.Block(Span(223, 27), NodeList(fnStmts)));
  s.root = x.Finish({static_cast<Statement*>(s.klass), static_cast<Statement*>(s.nested_function)});
  return s;
}
}  // namespace

TEST(TreeTest, EveryChildsParentIsTheNodeThatVisitsIt) {
  Fixture x;
  Sample s = BuildSample(x);
  EXPECT_EQ(s.root->ContainingElement(), nullptr);
  ParentRecorder recorder;
  recorder.VisitElement(s.root);
  // Makes sure the walk got deep into the sample; otherwise the loop could pass after checking
  // next to nothing.
  ASSERT_GT(recorder.visited.size(), 30u);
  for (auto [child, parent] : recorder.visited) {
    if (child == s.root) continue;
    // Compares the stored parent link with the parent seen by the walk. The type name in the
    // message tells which kind of node disagrees.
    EXPECT_EQ(child->ContainingElement(), parent) << typeid(*child).name();
  }
  // Examples the traversal defines.
  EXPECT_EQ(s.argument->ContainingElement(), s.call);
  EXPECT_EQ(s.array_key->ContainingElement(), s.array);
  // The condition was handed to a ConditionalStmt, but its parent is the whole if statement.
  EXPECT_NE(dynamic_cast<IfStmt*>(s.elseif_condition->ContainingElement()), nullptr);
  // The hooked property's default value and the insteadof list get parents too.
  EXPECT_NE(dynamic_cast<PropertyDecl*>(s.property_initializer->ContainingElement()), nullptr);
  EXPECT_NE(dynamic_cast<TraitAdaptationPrecedence*>(s.insteadof_trait->ContainingElement()), nullptr);
  EXPECT_EQ(s.doc->ContainingElement(), s.klass);

  // ContainingType looks outward from the element: a class is not its own containing type, a class
  // inside a plain function has none, and the argument finds C through the call, the if and the
  // method.
  EXPECT_EQ(static_cast<LangElement*>(s.method->ContainingType()), s.klass);
  EXPECT_EQ(s.klass->ContainingType(), nullptr);
  EXPECT_EQ(s.nested_class->ContainingType(), nullptr);
  EXPECT_EQ(s.argument->ContainingType(), static_cast<TypeDecl*>(s.klass));
  EXPECT_EQ(s.argument->ContainingSourceUnit(), x.unit.get());
  EXPECT_EQ(x.unit->Naming() != nullptr, true);
  // A node that was never put under a root has no way to its source unit, even though the factory
  // that made it is bound to one.
  Fixture detached;
  EXPECT_EQ(detached.Var(u"z", 0)->ContainingSourceUnit(), nullptr);
}

TEST(TreeTest, DefaultTraversalOrders) {
  Fixture x;
  auto& f = x.f;
  // $a[$i] visits $i before $a.
  LangElement* a = x.Var(u"a", 0);
  LangElement* i = x.Var(u"i", 3);
  LangElement* item = f.ArrayItem(Span(0, 6), false, a, i);
  OrderRecorder r1;
  r1.VisitElement(item);
  // A smaller index in the recorded order means an earlier visit.
  EXPECT_LT(r1.IndexOf(i), r1.IndexOf(a));
  // A::$$n visits $n before A.
  LangElement* n = x.Var(u"n", 4);
  TypeRef* cls = x.Class(u"A");
  LangElement* st = f.Variable(Span(0, 6), n, cls);
  OrderRecorder r2;
  r2.VisitElement(st);
  EXPECT_LT(r2.IndexOf(n), r2.IndexOf(cls));
  // An enum case visits its value before its attributes.
  LangElement* value = x.Int(1, 10, u"1");
  LangElement* enumCase = f.EnumCase(Span(0, 12), u"A", Span(5, 1), value);
  AttributeElement* attr = static_cast<AttributeElement*>(f.Attribute(Span(), x.Class(u"Attr", 2), CallSignature()));
  AttributeElement* attrs[] = {attr};
  auto* group = static_cast<AttributeGroup*>(f.AttributeGroup(Span(0, 8), std::span<AttributeElement* const>(attrs)));
  // The group list is allocated in the factory's arena, alongside the tree that refers to it.
  AstExtensions::SetAttributes(*enumCase, f.Arena().NewArray<AttributeGroup*>({group}));
  OrderRecorder r3;
  r3.VisitElement(enumCase);
  EXPECT_LT(r3.IndexOf(value), r3.IndexOf(group));
  // An empty list removes the stored groups.
  AstExtensions::SetAttributes(*enumCase, {});
  EXPECT_TRUE(AstExtensions::GetAttributes(*enumCase).empty());
  // The named argument f(x: $v) visits $v only.
  LangElement* v = x.Var(u"v", 5);
  // The name is kept with its own span but is no tree element, so it can be read from the argument
  // and yet does not turn up in the traversal.
  ActualParam named = f.ActualParameter(Span(2, 5), v, 0, VariableNameRef(Span(1, 1), u"x"));
  EXPECT_EQ(named.GetExpression(), v);
  EXPECT_EQ(U8(named.Name()->Name().Value()), "x");
  LangElement* call = f.Call(Span(0, 8), TranslatedQualifiedName(QualifiedName::Parse(u"f", false), Span(0, 1)),
                             x.Args({named}, Span(1, 7)), nullptr);
  OrderRecorder r4;
  r4.VisitElement(call);
  // The two are the call and `$v`; neither the callee's name nor the argument's name counts as an
  // element.
  ASSERT_EQ(r4.order.size(), 2u);
  EXPECT_EQ(r4.order[1], v);
  // A compact parameter visits only its attributes; a full one its hint and default.
  FormalParam* compact = f.Parameter(Span(0, 2), VariableNameRef(Span(0, 2), u"p"), nullptr, 0, nullptr,
                                     PhpMemberAttributes::None, std::nullopt);
  // typeid compares the exact dynamic type, so a class derived from FormalParam would fail here
  // where a dynamic_cast would accept it.
  EXPECT_EQ(typeid(*compact), typeid(FormalParam));
  LangElement* def = x.Int(1, 9, u"1");
  FormalParam* full = f.Parameter(Span(0, 10), VariableNameRef(Span(4, 2), u"p"), x.Class(u"int"), 0, def,
                                  PhpMemberAttributes::None, std::nullopt);
  OrderRecorder r5;
  r5.VisitElement(full);
  // The three are the parameter itself, its `int` hint and its default value.
  EXPECT_EQ(r5.order.size(), 3u);
}

TEST(TreeTest, DeepConcatenationIsVisitedParentedAndDestroyed) {
  Fixture x;
  // Gives 99999 nested concatenations, so the walk, the parent update and the destruction must all
  // cope with a depth at which one stack frame per level could exhaust the stack.
  constexpr int Terms = 100000;
  LangElement* expr = x.Var(u"s", 0);
  for (int i = 1; i < Terms; ++i) {
    LangElement* term = x.Var(u"s", i * 5);
    // The tree so far becomes the left operand, so the nesting grows on the left, just as a parser
    // would group `$s . $s . $s`.
    expr = x.f.BinaryOperation(Span::Invalid(), Tok('.'), expr, term);
  }
  EXPECT_EQ(dynamic_cast<Expression*>(expr)->Operation(), Operations::Concat);
  GlobalCode* root = x.Finish({x.Stmt(expr)});
  OrderRecorder counter;
  counter.VisitElement(root);
  // 100000 variables and 99999 concatenations, plus the statement and the root, make 200001
  // elements, each visited once.
  EXPECT_EQ(counter.order.size(), static_cast<size_t>(2 * Terms - 1 + 2));
  // The leftmost term's parent is the innermost concatenation.
  LangElement* leftmost = expr;
  while (auto* b = dynamic_cast<BinaryEx*>(leftmost)) leftmost = b->Left();
  // The loop above goes down the left operands without recursion. This link, at the very bottom,
  // shows that the parent update reached the full depth.
  EXPECT_NE(dynamic_cast<BinaryEx*>(leftmost->ContainingElement()), nullptr);
  // The unit (and the whole tree with it) goes away at the end of the test.
}

TEST(TreeTest, ChildrenCollectorShrinksOnlyOversizedArrays) {
  // The array is dropped at Free when it is longer than 128 and more than four
  // times the largest count since the previous Free.
  Fixture x;
  LangElement* e = x.Var(u"e", 0);
  // Adds n children, frees the collector and returns the capacity left afterwards, so 0 means that
  // the array was dropped. The same element can be added repeatedly because only the count
  // matters.
  auto grown = [&](ChildrenCollector& c, size_t n) {
    for (size_t i = 0; i < n; ++i) c.AddChild(e);
    c.Free();
    return c.Capacity();
  };
  ChildrenCollector probe;
  // Growth beyond the requested 1000 is up to the container, so the real capacity is measured here
  // and the cases below are derived from it.
  const size_t large = grown(probe, 1000);
  ASSERT_GT(large, 128u);
  // (large + 3) / 4 is a quarter of the capacity rounded up. If large were 1024, a second use of
  // 256 gives 4 * 256 = 1024, which is not less than the capacity, and the array stays; 255 gives
  // 1020 and it goes. The last case is far below a quarter but its array is not longer than 128.
  struct Case {
    size_t fill;
    size_t secondUse;
    bool dropped;
  } cases[] = {{1000, (large + 3) / 4 - 1, true}, {1000, (large + 3) / 4, false}, {100, 1, false}};
  for (const auto& c : cases) {
    ChildrenCollector collector;
    size_t capacity = grown(collector, c.fill);
    grown(collector, c.secondUse);
    EXPECT_EQ(collector.Capacity() == 0, c.dropped) << c.fill << "/" << c.secondUse;
    if (!c.dropped) {
      EXPECT_EQ(collector.Capacity(), capacity);
    }
  }
}

TEST(ExpressionNodesTest, OperatorsAndSpans) {
  Fixture x;
  LangElement* a = x.Var(u"a", 0);
  LangElement* b = x.Var(u"b", 6);
  // Equality gets a node class of its own, while the identity comparison below shares
  // CommonBinaryEx and therefore has to keep its token to tell its operation.
  auto* eq = dynamic_cast<BinaryEx*>(x.f.BinaryOperation(Span(0, 8), Tok(289), a, b));
  ASSERT_NE(dynamic_cast<BinaryEx::IsEqualBinaryEx*>(eq), nullptr);
  EXPECT_EQ(eq->Operation(), Operations::Equal);
  EXPECT_EQ(eq->Span(), Span(0, 8));
  auto* identical = dynamic_cast<BinaryEx::CommonBinaryEx*>(x.f.BinaryOperation(Span(0, 9), Tok(287), a, b));
  ASSERT_NE(identical, nullptr);
  EXPECT_EQ(identical->OperatorToken(), Tok(287));
  EXPECT_EQ(identical->Operation(), Operations::Identical);
  // Two tokens may map to one operation, as 263 and 284 do for Or. `=` is not a binary operator
  // and is expected to give Plus, so a Plus result alone does not prove that the token was a plus
  // sign.
  struct TokenCase {
    int token;
    Operations op;
  } tokens[] = {{'%', Operations::Mod}, {'|', Operations::BitOr}, {263, Operations::Or}, {284, Operations::Or},
                {283, Operations::Coalesce}, {401, Operations::BitAnd}, {399, Operations::Pipe}, {'=', Operations::Plus}};
  for (auto t : tokens) EXPECT_EQ(BinaryEx::TokenToBinaryOperation(Tok(t.token)), t.op) << t.token;

  EXPECT_EQ(x.f.Literal(Span(3, 4), LiteralValue(true), u"TRUE")->Span(), Span(3, 4));
  EXPECT_EQ(x.f.Literal(Span(3, 5), LiteralValue(false), u"False")->Span(), Span(3, 5));
  EXPECT_EQ(x.f.Literal(Span(3, 4), LiteralValue(), u"null")->Span(), Span(3, 4));
  // The value is found unchanged between the quotes here, whereas in the double-quoted literal
  // below `\x62` has to be decoded to `b`, and a different class is chosen. SourceText gives the
  // literal back with its quotes.
  auto* simple = x.f.Literal(Span(0, 5), LiteralValue(std::u16string(u"abc")), u"'abc'");
  EXPECT_NE(dynamic_cast<StringLiteral::Utf8SimpleStringLiteral*>(simple), nullptr);
  EXPECT_EQ(U8(dynamic_cast<Literal*>(simple)->SourceText()), "'abc'");
  EXPECT_NE(dynamic_cast<StringLiteral::Utf8StringLiteral*>(x.f.Literal(Span(0, 7), LiteralValue(std::u16string(u"abc")), u"\"a\\x62c\"")), nullptr);
  auto* bytes = x.f.Literal(Span(0, 6), LiteralValue(std::vector<uint8_t>{0xff, 0x00}), u"\"\\xff\"");
  ASSERT_NE(dynamic_cast<BinaryStringLiteral*>(bytes), nullptr);
  // A binary literal holds bytes that need not form text, so asking for a string throws instead of
  // converting.
  EXPECT_THROW(dynamic_cast<BinaryStringLiteral*>(bytes)->ToString(), Quillon::Platform::NotSupportedException);

  // Expected flags for a number's spelling. `0X1F` gets the 4 of `017` and not the 16 of `0x1F`,
  // so the case of the prefix letter matters; the E in `0x1E` adds the same 64 that appears in the
  // 65 of `1e3`.
  struct FlagCase {
    std::u16string_view text;
    bool floating;
    int flags;
  } flags[] = {{u"0x1F", false, 16}, {u"0b101", false, 2}, {u"0o17", false, 12}, {u"017", false, 4},
               {u"0_1", false, 32},  {u"1e3", true, 65},  {u"0.5", true, 5},    {u"0X1F", false, 4},
               {u"0", false, 0},     {u"0x1E", false, 16 | 64}};
  for (const auto& c : flags) {
    // The same value, 1, goes with every spelling, so the flags can come only from the text.
    LangElement* lit = c.floating ? x.f.Literal(Span(0, 3), 1.0, c.text) : x.f.Literal(Span(0, 3), int64_t{1}, c.text);
    int got = c.floating ? static_cast<int>(dynamic_cast<DoubleLiteral*>(lit)->NumberFlags())
                         : static_cast<int>(dynamic_cast<LongIntLiteral*>(lit)->NumberFlags());
    EXPECT_EQ(got, c.flags) << U8(c.text);
  }

  // The length passed in, 99, is ignored: the node reports the 13 characters of `__NAMESPACE__`
  // from its start.
  EXPECT_EQ(x.f.PseudoConstUse(Span(7, 99), PseudoConstUse::Types::Namespace)->Span(), Span(7, 13));
  EXPECT_THROW(PseudoConstUse::TypeToDefaultString(static_cast<PseudoConstUse::Types>(42)),
               Quillon::Platform::ArgumentOutOfRangeException);

  auto* bare = dynamic_cast<YieldEx*>(x.f.Yield(Span(0, 5), nullptr, nullptr));
  EXPECT_TRUE(!bare->KeyExpr() && !bare->ValueExpr());
  auto* keyed = dynamic_cast<YieldEx*>(x.f.Yield(Span(0, 14), a, b));
  EXPECT_TRUE(keyed->KeyExpr() && keyed->ValueExpr());
  // A key without a value is refused, since PHP has no such form of yield; neither or both may be
  // given, and a value may stand alone.
  EXPECT_THROW(x.f.Yield(Span(0, 5), a, nullptr), Quillon::Platform::ArgumentException);

  // An empty condition list is how a default arm is represented.
  auto* onlyDefault = x.f.MatchArm(Span(10, 12), {}, x.Int(1, 21, u"1"));
  LangElement* arms[] = {onlyDefault};
  auto* match = x.f.Match(Span(0, 24), a, NodeList(arms));
  ASSERT_EQ(match->MatchItems().size(), 1u);
  EXPECT_TRUE(match->MatchItems()[0]->ConditionList().empty());

  // Nodes that keep only a start report the invalid span without one.
  EXPECT_EQ(x.f.Literal(Span::Invalid(), LiteralValue(true), u"true")->Span(), Span::Invalid());
}

TEST(TypeRefNodesTest, TextsAndEquality) {
  Fixture x;
  auto& f = x.f;
  TypeRef* i = f.PrimitiveTypeReference(Span(1, 3), PrimitiveTypeRef::PrimitiveType::Int);
  // A single type takes the short form with `?`, while unions and intersections get `|null` at the
  // end, without parentheses around the intersection.
  EXPECT_EQ(U8(f.NullableTypeReference(Span(0, 4), i)->ToString()), "?int");
  LangElement* ab[] = {x.Class(u"A"), x.Class(u"B")};
  TypeRef* unionAB = f.TypeReference(Span(0, 3), NodeList(ab));
  TypeRef* interAB = f.IntersectionTypeReference(Span(0, 3), NodeList(ab));
  EXPECT_EQ(U8(f.NullableTypeReference(Span(0, 4), unionAB)->ToString()), "A|B|null");
  EXPECT_EQ(U8(f.NullableTypeReference(Span(0, 4), interAB)->ToString()), "A&B|null");
  LangElement* bc[] = {x.Class(u"B"), x.Class(u"C")};
  LangElement* aOrBc[] = {x.Class(u"A"), f.IntersectionTypeReference(Span(0, 3), NodeList(bc))};
  // Parentheses appear once one composite type is nested in the other kind, in either direction.
  EXPECT_EQ(U8(f.TypeReference(Span(0, 7), NodeList(aOrBc))->ToString()), "A|(B&C)");
  LangElement* abOrC[] = {unionAB, x.Class(u"C")};
  EXPECT_EQ(U8(f.IntersectionTypeReference(Span(0, 7), NodeList(abOrC))->ToString()), "(A|B)&C");

  TypeRef* fooFq = x.Class(u"\\Foo", 0);
  TypeRef* foo = x.Class(u"foo", 30);
  // Equality ignores position, letter case and the leading backslash. Equal references must also
  // hash alike, or hashed containers would miss them.
  EXPECT_TRUE(fooFq->Equals(*foo));
  EXPECT_EQ(fooFq->GetHashCode(), foo->GetHashCode());
  TypeRef* translated = f.AliasedTypeReference(Span(), QualifiedName::Parse(u"Foo", true), x.Class(u"Foo"));
  // Checked both ways, because equality has to be symmetric: a plain reference and an aliased one
  // differ even when both lead to Foo.
  EXPECT_FALSE(fooFq->Equals(*translated));
  EXPECT_FALSE(translated->Equals(*fooFq));
  TypeRef* translated2 = f.AliasedTypeReference(Span(), QualifiedName::Parse(u"Other", true), x.Class(u"FOO"));
  // The names written first, `Foo` and `Other`, differ; the targets `Foo` and `FOO` agree apart
  // from case, and those decide.
  EXPECT_TRUE(translated->Equals(*translated2));

  // The lookup ignores case, as PHP does for its reserved class names.
  for (std::u16string_view text : {u"SELF", u"Self", u"self"}) {
    auto it = ReservedTypeRef::ReservedTypes().find(Name(text));
    ASSERT_NE(it, ReservedTypeRef::ReservedTypes().end());
    EXPECT_EQ(it->second, ReservedTypeRef::ReservedType::Self);
  }
  auto* reserved = f.ReservedTypeReference(Span(5, 6), ReservedTypeRef::ReservedType::Static);
  EXPECT_EQ(reserved->Span(), Span(5, 6));
  EXPECT_EQ(U8(reserved->ToString()), "static");

  // The class is named by a variable and so is known only at run time; the text is empty and there
  // is no qualified name.
  TypeRef* indirect = f.TypeReference(Span(), x.Var(u"cls", 4));
  EXPECT_NE(dynamic_cast<IndirectTypeRef*>(indirect), nullptr);
  EXPECT_EQ(U8(indirect->ToString()), "");
  EXPECT_FALSE(indirect->QualifiedName().has_value());
  // An element that is already a type reference comes back as it is and is not wrapped again. The
  // cast selects the overload that takes an element.
  EXPECT_EQ(f.TypeReference(Span(), static_cast<LangElement*>(i)), i);
  EXPECT_THROW(PrimitiveTypeRef(Span(0, 1), static_cast<PrimitiveTypeRef::PrimitiveType>(99)).SimpleName(),
               Quillon::Platform::InvalidOperationException);
}

TEST(DeclarationNodesTest, PromotionHeadingsAndNames) {
  Fixture x;
  auto& f = x.f;
  FormalParam* priv = f.Parameter(Span(0, 30), VariableNameRef(Span(26, 2), u"x"), x.Class(u"int"), 0, nullptr,
                                  PhpMemberAttributes::Private | PhpMemberAttributes::ReadOnly |
                                      PhpMemberAttributesPromotedParameter,
                                  std::nullopt);
  // The marker for promotion is stripped, which leaves the modifiers that the property itself
  // would carry.
  EXPECT_EQ(priv->ConstructorPropertyFlags(), PhpMemberAttributes::Private | PhpMemberAttributes::ReadOnly);
  EXPECT_TRUE(priv->IsConstructorProperty());
  FormalParam* pub = f.Parameter(Span(0, 9), VariableNameRef(Span(7, 2), u"x"), nullptr, 0, nullptr,
                                 PhpMemberAttributes::Public | PhpMemberAttributesPromotedParameter, std::nullopt);
  EXPECT_EQ(pub->AllFlags() & 0x18, 8);
  // A promoted public parameter reports None here, so None alone does not mean that the parameter
  // is an ordinary one.
  EXPECT_EQ(pub->ConstructorPropertyFlags(), PhpMemberAttributes::None);

  // function f(): int {} ends its heading at int; function f() {} at ")".
  auto* withType = dynamic_cast<FunctionDecl*>(f.Function(Span(0, 20), false, false, PhpMemberAttributes::None,
                                                          x.Class(u"int", 14), Name(u"f"), Span(9, 1), {}, {},
                                                          Span(10, 2), f.Block(Span(18, 2), {})));
  // The return type starts at 14 and is 3 long, so the heading ends at 17. Without one, as below,
  // the parentheses at 10 with length 2 end it at 12.
  EXPECT_EQ(withType->HeadingSpan(), Span(0, 17));
  auto* without = dynamic_cast<FunctionDecl*>(f.Function(Span(0, 15), false, false, PhpMemberAttributes::None, nullptr,
                                                         Name(u"f"), Span(9, 1), {}, {}, Span(10, 2),
                                                         f.Block(Span(13, 2), {})));
  EXPECT_EQ(without->HeadingSpan(), Span(0, 12));

  auto* method = dynamic_cast<MethodDecl*>(f.Method(Span(0, 30), false, PhpMemberAttributes::Public, nullptr,
                                                    Span::Invalid(), u"__construct", Span(16, 11), {}, {}, Span(27, 2),
                                                    {}, f.Block(Span(29, 1), {})));
  // Comparing data() compares addresses: an exact `__construct` reuses the characters of the
  // shared constant. The upper-case form further down must not, or its own spelling would be lost.
  EXPECT_EQ(method->Name().Name.Value().data(), Name::SpecialMethodNames::Construct().Value().data());
  EXPECT_EQ(method->Name().Span, Span(16, 11));
  auto* upper = dynamic_cast<MethodDecl*>(f.Method(Span(0, 30), false, PhpMemberAttributes::Public, nullptr,
                                                   Span::Invalid(), u"__CONSTRUCT", Span(16, 11), {}, {}, Span(27, 2),
                                                   {}, nullptr));
  EXPECT_NE(upper->Name().Name.Value().data(), Name::SpecialMethodNames::Construct().Value().data());

  auto* closure = dynamic_cast<LambdaFunctionExpr*>(f.Lambda(Span(0, 14), Span(0, 10), false, nullptr, {},
                                                             Span(8, 2), {}, f.Block(Span(11, 3), {})));
  // Static is added after construction and has to show up among the modifiers.
  closure->SetIsStatic(true);
  EXPECT_EQ(closure->Modifiers(), PhpMemberAttributes::Static);
  EXPECT_EQ(closure->Operation(), Operations::Closure);
  EXPECT_EQ(closure->Span(), Span(0, 14));
  EXPECT_EQ(closure->HeadingSpan(), Span(0, 10));
  auto* arrow = dynamic_cast<LambdaFunctionExpr*>(f.ArrowFunc(Span(0, 10), Span(0, 5), false, nullptr, {}, Span(2, 2),
                                                              x.Var(u"x", 8)));
  EXPECT_EQ(arrow->Operation(), Operations::ArrowFunc);
  EXPECT_TRUE(arrow->UseParams().empty());

  TypeRef* anon = f.AnonymousTypeReference(Span(255, 10), Span(255, 9), false, PhpMemberAttributes::None, {}, nullptr,
                                           {}, {}, Span(264, 1));
  auto* decl = dynamic_cast<AnonymousTypeRef*>(anon)->TypeDeclaration();
  // The generated name contains the path of the source unit, so the type is placed under a root,
  // from which the unit can be reached.
  GlobalCode* root = x.Finish({x.Stmt(f.New(Span(251, 14), anon, std::nullopt, Span::Invalid()))});
  ASSERT_NE(root, nullptr);
  // The name ends in the start offset as eight upper-case hex digits: 255 gives 000000FF. The zero
  // character is appended separately, because a string built from a literal pointer would stop at
  // it.
  std::u16string expected = std::u16string(u"class@anonymous") + u'\0' + u"/p/file.php" + u"000000FF";
  EXPECT_EQ(decl->Name().Name.Value(), expected);
  EXPECT_EQ(AnonymousTypeDecl::GeneratePhpLikeName(nullptr, 1), std::u16string(u"class@anonymous") + u'\0' + u"<unknown>00000001");

  // The enum backing type is read only for enums.
  auto* cls = dynamic_cast<TypeDecl*>(f.Type(Span(0, 9), Span(0, 7), true, PhpMemberAttributes::None, Name(u"E"),
                                             Span(6, 1), {}, nullptr, {}, {}, Span(8, 1)));
  // The call is accepted for an ordinary class, but the getter still reports null.
  AstExtensions::SetEnumBackingType(*cls, x.Class(u"int"));
  EXPECT_EQ(AstExtensions::GetEnumBackingType(*cls), nullptr);
  EXPECT_TRUE(cls->IsConditional());
  auto* en = dynamic_cast<TypeDecl*>(f.Type(Span(0, 9), Span(0, 7), false, PhpMemberAttributes::Enum, Name(u"E"),
                                            Span(6, 1), {}, nullptr, {}, {}, Span(8, 1)));
  TypeRef* backing = x.Class(u"int");
  AstExtensions::SetEnumBackingType(*en, backing);
  EXPECT_EQ(AstExtensions::GetEnumBackingType(*en), backing);
  EXPECT_FALSE(en->IsConditional());
}

TEST(StatementNodesTest, UsesLabelsAndRoot) {
  Fixture x;
  QualifiedName ab = QualifiedName::Parse(u"A\\B", false);
  // `A\B` covers 4 to 7 and the alias span, 6 to 7, is its last part, so there is no separate
  // alias. In `A\B as C` below, the alias at 11 lies outside the name.
  SimpleUse plain(Span(4, 3), Span(6, 1), Span(4, 3), AliasKind::Type, Name(u"B"), ab);
  EXPECT_FALSE(plain.HasSeparateAlias());
  SimpleUse aliased(Span(4, 8), Span(11, 1), Span(4, 3), AliasKind::Type, Name(u"C"), ab);
  EXPECT_TRUE(aliased.HasSeparateAlias());
  auto* label = dynamic_cast<LabelStmt*>(x.f.Label(Span(0, 2), u"a", Span(0, 1)));
  EXPECT_EQ(label->LabelSpan(), Span(0, 1));
  EXPECT_EQ(dynamic_cast<LabelStmt*>(x.f.Label(Span(0, 2), u"a", Span::Invalid()))->LabelSpan(), Span::Invalid());
  GlobalCode* empty = x.Finish({});
  EXPECT_TRUE(empty->Statements().empty());
  // A root cannot be made without a naming context, even when it has no statements.
  EXPECT_THROW(GlobalCode(Span(0, 0), {}, nullptr), Quillon::Platform::ArgumentNullException);
}

TEST(PHPDocBlockTest, SummaryAndEntries) {
  std::u16string text = u"/**\n * Summary\n *\n * @param int $a the a\n *    more\n */";
  PHPDocBlock block(Span(100, static_cast<int32_t>(text.size())), text);
  std::u16string summary;
  // The block parses its text on first use. The blank line before the tag remains as the line
  // break at the end of the summary.
  EXPECT_TRUE(block.HasSummary(summary));
  EXPECT_EQ(U8(summary), "Summary\n");
  IDocEntry* entry = block.FirstEntry();
  ASSERT_NE(entry, nullptr);
  // The leading star and the indentation of the continued line are gone, but the line break
  // between the two lines is kept.
  EXPECT_EQ(U8(entry->ToString()), "@param int $a the a\nmore");
  EXPECT_EQ(entry->Next(), nullptr);
  // Entry spans are positions in the file, not in the comment: the block starts at 100 and the `@`
  // stands 21 characters in, so the entry starts at 121. It ends right after `more`, at 151,
  // leaving out the line break.
  EXPECT_EQ(entry->Span().Start, 100 + static_cast<int32_t>(text.find(u'@')));
  EXPECT_EQ(entry->Span().End(), 100 + static_cast<int32_t>(text.find(u"more") + 4));
  EXPECT_EQ(U8(block.Text()), "");  // released once parsed

  // Covers a tag right after the opening, blank lines dropped before the summary but kept within
  // it, an `@` in the middle of a line, which starts no entry, and Windows line ends, which come
  // out as single line breaks.
  struct Case {
    std::u16string_view text;
    std::string summary;
    std::vector<std::string> entries;
  } cases[] = {
      {u"/**/", "", {}},
      {u"/** @a\n * @b */", "", {"@a", "@b"}},
      {u"/**\n *\n * First\n *\n * Second\n */", "First\n\nSecond", {}},
      {u"/** see x@y.z */", "see x@y.z", {}},
      {u"/**\r\n * S\r\n * @t one\r\n * two\r\n */", "S", {"@t one\ntwo"}},
  };
  for (const auto& c : cases) {
    PHPDocBlock b(Span(0, static_cast<int32_t>(c.text.size())), c.text);
    std::u16string s;
    EXPECT_EQ(b.HasSummary(s), !c.summary.empty()) << U8(c.text);
    EXPECT_EQ(U8(s), c.summary) << U8(c.text);
    std::vector<std::string> entries;
    for (IDocEntry* e = b.FirstEntry(); e; e = e->Next()) entries.push_back(U8(e->ToString()));
    EXPECT_EQ(entries, c.entries) << U8(c.text);
    EXPECT_EQ(DocBlockExtensions::GetElementOfType<IDocEntry>(b) != nullptr, !c.entries.empty());
  }
  PHPDocBlock empty(Span(0, 0), u"");
  std::u16string none;
  EXPECT_FALSE(empty.HasSummary(none));
  EXPECT_EQ(empty.FirstEntry(), nullptr);
}

TEST(PHPDocBlockTest, ConcurrentReadersSeeSummaryWithEntries) {
  for (int round = 0; round < 20; ++round) {
    // A new block per round, so the readers meet a block that has not been parsed yet and race to
    // be the first.
    PHPDocBlock block(Span(0, 30), u"/**\n * Sum\n * @return int\n */");
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
      readers.emplace_back([&] {
        std::u16string s;
        bool has = block.HasSummary(s);
        IDocEntry* e = block.FirstEntry();
        // A reader that finds the summary must find the entry too; a block half filled by another
        // thread would be counted here. The counter is atomic because the readers share it.
        if (!has || s != u"Sum" || !e || e->ToString() != u"@return int") ++bad;
      });
    }
    // The readers refer to `block` and `bad` on this thread's stack, so they must be finished
    // before the count is read and the round ends.
    for (auto& r : readers) r.join();
    EXPECT_EQ(bad.load(), 0);
  }
}

TEST(PHPDocBlockTest, AttachAndDetach) {
  Fixture x;
  LangElement* fn = x.f.Function(Span(20, 15), false, false, PhpMemberAttributes::None, nullptr, Name(u"f"), Span(29, 1),
                                 {}, {}, Span(30, 2), x.f.Block(Span(33, 2), {}));
  auto doc = x.f.CreateDocBlock(Span(0, 10), u"/** f */");
  PHPDocBlockHelper::SetPHPDocNoLock(*fn, doc);
  EXPECT_EQ(PHPDocBlockHelper::GetDocComment(*fn), doc);
  EXPECT_EQ(doc->ContainingElement(), fn);
  OrderRecorder r;
  r.VisitElement(fn);
  // The comment is visited straight after the function itself, before its other children.
  EXPECT_EQ(r.order[1], doc->AsLangElement());
  // Passing null detaches the comment. `doc` still holds a reference, so the block can be used
  // again at the end of the test.
  PHPDocBlockHelper::SetPHPDocNoLock(*fn, nullptr);
  EXPECT_EQ(PHPDocBlockHelper::GetDocComment(*fn), nullptr);
  // Blocks the factory makes keep their text in the tree's arena, narrow or wide,
  // wherever in a long text its one unit beyond Latin-1 stands.
  std::vector<std::u16string> texts = {u"/** caf\u00e9 */", u"/** 10 \u20ac */"};
  // Positions 0 and 44 are the first and last of the 45 units; the others fall in between, odd and
  // even, so both replacement characters get used. Their low byte is zero, so a test of the low
  // byte alone would not notice them.
  for (size_t at : {0, 9, 16, 33, 44}) {
    std::u16string body(45, u'\u00e9');
    body[at] = at % 2 ? u'\u0100' : u'\uff00';
    texts.push_back(u"/** " + body + u" */");
  }
  for (std::u16string_view text : texts) {
    auto arenaDoc = x.f.CreateDocBlock(Span(0, static_cast<int32_t>(text.size())), text);
    std::u16string summary;
    EXPECT_TRUE(arenaDoc->HasSummary(summary));
    // Cuts off the 4 characters of the opening with its space and the 3 of the closing with its
    // space.
    EXPECT_EQ(summary, text.substr(4, text.size() - 7));
  }
  // A doc comment standing alone is a statement over the block.
  auto* stmt = dynamic_cast<PHPDocStmt*>(x.f.PHPDoc(Span(), doc));
  // The statement was created with a default span and reports that of the block.
  EXPECT_EQ(stmt->Span(), Span(0, 10));
}
