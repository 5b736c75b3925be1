#pragma once
// Where the token being emitted stands: the stack of the syntax nodes the
// formatter's walk is inside, innermost on top, with marker nodes for the
// regions no node describes alone (a declaration's header, a block's
// interior, the value of a keyed array item). The stages ask it through a
// fixed vocabulary of queries. The counts and innermost positions the stages
// ask for on every token are kept as nodes are pushed and popped, so those
// queries cost the same however deep the tree.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Exceptions.h"
#include "syntax/AstNode.h"
#include "syntax/TreeVisitor.h"
#include "text/LineBreaks.h"
#include "text/Span.h"
#include "text/Tokens.h"

namespace Quillon::PHP::Syntax::Ast {
class GlobalCode;
class MatchArm;
class AssignEx;
class FieldDecl;
class FunctionCall;
class TypeRef;
class VarLikeConstructUse;
class LambdaFunctionExpr;
class NewEx;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::Formatter {

using Syntax::Ast::AstNode;

// A stack that indexes from the top: [0] is the innermost element.
template <class T>
class ScopeStack {
 public:
  void Push(T value) {
    if (!items_ || count_ == capacity_) {
      const int32_t capacity = 2 * count_ + 4;
      auto grown = std::make_unique<T[]>(static_cast<size_t>(capacity));
      for (int32_t i = 0; i < count_; ++i) grown[i] = std::move(items_[i]);
      items_ = std::move(grown);
      capacity_ = capacity;
    }
    items_[count_++] = std::move(value);
  }
  // An empty stack is an invalid-operation error.
  T Pop() {
    if (count_ <= 0) throw Platform::InvalidOperationException("Stack empty.");
    return std::move(items_[--count_]);
  }
  const T& operator[](int32_t index) const {
    if (index < 0 || index >= count_) throw Platform::IndexOutOfRangeException();
    return items_[count_ - 1 - index];
  }
  // By position from the bottom (0 = outermost), unchecked within the count.
  const T& FromBottom(int32_t position) const { return items_[position]; }
  T FirstOrDefault() const { return count_ > 0 ? items_[count_ - 1] : T{}; }
  int32_t Count() const { return count_; }

 private:
  std::unique_ptr<T[]> items_;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

// ---- marker nodes: never part of a tree ----

class DummyDeclHeader : public AstNode {
 public:
  // A missing declaration is an argument error naming "decl".
  DummyDeclHeader(AstNode* decl, Text::Span headerSpan) : decl_(decl), span_(headerSpan) {
    if (!decl_) throw Platform::ArgumentNullException("decl");
  }
  AstNode* Decl() const { return decl_; }
  Text::Span HeaderSpan() const { return span_; }
  Text::Span Span() const override { return span_; }
  void VisitMe(Syntax::TreeVisitor&) override { throw Platform::NotSupportedException("A marker is not visited."); }

 private:
  AstNode* decl_;
  Text::Span span_;
};
class DummyFunctionDeclHeader final : public DummyDeclHeader {
  using DummyDeclHeader::DummyDeclHeader;
};
class DummyMethodDeclHeader final : public DummyDeclHeader {
  using DummyDeclHeader::DummyDeclHeader;
};
class DummyTypeDeclHeader final : public DummyDeclHeader {
  using DummyDeclHeader::DummyDeclHeader;
};

class DummyInsideBlockStmt final : public AstNode {
 public:
  // The marker of a group import wraps nothing.
  DummyInsideBlockStmt() = default;
  // A missing block is an argument error naming "originalBlock".
  explicit DummyInsideBlockStmt(AstNode* originalBlock) : block_(originalBlock) {
    if (!block_) throw Platform::ArgumentNullException("originalBlock");
  }
  AstNode* OriginalBlock() const { return block_; }
  Text::Span Span() const override { return block_ ? block_->Span() : Text::Span::Invalid(); }
  void VisitMe(Syntax::TreeVisitor&) override { throw Platform::NotSupportedException("A marker is not visited."); }

 private:
  AstNode* block_ = nullptr;
};

class DummyInsideArrayValueWithIndex final : public AstNode {
 public:
  explicit DummyInsideArrayValueWithIndex(Text::Span itemSpan) : span_(itemSpan) {}
  Text::Span Span() const override { return span_; }
  void VisitMe(Syntax::TreeVisitor&) override { throw Platform::NotSupportedException("Not implemented."); }

 private:
  Text::Span span_;
};

class TreeContext {
 public:
  explicit TreeContext(Syntax::Ast::GlobalCode* root);
  TreeContext(const TreeContext&) = delete;
  TreeContext& operator=(const TreeContext&) = delete;

  Syntax::Ast::GlobalCode* Root() const { return root_; }
  const ScopeStack<AstNode*>& Stack() const { return stack_; }
  // The line breaks of the root's source unit; null when it has none.
  const Text::ILineBreaks* LineBreaks() const { return lineBreaks_; }

  void Push(AstNode* node);
  AstNode* Pop();

  // O(1): the block depth, and the innermost node, statement and expression.
  int32_t ContextLevel() const { return blocks_; }
  AstNode* Innermost() const { return stack_.FirstOrDefault(); }
  Syntax::Ast::Statement* InnermostStatement() const;
  Syntax::Ast::Expression* InnermostExpression() const;

  // The innermost element that is a T (and satisfies the predicate).
  template <class T>
  T* Get() const {
    for (int32_t i = stack_.Count() - 1; i >= 0; --i)
      if (auto* t = dynamic_cast<T*>(stack_.FromBottom(i))) return t;
    return nullptr;
  }
  template <class T, class Predicate>
  T* Get(Predicate&& predicate) const {
    for (int32_t i = stack_.Count() - 1; i >= 0; --i)
      if (auto* t = dynamic_cast<T*>(stack_.FromBottom(i)); t && predicate(t)) return t;
    return nullptr;
  }
  // Like Get, but only inside the innermost block interior.
  template <class T>
  T* GetLambdaLimited() const {
    for (int32_t i = stack_.Count() - 1; i >= 0; --i) {
      AstNode* node = stack_.FromBottom(i);
      if (dynamic_cast<DummyInsideBlockStmt*>(node)) return nullptr;
      if (auto* t = dynamic_cast<T*>(node)) return t;
    }
    return nullptr;
  }
  template <class T>
  bool IsIn() const {
    return Get<T>() != nullptr;
  }
  template <class Predicate>
  int32_t Count(Predicate&& predicate) const {
    int32_t count = 0;
    for (int32_t i = 0; i < stack_.Count(); ++i)
      if (predicate(stack_.FromBottom(i))) ++count;
    return count;
  }
  // The element pushed directly above the given one; null when it is not on
  // the stack, or is the innermost. A missing element is an argument error.
  AstNode* GetElementAfter(const AstNode* element) const;

 private:
  struct Marks {
    int32_t statement = -1;   // position of the innermost statement at or below
    int32_t expression = -1;  // likewise for expressions
  };
  Syntax::Ast::GlobalCode* root_;
  const Text::ILineBreaks* lineBreaks_ = nullptr;
  ScopeStack<AstNode*> stack_;
  ScopeStack<Marks> marks_;
  int32_t blocks_ = 0;
};

// The stages' vocabulary over a context. Spans are invalid (0, -1) where a
// query has no answer.
struct TreeContextExtensions {
  static bool IsInEncapsedExpression(const TreeContext& context);
  static bool IsInSingleLineExpression(const TreeContext& context);
  static bool IsColonBlock(const AstNode* node);
  static bool IsInColonBlock(const TreeContext& context);
  // 0 for a negative position, the line count + 1 past the text.
  static int32_t GetLineFromPosition(const TreeContext& context, int32_t position);
  static bool IsMultiline(Text::Span span, const TreeContext& context);
  static bool IsInLambdaFunctionHeader(const TreeContext& context);
  static bool IsAtFunctionDeclHeaderBounds(const TreeContext& context);
  template <class THeader>
  static bool IsInDeclHeader(const TreeContext& context, Text::Span& span) {
    if (auto* header = context.Get<THeader>()) {
      span = header->HeaderSpan();
      return true;
    }
    span = Text::Span::Invalid();
    return false;
  }
  static bool IsInAnonymousType(const TreeContext& context, Text::Span& span);
  static bool IsInForHeader(const TreeContext& context, Text::Span& span);
  static bool IsInWhileHeader(const TreeContext& context, Text::Span& span);
  static bool IsInForeachHeader(const TreeContext& context, Text::Span& span);
  static bool IsInSwitchHeader(const TreeContext& context, Text::Span& span);
  static bool IsInConditionHeader(const TreeContext& context, Text::Span inner, Text::Span& span);
  static bool IsInCatchHeader(const TreeContext& context, Text::Span inner, Text::Span& span);
  static bool IsInStmntHeader(const TreeContext& context, Text::Span inner, Text::Span& span);
  // Never null: the variables of unset/isset, the operand of empty, else none.
  static std::vector<Syntax::Ast::Expression*> GetVarList(const AstNode* node);
  static int32_t GetFullLValueLength(const Syntax::Ast::MatchArm& arm, const TreeContext& context);
  // From the start of the assignment to the end of its target.
  static Text::Span GetFullLValueSpan(const Syntax::Ast::AssignEx& assign);
  // From the start of a constant, property or enum case to the end of its name.
  static Text::Span GetFullLValueSpan(const Syntax::Ast::LangElement& declaration);
  static int32_t GetOperatorLength(const Syntax::Ast::AssignEx& assign);
  // Where the field's list starts, as wide as the text up to the field's
  // name with every white-space token counted as one character (0 without
  // a token buffer).
  static Text::Span GetFieldModifierSpan(const Syntax::Ast::FieldDecl& field, Syntax::ISourceTokenProvider* provider);
  // From the start of the call's name to the end of the call.
  static Text::Span GetFunctionCallRPart(const Syntax::Ast::FunctionCall& call);

  // What a member access is applied to: the object of "->", the class of a
  // static member, the name expression of an indirect call, the accessed
  // array. Null for anything else.
  static Syntax::Ast::LangElement* IsMemberOf(const AstNode* node);
  static Syntax::Ast::TypeRef* HasTargetType(const AstNode* node);
  static bool IsChainedMemberOf(const AstNode* node, const AstNode* target);
  // The outermost access of the chain the innermost element starts.
  static Syntax::Ast::VarLikeConstructUse* IsInMemberUse(const TreeContext& context);
  // The child of the node's parent right before it; null for the first.
  static Syntax::Ast::LangElement* GetPreviousSibling(const Syntax::Ast::LangElement* node);
  static bool IsInAttributeGroup(const TreeContext& context, Text::Span& span);
  static bool IsInAnonymousClassStatement(const TreeContext& context, Text::Span& span);
  // The innermost T, not looking past a closure's body or an anonymous
  // class's interior.
  template <class T>
  static bool IsInStmt(const TreeContext& context, Text::Span& span) {
    const auto& stack = context.Stack();
    for (int32_t i = stack.Count() - 1; i >= 0; --i) {
      AstNode* node = stack.FromBottom(i);
      if (auto* t = dynamic_cast<T*>(node)) {
        span = t->Span();
        return span.IsValid();
      }
      if (StopsStatementSearch(context, i)) break;
    }
    span = Text::Span::Invalid();
    return false;
  }
  static bool StopsStatementSearch(const TreeContext& context, int32_t position);
};

}  // namespace Quillon::PHP::Formatter
