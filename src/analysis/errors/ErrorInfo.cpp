#include "analysis/errors/ErrorInfo.h"

#include "platform/Exceptions.h"

namespace Quillon::PHP::ControlFlow::Analysis::Errors {

ErrorInfo::ErrorInfo(int32_t code, std::string resourceKey, AnalysisSeverity defaultSeverity, ErrorKind kind)
    : resourceKey_(std::move(resourceKey)),
      code_(code),
      defaultSeverity_(defaultSeverity),
      kind_(kind) {
  if (resourceKey_.empty()) throw Platform::ArgumentNullException("resourceKey");
  errorCode_ = GetErrorCode(code);
}

std::u16string ErrorInfo::GetErrorCode(int32_t code) {
  std::string digits = std::to_string(code);
  if (code >= 0 && digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  std::u16string text = u"PHP";
  text.append(digits.begin(), digits.end());
  return text;
}

const Platform::StringTable& ErrorInfo::FormatStringResourceManager() const {
  return Resources::FormatStrings::ResourceManager();
}
const Platform::StringTable& ErrorInfo::NameResourceManager() const { return Resources::Names::ResourceManager(); }
const Platform::StringTable& ErrorInfo::DescriptionResourceManager() const {
  return Resources::Descriptions::ResourceManager();
}

std::u16string ErrorInfo::FormatString() const { return FormatStringResourceManager().GetString(resourceKey_); }
std::u16string ErrorInfo::Name() const { return NameResourceManager().GetString(resourceKey_); }
std::u16string ErrorInfo::Description() const { return DescriptionResourceManager().GetString(resourceKey_); }

std::u16string LegacyErrorInfo::FormatString() const {
  // The generic syntax error has no message key of its own in the parser's table.
  if (legacyInfo_ == PHP::Errors::FatalErrors::SyntaxError) return PHP::Errors::Strings::syntax_error();
  return legacyInfo_.FormatString();
}

AnalysisSeverity LegacyErrorInfo::FromLegacy(int32_t severity) {
  switch (severity) {
    case 1:
      return AnalysisSeverity::Warning;
    case 2:
    case 4:
      return AnalysisSeverity::Error;
    case 3:
      return AnalysisSeverity::FatalError;
    default:
      return AnalysisSeverity::Message;
  }
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Errors
