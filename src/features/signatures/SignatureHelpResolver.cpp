/*
 * Answers which functions or methods the call around the caret may reach, and renders their
 * signatures with the active parameter. ResolveSignature reads the tokens up to the caret, finds
 * the called name and its opening bracket, and hands them to ResolveCallables and ParameterCount;
 * GetSignatures then turns each callable into labels. ResolveCallables decides by the tokens
 * before the name, and asks the syntax tree only for the surrounding scope: the type, the routine,
 * the aliases and the namespace. Classes of variables and properties come from declarations, doc
 * tags and plain "new" assignments, not from a flow analysis. Whatever cannot be resolved adds
 * nothing, and without any signature there is no help.
 */
#include "features/signatures/SignatureHelpResolver.h"

#include <algorithm>
#include <cwctype>
#include <set>

#include "analysis/types/PHPDoc.h"
#include "analysis/types/TypeRefContext.h"
#include "features/completion/parser/CodeSenseTokensFacts.h"
#include "model/ast/AstHelpers.h"
#include "model/contracts/Projects.h"
#include "model/contracts/Tables.h"
#include "model/project/FunctionHelpers.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/FastCast.h"
#include "syntax/Declarations.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxQueries.h"
#include "syntax/Variables.h"
#include "syntax/TypeRefs.h"

namespace Quillon::PHP::Features::Signatures {

using CodeSense::CodeSenseTokensFacts;
using CodeSense::Parser::FindScopeVisitor;
using CodeSense::Parser::NameUtils;
using CodeSense::Parser::TokenInfo;
using Syntax::QualifiedName;
using Syntax::TokenCategory;
using Syntax::Tokens;
using FunctionPtr = std::shared_ptr<const Nodes::IFunctionNode>;
namespace Lsp = ::Quillon::LanguageServer::Protocol;

namespace {

// A punctuation token has its character's code as its value, so the cast is enough to compare
// them.
bool Is(Tokens token, char16_t c) { return token == static_cast<Tokens>(c); }
bool IsTrivia(TokenCategory category) {
  return category == TokenCategory::WhiteSpace || category == TokenCategory::Comment || category == TokenCategory::LineComment;
}

// The search starts one before `index`, so an index of 0 gives -1, as does a run of nothing but
// trivia. Callers must test for -1 before they index with the result.
int32_t PreviousSignificant(SignatureHelpResolver::Reader& tokens, int32_t index) {
  for (int32_t i = index - 1; i >= 0; --i)
    if (!IsTrivia(tokens[i].Category)) return i;
  return -1;
}

// Only `text` is lowered, so `word` must be passed in lower case. The size test comes first
// because the loop indexes both by the same position.
bool IsWord(std::u16string_view text, std::u16string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (std::towlower(text[i]) != word[i]) return false;
  return true;
}

// A name written over consecutive tokens ("\Foo\bar", "namespace\bar"): its
// first token's index and its text.
int32_t NameStart(SignatureHelpResolver::Reader& tokens, int32_t last, std::u16string& text) {
  int32_t first = last;
  while (first > 0) {
    const TokenInfo before = tokens[first - 1];
    if (before.Token != Tokens::T_NS_SEPARATOR && before.Token != Tokens::T_STRING && before.Token != Tokens::T_NAMESPACE) break;
    // A name's tokens must touch: a gap between two spans ends the name just as a foreign token
    // does.
    if (before.Span.End() != tokens[first].Span.Start) break;
    --first;
  }
  // The caller's string is replaced, not extended. For "\Foo\bar" with `last` on "bar" the walk
  // goes back three tokens, and the text is joined again from the leading separator on.
  text.clear();
  for (int32_t i = first; i <= last; ++i) text += tokens.TokenText(i);
  return first;
}

// What is known about the place of the call. Without a syntax tree every member stays null, so
// each reader has to test the member it uses.
struct Scope {
  // The routine's element, or the file's code outside routines.
  Syntax::Ast::LangElement* Element = nullptr;
  // Null outside a type; lookups through $this and static then find nothing.
  Syntax::Ast::TypeDecl* Type = nullptr;
  std::shared_ptr<const Syntax::NamingContext> Naming;
  std::shared_ptr<ControlFlow::IRoutine> Routine;
};

// Turns a class name as written into the name to look up. Reserved names go first, against the
// enclosing type; what is still not fully qualified then goes through the use aliases and the
// current namespace.
QualifiedName TranslateClass(const QualifiedName& written, const Scope& scope) {
  if (written.Name().IsEmpty()) return written;
  QualifiedName name = NameUtils::TranslateReserved(written, scope.Type);
  if (name.IsFullyQualifiedName() || !scope.Naming) return name;
  // A reserved word that is still here had no type to stand for. Translating it like a class name
  // would make "self" in namespace App the class App\self.
  if (IsWord(name.Name().Value(), u"self") || IsWord(name.Name().Value(), u"static") || IsWord(name.Name().Value(), u"parent"))
    return name;
  QualifiedName translated;
  Syntax::TryTranslateAlias(name, Syntax::AliasKind::Type, scope.Naming->Aliases(), scope.Naming->CurrentNamespace, translated);
  return translated.Name().IsEmpty() ? name : translated;
}

// Null and nodes that are no IFunctionNode are dropped, so callers can pass a lookup's result
// straight in. Duplicates are found by pointer: two types of a union that lead to the same node
// give one entry.
void AddFunction(std::vector<FunctionPtr>& result, const std::shared_ptr<const Nodes::Tables::ITableFunction>& routine) {
  auto function = std::dynamic_pointer_cast<const Nodes::IFunctionNode>(routine);
  if (!function) return;
  for (const auto& known : result)
    if (known == function) return;
  result.push_back(std::move(function));
}

void AddMethod(std::vector<FunctionPtr>& result, const Nodes::Tables::ITables& project, const QualifiedName& type,
               std::u16string_view method) {
  // An empty name or a class the tables do not know adds nothing, which is how words like "null"
  // from a doc type fall out.
  if (type.Name().IsEmpty()) return;
  auto declaration = project.GetClass(type);
  if (!declaration) return;
  AddFunction(result, declaration->GetMethod(Syntax::Name(method), nullptr));
}

// The class names of a type hint: unions and nullables taken apart.
void HintNames(const Syntax::Ast::TypeRef* hint, std::vector<QualifiedName>& names) {
  if (!hint) return;
  if (auto* nullable = FastCast<const Syntax::Ast::NullableTypeRef>(hint)) return HintNames(nullable->TargetType(), names);
  if (auto* multiple = FastCast<const Syntax::Ast::MultipleTypeRef>(hint)) {
    for (const auto* type : multiple->MultipleTypes()) HintNames(type, names);
    return;
  }
  // The name is taken as the tree holds it, without TranslateClass. A hint of another kind adds no
  // name, and an empty list is what makes the callers fall back to the doc tag.
  if (auto* named = dynamic_cast<const Syntax::Ast::INamedTypeRef*>(hint)) names.push_back(named->ClassName());
}

// The class names of a doc comment's type text ("A|B|null").
void DocTypeNames(std::u16string_view text, const Scope& scope, std::vector<QualifiedName>& names) {
    size_t at = 0;
    // The bound is inclusive, so empty text makes one round with an empty part. For "Foo|null" the
    // bar is at 3 and the part is "Foo"; then `at` is 4, the part is "null", and `at` becomes 9,
    // past the size of 8, which ends the loop.
    while (at <= text.size()) {
      size_t bar = text.find(u'|', at);
      if (bar == std::u16string_view::npos) bar = text.size();
      std::u16string_view part = text.substr(at, bar - at);
      while (!part.empty() && (part.front() == u'?' || part.front() == u'(' || part.front() == u' ')) part.remove_prefix(1);
      while (!part.empty() && (part.back() == u')' || part.back() == u' ')) part.remove_suffix(1);
      // A part with one of these characters is not a plain class: a method called on a value of
      // type "Foo[]" is not a method of Foo. Doc text is raw, so its names need TranslateClass,
      // unlike those of type hints.
      if (!part.empty() && part.find_first_of(u"<{[&") == std::u16string_view::npos)
        names.push_back(TranslateClass(QualifiedName::Parse(part, false), scope));
      at = bar + 1;
    }
}

// The classes a variable holds as far as its routine declares it: its
// parameter's type hint, else the type of its @param tag, or the type of
// its @global tag.
std::vector<QualifiedName> VariableClasses(std::u16string_view variable, const Scope& scope) {
  std::vector<QualifiedName> names;
  if (!scope.Routine) return names;
  // Tokens carry the "$", while the names in the tree and the doc tags are compared without it.
  const std::u16string_view name = variable.substr(variable.starts_with(u"$") ? 1 : 0);
  const Syntax::Ast::LangElement* element = scope.Routine->Element();
  Syntax::Ast::IDocBlock* doc = element ? Syntax::Ast::PHPDocBlockHelper::FindDocComment(*element) : nullptr;
  for (const Syntax::Ast::FormalParam* parameter : scope.Routine->Signature().FormalParams) {
    if (!parameter || parameter->VarName().Value() != name) continue;
    HintNames(parameter->TypeHint(), names);
    // A hint with class names wins, and the @param tag is not read then.
    if (!names.empty()) return names;
    if (DocComments::ParamTag* tag = doc ? Nodes::Ast::AstHelpers::GetParamTag(doc, name) : nullptr)
      DocTypeNames(DocComments::ViewOf(tag->TypeName()), scope, names);
    // A matching parameter ends the search even with no class found, so a @global tag of the same
    // name is not consulted for it.
    return names;
  }
  if (doc)
    if (DocComments::GlobalTag* tag = ControlFlow::TypeRef::Helpers::PHPDoc::GetGlobalTag(doc, name))
      DocTypeNames(DocComments::ViewOf(tag->TypeName()), scope, names);
  return names;
}

// The classes a property of the type declares: its type hint, else the type
// of its @var tag.
std::vector<QualifiedName> PropertyClasses(std::u16string_view property, const Scope& scope) {
  std::vector<QualifiedName> names;
  if (!scope.Type) return names;
  for (const Syntax::Ast::TypeMemberDecl* member : scope.Type->Members()) {
    const auto* list = FastCast<const Syntax::Ast::FieldDeclList>(member);
    if (!list) continue;
    // One declaration may hold several properties, as in "private Foo $a, $b;", which share its
    // hint and its doc comment.
    for (size_t i = 0; i < list->Fields().size(); ++i) {
      const Syntax::Ast::FieldDecl* field = list->Fields()[i];
      if (!field || field->Name().Value() != property) continue;
      HintNames(list->Type(), names);
      if (!names.empty()) return names;
      // "@var Type" names no variable on a property; "@var Type $name" names it.
      Syntax::Ast::IDocBlock* doc = Syntax::Ast::PHPDocBlockHelper::FindDocComment(*list);
      for (Syntax::Ast::IDocEntry* entry = doc ? doc->FirstEntry() : nullptr; entry; entry = entry->Next()) {
        auto* tag = dynamic_cast<DocComments::VarTag*>(entry);
        if (!tag) continue;
        const std::u16string_view named = DocComments::ViewOf(tag->VariableText());
        // In a shared comment a tag that names another property is passed over; the first tag that
        // fits decides.
        if (!named.empty() && named != property) continue;
        DocTypeNames(DocComments::ViewOf(tag->TypeName()), scope, names);
        break;
      }
      return names;
    }
  }
  return names;
}

// The class of the last "$variable = new Class(...)" of the routine that ends
// before the position; none when there is none.
std::optional<QualifiedName> AssignedClass(std::u16string_view variable, const Scope& scope, int32_t position) {
  if (!scope.Element) return std::nullopt;
  const std::u16string_view name = variable.substr(variable.starts_with(u"$") ? 1 : 0);
  std::optional<QualifiedName> found;
  int32_t foundEnd = -1;
  Syntax::QueryExtensions::ForEachInScope(scope.Element, [&](Syntax::Ast::LangElement* element) {
    auto* assign = FastCast<Syntax::Ast::ValueAssignEx>(element);
    if (!assign) return;
    const Text::Span span = assign->Span();
    // Keeps the assignment with the greatest end that is not past the position, whatever order the
    // walk has. With ends at 40, 90 and 130 and the position at 120, the one ending at 90 stays.
    if (!span.IsValid() || span.End() > position || span.End() < foundEnd) return;
    auto* target = FastCast<Syntax::Ast::DirectVarUse>(assign->Target());
    auto* created = FastCast<Syntax::Ast::NewEx>(assign->RValue());
    // The member test keeps "$a->item = new Foo()" from counting as an assignment to $item.
    if (!target || !created || target->IsMemberOf() || target->VarName().Value() != name) return;
    auto* type = dynamic_cast<const Syntax::Ast::INamedTypeRef*>(created->ClassNameRef());
    if (!type) return;
    found = type->ClassName();
    foundEnd = span.End();
  });
  return found;
}

}  // namespace

// Returns the zero-based index of the argument at the caret, by counting the commas at the call's
// own depth. In "f(1, [2, 3], " the comma inside the array is at depth 2 and does not count, so
// the result is 2. `named` receives the argument's name when it is written as "name:".
int32_t SignatureHelpResolver::ParameterCount(Reader& tokens, int32_t openingIndex, int32_t caret,
                                              std::optional<std::u16string>& named) {
  named.reset();
  int32_t count = 0, depth = 0;
  bool atStart = false;
  // The walk starts on the opening bracket itself, which brings the depth to 1; later brackets
  // nest from there.
  for (int32_t i = openingIndex;; ++i) {
    const TokenInfo token = tokens[i];
    // Only tokens that start before the caret count, so a comma right after it does not move the
    // active argument on.
    if (token.Token == Tokens::END || !token.Span.IsValid() || token.Span.Start >= caret) break;
    if (IsTrivia(token.Category)) continue;
    const Tokens t = token.Token;
    // A name can label an argument only as its first significant token, and only if the colon
    // follows it. In "f($x ? A : B" the A is not first, so it is not taken for a label.
    if (atStart && t == Tokens::T_STRING) {
      int32_t next = i + 1;
      while (IsTrivia(tokens[next].Category) && tokens[next].Token != Tokens::END) ++next;
      if (Is(tokens[next].Token, u':') && tokens[next].Span.Start < caret) named = std::u16string(tokens.TokenText(i));
    }
    atStart = false;
    // The two opening tokens used inside strings, "{$" and "${", are closed by a plain "}". Left
    // out here, that brace would lower the depth and end the count too early.
    if (Is(t, u'(') || Is(t, u'[') || Is(t, u'{') || t == Tokens::T_CURLY_OPEN || t == Tokens::T_DOLLAR_OPEN_CURLY_BRACES) {
      if (++depth == 1) atStart = true;
    } else if (Is(t, u')') || Is(t, u']') || Is(t, u'}')) {
      // The call's own closing bracket stands before the caret: the count so far is the answer.
      if (--depth <= 0) break;
    } else if (Is(t, u',') && depth == 1) {
      ++count;
      // A label belongs to one argument, so the comma after it drops it.
      named.reset();
      atStart = true;
    }
  }
  return count;
}

// Finds what the name at `nameIndex` may refer to. The significant token before the name picks the
// case: a declaration, "new", an object arrow, "::", or else a plain function. Several results are
// possible when a declared type is a union.
std::vector<FunctionPtr> SignatureHelpResolver::ResolveCallables(Reader& tokens, int32_t nameIndex, Syntax::Ast::GlobalCode* root,
                                                                 const Nodes::Project::IProject* project) {
  std::vector<FunctionPtr> result;
  if (!project || nameIndex < 0) return result;
  // The project's tables merged with its references (the built-ins among them).
  const std::shared_ptr<const Nodes::Tables::ITables> merged = project->Tables();
  // `merged` has to live as long as `tables`, which may point into it; the project itself serves
  // when it has no merged tables.
  const Nodes::Tables::ITables* tables = merged ? merged.get() : project;
  const TokenInfo nameToken = tokens[nameIndex];
  // In "$f(" the name is a variable, and its value is not known here.
  if (nameToken.Token == Tokens::T_VARIABLE) return result;
  std::u16string nameText;
  const int32_t nameStart = NameStart(tokens, nameIndex, nameText);
  Scope scope;
  if (root) {
    FindScopeVisitor found = FindScopeVisitor::FindScope(*root, nameToken.Span.Start);
    scope.Type = found.TypeDecl;
    scope.Naming = found.NamingContext;
    scope.Routine = found.Routine;
    // Outside a routine the whole file is the scope in which AssignedClass looks for assignments.
    scope.Element = found.Routine && found.Routine->Element() ? found.Routine->Element() : root;
  }
  int32_t before = PreviousSignificant(tokens, nameStart);
  // In "function &name(" the ampersand hides the keyword, so the token before it is tested too. In
  // "$a & name(" there is no such keyword, and the name is treated as a call.
  if (before >= 0 && Is(tokens[before].Token, u'&')) {
    const int32_t keyword = PreviousSignificant(tokens, before);
    if (keyword >= 0 && tokens[keyword].Token == Tokens::T_FUNCTION) return result;
  }
  const Tokens previous = before >= 0 ? tokens[before].Token : Tokens::END;
  if (previous == Tokens::T_FUNCTION || previous == Tokens::T_FN) return result;
  // The arguments after "new Foo" go to the constructor, so that method is looked up on the class.
  if (previous == Tokens::T_NEW) {
    AddMethod(result, *tables, TranslateClass(QualifiedName::Parse(nameText, false), scope), u"__construct");
    return result;
  }
  if (previous == Tokens::T_OBJECT_OPERATOR || previous == Tokens::T_NULLSAFE_OBJECT_OPERATOR) {
    const int32_t object = PreviousSignificant(tokens, before);
    if (object < 0) return result;
    if (tokens[object].Token == Tokens::T_STRING) {
      // $this->property->method(
      const int32_t arrow = PreviousSignificant(tokens, object);
      const int32_t self = arrow >= 0 ? PreviousSignificant(tokens, arrow) : -1;
      // Only a property of $this is followed. For "$a->b->c(" the token before the arrow is not
      // $this, and nothing is offered.
      if (self < 0 || (tokens[arrow].Token != Tokens::T_OBJECT_OPERATOR && tokens[arrow].Token != Tokens::T_NULLSAFE_OBJECT_OPERATOR) ||
          tokens.TokenText(self) != u"$this")
        return result;
      for (const auto& type : PropertyClasses(tokens.TokenText(object), scope)) AddMethod(result, *tables, type, nameText);
      return result;
    }
    // A call or an index before the arrow, as in "make()->run(", ends in a bracket, not in a
    // variable, and is not resolved.
    if (tokens[object].Token != Tokens::T_VARIABLE) return result;
    const std::u16string_view variable = tokens.TokenText(object);
    if (variable == u"$this") {
      if (scope.Type) AddMethod(result, *tables, scope.Type->QualifiedName(), nameText);
      return result;
    }
    // An earlier "new" assignment beats the declared types. They are not tried after it, even when
    // the tables do not have the assigned class or its method.
    if (auto assigned = AssignedClass(variable, scope, nameToken.Span.Start)) {
      AddMethod(result, *tables, *assigned, nameText);
      return result;
    }
    for (const auto& type : VariableClasses(variable, scope)) AddMethod(result, *tables, type, nameText);
    return result;
  }
  if (previous == Tokens::T_DOUBLE_COLON) {
    const int32_t owner = PreviousSignificant(tokens, before);
    if (owner < 0) return result;
    const Tokens kind = tokens[owner].Token;
    // The keyword static has its own token and stands for the enclosing type here. Other owner
    // names, "self" and "parent" among them, are T_STRING and go through TranslateClass below;
    // "$object::" matches neither branch.
    if (kind == Tokens::T_STATIC) {
      if (scope.Type) AddMethod(result, *tables, scope.Type->QualifiedName(), nameText);
    } else if (kind == Tokens::T_STRING) {
      std::u16string ownerText;
      NameStart(tokens, owner, ownerText);
      AddMethod(result, *tables, TranslateClass(QualifiedName::Parse(ownerText, false), scope), nameText);
    }
    return result;
  }
  // A function: through a use alias, else in the current namespace, else global.
  QualifiedName written = QualifiedName::Parse(nameText, false);
  if (written.Name().IsEmpty()) return result;
  if (written.IsFullyQualifiedName()) {
    AddFunction(result, tables->GetFunction(written));
    return result;
  }
  const Syntax::NamingContext* naming = scope.Naming.get();
  // Function aliases apply to simple names only. After "use function A\f;" a call of f looks up
  // \A\f and returns whether or not it exists, since an imported name has no global fallback.
  if (naming && written.IsSimpleName() && naming->Aliases()) {
    auto alias = naming->Aliases()->find(Syntax::Alias(Syntax::AliasKind::Function, written.Name()));
    if (alias != naming->Aliases()->end()) {
      AddFunction(result, tables->GetFunction(alias->second.WithFullyQualified(true)));
      return result;
    }
  }
  if (naming && naming->CurrentNamespace) {
    QualifiedName translated;
    // A simple function name must not be caught by a class alias, so it is translated without
    // aliases and only gets the namespace. A qualified one does use them: after "use A\B;" the
    // name B\f becomes A\B\f.
    Syntax::TryTranslateAlias(written, Syntax::AliasKind::Type, written.IsSimpleName() ? nullptr : naming->Aliases(),
                              naming->CurrentNamespace, translated);
    if (!translated.Name().IsEmpty()) AddFunction(result, tables->GetFunction(translated));
    // PHP falls back to the global function for simple names only, so a qualified name ends here
    // even when nothing was found.
    if (!result.empty() || !written.IsSimpleName()) return result;
  }
  AddFunction(result, tables->GetFunction(written.WithFullyQualified(true)));
  return result;
}

namespace {

// Appends the form of the function without the parameter at `omitted` (-1 for none), after any
// shorter forms it leads to. `omittedOnTheWay` is shared by the whole recursion.
void AppendSignatures(const Nodes::IFunctionNode& function, const Syntax::NamingContext* naming, bool fullNames, int32_t omitted,
                      std::set<int32_t>& omittedOnTheWay, std::vector<SignatureInformation>& output) {
  const int32_t count = function.ParamsCount();
  std::vector<Lsp::ParameterInformation> parameters;
  // The declared indexes of the parameters shown. They differ from the positions in the label once
  // one is omitted.
  std::vector<int32_t> listed;
  int32_t variadic = -1;
  // The name as called: without its namespace.
  std::u16string_view name = function.Name();
  // For "A\B\f" the last separator is at 3, so four characters go and "f" remains.
  if (const size_t slash = name.rfind(u'\\'); slash != std::u16string_view::npos) name.remove_prefix(slash + 1);
  std::u16string label(name);
  label += u"(";
  for (int32_t index = 0; index < count; ++index) {
    if (index == omitted) continue;
    std::u16string text;
    Nodes::Helpers::FunctionHelpers::ParameterString(function, text, index, Nodes::TypeSources::DeclaredHint | Nodes::TypeSources::PhpDoc,
                                                     true, fullNames ? nullptr : naming);
    if (!listed.empty()) label += u", ";
    label += text;
    Lsp::ParameterInformation parameter;
    // The label is the very text just added to the signature's label: the protocol lets a client
    // find and highlight a parameter by that substring.
    parameter.Label = text;
    auto documentation = std::make_shared<Lsp::MarkupContent>();
    documentation->Kind = u"markdown";
    documentation->Value = u"__`$" + function.GetParameterName(index).value_or(u"") + u"`__: " +
                           function.GetParameterSummary(index).value_or(u"");
    parameter.Documentation = std::move(documentation);
    parameters.push_back(std::move(parameter));
    listed.push_back(index);
    // Set only after the index was listed, so a `variadic` of 0 or more means that `listed.back()`
    // below has an element. With several variadic parameters the last one is kept.
    if (function.IsParamVariadic(index)) variadic = index;
  }
  label += u")";
  const auto noReturn = static_cast<uint8_t>(function.NoReturnFlags());
  ControlFlow::TypeRef::TypeRefContext context;
  if (function.ReturnsStatic()) {
    label += u": static";
  } else {
    Nodes::AnalysisContext analysis;
    const auto mask = function.GetReturnType(context, nullptr, analysis);
    // The flags in 0xc are enough by themselves; the further one that 0x1c adds counts only when
    // the return type's mask is empty.
    if ((noReturn & 0xc) != 0 || (mask.Mask() == 0 && (noReturn & 0x1c) != 0)) {
      label += u": never";
    } else {
      const std::u16string type = context.ToString(mask, false, false, false, 0, fullNames ? nullptr : naming, fullNames ? 2 : 0);
      // A type that prints as nothing leaves the label without a return part.
      if (!type.empty()) label += u": " + type;
    }
  }
  // A variadic parameter before another one (a list of arrays then a
  // callback): the form without it first. A chain of such forms stops
  // before omitting again what an outer form omitted, so that erroneous
  // signatures with several variadic parameters cannot go round for ever.
  if (variadic >= 0 && variadic != listed.back() && !omittedOnTheWay.contains(variadic)) {
    // Nothing is ever taken out of the set, so each index is omitted once at most and the
    // recursion ends. For (...$a, ...$b, $c) the calls omit $b, then $a, and stop, as $b is
    // already in the set.
    omittedOnTheWay.insert(variadic);
    // This runs before the current form is stored below, which puts the shorter form first: for
    // (...$arrays, $callback) the output is ($callback), then the full list.
    AppendSignatures(function, naming, fullNames, variadic, omittedOnTheWay, output);
  }
  SignatureInformation signature;
  signature.Label = std::move(label);
  signature.Documentation = function.Summary().value_or(u"");
  signature.Parameters = std::move(parameters);
  output.push_back(std::move(signature));
}

}  // namespace

// Appends to `output` without clearing it, so a caller can gather several functions in one list.
// Each call starts with its own empty set, and -1 matches no parameter.
void SignatureHelpResolver::GetSignatures(const Nodes::IFunctionNode& function, const Syntax::NamingContext* naming, bool fullNames,
                                          std::vector<SignatureInformation>& output) {
  std::set<int32_t> omitted;
  AppendSignatures(function, naming, fullNames, -1, omitted, output);
}

std::optional<SignatureHelp> SignatureHelpResolver::ResolveSignature(Syntax::Ast::GlobalCode* root,
                                                                     const Nodes::Project::IProject* project,
                                                                     CodeSense::Parser::TokensBuffer& buffer, int32_t caret,
                                                                     bool fullNames) {
  if (caret <= 0) return std::nullopt;
  Reader tokens(buffer);
  // The character before the caret decides: right after "f(" it is the bracket, which already
  // belongs to the call.
  const int32_t reference = caret - 1;
  if (reference >= static_cast<int32_t>(tokens.Text().size())) return std::nullopt;
  tokens.Tokenize(reference, CodeSense::Parser::TokensBuffer::Any);
  const int32_t index = tokens.FindTokenIndex(reference);
  if (index < 0) return std::nullopt;
  CodeSenseTokensFacts::ArgumentPlace place;
  const int32_t name = CodeSenseTokensFacts::FindSignatureStart(tokens, index, place);
  // Both are needed: the name to find the callables, the opening bracket to count the arguments
  // from.
  if (name < 0 || place.OpeningIndex < 0) return std::nullopt;
  const auto callables = ResolveCallables(tokens, name, root, project);
  std::optional<std::u16string> named;
  int32_t active = ParameterCount(tokens, place.OpeningIndex, caret, named);
  std::shared_ptr<const Syntax::NamingContext> naming;
  // Looked up again because ResolveCallables keeps its scope to itself. The labels use it to write
  // type names relative to the aliases and the namespace; without a tree it stays null.
  if (root) naming = FindScopeVisitor::FindScope(*root, tokens[name].Span.Start).NamingContext;
  std::vector<SignatureInformation> signatures;
  std::optional<int32_t> activeSignature;
  for (const auto& callable : callables) {
    int32_t parameter = -1;
    if (named && callable->TryGetParamByName(*named, parameter)) {
      // A named argument is shown at its declared place, not by commas: in "f(b: " the count is 0,
      // but if b is the second parameter the active one is 1.
      active = parameter;
      // Taken before this callable's signatures are appended, so the size is the index of its
      // first one. Only the first callable that knows the name sets it.
      if (!activeSignature) activeSignature = static_cast<int32_t>(signatures.size());
    }
    GetSignatures(*callable, naming.get(), fullNames, signatures);
  }
  if (signatures.empty()) return std::nullopt;
  SignatureHelp help;
  help.Signatures = SignatureHelp::Distinct(signatures);
  help.ActiveSignature = activeSignature;
  help.ActiveParameter = active;
  return help;
}

}  // namespace Quillon::PHP::Features::Signatures
