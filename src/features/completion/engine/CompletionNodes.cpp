/*
 * Implements the nodes that completion offers beside declared symbols, such as array keys,
 * keywords, variables at the caret, magic constants, override stubs and template types. Most of
 * them compute their name or inserted text once, in the constructor, and answer summary, type and
 * value questions from what they hold. Variable nodes instead share one LocalsAtCaret, which
 * analyses the enclosing routine on the first question and then serves the stored state or table.
 * A type held in one context is added to the caller's context before its mask is returned.
 */
#include "features/completion/engine/CompletionNodes.h"

#include <charconv>
#include <cstdio>

#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/MergedTableNodes.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefContext.h"
#include "features/completion/parser/Language.h"
#include "model/ast/GlobalCodeNode.h"
#include "platform/Exceptions.h"
#include "platform/FastCast.h"
#include "platform/Utf.h"
#include "syntax/Declarations.h"
#include "syntax/SourceUnit.h"
#include "text/Snippets.h"
#include "text/Tokens.h"

namespace Quillon::PHP::CodeSense::Tables {

namespace Ast = Syntax::Ast;
using ControlFlow::TypeRef::TypeRefContext;

// A null node gives null instead of reaching the cast, so callers can chain lookups without a
// check of their own.
template <class T>
const T* As(const INode* node) {
  return node ? FastCast<const T>(node) : nullptr;
}
template <class T>
std::shared_ptr<const T> AsShared(const NodePtr& node) {
  return node ? FastPointerCast<const T>(node) : nullptr;
}

// The template bodies live in this source file, so a type used from elsewhere needs an
// instantiation in this list; without it the program does not link.
template const Nodes::INodeWithCompletionText* As(const INode*);
template const Nodes::INodeWithQualifiedName* As(const INode*);
template const Nodes::Tables::ITableTypeMember* As(const INode*);
template const Nodes::ITypeNode* As(const INode*);
template const Nodes::INodeWithElement* As(const INode*);
template const Nodes::INodeWithSnippet* As(const INode*);
template const Nodes::INodeWithTypeString* As(const INode*);
template const Nodes::IFunctionNode* As(const INode*);
template const Nodes::IVariableNode* As(const INode*);
template const Nodes::IKeywordNode* As(const INode*);
template const NamespaceNode* As(const INode*);
template const VariableNode* As(const INode*);
template const Nodes::INodeWithPHPAttributes* As(const INode*);
template std::shared_ptr<const Nodes::IFunctionNode> AsShared(const NodePtr&);
template std::shared_ptr<const Nodes::ITypeNode> AsShared(const NodePtr&);

namespace {

// Wraps code in a Markdown fence with CRLF line ends. The opening tag makes the client colour the
// content as PHP.
std::u16string Fenced(std::u16string_view code) {
  std::u16string text = u"```php\r\n";
  text += code;
  text += u"\r\n```\r\n";
  return text;
}

// PHP's own form of a double: C locale, shortest digits that read back.
std::u16string DoubleText(double value) {
  // The shortest form of a double needs at most 24 characters, so the buffer has room to spare.
  // to_chars writes no terminating zero, which is why the length is taken from the end pointer
  // below.
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return u"0";
  return Platform::Utf8ToUtf16(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

// Trait is one bit among the modifiers, so it is masked out rather than compared; a null
// declaration counts as no trait.
bool IsTrait(const Ast::TypeDecl* type) {
  return type && (static_cast<int32_t>(type->Modifiers()) & static_cast<int32_t>(Syntax::PhpMemberAttributes::Trait)) != 0;
}

std::u16string FilePathOf(const Parser::CodeSenseContext& context) {
  if (!context.File) return {};
  std::u16string path(context.File->Name());
  if (path.starts_with(u"file://")) path.erase(0, 7);
  return path;
}

}  // namespace

// ---- array keys ----

ArrayKeyNode::ArrayKeyNode(std::u16string key, std::optional<std::u16string> typeString)
    : key_(std::move(key)), quoted_(u"'" + key_ + u"'"), typeString_(std::move(typeString)) {}

std::optional<std::u16string> ArrayKeyNode::Summary() const {
  return u"\r\n" + Fenced(u"array['" + key_ + u"']: " + TypeString().value_or(u""));
}

// The table is built on the first call and shared from then on. Its views point at string
// literals, so both the returned reference and the views stay valid for the rest of the run.
const std::vector<std::pair<std::u16string_view, std::u16string_view>>& ServerVariables::Keys() {
  static const std::vector<std::pair<std::u16string_view, std::u16string_view>> keys = {
      {u"PHP_SELF", u"string"},          {u"SERVER_ADDR", u"string"},      {u"SERVER_NAME", u"string"},
      {u"SERVER_SOFTWARE", u"string"},   {u"SERVER_PROTOCOL", u"string"},  {u"PATH_INFO", u"string"},
      {u"PATH_TRANSLATED", u"string"},   {u"ORIG_PATH_INFO", u"string"},   {u"DOCUMENT_ROOT", u"string"},
      {u"QUERY_STRING", u"string"},      {u"SCRIPT_NAME", u"string"},      {u"SCRIPT_FILENAME", u"string"},
      {u"REQUEST_URI", u"string"},       {u"REQUEST_METHOD", u"string"},   {u"REMOTE_ADDR", u"string"},
      {u"REMOTE_HOST", u"string"},       {u"GATEWAY_INTERFACE", u"string"}, {u"HTTP_ACCEPT", u"string"},
      {u"HTTP_ACCEPT_CHARSET", u"string"}, {u"HTTP_REFERER", u"string"},   {u"HTTP_HOST", u"string"},
      {u"REQUEST_TIME_FLOAT", u"double"}, {u"REQUEST_TIME", u"integer"},   {u"argv", u"array"},
      {u"argc", u"int"},
  };
  return keys;
}

// The search is linear and case-sensitive; a key that is not in the table, such as HTTP_COOKIE, is
// reported as mixed.
std::u16string_view ServerVariables::TypeOf(std::u16string_view key) {
  for (const auto& [name, type] : Keys())
    if (name == key) return type;
  return u"mixed";
}

// The key is copied into the base, not moved: the same argument list also looks up its type, and
// the order in which arguments are evaluated is not fixed.
ServerVarArrayKeyNode::ServerVarArrayKeyNode(std::u16string key)
    : ArrayKeyNode(key, std::u16string(ServerVariables::TypeOf(key))) {}

std::optional<std::u16string> ServerVarArrayKeyNode::Summary() const {
  return Fenced(u"$_SERVER['" + key_ + u"']: " + typeString_.value_or(u"mixed")) + u"\r\n";
}

namespace {
std::optional<std::u16string> GlobalTypeText(const Nodes::IVariableNode& variable) {
  TypeRefContext context;
  return context.ToString(variable.GetExpectedType(context, nullptr, Nodes::Tables::ITableVar::WithoutAnalysis));
}
}  // namespace

// The pointer must not be null, since it is dereferenced for the name and the type. The base is
// initialised before variable_, so the pointer is still intact there and is moved only afterwards.
GlobalsVarArrayKeyNode::GlobalsVarArrayKeyNode(std::shared_ptr<const Nodes::IVariableNode> variable)
    : ArrayKeyNode(std::u16string(variable->Name()), GlobalTypeText(*variable)), variable_(std::move(variable)) {}

std::optional<std::u16string> GlobalsVarArrayKeyNode::Summary() const {
  return u"\r\n" + Fenced(u"$GLOBALS['" + key_ + u"']: " + typeString_.value_or(u"")) + u"\r\n" +
         variable_->Summary().value_or(u"") + u"\r\n";
}

// ---- keywords ----

KeywordNode::KeywordNode(std::u16string name, std::optional<std::u16string> snippet)
    : name_(std::move(name)), snippet_(std::move(snippet)) {}

// The plain text is computed before the snippet is really moved: std::move only casts here, and
// the KeywordNode constructor runs after both arguments are ready.
std::shared_ptr<KeywordNode> KeywordNode::FromSnippet(std::u16string snippet) {
  ::Quillon::Text::Snippets::SnippetDefinition definition(snippet);
  return std::make_shared<KeywordNode>(definition.GetPlainText(false), std::move(snippet));
}

// The tag is required even when a snippet supplies the name. Without a snippet the name is the tag
// with an at sign in front, so param becomes @param; with one, the snippet's plain text is used as
// it comes.
DocTagKeywordNode::DocTagKeywordNode(std::u16string tag, std::optional<std::u16string> snippet) : snippet_(std::move(snippet)) {
  if (tag.empty()) throw Platform::ArgumentNullException("tag");
  if (snippet_ && !snippet_->empty())
    name_ = ::Quillon::Text::Snippets::SnippetDefinition(*snippet_).GetPlainText(true);
  else
    name_ = u"@" + tag;
}

PrimitiveTypeNode::PrimitiveTypeNode(std::u16string name) : name_(std::move(name)) {
  // The check reads the member, because the parameter has already been moved from and says nothing
  // about the input any more.
  if (name_.empty()) throw Platform::ArgumentException("name");
}

// ---- dynamic fields ----

DynamicInstanceFieldNode::DynamicInstanceFieldNode(std::shared_ptr<TypeRefContext> context, TypeRefMask mask, std::u16string name)
    : context_(std::move(context)), mask_(mask), name_(std::move(name)) {}

// The stored mask belongs to context_, so it is carried over into ctx instead of being returned
// directly. Without a context there is nothing to interpret it with, and the field counts as any
// type.
TypeRefMask DynamicInstanceFieldNode::GetExpectedType(TypeRefContext& ctx, const Nodes::TypeRef::ICallSiteContext*, int32_t) const {
  if (!context_) return TypeRefMask::AnyType();
  return ctx.AddToContext(*context_, mask_, 0);
}

// ---- variables ----

LocalsAtCaret::LocalsAtCaret(std::shared_ptr<const ControlFlow::IRoutine> routine, int32_t position, const Nodes::Tables::ITables* tables)
    : routine_(std::move(routine)), position_(position), tables_(tables) {}

LocalsAtCaret::~LocalsAtCaret() = default;

// Returns the flow state at the caret, or null when there is no routine, no tables, or the
// analysis failed. The work is done on the first call and also fills table_, so a null state does
// not mean that the names are unknown.
const ControlFlow::Analysis::LocalsState* LocalsAtCaret::State() {
  if (!analysed_) {
    // Set before the work starts, so a failed analysis is not repeated for the next variable that
    // shares this object.
    analysed_ = true;
    if (routine_ && tables_) {
      try {
        state_ = ControlFlow::Analysis::State::AnalyseStateAt(nullptr, position_, routine_, tables_, 1);
      } catch (const Platform::OperationCanceledException&) {
        // Cancellation must reach the caller and end the request; the handler below would
        // otherwise swallow it as an ordinary failure.
        throw;
      } catch (const std::exception&) {
        // A routine the analysis cannot walk still lists its names from the table.
        state_.reset();
      }
      // The state's own table is preferred, so that names and types come from the same analysis.
      // Only when it is missing is a table built directly from the routine; the initial state that
      // Create also delivers is dropped.
      if (state_) table_ = state_->Common().SharedLocals();
      if (!table_) {
        std::unique_ptr<ControlFlow::Analysis::LocalsState> initial;
        ControlFlow::Analysis::LocalsTable::Create(*routine_, tables_, {}, table_, initial);
      }
    }
  }
  return state_.get();
}

const ControlFlow::Analysis::LocalsTable* LocalsAtCaret::Table() {
  // Called for its side effect: State() is what fills table_.
  State();
  return table_.get();
}

VariableNode::VariableNode(std::u16string name, std::shared_ptr<LocalsAtCaret> locals, int32_t position)
    : name_(std::move(name)), locals_(std::move(locals)), position_(position) {}

// Looks for the type in the flow state first and in the locals table second. The outputs are reset
// up front, but context may be set even when the result is false, so callers have to test the
// return value first.
bool VariableNode::HasType(const TypeRefContext*& context, TypeRefMask& mask) const {
  context = nullptr;
  mask = TypeRefMask::AnyType();
  if (!locals_) return false;
  if (const auto* state = locals_->State()) {
    context = &state->Common().Locals().TypeCtx();
    mask = state->GetVarType(name_);
    return true;
  }
  if (const auto* table = locals_->Table()) {
    context = &table->TypeCtx();
    mask = table->GetVarType(name_);
    if (!mask.IsVoid()) return true;
    auto* element = locals_->Routine() ? locals_->Routine()->Element() : nullptr;
    // A void mask from the table is accepted inside a function or method, but in global code it
    // counts as no known type, and GetExpectedType then answers any type.
    return FastCast<Ast::GlobalCode>(element) == nullptr;
  }
  return false;
}

std::optional<std::u16string> VariableNode::VariableKeyword() const {
  const auto* table = locals_ ? locals_->Table() : nullptr;
  if (!table) return std::nullopt;
  auto info = table->GetVarInfo(name_);
  // An empty name in the result means that the table has no such variable, and no label is given.
  if (info.VarName.empty()) return std::nullopt;
  switch (static_cast<int32_t>(info.Kind())) {
    case 0: return u"local variable";
    case 1: return u"global variable";
    case 2: return u"parameter";
    case 3: return u"use variable";
    case 5: return u"static variable";
    case 6: return u"component attribute";
    // Kind 4 has no label and ends here; Summary treats that kind as $this.
    default: return std::nullopt;
  }
}

// The summary found by the flow state comes first. If it is missing or empty, the project tables
// are asked, but only for globals (kind 1) and $this (kind 4); other kinds have no summary.
std::optional<std::u16string> VariableNode::Summary() const {
  if (!locals_ || !locals_->Routine()) return std::nullopt;
  if (const auto* state = locals_->State())
    if (const std::u16string* summary = state->GetVarSummary(name_); summary && !summary->empty()) return *summary;
  const auto* table = locals_->Table();
  const int32_t kind = table ? static_cast<int32_t>(table->GetVarInfo(name_).Kind()) : 0;
  // dynamic_cast of a null pointer gives null, so absent tables and tables without summaries take
  // the same path.
  if (auto* summaries = dynamic_cast<const ISummaryTables*>(locals_->TablesOf())) {
    if (kind == 1) return summaries->GetGlobalVarSummary(name_);
    if (kind == 4) return summaries->GetThisVarSummary();
  }
  return std::nullopt;
}

// The call site and the flags play no part here. The first request may run the shared analysis;
// later ones reuse its result.
TypeRefMask VariableNode::GetExpectedType(TypeRefContext& ctx, const Nodes::TypeRef::ICallSiteContext*, int32_t) const {
  const TypeRefContext* context = nullptr;
  TypeRefMask mask;
  if (HasType(context, mask) && context) return ctx.AddToContext(*context, mask, 0);
  return TypeRefMask::AnyType();
}

ThisVariableNode::ThisVariableNode(std::shared_ptr<LocalsAtCaret> locals) : VariableNode(u"this", std::move(locals), 0) {
  // Has to read the member locals_, because the parameter was moved into the base. The position is
  // that of the caret, which the base could not be given in the initialiser.
  if (locals_) position_ = locals_->Position();
}

// Unlike the base version this needs no variable kind, so it goes straight to the tables and
// starts no analysis.
std::optional<std::u16string> ThisVariableNode::Summary() const {
  if (auto* summaries = locals_ ? dynamic_cast<const ISummaryTables*>(locals_->TablesOf()) : nullptr)
    return summaries->GetThisVarSummary();
  return std::nullopt;
}

// When the analysis yields any or void for $this, the class that encloses the routine supplies the
// type. Outside a class the weak mask is returned unchanged.
TypeRefMask ThisVariableNode::GetExpectedType(TypeRefContext& ctx, const Nodes::TypeRef::ICallSiteContext* site, int32_t flags) const {
  TypeRefMask mask = VariableNode::GetExpectedType(ctx, site, flags);
  if (!mask.IsVoid() && !mask.IsAnyType()) return mask;
  if (locals_ && locals_->Routine())
    if (auto* type = locals_->Routine()->TypeCtx()) return ctx.GetClassTypeMask(Parser::Language::FullName(type));
  return mask;
}

// ---- magic constants ----

PseudoConstNode::PseudoConstNode(const ISummaryTables* summaries, Types kind, Parser::CodeSenseContext context)
    : summaries_(summaries), kind_(kind), context_(std::move(context)) {}

std::u16string_view PseudoConstNode::Name() const {
  switch (kind_) {
    case Types::Line: return u"__LINE__";
    case Types::File: return u"__FILE__";
    case Types::Class: return u"__CLASS__";
    case Types::Trait: return u"__TRAIT__";
    case Types::Function: return u"__FUNCTION__";
    case Types::Method: return u"__METHOD__";
    case Types::Property: return u"__PROPERTY__";
    case Types::Namespace: return u"__NAMESPACE__";
    case Types::Dir: return u"__DIR__";
  }
  // A value outside the enum gives an empty name. The methods below use that as their validity
  // test: QualifiedName throws, KnownType returns nothing and GetType answers any type.
  return {};
}

Syntax::QualifiedName PseudoConstNode::QualifiedName() const {
  if (Name().empty()) throw Platform::ArgumentException("kind");
  return Syntax::QualifiedName(Syntax::Name(Name()));
}

std::optional<std::u16string> PseudoConstNode::Summary() const {
  if (!summaries_) return std::nullopt;
  return summaries_->GetPseudoConstantSummary(static_cast<int32_t>(kind_));
}

std::optional<std::u16string> PseudoConstNode::KnownType() const {
  if (Name().empty()) return std::nullopt;
  return kind_ == Types::Line ? u"int" : u"string";
}

TypeRefMask PseudoConstNode::GetType(TypeRefContext& ctx, const Nodes::TypeRef::ICallSiteContext*) const {
  if (Name().empty()) return TypeRefMask::AnyType();
  return kind_ == Types::Line ? ctx.GetIntTypeMask() : ctx.GetStringTypeMask();
}

// False means that the value cannot be told here, while true with an empty variant is a known
// value that KnownValue prints as NULL. Strings are stored as UTF-8, which the small helper takes
// care of.
bool PseudoConstNode::TryGetValue(Nodes::ConstantValue& value) const {
  auto text = [&](std::u16string_view s) { value = Platform::Utf16ToUtf8(s); };
  auto* routine = context_.Routine.get();
  Ast::LangElement* element = routine ? routine->Element() : nullptr;
  switch (kind_) {
    case Types::Line: return false;
    case Types::File: text(FilePathOf(context_)); return true;
    case Types::Dir: {
      std::u16string path = FilePathOf(context_);
      size_t slash = path.find_last_of(u"/\\");
      // Both kinds of slash are accepted as separator. For /srv/app/a.php the last one is at
      // offset 8, which leaves /srv/app; a bare file name gives an empty string.
      text(slash == std::u16string::npos ? std::u16string() : path.substr(0, slash));
      return true;
    }
    case Types::Class:
      // Inside a trait __CLASS__ names the class that uses the trait, which the declaration alone
      // cannot tell, so no value is given.
      if (!context_.TypeDecl || IsTrait(context_.TypeDecl)) return false;
      text(Parser::Language::FullName(context_.TypeDecl).ToString());
      return true;
    case Types::Trait:
      if (context_.TypeDecl && (IsTrait(context_.TypeDecl)))
        text(Parser::Language::FullName(context_.TypeDecl).ToString());
      else
        text(u"");
      return true;
    case Types::Function:
      if (routine && (FastCast<Ast::MethodDecl>(element) || FastCast<Ast::FunctionDecl>(element))) {
        text(routine->Name().ToString());
      } else {
        value = std::monostate();
      }
      return true;
    case Types::Method:
      if (routine && context_.TypeDecl && FastCast<Ast::MethodDecl>(element)) {
        // Joins the full type name and the method name, for example App\Foo::bar.
        text(Parser::Language::FullName(context_.TypeDecl).ToString() + u"::" + routine->Name().ToString());
      } else {
        value = std::monostate();
      }
      return true;
    case Types::Property:
      if (context_.PropertyDecl && FastCast<Ast::PropertyHookDecl>(element)) {
        text(context_.PropertyDecl->Name().Value());
        return true;
      }
      return false;
    case Types::Namespace:
      if (context_.NamingContext && context_.NamingContext->CurrentNamespace)
        text(context_.NamingContext->CurrentNamespace->ToString());
      else
        value = std::monostate();
      return true;
  }
  return false;
}

namespace {
std::optional<std::u16string> ValueText(const Nodes::ConstantValue& value) {
  struct Visitor {
    std::u16string operator()(std::monostate) const { return u"NULL"; }
    std::u16string operator()(bool b) const { return b ? u"TRUE" : u"FALSE"; }
    std::u16string operator()(int64_t i) const { return Platform::Utf8ToUtf16(std::to_string(i)); }
    std::u16string operator()(double d) const { return DoubleText(d); }
    std::u16string operator()(const std::string& s) const { return u"'" + Platform::Utf8ToUtf16(s) + u"'"; }
  };
  return std::visit(Visitor{}, value);
}
}  // namespace

// The result is display text: strings get single quotes around them and booleans are written in
// capitals. No text is returned where TryGetValue reports false, as for __LINE__.
std::optional<std::u16string> PseudoConstNode::KnownValue() const {
  Nodes::ConstantValue value;
  if (!TryGetValue(value)) return std::nullopt;
  return ValueText(value);
}

PseudoClassConstNode::PseudoClassConstNode(Syntax::QualifiedName className) : className_(std::move(className)) {}

Syntax::QualifiedName PseudoClassConstNode::QualifiedName() const { return Syntax::QualifiedName(Syntax::Name(u"class")); }

std::optional<std::u16string> PseudoClassConstNode::KnownValue() const { return u"'" + className_.ToString() + u"'"; }

TypeRefMask PseudoClassConstNode::GetType(TypeRefContext& ctx, const Nodes::TypeRef::ICallSiteContext*) const {
  return ctx.GetStringTypeMask();
}

// Delivers the bare class name in UTF-8, while KnownValue shows the same name in quotes for
// display.
bool PseudoClassConstNode::TryGetValue(Nodes::ConstantValue& value) const {
  value = Platform::Utf16ToUtf8(className_.ToString());
  return true;
}

// ---- namespaces ----

NamespaceNode::NamespaceNode(std::span<const Syntax::Name> parts) {
  // The check has to come first: on an empty span back() is undefined and size() - 1 wraps around.
  // For the parts App, Http and Kernel the name is Kernel and the two before it form the
  // namespace.
  if (parts.empty()) throw Platform::ArgumentException("parts");
  name_ = Syntax::QualifiedName(parts.back(), parts.subspan(0, parts.size() - 1));
  text_ = name_.ToString();
}

// ---- functions ----

FunctionForwarder::FunctionForwarder(std::shared_ptr<const Nodes::IFunctionNode> function) : function_(std::move(function)) {
  // Derived nodes use function_ while they initialise their own members. The base runs first, so a
  // null function throws here before it can be dereferenced there.
  if (!function_) throw Platform::ArgumentNullException("function");
}

FunctionNodeString::FunctionNodeString(std::shared_ptr<const Nodes::IFunctionNode> function)
    : FunctionForwarder(std::move(function)), quoted_(u"'" + std::u16string(function_->Name()) + u"'") {}

FunctionOverrideNode::FunctionOverrideNode(std::shared_ptr<const Nodes::IFunctionNode> function, const Syntax::NamingContext* naming)
    : FunctionForwarder(std::move(function)) {
  // The stub is built once, while the naming context is at hand; the pointer is used for this call
  // and not stored here.
  stub_ = BuildStub(*function_, naming);
}

namespace {
// Void and any are given their PHP names before the general conversion. An absent hint never gets
// this far, as both callers test IsEmpty first, so an undeclared type is not written out as mixed.
std::u16string TypeText(const Nodes::TypeHintValue& hint, const Syntax::NamingContext* naming) {
  TypeRefContext context;
  TypeRefMask mask = ControlFlow::TypeRef::Helpers::TypeHelpers::GetTypeMask(hint, context, hint.Owner, nullptr);
  if (mask.IsVoid()) return u"void";
  if (mask.IsAnyType()) return u"mixed";
  return context.ToString(mask, false, false, false, 0, naming);
}
}  // namespace

// Writes the signature that follows the function keyword, without a body. A method find with an
// int parameter id, a by-reference parameter out whose default text is empty, and a bool result
// gives find(int $id, &$out = null): bool. Only declared hints are used, not types inferred
// elsewhere.
std::u16string FunctionOverrideNode::BuildStub(const Nodes::IFunctionNode& function, const Syntax::NamingContext* naming) {
  std::u16string stub;
  stub.reserve(64);
  stub += function.Name();
  stub += u'(';
  bool written = false;
  for (int32_t i = 0; i < function.ParamsCount(); ++i) {
    auto name = function.GetParameterName(i);
    if (!name || name->empty()) continue;
    // Only between written parameters: a nameless one leaves no gap.
    if (written) stub += u", ";
    written = true;
    auto hint = function.GetParameterType(i, Nodes::TypeSources::DeclaredHint);
    if (!hint.IsEmpty()) {
      std::u16string text = TypeText(hint, naming);
      if (!text.empty()) {
        stub += text;
        stub += u' ';
      }
    }
    if (function.IsParamVariadic(i)) stub += u"...";
    if (function.IsParamByRef(i)) stub += u'&';
    stub += u'$';
    stub += *name;
    // No value at all means a required parameter and writes nothing. A value with empty text means
    // that a default exists but its source is unknown, and null stands in for it.
    if (auto init = function.GetParameterInitValue(i)) {
      stub += u" = ";
      stub += init->empty() ? u"null" : *init;
    }
  }
  stub += u')';
  auto returns = function.GetReturnType(Nodes::TypeSources::DeclaredHint);
  if (!returns.IsEmpty()) {
    stub += u": ";
    stub += TypeText(returns, naming);
  }
  return stub;
}

NamedArgNode::NamedArgNode(std::shared_ptr<const Nodes::IFunctionNode> function, int32_t index)
    : function_(std::move(function)), index_(index) {
  if (!function_) throw Platform::ArgumentNullException("function");
  // Reads function_, since the parameter has been moved from. An index without a parameter name
  // gives an empty name rather than an error.
  name_ = function_->GetParameterName(index_).value_or(u"");
}

ExpectedArgumentNode::ExpectedArgumentNode(std::u16string name, std::optional<std::u16string> summary,
                                           std::optional<std::u16string> category, std::optional<std::u16string> snippet)
    : name_(std::move(name)), summary_(std::move(summary)), category_(std::move(category)), snippet_(std::move(snippet)) {}

TemplateTypeNode::TemplateTypeNode(std::shared_ptr<const void> keeper, std::u16string identifier, std::u16string bound,
                                   std::u16string description)
    : keeper_(std::move(keeper)), identifier_(std::move(identifier)), bound_(std::move(bound)), description_(std::move(description)) {}

// Puts the bound in backquotes on a line of its own, followed by the description. With the bound
// Countable and no description, the trailing line break is trimmed and only the quoted name
// remains.
std::optional<std::u16string> TemplateTypeNode::Summary() const {
  std::u16string text;
  if (!bound_.empty()) text = u"`" + bound_ + u"`\n";
  text += description_;
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
  size_t start = 0;
  while (start < text.size() && (text[start] == u' ' || text[start] == u'\n')) ++start;
  text.erase(0, start);
  // Text that was empty or only blanks becomes no summary, so a resolve adds no empty
  // documentation box.
  if (text.empty()) return std::nullopt;
  return text;
}

FileNode::FileNode(std::u16string path, Text::Span span) : path_(std::move(path)), span_(span) {}

}  // namespace Quillon::PHP::CodeSense::Tables
