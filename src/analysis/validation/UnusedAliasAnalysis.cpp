/*
 * Records the use statements of a tree and marks their items as written names pass through them.
 * VisitGlobalCode drives it: it picks the naming context, walks the statements and then builds the
 * result. Code names, doc types and doc references all meet in UseQualifiedName, which asks the
 * current context whether an alias is involved before UseAlias sets a bit. A mark reaches only
 * entries recorded by then.
 */
#include "analysis/validation/UnusedAliasAnalysis.h"

#include "analysis/types/PHPDoc.h"
#include "phpdoc/parser/TypeNameParserMethods.h"
#include "phpdoc/tags/CommonTag.h"
#include "phpdoc/tags/MethodTag.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/StringComparison.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/SourceUnit.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Language::Nodes::Validation {

using namespace Syntax::Ast;
using Syntax::AliasKind;

namespace {

// Binary expressions and array items nested deeper than this are not walked.
constexpr int32_t MaxDepth = 1024;

}  // namespace

// Neither entries_ nor cut_ is reset here, so one object serves one walk.
void UnusedAliasAnalysis::VisitGlobalCode(GlobalCode& x) {
  naming_ = x.SourceUnit() ? x.SourceUnit()->Naming().get() : nullptr;
  VisitList(x.Statements());
  ReportUnusedAliases();
}

// The body's names are resolved against this namespace's aliases. The context is not put back
// afterwards; the next namespace sets its own.
void UnusedAliasAnalysis::VisitNamespaceDecl(NamespaceDecl& x) {
  naming_ = x.Naming().get();
  VisitElement(x.Body());
}

void UnusedAliasAnalysis::VisitUseStatement(UseStatement& x) { AddAlias(x); }

// Only the name as typed goes through an alias. With "use A\Foo", the code says Foo, and the
// translated A\Foo would no longer show that the import was needed.
void UnusedAliasAnalysis::VisitTranslatedTypeRef(TranslatedTypeRef& x) { VisitElement(x.WrittenType()); }

void UnusedAliasAnalysis::VisitClassTypeRef(ClassTypeRef& x) { UseQualifiedName(x.ClassName(), AliasKind::Type); }

void UnusedAliasAnalysis::VisitFormalParam(FormalParam& x) {
  VisitDocComment(x);
  TreeVisitor::VisitFormalParam(x);
}

void UnusedAliasAnalysis::VisitDirectFcnCall(DirectFcnCall& x) {
  // A chain of calls ($a->b()->c()) is followed in a loop, not by recursion.
  DirectFcnCall* call = &x;
  // For $a->b(1)->c(2) the arguments of c are visited first, then those of b, and $a last as an
  // ordinary element. Only a call without a target is looked up as a function.
  while (call) {
    VisitList(call->CallSignature().Parameters);
    Expression* target = call->IsMemberOf();
    if (!target) UseQualifiedName(call->FullName().WrittenName, AliasKind::Function);
    call = FastCast<DirectFcnCall>(target);
    if (!call) VisitElement(target);
  }
}

void UnusedAliasAnalysis::VisitGlobalConstUse(GlobalConstUse& x) {
  UseQualifiedName(x.FullName().WrittenName, AliasKind::Constant);
}

void UnusedAliasAnalysis::VisitTraitsUse(TraitsUse& x) {
  VisitDocComment(x);
  TreeVisitor::VisitTraitsUse(x);
}

void UnusedAliasAnalysis::VisitBinaryEx(BinaryEx& x) {
  // The old value is compared, so depths 0 to 1023 are walked and the next level sets cut_. The
  // counter is shared with array items and goes down on both paths to stay balanced.
  if (depth_++ < MaxDepth) TreeVisitor::VisitBinaryEx(x);
  else cut_ = true;
  --depth_;
}

void UnusedAliasAnalysis::VisitArrayItem(ArrayItem& item) {
  if (depth_++ < MaxDepth) TreeVisitor::VisitArrayItem(item);
  else cut_ = true;
  --depth_;
}

void UnusedAliasAnalysis::VisitPHPDocBlock(IDocBlock& x) {
  using namespace DocComments;
  // The first cast that matches decides how an entry is handled, so the order of the tests
  // matters.
  for (IDocEntry* entry = x.FirstEntry(); entry; entry = entry->Next()) {
    if (auto* import = FastCast<TypeImportTag>(entry)) {
      UseDocType(ViewOf(import->ImportedFrom()));
    } else if (auto* typed = FastCast<TypeVarDescTag>(entry)) {
      UseDocType(ViewOf(typed->TypeName()));
    } else if (auto* method = FastCast<MethodTag>(entry)) {
      UseDocType(ViewOf(method->TypeName()));
      if (method->Parameters())
        for (const MethodTagParameter& p : *method->Parameters()) UseDocType(ViewOf(p.TypeName));
      // The tag's own word may also be an imported annotation class, so an alias named "method"
      // counts as used.
      UseDocName(u"method");
    } else if (FastCast<TestTag>(entry)) {
      UseDocName(u"test");
    } else if (auto* unknown = FastCast<UnknownTag>(entry)) {
      // An annotation written as a tag names an imported class.
      UseDocType(unknown->NameView());
    } else if (auto* see = FastCast<SeeTag>(entry)) {
      // A reference the comment links to keeps its import.
      SeeTag::SeeTarget target;
      if (SeeTag::ParseSee(see->DescriptionView(), 0, target)) {
        // One reference can carry several kinds of name. A plain name is tried as a class alias,
        // and only a function name is looked up among function imports.
        if (target.ClassName.HasValue()) UseQualifiedName(target.ClassName.QualifiedName, AliasKind::Type);
        if (target.PlainName.HasValue()) UseQualifiedName(target.PlainName.QualifiedName, AliasKind::Type);
        if (target.FunctionName.HasValue())
          UseQualifiedName(target.FunctionName.QualifiedName, AliasKind::Function);
      }
    }
  }
}

void UnusedAliasAnalysis::UseDocType(std::u16string_view text) {
  if (text.empty()) return;
  int32_t ignored = 0;
  // The parser calls Type on this object for the names it finds; the int32_t values it passes
  // around carry no information.
  DocComments::TypeNameParserMethods<int32_t, int32_t>::Parse(text, this, 0, ignored);
}

void UnusedAliasAnalysis::UseDocName(std::u16string_view text) {
  UseQualifiedName(Syntax::QualifiedName::Parse(text, false), AliasKind::Type);
}

int32_t UnusedAliasAnalysis::Type(const int32_t&, Text::Span, std::u16string_view name, const Elements*) {
  // Numbers and literal types name no class; neither do the doc keywords.
  if (name.empty() || (name[0] >= u'0' && name[0] <= u'9') || name[0] == u'-') return 0;
  if (ControlFlow::TypeRef::Helpers::PHPDoc::IsKnownType(name)) return 0;
  // The backslash is cut off and handed on as a flag: "\Foo\Bar" is parsed from "Foo\Bar" as fully
  // qualified.
  const bool fullyQualified = name[0] == u'\\';
  if (fullyQualified) name.remove_prefix(1);
  if (!name.empty()) UseQualifiedName(Syntax::QualifiedName::Parse(name, fullyQualified), AliasKind::Type);
  return 0;
}

bool UnusedAliasAnalysis::UseQualifiedName(const Syntax::QualifiedName& name, AliasKind kind) {
  // In "Foo\bar()" the alias can only be Foo, a class or namespace import, so the kind becomes
  // Type. In a bare "bar()" the name itself is looked up with the caller's kind.
  const bool prefix = !name.Namespaces().empty();
  const Syntax::Name& alias = prefix ? name.Namespaces()[0] : name.Name();
  const AliasKind aliasKind = prefix ? AliasKind::Type : kind;
  if (alias.IsEmpty() || !naming_ || !naming_->Aliases()) return false;
  if (!naming_->Aliases()->contains(Syntax::Alias(aliasKind, alias))) return false;
  UseAlias(aliasKind, alias);
  return true;
}

void UnusedAliasAnalysis::UseAlias(AliasKind kind, const Syntax::Name& name) {
  // Goes through the entries of earlier namespaces too, so the same alias imported in two
  // namespaces is marked in both.
  for (Entry& entry : entries_)
    for (size_t j = 0; j < entry.Items.size(); ++j) {
      // Item j owns bit j % 64. In a very long statement items 6 and 70 share bit 6, and a use of
      // either marks both.
      const Item& item = entry.Items[j];
      if (item.Kind == kind && Platform::OrdinalIgnoreCase::Equals(item.Alias.Value(), name.Value()))
        entry.Used |= uint64_t{1} << (j % 64);
    }
}

// One statement makes one entry, however many items it has: "use A\{B, C};" gives an entry with
// two items, each with its own span.
void UnusedAliasAnalysis::AddAlias(const UseStatement& x) {
  Entry entry;
  entry.Span = x.Span();
  auto add = [&entry](const SimpleUse* use) {
    if (use) entry.Items.push_back({use->Kind(), use->Alias(), use->Span()});
  };
  for (const UseBase* use : x.Uses()) {
    if (auto* simple = FastCast<const SimpleUse>(use)) add(simple);
    else if (auto* group = FastCast<const GroupUse>(use))
      for (const SimpleUse* inner : group->Uses()) add(inner);
  }
  if (!entry.Items.empty()) entries_.push_back(std::move(entry));
}

void UnusedAliasAnalysis::ReportUnusedAlias(const Entry& entry) {
  const size_t n = entry.Items.size();
  // With three items the full mask is 0b111. A used mask of 0b101 then reports only the middle
  // item, and 0 reports the statement. From 64 items on the mask is written out, because shifting
  // a 64-bit value by 64 is undefined.
  const uint64_t full = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
  if (entry.Used == full) return;
  if (entry.Used == 0) {
    result_.push_back(entry.Span);
    return;
  }
  for (size_t j = 0; j < n; ++j)
    if (!(entry.Used & (uint64_t{1} << (j % 64)))) result_.push_back(entry.Items[j].Span);
}

void UnusedAliasAnalysis::ReportUnusedAliases() {
  // Cleared before the test below, so a walk that was cut short leaves an empty result, not an old
  // one.
  result_.clear();
  // Names below the depth limit were not seen and may use any alias.
  if (cut_) return;
  for (const Entry& entry : entries_) ReportUnusedAlias(entry);
}

}  // namespace Quillon::PHP::Language::Nodes::Validation
