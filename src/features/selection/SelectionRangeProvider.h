#pragma once
// Selection ranges: for a caret, the smallest syntax element around it that is
// worth selecting and the chain of ever larger ranges around that element
// (its documentation comment, a parameter list, the enclosing elements up to
// the file), which an editor uses to grow and shrink a selection. Only the
// PHP regions of a file have them.
#include <cstdint>
#include <memory>
#include <span>

#include "features/editor/SpanUtils.h"
#include "server/protocol/EditorExtensionRecords.h"
#include "server/protocol/LanguageFeatureRecords.h"
#include "text/LineBreaks.h"

namespace Quillon::PHP::Syntax::Ast {
class LangElement;
class GlobalCode;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::Features::Selection {

using SelectionRange = ::Quillon::PHP::LanguageServer::Protocol::SelectionRange;

class SelectionRangeProvider {
 public:
  SelectionRangeProvider() = delete;
  using PhpArtifact = LSP::Protocol::Quillon::PhpArtifact;
  using SourceRangeMapper = LanguageServer::SpanUtils::SourceRangeMapper;

  // The innermost level of the chain at an offset of the tree's text, or null
  // when the offset is outside every PHP region or nothing there can be
  // selected. `lines` converts the tree's spans; `map`, when given, carries
  // them to the client's text (a projected document), where the regions are
  // and where `regionOffset` (when given) is the caret.
  static std::shared_ptr<SelectionRange> ResolveAt(Syntax::Ast::GlobalCode* root, std::span<const PhpArtifact> regions,
                                                   int32_t offset, const Text::ILineBreaks& lines,
                                                   const SourceRangeMapper* map = nullptr, int32_t regionOffset = -1);
  // Whether an element can be a level of the chain.
  static bool IsAllowedSelection(const Syntax::Ast::LangElement* element);
  // The chain of an element, innermost first; null for none.
  static std::shared_ptr<SelectionRange> CreateSelectionRange(const Text::ILineBreaks& lines,
                                                              const Syntax::Ast::LangElement* element,
                                                              const SourceRangeMapper* map = nullptr);
};

}  // namespace Quillon::PHP::Features::Selection
