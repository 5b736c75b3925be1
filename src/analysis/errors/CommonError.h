#pragma once
// One reported diagnostic: a catalogue descriptor, the arguments of its
// message, a severity and the span it covers (UTF-16 units of the parsed
// text), plus a bag of extra values for the code actions. Errors are held by
// std::shared_ptr: sinks, block lists and the server's buckets share them, and
// a check may still adjust the one a sink handed back (its severity or
// suggestion) before the analysis ends. Once handed on they are only read.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/errors/ErrorInfo.h"
#include "platform/StringTables.h"
#include "text/Names.h"
#include "syntax/PropertyCollection.h"
#include "syntax/AstNode.h"
#include "text/Span.h"

namespace Quillon::PHP::Nodes::Tables {
class ITableFunction;
class ITableWithQualifiedName;
}

namespace Quillon::PHP::ControlFlow::Analysis::Errors {

using Platform::MessageArgument;

class CommonError {
 public:
  CommonError(Text::Span span, std::shared_ptr<const ErrorInfo> info);
  CommonError(Text::Span span, std::shared_ptr<const ErrorInfo> info, std::vector<MessageArgument> arguments);
  CommonError(Text::Span span, std::shared_ptr<const ErrorInfo> info, std::initializer_list<MessageArgument> arguments)
      : CommonError(span, std::move(info), std::vector<MessageArgument>(arguments)) {}
  virtual ~CommonError() = default;
  CommonError(const CommonError&) = delete;
  CommonError& operator=(const CommonError&) = delete;

  const ErrorInfo& Info() const { return *info_; }
  const std::shared_ptr<const ErrorInfo>& InfoPtr() const { return info_; }
  // The message arguments; empty when there are none.
  std::span<const MessageArgument> Arguments() const { return arguments_; }
  AnalysisSeverity Severity() const { return severity_; }
  void SetSeverity(AnalysisSeverity severity) { severity_ = severity; }
  const Text::Span& Span() const { return span_; }
  // Severity 2 or 3.
  bool IsError() const { return severity_ == AnalysisSeverity::Error || severity_ == AnalysisSeverity::FatalError; }

  Syntax::PropertyCollection& Properties() { return properties_; }
  const Syntax::PropertyCollection& Properties() const { return properties_; }
  // The replacement text a quick fix offers for the span (empty: remove the
  // span's text); none when the error has no suggestion. Setting none removes it.
  std::optional<std::u16string> Suggestion() const;
  void SetSuggestion(std::optional<std::u16string> value);
  std::optional<std::u16string> SuggestionPattern() const;
  void SetSuggestionPattern(std::optional<std::u16string> value);

  // The message: the descriptor's template in the current user-interface
  // culture, filled with the arguments; without arguments the template as it
  // stands (braces and all).
  virtual std::u16string ToString() const;

  // Equal for duplicate suppression: the same code on spans that overlap or
  // touch. Severity and arguments are not compared.
  bool Equals(const CommonError* other) const;

 private:
  std::shared_ptr<const ErrorInfo> info_;
  std::vector<MessageArgument> arguments_;
  Text::Span span_;
  AnalysisSeverity severity_;
  Syntax::PropertyCollection properties_;
};

// A parameter that is never read: the unused-variable diagnostic, told apart
// by its class so that quick fixes offer what suits parameters.
class UnusedParameterError final : public CommonError {
 public:
  UnusedParameterError(Text::Span span, std::u16string parameterName);
};

// A class name that resolves to nothing.
class UnknownTypeError final : public CommonError {
 public:
  // The reference is held alive with its tree (aliasing pointer of the creator).
  UnknownTypeError(Text::Span span, std::shared_ptr<const Syntax::Ast::TypeRef> typeRef, const Syntax::QualifiedName& name);
  const std::shared_ptr<const Syntax::Ast::TypeRef>& TypeRef() const { return typeRef_; }

 private:
  std::shared_ptr<const Syntax::Ast::TypeRef> typeRef_;
};

// A call of a global function that does not exist.
class UnknownFunctionError final : public CommonError {
 public:
  UnknownFunctionError(Text::Span span, Syntax::TranslatedQualifiedName calledName);
  const Syntax::TranslatedQualifiedName& CalledName() const { return calledName_; }
  // Names the quick fixes may offer instead; starts empty.
  std::vector<Syntax::QualifiedName>& Candidates() { return candidates_; }
  const std::vector<Syntax::QualifiedName>& Candidates() const { return candidates_; }

 private:
  Syntax::TranslatedQualifiedName calledName_;
  std::vector<Syntax::QualifiedName> candidates_;
};

// A property that no class of the receiver declares.
class UnknownPropertyError final : public CommonError {
 public:
  // The message names the receiver's types joined by "|".
  UnknownPropertyError(Text::Span propertyNameSpan, std::vector<std::u16string> receiverTypeNames, std::u16string propertyName);
  const std::vector<std::u16string>& ReceiverTypeNames() const { return receiverTypeNames_; }
  const std::u16string& PropertyName() const { return propertyName_; }

 private:
  std::vector<std::u16string> receiverTypeNames_;
  std::u16string propertyName_;
};

// A use of a symbol the target PHP version deprecates: the kind of symbol
// ("Function", "Constructor"), its name and the version since when.
class DeprecatedConstructError final : public CommonError {
 public:
  // `symbol` is the deprecated declaration (none: nothing is kept).
  DeprecatedConstructError(Text::Span span, std::u16string kind, std::u16string name, std::u16string version,
                           std::shared_ptr<const PHP::Nodes::Tables::ITableWithQualifiedName> symbol);
  // The declaration a target-version error is about, kept in the error's
  // properties for the quick fixes. The error holds it: errors outlive the
  // tree they were found in, so they keep no syntax node.
  static void SetSymbol(CommonError& error, std::shared_ptr<const PHP::Nodes::Tables::ITableWithQualifiedName> symbol);
  static std::shared_ptr<const PHP::Nodes::Tables::ITableWithQualifiedName> Symbol(const CommonError& error);
  // A routine as the message names it: name($a,&$b,...$c) when it has a
  // signature, else the name alone.
  static std::u16string FunctionShortHeader(const PHP::Nodes::Tables::ITableFunction& routine);
};

// A property that only a magic __get or __set answers.
class MagicMethodPropertyError final : public CommonError {
 public:
  // `propertyNameSpan` is the span of the property name (SyntaxFacts::PropertyNameSpan);
  // an empty type text shows as "mixed".
  MagicMethodPropertyError(Text::Span propertyNameSpan, std::vector<std::u16string> receiverTypeNames,
                           std::u16string propertyName, Syntax::QualifiedName declaringClass,
                           std::u16string magicMethodName, int32_t flags, std::u16string typeText);
  const std::vector<std::u16string>& ReceiverTypeNames() const { return receiverTypeNames_; }
  const std::u16string& PropertyName() const { return propertyName_; }
  const Syntax::QualifiedName& DeclaringClass() const { return declaringClass_; }
  const std::u16string& MagicMethodName() const { return magicMethodName_; }
  int32_t Flags() const { return flags_; }
  const std::u16string& TypeText() const { return typeText_; }

 private:
  std::vector<std::u16string> receiverTypeNames_;
  std::u16string propertyName_;
  Syntax::QualifiedName declaringClass_;
  std::u16string magicMethodName_;
  std::u16string typeText_;
  int32_t flags_;
};

// A problem with an #[Override] attribute; the descriptor and arguments are its creator's.
class OverrideAttributeError final : public CommonError {
 public:
  using CommonError::CommonError;
};

// A declaration that is never used; the descriptor and arguments are its creator's.
class UnnecessarySymbolError final : public CommonError {
 public:
  using CommonError::CommonError;
};

// A call of a function the compiler optimizes only when it knows the call is
// global, written unqualified inside a namespace.
class UnoptimizedNativeFunctionInvocationError final : public CommonError {
 public:
  // The naming context in force at the call (held alive with its tree) lets a
  // quick fix add a leading backslash or an import; it may be null.
  UnoptimizedNativeFunctionInvocationError(Text::Span span, std::u16string functionName,
                                           std::shared_ptr<const Syntax::NamingContext> namingContext);
  const std::shared_ptr<const Syntax::NamingContext>& NamingContext() const { return namingContext_; }

 private:
  std::shared_ptr<const Syntax::NamingContext> namingContext_;
};

// A regular expression that does not compile.
class PCREPatternError final : public CommonError {
 public:
  // A missing message is an argument-null error naming "message".
  PCREPatternError(Text::Span span, const std::u16string* message, int32_t position);
  const std::u16string& Message() const { return message_; }
  int32_t Position() const { return position_; }

 private:
  std::u16string message_;
  int32_t position_;
};

// A call with more arguments than the function takes.
class TooManyArgsError final : public CommonError {
 public:
  // A `removeSpan` with a negative start means the error's own span.
  TooManyArgsError(Text::Span span, Text::Span removeSpan, const Syntax::QualifiedName& function, int32_t given,
                   int32_t accepted);
  // What the quick fix removes: the unnecessary arguments.
  const Text::Span& RemoveSpan() const { return removeSpan_; }

 private:
  Text::Span removeSpan_;
};

// A parameter with a default of null and a type hint that does not allow null.
class ImplicitlyNullableParameterError final : public CommonError {
 public:
  // `defaultValueSpan` is the error's span; the fix edits the type hint.
  ImplicitlyNullableParameterError(Text::Span defaultValueSpan, Text::Span typeHintSpan, std::u16string parameterName);
  const Text::Span& TypeHintSpan() const { return typeHintSpan_; }

 private:
  Text::Span typeHintSpan_;
};

// Parentheses that change nothing.
class UnnecessaryParenthesesError final : public CommonError {
 public:
  UnnecessaryParenthesesError(Text::Span span, Text::Span expressionSpan);
  // The whole parenthesised expression.
  const Text::Span& ExpressionSpan() const { return expressionSpan_; }

 private:
  Text::Span expressionSpan_;
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Errors
