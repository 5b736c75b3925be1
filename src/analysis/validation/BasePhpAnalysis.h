#pragma once
// The language-level validation of one file's syntax tree: one walk that
// reports misplaced namespaces, PSR class names, modifiers, constant
// expressions, attributes, enums and the like. The checks that depend on the
// PHP version live in the version classes (PhpVersionAnalysis.h), which
// override the operations below.
//
// One visitor serves one file and is walked once from VisitGlobalCode. It
// keeps no thread-local state: the tree walk may continue a deep subtree on a
// helper thread while the caller waits, and that thread sees the same object.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "analysis/errors/CommonError.h"
#include "analysis/validation/ICommonErrorObserver.h"
#include "analysis/validation/IPatternChecker.h"
#include "analysis/validation/IValidationProject.h"
#include "syntax/SyntaxErrors.h"
#include "syntax/Declarations.h"
#include "syntax/TreeVisitor.h"
#include "text/Span.h"

namespace Quillon::PHP::Syntax {
class SourceUnit;
}

namespace Quillon::PHP::Language::Nodes::Validation {

using ControlFlow::Analysis::Errors::CommonError;
namespace Ast = Syntax::Ast;

class BasePhpAnalysis : public Syntax::TreeVisitor,
                        public ICommonErrorObserver,
                        public PHP::Errors::IErrorSink<Text::Span> {
 public:
  // The graph resolves attribute classes; a null graph is an argument-null
  // error ("graph"). The project, when given, answers the Composer rule of the
  // file; it must outlive the visitor.
  BasePhpAnalysis(const IClassLookup* graph, bool reportUnknown, const IValidationProject* project = nullptr);

  // Where diagnostics go; null drops them.
  void SetErrors(std::vector<std::shared_ptr<CommonError>>* errors) { errors_ = errors; }
  std::vector<std::shared_ptr<CommonError>>* Errors() const { return errors_; }
  bool ReportUnknown() const { return reportUnknown_; }
  // What compiles the patterns of preg calls: the installed checker unless
  // set otherwise; null leaves patterns unchecked.
  void SetPatternChecker(const IPatternChecker* checker) { patterns_ = checker; }
  // What keeps the tree alive for errors that refer to its nodes (an unknown
  // attribute class); without it those errors hold the node without owning it.
  void SetTreeOwner(std::shared_ptr<const void> owner) { treeOwner_ = std::move(owner); }

  // Appends the error when there is a list and returns it for adjustment.
  std::shared_ptr<CommonError> HandleError(std::shared_ptr<CommonError> error);
  std::shared_ptr<CommonError> OnError(std::shared_ptr<CommonError> error) override { return HandleError(std::move(error)); }
  // A parser diagnostic, wrapped like the parser's own reports.
  void Error(const Text::Span& span, const PHP::Errors::ErrorInfo& info, std::span<const std::u16string> args) override;
  // The parser's generic syntax error (2014) with the token text.
  void OnSyntaxError(Text::Span span, std::u16string_view tokenText);
  // UnsupportedConstruct (6401): "Construct {0} is supported since PHP {1}".
  std::shared_ptr<CommonError> UnsupportedConstruct(Text::Span span, std::u16string_view feature,
                                                    std::u16string_view version);
  // The operator with the blanks around it, between the operands.
  std::shared_ptr<CommonError> ReportOperator(const Ast::BinaryEx& x, std::u16string_view op, std::u16string_view version);
  std::shared_ptr<CommonError> ReportAssignOperator(const Ast::AssignEx& x, std::u16string_view op,
                                                    std::u16string_view version);

  // The whole validation of one file.
  void VisitGlobalCode(Ast::GlobalCode& x) override;

  void VisitNamespaceDecl(Ast::NamespaceDecl& x) override;
  void VisitTypeDecl(Ast::TypeDecl& x) override;
  void VisitNamedTypeDecl(Ast::NamedTypeDecl& x) override;
  void VisitMethodDecl(Ast::MethodDecl& x) override;
  void VisitPropertyDecl(Ast::PropertyDecl& x) override;
  void VisitFieldDeclList(Ast::FieldDeclList& x) override;
  void VisitFieldDecl(Ast::FieldDecl& x) override;
  void VisitConstDeclList(Ast::ConstDeclList& x) override;
  void VisitConstantDecl(Ast::ConstantDecl& x) override;
  void VisitEnumCaseDecl(Ast::EnumCaseDecl& x) override;
  void VisitFunctionDecl(Ast::FunctionDecl& x) override;
  void VisitBinaryEx(Ast::BinaryEx& x) override;
  void VisitItemUse(Ast::ItemUse& x) override;
  void VisitValueAssignEx(Ast::ValueAssignEx& x) override;
  void VisitRefAssignEx(Ast::RefAssignEx& x) override;
  void VisitUnsetStmt(Ast::UnsetStmt& x) override;
  void VisitDirectFcnCall(Ast::DirectFcnCall& x) override;
  void VisitArrayItem(Ast::ArrayItem& item) override;
  void VisitUnaryEx(Ast::UnaryEx& x) override;
  void VisitLambdaFunctionExpr(Ast::LambdaFunctionExpr& x) override;
  void VisitFormalParam(Ast::FormalParam& x) override;
  void VisitPHPDocBlock(Ast::IDocBlock& x) override;
  void VisitAttribute(Ast::AttributeElement& x) override;
  void VisitArrayEx(Ast::ArrayEx& x) override;
  void VisitListEx(Ast::ArrayEx& x) override;
  void VisitGlobalStmt(Ast::GlobalStmt& x) override;
  void VisitStaticVarDecl(Ast::StaticVarDecl& x) override;
  void VisitForeachStmt(Ast::ForeachStmt& x) override;
  void VisitGlobalConstantDecl(Ast::GlobalConstantDecl& x) override;
  void VisitMatchEx(Ast::MatchEx& x) override;
  void VisitSwitchStmt(Ast::SwitchStmt& x) override;
  void VisitNewEx(Ast::NewEx& x) override;
  void VisitReservedTypeRef(Ast::ReservedTypeRef& x) override;
  void VisitNullableTypeRef(Ast::NullableTypeRef& x) override;
  void VisitMultipleTypeRef(Ast::MultipleTypeRef& x) override;
  void VisitIntersectionTypeRef(Ast::IntersectionTypeRef& x) override;
  void VisitClassTypeRef(Ast::ClassTypeRef& x) override;

  virtual void CheckUnsetCast(Ast::UnaryEx& x);
  virtual void CheckVoidCast(Ast::UnaryEx& x);
  virtual void CheckItemUseWithCurlyBraces(Ast::ItemUse& x);
  virtual void CheckBinaryEx(Ast::BinaryEx& x);
  virtual void CheckImplicitNullableParameter(Ast::FormalParam& x);
  virtual void CheckSignature(const Ast::Signature& signature);
  virtual void CheckSimpleFunctionCall(Ast::DirectFcnCall& x);
  // Each call of a chain that VisitDirectFcnCall follows without visiting
  // it as a node; the version classes check the call's own syntax here.
  virtual void CheckCallInChain(Ast::DirectFcnCall& x);

  // ---- Declaration checks (BasePhpAnalysisDeclarations.cpp) ----
  // Reads the declaration's modifier text from the unit and checks order and
  // visibility; nothing when the unit has no text.
  void CheckModifiers(const Syntax::SourceUnit* unit, Text::Span span, bool visibilityRequired, bool trimAmpersand);
  // True when in order (and no visibility is to be inserted); else false with
  // the suggested replacement, or without one (a comment among the words).
  static bool ModifiersAreInOrder(std::u16string_view text, std::u16string* suggestion, bool& hasVisibility,
                                  bool insertVisibility);
  void CheckConstantExpression(Ast::Expression* expression);
  void CheckConstantExpression(const Syntax::ArrayRef<Ast::ActualParam>& arguments);
  void CheckAttributeClass(Ast::TypeRef& classRef);
  void CheckEnum(Ast::TypeDecl& x);
  static bool CheckEnumBackingType(Ast::TypeRef* backingType, int32_t literalType);
  static bool IsValidEnumBackingType(Ast::TypeRef* backingType);
  void CheckDuplicitEnumValues(Ast::TypeDecl& x);

  // ---- Expression, type and parameter checks (BasePhpAnalysisExpressions.cpp) ----
  void CheckDuplicitKeys(const Ast::ArrayEx& x);
  void CheckEmptyArrayElements(const Ast::ArrayEx& x);
  // A destructuring with no element at all, or with an element that cannot
  // be written (a literal, a constant, an operation).
  void CheckListTargets(const Ast::ArrayEx& x);
  // `$this` where PHP refuses it: a parameter, a closure's `use`, `global`,
  // `static`, a foreach target, `unset`.
  void CheckThisMisuse(const Ast::Expression* target, std::u16string_view as);
  // Static variables take only constant initialisers before PHP 8.3.
  virtual bool StaticInitializersAreConstant() const { return false; }
  // `= &new` is a parse error since PHP 7.0 (and deprecated before).
  virtual bool AcceptsNewByReference() const { return false; }
  // The arrays among the items of a destructuring destructure too.
  void MarkNestedLists(const Ast::ArrayEx& x);
  // Compiles the pattern when the expression is a constant string.
  void CheckPCREPattern(Ast::Expression* expression);
  // Reports 439; the position (in UTF-16 units of the pattern) narrows the
  // span of a string literal to the offending character.
  void HandlePcreParseError(Ast::Expression* expression, std::u16string_view message, std::optional<int32_t> position);
  void CheckDuplicitCases(const Ast::MatchEx& x);
  void CheckDuplicitCases(const Ast::SwitchStmt& x);
  void CheckParameterType(Ast::FormalParam& x);
  void DuplicateParameterName(const Ast::FormalParam& x);
  // Whether `parent` may stand at the node: inside a class with a base class,
  // a trait, or a closure (which may be bound to one).
  static bool IsValidScopeForParent(const Ast::LangElement* node);
  static bool IsStatic(const Ast::TypeRef* type);

 protected:
  // The text of the file being walked, or null when its unit keeps none.
  const std::u16string* SourceText() const { return text_; }
  const IClassLookup& ClassGraph() const { return *graph_; }
  // The source unit of the file being walked.
  Syntax::SourceUnit* Unit() const { return unit_; }

 private:
  void CheckNamespacePlacement(Ast::GlobalCode& x);
  void CheckStrictTypesPlacement(Ast::GlobalCode& x);
  // A write, reference or unset through "?->" anywhere in the target's chain.
  void CheckNullSafeWrite(Ast::Expression* target);
  void CheckPsrClassName();
  void CheckRedundantReadonly(Ast::FieldDeclList& x, Text::Span span);
  void CheckEmptyNamespace(Ast::NamespaceDecl& x);
  void CheckDuplicateHooks(Ast::PropertyDecl& x);
  void CheckEnumCase(Ast::EnumCaseDecl& x);
  void CheckFunctionReturnsStatic(Ast::FunctionDecl& x);
  // The modifier span of a constant or property list: from its start to its
  // type or first name.
  static Text::Span MemberModifiersSpan(Text::Span list, Ast::TypeRef* type, Text::Span firstName);
  // Reads the span's text with trailing blanks (and "&" when asked) removed;
  // false when it cannot be read.
  bool TryReadTrimmed(Text::Span& span, std::u16string_view& text, bool trimAmpersand) const;

  // The lookup the doc comments ask: a file names the same classes again and
  // again, and the project's answer (merged over its libraries each time)
  // does not change while the file is walked.
  class RememberedClasses final : public IClassLookup {
   public:
    explicit RememberedClasses(const IClassLookup* graph) : graph_(graph) {}
    Result FindClass(const Syntax::QualifiedName& name) const override;

   private:
    // Names are told apart as written (case and leading backslash too), so
    // that every lookup, however it compares, answers as it would unasked.
    struct SameSpelling {
      bool operator()(const Syntax::QualifiedName& a, const Syntax::QualifiedName& b) const noexcept;
    };
    const IClassLookup* graph_;
    mutable std::unordered_map<Syntax::QualifiedName, Result, Syntax::QualifiedName::Hash, SameSpelling> found_;
  };

  const IClassLookup* graph_;
  RememberedClasses docClasses_;
  std::vector<std::shared_ptr<CommonError>>* errors_ = nullptr;
  int32_t namedTypes_ = 0;
  int32_t arrayItemDepth_ = 0;
  // Arrays met inside a destructuring, where empty elements are allowed.
  std::unordered_set<const Ast::ArrayEx*> nestedLists_;
  // The `use` variables of closures met so far: not parameters.
  std::unordered_set<const Ast::FormalParam*> closureUses_;
  bool reportUnknown_;
  bool namespaceSeen_ = false;
  const IValidationProject* project_;
  const IPatternChecker* patterns_ = InstalledPatternChecker();
  Syntax::SourceUnit* unit_ = nullptr;
  const std::u16string* text_ = nullptr;
  Ast::NamedTypeDecl* lastNamedType_ = nullptr;
  std::shared_ptr<const void> treeOwner_;
};

// The path a PSR-4 rule expects for a mismatched class (property of the
// PsrClassNameMismatch error, for the quick fix that moves the file).
struct PsrExpectedPath {
  std::u16string Path;
};

}  // namespace Quillon::PHP::Language::Nodes::Validation
