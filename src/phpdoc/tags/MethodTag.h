#pragma once
// "@method [static] [visibility] [type] [&]name(params) description": a magic
// method declared in a class comment, read into its return type text, name,
// flags and parameters with types, by-reference and variadic markers and
// default values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phpdoc/tags/CommonTag.h"
#include "syntax/SyntaxArena.h"

namespace Quillon::PHP::Syntax::Ast {
class Expression;
class FormalParam;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::DocComments {

enum class MethodTagFlags : uint8_t {
  None = 0,
  Static = 1,
  ReturnsStatic = 2,
  Public = 4,
  Private = 8,
  Protected = 16,
  ReturnsByRef = 32,
};
constexpr MethodTagFlags operator|(MethodTagFlags a, MethodTagFlags b) {
  return static_cast<MethodTagFlags>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool HasFlag(MethodTagFlags value, MethodTagFlags flag) {
  return (static_cast<uint8_t>(value) & static_cast<uint8_t>(flag)) != 0;
}

// The small expression a parameter's default value denotes: a literal, an
// empty array, or a constant.
struct MethodTagInitValue {
  enum class ValueKind : uint8_t {
    Null,
    Array,  // the items are not kept; BracketForm tells "[...]" from "array()"
    String,
    Bool,
    LongInt,
    Double,
    GlobalConstant,  // Name, also for "self::A"
    ClassConstant,   // ClassName::ConstantName, for a class written with "\"
  };
  ValueKind Kind = ValueKind::Null;
  Text::Span Span = Text::Span::Invalid();
  bool BracketForm = false;
  std::u16string StringValue;
  bool BoolValue = false;
  int64_t LongValue = 0;
  double DoubleValue = 0;
  Syntax::QualifiedName Name;  // the constant, or the class of a class constant
  Text::Span ClassSpan = Text::Span::Invalid();
  std::u16string ConstantName;
  Text::Span ConstantSpan = Text::Span::Invalid();

  // The value as a syntax-tree expression (without parent) in the arena.
  Syntax::Ast::Expression* ToExpression(Syntax::SyntaxArena& arena) const;
};

struct MethodTagParameter {
  // Formal-parameter flags.
  static constexpr uint8_t ByReference = 1;
  static constexpr uint8_t Variadic = 4;

  // From the "(" or "," before the parameter to the end of what it read.
  Text::Span Span = Text::Span::Invalid();
  // Without "$"; empty at position 0 when no variable was written.
  Syntax::VariableNameRef Name;
  // The type as written, or null; resolved against the comment's naming
  // context by whoever turns it into a type reference.
  SharedString TypeName;
  Text::Span TypeNameSpan = Text::Span::Invalid();
  uint8_t Flags = 0;
  std::optional<MethodTagInitValue> DefaultValue;

  bool IsByReference() const { return (Flags & ByReference) != 0; }
  bool IsVariadic() const { return (Flags & Variadic) != 0; }
};

class MethodTag final : public CommonTag {
 public:
  // The return type as written, interned; null without one.
  const SharedString& TypeName() const { return typeName_; }
  Text::Span TypeNameSpan() const;
  // Null when no name was read.
  const SharedString& MethodName() const { return methodName_; }
  Text::Span MethodNameSpan() const;
  // Null when no list follows the name; empty when a list did not end in ")".
  const std::optional<std::vector<MethodTagParameter>>& Parameters() const { return parameters_; }
  // The same parameters as syntax-tree nodes (type hints resolved in the
  // comment's naming context, defaults as expressions), owned by the tag and
  // without parent; absent exactly when Parameters is.
  const std::optional<Syntax::ArrayRef<Syntax::Ast::FormalParam*>>& FormalParameters() const { return formalParams_; }
  MethodTagFlags Flags() const { return flags_; }

  // "@", the name, a blank, the method name, "()\n" and the description.
  std::u16string ToString() const override;
  void Parse(DocParser& parser) override;

  // Reads one parameter at the read position (just after "(" or ",").
  static MethodTagParameter ParseParam(DocParser& parser);
  // The syntax-tree form of a parameter read by ParseParam.
  static Syntax::Ast::FormalParam* ToFormalParam(const MethodTagParameter& parameter, const Syntax::NamingContext* naming,
                                                 Syntax::SyntaxArena& arena);
  // The default value a text denotes, or none.
  static std::optional<MethodTagInitValue> TryParseInitValue(Text::Span span, std::u16string_view text);

 private:
  SharedString typeName_;
  std::optional<std::vector<MethodTagParameter>> parameters_;
  // Holds the syntax-tree nodes of the parameters; made only for a list.
  std::unique_ptr<Syntax::SyntaxArena> arena_;
  std::optional<Syntax::ArrayRef<Syntax::Ast::FormalParam*>> formalParams_;
  SharedString methodName_;
  int32_t typeNameStart_ = -1;
  int32_t methodNameStart_ = -1;
  MethodTagFlags flags_ = MethodTagFlags::None;
};

}  // namespace Quillon::PHP::DocComments
