#include "features/selection/SelectionRangeProvider.h"

#include <limits>
#include <vector>

#include "platform/FastCast.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/Statements.h"
#include "syntax/TreeVisitor.h"
#include "syntax/Variables.h"

namespace Quillon::PHP::Features::Selection {

using namespace Syntax::Ast;
using LanguageServer::SpanUtils;

namespace {

bool Holds(Text::Span span, int32_t offset) { return span.Start <= offset && offset < span.Start + span.Length; }
bool HoldsWithEnd(Text::Span span, int32_t offset) { return span.Start <= offset && offset <= span.Start + span.Length; }

IDocBlock* DocCommentOf(const LangElement* element) {
  if (!element || element->Properties().IsEmpty()) return nullptr;
  return PHPDocBlockHelper::FindDocComment(*element);
}

// The pre-order walk that enters only the elements around the offset and
// keeps the smallest selectable one; on equal lengths the outer one stays.
class FindSelectionVisitor final : public Syntax::TreeVisitor {
 public:
  explicit FindSelectionVisitor(int32_t offset) : offset_(offset) {}

  void VisitElement(LangElement* element) override {
    if (!element || !Enters(element)) return;
    const Text::Span span = element->Span();
    if (SelectionRangeProvider::IsAllowedSelection(element) && Holds(span, offset_) && span.Length < foundLength_) {
      found_ = element;
      foundDoc_ = nullptr;
      foundLength_ = span.Length;
    }
    // The model's doc comments are no tree elements: the walk meets them
    // through the element they document, just before its children.
    if (IDocBlock* doc = DocCommentOf(element); doc && !doc->AsLangElement()) {
      const Text::Span docSpan = doc->Span();
      if (docSpan.IsValid() && docSpan.Length >= 0 && Holds(docSpan, offset_) && docSpan.Length < foundLength_) {
        found_ = element;
        foundDoc_ = doc;
        foundLength_ = docSpan.Length;
      }
    }
    Syntax::TreeVisitor::VisitElement(element);
  }

  // The chosen element; with a doc comment, the comment of that element.
  LangElement* Found() const { return found_; }
  IDocBlock* FoundDoc() const { return foundDoc_; }

 private:
  bool Enters(LangElement* element) const {
    const Text::Span span = element->Span();
    if (!span.IsValid() || span.Length < 0)
      return FastCast<NamespaceDecl>(element) != nullptr || element->AsGlobalCode() != nullptr;
    if (HoldsWithEnd(span, offset_)) return true;
    if (offset_ < span.Start) {
      if (IDocBlock* doc = DocCommentOf(element)) return Holds(doc->Span(), offset_);
      return false;
    }
    if (auto* ns = FastCast<NamespaceDecl>(element)) return ns->IsSimpleSyntax() && offset_ >= span.Start;
    return false;
  }

  int32_t offset_;
  LangElement* found_ = nullptr;
  IDocBlock* foundDoc_ = nullptr;
  int32_t foundLength_ = std::numeric_limits<int32_t>::max();
};

bool HoldsRange(const SelectionRange& outer, const SelectionRange& inner) {
  return !(inner.Range.Start < outer.Range.Start) && !(outer.Range.End < inner.Range.End);
}

// The level's parent: the nearest outer level that holds it. A level that
// does not hold the one inside it would not grow the selection (the body of
// a namespace statement starts at its first statement, after that
// statement's doc comment).
void Attach(SelectionRange& level, std::shared_ptr<SelectionRange> outer) {
  while (outer && !HoldsRange(*outer, level)) outer = outer->Parent;
  level.Parent = std::move(outer);
}

Text::Span SignatureSpan(const LangElement* element) {
  if (const auto* f = FastCast<const FunctionDecl>(element)) return f->Signature().Span;
  if (const auto* m = FastCast<const MethodDecl>(element)) return m->Signature().Span;
  if (const auto* h = FastCast<const PropertyHookDecl>(element)) return h->Signature().Span;
  return Text::Span::Invalid();
}

}  // namespace

bool SelectionRangeProvider::IsAllowedSelection(const LangElement* element) {
  if (!element || element->Span().Length < 0) return false;
  if (FastCast<const NamespaceDecl>(element)) return false;
  return dynamic_cast<const IStatement*>(element) != nullptr || dynamic_cast<const IFunctionDeclaration*>(element) != nullptr ||
         FastCast<const TypeMemberDecl>(element) || FastCast<const ArrayEx>(element) || FastCast<const MatchEx>(element) ||
         FastCast<const MatchArm>(element) || dynamic_cast<const IDocBlock*>(element) != nullptr ||
         FastCast<const CaseItem>(element) || FastCast<const DefaultItem>(element) ||
         FastCast<const EncapsedExpression>(element) || FastCast<const ConditionalEx>(element) ||
         FastCast<const FormalParam>(element) || FastCast<const TypeRef>(element);
}

std::shared_ptr<SelectionRange> SelectionRangeProvider::CreateSelectionRange(const Text::ILineBreaks& lines,
                                                                            const LangElement* element,
                                                                            const SourceRangeMapper* map) {
  if (!element) return nullptr;
  auto toRange = [&](Text::Span span) {
    if (map && *map) return (*map)(span);
    return SpanUtils::ToRange(span, lines);
  };
  // Outermost first, so that each level is built over the chain of its parent
  // without recursion (a deeply nested expression has as many levels).
  std::vector<const LangElement*> path;
  for (const LangElement* e = element; e; e = e->ContainingElement()) path.push_back(e);
  std::shared_ptr<SelectionRange> outer;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const LangElement* current = *it;
    const LangElement* parent = current->ContainingElement();
    std::shared_ptr<SelectionRange> middle = outer;
    const Text::Span span = current->Span();
    const Text::Span signature = SignatureSpan(parent);
    if (signature.IsValid() && signature.Length >= 0 && signature.Start <= span.Start && span.Start < signature.End()) {
      middle = std::make_shared<SelectionRange>();
      middle->Range = toRange(signature);
      Attach(*middle, outer);
    } else if (IDocBlock* doc = DocCommentOf(current); doc && doc->AsLangElement() != current && doc->Span().IsValid()) {
      middle = std::make_shared<SelectionRange>();
      middle->Range = toRange(Text::Span(doc->Span().Start, span.End() - doc->Span().Start));
      Attach(*middle, outer);
    }
    if (IsAllowedSelection(current)) {
      auto level = std::make_shared<SelectionRange>();
      level->Range = toRange(span);
      Attach(*level, middle);
      outer = std::move(level);
    } else {
      outer = std::move(middle);
    }
  }
  return outer;
}

std::shared_ptr<SelectionRange> SelectionRangeProvider::ResolveAt(GlobalCode* root, std::span<const PhpArtifact> regions,
                                                                  int32_t offset, const Text::ILineBreaks& lines,
                                                                  const SourceRangeMapper* map, int32_t regionOffset) {
  if (!root) return nullptr;
  if (regionOffset < 0) regionOffset = offset;
  bool inPhp = false;
  for (const auto& region : regions)
    if (Holds(region.outerSpan(), regionOffset)) {
      inPhp = true;
      break;
    }
  if (!inPhp) return nullptr;
  FindSelectionVisitor visitor(offset);
  visitor.VisitElement(root);
  auto chain = CreateSelectionRange(lines, visitor.Found(), map);
  if (IDocBlock* doc = visitor.FoundDoc()) {
    auto level = std::make_shared<SelectionRange>();
    level->Range = map && *map ? (*map)(doc->Span()) : SpanUtils::ToRange(doc->Span(), lines);
    // The documented element alone does not hold its comment: the comment
    // grows into the element together with it.
    Attach(*level, std::move(chain));
    return level;
  }
  return chain;
}

}  // namespace Quillon::PHP::Features::Selection
