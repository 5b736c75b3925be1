#include "parser/Parser.h"
#include "syntax/NodeCast.h"

#include <algorithm>
#include <array>

#include "parser/GrammarRules.h"
#include "parser/ParserValues.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax {

namespace Rules = PhpGrammar::Rules;

using namespace Ast;

namespace Detail {

constinit thread_local RecordBlocks::ThreadLists t_recordBlocks{};

namespace {
// Gives the thread's kept blocks back to the system when the thread ends.
struct KeptBlocksAtExit {
  bool Registered = false;
  ~KeptBlocksAtExit() {
    RecordBlocks::ThreadLists& lists = t_recordBlocks;
    lists.State = 2;
    for (size_t c = 0; c < RecordBlocks::ClassCount; ++c) {
      for (RecordBlocks::FreeBlock* b = lists.Heads[c]; b;) {
        RecordBlocks::FreeBlock* next = b->Next;
        ::operator delete(b, (c + 1) * RecordBlocks::Granule);
        b = next;
      }
      lists.Heads[c] = nullptr;
      lists.Counts[c] = 0;
    }
  }
};
}  // namespace

void* RecordBlocks::TakeNew(size_t sizeClass) { return ::operator new((sizeClass + 1) * Granule); }

void RecordBlocks::GiveBackSlow(void* block, size_t sizeClass) noexcept {
  ThreadLists& lists = t_recordBlocks;
  if (lists.State == 0) {
    // The first block the thread keeps: from now on its exit gives them back.
    thread_local KeptBlocksAtExit atExit;
    atExit.Registered = true;
    lists.State = 1;
  }
  if (lists.State == 1 && lists.Counts[sizeClass] < MaxKept) {
    auto* b = static_cast<FreeBlock*>(block);
    b->Next = lists.Heads[sizeClass];
    lists.Heads[sizeClass] = b;
    ++lists.Counts[sizeClass];
    return;
  }
  ::operator delete(block, (sizeClass + 1) * Granule);
}

}  // namespace Detail

Parser::Parser() : ShiftReduceParser(&PhpGrammar::Tables(), Span::Invalid()) {}

Span Parser::CombineAll(std::initializer_list<Span> spans) {
  int32_t start = INT32_MAX, end = INT32_MIN;
  for (Span s : spans) {
    if (!s.IsValid()) continue;
    start = std::min(start, s.Start);
    end = std::max(end, s.End());
  }
  return start == INT32_MAX ? Span::Invalid() : Span::FromBounds(start, end);
}

void Parser::SetUp(LanguageFeatures features, Errors::IErrorSink<Span>* errors, const Text::Encoding* encoding) {
  features_ = features;
  recoveryPoints_.clear();
  errors_ = errors ? errors : &emptySink_;
  encoding_ = encoding ? encoding : &Text::Encoding::UTF8();
  // Each parse shares the texts of its own names only; the previous parse's
  // texts (kept until now, or until Clear) are let go.
  names_.Clear();
}

GlobalCode* Parser::Run(std::unique_ptr<ITokenProvider<SemanticValueType, Span>> reinterpreting,
                        std::unique_ptr<TokenStream> tokens, INodesFactory* astFactory, SyntaxArena* arena) {
  if (astFactory == nullptr) throw Platform::ArgumentNullException("astFactory");
  reinterpreting_ = std::move(reinterpreting);
  tokens_ = std::move(tokens);
  factory_ = astFactory;
  basic_ = typeid(*astFactory) == typeid(BasicNodesFactory) ? static_cast<BasicNodesFactory*>(astFactory) : nullptr;
  arena_ = arena;
  namingStack_.clear();
  scope_.Value = 0;
  ValueStack().Clear();
  // The records of a parse before, should it have been left without Clear.
  records_.Reset();
  SetTokenProvider(tokens_.get());
  // The nodes of the basic factory are all in its arena: their doc comments'
  // bag entries take their room there too.
  if (tokens_) tokens_->DocComments().SetNodeArena(basic_ ? &basic_->Arena() : nullptr);
  // The chain refers to the caller's provider, which may go away after the
  // parse; it is dropped on every way out.
  struct Release {
    Parser& P;
    ~Release() {
      P.SetTokenProvider(nullptr);
      P.tokens_.reset();
      P.reinterpreting_.reset();
    }
  } release{*this};
  ShiftReduceParser::Parse();
  classContexts_.clear();
  namingStack_.clear();
  return result_;
}

namespace {

// Literals keep their written form: the number and string tokens carry their
// source characters beside their value.
constexpr Tokens kValuesWithText[] = {
    Tokens::T_LNUMBER, Tokens::T_DNUMBER, Tokens::T_CONSTANT_ENCAPSED_STRING, Tokens::T_NUM_STRING, Tokens::T_STRING,
};
// The tokens whose value no action reads: wherever the grammar has one, the
// rule's action leaves its place alone, or (a one-symbol rule such as
// possible_comma, is_variadic, object_operator or ampersand's) writes the
// number its parent reads and nothing else of the value. The lexer leaves the
// previous token's value standing for them, so a copy would only carry that
// along. Keywords are not among them: a keyword's text is the name of a member
// written with it.
constexpr Tokens kValuesUnread[] = {
    Tokens::T_EXCLAM, Tokens::T_DOUBLE_QUOTES, Tokens::T_DOLLAR, Tokens::T_PERCENT, Tokens::T_LPAREN, Tokens::T_RPAREN,
    Tokens::T_MUL, Tokens::T_PLUS, Tokens::T_COMMA, Tokens::T_MINUS, Tokens::T_DOT, Tokens::T_SLASH, Tokens::T_COLON,
    Tokens::T_SEMI, Tokens::T_LT, Tokens::T_EQ, Tokens::T_GT, Tokens::T_QUESTION, Tokens::T_AT, Tokens::T_LBRACKET,
    Tokens::T_RBRACKET, Tokens::T_CARET, Tokens::T_BACKQUOTE, Tokens::T_LBRACE, Tokens::T_PIPE, Tokens::T_RBRACE,
    Tokens::T_TILDE,
    Tokens::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG, Tokens::T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG,
    Tokens::T_AND_EQUAL, Tokens::T_CONCAT_EQUAL, Tokens::T_DIV_EQUAL, Tokens::T_MINUS_EQUAL, Tokens::T_MOD_EQUAL,
    Tokens::T_MUL_EQUAL, Tokens::T_OR_EQUAL, Tokens::T_PLUS_EQUAL, Tokens::T_POW_EQUAL, Tokens::T_SL_EQUAL,
    Tokens::T_SR_EQUAL, Tokens::T_XOR_EQUAL, Tokens::T_COALESCE_EQUAL,
    Tokens::T_BOOLEAN_AND, Tokens::T_BOOLEAN_OR, Tokens::T_COALESCE, Tokens::T_IS_EQUAL, Tokens::T_IS_NOT_EQUAL,
    Tokens::T_IS_IDENTICAL, Tokens::T_IS_NOT_IDENTICAL, Tokens::T_IS_SMALLER_OR_EQUAL, Tokens::T_IS_GREATER_OR_EQUAL,
    Tokens::T_SPACESHIP, Tokens::T_POW, Tokens::T_SL, Tokens::T_SR, Tokens::T_PIPE_OPERATOR, Tokens::T_INC,
    Tokens::T_DEC,
    Tokens::T_ARRAY_CAST, Tokens::T_BOOL_CAST, Tokens::T_DOUBLE_CAST, Tokens::T_INT_CAST, Tokens::T_OBJECT_CAST,
    Tokens::T_STRING_CAST, Tokens::T_UNSET_CAST, Tokens::T_VOID_CAST,
    Tokens::T_ATTRIBUTE, Tokens::T_CURLY_OPEN, Tokens::T_DOLLAR_OPEN_CURLY_BRACES, Tokens::T_DOUBLE_ARROW,
    Tokens::T_DOUBLE_COLON, Tokens::T_ELLIPSIS, Tokens::T_HALT_COMPILER, Tokens::T_NS_SEPARATOR,
    Tokens::T_OBJECT_OPERATOR, Tokens::T_NULLSAFE_OBJECT_OPERATOR, Tokens::T_YIELD_FROM,
};
constexpr size_t kCopyTableSize = 512;
static_assert(static_cast<size_t>(Tokens::T_VOID_CAST) < kCopyTableSize);

}  // namespace

Parser::TokenStream::ValueCopy Parser::TokenStream::CopyOf(Tokens kind) {
  static constexpr std::array<ValueCopy, kCopyTableSize> kCopies = [] {
    std::array<ValueCopy, kCopyTableSize> table{};
    for (Tokens t : kValuesWithText) table[static_cast<size_t>(t)] = ValueCopy::WithText;
    for (Tokens t : kValuesUnread) table[static_cast<size_t>(t)] = ValueCopy::None;
    for (Tokens t : Detail::kNamespacedNameKeywords) table[static_cast<size_t>(t)] = ValueCopy::Keyword;
    return table;
  }();
  auto k = static_cast<uint32_t>(kind);
  return k < kCopyTableSize ? kCopies[k] : ValueCopy::Value;
}

Tokens Parser::TokenStream::GetNextToken() {
  Tokens t = Direct() != nullptr ? NextDirectToken() : CompliantLexer::GetNextToken();
  copy_ = CopyOf(t);
  return t;
}

const SemanticValueType& Parser::TokenStream::TokenValue() const {
  if (copy_ == ValueCopy::WithText) {
    value_ = InnerValue();
    // The text outlives the parse, and the nodes copy what they keep, so
    // the view needs no owner (taking one costs two atomic counts a token).
    value_.AttachReadOnlyMemory_Char(TextMemory{nullptr, InnerText()});
    copy_ = ValueCopy::Made;
  }
  return copy_ == ValueCopy::Made ? value_ : InnerValue();
}

void Parser::TokenStream::CopyValue(SemanticValueType& into) const {
  // While the lexer stands at the token (the reinterpreting lexer has not
  // read ahead past it), a name or a literal without escapes that the lexer
  // has not made a value for yet is built here, in the slot: the table's
  // string without a count, the body as a view of the source. The slot then
  // holds what the lexer's value would, but for the count.
  // Every way out of line is a tail call, so that the common ways (a name the
  // table found last, a keyword) save no registers.
  if (lexer_ != nullptr && copy_ != ValueCopy::Made && Direct()->InnerStandsAtCurrent()) [[likely]] {
    if (std::u16string_view name = lexer_->PendingName(); !name.empty()) {
      if (copy_ == ValueCopy::Keyword) {
        into.AssignPendingToEmpty(lexer_->RawWord(), this, name);
        return;
      }
      // A text found last is one of the table's current store, which the
      // stream holds already unless the table has started over since.
      const std::u16string* s = table_->FindRecent(name);
      if (s == nullptr || !KeepsStore(table_->Owner())) [[unlikely]] return CopyName(into, name);
      AssignName(into, s);
      return;
    }
    std::u16string_view body;
    if (copy_ == ValueCopy::WithText && lexer_->PendingLiteralBody(body)) {
      if (nextBody_ == bodiesEnd_) [[unlikely]] return CopyLiteralBody(into, body);
      AssignBody(into, nextBody_++, body);
      return;
    }
  }
  CopyOtherValue(into);
}

void Parser::TokenStream::CopyName(SemanticValueType& into, std::u16string_view name) const {
  // CopyValue looked among the texts found last already.
  const std::u16string* s = table_->FindNotFoundRecently(name);
  // Asked for after Find, which may start the table over.
  KeepStore(table_->Owner());
  AssignName(into, s);
}

void Parser::TokenStream::CopyLiteralBody(SemanticValueType& into, std::u16string_view body) const {
  bodyBlocks_.push_back(std::make_unique<std::u16string_view[]>(kBodiesPerBlock));
  nextBody_ = bodyBlocks_.back().get();
  bodiesEnd_ = nextBody_ + kBodiesPerBlock;
  AssignBody(into, nextBody_++, body);
}

void Parser::TokenStream::CopyOtherValue(SemanticValueType& into) const {
  if (copy_ == ValueCopy::Made) {
    into = value_;
  } else if (copy_ == ValueCopy::WithText) {
    into.AssignToken(InnerValue(), InnerText());
  } else {
    into.AssignToken(InnerValue());
  }
}

const std::u16string* Parser::TokenStream::PendingString(std::u16string_view text) const {
  // As CopyValue would have done at once. The text is the source's, which
  // outlives the parse.
  const std::u16string* s = table_->Find(text);
  KeepStore(table_->Owner());
  return s;
}

void Parser::TokenStream::NewStore(const std::shared_ptr<const void>& store) const {
  if (store_) oldStores_.push_back(std::move(store_));
  store_ = store;
}

void Parser::TokenStream::ReportError(std::span<const std::u16string> expected) {
  Span at = TokenPosition();
  if (reportedAny_ && at == lastReported_) return;
  reportedAny_ = true;
  lastReported_ = at;
  CompliantLexer::ReportError(expected);
}

void ParserRecords::Reset() {
  for (ValueBoxBase* record : made_) {
    if (record) record->~ValueBoxBase();
  }
  made_.clear();
#if defined(__SANITIZE_ADDRESS__)
  blocks_.clear();
#endif
  // The blocks of a usual parse are kept; those of a rare burst go.
  if (blocks_.size() > 16) blocks_.resize(16);
  used_ = 0;
  next_ = end_ = nullptr;
}

void ParserRecords::NextBlock() {
  if (used_ == blocks_.size()) blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(BlockBytes));
  next_ = blocks_[used_++].get();
  end_ = next_ + BlockBytes;
}

void Parser::Clear() {
  Initialize();
  // After the stack, whose values may borrow the records.
  records_.Reset();
  result_ = nullptr;
  primitiveTypes_.reset();
  tokens_.reset();
  reinterpreting_.reset();
  factory_ = nullptr;
  basic_ = nullptr;
  arena_ = nullptr;
  currentNamespace_ = nullptr;
  useKind_ = AliasKind::Type;
  namingStack_.clear();
  classContexts_.clear();
  names_.Clear();
  if (oneStatement_) oneStatement_->clear();
  params_.clear();
  uses_.clear();
  concatParts_.clear();
  errors_ = nullptr;
}

SyntaxArena& Parser::FindArena() {
  if (auto* basic = FastCast<BasicNodesFactory>(factory_)) {
    arena_ = &basic->Arena();
    return *arena_;
  }
  throw Platform::InvalidOperationException("The parser has no arena for its own nodes.");
}

void Parser::Report(Span span, const Errors::ErrorInfo& info, std::initializer_list<std::u16string> args) {
  std::vector<std::u16string> list(args);
  errors_->Error(span, info, list);
}

std::u16string Parser::TerminalToString(int32_t terminal) {
  std::string_view name = TokensExtension::TokenName(static_cast<Tokens>(terminal));
  if (!name.empty()) return Platform::Ascii(name);
  return CharToString(static_cast<char16_t>(terminal));
}

// One entry per rule: the switch of the action file that names the rule (the
// generated table says which), the engine's default action for the rules no
// file names, or nothing for the start and accept rules.
constexpr std::array<Parser::Action, PhpGrammar::RuleCount + 1> Parser::MakeActions() {
  using PhpGrammar::ActionFile;
  std::array<Action, PhpGrammar::RuleCount + 1> t{};
  for (size_t r = 0; r < t.size(); ++r) {
    switch (PhpGrammar::kRuleActionFiles[r]) {
      case ActionFile::Top: t[r] = [](Parser& p, int32_t n) { p.ActionTop(n); }; break;
      case ActionFile::Statements: t[r] = [](Parser& p, int32_t n) { p.ActionStatement(n); }; break;
      case ActionFile::Declarations: t[r] = [](Parser& p, int32_t n) { p.ActionDeclaration(n); }; break;
      case ActionFile::Expressions: t[r] = [](Parser& p, int32_t n) { p.ActionExpression(n); }; break;
      case ActionFile::Variables: t[r] = [](Parser& p, int32_t n) { p.ActionVariableSwitch(n); }; break;
      case ActionFile::Scalars: t[r] = [](Parser& p, int32_t n) { p.ActionScalarSwitch(n); }; break;
      case ActionFile::None:
        if (r >= 2) t[r] = [](Parser& p, int32_t) { p.UseDefaultAction(); };
        else t[r] = [](Parser&, int32_t) {};
        break;
    }
  }
  t[Rules::top_statement_list__top_statement_list_top_statement] = [](Parser& p, int32_t) { p.AppendTopStatement(); };
  t[Rules::inner_statement_list__inner_statement_list_inner_statement] = [](Parser& p, int32_t) { p.AppendStatement(); };
  t[Rules::statement__lbrace_inner_statement_list_rbrace] = [](Parser& p, int32_t) { p.BracedBlock(); };
  t[Rules::statement__T_RETURN_optional_expr_semicolon] = [](Parser& p, int32_t) { p.ReturnStatement(); };
  t[Rules::if_stmt_without_else__T_IF_lparen_expr_rparen_statement] = [](Parser& p, int32_t) { p.StartIf(); };
  t[Rules::if_stmt__if_stmt_without_else] = [](Parser& p, int32_t) { p.IfWithoutElse(); };
  t[Rules::statement__enter_scope_if_stmt_exit_scope] = t[Rules::statement__enter_scope_alt_if_stmt_exit_scope] = [](Parser& p, int32_t) { p.PassSecond(); };
  t[Rules::statement__expr_semicolon] = [](Parser& p, int32_t) { p.ExpressionStatement(); };
  t[Rules::name__namespace_name] = [](Parser& p, int32_t) { p.KeepNamespaceName(); };
  t[Rules::enter_scope__empty] = [](Parser& p, int32_t) { p.EnterScope(); };
  t[Rules::exit_scope__empty] = [](Parser& p, int32_t) { p.ExitScope(); };
  t[Rules::simple_variable__T_VARIABLE] = [](Parser& p, int32_t) { p.ActionLocalVariable(); };
  t[Rules::dereferencable_scalar__T_CONSTANT_ENCAPSED_STRING] = [](Parser& p, int32_t) { p.ActionStringLiteral(); };
  t[Rules::scalar__T_LNUMBER] = [](Parser& p, int32_t) { p.ActionIntegerLiteral(); };
  return t;
}
constexpr std::array<Parser::Action, PhpGrammar::RuleCount + 1> Parser::kActions = Parser::MakeActions();

void Parser::NotANode() { throw std::bad_cast(); }

// Error recovery can leave symbols on the stack that a rule's action cannot
// use (a literal where the rule expects a variable, say), and the factory
// refuses them. The construct then has no node; the input was bad, which has
// been reported, or is reported here.
void Parser::RefusedOperand() {
  ResultForOverwrite() = SemanticValueType();
  if (!tokens_ || !tokens_->ReportedAny()) {
    std::u16string what = u"unexpected construct";
    errors_->Error(At(), Errors::FatalErrors::SyntaxError, std::span<const std::u16string>(&what, 1));
  }
}

// ---------------------------------------------------------------- naming

void Parser::SetNamingContext(const std::vector<Name>* parts) {
  if (!parts || parts->empty()) {
    namingStack_.push_back(std::make_shared<NamingContext>());
    return;
  }
  namingStack_.push_back(std::make_shared<NamingContext>(QualifiedName(Name(), *parts, true)));
}

void Parser::ResetNamingContext() {
  if (namingStack_.size() > 1) namingStack_.pop_back();
}

void Parser::AssignNamingContext() {
  if (currentNamespace_ != nullptr) ResetNamingContext();
}

bool Parser::IsInGlobalNamespace() {
  const auto& ns = Naming().CurrentNamespace;
  return !ns || ns->Namespaces().empty();
}

QualifiedName Parser::MergeWithCurrentNamespace(const std::vector<Name>& parts) {
  std::vector<Name> names;
  const auto& ns = Naming().CurrentNamespace;
  if (ns) names.assign(ns->Namespaces().begin(), ns->Namespaces().end());
  for (size_t i = 0; i + 1 < parts.size(); ++i) names.push_back(parts[i]);
  return QualifiedName(parts.empty() ? Name() : parts.back(), names, true);
}

SimpleUse* Parser::AddAlias(const CompleteAlias& alias) {
  ContextAlias c{useKind_, CombineSpans(alias.Name.Span, alias.Alias.Span), alias.Name, alias.Alias};
  return AddAlias(c);
}

SimpleUse* Parser::AddAlias(const ContextAlias& alias) {
  Name aliasName = alias.Alias.HasValue() ? alias.Alias.Name : alias.Name.QualifiedName.Name();
  Span aliasSpan = alias.Alias.HasValue() ? alias.Alias.Span : Span::Invalid();
  auto& map = Naming().EnsureAliases();
  size_t before = map.size();
  map.insert_or_assign(Alias(alias.Kind, aliasName), alias.Name.QualifiedName);
  if (map.size() == before) {
    Report(aliasSpan.IsValid() ? aliasSpan : alias.Name.Span, Errors::FatalErrors::AliasInUse,
           {alias.Name.QualifiedName.ToString(), std::u16string(aliasName.Value())});
  }
  return Arena().New<SimpleUse>(alias.ClauseSpan, aliasSpan, alias.Name.Span, alias.Kind, aliasName,
                                alias.Name.QualifiedName);
}

GroupUse* Parser::AddAliases(Span span, const std::vector<Name>& prefixNames, Span prefixSpan,
                             std::span<const ContextAlias> items, bool fullyQualified) {
  std::vector<SimpleUse*> uses;
  for (const ContextAlias& item : items) {
    if (!item.Name.HasValue()) continue;  // the empty item of a trailing comma
    std::vector<Name> ns = prefixNames;
    for (const Name& n : item.Name.QualifiedName.Namespaces()) ns.push_back(n);
    ContextAlias clause = item;
    clause.Name = QualifiedNameRef(item.Name.Span, QualifiedName(item.Name.QualifiedName.Name(), ns, false));
    uses.push_back(AddAlias(clause));
  }
  return Arena().New<GroupUse>(span, Arena().NewArray<SimpleUse*>(uses), prefixSpan,
                               QualifiedName(Name(), prefixNames, fullyQualified));
}

TranslatedQualifiedName Parser::TranslateQNRConstant(const QualifiedNameRef& name) {
  const QualifiedName& q = name.QualifiedName;
  if (q.IsSimpleName() && !q.IsFullyQualifiedName()) {
    std::u16string_view v = q.Name().Value();
    if (EqualsIgnoreCase(v, u"null") || EqualsIgnoreCase(v, u"true") ||
        EqualsIgnoreCase(v, u"false")) {
      QualifiedName full = q.WithFullyQualified(true);
      return TranslatedQualifiedName(QualifiedNameRef(name.Span, full), full, std::nullopt);
    }
  }
  return TranslateFallbackQualifiedName(name, AliasKind::Constant);
}

TranslatedQualifiedName Parser::TranslateFallbackQualifiedName(const QualifiedNameRef& name, AliasKind kind) {
  const QualifiedName& q = name.QualifiedName;
  if (q.IsFullyQualifiedName()) return TranslatedQualifiedName(name, q, std::nullopt);
  NamingContext& ctx = Naming();
  if (q.IsSimpleName()) {
    if (const auto* aliases = ctx.Aliases()) {
      auto it = aliases->find(Alias(kind, q.Name()));
      if (it != aliases->end()) return TranslatedQualifiedName(QualifiedNameRef(name.Span, it->second), q, std::nullopt);
    }
    if (!IsInGlobalNamespace()) {
      QualifiedName resolved(q.Name(), *ctx.CurrentNamespace);
      resolved.SetIsFullyQualifiedName(true);
      return TranslatedQualifiedName(QualifiedNameRef(name.Span, resolved), q, q.WithFullyQualified(true));
    }
    return TranslatedQualifiedName(QualifiedNameRef(name.Span, q.WithFullyQualified(true)), q, std::nullopt);
  }
  QualifiedName translated;
  if (TryTranslateAlias(q, AliasKind::Type, ctx.Aliases(), IsInGlobalNamespace() ? std::nullopt : ctx.CurrentNamespace,
                        translated)) {
    return TranslatedQualifiedName(QualifiedNameRef(name.Span, translated), q, std::nullopt);
  }
  return TranslatedQualifiedName(QualifiedNameRef(name.Span, q.WithFullyQualified(true)), q, std::nullopt);
}

bool Parser::NameStandsForItself(const Name& name, AliasKind kind) {
  // The same tests, in the same order, as TranslateFallbackQualifiedName's.
  NamingContext& ctx = Naming();
  if (const auto* aliases = ctx.Aliases()) {
    if (aliases->find(Alias(kind, name)) != aliases->end()) return false;
  }
  return IsInGlobalNamespace();
}

bool Parser::TryTranslateAny(const QualifiedName& name, QualifiedName& translated) {
  if (name.IsFullyQualifiedName() || name.IsReservedClassName() || name.IsPrimitiveTypeName()) {
    translated = name;
    return false;
  }
  NamingContext& ctx = Naming();
  return TryTranslateAlias(name, AliasKind::Type, ctx.Aliases(),
                           IsInGlobalNamespace() ? std::nullopt : ctx.CurrentNamespace, translated);
}

// ---------------------------------------------------------------- types

const std::unordered_map<QualifiedName, PrimitiveTypeRef::PrimitiveType, QualifiedName::Hash>&
Parser::PrimitiveTypes() {
  if (!primitiveTypes_) {
    using PT = PrimitiveTypeRef::PrimitiveType;
    struct Entry {
      uint32_t Mask;
      const char16_t* Keyword;
      int32_t Type;
    };
    static constexpr Entry table[] = {
        {0x70, u"array", 4},    {0x70, u"callable", 5}, {0xf0, u"int", 0},      {0xf0, u"float", 1},
        {0xf0, u"string", 2},   {0xf0, u"bool", 3},     {0x1f0, u"void", 6},    {0x1f0, u"iterable", 7},
        {0x3f0, u"object", 8},  {0x1ff0, u"mixed", 9},  {0x3ff0, u"never", 10}, {0x7ff0, u"true", 11},
        {0x7ff0, u"false", 12}, {0x7ff0, u"null", 13},
    };
    primitiveTypes_.emplace(14);
    for (const Entry& e : table) {
      if ((static_cast<uint32_t>(features_) & e.Mask) == e.Mask) {
        primitiveTypes_->emplace(QualifiedName(Name(e.Keyword)), static_cast<PT>(e.Type));
      }
    }
  }
  return *primitiveTypes_;
}

TypeRef* Parser::CreateTypeRef(const QualifiedNameRef& ref, bool primitive) {
  const QualifiedName& name = ref.QualifiedName;
  if (name.IsSimpleName() && !name.IsFullyQualifiedName()) {
    if (name.IsReservedClassName()) {
      using RT = ReservedTypeRef::ReservedType;
      RT kind = name.IsParentClassName() ? RT::Parent : name.IsSelfClassName() ? RT::Self : RT::Static;
      TypeRef* reserved = factory_->ReservedTypeReference(ref.Span, kind);
      if (classContexts_.empty()) return reserved;
      const ClassContext& ctx = classContexts_.back();
      if (kind == RT::Parent) {
        if (ctx.Base) {
          if (auto q = ctx.Base->QualifiedName()) return factory_->AliasedTypeReference(ref.Span, *q, reserved);
        }
        return reserved;
      }
      if (kind == RT::Self) {
        bool trait = (static_cast<uint16_t>(ctx.Attributes) & 0x100) != 0;
        bool anonymous = ctx.Name.IsSimpleName() && ctx.Name.Name().Equals(u"class@anonymous");
        if (trait || anonymous) return reserved;
        return factory_->AliasedTypeReference(ref.Span, ctx.Name, reserved);
      }
      return reserved;
    }
    if (primitive) {
      const auto& types = PrimitiveTypes();
      auto it = types.find(name);
      if (it != types.end()) return factory_->PrimitiveTypeReference(ref.Span, it->second);
    }
  }
  return CreateNamedTypeRef(ref.Span, name);
}

TypeRef* Parser::CreateNamedTypeRef(Span span, const QualifiedName& name) {
  QualifiedName translated;
  if (TryTranslateAny(name, translated)) {
    return factory_->AliasedTypeReference(span, translated, factory_->TypeReference(span, name));
  }
  return factory_->TypeReference(span, name);
}

INamedTypeRef* Parser::ConvertToNamedTypeRef(TypeRef* type) {
  if (!type) return nullptr;
  if (auto* named = NodeCast<INamedTypeRef>(type)) return named;
  QualifiedName name = type->QualifiedName().value_or(QualifiedName());
  Report(type->Span(), Errors::Errors::NonClassExtended, {name.ToString()});
  return NodeCast<INamedTypeRef>(CreateNamedTypeRef(type->Span(), name));
}

std::vector<INamedTypeRef*> Parser::ConvertToNamedTypeRefs(PooledList<LangElement*>* types) {
  std::vector<INamedTypeRef*> out;
  if (!types) return out;
  out.reserve((*types)->size());
  for (LangElement* t : **types) {
    if (auto* n = ConvertToNamedTypeRef(NodeCast<TypeRef>(t))) out.push_back(n);
  }
  return out;
}

void Parser::PushClassContext(std::u16string_view name, TypeRef* base, PhpMemberAttributes attributes) {
  QualifiedName qualified{Name(name)};
  if (!IsInGlobalNamespace()) qualified = QualifiedName(Name(name), *Naming().CurrentNamespace);
  qualified.SetIsFullyQualifiedName(false);
  classContexts_.push_back(ClassContext{base, attributes, std::move(qualified)});
}

void Parser::PushAnonymousClassContext(TypeRef* base) {
  classContexts_.push_back(ClassContext{base, PhpMemberAttributes::None, QualifiedName(Name(u"class@anonymous"))});
}

int64_t Parser::AddModifier(int64_t a, int64_t b, Span span) {
  // Two visibility keywords (public has no flag bit of its own; the lists mark
  // written visibilities above the 16 flag bits) or a repeated flag.
  if ((a & b) != 0) Report(span, Errors::Errors::MultipleVisibilityModifiers);
  return a | b;
}

}  // namespace Quillon::PHP::Syntax
