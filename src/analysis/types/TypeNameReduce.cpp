/*
 * Renders a PHPDoc type expression, or a type hint from the syntax tree, as text. The work goes
 * bottom-up: the factory methods receive the finished text of their parts and wrap it into a
 * larger one, so brackets and separators are chosen by looking at that text. An empty string
 * stands for a part that was not given. The settings of a call travel in the Argument passed to
 * the methods, which lets calls share one instance.
 */
#include "analysis/types/TypeNameReduce.h"
#include "platform/NoDestructor.h"

#include "analysis/types/PHPDoc.h"
#include "phpdoc/parser/TypeNameParserMethods.h"
#include "phpdoc/parser/TypeRefVisitor.h"
#include "text/Names.h"

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

namespace {

std::u16string Join(const std::vector<std::u16string>& parts, std::u16string_view separator) {
  std::u16string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) text += separator;
    text += parts[i];
  }
  return text;
}

// True for an empty text as well, since no character rules it out.
bool IsBlank(const std::u16string& text) {
  for (char16_t c : text)
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
  return true;
}

}  // namespace

TypeNameReduce& TypeNameReduce::Instance() {
  static Platform::NoDestructor<TypeNameReduce> instance;
  return instance.Get();
}

std::u16string TypeNameReduce::Reduce(std::u16string_view text, const NameResolver& resolver, const void* state, bool plainArrays,
                                      bool showDetails) {
  const Argument argument{resolver, state, plainArrays, showDetails};
  std::u16string result;
  // On failure the partly built result is dropped and an empty text returned. The resolver is
  // copied into the argument, but the state is a bare pointer that must stay valid until the parse
  // ends.
  if (DocComments::TypeNameParserMethods<std::u16string, Argument>::Parse(text, &Instance(), argument, result)) return result;
  return {};
}

std::u16string TypeNameReduce::Reduce(Syntax::Ast::TypeRef* typeRef, const NameResolver& resolver, const void* state, bool plainArrays,
                                      bool showDetails) {
  const Argument argument{resolver, state, plainArrays, showDetails};
  std::u16string result;
  if (DocComments::TypeRefVisitor<std::u16string, Argument>::Parse(typeRef, &Instance(), argument, result)) return result;
  return {};
}

std::u16string TypeNameReduce::Type(const Argument& a, Text::Span, std::u16string_view name, const Elements* typeArguments) {
  std::u16string text;
  // Only an unqualified name can be reserved: `self` is kept as written, while `\self` has a
  // backslash and goes on to the next test.
  const bool reserved = name.find(u'\\') == std::u16string_view::npos && Syntax::Name(name).IsReservedClassName();
  if (PHPDoc::IsKnownType(name) || reserved || !a.NameResolver)
    text = std::u16string(name);
  else
    text = a.NameResolver(name, a.ResolverState);
  // Without details the arguments are dropped, so `Collection<int, Foo>` shows only its name.
  if (a.ShowDetails && typeArguments && !typeArguments->empty()) text += u"<" + Join(*typeArguments, u", ") + u">";
  return text;
}

std::u16string TypeNameReduce::Callable(const Argument& a, Text::Span, std::u16string_view, const Pairs* parameters,
                                        const std::u16string& returnType) {
  // The written name is ignored, so every callable shows as "callable". Without a parameter list
  // the return type is left out too, even when there is one.
  if (!parameters || !a.ShowDetails) return u"callable";
  std::vector<std::u16string> written;
  for (const auto& p : *parameters) {
    std::u16string one = p.Element;
    // Bit 4 adds the dots and bit 1 the ampersand. Type `int`, name `x`, flags 5 and not optional
    // gives `int... &$x`; with flags 1 and optional it is `int &$x=`.
    if (p.Flags & 4) one += u"...";
    if (p.Name) {
      one += u" ";
      if (p.Flags & 1) one += u"&";
      one += u"$" + *p.Name;
    }
    if (p.IsOptional) one += u"=";
    written.push_back(std::move(one));
  }
  std::u16string text = u"callable(" + Join(written, u", ") + u")";
  if (!returnType.empty()) text += u": " + returnType;
  return text;
}

std::u16string TypeNameReduce::Array(const Argument& a, Text::Span, const std::u16string& element) {
  if (element.empty() || IsBlank(element) || a.PlainArrays) return u"array";
  // The suffix form would bind to the last part only: `int|string` with `[]` added reads as int or
  // an array of strings, so it becomes `array<int|string>`. An element that is itself an array,
  // `int[]`, becomes `array<int[]>`.
  if (element.find_first_of(u"[|&") != std::u16string::npos) return u"array<" + element + u">";
  return element + u"[]";
}

std::u16string TypeNameReduce::StructuredArray(const Argument& a, Text::Span, const Pairs& entries) {
  // Shapes follow PlainArrays and not ShowDetails, so they are written out even when details are
  // off.
  if (entries.empty() || a.PlainArrays) return u"array";
  std::vector<std::u16string> written;
  for (const auto& e : entries) {
    const std::u16string type = e.Element.empty() ? std::u16string(PHPDoc::MixedTypeName) : e.Element;
    // A named entry gives `'id': int`, an unnamed one just `int`. An entry without a type is shown
    // with the name of the mixed type.
    written.push_back(e.Name ? u"'" + *e.Name + u"': " + type : type);
  }
  return u"array{ " + Join(written, u", ") + u" }";
}

std::u16string TypeNameReduce::Object(const Argument& a, Text::Span, const Pairs* properties) {
  if (!properties || properties->empty() || !a.ShowDetails) return u"object";
  std::vector<std::u16string> written;
  for (const auto& p : *properties) written.push_back(p.Name.value_or(std::u16string()) + u": " + p.Element);
  return u"object{ " + Join(written, u", ") + u" }";
}

// EvaluateCondition gives no verdict in this factory, so both branches are written. The
// condition's operand is used when it has text, otherwise its raw value.
std::u16string TypeNameReduce::ConditionalReturn(const Argument&, Text::Span, const Condition& condition, std::optional<bool>,
                                                 const std::u16string& thenType, const std::u16string& elseType) {
  const std::u16string operand = condition.Operand.empty() ? std::u16string(condition.Value) : condition.Operand;
  return std::u16string(condition.Subject) + u" " + std::u16string(condition.Operator) + u" " + operand + u" ? " + thenType + u" : " +
         elseType;
}

std::u16string TypeNameReduce::Nullable(const Argument&, Text::Span, const std::u16string& inner) {
  // A leading question mark would cover only the first part, so `A|B` becomes `A|B|null` while a
  // plain `A` becomes `?A`. A bar inside type arguments also selects the long form, which means
  // the same.
  if (inner.find_first_of(u"|&") != std::u16string::npos) return inner + u"|null";
  return u"?" + inner;
}

std::u16string TypeNameReduce::TemplateType(const Argument&, Text::Span, const std::u16string& type, const std::u16string& classType,
                                            std::u16string_view templateName, Text::Span) {
  // If any of the three parts is empty, only the bare keyword is written, not a form with gaps.
  if (type.empty() || classType.empty() || templateName.empty()) return u"template-type";
  return u"template-type<" + type + u", " + classType + u", \"" + std::u16string(templateName) + u"\">";
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
