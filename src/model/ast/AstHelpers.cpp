/*
 * Prepares source units for parsing and answers questions about the syntax trees that come out.
 * CreateUnit supplies a unit and a node factory; once parsing has filled the factory,
 * FinalizeSourceUnitProperties copies its declaration lists onto the unit, where the GetDeclared
 * methods and GetErrors read them back. The remaining methods look things up in a tree: types of
 * simple expressions, doc comment tags for a parameter, members of a type, and conditions that
 * guard polyfill declarations. Returned nodes and spans are not owned by the caller, so the unit
 * has to stay alive while they are used.
 */
#include "model/ast/AstHelpers.h"
#include "platform/NoDestructor.h"

#include <charconv>

#include "analysis/flow/ExpressionValue.h"
#include "analysis/flow/IRoutine.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeRefContext.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/project/NodeSpanFactory.h"
#include "phpdoc/DocBlock.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "syntax/PhpStringLiteral.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "parser/ParsedFileUnit.h"
#include "syntax/SemanticComparison.h"
#include "parser/SourceUnitProvider.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxFacts.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Ast {

namespace SA = Syntax::Ast;
using Syntax::Ast::Operations;

namespace {

// One sink shared by every caller that gives none. It is never destroyed, so units parsed during
// shutdown can still use it.
Errors::IErrorSink<Text::Span>* NoErrors() {
  static Platform::NoDestructor<Errors::EmptyErrorSink<Text::Span>> sink;
  return &sink.Get();
}

// The declaration lists have fields of their own on a parsed unit; any
// other unit keeps them in its bag.
template <class T>
void Store(Syntax::SourceUnit& unit, T value) {
  if (auto* ast = FastCast<Syntax::ParsedUnit>(&unit)) ast->SetProperty(std::move(value));
  else unit.SetProperty(std::move(value));
}

template <class T>
T Load(const Syntax::SourceUnit* unit) {
  if (!unit) return T{};
  // Must test for the same unit type as Store, or a stored list would read back as missing.
  if (auto* ast = FastCast<const Syntax::ParsedUnit>(unit)) return ast->GetProperty<T>();
  return unit->GetProperty<T>();
}

template <class T>
std::shared_ptr<const std::vector<T>> Copy(const std::vector<T>& list) {
  // An empty list becomes null and is then not stored at all; AsSpan turns the missing list back
  // into an empty span.
  if (list.empty()) return nullptr;
  return std::make_shared<const std::vector<T>>(list.begin(), list.end());
}

// The span does not keep the list alive. The getters pass in a temporary pointer, so what they
// return is valid only while the unit still holds the list.
template <class T>
std::span<const T> AsSpan(const std::shared_ptr<const std::vector<T>>& list) {
  if (!list) return {};
  return std::span<const T>(list->data(), list->size());
}

// A missing tree gives a null unit, which Load answers with an empty property, so the declaration
// getters return an empty span instead of failing.
const Syntax::SourceUnit* UnitOf(const SA::GlobalCode* globalCode) {
  return globalCode ? globalCode->SourceUnit() : nullptr;
}

// Peels off nested wrappers, so that "((1))" is treated like "1". They are in the tree because
// CreateUnit asks the factory to keep parentheses.
const SA::Expression* Unwrap(const SA::Expression* expression) {
  while (auto* e = FastCast<const SA::EncapsedExpression>(expression)) expression = e->GetExpression();
  return expression;
}

bool IsStringExpression(Operations operation) {
  return operation == Operations::StringLiteral || operation == Operations::BinaryStringLiteral ||
         operation == Operations::Concat || operation == Operations::ConcatN;
}

bool IsGlobalConstant(const SA::Expression* expression, std::u16string_view name) {
  auto* use = FastCast<const SA::GlobalConstUse>(expression);
  if (!use) return false;
  // Inside a namespace App, a plain "null" resolves to App\null with the global "null" as its
  // fallback, so either of the two names may be the match.
  const std::optional<Syntax::QualifiedName>& fallback = use->FallbackQualifiedName();
  auto is = [&](const Syntax::QualifiedName& q) { return q.Namespaces().empty() && q.Name().Equals(name); };
  return is(use->ResolvedQualifiedName()) || (fallback && is(*fallback));
}

// A direct call of the global function, written plainly or resolved through
// the namespace fallback.
bool IsCallOf(const SA::Expression* expression, std::u16string_view function, const SA::CallSignature*& signature) {
  // The signature is set only when the answer is true, and then points into the tree. Callers can
  // therefore try several function names with one variable.
  auto* call = FastCast<const SA::DirectFcnCall>(Unwrap(expression));
  if (!call || call->IsMemberOf()) return false;
  const Syntax::TranslatedQualifiedName full = call->FullName();
  auto is = [&](const Syntax::QualifiedName& q) { return q.Namespaces().empty() && q.Name().Equals(function); };
  if (!is(full.ResolvedName.QualifiedName) && !(full.FallbackName && is(*full.FallbackName))) return false;
  signature = &call->CallSignature();
  return true;
}

// The operand of a logical negation written with "!".
const SA::Expression* NegatedOperand(const SA::Expression* expression) {
  // Null when the expression is anything else, so the result can go straight into IsCallOf as a
  // failed match.
  auto* unary = FastCast<const SA::UnaryEx>(Unwrap(expression));
  if (!unary || unary->Operation() != Operations::LogicNegation) return nullptr;
  return unary->Expr();
}

const SA::Expression* FirstArgument(const SA::CallSignature& signature) {
  if (signature.Parameters.size() == 0) return nullptr;
  return signature.Parameters[0].GetExpression();
}

bool StringValue(const SA::Expression* expression, std::u16string& value) {
  // Accepts a plain string literal only; a concatenation fails, and the value is then left
  // untouched.
  auto* literal = FastCast<const SA::StringLiteral>(expression);
  if (!literal) return false;
  value = literal->ToString();
  return true;
}

}  // namespace

void AstHelpers::CreateUnit(const Project::IProjectContainer* project, const std::u16string& text,
                            const std::u16string& filePath, Errors::IErrorSink<Text::Span>* errors,
                            Syntax::LexicalStates initialState, std::shared_ptr<Syntax::SourceUnit>& unit,
                            std::unique_ptr<SA::PhpNodesFactory>& factory) {
  // Without a project the default features apply, and they decide both how the unit is created and
  // the language level of the factory.
  const Syntax::LanguageFeatures features = project ? project->LanguageFeatures() : DefaultFeatures;
  // Kept in a local because the provider below may be a reference into it and has to last until
  // the unit is created.
  std::shared_ptr<Syntax::SourceUnitProvider> service;
  if (project) service = project->GetService<Syntax::SourceUnitProvider>();
  const Syntax::SourceUnitProvider& provider = service ? *service : Syntax::SourceUnitProvider::Default();
  unit = provider.CreateSourceUnit(text, filePath, features, initialState);
  // The factory works on the unit just created, so the unit has to come first.
  factory = std::make_unique<SA::PhpNodesFactory>(unit, errors ? errors : NoErrors(),
                                                  &DocComments::DocBlockFactory::Instance());
  // Later questions rely on these settings: StringQuoteCharacter looks at the source text of a
  // literal, and Unwrap expects parentheses as nodes of their own.
  factory->SetKeepLiteralText(true);
  factory->SetKeepParentheses(true);
  factory->SetLanguageLevel(static_cast<int32_t>(features));
}

void AstHelpers::FinalizeSourceUnitProperties(Syntax::SourceUnit& unit, Project::IProject* project,
                                              const SA::PhpNodesFactory* factory,
                                              std::span<const ErrorPtr> errors) {
  // Stored under the exact pointer type that GetProject asks for; storing it as a more derived
  // type would hide it from that lookup.
  if (project) unit.SetProperty<Project::IProject*>(project);
  if (factory) {
    // The lists are copied, so they outlast the factory, but their entries still point to the
    // nodes of the tree.
    if (auto types = Copy(factory->Types())) Store(unit, TypeDeclarations(std::move(types)));
    if (auto functions = Copy(factory->Functions())) Store(unit, FunctionDeclarations(std::move(functions)));
    // Constants arrive as bare elements and each is wrapped in a ConstantDeclarationInfo, so Copy
    // cannot be used here.
    if (!factory->Constants().empty()) {
      std::vector<SA::ConstantDeclarationInfo> constants;
      constants.reserve(factory->Constants().size());
      for (SA::LangElement* c : factory->Constants()) constants.push_back(SA::ConstantDeclarationInfo{c});
      Store(unit, ConstantDeclarations(std::make_shared<const std::vector<SA::ConstantDeclarationInfo>>(
                      std::move(constants))));
    }
    if (auto lambdas = Copy(factory->Closures())) Store(unit, LambdaExpressions(std::move(lambdas)));
  }
  if (!errors.empty())
    Store(unit, ParseErrors(std::make_shared<const std::vector<ErrorPtr>>(errors.begin(), errors.end())));
  // Set on every unit, even when neither a factory nor errors were passed.
  Store(unit, SpanFactoryProperty(NodeSpanFactory::Instance()));
}

Project::IProjectContainer* AstHelpers::GetProject(const Syntax::SourceUnit* unit) {
  if (!unit) return nullptr;
  // The property holds the project interface, so a cast is needed to reach the container; the
  // result is null when the unit has no project.
  return FastCast<Project::IProjectContainer>(unit->GetProperty<Project::IProject*>());
}

std::span<SA::TypeDecl* const> AstHelpers::GetDeclaredTypes(const SA::GlobalCode* globalCode) {
  return AsSpan(Load<TypeDeclarations>(UnitOf(globalCode)));
}

std::span<SA::FunctionDecl* const> AstHelpers::GetDeclaredFunctions(const SA::GlobalCode* globalCode) {
  return AsSpan(Load<FunctionDeclarations>(UnitOf(globalCode)));
}

std::span<const SA::ConstantDeclarationInfo> AstHelpers::GetDeclaredConstants(const SA::GlobalCode* globalCode) {
  return AsSpan(Load<ConstantDeclarations>(UnitOf(globalCode)));
}

std::span<SA::LambdaFunctionExpr* const> AstHelpers::GetLambdaExpressions(const SA::GlobalCode* globalCode) {
  return AsSpan(Load<LambdaExpressions>(UnitOf(globalCode)));
}

std::span<const AstHelpers::ErrorPtr> AstHelpers::GetErrors(const Syntax::SourceUnit* unit) {
  return AsSpan(Load<ParseErrors>(unit));
}

bool AstHelpers::HasStrictTypes(const Syntax::SourceUnit* unit) {
  auto* ast = FastCast<const Syntax::ParsedUnit>(unit);
  // A unit that is missing or is not a ParsedUnit counts as not strict.
  return ast && ast->StrictTypes();
}

const Syntax::CodeComments& AstHelpers::GetCodeComments(const Syntax::SourceUnit* unit) {
  if (auto* ast = FastCast<const Syntax::ParsedUnit>(unit)) {
    if (ast->Comments()) return *ast->Comments();
  }
  // A shared empty set stands in when there are no comments, so the returned reference is always
  // valid.
  return *Syntax::CodeComments::Empty();
}

GlobalCodeNode* AstHelpers::GetFileInfo(const ControlFlow::IRoutine& routine) {
  const SA::LangElement* element = routine.Element();
  // Climbs from the routine's element to the root of its file. The cast below is needed because
  // GetNode takes a tree it may modify.
  auto* globalCode = SA::AstExtensions::LookupContainingElement<SA::GlobalCode>(element);
  return globalCode ? GlobalCodeNode::GetNode(const_cast<SA::GlobalCode*>(globalCode)) : nullptr;
}

bool AstHelpers::TryResolveFilePath(const SA::LangElement* node, std::u16string& path) {
  // Cleared first, so a caller that gets false never sees an old path.
  path.clear();
  const Syntax::SourceUnit* unit = node ? node->ContainingSourceUnit() : nullptr;
  if (!unit) return false;
  path = unit->FilePath();
  return true;
}

std::vector<DocComments::TypeAliasTag*> AstHelpers::CollectGlobalTypeAliases(
    std::span<const std::shared_ptr<SA::IDocBlock>> blocks) {
  std::vector<DocComments::TypeAliasTag*> tags;
  for (const auto& block : blocks) {
    if (!block) continue;
    bool global = true;
    // Climbs from the block's owner. Meeting a type, function, method or lambda makes the block
    // local; meeting a namespace first, or reaching the root, leaves it global.
    for (const SA::LangElement* e = block->ContainingElement(); e; e = e->ContainingElement()) {
      // PHP does not allow a namespace inside a type or function, so nothing further up could make
      // the block local.
      if (FastCast<const SA::NamespaceDecl>(e)) break;
      if (FastCast<const SA::TypeDecl>(e) || FastCast<const SA::FunctionDecl>(e) ||
          FastCast<const SA::MethodDecl>(e) || FastCast<const SA::LambdaFunctionExpr>(e)) {
        global = false;
        break;
      }
    }
    if (!global) continue;
    // Saves walking the entries of a block that says it cannot declare type names.
    if (auto* doc = FastCast<DocComments::DocBlock>(block.get()); doc && !doc->MayDeclareTypeNames()) continue;
    for (SA::IDocEntry* entry = block->FirstEntry(); entry; entry = entry->Next())
      if (auto* tag = FastCast<DocComments::TypeAliasTag>(entry)) tags.push_back(tag);
  }
  return tags;
}

Syntax::QualifiedNameRef AstHelpers::GetQualifiedName(const SA::GlobalConstantDecl& constant) {
  if (constant.Name().empty()) throw Platform::ArgumentNullException("Name");
  // The name is built by the helper class of the same name in the syntax namespace, and this
  // method adds where it stands in the source.
  return Syntax::QualifiedNameRef(constant.NameSpan(), SA::AstHelpers::GetQualifiedName(constant));
}

bool AstHelpers::IsFuncArgsCall(std::u16string_view name) {
  static const Syntax::Name names[] = {Syntax::Name(u"func_num_args"), Syntax::Name(u"func_get_args"),
                                       Syntax::Name(u"func_get_arg")};
  for (const Syntax::Name& n : names)
    if (n.Equals(name)) return true;
  return false;
}

bool AstHelpers::IsFuncArgsCall(const Syntax::TranslatedQualifiedName& name) {
  const Syntax::QualifiedName& resolved = name.ResolvedName.QualifiedName;
  if (!IsFuncArgsCall(resolved.Name().Value())) return false;
  return resolved.Namespaces().empty() || !name.FallbackName || name.FallbackName->Namespaces().empty();
}

bool AstHelpers::IsZeroNumber(const SA::Expression* expression) {
  if (!expression) return false;
  // Goes by literal kind: 0, 0.0, the strings "" and "0", false and null all count. Anything that
  // has to be evaluated, such as "1 - 1", does not.
  if (auto* i = FastCast<const SA::LongIntLiteral>(expression)) return i->Value() == 0;
  if (auto* d = FastCast<const SA::DoubleLiteral>(expression)) return d->Value() == 0.0;
  if (auto* s = FastCast<const SA::StringLiteral>(expression)) {
    const std::u16string value = s->ToString();
    // PHP treats just these two strings as false; "0.0" and "00" are true there and do not count
    // here either.
    return value.empty() || value == u"0";
  }
  // The same two cases, compared on the bytes of a binary string.
  if (auto* b = FastCast<const SA::BinaryStringLiteral>(expression))
    return b->Value().size() == 0 || (b->Value().size() == 1 && b->Value()[0] == '0');
  if (auto* b = FastCast<const SA::BoolLiteral>(expression)) return !b->Value();
  if (FastCast<const SA::NullLiteral>(expression)) return true;
  // false and null are written as constants.
  return IsGlobalConstant(expression, u"false") || IsGlobalConstant(expression, u"null");
}

bool AstHelpers::IsNullable(const SA::TypeRef* hint) {
  // Two spellings count: the "?int" form here, and a union with a null member, such as "int|null",
  // below.
  if (FastCast<const SA::NullableTypeRef>(hint)) return true;
  if (auto* multiple = FastCast<const SA::MultipleTypeRef>(hint)) {
    // An intersection requires all its members at once, so it is turned away before the search for
    // a null member.
    if (FastCast<const SA::IntersectionTypeRef>(hint)) return false;
    for (SA::TypeRef* member : multiple->MultipleTypes()) {
      auto* primitive = FastCast<const SA::PrimitiveTypeRef>(member);
      if (primitive && primitive->Type() == SA::PrimitiveTypeRef::PrimitiveType::Null) return true;
    }
  }
  return false;
}

std::optional<std::u16string_view> AstHelpers::GetExpressionTypeName(const SA::Expression* expression) {
  // Parentheses do not change a type. Since the recursion below comes through here too, "-(5)" is
  // named "int" like "5".
  expression = Unwrap(expression);
  if (!expression) return std::nullopt;
  const Operations operation = expression->Operation();
  if (IsStringExpression(operation)) return u"string";
  switch (operation) {
    case Operations::LongIntLiteral:
    case Operations::IntLiteral: return u"int";
    case Operations::DoubleLiteral: return u"float";
    case Operations::BoolLiteral: return u"bool";
    case Operations::NullLiteral: return u"null";
    case Operations::Array: return u"array";
    case Operations::LogicNegation: return u"bool";
    // The sign and the error suppression operator take the type of their operand: "-1.5" gives
    // "float" and "@'a'" gives "string". An operand with no known name leaves the whole expression
    // without one.
    case Operations::Minus:
    case Operations::AtSign:
      if (auto* unary = FastCast<const SA::UnaryEx>(expression)) return GetExpressionTypeName(unary->Expr());
      return std::nullopt;
    default: return std::nullopt;
  }
}

TypeRefMask AstHelpers::GetExpressionType(const SA::Expression* expression, TypeRef::TypeRefContext& context,
                                          const TypeRef::ITypeContext* typeContext) {
  expression = Unwrap(expression);
  // The any type stands for "not known" throughout this method, also for a missing expression.
  if (!expression) return TypeRefMask::AnyType();
  const Operations operation = expression->Operation();
  if (IsStringExpression(operation)) return context.GetStringTypeMask();
  switch (operation) {
    case Operations::LongIntLiteral:
    case Operations::IntLiteral: return context.GetIntTypeMask();
    case Operations::DoubleLiteral: return context.GetDoubleTypeMask();
    case Operations::NullLiteral: return context.GetNullTypeMask();
    case Operations::BoolLiteral:
    case Operations::LogicNegation: return context.GetBooleanTypeMask();
    // The words true, false and null can arrive as constant uses as well as literals. The value of
    // any other constant is not looked up.
    case Operations::GlobalConstUse:
      if (IsGlobalConstant(expression, u"true") || IsGlobalConstant(expression, u"false"))
        return context.GetBooleanTypeMask();
      if (IsGlobalConstant(expression, u"null")) return context.GetNullTypeMask();
      return TypeRefMask::AnyType();
    case Operations::Array: return context.GetArrayTypeMask();
    case Operations::Plus:
    case Operations::AtSign:
      if (auto* unary = FastCast<const SA::UnaryEx>(expression))
        return GetExpressionType(unary->Expr(), context, typeContext);
      return TypeRefMask::AnyType();
    case Operations::New: {
      // The cast is unchecked and relies on the operation to identify the node class.
      auto* newEx = static_cast<const SA::NewEx*>(expression);
      TypeRefMask mask = newEx->ClassNameRef()
                             ? context.GetTypeMask(newEx->ClassNameRef(), typeContext, nullptr)
                             : TypeRefMask::AnyType();
      // Even when the class cannot be determined, "new" yields an object, so the answer is
      // narrowed from any type to any object, subclasses included.
      if (mask.IsAnyType()) return context.GetObjectTypeMask().WithIncludesSubclasses(true);
      return mask;
    }
    default: return TypeRefMask::AnyType();
  }
}

std::optional<std::u16string> AstHelpers::ValueToString(
    const std::shared_ptr<const ControlFlow::Analysis::Helpers::ConstantValue>& value) {
  using Kind = ControlFlow::Analysis::Helpers::ConstantValue::Kind;
  // A missing value is printed as "NULL", while an empty result means that this kind of value has
  // no text.
  if (!value) return u"NULL";
  switch (value->GetKind()) {
    case Kind::Bool: return value->BoolValue() ? u"TRUE" : u"FALSE";
    case Kind::Int32:
    case Kind::Int64: return Platform::Utf8ToUtf16(std::to_string(value->IntValue()));
    case Kind::Double: {
      // The shortest text that reads back as the same double fits easily in 64 characters. The
      // output does not depend on the locale, and a whole number has no fraction: 2.0 gives "2".
      char buffer[64];
      auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value->DoubleValue());
      if (error != std::errc()) return std::nullopt;
      return Platform::Utf8ToUtf16(std::string_view(buffer, static_cast<size_t>(end - buffer)));
    }
    // Strings come back as an escaped, double-quoted literal, which keeps the string "1" apart
    // from the number 1.
    case Kind::String: return Syntax::CodeGenerator::StringGenerator::EscapeAsDoubleQuotedString(value->StringValue());
    default: return std::nullopt;
  }
}

std::optional<char16_t> AstHelpers::StringQuoteCharacter(const SA::Expression* literal) {
  auto* l = FastCast<const SA::Literal>(literal);
  if (!l) return std::nullopt;
  // A literal inside a quoted node has no quotes of its own, so the opening token of the enclosing
  // node is asked first.
  if (auto* enclosing = FastCast<const SA::EncapsedExpression>(l->ContainingElement())) {
    const SA::Tokens open = enclosing->OpenToken();
    if (open == SA::TokenOf('\'')) return u'\'';
    if (open == SA::TokenOf('"')) return u'"';
  }
  const std::u16string text = l->SourceText();
  // A quoted literal has at least two characters. For 'a' the first one is returned; for 12 there
  // is no quote and the result is empty.
  if (text.size() > 1 && (text[0] == u'\'' || text[0] == u'"')) return text[0];
  return std::nullopt;
}

DocComments::ParamTag* AstHelpers::GetParamTag(SA::IDocBlock* doc, std::u16string_view name) {
  if (!doc) return nullptr;
  // Remembers a tag without a variable name in case no tag names the parameter; a named match
  // returns at once, wherever it stands.
  DocComments::ParamTag* unnamed = nullptr;
  int32_t unnamedCount = 0;
  for (SA::IDocEntry* e = doc->FirstEntry(); e; e = e->Next()) {
    auto* tag = FastCast<DocComments::ParamTag>(e);
    if (!tag) continue;
    const std::u16string_view variable = DocComments::ViewOf(tag->VariableText());
    if (variable.empty()) {
      unnamed = tag;
      ++unnamedCount;
    } else if (variable == name) {
      return tag;
    }
  }
  // A single unnamed tag is taken to mean the parameter asked for. With two or more, the name
  // alone cannot tell which one belongs to it, so none is returned.
  return unnamedCount == 1 ? unnamed : nullptr;
}

DocComments::ParamTag* AstHelpers::GetParamTag(SA::IDocBlock* doc, std::span<SA::FormalParam* const> parameters,
                                               int32_t index) {
  // A null entry in the parameter list is treated like an index out of range.
  if (!doc || index < 0 || static_cast<size_t>(index) >= parameters.size() || !parameters[index]) return nullptr;
  const std::u16string_view name = parameters[index]->VarName().Value();
  DocComments::ParamTag* named = nullptr;
  DocComments::ParamTag* positional = nullptr;
  // Counts every parameter tag, named or not, so that it lines up with the parameter's index.
  int32_t position = 0;
  for (SA::IDocEntry* e = doc->FirstEntry(); e; e = e->Next()) {
    auto* tag = FastCast<DocComments::ParamTag>(e);
    if (!tag) continue;
    const std::u16string_view variable = DocComments::ViewOf(tag->VariableText());
    if (!variable.empty() && variable == name) {
      // A matching tag written under another name than "param" wins at once, even over a plain one
      // before it. Among plain ones the first is kept.
      if (tag->NameView() != u"param") return tag;
      if (!named) named = tag;
    } else if (position == index && variable.empty()) {
      // A tag is matched by position only if it names no variable. With "@param int" followed by
      // "@param string $b", index 0 gets the first tag, and index 1 gets the second only if that
      // parameter is called b.
      positional = tag;
    }
    ++position;
  }
  return named ? named : positional;
}

std::optional<std::u16string> AstHelpers::GetTypeFromVarTag(SA::IDocBlock* doc) {
  if (!doc) return std::nullopt;
  auto* tag = SA::DocBlockExtensions::GetElementOfType<DocComments::VarTag>(*doc);
  // A tag without a type counts the same as no tag.
  if (!tag || !tag->TypeName()) return std::nullopt;
  return *tag->TypeName();
}

// Searches the members declared in this type only, not those of its parents or traits, and returns
// the first match or null.
SA::MethodDecl* AstHelpers::LookupMethod(const SA::TypeDecl& type, std::u16string_view name) {
  const Syntax::Name wanted(name);
  for (SA::TypeMemberDecl* member : type.Members()) {
    auto* method = FastCast<SA::MethodDecl>(member);
    if (method && method->Name().Name.Equals(wanted)) return method;
  }
  return nullptr;
}

SA::MethodDecl* AstHelpers::LookupConstructMethod(const SA::TypeDecl& type) { return LookupMethod(type, u"__construct"); }

// Names are compared character by character, since PHP property names are case-sensitive.
SA::LangElement* AstHelpers::LookupField(const SA::TypeDecl& type, std::u16string_view name) {
  for (SA::TypeMemberDecl* member : type.Members()) {
    // One declaration may hold several fields, as in "public $a, $b;", so the single field is
    // returned and not the list. A PropertyDecl is returned itself, which is why the result is a
    // general element.
    if (auto* list = FastCast<SA::FieldDeclList>(member)) {
      const SA::FieldList& fields = list->Fields();
      for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i] && fields[i]->Name().Value() == name) return fields[i];
    } else if (auto* property = FastCast<SA::PropertyDecl>(member)) {
      if (property->Name().Value() == name) return property;
    }
  }
  return nullptr;
}

bool AstHelpers::TryResolveDeclarationCondition(const SA::LangElement* declaration, SA::Expression*& condition) {
  condition = nullptr;
  if (!declaration) return false;
  // The search starts at the parent and takes the nearest enclosing "if"; outer ones are not
  // considered.
  auto* ifStmt = SA::AstExtensions::LookupContainingElement<SA::IfStmt>(declaration->ContainingElement());
  if (!ifStmt) return false;
  const int32_t start = declaration->Span().Start;
  for (SA::ConditionalStmt* branch = ifStmt->Conditions(); branch; branch = branch->Next()) {
    if (!branch->Statement()) continue;
    const Text::Span span = branch->Statement()->Span();
    // The branch is found by position, with the end excluded: for a statement from 10 to 50, a
    // declaration starting at 49 is inside and one starting at 50 is not.
    if (span.IsValid() && start >= span.Start && start < span.End()) {
      condition = branch->Condition();
      // A matching branch without a condition, such as an else, gives false, and no later branch
      // is tried.
      return condition != nullptr;
    }
  }
  return false;
}

bool AstHelpers::IsFunctionPolyfillCondition(const SA::Expression* condition, const Syntax::QualifiedName& function) {
  // A function declared in a namespace is never matched.
  if (!function.Namespaces().empty()) return false;
  const SA::CallSignature* signature = nullptr;
  // Accepts the form "if (!function_exists('foo'))" around the declaration of foo. Without the
  // negation the operand is null and the call test fails.
  if (!IsCallOf(NegatedOperand(condition), u"function_exists", signature)) return false;
  std::u16string value;
  return StringValue(FirstArgument(*signature), value) && value == function.Name().Value();
}

bool AstHelpers::IsClassPolyfillCondition(const SA::Expression* condition, const Syntax::QualifiedName& type) {
  condition = Unwrap(condition);
  // One fitting side of an "and" is enough, so "PHP_VERSION_ID < 80000 && !class_exists('A')"
  // guards A. Longer chains are handled by the recursion.
  if (auto* binary = FastCast<const SA::BinaryEx>(condition); binary && binary->Operation() == Operations::And)
    return IsClassPolyfillCondition(binary->Right(), type) || IsClassPolyfillCondition(binary->Left(), type);
  const SA::Expression* operand = NegatedOperand(condition);
  const SA::CallSignature* signature = nullptr;
  // One of the three tests has to succeed to get past this point, so the signature is set when it
  // is used below.
  if (!IsCallOf(operand, u"class_exists", signature) && !IsCallOf(operand, u"interface_exists", signature) &&
      !IsCallOf(operand, u"trait_exists", signature))
    return false;
  const SA::Expression* argument = FirstArgument(*signature);
  std::u16string value;
  // A string argument settles the answer here: it is compared with the full name, namespace
  // included.
  if (StringValue(argument, value)) return value == type.ToString();
  SA::TypeRef* classRef = nullptr;
  // An argument such as Foo::class is compared as a qualified name. The cast is needed because the
  // check takes a non-const expression.
  if (argument && Syntax::SyntaxFacts::IsClassConstUse(const_cast<SA::Expression*>(argument), classRef)) {
    auto name = classRef ? classRef->QualifiedName() : std::nullopt;
    return name && *name == type;
  }
  return false;
}

}  // namespace Quillon::PHP::Nodes::Ast
