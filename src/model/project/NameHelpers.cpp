/*
 * Shortens type names against a naming context, answers small questions about names, and finds
 * what a facade class stands for. ShortenNames does not edit its text: it parses it into a type
 * mask in a temporary context and prints the mask back under the naming context. The facade lookup
 * works on syntax alone: ResolveFacadeAccessor checks the class and finds the accessor method,
 * then GetReturnedString reads that method's body.
 */
#include "model/project/NameHelpers.h"

#include <algorithm>

#include <unicode/uchar.h>

#include "analysis/types/NameUtils.h"
#include "analysis/types/PHPDoc.h"
#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "platform/StringComparison.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Helpers {

namespace {

bool IsSelfStaticParent(std::u16string_view text) {
  return Platform::OrdinalIgnoreCase::Equals(text, u"self") || Platform::OrdinalIgnoreCase::Equals(text, u"static") ||
         Platform::OrdinalIgnoreCase::Equals(text, u"parent");
}

const Syntax::QualifiedName& FacadeBase() {
  // Parsed once on first use and deliberately never freed, so the reference stays valid even while
  // other statics are destroyed at exit.
  static const auto* name = new Syntax::QualifiedName(Syntax::QualifiedName::Parse(u"Illuminate\\Support\\Facades\\Facade", true));
  return *name;
}

}  // namespace

bool NameHelpers::IsReservedTypeName(std::u16string_view name) {
  // The length limits below follow this table, from 4 for "self" to 8 for "callable"; a shorter or
  // longer entry needs them changed too.
  static constexpr std::u16string_view reserved[] = {u"self", u"static", u"parent", u"null",
                                                     u"true", u"false",  u"array",  u"callable"};
  // Only a text of its length can equal an ASCII name ignoring case (one
  // UTF-16 unit maps to one, and no pair of them into ASCII).
  if (name.size() < 4 || name.size() > 8) return false;
  return std::any_of(std::begin(reserved), std::end(reserved), [&](std::u16string_view r) {
    return r.size() == name.size() && Platform::OrdinalIgnoreCase::Equals(r, name);
  });
}

// Empty means that nothing could shorten a name: no aliases, and either no namespace or the global
// one. A single alias is enough to make the context count.
bool NameHelpers::IsEmpty(const Syntax::NamingContext* context) {
  if (!context) return true;
  if (context->Aliases() && !context->Aliases()->empty()) return false;
  return !context->CurrentNamespace || (context->CurrentNamespace->Namespaces().empty() &&
                                            context->CurrentNamespace->Name().IsEmpty());
}

std::u16string NameHelpers::ShortenNames(std::u16string_view typeText, const Syntax::NamingContext* naming,
                                         bool fullyQualified, bool allowNullablePrefix, int32_t nullFormat,
                                         const TypeRef::ITypeContext* types, int32_t nameFormat) {
  if (typeText.empty()) return {};
  // These texts are returned as written, before an alias or the current namespace can affect them.
  if (ControlFlow::TypeRef::Helpers::PHPDoc::IsKnownType(typeText) || IsSelfStaticParent(typeText)) return std::u16string(typeText);
  // The parts of an intersection are shortened one by one and joined again. Parts hold no "&", so
  // the recursion goes one level deep.
  if (typeText.find(u'&') != std::u16string_view::npos) {
    std::u16string joined;
    size_t start = 0;
    // The bound includes size() so that a trailing "&" ends in an empty piece, which is skipped;
    // after the last piece start is size() + 1 and the loop stops. "A&&B" likewise yields only two
    // parts.
    while (start <= typeText.size()) {
      size_t end = typeText.find(u'&', start);
      if (end == std::u16string_view::npos) end = typeText.size();
      std::u16string_view piece = typeText.substr(start, end - start);
      if (!piece.empty()) {
        std::u16string shortened =
            ShortenNames(piece, naming, fullyQualified, allowNullablePrefix, nullFormat, types, nameFormat);
        if (!shortened.empty()) {
          if (!joined.empty()) joined += u'&';
          joined += shortened;
        }
      }
      start = end + 1;
    }
    return joined;
  }
  ControlFlow::TypeRef::TypeRefContext context;
  const TypeRef::ITypeContext* typeContext =
      types ? types : &ControlFlow::TypeRef::TypeContextExtensions::EmptyGlobalTypeContext::Instance();
  TypeRef::TypeRefMask mask =
      ControlFlow::TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(context, typeText, naming, typeContext, nullptr, fullyQualified);
  // Adds null for a leading "?", which changes nothing if the parser has already set it.
  if (allowNullablePrefix && typeText.front() == u'?') mask = mask | context.GetNullTypeMask();
  // No bits means that no type was found and all bits mean any type. Neither has a name to print,
  // so the caller gets an empty string and must choose its own wording.
  if (mask.Mask() == 0 || mask.Mask() == ~uint64_t(0)) return {};
  return context.ToString(mask, false, false, false, nullFormat, naming, nameFormat);
}

Syntax::QualifiedName NameHelpers::GetQualifiedName(const Syntax::Ast::FunctionDecl* function) {
  if (!function) return {};
  const Syntax::Ast::NamespaceDecl* ns = nullptr;
  // The walk goes outward, so the nearest namespace wins. Each failed cast resets ns, which leaves
  // it null for a function outside any namespace.
  for (const Syntax::Ast::LangElement* e = function->ContainingElement(); e; e = e->ContainingElement())
    if ((ns = FastCast<const Syntax::Ast::NamespaceDecl>(e))) break;
  return ControlFlow::NameUtils::MakeQualifiedName(function->Name(), ns);
}

bool NameHelpers::StartsWith(std::optional<std::u16string_view> text, std::u16string_view prefix) {
  // A missing text starts with nothing, not even with an empty prefix.
  return text && Platform::OrdinalIgnoreCase::StartsWith(*text, prefix);
}

std::u16string FacadeHelpers::ResolveFacadeAccessor(const Syntax::Ast::TypeDecl* type) {
  if (!type) return {};
  auto modifiers = static_cast<uint32_t>(type->Modifiers());
  if ((modifiers & (128u | 1024u)) != 0 || !type->BaseClass()) return {};
  if (!type->BaseClass()->ClassName().Equals(FacadeBase())) return {};  // only the direct base counts
  for (const Syntax::Ast::TypeMemberDecl* member : type->Members()) {
    auto* method = FastCast<const Syntax::Ast::MethodDecl>(member);
    // PHP method names ignore case, and so does this test. The first match decides: if its body
    // yields no string, the result is empty and no further member is tried.
    if (method && Platform::OrdinalIgnoreCase::Equals(method->Name().Name.Value(), u"getFacadeAccessor"))
      return GetReturnedString(method).value_or(u"");
  }
  return {};
}

std::optional<std::u16string> FacadeHelpers::GetReturnedString(const Syntax::Ast::MethodDecl* method) {
  if (!method || !method->Body()) return std::nullopt;
  // Only the top level of the body is read, so a return nested in an if or a loop is not found.
  for (const Syntax::Ast::Statement* statement : method->Body()->Statements()) {
    auto* jump = FastCast<const Syntax::Ast::JumpStmt>(statement);
    // A return whose expression is neither of the two kinds below does not end the search; a later
    // one may still answer.
    if (!jump || jump->Type() != Syntax::Ast::JumpStmt::Types::Return || !jump->Expression()) continue;
    if (auto* literal = FastCast<const Syntax::Ast::StringLiteral>(jump->Expression())) return literal->ToString();
    // Handles a return such as Cache::class, which gives the class name as text, where a literal
    // 'cache' gives its own value.
    if (auto* use = FastCast<const Syntax::Ast::PseudoClassConstUse>(jump->Expression()))
      if (auto* named = FastCast<const Syntax::Ast::INamedTypeRef>(use->TargetType()))
        return named->ClassName().ToString();
  }
  return std::nullopt;
}

}  // namespace Quillon::PHP::Nodes::Helpers
