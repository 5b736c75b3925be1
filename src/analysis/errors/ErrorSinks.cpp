#include "analysis/errors/ErrorSinks.h"

#include "platform/Exceptions.h"

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

using Errors::AnalysisSeverity;
using Errors::ErrorInfo;
using Errors::ErrorKind;
using Errors::LegacyErrorInfo;

void ErrorSink::Error(std::shared_ptr<CommonError> error) {
  if (!error) throw Platform::ArgumentNullException("error");
  if (!errors_) errors_ = std::make_unique<std::vector<std::shared_ptr<CommonError>>>();
  errors_->push_back(std::move(error));
}

void ErrorSink::Error(const Text::Span& span, const PHP::Errors::ErrorInfo& info, std::span<const std::u16string> args) {
  const bool syntaxError = info == PHP::Errors::FatalErrors::SyntaxError;
  const int32_t code = syntaxError ? 2014 : info.Id;
  const int32_t severity = syntaxError ? 3 : info.Severity;
  // The key is the code text ("PHP2014"), which the name and description
  // tables do not hold: both show the code.
  const std::u16string codeText = ErrorInfo::GetErrorCode(code);
  auto descriptor = std::make_shared<const LegacyErrorInfo>(code, std::string(codeText.begin(), codeText.end()),
                                                            LegacyErrorInfo::FromLegacy(severity), ErrorKind::Semantic,
                                                            info);
  std::vector<Errors::MessageArgument> arguments(args.begin(), args.end());
  Error(std::make_shared<CommonError>(span, std::move(descriptor), std::move(arguments)));
}

bool ErrorSink::HasError() const {
  for (const auto& e : Errors())
    if (e->IsError()) return true;
  return false;
}

bool ErrorSink::HasSyntaxError() const {
  for (const auto& e : Errors())
    if (e->Info().Code() == 2014) return true;
  return false;
}

Utilities::ObjectPool<ErrorSink>& ErrorSink::Pool() {
  static Utilities::ObjectPool<ErrorSink> pool([] { return std::make_unique<ErrorSink>(); },
                                               [](ErrorSink& sink) { sink.Clear(); });
  return pool;
}

std::shared_ptr<CommonError> CommonErrorSink::Add(std::shared_ptr<CommonError> error) {
  if (!error) throw Platform::ArgumentNullException("error");
  errors_.push_back(error);
  return error;
}

void CommonErrorSink::CopyTo(ICommonErrorSink& target) const {
  if (!target.IsEnabled()) return;
  for (const auto& e : errors_) target.Add(e);
}

Utilities::ObjectPool<CommonErrorSink>& CommonErrorSinkPool::Pool() {
  static Utilities::ObjectPool<CommonErrorSink> pool([] { return std::make_unique<CommonErrorSink>(); },
                                                     [](CommonErrorSink& sink) { sink.Clear(); });
  return pool;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
