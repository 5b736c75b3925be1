/*
 * Turns function nodes into PHP text: headers, doc comment lines and attribute lines. HeaderString
 * writes modifiers, name, parameters and return type in PHP order and leaves each named parameter
 * to ParameterString; both get declared types from TypeText and may fall back to a type mask when
 * there is none. The doc comment helpers append to the caller's vector, so the order of calls is
 * the order of the output. Nothing is kept between calls.
 */
#include "model/project/FunctionHelpers.h"

#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefContext.h"
#include "model/project/BaseNode.h"
#include "model/project/NameHelpers.h"
#include "model/project/StringExtension.h"
#include "syntax/CodeGenerator.h"
#include "syntax/Declarations.h"
#include "syntax/TypeRefs.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Helpers {

namespace {

using Attr = Syntax::PhpMemberAttributes;

uint16_t Bits(Attr a) { return static_cast<uint16_t>(a); }

bool IsBlank(std::u16string_view text) { return StringExtension::IndexOfNonWhiteSpace(text) < 0; }

// Null when the node is no BaseNode, has no parent or sits in something other than a type, so the
// result must be tested before use.
const Tables::ITableType* ContainingType(const INode& node) {
  auto* base = FastCast<const BaseNode>(&node);
  return base && base->Parent() ? FastCast<const Tables::ITableType>(base->Parent()) : nullptr;
}

std::u16string_view SimpleName(const Syntax::QualifiedName& name) { return name.Name().Value(); }

}  // namespace

std::optional<std::u16string> FunctionHelpers::TypeText(const TypeHintValue& type, const Syntax::NamingContext* naming) {
  if (type.TypeText) {
    // Empty text means that there is no type; the hint is not consulted in its place.
    if (type.TypeText->empty()) return std::nullopt;
    if (NameHelpers::IsEmpty(naming)) return *type.TypeText;
    // ShortenNames gives an empty string when the text parses to no type or to any type, so
    // callers test for empty text as well as for none.
    return NameHelpers::ShortenNames(*type.TypeText, naming, false, true, 0, type.Owner, 0);
  }
  if (!type.Hint) return std::nullopt;
  return ControlFlow::TypeRef::Helpers::TypeHelpers::ToString(type, type.Owner, nullptr, false, false, naming,
                                                              naming ? 0 : 2);
}

// Appends type, reference sign, variadic dots, name and default value, in the order PHP requires.
// TypeSources::None leaves the type out altogether.
int32_t FunctionHelpers::ParameterString(const IFunctionNode& function, std::u16string& builder, int32_t index, TypeSources types,
                                         bool withValue, const Syntax::NamingContext* naming) {
  const size_t start = builder.size();
  if (types != TypeSources::None) {
    std::optional<std::u16string> text = TypeText(function.GetParameterType(index, types), naming);
    // The expected type stands in only for callers that ask for both the declared hint and PHPDoc;
    // one that asks for a single source gets no type when that source has none. A void or any mask
    // adds nothing.
    if (!text && HasFlag(types, TypeSources::DeclaredHint) && HasFlag(types, TypeSources::PhpDoc)) {
      ControlFlow::TypeRef::TypeRefContext ctx;
      const TypeRef::TypeRefMask mask = function.GetExpectedParamType(ctx, index, nullptr);
      if (!mask.IsVoid() && !mask.IsAnyType()) text = ctx.ToString(mask);
    }
    if (text && !text->empty()) builder.append(*text).push_back(u' ');
  }
  if (function.IsParamByRef(index)) builder.push_back(u'&');
  // PHP allows a variadic parameter only in last place, so the dots are written nowhere else,
  // whatever the node reports.
  if (function.IsParamVariadic(index) && index == function.ParamsCount() - 1) builder.append(u"...");
  builder.push_back(u'$');
  if (auto name = function.GetParameterName(index)) builder.append(*name);
  if (withValue) {
    auto value = function.GetParameterInitValue(index);
    if (value && !value->empty()) builder.append(u" = ").append(*value);
  }
  // Counts only what this call added, since the builder may already hold text, such as the opening
  // bracket HeaderString puts there.
  return static_cast<int32_t>(builder.size() - start);
}

std::u16string FunctionHelpers::HeaderString(const IFunctionNode& function, bool withKeyword, TypeSources parameterTypes,
                                             TypeSources returnTypes, bool withValues, bool withBrackets, uint16_t modifiers,
                                             uint64_t options, const Syntax::NamingContext* naming) {
  std::u16string header;
  const Tables::ITableType* container = ContainingType(function);
  auto* member = FastCast<const Tables::ITableTypeMember>(&function);
  // A plain function is not a type member and therefore never gets modifiers, whatever bits the
  // caller allows.
  if (modifiers != 0 && member) {
    const uint16_t a = Bits(member->MemberAttributes());
    // The low two bits hold the visibility: 0 public, 1 private, 2 protected. A protected member
    // with modifiers 3 gives 2 & 3 = 2 and prints "protected ". Public has no bit that a mask
    // could let through, which is why it depends on an option of its own.
    const uint16_t visibility = a & 3;
    if ((visibility & modifiers) == 1) header += u"private ";
    else if ((visibility & modifiers) == 2) header += u"protected ";
    else if (HeaderOptions::Has(options, HeaderOptions::ShowPublic) && visibility == 0) header += u"public ";
    if (a & modifiers & 64) header += u"final ";
    // PHP rejects the word abstract on interface methods, so it is dropped there even when the bit
    // is set and allowed.
    if ((a & modifiers & 32) && !(container && container->IsInterface())) header += u"abstract ";
    if (a & modifiers & 8) header += u"static ";
  }
  if (withKeyword) header += u"function ";
  if (function.ReturnsByRef()) header += u"&";
  if (HeaderOptions::Has(options, HeaderOptions::ShowType) && member) {
    header += SimpleName(member->MemberOf());
    header += u"::";
  }
  // Template arguments are shown only when a call site binds them; headers
  // built here have none, so nothing is written for them.
  if (HeaderOptions::Has(options, HeaderOptions::ShowName)) header += function.Name();
  header += u"(";

  const int32_t count = function.ParamsCount();
  if (count > 0) {
    std::vector<std::u16string> texts;
    texts.reserve(static_cast<size_t>(count));
    int32_t optional = 0;
    size_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
      auto name = function.GetParameterName(i);
      // A parameter without a name is left out entirely and does not count as optional, so
      // separators and brackets still match the texts that are written.
      if (!name || name->empty()) continue;
      std::u16string text;
      auto value = function.GetParameterInitValue(i);
      // A value that is present but empty still makes the parameter optional, although
      // ParameterString then writes no default.
      if (value) ++optional;
      // Each optional parameter opens a bracket and none is closed until the list ends, so two
      // optional parameters finish with "]]".
      if (withBrackets && optional > 0 && value) {
        if (!texts.empty()) text += u" ";
        text += u"[";
      }
      ParameterString(function, text, i, parameterTypes, withValues, naming);
      total += text.size();
      texts.push_back(std::move(text));
    }
    const int32_t maxLine = HeaderOptions::MaxLine(options);
    // The estimate allows two characters per parameter for its separator and leaves out the return
    // type. A header of 20 with three texts of 10 gives 20 + 30 + 6 = 56, so a limit of 50 wraps
    // and a limit of 56 does not.
    if (maxLine < HeaderOptions::NoWrap && header.size() + total + 2 * texts.size() > static_cast<size_t>(maxLine)) {
      for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) header += u",";
        header += u"\n    ";
        header += texts[i];
      }
      header += u"\n";
    } else {
      for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) header += u", ";
        header += texts[i];
      }
    }
    // Closes exactly as many brackets as the loop opened, because both follow the count of
    // optional parameters.
    if (withBrackets) header.append(static_cast<size_t>(optional), u']');
  }
  header += u")";

  if (returnTypes != TypeSources::None) {
    std::optional<std::u16string> text;
    // PHP permits no return type on a constructor, so the header is complete here.
    if (member && member->MemberName().IsConstructName()) return header;
    // Inferred is masked out so that this call answers from the other sources alone, and the
    // branch below can tell when inference is needed.
    TypeHintValue type = function.GetReturnType(returnTypes & static_cast<TypeSources>(~static_cast<int32_t>(TypeSources::Inferred)));
    if (type.TypeText || type.Hint) {
      text = TypeText(type, naming);
      // A type that exists but has no text ends the header; inference is not tried as a
      // substitute.
      if (!text) return header;
    } else if (HasFlag(returnTypes, TypeSources::Inferred)) {
      if (function.ReturnsStatic()) text = u"static";
      else if (Tables::NeverReturns(function.NoReturnFlags())) text = u"never";
      else {
        ControlFlow::TypeRef::TypeRefContext ctx;
        AnalysisContext analysis;
        // The mask is printed through the same context that was passed in to build it; the two
        // belong together.
        const TypeRef::TypeRefMask mask = function.GetReturnType(ctx, nullptr, analysis);
        text = ctx.ToString(mask);
      }
    }
    if (text && !text->empty()) header.append(u": ").append(*text);
  }
  return header;
}

void FunctionHelpers::GenerateDocComment(const IFunctionNode& function, std::vector<std::u16string>& lines,
                                         std::optional<std::u16string_view> indent, const Syntax::NamingContext* naming) {
  const std::u16string_view pad = indent.value_or(std::u16string_view());
  lines.push_back(std::u16string(pad) + u"/**");
  // Ends in the star, so that adding a slash to it at the end of the method closes the comment.
  const std::u16string prefix = std::u16string(pad) + u" *";
  if (auto summary = function.Summary(); summary && !IsBlank(*summary))
    DocCommentHelpers::GenerateDocCommentSummary(lines, prefix, u"", *summary);
  DocCommentHelpers::GenerateDocComment(lines, function.TypeArguments());
  const int32_t count = function.ParamsCount();
  if (count > 0) {
    lines.push_back(prefix);
    for (int32_t i = 0; i < count; ++i) {
      auto name = function.GetParameterName(i);
      if (!name || name->empty()) continue;
      ControlFlow::TypeRef::TypeRefContext ctx;
      const TypeRef::TypeRefMask mask = function.GetExpectedParamType(ctx, i, nullptr);
      std::u16string type = mask.IsVoid() ? u"void" : mask.IsAnyType() ? u"mixed" : ctx.ToString(mask);
      // Void and mixed contain no class name, so only text printed from a real mask is shortened.
      if (!NameHelpers::IsEmpty(naming) && !mask.IsVoid() && !mask.IsAnyType())
        type = NameHelpers::ShortenNames(type, naming, false, true, 0, nullptr, 0);
      DocCommentHelpers::GenerateDocCommentSummary(lines, prefix, u" @param " + type + u" $" + *name,
                                                   function.GetParameterSummary(i).value_or(u""));
    }
  }
  TypeHintValue returned = function.GetReturnType(TypeSources::DeclaredHint | TypeSources::PhpDoc);
  auto summary = function.ReturnSummary();
  std::optional<std::u16string> type = TypeText(returned, naming);
  // A return summary without a type is still worth a line, so either of the two is enough.
  if (type || (summary && !IsBlank(*summary)))
    DocCommentHelpers::GenerateDocCommentSummary(lines, prefix, u" @return " + type.value_or(u""), summary.value_or(u""));
  lines.push_back(prefix + u"/");
}

bool FunctionHelpers::IsOverrideable(const INode* member) {
  auto* typeMember = FastCast<const Tables::ITableTypeMember>(member);
  if (!typeMember) return false;
  const uint16_t a = Bits(typeMember->MemberAttributes());
  // Refuses final (64) and private (1) members. Protected final is 2 | 64 = 66, and 66 & 65 = 64
  // refuses it; protected static is 2 | 8 = 10, and 10 & 65 = 0 lets it pass.
  if (a & (64 | 1)) return false;
  if (FastCast<const IFunctionNode>(member) && typeMember->MemberName().IsDestructName()) return false;
  return true;
}

void DocCommentHelpers::GenerateDocCommentSummary(std::vector<std::u16string>& lines, std::u16string_view prefix,
                                                  std::u16string_view label, std::u16string_view text) {
  // Nothing is written only when both are blank. The text is then trimmed at both ends before it
  // is split, so that blank lines around it do not become comment lines.
  if (IsBlank(label) && IsBlank(text)) return;
  while (!text.empty() && StringExtension::IndexOfNonWhiteSpace(text.substr(0, 1)) < 0) text.remove_prefix(1);
  while (!text.empty() && StringExtension::IndexOfNonWhiteSpace(text.substr(text.size() - 1)) < 0) text.remove_suffix(1);
  std::u16string currentLabel(label);
  StringExtension::SplitLinesEnumerator split(text, false);
  while (split.MoveNext()) {
    std::u16string line(prefix);
    line += currentLabel;
    std::u16string body(split.Current());
    StringExtension::TrimEnd(body);
    for (size_t at = body.find(u"*/"); at != std::u16string::npos; at = body.find(u"*/", at + 2)) body[at + 1] = u'\\';
    if (!body.empty()) line.append(u" ").append(body);
    lines.push_back(std::move(line));
    // Later lines carry spaces in place of the label: after " @return int", which is 12 characters
    // long, they get 12 spaces.
    currentLabel.assign(label.size(), u' ');
  }
}

void DocCommentHelpers::GenerateDocComment(std::vector<std::u16string>& lines, TypeRef::TypeAliasRefs templates) {
  for (const auto& entry : templates) {
    if (!entry) continue;
    auto* alias = FastCast<const TypeRef::TypeAliasRef::TypeRef>(entry.get());
    const std::u16string name(entry->Name().Value());
    // An entry that is not a TypeAliasRef counts as a template. This test has to come first,
    // because the other branches dereference alias.
    if (!alias || alias->IsTemplate()) {
      lines.push_back(u" * @template " + name);
    } else if (alias->ImportedTypeName()) {
      lines.push_back(u" * @phpstan-import-type " + *alias->ImportedTypeName() + u" from " + alias->ImportedFrom().ToString() +
                      u" as " + name);
    } else {
      lines.push_back(u" * @phpstan-type " + name + u" " + alias->TypeText());
    }
  }
}

void DocCommentHelpers::GenerateAttributes(std::vector<std::u16string>& lines, const std::vector<Syntax::Ast::AttributeGroup*>* groups,
                                           const Syntax::NamingContext* naming) {
  if (!groups) return;
  for (Syntax::Ast::AttributeGroup* group : *groups) {
    if (!group) continue;
    const auto& attributes = group->Attributes();
    if (!attributes.empty() && attributes[0]) {
      std::optional<Syntax::QualifiedName> name;
      if (auto* c = FastCast<Syntax::Ast::ClassTypeRef>(attributes[0]->ClassRef())) name = c->ClassName();
      else if (auto* t = FastCast<Syntax::Ast::TranslatedTypeRef>(attributes[0]->ClassRef())) name = t->ClassName();
      // The first attribute's name decides for the whole group; a group whose first attribute has
      // no readable class name is kept.
      if (name && !name->Namespaces().empty() && name->Namespaces()[0].Value() == u"JetBrains") continue;
    }
    std::u16string text = Syntax::CodeGenerator::CodeGeneratorExtensions::GenerateCode(group, naming);
    if (!text.empty()) lines.push_back(std::move(text));
  }
}

}  // namespace Quillon::PHP::Nodes::Helpers
