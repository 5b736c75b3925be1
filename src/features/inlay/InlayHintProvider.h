#pragma once
// Inlay hints as the client takes them: the resolver's hints of the requested
// range of a document, mapped to the client's text, with their protocol kind
// and, where the options allow, an edit that writes the hint into the code.
#include <cstdint>
#include <vector>

#include "features/editor/DocumentView.h"
#include "features/inlay/InlayHintsResolver.h"
#include "platform/Cancellation.h"
#include "server/protocol/LanguageFeatureRecords.h"

namespace Quillon::PHP::CodeSense::InlayHints {

struct InlayHintProvider {
  using InlayHint = ::Quillon::LanguageServer::Protocol::InlayHint;
  using InlayHintKind = ::Quillon::LanguageServer::Protocol::InlayHintKind;
  using Range = ::Quillon::LanguageServer::Protocol::Range;

  // The hints of the range; empty when the document has no parse of its
  // current text (the hints would stand at outdated places), for the
  // all-zero range and for a range the hints all lie outside. A hint at the
  // range's end is left out, one at its start kept.
  static std::vector<InlayHint> GetInlayHints(const Features::Editor::DocumentView& view,
                                              const InlayHintsResolver::Project& project, const Range& range, int32_t flags,
                                              bool insertOnDoubleClick, const Platform::CancellationToken& token);

  // The protocol kind of a hint kind; 0 is none (written without "kind").
  static int32_t GetKind(int32_t kind);
  // Whether a hint of the kind may be written into the code: never the "&"
  // marks and the variable and trace types; parameter names only where PHP
  // has named arguments (a project for PHP below 8.0 gets none).
  static bool AllowInsert(int32_t kind, const Nodes::Environments::IPhpEnvironment* environment);
};

}  // namespace Quillon::PHP::CodeSense::InlayHints
