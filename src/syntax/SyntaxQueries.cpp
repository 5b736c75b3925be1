/*
 * Finds elements by parentage, position or equality in a syntax tree. Child collection runs
 * through a visitor that records what it is handed without descending, while the equality search
 * descends and stops at the first match. The position queries return a root paired with a filter,
 * and elements without a valid span pass that filter, so unpositioned nodes don't hide the ones
 * beneath them.
 */
#include "syntax/SyntaxQueries.h"

#include "platform/Exceptions.h"
#include "syntax/Declarations.h"
#include "syntax/SemanticComparison.h"
#include "syntax/Statements.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax {

using namespace Ast;

// Appends the direct children of the element to the caller's list. VisitMe hands each child to
// VisitElement, which needs result_ to be set by then.
void TraverseChildrenVisitor::CollectChildren(LangElement* element, std::vector<LangElement*>* result) {
  if (!result) throw Platform::ArgumentNullException("result");
  if (!element) return;
  // Clears result_ on the way out, even when the visit throws, so the visitor never keeps a
  // pointer to a list that may be gone.
  struct Forget {
    std::vector<LangElement*>*& slot;
    ~Forget() { slot = nullptr; }
  } forget{result_};
  result_ = result;
  element->VisitMe(*this);
}

// Not calling the base method is what keeps the collection one level deep.
void TraverseChildrenVisitor::VisitElement(LangElement* element) {
  if (element && result_) result_->push_back(element);
}

std::vector<LangElement*> QueryExtensions::Children(LangElement* element) {
  std::vector<LangElement*> result;
  Children(element, &result);
  return result;
}

// Adds to the list without clearing it; the result tells whether this call added something, so it
// is measured against the size before.
bool QueryExtensions::Children(LangElement* element, std::vector<LangElement*>* result) {
  if (!element) throw Platform::ArgumentNullException("element");
  if (!result) throw Platform::ArgumentNullException("result");
  size_t before = result->size();
  TraverseChildrenVisitor visitor;
  visitor.CollectChildren(element, result);
  return result->size() > before;
}

// Spans are half-open here: an element at 5 to 8 matches positions 5 to 7, not 8. A negative
// position gives a query with no root.
WhereSelectResult<LangElement> QueryExtensions::ElementsAtPosition(LangElement* root, int32_t position) {
  if (position < 0) return WhereSelectResult<LangElement>(nullptr, nullptr);
  return WhereSelectResult<LangElement>(root, [position](LangElement* e) {
    Text::Span span = e->Span();
    if (!span.IsValid()) return true;
    if (span.Start <= position && position < span.End()) return true;
    // "namespace A;" spans its header only; its body follows it.
    if (position < span.End()) return false;
    // Namespaces stand at the top of a file only: no type test deeper down.
    LangElement* parent = e->ContainingElement();
    // Reached when the position lies at or after the element's end. The parent check is cheap and
    // spares the type test for most nodes.
    if (parent && !parent->AsGlobalCode()) return false;
    if (auto* ns = FastCast<NamespaceDecl>(e)) {
      if (ns->Body()) {
        Text::Span body = ns->Body()->Span();
        return body.IsValid() && body.Start <= position && position < body.End();
      }
    }
    return false;
  });
}

// Touching counts as intersecting: an element at 5 to 8 matches a span starting at 8. This differs
// from ElementsAtPosition, which excludes the end.
WhereSelectResult<LangElement> QueryExtensions::ElementsIntersectingSpan(LangElement* root, Text::Span span) {
  if (!span.IsValid()) return WhereSelectResult<LangElement>(nullptr, nullptr);
  return WhereSelectResult<LangElement>(root, [span](LangElement* e) {
    Text::Span own = e->Span();
    if (!own.IsValid()) return true;
    return own.End() >= span.Start && own.Start <= span.End();
  });
}

// For a function the scope begins at its body, which leaves out its parameters and their defaults.
LangElement* QueryExtensions::ScopeStart(LangElement* scope) {
  if (auto* f = FastCast<IFunctionDeclaration>(scope)) return f->GetBody();
  return scope;
}

// Nested functions and types open scopes of their own, so they are not part of the surrounding
// one.
bool QueryExtensions::IsOwnScopeElement(LangElement* e) {
  return !FastCast<IFunctionDeclaration>(e) && !FastCast<TypeDecl>(e);
}

TypeMemberDecl* QueryExtensions::TypeMemberAtPosition(const TypeDecl* type, int32_t position) {
  if (!type) return nullptr;
  const auto& members = type->Members();
  for (size_t i = 0; i < members.size(); ++i) {
    Text::Span s = members[i]->Span();
    if (s.IsValid() && s.Start <= position && position < s.End()) return members[i];
  }
  return nullptr;
}

// Skips statements that may stand before or between namespaces and stops at the first other one,
// so a long file without namespaces is not scanned to its end.
std::vector<NamespaceDecl*> QueryExtensions::EnumerateNamespaceDecl(const GlobalCode* file) {
  std::vector<NamespaceDecl*> result;
  if (!file) return result;
  const auto& statements = file->Statements();
  for (size_t i = 0; i < statements.size(); ++i) {
    Statement* s = statements[i];
    if (auto* ns = FastCast<NamespaceDecl>(s)) {
      result.push_back(ns);
      continue;
    }
    if (!s || FastCast<DeclareStmt>(s) || FastCast<EmptyStmt>(s) || FastCast<UseStatement>(s) ||
        FastCast<EchoStmt>(s))
      continue;
    break;
  }
  return result;
}

namespace {

// Walks a subtree depth first, each node before its children, until a node
// equals the element by meaning. It is asked for every expression type a
// write may invalidate: the walk goes down the tree visitor's own recursion
// (which moves very deep trees to a fresh stack), so it collects no list of
// children and allocates nothing.
class SameElementFinder final : public TreeVisitor {
 public:
  explicit SameElementFinder(LangElement* element) : element_(element) {}

  bool Found() const { return found_; }

  void VisitElement(LangElement* e) override {
    // Once a match is found, the remaining siblings at each level return here without being
    // compared.
    if (found_ || !e) return;
    if (SemanticComparer::Instance().Equals(e, element_)) {
      found_ = true;
      return;
    }
    TreeVisitor::VisitElement(e);
  }

 private:
  LangElement* element_;
  bool found_ = false;
};

}  // namespace

// The search starts with the root itself, so a root equal to the element counts as containing it.
// A null on either side gives false.
bool QueryExtensions::ContainsSameElement(LangElement* root, LangElement* element) {
  if (!root || !element) return false;
  SameElementFinder finder(element);
  finder.VisitElement(root);
  return finder.Found();
}

}  // namespace Quillon::PHP::Syntax
