/*
 * Turns analysis errors into protocol diagnostics and wraps code actions as hint errors that take
 * the same route. ToDiagnostic fills the record and asks ErrorDiagnosticSeverity for the severity,
 * which first applies the conventions through TryGetSeverity and then maps the result to the
 * protocol's scale. A code action enters through ToCommonError, whose HintError keeps the action
 * so that its own convention key can be read later.
 */
#include "features/editor/ErrorUtils.h"

#include <string>
#include <unordered_map>

#include "analysis/errors/ConventionUtils.h"
#include "platform/Exceptions.h"
#include "platform/FastCast.h"
#include "platform/Utf.h"

namespace Quillon::PHP::Features::Editor {

using ControlFlow::ConventionUtils;

namespace {

const std::unordered_map<int32_t, std::vector<DiagnosticTag>>& TagTable() {
  // Built on the first call and never changed, so the pointers GetErrorTags hands out into it stay
  // valid after the call.
  static const std::unordered_map<int32_t, std::vector<DiagnosticTag>> table = {
      {411, {DiagnosticTag::Unnecessary}},  // UnusedLabel
      {419, {DiagnosticTag::Unnecessary}},  // UnreachableCode
      {421, {DiagnosticTag::Unnecessary}},  // UnusedVariable
      {6405, {DiagnosticTag::Unnecessary}}, // RemovedConstruct
      {7101, {DiagnosticTag::Unnecessary}}, // UnusedUse
      {7102, {DiagnosticTag::Unnecessary}}, // UnnecessaryParentheses
      {7104, {DiagnosticTag::Unnecessary}}, // UnnecessarySymbol
      {6403, {DiagnosticTag::Deprecated}},  // DeprecatedConstruct
      {6406, {DiagnosticTag::Deprecated}},  // UserDeprecated
  };
  return table;
}

// Codes whose messages and warnings read better faded than underlined.
bool IsHintCode(int32_t code) { return code == 419; }

}  // namespace

HintError::HintError(std::shared_ptr<const Refactoring::CodeActions::ICodeAction> action, std::u16string label)
    : ErrorInfo(HintErrorCode, "HintError", ControlFlow::Analysis::Errors::AnalysisSeverity::Hint, ControlFlow::Analysis::Errors::ErrorKind::Semantic),
      action_(std::move(action)), label_(std::move(label)) {
  // The member is tested, not the parameter, which has already been moved from at this point.
  if (!action_) throw Platform::ArgumentNullException("action");
}

std::u16string HintError::FormatString() const { return label_ + u": " + action_->Title(); }

std::shared_ptr<ErrorUtils::CommonError> ErrorUtils::ToCommonError(
    std::shared_ptr<const Refactoring::CodeActions::ICodeAction> action, std::u16string label) {
  // Checked before the span is read below; the check in HintError's constructor would come too
  // late.
  if (!action) throw Platform::ArgumentNullException("action");
  // The span is copied out before the action is moved into the HintError.
  const Text::Span span = action->Span();
  auto error = std::make_shared<CommonError>(span, std::make_shared<HintError>(std::move(action), std::move(label)));
  error->SetSeverity(AnalysisSeverity::Hint);
  return error;
}

bool ErrorUtils::TryGetSeverity(const IConventionContext* conventions, AnalysisSeverity defaultSeverity,
                                const ErrorInfo& info, AnalysisSeverity& severity) {
  // Set first, so the caller has a usable severity even without conventions.
  severity = defaultSeverity;
  if (conventions == nullptr || conventions->IsEmpty()) return true;
  std::string value;
  bool found = conventions->TryGetConvention(ConventionUtils::ConventionName(info.Code()), value);
  // The general key is asked only when the code's own key is absent. An own key that is present
  // but empty still blocks the general one and leaves the default.
  if (!found) found = conventions->TryGetConvention(ConventionUtils::GeneralKey, value);
  if (found && !value.empty()) severity = ConventionUtils::ParseSeverity(value, severity);
  // A hint of a code action: the action's own key has the last word.
  if (info.Code() == HintError::HintErrorCode)
    if (const auto* hint = dynamic_cast<const HintError*>(&info)) {
      const auto& key = hint->Action()->Info().EditorConfigKey;
      // This runs after the general lookup so that the action's key overrides it; an absent or
      // empty value keeps the severity found so far.
      if (key && !key->empty() && conventions->TryGetConvention(Platform::Utf16ToUtf8(*key), value) && !value.empty())
        severity = ConventionUtils::ParseSeverity(value, severity);
    }
  return true;
}

DiagnosticSeverity ErrorUtils::ErrorDiagnosticSeverity(const CommonError& error, const IConventionContext* conventions) {
  AnalysisSeverity severity = error.Severity();
  // The default is passed by value, so the same variable can serve as input and output.
  TryGetSeverity(conventions, severity, error.Info(), severity);
  const int32_t code = error.Info().Code();
  switch (severity) {
    case AnalysisSeverity::Message:
      // Code 419 as a message or warning becomes a hint, while another code keeps Information or
      // Warning. As an error it is not softened.
      return IsHintCode(code) ? DiagnosticSeverity::Hint : DiagnosticSeverity::Information;
    case AnalysisSeverity::Warning:
      return IsHintCode(code) ? DiagnosticSeverity::Hint : DiagnosticSeverity::Warning;
    case AnalysisSeverity::Error:
    case AnalysisSeverity::FatalError:
      return DiagnosticSeverity::Error;
    case AnalysisSeverity::Hidden: {
      // Hidden hints and messages disappear; a hidden warning or error still
      // reaches the client, as a hint.
      const AnalysisSeverity byDefault = error.Info().DefaultSeverity();
      // The descriptor's default decides here, since the severity after the conventions is Hidden
      // in both cases.
      return byDefault == AnalysisSeverity::Hint || byDefault == AnalysisSeverity::Message ? DiagnosticSeverity::Ignored
                                                                                            : DiagnosticSeverity::Hint;
    }
    default:
      return DiagnosticSeverity::Hint;
  }
}

const std::vector<DiagnosticTag>* ErrorUtils::GetErrorTags(const ErrorInfo& info) {
  auto it = TagTable().find(info.Code());
  return it == TagTable().end() ? nullptr : &it->second;
}

Diagnostic ErrorUtils::ToDiagnostic(const CommonError& error, const SourceRangeMapper& mapToSourceRange,
                                    const IConventionContext* conventions) {
  Diagnostic diagnostic;
  diagnostic.Code = error.Info().ErrorCode();
  diagnostic.Source = u"PHP";
  diagnostic.Message = error.ToString();
  // This tests the error's own severity, before the conventions: an error that only the
  // conventions hide keeps its tags.
  if (error.Severity() != AnalysisSeverity::Hidden) {
    if (const auto* tags = GetErrorTags(error.Info())) diagnostic.Tags = *tags;
  }
  // The result can be Ignored; the diagnostic is still returned, and leaving it out is up to the
  // caller.
  diagnostic.Severity = ErrorDiagnosticSeverity(error, conventions);
  diagnostic.Range = mapToSourceRange ? mapToSourceRange(error.Span()) : Range();
  return diagnostic;
}

}  // namespace Quillon::PHP::Features::Editor
