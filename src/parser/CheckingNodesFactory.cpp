/*
 * Builds syntax nodes for the parser while checking them and noting facts about the file. The
 * overrides in PhpNodesFactory generally leave node making to BasicNodesFactory and, around that
 * call, report errors, set flags on the ParsedUnit or put nodes on lists. Doc blocks are
 * remembered so that a node built later can claim the one beside it, and calls that read a
 * function's arguments wait until the enclosing function is built. GlobalCode has to come last,
 * because the type and redeclaration checks run there over the collected lists and need parent
 * links.
 */
#include "parser/CheckingNodesFactory.h"

#include <algorithm>
#include <unordered_map>

#include "parser/CodeSourceUnit.h"
#include "parser/DeclarationErrors.h"
#include "parser/ParsedFileUnit.h"
#include "platform/Exceptions.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/SourceUnit.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxFacts.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax::Ast {

// One flag object is shared by all nodes that carry it. The holder is allocated once and never
// deleted, so the flag stays valid even while other statics are being destroyed.
const std::shared_ptr<const AstHelpers::InvalidLetterCasingFlag>& AstHelpers::InvalidLetterCasingFlag::Instance() {
  static const auto* instance =
      new std::shared_ptr<const InvalidLetterCasingFlag>(std::make_shared<const InvalidLetterCasingFlag>());
  return *instance;
}

// Both outputs are reset first, so a false answer leaves an invalid name and a null value. A true
// answer vouches for the name only; TryResolveConstant tests the value itself.
bool AstHelpers::IsDefineCall(const LangElement* node, QualifiedNameRef& name, Expression*& value) {
  name = QualifiedNameRef::Invalid();
  value = nullptr;
  auto* call = FastCast<const DirectFcnCall>(node);
  if (!call || call->IsMemberOf() || !call->SimpleName().Equals(u"define")) return false;
  const ArrayRef<ActualParam>* args = &call->CallSignature().Parameters;
  // define('X') declares nothing: PHP refuses the call.
  if (args->size() < 2) return false;
  // Named arguments may come in another order, so the name is searched by its parameter name along
  // with position 0, and not simply read from the first slot.
  int32_t nameIndex = SyntaxFacts::FindArgument(args, u"constant_name", 0);
  if (nameIndex < 0) return false;
  // Only a literal string gives a name that is known while parsing; define($x, 1) is turned down
  // here.
  auto* literal = FastCast<StringLiteral>((*args)[static_cast<size_t>(nameIndex)].GetExpression());
  if (!literal) return false;
  std::u16string text = literal->ToString();
  // A class constant cannot be defined this way.
  if (text.find(u"::") != std::u16string::npos) return false;
  QualifiedNameRef parsed(literal->Span(), QualifiedName::Parse(text, true));
  if (!SyntaxFacts::IsValid(parsed.QualifiedName)) return false;
  name = parsed;
  value = SyntaxFacts::GetParamExpr(args, 1, u"value");
  return true;
}

QualifiedName AstHelpers::GetQualifiedName(const GlobalConstantDecl& constant) {
  Name simple(constant.Name());
  if (auto* ns = AstExtensions::LookupContainingElement<NamespaceDecl>(&constant)) {
    if (ns->QualifiedName().HasValue()) {
      const QualifiedName& space = ns->QualifiedName().QualifiedName;
      // A namespace block without a name is the global one, and its constants keep their simple
      // name. Inside A\B, a constant X becomes A\B\X.
      if (!space.Name().IsEmpty() || !space.Namespaces().empty()) return QualifiedName(simple, space);
    }
  }
  return QualifiedName(simple);
}

namespace {
std::shared_ptr<IDocBlock> OwnOrParentDoc(const LangElement& node) {
  // The comment may hang on the statement or list around the constant and not on the constant
  // itself, so the direct parent is asked next. The search goes no further up.
  if (auto doc = PHPDocBlockHelper::GetDocComment(node)) return doc;
  if (const LangElement* parent = node.ContainingElement()) return PHPDocBlockHelper::GetDocComment(*parent);
  return nullptr;
}
}  // namespace

bool ConstantDeclarationInfo::TryResolveConstant(QualifiedNameRef& name, Expression*& value,
                                                 std::shared_ptr<IDocBlock>& doc) const {
  name = QualifiedNameRef::Invalid();
  value = nullptr;
  doc = nullptr;
  if (auto* constant = FastCast<const GlobalConstantDecl>(Declaration)) {
    name = QualifiedNameRef(constant->NameSpan(), AstHelpers::GetQualifiedName(*constant));
    value = constant->Initializer();
    doc = OwnOrParentDoc(*constant);
    return true;
  }
  // Unlike a const declaration, a define call resolves only with a value. When the value is
  // missing the answer is false, although name and doc are already filled in.
  if (AstHelpers::IsDefineCall(Declaration, name, value)) {
    doc = OwnOrParentDoc(*Declaration);
    return value != nullptr;
  }
  return false;
}

BasicCheckingNodesFactory::BasicCheckingNodesFactory(std::shared_ptr<Syntax::SourceUnit> sourceUnit,
                                                     Errors::IErrorSink<Span>* errorSink)
    : BasicNodesFactory(std::move(sourceUnit)), errorSink_(errorSink) {
  // The sink comes as a raw pointer and is used at every later report, so it must outlive the
  // factory.
  if (!errorSink) throw Platform::ArgumentNullException("errorsink");
}

void BasicCheckingNodesFactory::Report(Span span, const Errors::ErrorInfo& info, std::vector<std::u16string> args) {
  errorSink_->Error(span, info, args);
}

void BasicCheckingNodesFactory::Report(Span span, const Errors::ErrorInfo& info, std::vector<std::u16string> args,
                                       std::u16string_view suggestion) {
  // A sink that takes no suggestions, or an empty suggestion, falls back to the plain error, so
  // callers may pass an empty suggestion without losing the report.
  if (auto* suggesting = FastCast<ISuggestingErrorSink>(errorSink_); suggesting && !suggestion.empty())
    suggesting->ErrorWithSuggestion(span, info, args, suggestion);
  else
    errorSink_->Error(span, info, args);
}

PhpNodesFactory::PhpNodesFactory(std::shared_ptr<Syntax::SourceUnit> sourceUnit, Errors::IErrorSink<Span>* errorSink,
                                 IDocBlockFactory* docBlockFactory)
    : BasicCheckingNodesFactory(std::move(sourceUnit), errorSink), docBlockFactory_(docBlockFactory) {}

std::shared_ptr<IDocBlock> PhpNodesFactory::CreateDocBlock(Span span, std::u16string_view text) {
  std::shared_ptr<IDocBlock> block = docBlockFactory_ ? docBlockFactory_->CreateDocBlock(span, text)
                                                      : BasicNodesFactory::CreateDocBlock(span, text);
  // Blocks are kept in the order they are made. TryGetDocBlockAt searches from the end and depends
  // on that being source order.
  if (block) docBlocks_.push_back(block);
  return block;
}

// The text belongs to the source unit and is not copied. For a unit of neither kind the answer is
// null, and TryAssociateDocBlockAt then works with the bare position.
const std::u16string* PhpNodesFactory::SourceText() const {
  if (auto* unit = FastCast<ParsedUnit>(SourceUnit().get())) return unit->PendingText();
  if (auto* unit = FastCast<CodeSourceUnit>(SourceUnit().get())) return &unit->Code();
  return nullptr;
}

bool PhpNodesFactory::TryAssociateDocBlockAt(AstNode& node, int32_t position) {
  if (position < 0) throw Platform::ArgumentOutOfRangeException("start");
  // White space between the comment and the element does not separate them:
  // the position stands for the blank stretch around it.
  Span at(position, 0);
  if (const std::u16string* text = SourceText(); text && position <= static_cast<int32_t>(text->size())) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; };
    int32_t start = position, end = position;
    while (start > 0 && blank((*text)[static_cast<size_t>(start) - 1])) --start;
    while (end < static_cast<int32_t>(text->size()) && blank((*text)[static_cast<size_t>(end)])) ++end;
    // With a comment that ends at 10, two blanks and an element at 12, the position 12 grows to
    // the span 10 to 12, which touches the comment's end.
    at = Span::FromBounds(start, end);
  }
  std::shared_ptr<IDocBlock> block;
  if (!TryGetDocBlockAt(at, block)) return false;
  if (auto* element = FastCast<LangElement>(&node)) {
    PHPDocBlockHelper::SetPHPDocNoLock(*element, std::move(block));
    return true;
  }
  // A foreach variable is no tree element: the block is kept in its bag (under
  // the block's own class, as on elements) and belongs to the variable's target.
  if (auto* var = FastCast<ForeachVar>(&node)) block->SetContainingElement(var->Target());
  // Taken before the move: the order in which the arguments below are evaluated is not fixed, so
  // typeid could otherwise read a block that has already been moved away.
  IDocBlock* raw = block.get();
  node.PropertiesNoLock().SetProperty(Syntax::PropertyKey(typeid(*raw)), Syntax::PropertyValue::Of(std::move(block)));
  return true;
}

LangElement* PhpNodesFactory::Foreach(Span span, LangElement* enumeree, ForeachVar* key, ForeachVar* value,
                                      LangElement* body) {
  // Key and value are looked up at their start, so a comment right before the variable is the one
  // found. Either may be missing.
  for (ForeachVar* v : {key, value}) {
    if (v && v->Target() && v->Target()->Span().IsValid()) TryAssociateDocBlockAt(*v, v->Target()->Span().Start);
  }
  return BasicNodesFactory::Foreach(span, enumeree, key, value, body);
}

LangElement* PhpNodesFactory::Assignment(Span span, LangElement* target, LangElement* value, Operations operation) {
  if (target && target->Span().IsValid()) TryAssociateDocBlockAt(*target, target->Span().End());
  return BasicNodesFactory::Assignment(span, target, value, operation);
}

bool PhpNodesFactory::TryGetDocBlockAt(Span span, std::shared_ptr<IDocBlock>& docBlock) const {
  docBlock = nullptr;
  // Runs from the newest block back. Blocks that start after the span are skipped, and the first
  // one that ends before it stops the search, as older ones end earlier still. With blocks at 5 to
  // 15 and 30 to 45, the span 45 to 46 takes the second, while 20 to 22 skips the second and stops
  // at the first.
  for (size_t i = docBlocks_.size(); i-- > 0;) {
    // The block claims the white space around its comment, so a comment that
    // stands right before an element touches it.
    Span b = docBlocks_[i]->Extent().IsValid() ? docBlocks_[i]->Extent() : docBlocks_[i]->Span();
    if (b.End() < span.Start) return false;
    if (b.Start > span.End()) continue;
    docBlock = docBlocks_[i];
    return true;
  }
  return false;
}

PhpNodesFactory::~PhpNodesFactory() { Dispose(); }

void PhpNodesFactory::Dispose() {
  // Swapping with an empty vector gives back the storage too, which clear would not. The blocks
  // themselves live on wherever nodes share them.
  std::vector<std::shared_ptr<IDocBlock>>().swap(docBlocks_);
  std::vector<LangElement*>().swap(pendingArgumentReaders_);
  if (stringTable_) Utilities::StringTable::Pool().Free(std::move(stringTable_));
}

Text::SharedString PhpNodesFactory::GetOrAdd(std::u16string_view text) {
  // The factory's own table is taken from the pool only when a text is not among the interns, and
  // it is kept for later calls until Dispose. The plain copy at the end makes sure that the caller
  // gets a string in every case.
  if (auto interned = Utilities::StringInterns::TryIntern(text)) return interned;
  if (!stringTable_) stringTable_ = Utilities::StringTable::Pool().Allocate();
  if (auto added = stringTable_->Add(text)) return added;
  if (auto shared = Utilities::StringTable::AddShared(text)) return shared;
  return std::make_shared<const std::u16string>(text);
}

Text::SharedString PhpNodesFactory::LiteralSourceText(std::u16string_view text) {
  // Null means there is nothing to keep. "7" gives null, while "07" goes on, since its value alone
  // would not show the leading zero.
  if (!keepLiteralText_ || text.empty() || (text.size() == 1 && text[0] >= u'0' && text[0] <= u'9')) return nullptr;
  if (text == u"''") {
    static const auto* single = new Text::SharedString(std::make_shared<const std::u16string>(u"''"));
    return *single;
  }
  if (text == u"\"\"") {
    static const auto* dbl = new Text::SharedString(std::make_shared<const std::u16string>(u"\"\""));
    return *dbl;
  }
  return GetOrAdd(text);
}

void PhpNodesFactory::StoreLiteralText(Ast::Literal& literal, std::u16string_view text) {
  // A single digit keeps nothing (its value says it all).
  if (!keepLiteralText_ || text.empty() || (text.size() == 1 && text[0] >= u'0' && text[0] <= u'9')) return;
  // Most literals say their text from their value (a quoted string without
  // escapes, plain digits): they keep no string at all, which beats sharing
  // one, and cost no look-up. Only the rest share theirs.
  if (literal.KeepWrittenText(text)) return;
  if (Text::SharedString shared = LiteralSourceText(text))
    literal.PropertiesNoLock().SetProperty(Ast::Literal::SharedSourceText{std::move(shared)});
}

// Nullable wrappers are peeled off first, so ?callable is judged as callable. Only a primitive
// reference to void, never or callable is refused; any other kind of reference passes without a
// closer look.
bool PhpNodesFactory::IsSupportedPropertyType(const TypeRef* type) {
  while (auto* n = FastCast<const NullableTypeRef>(type)) type = n->TargetType();
  auto* p = FastCast<const PrimitiveTypeRef>(type);
  if (!p) return true;
  auto name = p->QualifiedName();
  if (!name) return true;
  return !(*name == QualifiedName::VoidName() || *name == QualifiedName::NeverName() ||
           *name == QualifiedName::CallableName());
}

LangElement* PhpNodesFactory::Function(Span span, bool conditional, bool aliasReturn, PhpMemberAttributes modifiers,
                                       TypeRef* returnType, const Name& name, Span nameSpan,
                                       std::span<FormalTypeParam* const> typeParams,
                                       std::span<FormalParam* const> params, Span paramsSpan, LangElement* body) {
  // Must run before the node is made, because it may add a parameter. The body is already built at
  // this point, so its argument-reading calls are waiting on the list.
  std::vector<FormalParam*> adjusted = AdjustFormalParams(span, params);
  LangElement* node = BasicNodesFactory::Function(span, conditional, aliasReturn, modifiers, returnType, name, nameSpan,
                                                  typeParams, adjusted, paramsSpan, body);
  if (auto* f = FastCast<FunctionDecl>(node)) {
    // Only collected here; CheckRedeclarations compares the names once parent links can tell the
    // namespace.
    functions_.push_back(f);
    AnalyzeSignature(*f, f->Signature());
  }
  return node;
}

LangElement* PhpNodesFactory::Lambda(Span span, Span headingSpan, bool aliasReturn, TypeRef* returnType,
                                     std::span<FormalParam* const> params, Span paramsSpan,
                                     std::span<FormalParam* const> uses, LangElement* body) {
  std::vector<FormalParam*> adjusted = AdjustFormalParams(span, params);
  LangElement* node = BasicNodesFactory::Lambda(span, headingSpan, aliasReturn, returnType, adjusted, paramsSpan, uses, body);
  if (auto* l = FastCast<LambdaFunctionExpr>(node)) {
    // Arrow functions join the same list, as they are LambdaFunctionExpr nodes too.
    closures_.push_back(l);
    AnalyzeSignature(*l, l->Signature());
  }
  return node;
}

LangElement* PhpNodesFactory::ArrowFunc(Span span, Span headingSpan, bool aliasReturn, TypeRef* returnType,
                                        std::span<FormalParam* const> params, Span paramsSpan, LangElement* body) {
  std::vector<FormalParam*> adjusted = AdjustFormalParams(span, params);
  LangElement* node = BasicNodesFactory::ArrowFunc(span, headingSpan, aliasReturn, returnType, adjusted, paramsSpan, body);
  if (auto* l = FastCast<LambdaFunctionExpr>(node)) {
    closures_.push_back(l);
    AnalyzeSignature(*l, l->Signature());
  }
  return node;
}

LangElement* PhpNodesFactory::Type(Span span, Span headingSpan, bool conditional, PhpMemberAttributes modifiers,
                                   const Name& name, Span nameSpan, std::span<FormalTypeParam* const> typeParams,
                                   INamedTypeRef* baseClass, std::span<INamedTypeRef* const> interfaces,
                                   NodeList members, Span bodySpan) {
  LangElement* node = BasicNodesFactory::Type(span, headingSpan, conditional, modifiers, name, nameSpan, typeParams,
                                              baseClass, interfaces, members, bodySpan);
  if (auto* t = FastCast<TypeDecl>(node)) {
    types_.push_back(t);  // checked when the file is complete: names need the parent links
  }
  return node;
}

TypeRef* PhpNodesFactory::AnonymousTypeReference(Span span, Span headingSpan, bool conditional,
                                                 PhpMemberAttributes modifiers,
                                                 std::span<FormalTypeParam* const> typeParams, INamedTypeRef* baseClass,
                                                 std::span<INamedTypeRef* const> interfaces, NodeList members,
                                                 Span bodySpan) {
  TypeRef* ref = BasicNodesFactory::AnonymousTypeReference(span, headingSpan, conditional, modifiers, typeParams,
                                                           baseClass, interfaces, members, bodySpan);
  // The class inside the reference joins types_, so GlobalCode analyses it like any other. The
  // redeclaration checks later pass over whatever is not a NamedTypeDecl.
  if (auto* a = FastCast<AnonymousTypeRef>(ref); a && a->TypeDeclaration()) {
    types_.push_back(a->TypeDeclaration());
  }
  return ref;
}

LangElement* PhpNodesFactory::DeclList(Span span, PhpMemberAttributes modifiers, NodeList declarations, TypeRef* type) {
  // The error does not stop the build: the list is still made with its type, so later steps see
  // the whole declaration.
  if (type && !IsSupportedPropertyType(type)) Report(type->Span(), Err::UnsupportedPropertyType);
  for (LangElement* d : declarations) {
    auto* c = FastCast<GlobalConstantDecl>(d);
    if (!c) continue;
    Name name(c->Name());
    // Equals ignores letter case, so TRUE is refused like true. Refused constants are reported and
    // stay off constants_.
    if (name.Equals(u"true") || name.Equals(u"false") || name.Equals(u"null")) {
      Report(c->NameSpan(), Errors::FatalErrors::ConstantRedeclared, {std::u16string(c->Name())});
    } else {
      constants_.push_back(c);
    }
  }
  return BasicNodesFactory::DeclList(span, modifiers, declarations, type);
}

LangElement* PhpNodesFactory::Call(Span span, const TranslatedQualifiedName& name, Ast::CallSignature arguments,
                                   LangElement* memberOf) {
  LangElement* node = BasicNodesFactory::Call(span, name, arguments, memberOf);
  if (memberOf) {
    const Name& simple = name.ResolvedName.QualifiedName.Name();
    // The name must be known to be non-empty before its first character is read. That character
    // then spares the two comparisons for calls that start with another letter.
    if (!simple.Value().empty() && simple.Value()[0] == u'l' &&
        (simple.Equals(u"loadViewsFrom") || simple.Equals(u"loadTranslationsFrom")))
      AddFlag(32);
  }
  // The enclosing function's node does not exist yet, since its body is built first. The call
  // waits here until AdjustFormalParams finds it by its span.
  if (!memberOf) {
    const Name& simple = name.ResolvedName.QualifiedName.Name();
    if (simple.Equals(u"func_get_args") || simple.Equals(u"func_get_arg") || simple.Equals(u"func_num_args"))
      pendingArgumentReaders_.push_back(node);
  }
  // define('NAME', value) declares a constant.
  QualifiedNameRef defined;
  Expression* definedValue = nullptr;
  // constants_ thus holds two kinds of node, const declarations from DeclList and define calls.
  // Whoever reads it has to tell them apart, as TryResolveConstant does.
  if (AstHelpers::IsDefineCall(node, defined, definedValue)) constants_.push_back(node);
  return node;
}

LangElement* PhpNodesFactory::EncapsedExpression(Span span, LangElement* expression, Tokens openDelimiter) {
  // Every bit of the mask must be set for the report, whereas ClassConstUse is content with either
  // of its two bits.
  if (openDelimiter == Tokens::T_DOLLAR_OPEN_CURLY_BRACES && (languageLevel_ & 0x7ff0) == 0x7ff0) {
    // «${name}» reads as «$name»; other forms have no plain replacement.
    std::u16string suggestion;
    if (auto* var = FastCast<DirectVarUse>(expression); var && !var->IsMemberOf())
      suggestion = u"$" + var->VarName().ToString();
    Report(span, Err::DeprecatedConstruct, {u"Using", u"${} string interpolation", u"8.2"}, suggestion);
  }
  // With keepParentheses_ off, the inner expression takes the place of the whole and keeps its own
  // span. A new expression keeps its wrapper in either case.
  if (keepParentheses_ || FastCast<NewEx>(expression))
    return BasicNodesFactory::EncapsedExpression(span, expression, openDelimiter);
  return expression;
}

LangElement* PhpNodesFactory::StringEncapsedExpression(Span span, LangElement* expression, Tokens openDelimiter) {
  if (keepParentheses_) return BasicNodesFactory::StringEncapsedExpression(span, expression, openDelimiter);
  return expression;
}

LangElement* PhpNodesFactory::Declare(Span span, NodeList directives, LangElement* statement) {
  // declare(strict_types=1) with a non-zero integer turns strict types on; a
  // flag once set stays set.
  if (auto* unit = FastCast<ParsedUnit>(SourceUnit().get()); unit && !unit->StrictTypes()) {
    bool strict = false;
    for (LangElement* d : directives) {
      auto* c = FastCast<GlobalConstantDecl>(d);
      // This comparison is exact, letter case included; other directives in the same declare are
      // passed over.
      if (!c || c->Name() != u"strict_types") continue;
      // Only an integer literal counts, so strict_types=true leaves the flag off. With several
      // entries, one that is not zero is enough.
      if (auto* value = FastCast<LongIntLiteral>(c->Initializer())) strict |= value->Value() != 0;
    }
    unit->SetStrictTypes(strict);
  }
  return BasicNodesFactory::Declare(span, directives, statement);
}

LangElement* PhpNodesFactory::Method(Span span, bool aliasReturn, PhpMemberAttributes modifiers, TypeRef* returnType,
                                     Span returnTypeSpan, std::u16string_view name, Span nameSpan,
                                     std::span<FormalTypeParam* const> typeParams, std::span<FormalParam* const> params,
                                     Span paramsSpan, std::span<const ActualParam> baseCtorParams, LangElement* body) {
  std::vector<FormalParam*> adjusted = AdjustFormalParams(span, params);
  // Members are built before their class, so the class is not known here and the method's name
  // alone decides.
  if (Name(name).Equals(u"configurePackage")) AddFlag(64);
  return BasicNodesFactory::Method(span, aliasReturn, modifiers, returnType, returnTypeSpan, name, nameSpan, typeParams,
                                   adjusted, paramsSpan, baseCtorParams, body);
}

void PhpNodesFactory::AddFlag(int32_t flag) {
  // Only a ParsedUnit carries these flags; with any other unit the call does nothing. The values
  // passed in this file, from 4 to 64, are separate single bits, so several can be set side by
  // side.
  if (auto* unit = FastCast<ParsedUnit>(SourceUnit().get())) unit->AddSpecialElements(flag);
}

bool PhpNodesFactory::IsViewClass(const QualifiedName& name) {
  // A bare View is accepted as well as the two Laravel classes. Their full names are parsed on
  // first use and kept for later calls.
  if (name.IsSimpleName() && name.Name().Equals(u"View")) return true;
  static const QualifiedName facade = QualifiedName::Parse(u"Illuminate\\Support\\Facades\\View", true);
  static const QualifiedName factory = QualifiedName::Parse(u"Illuminate\\View\\Factory", true);
  return name == facade || name == factory;
}

LangElement* PhpNodesFactory::Call(Span span, const Name& name, Span nameSpan, Ast::CallSignature arguments,
                                   TypeRef* classRef) {
  LangElement* node = BasicNodesFactory::Call(span, name, nameSpan, arguments, classRef);
  AddFlag(4);
  if (auto* named = FastCast<INamedTypeRef>(classRef)) {
    // Blade is matched by the last part of the name, whatever its namespace, while View has to
    // pass the stricter IsViewClass.
    if (named->ClassName().Name().Equals(u"Blade")) AddFlag(8);
    else if (IsViewClass(named->ClassName())) AddFlag(16);
  }
  return node;
}

LangElement* PhpNodesFactory::PseudoConstUse(Span span, PseudoConstUse::Types kind) {
  LangElement* node = BasicNodesFactory::PseudoConstUse(span, kind);
  auto* unit = FastCast<ParsedUnit>(SourceUnit().get());
  const std::u16string* text = unit ? unit->PendingText() : nullptr;
  Tokens token;
  // The span is checked against the text before substr, and the token is read only after the
  // look-up has set it. Without the source text the casing check is left out and the node stays
  // unmarked.
  if (text && span.IsValid() && span.End() <= static_cast<int32_t>(text->size()) &&
      SyntaxFacts::TryGetPseudoConstUseToken(kind, token)) {
    // The kind is the same for __DIR__ and __dir__, so the spelling has to be read from the
    // source.
    std::u16string_view written = std::u16string_view(*text).substr(span.Start, span.Length);
    if (written != SyntaxFacts::GetTokenText(token)) node->SetProperty(AstHelpers::InvalidLetterCasingFlag::Instance());
  }
  return node;
}

LangElement* PhpNodesFactory::ClassConstUse(Span span, TypeRef* classRef, const Name& name, Span nameSpan) {
  if ((languageLevel_ & 0x30) != 0 && name.Equals(u"class")) {
    auto* node = Linked(Arena().New<PseudoClassConstUse>(span, classRef, nameSpan));
    // Equals above ignores case while this comparison does not: Foo::CLASS still becomes the
    // pseudo constant, but with the casing flag.
    if (name.Value() != u"class") node->SetProperty(AstHelpers::InvalidLetterCasingFlag::Instance());
    return node;
  }
  return BasicNodesFactory::ClassConstUse(span, classRef, name, nameSpan);
}

bool PhpNodesFactory::GetAndCleanFuncGetArgsAt(Span span) {
  bool found = false;
  // Going backwards keeps the indices still to be visited valid when an entry is erased.
  for (size_t i = pendingArgumentReaders_.size(); i-- > 0;) {
    Span call = pendingArgumentReaders_[i]->Span();
    if (!call.IsValid() || !span.IsValid()) continue;
    // Strict overlap: the later start lies before the earlier end.
    if (std::max(call.Start, span.Start) < std::min(call.End(), span.End())) {
      // Erasing hands the call to the innermost function, which is built first. For a closure at
      // 40 to 80 inside a function at 10 to 100, a call at 50 to 65 is gone from the list by the
      // time the outer function asks.
      pendingArgumentReaders_.erase(pendingArgumentReaders_.begin() + static_cast<std::ptrdiff_t>(i));
      found = true;
    }
  }
  return found;
}

std::vector<FormalParam*> PhpNodesFactory::AdjustFormalParams(Span span, std::span<FormalParam* const> params) {
  std::vector<FormalParam*> result(params.begin(), params.end());
  // Without a waiting call in the span, the parameters go back as they came, null entries
  // included.
  if (!GetAndCleanFuncGetArgsAt(span)) return result;
  while (!result.empty() && !result.back()) result.pop_back();
  // A variadic last parameter already takes any number of arguments, so nothing is added. The null
  // entries at the end were dropped before this so that back() can be read.
  if (!result.empty() && result.back()->IsVariadicParam()) return result;
  // A function f($a) that calls func_get_args() gets a second, nameless variadic parameter, so its
  // signature allows extra arguments. The invalid spans tell it from a parameter written in the
  // source.
  result.push_back(FormalParam::Create(Arena(), Span::Invalid(), VariableNameRef(Span::Invalid(), u""), nullptr,
                                       FormalParam::IsVariadic, nullptr, PhpMemberAttributes::None, {}));
  return result;
}

namespace {

QualifiedName NamespaceOf(const LangElement* e) {
  if (auto* ns = AstExtensions::LookupContainingElement<NamespaceDecl>(e)) {
    if (ns->QualifiedName().HasValue()) return ns->QualifiedName().QualifiedName;
  }
  return QualifiedName();
}

QualifiedName FunctionName(const FunctionDecl& f) {
  QualifiedName ns = NamespaceOf(&f);
  // An empty namespace stands for global code, where the function keeps its simple name. The
  // look-up goes through parent links, so it is of use only from GlobalCode on.
  if (ns.Name().IsEmpty() && ns.Namespaces().empty()) return QualifiedName(f.Name());
  return QualifiedName(f.Name(), ns);
}

const NamingContext* NamingContextOf(const LangElement* e, const Syntax::SourceUnit* unit) {
  // A namespace has imports of its own, so the nearest one is used in place of the unit's. The
  // pointer is borrowed from its owner.
  if (auto* ns = AstExtensions::LookupContainingElement<NamespaceDecl>(e)) return ns->Naming().get();
  return unit ? unit->Naming().get() : nullptr;
}

}  // namespace

LangElement* PhpNodesFactory::GlobalCode(Span span, std::span<Statement* const> statements,
                                         std::shared_ptr<NamingContext> context) {
  LangElement* root = BasicNodesFactory::GlobalCode(span, statements, std::move(context));
  // Parent links exist from here on, and with them qualified names.
  for (TypeDecl* t : types_) AnalyzeTypeErrors(*t);
  CheckRedeclarations();
  return root;
}

void PhpNodesFactory::CheckRedeclarations() {
  std::unordered_map<QualifiedName, bool, NameHash> seenFunctions;
  for (FunctionDecl* f : functions_) {
    // Declarations under a condition may never run together, so they neither report nor count as
    // seen.
    if (f->IsConditional()) continue;
    QualifiedName name = FunctionName(*f);
    // emplace fails from the second declaration on: three functions of one name give two reports,
    // and the first keeps none.
    if (!seenFunctions.emplace(name, true).second)
      Report(f->HeadingSpan(), Errors::FatalErrors::FunctionRedeclared, {name.ToString()});
  }
  std::unordered_map<QualifiedName, bool, NameHash> seenTypes;
  for (TypeDecl* t : types_) {
    auto* named = FastCast<NamedTypeDecl>(t);
    // Types without a name cannot clash, and conditional ones are left out as with functions.
    if (!named || t->IsConditional()) continue;
    QualifiedName name = named->QualifiedName();
    if (!seenTypes.emplace(name, true).second)
      Report(t->HeadingSpan(), Errors::FatalErrors::TypeRedeclared, {name.ToString()});
  }
  // A class named like a use alias of its scope clashes with the import.
  for (TypeDecl* t : types_) {
    auto* named = FastCast<NamedTypeDecl>(t);
    if (!named) continue;
    const NamingContext* naming = NamingContextOf(t, SourceUnit().get());
    if (!naming || !naming->Aliases()) continue;
    // Only the short name is compared, as an alias is one: use A\Foo; followed by class Foo
    // reports the class at its name. Conditional types are checked here too, unlike in the loops
    // above.
    if (naming->Aliases()->count(Alias(AliasKind::Type, named->Name().Name)))
      Report(named->NameSpan(), Errors::FatalErrors::TypeRedeclared, {named->Name().Name.ToString()});
  }
}

}  // namespace Quillon::PHP::Syntax::Ast
