#pragma once
// Receivers of diagnostics: the sink of one parse or validation pass (which
// also takes the parser's own reports) and the sink of the flow checks, each
// with a pool so that a pass borrows one instead of allocating.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "analysis/errors/CommonError.h"
#include "parser/SyntaxErrors.h"
#include "text/ObjectPool.h"
#include "text/Span.h"

namespace Quillon::PHP::ControlFlow {
class IRoutine;
}  // namespace Quillon::PHP::ControlFlow

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

using Errors::CommonError;

// Collects the errors of one parse or one validation pass.
class ErrorSink final : public PHP::Errors::IErrorSink<Text::Span> {
 public:
  void Error(std::shared_ptr<CommonError> error);
  // A parser report: wrapped into a descriptor of the parser's code and
  // severity (the generic syntax error is code 2014, fatal) and appended.
  void Error(const Text::Span& span, const PHP::Errors::ErrorInfo& info, std::span<const std::u16string> args) override;

  // The collected errors in order; empty while nothing was added.
  std::span<const std::shared_ptr<CommonError>> Errors() const {
    return errors_ ? std::span<const std::shared_ptr<CommonError>>(*errors_) : std::span<const std::shared_ptr<CommonError>>();
  }
  bool HasErrors() const { return errors_ && !errors_->empty(); }
  // Some collected error is an error (severity 2 or 3).
  bool HasError() const;
  // Some collected error is the parser's generic syntax error.
  bool HasSyntaxError() const;
  void Clear() {
    if (errors_) errors_->clear();
  }

  static Utilities::ObjectPool<ErrorSink>& Pool();

 private:
  // Made on the first error: most passes report nothing.
  std::unique_ptr<std::vector<std::shared_ptr<CommonError>>> errors_;
};

class ICommonErrorSink {
 public:
  virtual ~ICommonErrorSink() = default;
  virtual bool IsEnabled() const = 0;
  // Takes the error and returns the one the caller should adjust further
  // (an earlier equal error, for sinks that drop duplicates).
  virtual std::shared_ptr<CommonError> Add(std::shared_ptr<CommonError> error) = 0;
};

class CommonErrorSink final : public ICommonErrorSink {
 public:
  bool IsEnabled() const override { return true; }
  std::shared_ptr<CommonError> Add(std::shared_ptr<CommonError> error) override;
  const std::vector<std::shared_ptr<CommonError>>& Errors() const { return errors_; }
  // Adds every collected error to the target, in order, when the target is enabled.
  void CopyTo(ICommonErrorSink& target) const;
  void Clear() { errors_.clear(); }

 private:
  std::vector<std::shared_ptr<CommonError>> errors_;
};

// The receiver of one routine's finished error list (the project's analysis,
// which keeps the list with the routine's node until the file changes).
class IErrorsHandler {
 public:
  virtual ~IErrorsHandler() = default;
  virtual void HandleErrors(IRoutine& routine, std::vector<std::shared_ptr<CommonError>> errors) = 0;
};

struct CommonErrorSinkPool {
  static Utilities::ObjectPool<CommonErrorSink>& Pool();
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
