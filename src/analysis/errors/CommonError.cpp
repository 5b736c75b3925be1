/*
 * Builds diagnostics and renders them as message text. The CommonError constructor stores
 * descriptor, arguments and span and takes the first severity from the descriptor; the derived
 * constructors here pick the descriptor, lay out its arguments, and in part keep typed data beside
 * them. Suggestion, pattern and deprecated symbol are optional and live in the property bag, each
 * read and written through one shared key. ToString formats anew at each call, and Equals decides
 * which errors count as duplicates.
 */
#include "analysis/errors/CommonError.h"

#include "analysis/errors/Err.h"
#include "model/contracts/Nodes.h"
#include "model/contracts/Tables.h"
#include "platform/Exceptions.h"
#include "text/TextUtils.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Errors {

namespace {
// Private key types: no other code can store a value under them by accident.
struct SuggestionKey {};
// The function-local static is built on first use, so the key is ready even if another static
// object's initialiser needs it.
const Syntax::PropertyKey& SuggestionPropertyKey() {
  static const Syntax::PropertyKey key(typeid(SuggestionKey));
  return key;
}
struct DeprecatedSymbolKey {};
const Syntax::PropertyKey& DeprecatedSymbolPropertyKey() {
  static const Syntax::PropertyKey key(typeid(DeprecatedSymbolKey));
  return key;
}
// Keyed by a string and not by a private type, so code elsewhere can build the same key from the
// same text.
const Syntax::PropertyKey& SuggestionPatternPropertyKey() {
  static const Syntax::PropertyKey key(std::string("SuggestionPattern"));
  return key;
}

// A missing entry and one of another type both read as none. The type is tested before As, and an
// empty string counts as a value.
std::optional<std::u16string> ReadText(const Syntax::PropertyCollection& properties, const Syntax::PropertyKey& key) {
  Syntax::PropertyValue value;
  if (!properties.TryGetProperty(key, value) || !value.Is<std::u16string>()) return std::nullopt;
  return value.As<std::u16string>();
}

// None removes the entry, while an empty string is stored and read back as such; the two mean
// different things for a suggestion. The stored type must stay the one ReadText asks for.
void WriteText(Syntax::PropertyCollection& properties, const Syntax::PropertyKey& key,
               std::optional<std::u16string> value) {
  if (!value) {
    properties.RemoveProperty(key);
  } else {
    properties.SetProperty(key, Syntax::PropertyValue::Of<std::u16string>(std::move(*value)));
  }
}
}  // namespace

CommonError::CommonError(Text::Span span, std::shared_ptr<const ErrorInfo> info)
    : CommonError(span, std::move(info), std::vector<MessageArgument>()) {}

CommonError::CommonError(Text::Span span, std::shared_ptr<const ErrorInfo> info, std::vector<MessageArgument> arguments)
    : info_(std::move(info)), arguments_(std::move(arguments)), span_(span) {
  // Tests the member, because the parameter has already been moved from. From here on info_ is
  // never null, which is why the other methods dereference it unchecked.
  if (!info_) throw Platform::ArgumentNullException("info");
  severity_ = info_->DefaultSeverity();
}

std::optional<std::u16string> CommonError::Suggestion() const { return ReadText(properties_, SuggestionPropertyKey()); }
void CommonError::SetSuggestion(std::optional<std::u16string> value) {
  WriteText(properties_, SuggestionPropertyKey(), std::move(value));
}
std::optional<std::u16string> CommonError::SuggestionPattern() const {
  return ReadText(properties_, SuggestionPatternPropertyKey());
}
void CommonError::SetSuggestionPattern(std::optional<std::u16string> value) {
  WriteText(properties_, SuggestionPatternPropertyKey(), std::move(value));
}

namespace {
// An anonymous class's generated name carries a NUL, the file's path and its
// offset; messages name it as PHP does, "class@anonymous".
void ShortenAnonymousClassNames(std::u16string& text) {
  // Handles each name in the text in turn: after an erase the search goes on right behind the
  // prefix, where the next part of the message now stands.
  constexpr std::u16string_view prefix = u"class@anonymous";
  for (size_t at = text.find(prefix); at != std::u16string::npos; at = text.find(prefix, at + prefix.size())) {
    const size_t nul = at + prefix.size();
    // Without the NUL the name is already in its short form and stays as it is.
    if (nul >= text.size() || text[nul] != u'\0') continue;
    size_t end = nul + 1;
    // The generated part ends at a quote, a closing parenthesis or "::", or else at the end of the
    // text. A single ":" does not end it, since a path such as "C:/a.php" holds one. With a NUL
    // after the prefix, "class@anonymous", "C:/a.php" and "::run" shorten to
    // "class@anonymous::run".
    while (end < text.size() && text[end] != u'\'' && text[end] != u'"' && text[end] != u')' &&
           !(text[end] == u':' && end + 1 < text.size() && text[end + 1] == u':'))
      ++end;
    text.erase(nul, end - nul);
  }
}
}  // namespace

std::u16string CommonError::ToString() const {
  std::u16string text = info_->FormatString();
  if (!arguments_.empty()) text = Platform::FormatMessage(text, arguments_);
  // Has to follow the formatting, because names brought in by the arguments are in the text only
  // then.
  ShortenAnonymousClassNames(text);
  return text;
}

// Not transitive: spans 0 to 5, 5 to 10 and 10 to 15 with one code match pairwise as neighbours,
// yet the first and last do not. It therefore cannot serve as the equality of a hash set, and the
// outcome of a duplicate check may depend on the order of the errors.
bool CommonError::Equals(const CommonError* other) const {
  if (other == nullptr) return false;
  if (info_->Code() != other->info_->Code()) return false;
  // 64-bit sums: spans near the end of the range must not wrap around.
  const int64_t aStart = span_.Start, aEnd = aStart + span_.Length;
  const int64_t bStart = other->span_.Start, bEnd = bStart + other->span_.Length;
  // Both ends are inclusive. A span at 0 of length 5 matches one that starts at 5, but not one
  // that starts at 6.
  return aEnd >= bStart && bEnd >= aStart;
}

// ---------------------------------------------------------------------------

UnusedParameterError::UnusedParameterError(Text::Span span, std::u16string parameterName)
    : CommonError(span, Err::UnusedVariable(), {MessageArgument(std::move(parameterName))}) {}

UnknownTypeError::UnknownTypeError(Text::Span span, std::shared_ptr<const Syntax::Ast::TypeRef> typeRef,
                                   const Syntax::QualifiedName& name)
    : CommonError(span, Err::UnknownClass(), {MessageArgument(name.ToString())}), typeRef_(std::move(typeRef)) {}

// The base is initialised before calledName_, so the name is turned into text before the parameter
// is moved from.
UnknownFunctionError::UnknownFunctionError(Text::Span span, Syntax::TranslatedQualifiedName calledName)
    : CommonError(span, Err::UnknownFunction(), {MessageArgument(calledName.ResolvedName.QualifiedName.ToString())}),
      calledName_(std::move(calledName)) {}

namespace {
// "A" and "B" give "A|B", and an empty list gives an empty text. The separator depends on the text
// so far, so empty names at the front leave no "|" behind.
std::u16string JoinNames(const std::vector<std::u16string>& names) {
  std::u16string joined;
  for (const auto& name : names) {
    if (!joined.empty()) joined += u'|';
    joined += name;
  }
  return joined;
}
}  // namespace

// The message gets copies of the names, because the members take the originals afterwards; moving
// them into the arguments would leave the fields empty.
UnknownPropertyError::UnknownPropertyError(Text::Span propertyNameSpan, std::vector<std::u16string> receiverTypeNames,
                                           std::u16string propertyName)
    : CommonError(propertyNameSpan, Err::UnknownField(),
                  {MessageArgument(JoinNames(receiverTypeNames)), MessageArgument(propertyName)}),
      receiverTypeNames_(std::move(receiverTypeNames)),
      propertyName_(std::move(propertyName)) {}

// The arguments stand in the order kind, name, "PHP", version. None of them gets a field; only the
// symbol is kept separately, through SetSymbol.
DeprecatedConstructError::DeprecatedConstructError(Text::Span span, std::u16string kind, std::u16string name,
                                                   std::u16string version,
                                                   std::shared_ptr<const PHP::Nodes::Tables::ITableWithQualifiedName> symbol)
    : CommonError(span, Err::DeprecatedConstruct(),
                  {MessageArgument(std::move(kind)), MessageArgument(std::move(name)), MessageArgument(u"PHP"),
                   MessageArgument(std::move(version))}) {
  SetSymbol(*this, std::move(symbol));
}

// Takes any CommonError, so an error of another class can carry a symbol too. A null symbol
// removes an earlier one, after which Symbol returns null.
void DeprecatedConstructError::SetSymbol(CommonError& error,
                                         std::shared_ptr<const PHP::Nodes::Tables::ITableWithQualifiedName> symbol) {
  if (!symbol) {
    error.Properties().RemoveProperty(DeprecatedSymbolPropertyKey());
  } else {
    // The value is stored under the parameter's exact type. Symbol asks for that same shared_ptr
    // type, so changing one without the other would make it return null.
    error.Properties().SetProperty(DeprecatedSymbolPropertyKey(), Syntax::PropertyValue::Of(std::move(symbol)));
  }
}

std::shared_ptr<const PHP::Nodes::Tables::ITableWithQualifiedName> DeprecatedConstructError::Symbol(const CommonError& error) {
  using Symbol = std::shared_ptr<const PHP::Nodes::Tables::ITableWithQualifiedName>;
  Syntax::PropertyValue value;
  if (!error.Properties().TryGetProperty(DeprecatedSymbolPropertyKey(), value) || !value.Is<Symbol>()) return nullptr;
  return value.As<Symbol>();
}

// The count and the by-reference and variadic marks come from the routine, the names from its
// IFunctionNode side. A routine "f" with parameters a and by-reference b gives "f($a,&$b)"; with a
// signature but no parameters it gives "f()".
std::u16string DeprecatedConstructError::FunctionShortHeader(const PHP::Nodes::Tables::ITableFunction& routine) {
  std::u16string header = routine.QualifiedName().ToString();
  const auto* signature = FastCast<const PHP::Nodes::IFunctionNode>(&routine);
  if (signature == nullptr) return header;
  header += u'(';
  for (int32_t i = 0; i < routine.ParamsCount(); ++i) {
    if (i > 0) header += u',';
    if (routine.IsParamVariadic(i)) header += u"...";
    if (routine.IsParamByRef(i)) header += u'&';
    header += u'$';
    // A parameter without a name leaves a bare "$", so the number of parameters still shows.
    header += signature->GetParameterName(i).value_or(std::u16string());
  }
  header += u')';
  return header;
}

// "mixed" is put into the message only: typeText_ stays empty, so code that reads TypeText() must
// handle the empty case itself. The arguments are copies, as the members take over the strings
// later.
MagicMethodPropertyError::MagicMethodPropertyError(Text::Span propertyNameSpan,
                                                   std::vector<std::u16string> receiverTypeNames,
                                                   std::u16string propertyName, Syntax::QualifiedName declaringClass,
                                                   std::u16string magicMethodName, int32_t flags,
                                                   std::u16string typeText)
    : CommonError(propertyNameSpan, Err::MagicMethodField(),
                  {MessageArgument(propertyName), MessageArgument(declaringClass.ToString()),
                   MessageArgument(magicMethodName), MessageArgument(typeText.empty() ? u"mixed" : typeText)}),
      receiverTypeNames_(std::move(receiverTypeNames)),
      propertyName_(std::move(propertyName)),
      declaringClass_(std::move(declaringClass)),
      magicMethodName_(std::move(magicMethodName)),
      typeText_(std::move(typeText)),
      flags_(flags) {}

// The function name is kept only as the message argument; a reader gets it from Arguments().
UnoptimizedNativeFunctionInvocationError::UnoptimizedNativeFunctionInvocationError(
    Text::Span span, std::u16string functionName, std::shared_ptr<const Syntax::NamingContext> namingContext)
    : CommonError(span, Err::UnoptimizedNativeFunctionInvocation(), {MessageArgument(std::move(functionName))}),
      namingContext_(std::move(namingContext)) {}

namespace {
// Runs while the base is being initialised, before message_ dereferences the same pointer. A test
// in the constructor's body would come too late.
const std::u16string& RequireMessage(const std::u16string* message) {
  if (message == nullptr) throw Platform::ArgumentNullException("message");
  return *message;
}
}  // namespace

PCREPatternError::PCREPatternError(Text::Span span, const std::u16string* message, int32_t position)
    : CommonError(span, Err::PCREPatternError(), {MessageArgument(RequireMessage(message))}),
      message_(*message),
      position_(position) {}

// The fallback is settled here, so readers of RemoveSpan() need no test of their own. A removeSpan
// starting at -1 with an error span at 10 of length 4 yields the latter; a start of 0 is taken as
// a real position.
TooManyArgsError::TooManyArgsError(Text::Span span, Text::Span removeSpan, const Syntax::QualifiedName& function,
                                   int32_t given, int32_t accepted)
    : CommonError(span, Err::TooManyArgs(),
                  {MessageArgument(function.ToString()), MessageArgument(Text::TextUtils::GetNumeral(given)),
                   MessageArgument(Text::TextUtils::GetNumeral(accepted))}),
      removeSpan_(removeSpan.Start < 0 ? span : removeSpan) {}

ImplicitlyNullableParameterError::ImplicitlyNullableParameterError(Text::Span defaultValueSpan, Text::Span typeHintSpan,
                                                                   std::u16string parameterName)
    : CommonError(defaultValueSpan, Err::ImplicitlyNullableParameter(), {MessageArgument(std::move(parameterName))}),
      typeHintSpan_(typeHintSpan) {}

// Passes no arguments, so ToString shows the descriptor's template without formatting it.
UnnecessaryParenthesesError::UnnecessaryParenthesesError(Text::Span span, Text::Span expressionSpan)
    : CommonError(span, Err::UnnecessaryParentheses()), expressionSpan_(expressionSpan) {}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Errors
