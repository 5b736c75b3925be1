#pragma once
// The catalogue of diagnostics of the parser side (lexer, grammar actions,
// node factories): each entry is an id, a severity and the key of its English
// message in the parser's message table. Reports go to an error sink with the
// entry and the texts that fill its placeholders.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/StringFormat.h"

namespace Quillon::Platform {
class StringTable;
}  // namespace Quillon::Platform

namespace Quillon::PHP::Errors {

struct ErrorInfo {
  std::string_view ResourceKey;  // the key in the message table
  int32_t Id = 0;
  int32_t Severity = 0;          // 0 information, 1 warning, 2 error, 3 fatal error
  std::u16string_view Message;   // the neutral (English) text, with {0}-style placeholders

  // The message in the current user-interface culture; only the neutral table
  // exists, so this is the English text of the key.
  std::u16string FormatString() const;
  constexpr bool operator==(const ErrorInfo& other) const {
    return Id == other.Id && ResourceKey == other.ResourceKey;
  }
};

// The parser's message table.
struct Strings {
  static const Platform::StringTable& ResourceManager();
  // The text of a key in the current user-interface culture; none for a key
  // the table does not hold.
  static std::optional<std::u16string_view> Get(std::string_view key);
  static std::u16string syntax_error() { return std::u16string(*Get("syntax_error")); }
  static std::u16string unexpected_eof() { return std::u16string(*Get("unexpected_eof")); }
  static std::u16string unexpected_token() { return std::u16string(*Get("unexpected_token")); }
};

// Fills {0}, {1}, ... with the arguments ("{{" and "}}" are single braces); a
// placeholder without argument stays. The one composite formatter of the
// program, shared with the analysis and the server.
using Platform::FormatMessage;

struct Warnings {
  static constexpr ErrorInfo TooBigIntegerConversion{"too_big_int_conversion", 9, 0,
                                                     u"The integer number {0} is too big, converting to double instead"};
  static constexpr ErrorInfo TooBigDouble{"too_big_double", 13, 0,
                                          u"The floating-point number {0} is too big, considered as infinity instead"};
  static constexpr ErrorInfo MagicMethodMustBePublicNonstatic{
      "magic_method_must_be_public_nonstatic", 171, 1,
      u"The magic method {0}() must have public visibility and cannot be static"};
  static constexpr ErrorInfo CallStatMustBePublicStatic{
      "callstat_must_be_public_static", 172, 1, u"The magic method __callStatic() must have public visibility and be static"};
  static constexpr ErrorInfo AssignNewAsRefIsDeprecated{"assign_new_as_ref_is_deprecated", 181, 1,
                                                        u"Assigning the return value of new by reference is deprecated"};
};

struct Errors {
  static constexpr ErrorInfo RelatedLocation{"__related_location", -1, 2, u""};
  static constexpr ErrorInfo MethodRedeclared{"method_redeclared", 1007, 2, u"Cannot redeclare method {0}::{1}"};
  static constexpr ErrorInfo InterfaceBodyfulMethod{"interface_bodyful_method", 1008, 2,
                                                    u"Interface method {0}::{1}() cannot contain body"};
  static constexpr ErrorInfo AbstractBodyfulMethod{"abstract_bodyful_method", 1009, 2,
                                                   u"Abstract method {0}::{1}() cannot contain body"};
  static constexpr ErrorInfo NonabstractBodylessMethod{"nonabstract_bodyless_method", 1010, 2,
                                                       u"Non-abstract method {0}::{1}() must contain body"};
  static constexpr ErrorInfo DestructCannotBeStatic{"destruct_cannot_be_static", 1014, 2,
                                                    u"Destructor {0}::__destruct() cannot be static"};
  static constexpr ErrorInfo AbstractPrivateMethodDeclared{"abstract_private_method_declared", 1015, 2,
                                                           u"Abstract method cannot be declared private"};
  static constexpr ErrorInfo InterfaceMethodNotPublic{"interface_method_not_public", 1016, 2,
                                                      u"Access type for interface method {0}::{1}() must be public"};
  static constexpr ErrorInfo NonClassExtended{"non_class_extended", 1022, 2,
                                              u"Cannot extend '{0}' because it is not a class"};
  static constexpr ErrorInfo ConstructCannotBeStatic{"construct_cannot_be_static", 1024, 2,
                                                     u"Constructor {0}::{1}() cannot be static"};
  static constexpr ErrorInfo AbstractFinalMethodDeclared{"abstract_final_method_declared", 1037, 2,
                                                         u"Abstract method cannot be declared final"};
  static constexpr ErrorInfo DuplicateParameterName{"duplicate_parameter_name", 1039, 2,
                                                    u"Duplicate parameter name '{0}'"};
  static constexpr ErrorInfo MultipleVisibilityModifiers{"multiple_visibility_modifiers", 1043, 2,
                                                         u"Multiple access type modifiers are not allowed"};
  static constexpr ErrorInfo MethodCannotTakeArguments{"method_cannot_take_arguments", 1045, 2,
                                                       u"Method {0}::{1}() cannot take arguments"};
  static constexpr ErrorInfo InvalidCodePoint{"invalid_code_point", 1049, 2,
                                              u"Value '{0}' doesn't encode a valid Unicode character"};
  static constexpr ErrorInfo CannotUseReservedName{"cannot_use_reserved_name", 1091, 2,
                                                   u"Name '{0}' is reserved and cannot be used here"};
};

struct FatalErrors {
  static constexpr ErrorInfo RelatedLocation{"__related_location", -1, 2, u""};
  static constexpr ErrorInfo TypeRedeclared{"type_redeclared", 2000, 3, u"Cannot redeclare class/interface '{0}'"};
  static constexpr ErrorInfo FunctionRedeclared{"function_redeclared", 2001, 3, u"Cannot redeclare function '{0}'"};
  static constexpr ErrorInfo ConstantRedeclared{"constant_redeclared", 2002, 3, u"Cannot redeclare constant '{0}'"};
  static constexpr ErrorInfo InvalidHaltCompiler{"invalid_halt_compiler", 2008, 3,
                                                 u"__HALT_COMPILER() can only be used from the outermost scope"};
  static constexpr ErrorInfo SyntaxError{"syntax_error", 2014, 3, u"Syntax error: {0}"};
  static constexpr ErrorInfo CheckVarUseFault{"check_varuse_fault", 2015, 3,
                                              u"Can't use function/method return value in write context"};
  static constexpr ErrorInfo InvalidHeredocIndent{"invalid_heredoc_indent", 2016, 3, u"Incorrect heredoc indentation"};
  static constexpr ErrorInfo AliasInUse{"alias_in_use", 2040, 3,
                                        u"Cannot use {0} as {1} because the name is already in use"};
  static constexpr ErrorInfo MixedNamespaceDeclaration{
      "mixed_namespace_declaration", 2060, 3,
      u"Cannot mix bracketed namespace declarations with unbracketed namespace declarations."};
  static constexpr ErrorInfo ParentAccessedInParentlessClass{"parent_accessed_in_parentless_class", 2070, 3,
                                                             u"Cannot access parent:: when current class scope has no parent"};
};

// A line and column for messages; line -1 means no position.
struct ShortPosition {
  int32_t Line = -1;
  int32_t Column = 0;
  std::u16string ToString() const;
};

template <class TSpan>
class IErrorSink {
 public:
  virtual ~IErrorSink() = default;
  // Records one diagnostic of the entry at the position; the arguments fill the
  // entry's placeholders in order. Never fails.
  virtual void Error(const TSpan& position, const ErrorInfo& info, std::span<const std::u16string> args) = 0;
};

template <class TSpan>
class EmptyErrorSink final : public IErrorSink<TSpan> {
 public:
  void Error(const TSpan&, const ErrorInfo&, std::span<const std::u16string>) override {}
};

struct ErrorSinkExtensions {
  // A token the grammar cannot take: the syntax error with "unexpected token
  // '<text>'", or with the end-of-file text for an empty token text. The
  // expected terminals are not part of the message.
  template <class TSpan>
  static void SyntaxError(IErrorSink<TSpan>& sink, std::u16string_view tokenText, const TSpan& position,
                          std::span<const std::u16string> expected = {}) {
    (void)expected;
    std::u16string arg;
    if (tokenText.empty()) {
      arg = Strings::unexpected_eof();
    } else {
      std::u16string tokenArg(tokenText);
      arg = FormatMessage(Strings::unexpected_token(), std::span<const std::u16string>(&tokenArg, 1));
    }
    sink.Error(position, FatalErrors::SyntaxError, std::span<const std::u16string>(&arg, 1));
  }
};

}  // namespace Quillon::PHP::Errors
