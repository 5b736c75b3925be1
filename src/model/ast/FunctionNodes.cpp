#include "model/ast/FunctionNodes.h"

#include <mutex>


#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/Routines.h"
#include "analysis/flow/SemanticUtils.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/PHPDoc.h"
#include "analysis/types/TemplateTypeHelpers.h"
#include "analysis/types/TypeMaskProgram.h"
#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/ast/NodeBlock.h"
#include "model/ast/NodeSupport.h"
#include "model/ast/TypeNameAndContext.h"
#include "model/ast/TypeNode.h"
#include "model/project/DeclarationsStamp.h"
#include "model/project/NodeHelpers.h"
#include "model/project/ProjectAnalysis.h"
#include "model/project/ProjectContainer.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/CommonTag.h"
#include "platform/StringComparison.h"
#include "syntax/CodeGenerator.h"
#include "syntax/SemanticComparison.h"
#include "syntax/PropertyCollection.h"
#include "syntax/SemanticUtils.h"
#include "syntax/SourceUnit.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Ast {

namespace SA = Syntax::Ast;
using ControlFlow::Analysis::Helpers::SemanticUtils;
using ControlFlow::TypeRef::Helpers::TypeRefMaskParser;
using ControlFlow::TypeRef::TypeRefContextExtensions;
using DocComments::DocCommentExtensions;

namespace {
constexpr int NoReturnShift = 7;
// Set when the own doc block declares a type name (a TypeAliasTag: a template
// or an alias): a template owned by the routine can only come from there.
constexpr uint16_t OwnTypeNamesBit = 0x1000;
// Set once the declaration was read for the no-return flags and said nothing
// of never returning (only the analysis adds bits); beside it, whether the
// doc block has an exception tag.
constexpr uint32_t DeclaredByAnalysisBit = 0x8000;
constexpr uint32_t DeclaredThrowsBit = 0x10000;
// Cached no-return flags that came from an analysis hold for the tables they
// were read under: bits 17-63 keep the declarations stamp they were read at
// (0: flags that hold for any tables, as the declaration's own). A call of a
// function declared later, or no longer, changes what the analysis finds.
// The stamp is kept whole, so a hit is a stamp equal to the current one (a
// stamp's low bits alone would come back after a wrap and pass stale flags
// for fresh); 47 bits outlast any session, and past them flags are merely
// not kept.
constexpr int VersionTagShift = 17;
constexpr uint64_t CachedNoReturnBits = uint64_t{0x1F} << NoReturnShift;
constexpr uint64_t LargestStampTag = ~uint64_t{0} >> VersionTagShift;

// Whether a hint's mask comes from the context alone (as
// TypeRefContext::GetTypeMask reads it): keywords and named classes, in
// unions and nullable, but no self, static or parent and no class taken
// from a variable.
bool HintReadsContextOnly(const SA::TypeRef* hint) {
  if (!hint || FastCast<const SA::PrimitiveTypeRef>(hint)) return true;
  if (auto* named = FastCast<const SA::INamedTypeRef>(hint)) {
    const Syntax::QualifiedName& name = named->ClassName();
    return !(name.IsSimpleName() && name.Name().IsReservedClassName());
  }
  if (auto* multiple = FastCast<const SA::MultipleTypeRef>(hint)) {
    for (const SA::TypeRef* member : multiple->MultipleTypes())
      if (!HintReadsContextOnly(member)) return false;
    return true;
  }
  if (auto* nullable = FastCast<const SA::NullableTypeRef>(hint)) return HintReadsContextOnly(nullable->TargetType());
  return false;
}

bool IsNullDefault(const SA::FormalParam* parameter) {
  if (!parameter) return false;
  const SA::Expression* value = parameter->InitValue();
  return value && Syntax::SemanticEqualityExtensions::IsNullConstant(value);
}

// For a reader outside any analysis: the routine's result made of settled
// answers only (Final) or, for a routine whose answer cannot be settled (one
// of a cycle), the result its own request makes, which is the same whatever
// ran before. A request that met a callee held by another thread's pass
// asks again once those passes ended, in a new run (two readers whose
// routines call each other may meet each other's passes again: the attempts
// are bounded). final tells whether the result is Final and of the tables'
// current version.
std::shared_ptr<const ControlFlow::Analysis::LocalsTable> SettledResult(Project::Containers::ProjectContainer& container,
                                                                         const ControlFlow::IRoutine& routine, uint64_t flags,
                                                                         bool& final) {
  using ControlFlow::Analysis::RoutineAnalysis;
  constexpr int Attempts = 100;
  final = false;
  // The routine last settled on this thread and the run that did it: read
  // again right after, its result is still its own request's. Any other
  // reader starts a new run, so that what an earlier request left unsettled
  // (made with another routine at the top) is analysed again.
  thread_local const SA::LangElement* lastSettled = nullptr;
  thread_local uint64_t lastSettledRun = 0;
  SA::LangElement* element = routine.Element();
  if (!element) return nullptr;
  if (lastSettled != element || lastSettledRun != RoutineAnalysis::CurrentRun()) RoutineAnalysis::StartNewRun();
  std::shared_ptr<const ControlFlow::Analysis::LocalsTable> result;
  for (int attempt = 1;; ++attempt) {
    RoutineAnalysis::WaitWhileRunning(routine, Platform::CancellationToken::None());
    RoutineAnalysis::RacedPasses racedPasses;
    const uint64_t raced = RoutineAnalysis::RacedAnswers();
    AnalysisContext analysis;
    analysis.analysisFlags = flags;
    Support::EnsureRoutineAnalysed(container, routine, analysis);
    ControlFlow::RoutineAnalysisStatus status;
    bool settled = false;
    {
      // Status and result together: a new run claims the routine first.
      std::lock_guard lock(Syntax::PropertyLockFor(static_cast<const Syntax::PropertyCollectionClass*>(element)));
      result = ControlFlow::RoutineAnalysisStatus::GetResult(*element);
      settled = ControlFlow::RoutineAnalysisStatus::TryGet(*element, status) && RoutineAnalysis::IsSettledHere(status);
    }
    final = settled && status.Complete && status.TablesVersion == container.Analysis().Tables().Version();
    if (!result || (settled && (status.Complete || RoutineAnalysis::RacedAnswers() == raced)) || attempt == Attempts) {
      lastSettled = element;
      lastSettledRun = RoutineAnalysis::CurrentRun();
      return result;
    }
    racedPasses.Wait(Platform::CancellationToken::None());
    RoutineAnalysis::StartNewRun();
  }
}

// The routine of the flow analysis over a routine node's declaration, made
// in place rather than on the heap: a routine whose return type is inferred
// is asked for it at every call.
class DeclaredRoutine {
 public:
  explicit DeclaredRoutine(const BaseFunctionNode& node) {
    if (auto* method = FastCast<const MethodNode>(&node)) routine_ = &method_.emplace(*method->Declaration());
    else if (auto* function = FastCast<const FunctionNode>(&node)) routine_ = &function_.emplace(*function->Declaration());
  }
  DeclaredRoutine(const DeclaredRoutine&) = delete;
  DeclaredRoutine& operator=(const DeclaredRoutine&) = delete;
  const ControlFlow::IRoutine* get() const { return routine_; }

 private:
  std::optional<ControlFlow::MethodDeclRoutine> method_;
  std::optional<ControlFlow::FunctionDeclRoutine> function_;
  const ControlFlow::IRoutine* routine_ = nullptr;
};

const TypeRef::ITypeContext& EmptyGlobal() { return ControlFlow::TypeRef::TypeContextExtensions::EmptyGlobalTypeContext::Instance(); }

const Syntax::NamingContext* HintNaming(const SA::LangElement* hint) {
  auto* ns = SA::AstExtensions::LookupContainingElement<SA::NamespaceDecl>(hint);
  return ns ? ns->Naming().get() : nullptr;
}
}  // namespace

std::shared_ptr<const ControlFlow::Analysis::LocalsTable> Support::SettledResult(Project::IProjectContainer& project,
                                                                               const ControlFlow::IRoutine& routine,
                                                                               uint64_t flags, bool& final) {
  final = false;
  auto* container = FastCast<Project::Containers::ProjectContainer>(&project);
  return container ? Ast::SettledResult(*container, routine, flags, final) : nullptr;
}

// ---- BaseFunctionNode ----

SA::IDocBlock* BaseFunctionNode::OwnDocBlock() const {
  const SA::LangElement* element = Element();
  return element ? SA::PHPDocBlockHelper::FindDocComment(*element) : nullptr;
}

std::span<SA::FormalParam* const> BaseFunctionNode::ParametersOf(const SA::IFunctionDeclaration* declaration) {
  if (!declaration) return {};
  const Syntax::ArrayRef<SA::FormalParam*>& list = declaration->GetSignature().FormalParams;
  return std::span<SA::FormalParam* const>(list.data(), list.size());
}

// The two lookups of a routine's slots live here, beside their one caller,
// so that they inline into it.
RoutineSlotsRef GlobalCodeNode::RoutineSlotsOf(const FunctionNode* node) const {
  const auto* members = functions_.load(std::memory_order_acquire);
  if (!members || members->Count() == 0) return {};
  const auto at = reinterpret_cast<uintptr_t>(node), first = reinterpret_cast<uintptr_t>(members->First());
  if (at < first || at >= first + members->Count() * sizeof(FunctionNode)) return {};
  return {&members->Routines(), (at - first) / sizeof(FunctionNode), members->Count()};
}

RoutineSlotsRef TypeNode::RoutineSlotsOf(const MethodNode* node) const {
  auto* block = methods_.value.load(std::memory_order_acquire);
  // The methods lie side by side in the array's order.
  if (!block || block->Count == 0 || block->Picked) return {};
  const auto at = reinterpret_cast<uintptr_t>(node), first = reinterpret_cast<uintptr_t>(block->Owner.get());
  if (at < first || at >= first + block->Count * sizeof(MethodNode)) return {};
  return {&block->Routines, (at - first) / sizeof(MethodNode), block->Count};
}

RoutineSlotsRef BaseFunctionNode::Slots() const {
  // A method's parent is always its declaring type's node, a function's its
  // file's node.
  if (DeclarationWord() & kMethodBit)
    return static_cast<const TypeNode*>(Parent())->RoutineSlotsOf(static_cast<const MethodNode*>(this));
  return static_cast<const GlobalCodeNode*>(Parent())->RoutineSlotsOf(static_cast<const FunctionNode*>(this));
}

// Flattened: the slot lookup inlines into the two reads every call of a
// routine makes.
[[gnu::flatten]] uint64_t BaseFunctionNode::LoadFlags() const {
  const RoutineSlotsRef slots = Slots();
  return FixedFlags() | (slots.Slots ? slots.Slots->LoadFlags(slots.Index) : 0);
}

std::atomic<uint64_t>* BaseFunctionNode::FlagsWord() const {
  const RoutineSlotsRef slots = Slots();
  return slots.Slots ? &slots.Slots->FlagsAt(slots.Index, slots.Count) : nullptr;
}

uint64_t BaseFunctionNode::OrFlags(uint64_t bits) const {
  std::atomic<uint64_t>* word = FlagsWord();
  return FixedFlags() | bits | (word ? word->fetch_or(bits, std::memory_order_relaxed) : 0);
}

// Idempotent: threads that meet an unread word at once each read the same
// flags and put in the same bits.
uint16_t BaseFunctionNode::ResolveExtraFlags() const {
  uint16_t extra = ExtraFlagsRead;
  if (!(FixedFlags() & IgnoredFlagRead) && Support::IsIgnored(this)) extra |= Ignored;
  std::optional<std::u16string> reason, replacement;
  if (SemanticUtils::IsDeprecated(Element(), reason, replacement)) extra |= Deprecated;
  if (SA::IDocBlock* doc = OwnDocBlock()) {
    for (SA::IDocEntry* e = doc->FirstEntry(); e; e = e->Next()) {
      if (FastCast<DocComments::InternalTag>(e)) extra |= Internal;
      else if (FastCast<DocComments::AssertTag>(e) || FastCast<DocComments::SelfOutTag>(e)) extra |= Asserts;
      else if (FastCast<DocComments::GlobalTag>(e)) extra |= Globals;
      else if (FastCast<DocComments::PureTag>(e)) extra |= Pure;
      else if (FastCast<DocComments::ImpureTag>(e)) extra |= Impure;
      else if (FastCast<DocComments::TypeAliasTag>(e)) extra |= OwnTypeNamesBit;
    }
  }
  std::atomic<uint64_t>* word = FlagsWord();
  const uint64_t flags = FixedFlags() | extra | (word ? word->fetch_or(extra, std::memory_order_relaxed) : 0);
  // Only flags the word keeps are marked: a node without one reads them anew.
  if (word && (flags & (Deprecated | Globals | Asserts)) == 0) MarkDeclaration(kPlainCallBit);
  return static_cast<uint16_t>(flags);
}

NodeKind BaseFunctionNode::Kind() const {
  NodeKind kind = FastCast<const MethodNode>(this) ? NodeKind::Method : NodeKind::Function;
  if (ExtraFlags() & Ignored) kind |= NodeKind::IsIgnored;
  if (ExtraFlags() & Internal) kind |= NodeKind::IsInternal;
  return kind;
}

const TypeNode* BaseFunctionNode::DeclaringType() const { return FastCast<const TypeNode>(Parent()); }

SA::FormalParam* BaseFunctionNode::MapParameter(int32_t& index) const {
  auto parameters = Parameters();
  if (index < 0) return nullptr;
  if (static_cast<size_t>(index) < parameters.size()) return parameters[static_cast<size_t>(index)];
  for (size_t i = parameters.size(); i-- > 0;) {
    if (!parameters[i]) continue;
    if (!parameters[i]->IsVariadicParam()) return nullptr;
    index = static_cast<int32_t>(i);
    return parameters[i];
  }
  return nullptr;
}

// One documented type text and what resolving it does, decided once: the
// reserved names, a keyword's mask maker, or a text for the parser.
struct BaseFunctionNode::DocText {
  enum class Kind : uint8_t { Static, Self, Known, Parse };
  std::u16string Text;
  ControlFlow::TypeRef::Helpers::PHPDoc::KnownTypeMask Known;
  Kind Use = Kind::Parse;
  // "[]" or "array" in the text: a variadic's array is its element.
  bool ArraySyntax = false;
  // An own text whose mask comes from the context alone (keywords only).
  bool ContextOnly = false;
  // The text's parse, replayed at each resolution (own texts for the parser
  // only: they are resolved at every call).
  std::unique_ptr<const ControlFlow::TypeRef::Helpers::TypeMaskProgram> Program;

  DocText(const std::u16string& text, bool record) : Text(text) {
    using ControlFlow::TypeRef::Helpers::TypeMaskProgram;
    ArraySyntax = text.find(u"[]") != std::u16string::npos || text.find(u"array") != std::u16string::npos;
    if (text == u"static" || text == u"$this") {
      Use = Kind::Static;
    } else if (text == u"self") {
      Use = Kind::Self;
    } else {
      Known = ControlFlow::TypeRef::Helpers::PHPDoc::FindKnownTypeMask(text);
      if (Known.Found()) Use = Kind::Known;
    }
    if (!record) return;
    if (Use == Kind::Parse) {
      Program = TypeMaskProgram::Record(text);
      ContextOnly = Program && Program->ReadsContextOnly();
    } else if (Use == Kind::Known) {
      // A keyword resolves through its mask maker; the few a maker answers
      // void for go to the parser, whose shared program of the text serves
      // them as well as an own one. The same few keywords come in every
      // routine, so the shared program also answers what a run reads.
      const TypeMaskProgram* shared = TypeMaskProgram::Cached(text);
      ContextOnly = shared && shared->ReadsContextOnly();
    }
  }
};

struct RoutineDocTypes {
  using DocText = BaseFunctionNode::DocText;
  using AliasList = std::vector<std::shared_ptr<const TypeRef::TypeAliasRef>>;
  std::optional<DocText> Return;
  // By declared position.
  std::vector<std::optional<DocText>> Parameters;
  // The templates and aliases of the node's doc block (for a method, the one
  // it inherits too), built on their first ask and published once.
  mutable std::atomic<const AliasList*> TypeArguments{nullptr};

  RoutineDocTypes() = default;
  RoutineDocTypes(const RoutineDocTypes&) = delete;
  RoutineDocTypes& operator=(const RoutineDocTypes&) = delete;
  ~RoutineDocTypes() { delete TypeArguments.load(); }

  // The first ask of a node, which reads its doc block and publishes the
  // types in `slot` (none for a node no published array holds). Out of line:
  // the ask that finds them ready is made at every call of the routine.
  [[gnu::noinline]] static const RoutineDocTypes& Publish(const BaseFunctionNode& node,
                                                          std::atomic<const RoutineDocTypes*>* slot);
};

BaseFunctionNode::~BaseFunctionNode() = default;

RoutineSlots::~RoutineSlots() {
  Slots* slots = slots_.load(std::memory_order_acquire);
  if (!slots) return;
  for (size_t i = 0; i < slots->Count; ++i) delete slots->DocTypes()[i].load(std::memory_order_relaxed);
  ::operator delete(static_cast<void*>(slots));
}

RoutineSlots::Slots* RoutineSlots::Make(size_t count) const {
  auto* made = static_cast<Slots*>(::operator new(sizeof(Slots) + count * (sizeof(DocTypesSlot) + sizeof(FlagsSlot))));
  made->Count = count;
  for (size_t i = 0; i < count; ++i) ::new (static_cast<void*>(made->DocTypes() + i)) DocTypesSlot(nullptr);
  for (size_t i = 0; i < count; ++i) ::new (static_cast<void*>(made->Flags() + i)) FlagsSlot(0);
  Slots* expected = nullptr;
  if (slots_.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire)) return made;
  ::operator delete(static_cast<void*>(made));
  return expected;
}

namespace {
// The doc types of a node that no published array holds (none is handed
// out so; kept to the end rather than lost).
const RoutineDocTypes* KeepUnslotted(std::unique_ptr<RoutineDocTypes> built) {
  static std::mutex lock;
  static auto* kept = new std::vector<std::unique_ptr<RoutineDocTypes>>();
  std::lock_guard guard(lock);
  kept->push_back(std::move(built));
  return kept->back().get();
}
}  // namespace

[[gnu::flatten]] const BaseFunctionNode::DocTypes& BaseFunctionNode::OwnDocTypes() const {
  const RoutineSlotsRef slots = Slots();
  std::atomic<const DocTypes*>* slot = slots.Slots ? &slots.Slots->DocTypesAt(slots.Index, slots.Count) : nullptr;
  if (slot) {
    if (const DocTypes* ready = slot->load(std::memory_order_acquire)) return *ready;
  }
  return DocTypes::Publish(*this, slot);
}

const RoutineDocTypes& RoutineDocTypes::Publish(const BaseFunctionNode& node, std::atomic<const RoutineDocTypes*>* slot) {
  using DocTypes = RoutineDocTypes;
  auto built = std::make_unique<DocTypes>();
  if (SA::IDocBlock* doc = node.OwnDocBlock()) {
    auto* returnTag = DocCommentExtensions::GetReturn(doc);
    if (returnTag && returnTag->TypeName() && !returnTag->TypeName()->empty()) built->Return.emplace(*returnTag->TypeName(), true);
    const auto parameters = node.Parameters();
    built->Parameters.resize(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i) {
      // An explicit "mixed" says no more than no type: the declared hint decides.
      auto* tag = AstHelpers::GetParamTag(doc, parameters, static_cast<int32_t>(i));
      if (tag && tag->TypeName() && !tag->TypeName()->empty() && *tag->TypeName() != u"mixed")
        built->Parameters[i].emplace(*tag->TypeName(), true);
    }
  }
  if (!slot) return *KeepUnslotted(std::move(built));
  const DocTypes* expected = nullptr;
  if (slot->compare_exchange_strong(expected, built.get(), std::memory_order_acq_rel, std::memory_order_acquire))
    return *built.release();
  return *expected;
}

const BaseFunctionNode::DocText* BaseFunctionNode::OwnParameterDocText(int32_t index) const {
  const auto& parameters = OwnDocTypes().Parameters;
  if (index < 0 || static_cast<size_t>(index) >= parameters.size() || !parameters[static_cast<size_t>(index)]) return nullptr;
  return &*parameters[static_cast<size_t>(index)];
}

const BaseFunctionNode::DocText* BaseFunctionNode::OwnReturnDocText() const {
  const auto& text = OwnDocTypes().Return;
  return text ? &*text : nullptr;
}

// The context of an own text; the text itself stays in the cache, where
// the resolution reads it.
TypeNameAndContext BaseFunctionNode::OwnDocType(const TypeRef::ICallSiteContext* callSite) const {
  TypeNameAndContext result;
  auto* asContext = FastCast<const TypeRef::ITypeContext>(callSite);
  result.TypeContext = asContext ? asContext : static_cast<const TypeRef::ITypeContext*>(this);
  result.CallSite = callSite;
  result.NamingContext = Naming();
  return result;
}

TypeHintValue BaseFunctionNode::GetReturnType(TypeSources sources) const {
  TypeHintValue value;
  if (HasFlag(sources, TypeSources::PhpDoc)) {
    if (const DocText* text = OwnReturnDocText()) {
      value.TypeText = text->Text;
      value.NamingContext = Naming();
      value.Owner = this;
      return value;
    }
  }
  if (HasFlag(sources, TypeSources::DeclaredHint) && ReturnHint()) {
    value.Hint = ReturnHint();
    value.NamingContext = HintNaming(ReturnHint());
    value.Owner = this;
    return value;
  }
  if (HasFlag(sources, TypeSources::Inferred)) {
    if (IsMethodReturningStatic()) {
      value.TypeText = u"static";
      value.NamingContext = Naming();
      value.Owner = this;
      return value;
    }
    TypeRef::TypeRefContext ctx;
    AnalysisContext analysis;
    const TypeRefMask mask = GetInferredReturnType(ctx, analysis);
    value.TypeText = ctx.ToString(mask, Support::StubFormat(Naming()), 3);
    value.NamingContext = Naming();
    value.Owner = this;
    return value;
  }
  return value;
}

std::optional<std::u16string> BaseFunctionNode::ReturnSummary() const {
  auto* tag = DocCommentExtensions::GetReturn(PHPDocBlock());
  if (!tag || !tag->Description()) return std::nullopt;
  return *tag->Description();
}

std::optional<std::u16string> BaseFunctionNode::GetParameterName(int32_t index) const {
  SA::FormalParam* parameter = MapParameter(index);
  if (!parameter) return std::nullopt;
  return parameter->VarName().ToString();
}

TypeHintValue BaseFunctionNode::GetParameterType(int32_t index, TypeSources sources) const {
  TypeHintValue value;
  SA::FormalParam* parameter = MapParameter(index);
  if (!parameter) return value;
  if (HasFlag(sources, TypeSources::PhpDoc)) {
    if (const DocText* text = OwnParameterDocText(index)) {
      value.TypeText = text->Text;
      value.NamingContext = Naming();
      value.Owner = this;
      return value;
    }
  }
  if (HasFlag(sources, TypeSources::DeclaredHint) && parameter->TypeHint()) {
    value.Hint = parameter->TypeHint();
    value.NamingContext = HintNaming(parameter->TypeHint());
    value.Owner = this;
    value.IsNullable = IsNullDefault(parameter);
  }
  return value;
}

std::optional<std::u16string> BaseFunctionNode::GetParameterSummary(int32_t index) const {
  auto* tag = AstHelpers::GetParamTag(PHPDocBlock(), Parameters(), index);
  if (!tag || !tag->Description()) return std::nullopt;
  return *tag->Description();
}

std::optional<std::u16string> BaseFunctionNode::GetParameterInitValue(int32_t index) const {
  SA::FormalParam* parameter = MapParameter(index);
  if (!parameter || !parameter->InitValue()) return std::nullopt;
  return Syntax::CodeGenerator::CodeGeneratorExtensions::GenerateCode(parameter->InitValue());
}

bool BaseFunctionNode::GetParameterAttributes(int32_t index, std::vector<const SA::AttributeElement*>& attributes) const {
  attributes.clear();
  SA::FormalParam* parameter = MapParameter(index);
  if (!parameter) return false;
  attributes = Support::AttributesOf(parameter);
  return true;
}

bool BaseFunctionNode::ReturnsByRef() const { return Element() && FastCast<const SA::IFunctionDeclaration>(Element())->GetSignature().AliasReturn; }

Tables::NoReturnFlags BaseFunctionNode::NoReturnFlags() const {
  const uint64_t all = LoadFlags();
  const uint16_t cached = static_cast<uint16_t>(all >> NoReturnShift);
  if (cached & 1) {
    const uint64_t tag = all >> VersionTagShift;
    if (tag == 0 || tag == Project::DeclarationsStamp::Current()) return static_cast<Tables::NoReturnFlags>(cached & 0x1F);
  }
  uint16_t result = 0;
  uint64_t tag = 0;
  bool keep = true;
  bool final = true;
  uint16_t throws = 0;
  // What the declaration says (hint, attribute, doc block) is read once: a
  // caller analysed before the routine asks again at every call until the
  // routine's own analysis has settled.
  if ((all & DeclaredByAnalysisBit) != 0) {
    throws = (all & DeclaredThrowsBit) != 0 ? 2 : 0;
  } else {
    SA::IDocBlock* doc = PHPDocBlock();
    throws = doc && SA::DocBlockExtensions::GetElementOfType<DocComments::ExceptionTag>(*doc) ? 2 : 0;
    if (SemanticUtils::NeverReturns(ReturnHint()) || Support::HasNoReturnAttribute(Element())) {
      result = 8;
    } else if (!ReturnHint() && doc && SemanticUtils::NeverReturns(doc)) {
      result = SemanticUtils::CanBeOverriden(this) ? 16 : 8;
    } else if (Element()) {
      OrFlags(DeclaredByAnalysisBit | (throws != 0 ? DeclaredThrowsBit : 0));
    }
  }
  if (result == 0 && Element()) {
    // The routine's own analysis adds these bits as it goes: they are kept
    // only once an analysis over the current tables has finished, not at the
    // first ask of a caller analysed before it (or while it runs elsewhere),
    // and only for those tables.
    // The stamp before the tables' version (read inside): flags read over
    // newer tables than the stamp says are merely asked for again.
    const uint64_t stamp = Body() ? Project::DeclarationsStamp::Current() : 0;
    std::optional<int32_t> version;
    final = EnsureAnalysisCurrent(version);
    if (version) {
      tag = stamp;
      keep = stamp <= LargestStampTag;
    }
    uint8_t stored = 0;
    if (ControlFlow::NoReturnsFlagsProperty::TryGet(*Element(), stored)) result = stored;
  }
  result = static_cast<uint16_t>((result | throws | 1) & 0x1F);
  if (!final || !keep) return static_cast<Tables::NoReturnFlags>(result);
  std::atomic<uint64_t>* word = FlagsWord();
  if (!word) return static_cast<Tables::NoReturnFlags>(result);
  const uint64_t kept = (static_cast<uint64_t>(result) << NoReturnShift) | (tag << VersionTagShift);
  uint64_t before = word->load(std::memory_order_relaxed);
  while (!word->compare_exchange_weak(before, (before & ~(CachedNoReturnBits | (~uint64_t{0} << VersionTagShift))) | kept,
                                      std::memory_order_relaxed)) {
  }
  return static_cast<Tables::NoReturnFlags>(result);
}

bool BaseFunctionNode::EnsureAnalysisCurrent(std::optional<int32_t>& version) const {
  // Without a body nothing is ever analysed: what there is, is final.
  if (!Body()) return true;
  const SA::LangElement* element = Element();
  // Settled: a Final result (one made of settled answers only).
  ControlFlow::RoutineAnalysisStatus status;
  const bool finished = ControlFlow::RoutineAnalysisStatus::TryGet(*element, status) && !status.Running && status.Final;
  // A reader inside analyses of its own takes what is there: it may be the
  // routine's own (recursion), and waiting for another thread's run could
  // wait for a run that waits for this one. Told first: callers analysed
  // before the routine ask at every call.
  const bool inAnalysis = ControlFlow::Analysis::RoutineAnalysis::RunsOnThisThread();
  // Only past this point are the project and its tables' version looked up.
  if (!finished && inAnalysis) return false;
  const SA::GlobalCode* globalCode = GlobalCode();
  Project::IProjectContainer* project = globalCode ? AstHelpers::GetProject(globalCode->SourceUnit()) : nullptr;
  auto* container = FastCast<Project::Containers::ProjectContainer>(project);
  if (container) version = container->Analysis().Tables().Version();
  // Outside a project's analysis (a routine driven on its own) a finished
  // run is the last word; in a project it must be of the tables' version.
  if (finished && (!version || status.TablesVersion == *version) && ControlFlow::RoutineAnalysisStatus::GetResult(*element) != nullptr)
    return true;
  if (!container || inAnalysis) return false;
  const DeclaredRoutine declared(*this);
  const ControlFlow::IRoutine* routine = declared.get();
  if (!routine || !routine->Element()) return false;
  bool final = false;
  SettledResult(*container, *routine, 0, final);
  return final;
}

BaseFunctionNode::ParameterFacts BaseFunctionNode::ParameterFacts::Of(std::span<SA::FormalParam* const> parameters) {
  ParameterFacts facts;
  if (parameters.size() > static_cast<size_t>(Positions)) return facts;
  uint64_t byRef = 0, variadic = 0, nullDefault = 0;
  // As SemanticUtils counts them: the list without missing ones at its end,
  // and the leading ones with neither a default nor variadic.
  uint64_t count = 0, required = 0;
  bool requiredEnded = false;
  for (size_t i = 0; i < parameters.size(); ++i) {
    const SA::FormalParam* parameter = parameters[i];
    if (!parameter) {
      requiredEnded = true;
      continue;
    }
    count = i + 1;
    if (parameter->PassedByRef()) byRef |= uint64_t(1) << i;
    if (parameter->IsVariadicParam()) variadic |= uint64_t(1) << i;
    if (IsNullDefault(parameter)) nullDefault |= uint64_t(1) << i;
    if (parameter->InitValue() || parameter->IsVariadicParam()) requiredEnded = true;
    if (!requiredEnded) ++required;
  }
  facts.word_ = KnownBit | byRef | (variadic << 16) | (nullDefault << 32) | (count << 48) | (required << 53);
  return facts;
}

int32_t BaseFunctionNode::ParamsCount() const {
  if (parameterFacts_.Known()) return parameterFacts_.Count();
  return SemanticUtils::GetParamsCount(ParameterList());
}

int32_t BaseFunctionNode::RequiredParamsCount() const {
  if (parameterFacts_.Known()) return parameterFacts_.Required();
  return SemanticUtils::GetRequiredParamsCount(ParameterList());
}

bool BaseFunctionNode::TryGetParamByName(std::u16string_view name, int32_t& index) const {
  auto parameters = Parameters();
  for (size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i] && parameters[i]->VarName().Value() == name) {
      index = static_cast<int32_t>(i);
      return true;
    }
  }
  index = -1;
  return false;
}

bool BaseFunctionNode::IsParamByRef(int32_t index) const {
  if (parameterFacts_.Known())
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(ParameterFacts::Positions) &&
           ((parameterFacts_.ByRef() >> index) & 1) != 0;
  auto parameters = Parameters();
  return index >= 0 && static_cast<size_t>(index) < parameters.size() && parameters[index] && parameters[index]->PassedByRef();
}

uint64_t BaseFunctionNode::ParamsByRefMask(int32_t count) const {
  if (!parameterFacts_.Known()) return ITableFunction::ParamsByRefMask(count);
  if (count <= 0) return 0;
  // The kept bits are all below Positions.
  const uint64_t asked = count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
  return parameterFacts_.ByRef() & asked;
}

bool BaseFunctionNode::IsParamVariadic(int32_t index) const {
  if (parameterFacts_.Known())
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(ParameterFacts::Positions) &&
           ((parameterFacts_.Variadic() >> index) & 1) != 0;
  auto parameters = Parameters();
  return index >= 0 && static_cast<size_t>(index) < parameters.size() && parameters[index] &&
         parameters[index]->IsVariadicParam();
}

TypeRef::TypeAliasRefs BaseFunctionNode::TypeArguments() const {
  using List = DocTypes::AliasList;
  auto& typeArguments = OwnDocTypes().TypeArguments;
  if (const List* current = typeArguments.load(std::memory_order_acquire)) return *current;
  auto* built = new List();
  if (SA::IDocBlock* doc = PHPDocBlock()) {
    for (SA::IDocEntry* e = doc->FirstEntry(); e; e = e->Next()) {
      auto* tag = FastCast<DocComments::TypeAliasTag>(e);
      if (!tag || tag->IdentifierText().empty()) continue;
      if (FastCast<DocComments::TypeTag>(e) || FastCast<DocComments::TypeImportTag>(e)) continue;
      built->push_back(TypeRef::TypeAliasRef::Create(tag, Naming(), this));
    }
  }
  const List* expected = nullptr;
  if (typeArguments.compare_exchange_strong(expected, built, std::memory_order_acq_rel)) return *built;
  delete built;
  return *expected;
}

std::optional<bool> BaseFunctionNode::IsPure() const {
  const uint16_t extra = ExtraFlags();
  const bool pure = extra & Pure, impure = extra & Impure;
  if (pure && !impure) return true;
  if (impure && !pure) return false;
  return std::nullopt;
}

Sequence<ThrownException> BaseFunctionNode::Exceptions() const {
  return Sequence<ThrownException>([this]() -> Sequence<ThrownException>::Cursor {
    return [entry = static_cast<SA::IDocEntry*>(nullptr), started = false, this]() mutable -> std::optional<ThrownException> {
      if (!started) {
        started = true;
        SA::IDocBlock* doc = OwnDocBlock();
        entry = doc ? doc->FirstEntry() : nullptr;
      }
      for (; entry; entry = entry->Next()) {
        if (auto* tag = FastCast<DocComments::ExceptionTag>(entry)) {
          entry = entry->Next();
          return ThrownException{std::u16string(DocComments::ViewOf(tag->TypeName())),
                                 std::u16string(tag->DescriptionView())};
        }
      }
      return std::nullopt;
    };
  });
}

std::vector<const SA::AttributeElement*> BaseFunctionNode::PHPAttributes() const { return Support::AttributesOf(Element()); }

PlatformCheckResult BaseFunctionNode::CheckTargetPlatform(const Environments::PhpEnvironmentId& environment,
                                                          std::optional<Environments::Version>& version,
                                                          std::optional<std::u16string>& message,
                                                          std::optional<std::u16string>& replacement) const {
  // Asked at every call of the routine, and nearly every routine is not
  // deprecated: that answer is made here.
  if ((DeclarationWord() & kPlainCallBit) != 0 || (ExtraFlags() & Deprecated) == 0) {
    version.reset();
    message.reset();
    replacement.reset();
    return PlatformCheckResult::None;
  }
  return BaseAstNode::CheckTargetPlatform(true, environment, version, message, replacement);
}

SA::IDocEntry* BaseFunctionNode::Entries() const {
  SA::IDocBlock* doc = OwnDocBlock();
  return doc ? doc->FirstEntry() : nullptr;
}

bool BaseFunctionNode::PostFlow(const ControlFlow::IRoutine& caller, TypeRef::TypeRefContext& context,
                                const TypeRef::ICallSiteContext* callSite,
                                std::vector<ControlFlow::PostFlowAssertion>& assertions) const {
  // Asked after every call; nearly every routine documents neither globals
  // nor assertions, and then there is nothing to add.
  if ((DeclarationWord() & kPlainCallBit) != 0) return false;
  const uint16_t extra = ExtraFlags();
  if ((extra & (Globals | Asserts)) == 0) return false;
  return Common::FlowTroughBehavior::PostFlow(*this, (extra & Globals) != 0, (extra & Asserts) != 0, caller, context, callSite,
                                              assertions);
}

TypeRefMask BaseFunctionNode::GetSelfTypeRef(TypeRef::TypeRefContext& ctx) const {
  if (const TypeNode* type = DeclaringType()) return type->GetSelfTypeRef(ctx);
  return EmptyGlobal().GetSelfTypeRef(ctx);
}

TypeRefMask BaseFunctionNode::GetParentTypeRef(TypeRef::TypeRefContext& ctx) const {
  if (const TypeNode* type = DeclaringType()) return type->GetParentTypeRef(ctx);
  return EmptyGlobal().GetParentTypeRef(ctx);
}

bool BaseFunctionNode::TryGetTypeArgument(TypeRef::TypeRefContext& ctx, const Syntax::Name& name,
                                          const TypeRef::ICallSiteContext* callSite, TypeRefMask& mask) const {
  const DocComments::TypeAliasTag* tag = nullptr;
  const SA::LangElement* owner = nullptr;
  // Most routines declare no type names: the walk over the enclosing
  // declarations' blocks could not find one owned by this routine.
  if ((ResolvedFlags() & OwnTypeNamesBit) != 0 &&
      ControlFlow::TypeRef::Helpers::TemplateTypeHelpers::TryGetTemplateVar(Element(), name, tag, owner) &&
      owner == Element()) {
    mask = Support::TemplateMask(ctx, tag, Naming(), this, GlobalCode());
    return true;
  }
  if (const TypeNode* type = DeclaringType()) return type->TryGetTypeArgument(ctx, name, callSite, mask);
  return EmptyGlobal().TryGetTypeArgument(ctx, name, callSite, mask);
}

// ---- Masks ----

TypeRefMask BaseFunctionNode::GetReservedTypeMask(TypeRef::TypeRefContext& ctx, int32_t kind,
                                                  const TypeRef::ICallSiteContext* callSite) const {
  auto* asContext = FastCast<const TypeRef::ITypeContext>(callSite);
  const TypeRef::ITypeContext& owner = asContext ? *asContext : static_cast<const TypeRef::ITypeContext&>(*this);
  switch (kind) {
    case 0: {
      TypeRefMask mask = owner.GetParentTypeRef(ctx);
      if (!mask.IsAnyType()) mask = mask.WithIncludesSubclasses(false);
      return mask;
    }
    case 1:
      return owner.GetSelfTypeRef(ctx);
    case 2: {
      if (callSite) {
        const TypeRefMask calling = callSite->GetCallingTypeRef(ctx, {});
        if (!calling.IsVoid()) return calling;
      }
      TypeRefMask self = owner.GetSelfTypeRef(ctx);
      return self.IsAnyType() ? self : self.WithIncludesSubclasses(true);
    }
    default:
      return 0;
  }
}

bool BaseFunctionNode::TryResolveType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* callSite,
                                      const SA::TypeRef* hint, const TypeNameAndContext& doc, bool variadic,
                                      bool allowStatic, TypeRefMask& mask) const {
  return TryResolveType(ctx, callSite, hint, &doc, nullptr, variadic, allowStatic, mask);
}

bool BaseFunctionNode::TryResolveType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* callSite,
                                      const SA::TypeRef* hint, const TypeNameAndContext* doc, const DocText* own,
                                      bool variadic, bool allowStatic, TypeRefMask& mask) const {
  mask = TypeRefMask::AnyType();
  bool found = false;
  const TypeRef::ITypeContext* self = static_cast<const TypeRef::ITypeContext*>(this);
  // The call site as the type context, else the node itself: cast only where
  // it is read (a keyword text without a hint never is), and once.
  const TypeRef::ITypeContext* callTypes = nullptr;
  auto ownerTypes = [&]() {
    if (!callTypes) {
      auto* callAsContext = FastCast<const TypeRef::ITypeContext>(callSite);
      callTypes = callAsContext ? callAsContext : self;
    }
    return callTypes;
  };
  // Without `doc` the text is the node's own, read where the node's own
  // context at the call site reads it (what OwnDocType gives).
  const TypeRef::ICallSiteContext* docCallSite = doc ? doc->CallSite : callSite;
  // A text from elsewhere (an overridden method's) is classified here, once.
  std::optional<DocText> other;
  if (!own && doc && doc->TypeName) own = &other.emplace(*doc->TypeName, false);
  if (own) {
    const std::u16string& text = own->Text;
    TypeRefMask known;
    if (own->Use == DocText::Kind::Static) {
      mask = GetReservedTypeMask(ctx, 2, callSite);
      return true;
    }
    if (own->Use == DocText::Kind::Self) {
      mask = GetReservedTypeMask(ctx, 1, callSite);
      found = true;
    } else if (own->Use == DocText::Kind::Known && !(known = own->Known.Apply(ctx, {})).IsVoid()) {
      mask = known;
      found = true;
      TypeRefMask arrays;
      if (variadic && !mask.IsAnyType() && ctx.IsArray(mask, arrays) && own->ArraySyntax) {
        mask = TypeRefContextExtensions::MergeMixedAware(ctx, mask & ~arrays,
                                                         ctx.GetElementType(arrays, 0, nullptr));
      }
    } else {
      const TypeRef::ITypeContext* types = doc && doc->TypeContext ? doc->TypeContext : ownerTypes();
      // The naming context is looked up only here: the other kinds of text
      // never read it.
      const Syntax::NamingContext* naming = doc ? doc->NamingContext : Naming();
      TypeRefMask parsed = own->Program ? own->Program->Run(ctx, naming, types, docCallSite)
                                        : TypeRefMaskParser::GetTypeMask(ctx, text, naming, types, docCallSite);
      if (!parsed.IsVoid() && !parsed.IsAnyType()) {
        found = true;
        TypeRefMask arrays;
        if (variadic && ctx.IsArray(parsed, arrays) && (parsed & ~arrays).IsVoid() && own->ArraySyntax) {
          TypeRefMask element = ctx.GetElementType(parsed, 0, nullptr);
          parsed = element.IsVoid() ? TypeRefMask::AnyType() : element;
        }
        mask = parsed;
      } else if (parsed.IsVoid() && parsed.IsHint()) {
        mask = parsed;
        found = true;
      }
    }
  }
  if (!hint) return found;
  const TypeRefMask hintMask = ctx.GetTypeMask(hint, ownerTypes(), callSite);
  if (found) {
    if (mask == hintMask) return true;
    if (hintMask.IsVoid() || hintMask.IsAnyType()) return true;
    if (mask.IsVoid() || mask.IsAnyType()) {
      mask = hintMask;
      return true;
    }
    const TypeRefMask covered = mask | ctx.TypeArgumentsConstraints(mask, false);
    TypeRefMask added = 0;
    auto hintTypes = ctx.GetTypes(hintMask);
    for (auto it = hintTypes.begin(); it != hintTypes.end(); ++it) {
      const TypeRefMask bit = TypeRef::TypeRefContext::MaskOfIndex(it.Index());
      const auto& type = *it;
      if ((covered & bit).Mask() != 0) continue;
      const auto code = static_cast<int32_t>(type->TypeCode());
      if (code == 5 && ctx.IsString(covered)) continue;
      if (code == 6 && ctx.IsArray(covered)) continue;
      if (code == 7) {
        const bool primitiveObject = ctx.IsPrimitiveType(bit);
        if ((callSite == docCallSite || primitiveObject) && ctx.IsObject(covered)) continue;
        bool generic = false;
        for (const auto& docType : ctx.GetTypes(ctx.GetObjectsFromMask(mask) & ~ctx.IsPrimitiveMask()))
          if (docType->QualifiedName() == type->QualifiedName() && !docType->TypeArguments().empty()) generic = true;
        if (generic) continue;
      }
      added = added | bit;
    }
    mask = mask | added;
    return true;
  }
  auto* method = FastCast<const MethodNode>(this);
  if (allowStatic && ((method && method->HintReturnsStatic()) ||
                      (method && Syntax::ReturnsStaticTag::IsSet(*method->Declaration())))) {
    const TypeRefMask staticMask = GetReservedTypeMask(ctx, 2, callSite);
    if (!staticMask.IsVoid() && !staticMask.IsAnyType()) {
      mask = (hintMask.IsVoid() || hintMask.IsAnyType()) ? staticMask : staticMask | hintMask;
      return true;
    }
  }
  mask = hintMask;
  return true;
}

TypeRefMask BaseFunctionNode::GetInferredReturnType(TypeRef::TypeRefContext& ctx, AnalysisContext& analysis) const {
  const DeclaredRoutine declared(*this);
  const ControlFlow::IRoutine* routine = declared.get();
  if (!routine || !routine->Body()) return TypeRefMask::AnyType();
  Project::IProjectContainer* project = AstHelpers::GetProject(GlobalCode()->SourceUnit());
  if (!project) return TypeRefMask::AnyType();
  // A running analysis has no return type yet: unknown, not void. Only a
  // reader inside analyses of its own gets that; any other waits for the run.
  using ControlFlow::Analysis::RoutineAnalysis;
  const bool inAnalysis = RoutineAnalysis::RunsOnThisThread();
  ControlFlow::RoutineAnalysisStatus status;
  if (inAnalysis && ControlFlow::RoutineAnalysisStatus::TryGet(*routine->Element(), status) && status.Running) {
    RoutineAnalysis::NoteRunningCallee(*routine->Element());
    return TypeRefMask::AnyType();
  }
  std::shared_ptr<const ControlFlow::Analysis::LocalsTable> locals;
  auto* container = FastCast<Project::Containers::ProjectContainer>(project);
  if (!inAnalysis && container) {
    // Asked from outside: the answer must not depend on what ran before.
    bool final = false;
    locals = SettledResult(*container, *routine, analysis.analysisFlags, final);
  } else {
    locals = Support::EnsureRoutineAnalysed(*project, *routine, analysis);
  }
  if (!locals) return TypeRefMask::AnyType();
  TypeRefMask result = ctx.AddToContext(locals->TypeCtx(), locals->ResultType(), 0);
  if (result.IsVoid() && analysis.analysingRoutines && analysis.analysingRoutines->count(Element())) return TypeRefMask::AnyType();
  return result;
}

TypeRefMask BaseFunctionNode::GetReturnType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* callSite,
                                            AnalysisContext& analysis) const {
  const DocText* own = OwnReturnDocText();
  TypeRefMask mask;
  bool resolved;
  if (own || !MayInheritDocTypes()) {
    resolved = TryResolveType(ctx, callSite, ReturnHint(), nullptr, own, false, true, mask);
  } else {
    const TypeNameAndContext doc = ReturnDocType(callSite);
    resolved = TryResolveType(ctx, callSite, ReturnHint(), &doc, nullptr, false, true, mask);
  }
  if (resolved) return mask;
  mask = GetInferredReturnType(ctx, analysis);
  if (callSite && ReturnsStatic()) {
    const TypeRefMask calling = callSite->GetCallingTypeRef(ctx, {});
    if (!calling.IsAnyType()) {
      if (!mask.IsVoid() && !mask.IsAnyType()) return calling | (mask & ~ctx.IsObjectMask());
      return calling;
    }
  }
  return mask;
}

TypeRefMask BaseFunctionNode::GetExpectedParamType(TypeRef::TypeRefContext& ctx, int32_t index,
                                                   const TypeRef::ICallSiteContext* callSite) const {
  SA::FormalParam* parameter = MapParameter(index);
  if (!parameter) return TypeRefMask::AnyType();
  // Only the extended parameter has a hint; the plain one answers null.
  const SA::TypeRef* hint = parameter->TypeHint();
  const DocText* own = OwnParameterDocText(index);
  TypeRefMask mask;
  bool resolved;
  if (own || !MayInheritDocTypes()) {
    resolved = TryResolveType(ctx, callSite, hint, nullptr, own, parameter->IsVariadicParam(), false, mask);
  } else {
    const TypeNameAndContext doc = ParameterDocType(callSite, index);
    resolved = TryResolveType(ctx, callSite, hint, &doc, nullptr, parameter->IsVariadicParam(), false, mask);
  }
  if (!resolved) return TypeRefMask::AnyType();
  // Whether the default is null, from the kept facts: the default's
  // expression lies elsewhere in the callee's tree, cold at a call.
  const bool nullDefault =
      parameterFacts_.Known() ? ((parameterFacts_.NullDefault() >> index) & 1) != 0 : IsNullDefault(parameter);
  if (nullDefault) mask = mask | ctx.GetNullTypeMask();
  const TypeRefMask types = mask & TypeRefMask(TypeRefMask::TypeSlotsMask);
  if (!mask.IsAnyType() && types.Mask() != 0 && (types.Mask() & (types.Mask() - 1)) == 0 && ctx.IsNull(types))
    return TypeRefMask::AnyType();
  return mask;
}

bool BaseFunctionNode::ExpectedParamTypeReadsContextOnly(int32_t index) const {
  SA::FormalParam* parameter = MapParameter(index);
  if (!parameter) return true;
  const DocText* own = OwnParameterDocText(index);
  if (own ? !own->ContextOnly : MayInheritDocTypes()) return false;
  return HintReadsContextOnly(parameter->TypeHint());
}

// ---- Serialize ----

std::shared_ptr<Manual::Model::Function> BaseFunctionNode::Serialize() const {
  using Ext = Common::SerializableModelExtensions;
  auto record = std::make_shared<Manual::Model::Function>();
  SA::IDocBlock* own = OwnDocBlock();
  SA::IDocBlock* doc = PHPDocBlock();
  DocComments::ReturnTag* returnTag = DocCommentExtensions::GetReturn(doc);
  record->Name = std::u16string(Name());
  record->Summary = Ext::AsLocalizedString(DocCommentExtensions::GetSummary(own), u"en");
  if (returnTag)
    record->ReturnSummary = Ext::AsLocalizedString(returnTag->Description() ? std::optional<std::u16string>(*returnTag->Description())
                                                                            : std::nullopt,
                                                   u"en");
  record->TypeArguments = Ext::GetTypeArgumentsName(this);
  record->Parameters = Ext::GetFunctionParametersModel(*this);
  if (own) {
    if (auto* see = SA::DocBlockExtensions::GetElementOfType<DocComments::SeeTag>(*own); see && see->Description())
      record->SeeAlso = *see->Description();
  }
  if (ExtraFlags() & Deprecated) {
    std::optional<std::u16string> reason, replacement;
    if (SemanticUtils::IsDeprecated(Element(), reason, replacement)) {
      record->Compatibility = std::make_shared<Manual::Model::CompatibilityInfo>();
      record->Compatibility->DeprecatedFrom = u"*";
      record->Compatibility->Message = reason;
      record->Compatibility->Replacement = replacement;
    }
  }
  if (ReturnHint()) record->ReturnTypeHint = ReturnHint()->ToString();
  const bool isStatic = ReturnsStatic();
  const auto noReturn = NoReturnFlags();
  if (returnTag && returnTag->TypeName() && !returnTag->TypeName()->empty()) {
    record->ReturnType = TranslatePHPDocTypeNames(this, *returnTag->TypeName());
  } else if (isStatic) {
    record->ReturnType = u"static";
  } else if (Tables::NeverReturns(noReturn)) {
    record->ReturnType = u"never";
  } else if (Body()) {
    TypeRef::TypeRefContext ctx;
    AnalysisContext analysis;
    analysis.analysisFlags = 4;
    const TypeRefMask mask = GetReturnType(ctx, nullptr, analysis);
    std::u16string text = ctx.ToString(mask, Support::StubFormat(nullptr), 3);
    const TypeNode* type = DeclaringType();
    if (type && type->IsTrait() && !mask.IsVoid() && !mask.IsAnyType()) {
      const TypeRefMask own = ctx.GetClassTypeMask(type->QualifiedName());
      if ((mask & own & TypeRefMask(TypeRefMask::TypeSlotsMask)).Mask() != 0) {
        const TypeRefMask rest = mask & ~(own & TypeRefMask(TypeRefMask::TypeSlotsMask));
        text = (rest & TypeRefMask(TypeRefMask::TypeSlotsMask)).IsVoid() ? std::u16string(u"static")
                                                          : u"static|" + ctx.ToString(rest, Support::StubFormat(nullptr), 3);
      }
    }
    record->ReturnType = std::move(text);
  }
  if (own) {
    for (SA::IDocEntry* e = own->FirstEntry(); e; e = e->Next()) {
      auto* tag = FastCast<DocComments::ExceptionTag>(e);
      if (!tag || !tag->TypeName() || tag->TypeName()->empty()) continue;
      if (!record->Throws) record->Throws.emplace();
      auto summary = Ext::AsLocalizedString(std::u16string(tag->DescriptionView()), u"en");
      // Type texts are keys ignoring case: a later tag of the same type wins.
      bool replaced = false;
      for (auto& entry : *record->Throws) {
        if (Platform::OrdinalIgnoreCase::Equals(entry.first, *tag->TypeName())) {
          entry.second = summary;
          replaced = true;
          break;
        }
      }
      if (!replaced) record->Throws->InsertOrAssign(*tag->TypeName(), summary);
    }
  }
  std::vector<std::u16string> annotations;
  if ((ExtraFlags() & Asserts) && doc) {
    for (SA::IDocEntry* e = doc->FirstEntry(); e; e = e->Next())
      if (FastCast<DocComments::AssertTag>(e) || FastCast<DocComments::SelfOutTag>(e))
        annotations.push_back(e->ToString());
  }
  if (auto pure = IsPure()) annotations.push_back(*pure ? u"@pure" : u"@phpstan-impure");
  if (!annotations.empty()) record->Annotations = std::move(annotations);
  if (auto* method = FastCast<const MethodNode>(this)) {
    int32_t line = 0;
    if (Support::TryGetLine(*this, line)) record->Uri = u"#" + Support::Numeral(line);
    auto attributes = Ext::AsMemberAttributes(method->MemberAttributes());
    if (HasAnyFlag(Kind(), NodeKind::IsInternal)) attributes = attributes | Manual::Model::MemberAttributes::IsInternal;
    if (HasAnyFlag(Kind(), NodeKind::IsIgnored)) attributes = attributes | Manual::Model::MemberAttributes::IsIgnored;
    record->Attributes = attributes;
  } else {
    record->Uri = Ext::GetRelativeUri(this);
  }
  return record;
}

// ---- FunctionNode ----

namespace {
Syntax::QualifiedName QualifiedNameOf(const SA::FunctionDecl* declaration) {
  if (!declaration) throw Platform::ArgumentNullException("declaration");
  auto* ns = SA::AstExtensions::LookupContainingElement<SA::NamespaceDecl>(declaration);
  return ControlFlow::NameUtils::MakeQualifiedName(declaration->Name(), ns);
}
}  // namespace

// The qualified name is kept, not read from the tree when asked: the tables
// find a node by it again when its file changes, after the old tree may be
// gone.
FunctionNode::FunctionNode(SA::FunctionDecl* declaration, const GlobalCodeNode* parent)
    : BaseFunctionNode(parent, declaration, 0, ParametersOf(declaration)), name_(QualifiedNameOf(declaration)) {
  static_assert(alignof(SA::FunctionDecl) > kDeclarationMarks);
  if (Support::IsIgnored(this)) MarkDeclaration(kIgnoredBit);
}

NodeRun<FunctionNode> FunctionNode::CreateArray(std::span<SA::FunctionDecl* const> declarations, const GlobalCodeNode* parent,
                                                NodeBlockTail tail) {
  size_t count = 0;
  for (SA::FunctionDecl* declaration : declarations) count += declaration != nullptr;
  auto block = NodeBlock<FunctionNode>::Create({count}, tail);
  for (SA::FunctionDecl* declaration : declarations)
    if (declaration) block->Emplace<FunctionNode>(declaration, parent);
  return NodeRun<FunctionNode>::Of(block);
}

// Read from the tree at each call: a short walk up to the namespace or file.
const Syntax::NamingContext* FunctionNode::Naming() const { return ControlFlow::NameUtils::NamingContextOf(Declaration()); }

TypeNameAndContext FunctionNode::ReturnDocType(const TypeRef::ICallSiteContext* callSite) const {
  TypeNameAndContext result = OwnDocType(callSite);
  if (const DocText* text = OwnReturnDocText()) result.TypeName = text->Text;
  return result;
}

TypeNameAndContext FunctionNode::ParameterDocType(const TypeRef::ICallSiteContext* callSite, int32_t index) const {
  TypeNameAndContext result = OwnDocType(callSite);
  if (!MapParameter(index)) return result;
  if (const DocText* text = OwnParameterDocText(index)) result.TypeName = text->Text;
  return result;
}

// ---- MethodNode ----

MethodNode::MethodNode(SA::MethodDecl* declaration, const TypeNode* parent)
    : BaseFunctionNode(parent, declaration, kMethodBit, ParametersOf(declaration)) {
  static_assert(alignof(SA::MethodDecl) > kDeclarationMarks);
  if (!declaration) throw Platform::ArgumentNullException("declaration");
}

Syntax::QualifiedName MethodNode::QualifiedName() const { return Syntax::QualifiedName(Declaration()->Name().Name); }

const Syntax::NamingContext* MethodNode::Naming() const { return DeclaringTypeRef().Naming(); }

const TypeNode& MethodNode::DeclaringTypeRef() const {
  auto* type = DeclaringType();
  if (!type) throw std::bad_cast();
  return *type;
}

Syntax::PhpMemberAttributes MethodNode::MemberAttributes() const {
  Syntax::PhpMemberAttributes attributes = Declaration()->Modifiers();
  if (DeclaringTypeRef().IsInterface()) attributes |= Syntax::PhpMemberAttributes::Abstract;
  return attributes;
}

Syntax::QualifiedName MethodNode::MemberOf() const { return DeclaringTypeRef().QualifiedName(); }

SA::IDocBlock* MethodNode::PHPDocBlock() const {
  SA::IDocBlock* own = OwnDocBlock();
  const bool isPrivate = (static_cast<uint16_t>(Declaration()->Modifiers()) & 3) == 1;
  if (isPrivate || Declaration()->Name().Name.IsConstructName() || (own && !DocCommentExtensions::IsInheritDoc(own)))
    return own;
  Project::IProjectContainer* project = AstHelpers::GetProject(GlobalCode()->SourceUnit());
  if (!project) return nullptr;
  auto tables = project->Tables();
  if (!tables) return nullptr;
  auto graph = ControlFlow::TypeRef::Helpers::ClassRefGraph::Get(tables);
  auto* start = graph->GetNode(MemberOf());
  if (!start) return nullptr;
  ControlFlow::TypeRef::Helpers::ClassRefGraph::BaseTypesEnumerator walk(start, graph->NextGeneration());
  while (walk.MoveNext()) {
    const auto& type = walk.Current()->TableType();
    if (!type) continue;
    auto method = type->GetMethod(Declaration()->Name().Name, nullptr);
    auto* withElement = FastCast<const INodeWithElement>(method.get());
    if (!withElement || !withElement->Element()) continue;
    SA::IDocBlock* doc = SA::PHPDocBlockHelper::FindDocComment(*withElement->Element());
    if (doc && !DocCommentExtensions::IsInheritDoc(doc)) return doc;
  }
  return nullptr;
}

std::optional<std::u16string> MethodNode::Summary() const { return Support::ResolveSummary(*this); }

bool MethodNode::HintReturnsStatic() const {
  bool nullable = false;
  if (SemanticUtils::IsReservedType(Declaration()->ReturnType(), 2, true, nullable)) return true;
  return !Declaration()->Body() && SemanticUtils::IsReservedType(Declaration()->ReturnType(), 1, true, nullable);
}

bool MethodNode::ReturnsStatic() const {
  if (HintReturnsStatic()) return true;
  if (auto* tag = DocCommentExtensions::GetReturn(PHPDocBlock()); tag && tag->TypeName()) {
    if (*tag->TypeName() == u"static" || *tag->TypeName() == u"$this") return true;
  }
  return Syntax::ReturnsStaticTag::IsSet(*Declaration());
}

TypeNameAndContext MethodNode::ReturnDocType(const TypeRef::ICallSiteContext* callSite) const {
  return TypeNameAndContext::ResolveReturnTypeNameRecursively(*this, callSite);
}

TypeNameAndContext MethodNode::ParameterDocType(const TypeRef::ICallSiteContext* callSite, int32_t index) const {
  return TypeNameAndContext::ResolveParameterTypeNameRecursively(*this, callSite, index);
}

}  // namespace Quillon::PHP::Nodes::Ast
