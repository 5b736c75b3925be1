#pragma once
// What a diagnostic of the analysis is: a descriptor of the catalogue (code,
// text key, default severity, family) whose texts come from the three string
// tables in the user's language. Descriptors are immutable and shared by every
// error that uses them.
#include <cstdint>
#include <string>

#include "parser/SyntaxErrors.h"
#include "platform/StringTables.h"

namespace Quillon::PHP::ControlFlow::Analysis::Errors {

enum class AnalysisSeverity : int32_t {
  Hint = -1,       // shown unobtrusively (unused variable, redundant code)
  Message = 0,     // informational
  Warning = 1,
  Error = 2,
  FatalError = 3,  // PHP reports it as fatal at compile time
  Hidden = 4,      // switched off by configuration
};

// The family of the check that reports a diagnostic.
enum class ErrorKind : int32_t {
  Semantic = 0,
  LanguageVersion = 1,
  PhpDoc = 2,
  Outlining = 3,
  Inspection = 4,
};

// The string tables of the catalogue, each made on first use and kept.
namespace Resources {
struct FormatStrings {
  static const Platform::StringTable& ResourceManager();
};
struct Names {
  static const Platform::StringTable& ResourceManager();
};
struct Descriptions {
  static const Platform::StringTable& ResourceManager();
};
}  // namespace Resources

class ErrorInfo {
 public:
  // An empty key is refused naming "resourceKey".
  ErrorInfo(int32_t code, std::string resourceKey, AnalysisSeverity defaultSeverity, ErrorKind kind);
  virtual ~ErrorInfo() = default;
  ErrorInfo(const ErrorInfo&) = delete;
  ErrorInfo& operator=(const ErrorInfo&) = delete;

  // The key of the entry's texts; for catalogue entries its name ("UnknownClass").
  const std::string& ResourceKey() const { return resourceKey_; }
  int32_t Code() const { return code_; }
  AnalysisSeverity DefaultSeverity() const { return defaultSeverity_; }
  ErrorKind Kind() const { return kind_; }

  // The message template in the current user-interface culture.
  virtual std::u16string FormatString() const;
  virtual const Platform::StringTable& FormatStringResourceManager() const;
  virtual const Platform::StringTable& NameResourceManager() const;
  virtual const Platform::StringTable& DescriptionResourceManager() const;

  // The short name and the longer description in the current user-interface
  // culture; the key itself where the tables hold no text.
  std::u16string Name() const;
  std::u16string Description() const;
  // "PHP0401".
  const std::u16string& ErrorCode() const { return errorCode_; }
  // "PHP" and the code in at least four digits.
  static std::u16string GetErrorCode(int32_t code);

 private:
  std::string resourceKey_;
  // Made with the descriptor rather than on first use: descriptors are shared
  // between threads, and the text is a few bytes.
  std::u16string errorCode_;
  int32_t code_;
  AnalysisSeverity defaultSeverity_;
  ErrorKind kind_;
};

// One of the parser's diagnostics in the shape of the analysis': the parser's
// descriptor supplies the message.
class LegacyErrorInfo final : public ErrorInfo {
 public:
  LegacyErrorInfo(int32_t code, std::string resourceKey, AnalysisSeverity defaultSeverity, ErrorKind kind,
                  const PHP::Errors::ErrorInfo& legacyInfo)
      : ErrorInfo(code, std::move(resourceKey), defaultSeverity, kind), legacyInfo_(legacyInfo) {}

  const PHP::Errors::ErrorInfo& LegacyInfo() const { return legacyInfo_; }
  // The parser's text of the wrapped descriptor; for the generic syntax error
  // the parser's "syntax_error" text.
  std::u16string FormatString() const override;

  // The parser's severity (1 warning, 2 and 4 error, 3 fatal error, else message).
  static AnalysisSeverity FromLegacy(int32_t severity);

 private:
  // The parser's descriptors are constants of the program, so a copy is as good as a reference.
  PHP::Errors::ErrorInfo legacyInfo_;
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Errors
