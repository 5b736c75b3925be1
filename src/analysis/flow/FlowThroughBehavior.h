#pragma once
// What a call does to the caller's variables beyond its result: the callee
// hands the flow analysis assertion records, which the analysis applies to
// the caller's state after it has evaluated the call.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/contracts/INode.h"
#include "model/contracts/TypeContexts.h"
#include "model/contracts/TypeRefMask.h"

namespace Quillon::PHP::ControlFlow {

class IRoutine;

struct PostFlowAssertion {
  // 0 after every call, 1 when the call returned true, 2 when it returned false.
  int32_t Kind = 0;
  // The subject is asserted not to be of the type.
  bool Negated = false;
  // A variable of the caller, by name; or
  std::optional<std::u16string> Variable;
  // a parameter of the callee whose argument is the subject ("this": the
  // object a method was called on).
  std::optional<std::u16string> Parameter;
  // In the caller's type context.
  PHP::Nodes::TypeRef::TypeRefMask Type;
};

// Every callee with post-call effects has a summary too (declared, library
// and merged functions): the summary contract shares this one's vtable
// pointer.
class IFlowThroughBehavior : public virtual PHP::Nodes::IHasSummary {
 public:
  ~IFlowThroughBehavior() override = default;
  // Appends the call's effects (never removes any) and answers whether the
  // caller must apply them. `context` is the type context of the caller's
  // flow state.
  virtual bool PostFlow(const IRoutine& caller, PHP::Nodes::TypeRef::TypeRefContext& context,
                        const PHP::Nodes::TypeRef::ICallSiteContext* callSite,
                        std::vector<PostFlowAssertion>& assertions) const = 0;
};

}  // namespace Quillon::PHP::ControlFlow
