// Choosing among a merged function's declarations by the call: the argument
// count first, then the declarations the target PHP version removed, then
// literal arguments that cannot be what a parameter takes.
#include <gtest/gtest.h>

#include "analysis/flow/MergedTableNodes.h"
#include "analysis/types/MergedFunctionHelper.h"
#include "analysis/types/TypeRefContext.h"
#include "support/ParsedModelFile.h"
#include "syntax/TreeVisitor.h"
#include "syntax/Variables.h"

namespace Quillon::Testing {
namespace {

namespace Ast = PHP::Syntax::Ast;
namespace Tables = PHP::Nodes::Tables;
using PHP::ControlFlow::TypeRef::TypeRefContext;
using PHP::ControlFlow::TypeRef::Helpers::MergedFunctionHelper;
using PHP::Nodes::TypeRef::TypeRefMask;

// A declaration with parameters of the kinds written: 'a' array, 's' string,
// 'u' a union of both, 'm' mixed; optional ones after `required`.
class Overload final : public Tables::ITableFunction, public PHP::Nodes::INodePlatform {
 public:
  // With the defaults an overload declares no parameter names and is not removed, so a test case
  // spells out only what it varies. The length of kinds fixes the parameter count: "mm" with
  // required 2 takes exactly two arguments, while "am" with required 1 takes one or two.
  Overload(std::string kinds, int32_t required, std::vector<std::u16string> names = {}, bool removed = false)
      : kinds_(std::move(kinds)), required_(required), names_(std::move(names)), removed_(removed) {}

  PHP::Syntax::QualifiedName QualifiedName() const override { return PHP::Syntax::QualifiedName(PHP::Syntax::Name(u"f")); }
  PHP::Nodes::TypeRef::TypeAliasRefs TypeArguments() const override { return {}; }
  TypeRefMask GetReturnType(TypeRefContext&, const PHP::Nodes::TypeRef::ICallSiteContext*, PHP::Nodes::AnalysisContext&) const override {
    return TypeRefMask::AnyType();
  }
  bool ReturnsStatic() const override { return false; }
  bool ReturnsByRef() const override { return false; }
  Tables::NoReturnFlags NoReturnFlags() const override { return Tables::NoReturnFlags::None; }
  int32_t ParamsCount() const override { return static_cast<int32_t>(kinds_.size()); }
  int32_t RequiredParamsCount() const override { return required_; }
  // The out parameter is itself the loop counter, so on a hit it already holds the position: with
  // names a and b, looking up b returns true with index 1. On a miss it is reset to -1 rather than
  // left at the list's length. An overload built without names misses on every lookup.
  bool TryGetParamByName(std::u16string_view name, int32_t& index) const override {
    for (index = 0; index < static_cast<int32_t>(names_.size()); ++index)
      if (names_[static_cast<size_t>(index)] == name) return true;
    index = -1;
    return false;
  }
  // The range check comes before the cast to size_t, so a negative index never reaches the string.
  // A position past the last parameter takes any type and so cannot rule the overload out by
  // itself. For "am", index 0 gives the array mask, and indexes 1 and 2 both give any type, the
  // first through the default case and the second through the range check.
  TypeRefMask GetExpectedParamType(TypeRefContext& context, int32_t index, const PHP::Nodes::TypeRef::ICallSiteContext*) const override {
    if (index < 0 || index >= ParamsCount()) return TypeRefMask::AnyType();
    switch (kinds_[static_cast<size_t>(index)]) {
      case 'a': return context.GetArrayTypeMask();
      case 's': return context.GetStringTypeMask();
      // Both bits are set, so an array literal and a string literal each overlap the mask.
      case 'u': return context.GetArrayTypeMask() | context.GetStringTypeMask();
      default: return TypeRefMask::AnyType();
    }
  }
  // With no variadic parameter, ParamsCount is a hard upper limit: four arguments fit neither "m"
  // nor "mm".
  bool IsParamByRef(int32_t) const override { return false; }
  bool IsParamVariadic(int32_t) const override { return false; }
  // The environment is ignored and the three optional outputs are left untouched, so the
  // constructor's flag alone decides whether this overload counts as removed.
  PHP::Nodes::PlatformCheckResult CheckTargetPlatform(const PHP::Nodes::Environments::PhpEnvironmentId&,
                                                      std::optional<PHP::Nodes::Environments::Version>&,
                                                      std::optional<std::u16string>&, std::optional<std::u16string>&) const override {
    return removed_ ? PHP::Nodes::PlatformCheckResult::Removed : PHP::Nodes::PlatformCheckResult::None;
  }

 private:
  std::string kinds_;
  int32_t required_;
  std::vector<std::u16string> names_;
  bool removed_;
};

// The signature of every call of the file, in order.
struct Calls {
  // The pointers in signatures lead into this file's tree, so the two are kept together and a
  // signature is used only while its Calls object lives.
  ParsedFile file;
  std::vector<const Ast::CallSignature*> signatures;
  explicit Calls(const std::u16string& code) : file(ParseFile(u"<?php " + code)) {
    struct Walker : PHP::Syntax::TreeVisitor {
      std::vector<const Ast::CallSignature*>* out = nullptr;
      void VisitElement(Ast::LangElement* e) override {
        // A call is recorded before its children are visited, so an outer call precedes those
        // nested in its arguments. The cast also yields null for a null element, which is then
        // passed on to the base visitor.
        if (auto* call = dynamic_cast<const Ast::FunctionCall*>(e)) out->push_back(&call->CallSignature());
        TreeVisitor::VisitElement(e);
      }
    } walker;
    // This has to be set before the walk starts, since the visitor writes through the pointer at
    // the first call it meets.
    walker.out = &signatures;
    walker.VisitElement(file.Code());
  }
};

using Candidates = std::vector<std::shared_ptr<const Tables::ITableFunction>>;

// "-" when nothing was chosen, the candidate's position, or the positions a merged answer keeps.
std::string Select(const Candidates& candidates, const Ast::CallSignature& signature) {
  std::shared_ptr<const Tables::ITableFunction> result;
  const PHP::Nodes::Environments::PhpEnvironmentId environment;
  // A refusal should leave the result empty. If it returns false with a result set, the answer is
  // "?", which no case expects, so the test fails.
  if (!MergedFunctionHelper::TrySelectBestOverload(candidates, environment, signature, result)) return result ? "?" : "-";
  std::string answer;
  auto parts = PHP::ControlFlow::Analysis::Tables::MergedFunction::Split(result);
  // Parts are matched to candidates by pointer, not by content, and their positions are joined
  // without a separator. If the first and third of three candidates survive, the answer is "02".
  for (const auto& part : parts)
    for (size_t i = 0; i < candidates.size(); ++i)
      if (candidates[i] == part) answer += std::to_string(i);
  return answer;
}

TEST(OverloadSelectionTest, CallsPickTheOverloadsThatFit) {
  // The cases below refer to these calls by position from 0: call 2 is f('x'), call 4 passes only
  // b by name, and call 5 is the callable conversion, which has no arguments to count.
  Calls calls(u"f(1, 2); f(1, 2, 3, 4); f('x'); f([1]); f(b: 'x'); f(...); f(1);");
  // Stops the test before a case can index past the recorded calls.
  ASSERT_EQ(calls.signatures.size(), 7u);
  auto one = std::make_shared<Overload>("m", 1);
  auto two = std::make_shared<Overload>("mm", 2);
  auto arrayFirst = std::make_shared<Overload>("a", 1);
  auto stringFirst = std::make_shared<Overload>("s", 1);
  auto unionFirst = std::make_shared<Overload>("u", 1);
  // Nothing is required in either of these two, so a call that passes only b fits both by count,
  // and just the declared names tell them apart.
  auto named = std::make_shared<Overload>("mm", 0, std::vector<std::u16string>{u"a", u"b"});
  auto unnamed = std::make_shared<Overload>("mm", 0, std::vector<std::u16string>{u"a", u"c"});
  auto removed = std::make_shared<Overload>("m", 1, std::vector<std::u16string>{}, true);
  // A second object rather than the first one listed twice, because Select identifies candidates
  // by pointer.
  auto removedToo = std::make_shared<Overload>("m", 1, std::vector<std::u16string>{}, true);
  // Takes a single argument like arrayFirst, so for f('x') both pass the count and it is the
  // string literal that drops them.
  auto arrayOrMore = std::make_shared<Overload>("am", 1);
  struct Case {
    const char* what;
    Candidates candidates;
    size_t call;
    const char* expected;
  } cases[] = {
      {"the count alone picks the 2-parameter overload", {one, two}, 0, "1"},
      {"no count fits: everything goes on, nothing narrows", {one, two}, 1, "-"},
      {"a string literal drops the array overload", {arrayFirst, stringFirst}, 2, "1"},
      {"an array literal drops the string overload", {arrayFirst, stringFirst}, 3, "0"},
      {"a union never drops an overload", {unionFirst, stringFirst}, 3, "0"},
      {"a name only one overload declares", {named, unnamed}, 4, "0"},
      {"a callable conversion narrows only by platform", {one, two, removed}, 5, "01"},
      {"removed in the target version: the other two merged", {one, removed, stringFirst}, 6, "02"},
      {"every overload dropped gives false", {arrayFirst, arrayOrMore}, 2, "-"},
      {"all removed: nothing narrows", {removed, removedToo}, 6, "-"},
  };
  // In the "02" case f(1) fits all three by count, the removed one goes, and the integer literal
  // does not rule out the string parameter, so positions 0 and 2 are merged.
  for (const Case& c : cases)
    EXPECT_EQ(Select(c.candidates, *calls.signatures[c.call]), c.expected) << c.what;
}

}  // namespace
}  // namespace Quillon::Testing
