#pragma once
// A Blade template seen as PHP: the template's PHP pieces copied verbatim,
// each wrapped in PHP tags, and a segment for every piece so that positions
// map back to the template.
#include <memory>
#include <vector>

#include "features/SimpleHtmlScaner.h"
#include "server/TextProjection.h"

namespace Quillon::PHP::LanguageServer {

class BladeProjectionUtils {
 public:
  BladeProjectionUtils() = delete;
  static std::shared_ptr<TextProjection> CreateBladeProjection(const std::shared_ptr<const ITextSnap>& snapshot);
  // The HTML tokens of the template outside every segment, gap by gap, each
  // gap scanned from the scanner's initial state. A missing projection is an
  // argument-null error naming "projection".
  static std::vector<Editor::SimpleHtmlScaner::HtmlToken> TokenizeHtmlInProjection(const ITextProjection* projection);
};

}  // namespace Quillon::PHP::LanguageServer
