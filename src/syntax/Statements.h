/*
 * Defines the statement nodes of a PHP syntax tree, from the root of a file down to loops, jumps,
 * constants and use clauses. Most are plain holders: a constructor stores spans, child pointers
 * and lists, accessors hand them back, and VisitMe lets a TreeVisitor act on the concrete node.
 * Child pointers do not own; the nodes live in the arena of the source unit, so they are valid as
 * long as that unit is. Several nodes keep just the start of a name and rebuild its span from the
 * name's length. If branches, foreach targets and use clauses are not language elements and are
 * reached through the statement that holds them.
 */
#pragma once
// The root of a file's tree, namespaces and the statement nodes.
#include <memory>

#include "syntax/AstNode.h"
#include "syntax/Expressions.h"
#include "syntax/PHPDocBlock.h"

namespace Quillon::PHP::Syntax::Ast {

class GlobalConstantDecl;
class StaticVarDecl;

// Answers the questions about what contains a node from its own fields: there is no containing
// type, and the source unit is the one given at construction.
class GlobalCode final : public LangElementEntireSpan {
 public:
  // A missing source unit is refused ("sourceUnit").
  GlobalCode(Text::Span span, ArrayRef<Statement*> statements, Syntax::SourceUnit* sourceUnit);
  const ArrayRef<Statement*>& Statements() const { return statements_; }
  Syntax::SourceUnit* SourceUnit() const { return sourceUnit_; }
  TypeDecl* ContainingType() const override { return nullptr; }
  Syntax::SourceUnit* ContainingSourceUnit() const override { return sourceUnit_; }
  GlobalCode* AsGlobalCode() override { return this; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<Statement*> statements_;
  // Does not keep the unit alive. The unit owns the arena the tree lives in, so an owning pointer
  // back would form a cycle.
  Syntax::SourceUnit* sourceUnit_;
};

// ArenaBagOnly is a promise about the members, so a class that declares it must not gain one that
// needs its own cleanup. A derived class repeats the alias with its own name, because the
// inherited one would still name BlockStmt.
class BlockStmt : public Statement {
 public:
  using ArenaBagOnly = BlockStmt;  // owns nothing beyond its bag
  BlockStmt(Text::Span span, ArrayRef<Statement*> statements) : Statement(span), statements_(statements) {}
  const ArrayRef<Statement*>& Statements() const { return statements_; }
  // Lets a caller change the list in place. The accessor itself adjusts neither the block's span
  // nor any parent link.
  ArrayRef<Statement*>& Statements() { return statements_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<Statement*> statements_;
};

class SimpleBlockStmt final : public BlockStmt {
 public:
  using ArenaBagOnly = SimpleBlockStmt;  // owns nothing beyond its bag
  using BlockStmt::BlockStmt;
};

// A block in PHP's alternative syntax, as in if ($a): ... endif;. It has no braces, so the token
// that ended it is kept for readers that need to know how it was closed.
class ColonBlockStmt final : public BlockStmt {
 public:
  using ArenaBagOnly = ColonBlockStmt;  // owns nothing beyond its bag
  ColonBlockStmt(Text::Span span, ArrayRef<Statement*> statements, Tokens closingToken)
      : BlockStmt(span, statements), closingToken_(closingToken) {}
  Tokens ClosingToken() const { return closingToken_; }

 private:
  Tokens closingToken_;
};

class NamespaceDecl final : public Statement {
 public:
  // A missing name, as in namespace { ... }, is stored as QualifiedNameRef::Invalid().
  // QualifiedName() can therefore return a plain reference, and callers test that for validity
  // instead of an optional.
  NamespaceDecl(Text::Span span, std::optional<QualifiedNameRef> name, bool isSimpleSyntax,
                std::shared_ptr<NamingContext> naming, BlockStmt* body)
      : Statement(span), naming_(std::move(naming)), body_(body), isSimpleSyntax_(isSimpleSyntax),
        name_(name ? std::move(*name) : QualifiedNameRef::Invalid()) {}
  const std::shared_ptr<NamingContext>& Naming() const { return naming_; }
  BlockStmt* Body() const { return body_; }
  // The body becomes this namespace's child, linked as the tree's walk links it.
  void SetBody(BlockStmt* body);
  bool IsSimpleSyntax() const { return isSimpleSyntax_; }
  const QualifiedNameRef& QualifiedName() const { return name_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  // Shared ownership, so the context can outlive this node. It also means the node's destructor
  // has work to do, which is why the class makes no ArenaBagOnly promise.
  std::shared_ptr<NamingContext> naming_;
  // Can be replaced after construction through SetBody. For namespace A; the body extends to the
  // next namespace declaration or the end of the file, so its extent is not known when the name is
  // read.
  BlockStmt* body_;
  bool isSimpleSyntax_;
  QualifiedNameRef name_;
};

class ExpressionStmt final : public Statement {
 public:
  using ArenaBagOnly = ExpressionStmt;  // owns nothing beyond its bag
  ExpressionStmt(Text::Span span, Ast::Expression* expression);
  Ast::Expression* Expression() const { return expression_; }
  // A `throw` or `exit` statement, known without reading the expression
  // (a graph builder asks it of every statement, and the expression node
  // lies elsewhere in memory).
  bool IsThrowOrExit() const { return HasSpareBit(); }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  // There is no setter. Adding one would also mean keeping the spare bit that IsThrowOrExit()
  // reads in step with the new expression.
  Ast::Expression* expression_;
};

class EmptyStmt final : public Statement {
 public:
  explicit EmptyStmt(Text::Span span) : Statement(span) {}
  void VisitMe(TreeVisitor& visitor) override;
};

// PHP stops compiling at __halt_compiler(), so the text after it is data and not further
// statements.
class HaltCompiler final : public Statement {
 public:
  explicit HaltCompiler(Text::Span span) : Statement(span) {}
  void VisitMe(TreeVisitor& visitor) override;
};

class PHPDocStmt final : public Statement {
 public:
  // Takes no span of its own, unlike the other statements here; the doc block is all it is given.
  explicit PHPDocStmt(std::shared_ptr<IDocBlock> doc);
  const std::shared_ptr<IDocBlock>& DocComment() const { return doc_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  // Shared, so whoever copies the pointer can keep the doc block after the tree is gone.
  std::shared_ptr<IDocBlock> doc_;
};

// The arguments of an echo, one expression or an array of them, read alike.
struct ParametersEnumerable {
  Expression* Single = nullptr;
  // Points at the list inside a MultiEcho node, so the enumerable must not outlive that node.
  const ArrayRef<Expression*>* Many = nullptr;
  // Single takes precedence over Many. For echo $a; Single is set and the count is 1; for echo $a,
  // $b; Many holds two and the count is 2; with both null it is 0.
  size_t Count() const { return Single ? 1 : (Many ? Many->size() : 0); }
  Expression* operator[](size_t index) const;
};

class EchoStmt : public Statement {
 public:
  virtual ParametersEnumerable Parameters() const = 0;
  // The three forms of echo do not override this, so a visitor receives them all as EchoStmt and
  // reads their values through Parameters().
  void VisitMe(TreeVisitor& visitor) override;
  class SimpleEcho;
  class MultiEcho;
  class HtmlCode;

 protected:
  using Statement::Statement;
};

class EchoStmt::SimpleEcho final : public EchoStmt {
 public:
  using ArenaBagOnly = SimpleEcho;  // owns nothing beyond its bag
  SimpleEcho(Text::Span span, Expression* parameter) : EchoStmt(span), parameter_(parameter) {}
  Expression* Parameter() const { return parameter_; }
  // A null parameter leaves both fields of the result null, so it counts as no arguments and not
  // as one null argument.
  ParametersEnumerable Parameters() const override { return {parameter_, nullptr}; }

 private:
  Expression* parameter_;
};

class EchoStmt::MultiEcho final : public EchoStmt {
 public:
  using ArenaBagOnly = MultiEcho;  // owns nothing beyond its bag
  MultiEcho(Text::Span span, ArrayRef<Expression*> parameters) : EchoStmt(span), parameters_(parameters) {}
  ParametersEnumerable Parameters() const override { return {nullptr, &parameters_}; }

 private:
  ArrayRef<Expression*> parameters_;
};

// Inline text outside the PHP tags.
class EchoStmt::HtmlCode final : public EchoStmt {
 public:
  using ArenaBagOnly = HtmlCode;  // owns nothing beyond its bag
  HtmlCode(Text::Span span, StringLiteral* literal) : EchoStmt(span), literal_(literal) {}
  StringLiteral* Literal() const { return literal_; }
  // Presents the inline text as a single string argument, so code that handles echo arguments
  // covers it without a special case.
  ParametersEnumerable Parameters() const override { return {literal_, nullptr}; }

 private:
  StringLiteral* literal_;
};

class UnsetStmt final : public Statement {
 public:
  UnsetStmt(Text::Span span, ArrayRef<Expression*> varList) : Statement(span), varList_(varList) {}
  const ArrayRef<Expression*>& VarList() const { return varList_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<Expression*> varList_;
};

// PHP accepts simple variables after global, such as $a or $$b, but not $a[0] or $a->b, hence the
// narrower element type than in UnsetStmt.
class GlobalStmt final : public Statement {
 public:
  GlobalStmt(Text::Span span, ArrayRef<SimpleVarUse*> varList) : Statement(span), varList_(varList) {}
  const ArrayRef<SimpleVarUse*>& VarList() const { return varList_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<SimpleVarUse*> varList_;
};

class StaticVarDecl final : public LangElement {
 public:
  // Only the start of the span is kept; the length passed in is dropped.
  StaticVarDecl(Text::Span span, VariableName name, Expression* initializer)
      : initializer_(initializer), start_(StartOf(span)), varName_(std::move(name)) {}
  Expression* Initializer() const { return initializer_; }
  const VariableName& VarName() const { return varName_; }
  // The stored name has no dollar sign, so one is added to its length. For static $count with the
  // variable at 20, the name has 5 characters and the span starts at 20 with length 6.
  Text::Span NameSpan() const { return SpanOf(start_, static_cast<int32_t>(varName_.Value().size()) + 1); }
  Text::Span Span() const override;
  // Moves the start alone. A new length has no effect, as there is no field to hold it.
  void SetSpan(Text::Span span) override { start_ = StartOf(span); }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* initializer_;
  int32_t start_;
  VariableName varName_;
};

class StaticStmt final : public Statement {
 public:
  StaticStmt(Text::Span span, ArrayRef<StaticVarDecl*> list) : Statement(span), list_(list) {}
  const ArrayRef<StaticVarDecl*>& StVarList() const { return list_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<StaticVarDecl*> list_;
};

class DeclareStmt final : public Statement {
 public:
  // The accessor Statement() hides the class of that name inside this class, so the type has to be
  // written as Ast::Statement throughout.
  DeclareStmt(Text::Span span, ArrayRef<GlobalConstantDecl*> declarations, Ast::Statement* statement)
      : Ast::Statement(span), declarations_(declarations), statement_(statement) {}
  const ArrayRef<GlobalConstantDecl*>& ConstantDeclarations() const { return declarations_; }
  Ast::Statement* Statement() const { return statement_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<GlobalConstantDecl*> declarations_;
  Ast::Statement* statement_;
};

// ---- Control flow ----

// One branch of an if statement; not a language element (its contents are
// children of the IfStmt).
class ConditionalStmt final : public AstNode {
 public:
  using ArenaBagOnly = ConditionalStmt;  // owns nothing beyond its bag
  ConditionalStmt(Text::Span span, Expression* condition, Ast::Statement* statement, Text::Span condSpan)
      : condition_(condition), statement_(statement), span_(span), condSpan_(condSpan) {}
  // Since null marks the else branch, anything that walks the branches must test this before using
  // it.
  Expression* Condition() const { return condition_; }  // null for else
  // Leads to the following branch, null at the last. For if ($a) ... elseif ($b) ... else ... the
  // chain has three nodes, and the third has a null condition.
  ConditionalStmt* Next() const { return next_; }
  // Stores the pointer without any check. The chain must stay free of cycles, or a walk that
  // follows Next() until null would not end.
  void SetNext(ConditionalStmt* next) { next_ = next; }
  Ast::Statement* Statement() const { return statement_; }
  Text::Span Span() const override { return span_; }
  Text::Span CondSpan() const { return condSpan_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* condition_;
  ConditionalStmt* next_ = nullptr;
  Ast::Statement* statement_;
  Text::Span span_;
  Text::Span condSpan_;
};

// Holds just the head of the branch chain; the elseif and else branches are reached from it
// through ConditionalStmt::Next().
class IfStmt final : public Statement {
 public:
  using ArenaBagOnly = IfStmt;  // owns nothing beyond its bag
  IfStmt(Text::Span span, ConditionalStmt* conditions) : Statement(span), conditions_(conditions) {}
  ConditionalStmt* Conditions() const { return conditions_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ConditionalStmt* conditions_;
};

// Covers both while and do-while. Code that follows execution has to look at LoopType(), because a
// Do body runs once before the condition is first tested.
class WhileStmt final : public Statement {
 public:
  enum Type : int32_t { While = 0, Do = 1 };
  WhileStmt(Text::Span span, Type loopType, Expression* condExpr, Text::Span condSpan, Ast::Statement* body,
            Text::Span whileSpan)
      : Statement(span), condExpr_(condExpr), body_(body), loopType_(loopType), condSpan_(condSpan), whileSpan_(whileSpan) {}
  Expression* CondExpr() const { return condExpr_; }
  Ast::Statement* Body() const { return body_; }
  Type LoopType() const { return loopType_; }
  Text::Span CondSpan() const { return condSpan_; }
  Text::Span WhileSpan() const { return whileSpan_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* condExpr_;
  Ast::Statement* body_;
  Type loopType_;
  Text::Span condSpan_;
  Text::Span whileSpan_;
};

class ForStmt final : public Statement {
 public:
  ForStmt(Text::Span span, ArrayRef<Expression*> init, ArrayRef<Expression*> cond, ArrayRef<Expression*> action,
          Text::Span parensSpan, Ast::Statement* body)
      : Statement(span), init_(init), cond_(cond), action_(action), body_(body), parensSpan_(parensSpan) {}
  const ArrayRef<Expression*>& InitExList() const { return init_; }
  // PHP evaluates all of these before each pass and lets the last one decide: with $a, $b the loop
  // ends when $b is false. An empty list, as in for (;;), means no condition ends the loop.
  const ArrayRef<Expression*>& CondExList() const { return cond_; }
  const ArrayRef<Expression*>& ActionExList() const { return action_; }
  Ast::Statement* Body() const { return body_; }
  Text::Span ParensSpan() const { return parensSpan_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<Expression*> init_, cond_, action_;
  Ast::Statement* body_;
  Text::Span parensSpan_;
};

// The key or value target of a foreach loop; not a language element.
class ForeachVar final : public AstNode {
 public:
  ForeachVar(Expression* target, bool isAlias) : target_(target), isAlias_(isAlias) {}
  // A VariableUse, or an ArrayEx list for destructuring.
  Expression* Target() const { return target_; }
  // True for a by-reference target, as in foreach ($list as &$item), where assigning to the
  // variable changes the array's element.
  bool IsAlias() const { return isAlias_; }
  // A missing target yields the invalid span instead of a null dereference, so callers should
  // check validity before using the offsets.
  Text::Span Span() const override { return target_ ? target_->Span() : Text::Span::Invalid(); }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* target_;
  bool isAlias_;
};

class ForeachStmt final : public Statement {
 public:
  ForeachStmt(Text::Span span, Expression* enumeree, ForeachVar* key, ForeachVar* value, Ast::Statement* body)
      : Statement(span), enumeree_(enumeree), key_(key), value_(value), body_(body) {}
  Expression* Enumeree() const { return enumeree_; }
  // The key is optional in PHP: foreach ($list as $item) names none.
  ForeachVar* KeyVariable() const { return key_; }
  ForeachVar* ValueVariable() const { return value_; }
  Ast::Statement* Body() const { return body_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* enumeree_;
  ForeachVar* key_;
  ForeachVar* value_;
  Ast::Statement* body_;
};

// The common part of case and default. The statements hang directly on the item with no block
// between, and PHP runs on into the next item unless a jump leaves the switch, so the order of the
// items matters.
class SwitchItem : public LangElementEntireSpan {
 public:
  const ArrayRef<Statement*>& Statements() const { return statements_; }

 protected:
  SwitchItem(Text::Span span, ArrayRef<Statement*> statements) : LangElementEntireSpan(span), statements_(statements) {}

 private:
  ArrayRef<Statement*> statements_;
};

class CaseItem final : public SwitchItem {
 public:
  CaseItem(Text::Span span, Expression* caseVal, ArrayRef<Statement*> statements)
      : SwitchItem(span, statements), caseVal_(caseVal) {}
  Expression* CaseVal() const { return caseVal_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* caseVal_;
};

// Its position does not decide when it is chosen: PHP takes default after no case has matched,
// even when it is written first. Its own VisitMe keeps it distinct from CaseItem for visitors.
class DefaultItem final : public SwitchItem {
 public:
  DefaultItem(Text::Span span, ArrayRef<Statement*> statements) : SwitchItem(span, statements) {}
  void VisitMe(TreeVisitor& visitor) override;
};

class SwitchStmt final : public Statement {
 public:
  SwitchStmt(Text::Span span, Expression* value, ArrayRef<SwitchItem*> items, Tokens closingToken,
             Text::Span parensSpan, Text::Span closingTokenSpan)
      : Statement(span), value_(value), items_(items), closingToken_(closingToken), parensSpan_(parensSpan),
        closingTokenSpan_(closingTokenSpan) {}
  Expression* SwitchValue() const { return value_; }
  const ArrayRef<SwitchItem*>& SwitchItems() const { return items_; }
  // Tells the two ways of writing a switch apart, a closing brace or endswitch.
  Tokens ClosingToken() const { return closingToken_; }
  Text::Span ParensSpan() const { return parensSpan_; }
  Text::Span ClosingTokenSpan() const { return closingTokenSpan_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* value_;
  ArrayRef<SwitchItem*> items_;
  Tokens closingToken_;
  Text::Span parensSpan_;
  Text::Span closingTokenSpan_;
};

// Pointers are all that is needed here, so the declaration is enough.
class DirectVarUse;

class FinallyItem final : public LangElementEntireSpan {
 public:
  FinallyItem(Text::Span span, BlockStmt* body) : LangElementEntireSpan(span), body_(body) {}
  BlockStmt* Body() const { return body_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  BlockStmt* body_;
};

class CatchItem final : public LangElementEntireSpan {
 public:
  CatchItem(Text::Span span, TypeRef* targetType, DirectVarUse* variable, BlockStmt* body)
      : LangElementEntireSpan(span), body_(body), variable_(variable), targetType_(targetType) {}
  BlockStmt* Body() const { return body_; }
  // PHP allows a catch without a variable, as in catch (E) { ... }, so code must not count on one
  // being written.
  DirectVarUse* Variable() const { return variable_; }
  // One reference stands for everything the clause catches, including a list such as catch (A | B
  // $e).
  TypeRef* TargetType() const { return targetType_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  BlockStmt* body_;
  DirectVarUse* variable_;
  TypeRef* targetType_;
};

class TryStmt final : public Statement {
 public:
  TryStmt(Text::Span span, BlockStmt* body, ArrayRef<CatchItem*> catches, FinallyItem* finallyItem)
      : Statement(span), body_(body), catches_(catches), finally_(finallyItem) {}
  BlockStmt* Body() const { return body_; }
  // Kept as a list because order counts: PHP runs the first clause whose type matches, so
  // reordering them can change the program's behaviour.
  const ArrayRef<CatchItem*>& Catches() const { return catches_; }
  FinallyItem* GetFinallyItem() const { return finally_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  BlockStmt* body_;
  ArrayRef<CatchItem*> catches_;
  FinallyItem* finally_;
};

class JumpStmt final : public Statement {
 public:
  using ArenaBagOnly = JumpStmt;  // owns nothing beyond its bag
  enum class Types : int32_t { Return, Continue, Break };
  JumpStmt(Text::Span span, Types type, Ast::Expression* expression)
      : Statement(span), expression_(expression), type_(type) {}
  // Null for a bare return;, which SemanticUtils::ReturnsStatic checks before looking at the
  // value. For break 2; or continue 2; PHP's operand is the number of enclosing levels, not a
  // result.
  Ast::Expression* Expression() const { return expression_; }
  Types Type() const { return type_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Ast::Expression* expression_;
  Types type_;
};

// Refers to its target by name alone. There is no pointer to the LabelStmt, so finding the target
// means matching LabelName() against LabelStmt::Name().
class GotoStmt final : public Statement {
 public:
  GotoStmt(Text::Span span, TextRef label, Text::Span labelSpan)
      : Statement(span), labelName_(label), labelStart_(StartOf(labelSpan)) {}
  int32_t LabelStart() const { return labelStart_; }
  std::u16string_view LabelName() const { return labelName_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  TextRef labelName_;
  int32_t labelStart_;
};

class LabelStmt final : public Statement {
 public:
  LabelStmt(Text::Span span, TextRef name, Text::Span labelSpan)
      : Statement(span), name_(name), labelStart_(StartOf(labelSpan)) {}
  std::u16string_view Name() const { return name_; }
  int32_t LabelStart() const { return labelStart_; }
  // Covers the name without the colon: for end: at 40 the span starts at 40 and has length 3.
  Text::Span LabelSpan() const { return SpanOf(labelStart_, static_cast<int32_t>(name_.size())); }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  TextRef name_;
  int32_t labelStart_;
};

// ---- Constants and use statements ----

class ConstantDecl : public LangElementEntireSpan {
 public:
  std::u16string_view Name() const { return name_; }
  Expression* Initializer() const { return initializer_; }
  int32_t NameStart() const { return nameStart_; }
  // Constants have no dollar sign, so the length is the name's own, without the extra one that
  // StaticVarDecl adds: LIMIT at 10 gives start 10 and length 5.
  Text::Span NameSpan() const { return SpanOf(nameStart_, static_cast<int32_t>(name_.size())); }
  // The directive name strict_types, recognised by reference.
  static std::u16string_view StrictTypesName() { return u"strict_types"; }
  // Compares the characters, so equal text matches wherever it is stored.
  bool IsStrictTypes() const { return name_.View() == StrictTypesName(); }

 protected:
  ConstantDecl(Text::Span span, TextRef name, Text::Span nameSpan, Expression* initializer)
      : LangElementEntireSpan(span), name_(name), initializer_(initializer), nameStart_(StartOf(nameSpan)) {}

 private:
  TextRef name_;
  Expression* initializer_;
  int32_t nameStart_;
};

// Serves both const statements and the directives of a declare, as GlobalConstDeclList and
// DeclareStmt each hold a list of these.
class GlobalConstantDecl final : public ConstantDecl {
 public:
  GlobalConstantDecl(Text::Span span, TextRef name, Text::Span nameSpan, Expression* initializer)
      : ConstantDecl(span, name, nameSpan, initializer) {}
  // Marks a conditionally declared constant (kept in the property bag).
  struct IsConditionalProperty {
    static const std::shared_ptr<const IsConditionalProperty>& Instance();
  };
  // Looks the marker up by its pointer type; that it is there is the whole answer, and its content
  // is not read.
  bool IsConditional() const { return GetProperty<std::shared_ptr<const IsConditionalProperty>>() != nullptr; }
  void VisitMe(TreeVisitor& visitor) override;
};

// One statement can declare several constants: const A = 1, B = 2; gives a single node with two
// entries.
class GlobalConstDeclList final : public Statement {
 public:
  GlobalConstDeclList(Text::Span span, ArrayRef<GlobalConstantDecl*> constants) : Statement(span), constants_(constants) {}
  const ArrayRef<GlobalConstantDecl*>& Constants() const { return constants_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<GlobalConstantDecl*> constants_;
};

// A clause of a use statement: not a node, gets no parent.
class UseBase : public ITreeNode {
 public:
  Text::Span Span() const override { return span_; }
  // Does nothing, so visiting a clause reports nothing to the visitor. Code interested in imports
  // reads the clauses from UseStatement::Uses().
  void VisitMe(TreeVisitor&) override {}

 protected:
  explicit UseBase(Text::Span span) : span_(span) {}

 private:
  Text::Span span_;
};

class SimpleUse final : public UseBase {
 public:
  SimpleUse(Text::Span span, Text::Span aliasSpan, Text::Span nameSpan, AliasKind kind, Syntax::Name alias,
            Syntax::QualifiedName name)
      : UseBase(span), aliasSpan_(aliasSpan), nameSpan_(nameSpan), kind_(kind), alias_(std::move(alias)),
        name_(std::move(name)) {}
  Text::Span AliasSpan() const { return aliasSpan_; }
  Text::Span NameSpan() const { return nameSpan_; }
  // Kept for each clause, since a PHP group may mix kinds, as in use A\{function f, const C}, and
  // the statement's kind alone could not describe that.
  AliasKind Kind() const { return kind_; }
  const Syntax::Name& Alias() const { return alias_; }
  const Syntax::QualifiedName& Name() const { return name_; }
  // Whether "as" was written: the alias lies outside the imported name.
  bool HasSeparateAlias() const {
    // Without a valid alias span its offsets mean nothing, so they are not compared.
    if (!aliasSpan_.IsValid()) return false;
    // In use A\B as C; the name spans 4 to 7 and the alias 11 to 12, and 12 > 7 gives true. In use
    // A\B; the implied alias B spans 6 to 7, inside the name, which gives false.
    return aliasSpan_.Start < nameSpan_.Start || aliasSpan_.End() > nameSpan_.End();
  }

 private:
  Text::Span aliasSpan_;
  Text::Span nameSpan_;
  AliasKind kind_;
  Syntax::Name alias_;
  Syntax::QualifiedName name_;
};

class GroupUse final : public UseBase {
 public:
  GroupUse(Text::Span span, ArrayRef<SimpleUse*> uses, Text::Span prefixSpan, Syntax::QualifiedName prefix)
      : UseBase(span), uses_(uses), prefixSpan_(prefixSpan), prefix_(std::move(prefix)) {}
  // The elements are SimpleUse, so a group cannot hold another group, which matches PHP's grammar.
  const ArrayRef<SimpleUse*>& Uses() const { return uses_; }
  Text::Span PrefixSpan() const { return prefixSpan_; }
  const Syntax::QualifiedName& Prefix() const { return prefix_; }

 private:
  ArrayRef<SimpleUse*> uses_;
  Text::Span prefixSpan_;
  Syntax::QualifiedName prefix_;
};

class UseStatement final : public Statement {
 public:
  UseStatement(Text::Span span, ArrayRef<UseBase*> uses, AliasKind kind) : Statement(span), uses_(uses), kind_(kind) {}
  // A mix of SimpleUse and GroupUse is possible by type, so a reader has to find out which one
  // each entry is before using its names.
  const ArrayRef<UseBase*>& Uses() const { return uses_; }
  AliasKind Kind() const { return kind_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<UseBase*> uses_;
  AliasKind kind_;
};

}  // namespace Quillon::PHP::Syntax::Ast
