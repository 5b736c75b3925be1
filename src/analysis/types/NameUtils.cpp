/*
 * Converts PHP names between their written, full and short forms and recognises a few special
 * names and variables. A naming context, meaning the current namespace plus the aliases, drives
 * both directions: text from a doc comment is resolved to a full name through it, and a full name
 * is shortened again for display. The context is found by climbing the syntax tree from an
 * element, or built from a symbol's own namespace when there is no tree. The shortening code
 * relies on the segment-wise prefix tests near the end, which ignore an empty last segment so that
 * a bare namespace can serve as a prefix.
 */
#include "analysis/types/NameUtils.h"

#include <vector>

#include <unicode/uchar.h>

#include "analysis/types/PHPDoc.h"
#include "model/contracts/INode.h"
#include "model/contracts/Tables.h"
#include "syntax/SourceUnit.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/Exceptions.h"
#include "platform/NoDestructor.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow {

using Syntax::AliasKind;
using namespace Syntax::Ast;

namespace {

// The last part becomes the name and those before it the namespace, so {"FFI", "CData"} gives
// FFI\CData. At least one part is required, because the last one is read without a check.
NameUtils::QualifiedName Namespaced(std::initializer_list<std::u16string_view> parts) {
  std::vector<Syntax::Name> names;
  for (auto it = parts.begin(); it + 1 != parts.end(); ++it) names.emplace_back(*it);
  return NameUtils::QualifiedName(Syntax::Name(*(parts.end() - 1)), names, true);
}

}  // namespace

// Each name is built on the first call and is not destroyed at exit, so the returned reference can
// be kept and can also be used while other static objects are being set up or torn down.
#define QUILLON_SPECIAL_NAME(member, text)                         \
  const NameUtils::QualifiedName& NameUtils::SpecialNames::member() { \
    static const Platform::NoDestructor<QualifiedName> value{Name(text)}; \
    return value.Get();                                             \
  }
QUILLON_SPECIAL_NAME(main, u"{main}")
QUILLON_SPECIAL_NAME(stdClass, u"stdClass")
QUILLON_SPECIAL_NAME(Generator, u"Generator")
QUILLON_SPECIAL_NAME(Collection, u"Collection")
QUILLON_SPECIAL_NAME(ArrayAccess, u"ArrayAccess")
QUILLON_SPECIAL_NAME(Attribute, u"Attribute")
QUILLON_SPECIAL_NAME(SplObjectStorage, u"SplObjectStorage")
QUILLON_SPECIAL_NAME(Iterator, u"Iterator")
QUILLON_SPECIAL_NAME(IteratorAggregate, u"IteratorAggregate")
QUILLON_SPECIAL_NAME(Traversable, u"Traversable")
QUILLON_SPECIAL_NAME(Closure, u"Closure")
QUILLON_SPECIAL_NAME(Exception, u"Exception")
QUILLON_SPECIAL_NAME(Throwable, u"Throwable")
QUILLON_SPECIAL_NAME(SimpleXMLElement, u"SimpleXMLElement")
QUILLON_SPECIAL_NAME(ArrayObject, u"ArrayObject")
QUILLON_SPECIAL_NAME(Stringable, u"Stringable")
QUILLON_SPECIAL_NAME(WP_Error, u"WP_Error")
QUILLON_SPECIAL_NAME(class_alias, u"class_alias")
QUILLON_SPECIAL_NAME(is_a, u"is_a")
QUILLON_SPECIAL_NAME(extract, u"extract")
QUILLON_SPECIAL_NAME(define, u"define")
QUILLON_SPECIAL_NAME(defined, u"defined")
QUILLON_SPECIAL_NAME(constant, u"constant")
QUILLON_SPECIAL_NAME(array_map, u"array_map")
QUILLON_SPECIAL_NAME(compact, u"compact")
QUILLON_SPECIAL_NAME(array_multisort, u"array_multisort")
QUILLON_SPECIAL_NAME(function_exists, u"function_exists")
QUILLON_SPECIAL_NAME(json_decode, u"json_decode")
QUILLON_SPECIAL_NAME(json_validate, u"json_validate")
QUILLON_SPECIAL_NAME(property_exists, u"property_exists")
QUILLON_SPECIAL_NAME(method_exists, u"method_exists")
QUILLON_SPECIAL_NAME(class_exists, u"class_exists")
QUILLON_SPECIAL_NAME(interface_exists, u"interface_exists")
QUILLON_SPECIAL_NAME(trait_exists, u"trait_exists")
#undef QUILLON_SPECIAL_NAME

#define QUILLON_SPECIAL_NAMESPACED(member, ...)                    \
  const NameUtils::QualifiedName& NameUtils::SpecialNames::member() { \
    static const Platform::NoDestructor<QualifiedName> value{Namespaced({__VA_ARGS__})}; \
    return value.Get();                                             \
  }
QUILLON_SPECIAL_NAMESPACED(FFI_CData, u"FFI", u"CData")
QUILLON_SPECIAL_NAMESPACED(BcMath_Number, u"BcMath", u"Number")
QUILLON_SPECIAL_NAMESPACED(Illuminate_Support_Collection, u"Illuminate", u"Support", u"Collection")
QUILLON_SPECIAL_NAMESPACED(Illuminate_Support_Traits_Macroable, u"Illuminate", u"Support", u"Traits", u"Macroable")
QUILLON_SPECIAL_NAMESPACED(PHPUnit_Framework_Attributes_DataProvider, u"PHPUnit", u"Framework", u"Attributes", u"DataProvider")
QUILLON_SPECIAL_NAMESPACED(Pest_TestSuite, u"Pest", u"TestSuite")
#undef QUILLON_SPECIAL_NAMESPACED

#define QUILLON_SPECIAL_MEMBER(member, text)               \
  const NameUtils::Name& NameUtils::SpecialNames::member() { \
    static const Platform::NoDestructor<Name> value{text};   \
    return value.Get();                                     \
  }
QUILLON_SPECIAL_MEMBER(offsetGet, u"offsetGet")
QUILLON_SPECIAL_MEMBER(offsetSet, u"offsetSet")
QUILLON_SPECIAL_MEMBER(current, u"current")
QUILLON_SPECIAL_MEMBER(getIterator, u"getIterator")
QUILLON_SPECIAL_MEMBER(__toString, u"__toString")
QUILLON_SPECIAL_MEMBER(bind, u"bind")
QUILLON_SPECIAL_MEMBER(get, u"get")
#undef QUILLON_SPECIAL_MEMBER

NameUtils::QualifiedName NameUtils::MakeQualifiedName(const Name& name, const NamespaceDecl* ns) {
  // With no namespace, or one without a name, the result is the plain name.
  if (ns && ns->QualifiedName().HasValue()) {
    const QualifiedName& nsName = ns->QualifiedName().QualifiedName;
    std::vector<Name> parts(nsName.Namespaces().begin(), nsName.Namespaces().end());
    // A namespace A\B keeps B as its own last name, apart from its namespace parts. It has to be
    // appended here so that Foo becomes A\B\Foo and not A\Foo.
    if (!nsName.Name().IsEmpty()) parts.push_back(nsName.Name());
    if (!parts.empty()) return QualifiedName(name, parts, false);
  }
  return QualifiedName(name);
}

namespace {

// Backslashes, underscores, letters and decimal digits: the characters of a class name.
bool IsNameChar(char16_t c) {
  if (c == u'\\' || c == u'_') return true;
  // The test sees one UTF-16 unit at a time. Half of a surrogate pair is classed as a surrogate,
  // not a letter, so a character outside the basic plane ends the name.
  const int8_t type = u_charType(c);
  return type == U_UPPERCASE_LETTER || type == U_LOWERCASE_LETTER || type == U_TITLECASE_LETTER || type == U_MODIFIER_LETTER ||
         type == U_OTHER_LETTER || type == U_DECIMAL_DIGIT_NUMBER;
}

}  // namespace

PHP::Nodes::TypeRef::QualifiedNameSpec NameUtils::MakeQualifiedNameSpec(const std::u16string* typeText, const NamingContext* naming) {
  if (!typeText || typeText->empty()) return {};
  std::u16string_view text = *typeText;
  QualifiedName name;
  std::optional<std::u16string> kept;
  // Text without generics or parentheses is parsed whole, and no separate copy of it is kept.
  if (text.find(u'<') == std::u16string_view::npos && text.find(u'(') == std::u16string_view::npos) {
    name = QualifiedName::Parse(text, false);
  } else {
    // Takes the first name after any opening parentheses and keeps the full text beside it:
    // Collection<int, Foo> gives the name Collection plus the whole string. If a character that
    // cannot be in a name comes first, such as a question mark, the name is parsed from an empty
    // text.
    size_t start = 0;
    while (start < text.size() && text[start] == u'(') ++start;
    size_t end = start;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    name = QualifiedName::Parse(text.substr(start, end - start), false);
    kept = *typeText;
  }
  // A reserved class name written alone must not be resolved, or it would be taken for a class of
  // the current namespace.
  if (!IsEmpty(naming) && !(name.IsSimpleName() && name.Name().IsReservedClassName())) {
    // The translation goes to a separate variable, so the parsed name stays as it was if no
    // translation is found.
    QualifiedName translated;
    if (Syntax::TryTranslateAlias(name, AliasKind::Type, naming->Aliases(), naming->CurrentNamespace, translated))
      name = std::move(translated);
  }
  return PHP::Nodes::TypeRef::QualifiedNameSpec(std::move(name), std::move(kept));
}

// A symbol declared by a type in the syntax tree gets the tree's context, aliases included. Any
// other symbol with a qualified name gets a new context with just its namespace, and the result is
// null if it has none. Callers must allow for null; IsEmpty accepts it.
std::shared_ptr<const Syntax::NamingContext> NameUtils::CreateNamingContext(const PHP::Nodes::INode* node) {
  if (auto* withElement = FastCast<const PHP::Nodes::INodeWithElement>(node)) {
    auto* element = withElement->Element();
    if (FastCast<const NamedTypeDecl>(element) || FastCast<const AnonymousTypeDecl>(element))
      return GetNamingContextOfType(static_cast<const TypeDecl*>(element));
  }
  if (!node) return nullptr;
  auto* named = FastCast<const PHP::Nodes::Tables::ITableWithQualifiedName>(node);
  if (!named) return nullptr;
  const QualifiedName name = named->QualifiedName();
  if (name.IsSimpleName()) return nullptr;
  auto naming = std::make_shared<Syntax::NamingContext>();
  // For A\B\C the current namespace gets A and B as its parts and an empty last name. StartsWith
  // skips that empty name, and TryGetShortName counts these parts to know how many to cut off.
  std::vector<Name> parts(name.Namespaces().begin(), name.Namespaces().end());
  naming->CurrentNamespace = QualifiedName(Name(), parts, true);
  return naming;
}

namespace {

std::shared_ptr<const Syntax::NamingContext> NewEmptyContext() { return std::make_shared<const Syntax::NamingContext>(); }

// The tree's context of the nearest namespace declaration above the element,
// else of its file; null when neither has one.
const Syntax::NamingContext* TreeNamingContext(const LangElement* element, std::shared_ptr<const Syntax::NamingContext>* owner) {
  // The cast is there only because the parent links are followed through non-const pointers; the
  // climb changes nothing.
  for (auto* e = const_cast<LangElement*>(element); e; e = e->ContainingElement()) {
    // The nearest namespace settles the matter: the climb ends here even if its context is null.
    if (auto* ns = FastCast<NamespaceDecl>(e)) {
      if (ns->Naming() && owner) *owner = ns->Naming();
      return ns->Naming().get();
    }
    if (GlobalCode* global = e->AsGlobalCode()) {
      if (!global->SourceUnit()) return nullptr;
      if (owner) *owner = global->SourceUnit()->Naming();
      return global->SourceUnit()->Naming().get();
    }
  }
  return nullptr;
}

}  // namespace

// Shares ownership of the context, so the result may be kept longer than the tree. It is non-null:
// if the climb finds nothing, a new empty context is returned.
std::shared_ptr<const Syntax::NamingContext> NameUtils::GetNamingContext(const LangElement* element) {
  std::shared_ptr<const Syntax::NamingContext> naming;
  if (!TreeNamingContext(element, &naming)) return NewEmptyContext();
  return naming;
}

// The cheaper variant for a short look: no reference count is touched and nothing is allocated.
// The pointer is borrowed from the tree, or from one static empty context, so it must not be used
// after the tree is gone.
const Syntax::NamingContext* NameUtils::NamingContextOf(const LangElement* element) {
  static const Syntax::NamingContext empty;
  const Syntax::NamingContext* naming = TreeNamingContext(element, nullptr);
  return naming ? naming : &empty;
}

std::shared_ptr<const Syntax::NamingContext> NameUtils::GetNamingContext(const NamespaceDecl* ns, const Syntax::SourceUnit* unit) {
  // Unlike the climb through the tree, a namespace without a context falls through to the file's
  // context here.
  if (ns && ns->Naming()) return ns->Naming();
  if (unit && unit->Naming()) return unit->Naming();
  return NewEmptyContext();
}

std::shared_ptr<const Syntax::NamingContext> NameUtils::GetNamingContextOfType(const TypeDecl* type) {
  if (!type) throw Platform::ArgumentNullException("type");
  auto* ns = AstExtensions::LookupContainingElement<NamespaceDecl>(type);
  auto* global = AstExtensions::LookupContainingElement<GlobalCode>(type);
  // A type need not have a namespace or a file root above it; the callee accepts null for both and
  // ends with an empty context.
  return GetNamingContext(ns, global ? global->SourceUnit() : nullptr);
}

// Tells that a context cannot change any name: it is null, or has neither a current namespace nor
// an alias. The resolving and shortening methods ask this first and then leave names as they are,
// which also protects their later uses of the pointer from null.
bool NameUtils::IsEmpty(const NamingContext* naming) {
  return !naming || (!naming->CurrentNamespace && (!naming->Aliases() || naming->Aliases()->empty()));
}

bool NameUtils::IsDirectVarUse(const Expression* expression, std::u16string_view name) {
  // Every direct variable, and nothing else, tells the DirectVarUse
  // operation: one virtual call in place of a cast's look-up.
  if (!expression || expression->Operation() != Operations::DirectVarUse) return false;
  auto* use = static_cast<const DirectVarUse*>(expression);
  // A variable with an owner, as in a member access, does not count even if its name matches. The
  // comparison is exact, as PHP variable names are case-sensitive.
  return use->IsMemberOf() == nullptr && use->VarName().Value() == name;
}

namespace {
// Asked at every item use: a view of known length, whose characters are not counted each time.
constexpr std::u16string_view GlobalsName = u"GLOBALS";
}  // namespace

bool NameUtils::IsGlobalVar(const ItemUse* itemUse) { return itemUse && IsDirectVarUse(itemUse->Array(), GlobalsName); }

// Only a string literal as index gives a name: $GLOBALS['db'] yields db, while $GLOBALS[$key]
// returns false and leaves the name empty.
bool NameUtils::TryGetGlobalVarName(const ItemUse* itemUse, std::u16string& name) {
  name.clear();
  if (!IsGlobalVar(itemUse)) return false;
  auto* literal = FastCast<const StringLiteral>(itemUse->Index());
  if (!literal) return false;
  name = literal->ToString();
  return true;
}

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

}  // namespace

bool NameUtils::TryResolveVarName(const DocComments::TypeVarDescTag* tag, std::u16string& name) {
  name.clear();
  if (!tag) return false;
  // A variable written in the tag itself takes precedence; the description is searched only when
  // there is none.
  const auto& variable = tag->VariableText();
  if (variable && !variable->empty()) {
    name = *variable;
    return true;
  }
  std::u16string_view description = tag->DescriptionView();
  constexpr std::u16string_view prefix = u"$GLOBALS[";
  // The prefix has 9 characters, so a longer description has at least one character after the
  // bracket.
  if (description.size() > 9 && description.starts_with(prefix)) {
    std::u16string_view key = description.substr(prefix.size());
    // If the closing bracket is missing, find gives npos and substr keeps the whole rest.
    key = key.substr(0, key.find(u']'));
    while (!key.empty() && IsBlank(key.front())) key.remove_prefix(1);
    while (!key.empty() && IsBlank(key.back())) key.remove_suffix(1);
    // The quotes must match and enclose at least one character. A description starting with
    // $GLOBALS[ 'db' ] gives db after trimming, while an unquoted key or an empty pair of quotes
    // leaves the name empty and the result false.
    if (key.size() > 2 && (key.front() == u'\'' || key.front() == u'"') && key.back() == key.front())
      name = std::u16string(key.substr(1, key.size() - 2));
  }
  return !name.empty();
}

// Calls itself through UnionToShortString for the members of a union or intersection, so class
// names are shortened at any depth. Types that are neither a class nor a composite are written
// with their own text.
std::u16string NameUtils::ToShortString(const Syntax::Ast::TypeRef* tref, const NamingContext* naming) {
  if (!tref) throw Platform::ArgumentNullException("tref");
  if (auto* named = FastCast<const ClassTypeRef>(tref)) return ToShortString(named->ClassName(), AliasKind::Type, naming);
  if (auto* multiple = FastCast<const MultipleTypeRef>(tref)) return UnionToShortString(multiple, naming);
  return tref->ToString();
}

std::u16string NameUtils::UnionToShortString(const MultipleTypeRef* tref, const NamingContext* naming) {
  const char16_t separator = FastCast<const IntersectionTypeRef>(tref) ? u'&' : u'|';
  std::u16string text;
  bool first = true;
  for (Syntax::Ast::TypeRef* member : tref->MultipleTypes()) {
    if (!first) text += separator;
    first = false;
    if (!member) continue;
    // Parentheses keep the grouping of a nested composite: an intersection of A and B joined with
    // C reads (A&B)|C, not A&B|C.
    if (FastCast<const MultipleTypeRef>(member)) {
      text += u'(';
      text += ToShortString(member, naming);
      text += u')';
    } else {
      text += ToShortString(member, naming);
    }
  }
  return text;
}

std::u16string NameUtils::ToShortString(const QualifiedName& name, AliasKind kind, const NamingContext* naming) {
  if (IsEmpty(naming)) return name.ToString();
  QualifiedName shortName;
  bool needsFullName = false;
  // Within a namespace a name without a leading backslash would be resolved against that
  // namespace, so a name that cannot be shortened is marked as absolute. Other\Foo seen from App
  // becomes \Other\Foo.
  if (!TryGetShortName(name, naming, kind, shortName, needsFullName) || needsFullName) return u"\\" + name.ToString();
  return shortName.ToString();
}

// Tries built-in names, then aliases, then the current namespace. False means that no short form
// exists and shortName holds the full name. True with needsFullName set means that the name would
// be misread through an alias, so a caller must check both, as ToShortString does.
bool NameUtils::TryGetShortName(const QualifiedName& name, const NamingContext* naming, AliasKind kind, QualifiedName& shortName,
                                bool& needsFullName) {
  needsFullName = false;
  if (IsEmpty(naming)) {
    shortName = name;
    return false;
  }
  // Must come before the aliases and the namespace: a built-in type such as int belongs to no
  // namespace and would otherwise be given a leading backslash.
  if (name.IsSimpleName() && (name.Name().IsReservedClassName() || TypeRef::Helpers::PHPDoc::IsKnownType(name.Name().Value()))) {
    shortName = name;
    return true;
  }
  if (const auto* aliases = naming->Aliases()) {
    for (const auto& [alias, target] : *aliases) {
      // Types, functions and constants have separate aliases in PHP, so one of another kind
      // neither shortens this name nor conflicts with it.
      if (alias.Kind != kind) continue;
      if (TryGetShortName(name, alias.Name, target, shortName)) return true;
      // The name starts with the same word as an alias that points elsewhere. With Foo standing
      // for X\Foo, a written Foo\Bar would be read as X\Foo\Bar, so the global Foo\Bar has to be
      // written in full.
      if (StartsWith(name, alias.Name)) {
        needsFullName = true;
        shortName = name;
        return true;
      }
    }
  }
  if (naming->CurrentNamespace) {
    const QualifiedName& current = *naming->CurrentNamespace;
    if (StartsWith(name, current)) {
      auto ns = name.Namespaces();
      // In the namespace A\B, held as two parts, the name A\B\C\D has the parts A, B and C;
      // cutting off 2 leaves C, which gives C\D. The minimum keeps the start iterator from passing
      // the end.
      const size_t skip = current.Namespaces().size();
      std::vector<Name> rest(ns.begin() + static_cast<std::ptrdiff_t>(std::min(skip, ns.size())), ns.end());
      shortName = QualifiedName(name.Name(), rest, false);
      return true;
    }
    shortName = name;
    return false;
  }
  // There are aliases but no namespace, so a name that none of them touches is already correct as
  // written.
  shortName = name;
  return true;
}

bool NameUtils::TryGetShortName(const QualifiedName& name, const Name& aliasName, const QualifiedName& aliasTarget,
                                QualifiedName& shortName) {
  // This test has to precede the prefix test, which an equal name passes too: A\B with the alias X
  // would then come out as X\B instead of X.
  if (name.Equals(aliasTarget)) {
    shortName = QualifiedName(aliasName);
    return true;
  }
  if (StartsWith(name, aliasTarget)) {
    // X for A\B: A\B\C\D is X\C\D. The target's own name is a namespace part of the name.
    auto ns = name.Namespaces();
    const size_t targetParts = aliasTarget.Namespaces().size() + 1;
    std::vector<Name> parts;
    parts.reserve(ns.size() - targetParts + 2);
    parts.push_back(aliasName);
    for (size_t i = targetParts; i < ns.size(); ++i) parts.push_back(ns[i]);
    shortName = QualifiedName(name.Name(), parts, false);
    return true;
  }
  shortName = QualifiedName();
  return false;
}

namespace {

// Treats namespace parts and the name as one row of segments: for A\B\C, 0 is A, 2 is C and 3 is
// empty. This lets a prefix's last name be compared with a namespace part of a longer name.
const Syntax::Name& PartAt(const Syntax::QualifiedName& name, size_t i) {
  auto ns = name.Namespaces();
  if (i < ns.size()) return ns[i];
  if (i == ns.size()) return name.Name();
  return Syntax::Name::EmptyName();
}

}  // namespace

// Compares whole segments, so A\B is a prefix of A\B\C but not of A\Bc\D. A name also counts as
// starting with itself.
bool NameUtils::StartsWith(const QualifiedName& name, const QualifiedName& prefix) {
  const size_t prefixParts = prefix.Namespaces().size();
  if (name.Namespaces().size() < prefixParts) return false;
  // The loop runs one step past the namespace parts to include the prefix's own name. That name is
  // empty for a bare namespace and is skipped, so then just the namespace parts decide.
  for (size_t i = 0; i <= prefixParts; ++i) {
    const Name& p = PartAt(prefix, i);
    if (p.IsEmpty()) continue;
    if (!p.Equals(PartAt(name, i))) return false;
  }
  return true;
}

// A simple name has no namespace parts, so the name itself is its first segment.
bool NameUtils::StartsWith(const QualifiedName& name, const Name& firstSegment) {
  auto ns = name.Namespaces();
  return (ns.empty() ? name.Name() : ns[0]).Equals(firstSegment);
}

// Null and empty text are the same here and match only empty characters; otherwise case is
// ignored.
bool NameUtils::Equals(const std::u16string* text, std::u16string_view characters) {
  if (text && !text->empty()) return Syntax::EqualsIgnoreCase(*text, characters);
  return characters.empty();
}

// Adds to what the builder already holds, without a leading backslash, and returns the same
// builder so that calls can be chained.
std::u16string& NameUtils::AppendQualifiedName(std::u16string& builder, const QualifiedName& name) {
  for (const Name& part : name.Namespaces()) {
    builder += part.Value();
    builder += u'\\';
  }
  builder += name.Name().Value();
  return builder;
}

}  // namespace Quillon::PHP::ControlFlow
