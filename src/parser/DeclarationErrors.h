/*
 * Defines declaration diagnostics as constants and an interface for sinks that can take a
 * suggested replacement. A diagnostic carries its name, code, severity and a message template,
 * whose numbered placeholders stand for the arguments given with the report. The order of those
 * arguments is therefore part of each constant's contract with the checks that report it.
 */
#pragma once
// The diagnostics the checking node factory reports about declarations beyond
// the parser's own catalogue: what PHP refuses when it compiles a class or a
// routine. Codes and severities are fixed (0 message, 1 warning, 2 error,
// 3 fatal error).
#include "syntax/SyntaxErrors.h"

namespace Quillon::PHP::Syntax {

// A sink that also keeps the replacement text a diagnostic suggests (shown as
// the quick fix). Sinks without it get the diagnostic alone.
class ISuggestingErrorSink {
 public:
  // Virtual, so a sink may be destroyed through this interface.
  virtual ~ISuggestingErrorSink() = default;
  // The arguments and the suggestion are views that own nothing, so a sink that keeps them beyond
  // the call must copy the text.
  virtual void ErrorWithSuggestion(const Text::Span& position, const Errors::ErrorInfo& info,
                                   std::span<const std::u16string> args, std::u16string_view suggestion) = 0;
};

// Serves only as a scope for the constants. Static constexpr members are implicitly inline, so the
// header can be included from several source files.
struct Err {
  using ErrorInfo = Errors::ErrorInfo;
  static constexpr ErrorInfo UnsupportedPropertyType{"UnsupportedPropertyType", 2409, 2,
                                                     u"Property cannot have this type"};
  // Used both for declared fields and for promoted constructor parameters.
  static constexpr ErrorInfo ReadOnlyPropertyMustHaveType{"ReadOnlyPropertyMustHaveType", 2431, 3,
                                                          u"Readonly property must have type"};
  static constexpr ErrorInfo EnumCaseRedeclared{"EnumCaseRedeclared", 2445, 3, u"Cannot redefine case {0}::{1}"};
  // The dollar sign is literal text in front of the placeholder: the arguments A and x read as
  // "Cannot redeclare A::$x".
  static constexpr ErrorInfo FieldRedeclared{"FieldRedeclared", 2433, 3, u"Cannot redeclare {0}::${1}"};
  static constexpr ErrorInfo InterfaceProperty{"InterfaceProperty", 2435, 3,
                                               u"Interface {0} may not include property ${1}"};
  static constexpr ErrorInfo Php4CtorDeprecated{"Php4CtorDeprecated", 6407, 0,
                                                u"Methods with the same name as their class will not be constructors in a future version of PHP; {0} has a deprecated constructor"};
  // Takes the method first and the class second, the reverse of MustTakeExactlyArgs.
  static constexpr ErrorInfo AbstractMethodInNonabstractClassError{
      "AbstractMethodInNonabstractClassError", 1407, 2,
      u"Method '{0}' is abstract but its class '{1}' is not abstract"};
  static constexpr ErrorInfo MustNotDeclareReturnType{"MustNotDeclareReturnType", 2407, 2,
                                                      u"Method {0} cannot declare a return type"};
  // The arguments Foo, __call and 2 read as "Method Foo::__call() must take exactly 2
  // argument(s)". A required count of zero is reported through another diagnostic.
  static constexpr ErrorInfo MustTakeExactlyArgs{"MustTakeExactlyArgs", 2408, 2,
                                                 u"Method {0}::{1}() must take exactly {2} argument(s)"};
  static constexpr ErrorInfo MethodMustReturnString{"MethodMustReturnString", 435, 1,
                                                    u"Method {0} must return a string"};
  static constexpr ErrorInfo MethodMustNotReturnValue{"MethodMustNotReturnValue", 436, 1,
                                                      u"Method {0} must not return a value"};
  static constexpr ErrorInfo CtorPropertyInAbstractMember{"CtorPropertyInAbstractMember", 2415, 3,
                                                          u"Cannot declare promoted property in an abstract constructor"};
  static constexpr ErrorInfo CtorPropertyNotConstructor{"CtorPropertyNotConstructor", 2416, 3,
                                                        u"Cannot declare promoted property outside a constructor"};
  static constexpr ErrorInfo CtorPropertyVariadic{"CtorPropertyVariadic", 2417, 3,
                                                  u"Cannot declare variadic promoted property"};
  static constexpr ErrorInfo DeprecatedConstruct{"DeprecatedConstruct", 6403, 0, u"{0} {1} is deprecated since {2}"};
};

}  // namespace Quillon::PHP::Syntax
