/*
 * Computes help addresses and descriptions for built-in symbols and PHPDoc tags. Names are first
 * normalised to the spelling of the manual's pages, then joined as two parts with a dot and put
 * after the base address. For a library node the search climbs from the node through its owners
 * until one of them yields a page. The PHPDoc part merges the tag catalogue with the description
 * table into one dictionary, built on first use.
 */
#include "model/library/ManualUtils.h"

#include <atomic>

#include <unicode/uchar.h>

#include "model/contracts/Nodes.h"
#include "model/library/BaseLibraryNode.h"
#include "model/library/PhpManual.h"
#include "phpdoc/tags/DocTagsCatalog.h"
#include "platform/Ascii.h"
#include "platform/StringTables.h"
#include "platform/Utf.h"
#include "platform/FastCast.h"
#include "platform/AtomicSharedPtr.h"

namespace Quillon::PHP::Nodes::ManualHelp {

namespace {

// Works on single UTF-16 units and keeps the length. Surrogates are copied unchanged, because half
// a pair has no case of its own; letters outside the basic plane therefore keep their case.
std::u16string Lower(std::u16string_view text) {
  std::u16string result(text);
  for (char16_t& c : result) {
    if (c < 0x80) c = Platform::AsciiToLower(c);
    else if (c < 0xD800 || c > 0xDFFF) c = static_cast<char16_t>(u_tolower(c));
  }
  return result;
}

// The node's owner when it is a library node (a member's type).
const Library::BaseLibraryNode* OwnerOf(const Library::BaseLibraryNode* node) {
  return FastCast<const Library::BaseLibraryNode>(node->Parent());
}

}  // namespace

// For example, __construct becomes construct and My\Foo_Bar becomes my-foo-bar. Nullopt passes
// through.
std::optional<std::u16string> ManualUtils::F1HelpNormalizeName(std::optional<std::u16string_view> name) {
  if (!name) return std::nullopt;
  std::u16string_view text = *name;
  // Must run before underscores turn into dashes, or the prefix would no longer be recognised. One
  // pair is removed, so a single leading underscore ends up as a dash.
  if (text.starts_with(u"__")) text.remove_prefix(2);
  std::u16string result = Lower(text);
  for (char16_t& c : result)
    if (c == u'_' || c == u'\\') c = u'-';
  return result;
}

// Both dereferences are valid because a present name always gives a present result. DateTime and
// __construct give datetime.construct; dots inside a part are kept.
std::u16string PhpStubsNodesLocation::RelativeUri(std::u16string_view first, std::u16string_view second) {
  return *ManualUtils::F1HelpNormalizeName(first) + u"." + *ManualUtils::F1HelpNormalizeName(second);
}

// For example, _SERVER becomes server and _ENV becomes environment. The two special cases are
// compared after stripping, so they match with or without the underscore.
std::u16string PhpStubsNodesLocation::GetAutoGlobalVarName(std::optional<std::u16string_view> name) {
  if (!name) return u"";
  std::u16string result;
  for (char16_t c : Lower(*name))
    if (c != u'-' && c != u'_') result += c;
  if (result == u"env") return u"environment";
  if (result == u"cookie") return u"cookies";
  return result;
}

std::u16string PhpStubsNodesLocation::GetAutoGlobalVarHelpUrl(std::u16string_view name) {
  return std::u16string(ManualUtils::ManualBaseUrl) + RelativeUri(u"reserved.variables", GetAutoGlobalVarName(name));
}

std::shared_ptr<const INodeSpan> PhpStubsNodesLocation::GetNodeSpan(const INode* node) const {
  if (auto* library = FastCast<const Library::BaseLibraryNode>(node)) return std::make_shared<Library::LibraryNodeSpan>(library);
  return nullptr;
}

// The base class answers first. Otherwise the loop tries the node and then its owners, so a member
// without a page of its own can lead to the page of its type.
bool PhpStubsNodesLocation::TryGetHelpUri(const INode* node, std::u16string& address) const {
  if (DefaultLibraryNodeLocation::TryGetHelpUri(node, address)) return true;
  // Discards whatever the failed base call may have left in the output.
  address.clear();
  std::u16string page;
  for (auto* current = FastCast<const Library::BaseLibraryNode>(node); current && page.empty(); current = OwnerOf(current)) {
    std::u16string uri;
    int32_t line = 0;
    // A page recorded on the node wins over a computed one. It is taken as relative, since the
    // base address is put before it at the end.
    if (current->TryGetUri(uri, line) && !uri.empty()) {
      page = uri;
    } else if (auto* type = FastCast<const ITypeNode>(current)) {
      page = RelativeUri(u"class", type->QualifiedName().ToString());
    } else if (auto* function = FastCast<const IFunctionNode>(current)) {
      // Methods use the type as first part, as in datetime.format; free functions use the word
      // function, as in function.array-map for array_map.
      if (auto* member = FastCast<const Tables::ITableTypeMember>(current))
        page = RelativeUri(member->MemberOf().ToString(), current->Name());
      else
        page = RelativeUri(u"function", function->QualifiedName().ToString());
    } else if (auto* constant = FastCast<const IConstantNode>(current);
               constant && !FastCast<const Tables::ITableTypeMember>(current)) {
      // NULL gives the key php_const_null_url. Such a text is a complete address, so it is
      // returned without the base; if there is none, the loop goes on to the owner.
      std::string key = "php_const_" + Platform::Utf16ToUtf8(Lower(current->Name())) + "_url";
      const Platform::CultureInfo* culture = Resources::PhpManual::Culture();
      auto text = culture ? Resources::PhpManual::GetString(key, *culture) : Resources::PhpManual::GetString(key);
      if (text) {
        address = *text;
        return true;
      }
    }
  }
  if (page.empty()) return false;
  address = std::u16string(ManualUtils::ManualBaseUrl) + page;
  return true;
}

bool BasePhpDocKeywordNode::TryGetSummary(std::u16string& summary) const {
  // Table keys have no at sign, so the first character is dropped. The check for an empty name
  // matters because substr(1) would throw on it. On failure summary is left untouched.
  auto text = Resources::PhpDocKeywords::GetString(Platform::Utf16ToUtf8(std::u16string_view(name_).substr(name_.empty() ? 0 : 1)));
  if (!text) return false;
  summary = *text;
  return true;
}

std::optional<std::u16string> BasePhpDocKeywordNode::F1HelpUrl() const {
  if (!name_.empty()) {
    std::u16string_view uri;
    if (DocComments::DocTagsCatalog::Instance().TryGetTagUri(std::u16string_view(name_).substr(1), uri)) return std::u16string(uri);
  }
  // A bare at sign names no tag, so no page can be formed.
  if (name_.empty() || name_ == u"@") return std::nullopt;
  std::u16string tag = Lower(name_.front() == u'@' ? std::u16string_view(name_).substr(1) : std::u16string_view(name_));
  // The page for this tag has a different name: @inheritDoc is lowered to inheritdoc and then
  // mapped here.
  if (tag == u"inheritdoc") tag = u"inlineinheritdoc";
  return std::u16string(ManualUtils::PhpDocTagHelpBase) + tag + u".pkg.html";
}

std::optional<std::u16string> BasePhpDocKeywordNode::Snippet() const {
  std::u16string_view snippet;
  if (!name_.empty() && DocComments::DocTagsCatalog::Instance().TryGetTagSnippet(std::u16string_view(name_).substr(1), snippet))
    return std::u16string(snippet);
  return std::nullopt;
}

// Keys include the at sign and are compared without regard to case.
const PhpDocNodes::Dictionary& PhpDocNodes::PHPDocKeywords() {
  static Platform::AtomicSharedPtr<const Dictionary> slot;
  if (auto known = slot.load()) return *known;
  auto built = std::make_shared<Dictionary>();
  // The key is copied from the node before emplace takes the pointer over, as arguments are
  // evaluated before the call.
  for (auto& node : ReadPHPDocKeywords()) built->emplace(std::u16string(node->Name()), std::move(node));
  std::shared_ptr<const Dictionary> expected, fresh = built;
  // The first finished dictionary wins; it is never replaced, so the
  // reference stays valid.
  if (!slot.compare_exchange_strong(expected, fresh)) return *expected;
  return *fresh;
}

std::vector<std::shared_ptr<const BasePhpDocKeywordNode>> PhpDocNodes::ReadPHPDocKeywords() {
  std::vector<std::shared_ptr<const BasePhpDocKeywordNode>> nodes;
  // Ignores case, so the spelling seen first is kept. The catalogue is read first and thus
  // prevails over the description table.
  std::unordered_map<std::u16string, bool, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual> seen;
  auto add = [&](std::u16string_view name) {
    if (seen.emplace(std::u16string(name), true).second) nodes.push_back(std::make_shared<BasePhpDocKeywordNode>(u"@" + std::u16string(name)));
  };
  for (std::u16string_view name : DocComments::DocTagsCatalog::Instance().TagNames()) add(name);
  for (const auto& entry : Resources::PhpDocKeywords::Entries()) add(Platform::Utf8ToUtf16(entry.Key));
  return nodes;
}

}  // namespace Quillon::PHP::Nodes::ManualHelp
