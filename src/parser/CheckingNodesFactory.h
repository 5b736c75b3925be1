#pragma once
// The node factories the program parses with: the basic factory with an error
// sink, and the one that also keeps the file's doc comments and declarations
// and reports declaration errors while the tree is built.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "syntax/CommentDirectives.h"
#include "syntax/NodesFactory.h"
#include "syntax/SyntaxErrors.h"
#include "text/StringTable.h"

namespace Quillon::PHP::Syntax::Ast {

struct AstHelpers {
  // Marks a keyword written in other than its canonical letter case; one shared
  // instance is stored in the node's property bag under this type.
  struct InvalidLetterCasingFlag {
    static const std::shared_ptr<const InvalidLetterCasingFlag>& Instance();
  };
  static bool HasInvalidLetterCasing(const AstNode& node) {
    return node.GetProperty<std::shared_ptr<const InvalidLetterCasingFlag>>() != nullptr;
  }
  // A call define('NAME', value): a plain function call named define (any
  // letter case) with more than one argument, whose name argument
  // ("constant_name", else the first) is a string that names no class
  // constant and is a valid name. The name comes from the string, fully
  // qualified; the value is the argument "value", else the second. The
  // semantic model asks the same question through this one test.
  static bool IsDefineCall(const LangElement* node, QualifiedNameRef& name, Expression*& value);
  // The constant's name qualified with the namespace it is declared in.
  static QualifiedName GetQualifiedName(const GlobalConstantDecl& constant);
};

// One constant declaration of a file: a global `const` or a define() call.
struct ConstantDeclarationInfo {
  LangElement* Declaration = nullptr;

  // Name, value and doc comment (its own, else its parent's) of the
  // declaration; false for a define() without a value and for other nodes.
  bool TryResolveConstant(QualifiedNameRef& name, Expression*& value, std::shared_ptr<IDocBlock>& doc) const;
};

class BasicCheckingNodesFactory : public BasicNodesFactory {
 public:
  BasicCheckingNodesFactory(std::shared_ptr<Syntax::SourceUnit> sourceUnit, Errors::IErrorSink<Span>* errorSink);
  Errors::IErrorSink<Span>* DiagnosticSink() const override { return errorSink_; }

 protected:
  void Report(Span span, const Errors::ErrorInfo& info, std::vector<std::u16string> args = {});
  // The same with a suggested replacement, for sinks that keep one.
  void Report(Span span, const Errors::ErrorInfo& info, std::vector<std::u16string> args,
              std::u16string_view suggestion);

 private:
  Errors::IErrorSink<Span>* errorSink_;
};

class PhpNodesFactory : public BasicCheckingNodesFactory, public IDocBlocksContainer, public Text::IStringTable {
 public:
  // `docBlockFactory` makes the doc blocks of the file's doc comments (the
  // PHPDoc model with typed tags, in the program); without one the light
  // parser-side blocks are made.
  PhpNodesFactory(std::shared_ptr<Syntax::SourceUnit> sourceUnit, Errors::IErrorSink<Span>* errorSink,
                  IDocBlockFactory* docBlockFactory = nullptr);

  // PHP language level (cumulative version bits; 0x1fff0 for 8.4).
  int32_t LanguageLevel() const { return languageLevel_; }
  void SetLanguageLevel(int32_t level) { languageLevel_ = level; }

  ~PhpNodesFactory() override;

  // Store the written text of literals (default true): in the literal when
  // its value says it, else as a string shared by equal texts.
  bool KeepLiteralText() const { return keepLiteralText_; }
  void SetKeepLiteralText(bool value) { keepLiteralText_ = value; }
  // The shared string of a text: a ready-made one for common short texts,
  // else the factory's table (borrowed from the pool on first use).
  Text::SharedString GetOrAdd(std::u16string_view text) override;
  // The text a literal keeps: none when texts are not kept, for an empty
  // text and for a single decimal digit (its value says it all).
  Text::SharedString LiteralSourceText(std::u16string_view text);
  void StoreLiteralText(Ast::Literal& literal, std::u16string_view text) override;

  // Keep parenthesised expressions as their own nodes (default true).
  bool KeepParentheses() const { return keepParentheses_; }
  void SetKeepParentheses(bool value) { keepParentheses_ = value; }

  const std::vector<FunctionDecl*>& Functions() const { return functions_; }
  const std::vector<TypeDecl*>& Types() const { return types_; }
  const std::vector<LambdaFunctionExpr*>& Closures() const { return closures_; }
  const std::vector<LangElement*>& Constants() const { return constants_; }

  std::vector<std::shared_ptr<IDocBlock>> PhpDocBlocks() const override { return docBlocks_; }
  // The recorded doc block that overlaps or touches the span, searching from the last.
  bool TryGetDocBlockAt(Span span, std::shared_ptr<IDocBlock>& docBlock) const;
  // Attaches the block found at the (empty) span at the position to the node;
  // a negative position is an out-of-range error.
  bool TryAssociateDocBlockAt(AstNode& node, int32_t position);
  // Gives the borrowed string table back and forgets the doc blocks and the
  // pending calls; the declaration lists and the level stay.
  void Dispose();

  // A property type PHP accepts (not void, never or callable, also when nullable).
  static bool IsSupportedPropertyType(const TypeRef* type);

  std::shared_ptr<IDocBlock> CreateDocBlock(Span span, std::u16string_view text) override;
  LangElement* GlobalCode(Span span, std::span<Statement* const> statements,
                          std::shared_ptr<NamingContext> context) override;
  LangElement* Function(Span span, bool conditional, bool aliasReturn, PhpMemberAttributes modifiers,
                        TypeRef* returnType, const Name& name, Span nameSpan,
                        std::span<FormalTypeParam* const> typeParams, std::span<FormalParam* const> params,
                        Span paramsSpan, LangElement* body) override;
  LangElement* Lambda(Span span, Span headingSpan, bool aliasReturn, TypeRef* returnType,
                      std::span<FormalParam* const> params, Span paramsSpan, std::span<FormalParam* const> uses,
                      LangElement* body) override;
  LangElement* ArrowFunc(Span span, Span headingSpan, bool aliasReturn, TypeRef* returnType,
                         std::span<FormalParam* const> params, Span paramsSpan, LangElement* body) override;
  LangElement* Type(Span span, Span headingSpan, bool conditional, PhpMemberAttributes modifiers, const Name& name,
                    Span nameSpan, std::span<FormalTypeParam* const> typeParams, INamedTypeRef* baseClass,
                    std::span<INamedTypeRef* const> interfaces, NodeList members, Span bodySpan) override;
  TypeRef* AnonymousTypeReference(Span span, Span headingSpan, bool conditional, PhpMemberAttributes modifiers,
                                  std::span<FormalTypeParam* const> typeParams, INamedTypeRef* baseClass,
                                  std::span<INamedTypeRef* const> interfaces, NodeList members,
                                  Span bodySpan) override;
  LangElement* EncapsedExpression(Span span, LangElement* expression, Tokens openDelimiter) override;
  LangElement* Foreach(Span span, LangElement* enumeree, ForeachVar* key, ForeachVar* value,
                       LangElement* body) override;
  LangElement* Assignment(Span span, LangElement* target, LangElement* value, Operations operation) override;
  LangElement* StringEncapsedExpression(Span span, LangElement* expression, Tokens openDelimiter) override;
  LangElement* Declare(Span span, NodeList directives, LangElement* statement) override;
  LangElement* DeclList(Span span, PhpMemberAttributes modifiers, NodeList declarations, TypeRef* type) override;
  LangElement* Call(Span span, const TranslatedQualifiedName& name, Ast::CallSignature arguments,
                    LangElement* memberOf) override;
  using BasicNodesFactory::Call;
  LangElement* Method(Span span, bool aliasReturn, PhpMemberAttributes modifiers, TypeRef* returnType,
                      Span returnTypeSpan, std::u16string_view name, Span nameSpan,
                      std::span<FormalTypeParam* const> typeParams, std::span<FormalParam* const> params,
                      Span paramsSpan, std::span<const ActualParam> baseCtorParams, LangElement* body) override;
  LangElement* PseudoConstUse(Span span, PseudoConstUse::Types kind) override;
  LangElement* Call(Span span, const Name& name, Span nameSpan, Ast::CallSignature arguments, TypeRef* classRef) override;

  // Framework-relevant facts of the file, OR-ed into the parsed file unit:
  // 4 a static method call by name, 8 on the class Blade, 16 on a view class,
  // 32 a call of loadViewsFrom/loadTranslationsFrom, 64 a method configurePackage.
  void AddFlag(int32_t flag);
  // View, Illuminate\Support\Facades\View and Illuminate\View\Factory.
  static bool IsViewClass(const QualifiedName& name);
  LangElement* ClassConstUse(Span span, TypeRef* classRef, const Name& name, Span nameSpan) override;

  // Whether a call of func_get_args(), func_get_arg() or func_num_args() lies
  // in the span; the calls found are claimed (removed from the pending list).
  bool GetAndCleanFuncGetArgsAt(Span span);
  // A routine that reads its arguments that way gets an implicit variadic
  // parameter (no name) unless its last parameter is variadic already.
  std::vector<FormalParam*> AdjustFormalParams(Span span, std::span<FormalParam* const> params);

  // Declaration checks of one class-like type (run for every type when the
  // file is complete, since qualified names need the parent links), and of a
  // routine's promoted parameters.
  void AnalyzeTypeErrors(TypeDecl& type);
  void AnalyzeSignature(const LangElement& routine, const Signature& signature);

 private:
  struct MemberKey {
    int32_t Kind;  // 0 property, 1 class constant, 2 enum case
    std::u16string Name;
    bool operator==(const MemberKey& other) const { return Kind == other.Kind && Name == other.Name; }
  };
  struct MemberKeyHash {
    size_t operator()(const MemberKey& k) const { return std::hash<std::u16string>()(k.Name) ^ static_cast<size_t>(k.Kind); }
  };
  using KeySet = std::unordered_set<MemberKey, MemberKeyHash>;

  void AnalyzeFields(TypeDecl& type, FieldDeclList& fields, KeySet& keys);
  void AnalyzeConstants(TypeDecl& type, ConstDeclList& constants, KeySet& keys);
  void AnalyzeMethod(TypeDecl& type, MethodDecl& method, KeySet& keys);
  void AnalyzeMagicMethod(TypeDecl& type, MethodDecl& method, KeySet& keys);
  void CheckPublicNonStatic(MethodDecl& method);
  void CheckMethodTakesExactlyArgs(TypeDecl& type, MethodDecl& method, int32_t count);
  void AnalyzeCtorSignature(MethodDecl& method, TypeDecl& type, KeySet& keys);
  void CheckRedeclarations();
  // The text being parsed, when the unit still holds it.
  const std::u16string* SourceText() const;

  IDocBlockFactory* docBlockFactory_;
  std::vector<std::shared_ptr<IDocBlock>> docBlocks_;
  int32_t languageLevel_ = 0x1fff0;
  bool keepLiteralText_ = true;
  bool keepParentheses_ = true;
  std::unique_ptr<Utilities::StringTable> stringTable_;
  std::vector<FunctionDecl*> functions_;
  std::vector<TypeDecl*> types_;
  std::vector<LambdaFunctionExpr*> closures_;
  std::vector<LangElement*> constants_;
  std::vector<LangElement*> pendingArgumentReaders_;
};

}  // namespace Quillon::PHP::Syntax::Ast
