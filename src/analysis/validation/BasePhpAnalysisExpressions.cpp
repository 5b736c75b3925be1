// The checks of expressions, calls, type references and parameters: literal
// division by zero, deprecated casts and braces, duplicate keys and cases,
// `new` with the callable placeholder, calls that defeat the compiler's
// special handling, type keywords where PHP refuses them, and parameters.
#include <optional>
#include <string>
#include <unordered_set>

#include "analysis/errors/Err.h"
#include "analysis/errors/ErrorInfo.h"
#include "analysis/flow/ExpressionValue.h"
#include "analysis/types/NameUtils.h"
#include "analysis/validation/BasePhpAnalysis.h"
#include "analysis/validation/ExpressionSets.h"
#include "analysis/validation/ValidationTexts.h"
#include "platform/StringComparison.h"
#include "platform/Utf.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/SemanticComparison.h"
#include "syntax/Statements.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Language::Nodes::Validation {

using ControlFlow::Analysis::Errors::AnalysisSeverity;
using ControlFlow::Analysis::Errors::Err;
using ControlFlow::Analysis::Errors::ErrorInfo;
using ControlFlow::Analysis::Errors::ErrorKind;
using ControlFlow::Analysis::Errors::ImplicitlyNullableParameterError;
using ControlFlow::Analysis::Errors::LegacyErrorInfo;
using ControlFlow::Analysis::Errors::UnoptimizedNativeFunctionInvocationError;
using Platform::MessageArgument;
using namespace Syntax::Ast;
using Primitive = PrimitiveTypeRef::PrimitiveType;

namespace {

// At most this many duplicate keys are reported per array literal, so that a
// large generated array does not flood the list.
constexpr int32_t MaxDuplicateKeys = 10;
// The length of the keyword "default".
constexpr int32_t DefaultKeywordLength = 7;

using NameSet = std::unordered_set<std::u16string, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual>;

// The functions PHP compiles specially when the call is known to be global.
const NameSet& SpecialFunctions() {
  static const NameSet* names = new NameSet{
      u"strlen",      u"is_null",     u"is_bool",        u"is_long",    u"is_int",
      u"is_integer",  u"is_float",    u"is_double",      u"is_string",  u"is_array",
      u"is_object",   u"is_resource", u"is_scalar",      u"boolval",    u"intval",
      u"floatval",    u"doubleval",   u"strval",         u"defined",    u"chr",
      u"ord",         u"call_user_func_array",           u"call_user_func",
      u"in_array",    u"sizeof",      u"count",          u"get_class",  u"get_called_class",
      u"gettype",     u"func_num_args",                  u"func_get_args",
      u"array_slice", u"array_key_exists",               u"sprintf",    u"printf",
      u"clone"};
  return *names;
}

// The functions whose first argument is a pattern.
const NameSet& PatternFunctions() {
  static const NameSet* names = new NameSet{u"preg_filter",  u"preg_grep",    u"preg_match_all",
                                            u"preg_match",   u"preg_replace_callback", u"preg_replace",
                                            u"preg_split"};
  return *names;
}

// Longer patterns are left unchecked.
constexpr size_t MaxCheckedPattern = 64 * 1024;

// The pattern as PHP's byte string, when the expression is a constant string.
bool TryGetPatternBytes(const Expression* e, std::string& bytes) {
  using Helpers = ControlFlow::Analysis::Helpers::ExpressionValue;
  using Value = ControlFlow::Analysis::Helpers::ConstantValue;
  if (auto* simple = FastCast<const StringLiteral::Utf8SimpleStringLiteral>(e)) {
    bytes = Platform::Utf16ToUtf8(simple->Value());
  } else if (auto* plain = FastCast<const StringLiteral::Utf8StringLiteral>(e)) {
    bytes = Platform::Utf16ToUtf8(plain->Value());
  } else if (auto* raw = FastCast<const StringLiteral::RawStringLiteral>(e)) {
    bytes = raw->Value().ToBytes();
  } else if (auto* binary = FastCast<const BinaryStringLiteral>(e)) {
    bytes.assign(binary->Value().begin(), binary->Value().end());
  } else {
    ControlFlow::Analysis::Helpers::ValueRef value;
    if (!Helpers::TryGetValue(e, value) || !value || value->GetKind() != Value::Kind::String) return false;
    bytes = Platform::Utf16ToUtf8(value->StringValue());
  }
  return true;
}

// A byte position of the pattern as a count of UTF-16 units, which the
// source text counts in.
int32_t Utf16Position(std::string_view bytes, int32_t position) {
  int32_t units = 0;
  for (int32_t i = 0; i < position && i < static_cast<int32_t>(bytes.size()); ++i) {
    const auto b = static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

bool IsZeroNumber(const Expression* e) {
  if (auto* i = FastCast<const LongIntLiteral>(e)) return i->Value() == 0;
  if (auto* d = FastCast<const DoubleLiteral>(e)) return d->Value() == 0.0;
  return false;
}

bool IsPrimitive(const TypeRef* t, Primitive type) {
  auto* p = FastCast<const PrimitiveTypeRef>(t);
  return p && p->Type() == type;
}

// The keyword of a single, non-nullable scalar or object type; none for any other type.
const char16_t* ScalarTypeName(const TypeRef* t) {
  auto* p = FastCast<const PrimitiveTypeRef>(t);
  if (!p) return nullptr;
  switch (p->Type()) {
    case Primitive::Int: return u"int";
    case Primitive::Float: return u"float";
    case Primitive::String: return u"string";
    case Primitive::Bool: return u"bool";
    case Primitive::Object: return u"object";
    default: return nullptr;
  }
}

bool IsVoidMixedOrNever(const TypeRef* t) {
  return IsPrimitive(t, Primitive::Void) || IsPrimitive(t, Primitive::Mixed) || IsPrimitive(t, Primitive::Never);
}

// A type that admits null: ?T, null itself, or a union with a nullable member.
bool IsNullable(const TypeRef* t) {
  if (!t) return false;
  if (FastCast<const NullableTypeRef>(t)) return true;
  if (IsPrimitive(t, Primitive::Null)) return true;
  if (auto* union_ = FastCast<const MultipleTypeRef>(t); union_ && !FastCast<const IntersectionTypeRef>(t))
    for (const TypeRef* member : union_->MultipleTypes())
      if (IsNullable(member)) return true;
  return false;
}

// The text a member contributes to the rewritten union: a translated name as
// it was written.
std::u16string MemberText(const TypeRef* t) {
  if (auto* translated = FastCast<const TranslatedTypeRef>(t); translated && translated->WrittenType())
    return translated->WrittenType()->ToString();
  return t->ToString();
}

// The union without void and never; "mixed" when it holds mixed; the null,
// false and true members moved to the end; "void" when nothing is left.
std::u16string RewriteUnion(const MultipleTypeRef& x) {
  bool hasNull = false, hasFalse = false, hasTrue = false;
  std::u16string result;
  auto append = [&result](std::u16string_view text) {
    if (!result.empty()) result += u'|';
    result += text;
  };
  for (const TypeRef* member : x.MultipleTypes()) {
    if (!member) continue;
    if (IsPrimitive(member, Primitive::Null)) hasNull = true;
    else if (IsPrimitive(member, Primitive::False)) hasFalse = true;
    else if (IsPrimitive(member, Primitive::True)) hasTrue = true;
    else if (IsPrimitive(member, Primitive::Void) || IsPrimitive(member, Primitive::Never)) continue;
    else if (IsPrimitive(member, Primitive::Mixed)) return u"mixed";
    else append(MemberText(member));
  }
  if (hasTrue) append(u"true");
  if (hasFalse) append(u"false");
  if (hasNull) append(u"null");
  return result.empty() ? u"void" : result;
}

// A parser descriptor in the analysis' shape, with the given resource key.
std::shared_ptr<const ErrorInfo> LegacyDescriptor(const PHP::Errors::ErrorInfo& info, std::string resourceKey) {
  return std::make_shared<const LegacyErrorInfo>(info.Id, std::move(resourceKey), LegacyErrorInfo::FromLegacy(info.Severity),
                                                 ErrorKind::Semantic, info);
}

}  // namespace

// ---- Expressions ----

void BasePhpAnalysis::CheckBinaryEx(BinaryEx& x) {
  if (x.Operation() == Operations::Div && IsZeroNumber(x.Right()))
    HandleError(std::make_shared<CommonError>(x.Span(), Err::DivisionByZero()));
}

void BasePhpAnalysis::CheckUnsetCast(UnaryEx& x) {
  HandleError(Err::CreateDeprecatedConstruct(x.Span(), u"", u"(unset)", u"7.2"));
}

void BasePhpAnalysis::CheckItemUseWithCurlyBraces(ItemUse& x) {
  HandleError(Err::CreateDeprecatedConstruct(x.Span(), u"", u"curly brace syntax", u"7.4"));
}

void BasePhpAnalysis::VisitArrayEx(ArrayEx& x) {
  // The arrays nested in a destructuring are destructurings too, though
  // only the outermost is marked as one.
  if (nestedLists_.count(&x) != 0) {
    MarkNestedLists(x);
    CheckListTargets(x);
  }
  TreeVisitor::VisitArrayEx(x);
  CheckEmptyArrayElements(x);
  CheckDuplicitKeys(x);
}

void BasePhpAnalysis::VisitListEx(ArrayEx& x) {
  MarkNestedLists(x);
  CheckListTargets(x);
  TreeVisitor::VisitListEx(x);
}

void BasePhpAnalysis::CheckListTargets(const ArrayEx& x) {
  if (!x.Span().IsValid()) return;
  bool any = false;
  for (const ArrayItem& item : x.Items()) {
    if (item.IsEmpty()) continue;
    any = true;
    const Expression* value = item.Value;
    // Variables, properties, items and nested lists take values; a call is
    // refused by PHP with words of its own, which are not ours to guess.
    if (value == nullptr || FastCast<const ArrayEx>(value) != nullptr) continue;
    if (FastCast<const VarLikeConstructUse>(value) != nullptr && FastCast<const ConstantUse>(value) == nullptr) continue;
    if (value->Span().IsValid())
      HandleError(std::make_shared<CommonError>(value->Span(), Err::NotWritableInList()));
  }
  if (!any) HandleError(std::make_shared<CommonError>(x.Span(), Err::EmptyList()));
}

void BasePhpAnalysis::MarkNestedLists(const ArrayEx& x) {
  for (const ArrayItem& item : x.Items())
    if (auto* nested = FastCast<const ArrayEx>(item.Value)) nestedLists_.insert(nested);
}

void BasePhpAnalysis::CheckEmptyArrayElements(const ArrayEx& x) {
  // Skipped elements are for destructuring only (`[$a, , $b] = $c`).
  if (x.Operation() != Operations::Array || nestedLists_.count(&x) != 0) return;
  const auto& items = x.Items();
  // A trailing comma leaves an empty last element, which PHP takes.
  bool empty = false;
  for (size_t i = 0; i + 1 < items.size(); ++i) empty = empty || items[i].IsEmpty();
  if (!empty || !x.Span().IsValid()) return;
  // Told where the first element starts, empty or not, as PHP tells it. An
  // empty first element has no position of its own: the text finds it while
  // it is at hand, else the array's opening stands for it.
  int32_t at = x.Span().Start;
  const Expression* first = items[0].Key ? items[0].Key : items[0].Value;
  if (first && first->Span().IsValid()) {
    at = first->Span().Start;
  } else if (text_ && at >= 0 && static_cast<size_t>(at) < text_->size()) {
    const std::u16string& text = *text_;
    size_t i = static_cast<size_t>(at);
    const size_t end = std::min(text.size(), static_cast<size_t>(x.Span().Start + x.Span().Length));
    while (i < end && text[i] != u'[' && text[i] != u'(') ++i;
    if (i < end) ++i;
    while (i < end && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r')) ++i;
    if (i < end) at = static_cast<int32_t>(i);
  }
  HandleError(std::make_shared<CommonError>(Text::Span::Unchecked(at, 1), Err::EmptyArrayElement()));
}

void BasePhpAnalysis::CheckDuplicitKeys(const ArrayEx& x) {
  const auto& items = x.Items();
  if (items.size() < 2) return;
  SeenExpressions keys(items.size());
  int32_t reported = 0;
  for (const ArrayItem& item : items) {
    if (!item.Key) continue;
    if (!keys.Add(item.Key)) {
      HandleError(std::make_shared<CommonError>(item.Key->Span(), Err::DuplicitKey()));
      if (++reported == MaxDuplicateKeys) break;
    }
  }
}

void BasePhpAnalysis::VisitMatchEx(MatchEx& x) {
  TreeVisitor::VisitMatchEx(x);
  CheckDuplicitCases(x);
}

void BasePhpAnalysis::CheckDuplicitCases(const MatchEx& x) {
  auto& pool = ExpressionSets();
  auto conditions = pool.Allocate();
  bool defaultSeen = false;
  for (const MatchArm* arm : x.MatchItems()) {
    if (!arm) continue;
    if (arm->ConditionList().size() == 0) {
      // An arm without a position cannot be pointed at; it still counts as
      // the first default.
      if (defaultSeen && arm->Span().IsValid())
        HandleError(std::make_shared<CommonError>(Text::Span::Unchecked(arm->Span().Start, DefaultKeywordLength),
                                                  Err::MatchDefaultRedeclared()));
      defaultSeen = true;
      continue;
    }
    for (Expression* condition : arm->ConditionList())
      if (condition && !conditions->insert(condition).second)
        HandleError(std::make_shared<CommonError>(condition->Span(), Err::DuplicitCase()));
  }
  pool.Free(std::move(conditions));
}

void BasePhpAnalysis::VisitSwitchStmt(SwitchStmt& x) {
  TreeVisitor::VisitSwitchStmt(x);
  if (x.SwitchItems().size() >= 2) CheckDuplicitCases(x);
}

void BasePhpAnalysis::CheckDuplicitCases(const SwitchStmt& x) {
  SeenExpressions values(x.SwitchItems().size());
  bool defaultSeen = false;
  for (const SwitchItem* item : x.SwitchItems()) {
    if (auto* caseItem = FastCast<const CaseItem>(item)) {
      if (caseItem->CaseVal() && !values.Add(caseItem->CaseVal()))
        HandleError(std::make_shared<CommonError>(caseItem->CaseVal()->Span(), Err::DuplicitCase()));
    } else if (item) {
      if (defaultSeen && item->Span().IsValid())
        HandleError(std::make_shared<CommonError>(Text::Span::Unchecked(item->Span().Start, DefaultKeywordLength),
                                                  Err::SwitchDefaultRedeclared()));
      defaultSeen = true;
    }
  }
}

void BasePhpAnalysis::VisitNewEx(NewEx& x) {
  // PHP's grammar has no `new X(...)`; the parser takes it, so the error is
  // the one PHP gives, at the placeholder.
  if (x.CallSignature().IsCallableConvert()) OnSyntaxError(x.CallSignature().Parameters[0].Span(), u"...");
  TreeVisitor::VisitNewEx(x);
}

void BasePhpAnalysis::CheckSimpleFunctionCall(DirectFcnCall& x) {
  // A plain call is written as its simple name, neither fully qualified nor
  // with a fallback: its translation is not made. A translated call keeps
  // its own, read where it is.
  const auto* plain = FastCast<const DirectFcnCall::SimpleLocalDirectFcnCall>(&x);
  const auto* local = plain ? nullptr : FastCast<const DirectFcnCall::LocalDirectFcnCall>(&x);
  std::optional<Syntax::TranslatedQualifiedName> made;
  if (!plain && !local) made.emplace(x.FullName());
  const Syntax::TranslatedQualifiedName* full = local ? &local->Translated() : (made ? &*made : nullptr);
  const Syntax::Name& writtenName = plain ? plain->SimpleName() : full->WrittenName.Name();
  const auto& arguments = x.CallSignature().Parameters;
  if (!x.CallSignature().IsCallableConvert() && arguments.size() > 0 && !arguments[0].IsUnpacked()) {
    const std::u16string_view simpleName = writtenName.Value();
    // An ASCII first letter other than p tells no at once (as the comparison
    // itself would); nearly every call is one.
    const char16_t first = simpleName.empty() ? u'\0' : simpleName[0];
    if (simpleName.size() > 5 && (first >= 0x80 || (first | 0x20) == u'p') &&
        Platform::OrdinalIgnoreCase::Equals(simpleName.substr(0, 5), u"preg_") &&
        PatternFunctions().contains(std::u16string(simpleName)))
      CheckPCREPattern(arguments[0].GetExpression());
  }
  if (!full) return;
  const Syntax::TranslatedQualifiedName& name = *full;
  if (name.WrittenName.IsFullyQualifiedName()) return;
  if (name.ResolvedName.QualifiedName.Namespaces().empty() || !name.FallbackName) return;
  const std::u16string simple = name.WrittenName.Name().ToString();
  if (!SpecialFunctions().contains(simple)) return;
  HandleError(std::make_shared<UnoptimizedNativeFunctionInvocationError>(
      name.ResolvedName.Span, simple, ControlFlow::NameUtils::GetNamingContext(&x)));
}

void BasePhpAnalysis::CheckPCREPattern(Expression* expression) {
  if (!patterns_ || !expression) return;
  std::string pattern;
  if (!TryGetPatternBytes(expression, pattern) || pattern.size() > MaxCheckedPattern) return;
  const std::optional<PatternError> error = patterns_->Check(pattern);
  if (!error) return;
  std::optional<int32_t> position;
  if (error->Position) position = Utf16Position(pattern, *error->Position);
  HandlePcreParseError(expression, Platform::Utf8ToUtf16(error->Message), position);
}

void BasePhpAnalysis::HandlePcreParseError(Expression* expression, std::u16string_view message,
                                           std::optional<int32_t> position) {
  Text::Span span = expression->Span();
  auto* literal = FastCast<Literal>(expression);
  if (position && literal &&
      (FastCast<StringLiteral>(expression) || FastCast<BinaryStringLiteral>(expression))) {
    // Walk the literal as written: an escape pair stands for one pattern
    // character, so the span begins at the character the position names.
    const std::u16string text = literal->SourceText();
    const bool singleQuoted = !text.empty() && text[0] == u'\'';
    int32_t n = *position;
    bool escapePending = false;
    for (size_t i = 1; i < text.size(); ++i) {
      if (n < 0) break;
      if (n == 0) {
        if (static_cast<int32_t>(i) < span.Length)
          span = Text::Span::Unchecked(span.Start + static_cast<int32_t>(i), span.Length - static_cast<int32_t>(i));
        break;
      }
      if (escapePending) {
        escapePending = false;
        --n;
      } else if (text[i] == u'\\' && i + 1 < text.size() - 1 &&
                 (!singleQuoted || text[i + 1] == u'\\' || text[i + 1] == u'\'')) {
        escapePending = true;
      } else {
        --n;
      }
    }
  }
  const std::u16string owned(message);
  HandleError(std::make_shared<ControlFlow::Analysis::Errors::PCREPatternError>(span, &owned, position.value_or(-1)));
}

// ---- Type references ----

bool BasePhpAnalysis::IsValidScopeForParent(const LangElement* node) {
  for (; node; node = node->ContainingElement()) {
    if (auto* type = FastCast<const TypeDecl>(node))
      return type->BaseClass() || HasFlag(type->Modifiers(), PhpMemberAttributes::Trait);
    if (FastCast<const LambdaFunctionExpr>(node)) return true;
    if (FastCast<const FunctionDecl>(node)) return false;
  }
  return false;
}

bool BasePhpAnalysis::IsStatic(const TypeRef* type) {
  auto* reserved = FastCast<const ReservedTypeRef>(type);
  return reserved && reserved->Type() == ReservedTypeRef::ReservedType::Static;
}

void BasePhpAnalysis::VisitReservedTypeRef(ReservedTypeRef& x) {
  if (x.Type() == ReservedTypeRef::ReservedType::Parent && !IsValidScopeForParent(x.ContainingElement())) {
    const auto& info = PHP::Errors::FatalErrors::ParentAccessedInParentlessClass;
    HandleError(std::make_shared<CommonError>(x.Span(), LegacyDescriptor(info, "ParentAccessedInParentlessClass")));
  }
  TreeVisitor::VisitReservedTypeRef(x);
}

void BasePhpAnalysis::VisitNullableTypeRef(NullableTypeRef& x) {
  if (TypeRef* inner = x.TargetType(); IsVoidMixedOrNever(inner)) {
    auto error = HandleError(std::make_shared<CommonError>(
        x.Span(), Err::TypeCannotBeNullable(), std::initializer_list<MessageArgument>{inner->ToString()}));
    error->SetSuggestion(inner->ToString());
  }
  TreeVisitor::VisitNullableTypeRef(x);
}

void BasePhpAnalysis::VisitMultipleTypeRef(MultipleTypeRef& x) {
  for (const TypeRef* member : x.MultipleTypes()) {
    if (!IsVoidMixedOrNever(member)) continue;
    auto error = HandleError(std::make_shared<CommonError>(
        x.Span(), Err::UnsupportedUnionType(), std::initializer_list<MessageArgument>{member->ToString()}));
    error->SetSuggestion(RewriteUnion(x));
  }
  TreeVisitor::VisitMultipleTypeRef(x);
}

void BasePhpAnalysis::VisitIntersectionTypeRef(IntersectionTypeRef& x) {
  for (const TypeRef* member : x.MultipleTypes()) {
    if (!member) continue;
    bool refused = FastCast<const PrimitiveTypeRef>(member) != nullptr;
    if (auto* named = FastCast<const INamedTypeRef>(member))
      refused = named->ClassName().IsSimpleName() && Platform::OrdinalIgnoreCase::Equals(named->ClassName().Name().Value(), u"null");
    if (refused)
      HandleError(std::make_shared<CommonError>(member->Span(), Err::CannotBeUsedAsIntersectionType(),
                                                std::initializer_list<MessageArgument>{member->ToString()}));
  }
  TreeVisitor::VisitIntersectionTypeRef(x);
}

void BasePhpAnalysis::VisitClassTypeRef(ClassTypeRef& x) {
  static const NameSet* primitive = new NameSet{u"int",      u"float",    u"string", u"bool",  u"array", u"callable",
                                                u"void",     u"iterable", u"object", u"mixed", u"never"};
  const auto& name = x.ClassName();
  if (name.Namespaces().empty() && primitive->contains(name.Name().Value()))
    HandleError(std::make_shared<CommonError>(x.Span(), Err::PrimitiveType(),
                                              std::initializer_list<MessageArgument>{name.ToString()}));
  Syntax::Name alias;
  if (name.IsFullyQualifiedName() &&
      Syntax::QualifiedNameExtension::HasAlias(name, ControlFlow::NameUtils::GetNamingContext(&x).get(), alias)) {
    auto error = HandleError(std::make_shared<CommonError>(
        x.Span(), Err::NameCanBeSimplified(),
        std::initializer_list<MessageArgument>{Joined(u"\\", name.ToString()), alias.ToString()}));
    error->SetSuggestion(alias.ToString());
  }
  TreeVisitor::VisitClassTypeRef(x);
}

// ---- Parameters ----

void BasePhpAnalysis::VisitFormalParam(FormalParam& x) {
  if (auto* full = FastCast<FormalParamEx>(&x)) {
    if (full->TypeHint()) CheckParameterType(x);
    if (full->IsVariadicParam() && full->InitValue()) {
      // The fix keeps the name: `...$a = []` becomes `...$a`.
      const Text::Span span = SpanFromToEnd(StartOf(full->NameSpan()), EndOf(full->InitValue()->Span()));
      auto error = HandleError(std::make_shared<CommonError>(span, Err::VarArgDefaultValue()));
      error->SetSuggestion(Joined(u"$", full->VarName().ToString()));
    }
  }
  CheckConstantExpression(x.InitValue());
  if (x.VarName().Value() == u"this" && closureUses_.count(&x) == 0 && x.Span().IsValid())
    HandleError(std::make_shared<CommonError>(x.Span(), Err::ThisMisused(),
                                              std::initializer_list<Platform::MessageArgument>{u"parameter"}));
  TreeVisitor::VisitFormalParam(x);
}

void BasePhpAnalysis::CheckParameterType(FormalParam& x) {
  TypeRef* type = x.TypeHint();
  Expression* init = x.InitValue();
  if (IsPrimitive(type, Primitive::Iterable)) {
    if (init && !Syntax::SemanticEqualityExtensions::IsNullConstant(init) && !FastCast<ArrayEx>(init))
      HandleError(std::make_shared<CommonError>(init->Span(), Err::InvalidIterableDefault()));
  } else if (const char16_t* scalar = init && FastCast<ArrayEx>(init) ? ScalarTypeName(type) : nullptr) {
    // An array can never be the default of a scalar or object type.
    HandleError(std::make_shared<CommonError>(init->Span(), Err::InvalidArrayDefault(),
                                              std::initializer_list<MessageArgument>{x.VarName().ToString(), scalar}));
  } else if (IsPrimitive(type, Primitive::Void)) {
    HandleError(std::make_shared<CommonError>(type->Span(), Err::ParameterTypeCannotBeVoid()));
  } else if (IsPrimitive(type, Primitive::Never)) {
    HandleError(std::make_shared<CommonError>(type->Span(), Err::ParameterTypeCannotBeNever()));
  } else if (IsStatic(type)) {
    HandleError(std::make_shared<CommonError>(type->Span(), Err::ParameterTypeCannotBeStatic()));
  } else if (auto* union_ = FastCast<MultipleTypeRef>(type)) {
    for (const TypeRef* member : union_->MultipleTypes())
      if (IsStatic(member))
        HandleError(std::make_shared<CommonError>(member->Span(), Err::ParameterTypeCannotBeStatic()));
  }
  CheckImplicitNullableParameter(x);
}

void BasePhpAnalysis::CheckImplicitNullableParameter(FormalParam& x) {
  auto* full = FastCast<FormalParamEx>(&x);
  if (!full) return;
  TypeRef* type = full->TypeHint();
  Expression* init = full->InitValue();
  if (!type || !init || !Syntax::SemanticEqualityExtensions::IsNullConstant(init)) return;
  if (IsNullable(type) || IsPrimitive(type, Primitive::Mixed)) return;
  // The message puts the "$" before the name itself.
  HandleError(std::make_shared<ImplicitlyNullableParameterError>(init->Span(), type->Span(), full->VarName().ToString()));
}

void BasePhpAnalysis::CheckSignature(const Signature& signature) {
  const auto& params = signature.FormalParams;
  // Trailing empty entries (a trailing comma) are not parameters.
  size_t count = params.size();
  while (count > 0 && !params[count - 1]) --count;
  // Only the last parameter may take the rest of the arguments.
  for (size_t i = 0; i + 1 < count; ++i)
    if (params[i] && params[i]->IsVariadicParam() && params[i]->Span().IsValid()) {
      // From the list's "(", where PHP places it, to the parameter.
      const Text::Span parameter = params[i]->Span();
      const Text::Span list = signature.Span;
      const bool fromList = list.IsValid() && list.Start <= parameter.Start;
      HandleError(std::make_shared<CommonError>(fromList ? Text::Span(list.Start, parameter.End() - list.Start) : parameter,
                                                Err::VariadicParameterNotLast()));
      break;
    }
  if (count < 2) return;
  // A list of the usual length is searched as it stands, a long one through a set.
  constexpr size_t SearchedInPlace = 16;
  if (count <= SearchedInPlace) {
    for (size_t i = 1; i < count; ++i) {
      const FormalParam* p = params[i];
      if (!p) continue;
      const std::u16string_view name = p->VarName().Value();
      for (size_t j = 0; j < i; ++j)
        if (params[j] && params[j]->VarName().Value() == name) {
          DuplicateParameterName(*p);
          break;
        }
    }
    return;
  }
  std::unordered_set<std::u16string_view> names;
  for (size_t i = 0; i < count; ++i) {
    const FormalParam* p = params[i];
    if (p && !names.insert(p->VarName().Value()).second) DuplicateParameterName(*p);
  }
}

void BasePhpAnalysis::DuplicateParameterName(const FormalParam& x) {
  const auto& info = PHP::Errors::Errors::DuplicateParameterName;
  const std::u16string key = ErrorInfo::GetErrorCode(info.Id);
  HandleError(std::make_shared<CommonError>(x.Name().Span(), LegacyDescriptor(info, std::string(key.begin(), key.end())),
                                            std::initializer_list<MessageArgument>{Joined(u"$", x.VarName().ToString())}));
}

}  // namespace Quillon::PHP::Language::Nodes::Validation
