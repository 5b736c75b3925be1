#pragma once
// The semantic model's toolbox over parsed files: it makes parse units with
// their node factory, stores on a unit what its parse leaves (the project, the
// declarations the factory recorded, the errors) and reads them back, and
// answers small questions about expressions, doc tags, members and the guarded
// declarations of polyfills. It keeps no state of its own.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/errors/CommonError.h"
#include "model/contracts/Projects.h"
#include "model/contracts/TypeContexts.h"
#include "model/contracts/TypeRefMask.h"
#include "parser/SyntaxErrors.h"
#include "syntax/CheckingNodesFactory.h"
#include "syntax/CommentDirectives.h"
#include "syntax/Names.h"
#include "syntax/ParsedFileUnit.h"
#include "model/contracts/Locations.h"
#include "text/Lexer.h"

namespace Quillon::PHP::Syntax {
class SourceUnit;
namespace Ast {
class GlobalCode;
class LangElement;
class Expression;
class TypeRef;
class TypeDecl;
class MethodDecl;
class FunctionDecl;
class LambdaFunctionExpr;
class GlobalConstantDecl;
class FormalParam;
class IDocBlock;
}  // namespace Ast
}  // namespace Quillon::PHP::Syntax

namespace Quillon::PHP::DocComments {
class ParamTag;
class TypeAliasTag;
}

namespace Quillon::PHP::ControlFlow {
class IRoutine;
}
namespace Quillon::PHP::ControlFlow::Analysis::Helpers {
class ConstantValue;
}

namespace Quillon::PHP::Nodes::Ast {

using TypeRefMask = TypeRef::TypeRefMask;

class GlobalCodeNode;

class AstHelpers {
 public:
  using CommonError = ControlFlow::Analysis::Errors::CommonError;
  // The unit properties a finished parse leaves.
  using TypeDeclarations = Syntax::AstSourceUnit::TypeDeclarations;
  using FunctionDeclarations = Syntax::AstSourceUnit::FunctionDeclarations;
  using ConstantDeclarations = std::shared_ptr<const std::vector<Syntax::Ast::ConstantDeclarationInfo>>;
  using LambdaExpressions = std::shared_ptr<const std::vector<Syntax::Ast::LambdaFunctionExpr*>>;
  using ErrorPtr = std::shared_ptr<CommonError>;
  using ParseErrors = std::shared_ptr<const std::vector<ErrorPtr>>;
  using SpanFactoryProperty = std::shared_ptr<const INodeSpanFactory>;

  // The language level of files parsed without a project: every feature.
  static constexpr Syntax::LanguageFeatures DefaultFeatures = Syntax::LanguageFeatures::Php84Set;

  // A unit from the project's source-unit provider (the default one without a
  // project or service) and a checking factory over it, with the project's
  // language level (every feature without a project). The error sink may be
  // null: the factory then reports into nothing.
  static void CreateUnit(const Project::IProjectContainer* project, const std::u16string& text,
                         const std::u16string& filePath, Errors::IErrorSink<Text::Span>* errors,
                         Syntax::Lexer::LexicalStates initialState, std::shared_ptr<Syntax::SourceUnit>& unit,
                         std::unique_ptr<Syntax::Ast::PhpNodesFactory>& factory);

  // After the parse: the project, the factory's non-empty declaration lists,
  // the errors when there are any, and the shared span factory.
  static void FinalizeSourceUnitProperties(Syntax::SourceUnit& unit, Project::IProject* project,
                                           const Syntax::Ast::PhpNodesFactory* factory,
                                           std::span<const ErrorPtr> errors);

  // The project stored on the unit when it is a project container, else null.
  static Project::IProjectContainer* GetProject(const Syntax::SourceUnit* unit);
  static std::span<Syntax::Ast::TypeDecl* const> GetDeclaredTypes(const Syntax::Ast::GlobalCode* globalCode);
  static std::span<Syntax::Ast::FunctionDecl* const> GetDeclaredFunctions(const Syntax::Ast::GlobalCode* globalCode);
  static std::span<const Syntax::Ast::ConstantDeclarationInfo> GetDeclaredConstants(
      const Syntax::Ast::GlobalCode* globalCode);
  static std::span<Syntax::Ast::LambdaFunctionExpr* const> GetLambdaExpressions(
      const Syntax::Ast::GlobalCode* globalCode);
  // The stored errors; empty when none were stored.
  static std::span<const ErrorPtr> GetErrors(const Syntax::SourceUnit* unit);

  static bool HasStrictTypes(const Syntax::SourceUnit* unit);
  static const Syntax::CodeComments& GetCodeComments(const Syntax::SourceUnit* unit);
  // The file node of the global code the routine belongs to; null when the
  // routine's element lies in no file.
  static GlobalCodeNode* GetFileInfo(const ControlFlow::IRoutine& routine);
  static bool TryResolveFilePath(const Syntax::Ast::LangElement* node, std::u16string& path);

  // The alias, import and template tags of the blocks that stand outside any
  // class-like or function-like declaration, in list and tag order.
  static std::vector<DocComments::TypeAliasTag*> CollectGlobalTypeAliases(
      std::span<const std::shared_ptr<Syntax::Ast::IDocBlock>> blocks);
  // The constant's name (at its name's span) in its namespace; a constant
  // without a name is an argument-null error.
  static Syntax::QualifiedNameRef GetQualifiedName(const Syntax::Ast::GlobalConstantDecl& constant);
  static bool IsDefineCall(const Syntax::Ast::LangElement* expression, Syntax::QualifiedNameRef& name,
                           Syntax::Ast::Expression*& value) {
    return Syntax::Ast::AstHelpers::IsDefineCall(expression, name, value);
  }
  // func_num_args, func_get_args, func_get_arg (any case).
  static bool IsFuncArgsCall(std::u16string_view name);
  // A call whose name means one of them wherever it is written.
  static bool IsFuncArgsCall(const Syntax::TranslatedQualifiedName& name);

  // 0, 0.0 (also -0.0), "", "0", false and the constant null.
  static bool IsZeroNumber(const Syntax::Ast::Expression* expression);
  // ?T, or a union with null.
  static bool IsNullable(const Syntax::Ast::TypeRef* hint);
  // The type keyword of a literal-like expression, or none.
  static std::optional<std::u16string_view> GetExpressionTypeName(const Syntax::Ast::Expression* expression);
  static TypeRefMask GetExpressionType(const Syntax::Ast::Expression* expression, TypeRef::TypeRefContext& context,
                                       const TypeRef::ITypeContext* typeContext);
  // PHP source text of a compile-time value: NULL for none, digits, the
  // shortest text of a float, TRUE/FALSE, a double-quoted string; no text
  // for a value that is not known.
  static std::optional<std::u16string> ValueToString(
      const std::shared_ptr<const ControlFlow::Analysis::Helpers::ConstantValue>& value);
  // The quote that opened the literal's text, when it was one.
  static std::optional<char16_t> StringQuoteCharacter(const Syntax::Ast::Expression* literal);

  // The @param-family tag of that name, else the only unnamed one.
  static DocComments::ParamTag* GetParamTag(Syntax::Ast::IDocBlock* doc, std::u16string_view name);
  // The tag of the parameter at the index: a same-named tag, the tool-specific
  // one before plain @param, else the unnamed tag at the parameter's position.
  static DocComments::ParamTag* GetParamTag(Syntax::Ast::IDocBlock* doc,
                                            std::span<Syntax::Ast::FormalParam* const> parameters, int32_t index);
  static std::optional<std::u16string> GetTypeFromVarTag(Syntax::Ast::IDocBlock* doc);

  static Syntax::Ast::MethodDecl* LookupMethod(const Syntax::Ast::TypeDecl& type, std::u16string_view name);
  static Syntax::Ast::MethodDecl* LookupConstructMethod(const Syntax::Ast::TypeDecl& type);
  // A FieldDecl of a field list, or a hooked PropertyDecl; names compare exactly.
  static Syntax::Ast::LangElement* LookupField(const Syntax::Ast::TypeDecl& type, std::u16string_view name);

  // The condition of the branch of the nearest enclosing if statement that
  // holds the declaration; false for an else branch or outside any if.
  static bool TryResolveDeclarationCondition(const Syntax::Ast::LangElement* declaration,
                                             Syntax::Ast::Expression*& condition);
  // !function_exists('name'), the name exactly as declared, global functions only.
  static bool IsFunctionPolyfillCondition(const Syntax::Ast::Expression* condition,
                                          const Syntax::QualifiedName& function);
  // !class_exists / !interface_exists / !trait_exists of the class (a string
  // or Name::class), also as either operand of a logical and.
  static bool IsClassPolyfillCondition(const Syntax::Ast::Expression* condition, const Syntax::QualifiedName& type);
};

}  // namespace Quillon::PHP::Nodes::Ast
