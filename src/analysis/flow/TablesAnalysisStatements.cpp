// The table-aware visitor's statements and conditions: inline @var types,
// assignments, throw, foreach, include, a variable alone as a condition,
// instanceof narrowing over the class graph, catch variables, + and match
// arms. An include path from the analysed code is only a key for the
// project's tables: it is never opened, stat'ed or resolved through links.
#include "analysis/errors/Err.h"
#include "analysis/flow/ExpressionValue.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/TablesAnalysisVisitor.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "model/ast/GlobalCodeNode.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/TypedTags.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/SourceUnit.h"
#include "syntax/Statements.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;

namespace {

// HandleCatchVariableTypeRef relies on this to pick out the references it can look up by one class
// name in the class graph.
bool IsNamedReference(const Syntax::Ast::TypeRef* reference) {
  return FastCast<const ClassTypeRef>(reference) != nullptr || FastCast<const TranslatedTypeRef>(reference) != nullptr;
}

// The directory part of a path written with either separator ("" for none).
std::u16string DirectoryOf(const std::u16string& path) {
  // The last separator of either kind ends the directory, so u"src\\app/a.php" gives u"src\\app".
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

// A leading separator or a colon in second place is enough; what stands before the colon is not
// tested. The size tests come first, so that no character is read past the end.
bool IsAbsolute(const std::u16string& path) {
  return (!path.empty() && (path[0] == u'/' || path[0] == u'\\')) || (path.size() > 2 && path[1] == u':');
}

// Joins and drops "." and ".." segments as text; nothing on disk is asked.
std::u16string NormalizeLexically(const std::u16string& path) {
  // A drive such as "C:" is set aside here, so that no ".." segment can remove it.
  std::u16string prefix;
  size_t start = 0;
  if (path.size() > 2 && path[1] == u':') {
    prefix = path.substr(0, 2);
    start = 2;
  }
  // Decides two things below: whether the result starts with "/", and whether a ".." with nothing
  // left to remove is dropped or kept.
  const bool rooted = start < path.size() && (path[start] == u'/' || path[start] == u'\\');
  std::vector<std::u16string> parts;
  std::u16string part;
  // Runs one step past the last character, so that the final segment is closed by the same branch
  // as the others.
  for (size_t i = start; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == u'/' || path[i] == u'\\') {
      if (part == u"..") {
        // A ".." removes the segment before it, but never an earlier ".." that had to be kept. So
        // u"/a/../../b" becomes u"/b", while u"a/../../b" becomes u"../b".
        if (!parts.empty() && parts.back() != u"..") parts.pop_back();
        else if (!rooted) parts.push_back(part);
      } else if (!part.empty() && part != u".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part.push_back(path[i]);
    }
  }
  // Segments are joined with "/" whatever separator they came with: u"C:\\x\\.\\y" gives
  // u"C:/x/y".
  std::u16string result = prefix + (rooted ? u"/" : u"");
  for (size_t i = 0; i < parts.size(); ++i) result += (i ? u"/" : u"") + parts[i];
  return result;
}

}  // namespace

// The first @var entry that applies wins, in the order of the comment. With nameRequired set, an
// entry that no variable name can be tied to is passed over.
bool TablesAnalysisVisitor::TryGetTypeFromDocBlock(LangElement* element, const std::optional<Syntax::VariableName>& name, bool nameRequired,
                                                   TypeRefMask& type) {
  // Set before the first exit, so a caller that gets false still holds a defined mask.
  type = TypeRefMask::AnyType();
  // Asked at nearly every assignment, mostly of elements whose bag holds
  // nothing: an empty bag has no doc comment, told without the look-up.
  if (!element || element->PropertiesNoLock().IsEmpty()) return false;
  std::shared_ptr<IDocBlock> doc = PHPDocBlockHelper::GetDocComment(*element);
  if (!doc) return false;
  std::optional<std::u16string> remembered;
  for (DocComments::IDocEntry* e = doc->FirstEntry(); e; e = e->Next()) {
    if (auto* global = FastCast<DocComments::GlobalTag>(e)) {
      // The tag hands out its variable by value: keep it while its text is read.
      const auto variable = global->Variable();
      const std::u16string_view own = variable.Name().Value();
      // The name of a @global tag stands in for the missing name of the @var entries after it,
      // until another @global replaces it or, having no name itself, clears it.
      remembered = own.empty() ? std::nullopt : std::optional<std::u16string>(own);
    } else if (auto* tag = FastCast<DocComments::VarTag>(e)) {
      const std::u16string_view text = DocComments::ViewOf(tag->TypeName());
      if (text.empty()) continue;
      std::optional<std::u16string> variable = remembered;
      const auto tagged = tag->Variable();
      if (const std::u16string_view own = tagged.Name().Value(); !own.empty()) variable = std::u16string(own);
      // An entry tied to a name needs that same name from the caller: "@var int $x" is skipped
      // when $y is asked for, and also when no name is given at all.
      const bool applies = variable ? (name && *variable == name->Value()) : !nameRequired;
      if (!applies) continue;
      const Syntax::NamingContext* naming = DocComments::DocCommentExtensions::GetNamingContext(doc->ContainingElement());
      type = TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(TypeCtx(), text, naming, RoutineTypes());
      return true;
    }
  }
  return false;
}

TypeRefMask TablesAnalysisVisitor::VisitAssignEx(VarLikeConstructUse* target, Expression* value, Operations operation) {
  const TypeRefMask result = ExpressionAnalysisVisitor::VisitAssignEx(target, value, operation);
  // Comes after the base visit; the mask to return is already taken, so the check has no say in
  // it.
  CheckAssignment(target, value, operation);
  return result;
}

void TablesAnalysisVisitor::VisitThrowEx(ThrowEx& x) {
  Graph::GraphVisitor::VisitThrowEx(x);
  CheckThrowExpression(x.GetExpression());
}

void TablesAnalysisVisitor::VisitCFGForeachMoveNextEdge(Graph::ForeachMoveNextEdge& edge) {
  Expression* enumeree = edge.EnumereeEdge() ? edge.EnumereeEdge()->Enumeree() : nullptr;
  // Unlike in VisitAssignEx the check goes before the base visit, so it sees the masks and the
  // locals before that visit can change them. A missing enumeree counts as any type, and missing
  // key or value variables are passed as null.
  CheckForeach(enumeree ? TypeRefMask(enumeree->TypeMask()) : TypeRefMask::AnyType(),
               edge.KeyVariable() ? edge.KeyVariable()->Target() : nullptr, edge.ValueVariable() ? edge.ValueVariable()->Target() : nullptr);
  ExpressionAnalysisVisitor::VisitCFGForeachMoveNextEdge(edge);
}

// Gives an include expression the result type of the included file's global code. This needs a
// target whose value is known to be a string and a file the tables have; each early return leaves
// the expression's mask as it was.
void TablesAnalysisVisitor::HandleIncludeResult(IncludingEx& x) {
  // An include that is a statement by itself has its value thrown away, so the look-ups are
  // spared.
  if (FastCast<ExpressionStmt>(x.ContainingElement()) != nullptr) return;
  Helpers::ValueRef value;
  if (x.Target() == nullptr || !Helpers::ExpressionValue::TryGetValue(x.Target(), value) || !value ||
      value->GetKind() != Helpers::ConstantValue::Kind::String)
    return;
  std::u16string path = value->StringValue();
  if (path.empty()) return;
  // PHP's last resort for a relative path is the including file's own
  // directory; the server's working directory means nothing here.
  if (!IsAbsolute(path)) {
    const Syntax::SourceUnit* unit = Routine().SourceUnit();
    const std::u16string directory = unit ? DirectoryOf(unit->FilePath()) : std::u16string();
    if (!directory.empty()) path = directory + u"/" + path;
  }
  // For a unit at u"/src/app/a.php", the target u"../b.php" was joined to u"/src/app/../b.php" and
  // becomes u"/src/b.php" here, the form the tables are asked for first.
  path = NormalizeLexically(path);
  std::shared_ptr<const PHP::Nodes::Project::IFileInfo> file = tables_->GetFile(path);
  if (!file) {
    std::u16string uri = u"file:///" + path;
    for (char16_t& ch : uri)
      if (ch == u'\\') ch = u'/';
    if (uri.starts_with(u"file:////")) uri.erase(7, 1);
    file = tables_->GetFile(uri);
  }
  auto* code = FastCast<const PHP::Nodes::Ast::GlobalCodeNode>(file.get());
  if (code == nullptr || code->Element() == nullptr) return;
  std::shared_ptr<const LocalsTable> table = RoutineAnalysisStatus::GetResult(*code->Element());
  if (!table) return;
  // A mask's bits mean something only beside the context they were made in, so the result type is
  // carried over from the included file's context before it is stored.
  x.SetTypeMask(TypeCtx().AddToContext(table->TypeCtx(), table->ResultType(), 0).Mask());
}

void TablesAnalysisVisitor::VisitDirectVarUse(DirectVarUse& x, Access access, ConditionBranch branch) {
  // A property is the base visit's; a plain variable is that visit's other
  // branch written out here, so that the use is asked only once which it is.
  if (x.IsMemberOf() != nullptr) {
    ExpressionAnalysisVisitor::VisitDirectVarUse(x, access, branch);
    return;
  }
  const int32_t index = State().Common().IndexOf(x.VarName());
  x.SetTypeMask(HandleLocalVarUse(x, access, index).Mask());
  CheckLocalVarAccess(x, access, index);
  // Only the true branch tells something about null: a value that counts as true is not null,
  // whereas a false one may be null, 0 or an empty string.
  if (branch != ConditionBranch::ToTrue) return;
  const std::u16string_view name = x.VarName().Value();
  // A negative index has no entry in the locals' types, so it must not be used to read one.
  const TypeRefMask current = index < 0 ? TypeRefMask::AnyType() : State().VarTypes()[static_cast<size_t>(index)];
  TypeRefMask narrowed = TypeCtx().WithoutNull(current);
  if (narrowed == current) return;
  // Bits 0 to 61 are tested, leaving the top two aside. None set means that null was the only type
  // known, and an empty mask would say nothing of the variable, so its name decides: $strTitle and
  // $bodyText become strings, others any type.
  if ((narrowed.Mask() & ((uint64_t(1) << 62) - 1)) == 0)
    narrowed = name.ends_with(u"Text") || name.starts_with(u"str") ? TypeCtx().GetStringTypeMask() : TypeRefMask::AnyType();
  State().SetVarInternal(index, narrowed);
}

void TablesAnalysisVisitor::VisitInstanceOfEx(InstanceOfEx& x, ConditionBranch branch) {
  ExpressionAnalysisVisitor::VisitInstanceOfEx(x, branch);
  CheckInstanceOfEx(x);
}

TypeRefMask TablesAnalysisVisitor::MergeInstanceOfToTrue(TypeRefMask tested, TypeRefMask classMask) {
  if (tested.IsAnyType()) return classMask;
  const TypeRefMask classes = ClassTypesOf(classMask);
  // The class graph is asked about one class name, so a mask with no class or several is returned
  // unrefined.
  if (__builtin_popcountll(classes.Mask()) != 1) return classMask;
  Syntax::QualifiedName className;
  for (const auto& type : TypeCtx().GetTypes(classes)) className = type->QualifiedName();
  ClassRefNode* classNode = ClassGraph().GetNode(className);
  // Objects of any tested class may have a subclass that implements the interface, so none of the
  // object types is ruled out.
  if (classNode && classNode->IsInterface()) return classMask | TypeCtx().GetObjectsFromMask(tested);
  TypeRefMask result = classMask;
  for (auto types = TypeCtx().GetTypes(ClassTypesOf(tested)).GetEnumerator(); types.MoveNext();) {
    const auto& type = types.Current();
    ClassRefNode* node = ClassGraph().GetNode(type->QualifiedName());
    const bool isInterface = node && node->TableType() && node->TableType()->IsInterface();
    // A tested interface stays even when unrelated to the class, since the object may be of a
    // subclass that implements it.
    if (!isInterface && !ClassGraph().IsAssignableFrom(className, type->QualifiedName())) continue;
    result = result | TypeRefContext::MaskOfIndex(types.CurrentIndex());
  }
  return result;
}

// The type where instanceof failed. Beyond what the base visit removes, subclasses go too: with B
// extending A, a failed test for A on B|C leaves C.
TypeRefMask TablesAnalysisVisitor::MergeInstanceOfToFalse(TypeRefMask tested, TypeRefMask classMask) {
  const TypeRefMask remaining = ExpressionAnalysisVisitor::MergeInstanceOfToFalse(tested, classMask);
  const TypeRefMask classes = ClassTypesOf(classMask);
  if (__builtin_popcountll(classes.Mask()) != 1) return remaining;
  Syntax::QualifiedName className;
  for (const auto& type : TypeCtx().GetTypes(classes)) className = type->QualifiedName();
  uint64_t dropped = 0;
  for (auto types = TypeCtx().GetTypes(ClassTypesOf(remaining)).GetEnumerator(); types.MoveNext();)
    if (ClassGraph().IsAssignableFrom(className, types.Current()->QualifiedName()))
      dropped |= TypeRefContext::MaskOfIndex(types.CurrentIndex()).Mask();
  // The bits were gathered first and are cleared together, so types other than the dropped classes
  // stay as they were.
  return TypeRefMask(remaining.Mask() & ~dropped);
}

TypeRefMask TablesAnalysisVisitor::HandleLocalVarEnsureArray(int32_t index, TypeRefMask current, TypeRefMask item) {
  if (current.IsAnyType()) return current;
  // Only an unset, null or array value goes on to become an array. A plain string, for one, stays
  // a string when it is written to by offset.
  if (!current.IsVoid() && !TypeCtx().IsArray(current) && !TypeCtx().IsNull(current)) return current;
  return ExpressionAnalysisVisitor::HandleLocalVarEnsureArray(index, current, item);
}

TypeRefMask TablesAnalysisVisitor::HandlePlusOperator(TypeRefMask left, Text::Span leftSpan, TypeRefMask right, Text::Span rightSpan) {
  CheckPlusOperation(left, leftSpan, right, rightSpan);
  return ExpressionAnalysisVisitor::HandlePlusOperator(left, leftSpan, right, rightSpan);
}

TypeRefMask TablesAnalysisVisitor::HandleCatchVariableTypeRef(Syntax::Ast::TypeRef* type) {
  const TypeRefMask throwable = TypeCtx().GetClassTypeMask(Syntax::QualifiedName::Parse(u"Throwable", true));
  if (IsNamedReference(type)) {
    auto name = type->QualifiedName();
    // Without a name there is nothing to look up or check, so the variable may hold anything.
    if (!name) return TypeRefMask::AnyType();
    const TypeRefMask mask = TypeCtx().GetClassTypeMask(*name);
    ClassRefNode* node = HandleTypeRef(ClassGraph().GetNode(*name), nullptr, type->Span(), type);
    // Descent from either Throwable or Exception is enough, and the variable then gets the named
    // class alone. Otherwise the use is checked as a misuse and Throwable is added, as whatever
    // PHP catches is one.
    if (node != nullptr && (ClassGraph().IsAssignableFrom(Syntax::QualifiedName::Parse(u"Throwable", true), *name) ||
                            ClassGraph().IsAssignableFrom(Syntax::QualifiedName::Parse(u"Exception", true), *name)))
      return mask;
    CheckMissusedCatchVariableTypeRef(type, node);
    return mask | throwable;
  }
  if (auto* multiple = FastCast<MultipleTypeRef>(type)) {
    TypeRefMask result = 0;
    // Each member of catch (A | B) is handled and checked on its own, and the variable may hold
    // what any of them gives.
    for (Syntax::Ast::TypeRef* member : multiple->MultipleTypes()) result = result | HandleCatchVariableTypeRef(member);
    return result;
  }
  CheckMissusedCatchVariableTypeRef(type, nullptr);
  return TypeCtx().GetTypeMask(type, RoutineTypes(), nullptr) | throwable;
}

// Tells whether the arm can be taken at all. The answer is the same with or without diagnostics;
// that mode only adds the reports.
bool TablesAnalysisVisitor::HandleMatchArm(MatchArm& arm) {
  auto* match = FastCast<MatchEx>(arm.ContainingElement());
  // An arm without conditions is the default one, which no type can rule out.
  if (match == nullptr || arm.ConditionList().empty()) return true;
  Expression* subject = match->MatchValue();
  const TypeRefMask subjectMask = subject ? TypeRefMask(subject->TypeMask()) : TypeRefMask::AnyType();
  const bool reporting = IsDiagnosticsMode();
  bool any = false;
  for (Expression* condition : arm.ConditionList()) {
    if (condition == nullptr) continue;
    bool can = TypeRef::Helpers::TypeHelpers::IsAssignableFrom(condition->TypeMask(), subjectMask, TypeCtx(), ClassGraph(), true);
    // When the subject is a pseudo-constant such as $x::class, a string condition is read as a
    // class name, and one that the tables do not have cannot match.
    if (can && FastCast<PseudoClassConstUse>(subject) != nullptr) {
      if (auto* literal = FastCast<StringLiteral>(condition)) {
        const Syntax::QualifiedName name = Syntax::QualifiedName::Parse(literal->ToString(), true);
        if (!tables_->GetClass(name)) {
          can = false;
          if (reporting) CheckUnknownTypeUse(name, literal->Span(), literal);
        }
      }
    }
    // An arm with a single condition is left to the report on the whole arm below, which would
    // otherwise double this one.
    if (!can && reporting && arm.ConditionList().size() > 1)
      AddError(std::make_shared<Errors::CommonError>(condition->Span(), Errors::Err::UnreachableCode()));
    // The loop does not stop at the first condition that can match, so that those after it are
    // still checked and reported.
    any = any || can;
  }
  if (!any && reporting) AddError(std::make_shared<Errors::CommonError>(arm.Span(), Errors::Err::UnreachableCode()));
  return any;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
