// Positions, file paths, inherited summaries and calling types of nodes.
#include <algorithm>

#include "analysis/flow/MergedTableNodes.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/TypeRefContext.h"
#include "model/contracts/TextProjections.h"
#include "model/ast/AstHelpers.h"
#include "model/project/NameHelpers.h"
#include "model/project/NodeHelpers.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/CommonTag.h"
#include "syntax/Declarations.h"
#include "syntax/PHPDocBlock.h"
#include "parser/CodeSourceUnit.h"
#include "platform/Exceptions.h"
#include "platform/StringComparison.h"
#include "syntax/AstNode.h"
#include "syntax/SourceUnit.h"
#include "text/LineBreaks.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Helpers {

namespace {

bool PositionIn(const Text::ILineBreaks& breaks, int32_t index, LinePosition& position) {
  int32_t line = 0;
  if (index < 0 || !breaks.TryGetLineAtPosition(index, line)) return false;
  int32_t start = line == 0 ? 0 : breaks.EndOfLineBreak(line - 1);
  position = LinePosition(line, index - start);
  return true;
}

// The unit's own line breaks: a parsed unit keeps them, a unit of code text
// has them computed; null for anything else.
std::shared_ptr<const Text::ILineBreaks> OwnLineBreaks(const Syntax::SourceUnit* unit) {
  // The pointer shares ownership with nothing: the breaks are part of the unit itself, so the
  // result must not be kept longer than the unit. The other branch returns an object of its own,
  // computed anew on each call.
  if (auto* breaks = FastCast<const Text::ILineBreaks>(unit)) return std::shared_ptr<const Text::ILineBreaks>(std::shared_ptr<const void>(), breaks);
  if (auto* code = FastCast<const Syntax::CodeSourceUnit>(unit)) return Text::LineBreaks::Create(code->Code());
  return nullptr;
}

const Syntax::Ast::LangElement* ElementOf(const INode* node) {
  auto* withElement = FastCast<const INodeWithElement>(node);
  return withElement ? withElement->Element() : nullptr;
}

// Empty text counts as blank too, since all_of holds for an empty range.
bool IsBlank(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; });
}

bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The stretch of the own summary that the inherited one replaces: all of a
// blank summary, else the tag (with its braces); none without a tag.
bool FindPlace(std::u16string_view summary, size_t& at, size_t& length) {
  if (IsBlank(summary)) {
    // Nothing is cut out and the inherited text goes in at the start. The caller clears the blanks
    // itself before it inserts.
    at = length = 0;
    return true;
  }
  constexpr std::u16string_view tag = u"@inheritdoc";
  // Adding the tag's size on the left, rather than subtracting it on the right, keeps a summary
  // shorter than the tag from wrapping the unsigned size. Only the first tag found is used.
  for (size_t i = 0; i + tag.size() <= summary.size(); ++i) {
    if (!Platform::OrdinalIgnoreCase::Equals(summary.substr(i, tag.size()), tag)) continue;
    at = i;
    length = tag.size();
    size_t before = i, after = i + tag.size();
    while (before > 0 && IsWhite(summary[before - 1])) --before;
    while (after < summary.size() && IsWhite(summary[after])) ++after;
    // In "See {@inheritdoc} x" the tag starts at 5 and the closing brace is at 16, so at becomes 4
    // and length 13. Blanks between brace and tag are taken along. Unless both braces are there,
    // just the tag is replaced and the blanks around it stay.
    if (before > 0 && summary[before - 1] == u'{' && after < summary.size() && summary[after] == u'}') {
      at = before - 1;
      length = after + 1 - at;
    }
    return true;
  }
  return false;
}


template <class T>
const IHasSummary* AsSummary(const std::shared_ptr<const T>& p) {
  return FastCast<const IHasSummary>(p.get());
}

bool HasIgnoreTag(const Syntax::Ast::LangElement& element) {
  auto doc = Syntax::Ast::PHPDocBlockHelper::GetDocComment(element);
  if (!doc) return false;
  // Few comments hold an ignore tag: told from the text, the others stay
  // unparsed until something reads them.
  if (auto* block = FastCast<DocComments::DocBlock>(doc.get()); block && !block->MayHoldTag(u"ignore")) return false;
  return Syntax::Ast::DocBlockExtensions::GetElementOfType<DocComments::IgnoreTag>(*doc) != nullptr;
}

// The references of the declaration's project, in order; none outside a project.
std::vector<std::shared_ptr<const Project::IReference>> ReferencesOf(const Syntax::Ast::LangElement& element) {
  Project::IProjectContainer* project = Ast::AstHelpers::GetProject(element.ContainingSourceUnit());
  if (!project) return {};
  return project->References();
}

}  // namespace

// The tag is looked for first, so the conditions and references are examined only for a
// declaration without one. A null declaration is not ignored.
bool NodeHelpers::IsIgnored(const Syntax::Ast::FunctionDecl* function) {
  return function && (HasIgnoreTag(*function) || IsPolyfill(function));
}

bool NodeHelpers::IsIgnored(const Syntax::Ast::TypeDecl* type) { return type && (HasIgnoreTag(*type) || IsPolyfill(type)); }

// The tests run from the plain flag to the search through the references, and the first that fails
// ends the matter. Outside a project there are no references, so even a properly guarded function
// counts as an ordinary one.
bool NodeHelpers::IsPolyfill(const Syntax::Ast::FunctionDecl* function) {
  Syntax::Ast::Expression* condition = nullptr;
  if (!function || !function->IsConditional() || !Ast::AstHelpers::TryResolveDeclarationCondition(function, condition))
    return false;
  if (!Ast::AstHelpers::IsFunctionPolyfillCondition(condition, NameHelpers::GetQualifiedName(function))) return false;
  Syntax::QualifiedName global(function->Name(), std::span<const Syntax::Name>());
  for (const auto& reference : ReferencesOf(*function))
    if (reference && reference->GetFunction(global)) return true;
  return false;
}

// One name serves both the guard and the lookup. A class Foo under !class_exists of Foo is a
// polyfill only if some reference of the project has Foo; otherwise this declaration is the real
// one and must stay visible.
bool NodeHelpers::IsPolyfill(const Syntax::Ast::TypeDecl* type) {
  Syntax::Ast::Expression* condition = nullptr;
  if (!type || !type->IsConditional() || !Ast::AstHelpers::TryResolveDeclarationCondition(type, condition)) return false;
  Syntax::QualifiedName name = type->QualifiedName();
  if (!Ast::AstHelpers::IsClassPolyfillCondition(condition, name)) return false;
  for (const auto& reference : ReferencesOf(*type))
    if (reference && reference->GetClass(name)) return true;
  return false;
}

// The position is within the unit's own text, not mapped through a projection as TryMapToSource
// does. Failure leaves 0 and 0, which is also the valid first position, so the result has to be
// checked.
bool NodeHelpers::TryGetPosition(const INode* node, int32_t& line, int32_t& column) {
  line = column = 0;
  const Syntax::Ast::LangElement* element = ElementOf(node);
  if (!element) return false;
  return TryGetPosition(element->Span().Start, element->ContainingSourceUnit(), line, column);
}

bool NodeHelpers::TryGetPosition(int32_t spanStart, const Syntax::SourceUnit* unit, int32_t& line, int32_t& column) {
  line = column = 0;
  auto breaks = OwnLineBreaks(unit);
  LinePosition p;
  if (spanStart < 0 || !breaks || !PositionIn(*breaks, spanStart, p)) return false;
  line = p.Line;
  column = p.Character;
  return true;
}

LinePosition NodeHelpers::GetPositionFromIndex(std::u16string_view text, int32_t index) {
  if (index < 0) return LinePosition(-1, -1);
  // Answered without computing the line breaks of the whole text.
  if (index == 0) return LinePosition(0, 0);
  LinePosition position(-1, -1);
  PositionIn(*Text::LineBreaks::Create(text), index, position);
  return position;
}

// Each end is looked up on its own against the same breaks, so one end can be the invalid position
// while the other is valid.
PositionRange NodeHelpers::GetRangeFromSpan(std::u16string_view text, Text::Span span) {
  auto breaks = Text::LineBreaks::Create(text);
  LinePosition start(-1, -1), end(-1, -1);
  PositionIn(*breaks, span.Start, start);
  PositionIn(*breaks, span.End(), end);
  return PositionRange(start, end);
}

bool NodeHelpers::TryMapToSource(const Syntax::SourceUnit* unit, int32_t index, LinePosition& position) {
  position = LinePosition(-1, -1);
  if (!unit) return false;
  int32_t sourceIndex = index;
  std::shared_ptr<const Text::ILineBreaks> breaks;
  // Offset and line breaks must belong to the same text. A projection therefore supplies both the
  // source offset and the source's breaks; the unit's own breaks would place a source offset on
  // the wrong line. An offset that the projection can't map fails the call.
  if (auto* projection = FastCast<const ISourceTextProjection>(unit)) {
    if (!projection->TryMapToSourceOffset(index, sourceIndex)) return false;
    breaks = projection->SourceLineBreaks();
  } else {
    breaks = OwnLineBreaks(unit);
  }
  LinePosition found;
  if (!breaks || !PositionIn(*breaks, sourceIndex, found) || found.Line < 0) return false;
  position = found;
  return true;
}

// Both ends must map or the range is refused as a whole. The failed range is (0, 0) to (0, 0),
// unlike the single position, which fails with -1 and -1.
bool NodeHelpers::TryMapToSource(const Syntax::SourceUnit* unit, Text::Span span, PositionRange& range) {
  LinePosition start, end;
  if (!TryMapToSource(unit, span.Start, start) || !TryMapToSource(unit, span.End(), end)) {
    range = PositionRange(LinePosition(0, 0), LinePosition(0, 0));
    return false;
  }
  range = PositionRange(start, end);
  return true;
}

// A node with an element is settled by that element alone, so one without a unit fails at once. A
// merged node takes the path of the first part that has one, and the recursion also covers merged
// nodes within merged nodes.
bool NodeHelpers::TryGetFilePath(const INode* node, std::u16string& path) {
  path.clear();
  if (const Syntax::Ast::LangElement* element = ElementOf(node)) {
    const Syntax::SourceUnit* unit = element->ContainingSourceUnit();
    if (!unit) return false;
    path = unit->FilePath();
    return true;
  }
  if (auto* merged = FastCast<const ControlFlow::Analysis::Tables::IMergedTableNode>(node)) {
    for (const auto& part : merged->Nodes())
      if (TryGetFilePath(part.get(), path)) return true;
  }
  return false;
}

// A span is taken only from a node that also has an element. Such a node with a null span fails
// right here, and its parts, if it has some, are not tried.
bool NodeHelpers::TryGetNodeSpan(const INode* node, std::shared_ptr<const INodeSpan>& span) {
  span.reset();
  if (auto* withSpan = FastCast<const INodeWithSpan>(node); withSpan && ElementOf(node)) {
    span = withSpan->NodeSpan();
    return span != nullptr;
  }
  if (auto* merged = FastCast<const ControlFlow::Analysis::Tables::IMergedTableNode>(node)) {
    for (const auto& part : merged->Nodes())
      if (TryGetNodeSpan(part.get(), span)) return true;
  }
  return false;
}

// The result tells whether there is a summary to show, either the node's own or one completed from
// a base. Each early return gives own and leaves the node's text as it was read, apart from a
// blank one, which may have been cleared.
bool NodeHelpers::TryResolveSummary(const INode* node, const std::shared_ptr<const Tables::ITables>& tables,
                                    std::u16string& summary) {
  if (!node) throw Platform::ArgumentNullException("node");
  summary.clear();
  bool own = false;
  if (auto* has = FastCast<const IHasSummary>(node)) own = has->TryGetSummary(summary);
  auto* member = FastCast<const Tables::ITableTypeMember>(node);
  // The low two visibility bits equal to 1 mean private. Such a member overrides nothing in a base
  // type, so the search is skipped even if the tag is present.
  if (member && (static_cast<uint32_t>(member->MemberAttributes()) & 3u) == 1u) return own;
  size_t at = 0, length = 0;
  if (!FindPlace(summary, at, length) || !tables) return own;
  // Must come after FindPlace, which gave 0 and 0 for a blank summary; those values still fit the
  // emptied text, and no stray blanks follow the inserted one.
  if (IsBlank(summary)) summary.clear();
  auto* type = FastCast<const Tables::ITableType>(node);
  Syntax::QualifiedName start;
  // A member is searched from the type that declares it and a type from itself. Other nodes have
  // no base types to draw on.
  if (member) start = member->MemberOf();
  else if (type) start = type->QualifiedName();
  else return own;

  auto graph = ControlFlow::TypeRef::Helpers::ClassRefGraph::Get(tables);
  auto* startNode = graph->GetNode(start);
  if (!startNode) return own;
  const NodeKind kind = node->Kind();
  ControlFlow::TypeRef::Helpers::ClassRefGraph::BaseTypesEnumerator walk(startNode, graph->NextGeneration());
  // The limit bounds the work on large hierarchies. Bases that are skipped count towards the 32 as
  // well, because continue still runs the increment.
  for (int32_t visited = 0; visited < 32 && walk.MoveNext(); ++visited) {
    const auto& base = walk.Current()->TableType();
    if (!base) continue;
    const IHasSummary* candidateNode = nullptr;
    if (type) {
      if (base->IsInterface() && !type->IsInterface()) continue;
      candidateNode = FastCast<const IHasSummary>(base.get());
    } else {
      Syntax::Name name(node->Name());
      // Kinds are compared as bit sets: all bits of the wanted kind must be present, and further
      // bits do no harm. What is neither constant nor method is looked up as a field.
      if ((kind & NodeKind::ClassConstant) == NodeKind::ClassConstant) candidateNode = AsSummary(base->GetConstant(name));
      else if ((kind & NodeKind::Method) == NodeKind::Method) candidateNode = AsSummary(base->GetMethod(name, nullptr));
      else candidateNode = AsSummary(base->GetField(name));
    }
    std::u16string candidate;
    if (!candidateNode || !candidateNode->TryGetSummary(candidate) || candidate.empty()) continue;
    // A base that only passes the tag on has no text to give, so the walk goes on to the next one.
    if (Platform::OrdinalIgnoreCase::Equals(candidate, u"@inheritdoc") ||
        Platform::OrdinalIgnoreCase::Equals(candidate, u"{@inheritdoc}"))
      continue;
    // For "A {@inheritdoc} B" with at 2 and length 13, a candidate "Base" gives "A Base B". The
    // min keeps the start of the tail within the text, as substr throws for a start beyond the
    // end.
    summary = summary.substr(0, at) + candidate + summary.substr(std::min(summary.size(), at + length));
    return true;
  }
  return own;
}

// An empty list stands for a calling type that isn't known as well as for no context. A context
// that can name its type directly is asked first, which avoids working with masks.
std::vector<Syntax::QualifiedName> NodeHelpers::GetCallingTypeNames(const TypeRef::ICallSiteContext* context) {
  if (!context) return {};
  if (auto* named = FastCast<const TypeRef::ICallSiteContext2>(context))
    if (auto name = named->GetCallingTypeName()) return {*name};
  ControlFlow::TypeRef::TypeRefContext types;
  TypeRef::TypeRefMask mask = context->GetCallingTypeRef(types, {});
  // With mixed among the types the caller could be anything, so a partial list of names would
  // mislead and none is given.
  if (mask.Mask() == 0 || mask.IsAnyType() || (mask & types.IsMixedMask()).Mask() != 0) return {};
  std::vector<Syntax::QualifiedName> names;
  // Only object types have a class name to report; the others in the mask are passed over.
  for (auto e = types.GetTypes(mask).GetEnumerator(); e.MoveNext();)
    if (e.Current()->IsObject()) names.push_back(e.Current()->QualifiedName());
  return names;
}

}  // namespace Quillon::PHP::Nodes::Helpers
