#pragma once
// The PHP parser: the LALR engine over the PHP tables, with the semantic action
// of every rule and the state that follows the parse (naming contexts and
// aliases, enclosing class declarations, scope depth, pending doc comments).
// Every node is made through the node factory the caller gives.
#include <array>
#include <concepts>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <algorithm>
#include <vector>

#include "parser/CompliantLexer.h"
#include "parser/Lexer.h"
#include "parser/ParserLists.h"
#include "parser/PhpParserTables.h"
#include "parser/PhpStringSyntax.h"
#include "parser/ReinterpretingLexer.h"
#include "parser/SemanticValueType.h"
#include "parser/ShiftReduceParser.h"
#include "platform/Exceptions.h"
#include "platform/ForceInline.h"
#include "platform/VoidStruct.h"
#include "syntax/NodesFactory.h"
#include "syntax/SyntaxErrors.h"
#include "text/LanguageFeatures.h"

namespace Quillon::PHP::Syntax {

using Text::Span;

// A use clause as written, before its kind is known.
struct CompleteAlias {
  QualifiedNameRef Name;
  NameRef Alias;
};

// A use clause with its kind.
struct ContextAlias {
  AliasKind Kind = AliasKind::Type;
  Span ClauseSpan = Span::Invalid();
  QualifiedNameRef Name;
  NameRef Alias;
};

// One branch of an if chain before the chain is built.
struct IfStatement {
  Ast::LangElement* Condition = nullptr;
  Ast::LangElement* Body = nullptr;                            // brace syntax
  std::shared_ptr<PooledList<Ast::LangElement*>> ColonBody;    // colon syntax
  Tokens Closing = static_cast<Tokens>(0);
  Span BranchSpan = Span::Invalid();
  Span ConditionSpan = Span::Invalid();
};

// The body of a switch under construction.
struct SwitchObject {
  PooledList<Ast::LangElement*> Items = ParserLists::NewList<Ast::LangElement*>();
  Tokens Closing = static_cast<Tokens>('}');
  Span ClosingSpan = Span::Invalid();
  void WithClosingToken(Tokens token, Span span) {
    Closing = token;
    ClosingSpan = span;
  }
};

// A variable with an optional initial value.
struct VariableNameValue {
  Span NameSpan = Span::Invalid();
  VariableName Name;
  Ast::LangElement* Initializer = nullptr;
};

// The result of an anonymous class: what "new" passes on.
struct AnonymousClass {
  Ast::TypeRef* Type = nullptr;
  PooledList<Ast::ActualParam> Arguments;
  std::optional<Ast::CallSignature> Signature;
  Span ArgumentsSpan = Span::Invalid();
};

// A raw text piece or an interpolated expression of a string.
struct EncapsPart {
  Ast::LangElement* Expression = nullptr;  // none for a raw piece
  std::u16string_view Text;
  Span PieceSpan = Span::Invalid();
};

struct ValueBoxBase;

// The records an action hands on that own nothing to give back early (the
// first branch of an if statement, an array item, a variable with its value):
// they stay with the parser until the parse is over, and the values that carry
// them only borrow them, so that neither making nor dropping such a value
// counts references or goes to the allocator.
class ParserRecords {
 public:
  ParserRecords() = default;
  ParserRecords(const ParserRecords&) = delete;
  ParserRecords& operator=(const ParserRecords&) = delete;
  ~ParserRecords() { Reset(); }

  static constexpr size_t BlockBytes = 4096;
  // Room for a record of `bytes` (a multiple of 16, at most BlockBytes).
  void* Take(size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    // The checked build gives every record a block of its own, freed as the
    // records end, so that the sanitizer sees a record read after its end.
    return blocks_.emplace_back(std::make_unique_for_overwrite<std::byte[]>(bytes)).get();
#else
    if (static_cast<size_t>(end_ - next_) < bytes) [[unlikely]] NextBlock();
    void* p = next_;
    next_ += bytes;
    return p;
#endif
  }
  // The place of a record whose destructor has work: filled once it is made
  // (a record that failed to be made leaves it empty).
  ValueBoxBase*& Track() { return made_.emplace_back(nullptr); }
  // Ends the records made; the memory is kept for the next parse.
  void Reset();

 private:
  void NextBlock();
  std::vector<ValueBoxBase*> made_;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  size_t used_ = 0;  // the blocks in use
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
};

class Parser final : public ShiftReduceParser<SemanticValueType, Span, Parser> {
  // The engine calls DoAction and CombinePositions directly.
  friend class ShiftReduceParser<SemanticValueType, Span, Parser>;

 public:
  struct ClassContext {
    Ast::TypeRef* Base = nullptr;
    PhpMemberAttributes Attributes = PhpMemberAttributes::None;
    QualifiedName Name;
  };

  Parser();

  // Parses the tokens of `lexer` (the lexer itself, or a provider that records
  // the tokens as they pass) into a tree; the root, or null when recovery
  // failed. The tokens come through the reinterpreting lexer (keywords the
  // language level does not know yet become names) and the compliant lexer
  // (trivia skipped, doc comments collected), both reporting to `errors`.
  // `arena` holds the nodes the parser makes itself (use clauses, argument
  // arrays); without one the factory's own arena is used when the factory is
  // a basic one. `passed`, when given, is told of the comments, doc comments
  // and open and close tags the grammar passes over.
  template <class TProvider>
    requires std::derived_from<TProvider, ITokenProvider<SemanticValueType, Span>>
  Ast::GlobalCode* Parse(TProvider* lexer, Ast::INodesFactory* astFactory, LanguageFeatures features,
                         Errors::IErrorSink<Span>* errors = nullptr, const Text::Encoding* encoding = nullptr,
                         SyntaxArena* arena = nullptr, IPassedTokens* passed = nullptr) {
    if (lexer == nullptr) throw Platform::ArgumentNullException("lexer");
    SetUp(features, errors, encoding);
    auto reinterpreting =
        std::make_unique<ReinterpretingLexer<TProvider, Utilities::VoidStruct>>(*lexer, errors_, features_);
    auto tokens = std::make_unique<TokenStream>(*reinterpreting);
    if constexpr (std::is_same_v<TProvider, Lexer>) tokens->SetLexer(lexer);
    tokens->SetPassedTokens(passed);
    return Run(std::move(reinterpreting), std::move(tokens), astFactory, arena);
  }
  // The plain lexer; also lets a null argument reach the check above.
  Ast::GlobalCode* Parse(Lexer* lexer, Ast::INodesFactory* astFactory, LanguageFeatures features,
                         Errors::IErrorSink<Span>* errors = nullptr, const Text::Encoding* encoding = nullptr,
                         SyntaxArena* arena = nullptr, IPassedTokens* passed = nullptr) {
    return Parse<Lexer>(lexer, astFactory, features, errors, encoding, arena, passed);
  }
  // The same over any token provider that yields the lexer's full stream
  // (white space, comments and open tags included).
  Ast::GlobalCode* Parse(ITokenProvider<SemanticValueType, Span>& tokens, Ast::INodesFactory* astFactory,
                         LanguageFeatures features, Errors::IErrorSink<Span>* errors = nullptr,
                         const Text::Encoding* encoding = nullptr, SyntaxArena* arena = nullptr,
                         IPassedTokens* passed = nullptr) {
    return Parse<ITokenProvider<SemanticValueType, Span>>(&tokens, astFactory, features, errors, encoding, arena,
                                                          passed);
  }
  void Clear();
  // Where the last parse's recovery stood in for missing input, ascending.
  std::vector<int32_t> TakeRecoveryPoints() {
    std::sort(recoveryPoints_.begin(), recoveryPoints_.end());
    recoveryPoints_.erase(std::unique(recoveryPoints_.begin(), recoveryPoints_.end()), recoveryPoints_.end());
    return std::move(recoveryPoints_);
  }

  // The nesting of statements that make declarations conditional.
  bool IsConditional() const { return scope_.Value != 0; }

  static Span CombineSpans(Span a, Span b) {
    if (!a.IsValid()) return b;
    if (!b.IsValid()) return a;
    return Span::FromBounds(a.Start, std::max(a.End(), b.End()));
  }
  static Span CombineSpans(Span a, Span b, Span c) { return CombineSpans(a, CombineSpans(b, c)); }
  static Span CombineSpans(Span a, Span b, Span c, Span d, Span e) {
    return CombineSpans(a, CombineSpans(b, CombineSpans(c, CombineSpans(d, e))));
  }
  static Span CombineAll(std::initializer_list<Span> spans);

 protected:
  // The compliant lexer as the grammar reads it: literals carry their written
  // form beside their value, and an error that recovery meets again at the
  // same token (statement: expr error) is reported once.
  class TokenStream final : public CompliantLexer, private IPendingStrings {
   public:
    explicit TokenStream(ITokenProvider<SemanticValueType, Span>& provider) : CompliantLexer(provider) {}
    // The lexer under the usual chain, whose pending names and literals the
    // stream then takes without having their values made.
    void SetLexer(Lexer* lexer) {
      lexer_ = Direct() != nullptr ? lexer : nullptr;
      // The stream is read on the thread of the parse alone.
      if (lexer_ != nullptr) table_ = &Utilities::ThreadStringTable::OfThisThread();
    }
    Tokens GetNextToken() override;
    const SemanticValueType& TokenValue() const override;
    // The engine's copy of a literal is built in its slot: the value with its
    // text is kept here only when somebody asks for it by TokenValue(). The
    // tokens whose value no action reads (most punctuation and operators) are
    // not copied at all: their slot stays empty, as the engine hands it over.
    void CopyTokenValue(SemanticValueType& into) const override {
      if (copy_ != ValueCopy::None) CopyValue(into);
    }
    void ReportError(std::span<const std::u16string> expected) override;
    bool ReportedAny() const { return reportedAny_; }

    // What the engine's copy of a token of each kind takes.
    enum class ValueCopy : uint8_t {
      Value,     // the value as the lexer gives it
      WithText,  // the value and the token's source characters (literals, names)
      None,      // nothing: no action reads it
      Made,      // WithText, whose value TokenValue() has made already (never by CopyOf)
      Keyword,   // Value, but a name's string is looked up only when an action reads it
    };
    static ValueCopy CopyOf(Tokens kind);

   private:
    void CopyValue(SemanticValueType& into) const;
    // The ways of CopyValue that call out: a name looked for in the whole
    // table (or whose store the stream takes up), a literal's body that
    // needs a new block.
    [[gnu::noinline]] void CopyName(SemanticValueType& into, std::u16string_view name) const;
    [[gnu::noinline]] void CopyLiteralBody(SemanticValueType& into, std::u16string_view body) const;
    // The table's string `s` for the pending name as the slot's value. The
    // slot is the engine's empty one (see CopyTokenValue), as for AssignBody.
    void AssignName(SemanticValueType& into, const std::u16string* s) const {
      into.AssignBorrowedToEmpty(lexer_->RawWord(), ObjectRef::Borrowed(s, ValueObjectKind::String),
                                 SemanticValueType::TableStringFlag,
                                 copy_ == ValueCopy::WithText ? lexer_->PendingTokenText() : std::u16string_view());
    }
    // The literal's body, kept in the free place `at`, as the slot's value.
    void AssignBody(SemanticValueType& into, std::u16string_view* at, std::u16string_view body) const {
      *at = body;
      into.AssignBorrowedToEmpty(lexer_->RawWord(), ObjectRef::Borrowed(at, ValueObjectKind::SourceText), 0,
                                 lexer_->PendingTokenText());
    }
    // The values the lexer has made: copied as they are.
    [[gnu::noinline]] void CopyOtherValue(SemanticValueType& into) const;
    // A keyword's value is seldom read as a name (a member called "list",
    // say): its string is found when it is.
    const std::u16string* PendingString(std::u16string_view text) const override;
    const SemanticValueType& InnerValue() const {
      const DirectProvider* direct = Direct();
      return direct ? direct->TokenValue() : Inner().TokenValue();
    }
    std::u16string_view InnerText() const {
      const DirectProvider* direct = Direct();
      return direct ? direct->TokenTextSpan() : Inner().TokenTextSpan();
    }

    // A string of the thread's table goes onto the stack without a count:
    // the store it lives in stays alive until the stream goes, after the
    // parse. The table may start over during a parse; the stores before
    // stay too.
    bool KeepsStore(const std::shared_ptr<const void>& store) const {
      return !store_.owner_before(store) && !store.owner_before(store_);
    }
    void KeepStore(const std::shared_ptr<const void>& store) const {
      if (KeepsStore(store)) [[likely]] return;
      NewStore(store);
    }
    void NewStore(const std::shared_ptr<const void>& store) const;

    // The literal's value with its text, once TokenValue() made it.
    mutable SemanticValueType value_;
    Lexer* lexer_ = nullptr;
    // The thread's table, where the names the stream builds come from (with lexer_).
    Utilities::ThreadStringTable* table_ = nullptr;
    mutable std::shared_ptr<const void> store_;
    mutable std::vector<std::shared_ptr<const void>> oldStores_;
    // The bodies of the plain literals on the stack, views of the source, in
    // blocks that stay where they are until the stream goes: the free ones
    // from nextBody_ to bodiesEnd_ in the last block.
    static constexpr size_t kBodiesPerBlock = 256;
    mutable std::vector<std::unique_ptr<std::u16string_view[]>> bodyBlocks_;
    mutable std::u16string_view* nextBody_ = nullptr;
    mutable std::u16string_view* bodiesEnd_ = nullptr;
    mutable ValueCopy copy_ = ValueCopy::Value;
    bool reportedAny_ = false;
    Span lastReported_;
  };
  // The engine calls the token stream directly.
  using FinalTokenProvider = TokenStream;
  // The tables mark the rules this parser has no action for (their
  // generator reads the action files).
  static constexpr bool TablesMarkItsActions = true;

  // Inline, so that the engine's loop calls the rule's action directly.
  QUILLON_FORCE_INLINE void DoAction(int32_t rule) override {
    // Rules 0 and 1 (the start and the accept rule) have no action.
    if (static_cast<uint32_t>(rule) > static_cast<uint32_t>(PhpGrammar::RuleCount)) return;
    try {
      kActions[static_cast<size_t>(rule)](*this, rule);
    } catch (const std::bad_cast&) {
      RefusedOperand();
    } catch (const Platform::ArgumentNullException&) {
      RefusedOperand();
    }
  }
  Span CombinePositions(const Span& first, const Span& last) override { return CombineSpans(first, last); }
  // Terminals that completion inserts are empty, where the input ends, and
  // the error token is empty before the token it stands for, which keeps its
  // own span; an inserted variable has no position, as its node would span a
  // '$' past the end.
  bool InsertedTokenPosition(int32_t terminal, Span& position) override {
    position = Span(TokenProvider()->TokenPosition().Start, 0);
    return terminal != static_cast<int32_t>(Tokens::T_VARIABLE);
  }
  std::u16string TerminalToString(int32_t terminal) override;
  // Visibility and `var` start no statement: met inside a routine body, they
  // are the next member of a class whose method was left open, as when the
  // user has just typed `if ($x) {` above the body's last line.
  void NoteRecoveryAt(bool hasPosition, const Span& position) override {
    if (hasPosition && position.Start >= 0) recoveryPoints_.push_back(position.Start);
  }
  std::span<const int16_t> InsertableTerminals() const override {
    static constexpr int16_t missing[] = {')', ']', ';'};
    return missing;
  }
  bool ResynchronisesOn(int32_t token) const override {
    switch (static_cast<Tokens>(token)) {
      case Tokens::T_PUBLIC:
      case Tokens::T_PROTECTED:
      case Tokens::T_PRIVATE:
      case Tokens::T_VAR:
        return true;
      default:
        return false;
    }
  }

 private:
  std::vector<int32_t> recoveryPoints_;
  // ---- value-stack access of the rule being reduced
  SemanticValueType& V(int32_t i) {
#if defined(__SANITIZE_ADDRESS__)
    // The result may be written over $1 (see ResultInPlace): an action must
    // read $1 before it writes the result. The checked build holds it to that.
    if (i == 1 && ResultInPlace()) throw std::logic_error("an action read $1 after writing its result");
#endif
    return RhsItem(ReductionLength(), i).Value;
  }
  Span P(int32_t i) { return RhsItem(ReductionLength(), i).Position; }
  // Mid-rule actions: symbol i of the k symbols of the enclosing rule before it.
  SemanticValueType& MidV(int32_t k, int32_t i) {
    return ValueStack()[ValueStack().Count() - static_cast<size_t>(k) + static_cast<size_t>(i) - 1].Value;
  }
  Span& At() { return CurrentPosition(); }
  // $$ to read or change: at first $1 of a one-symbol rule, else empty.
  SemanticValueType& Result() { return CurrentValue(); }
  // $$ for an action that assigns all of it without reading it (no copy of $1).
  SemanticValueType& ResultForOverwrite() { return CurrentValueForOverwrite(); }

  // Forced inline: the compiler kept it out of line in the big switches.
  QUILLON_FORCE_INLINE Ast::LangElement* N(int32_t i) { return NodeOf(V(i)); }
  // Inline: nearly every action reads its operands through it. The throw is
  // out of line, so that the inline part stays small.
  static Ast::LangElement* NodeOf(const SemanticValueType& v) {
    const ObjectRef& o = v.Object();
    if (!o) return nullptr;
    if (o.Kind != ValueObjectKind::Node) [[unlikely]] NotANode();
    return static_cast<Ast::LangElement*>(const_cast<void*>(o.Get()));
  }
  [[noreturn, gnu::cold, gnu::noinline]] static void NotANode();
  // $$ = the node (none for null), written in place: the result then is what
  // a fresh value holding the node would be, without building and moving one.
  // Inline: most actions end with it.
  void SetNode(Ast::LangElement* node) {
    SemanticValueType& result = ResultForOverwrite();
    result.SetLong(0);
    result.SetBorrowed(node, ValueObjectKind::Node);
  }
  Ast::TypeRef* TypeOf(int32_t i) { return Ast::NodeCast<Ast::TypeRef>(N(i)); }
  std::u16string_view Str(int32_t i) {
    const std::u16string* s = V(i).String();
    return s ? std::u16string_view(*s) : std::u16string_view();
  }
  // The text of symbol i as a name (the empty one for none); equal texts share
  // one block.
  Name NameAt(int32_t i) { return NameOf(V(i)); }
  Name NameOf(const SemanticValueType& v) {
    const std::u16string* s = v.String();
    if (s == nullptr) return Name();
    return v.IsTableString() ? names_.GetTableName(*s) : names_.GetName(*s, v.Object().Pointer);
  }
  // The parts of a namespace name: one part stays the value of its T_STRING,
  // more are a pooled list. Gives the list, or `single` filled with the one part.
  std::vector<Name>& NamespaceParts(const SemanticValueType& v, std::vector<Name>& single);
  // Symbol i as a name (the nonterminal `name`), taken by a rule that drops
  // the symbol: a name of one part is still the value of its T_STRING, a
  // longer one is boxed and moves out of its box.
  QualifiedNameRef QualifiedNameAt(int32_t i);
  VariableName VariableNameAt(int32_t i) { return VariableNameOf(V(i)); }
  VariableName VariableNameOf(const SemanticValueType& v) {
    const std::u16string* s = v.String();
    if (s == nullptr) return VariableName();
    return v.IsTableString() ? names_.GetTableVariableName(*s) : names_.GetVariableName(*s, v.Object().Pointer);
  }
  // The source characters of token i (kept by the token source for the tokens
  // whose written form a literal keeps).
  std::u16string_view TokenText(int32_t i) { return V(i).MemoryView(); }

  template <class T>
  void SetBox(T value);
  // $$ = a record of the parser's own (see ParserRecords), read as a box like
  // SetBox's; for a T that holds no pooled list (which would go back to its
  // pool only as the record ends, after the parse).
  template <class T>
  void SetRecord(T value);
  template <class T>
  static T* BoxOf(const SemanticValueType& v);
  template <class T>
  static T* TryBoxOf(const SemanticValueType& v);
  template <class T>
  T* Box(int32_t i) { return BoxOf<T>(V(i)); }
  // The box of symbol i where the rule cannot do without it: a symbol left
  // empty (its own rule refused its operands during recovery) refuses this
  // rule as well, rather than being read through a null box.
  template <class T>
  T& BoxedAt(int32_t i) {
    T* box = Box<T>(i);
    if (box == nullptr) throw Platform::ArgumentNullException("operand");
    return *box;
  }
  template <class T>
  PooledList<T>* ListOf(int32_t i) { return Box<PooledList<T>>(i); }
  template <class T>
  void NewListResult();
  template <class T>
  void NewListResult(T item);
  template <class T>
  void AppendResult(int32_t listIndex, T item);  // $$ = $listIndex with item appended

  void SetUp(LanguageFeatures features, Errors::IErrorSink<Span>* errors, const Text::Encoding* encoding);
  Ast::GlobalCode* Run(std::unique_ptr<ITokenProvider<SemanticValueType, Span>> reinterpreting,
                       std::unique_ptr<TokenStream> tokens, Ast::INodesFactory* astFactory, SyntaxArena* arena);

  SyntaxArena& Arena() {
    if (arena_) [[likely]] return *arena_;
    return FindArena();
  }
  SyntaxArena& FindArena();
  void Report(Span span, const Errors::ErrorInfo& info, std::initializer_list<std::u16string> args = {});

  [[gnu::cold]] void RefusedOperand();
  using Action = void (*)(Parser&, int32_t);
  static constexpr std::array<Action, PhpGrammar::RuleCount + 1> MakeActions();
  static const std::array<Action, PhpGrammar::RuleCount + 1> kActions;

  // ---- actions by area
  // The rules reduced most have a function of their own, which DoAction's
  // table calls straight instead of going through the area's switch (whose
  // case labels name them as well).
  void AppendStatement();       // inner_statement_list: inner_statement_list inner_statement
  void AppendTopStatement();    // top_statement_list: top_statement_list top_statement
  void BracedBlock();           // statement: '{' inner_statement_list '}'
  void ExpressionStatement();   // statement: expr ';'
  void ReturnStatement();       // statement: T_RETURN optional_expr ';'
  void StartIf();               // if_stmt_without_else: T_IF '(' expr ')' statement
  void IfWithoutElse();         // if_stmt: if_stmt_without_else
  void PassSecond();            // statement: enter_scope (alt_)if_stmt exit_scope
  void KeepNamespaceName();     // name: namespace_name
  void RequireAdjacentNameParts(Span before, Span separator, Span after);
  void EnterScope() { scope_.Increment(); }
  void ExitScope() { scope_.Decrement(); }
  void ActionTop(int32_t rule);
  void ActionStatement(int32_t rule);
  void ActionDeclaration(int32_t rule);
  void ActionExpression(int32_t rule);
  // The commonest rules of the variable and scalar areas have small
  // functions of their own, which DoAction's table calls, and each area's
  // other rules one more (the table's entry for the area), so the commonest
  // rules do without the registers and stack that the big switch of the
  // others takes.
  [[gnu::noinline]] void ActionLocalVariable();
  [[gnu::noinline]] void ActionVariableSwitch(int32_t rule);
  [[gnu::noinline]] void ActionStringLiteral();
  [[gnu::noinline]] void ActionIntegerLiteral();
  [[gnu::noinline]] void ActionScalarSwitch(int32_t rule);

  // ---- naming contexts and aliases
  void SetNamingContext(const std::vector<Name>* parts);
  void ResetNamingContext();
  void AssignNamingContext();
  NamingContext& Naming() { return *namingStack_.back(); }
  const std::shared_ptr<NamingContext>& NamingShared() { return namingStack_.back(); }
  bool IsInGlobalNamespace();
  QualifiedName MergeWithCurrentNamespace(const std::vector<Name>& parts);
  Ast::SimpleUse* AddAlias(const CompleteAlias& alias);
  Ast::SimpleUse* AddAlias(const ContextAlias& alias);
  Ast::GroupUse* AddAliases(Span span, const std::vector<Name>& prefix, Span prefixSpan,
                            std::span<const ContextAlias> items, bool fullyQualified);
  TranslatedQualifiedName TranslateQNRFunction(const QualifiedNameRef& name) {
    return TranslateFallbackQualifiedName(name, AliasKind::Function);
  }
  TranslatedQualifiedName TranslateQNRConstant(const QualifiedNameRef& name);
  TranslatedQualifiedName TranslateFallbackQualifiedName(const QualifiedNameRef& name, AliasKind kind);
  // Whether an unqualified name of one part translates to itself: no alias of
  // its kind, and the global namespace (no namespaced name to try first).
  bool NameStandsForItself(const Name& name, AliasKind kind);
  bool TryTranslateAny(const QualifiedName& name, QualifiedName& translated);

  // ---- types and classes
  Ast::TypeRef* CreateTypeRef(const QualifiedNameRef& name, bool primitive);
  Ast::TypeRef* CreateNamedTypeRef(Span span, const QualifiedName& name);
  Ast::INamedTypeRef* ConvertToNamedTypeRef(Ast::TypeRef* type);
  std::vector<Ast::INamedTypeRef*> ConvertToNamedTypeRefs(PooledList<Ast::LangElement*>* types);
  const std::unordered_map<QualifiedName, Ast::PrimitiveTypeRef::PrimitiveType, QualifiedName::Hash>& PrimitiveTypes();
  void PushClassContext(std::u16string_view name, Ast::TypeRef* base, PhpMemberAttributes attributes);
  void PushAnonymousClassContext(Ast::TypeRef* base);
  void PopClassContext() {
    if (!classContexts_.empty()) classContexts_.pop_back();
  }

  // ---- statements
  Ast::LangElement* FinalizeBlock(Span span, PooledList<Ast::LangElement*>* statements);
  Ast::LangElement* FinalizeColonBlock(Span span, PooledList<Ast::LangElement*>* statements, Tokens closing);
  Ast::LangElement* FinalizeCaseBlock(Span span, PooledList<Ast::LangElement*>* statements);
  void AssignStatements(std::vector<Ast::LangElement*>& statements);
  Ast::LangElement* CreateIfStatement(std::span<IfStatement> branches);
  void FinishColonIfStatement(std::vector<IfStatement>& branches, Span keyword, Tokens token);
  std::shared_ptr<PooledList<Ast::LangElement*>> ColonBodyAt(int32_t i);
  // The statements of symbol i, an inner_statement_list: a list of one
  // statement is the statement itself (most blocks hold one), which is handed
  // out in a list of the parser's own that the next call reuses.
  PooledList<Ast::LangElement*>* StatementsAt(int32_t i);

  // ---- expressions
  Ast::LangElement* CreateProperty(Span span, Ast::LangElement* memberOf, const SemanticValueType& name);
  Ast::LangElement* CreateStaticProperty(Span span, Ast::TypeRef* type, Ast::LangElement* variable);
  Ast::LangElement* CreateIncDec(Span span, Ast::LangElement* variable, bool increment, bool post);
  Ast::LangElement* AdjustNullSafeOperator(Ast::LangElement* expression, int64_t operatorToken);
  Ast::CallSignature FinalizeCallSignature(Span parentheses, const SemanticValueType& arguments);
  // The arguments of an argument list; `single` holds one that is not stored.
  std::span<const Ast::ActualParam> ArgumentsOf(const SemanticValueType& arguments, Ast::ActualParam& single);
  // One argument, or one array item, of symbol i. Inline for the commonest,
  // a positional argument for the basic factory.
  QUILLON_FORCE_INLINE Ast::ActualParam ArgumentAt(int32_t i) {
    const SemanticValueType& v = V(i);
    if (basic_ && v.Object().Kind == ValueObjectKind::Node) {
      return basic_->PositionalArgument(P(i), static_cast<Ast::LangElement*>(const_cast<void*>(v.Object().Get())));
    }
    return OtherArgumentAt(i);
  }
  Ast::ActualParam OtherArgumentAt(int32_t i);
  Ast::ActualParam PositionalArgument(Span span, Ast::LangElement* expression) {
    if (basic_) return basic_->PositionalArgument(span, expression);
    return factory_->ActualParameter(span, expression, 0, std::nullopt);
  }
  Ast::ArrayItem ArrayItemAt(int32_t i);
  // The items of the pooled list of symbol i, alive while the action runs.
  std::span<const Ast::ArrayItem> Items(int32_t i);
  // The parameters of a parameter list, as the factory takes them, written
  // into `into` (one of the parser's own vectors, kept from one use to the next).
  std::span<Ast::FormalParam* const> Params(const SemanticValueType& v, std::vector<Ast::FormalParam*>& into);
  std::vector<Ast::LangElement*> Nodes(int32_t i);
  QUILLON_FORCE_INLINE Ast::LangElement* BinaryOp(Tokens op) {
    if (basic_) return basic_->BinaryOperationOf(At(), op, N(1), N(3));
    return factory_->BinaryOperation(At(), op, N(1), N(3));
  }
  QUILLON_FORCE_INLINE Ast::LangElement* UnaryOp(Ast::Operations op) {
    if (basic_) return basic_->UnaryOperationOf(At(), op, N(2));
    return factory_->UnaryOperation(At(), op, N(2));
  }
  QUILLON_FORCE_INLINE Ast::LangElement* Assign(Ast::Operations op) {
    if (basic_) return basic_->ValueAssignment(At(), N(1), N(3), op);
    return factory_->Assignment(At(), N(1), N(3), op);
  }
  int64_t AddModifier(int64_t a, int64_t b, Span span);
  template <class TNode>
  TNode* FinalizeAttributes(TNode* node, PooledList<Ast::LangElement*>* attributes);
  Ast::LangElement* MakeLambdaStatic(Ast::LangElement* lambda, Span span);

  // ---- strings
  Ast::LangElement* StringLiteralOf(Span span, const ObjectRef& value, std::u16string_view sourceText);
  Ast::LangElement* ProcessPiece(std::u16string_view text, Span span, int32_t quote);
  Ast::LangElement* EncapsConcat(Span innerSpan, PooledList<EncapsPart>* parts, int32_t quote,
                                 const HereDocTokenValue* heredoc);
  Ast::LangElement* HeredocPiece(std::u16string_view text, Span span, int32_t quote, std::u16string_view indentation,
                                 bool& lineStart, bool& errorReported, std::u16string_view& pending);

  // ---- doc comments
  // The container's extents run over the white space, comments and attributes
  // behind each doc comment, so a comment still reaches the declaration after
  // them.
  // Most declarations have no doc comment left to take: a node before or
  // after every block is told inline from the blocks' whole extent (they are
  // in source order), as Merge tells a list without a block.
  void SetDoc(Ast::LangElement* element) {
    if (!element || !tokens_) return;
    DocCommentContainer& docs = tokens_->DocComments();
    // Annotate's own first test: the position just before the node.
    if (docs.Count() == 0 || !DocCommentContainer::Contains(docs.Extent(), element->Span().Start - 1)) return;
    docs.Annotate(*element);
  }
  void SetDocSpan(Ast::LangElement* element) {
    if (!element || !tokens_) return;
    DocCommentContainer& docs = tokens_->DocComments();
    if (docs.Count() == 0) return;
    Span span = element->Span();
    if (!span.IsValid()) return;
    // AnnotateSpan looks within the node's span widened by one to the left.
    if (!DocCommentContainer::Intersects(docs.Extent(), Span::Unchecked(span.Start - 1, span.Length + 1))) return;
    docs.AnnotateSpan(*element);
  }
  void MergeDocComments(Span span, std::vector<Ast::LangElement*>& statements) {
    if (!tokens_ || !span.IsValid()) return;
    tokens_->DocComments().Merge(span, statements, *factory_);
  }

  Ast::INodesFactory* factory_ = nullptr;
  // The same when it is of the basic class itself (else null): the commonest
  // nodes are then made by its inline operations, without a virtual call.
  Ast::BasicNodesFactory* basic_ = nullptr;
  Errors::IErrorSink<Span>* errors_ = nullptr;
  Errors::EmptyErrorSink<Span> emptySink_;
  const Text::Encoding* encoding_ = nullptr;
  SyntaxArena* arena_ = nullptr;
  // The chain of one parse: tokens_ reads from reinterpreting_, which reads
  // from the caller's provider; both live only while the parse runs.
  std::unique_ptr<ITokenProvider<SemanticValueType, Span>> reinterpreting_;
  std::unique_ptr<TokenStream> tokens_;
  Ast::NamespaceDecl* currentNamespace_ = nullptr;
  std::vector<std::shared_ptr<NamingContext>> namingStack_;
  Ast::GlobalCode* result_ = nullptr;
  std::vector<ClassContext> classContexts_;
  std::optional<std::unordered_map<QualifiedName, Ast::PrimitiveTypeRef::PrimitiveType, QualifiedName::Hash>>
      primitiveTypes_;
  AliasKind useKind_ = AliasKind::Type;
  LanguageFeatures features_ = LanguageFeatures::Php85Set;
  Ast::Scope scope_;
  // The texts of the names made during one parse.
  NameTable names_;
  // See StatementsAt.
  PooledList<Ast::LangElement*> oneStatement_;
  // See SetRecord.
  ParserRecords records_;
  // See Params.
  std::vector<Ast::FormalParam*> params_;
  std::vector<Ast::FormalParam*> uses_;
  // See EncapsConcat.
  std::vector<Ast::LangElement*> concatParts_;
};

}  // namespace Quillon::PHP::Syntax
