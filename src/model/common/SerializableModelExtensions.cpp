/*
 * Translates between declaration nodes and the records of the stub model. On the way out, nodes
 * are reduced to flags, strings and parameter records, where an empty optional means the record
 * has nothing to state. On the way in, annotation and trait texts are wrapped in a small PHP
 * source, parsed by ParseHelper, and the wanted nodes are picked out of the tree. Those nodes
 * belong to the parsed unit, so they are handed out through shared pointers that own it; a raw
 * node pointer is valid only while such a pointer exists.
 */
#include "model/common/SerializableModelExtensions.h"

#include "analysis/types/PHPDoc.h"
#include "model/ast/FunctionNodes.h"

#include "analysis/PathUtils.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/flow/SemanticUtils.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/BaseAstNode.h"
#include "model/contracts/TypeAliasRef.h"
#include "phpdoc/DocBlock.h"
#include "parser/CheckingNodesFactory.h"
#include "syntax/CodeGenerator.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "text/TextUtils.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Common {

namespace SA = Syntax::Ast;
using Manual::Model::MemberAttributes;
using Syntax::PhpMemberAttributes;

namespace {

// True when at least one bit of flag is set, so a flag of several bits matches on a partial
// overlap.
bool Has(PhpMemberAttributes value, PhpMemberAttributes flag) {
  return (static_cast<uint16_t>(value) & static_cast<uint16_t>(flag)) != 0;
}

// The result is a view into the argument, so the text behind it must outlive the result.
std::u16string_view Trim(std::u16string_view text) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A relative address that stays inside the package it came with.
bool StaysInside(std::u16string_view uri) {
  if (uri.empty()) return false;
  if (uri.front() == u'/' || uri.front() == u'\\') return false;
  // A drive ("C:") or a scheme ("file:", "command:") before any separator.
  const size_t colon = uri.find(u':');
  // The fragment sign counts as a separator, so a colon after it is no scheme: "a.php#x:1" passes
  // this test, "file:a.php" does not.
  const size_t separator = uri.find_first_of(u"/\\#");
  if (colon != std::u16string_view::npos && (separator == std::u16string_view::npos || colon < separator)) return false;
  // Only the part before the fragment is split into segments.
  const std::u16string_view path = uri.substr(0, uri.find(u'#'));
  size_t start = 0;
  // Each round tests one segment. The last one sets end to the path's size and start one past it,
  // which ends the loop. "a/../b" fails at its second segment, while "a/..b" passes because the
  // whole segment must equal "..".
  while (start <= path.size()) {
    size_t end = path.find_first_of(u"/\\", start);
    if (end == std::u16string_view::npos) end = path.size();
    if (path.substr(start, end - start) == u"..") return false;
    start = end + 1;
  }
  return true;
}

// ParseHelper uses this both for the unit and for the node factory's language level, so the two
// stay in step.
const Syntax::LanguageFeatures AllFeatures = Nodes::Ast::AstHelpers::DefaultFeatures;

}  // namespace

MemberAttributes SerializableModelExtensions::AsMemberAttributes(PhpMemberAttributes attributes) {
  MemberAttributes result = MemberAttributes::None;
  // The kinds exclude one another: with several bits set, interface wins over trait and trait over
  // enum.
  if (Has(attributes, PhpMemberAttributes::Interface)) result = result | MemberAttributes::IsInterface;
  else if (Has(attributes, PhpMemberAttributes::Trait)) result = result | MemberAttributes::IsTrait;
  else if (Has(attributes, PhpMemberAttributes::Enum)) result = result | MemberAttributes::IsEnum;
  // Visibility sits in the low two bits and is read as a number: 1 is private, 2 is protected.
  // Both 0 and 3 set no visibility flag, which is how the model expresses public.
  switch (static_cast<uint16_t>(attributes) & 3) {
    case 1: result = result | MemberAttributes::Private; break;
    case 2: result = result | MemberAttributes::Protected; break;
    default: break;
  }
  if (Has(attributes, PhpMemberAttributes::ReadOnly)) result = result | MemberAttributes::IsReadOnly;
  if (Has(attributes, PhpMemberAttributes::Static)) result = result | MemberAttributes::Static;
  if (Has(attributes, PhpMemberAttributes::Abstract)) result = result | MemberAttributes::Abstract;
  if (Has(attributes, PhpMemberAttributes::Final)) result = result | MemberAttributes::Final;
  return result;
}

// Copies each known flag on its own, without the precedence between kinds that AsMemberAttributes
// applies. Public has no flag to map: it is the absence of private and protected. Flags not listed
// here are dropped.
PhpMemberAttributes SerializableModelExtensions::AsPhpMemberAttributes(MemberAttributes attributes) {
  uint16_t result = 0;
  auto map = [&](MemberAttributes from, PhpMemberAttributes to) {
    if (Manual::Model::HasFlag(attributes, from)) result |= static_cast<uint16_t>(to);
  };
  map(MemberAttributes::Private, PhpMemberAttributes::Private);
  map(MemberAttributes::Protected, PhpMemberAttributes::Protected);
  map(MemberAttributes::Final, PhpMemberAttributes::Final);
  map(MemberAttributes::Abstract, PhpMemberAttributes::Abstract);
  map(MemberAttributes::Static, PhpMemberAttributes::Static);
  map(MemberAttributes::IsReadOnly, PhpMemberAttributes::ReadOnly);
  map(MemberAttributes::IsInterface, PhpMemberAttributes::Interface);
  map(MemberAttributes::IsTrait, PhpMemberAttributes::Trait);
  map(MemberAttributes::IsEnum, PhpMemberAttributes::Enum);
  return static_cast<PhpMemberAttributes>(result);
}

std::optional<Manual::Model::LocalizedString> SerializableModelExtensions::AsLocalizedString(
    const std::optional<std::u16string>& text, std::u16string_view language) {
  if (!text) return std::nullopt;
  const std::u16string_view trimmed = Trim(*text);
  // Compared after trimming, so "{@inheritDoc}" surrounded by blanks is dropped too, while a
  // longer text containing it is kept whole.
  if (trimmed.empty() || trimmed == u"{@inheritDoc}") return std::nullopt;
  return Manual::Model::LocalizedString{{std::u16string(language), std::u16string(trimmed)}};
}

// Type arguments that hold no template parameter give an empty list, not none; none is kept for a
// null node or no type arguments at all.
std::optional<std::vector<std::u16string>> SerializableModelExtensions::GetTypeArgumentsName(
    const Tables::ITableWithTypeArguments* node) {
  if (!node) return std::nullopt;
  const TypeRef::TypeAliasRefs entries = node->TypeArguments();
  if (entries.empty()) return std::nullopt;
  std::vector<std::u16string> names;
  for (const auto& entry : entries) {
    if (!entry) continue;
    const bool simple = FastCast<const TypeRef::TypeAliasRef::SimpleTemplateTypeRef>(entry.get()) != nullptr;
    auto* typeRef = FastCast<const TypeRef::TypeAliasRef::TypeRef>(entry.get());
    // An entry is a template parameter either by its own class or, for a general type reference,
    // by its IsTemplate flag.
    if (simple || (typeRef && typeRef->IsTemplate())) names.push_back(entry->Name().ToString());
  }
  return names;
}

std::optional<std::vector<std::u16string>> SerializableModelExtensions::GetTypeInterfacesName(
    const Tables::ITableType* type, const SA::LangElement* element) {
  if (!type) return std::nullopt;
  const std::vector<TypeRef::QualifiedNameSpec> interfaces = type->Implements();
  if (interfaces.empty()) return std::nullopt;
  std::vector<std::u16string> names;
  names.reserve(interfaces.size());
  // The element is passed along because the text of a name depends on where it is read. Order and
  // duplicates of the declared list are kept.
  for (const auto& spec : interfaces) names.push_back(ControlFlow::TypeRef::Helpers::TypeHelpers::ReduceTypeSpec(spec, element));
  return names;
}

std::optional<std::vector<std::u16string>> SerializableModelExtensions::GetTypeMixinsName(
    const ControlFlow::Nodes::IClassWithMixins* node, const Project::IProject* project) {
  if (!node || !project || !project->Tables()) return std::nullopt;
  auto graph = ControlFlow::TypeRef::Helpers::ClassRefGraph::Get(project->Tables());
  if (!graph) return std::nullopt;
  std::vector<ControlFlow::Nodes::MixinClassRefNode> list;
  node->CollectMixins(list, *graph, nullptr, nullptr);
  // Tested before the entries are filtered, so a type whose mixins are all skipped below gives an
  // empty list, not none.
  if (list.empty()) return std::nullopt;
  std::vector<std::u16string> names;
  for (const auto& entry : list) {
    if (entry.Flags & 2) continue;
    std::u16string text = entry.ClassRefNode->QualifiedName().ToString();
    auto* bound = FastCast<const ControlFlow::TypeRef::Helpers::BoundClassRefNode>(entry.ClassRefNode);
    // Only bound classes with arguments get the angle brackets. A class Box bound to an integer
    // and an unrestricted type is written like Box<int,mixed>, with no space after the comma.
    if (bound && !bound->BoundTypeArguments().empty()) {
      text += u'<';
      for (size_t i = 0; i < bound->BoundTypeArguments().size(); ++i) {
        const TypeRef::TypeRefMask mask = bound->BoundTypeArguments()[i];
        if (i) text += u',';
        // Any type is tested first, whatever its bits are. The next test ignores the top two of
        // the 64 bits: a mask with nothing in bits 0 to 61 names no type and is written as void.
        // What remains is spelled out by the context the mask was bound in, since a mask means
        // nothing without it.
        if (mask.IsAnyType()) text += u"mixed";
        else if ((mask.Mask() & ((uint64_t(1) << 62) - 1)) == 0) text += u"void";
        else text += bound->BoundContext()->ToString(mask, true, false, true);
      }
      text += u'>';
    }
    names.push_back(std::move(text));
  }
  return names;
}

std::optional<std::u16string> SerializableModelExtensions::GetRelativeUri(const Ast::BaseAstNode* node) {
  if (!node) return std::nullopt;
  const SA::GlobalCode* globalCode = node->GlobalCode();
  const Project::IProjectContainer* project = Nodes::Ast::AstHelpers::GetProject(globalCode->SourceUnit());
  if (!project) return std::nullopt;
  const std::u16string directory = project->ProjectDir();
  if (directory.empty()) return std::nullopt;
  std::u16string relative;
  // The comparison ignores case, so a directory spelled with different letter case still matches.
  // IsSubPath also fills relative, which is used only after it succeeds.
  if (!ControlFlow::PathUtils::IsSubPath(directory, node->FileName(), relative,
                                         Platform::StringComparison::OrdinalIgnoreCase))
    return std::nullopt;
  // Stays 0 when the unit offers no line breaks or the span is invalid, so the address then points
  // at the top of the file, as in "src/a.php#0".
  int32_t line = 0;
  auto* lines = FastCast<const Text::ILineBreaks>(globalCode->SourceUnit());
  const Text::Span span = node->Span();
  if (lines && span.IsValid()) line = Text::TextUtils::GetLineFromPosition(*lines, span.Start);
  return relative + u"#" + Text::TextUtils::GetNumeral(line);
}

// Visits the three top-level lists and hands each entry to the member overload, which changes that
// entry's address alone. Members nested inside a type keep theirs.
void SerializableModelExtensions::PrefixModelUri(Manual::Model::Content* content, std::u16string_view prefix) {
  if (!content || prefix.empty()) return;
  for (const auto& f : content->Functions) PrefixModelUri(f.get(), prefix);
  for (const auto& t : content->Types) PrefixModelUri(t.get(), prefix);
  for (const auto& c : content->Constants) PrefixModelUri(c.get(), prefix);
}

// Meant to run once per member: "src/a.php#4" with prefix "pkg" becomes "pkg/src/a.php#4", and a
// second call would add the prefix again. An address that is only a fragment is left as it is.
void SerializableModelExtensions::PrefixModelUri(Manual::Model::Member* member, std::u16string_view prefix) {
  if (!member || !member->Uri || member->Uri->empty() || member->Uri->front() == u'#' || prefix.empty()) return;
  // Package content comes from outside: a member may not point the editor
  // anywhere but into its own package.
  if (!StaysInside(*member->Uri)) {
    member->Uri.reset();
    return;
  }
  member->Uri = std::u16string(prefix) + u"/" + *member->Uri;
}

std::optional<std::vector<std::shared_ptr<Manual::Model::FunctionParameter>>>
SerializableModelExtensions::GetFunctionParametersModel(std::span<SA::FormalParam* const> parameters) {
  // One more than the index of the last non-null parameter. For a, null, b, null it is 3, so
  // trailing gaps are cut but the inner one remains.
  int32_t count = 0;
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i]) count = static_cast<int32_t>(i) + 1;
  if (count < 1) return std::nullopt;
  std::vector<std::shared_ptr<Manual::Model::FunctionParameter>> result(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    SA::FormalParam* p = parameters[static_cast<size_t>(i)];
    // A gap stays as a null record. Positions therefore match the declaration, which the overload
    // below relies on when it looks up tags by index; readers of the list must expect null
    // entries.
    if (!p) continue;
    auto model = std::make_shared<Manual::Model::FunctionParameter>();
    model->Name = p->VarName().Value();
    // Other parameter nodes contribute only their name, and the record's remaining fields keep
    // their defaults.
    if (FastCast<const SA::FormalParamEx>(p)) {
      if (SA::TypeRef* hint = p->TypeHint()) model->TypeHint = hint->ToString();
      if (SA::Expression* value = p->InitValue()) {
        std::u16string code = Syntax::CodeGenerator::CodeGeneratorExtensions::GenerateCode(value);
        // Only the exact text array() is shortened; an array with elements keeps its generated
        // code.
        model->InitialValue = code == u"array()" ? std::u16string(u"[]") : std::move(code);
      }
      model->IsByRef = p->PassedByRef();
      model->IsVariadic = p->IsVariadicParam();
    }
    result[static_cast<size_t>(i)] = std::move(model);
  }
  return result;
}

// Builds the plain records first and then refines them in place from the doc comment. Without a
// doc block they are returned unrefined.
std::optional<std::vector<std::shared_ptr<Manual::Model::FunctionParameter>>>
SerializableModelExtensions::GetFunctionParametersModel(const Nodes::Ast::BaseFunctionNode& node) {
  auto result = GetFunctionParametersModel(node.Parameters());
  if (!result) return result;
  SA::IDocBlock* doc = node.PHPDocBlock();
  if (!doc) return result;
  for (size_t i = 0; i < result->size(); ++i) {
    auto& model = (*result)[i];
    if (!model) continue;
    const std::u16string name = model->Name.value_or(std::u16string());
    // The tag is looked up with both the position and the name of the parameter.
    if (auto* tag = ControlFlow::TypeRef::Helpers::PHPDoc::GetParamTag(doc, static_cast<int32_t>(i), name)) {
      model->Summary = AsLocalizedString(tag->Description() ? std::optional<std::u16string>(*tag->Description()) : std::nullopt, u"en");
      // An empty type or mixed adds nothing to the record, so Type stays unset. Other names are
      // translated in the context of the function's node before they are stored.
      if (tag->TypeName() && !tag->TypeName()->empty() && *tag->TypeName() != u"mixed")
        model->Type = Nodes::Ast::BaseAstNode::TranslatePHPDocTypeNames(&node, *tag->TypeName());
    }
    // Must follow the translation, since the final text is what is compared. A hint int with a tag
    // type int keeps only the hint. With neither set the two are equal as well, and the reset
    // changes nothing.
    if (model->Type == model->TypeHint) model->Type.reset();
  }
  return result;
}

// The factory and the error sink live only for this call; the tree stays reachable through the
// returned unit. Callers must test Ast() before using it.
std::shared_ptr<Syntax::CodeSourceUnit> SerializableModelExtensions::ParseHelper(std::u16string code) {
  auto unit = std::make_shared<Syntax::CodeSourceUnit>(std::move(code), u".php", AllFeatures,
                                                       Syntax::LexicalStates::ST_IN_SCRIPTING, 0);
  Errors::EmptyErrorSink<Text::Span> errors;
  SA::PhpNodesFactory factory(unit, &errors, &DocComments::DocBlockFactory::Instance());
  factory.SetLanguageLevel(static_cast<int32_t>(AllFeatures));
  unit->Parse(&factory, &errors);
  factory.Dispose();
  return unit;
}

namespace {

// Keeps the synthetic file alive beside the pieces taken from it.
template <class T>
struct Holder {
  std::shared_ptr<Syntax::CodeSourceUnit> Unit;
  // Plain pointers into the tree of Unit; they do not own their nodes.
  std::vector<T*> Items;
};

template <class T>
std::shared_ptr<const std::vector<T*>> Hold(std::shared_ptr<Syntax::CodeSourceUnit> unit, std::vector<T*> items) {
  auto holder = std::make_shared<Holder<T>>(Holder<T>{std::move(unit), std::move(items)});
  // The aliasing constructor: the result points at Items but shares ownership of the whole holder,
  // so the unit is freed only when the last copy goes. Copying single items out of the vector does
  // not extend that life.
  return std::shared_ptr<const std::vector<T*>>(holder, &holder->Items);
}

// Declared ahead because the two collectors call each other: a namespace leads back into its
// statements.
void CollectTraitUses(const SA::LangElement* element, std::vector<SA::TraitsUse*>& uses);

void CollectFromStatements(const Syntax::ArrayRef<SA::Statement*>& statements, std::vector<SA::TraitsUse*>& uses) {
  for (SA::Statement* s : statements) CollectTraitUses(s, uses);
}

// Looks into namespace bodies and at the direct members of types, and ignores other statements.
// Uses are added in source order.
void CollectTraitUses(const SA::LangElement* element, std::vector<SA::TraitsUse*>& uses) {
  if (auto* ns = FastCast<const SA::NamespaceDecl>(element)) {
    if (ns->Body()) CollectFromStatements(ns->Body()->Statements(), uses);
  } else if (auto* type = FastCast<const SA::TypeDecl>(element)) {
    for (SA::TypeMemberDecl* member : type->Members())
      if (auto* use = FastCast<SA::TraitsUse>(member)) uses.push_back(use);
  }
}

}  // namespace

SerializableModelExtensions::TraitsUses SerializableModelExtensions::ParseTraitsUse(
    const Syntax::QualifiedName& type, const std::optional<Syntax::QualifiedName>& baseClass, std::u16string_view text) {
  // A shared empty list stands for no result, so callers can iterate without a null test.
  static const TraitsUses empty = std::make_shared<const std::vector<SA::TraitsUse*>>();
  if (text.empty()) return empty;
  std::u16string namespaceText;
  for (size_t i = 0; i < type.Namespaces().size(); ++i) {
    if (i) namespaceText += u'\\';
    namespaceText += type.Namespaces()[i].Value();
  }
  // For type App\User, base Lib\Base and text "use T;" this builds namespace App {class User
  // extends \Lib\Base {use T;}}. The backslash before the base keeps it from being resolved
  // against the namespace. A type without namespaces gives "namespace  {", which PHP reads as the
  // global namespace.
  std::u16string code = u"namespace " + namespaceText + u" {class " + std::u16string(type.Name().Value());
  if (baseClass) code += u" extends \\" + baseClass->ToString();
  code += u" {" + std::u16string(text) + u"}}";
  auto unit = ParseHelper(std::move(code));
  if (!unit->Ast()) return empty;
  std::vector<SA::TraitsUse*> uses;
  CollectFromStatements(unit->Ast()->Statements(), uses);
  // Cuts the link to the synthetic class, so that walking up from a use does not end in a type
  // that exists only for parsing.
  for (SA::TraitsUse* use : uses) use->SetContainingElement(nullptr);
  return Hold(std::move(unit), std::move(uses));
}

bool SerializableModelExtensions::ResolveMemberAnnotations(std::span<const std::u16string> annotations,
                                                           std::shared_ptr<SA::IDocEntry>& entry,
                                                           AttributeGroups& groups) {
  // Both outputs are cleared before the first return, so nothing from an earlier call survives.
  entry = nullptr;
  groups = nullptr;
  if (annotations.empty()) return false;
  std::u16string comment = u"/**\n";
  std::u16string attributes;
  for (const std::u16string& annotation : annotations) {
    // Each "@" text becomes one line of the comment, while the "#" texts are joined without a
    // separator. Anything else is skipped but does not change the result, which is true for every
    // non-empty list.
    if (annotation.starts_with(u"@")) comment += u" * " + annotation + u"\n";
    else if (annotation.starts_with(u"#")) attributes += annotation;
  }
  comment += u"*/\n";
  auto block = std::make_shared<DocComments::DocBlock>(comment);
  // Aliased to the block, so holding the entry keeps the whole doc comment alive.
  if (SA::IDocEntry* first = block->FirstEntry()) entry = std::shared_ptr<SA::IDocEntry>(block, first);
  if (attributes.empty()) return true;
  // The attribute text is only parsed, as the attributes of an empty class.
  auto unit = ParseHelper(u"return new " + attributes + u"class{};");
  const SA::GlobalCode* code = unit->Ast();
  // The tree is unwrapped step by step from return to new to the anonymous class. If one step does
  // not match, groups stays null while the result is still true and the doc entry is kept.
  auto* ret = code && code->Statements().size() ? FastCast<SA::JumpStmt>(code->Statements()[0]) : nullptr;
  auto* newEx = ret && ret->Type() == SA::JumpStmt::Types::Return ? FastCast<SA::NewEx>(ret->Expression()) : nullptr;
  auto* anonymous = newEx ? FastCast<SA::AnonymousTypeRef>(newEx->ClassNameRef()) : nullptr;
  if (!anonymous || !anonymous->TypeDeclaration()) return true;
  const Syntax::ArrayRef<SA::AttributeGroup*> found = SA::AstExtensions::GetAttributes(*anonymous->TypeDeclaration());
  std::vector<SA::AttributeGroup*> list(found.begin(), found.end());
  for (SA::AttributeGroup* group : list) group->SetContainingElement(nullptr);
  // The list is a copy of the node pointers, and Hold ties it to the unit that owns the nodes.
  groups = Hold(std::move(unit), std::move(list));
  return true;
}

// The returned pointers are borrowed, so groups must be kept for as long as they are used. Null
// groups, as left by ResolveMemberAnnotations when there are no attributes, give an empty list.
std::vector<const SA::AttributeElement*> SerializableModelExtensions::AttributesOf(const AttributeGroups& groups) {
  std::vector<const SA::AttributeElement*> result;
  if (!groups) return result;
  for (SA::AttributeGroup* group : *groups)
    if (group)
      for (SA::AttributeElement* attribute : group->Attributes()) result.push_back(attribute);
  return result;
}

}  // namespace Quillon::PHP::Nodes::Common
