#pragma once
// Compares two syntax elements by meaning: spans, comments and enclosing
// parentheses do not matter, names compare with PHP's case rules, numbers by
// value. Also an equality comparer (Equals + matching hash) for hash tables.
//
// Both the comparison and the hash run over an explicit work stack, so a very
// deep expression (a chain of 100,000 operators) does not exhaust the stack.
#include <cstdint>
#include <string>

#include "syntax/AstNode.h"
#include "syntax/Variables.h"

namespace Quillon::PHP::Syntax {

class SemanticComparer {
 public:
  static const SemanticComparer& Instance();

  // True when a is not an expression; otherwise whether both are expressions
  // of the same operation.
  static bool OperationEquals(const Ast::LangElement* a, const Ast::LangElement* b);
  bool Equals(const Ast::LangElement* a, const Ast::LangElement* b) const;
  int32_t GetHashCode(const Ast::LangElement* element) const;

  // For unordered containers keyed by elements.
  size_t operator()(const Ast::LangElement* e) const { return static_cast<uint32_t>(GetHashCode(e)); }
  bool operator()(const Ast::LangElement* a, const Ast::LangElement* b) const { return Equals(a, b); }
};

struct SemanticEqualityExtensions {
  static bool IsNullConstant(const Ast::LangElement* element);
  static bool IsTrueConstant(const Ast::LangElement* element);
  static bool IsFalseConstant(const Ast::LangElement* element);
  static bool IsBoolLiteral(const Ast::LangElement* element, bool& value);
  static bool IsStringLiteral(const Ast::LangElement* element, std::u16string& value);
  static bool IsInteger(const Ast::LangElement* element, int64_t& value);
  // «!x», «x == false», «false === x», «x != true», «true !== x».
  static bool IsLogicNegation(const Ast::Expression* expression, Ast::Expression*& operand);
  // After stripping enclosing parentheses: a binary expression of the operation.
  static bool IsBinaryEx(const Ast::Expression* expression, Ast::Operations operation, Ast::Expression*& left,
                         Ast::Expression*& right);
  static bool IsFunctionCall(const Ast::Expression* expression, const QualifiedName& name,
                             ArrayRef<Ast::ActualParam>& arguments);
  static bool IsInstanceMethodCall(const Ast::Expression* expression, const Name& name,
                                   ArrayRef<Ast::ActualParam>& arguments, Ast::Expression*& instance);
  static bool IsStMtdCall(const Ast::LangElement* element, const QualifiedName& className, const Name& methodName,
                          ArrayRef<Ast::ActualParam>& arguments);
  static bool IsNewCall(const Ast::Expression* expression, const QualifiedName& className,
                        ArrayRef<Ast::ActualParam>& arguments);
  // The argument lists carry the same expressions and flags (names not compared).
  static bool IsSame(const Ast::CallSignature& a, const Ast::CallSignature& b);
};

}  // namespace Quillon::PHP::Syntax
