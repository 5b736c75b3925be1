#pragma once
// The tag objects of a doc comment: one immutable object per tag, created by
// the tag catalogue, filled by its own Parse and by the doc parser (span,
// description, next link), read-only afterwards. Consumers find tags by class.
//
// This file holds the common base, the tags that read no arguments and the
// tags with small argument readers (access, data provider, see, trace).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "phpdoc/parser/DocParser.h"
#include "syntax/PHPDocBlock.h"
#include "text/Names.h"
#include "text/PhpMemberAttributes.h"
#include "text/Span.h"

namespace Quillon::PHP::Syntax {
class SourceUnit;
namespace Ast {
class Expression;
}
}  // namespace Quillon::PHP::Syntax

namespace Quillon::PHP::DocComments {

using Syntax::Ast::IDocEntry;

class CommonTag : public IDocEntry {
 public:
  CommonTag() = default;
  CommonTag(const CommonTag&) = delete;
  CommonTag& operator=(const CommonTag&) = delete;
  ~CommonTag() override = default;

  // File positions: from the "@" to the end of the description, or to the end
  // of the arguments when there is no description.
  Text::Span Span() const override { return span_; }
  // "@" and the name, then a blank and the description when there is one.
  std::u16string ToString() const override;
  IDocEntry* Next() const override { return next_; }

  // The registered name for a known tag (whatever case the comment used), the
  // written name for an unknown one; no "@".
  const SharedString& Name() const { return name_; }
  std::u16string_view NameView() const { return ViewOf(name_); }
  const SharedString& Description() const { return description_; }
  std::u16string_view DescriptionView() const { return ViewOf(description_); }
  // "@" and the name at the tag's start; invalid without a name.
  Text::Span NameSpan() const;

  // Reads the tag's arguments at the parser's read position (the first
  // character after the blanks that follow the name). What it leaves unread
  // becomes the description. The base reads nothing.
  virtual void Parse(DocParser& parser);

  // Filled by the catalogue and the doc parser while the comment is parsed.
  void SetNext(IDocEntry* next) { next_ = next; }
  void SetName(SharedString name) { name_ = std::move(name); }
  void SetDescription(SharedString description) { description_ = std::move(description); }
  void SetSpan(Text::Span span) { span_ = span; }

 private:
  IDocEntry* next_ = nullptr;
  SharedString name_;
  SharedString description_;
  Text::Span span_;
};

// Marks the two purity tags.
class IPureTag {
 public:
  virtual ~IPureTag() = default;
};

#define QUILLON_PLAIN_DOC_TAG(TagClass) \
  class TagClass final : public CommonTag {};
QUILLON_PLAIN_DOC_TAG(AbstractTag)
QUILLON_PLAIN_DOC_TAG(AnnotationTag)
QUILLON_PLAIN_DOC_TAG(ApiTag)
QUILLON_PLAIN_DOC_TAG(AuthorTag)
QUILLON_PLAIN_DOC_TAG(CategoryTag)
QUILLON_PLAIN_DOC_TAG(CopyrightTag)
QUILLON_PLAIN_DOC_TAG(DeprecatedTag)
QUILLON_PLAIN_DOC_TAG(ExampleTag)
QUILLON_PLAIN_DOC_TAG(GroupTag)
QUILLON_PLAIN_DOC_TAG(IgnoreTag)
QUILLON_PLAIN_DOC_TAG(InheritDocTag)
QUILLON_PLAIN_DOC_TAG(InternalTag)
QUILLON_PLAIN_DOC_TAG(LicenseTag)
QUILLON_PLAIN_DOC_TAG(LinkTag)
QUILLON_PLAIN_DOC_TAG(MagicTag)
QUILLON_PLAIN_DOC_TAG(PackageTag)
QUILLON_PLAIN_DOC_TAG(ReadOnlyTag)
QUILLON_PLAIN_DOC_TAG(SinceTag)
QUILLON_PLAIN_DOC_TAG(StaticTag)
QUILLON_PLAIN_DOC_TAG(SubPackageTag)
QUILLON_PLAIN_DOC_TAG(SuppressWarningTag)
QUILLON_PLAIN_DOC_TAG(TestTag)
QUILLON_PLAIN_DOC_TAG(TodoTag)
QUILLON_PLAIN_DOC_TAG(VersionTag)
QUILLON_PLAIN_DOC_TAG(UnknownTag)
#undef QUILLON_PLAIN_DOC_TAG

class PureTag final : public CommonTag, public IPureTag {};
class ImpureTag final : public CommonTag, public IPureTag {};

class NameTag final : public CommonTag {
 public:
  // The first word of the description (before a space or tab) without a
  // leading "$", at position 0; false when that word is empty.
  bool HasVariableName(Syntax::VariableNameRef& name) const;
};

// "@access protected", and the tags "@public", "@private", "@protected".
class AccessTag final : public CommonTag {
 public:
  Syntax::PhpMemberAttributes Access() const { return access_; }
  // "private", "protected" or "public" after the low two bits of Access.
  std::u16string_view AccessString() const;
  // "public", "private", "protected" in any ASCII case.
  static bool IsAccessString(std::u16string_view text, Syntax::PhpMemberAttributes& access);
  // "@access ", the visibility, a blank and the description, whatever the name.
  std::u16string ToString() const override;
  void Parse(DocParser& parser) override;

 private:
  Syntax::PhpMemberAttributes access_ = Syntax::PhpMemberAttributes::None;
};

// A tag that names a method of the class ("@dataProvider provider").
class MethodRefTag : public CommonTag {
 public:
  Syntax::NameRef FunctionName() const;
  std::u16string ToString() const override;
  void Parse(DocParser& parser) override;

 protected:
  MethodRefTag() = default;

 private:
  SharedString functionName_;
  int32_t functionNameStart_ = -1;
};

class DataProviderTag final : public MethodRefTag {};

// "@see" and "@uses": the target and what follows it stay in the description;
// ParseSee classifies the target.
class SeeTag final : public CommonTag {
 public:
  // Where the description (starting with the target) stands in the file.
  Text::Span TextSpan() const;
  std::u16string ToString() const override;
  void Parse(DocParser& parser) override;

  struct SeeTarget {
    SharedString Description;
    Text::Span LinkSpan = Text::Span::Invalid();
    Syntax::QualifiedNameRef ClassName;
    Syntax::NameRef MemberName;
    Syntax::QualifiedNameRef FunctionName;
    Syntax::QualifiedNameRef PlainName;
  };
  // Reads a reference: "function" name, "class" name, a link, Class::member,
  // a function name with "()" or a plain name, then the description. The
  // start is added to every reported position. False when no target was read
  // (the outputs are cleared then).
  static bool ParseSee(std::u16string_view text, int32_t start, SeeTarget& target);

 private:
  int32_t textStart_ = -1;
};

// "@trace $x" / "@psalm-trace $x": the traced variable or expression, the
// first run of characters that are not white space, parsed as PHP.
class TraceTag final : public CommonTag {
 public:
  // The expression at its file position (without parent), or null when the
  // run is not a single expression statement.
  Syntax::Ast::Expression* Expression() const { return expression_; }
  const SharedString& ExpressionText() const { return expressionText_; }
  Text::Span ExpressionSpan() const { return expressionSpan_; }
  void Parse(DocParser& parser) override;

 private:
  SharedString expressionText_;
  Text::Span expressionSpan_ = Text::Span::Invalid();
  // Owns the parsed snippet's nodes.
  std::shared_ptr<Syntax::SourceUnit> unit_;
  Syntax::Ast::Expression* expression_ = nullptr;
};

}  // namespace Quillon::PHP::DocComments
