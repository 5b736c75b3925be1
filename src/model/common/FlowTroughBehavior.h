#pragma once
// The effects of a call that the callee's doc tags describe: a global
// variable's type after a call from a file's top-level code (@global), the
// narrowing of an argument (@phpstan-assert, @psalm-assert and their -if-true
// and -if-false forms) and the type of the object a method was called on
// (@phpstan-self-out, @phpstan-this-out). Declared and library functions
// answer through this one routine.
#include <vector>

#include "analysis/flow/FlowThroughBehavior.h"
#include "model/contracts/TypeContexts.h"
#include "text/Names.h"

namespace Quillon::PHP::Syntax::Ast {
class IDocEntry;
}

namespace Quillon::PHP::Nodes::Common {

// A callee as the post-call effects see it. Both implementers (declared and
// library functions) apply the effects themselves, so this contract derives
// from that one and shares its vtable pointer.
class IFlowContextNode : public ControlFlow::IFlowThroughBehavior {
 public:
  ~IFlowContextNode() override = default;
  // The first entry of the parsed doc block, or null.
  virtual Syntax::Ast::IDocEntry* Entries() const = 0;
  // Where the type texts are read; null for library functions.
  virtual const Syntax::NamingContext* Naming() const = 0;
};

struct FlowTroughBehavior {
  // The callee is also the type context of its type texts unless the call
  // site is one; a callee that is neither reads them in the global context.
  static bool PostFlow(const IFlowContextNode& callee, bool globals, bool asserts, const ControlFlow::IRoutine& caller,
                       TypeRef::TypeRefContext& context, const TypeRef::ICallSiteContext* callSite,
                       std::vector<ControlFlow::PostFlowAssertion>& assertions);
};

}  // namespace Quillon::PHP::Nodes::Common
