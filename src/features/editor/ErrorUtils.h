#pragma once
// Analysis errors as the client sees them: protocol diagnostics with the
// severity the file's .editorconfig conventions give, the range in the
// client's document, and tags that let editors fade unnecessary code or
// strike deprecated code.
#include <functional>
#include <vector>

#include "analysis/errors/CommonError.h"
#include "frame/DocumentRecords.h"
#include "frame/MessageRecords.h"
#include "model/config/IConventionContext.h"
#include "text/Span.h"

namespace Quillon::PHP::Features::Editor {

using Quillon::LanguageServer::Protocol::Diagnostic;
using Quillon::LanguageServer::Protocol::DiagnosticSeverity;
using Quillon::LanguageServer::Protocol::DiagnosticTag;
using Quillon::LanguageServer::Protocol::Range;

// The document's text mapping as the diagnostics need it: a span of the
// parsed text as a range of the client's document, all zeros when the span
// cannot be mapped. The server passes its projection's mapping (which lives
// above this layer).
using SourceRangeMapper = std::function<Range(Text::Span)>;

class ErrorUtils {
 public:
  ErrorUtils() = delete;
  using CommonError = ControlFlow::Analysis::Errors::CommonError;
  using ErrorInfo = ControlFlow::Analysis::Errors::ErrorInfo;
  using AnalysisSeverity = ControlFlow::Analysis::Errors::AnalysisSeverity;
  using IConventionContext = Utils::EditorConfig::IConventionContext;

  // The diagnostic of an error: range, severity, code text, source "PHP",
  // message, and tags (none for an error whose own severity is Hidden).
  // `conventions` may be null.
  static Diagnostic ToDiagnostic(const CommonError& error, const SourceRangeMapper& mapToSourceRange,
                                 const IConventionContext* conventions);
  // The protocol severity after the conventions; Ignored (-1) means "do not send".
  static DiagnosticSeverity ErrorDiagnosticSeverity(const CommonError& error, const IConventionContext* conventions);
  // The severity after the conventions: the code's own key, else the general
  // key, read over `defaultSeverity`. Always true.
  static bool TryGetSeverity(const IConventionContext* conventions, AnalysisSeverity defaultSeverity,
                             const ErrorInfo& info, AnalysisSeverity& severity);
  // The tags of the descriptor's code, or null.
  static const std::vector<DiagnosticTag>* GetErrorTags(const ErrorInfo& info);
};

}  // namespace Quillon::PHP::Features::Editor
