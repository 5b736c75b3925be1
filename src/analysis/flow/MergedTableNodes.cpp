/*
 * Combines the answers of several declarations of one name into one, with a rule chosen for each
 * question. Type masks are united; yes-or-no questions about a function hold when one part says
 * yes, while those about a class need the parts to agree. Where answers cannot be united, the
 * first part that has one decides, or a disagreement gives an empty result. Member lookups on a
 * class gather what each part finds and merge that in turn, so a merged class hands out merged
 * methods. The nodes keep no results: each call asks the parts again.
 */
#include "analysis/flow/MergedTableNodes.h"

#include <algorithm>
#include <climits>

#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Tables {

namespace {

using PHP::Nodes::PlatformCheckResult;
using PHP::Nodes::Environments::Version;

// Stops at the first part that passes; an empty list gives false. Parts are dereferenced
// unchecked, so the list must hold no null pointers.
template <class Parts, class F>
bool AnyPart(const Parts& parts, F&& test) {
  return std::any_of(parts.begin(), parts.end(), [&](const auto& part) { return test(*part); });
}

// Stops at the first part that fails. An empty list gives true, which the class flags never meet
// in a node built by Merge, as that takes at least two parts.
template <class Parts, class F>
bool AllParts(const Parts& parts, F&& test) {
  return std::all_of(parts.begin(), parts.end(), [&](const auto& part) { return test(*part); });
}

// Null when the part does not implement T, which callers use to skip the part or fall back. The
// pointer is borrowed from the part's shared_ptr and must not outlive it.
template <class T>
const T* As(const auto& part) {
  return FastCast<const T>(part.get());
}

}  // namespace

PHP::Nodes::Environments::PhpEnvironmentId PhpEnvironmentProjectExtensions::DefaultId() {
  PHP::Nodes::Environments::PhpEnvironmentId id;
  id.Name = u"PHP";
  id.Revision = 1;
  return id;
}

// A null project is allowed and counts as one with no environment configured.
PHP::Nodes::Environments::PhpEnvironmentId PhpEnvironmentProjectExtensions::EnvironmentIdOrDefault(const IHasPhpEnvironment* project) {
  if (project)
    if (auto id = project->PhpEnvironmentId()) return *id;
  return DefaultId();
}

// ---------------------------------------------------------------- functions

Syntax::QualifiedName MergedFunction::QualifiedName() const { return Parts().front()->QualifiedName(); }

// The union of the parts' masks: with one declaration returning int and another string, the result
// holds both. All parts get the same context, so their bits can be joined directly.
TypeRefMask MergedFunction::GetReturnType(TypeRefContext& context, const ICallSiteContext* callSite,
                                          PHP::Nodes::AnalysisContext& analysis) const {
  TypeRefMask result = 0;
  for (const auto& part : Parts()) result |= part->GetReturnType(context, callSite, analysis);
  return result;
}

// One declaration is enough, since the call may be bound to that one at run time.
bool MergedFunction::ReturnsStatic() const { return AnyPart(Parts(), [](const ITableFunction& f) { return f.ReturnsStatic(); }); }
bool MergedFunction::ReturnsByRef() const { return AnyPart(Parts(), [](const ITableFunction& f) { return f.ReturnsByRef(); }); }

PHP::Nodes::Tables::NoReturnFlags MergedFunction::NoReturnFlags() const {
  auto flags = PHP::Nodes::Tables::NoReturnFlags::None;
  for (const auto& part : Parts()) flags = flags | part->NoReturnFlags();
  return flags;
}

// The longest parameter list counts: f($a) and f($a, $b) give 2. An index below this count can
// therefore lie past the end of a shorter part's list, and the by-index methods still pass it to
// that part.
int32_t MergedFunction::ParamsCount() const {
  int32_t result = 0;
  for (const auto& part : Parts()) result = std::max(result, part->ParamsCount());
  return result;
}

// The least demanding declaration counts: f($a) and f($a, $b), with nothing optional, give 1, so a
// call that satisfies either has enough arguments. The starting INT32_MAX is only a neutral value
// for min.
int32_t MergedFunction::RequiredParamsCount() const {
  int32_t result = INT32_MAX;
  for (const auto& part : Parts()) result = std::min(result, part->RequiredParamsCount());
  return result;
}

// The index is the position in the first part that knows the name; another part may have the same
// name elsewhere. A failure also sets index to 0, a valid position, so callers must look at the
// returned bool.
bool MergedFunction::TryGetParamByName(std::u16string_view name, int32_t& index) const {
  for (const auto& part : Parts())
    if (part->TryGetParamByName(name, index)) return true;
  index = 0;
  return false;
}

TypeRefMask MergedFunction::GetExpectedParamType(TypeRefContext& context, int32_t index, const ICallSiteContext* callSite) const {
  TypeRefMask result = 0;
  for (const auto& part : Parts()) result |= part->GetExpectedParamType(context, index, callSite);
  return result;
}

bool MergedFunction::IsParamByRef(int32_t index) const {
  return AnyPart(Parts(), [&](const ITableFunction& f) { return f.IsParamByRef(index); });
}

bool MergedFunction::IsParamVariadic(int32_t index) const {
  return AnyPart(Parts(), [&](const ITableFunction& f) { return f.IsParamVariadic(index); });
}

bool MergedFunction::PostFlow(const IRoutine& caller, TypeRefContext& context, const ICallSiteContext* callSite,
                              std::vector<ControlFlow::PostFlowAssertion>& assertions) const {
  // The call to PostFlow stands left of the ||, so it runs even when apply is already true. With
  // the operands swapped, short-circuiting would skip the assertions of the later parts.
  bool apply = false;
  for (const auto& part : Parts())
    if (auto* behavior = As<ControlFlow::IFlowThroughBehavior>(part))
      apply = behavior->PostFlow(caller, context, callSite, assertions) || apply;
  return apply;
}

// Reports a platform restriction only when all parts report one: a single usable declaration makes
// the name usable. Read the out values only when the result is not None, since an early return can
// leave those of a previous part in them.
PlatformCheckResult MergedFunction::CheckTargetPlatform(const PHP::Nodes::Environments::PhpEnvironmentId& environment,
                                                        std::optional<Version>& version, std::optional<std::u16string>& message,
                                                        std::optional<std::u16string>& replacement) const {
  version.reset();
  message.reset();
  replacement.reset();
  PlatformCheckResult taken = PlatformCheckResult::None;
  bool versionTaken = false;
  for (const auto& part : Parts()) {
    auto* platform = As<PHP::Nodes::INodePlatform>(part);
    // A part that knows nothing of platforms counts as unrestricted, which settles the question
    // for the whole name.
    if (!platform) return PlatformCheckResult::None;
    std::optional<Version> partVersion;
    std::optional<std::u16string> partMessage, partReplacement;
    const PlatformCheckResult code = platform->CheckTargetPlatform(environment, partVersion, partMessage, partReplacement);
    if (code == PlatformCheckResult::None) return PlatformCheckResult::None;
    // Until some part has given a version, each part's answer replaces the one before, message and
    // replacement included. Once a version is held, later parts can only adjust it or end the
    // check.
    if (!versionTaken) {
      taken = code;
      version = partVersion;
      message = std::move(partMessage);
      replacement = std::move(partReplacement);
      versionTaken = partVersion.has_value();
      continue;
    }
    // Different kinds of restriction have no common version to report, so they cancel each other.
    if (code != taken) return PlatformCheckResult::None;
    if (!partVersion) continue;
    // Codes 1 and 4 keep the lowest version, codes 2, 3 and 5 the highest. Parts with 7.4 and 8.1
    // give 7.4 under code 1 and 8.1 under code 2. The message stays that of the part whose version
    // was taken first.
    const int32_t value = static_cast<int32_t>(code);
    if (value == 1 || value == 4)
      version = std::min(*version, *partVersion);
    else if (value == 2 || value == 3 || value == 5)
      version = std::max(*version, *partVersion);
  }
  return taken;
}

// ---------------------------------------------------------------- constants and variables

TypeRefMask MergedConstant::GetType(TypeRefContext& context, const ICallSiteContext* access) const {
  TypeRefMask result = 0;
  for (const auto& part : Parts()) result |= part->GetType(context, access);
  return result;
}

TypeRefMask MergedVar::GetExpectedType(TypeRefContext& context, const ICallSiteContext* access, int32_t flags) const {
  TypeRefMask result = 0;
  for (const auto& part : Parts()) {
    result |= part->GetExpectedType(context, access, flags);
    // Nothing can widen the any type, so the remaining parts need not be asked.
    if (result.IsAnyType()) break;
  }
  return result;
}

// Joins through MergeMixedAware instead of a plain |=, and so needs the context for each step.
// Unlike MergedVar it asks all parts, with no early exit.
TypeRefMask MergedProperty::GetExpectedType(TypeRefContext& context, const ICallSiteContext* access, int32_t flags) const {
  TypeRefMask result = 0;
  for (const auto& part : Parts())
    result = TypeRef::TypeRefContextExtensions::MergeMixedAware(context, result, part->GetExpectedType(context, access, flags));
  return result;
}

// Taken from the first part alone, not combined; a first part that is no type member gives None
// even if a later one has attributes.
Syntax::PhpMemberAttributes MergedProperty::MemberAttributes() const {
  auto* member = As<PHP::Nodes::Tables::ITableTypeMember>(Parts().front());
  return member ? member->MemberAttributes() : Syntax::PhpMemberAttributes::None;
}

// A first part that is no type member still has a variable name, which is used instead.
Syntax::Name MergedProperty::MemberName() const {
  auto* member = As<PHP::Nodes::Tables::ITableTypeMember>(Parts().front());
  return member ? member->MemberName() : Syntax::Name(Parts().front()->Name());
}

Syntax::QualifiedName MergedProperty::MemberOf() const {
  auto* member = As<PHP::Nodes::Tables::ITableTypeMember>(Parts().front());
  return member ? member->MemberOf() : Syntax::QualifiedName();
}

// An empty summary counts as missing, so a declaration without documentation does not hide the
// text of a later one.
std::optional<std::u16string> MergedProperty::Summary() const {
  for (const auto& part : Parts())
    if (auto* node = As<INode>(part))
      if (auto summary = node->Summary(); summary && !summary->empty()) return summary;
  return std::nullopt;
}

std::optional<std::u16string> MergedProperty::VariableKeyword() const {
  auto* variable = As<PHP::Nodes::IVariableNode>(Parts().front());
  return variable ? variable->VariableKeyword() : std::nullopt;
}

// The first part with a value wins. Unlike in Summary, an empty string is accepted here, because
// only absence is tested.
std::optional<std::u16string> MergedProperty::InitialValue() const {
  for (const auto& part : Parts())
    if (auto* variable = As<PHP::Nodes::IVariableNode>(part))
      if (auto value = variable->InitialValue()) return value;
  return std::nullopt;
}

// ---------------------------------------------------------------- classes

PHP::Nodes::TypeRef::TypeAliasRefs MergedClass::TypeArguments() const {
  PHP::Nodes::TypeRef::TypeAliasRefs first;
  for (const auto& part : Parts()) {
    const auto arguments = part->TypeArguments();
    if (arguments.empty()) continue;
    if (first.empty())
      first = arguments;
    else if (arguments.size() != first.size())
      return {};
  }
  return first;
}

// Parts that name no base are ignored, so a declaration extending B and one extending nothing give
// B. Two different bases, B and C, give an empty name rather than an arbitrary pick.
PHP::Nodes::TypeRef::QualifiedNameSpec MergedClass::BaseClassName() const {
  std::optional<PHP::Nodes::TypeRef::QualifiedNameSpec> shared;
  for (const auto& part : Parts()) {
    auto base = part->BaseClassName();
    if (!base.HasValue()) continue;
    if (!shared)
      shared = std::move(base);
    else if (!shared->Name.Equals(base.Name))
      return {};
  }
  return shared.value_or(PHP::Nodes::TypeRef::QualifiedNameSpec());
}

// Keeps the order of first occurrence: A, B from one part and B, C from the next give A, B, C.
// Each part returns its own vector by value, so the names can be moved out of it.
std::vector<PHP::Nodes::TypeRef::QualifiedNameSpec> MergedClass::Implements() const {
  std::vector<PHP::Nodes::TypeRef::QualifiedNameSpec> result;
  for (const auto& part : Parts())
    for (auto& name : part->Implements())
      if (std::find(result.begin(), result.end(), name) == result.end()) result.push_back(std::move(name));
  return result;
}

// A flag holds only when all declarations have it. A name declared once as an interface and once
// as a class is thus not reported as an interface.
bool MergedClass::IsFinal() const { return AllParts(Parts(), [](const ITableType& t) { return t.IsFinal(); }); }
bool MergedClass::IsInterface() const { return AllParts(Parts(), [](const ITableType& t) { return t.IsInterface(); }); }
bool MergedClass::IsEnum() const { return AllParts(Parts(), [](const ITableType& t) { return t.IsEnum(); }); }
bool MergedClass::IsTrait() const { return AllParts(Parts(), [](const ITableType& t) { return t.IsTrait(); }); }
bool MergedClass::IsAbstract() const { return AllParts(Parts(), [](const ITableType& t) { return t.IsAbstract(); }); }
bool MergedClass::IsAnonymous() const { return AllParts(Parts(), [](const ITableType& t) { return t.IsAnonymous(); }); }

// A part may itself answer with a merged method; SplitToList unpacks it and drops null, so the new
// node holds plain declarations. No find gives null, and a single find is returned as it is,
// without a wrapper.
std::shared_ptr<const ITableFunction> MergedClass::GetMethod(const Syntax::Name& name, PHP::Nodes::Tables::VisitedTypes* visited) const {
  MergedFunction::Parts_t found;
  for (const auto& part : Parts()) MergedFunction::SplitToList(part->GetMethod(name, visited), found);
  return MergedFunction::Merge(std::move(found));
}

std::shared_ptr<const ITableConstant> MergedClass::GetConstant(const Syntax::Name& name) const {
  MergedConstant::Parts_t found;
  for (const auto& part : Parts()) MergedConstant::SplitToList(part->GetConstant(name), found);
  return MergedConstant::Merge(std::move(found));
}

// Several finds become a MergedVar, which is no IFieldNode itself;
// TablesHelpers::TryGetNodeContract can still reach the fields among its parts.
std::shared_ptr<const ITableVar> MergedClass::GetField(const Syntax::Name& name) const {
  MergedVar::Parts_t found;
  for (const auto& part : Parts()) MergedVar::SplitToList(part->GetField(name), found);
  return MergedVar::Merge(std::move(found));
}

void MergedClass::CollectMixins(std::vector<Nodes::MixinClassRefNode>& list, Nodes::ClassRefGraph& graph, Nodes::ClassRefNode* reached,
                                Nodes::ClassRefNode* origin) const {
  for (const auto& part : Parts())
    if (auto* mixins = As<Nodes::IClassWithMixins>(part)) mixins->CollectMixins(list, graph, reached, origin);
}

TypeRefMask MergedClass::GetSelfTypeRef(TypeRefContext& context) const {
  // Inside a trait, self means the class that uses it, which is not known here, so the any type is
  // the answer.
  if (IsTrait()) return TypeRefMask::AnyType();
  const Syntax::QualifiedName name = QualifiedName();
  // Reserved names such as self or static must be resolved by the context; a plain class reference
  // would treat them as ordinary class names.
  if (name.IsReservedClassName()) return context.GetTypeMaskOfReservedClassName(name.Name(), this, nullptr, {});
  return context.AddToContextMask(context.CreateClassTypeRef(name, {}));
}

// Unites the parents of all parts, where BaseClassName gives up when they differ.
TypeRefMask MergedClass::GetParentTypeRef(TypeRefContext& context) const {
  TypeRefMask result = 0;
  for (const auto& part : Parts()) result |= part->GetParentTypeRef(context);
  return result;
}

// The first part that knows the argument decides and its mask is not united with others. On
// failure mask is 0.
bool MergedClass::TryGetTypeArgument(TypeRefContext& context, const Syntax::Name& name, const ICallSiteContext* callSite,
                                     TypeRefMask& mask) const {
  for (const auto& part : Parts())
    if (part->TryGetTypeArgument(context, name, callSite, mask)) return true;
  mask = 0;
  return false;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Tables
