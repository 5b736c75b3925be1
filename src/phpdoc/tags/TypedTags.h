#pragma once
// Tags that carry a type expression, often a variable name and a description
// ("@param int $count how many", "@return static", "@extends Base<int>"), and
// the type-alias family ("@phpstan-type", "@phpstan-import-type", "@template").
// Types are measured and kept as the text written; consumers parse the text
// with the factory they need.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "phpdoc/tags/CommonTag.h"

namespace Quillon::PHP::DocComments {

class TypeVarDescTag : public CommonTag {
 public:
  // Whether "$name" may follow the type, "..." may stand before it, and the
  // brace-and-"@type" description of an array's keys may follow.
  virtual bool AllowsVariable() const { return false; }
  virtual bool AllowsVariadic() const { return false; }
  virtual bool AllowsWordPressStructuredType() const { return false; }

  // The type expression as written (interned), or null.
  virtual const SharedString& TypeName() const { return typeName_; }
  virtual void SetTypeName(SharedString value) { typeName_ = std::move(value); }
  // Where the type stands; invalid when it has none or was built rather than read.
  virtual Text::Span TypeNameSpan() const;

  // The variable without "$"; the empty reference when there is none.
  Syntax::VariableNameRef Variable() const;
  const SharedString& VariableText() const { return variable_; }
  Text::Span VariableNameSpan() const;

  // Stores a type token read from the comment.
  void StoreTypes(DocParser& parser, const DocTokenizerState& token);

  // For a type that can be described by the brace notation: "array" when it
  // mentions arrays, "object" when it mentions objects.
  static bool CanBeWordPressStructuredType(std::u16string_view typeText, std::u16string_view& keyword);
  // Reads "{", free text, "@type <type> $key <description>" entry lines and "}"
  // into the free text and a shape ("{key:type,...}").
  static bool TryConsumeWordPressStructuredType(DocParser& parser, std::optional<std::u16string>& text,
                                                std::u16string& shape);

  std::u16string ToString() const override;
  void Parse(DocParser& parser) override;

 protected:
  TypeVarDescTag() = default;
  SharedString typeName_;
  SharedString variable_;
  int32_t typeNameStart_ = -1;
  int32_t variableStart_ = -1;
};

#define QUILLON_TYPED_TAG_CAPS(variable, variadic, wordpress)                        \
  bool AllowsVariable() const override { return variable; }                        \
  bool AllowsVariadic() const override { return variadic; }                        \
  bool AllowsWordPressStructuredType() const override { return wordpress; }

class ParamTag : public TypeVarDescTag {
 public:
  QUILLON_TYPED_TAG_CAPS(true, true, true)
};
class ParamOutTag final : public ParamTag {};
// "@param-closure-this Foo $cb": the closure's $this, kept as a callable type.
class ParamClosureThisTag final : public ParamTag {
 public:
  // Stores "callable(" + value + " $this)"; null for an empty value.
  void SetTypeName(SharedString value) override;
  // Always invalid: the stored text is not the text written.
  Text::Span TypeNameSpan() const override { return Text::Span::Invalid(); }
};
class VarTag final : public TypeVarDescTag {
 public:
  QUILLON_TYPED_TAG_CAPS(true, false, true)
};
class ReturnTag final : public TypeVarDescTag {
 public:
  QUILLON_TYPED_TAG_CAPS(false, false, true)
};
class PropertyTag final : public TypeVarDescTag {
 public:
  QUILLON_TYPED_TAG_CAPS(true, false, false)
};
class GlobalTag final : public TypeVarDescTag {
 public:
  QUILLON_TYPED_TAG_CAPS(true, false, false)
};
class AssertTag final : public TypeVarDescTag {
 public:
  QUILLON_TYPED_TAG_CAPS(true, false, false)
};
#undef QUILLON_TYPED_TAG_CAPS

class ExceptionTag final : public TypeVarDescTag {
 public:
  // "@", the name, a blank and the type.
  std::u16string ToString() const override;
};
class MixinTag final : public TypeVarDescTag {};
class SelfOutTag final : public TypeVarDescTag {};
class StaticVarTag final : public TypeVarDescTag {};
class UseTag final : public TypeVarDescTag {};
class YieldTag final : public TypeVarDescTag {};

// The parent or interface type with its type arguments is the TypeName.
class ExtendsImplementsTag : public TypeVarDescTag {
 public:
  virtual bool IsRequire() const = 0;
  // 1 extends, 2 implements.
  virtual int ExtendsKind() const = 0;
};
class CommonExtendsImplementsTag : public ExtendsImplementsTag {
 public:
  bool IsRequire() const override { return false; }
};
class CommonRequireExtendsImplementsTag : public ExtendsImplementsTag {
 public:
  bool IsRequire() const override { return true; }
};
class ExtendsTag final : public CommonExtendsImplementsTag {
 public:
  int ExtendsKind() const override { return 1; }
};
class ImplementsTag final : public CommonExtendsImplementsTag {
 public:
  int ExtendsKind() const override { return 2; }
};
class RequireExtendsTag final : public CommonRequireExtendsImplementsTag {
 public:
  int ExtendsKind() const override { return 1; }
};
class RequireImplementsTag final : public CommonRequireExtendsImplementsTag {
 public:
  int ExtendsKind() const override { return 2; }
};

// A tag that declares or imports a type name.
class TypeAliasTag : public TypeVarDescTag {
 public:
  // The declared (or locally imported) name with its file span.
  Syntax::NameRef Identifier() const;
  std::u16string_view IdentifierText() const { return ViewOf(identifier_); }
  // Keeps the characters as a new string at the span's start.
  void StoreIdentifier(Text::Span span, std::u16string_view chars);

 protected:
  TypeAliasTag() = default;
  SharedString identifier_;
  int32_t identifierStart_ = -1;
};

// "@template T of \Countable": the bound after "of" is the TypeName; the
// variance is carried by the tag's name.
class TemplateTag final : public TypeAliasTag {
 public:
  std::u16string ToString() const override;
  void Parse(DocParser& parser) override;
};

// "@phpstan-type UserId = int": the aliased type is the TypeName.
class TypeTag final : public TypeAliasTag {
 public:
  TypeTag() = default;
  // An alias from configuration rather than a comment: named "type", the
  // identifier at position 0 and the text stored as it is.
  TypeTag(std::u16string_view identifier, std::u16string_view typeText);
  std::u16string ToString() const override;
  void Parse(DocParser& parser) override;
};

// "@phpstan-import-type Foo from Bar as Baz": Identifier Baz (or Foo without
// "as"), ImportedType Foo, ImportedFrom Bar.
class TypeImportTag final : public TypeAliasTag {
 public:
  const SharedString& ImportedType() const { return importedType_; }
  const SharedString& ImportedFrom() const { return importedFrom_; }
  Text::Span ImportedTypeSpan() const;
  Text::Span ImportedFromSpan() const;
  std::u16string ToString() const override;
  void Parse(DocParser& parser) override;

 private:
  int32_t importedTypeStart_ = -1;
  SharedString importedType_;
  SharedString importedFrom_;
  int32_t importedFromStart_ = -1;
};

}  // namespace Quillon::PHP::DocComments
