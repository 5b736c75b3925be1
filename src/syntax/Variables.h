#pragma once
// Expression nodes that name something: variables, array items, static
// properties, constants, function and method calls, object creation and array
// literals, with the value types of call arguments and array items. Compact
// variants are picked by the static creation operations; callers never name them.
#include <cstdint>
#include <optional>

#include "syntax/AstNode.h"

namespace Quillon::PHP::Syntax::Ast {

// ---- Value types ----

// A named argument: the expression with the argument's name.
class NamedArgument final : public ArenaObject {
 public:
  NamedArgument(Expression* expression, VariableNameRef name) : expression_(expression), name_(std::move(name)) {}
  Expression* GetExpression() const { return expression_; }
  const VariableNameRef& Name() const { return name_; }

 private:
  Expression* expression_;
  VariableNameRef name_;
};

// One call argument.
struct ActualParam {
  enum Flags : uint8_t { None = 0, IsUnpack = 2, IsCallableConvert = 4 };

  ActualParam() = default;
  ActualParam(Text::Span span, Expression* expression, uint8_t flags)
      : argument_(reinterpret_cast<uintptr_t>(expression)), start_(StartOf(span)), flags_(flags) {}
  ActualParam(Text::Span span, NamedArgument* named, uint8_t flags)
      : argument_(reinterpret_cast<uintptr_t>(named) | 1), start_(StartOf(span)), flags_(flags) {}

  // The argument's expression (unwrapping a named argument); null for the "..." placeholder.
  Expression* GetExpression() const {
    return (argument_ & 1) ? reinterpret_cast<NamedArgument*>(argument_ & ~uintptr_t(1))->GetExpression()
                           : reinterpret_cast<Expression*>(argument_);
  }
  // The name of a named argument.
  std::optional<VariableNameRef> Name() const {
    if (argument_ & 1) return reinterpret_cast<NamedArgument*>(argument_ & ~uintptr_t(1))->Name();
    return std::nullopt;
  }
  int32_t Start() const { return start_; }
  uint8_t GetFlags() const { return flags_; }
  bool IsUnpacked() const { return flags_ & IsUnpack; }
  Text::Span Span() const;
  void VisitMe(TreeVisitor& visitor) const;
  static ArrayRef<ActualParam> EmptyArray() { return {}; }

 private:
  uintptr_t argument_ = 0;  // Expression*, or NamedArgument* | 1
  int32_t start_ = -1;
  uint8_t flags_ = 0;
};

// The arguments of a call with the span of their parentheses.
struct CallSignature {
  ArrayRef<ActualParam> Parameters;
  Text::Span Span = Text::Span::Invalid();

  CallSignature() = default;
  CallSignature(ArrayRef<ActualParam> parameters, Text::Span span) : Parameters(parameters), Span(span) {}
  static CallSignature Empty() { return {}; }
  // f(...): one argument without expression, the placeholder flag set.
  static CallSignature CreateCallableConvert(SyntaxArena& arena, Text::Span span);
  bool IsCallableConvert() const {
    return Parameters.size() == 1 && Parameters[0].GetFlags() == ActualParam::IsCallableConvert;
  }
};

// One element of an array literal or list; all null for a skipped position.
struct ArrayItem {
  enum Flags : uint8_t { ByValue = 0, ByRef = 1, Spread = 2 };
  Expression* Value = nullptr;
  Expression* Key = nullptr;
  uint8_t ItemFlags = 0;

  bool IsEmpty() const { return !Value && !Key; }
  bool IsByRef() const { return ItemFlags == ByRef; }
  bool IsSpread() const { return ItemFlags == Spread; }
  // The empty item for all nulls, else value and key; a missing value is refused.
  static ArrayItem CreateFromCompressed(Expression* key, Expression* value, uint8_t flags);
};

// ---- Variables ----

class DirectVarUse : public SimpleVarUse {
 public:
  // Written without "$" (inside an interpolated string) when the span is just the name.
  static DirectVarUse* Create(SyntaxArena& arena, Text::Span span, VariableName name);
  static DirectVarUse* Create(SyntaxArena& arena, Text::Span span, VariableName name, Expression* isMemberOf);

  const VariableName& VarName() const { return varName_; }
  virtual Text::Span NameSpan() const = 0;
  Operations Operation() const override { return Operations::DirectVarUse; }
  void SetSpan(Text::Span span) override { start_ = StartOf(span); }
  void VisitMe(TreeVisitor& visitor) override;

  class LocalDirectVarUse;
  class LocalInterpolatedDirectVarUse;
  class MemberDirectVarUse;

 protected:
  DirectVarUse(int32_t start, VariableName&& name) : start_(start), varName_(std::move(name)) {}
  int32_t StartField() const { return start_; }
  int32_t NameLength() const { return static_cast<int32_t>(varName_.Value().size()); }

 private:
  int32_t start_;
  VariableName varName_;
};

class DirectVarUse::LocalDirectVarUse final : public DirectVarUse {
 public:
  LocalDirectVarUse(int32_t start, VariableName&& name) : DirectVarUse(start, std::move(name)) {}
  Text::Span NameSpan() const override { return SpanOf(StartField(), NameLength() + 1); }
  Text::Span Span() const override { return NameSpan(); }
};

class DirectVarUse::LocalInterpolatedDirectVarUse final : public DirectVarUse {
 public:
  LocalInterpolatedDirectVarUse(int32_t start, VariableName&& name) : DirectVarUse(start, std::move(name)) {}
  Text::Span NameSpan() const override { return SpanOf(StartField(), NameLength()); }
  Text::Span Span() const override { return NameSpan(); }
};

class DirectVarUse::MemberDirectVarUse final : public DirectVarUse {
 public:
  // The start of the object expression is read once: asking it each time
  // would walk a chain of property accesses to its first variable.
  MemberDirectVarUse(int32_t start, VariableName&& name, Expression* isMemberOf)
      : DirectVarUse(start, std::move(name)), isMemberOf_(isMemberOf),
        memberStart_(isMemberOf ? StartOf(isMemberOf->Span()) : -1) {}
  Expression* IsMemberOf() const override { return isMemberOf_; }
  Text::Span NameSpan() const override { return SpanOf(StartField(), NameLength()); }
  Text::Span Span() const override;

 private:
  Expression* isMemberOf_;
  int32_t memberStart_;
};

// Inline: a variable is the commonest node, and the factory's call of these
// then makes it without two more calls and moves of its name.
inline DirectVarUse* DirectVarUse::Create(SyntaxArena& arena, Text::Span span, VariableName name) {
  int32_t start = StartOf(span);
  if (span.Length == static_cast<int32_t>(name.Value().size()))
    return arena.New<LocalInterpolatedDirectVarUse>(start, std::move(name));
  return arena.New<LocalDirectVarUse>(start, std::move(name));
}
inline DirectVarUse* DirectVarUse::Create(SyntaxArena& arena, Text::Span span, VariableName name, Expression* isMemberOf) {
  if (!isMemberOf) return Create(arena, span, std::move(name));
  return arena.New<MemberDirectVarUse>(StartOf(span), std::move(name), isMemberOf);
}

class IndirectVarUse final : public SimpleVarUse {
 public:
  using ArenaBagOnly = IndirectVarUse;  // owns nothing beyond its bag
  IndirectVarUse(Text::Span span, Expression* varNameEx, Expression* isMemberOf)
      : varNameEx_(varNameEx), isMemberOf_(isMemberOf), span_(span) {}
  Expression* VarNameEx() const { return varNameEx_; }
  Expression* IsMemberOf() const override { return isMemberOf_; }
  Operations Operation() const override { return Operations::IndirectVarUse; }
  Text::Span Span() const override { return span_; }
  void SetSpan(Text::Span span) override { span_ = span; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* varNameEx_;
  Expression* isMemberOf_;
  Text::Span span_;
};

class ItemUse : public CompoundVarUse {
 public:
  Expression* Array() const { return array_; }
  Expression* Index() const { return index_; }  // null for "[]"
  virtual bool IsBraces() const { return false; }
  Operations Operation() const override { return Operations::ItemUse; }
  Text::Span Span() const override { return span_; }
  void SetSpan(Text::Span span) override { span_ = span; }
  void VisitMe(TreeVisitor& visitor) override;
  class SimpleItemUse;
  class ComplexItemUse;

 protected:
  ItemUse(Text::Span span, Expression* array, Expression* index) : array_(array), index_(index), span_(span) {}

 private:
  Expression* array_;
  Expression* index_;
  Text::Span span_;
};

class ItemUse::SimpleItemUse final : public ItemUse {
 public:
  using ArenaBagOnly = SimpleItemUse;  // owns nothing beyond its bag
  SimpleItemUse(Text::Span span, Expression* array, Expression* index) : ItemUse(span, array, index) {}
};

// $s{0}: the index written in braces.
class ItemUse::ComplexItemUse final : public ItemUse {
 public:
  using ArenaBagOnly = ComplexItemUse;  // owns nothing beyond its bag
  ComplexItemUse(Text::Span span, Expression* array, Expression* index) : ItemUse(span, array, index) {}
  bool IsBraces() const override { return true; }
};

class StaticFieldUse : public VariableUse {
 public:
  TypeRef* TargetType() const { return targetType_; }
  virtual Text::Span NamePartSpan() const = 0;
  Text::Span Span() const override;
  void SetSpan(Text::Span) override {}

 protected:
  explicit StaticFieldUse(TypeRef* targetType) : targetType_(targetType) {}

 private:
  TypeRef* targetType_;
};

class DirectStFldUse final : public StaticFieldUse {
 public:
  DirectStFldUse(TypeRef* targetType, const VariableNameRef& name)
      : StaticFieldUse(targetType), nameStart_(name.Start()), propertyName_(name.Name()) {}
  const VariableName& PropertyName() const { return propertyName_; }
  Text::Span NameSpan() const { return SpanOf(nameStart_, static_cast<int32_t>(propertyName_.Value().size()) + 1); }
  Text::Span NamePartSpan() const override { return NameSpan(); }
  Operations Operation() const override { return Operations::DirectStaticFieldUse; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  int32_t nameStart_;
  VariableName propertyName_;
};

class IndirectStFldUse final : public StaticFieldUse {
 public:
  IndirectStFldUse(TypeRef* targetType, Expression* fieldNameExpr)
      : StaticFieldUse(targetType), fieldNameExpr_(fieldNameExpr) {}
  Expression* FieldNameExpr() const { return fieldNameExpr_; }
  Text::Span NamePartSpan() const override;
  Operations Operation() const override { return Operations::IndirectStaticFieldUse; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* fieldNameExpr_;
};

// ---- Constants ----

class ConstantUse : public VarLikeConstructUse {
 public:
  Text::Span Span() const override { return span_; }
  void SetSpan(Text::Span span) override { span_ = span; }

 protected:
  explicit ConstantUse(Text::Span span) : span_(span) {}

 private:
  Text::Span span_;
};

// A global constant. The common case (true, false, null, any name that needs
// no translation) keeps just the name; others keep the whole translation.
class GlobalConstUse : public ConstantUse {
 public:
  static GlobalConstUse* Create(SyntaxArena& arena, Text::Span span, const TranslatedQualifiedName& fullName);
  virtual TranslatedQualifiedName FullName() const = 0;
  // Parts of FullName read where they are kept, without building the whole
  // translation: the resolved name, its global fallback, and the written
  // name's own part when the written name has no namespace (else null).
  virtual const QualifiedName& ResolvedQualifiedName() const = 0;
  virtual const std::optional<QualifiedName>& FallbackQualifiedName() const = 0;
  virtual const Syntax::Name* WrittenSimpleName() const = 0;
  Operations Operation() const override { return Operations::GlobalConstUse; }
  void VisitMe(TreeVisitor& visitor) override;
  class SimpleGlobalConstUse;
  class TranslatedGlobalConstUse;

 protected:
  using ConstantUse::ConstantUse;
};

class GlobalConstUse::SimpleGlobalConstUse final : public GlobalConstUse {
 public:
  SimpleGlobalConstUse(Text::Span span, QualifiedName resolved, bool writtenFullyQualified)
      : GlobalConstUse(span), resolved_(std::move(resolved)), writtenFullyQualified_(writtenFullyQualified) {}
  TranslatedQualifiedName FullName() const override {
    return TranslatedQualifiedName(QualifiedNameRef(Span(), resolved_),
                                   resolved_.WithFullyQualified(writtenFullyQualified_), std::nullopt);
  }
  const QualifiedName& ResolvedQualifiedName() const override { return resolved_; }
  const std::optional<QualifiedName>& FallbackQualifiedName() const override;
  // Written as resolved: only the fully-qualified flag may differ.
  const Syntax::Name* WrittenSimpleName() const override { return resolved_.IsSimpleName() ? &resolved_.Name() : nullptr; }

 private:
  QualifiedName resolved_;
  bool writtenFullyQualified_;
};

class GlobalConstUse::TranslatedGlobalConstUse final : public GlobalConstUse {
 public:
  TranslatedGlobalConstUse(Text::Span span, TranslatedQualifiedName fullName)
      : GlobalConstUse(span), fullName_(std::move(fullName)) {}
  TranslatedQualifiedName FullName() const override { return fullName_; }
  const QualifiedName& ResolvedQualifiedName() const override { return fullName_.ResolvedName.QualifiedName; }
  const std::optional<QualifiedName>& FallbackQualifiedName() const override { return fullName_.FallbackName; }
  const Syntax::Name* WrittenSimpleName() const override {
    return fullName_.WrittenName.IsSimpleName() ? &fullName_.WrittenName.Name() : nullptr;
  }

 private:
  TranslatedQualifiedName fullName_;
};

class ClassConstUse : public ConstantUse {
 public:
  TypeRef* TargetType() const { return targetType_; }
  Operations Operation() const override { return Operations::ClassConstUse; }

 protected:
  ClassConstUse(Text::Span span, TypeRef* targetType) : ConstantUse(span), targetType_(targetType) {}

 private:
  TypeRef* targetType_;
};

class DirectClassConstUse final : public ClassConstUse {
 public:
  using ArenaBagOnly = DirectClassConstUse;  // owns nothing beyond its bag
  DirectClassConstUse(Text::Span span, TypeRef* targetType, TextRef name, Text::Span nameSpan)
      : ClassConstUse(span, targetType), name_(name), nameSpan_(nameSpan) {}
  std::u16string_view ConstantName() const { return name_; }
  Syntax::Name Name() const { return Syntax::Name(name_.View()); }
  Text::Span NameSpan() const { return nameSpan_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  TextRef name_;
  Text::Span nameSpan_;
};

class IndirectClassConstUse final : public ClassConstUse {
 public:
  IndirectClassConstUse(Text::Span span, TypeRef* targetType, Expression* nameExpr);
  Expression* NameExpr() const { return nameExpr_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* nameExpr_;
};

// X::class.
class PseudoClassConstUse final : public ClassConstUse {
 public:
  PseudoClassConstUse(Text::Span span, TypeRef* targetType, Text::Span nameSpan)
      : ClassConstUse(span, targetType), nameSpan_(nameSpan) {}
  int32_t Type() const { return 0; }
  Text::Span NameSpan() const { return nameSpan_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Text::Span nameSpan_;
};

// ---- Calls ----

class FunctionCall : public VarLikeConstructUse {
 public:
  const Ast::CallSignature& CallSignature() const { return signature_; }
  virtual int32_t StartPosition() const;
  virtual Text::Span NameSpan() const = 0;
  Text::Span Span() const override;
  void SetSpan(Text::Span) override {}

 protected:
  explicit FunctionCall(Ast::CallSignature signature) : signature_(signature) {}

 private:
  Ast::CallSignature signature_;
};

// A call written with a plain name.
class IDirectFcnCall {
 public:
  virtual const Syntax::Name& SimpleName() const = 0;

 protected:
  ~IDirectFcnCall() = default;
};

class DirectFcnCall : public FunctionCall, public IDirectFcnCall {
 public:
  // A plain name that needs no translation gets the compact form.
  static DirectFcnCall* Create(SyntaxArena& arena, Text::Span span, const TranslatedQualifiedName& name,
                               Ast::CallSignature signature);
  // A method call $x->name(...), or a plain call when isMemberOf is null.
  static DirectFcnCall* Create(SyntaxArena& arena, Text::Span span, const NameRef& name, Ast::CallSignature signature,
                               Expression* isMemberOf);

  virtual TranslatedQualifiedName FullName() const = 0;
  Operations Operation() const override { return Operations::DirectCall; }
  void VisitMe(TreeVisitor& visitor) override;

  class LocalDirectFcnCall;
  class SimpleLocalDirectFcnCall;
  class MemberDirectFcnCall;
  class CloneFcnCall;

 protected:
  using FunctionCall::FunctionCall;
};

class DirectFcnCall::LocalDirectFcnCall final : public DirectFcnCall {
 public:
  LocalDirectFcnCall(TranslatedQualifiedName fullName, Ast::CallSignature signature)
      : DirectFcnCall(signature), fullName_(std::move(fullName)) {}
  TranslatedQualifiedName FullName() const override { return fullName_; }
  // FullName where it is kept, without a copy.
  const TranslatedQualifiedName& Translated() const { return fullName_; }
  const Syntax::Name& SimpleName() const override { return fullName_.ResolvedName.QualifiedName.Name(); }
  Text::Span NameSpan() const override { return fullName_.ResolvedName.Span; }

 private:
  TranslatedQualifiedName fullName_;
};

class DirectFcnCall::SimpleLocalDirectFcnCall final : public DirectFcnCall {
 public:
  SimpleLocalDirectFcnCall(int32_t nameStart, Syntax::Name&& name, Ast::CallSignature signature)
      : DirectFcnCall(signature), nameStart_(nameStart), simpleName_(std::move(name)) {}
  TranslatedQualifiedName FullName() const override;
  const Syntax::Name& SimpleName() const override { return simpleName_; }
  Text::Span NameSpan() const override { return SpanOf(nameStart_, static_cast<int32_t>(simpleName_.Value().size())); }
  int32_t StartPosition() const override { return nameStart_; }

 private:
  int32_t nameStart_;
  Syntax::Name simpleName_;
};

class DirectFcnCall::MemberDirectFcnCall final : public DirectFcnCall {
 public:
  MemberDirectFcnCall(Expression* isMemberOf, int32_t nameStart, Syntax::Name&& name, Ast::CallSignature signature)
      : DirectFcnCall(signature), isMemberOf_(isMemberOf), nameStart_(nameStart),
        memberStart_(isMemberOf ? StartOf(isMemberOf->Span()) : -1), simpleName_(std::move(name)) {}
  Expression* IsMemberOf() const override { return isMemberOf_; }
  // Read once, when the call is made: a chain of calls would otherwise ask
  // its whole target chain at every level.
  int32_t StartPosition() const override { return memberStart_; }
  TranslatedQualifiedName FullName() const override;
  const Syntax::Name& SimpleName() const override { return simpleName_; }
  Text::Span NameSpan() const override { return SpanOf(nameStart_, static_cast<int32_t>(simpleName_.Value().size())); }

 private:
  Expression* isMemberOf_;
  int32_t nameStart_;
  int32_t memberStart_;
  Syntax::Name simpleName_;
};

// clone(...) written as a call.
class DirectFcnCall::CloneFcnCall final : public DirectFcnCall {
 public:
  CloneFcnCall(int32_t nameStart, Ast::CallSignature signature) : DirectFcnCall(signature), nameStart_(nameStart) {}
  TranslatedQualifiedName FullName() const override;
  const Syntax::Name& SimpleName() const override { return Syntax::Name::CloneFunctionName(); }
  Text::Span NameSpan() const override { return SpanOf(nameStart_, 5); }

 private:
  int32_t nameStart_;
};

class IndirectFcnCall final : public FunctionCall {
 public:
  using ArenaBagOnly = IndirectFcnCall;  // owns nothing beyond its bag
  IndirectFcnCall(Expression* nameExpr, Ast::CallSignature signature, Expression* isMemberOf)
      : FunctionCall(signature), nameExpr_(nameExpr), isMemberOf_(isMemberOf),
        memberStart_(isMemberOf ? StartOf(isMemberOf->Span()) : -1) {}
  Expression* NameExpr() const { return nameExpr_; }
  Expression* IsMemberOf() const override { return isMemberOf_; }
  Text::Span NameSpan() const override { return nameExpr_ ? nameExpr_->Span() : Text::Span::Invalid(); }
  int32_t StartPosition() const override { return isMemberOf_ ? memberStart_ : FunctionCall::StartPosition(); }
  Operations Operation() const override { return Operations::IndirectCall; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* nameExpr_;
  Expression* isMemberOf_;
  int32_t memberStart_;
};

class StaticMtdCall : public FunctionCall {
 public:
  TypeRef* TargetType() const { return targetType_; }
  int32_t StartPosition() const override;

 protected:
  // The target's start is read once, when the call is made (see MemberDirectFcnCall).
  StaticMtdCall(TypeRef* targetType, Ast::CallSignature signature)
      : FunctionCall(signature), targetType_(targetType), targetStart_(targetType ? StartOf(targetType->Span()) : -1) {}

 private:
  TypeRef* targetType_;
  int32_t targetStart_;
};

class DirectStMtdCall final : public StaticMtdCall, public IDirectFcnCall {
 public:
  DirectStMtdCall(TypeRef* targetType, const NameRef& methodName, Ast::CallSignature signature)
      : StaticMtdCall(targetType, signature), nameSpan_(methodName.Span), methodName_(methodName.Name) {}
  const Syntax::Name& MethodName() const { return methodName_; }
  const Syntax::Name& SimpleName() const override { return methodName_; }
  Text::Span NameSpan() const override { return nameSpan_; }
  Operations Operation() const override { return Operations::DirectStaticCall; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Text::Span nameSpan_;
  Syntax::Name methodName_;
};

class IndirectStMtdCall final : public StaticMtdCall {
 public:
  IndirectStMtdCall(TypeRef* targetType, Expression* methodNameExpr, Ast::CallSignature signature)
      : StaticMtdCall(targetType, signature), methodNameExpr_(methodNameExpr) {}
  Expression* MethodNameExpr() const { return methodNameExpr_; }
  Text::Span NameSpan() const override { return methodNameExpr_ ? methodNameExpr_->Span() : Text::Span::Invalid(); }
  Operations Operation() const override { return Operations::IndirectStaticCall; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* methodNameExpr_;
};

// ---- Object creation and arrays ----

class NewEx final : public VarLikeConstructUse {
 public:
  using ArenaBagOnly = NewEx;  // owns nothing beyond its bag
  NewEx(Text::Span span, TypeRef* classNameRef, ArrayRef<ActualParam> arguments, Text::Span parentheses);
  TypeRef* ClassNameRef() const { return classNameRef_; }
  const Ast::CallSignature& CallSignature() const { return signature_; }
  Operations Operation() const override { return Operations::New; }
  Text::Span Span() const override;
  void SetSpan(Text::Span span) override { start_ = StartOf(span); }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  TypeRef* classNameRef_;
  int32_t start_;
  Ast::CallSignature signature_;
};

class ArrayEx final : public VarLikeConstructUse, public IArrayExpression {
 public:
  using ArenaBagOnly = ArrayEx;  // owns nothing beyond its bag
  enum Flag : int32_t { IsArray = 1, IsList = 2, ShortSyntax = 16 };
  static ArrayEx* CreateArray(SyntaxArena& arena, Text::Span span, ArrayRef<ArrayItem> items, bool bracketSyntax);
  static ArrayEx* CreateList(SyntaxArena& arena, Text::Span span, ArrayRef<ArrayItem> items, bool bracketSyntax);
  ArrayEx(Text::Span span, ArrayRef<ArrayItem> items, int32_t flags) : items_(items), flags_(flags), span_(span) {}

  const ArrayRef<ArrayItem>& Items() const { return items_; }
  ArrayRef<ArrayItem>& Items() { return items_; }
  int32_t Flags() const { return flags_; }
  bool IsShortSyntax() const { return flags_ & ShortSyntax; }
  Operations Operation() const override { return (flags_ & IsArray) ? Operations::Array : Operations::List; }
  Text::Span Span() const override { return span_; }
  void SetSpan(Text::Span span) override { span_ = span; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<ArrayItem> items_;
  int32_t flags_;
  Text::Span span_;
};

}  // namespace Quillon::PHP::Syntax::Ast
