#pragma once
// The regions of a document written in another language than the text around
// them: the PHP blocks of a PHP file (open tag to close tag), or the projected
// regions of a template, each with its separators, its range, and where it
// stands in the surrounding HTML (text, inside a tag, style or script content,
// an HTML comment). Editors use them to run the right embedded services.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "features/editor/DocumentView.h"
#include "server/protocol/EditorExtensionRecords.h"
#include "text/LineBreaks.h"
#include "text/Span.h"

namespace Quillon::PHP::Features::Editor {

class PhpArtifactsProvider {
 public:
  PhpArtifactsProvider() = delete;
  using PhpArtifact = LSP::Protocol::Quillon::PhpArtifact;
  using Language = LSP::Protocol::Quillon::PhpArtifactLanguage;
  using LocationKind = LSP::Protocol::Quillon::PhpArtifactLocationKind;

  // One region before its location is known: the opening separator starts
  // the outer span, the closing one ends it.
  struct Region {
    Language RegionLanguage = Language::PHP;
    Text::Span Outer;
    Text::Span Inner;
  };

  // The artifacts of the document, sorted by position; none for no document.
  static std::vector<PhpArtifact> GetPhpArtifacts(const DocumentView* document);
  // The artifacts of a plain PHP text: one per open tag, up to its close tag
  // or the end of the text.
  static std::vector<PhpArtifact> FromText(std::u16string_view text, const Text::ILineBreaks& lineBreaks);

  // The region between an opening and a closing separator, each measured
  // without trailing white space; false (nothing added) when a span is
  // negative or ends beyond the text.
  static bool Add(std::vector<Region>& regions, Language language, Text::Span opening, Text::Span closing,
                  std::u16string_view text);
  // Where each region stands in the HTML of the gaps between them.
  static std::vector<LocationKind> ResolveLocation(std::span<const Region> regions, std::u16string_view text);
  static std::vector<PhpArtifact> ToArtifacts(std::span<const Region> regions, std::u16string_view text,
                                              const Text::ILineBreaks& lineBreaks);
};

}  // namespace Quillon::PHP::Features::Editor
