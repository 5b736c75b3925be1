/*
 * Reports syntax that is newer than the PHP version being validated. An override tests its node,
 * calls UnsupportedConstruct with a span, a name and the version that introduced the construct,
 * and then passes the node to its parent class, which stands for a newer version. The qualified
 * call finds the nearest newer override, so control climbs toward the base analysis and one node
 * can be reported at several levels: "private const int X = 1" under Php70Analysis gives a 7.1 and
 * an 8.3 report. An override that does not call its parent either visits the children itself or
 * leaves them unvisited.
 */
#include "analysis/validation/ValidationTexts.h"
#include "analysis/validation/PhpVersionAnalysis.h"

#include "analysis/errors/ErrorInfo.h"
#include "platform/StringComparison.h"
#include "syntax/SourceUnit.h"
#include "syntax/CodeGenerator.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Language::Nodes::Validation {

using namespace Syntax::Ast;

namespace {

// The cast comes first, so a BinaryEx that is not a CommonBinaryEx never matches, whatever
// operation it carries.
bool IsOperation(const BinaryEx& x, Operations operation) {
  return FastCast<const BinaryEx::CommonBinaryEx>(&x) && x.Operation() == operation;
}

// Looks at the top node only: "new A" matches, an array that contains "new A" does not.
bool IsNew(const Expression* e) { return FastCast<const NewEx>(e) != nullptr; }

// Recognizes the placeholder that stands after a trailing comma: "f($a,)" has two arguments, the
// last one empty. An argument without an expression but with a flag, such as IsCallableConvert, is
// not a placeholder.
bool IsEmptyArgument(const ActualParam& p) { return !p.GetExpression() && p.GetFlags() == ActualParam::None; }

// Lists and arrays share the ArrayEx node, so only the operation tells a destructuring target from
// an array value.
bool IsListTarget(const Expression* e) {
  auto* array = FastCast<const ArrayEx>(e);
  return array && array->Operation() == Operations::List;
}

// A class constant's or global constant's value that 5.5 could not take: not
// a literal, not a variable-like construct, not a sign applied to one.
bool IsOldConstantValue(const Expression* e) {
  // Takes off one sign only: "-5" becomes the literal 5 and passes, while "1 + 2" and "-(1 + 2)"
  // leave an operation and fail.
  if (auto* unary = FastCast<const UnaryEx>(e);
      unary && (unary->Operation() == Operations::Plus || unary->Operation() == Operations::Minus))
    e = unary->Expr();
  // A missing value counts as old. Callers rely on this: when the result is false, the initializer
  // is not null and its span can be read.
  return !e || FastCast<const Literal>(e) || FastCast<const VarLikeConstructUse>(e);
}

}  // namespace

// ---- 8.5 constructs ----

void Php84Analysis::CheckVoidCast(UnaryEx& x) {
  // The length 6 is that of "(void)", so the report marks the cast and not its operand.
  if (x.Expr()) UnsupportedConstruct(Text::Span::Unchecked(StartOf(x.Span()), 6), u"(void) cast", u"8.5");
  Php85Analysis::CheckVoidCast(x);
}

void Php84Analysis::CheckBinaryEx(BinaryEx& x) {
  if (IsOperation(x, Operations::Pipe)) ReportOperator(x, u"|>", u"8.5");
  Php85Analysis::CheckBinaryEx(x);
}

void Php84Analysis::CheckSimpleFunctionCall(DirectFcnCall& x) {
  // The parent runs first here, so its findings on the call come before the "clone with" report.
  Php85Analysis::CheckSimpleFunctionCall(x);
  const auto& signature = x.CallSignature();
  // PHP function names ignore case, hence the comparison. "clone($a)" has one argument and passes;
  // "clone($a, ['x' => 1])" and "clone(...)" are reported.
  if (Platform::OrdinalIgnoreCase::Equals(x.SimpleName().Value(), u"clone") && signature.Span.IsValid() &&
      (signature.Parameters.size() > 1 || signature.IsCallableConvert()))
    UnsupportedConstruct(signature.Span, u"'clone with'", u"8.5");
}

// ---- 8.4 constructs ----

void Php83Analysis::VisitFieldDeclList(FieldDeclList& x) {
  // One set bit among the three is enough, and the whole declaration is marked, so several fields
  // declared together share one report.
  const auto m = static_cast<uint16_t>(x.Modifiers());
  if (m & static_cast<uint16_t>(PhpMemberAttributes::PublicSet | PhpMemberAttributes::PrivateSet |
                                PhpMemberAttributes::ProtectedSet))
    UnsupportedConstruct(x.Span(), u"asymmetric visibility", u"8.4");
  Php84Analysis::VisitFieldDeclList(x);
}

void Php83Analysis::VisitGlobalConstUse(GlobalConstUse& x) {
  const Syntax::Name* written = x.WrittenSimpleName();
  // Returns after the report, so the newer levels do not also examine the name as a constant.
  if (written && Platform::OrdinalIgnoreCase::Equals(written->Value(), u"__PROPERTY__")) {
    UnsupportedConstruct(x.Span(), u"property hooks", u"8.4");
    return;
  }
  Php84Analysis::VisitGlobalConstUse(x);
}

void Php83Analysis::VisitPseudoConstUse(PseudoConstUse& x) {
  if (x.Type() == PseudoConstUse::Types::Property) {
    UnsupportedConstruct(x.Span(), u"property hooks", u"8.4");
    return;
  }
  Php84Analysis::VisitPseudoConstUse(x);
}

void Php83Analysis::VisitPropertyDecl(PropertyDecl& x) {
  const auto& hooks = x.Hooks();
  // Only the first hook is marked, so a property with both get and set gets one report. The null
  // and span tests come before the span is used.
  if (!hooks.empty() && hooks[0] != nullptr && hooks[0]->Span().IsValid())
    UnsupportedConstruct(hooks[0]->Span(), u"property hooks", u"8.4");
  Php84Analysis::VisitPropertyDecl(x);
}

void Php83Analysis::VisitNewEx(NewEx& x) {
  auto* member = FastCast<VarLikeConstructUse>(x.ContainingElement());
  // Being inside a member access is not enough: the new expression must be the object whose member
  // is taken, as in "new A()->b()".
  if (member && member->IsMemberOf() == &x) {
    auto* ns = AstExtensions::LookupContainingElement<NamespaceDecl>(&x);
    // The suggestion is generated code, so it needs the naming context where the expression
    // stands: that of the enclosing namespace, else that of the whole unit, else null.
    const Syntax::NamingContext* naming = ns ? ns->Naming().get() : (Unit() ? Unit()->Naming().get() : nullptr);
    auto error = UnsupportedConstruct(x.Span(), u"'new' without parentheses", u"8.4");
    std::u16string code = Joined(u"(", Syntax::CodeGenerator::CodeGeneratorExtensions::GenerateCode(&x, naming));
    code += u')';
    // The suggestion is the same expression in parentheses, so "new A()" becomes "(new A())".
    error->SetSuggestion(std::move(code));
  }
  Php84Analysis::VisitNewEx(x);
}

// Left empty to switch the check off for 8.3 and, by inheritance, for the older validators: PHP
// deprecates implicitly nullable parameters from 8.4 on.
void Php83Analysis::CheckImplicitNullableParameter(FormalParam&) {}

// ---- 8.3 constructs ----

void Php82Analysis::VisitConstDeclList(ConstDeclList& x) {
  if (x.Type()) UnsupportedConstruct(x.Type()->Span(), u"typed constants", u"8.3");
  Php83Analysis::VisitConstDeclList(x);
}

// ---- 8.2 constructs ----

void Php81Analysis::VisitTypeDecl(TypeDecl& x) {
  if (HasFlag(x.Modifiers(), PhpMemberAttributes::ReadOnly))
    UnsupportedConstruct(x.HeadingSpan(), u"read-only classes", u"8.2");
  Php82Analysis::VisitTypeDecl(x);
}

void Php81Analysis::VisitClassConstantDecl(ClassConstantDecl& x) {
  TypeDecl* type = x.ContainingType();
  // The report marks the trait's heading, not the constant, and is made for each constant visited.
  if (type && HasFlag(type->Modifiers(), PhpMemberAttributes::Trait))
    UnsupportedConstruct(type->HeadingSpan(), u"constants in traits", u"8.2");
  // This call is virtual and not qualified, so it starts again at the validator in use. That is
  // how the initializer check of Php55Analysis reaches class constants.
  VisitConstantDecl(x);
}

// ---- 8.1 constructs ----

void Php80Analysis::VisitFieldDeclList(FieldDeclList& x) {
  if (HasFlag(x.Modifiers(), PhpMemberAttributes::ReadOnly)) {
    const auto& fields = x.Fields();
    // Ends the span where the first field starts, so "private readonly int $x" is marked up to
    // "$x". Without fields the whole declaration is marked.
    const int32_t end = fields.size() ? StartOf(fields[0]->Span()) : EndOf(x.Span());
    UnsupportedConstruct(SpanFromToEnd(StartOf(x.Span()), end), u"read-only properties", u"8.1");
  }
  Php81Analysis::VisitFieldDeclList(x);
}

void Php80Analysis::VisitFieldDecl(FieldDecl& x) {
  if (IsNew(x.Initializer())) UnsupportedConstruct(x.Initializer()->Span(), u"new in initializers", u"8.1");
  Php81Analysis::VisitFieldDecl(x);
}

void Php80Analysis::VisitConstDeclList(ConstDeclList& x) {
  if (HasFlag(x.Modifiers(), PhpMemberAttributes::Final)) UnsupportedConstruct(x.Span(), u"final const", u"8.1");
  Php81Analysis::VisitConstDeclList(x);
}

void Php80Analysis::VisitLongIntLiteral(LongIntLiteral& x) {
  const auto f = static_cast<uint8_t>(x.NumberFlags());
  const auto octal = static_cast<uint8_t>(NumberLiteralFlags::Octal | NumberLiteralFlags::OctalPrefix);
  // Both flags must be set: "0o17" is reported, while "017", octal without the prefix, is not.
  if ((f & octal) == octal) UnsupportedConstruct(x.Span(), u"explicit octal notation", u"8.1");
  Php81Analysis::VisitLongIntLiteral(x);
}

void Php80Analysis::VisitFormalParam(FormalParam& x) {
  // The two checks are independent: a read-only promoted parameter with a "new" default gets both
  // reports.
  if (x.IsConstructorProperty() && HasFlag(x.ConstructorPropertyFlags(), PhpMemberAttributes::ReadOnly))
    UnsupportedConstruct(x.Span(), u"read-only properties", u"8.1");
  if (IsNew(x.InitValue())) UnsupportedConstruct(x.InitValue()->Span(), u"new in initializers", u"8.1");
  Php81Analysis::VisitFormalParam(x);
}

void Php80Analysis::VisitActualParam(const ActualParam& x) {
  // The "..." in "strlen(...)" is carried as a flag on an argument. The parent is skipped, so the
  // expression is visited here.
  if (x.GetFlags() & ActualParam::IsCallableConvert) {
    UnsupportedConstruct(x.Span(), u"first-class callable syntax", u"8.1");
    VisitElement(x.GetExpression());
    return;
  }
  Php81Analysis::VisitActualParam(x);
}

void Php80Analysis::VisitIntersectionTypeRef(IntersectionTypeRef& x) {
  UnsupportedConstruct(x.Span(), u"intersection types", u"8.1");
  Php81Analysis::VisitIntersectionTypeRef(x);
}

// ---- 8.0 constructs ----

void Php74Analysis::VisitMethodDecl(MethodDecl& x) {
  // Only a return type that is "static" itself is matched here. An older validator adds its own
  // report: under Php56Analysis the same type is also an unsupported 7.0 return type.
  auto* reserved = FastCast<ReservedTypeRef>(x.ReturnType());
  if (reserved && reserved->Type() == ReservedTypeRef::ReservedType::Static)
    UnsupportedConstruct(reserved->Span(), u"'static'", u"8.0");
  Php80Analysis::VisitMethodDecl(x);
}

void Php74Analysis::VisitMatchEx(MatchEx& x) {
  // The length 5 is that of the "match" keyword; the arms are left out of the mark and are handled
  // by the parent.
  UnsupportedConstruct(Text::Span::Unchecked(StartOf(x.Span()), 5), u"match expression", u"8.0");
  Php80Analysis::VisitMatchEx(x);
}

void Php74Analysis::VisitPseudoClassConstUse(PseudoClassConstUse& x) {
  // An IndirectTypeRef is a type given by an expression, as in "$o::class". "Foo::class" names its
  // type directly and passes.
  if (FastCast<IndirectTypeRef>(x.TargetType())) UnsupportedConstruct(x.Span(), u"::class on objects", u"8.0");
  Php80Analysis::VisitPseudoClassConstUse(x);
}

void Php74Analysis::VisitDirectClassConstUse(DirectClassConstUse& x) {
  if (FastCast<IndirectTypeRef>(x.TargetType()) && Platform::OrdinalIgnoreCase::Equals(x.Name().Value(), u"class"))
    UnsupportedConstruct(x.Span(), u"::class on objects", u"8.0");
  Php80Analysis::VisitDirectClassConstUse(x);
}

void Php74Analysis::VisitVarLikeConstructUse(VarLikeConstructUse& x) {
  if (x.IsNullSafe() && x.IsMemberOf()) {
    // The operator starts where the object ends: in "$a?->b" the object ends at 2, so the span of
    // length 3 covers "?->".
    UnsupportedConstruct(Text::Span::Unchecked(EndOf(x.IsMemberOf()->Span()), 3), u"null-safe object operator ?->",
                         u"8.0");
    // Without the parent call the object must be visited here, or constructs further left in the
    // chain would go unreported.
    VisitElement(x.IsMemberOf());
    return;
  }
  Php80Analysis::VisitVarLikeConstructUse(x);
}

void Php74Analysis::CheckCallInChain(DirectFcnCall& x) {
  // Covers calls by name, such as "$a?->b()". Unlike the property case it goes on to the parent,
  // so the newer checks of the call still run.
  if (x.IsNullSafe() && x.IsMemberOf())
    UnsupportedConstruct(Text::Span::Unchecked(EndOf(x.IsMemberOf()->Span()), 3), u"null-safe object operator ?->",
                         u"8.0");
  Php80Analysis::CheckCallInChain(x);
}

void Php74Analysis::VisitThrowEx(ThrowEx& x) {
  if (!FastCast<ExpressionStmt>(x.ContainingElement())) {
    UnsupportedConstruct(x.Span(), u"throw expression", u"8.0");
    VisitElement(x.GetExpression());
    return;
  }
  Php80Analysis::VisitThrowEx(x);
}

void Php74Analysis::VisitCatchItem(CatchItem& x) {
  // The type is tested as well because it supplies the span: in "catch (E)" the mark goes on "E".
  if (!x.Variable() && x.TargetType()) UnsupportedConstruct(x.TargetType()->Span(), u"non-capturing catch", u"8.0");
  Php80Analysis::VisitCatchItem(x);
}

void Php74Analysis::VisitFormalParam(FormalParam& x) {
  TypeRef* type = x.TypeHint();
  // Intersections are left out because VisitIntersectionTypeRef reports them as an 8.1 construct;
  // without the second test they could be called union types too.
  if (FastCast<MultipleTypeRef>(type) && !FastCast<IntersectionTypeRef>(type))
    UnsupportedConstruct(type->Span(), u"union types", u"8.0");
  if (x.IsConstructorProperty()) UnsupportedConstruct(x.Span(), u"constructor property promotion", u"8.0");
  Php80Analysis::VisitFormalParam(x);
}

void Php74Analysis::VisitActualParam(const ActualParam& x) {
  if (auto name = x.Name()) {
    const Text::Span span = name->Span();
    // A name with an invalid or empty span has no text to mark, so it is not reported.
    if (span.IsValid() && span.Length != 0) UnsupportedConstruct(span, u"named argument", u"8.0");
  }
  Php80Analysis::VisitActualParam(x);
}

// Attributes are only comments to 7.4: neither their classes nor their
// arguments are checked.
void Php74Analysis::VisitAttribute(AttributeElement&) {}

void Php74Analysis::VisitAttributeGroup(AttributeGroup& x) {
  // The report is softened to a message because 7.4 can still run the code. The parent is not
  // called, so the group's attributes are not visited from here.
  auto error = UnsupportedConstruct(x.Span(), u"attribute", u"8.0");
  error->SetSeverity(ControlFlow::Analysis::Errors::AnalysisSeverity::Message);
}

// Left empty because "$a{0}" is still valid syntax in 7.4; older validators inherit this.
void Php74Analysis::CheckItemUseWithCurlyBraces(ItemUse&) {}

void Php74Analysis::CheckSignature(const Signature& signature) {
  const auto& params = signature.FormalParams;
  // A trailing comma leaves a null entry at the end of the list. An empty list has no last entry,
  // so the size is tested first.
  if (params.size() && !params[params.size() - 1] && signature.Span.IsValid()) {
    // Used when the list holds nothing but null entries: the mark then starts just after the
    // opening parenthesis.
    int32_t start = signature.Span.Start + 1;
    // Searches backward for the last real parameter. Testing before the decrement lets the
    // unsigned index stop at 0 without wrapping.
    for (size_t i = params.size(); i-- > 0;) {
      if (params[i]) {
        start = EndOf(params[i]->Span());
        break;
      }
    }
    // The signature span includes both parentheses. For "($a,)" at 10 to 15, "$a" ends at 13 and
    // the mark is 13 to 14, exactly the comma.
    UnsupportedConstruct(SpanFromToEnd(start, signature.Span.End() - 1), u"trailing comma in parameter lists", u"8.0");
  }
  Php80Analysis::CheckSignature(signature);
}

// ---- 7.4 constructs ----

void Php73Analysis::VisitFieldDeclList(FieldDeclList& x) {
  if (x.Type()) UnsupportedConstruct(x.Type()->Span(), u"typed properties", u"7.4");
  Php74Analysis::VisitFieldDeclList(x);
}

void Php73Analysis::VisitArrayItem(ArrayItem& item) {
  // Marks the spread value, so an item without one gives no report but still goes to the parent.
  if (item.IsSpread() && item.Value) UnsupportedConstruct(item.Value->Span(), u"spread array", u"7.4");
  Php74Analysis::VisitArrayItem(item);
}

void Php73Analysis::VisitValueAssignEx(ValueAssignEx& x) {
  if (x.Operation() == Operations::AssignCoalesce) ReportAssignOperator(x, u"?\?=", u"7.4");
  Php74Analysis::VisitValueAssignEx(x);
}

void Php73Analysis::VisitLambdaFunctionExpr(LambdaFunctionExpr& x) {
  // Arrow functions arrive through the same visit as other lambdas and are told apart by their
  // type. The heading is marked, not the body.
  if (FastCast<ArrowFunctionExpr>(&x)) UnsupportedConstruct(x.HeadingSpan(), u"arrow function", u"7.4");
  Php74Analysis::VisitLambdaFunctionExpr(x);
}

void Php73Analysis::VisitLongIntLiteral(LongIntLiteral& x) {
  if (static_cast<uint8_t>(x.NumberFlags()) & static_cast<uint8_t>(NumberLiteralFlags::Separators))
    UnsupportedConstruct(x.Span(), u"underscores in numeric values", u"7.4");
  Php74Analysis::VisitLongIntLiteral(x);
}

void Php73Analysis::VisitDoubleLiteral(DoubleLiteral& x) {
  if (static_cast<uint8_t>(x.NumberFlags()) & static_cast<uint8_t>(NumberLiteralFlags::Separators)) {
    UnsupportedConstruct(x.Span(), u"underscores in numeric values", u"7.4");
    // Stops here, unlike the integer case, which goes on to the parent after its report.
    return;
  }
  Php74Analysis::VisitDoubleLiteral(x);
}

// ---- 7.3 constructs ----

namespace {

// The position of the ")" that ends a construct ending at `end` (a statement's
// ";" may follow it); the character before the end when the text is not there.
int32_t ClosingParenthesis(const std::u16string* text, int32_t end) {
  // An end outside the text would index past it, so the scan runs only when the end lies within
  // the text.
  if (text && end > 0 && end <= static_cast<int32_t>(text->size())) {
    // Walks back over semicolons and white space. For "unset($a, );" the end is 12: the ";" at 11
    // is skipped and the ")" at 10 returned. Another character stops the scan, and the result is
    // the end minus 1.
    for (int32_t i = end - 1; i >= 0; --i) {
      const char16_t c = (*text)[static_cast<size_t>(i)];
      if (c == u')') return i;
      if (c != u';' && c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') break;
    }
  }
  return end - 1;
}

}  // namespace

void Php72Analysis::VisitUnsetStmt(UnsetStmt& x) {
  const auto& list = x.VarList();
  // A trailing comma shows as a null last entry after a real one. In "unset($a, );" the mark runs
  // from 8, the end of "$a", to 10, the closing parenthesis.
  if (list.size() >= 2 && !list[list.size() - 1] && list[list.size() - 2])
    UnsupportedConstruct(SpanFromToEnd(EndOf(list[list.size() - 2]->Span()), ClosingParenthesis(SourceText(), EndOf(x.Span()))),
                         u"trailing comma", u"7.3");
  Php73Analysis::VisitUnsetStmt(x);
}

void Php72Analysis::VisitIssetEx(IssetEx& x) {
  const auto& list = x.VarList();
  // Same rule as for unset. An isset normally ends at its own parenthesis, so the backward scan
  // stops at its first step.
  if (list.size() >= 2 && !list[list.size() - 1] && list[list.size() - 2])
    UnsupportedConstruct(SpanFromToEnd(EndOf(list[list.size() - 2]->Span()), ClosingParenthesis(SourceText(), EndOf(x.Span()))),
                         u"trailing comma", u"7.3");
  Php73Analysis::VisitIssetEx(x);
}

void Php72Analysis::CheckCallInChain(DirectFcnCall& x) {
  const auto& params = x.CallSignature().Parameters;
  // Two entries are needed because the mark starts at the end of the argument before the comma.
  if (params.size() >= 2 && IsEmptyArgument(params[params.size() - 1])) {
    const Text::Span previous = params[params.size() - 2].Span();
    UnsupportedConstruct(SpanFromToEnd(EndOf(previous), ClosingParenthesis(SourceText(), EndOf(x.Span()))),
                         u"trailing comma", u"7.3");
  }
  Php73Analysis::CheckCallInChain(x);
}

void Php72Analysis::VisitFunctionCall(FunctionCall& x) {
  // Calls by name come here only from outside a chain walk; the chain walk
  // checks them itself.
  if (!FastCast<DirectFcnCall>(&x)) {
    const auto& params = x.CallSignature().Parameters;
    if (params.size() >= 2 && IsEmptyArgument(params[params.size() - 1])) {
      const Text::Span previous = params[params.size() - 2].Span();
      UnsupportedConstruct(SpanFromToEnd(EndOf(previous), ClosingParenthesis(SourceText(), EndOf(x.Span()))),
                           u"trailing comma", u"7.3");
    }
  }
  Php73Analysis::VisitFunctionCall(x);
}

void Php72Analysis::VisitInstanceOfEx(InstanceOfEx& x) {
  // Only the left operand is tested, so it is the literal in "1 instanceof A" that is marked.
  if (FastCast<Literal>(x.GetExpression()))
    UnsupportedConstruct(x.GetExpression()->Span(), u"'instanceof' with literals", u"7.3");
  Php73Analysis::VisitInstanceOfEx(x);
}

void Php72Analysis::VisitListEx(ArrayEx& x) {
  for (const ArrayItem& item : x.Items()) {
    // Marks the single character before the value: in "list(&$a)" the value starts at 6 and the
    // "&" is at 5. The test for a start above 0 keeps the position from becoming negative.
    if (item.IsByRef() && item.Value && item.Value->Span().IsValid() && item.Value->Span().Start > 0)
      UnsupportedConstruct(Text::Span(item.Value->Span().Start - 1, 1), u"list() reference assignment", u"7.3");
  }
  Php73Analysis::VisitListEx(x);
}

void Php71Analysis::CheckUnsetCast(UnaryEx&) {}

// ---- 7.1 constructs ----

void Php70Analysis::VisitConstDeclList(ConstDeclList& x) {
  if (x.Modifiers() != PhpMemberAttributes::None) {
    int32_t end = -1;
    // Looks for the earliest constant, passing over null entries and negative starts, so the mark
    // covers the modifiers and the keyword: "private const " in "private const A = 1, B = 2".
    for (ClassConstantDecl* c : x.Constants()) {
      const int32_t s = c ? StartOf(c->Span()) : -1;
      if (s >= 0 && (end < 0 || s < end)) end = s;
    }
    UnsupportedConstruct(SpanFromToEnd(StartOf(x.Span()), end), u"class constant visibility", u"7.1");
  }
  Php71Analysis::VisitConstDeclList(x);
}

void Php70Analysis::VisitCatchItem(CatchItem& x) {
  if (FastCast<MultipleTypeRef>(x.TargetType()))
    UnsupportedConstruct(x.TargetType()->Span(), u"multi-type catch", u"7.1");
  Php71Analysis::VisitCatchItem(x);
}

void Php70Analysis::VisitNullableTypeRef(NullableTypeRef& x) {
  UnsupportedConstruct(x.Span(), u"nullable type", u"7.1");
  Php71Analysis::VisitNullableTypeRef(x);
}

// ---- 7.0 constructs ----

void Php56Analysis::VisitUseStatement(UseStatement& x) {
  for (UseBase* use : x.Uses()) {
    // One group is enough to report the whole statement, and the return keeps it from being
    // reported again for a further group.
    if (FastCast<GroupUse>(use)) {
      UnsupportedConstruct(x.Span(), u"group use declaration", u"7.0");
      return;
    }
  }
  Php70Analysis::VisitUseStatement(x);
}

void Php56Analysis::VisitAnonymousTypeDecl(AnonymousTypeDecl& x) {
  UnsupportedConstruct(x.HeadingSpan(), u"anonymous type", u"7.0");
  // An unqualified virtual call, so the class gets the checks of an ordinary type declaration from
  // the validator in use, read-only classes included.
  VisitTypeDecl(x);
}

void Php56Analysis::VisitMethodDecl(MethodDecl& x) {
  if (x.ReturnType()) UnsupportedConstruct(x.ReturnType()->Span(), u"return type", u"7.0");
  Php70Analysis::VisitMethodDecl(x);
}

void Php56Analysis::VisitFunctionDecl(FunctionDecl& x) {
  if (x.ReturnType()) UnsupportedConstruct(x.ReturnType()->Span(), u"return type", u"7.0");
  Php70Analysis::VisitFunctionDecl(x);
}

void Php56Analysis::VisitYieldFromEx(YieldFromEx& x) {
  UnsupportedConstruct(x.Span(), u"yield from", u"7.0");
  // The parent is not called, so the operand is visited here to keep its own constructs checked.
  VisitElement(x.ValueExpr());
}

void Php56Analysis::CheckBinaryEx(BinaryEx& x) {
  if (IsOperation(x, Operations::Spaceship)) ReportOperator(x, u"<=>", u"7.0");
  else if (IsOperation(x, Operations::Coalesce)) ReportOperator(x, u"??", u"7.0");
  Php70Analysis::CheckBinaryEx(x);
}

// ---- 5.6 constructs ----

void Php55Analysis::VisitGlobalConstantDecl(GlobalConstantDecl& x) {
  if (!IsOldConstantValue(x.Initializer())) UnsupportedConstruct(x.Initializer()->Span(), u"constant expression", u"5.6");
  // Goes straight to the initializer instead of the parent, so constructs inside the value are
  // still found.
  VisitElement(x.Initializer());
}

void Php55Analysis::VisitUseStatement(UseStatement& x) {
  // An empty text means an ordinary alias, which 5.5 already knows; both uses below take it as
  // nothing to report.
  auto kindText = [](Syntax::AliasKind kind) -> std::u16string_view {
    if (kind == Syntax::AliasKind::Function) return u"function alias";
    if (kind == Syntax::AliasKind::Constant) return u"constant alias";
    return {};
  };
  if (auto text = kindText(x.Kind()); !text.empty()) UnsupportedConstruct(x.Span(), text, u"5.6");
  for (UseBase* use : x.Uses()) {
    auto* group = FastCast<GroupUse>(use);
    if (!group) continue;
    // Entries of a group can have their own kind, as in "use A\{function f, const C}". One with
    // the statement's kind is skipped, since the statement has already been reported for it.
    for (SimpleUse* entry : group->Uses())
      if (entry)
        if (auto text = kindText(entry->Kind()); !text.empty() && entry->Kind() != x.Kind())
          UnsupportedConstruct(entry->Span(), text, u"5.6");
  }
  Php56Analysis::VisitUseStatement(x);
}

void Php55Analysis::VisitConstantDecl(ConstantDecl& x) {
  // Class constants get here through VisitClassConstantDecl; global ones have their own visit
  // above.
  if (!IsOldConstantValue(x.Initializer())) UnsupportedConstruct(x.Initializer()->Span(), u"constant expression", u"5.6");
  Php56Analysis::VisitConstantDecl(x);
}

void Php55Analysis::VisitValueAssignEx(ValueAssignEx& x) {
  if (x.Operation() == Operations::AssignPow) ReportAssignOperator(x, u"**=", u"5.6");
  Php56Analysis::VisitValueAssignEx(x);
}

void Php55Analysis::VisitFormalParam(FormalParam& x) {
  if (x.IsVariadicParam()) UnsupportedConstruct(x.Span(), u"variadic paramter", u"5.6");
  Php56Analysis::VisitFormalParam(x);
}

void Php55Analysis::VisitActualParam(const ActualParam& x) {
  if (x.IsUnpacked()) UnsupportedConstruct(x.Span(), u"unpack paramter", u"5.6");
  Php56Analysis::VisitActualParam(x);
}

void Php55Analysis::CheckBinaryEx(BinaryEx& x) {
  if (IsOperation(x, Operations::Pow)) ReportOperator(x, u"**", u"5.6");
  Php56Analysis::CheckBinaryEx(x);
}

// ---- 5.5 constructs ----

void Php54Analysis::VisitForeachStmt(ForeachStmt& x) {
  // Checks the value before the key. Either can be missing, for instance when a loop has no key.
  for (ForeachVar* target : {x.ValueVariable(), x.KeyVariable()})
    if (target && IsListTarget(target->Target())) UnsupportedConstruct(target->Target()->Span(), u"list in foreach", u"5.5");
  Php55Analysis::VisitForeachStmt(x);
}

void Php54Analysis::VisitItemUse(ItemUse& x) {
  Expression* indexed = x.Array();
  // The indexed expression can sit inside an IndirectVarUse. The wrapper is taken off only when it
  // has no object: in "$o->{'a'}[0]" the string names a property and is not what gets indexed.
  if (auto* indirect = FastCast<IndirectVarUse>(indexed); indirect && !indirect->IsMemberOf())
    indexed = indirect->VarNameEx();
  if (FastCast<StringLiteral>(indexed)) UnsupportedConstruct(indexed->Span(), u"string literal dereferencing", u"5.5");
  else if (auto* array = FastCast<ArrayEx>(indexed); array && array->Operation() == Operations::Array)
    UnsupportedConstruct(indexed->Span(), u"array dereferencing", u"5.5");
  Php55Analysis::VisitItemUse(x);
}

void Php54Analysis::VisitYieldEx(YieldEx& x) {
  UnsupportedConstruct(x.Span(), u"yield", u"5.5");
  Php55Analysis::VisitYieldEx(x);
}

void Php54Analysis::VisitFinallyItem(FinallyItem& x) {
  UnsupportedConstruct(x.Span(), u"finally", u"5.5");
  // Visits the body directly, since the parent is not called and its statements would otherwise go
  // unchecked.
  VisitElement(x.Body());
}

}  // namespace Quillon::PHP::Language::Nodes::Validation
