/*
 * Narrows the candidates for a call in up to three stages: by argument count, by target platform
 * and by what literal or named arguments rule out. Each stage works on the survivors of the one
 * before, and the search ends as soon as one is left. A stage that rejects everybody is ignored,
 * because the next one starts again from the full set. If several survive but fewer than were
 * given, they are merged into one node.
 */
#include "analysis/types/MergedFunctionHelper.h"

#include "analysis/flow/MergedTableNodes.h"
#include "analysis/flow/SemanticUtils.h"
#include "analysis/types/TypeRefContext.h"
#include "model/contracts/INode.h"
#include "syntax/Expressions.h"
#include "syntax/Variables.h"
#include "text/ListObjectPool.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

namespace {

using PHP::Nodes::Tables::ITableFunction;
using FunctionPtr = std::shared_ptr<const ITableFunction>;
using FunctionList = std::vector<FunctionPtr>;

// A candidate that carries no platform information stays in, and so does one with any check result
// other than Removed.
bool WasRemoved(const ITableFunction& candidate, const PHP::Nodes::Environments::PhpEnvironmentId& environment) {
  auto* platform = FastCast<const PHP::Nodes::INodePlatform>(&candidate);
  if (!platform) return false;
  std::optional<PHP::Nodes::Environments::Version> version;
  std::optional<std::u16string> message, replacement;
  return platform->CheckTargetPlatform(environment, version, message, replacement) == PHP::Nodes::PlatformCheckResult::Removed;
}

bool IsStringLiteral(const Syntax::Ast::Expression* expression) {
  return FastCast<const Syntax::Ast::StringLiteral>(expression) ||
         FastCast<const Syntax::Ast::BinaryStringLiteral>(expression);
}

// Whether one argument rules the candidate out: a string literal where the
// parameter takes an array, an array literal where it takes a string, or a
// parameter name the candidate does not declare.
bool Rejects(const ITableFunction& candidate, const Syntax::Ast::ActualParam& argument, int32_t position) {
  const Syntax::Ast::Expression* expression = argument.GetExpression();
  if (!expression) return false;
  int32_t index = position;
  // A named argument is matched by name, which replaces the positional index; an unknown name
  // rules the candidate out at once.
  if (auto name = argument.Name())
    if (!candidate.TryGetParamByName(name->Name().Value(), index)) return true;
  // The expected mask is expressed in this temporary context, so the array and string masks it is
  // tested against must come from the same one.
  TypeRefContext context;
  const TypeRefMask expected = candidate.GetExpectedParamType(context, index, nullptr);
  // A union says nothing about which overload is meant.
  if (expected.IsVoid() || expected.IsAnyType() || !expected.IsSingleType()) return false;
  if ((expected & context.IsArrayMask()) != 0 && IsStringLiteral(expression)) return true;
  if ((expected & context.IsStringMask()) != 0 && FastCast<const Syntax::Ast::ArrayEx>(expression)) return true;
  return false;
}

}  // namespace

// The result is null whenever this returns false.
bool MergedFunctionHelper::TrySelectBestOverload(std::span<const FunctionPtr> candidates,
                                                 const PHP::Nodes::Environments::PhpEnvironmentId& environment,
                                                 const Syntax::Ast::CallSignature& signature, FunctionPtr& result) {
  result = nullptr;
  Utilities::ObjectPoolScope<FunctionList> scope(Utilities::ListObjectPool<FunctionPtr>::Allocate(),
                                                 Utilities::ListObjectPool<FunctionPtr>::Pool());
  FunctionList& list = *scope;
  const bool callableConvert = signature.IsCallableConvert();
  auto refill = [&] { list.assign(candidates.begin(), candidates.end()); };
  auto single = [&] {
    if (list.size() != 1) return false;
    result = list.front();
    return true;
  };

  if (!callableConvert) {
    const int32_t given = Analysis::Helpers::SemanticUtils::GetParamsCount(signature.Parameters);
    // With 2 arguments a candidate with 1 required and 3 declared parameters stays, while one
    // requiring 3 drops out.
    for (const auto& candidate : candidates)
      if (candidate && candidate->RequiredParamsCount() <= given && given <= candidate->ParamsCount()) list.push_back(candidate);
    if (single()) return true;
  }
  // The list is empty here for f(...), which has no arguments to count, and when no candidate
  // fitted the count.
  if (list.empty()) refill();

  // Going from the back keeps the indices still to be visited valid after an erase.
  for (size_t i = list.size(); i-- > 0;)
    if (list[i] && WasRemoved(*list[i], environment)) list.erase(list.begin() + static_cast<ptrdiff_t>(i));
  if (single()) return true;

  if (!signature.Parameters.empty() && !callableConvert) {
    if (list.empty()) refill();
    for (size_t i = list.size(); i-- > 0;) {
      if (!list[i]) continue;
      int32_t position = 0;
      for (const auto& argument : signature.Parameters) {
        if (Rejects(*list[i], argument, position++)) {
          list.erase(list.begin() + static_cast<ptrdiff_t>(i));
          // The candidate at i is gone, so its remaining arguments must not be tested: list[i]
          // would now be another candidate or lie past the end.
          break;
        }
      }
    }
    if (single()) return true;
  }

  // A list of one has already returned, so fewer than two means nobody is left, and a full-sized
  // list means nothing was narrowed.
  if (list.size() < 2 || list.size() >= candidates.size()) return false;
  // The merged node gets a list of its own, since the working list belongs to the pool scope and
  // goes back when this function ends.
  result = Analysis::Tables::MergedFunction::Merge(FunctionList(list.begin(), list.end()));
  return true;
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
