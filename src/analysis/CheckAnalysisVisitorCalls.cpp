// The checks of a call once its arguments are bound to the callee's
// parameters: missing and surplus arguments, argument types, callables
// written as literals, by-reference and named arguments, spreads, call names
// of the wrong type and the rules of define(). The binding hooks report into
// the sink of the call (a pooled one while the candidates of a method call
// are tried), never past it.
#include "analysis/CheckAnalysisRules.h"
#include "analysis/CheckAnalysisVisitor.h"
#include "analysis/errors/Err.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/FunctionCallContext.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefContext.h"
#include "model/contracts/INode.h"
#include "model/contracts/Nodes.h"
#include "platform/StringComparison.h"
#include "syntax/Expressions.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;
using Errors::Err;
using Errors::MessageArgument;
using TypeRef::Helpers::TypeHelpers;

namespace {

std::shared_ptr<Errors::CommonError> MakeError(Text::Span span, const std::shared_ptr<const Errors::ErrorInfo>& info,
                                               std::vector<MessageArgument> arguments = {}) {
  return std::make_shared<Errors::CommonError>(span, info, std::move(arguments));
}

bool IsFalseLiteral(const Expression* e) {
  if (auto* literal = FastCast<const BoolLiteral>(e)) return !literal->Value();
  // false is written as a constant, in any letter case, also as \false.
  auto* constant = FastCast<const GlobalConstUse>(e);
  if (constant == nullptr) return false;
  const Syntax::QualifiedName& name = constant->ResolvedQualifiedName();
  const std::optional<Syntax::QualifiedName>& fallback = constant->FallbackQualifiedName();
  auto isFalse = [](const Syntax::QualifiedName& q) {
    return q.Namespaces().empty() && Platform::OrdinalIgnoreCase::Equals(q.Name().Value(), u"false");
  };
  return isFalse(name) || (fallback && isFalse(*fallback));
}

// A name a string literal can give a function: namespaces and one leading
// backslash, nothing else ("A::m" names a method, which is checked elsewhere).
std::optional<Syntax::QualifiedName> FunctionNameOf(std::u16string_view text) {
  if (!text.empty() && text.front() == u'\\') text.remove_prefix(1);
  if (text.empty() || text.back() == u'\\') return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80;
    const bool digit = c >= u'0' && c <= u'9';
    if (c == u'\\') {
      if (i == 0 || text[i - 1] == u'\\') return std::nullopt;
      continue;
    }
    if (!letter && !(digit && i > 0 && text[i - 1] != u'\\')) return std::nullopt;
  }
  return Syntax::QualifiedName::Parse(text, true);
}

}  // namespace

// ---- the sink of the call being bound ----

Helpers::ICommonErrorSink& CheckAnalysisVisitor::ReportSink() {
  Helpers::ICommonErrorSink* sink = CallSink();
  return sink != nullptr ? *sink : static_cast<Helpers::ICommonErrorSink&>(*this);
}

std::u16string CheckAnalysisVisitor::DecimalText(int64_t value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

void CheckAnalysisVisitor::ReportUnknownCallable(const Syntax::QualifiedNameRef& name, std::optional<TypeRefMask> receiver) {
  CheckUnknownFunctionCall(name, receiver);
}

// ---- arguments against parameters ----

void CheckAnalysisVisitor::CheckMissingMandatoryParam(const ITableFunction& callee, const Syntax::QualifiedNameRef& name,
                                                      uint64_t missing) {
  if (missing == 0) return;
  const auto* signature = FastCast<const PHP::Nodes::IFunctionNode>(&callee);
  const std::u16string text = CheckAnalysisRules::MissingParametersText(missing, [&](int32_t index) {
    if (signature == nullptr) return std::u16string();
    return signature->GetParameterName(index).value_or(std::u16string());
  });
  ReportSink().Add(MakeError(name.Span, Err::MandatoryParametersMissing(),
                             {MessageArgument(text), MessageArgument(callee.QualifiedName().ToString())}));
}

void CheckAnalysisVisitor::CheckTooManyArgs(const FunctionCallContext& call, const Syntax::QualifiedNameRef& name, int32_t accepted) {
  // Nearly every call gives no more than the callee takes: the rest is out of
  // line, so that this test sets up no frame.
  const TypeRef::Arguments* arguments = call.ArgumentsRef();
  if (static_cast<int32_t>(arguments != nullptr ? arguments->size() : 0) > accepted) ReportTooManyArgs(call, name, accepted);
}

void CheckAnalysisVisitor::ReportTooManyArgs(const FunctionCallContext& call, const Syntax::QualifiedNameRef& name, int32_t accepted) {
  const auto arguments = call.ArgumentList();
  const int32_t given = static_cast<int32_t>(arguments.size());
  const ITableFunction& callee = *call.Function();
  // A spread stands for any number of arguments, none of which can be counted.
  for (const ActualParam& argument : arguments)
    if (argument.IsUnpacked() || argument.GetExpression() == nullptr) return;
  if (accepted > 0 && callee.IsParamVariadic(accepted - 1)) return;
  if (accepted > 0 && FastCast<const PHP::Nodes::INodeFromDocComment>(&callee) != nullptr &&
      TypeCtx().IsArray(callee.GetExpectedParamType(TypeCtx(), accepted - 1, &call)))
    return;
  const auto spans = CheckAnalysisRules::SurplusArguments(arguments, accepted);
  if (!spans) return;
  ReportSink().Add(std::make_shared<Errors::TooManyArgsError>(spans->Error, spans->Remove, name.QualifiedName, given, accepted));
}

void CheckAnalysisVisitor::CheckParameterUseInternal(const FunctionCallContext& call, const Syntax::QualifiedNameRef&, int32_t index,
                                                     TypeRefMask expected, Expression* argument, TypeRefMask given,
                                                     Text::Span argumentSpan) {
  TypeRefContext& ctx = TypeCtx();
  if (given.IsVoid() || given.IsAnyType()) return;
  // Most arguments share a type with the parameter, which fits whatever the
  // mode (the first thing IsAssignableFrom asks): the class graph is not needed then.
  if (expected.IsVoid() || (expected.Mask() & given.Mask() & TypeRefMask::TypeSlotsMask) != 0 ||
      TypeHelpers::IsAssignableFrom(expected, given, ctx, ClassGraph(), IsStrictMode())) {
    if (ctx.IsLambda(expected)) CheckCallable(expected, argument);
    return;
  }
  // Nearly every argument fits: what follows a misfit is out of line, so
  // that the common path above sets up no frame for the message.
  ReportParameterMismatch(call, index, expected, argument, given, argumentSpan);
}

void CheckAnalysisVisitor::ReportParameterMismatch(const FunctionCallContext& call, int32_t index, TypeRefMask expected,
                                                   Expression* argument, TypeRefMask given, Text::Span argumentSpan) {
  TypeRefContext& ctx = TypeCtx();
  // A class that nothing declares (a PHPDoc word taken for a type, say) is
  // reported as unknown; whether it fits the parameter cannot be told.
  for (const auto& type : TypeHelpers::ClassesOf(ctx, given)) {
    TypeRef::Helpers::ClassRefNode* node = ClassGraph().GetNode(type->QualifiedName());
    if (node == nullptr || !node->TableType()) return;
  }
  if (!IsStrictMode() && ctx.IsString(given) && ctx.IsNumber(expected)) {
    // Outside strict mode PHP converts a numeric string; only a known
    // non-numeric value is wrong for sure.
    const std::optional<std::u16string> value = CheckAnalysisRules::StringLiteralText(argument);
    if (!value) return;
    double number = 0;
    int64_t integer = 0;
    if (TypeHelpers::IsNumber(&*value, number, integer)) return;
  }
  if (!argumentSpan.IsValid() && argument != nullptr) argumentSpan = argument->Span();
  ReportSink().Add(MakeError(argumentSpan, Err::ParameterTypeMismatch(),
                             {MessageArgument(DecimalText(int64_t(index) + 1)), MessageArgument(call.Function()->QualifiedName().ToString()),
                              MessageArgument(TypeText(expected)), MessageArgument(TypeText(given))}));
}

void CheckAnalysisVisitor::CheckCallable(TypeRefMask expected, Expression* argument) {
  if (argument == nullptr) return;
  TypeRefContext& ctx = TypeCtx();
  if (auto text = CheckAnalysisRules::StringLiteralText(argument)) {
    if (ctx.IsString(expected)) return;
    const std::optional<Syntax::QualifiedName> name = FunctionNameOf(*text);
    if (!name) return;
    if (Tables().GetFunction(*name) != nullptr || (WellKnownTables() && WellKnownTables()->GetFunction(*name) != nullptr)) return;
    ReportUnknownCallable(Syntax::QualifiedNameRef(argument->Span(), *name), std::nullopt);
    return;
  }
  auto* array = FastCast<ArrayEx>(argument);
  if (array == nullptr || array->Operation() != Operations::Array || ctx.IsArray(expected)) return;
  const auto& items = array->Items();
  if (items.size() != 2 || items[0].Key || items[1].Key || !items[0].Value || !items[1].Value || items[0].IsSpread() ||
      items[1].IsSpread())
    return;
  const std::optional<std::u16string> method = CheckAnalysisRules::StringLiteralText(items[1].Value);
  if (!method || method->empty()) return;
  std::optional<Syntax::QualifiedName> className;
  TypeRefMask receiver = TypeRefMask::AnyType();
  if (auto* pseudo = FastCast<PseudoClassConstUse>(items[0].Value)) {
    Syntax::Ast::TypeRef* target = pseudo->TargetType();
    if (target != nullptr) className = target->QualifiedName();
    if (className) receiver = ClassNameMask(*className);
  } else {
    const TypeRefMask mask = items[0].Value->TypeMask();
    if (TypeHelpers::IsThisType(ctx, &Routine(), mask)) return;
    const auto classes = TypeHelpers::ClassesOf(ctx, mask);
    if (classes.size() != 1) return;
    className = classes.front()->QualifiedName();
    receiver = mask;
  }
  if (!className) return;
  TypeRef::Helpers::ClassRefNode* node = ClassGraph().GetNode(*className);
  if (node == nullptr || !node->TableType()) return;
  if (node->HasMethod(Syntax::Name(*method), false, ClassGraph())) return;
  ReportUnknownCallable(Syntax::QualifiedNameRef(items[1].Value->Span(), Syntax::QualifiedName(Syntax::Name(*method))), receiver);
}

void CheckAnalysisVisitor::CheckCannotPassByRef(Expression* expression, Access access) {
  if (expression == nullptr || !access.IsReadByRef()) return;
  if (FastCast<VariableUse>(expression) != nullptr || FastCast<ItemUse>(expression) != nullptr) return;
  if (auto* array = FastCast<ArrayEx>(expression); array && array->Operation() == Operations::List) return;
  if (auto* assignment = FastCast<AssignEx>(expression->ContainingElement()); assignment && assignment->RValue() == expression) {
    if (FastCast<IndirectFcnCall>(expression) != nullptr) return;
    ReportSink().Add(MakeError(expression->Span(), Err::ShouldntBeAssignedByRef()));
    return;
  }
  ReportSink().Add(MakeError(expression->Span(), Err::CannotPassByRef()));
}

void CheckAnalysisVisitor::CheckUnknownNamedParam(const ActualParam& argument) {
  const std::optional<Syntax::VariableNameRef> name = argument.Name();
  if (!name) return;
  const std::u16string text(name->Name().Value());
  ReportSink().Add(MakeError(Text::Span::Unchecked(name->Start(), static_cast<int32_t>(text.size())), Err::UnknownNamedParam(),
                             {MessageArgument(text)}));
}

void CheckAnalysisVisitor::CheckArgumentUnpack(Expression* spread) {
  if (spread == nullptr) return;
  TypeRefContext& ctx = TypeCtx();
  const TypeRefMask t = ctx.ReplaceTypeArgumentsConstraints(spread->TypeMask(), false);
  if (t.IsVoid() || t.IsAnyType() || TypeHelpers::IsTraversable(t, ctx, ClassGraph())) return;
  ReportSink().Add(MakeError(spread->Span(), Err::NonTraversableUnpacked(), {MessageArgument(TypeText(t))}));
}

void CheckAnalysisVisitor::CheckIndirectFunctionCallName(Expression* name) {
  if (name == nullptr) return;
  TypeRefContext& ctx = TypeCtx();
  const TypeRefMask t = name->TypeMask();
  if (t.IsVoid() || t.IsAnyType() || ctx.IsTypeArgument(t) || TypeHelpers::IsCallable(t, ctx, &ClassGraph())) return;
  AddError(name->Span(), Err::FncNameTypeMismatch(), {MessageArgument(TypeText(t)), MessageArgument(u"string, array or callable")});
}

void CheckAnalysisVisitor::CheckIndirectMethodCallName(Expression* name) {
  if (name == nullptr) return;
  const TypeRefMask t = name->TypeMask();
  if (t.IsVoid() || t.IsAnyType() || TypeCtx().IsString(t)) return;
  AddError(name->Span(), Err::FncNameTypeMismatch(), {MessageArgument(TypeText(t)), MessageArgument(u"string")});
}

// ---- after the binding: the target version and define() ----

void CheckAnalysisVisitor::CheckCallSignature(Helpers::ICommonErrorSink& sink, const FunctionCallContext& call,
                                              const Syntax::QualifiedNameRef& name, Expression& callExpression) {
  const ITableFunction* callee = call.Function().get();
  if (callee == nullptr) return;
  if (auto* platform = FastCast<const PHP::Nodes::INodePlatform>(callee); platform && TargetId() != nullptr) {
    // Nearly every callee has nothing to say about the target: only the
    // others enter the check that reports (and asks the callee again). The
    // answer of a callee does not change while the routine is analysed.
    const uint64_t hash = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(callee)) * 0x9E3779B97F4A7C15ull;
    std::shared_ptr<const ITableFunction>& quiet = quietCallees_[hash >> 60];
    if (quiet.get() != callee) {
      std::optional<PHP::Nodes::Environments::Version> version;
      std::optional<std::u16string> message, replacement;
      if (platform->CheckTargetPlatform(*TargetId(), version, message, replacement) != PHP::Nodes::PlatformCheckResult::None)
        CheckTargetEnvironment(platform, CheckAnalysisRules::FunctionKind, name, &callExpression, callee, call.Function());
      else
        quiet = call.Function();
    }
  }
  CheckCallSignatureWellKnown(sink, call, name);
}

void CheckAnalysisVisitor::CheckCallSignatureWellKnown(Helpers::ICommonErrorSink& sink, const FunctionCallContext& call,
                                                       const Syntax::QualifiedNameRef& name) {
  const PHP::Nodes::Environments::PhpEnvironmentId* target = TargetId();
  if (target == nullptr || !target->IsPhp() || target->Version.Major <= 0) return;
  if (call.IsCallableConvert() || call.CallingType() != nullptr) return;
  // The name at hand first: it rules out nearly every call without asking the callee for its own.
  if (!name.QualifiedName.Name().IsEmpty() && !Platform::OrdinalIgnoreCase::Equals(name.QualifiedName.Name().Value(), u"define")) return;
  const Syntax::QualifiedName calleeName = call.Function()->QualifiedName();
  if (!calleeName.Namespaces().empty() || !Platform::OrdinalIgnoreCase::Equals(calleeName.Name().Value(), u"define")) return;
  const auto arguments = call.ArgumentList();
  const PHP::Nodes::Environments::Version version = target->Version;
  const auto below = [&](int32_t major, int32_t minor) { return version < PHP::Nodes::Environments::Version(major, minor); };
  if (arguments.size() >= 3 && arguments[2].GetExpression() != nullptr && !below(7, 3) &&
      !IsFalseLiteral(arguments[2].GetExpression())) {
    sink.Add(MakeError(arguments[2].Span(), Err::DeprecatedConstruct(),
                       {MessageArgument(u"Defining"), MessageArgument(u"case-insensitive constants"), MessageArgument(u"PHP"),
                        MessageArgument(u"7.3")}));
  }
  if (arguments.size() >= 2 && arguments[1].GetExpression() != nullptr) {
    Expression* value = arguments[1].GetExpression();
    TypeRefContext& ctx = TypeCtx();
    const TypeRefMask t = value->TypeMask();
    if (t.IsAnyType()) return;
    if ((ctx.IsObject(t) || ctx.IsLambda(t)) && below(8, 0))
      sink.Add(MakeError(arguments[1].Span(), Err::ParameterTypeMismatch(),
                         {MessageArgument(u"2"), MessageArgument(u"define"), MessageArgument(u"scalar|array|NULL|resource"),
                          MessageArgument(TypeText(t))}));
    if (ctx.IsArray(t) && version.Major < 7) sink.Add(MakeError(arguments[1].Span(), Err::ArrayConstant()));
    if (ctx.IsResource(t)) sink.Add(MakeError(arguments[1].Span(), Err::ResourceConstant()));
  }
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
