/*
 * Holds what the nodes of a library have in common: the link to their library, interned names, the
 * address and line, documentation texts and platform compatibility. The Store methods fill a node
 * from manual data, picking one language per text and pushing it onto the chain owned by texts_,
 * which the readers later search. Addresses are packed and unpacked by the library, so a node
 * without one stores and returns none. Choosing a localized text needs the library as well, for
 * its language.
 */
#include "model/library/BaseLibraryNode.h"

#include <charconv>

#include "model/ast/AstHelpers.h"
#include "model/ast/BaseAstNode.h"
#include "model/library/LibraryNode.h"
#include "platform/StringComparison.h"
#include "syntax/AstNode.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Library {

const LibraryNode* BaseLibraryNode::FindLibrary(const BaseNode* owner) {
  // An owner that is still being built (a type making its methods) is seen
  // as the part of it that is complete, which holds its own library already.
  for (const BaseNode* n = owner; n; n = n->Parent()) {
    auto* node = FastCast<const BaseLibraryNode>(n);
    if (node && node->library_) return node->library_;
    // Only a library's own link is empty.
    if (auto* library = FastCast<const Library::LibraryNode>(n)) return library;
    // A library node with neither a link nor a library's type ends the search, even if it has
    // parents; nodes of other kinds are passed over.
    if (node) return nullptr;
  }
  return nullptr;
}

const LibraryNode* BaseLibraryNode::LibraryNode() const {
  // A library is its own; other nodes without one stay without.
  return library_ ? library_ : FastCast<const Library::LibraryNode>(this);
}

bool BaseLibraryNode::TryGetTables(const BaseNode* node, std::shared_ptr<const Tables::ITables>& tables) {
  for (const BaseNode* n = node; n; n = n->Parent()) {
    if (auto* library = FastCast<const Library::LibraryNode>(n)) {
      // The override, when set, stands in for the library's own tables.
      tables = library->TablesOverride() ? library->TablesOverride() : library->Share<Tables::ITables>(library);
      return true;
    }
    if (auto* declaration = FastCast<const Ast::BaseAstNode>(n)) {
      const Syntax::Ast::LangElement* element = declaration->Element();
      Project::IProjectContainer* project = element ? Ast::AstHelpers::GetProject(element->ContainingSourceUnit()) : nullptr;
      if (project) {
        tables = project->Tables();
        // A project without tables does not end the search; the walk goes on to the parents.
        if (tables) return true;
      }
    }
  }
  tables.reset();
  return false;
}

Syntax::Name BaseLibraryNode::InternName(std::u16string_view text) const {
  if (text.empty()) return Syntax::Name::EmptyName();
  // The first character spares most names the five comparisons. A match ignores case and returns
  // the shared name, so "__CONSTRUCT" comes back in the spelling of Special::Construct().
  if (text[0] == u'_') {
    using Special = Syntax::Name::SpecialMethodNames;
    for (const Syntax::Name* special : {&Special::Construct(), &Special::ToStringName(), &Special::Get(), &Special::Set(),
                                        &Special::Call()})
      if (Platform::OrdinalIgnoreCase::Equals(text, special->Value())) return *special;
  }
  return Syntax::Name(Intern(text));
}

std::u16string BaseLibraryNode::Intern(std::u16string_view text) const {
  // Every caller stores its own copy (a string or a Name), so a look-up in
  // the library's string table first would only add a hash and a probe of
  // the process-wide table per text: a package stub has tens of thousands.
  return std::u16string(text);
}

Syntax::QualifiedName BaseLibraryNode::Intern(const Syntax::QualifiedName& name) const {
  const BaseLibraryNode* owner = LibraryNode();
  if (!owner) owner = this;
  auto parts = name.Namespaces();
  std::vector<Syntax::Name> namespaces = owner->Intern(std::vector<Syntax::Name>(parts.begin(), parts.end()));
  return Syntax::QualifiedName(InternName(name.Name().Value()), namespaces, name.IsFullyQualifiedName());
}

std::vector<Syntax::Name> BaseLibraryNode::Intern(std::vector<Syntax::Name> names) const {
  for (Syntax::Name& n : names) n = InternName(n.Value());
  return names;
}

void BaseLibraryNode::StoreUri(std::u16string_view address) {
  const Library::LibraryNode* library = LibraryNode();
  if (address.empty() || !library) return;
  if (size_t hash = address.find(u'#'); hash != std::u16string_view::npos) {
    std::u16string_view rest = address.substr(hash + 1);
    while (!rest.empty() && (rest.front() == u' ' || rest.front() == u'\t')) rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == u' ' || rest.back() == u'\t')) rest.remove_suffix(1);
    std::string digits(rest.begin(), rest.end());
    // from_chars accepts no leading plus sign, so "+12" has to lose it first.
    if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
    int32_t line = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), line);
    bool whole = error == std::errc() && end == digits.data() + digits.size() && !digits.empty();
    // Narrowing to char keeps only the low byte, so U+0131 would pass as the digit '1'. The
    // original text is checked to reject such characters.
    for (char16_t c : rest)
      if (c > 0x7F) whole = false;
    line_ = whole ? line : 0;
    address = address.substr(0, hash);
  }
  addressId_ = library->PackUri(address);
}

bool BaseLibraryNode::TryGetUri(std::u16string& address, int32_t& line) const {
  // The line is set before any test, so a caller gets it even when the result is false.
  line = line_;
  address.clear();
  const Library::LibraryNode* library = LibraryNode();
  if (addressId_ == 0 || !library) return false;
  auto text = library->UnpackUri(addressId_);
  if (!text) return false;
  address = std::move(*text);
  return true;
}

std::optional<std::u16string_view> BaseLibraryNode::ChooseText(const std::optional<Manual::Model::LocalizedString>& text) const {
  const Library::LibraryNode* library = LibraryNode();
  if (!text || !library) return std::nullopt;
  std::u16string_view language = library->Language().empty() ? std::u16string_view(u"en") : library->Language();
  const std::u16string* chosen = nullptr;
  const std::u16string* english = nullptr;
  for (const auto& [key, value] : *text) {
    // An exact language match ends the loop, while English is only remembered on the way. For "cs"
    // and a text with "en" and "de", the result is the English one.
    if (Platform::OrdinalIgnoreCase::Equals(key, language)) {
      chosen = &value;
      break;
    }
    if (!english && Platform::OrdinalIgnoreCase::Equals(key, u"en")) english = &value;
  }
  if (!chosen) chosen = english;
  // An empty text in the chosen language counts as no text; English is not tried in its place.
  if (!chosen || chosen->empty()) return std::nullopt;
  // Not interned: every store copies the text into its own compressed form,
  // so a shared instance would save nothing and cost a look-up per text.
  return std::u16string_view(*chosen);
}

void BaseLibraryNode::StoreSummary(const std::optional<Manual::Model::LocalizedString>& text) {
  // The old chain is moved into the new entry and the result becomes its head, so earlier texts
  // stay reachable. With no text chosen the chain is left untouched.
  if (auto chosen = ChooseText(text)) texts_ = LibraryNodeText::CreateSummary(*chosen, std::move(texts_), true);
}
void BaseLibraryNode::StoreReturnSummary(const std::optional<Manual::Model::LocalizedString>& text) {
  if (auto chosen = ChooseText(text)) texts_ = LibraryNodeText::CreateReturn(*chosen, std::move(texts_), true);
}
void BaseLibraryNode::StoreParamSummary(const std::optional<Manual::Model::LocalizedString>& text, int32_t index) {
  if (auto chosen = ChooseText(text)) texts_ = LibraryNodeText::CreateParam(*chosen, index, std::move(texts_), true);
}
void BaseLibraryNode::StoreThrows(
    const std::optional<Manual::Model::OrderedDictionary<std::u16string, std::optional<Manual::Model::LocalizedString>>>&
        throws) {
  if (!throws) return;
  for (const auto& [exception, text] : *throws) {
    // Exceptions without a usable text are dropped, so they do not show up in ResolveThrows.
    if (!text) continue;
    auto chosen = ChooseText(text);
    if (!chosen) continue;
    std::u16string name = exception.empty() ? exception : Intern(exception);
    texts_ = LibraryNodeText::CreateThrows(name, *chosen, std::move(texts_), true);
  }
}
void BaseLibraryNode::StoreSeeAlso(const std::optional<std::u16string>& text) {
  if (!text || text->empty()) return;
  texts_ = LibraryNodeText::CreateSeeAlso(Intern(*text), std::move(texts_), true);
}

bool BaseLibraryNode::TryGetSummary(std::u16string& summary) const {
  auto text = LibraryNodeText::ResolveSummary(texts_.get());
  // Unlike an optional result, false here also clears `summary`.
  summary = text.value_or(u"");
  return text.has_value();
}

std::optional<std::u16string> BaseLibraryNode::SeeAlso() const { return LibraryNodeText::ResolveSeeAlso(texts_.get()); }

std::vector<std::pair<std::u16string, std::u16string>> BaseLibraryNode::ResolveThrows(const BaseLibraryNode* node) {
  std::vector<std::pair<std::u16string, std::u16string>> result;
  if (!node) return result;
  // Walks the whole chain, since throws entries are mixed with summaries and other texts; the
  // pairs come out in chain order.
  for (const LibraryNodeText* t = node->texts_.get(); t; t = t->Next())
    if (auto* thrown = FastCast<const ThrowsText>(t)) result.emplace_back(thrown->Exception(), thrown->Text());
  return result;
}

std::optional<std::u16string> BaseLibraryNode::F1HelpUrl() const {
  const Library::LibraryNode* library = LibraryNode();
  std::u16string address;
  if (!library || !library->TryGetHelpUri(this, address)) return std::nullopt;
  return address;
}

std::shared_ptr<const INodeSpan> BaseLibraryNode::NodeSpan() const {
  const Library::LibraryNode* library = LibraryNode();
  return library ? library->GetNodeSpan(this) : nullptr;
}

std::shared_ptr<const LibraryNodeCompatibility> BaseLibraryNode::Compatibility() const {
  return compatibility_ ? compatibility_ : LibraryNodeCompatibility::Any();
}

void BaseLibraryNode::SetCompatibility(std::shared_ptr<const LibraryNodeCompatibility> record) {
  // Any is stored as null and Compatibility() turns null back into it, so unrestricted nodes carry
  // no record. Passing null has the same effect.
  if (record == LibraryNodeCompatibility::Any()) record.reset();
  compatibility_ = std::move(record);
}

PlatformCheckResult BaseLibraryNode::CheckTargetPlatform(const Environments::PhpEnvironmentId& environment,
                                                         std::optional<Environments::Version>& version,
                                                         std::optional<std::u16string>& message,
                                                         std::optional<std::u16string>& replacement) const {
  // The shared pointer returned by Compatibility() lives until the end of this statement, which
  // covers the whole check.
  return LibraryNodeCompatibility::Check(Compatibility().get(), environment, version, message, replacement);
}

void BaseLibraryNode::StoreSummaryGetter(std::function<std::u16string()> getter) {
  // The getter is only stored here, at the head of the chain and in front of the texts already
  // there.
  texts_ = std::make_unique<SummaryTextFunc>(std::move(getter), std::move(texts_));
}

}  // namespace Quillon::PHP::Nodes::Library
