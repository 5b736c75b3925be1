/*
 * Turns a callee's doc tags into post-call assertion records appended to the caller's list. It
 * first picks the context that type texts are read in, then walks the linked doc entries once for
 * each tag family: globals, asserts, self-out. The `globals` and `asserts` flags gate these
 * passes, with self-out tags handled under `asserts`. Existing records in the list are left in
 * place.
 */
#include "model/common/FlowTroughBehavior.h"

#include "analysis/flow/IRoutine.h"
#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "phpdoc/tags/TypedTags.h"
#include "syntax/Statements.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Common {

namespace SA = Syntax::Ast;
using ControlFlow::PostFlowAssertion;

namespace {

// The view borrows the tag's own string, so it must not outlive the tag; a tag without a type
// gives an empty view.
std::u16string_view TextOf(const DocComments::TypeVarDescTag& tag) {
  return tag.TypeName() ? std::u16string_view(*tag.TypeName()) : std::u16string_view();
}

}  // namespace

bool FlowTroughBehavior::PostFlow(const IFlowContextNode& callee, bool globals, bool asserts,
                                  const ControlFlow::IRoutine& caller, TypeRef::TypeRefContext& context,
                                  const TypeRef::ICallSiteContext* callSite,
                                  std::vector<PostFlowAssertion>& assertions) {
  const TypeRef::ITypeContext* types = FastCast<const TypeRef::ITypeContext>(callSite);
  if (!types) types = FastCast<const TypeRef::ITypeContext>(&callee);
  if (!types) types = &ControlFlow::TypeRef::TypeContextExtensions::EmptyGlobalTypeContext::Instance();
  // Names in the text resolve through the callee's naming context, while the resulting mask is
  // built in `context` and has to be read with it.
  auto mask = [&](std::u16string_view text) {
    return ControlFlow::TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(context, text, callee.Naming(), types,
                                                                         callSite);
  };

  bool appendedGlobal = false;
  if (globals && FastCast<const SA::GlobalCode>(caller.Element())) {
    for (SA::IDocEntry* e = callee.Entries(); e; e = e->Next()) {
      auto* tag = FastCast<DocComments::GlobalTag>(e);
      if (!tag || tag->VariableText() == nullptr || tag->VariableText()->empty() || !tag->TypeName()) continue;
      PostFlowAssertion record;
      record.Variable = *tag->VariableText();
      record.Type = mask(TextOf(*tag));
      assertions.push_back(std::move(record));
      appendedGlobal = true;
    }
  }
  if (!asserts) return appendedGlobal;

  for (SA::IDocEntry* e = callee.Entries(); e; e = e->Next()) {
    auto* tag = FastCast<DocComments::AssertTag>(e);
    if (!tag) continue;
    std::u16string_view text = TextOf(*tag);
    if (text.empty()) continue;
    PostFlowAssertion record;
    // The negation mark is stripped before the equality mark, so "!=Foo" becomes a negated "Foo".
    // A lone "!" leaves nothing, hence the second emptiness test before front().
    if (text.front() == u'!') {
      record.Negated = true;
      text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == u'=') text.remove_prefix(1);
    const std::u16string_view name = tag->NameView();
    // A name with neither suffix keeps the record's default Kind.
    if (name.ends_with(u"-assert-if-true")) record.Kind = 1;
    else if (name.ends_with(u"-assert-if-false")) record.Kind = 2;
    record.Parameter = tag->VariableText() ? *tag->VariableText() : std::u16string();
    record.Type = mask(text);
    // "Not of every type" is void: applied, it would wipe the caller's
    // variable, so an unknown or mixed negation says nothing.
    if (record.Negated && ControlFlow::TypeRef::TypeRefContextExtensions::IsMixedOnly(context, record.Type)) continue;
    assertions.push_back(std::move(record));
  }
  // A separate pass puts these records after the assert records, whatever the tags' order in the
  // comment.
  for (SA::IDocEntry* e = callee.Entries(); e; e = e->Next()) {
    auto* tag = FastCast<DocComments::SelfOutTag>(e);
    if (!tag || TextOf(*tag).empty()) continue;
    PostFlowAssertion record;
    record.Parameter = u"this";
    record.Type = mask(TextOf(*tag));
    assertions.push_back(std::move(record));
  }
  // With `asserts` set the result is true even when no record was appended.
  return true;
}

}  // namespace Quillon::PHP::Nodes::Common
