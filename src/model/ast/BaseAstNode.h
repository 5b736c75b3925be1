#pragma once
// The base of every declaration node that stands over a syntax element
// (functions, methods, constants, types, fields, properties) and the file node
// at the root of their tree. It derives what they share from the element and
// its doc block: span, location, file, summary, help link, see-also,
// deprecation, and the fully qualified text of PHPDoc types.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/contracts/Environments.h"
#include "model/contracts/NodeKind.h"
#include "model/contracts/TypeRefMask.h"
#include "model/project/BaseNode.h"
#include "text/Span.h"

namespace Quillon::PHP::Syntax::Ast {
class GlobalCode;
class IDocBlock;
class LangElement;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::Nodes::Ast {

using TypeRefMask = TypeRef::TypeRefMask;

class BaseAstNode : public BaseNode, public virtual INodeWithElement, public virtual INodeWithSeeAlso {
 public:
  using BaseNode::BaseNode;

  // The doc block kept in the element's bag, or null. Nodes whose block comes
  // from elsewhere (inherited, found at construction) override it.
  virtual Syntax::Ast::IDocBlock* PHPDocBlock() const;

  // The element's span; the invalid span without an element.
  Text::Span Span() const;
  std::shared_ptr<const INodeSpan> NodeSpan() const override;
  // The root element of the file: that of the file node at the top of the
  // parent chain. Any other top is a programming error (std::bad_cast).
  const Syntax::Ast::GlobalCode* GlobalCode() const;
  std::u16string FileName() const;

  // The first @link of the doc block when it is an absolute http or https
  // address; anything else (other schemes, no address) gives null.
  std::optional<std::u16string> F1HelpUrl() const override;
  // The text of the first @see tag of the element's own doc block.
  std::optional<std::u16string> SeeAlso() const override;
  bool TryGetSummary(std::u16string& summary) const override;

  // Deprecated (with the version a deprecation text begins with, and the
  // rest as message) or None.
  PlatformCheckResult CheckTargetPlatform(const Environments::PhpEnvironmentId& environment,
                                          std::optional<Environments::Version>& version,
                                          std::optional<std::u16string>& message,
                                          std::optional<std::u16string>& replacement) const {
    return CheckTargetPlatform(true, environment, version, message, replacement);
  }

 protected:
  // The same for a node whose cached flags may already tell it is not
  // deprecated: then the attributes and doc comment are not read.
  PlatformCheckResult CheckTargetPlatform(bool mayBeDeprecated, const Environments::PhpEnvironmentId& environment,
                                          std::optional<Environments::Version>& version,
                                          std::optional<std::u16string>& message,
                                          std::optional<std::u16string>& replacement) const;

 public:

  // The type text with its class names fully qualified (no leading
  // backslash) as the node's place reads them; keywords, static, parent,
  // template and alias names stay. Null for an empty text, "" for one that
  // does not parse.
  static std::optional<std::u16string> TranslatePHPDocTypeNames(const BaseAstNode* node, std::u16string_view typeText);
};

}  // namespace Quillon::PHP::Nodes::Ast
