#pragma once
// The diagnostics of doc comments (codes 6501 to 6513, kind PhpDoc): their
// descriptors and message texts. The texts are the neutral ones; a culture
// without translations falls back to them.
#include <memory>

#include "analysis/errors/ErrorInfo.h"

namespace Quillon::PHP::Language::Nodes::Validation {

using ControlFlow::Analysis::Errors::ErrorInfo;

// A descriptor whose message template comes from the doc-comment texts.
class PhpDocErrorInfo final : public ErrorInfo {
 public:
  using ErrorInfo::ErrorInfo;
  const Platform::StringTable& FormatStringResourceManager() const override;
};

namespace Resources {
// The message templates of the doc-comment diagnostics, by key.
const Platform::StringTable& Texts();
}  // namespace Resources

struct PhpDocErrors {
  using Descriptor = std::shared_ptr<const ErrorInfo>;
  // 6501 to 6503 share a text and tell how the tag suggestion was found: a
  // known typo, a type keyword written as a tag, a plural s too many or few.
  static const Descriptor& PHPDocTagUseInstead();        // 6501
  static const Descriptor& PHPDocTagUseInsteadOfType();  // 6502
  static const Descriptor& PHPDocTagUseInsteadPlural();  // 6503
  static const Descriptor& PHPDocTypeSuggestion();              // 6504
  static const Descriptor& PHPDocInvalidTypeUsed();             // 6505
  static const Descriptor& PHPDocNotFullyQualifiedTypeName();   // 6506
  static const Descriptor& MissingVariableName();               // 6507
  static const Descriptor& UnknownParameterName();              // 6508
  static const Descriptor& InvalidExtendsImplementsType();      // 6509
  static const Descriptor& SuggestTagInstead();                 // 6510
  static const Descriptor& InvalidRequireExtendsImplementsContext();  // 6511
  static const Descriptor& MissingTypeName();                   // 6512
  static const Descriptor& NameCanBeSimplified();               // 6513
};

}  // namespace Quillon::PHP::Language::Nodes::Validation
