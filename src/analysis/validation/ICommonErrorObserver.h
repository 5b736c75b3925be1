#pragma once
// The receiver of the diagnostics that a validation pass hands on while it
// walks (the doc-comment checks report through it).
#include <memory>

#include "analysis/errors/CommonError.h"

namespace Quillon::PHP::Language::Nodes::Validation {

class ICommonErrorObserver {
 public:
  virtual ~ICommonErrorObserver() = default;
  // Returns the error that the caller may adjust further.
  virtual std::shared_ptr<ControlFlow::Analysis::Errors::CommonError> OnError(
      std::shared_ptr<ControlFlow::Analysis::Errors::CommonError> error) = 0;
};

}  // namespace Quillon::PHP::Language::Nodes::Validation
