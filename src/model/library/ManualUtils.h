#pragma once
// Help addresses of the built-ins: pages of the public PHP manual computed
// from a symbol's kind and name, the location object of the manual
// libraries that answers them, and the PHPDoc tag keyword nodes.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/library/KeywordNodes.h"
#include "model/library/LibraryNodeLocation.h"
#include "platform/StringComparison.h"

namespace Quillon::PHP::Nodes::ManualHelp {

struct ManualUtils {
  // The manual's folder of pages, ending with "/".
  static constexpr std::u16string_view ManualBaseUrl = u"https://www.php.net/manual/en/";
  static constexpr std::u16string_view PhpDocTagHelpBase =
      u"https://manual.phpdoc.org/HTMLSmartyConverter/PHP/phpDocumentor/tutorial_tags.";
  // Without a leading "__", "_" and "\" as "-", lower case.
  static std::optional<std::u16string> F1HelpNormalizeName(std::optional<std::u16string_view> name);
};

class PhpStubsNodesLocation : public Library::DefaultLibraryNodeLocation {
 public:
  static std::u16string RelativeUri(std::u16string_view first, std::u16string_view second);
  // Lower case without "-" and "_"; env is environment, cookie cookies.
  static std::u16string GetAutoGlobalVarName(std::optional<std::u16string_view> name);
  static std::u16string GetAutoGlobalVarHelpUrl(std::u16string_view name);

  std::shared_ptr<const INodeSpan> GetNodeSpan(const INode* node) const override;
  bool TryGetHelpUri(const INode* node, std::u16string& address) const override;
};

class BasePhpDocKeywordNode final : public Library::KeywordNode, public virtual INodeWithSnippet {
 public:
  // The tag's name with its "@".
  explicit BasePhpDocKeywordNode(std::u16string name) : name_(std::move(name)) {}
  std::u16string_view Name() const override { return name_; }
  bool TryGetSummary(std::u16string& summary) const override;
  std::optional<std::u16string> F1HelpUrl() const override;
  std::optional<std::u16string> Snippet() const override;

 private:
  std::u16string name_;
};

struct PhpDocNodes {
  using Dictionary = std::unordered_map<std::u16string, std::shared_ptr<const BasePhpDocKeywordNode>,
                                        Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual>;
  static const Dictionary& PHPDocKeywords();
  // The catalogue's tags, then the texts' keys, each name once.
  static std::vector<std::shared_ptr<const BasePhpDocKeywordNode>> ReadPHPDocKeywords();
};

}  // namespace Quillon::PHP::Nodes::ManualHelp
