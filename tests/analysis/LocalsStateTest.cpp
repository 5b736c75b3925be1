// Block states: variables by index and name, existence facts, narrowed
// expressions, merging and copying along the edges of a graph.
#include <gtest/gtest.h>

#include "analysis/flow/LocalsState.h"
#include "parser/CodeSourceUnit.h"
#include "platform/Exceptions.h"
#include "syntax/SyntaxArena.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"

namespace {

using namespace Quillon::PHP::ControlFlow::Analysis;
using namespace Quillon::PHP::Syntax;
using namespace Quillon::PHP::Syntax::Ast;
using Helpers::ExpressionValue;
using Quillon::PHP::ControlFlow::TypeRef::PrimitiveTypeRef;

struct Routine {
  std::shared_ptr<LocalsTable> Table;
  std::shared_ptr<LocalsState::CommonState> Common;
  std::unique_ptr<LocalsState> State;
};

Routine MakeRoutine(std::vector<std::u16string> names) {
  std::vector<LocalVariable::VarInfo> vars;
  for (auto& n : names) vars.push_back({0, 0, n});
  Routine r;
  r.Table = std::make_shared<LocalsTable>(std::make_shared<TypeRefContext>(), std::move(vars));
  r.Common = std::make_shared<LocalsState::CommonState>(r.Table);
  r.State = std::make_unique<LocalsState>(r.Table, r.Common);
  return r;
}

Routine MakeRoutine(int count) {
  std::vector<std::u16string> names;
  for (int i = 0; i < count; ++i) names.push_back(u"v" + std::u16string(1, char16_t(u'0' + i / 10)) +
                                                  std::u16string(1, char16_t(u'0' + i % 10)));
  return MakeRoutine(std::move(names));
}

struct Parsed {
  std::shared_ptr<CodeSourceUnit> Unit;
  std::vector<Expression*> Exprs;
};

// The expressions of the expression statements of `<?php code`.
Parsed Expressions(std::u16string code) {
  Parsed p{CodeSourceUnit::ParseCode(u"<?php " + code, u"s.php"), {}};
  for (Statement* s : p.Unit->Ast()->Statements())
    if (auto* e = dynamic_cast<ExpressionStmt*>(s)) p.Exprs.push_back(e->Expression());
  return p;
}

// Names are compared four characters at a time and then one by one: a
// difference in any place, of any length, and names that are views into
// longer texts.
TEST(LocalsStateTest, VariableNamesMatchOnlyWhenEveryCharacterDoes) {
  const std::u16string longest = u"abcdefghijk";
  for (size_t length = 0; length <= longest.size(); ++length) {
    const std::u16string name = longest.substr(0, length);
    const std::u16string text = u"[" + name + u"]";
    const std::u16string_view inside = std::u16string_view(text).substr(1, length);
    EXPECT_TRUE(SameVarName(name, inside)) << length;
    EXPECT_FALSE(SameVarName(name, name + u"x")) << length;
    for (size_t at = 0; at < length; ++at) {
      std::u16string other = name;
      other[at] = u'X';
      EXPECT_FALSE(SameVarName(name, other)) << length << " at " << at;
      // A difference in the high byte of a character only.
      other[at] = static_cast<char16_t>(name[at] | 0x100);
      EXPECT_FALSE(SameVarName(other, name)) << length << " at " << at;
    }
  }
  // Looked up by name, each of a routine's variables finds its own index.
  std::vector<std::u16string> names;
  for (size_t length = 1; length <= longest.size(); ++length) names.push_back(longest.substr(0, length));
  auto r = MakeRoutine(names);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(r.Common->IndexOf(names[i]), static_cast<int32_t>(i));
  EXPECT_EQ(r.Common->IndexOf(u"abcdefghijX"), -1);
}

// The tree's names a common state is given let a use sharing their text be
// found at once; every other spelling of the same text is found as before,
// and a tree name that is not its variable's text stands for nothing.
TEST(LocalsStateTest, TreeNamesFindTheirVariablesAndNoOthers) {
  std::vector<LocalVariable::VarInfo> vars;
  for (const char16_t* n : {u"item", u"items", u"key", u"it"}) vars.push_back({0, 0, n});
  const VariableName item(u"item"), items(u"items"), wrong(u"value");
  auto table = std::make_shared<LocalsTable>(std::make_shared<TypeRefContext>(), std::move(vars));
  // "key" has no tree name; "it" is given one of another text.
  LocalsState::CommonState common(table, {item, items, VariableName(), wrong});
  const std::u16string itemsText = u"items";
  const struct {
    std::u16string_view Name;
    int32_t Index;
  } views[] = {
      {item.Value(), 0},
      {items.Value(), 1},
      {items.Value().substr(0, 4), 0},  // a shorter view of a kept text
      {items.Value().substr(0, 2), 3},
      {itemsText, 1},
      {u"key", 2},
      {wrong.Value(), -1},
      {u"ite", -1},
  };
  for (const auto& c : views) EXPECT_EQ(common.IndexOf(c.Name), c.Index) << std::u16string(c.Name).size();
  for (const auto& [name, index] : std::vector<std::pair<VariableName, int32_t>>{
           {item, 0}, {VariableName(u"items"), 1}, {VariableName(u"key"), 2}, {VariableName(u"it"), 3}, {wrong, -1}})
    EXPECT_EQ(common.IndexOf(name), index) << name.Value().size();
}

TEST(LocalsStateTest, SettingVoidClearsTheBitOfTheStateOnly) {
  auto r = MakeRoutine({u"x", u"y"});
  const TypeRefMask intMask = r.Table->TypeCtx().GetIntTypeMask();
  r.State->SetVar(u"x", intMask);
  EXPECT_TRUE(r.State->IsVarInitialized(0));
  r.State->SetVar(u"x", 0);
  EXPECT_FALSE(r.State->IsVarInitialized(0));
  EXPECT_EQ(r.Common->InitializedVars() & 1u, 1u);
  EXPECT_EQ(r.Table->VarTypes()[0], intMask);  // the routine-wide type keeps what was assigned
  // Names that are no variable change nothing.
  r.State->SetVar(u"nope", intMask);
  r.State->SetVarUsed(u"nope");
  EXPECT_EQ(r.Common->UsedVars(), 0u);
  EXPECT_EQ(r.State->GetVarType(u"nope"), TypeRefMask::AnyType());
}

TEST(LocalsStateTest, VariablesFrom64OnAreAlwaysInitializedAndNeverUnused) {
  auto r = MakeRoutine(70);
  const TypeRefMask s = r.Table->TypeCtx().GetStringTypeMask();
  for (int i = 0; i < 70; ++i) r.State->SetVarInternal(i, s);
  for (int i = 0; i < 60; ++i) r.Common->SetUsed(i);
  for (int i = 64; i < 70; ++i) {
    r.Common->SetUsed(i);
    r.State->SetVarInitialized(i, false);
    r.State->SetVarRef(i);
    EXPECT_TRUE(r.State->IsVarInitialized(i));
    EXPECT_EQ(r.State->VarTypes()[static_cast<size_t>(i)], s);
  }
  EXPECT_EQ(r.Table->ReferenceVars(), 0u);
  std::vector<std::u16string> unused;
  for (auto& v : r.Common->GetUnusedVars()) unused.push_back(v.VarName);
  EXPECT_EQ(unused, (std::vector<std::u16string>{u"v60", u"v61", u"v62", u"v63"}));
  for (int i = 60; i < 64; ++i) r.Common->SetUsed(i);
  EXPECT_TRUE(r.Common->GetUnusedVars().empty());
}

TEST(LocalsStateTest, ThisWithoutAVariableIsAnyObjectOrMixedWhenTheTableIsFull) {
  auto r = MakeRoutine({u"x"});
  const TypeRefMask t = r.State->GetVarType(u"this", false);
  EXPECT_TRUE(t.IncludesSubclasses());
  EXPECT_EQ(t.WithIncludesSubclasses(false), r.Table->TypeCtx().GetObjectTypeMask());
  EXPECT_EQ(r.State->GetVarType(u"This", false), TypeRefMask::AnyType());

  auto full = MakeRoutine({u"x"});
  auto& ctx = full.Table->TypeCtx();
  for (int i = 0; ctx.Count() < TypeRefContext::MaxTypes; ++i)
    ctx.GetClassTypeMask(QualifiedName(Name(u"C" + std::u16string(1, char16_t(u'A' + i / 26)) +
                                            std::u16string(1, char16_t(u'a' + i % 26)))));
  EXPECT_EQ(full.State->GetVarType(u"this", false), TypeRefMask::AnyType());
}

TEST(LocalsStateTest, MergedFactsSurviveOnlyWhereBothStatesHaveThem) {
  auto r = MakeRoutine({u"x"});
  LocalsState yes(*r.State), no(*r.State), none(*r.State);
  yes.SetConstraint(LocalsState::FunctionConstraint, u"f", true);
  no.SetConstraint(LocalsState::FunctionConstraint, u"F", false);
  LocalsState a(yes);
  EXPECT_FALSE(a.MergeFrom(no));  // a key in both keeps this state's value
  EXPECT_EQ(a.FunctionExists(u"f"), true);
  EXPECT_TRUE(a.MergeFrom(none));
  EXPECT_EQ(a.FunctionExists(u"f"), std::nullopt);
  EXPECT_EQ(a.Constraints(), nullptr);

  LocalsState joined(yes, no), joinedNone(yes, none);
  EXPECT_EQ(joined.FunctionExists(u"f"), true);
  EXPECT_EQ(joinedNone.Constraints(), nullptr);
}

// A merge that loses some of many facts keeps exactly those both sides
// have, wherever the lost ones stand, and a state whose facts it shared with
// a copy leaves the copy's alone.
TEST(LocalsStateTest, MergingFactsKeepsTheCommonOnesAndLeavesSharersAlone) {
  auto r = MakeRoutine({u"x"});
  const std::vector<std::u16string> names{u"a", u"b", u"c", u"d", u"e", u"f"};
  for (const auto& n : names) r.State->SetConstraint(LocalsState::ClassConstraint, n, true);
  for (size_t lost = 0; lost < names.size(); ++lost) {
    for (bool shared : {false, true}) {
      SCOPED_TRACE(testing::Message() << "lost " << lost << (shared ? " shared" : " own"));
      LocalsState other(*r.State), merged(*r.State);
      other.RemoveConstraint(LocalsState::ClassConstraint, names[lost]);
      other.RemoveConstraint(LocalsState::ClassConstraint, names[(lost + 3) % names.size()]);
      if (!shared) merged.SetConstraint(LocalsState::ClassConstraint, u"a", true);  // its own set
      EXPECT_TRUE(merged.MergeFrom(other));
      for (size_t i = 0; i < names.size(); ++i) {
        const bool kept = i != lost && i != (lost + 3) % names.size();
        EXPECT_EQ(merged.ClassExists(names[i]), kept ? std::optional<bool>(true) : std::nullopt) << i;
        EXPECT_EQ(r.State->ClassExists(names[i]), true) << i;
      }
      EXPECT_FALSE(merged.MergeFrom(other));
    }
  }
}

// Facts of every kind and the values of variables, learnt by two states in
// opposite orders: the states are equal, and a merge or a join keeps exactly
// the keys both sides have, whatever kinds stand between them.
TEST(LocalsStateTest, FactsAndValuesOfMixedKindsCompareAndMergeByKey) {
  auto r = MakeRoutine({u"x", u"y", u"z"});
  const Helpers::ValueRef seven = ExpressionValue::Int(7);
  const std::vector<std::pair<int32_t, std::u16string>> facts{
      {LocalsState::FunctionConstraint, u"f"}, {LocalsState::ClassConstraint, u"A"},
      {LocalsState::PropertyConstraint, u"A::p"}, {LocalsState::ClassConstraint, u"B"},
      {LocalsState::ConstantConstraint, u"C"}, {LocalsState::FunctionConstraint, u"g"}};
  auto fact = [](const LocalsState& s, int32_t kind, std::u16string_view subject) {
    switch (kind) {
      case LocalsState::ClassConstraint: return s.ClassExists(subject);
      case LocalsState::ConstantConstraint: return s.ConstantExists(subject);
      case LocalsState::PropertyConstraint: return s.PropertyExists(subject);
      default: return s.FunctionExists(subject);
    }
  };
  LocalsState forward(*r.State), backward(*r.State);
  forward.SetVarValue(u"z", seven);
  for (const auto& [kind, subject] : facts) forward.SetConstraint(kind, subject, true);
  forward.SetVarValue(u"x", seven);
  backward.SetVarValue(u"x", seven);
  for (auto it = facts.rbegin(); it != facts.rend(); ++it) backward.SetConstraint(it->first, it->second, true);
  backward.SetVarValue(u"z", seven);
  EXPECT_TRUE(forward == backward);
  backward.SetConstraint(LocalsState::ClassConstraint, u"b", false);  // the same key, another value
  EXPECT_FALSE(forward == backward);
  backward.SetConstraint(LocalsState::ClassConstraint, u"B", true);
  EXPECT_TRUE(forward == backward);

  for (size_t dropped = 0; dropped < facts.size(); ++dropped) {
    SCOPED_TRACE(testing::Message() << "dropped " << dropped);
    LocalsState other(backward);
    other.RemoveConstraint(facts[dropped].first, facts[dropped].second);
    other.SetVarValue(u"z", ExpressionValue::Unknown());
    LocalsState merged(forward), joined(forward, other);
    EXPECT_TRUE(merged.MergeFrom(other));
    for (size_t i = 0; i < facts.size(); ++i) {
      const std::optional<bool> expected = i == dropped ? std::nullopt : std::optional<bool>(true);
      EXPECT_EQ(fact(merged, facts[i].first, facts[i].second), expected) << i;
      EXPECT_EQ(fact(joined, facts[i].first, facts[i].second), expected) << i;
      EXPECT_EQ(fact(forward, facts[i].first, facts[i].second), true) << i;
    }
    // Of the values only x's is on both sides.
    ASSERT_NE(merged.Constraints(), nullptr);
    EXPECT_EQ(merged.Constraints()->size(), facts.size());
    EXPECT_TRUE(merged == joined);
    EXPECT_TRUE(merged == other);
    EXPECT_FALSE(merged.MergeFrom(other));
  }
}

// A refilled state has the source's expression types and none of its own,
// and the two change apart afterwards.
TEST(LocalsStateTest, CopyingReplacesExpressionTypes) {
  auto r = MakeRoutine({u"a"});
  auto p = Expressions(u"$a->b; $a->c; $a->d;");
  const TypeRefMask i = r.Table->TypeCtx().GetIntTypeMask(), s = r.Table->TypeCtx().GetStringTypeMask();
  LocalsState source(*r.State), target(*r.State);
  source.SetExpressionType(p.Exprs[0], i);
  source.SetExpressionType(p.Exprs[1], s);
  target.SetExpressionType(p.Exprs[2], s);
  target.CopyFrom(source);
  EXPECT_TRUE(target == source);
  TypeRefMask m;
  EXPECT_FALSE(target.TryGetExpressionType(p.Exprs[2], m));
  ASSERT_TRUE(target.TryGetExpressionType(p.Exprs[1], m));
  EXPECT_EQ(m, s);
  target.SetExpressionType(p.Exprs[0], s);
  ASSERT_TRUE(source.TryGetExpressionType(p.Exprs[0], m));
  EXPECT_EQ(m, i);
  target.CopyFrom(*r.State);  // a source without any
  EXPECT_FALSE(target.TryGetExpressionType(p.Exprs[0], m));
  EXPECT_TRUE(target == *r.State);
}

TEST(LocalsStateTest, MergeReportsOnlyRealChangesAndDropsExpressionTypes) {
  auto r = MakeRoutine({u"x", u"y"});
  auto p = Expressions(u"$a->b;");
  const TypeRefMask i = r.Table->TypeCtx().GetIntTypeMask(), s = r.Table->TypeCtx().GetStringTypeMask();
  r.State->SetVar(u"x", i);
  r.State->SetExpressionType(p.Exprs[0], s);
  EXPECT_FALSE(r.State->MergeFrom(*r.State));
  ASSERT_NE(r.State->ExpressionTypes(), nullptr);

  LocalsState same(*r.State);
  EXPECT_FALSE(r.State->MergeFrom(same));
  EXPECT_EQ(r.State->ExpressionTypes(), nullptr);

  LocalsState other(*r.State);
  other.SetVar(u"y", s);
  EXPECT_TRUE(r.State->MergeFrom(other));
  EXPECT_EQ(r.State->GetVarType(u"y"), s);
  EXPECT_TRUE(r.State->IsVarInitialized(1));
  EXPECT_FALSE(r.State->MergeFrom(other));
}

TEST(LocalsStateTest, MethodExistsAnswersTheFirstClassWithAKnownFact) {
  auto r = MakeRoutine({u"x"});
  auto& ctx = r.Table->TypeCtx();
  const TypeRefMask a = ctx.GetClassTypeMask(QualifiedName(Name(u"A")));
  const TypeRefMask b = ctx.GetClassTypeMask(QualifiedName(Name(u"B")));
  EXPECT_EQ(r.State->MethodExists(a | b, u"m"), std::nullopt);
  r.State->SetConstraint(LocalsState::FunctionConstraint, u"B::m", false);
  EXPECT_EQ(r.State->MethodExists(a | b, u"M"), false);
  EXPECT_EQ(r.State->MethodExists(a, u"m"), std::nullopt);
  EXPECT_EQ(r.State->MethodExists(TypeRefMask::AnyType(), u"m"), std::nullopt);
  EXPECT_EQ(r.State->MethodExists(0, u"m"), std::nullopt);
}

TEST(LocalsStateTest, FactsIgnoreCaseButNotKind) {
  auto r = MakeRoutine({u"x"});
  r.State->SetConstraint(LocalsState::ConstantConstraint, u"FOO", true);
  EXPECT_EQ(r.State->ConstantExists(u"foo"), true);
  EXPECT_EQ(r.State->ClassExists(u"FOO"), std::nullopt);
  // A variable's value shares the dictionary and dies when the variable is assigned.
  r.State->SetVarValue(u"x", ExpressionValue::Int(7));
  EXPECT_EQ(r.State->Constraints()->size(), 2u);
  r.State->SetVar(u"x", r.Table->TypeCtx().GetIntTypeMask());
  EXPECT_EQ(r.State->Constraints()->size(), 1u);
  r.State->SetVarValue(u"x", nullptr);  // null is a value, not "none stored"
  EXPECT_EQ(r.State->Constraints()->size(), 2u);
  r.State->SetVarValue(u"x", ExpressionValue::Unknown());
  EXPECT_EQ(r.State->Constraints()->size(), 1u);
}

TEST(LocalsStateTest, RemovingAnExpressionWithItsContainersRemovesMembersAndItems) {
  auto r = MakeRoutine({u"a"});
  auto p = Expressions(u"$a->b; $a['k']; $c->d; $a; ($a->b);");
  const TypeRefMask s = r.Table->TypeCtx().GetStringTypeMask();
  EXPECT_FALSE(r.State->RemoveExpressionType(p.Exprs[3], true));  // nothing recorded
  for (int i = 0; i < 3; ++i) r.State->SetExpressionType(p.Exprs[static_cast<size_t>(i)], s);
  TypeRefMask m;
  EXPECT_TRUE(r.State->TryGetExpressionType(p.Exprs[0], m));
  // Parentheses are unwrapped when storing, so ($a->b) is $a->b.
  r.State->SetExpressionType(p.Exprs[4], r.Table->TypeCtx().GetIntTypeMask());
  EXPECT_EQ(r.State->ExpressionTypes()->size(), 3u);
  EXPECT_FALSE(r.State->RemoveExpressionType(p.Exprs[3], false));  // a plain variable
  EXPECT_TRUE(r.State->RemoveExpressionType(p.Exprs[3], true));
  EXPECT_EQ(r.State->ExpressionTypes()->size(), 1u);
  EXPECT_TRUE(r.State->TryGetExpressionType(p.Exprs[2], m));
  // A plain variable answers its variable's type.
  r.State->SetExpressionType(p.Exprs[3], s);
  EXPECT_TRUE(r.State->TryGetExpressionType(p.Exprs[3], m));
  EXPECT_EQ(m, s);
}

TEST(LocalsStateTest, JoiningStatesOfDifferentRoutinesIsAnArgumentError) {
  auto one = MakeRoutine({u"x"}), two = MakeRoutine({u"x", u"y"});
  EXPECT_THROW(LocalsState(*one.State, *two.State), Quillon::Platform::ArgumentException);
}

TEST(LocalsStateTest, CopiesAreEqualUntilTheyDiffer) {
  auto r = MakeRoutine({u"x"});
  r.State->SetConstraint(LocalsState::ClassConstraint, u"A", true);
  LocalsState copy(*r.State);
  EXPECT_TRUE(copy == *r.State);
  EXPECT_EQ(copy.GetHashCode(), r.State->GetHashCode());
  copy.SetConstraint(LocalsState::ClassConstraint, u"A", false);
  EXPECT_FALSE(copy == *r.State);
  std::unique_ptr<LocalsState> target;
  LocalsState::CreateOrCopyFrom(target, copy);
  EXPECT_TRUE(*target == copy);
  LocalsState::CreateOrCopyFrom(target, *r.State);
  EXPECT_TRUE(*target == *r.State);
}

// States keep their first variables' types in place and the rest on the
// heap: around that boundary a copy, a join, a refill and a merge each keep
// their own types, and a write to one never shows in another.
TEST(LocalsStateTest, CopiesAndJoinsKeepOwnTypesOnBothSidesOfTheInPlaceLimit) {
  for (int count : {1, 11, 12, 13, 40}) {
    SCOPED_TRACE(count);
    auto r = MakeRoutine(count);
    auto& ctx = r.Table->TypeCtx();
    const TypeRefMask i = ctx.GetIntTypeMask(), s = ctx.GetStringTypeMask();
    for (int v = 0; v < count; ++v) r.State->SetVarInternal(v, v % 2 ? s : i);
    LocalsState copy(*r.State);
    ASSERT_EQ(copy.VarTypes().size(), static_cast<size_t>(count));
    EXPECT_TRUE(copy == *r.State);
    const int last = count - 1;
    copy.SetVarInternal(last, s | i);
    EXPECT_EQ(r.State->VarTypes()[static_cast<size_t>(last)], last % 2 ? s : i);
    EXPECT_FALSE(copy == *r.State);
    // The same for a copy whose types live in an arena that outlives it (a
    // graph's block states), and for a heap copy made from that one.
    SyntaxArena arena;
    {
      LocalsState placed(*r.State, arena);
      EXPECT_TRUE(placed == *r.State);
      placed.SetVarInternal(last, s | i);
      EXPECT_EQ(r.State->VarTypes()[static_cast<size_t>(last)], last % 2 ? s : i);
      EXPECT_TRUE(placed == copy);
      LocalsState fromPlaced(placed);
      fromPlaced.SetVarInternal(0, s | i);
      EXPECT_EQ(placed.VarTypes()[0], last == 0 ? s | i : i);
    }

    LocalsState joined(*r.State, copy);
    EXPECT_EQ(joined.VarTypes()[static_cast<size_t>(last)], s | i);
    for (int v = 0; v < last; ++v) EXPECT_EQ(joined.VarTypes()[static_cast<size_t>(v)], v % 2 ? s : i);

    std::unique_ptr<LocalsState> target;
    LocalsState::CreateOrCopyFrom(target, *r.State);
    EXPECT_FALSE(target->MergeFrom(*r.State));
    EXPECT_TRUE(target->MergeFrom(copy));
    EXPECT_TRUE(*target == joined);
    LocalsState::CreateOrCopyFrom(target, *r.State);
    EXPECT_TRUE(*target == *r.State);
    target->SetVarInternal(0, s | i);
    EXPECT_EQ(r.State->VarTypes()[0], i);
  }
}

// Handing a state over in place of copying it: the target ends as a copy
// would leave it, and the state left behind, copied into later, ends as the
// old source would have. Whether a state holds an empty list of facts or
// none is kept apart: a copy of an empty one keeps it, and a join reports a
// change for it.
TEST(LocalsStateTest, TakingOverAStateEndsAsACopyWould) {
  enum Held { None, Emptied, Some };
  auto r = MakeRoutine({u"x", u"y"});
  auto p = Expressions(u"$a->b; $a->c;");
  auto& ctx = r.Table->TypeCtx();
  const TypeRefMask i = ctx.GetIntTypeMask(), s = ctx.GetStringTypeMask();
  // Target and source differ in every part, so the one that ends up is known.
  auto make = [&](bool source, Held facts, Held exprs) {
    auto state = std::make_unique<LocalsState>(*r.State);
    state->SetVarInternal(source ? 1 : 0, source ? s : i);
    const std::u16string fact = source ? u"S" : u"T";
    if (facts != None) state->SetConstraint(LocalsState::ClassConstraint, fact, true);
    if (facts == Emptied) state->RemoveConstraint(LocalsState::ClassConstraint, fact);
    Expression* expr = p.Exprs[source ? 1 : 0];
    if (exprs != None) state->SetExpressionType(expr, source ? s : i);
    if (exprs == Emptied) state->RemoveExpressionType(expr, false);
    return state;
  };
  auto marks = [](const LocalsState& state) {
    return std::pair(state.Constraints() != nullptr, state.ExpressionTypes() != nullptr);
  };
  const LocalsState bare(*r.State);
  for (Held tf : {None, Emptied, Some})
    for (Held sf : {None, Emptied, Some})
      for (Held te : {None, Emptied, Some})
        for (Held se : {None, Emptied, Some}) {
          SCOPED_TRACE(testing::Message() << tf << sf << te << se);
          auto expected = make(false, tf, te);
          auto oldSource = make(true, sf, se);
          expected->CopyFrom(*oldSource);
          auto target = make(false, tf, te), source = make(true, sf, se);
          LocalsState::TakeOver(target, source);
          EXPECT_TRUE(*target == *expected);
          EXPECT_EQ(marks(*target), marks(*expected));
          oldSource->CopyFrom(bare);
          source->CopyFrom(bare);
          EXPECT_EQ(marks(*source), marks(*oldSource));
          EXPECT_EQ(expected->MergeFrom(bare), target->MergeFrom(bare));
        }
  // A state of another routine is copied: the target keeps its own length.
  auto other = MakeRoutine({u"x", u"y", u"z"});
  other.State->SetVarInternal(0, s);
  auto target = make(false, Some, Some);
  LocalsState::TakeOver(target, other.State);
  ASSERT_EQ(target->VarTypes().size(), 2u);
  EXPECT_EQ(target->VarTypes()[0], s);
  EXPECT_EQ(&target->Common(), r.Common.get());
  EXPECT_EQ(&other.State->Common(), other.Common.get());
}

TEST(LocalsStateTest, EvalMakesEverythingPossible) {
  auto r = MakeRoutine({u"x", u"y"});
  r.State->SetVar(u"x", r.Table->TypeCtx().GetIntTypeMask());
  r.State->SetConstraint(LocalsState::ClassConstraint, u"A", true);
  r.State->FlowThroughEval();
  EXPECT_TRUE(r.State->IsVarInitialized(1));
  EXPECT_EQ(r.Common->UsedVars(), ~0ull);
  EXPECT_EQ(r.Table->ReferenceVars(), ~0ull);
  EXPECT_EQ(r.State->Constraints(), nullptr);
  EXPECT_TRUE(r.State->VarTypes()[0].IsHint());
  EXPECT_EQ(r.State->VarTypes()[0].WithIsHint(false), r.Table->TypeCtx().GetIntTypeMask());
}

}  // namespace
