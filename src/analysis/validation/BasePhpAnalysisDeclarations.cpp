// The checks of declarations: modifier order and visibility (PSR-12), a
// redundant readonly, constant expressions, attribute classes, empty
// namespaces, duplicate hooks, enums, and the declarations the parser accepts
// but PHP refuses.
#include <unordered_set>

#include "analysis/errors/Err.h"
#include "analysis/validation/BasePhpAnalysis.h"
#include "analysis/validation/ExpressionSets.h"
#include "platform/StringComparison.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxFacts.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Language::Nodes::Validation {

using ControlFlow::Analysis::Errors::Err;
using ControlFlow::Analysis::Errors::UnknownTypeError;
using Platform::MessageArgument;
using namespace Syntax::Ast;

namespace {

// The blanks that separate modifier words. The set is narrower than Unicode white space, so a
// no-break space counts as part of a word.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// These words may follow the modifiers in a checked span but are not sorted with them.
// ModifiersAreInOrder collects them separately and puts them at the end.
bool IsEndWord(std::u16string_view word) {
  return Platform::OrdinalIgnoreCase::Equals(word, u"var") || Platform::OrdinalIgnoreCase::Equals(word, u"const") ||
         Platform::OrdinalIgnoreCase::Equals(word, u"function");
}

// The literal kinds an enum case value can have.
enum LiteralType : int32_t { NoType = 0, IntType, FloatType, StringType, BoolType, ObjectType };

// NoType means that the type can't be read off the node, not that it is wrong: a constant or a
// concatenation lands here and CheckEnumBackingType lets it pass. A null literal counts as
// ObjectType, which fits none of the four backing types compared there.
LiteralType GetLiteralPrimitiveType(const Expression* e) {
  if (FastCast<const StringLiteral>(e) || FastCast<const BinaryStringLiteral>(e)) return StringType;
  if (FastCast<const LongIntLiteral>(e)) return IntType;
  if (FastCast<const DoubleLiteral>(e)) return FloatType;
  if (FastCast<const BoolLiteral>(e)) return BoolType;
  if (FastCast<const NullLiteral>(e)) return ObjectType;
  return NoType;
}

// The views refer to string literals, so they stay valid after the call. The empty default doesn't
// reach a mismatch message, because CheckEnumBackingType accepts NoType.
std::u16string_view LiteralTypeName(LiteralType t) {
  switch (t) {
    case IntType: return u"int";
    case FloatType: return u"float";
    case StringType: return u"string";
    case BoolType: return u"bool";
    case ObjectType: return u"object";
    default: return u"";
  }
}

// Only a name without namespace parts can match, so an attribute resolved to Foo\Attribute doesn't
// count as Attribute. Case is ignored, as PHP does for class names.
bool HasAttributeNamed(const TypeDecl& type, std::u16string_view name) {
  for (AttributeGroup* group : AstExtensions::GetAttributes(type)) {
    if (!group) continue;
    for (AttributeElement* attribute : group->Attributes()) {
      if (!attribute || !attribute->ClassRef()) continue;
      auto qualified = attribute->ClassRef()->QualifiedName();
      if (qualified && qualified->Namespaces().empty() &&
          Platform::OrdinalIgnoreCase::Equals(qualified->Name().Value(), name))
        return true;
    }
  }
  return false;
}

}  // namespace

// ---- Modifiers ----

Text::Span BasePhpAnalysis::MemberModifiersSpan(Text::Span list, TypeRef* type, Text::Span firstName) {
  // Without a type the modifiers run up to the name. The span still holds the blanks before that
  // point, and TryReadTrimmed cuts them off.
  const int32_t end = type ? StartOf(type->Span()) : StartOf(firstName);
  return SpanFromToEnd(StartOf(list), end);
}

// On success the span shrinks together with the text, so offsets into the text can be added to
// span.Start. On failure neither is changed. A span of blanks only succeeds with empty text.
bool BasePhpAnalysis::TryReadTrimmed(Text::Span& span, std::u16string_view& text, bool trimAmpersand) const {
  // The end is checked against the text because the view below is built from a raw pointer,
  // without a bounds check of its own.
  if (!text_ || !span.IsValid() || span.End() > static_cast<int32_t>(text_->size())) return false;
  std::u16string_view t(text_->data() + span.Start, static_cast<size_t>(span.Length));
  while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
  // Blanks can stand on both sides of the by-reference mark, hence the second trim: "public
  // function & " shrinks from 18 characters to 15 and ends at "function".
  if (trimAmpersand) {
    while (!t.empty() && t.back() == u'&') t.remove_suffix(1);
    while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
  }
  span.Length = static_cast<int32_t>(t.size());
  text = t;
  return true;
}

// Sorts the words by the numeric value of their kind and writes the result with single spaces.
// True means that nothing is to change. False with an untouched suggestion means that the text
// could not be judged, so callers pass an empty suggestion and test it afterwards.
bool BasePhpAnalysis::ModifiersAreInOrder(std::u16string_view text, std::u16string* suggestion, bool& hasVisibility,
                                          bool insertVisibility) {
  using Kind = Syntax::SyntaxFacts::ModifierKind;
  // The kind is kept beside the token as its rank, so a late word can be placed without looking it
  // up again.
  struct Entry {
    Syntax::Tokens Token;
    int32_t Kind;
  };
  std::vector<Entry> tokens;
  std::u16string trailing;
  // One bit for each kind met so far.
  int32_t seen = 0;
  bool wrongOrder = false;
  hasVisibility = false;
  // "public" is entered before the text is read, so the written words sort themselves around it:
  // one of a lower kind is later inserted in front of it.
  if (insertVisibility) {
    tokens.push_back({Syntax::Tokens::T_PUBLIC, static_cast<int32_t>(Kind::Visibility)});
    seen |= 1 << static_cast<int32_t>(Kind::Visibility);
  }
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    size_t j = i;
    while (j < text.size() && !IsBlank(text[j])) ++j;
    if (j == i) break;
    const std::u16string_view word = text.substr(i, j - i);
    i = j;
    // A rewrite would lose a comment, so the text is given up here, before the suggestion is
    // touched.
    if (word.starts_with(u"/*") || word.starts_with(u"//") || word.starts_with(u"#")) return false;
    // "var" is dropped because the "public" entered above takes its place; keeping it would
    // suggest "public var".
    if (insertVisibility && Platform::OrdinalIgnoreCase::Equals(word, u"var")) continue;
    if (IsEndWord(word)) {
      if (!trailing.empty()) trailing += u' ';
      trailing += word;
      continue;
    }
    Syntax::Tokens token;
    Kind kind;
    if (!Syntax::SyntaxFacts::TryGetModifierKind(word, token, kind) || kind == Kind::None) continue;
    const int32_t k = static_cast<int32_t>(kind);
    if (kind == Kind::Visibility) hasVisibility = true;
    const int32_t mask = 1 << k;
    // A mask below seen means that a higher kind, or this kind together with a lower one, has
    // already been met. After kinds 1 and 3 seen is 10: kind 2 gives 4 and comes late, while kind
    // 3 again gives 8 and is dropped below if its token is already held.
    if (mask < seen) {
      bool present = false;
      for (const auto& e : tokens) present |= e.Token == token;
      if (!present) {
        // The place is just after the last entry of the same or a lower kind, which keeps the list
        // sorted: with kinds 1 and 3 held, a late 2 gets index 1.
        size_t at = 0;
        for (size_t n = 0; n < tokens.size(); ++n)
          if (tokens[n].Kind <= k) at = n + 1;
        tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), Entry{token, k});
        wrongOrder = true;
      }
    } else {
      tokens.push_back({token, k});
    }
    seen |= mask;
  }
  // With "public" inserted the text has to change even if the order was right, so that mode never
  // returns true.
  if (!insertVisibility && !wrongOrder) return true;
  if (suggestion) {
    suggestion->clear();
    for (const auto& e : tokens) {
      if (!suggestion->empty()) *suggestion += u' ';
      *suggestion += Syntax::SyntaxFacts::GetTokenText(e.Token);
    }
    if (!trailing.empty()) {
      if (!suggestion->empty()) *suggestion += u' ';
      *suggestion += trailing;
    }
  }
  return false;
}

void BasePhpAnalysis::CheckModifiers(const Syntax::SourceUnit* unit, Text::Span span, bool visibilityRequired,
                                     bool trimAmpersand) {
  // Spans are offsets into the text held by this analysis, so a declaration from another unit
  // would be read at the wrong place.
  if (!unit || unit != unit_) return;
  std::u16string_view text;
  if (!TryReadTrimmed(span, text, trimAmpersand)) return;
  std::u16string suggestion;
  bool hasVisibility = false;
  // An empty suggestion marks text that was given up, for which no error is raised.
  if (!ModifiersAreInOrder(text, &suggestion, hasVisibility, false) && !suggestion.empty()) {
    auto error = HandleError(std::make_shared<CommonError>(span, Err::WrongModifiersOrder()));
    error->SetSuggestion(suggestion);
  }
  if (hasVisibility || !visibilityRequired) return;
  bool ignored = false;
  // The first pass may have left a rewrite here. If the second pass gives up, that old text would
  // be taken for its result.
  suggestion.clear();
  if (ModifiersAreInOrder(text, &suggestion, ignored, true) || suggestion.empty()) return;
  // Only the part that differs is replaced: usually an insertion of "public "
  // at the start, or "var" replaced by "public".
  size_t prefix = 0;
  while (prefix < text.size() && prefix < suggestion.size() && text[prefix] == suggestion[prefix]) ++prefix;
  size_t suffix = 0;
  // Both bounds subtract the prefix so that the two matches can't overlap. For "final function"
  // becoming "final public function", the prefix is 6 and the suffix stops at 8, although the
  // blank before it matches too; "public " is inserted at offset 6.
  while (suffix < text.size() - prefix && suffix < suggestion.size() - prefix &&
         text[text.size() - 1 - suffix] == suggestion[suggestion.size() - 1 - suffix])
    ++suffix;
  const Text::Span at = Text::Span::Unchecked(span.Start + static_cast<int32_t>(prefix),
                                              static_cast<int32_t>(text.size() - prefix - suffix));
  auto error = HandleError(std::make_shared<CommonError>(at, Err::MissingVisibilityModifier()));
  error->SetSuggestion(suggestion.substr(prefix, suggestion.size() - prefix - suffix));
}

// On a readonly class the properties are readonly already, so the word adds nothing. Both the
// property and its class must carry the flag.
void BasePhpAnalysis::CheckRedundantReadonly(FieldDeclList& x, Text::Span span) {
  if (!HasFlag(x.Modifiers(), PhpMemberAttributes::ReadOnly)) return;
  TypeDecl* type = x.ContainingType();
  if (!type || !HasFlag(type->Modifiers(), PhpMemberAttributes::ReadOnly)) return;
  std::u16string_view text;
  if (!TryReadTrimmed(span, text, false)) return;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    size_t j = i;
    while (j < text.size() && !IsBlank(text[j])) ++j;
    if (text.substr(i, j - i) == u"readonly") {
      const int32_t start = span.Start + static_cast<int32_t>(i);
      // The blank after the word goes with it; anything else ("?int") stays.
      const int32_t after = start + 8;
      // This reads the full text, not the trimmed view, since the blank after a final "readonly"
      // was cut from the view. In "private readonly int" nine characters go, leaving "private
      // int".
      const bool blank = after < static_cast<int32_t>(text_->size()) && IsBlank((*text_)[static_cast<size_t>(after)]);
      auto error = HandleError(
          std::make_shared<CommonError>(Text::Span(start, blank ? 9 : 8), Err::UnnecessaryReadOnly()));
      // The empty suggestion deletes the spanned word.
      error->SetSuggestion(std::u16string());
      return;
    }
    i = j;
  }
}

// ---- Constant expressions and attributes ----

void BasePhpAnalysis::CheckConstantExpression(Expression* expression) {
  if (!expression) return;
  std::vector<LangElement*> offending;
  // Only the first offending element is reported, so one expression gives at most one error.
  if (Syntax::SyntaxFacts::IsConstantExpression(expression, offending) || offending.empty()) return;
  HandleError(std::make_shared<CommonError>(Syntax::SyntaxFacts::EntireSpan(offending.front()),
                                            Err::InvalidConstantExpression()));
}

void BasePhpAnalysis::CheckConstantExpression(const Syntax::ArrayRef<ActualParam>& arguments) {
  for (size_t i = 0; i < arguments.size(); ++i) CheckConstantExpression(arguments[i].GetExpression());
}

// A known class must itself carry the Attribute attribute, while an unknown one gives an
// unknown-type error of lowered severity.
void BasePhpAnalysis::CheckAttributeClass(TypeRef& classRef) {
  if (!reportUnknown_) return;
  auto name = classRef.QualifiedName();
  if (!name) return;
  const IClassLookup::Result found = graph_->FindClass(*name);
  if (found.Found) {
    // A class can be found without a declaration to inspect; then nothing is reported.
    if (found.Declaration && !HasAttributeNamed(*found.Declaration, u"Attribute")) {
      HandleError(std::make_shared<CommonError>(classRef.Span(), Err::NonAttributeClassUsedAsAttribute(),
                                                std::initializer_list<MessageArgument>{name->ToString()}));
    }
    return;
  }
  if (FastCast<TranslatedTypeRef>(&classRef) && name->IsReservedClassName()) return;
  auto error = HandleError(std::make_shared<UnknownTypeError>(
      classRef.Span(), std::shared_ptr<const TypeRef>(treeOwner_, &classRef), *name));
  error->SetSeverity(ControlFlow::Analysis::Errors::AnalysisSeverity::Message);
}

// ---- Namespaces, hooks ----

void BasePhpAnalysis::CheckEmptyNamespace(NamespaceDecl& x) {
  // Only the form without braces is checked. A missing body counts as empty.
  if (!x.IsSimpleSyntax()) return;
  if (x.Body() && !x.Body()->Statements().empty()) return;
  const auto& name = x.QualifiedName();
  // A namespace name is all namespace parts (its own name part is empty).
  std::u16string text;
  for (const auto& part : name.QualifiedName.Namespaces()) {
    if (!text.empty()) text += u'\\';
    text += part.Value();
  }
  if (!name.QualifiedName.Name().IsEmpty()) {
    if (!text.empty()) text += u'\\';
    text += name.QualifiedName.Name().Value();
  }
  HandleError(std::make_shared<CommonError>(name.Span, Err::EmptyNamespaceDecl(),
                                            std::initializer_list<MessageArgument>{text}));
}

void BasePhpAnalysis::CheckDuplicateHooks(PropertyDecl& x) {
  const auto& hooks = x.Hooks();
  if (hooks.size() < 2) return;
  std::unordered_set<std::u16string, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual> names;
  for (PropertyHookDecl* hook : hooks) {
    if (!hook) continue;
    const std::u16string name = hook->Name().ToString();
    // The first hook of a name stays in the set, so three hooks of one name give two errors, at
    // the second and third. "get" and "GET" are the same name.
    if (!names.insert(name).second) {
      HandleError(std::make_shared<CommonError>(hook->NameSpan(), Err::DuplicitHookName(),
                                                std::initializer_list<MessageArgument>{name}));
    }
  }
}

// A function outside a class has no class that "static" could name.
void BasePhpAnalysis::CheckFunctionReturnsStatic(FunctionDecl& x) {
  auto* reserved = FastCast<ReservedTypeRef>(x.ReturnType());
  if (reserved && reserved->Type() == ReservedTypeRef::ReservedType::Static)
    HandleError(std::make_shared<CommonError>(reserved->Span(), Err::StaticOutsideClassScope()));
}

// ---- Enums ----

bool BasePhpAnalysis::IsValidEnumBackingType(TypeRef* backingType) {
  // No backing type is valid: it is a pure enum, whose cases have no values.
  if (!backingType) return true;
  auto* primitive = FastCast<PrimitiveTypeRef>(backingType);
  return primitive && (primitive->Type() == PrimitiveTypeRef::PrimitiveType::Int ||
                       primitive->Type() == PrimitiveTypeRef::PrimitiveType::String);
}

// The literal type is passed as a plain integer because LiteralType is local to this file.
bool BasePhpAnalysis::CheckEnumBackingType(TypeRef* backingType, int32_t literalType) {
  if (literalType == NoType) return true;
  auto* primitive = FastCast<PrimitiveTypeRef>(backingType);
  if (!primitive) return true;
  switch (primitive->Type()) {
    case PrimitiveTypeRef::PrimitiveType::Int: return literalType == IntType;
    // Float and bool are not valid backing types, and CheckEnum reports them. They are still
    // compared here, so "enum E: bool" with a case value of 1 gives no second error, while a
    // string value does.
    case PrimitiveTypeRef::PrimitiveType::Float: return literalType == IntType || literalType == FloatType;
    case PrimitiveTypeRef::PrimitiveType::String: return literalType == StringType;
    case PrimitiveTypeRef::PrimitiveType::Bool: return literalType == IntType || literalType == BoolType;
    default: return true;
  }
}

void BasePhpAnalysis::CheckEnum(TypeDecl& x) {
  TypeRef* backing = AstExtensions::GetEnumBackingType(x);
  if (backing && !IsValidEnumBackingType(backing)) {
    HandleError(std::make_shared<CommonError>(backing->Span(), Err::EnumBackingTypeMustBeIntOrString(),
                                              std::initializer_list<MessageArgument>{backing->ToString()}));
  }
  if (x.Members().size() >= 2) CheckDuplicitEnumValues(x);
}

// The set compares expressions by value and keeps the first of equals. If A, B and C are all 1,
// the errors at B and C both name A as the earlier case.
void BasePhpAnalysis::CheckDuplicitEnumValues(TypeDecl& x) {
  auto& pool = ExpressionSets();
  auto values = pool.Allocate();
  for (TypeMemberDecl* member : x.Members()) {
    auto* enumCase = FastCast<EnumCaseDecl>(member);
    if (!enumCase || !enumCase->Initializer()) continue;
    Expression* value = enumCase->Initializer();
    auto [at, added] = values->insert(value);
    if (added) continue;
    // The set holds only expressions, so the earlier case is found by going up from its value.
    auto* earlier = AstExtensions::LookupContainingElement<EnumCaseDecl>(*at);
    if (!earlier) continue;
    HandleError(std::make_shared<CommonError>(
        value->Span(), Err::DuplicateEnumCaseValue(),
        std::initializer_list<MessageArgument>{x.Name().Name.ToString(), earlier->Name().ToString(),
                                               enumCase->Name().ToString()}));
  }
  // The loop leaves repeats and skipped members by continue, never by return, so the set gets back
  // to the pool.
  pool.Free(std::move(values));
}

void BasePhpAnalysis::CheckEnumCase(EnumCaseDecl& x) {
  TypeDecl* type = x.ContainingType();
  if (!type || !HasFlag(type->Modifiers(), PhpMemberAttributes::Enum)) {
    // Outside an enum there is no backing type to check against, so the syntax error is the only
    // one for this case.
    OnSyntaxError(x.Span(), u"case");
    return;
  }
  TypeRef* backing = AstExtensions::GetEnumBackingType(*type);
  Expression* value = x.Initializer();
  if (FastCast<PrimitiveTypeRef>(backing) && value) {
    const LiteralType literal = GetLiteralPrimitiveType(value);
    if (!CheckEnumBackingType(backing, literal)) {
      HandleError(std::make_shared<CommonError>(
          value->Span(), Err::TypeMismatch(),
          std::initializer_list<MessageArgument>{LiteralTypeName(literal), backing->ToString()}));
    }
  }
  const std::u16string caseName = x.Name().ToString();
  // A missing value has no position, so the error goes to the case name; a superfluous value below
  // is marked itself. An invalid backing type still requires a value.
  if (backing && !value) {
    HandleError(std::make_shared<CommonError>(
        x.NameSpan(), Err::EnumCaseMustHaveAValue(),
        std::initializer_list<MessageArgument>{caseName, type->Name().Name.ToString()}));
  } else if (!backing && value) {
    HandleError(std::make_shared<CommonError>(
        value->Span(), Err::EnumCaseMustNotHaveAValue(),
        std::initializer_list<MessageArgument>{caseName, type->Name().Name.ToString()}));
  }
}

}  // namespace Quillon::PHP::Language::Nodes::Validation
