#include "analysis/types/TypeNameReduce.h"

#include "analysis/types/PHPDoc.h"
#include "phpdoc/parser/TypeNameParserMethods.h"
#include "syntax/Names.h"

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

namespace {
bool IsBlank(const std::u16string& text) {
  for (char16_t c : text)
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
  return true;
}

bool ContainsAny(const std::u16string& text, std::u16string_view characters) {
  return text.find_first_of(characters) != std::u16string::npos;
}

bool IsReservedClassName(std::u16string_view name) {
  const Syntax::Name n(name);
  return n.IsSelfClassName() || n.IsStaticClassName() || n.IsParentClassName();
}
}  // namespace

TypeNameReduce& TypeNameReduce::Instance() {
  static TypeNameReduce instance;
  return instance;
}

std::u16string TypeNameReduce::Reduce(std::u16string_view text, const TArgument& argument) {
  std::u16string result;
  if (!DocComments::TypeNameParserMethods<std::u16string, TArgument>::Parse(text, &Instance(), argument, result))
    return std::u16string();
  return result;
}

std::u16string TypeNameReduce::Type(const TArgument& argument, Text::Span, std::u16string_view name,
                                    const Elements* typeArguments) {
  std::u16string text;
  const bool keep = PHPDoc::IsKnownType(name) ||
                    (name.find(u'\\') == std::u16string_view::npos && IsReservedClassName(name));
  if (keep || !argument.NameResolver) text = std::u16string(name);
  else text = argument.NameResolver(name, argument.ResolverState);
  if (argument.ShowDetails && typeArguments && !typeArguments->empty()) {
    text += u'<';
    for (size_t i = 0; i < typeArguments->size(); ++i) {
      if (i) text += u", ";
      text += (*typeArguments)[i];
    }
    text += u'>';
  }
  return text;
}

std::u16string TypeNameReduce::Callable(const TArgument& argument, Text::Span, std::u16string_view,
                                        const Pairs* parameters, const std::u16string& returnType) {
  std::u16string text = u"callable";
  if (!parameters || !argument.ShowDetails) return text;
  text += u'(';
  for (size_t i = 0; i < parameters->size(); ++i) {
    const auto& p = (*parameters)[i];
    if (i) text += u", ";
    text += p.Element;
    if (p.Flags & DocComments::NameElementPair<std::u16string>::Variadic) text += u"...";
    if (p.Name) {
      text += u' ';
      if (p.Flags & DocComments::NameElementPair<std::u16string>::ByRef) text += u'&';
      text += u'$';
      text += *p.Name;
    }
    if (p.IsOptional) text += u'=';
  }
  text += u')';
  if (!returnType.empty()) {
    text += u": ";
    text += returnType;
  }
  return text;
}

std::u16string TypeNameReduce::Array(const TArgument& argument, Text::Span, const std::u16string& element) {
  if (element.empty() || IsBlank(element) || argument.PlainArrays) return u"array";
  if (ContainsAny(element, u"[|&")) return u"array<" + element + u">";
  return element + u"[]";
}

std::u16string TypeNameReduce::StructuredArray(const TArgument& argument, Text::Span, const Pairs& entries) {
  if (entries.empty() || argument.PlainArrays) return u"array";
  std::u16string text = u"array{ ";
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (i) text += u", ";
    if (e.Name) {
      text += u'\'';
      text += *e.Name;
      text += u"': ";
      text += e.Element;
    } else {
      text += e.Element.empty() ? std::u16string(PHPDoc::MixedTypeName) : e.Element;
    }
  }
  text += u" }";
  return text;
}

std::u16string TypeNameReduce::Object(const TArgument& argument, Text::Span, const Pairs* properties) {
  if (!properties || properties->empty() || !argument.ShowDetails) return u"object";
  std::u16string text = u"object{ ";
  for (size_t i = 0; i < properties->size(); ++i) {
    const auto& p = (*properties)[i];
    if (i) text += u", ";
    if (p.Name) text += *p.Name;
    text += u": ";
    text += p.Element;
  }
  text += u" }";
  return text;
}

std::optional<bool> TypeNameReduce::EvaluateCondition(const TArgument&,
                                                      const DocComments::ConditionOperation<std::u16string>&) {
  return std::nullopt;
}

std::u16string TypeNameReduce::ConditionalReturn(const TArgument&, Text::Span,
                                                 const DocComments::ConditionOperation<std::u16string>& condition,
                                                 std::optional<bool>, const std::u16string& thenType,
                                                 const std::u16string& elseType) {
  std::u16string text(condition.Subject);
  text += u' ';
  text += condition.Operator;
  text += u' ';
  if (!condition.Operand.empty()) text += condition.Operand;
  else text += condition.Value;
  text += u" ? ";
  text += thenType;
  text += u" : ";
  text += elseType;
  return text;
}

std::u16string TypeNameReduce::Nullable(const TArgument&, Text::Span, const std::u16string& inner) {
  if (ContainsAny(inner, u"|&")) return inner + u"|null";
  return u"?" + inner;
}

std::u16string TypeNameReduce::Union(const TArgument&, const std::u16string& left, const std::u16string& right) {
  return left + u"|" + right;
}

std::u16string TypeNameReduce::Intersection(const TArgument&, const std::u16string& left,
                                            const std::u16string& right) {
  return left + u"&" + right;
}

std::u16string TypeNameReduce::Enclosed(const TArgument&, Text::Span, const std::u16string& inner,
                                        bool parenthesized) {
  return parenthesized ? u"(" + inner + u")" : inner;
}

std::u16string TypeNameReduce::Negation(const TArgument&, Text::Span, const std::u16string& inner) {
  return u"!" + inner;
}

std::u16string TypeNameReduce::Literal(const TArgument&, Text::Span, std::u16string_view text) {
  return std::u16string(text);
}

std::u16string TypeNameReduce::Offset(const TArgument&, const std::u16string& target, Text::Span, Text::Span,
                                      std::u16string_view key) {
  return target + u"[" + std::u16string(key) + u"]";
}

std::u16string TypeNameReduce::TemplateType(const TArgument&, Text::Span, const std::u16string& first,
                                            const std::u16string& second, std::u16string_view templateName,
                                            Text::Span) {
  if (first.empty() || second.empty() || templateName.empty()) return u"template-type";
  return u"template-type<" + first + u", " + second + u", \"" + std::u16string(templateName) + u"\">";
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
