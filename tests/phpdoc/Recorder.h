/*
 * Runs the type-name parser with strings as its elements, so that a parse yields readable text
 * which a test can compare. Inner results reach each factory method as finished strings and are
 * wrapped by the outer call, so the text shows the nesting. `Recorder` holds no state: the options
 * and the call log travel in the `Recording` that is handed to every call.
 */
#pragma once
// A factory for tests that builds the text of the nested calls the parser makes, e.g.
// `Intersection(Union(Type A, Type B), Type C)`, and logs the order of its calls.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phpdoc/parser/TypeNameFactory.h"
#include "phpdoc/parser/TypeNameParserMethods.h"
#include "platform/Utf.h"

namespace Quillon::PHP::DocComments::Testing {

// The caller owns this and must keep it alive during the parse; the factory uses the pointer
// without a null check. Nothing here clears `calls`, so a second parse with the same object
// appends to the log.
struct Recording {
  bool withSpans = false;           // append `@start+length` to each call
  std::vector<std::string> calls;   // operation names in call order
};

class Recorder final : public ITypeNameFactory<std::string, Recording*> {
 public:
  using Arg = Recording*;

  static std::string U8(std::u16string_view text) { return Platform::Utf16ToUtf8(text); }
  // A span with start 3 and length 5 gives "@3+5". Without `withSpans` the result is empty, so the
  // callers can append it unconditionally.
  static std::string At(Arg a, Text::Span span) {
    if (!a->withSpans) return "";
    return "@" + std::to_string(span.Start) + "+" + std::to_string(span.Length);
  }
  // The parts come in the order element, "...", "&", name, "=", with a blank only after the
  // element. "Type int" with both flags, the name x and the optional mark gives "Type int
  // ...&$x="; with no element, flags or mark the result is just "$x".
  static std::string Pair(const NameElementPair<std::string>& p) {
    std::string s = p.Element;
    if (p.Flags & NameElementPair<std::string>::Variadic) s += s.empty() ? "..." : " ...";
    if (p.Flags & NameElementPair<std::string>::ByRef) s += s.empty() || s.ends_with("...") ? "&" : " &";
    if (p.Name) s += (s.empty() || s.ends_with("&") || s.ends_with("...") ? "$" : " $") + U8(*p.Name);
    if (p.IsOptional) s += "=";
    return s;
  }
  // An entry without a name shows "?" as its key, as in "a: Type int, ?: Type string". Flags and
  // `IsOptional` are not written here, unlike in `Pair`.
  static std::string Entries(const std::vector<NameElementPair<std::string>>& entries) {
    std::string s;
    for (const auto& e : entries) {
      if (!s.empty()) s += ", ";
      s += (e.Name ? U8(*e.Name) : std::string("?")) + ": " + e.Element;
    }
    return s;
  }

  std::string Type(const Arg& a, Text::Span span, std::u16string_view name, const Elements* args) override {
    a->calls.push_back("Type");
    std::string s = "Type" + At(a, span) + " " + U8(name);
    // Null and empty arguments stay distinct: null adds nothing, an empty list adds "<>".
    // `Callable` and `Object` treat their pointers the same way, with "()" and "{}".
    if (args) {
      s += "<";
      for (size_t i = 0; i < args->size(); ++i) s += (i ? ", " : "") + (*args)[i];
      s += ">";
    }
    return s;
  }
  std::string Callable(const Arg& a, Text::Span span, std::u16string_view name, const Pairs* params,
                       const std::string& ret) override {
    a->calls.push_back("Callable");
    std::string s = "Callable" + At(a, span) + " " + U8(name);
    if (params) {
      s += "(";
      for (size_t i = 0; i < params->size(); ++i) s += (i ? ", " : "") + Pair((*params)[i]);
      s += ")";
    }
    // An empty string stands for a missing return type.
    if (!ret.empty()) s += ": " + ret;
    return s;
  }
  std::string Array(const Arg& a, Text::Span span, const std::string& element) override {
    a->calls.push_back("Array");
    return "Array" + At(a, span) + "(" + element + ")";
  }
  std::string StructuredArray(const Arg& a, Text::Span span, const Pairs& entries) override {
    a->calls.push_back("StructuredArray");
    return "Shape" + At(a, span) + "{" + Entries(entries) + "}";
  }
  std::string Object(const Arg& a, Text::Span span, const Pairs* props) override {
    a->calls.push_back("Object");
    return "Object" + At(a, span) + (props ? "{" + Entries(*props) + "}" : "");
  }
  std::optional<bool> EvaluateCondition(const Arg& a, const ConditionOperation<std::string>& c) override {
    a->calls.push_back("EvaluateCondition");
    // No value means that the condition is left undecided. The call is still logged, and
    // `ConditionalReturn` ignores the verdict it is given.
    return std::nullopt;
  }
  std::string ConditionalReturn(const Arg& a, Text::Span span, const ConditionOperation<std::string>& c, std::optional<bool>,
                                const std::string& thenType, const std::string& elseType) override {
    a->calls.push_back("ConditionalReturn");
    // An instance test shows its operand type, or "empty" if there is none; the other conditions
    // show the raw value text.
    std::string test = c.IsInstanceOf() ? (c.Operand.empty() ? "empty" : c.Operand) : U8(c.Value);
    return "Cond" + At(a, span) + "(" + U8(c.Subject) + At(a, c.SubjectSpan) + " " + U8(c.Operator) + " " + test + " ? " + thenType +
           " : " + elseType + ")";
  }
  std::string Nullable(const Arg& a, Text::Span span, const std::string& inner) override {
    a->calls.push_back("Nullable");
    return "Nullable" + At(a, span) + "(" + inner + ")";
  }
  // `Union` and `Intersection` receive no span, so they show none even with `withSpans`. The
  // grouping of a longer chain can be read from the nesting.
  std::string Union(const Arg& a, const std::string& l, const std::string& r) override {
    a->calls.push_back("Union");
    return "Union(" + l + ", " + r + ")";
  }
  std::string Intersection(const Arg& a, const std::string& l, const std::string& r) override {
    a->calls.push_back("Intersection");
    return "Intersection(" + l + ", " + r + ")";
  }
  std::string Enclosed(const Arg& a, Text::Span span, const std::string& inner, bool parenthesized) override {
    a->calls.push_back("Enclosed");
    return std::string(parenthesized ? "Paren" : "Enclosed") + At(a, span) + "(" + inner + ")";
  }
  std::string Negation(const Arg& a, Text::Span span, const std::string& inner) override {
    a->calls.push_back("Negation");
    return "Negation" + At(a, span) + "(" + inner + ")";
  }
  std::string Literal(const Arg& a, Text::Span span, std::u16string_view text) override {
    a->calls.push_back("Literal");
    return "Literal" + At(a, span) + " " + U8(text);
  }
  std::string Offset(const Arg& a, const std::string& target, Text::Span brackets, Text::Span key,
                     std::u16string_view keyText) override {
    a->calls.push_back("Offset");
    // The first position is that of the brackets, the second, after the key text, that of the key
    // alone.
    return "Offset" + At(a, brackets) + "(" + target + ", " + U8(keyText) + At(a, key) + ")";
  }
  std::string TemplateType(const Arg& a, Text::Span span, const std::string& first, const std::string& second,
                           std::u16string_view name, Text::Span nameSpan) override {
    a->calls.push_back("TemplateType");
    return "TemplateType" + At(a, span) + "(" + first + ", " + second + ", '" + U8(name) + "'" + At(a, nameSpan) + ")";
  }
};

// The recorded result of parsing `text`, or "FAIL".
inline std::string Record(std::u16string_view text, Recording& recording) {
  // The factory is a local, which suffices because the result is a string that owns its text.
  Recorder recorder;
  std::string result;
  if (!TypeNameParserMethods<std::string, Recording*>::Parse(text, &recorder, &recording, result)) return "FAIL";
  return result;
}

// Spans count UTF-16 units of the converted text, not UTF-8 bytes. The recording is dropped on
// return, so a test of the call order needs the other overload.
inline std::string Record(std::string_view utf8, bool withSpans = false) {
  Recording recording;
  recording.withSpans = withSpans;
  return Record(Platform::Utf8ToUtf16(utf8), recording);
}

}  // namespace Quillon::PHP::DocComments::Testing
