/*
 * Builds the one-line header text that describes a node, such as its keyword, type, owner, name
 * and value. The node is tested against one interface after another and the first match decides
 * the form, so the order of the tests matters for a node that answers to several. Types and
 * functions are passed on to their own helpers, while variables, constants, keywords, namespaces
 * and labels are put together here. A node that fits no form has no header.
 */
#include "analysis/types/TypeRefContext.h"
#include "model/project/FunctionHelpers.h"
#include "model/project/NameHelpers.h"
#include "model/project/NodeHelpers.h"
#include "model/project/StringExtension.h"
#include "model/project/TypeHelpers.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Helpers {

namespace {

bool IsBlank(const std::optional<std::u16string>& text) { return !text || StringExtension::IndexOfNonWhiteSpace(*text) < 0; }

// " = " and the value up to its first line break, " ..." when it goes on.
void AppendValue(std::u16string& header, const std::optional<std::u16string>& value) {
  // An absent value and an empty one are treated alike: not even the equals sign is written.
  if (!value || value->empty()) return;
  header += u" = ";
  const size_t end = value->find_first_of(u"\r\n");
  if (end == std::u16string::npos) {
    header += *value;
  } else {
    // For a value of "[", a line break and more text, the header gets " = [ ...", which keeps it
    // on one line.
    header.append(*value, 0, end);
    header += u" ...";
  }
}

std::u16string_view SimpleName(const Syntax::QualifiedName& name) { return name.Name().Value(); }

}  // namespace

// The withTemplates flag reaches only the function form; types are asked for their full header
// whatever it says. The naming context shortens class names in types, functions and constants, but
// plays no part for variables.
std::optional<std::u16string> NodeHelpers::ConstructNodeHeader(const INode* node, bool withTemplates,
                                                              const Syntax::NamingContext* naming) {
  if (!node) return std::nullopt;
  if (auto* type = FastCast<const ITypeNode>(node)) return TypeHelpers::HeaderString(*type, true, true, naming);
  if (auto* function = FastCast<const IFunctionNode>(node)) {
    uint64_t flags = HeaderOptions::ShowName | (withTemplates ? HeaderOptions::ShowTemplates : 0);
    return FunctionHelpers::HeaderString(*function, true, TypeSources::DeclaredHint | TypeSources::PhpDoc,
                                         TypeSources::DeclaredHint | TypeSources::PhpDoc, true, false, 0,
                                         HeaderOptions::Pack(flags, 60), naming);
  }
  auto* member = FastCast<const Tables::ITableTypeMember>(node);
  if (auto* variable = FastCast<const IVariableNode>(node)) {
    std::u16string header;
    if (auto keyword = variable->VariableKeyword(); keyword && !keyword->empty()) header += u"(" + *keyword + u") ";
    // The mask has meaning only together with the context that was filled along with it, so the
    // same ctx must answer IsMixed and ToString.
    ControlFlow::TypeRef::TypeRefContext ctx;
    const TypeRef::TypeRefMask mask = variable->GetExpectedType(ctx, nullptr, 0);
    // A type that tells the reader nothing (void, any or mixed) is left out, and the header then
    // starts at the owner or the dollar sign.
    if (!mask.IsVoid() && !mask.IsAnyType() && !ctx.IsMixed(mask)) header += ctx.ToString(mask) + u" ";
    if (member) header += std::u16string(SimpleName(member->MemberOf())) + u"::";
    header += u"$";
    header += node->Name();
    if (node->Kind() == NodeKind::NamedArgument) AppendValue(header, variable->InitialValue());
    return header;
  }
  if (auto* constant = FastCast<const IConstantNode>(node)) {
    std::u16string header;
    if (member) {
      // The low two bits hold the visibility: with neither set no word is written, and bit 1 is
      // tested first. A constant X of class N\C with the value 2 in these bits, no known type and
      // the known value 5 reads "protected const C::X = 5".
      const auto a = static_cast<uint16_t>(member->MemberAttributes());
      if ((a & 3) != 0) {
        header += (a & 1) ? u"private " : u"protected ";
        if (a & 64) header += u"final ";
      }
    }
    header += FastCast<const IEnumCaseNode>(node) ? u"case " : u"const ";
    if (auto type = constant->KnownType(); type && !type->empty())
      header += NameHelpers::ShortenNames(*type, naming, false, true, 0, nullptr, 0) + u" ";
    if (member) header += std::u16string(SimpleName(member->MemberOf())) + u"::";
    header += node->Name();
    AppendValue(header, constant->KnownValue());
    return header;
  }
  if (FastCast<const IKeywordNode>(node)) {
    // Tested before the summary, so a keyword with a snippet gets a header even when it has no
    // summary.
    if (auto* snippet = FastCast<const INodeWithSnippet>(node)) {
      if (auto text = snippet->Snippet(); text && !text->empty()) return u"snippet " + std::u16string(node->Name());
    }
    if (IsBlank(node->Summary())) return std::nullopt;
    return u"keyword " + std::u16string(node->Name());
  }
  if (node->Kind() == NodeKind::Namespace) return u"namespace " + std::u16string(node->Name());
  if (node->Kind() == NodeKind::Label) return u"label " + std::u16string(node->Name());
  return std::nullopt;
}

}  // namespace Quillon::PHP::Nodes::Helpers
