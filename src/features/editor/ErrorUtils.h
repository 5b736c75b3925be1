#pragma once
// Analysis errors as the client sees them: protocol diagnostics with the
// severity the file's .editorconfig conventions give, the range in the
// client's document, and tags that let editors fade unnecessary code or
// strike deprecated code.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/errors/CommonError.h"
#include "features/refactoring/codeactions/CodeActionInfo.h"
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

// The descriptor of a code-action hint: code 7103, a hint by default, its
// message the label ("Hint") and the action's title. The action's own
// .editorconfig key sets its severity over the code's and the general key.
class HintError final : public ControlFlow::Analysis::Errors::ErrorInfo {
 public:
  static constexpr int32_t HintErrorCode = 7103;
  // A missing action is an ArgumentNullException naming "action". `label`
  // is the server's text for hints.
  explicit HintError(std::shared_ptr<const Refactoring::CodeActions::ICodeAction> action, std::u16string label = u"Hint");
  const std::shared_ptr<const Refactoring::CodeActions::ICodeAction>& Action() const { return action_; }
  std::u16string FormatString() const override;

 private:
  std::shared_ptr<const Refactoring::CodeActions::ICodeAction> action_;
  std::u16string label_;
};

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
  // key, read over `defaultSeverity`; for a code-action hint then the
  // action's key over that. Always true.
  static bool TryGetSeverity(const IConventionContext* conventions, AnalysisSeverity defaultSeverity,
                             const ErrorInfo& info, AnalysisSeverity& severity);
  // The tags of the descriptor's code, or null.
  static const std::vector<DiagnosticTag>* GetErrorTags(const ErrorInfo& info);
  // The hint of a code action: its applicable span, a HintError holding it,
  // severity Hint. A missing action is an ArgumentNullException naming "action".
  static std::shared_ptr<CommonError> ToCommonError(std::shared_ptr<const Refactoring::CodeActions::ICodeAction> action,
                                                    std::u16string label = u"Hint");
};

}  // namespace Quillon::PHP::Features::Editor
