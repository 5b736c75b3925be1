// The checks of how a routine ends: unreachable code, endless loops, missing
// and mistyped returns, and what the magic methods may return.
#include <algorithm>
#include <optional>
#include <string>

#include "analysis/CheckAnalysisVisitor.h"
#include "syntax/SourceUnit.h"
#include "analysis/errors/Err.h"
#include "analysis/flow/ControlFlowGraph.h"
#include "analysis/flow/ExpectedRoutineDocType.h"
#include "analysis/flow/RoutineHelpers.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/TypeHelpers.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/StringComparison.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/SemanticComparison.h"
#include "syntax/Statements.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;
using AstTypeRef = Syntax::Ast::TypeRef;
using Errors::Err;

namespace {

// A PHPDoc type text that admits null: "?T", or null, mixed or void among
// its union members.
bool IsNullableDocType(std::u16string_view text) {
  if (!text.empty() && text.front() == u'?') return true;
  size_t start = 0;
  int depth = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    const char16_t c = i < text.size() ? text[i] : u'|';
    if (c == u'<' || c == u'(' || c == u'{' || c == u'[') ++depth;
    if (c == u'>' || c == u')' || c == u'}' || c == u']') --depth;
    if (c == u'|' && depth == 0) {
      std::u16string_view part = text.substr(start, i - start);
      while (!part.empty() && part.front() == u' ') part.remove_prefix(1);
      while (!part.empty() && part.back() == u' ') part.remove_suffix(1);
      // void among the alternatives (void|false) allows `return;` and the end: the caller sees null.
      if (Platform::OrdinalIgnoreCase::Equals(part, u"null") || Platform::OrdinalIgnoreCase::Equals(part, u"mixed") ||
          Platform::OrdinalIgnoreCase::Equals(part, u"void"))
        return true;
      start = i + 1;
    }
  }
  return false;
}

bool IsPrimitive(const AstTypeRef* hint, PrimitiveTypeRef::PrimitiveType type) {
  auto* primitive = FastCast<const PrimitiveTypeRef>(hint);
  return primitive != nullptr && primitive->Type() == type;
}

// A declared return type that null satisfies: ?T, mixed, null, or a union
// with null or mixed among its members.
bool HintAdmitsNull(const AstTypeRef* hint) {
  if (FastCast<const NullableTypeRef>(hint) != nullptr) return true;
  if (IsPrimitive(hint, PrimitiveTypeRef::PrimitiveType::Mixed) || IsPrimitive(hint, PrimitiveTypeRef::PrimitiveType::Null))
    return true;
  auto* multiple = FastCast<const MultipleTypeRef>(hint);
  if (multiple == nullptr || FastCast<const IntersectionTypeRef>(hint) != nullptr) return false;
  for (const AstTypeRef* member : multiple->MultipleTypes())
    if (IsPrimitive(member, PrimitiveTypeRef::PrimitiveType::Null) || IsPrimitive(member, PrimitiveTypeRef::PrimitiveType::Mixed))
      return true;
  return false;
}

}  // namespace

void CheckAnalysisVisitor::CheckExitPaths(Graph::ControlFlowGraph& graph, const UnreachableBlockVisitor::Result& exits) {
  SetCurrentElement(&graph);
  // A walk that stopped at its bounds knows too little to blame anything.
  if (exits.Incomplete) return;
  LangElement* element = Routine().Element();
  // Where error recovery closed or cut what the user left open, the paths
  // are the recovery's, not the code's: nothing is said of them.
  if (element != nullptr && Routine().SourceUnit() != nullptr) {
    const Text::Span span = element->Span();
    if (span.IsValid() && Routine().SourceUnit()->RecoveredWithin(span.Start, span.End())) return;
  }
  const bool globalCode = element != nullptr && element->AsGlobalCode() != nullptr;
  if (exits.ExitUnreachable && !globalCode && !exits.ExceptionExitReachable && !RoutineHelpers::NeverReturns(Routine()))
    AddError(RoutineNameSpan(), Err::UnreachableExit());

  // In source order, so that the report does not depend on the set's order.
  std::vector<Statement*> firsts;
  for (Graph::Block* block : exits.UnreachableBlocks) {
    if (block == nullptr) continue;
    for (Statement* statement : block->Statements()) {
      if (statement == nullptr || !statement->Span().IsValid()) continue;
      if (FastCast<EmptyStmt>(statement) != nullptr || FastCast<PHPDocStmt>(statement) != nullptr) continue;
      firsts.push_back(statement);
      break;
    }
  }
  std::sort(firsts.begin(), firsts.end(), [](Statement* a, Statement* b) { return a->Span().Start < b->Span().Start; });
  for (Statement* statement : firsts) AddError(statement->Span(), Err::UnreachableCode());
  CheckReturns(exits);
}

TypeRefMask CheckAnalysisVisitor::ExpectedReturnType() {
  const auto* types = FastCast<const PHP::Nodes::TypeRef::ITypeContext>(&Routine());
  TypeRefMask hinted = 0;
  if (AstTypeRef* hint = Routine().ReturnType()) {
    hinted = TypeCtx().GetTypeMask(hint, types, nullptr);
    if (!hinted.IsVoid() && !hinted.IsAnyType()) return hinted.WithIncludesSubclasses(true).WithIsHint(true);
  }
  std::optional<ExpectedRoutineDocType> doc = RoutineHelpers::GetRoutineDocType(Routine(), &Tables(), 2);
  if (!doc || doc->DocBlock() == nullptr) return hinted;
  DocComments::ReturnTag* tag = DocComments::DocCommentExtensions::GetReturn(doc->DocBlock());
  if (tag == nullptr) return hinted;
  const std::u16string_view text = DocComments::ViewOf(tag->TypeName());
  TypeRefMask mask = 0;
  if (text.empty() || !doc->TryResolveReturnType(TypeCtx(), mask)) return TypeRefMask::AnyType();
  if (IsNullableDocType(text)) mask |= TypeCtx().GetNullTypeMask();
  return mask;
}

bool CheckAnalysisVisitor::IsValueExpected(TypeRefMask expected) {
  if (!expected.IsVoid() && !expected.IsAnyType() && !TypeCtx().IsNull(expected)) return true;
  AstTypeRef* hint = Routine().ReturnType();
  if (hint == nullptr) return false;
  if (FastCast<NullableTypeRef>(hint) != nullptr) return false;
  // A never-returning routine is told apart by its own reports.
  if (IsPrimitive(hint, PrimitiveTypeRef::PrimitiveType::Void) || IsPrimitive(hint, PrimitiveTypeRef::PrimitiveType::Never)) return false;
  return true;
}

bool CheckAnalysisVisitor::TryGetFunctionName(const Expression* expression, Text::Span& span, std::u16string& name) {
  if (auto* call = FastCast<const DirectFcnCall>(expression)) {
    span = call->NameSpan();
    name = call->SimpleName().ToString();
    return true;
  }
  if (auto* call = FastCast<const DirectStMtdCall>(expression)) {
    span = call->NameSpan();
    name = call->MethodName().ToString();
    return true;
  }
  return false;
}

void CheckAnalysisVisitor::CheckReturns(const UnreachableBlockVisitor::Result& exits) {
  const bool yields = HasYield();
  const std::vector<JumpStmt*>& returns = exits.Returns;
  TypeRefMask expected = ExpectedReturnType();
  bool valueExpected = IsValueExpected(expected);
  const bool neverReturns = RoutineHelpers::NeverReturns(Routine());
  if (!returns.empty() && !yields) {
    if (neverReturns) {
      for (JumpStmt* r : returns) AddError(r->Span(), Err::NeverReturningReturns());
      return;
    }
    // What the declared return type rules out whatever the inferred types:
    // a value out of a void routine, a bare `return;` out of any other.
    const AstTypeRef* hint = Routine().ReturnType();
    const bool voidHint = IsPrimitive(hint, PrimitiveTypeRef::PrimitiveType::Void);
    const bool valueRequired = hint != nullptr && !voidHint;
    for (JumpStmt* r : returns) {
      Expression* e = r->Expression();
      if (voidHint && e != nullptr) {
        const bool null = Syntax::SemanticEqualityExtensions::IsNullConstant(e);
        AddError(r->Span(), Err::VoidFunctionReturnsValue(),
                 {null ? u" (did you mean \"return;\" instead of \"return null;\"?)" : u""});
      } else if (valueRequired && e == nullptr) {
        AddError(r->Span(), Err::ReturnValueRequired(),
                 {HintAdmitsNull(hint) ? u" (did you mean \"return null;\" instead of \"return;\"?)" : u""});
      }
    }
    if (expected.IsVoid()) {
      expected = 0;
      for (JumpStmt* r : returns)
        if (Expression* e = r->Expression()) expected |= TypeRefMask(e->TypeMask());
      valueExpected = false;
    }
    // The routine's name is only told in a message: made at the first one.
    std::optional<std::u16string> routineName;
    auto nameText = [&]() -> const std::u16string& {
      if (!routineName) routineName = RoutineQualifiedName();
      return *routineName;
    };
    auto text = [this](TypeRefMask mask) { return mask.IsVoid() ? std::u16string(u"void") : TypeCtx().ToString(mask); };
    for (JumpStmt* r : returns) {
      Expression* e = r->Expression();
      if (e != nullptr) {
        const TypeRefMask type = e->TypeMask();
        if (!type.IsVoid()) {
          if (!TypeRef::Helpers::TypeHelpers::IsAssignableFrom(expected, type, TypeCtx(), ClassGraph(), IsStrictMode()))
            AddError(e->Span(), Err::ReturnTypeMismatch(), {nameText(), text(expected), text(type)});
        } else if (valueExpected) {
          Text::Span nameSpan;
          std::u16string name;
          if (TryGetFunctionName(e, nameSpan, name)) AddError(nameSpan, Err::VoidReturned(), {name});
        }
      } else if (valueExpected && !valueRequired) {
        AddError(r->Span(), Err::ReturnTypeMismatch(), {nameText(), text(expected), u"void"});
      }
    }
  }
  if (!yields && exits.FallsThrough) {
    if (valueExpected && !RoutineHelpers::IsConstructor(Routine(), &Tables()) && !RoutineHelpers::IsDestructor(Routine()))
      AddError(RoutineNameSpan(), Err::NotAllPathsReturn(), {RoutineQualifiedName()});
    else if (neverReturns)
      AddError(RoutineNameSpan(), Err::NeverReturningReturnsImplicitly());
  }
  MethodDecl* method = nullptr;
  if (RoutineHelpers::IsMethod(Routine(), method) && method != nullptr) {
    const std::u16string_view name = method->Name().Name.Value();
    if (name.size() >= 2 && name.substr(0, 2) == u"__") CheckMagickMethods(*method, exits);
  }
}

void CheckAnalysisVisitor::CheckMagickMethods(MethodDecl& method, const UnreachableBlockVisitor::Result& exits) {
  const std::u16string_view name = method.Name().Name.Value();
  using Platform::OrdinalIgnoreCase;
  if (OrdinalIgnoreCase::Equals(name, u"__construct") || OrdinalIgnoreCase::Equals(name, u"__destruct")) {
    for (JumpStmt* r : exits.Returns) {
      Expression* e = r->Expression();
      if (e == nullptr) continue;
      if (auto* variable = FastCast<DirectVarUse>(e); variable && OrdinalIgnoreCase::Equals(variable->VarName().Value(), name))
        continue;
      AddError(r->Span(), Err::MethodMustNotReturnValue(), {std::u16string(name)});
    }
  } else if (OrdinalIgnoreCase::Equals(name, u"__toString")) {
    for (JumpStmt* r : exits.Returns) {
      Expression* e = r->Expression();
      const TypeRefMask type = e ? TypeRefMask(e->TypeMask()) : TypeRefMask(0);
      if (type.IsAnyType() || TypeCtx().IsString(type)) continue;
      AddError(r->Span(), Err::MethodMustReturnString(), {std::u16string(name)});
    }
    if (exits.Returns.empty() && !exits.ExitUnreachable)
      AddError(method.Name().Span, Err::MethodMustReturnString(), {std::u16string(name)});
  }
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
