/*
 * Walks the tags of one doc comment and hands each finding to an observer. AnalysePHPDoc takes the
 * entries in order and sends each tag down one branch, by its kind: unknown, type import, typed or
 * data provider. Type expressions go to a TypeNameAnalysisHelper, which passes itself to the type
 * parser as the factory, so its checks run as callbacks during the parse. Names are resolved with
 * the imports and namespace of the documented element before the class lookup is asked. A severity
 * or suggestion is set after reporting, on the error object the observer returns.
 */
#include "analysis/validation/PHPDocAnalysis.h"
#include "analysis/validation/ValidationTexts.h"

#include <unordered_set>

#include "analysis/errors/CommonError.h"
#include "analysis/errors/Err.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/PHPDoc.h"
#include "analysis/types/TemplateTypeHelpers.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "phpdoc/parser/TypeNameParserMethods.h"
#include "phpdoc/tags/CommonTag.h"
#include "phpdoc/tags/DocTagsCatalog.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/Ascii.h"
#include "syntax/Declarations.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/TypeRefs.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Language::Nodes::Validation {

using namespace DocComments;
using ControlFlow::Analysis::Errors::AnalysisSeverity;
using ControlFlow::Analysis::Errors::CommonError;
using ControlFlow::Analysis::Errors::Err;
using ControlFlow::Analysis::Errors::UnknownFunctionError;
using ControlFlow::Analysis::Errors::UnknownTypeError;
using ControlFlow::TypeRef::Helpers::PHPDoc;
using Platform::MessageArgument;
using Syntax::Ast::IDocBlock;
using Syntax::Ast::LangElement;
using Syntax::Ast::TypeDecl;
using Syntax::PhpMemberAttributes;

namespace {

using NameSet = std::unordered_set<std::u16string, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual>;

// The tag keywords ("@" and the name) of the tag catalogue.
const NameSet& Keywords() {
  // Built on the first call and never freed, so the returned reference stays valid until the
  // process ends. The set compares ignoring case, and its entries include the "@", so a lookup
  // must pass it too.
  static const NameSet* keywords = [] {
    auto* set = new NameSet;
    for (std::u16string_view name : DocTagsCatalog::Instance().TagNames()) set->insert(Joined(u"@", name));
    return set;
  }();
  return *keywords;
}

// Callers set the severity and suggestion on the result without a null check, so the observer has
// to return an error object even when it drops or replaces the finding.
std::shared_ptr<CommonError> Report(ICommonErrorObserver& observer, Text::Span span,
                                    const PhpDocErrors::Descriptor& descriptor,
                                    std::initializer_list<MessageArgument> arguments) {
  return observer.OnError(std::make_shared<CommonError>(span, descriptor, arguments));
}

// The parameters of a function-like element, or null.
const Syntax::ArrayRef<Syntax::Ast::FormalParam*>* ParametersOf(const LangElement* element) {
  auto* function = FastCast<const Syntax::Ast::IFunctionDeclaration>(element);
  return function ? &function->GetSignature().FormalParams : nullptr;
}

bool HasParameter(const Syntax::ArrayRef<Syntax::Ast::FormalParam*>& parameters, std::u16string_view name) {
  // The name must come without its dollar sign. The comparison is exact, as PHP variable names are
  // case-sensitive: `$Id` does not match a parameter `$id`.
  for (const Syntax::Ast::FormalParam* p : parameters)
    if (p && p->VarName().Value() == name) return true;
  return false;
}

std::u16string_view WithoutDollar(std::u16string_view name) {
  if (!name.empty() && name[0] == u'$') name.remove_prefix(1);
  return name;
}

const TypeDecl* ContainingType(const LangElement* element) {
  // The walk starts at the element itself, so the doc comment of a class yields that class and the
  // one of a method yields the class around it.
  for (; element; element = element->ContainingElement())
    if (auto* type = FastCast<const TypeDecl>(element)) return type;
  return nullptr;
}

// A type reference for an unknown doc-comment class: the name as written with
// its span, translated to the resolved name.
std::shared_ptr<const Syntax::Ast::TypeRef> DocTypeRef(Text::Span span, const Syntax::QualifiedName& written,
                                                      const Syntax::QualifiedName& resolved) {
  // Translated keeps a pointer to Written, so both live in one object, and Written has to stay
  // declared first to be constructed before its address is used.
  struct Holder {
    Syntax::Ast::ClassTypeRef Written;
    Syntax::Ast::TranslatedTypeRef Translated;
    Holder(Text::Span span, const Syntax::QualifiedName& written, const Syntax::QualifiedName& resolved)
        : Written(span, written), Translated(&Written, resolved) {}
  };
  auto holder = std::make_shared<Holder>(span, written, resolved);
  // The returned pointer refers to the Translated member but shares ownership of the whole holder,
  // which keeps Written alive as long as the reference is.
  return std::shared_ptr<const Syntax::Ast::TypeRef>(holder, &holder->Translated);
}

bool IsInterfaceOrTrait(const TypeDecl& type) {
  return (static_cast<uint32_t>(type.Modifiers()) &
          (static_cast<uint32_t>(PhpMemberAttributes::Interface) | static_cast<uint32_t>(PhpMemberAttributes::Trait))) != 0;
}

bool NamesEqual(const Syntax::QualifiedName& a, const Syntax::QualifiedName& b) {
  // The fully-qualified flag is cleared on both sides, so `\App\Item` equals `app\item`. Both
  // names must already be resolved, because no import or namespace is applied here.
  return Platform::OrdinalIgnoreCase::Equals(a.WithFullyQualified(false).ToString(), b.WithFullyQualified(false).ToString());
}

// The qualified name a base-list entry refers to.
std::optional<Syntax::QualifiedName> NameOf(const Syntax::Ast::INamedTypeRef* ref) {
  if (!ref) return std::nullopt;
  return ref->ClassName();
}

}  // namespace

const PHPDocAnalysis::TypoTable& PHPDocAnalysis::KnownTypos() {
  static const TypoTable* table = new TypoTable{
      {u"@type", u"@var"},           {u"@car", u"@var"},          {u"@fixme", u"@todo"},
      {u"@parm", u"@param"},         {u"@depreacted", u"@deprecated"}, {u"@supress", u"@suppress"},
      {u"@suppres", u"@suppress"},   {u"@supresswarnings", u"@SuppressWarnings"}};
  return *table;
}

// Tries the typo table first, then type names used as tags, then a surplus or absent final "s".
// The first match wins, so an entry in the table overrides the other rules.
const PhpDocErrors::Descriptor* PHPDocAnalysis::GetTypoSuggestion(std::u16string_view tag, std::u16string& suggestion) {
  // Cleared up front so that a null result leaves no text from an earlier call.
  suggestion.clear();
  // The code below reads the text after the "@" and the last character, so at least one character
  // must follow the sign.
  if (tag.size() < 2 || tag[0] != u'@') return nullptr;
  const std::u16string text(tag);
  if (auto it = KnownTypos().find(text); it != KnownTypos().end()) {
    suggestion = it->second;
    return &PhpDocErrors::PHPDocTagUseInstead();
  }
  // A type written in place of a tag: if `int` is a known type, `@int` yields the suggestion `@var
  // int`. The type is put in lower case.
  if (PHPDoc::IsKnownType(tag.substr(1))) {
    suggestion = u"@var ";
    for (char16_t c : tag.substr(1)) suggestion += Platform::AsciiToLower(c);
    return &PhpDocErrors::PHPDocTagUseInsteadOfType();
  }
  // With `@param` in the catalogue, `@params` is cut to `@param`. The suggestion keeps the letter
  // case of the text as written, since only the lookup ignores case.
  if (text.back() == u's' || text.back() == u'S') {
    if (Keywords().contains(text.substr(0, text.size() - 1))) {
      suggestion = text.substr(0, text.size() - 1);
      return &PhpDocErrors::PHPDocTagUseInsteadPlural();
    }
  }
  // The opposite case: `@throw` becomes `@throws` when the catalogue has the longer form.
  if (Keywords().contains(text + u"s")) {
    suggestion = text + u"s";
    return &PhpDocErrors::PHPDocTagUseInsteadPlural();
  }
  return nullptr;
}

bool PHPDocAnalysis::ResolveDataProviderMethod(const TypeDecl& type, std::u16string_view name, const IClassLookup& graph,
                                               PhpMemberAttributes& modifiers,
                                               const Syntax::Ast::MethodDecl** declaration) {
  // The class, then its bases as far as the lookup knows them (bounded, in
  // case of a cycle in broken code).
  const TypeDecl* current = &type;
  for (int depth = 0; current && depth < 64; ++depth) {
    for (const Syntax::Ast::TypeMemberDecl* member : current->Members()) {
      auto* method = FastCast<const Syntax::Ast::MethodDecl>(member);
      if (method && Platform::OrdinalIgnoreCase::Equals(method->Name().Name.Value(), name)) {
        // The nearest declaration wins, so an override in a subclass hides the base method. Both
        // outputs are written only on success; on false they keep what the caller put there.
        modifiers = method->Modifiers();
        if (declaration) *declaration = method;
        return true;
      }
    }
    const auto base = NameOf(current->BaseClass());
    if (!base) return false;
    // A base class without a known declaration gives null here, which ends the loop with the same
    // false as a method that was not found.
    current = graph.FindClass(*base).Declaration;
  }
  return false;
}

void PHPDocAnalysis::AnalysePHPDoc(IDocBlock& docBlock, const IClassLookup& graph, ICommonErrorObserver& observer,
                                   bool reportUnknown) {
  LangElement* element = docBlock.ContainingElement();
  const auto* parameters = ParametersOf(element);
  for (Syntax::Ast::IDocEntry* entry = docBlock.FirstEntry(); entry; entry = entry->Next()) {
    auto* tag = FastCast<CommonTag>(entry);
    if (!tag) continue;
    if (auto* unknown = FastCast<UnknownTag>(tag)) {
      const std::u16string written = Joined(u"@", unknown->NameView());
      // A tag can be of the unknown kind and still be in the catalogue; it is skipped here, as are
      // the grouping marks `@{` and `@}`. Unknown tags without a suggestion are skipped below, so
      // custom tags pass silently.
      if (Keywords().contains(written) || written == u"@{" || written == u"@}") continue;
      std::u16string suggestion;
      const PhpDocErrors::Descriptor* descriptor = GetTypoSuggestion(written, suggestion);
      if (!descriptor) continue;
      // A tag named after an imported class is an annotation.
      const auto naming = ControlFlow::NameUtils::GetNamingContext(element);
      // With `use App\Type;` in effect, `@Type` is left alone although the typo table would turn
      // it into `@var`. The naming context may be null, and then nothing counts as imported.
      if (naming && naming->Aliases() &&
          naming->Aliases()->contains(Syntax::Alias(Syntax::AliasKind::Type, Syntax::Name(unknown->NameView()))))
        continue;
      // The start falls back to the whole tag when the name has no valid span. The length comes
      // from the written text with its "@", so `@parm` marks five characters.
      const Text::Span at = tag->NameSpan().IsValid() ? tag->NameSpan() : tag->Span();
      auto error = Report(observer, Text::Span::Unchecked(at.Start, static_cast<int32_t>(written.size())), *descriptor,
                          {written, suggestion});
      error->SetSeverity(AnalysisSeverity::Message);
      error->SetSuggestion(suggestion);
      continue;
    }
    if (auto* import = FastCast<TypeImportTag>(tag)) {
      // The helper adds this start to the parser's relative spans, so without a valid span no
      // finding could be placed in the file.
      if (!import->IdentifierText().empty() && import->ImportedFrom() && import->ImportedFromSpan().IsValid()) {
        TypeNameAnalysisHelper helper(observer, *tag, docBlock, graph, reportUnknown, import->ImportedFromSpan().Start);
        helper.Parse(ViewOf(import->ImportedFrom()));
      }
      continue;
    }
    if (auto* typed = FastCast<TypeVarDescTag>(tag)) {
      const std::u16string_view type = ViewOf(typed->TypeName());
      // This branch does not end the iteration: the required type itself still goes through the
      // name checks below.
      if (auto* require = FastCast<CommonRequireExtendsImplementsTag>(tag)) {
        if (auto* owner = FastCast<const TypeDecl>(element)) {
          const std::u16string name(tag->NameView());
          if (!IsInterfaceOrTrait(*owner))
            Report(observer, tag->NameSpan(), PhpDocErrors::InvalidRequireExtendsImplementsContext(), {name});
          if (type.empty()) Report(observer, tag->NameSpan(), PhpDocErrors::MissingTypeName(), {name});
        }
        (void)require;
      }
      // An absent type ends the work on this tag, so the variable checks further down apply only
      // to tags that have a type.
      if (type.empty() || !typed->TypeNameSpan().IsValid()) continue;
      TypeNameAnalysisHelper helper(observer, *tag, docBlock, graph, reportUnknown, typed->TypeNameSpan().Start);
      helper.Parse(type);
      const bool param = FastCast<ParamTag>(tag) != nullptr;
      const bool property = FastCast<PropertyTag>(tag) != nullptr;
      const bool valueTag = param || property || FastCast<VarTag>(tag) || FastCast<StaticVarTag>(tag);
      // Compares the whole type text, so `null` alone is reported while `int|null` is not.
      if (valueTag && (type == u"void" || type == u"null"))
        Report(observer, typed->TypeNameSpan(), PhpDocErrors::PHPDocInvalidTypeUsed(), {type});
      const std::u16string_view variable = WithoutDollar(ViewOf(typed->VariableText()));
      // The parameter list is null when the documented element is not function-like, and then no
      // parameter name is judged. The variable text may carry a dollar sign, which was removed
      // above to match the declared names.
      if (param && !variable.empty() && parameters && !HasParameter(*parameters, variable))
        Report(observer, typed->VariableNameSpan(), PhpDocErrors::UnknownParameterName(), {variable});
      if (property && variable.empty())
        Report(observer, tag->NameSpan(), PhpDocErrors::MissingVariableName(), {});
      continue;
    }
    if (auto* provider = FastCast<DataProviderTag>(tag)) {
      const TypeDecl* type = ContainingType(element);
      const Syntax::NameRef method = provider->FunctionName();
      // Traits are left out because the class that uses one can supply the provider method, which
      // cannot be seen from the trait.
      if (!type || method.Name.IsEmpty() || IsInterfaceOrTrait(*type)) continue;
      PhpMemberAttributes modifiers{};
      if (ResolveDataProviderMethod(*type, method.Name.Value(), graph, modifiers, nullptr)) continue;
      const Syntax::QualifiedName called(method.Name);
      auto error = std::make_shared<UnknownFunctionError>(
          method.Span, Syntax::TranslatedQualifiedName(Syntax::QualifiedNameRef(method.Span, called), called, std::nullopt));
      error->Candidates().push_back(type->QualifiedName());
      observer.OnError(error);
    }
  }
}

// ---- Type names ----

void PHPDocAnalysis::TypeNameAnalysisHelper::Parse(std::u16string_view text) {
  // The factory's values are plain integers that carry no meaning; the parse is run for the
  // callbacks and its result is dropped.
  int32_t ignored = 0;
  TypeNameParserMethods<int32_t, int32_t>::Parse(text, this, 0, ignored);
}

// Each step returns once it has accounted for the name, so the order matters: keywords,
// pseudo-types, reserved names and template names have to be ruled out before the class lookup,
// which would report them as unknown classes.
int32_t PHPDocAnalysis::TypeNameAnalysisHelper::Type(const int32_t&, Text::Span relative, std::u16string_view text,
                                                    const Elements*) {
  // Blanks around the name are not part of it.
  size_t lead = 0;
  while (lead < text.size() && (text[lead] == u' ' || text[lead] == u'\t')) ++lead;
  // The number of blanks removed is added to the span below. With Offset 20, a relative start of 4
  // and the text "  Foo", the span starts at 26 and has length 3.
  text.remove_prefix(lead);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  if (text.empty() || text == u"\\") return 0;
  const Text::Span span =
      Text::Span::Unchecked(Offset + relative.Start + static_cast<int32_t>(lead), static_cast<int32_t>(text.size()));
  // Old spellings of callable and mixed; "callback" reads as a keyword, so
  // it is told apart before the keywords are.
  if (ReportUnknown && (text == u"callback" || text == u"dynamic")) {
    const std::u16string meant = text == u"callback" ? u"callable" : std::u16string(PHPDoc::MixedTypeName);
    auto error = Report(Observer, span, PhpDocErrors::PHPDocTypeSuggestion(), {text, meant});
    error->SetSuggestion(meant);
    return 0;
  }
  const bool fullyQualified = text[0] == u'\\';
  const std::u16string_view bare = fullyQualified ? text.substr(1) : text;
  if (PHPDoc::IsKnownType(bare)) {
    // A keyword needs no backslash: `\int` is accepted as the keyword, with the hint to write
    // `int`.
    if (fullyQualified) {
      auto error = Report(Observer, span, PhpDocErrors::NameCanBeSimplified(), {text, bare});
      error->SetSuggestion(std::u16string(bare));
    }
    return 0;
  }
  // No class name has a dash: such a name is one of the doc comments'
  // pseudo-types (`associative-array`, `non-empty-literal-string`).
  if (bare.find(u'-') != std::u16string_view::npos) return 0;
  const Syntax::QualifiedName written = Syntax::QualifiedName::Parse(bare, fullyQualified);
  if (written.IsSimpleName() && written.Name().IsReservedClassName()) return 0;
  LangElement* element = DocBlock.ContainingElement();
  const TypeAliasTag* templateTag = nullptr;
  const LangElement* owner = nullptr;
  // A name such as `T` from a template tag is no class, so it must be caught before the lookup.
  // With a leading backslash it is still taken as the template, but reported as a message that
  // suggests the plain identifier.
  if (ControlFlow::TypeRef::Helpers::TypeRefMaskParser::CanBeTemplateTypeName(written) &&
      ControlFlow::TypeRef::Helpers::TemplateTypeHelpers::TryGetTemplateVar(element, written.Name(), templateTag, owner)) {
    if (fullyQualified) {
      auto error = Report(Observer, span, PhpDocErrors::PHPDocInvalidTypeUsed(), {text});
      error->SetSeverity(AnalysisSeverity::Message);
      error->SetSuggestion(std::u16string(templateTag->IdentifierText()));
    }
    return 0;
  }
  const auto naming = ControlFlow::NameUtils::GetNamingContext(element);
  Syntax::QualifiedName resolved;
  if (fullyQualified) {
    Syntax::Name alias;
    // With `use App\Item;`, the name `\App\Item` can be written as `Item`. This is only a hint;
    // the name is still resolved and looked up as written.
    if (Syntax::QualifiedNameExtension::HasAlias(written, naming.get(), alias)) {
      auto error = Report(Observer, span, PhpDocErrors::NameCanBeSimplified(), {Joined(u"\\", written.ToString()), alias.ToString()});
      error->SetSuggestion(alias.ToString());
    }
    resolved = written;
  } else {
    // Without a naming context there are no aliases and no namespace to apply. Otherwise `Item`
    // inside namespace `App` resolves to the imported class, or to `App\Item` if no import
    // matches.
    Syntax::TryTranslateAlias(written, Syntax::AliasKind::Type, naming ? naming->Aliases() : nullptr,
                              naming ? naming->CurrentNamespace : std::nullopt, resolved);
  }
  // Placed after the shortening hints, so these appear even when unknown classes are not to be
  // reported.
  if (!ReportUnknown) return 0;
  if (Graph.FindClass(resolved).Found) {
    // Only the outermost name is compared with the declaration. In `Base<Item>` the name `Base`
    // starts at 0 and is checked, while `Item` starts at 5 and is a type argument.
    if (relative.Start == 0 && (FastCast<const ExtendsTag>(&Tag) || FastCast<const ImplementsTag>(&Tag)))
      CheckInvalidExtendsImplements(resolved, span);
    return 0;
  }
  const Syntax::QualifiedName global = written.WithFullyQualified(true);
  // Catches a global class used inside a namespace: `DateTime` in `App` resolves to
  // `App\DateTime`, and if only the global one exists, `\DateTime` is suggested. The comparison
  // avoids repeating a lookup that has just failed.
  if (!NamesEqual(global, resolved) && Graph.FindClass(global).Found) {
    auto error = Report(Observer, span, PhpDocErrors::PHPDocNotFullyQualifiedTypeName(), {written.ToString()});
    error->SetSuggestion(Joined(u"\\", written.ToString()));
    return 0;
  }
  auto error = Observer.OnError(std::make_shared<UnknownTypeError>(span, DocTypeRef(span, written, resolved), resolved));
  if (Platform::OrdinalIgnoreCase::Equals(text, u"string")) error->SetSuggestion(u"string");
  return 0;
}

int32_t PHPDocAnalysis::TypeNameAnalysisHelper::ConditionalReturn(const int32_t&, Text::Span,
                                                                 const ConditionOperation<int32_t>& condition,
                                                                 std::optional<bool>, const int32_t&, const int32_t&) {
  const std::u16string_view subject = condition.Subject;
  // Only a subject that is a parameter is checked; a template name as the subject has no dollar
  // sign and passes.
  if (subject.size() < 2 || subject[0] != u'$') return 0;
  LangElement* element = DocBlock.ContainingElement();
  const auto* parameters = ParametersOf(element);
  // The names are compared only if this block is the function's own doc comment, not another block
  // that merely has the function as its containing element.
  if (!parameters || Syntax::Ast::PHPDocBlockHelper::GetDocComment(*element).get() != &DocBlock) return 0;
  if (!HasParameter(*parameters, subject.substr(1)))
    Report(Observer, Text::Span::Unchecked(Offset + condition.SubjectSpan.Start, static_cast<int32_t>(subject.size())),
           PhpDocErrors::UnknownParameterName(), {subject.substr(1)});
  return 0;
}

int32_t PHPDocAnalysis::TypeNameAnalysisHelper::Negation(const int32_t&, Text::Span span, const int32_t&) {
  // Assertion tags may negate a type, as in `!null`; elsewhere a negation is reported as a
  // message.
  if (FastCast<const AssertTag>(&Tag)) return 0;
  auto error = Report(Observer, Text::Span::Unchecked(Offset + span.Start, span.Length),
                      PhpDocErrors::PHPDocInvalidTypeUsed(), {u"!"});
  error->SetSeverity(AnalysisSeverity::Message);
  return 0;
}

bool PHPDocAnalysis::TypeNameAnalysisHelper::CheckInvalidExtendsImplements(const Syntax::QualifiedName& name,
                                                                          Text::Span span) {
  auto* type = FastCast<const TypeDecl>(DocBlock.ContainingElement());
  if (!type) return false;
  // The caller admits only the two tag kinds, so a tag that is not @extends is @implements here.
  const bool extends = FastCast<const ExtendsTag>(&Tag) != nullptr;
  if (const auto base = NameOf(type->BaseClass()); base && NamesEqual(*base, name)) {
    // The name is right but the tag is wrong, so the tag name is marked instead of the type. The
    // result stays false because the class does declare this type.
    if (!extends) {
      auto error = Report(Observer, Tag.NameSpan(), PhpDocErrors::SuggestTagInstead(), {u"extends"});
      error->SetSuggestion(u"@extends");
    }
    return false;
  }
  for (const Syntax::Ast::INamedTypeRef* implemented : type->ImplementsList()) {
    const auto interfaceName = NameOf(implemented);
    if (!interfaceName || !NamesEqual(*interfaceName, name)) continue;
    // The parents of an interface are found in this list too, so @extends is correct there and
    // only a class gets the suggestion to use @implements.
    if (extends && !HasFlag(type->Modifiers(), PhpMemberAttributes::Interface)) {
      auto error = Report(Observer, Tag.NameSpan(), PhpDocErrors::SuggestTagInstead(), {u"implements"});
      error->SetSuggestion(u"@implements");
    }
    return false;
  }
  // Reached when the name matches neither the parent nor an entry of the interface list; here the
  // type name is marked, not the tag.
  Report(Observer, span, PhpDocErrors::InvalidExtendsImplementsType(),
         {extends ? u"extends" : u"implements", name.ToString()});
  return true;
}

}  // namespace Quillon::PHP::Language::Nodes::Validation
