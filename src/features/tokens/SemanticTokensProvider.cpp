/*
 * Collects coloured spans from a parsed PHP tree and encodes them as the protocol's flat array of
 * numbers. ResolveTokens drives it: the client's range becomes a restriction in tree positions,
 * CollectTokens walks the tree, and GetData sorts, maps and encodes what was found. During the
 * walk a type text inside a doc comment goes to the PHPDoc type parser, which calls back into a
 * factory that reports the pieces to the same visitor. Tokens therefore land in one shared vector
 * in walk order and may overlap; GetData settles both, so it has to run last.
 */
#include "features/tokens/SemanticTokensProvider.h"

#include <algorithm>
#include <cwctype>

#include "analysis/types/PHPDoc.h"
#include "analysis/types/TemplateTypeHelpers.h"
#include "features/editor/DocumentView.h"
#include "features/editor/SpanUtils.h"
#include "model/contracts/Projects.h"
#include "model/contracts/Tables.h"
#include "parser/ParsedFileUnit.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/parser/TypeNameParserMethods.h"
#include "phpdoc/tags/CommonTag.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/FastCast.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "syntax/TreeVisitor.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"

namespace Quillon::PHP::Features::Tokens {

using namespace Syntax::Ast;
using LanguageServer::SpanUtils;

namespace {

constexpr int32_t T(SemanticTokenTypes type) { return static_cast<int32_t>(type); }

// Overlap; an empty restriction meets what touches it.
bool Meets(Text::Span a, Text::Span b) {
  // With an empty restriction both ends count, so a token at 5..8 meets a caret at 8. With a real
  // range the ends are exclusive, and the same token does not meet 8..10.
  if (b.Length == 0) return a.Start <= b.Start && b.Start <= a.End();
  return a.Start < b.End() && b.Start < a.End();
}

// Declared ahead because the two classes need each other: the factory keeps a reference to the
// visitor, and the visitor's AddDocType builds a factory. The factory methods that use the visitor
// are defined after both.
class SemanticTokensVisitor;

// The PHPDoc type parser's factory: it builds nothing, it adds the tokens of
// the pieces it is told of, shifted by the type text's start.
class DocTypeFactory final : public DocComments::DefaultTypeNameFactory<bool, int32_t> {
 public:
  // Nothing here is owned; a factory lives for one Parse call inside AddDocType. Both pointers may
  // be null, which Type checks before using them.
  DocTypeFactory(SemanticTokensVisitor& visitor, const LangElement* owner, const Syntax::NamingContext* naming)
      : visitor_(visitor), owner_(owner), naming_(naming) {}

  // The offset is the file position of the type text, handed back by the parser with each call.
  // The bool results carry no meaning: the overrides answer false and AddDocType ignores the
  // outcome.
  bool Type(const int32_t& offset, Text::Span span, std::u16string_view name, const Elements*) override;
  // The name of a callable takes the path of a plain type, so `callable` becomes a keyword while a
  // class name such as `Closure` is looked up.
  bool Callable(const int32_t& offset, Text::Span span, std::u16string_view name, const Pairs*, const bool&) override {
    return Type(offset, span, name, nullptr);
  }
  bool Array(const int32_t& offset, Text::Span span, const bool&) override;
  bool StructuredArray(const int32_t& offset, Text::Span span, const Pairs& entries) override;
  bool Object(const int32_t& offset, Text::Span span, const Pairs* properties) override;
  bool ConditionalReturn(const int32_t& offset, Text::Span, const DocComments::ConditionOperation<bool>& condition,
                         std::optional<bool>, const bool&, const bool&) override;
  bool Literal(const int32_t& offset, Text::Span span, std::u16string_view text) override;

 private:
  void Add(int32_t offset, Text::Span span, SemanticTokenTypes type, int32_t modifiers);
  SemanticTokensVisitor& visitor_;
  const LangElement* owner_;
  const Syntax::NamingContext* naming_;
};

class SemanticTokensVisitor final : public Syntax::TreeVisitor {
 public:
  SemanticTokensVisitor(std::vector<SourceSemanticToken>& tokens, const Nodes::Project::IProject* project, ColorMode mode,
                        std::optional<Text::Span> restriction)
      : tokens_(tokens), mode_(mode), restriction_(restriction) {
    // The project's tables merged with its references (the built-ins among them).
    if (project) {
      // tables_ is a plain pointer, so merged_ has to hold the merged tables for as long as the
      // visitor lives. Without merged tables the project itself serves as the table.
      merged_ = project->Tables();
      tables_ = merged_ ? merged_.get() : project;
    }
  }

  void Add(Text::Span span, int32_t type, int32_t modifiers) {
    // The one gate into the vector: the factory and the heredoc pieces come through here too, so
    // callers may pass spans that are missing or outside the restriction.
    if (!span.IsValid() || span.Length <= 0) return;
    if (restriction_ && !Meets(span, *restriction_)) return;
    tokens_.push_back({span, type, modifiers});
  }

  // Interface, enum, or any other type (also an unknown one).
  SemanticTokenTypes ResolveClassType(const Syntax::QualifiedName& name) const {
    // Without a project there are no tables, and names fall back to the plain type colour.
    if (!tables_ || name.Name().IsEmpty()) return SemanticTokenTypes::Type;
    auto type = tables_->GetClass(name);
    if (!type) return SemanticTokenTypes::Type;
    if (type->IsInterface()) return SemanticTokenTypes::Interface;
    if (type->IsEnum()) return SemanticTokenTypes::Enum;
    return SemanticTokenTypes::Type;
  }

  void VisitElement(LangElement* element) override {
    if (!element) return;
    // Calls, arrays and binary expressions can nest very deeply in generated code or long
    // concatenations, and each level costs stack in this recursive walk. Other elements pass
    // without being counted.
    const bool deep = FastCast<FunctionCall>(element) || FastCast<ArrayEx>(element) || FastCast<BinaryEx>(element);
    if (!deep) return Syntax::TreeVisitor::VisitElement(element);
    // With a limit of 1024, the 1024th nested counted element is still walked and the 1025th is
    // skipped with its whole subtree. The walk then goes on with its siblings, since the depth is
    // lowered again on the way out.
    if (depth_ >= SemanticTokensProvider::MaxDepth) return;
    ++depth_;
    Syntax::TreeVisitor::VisitElement(element);
    --depth_;
  }

  void VisitPrimitiveTypeRef(PrimitiveTypeRef& x) override {
    if (mode_ == 0) Add(x.Span(), T(SemanticTokenTypes::Keyword), 0);
  }

  void VisitClassTypeRef(ClassTypeRef& x) override {
    if (mode_ == 0 && !insideTranslated_) AddLastSegment(x, x.ClassName());
  }

  void VisitTranslatedTypeRef(TranslatedTypeRef& x) override {
    // The written name is coloured once, by what it was translated to.
    if (mode_ == 0)
      if (auto* written = FastCast<ClassTypeRef>(x.WrittenType())) AddLastSegment(*written, x.ClassName());
    // The base walk may reach the written class reference, which would then be coloured a second
    // time without its translation. The old value is restored rather than cleared, so that a
    // translated type nested in another does not switch the guard off too early.
    const bool before = insideTranslated_;
    insideTranslated_ = true;
    Syntax::TreeVisitor::VisitTranslatedTypeRef(x);
    insideTranslated_ = before;
  }

  void VisitTraitsUse(TraitsUse& x) override {
    VisitDocComment(x);
    Syntax::TreeVisitor::VisitTraitsUse(x);
  }

  void VisitEncapsedExpression(EncapsedExpression& x) override {
    // Pieces colours variables, literals and braces but no type references, so the base walk below
    // still has to run for those.
    if (FastCast<EncapsedExpression::HereDocExpression>(&x))
      if (auto* concat = FastCast<ConcatEx>(x.GetExpression())) AddInterpolations(*concat);
    Syntax::TreeVisitor::VisitEncapsedExpression(x);
  }

  void VisitPHPDocBlock(IDocBlock& doc) override {
    if (mode_ == 2) return;
    const Text::Span span = doc.Span();
    // A block outside the restriction is left before its tags are examined, which saves parsing
    // type texts whose tokens Add would reject anyway.
    if (!span.IsValid() || (restriction_ && !Meets(span, *restriction_))) return;
    const LangElement* owner = doc.ContainingElement();
    // Without an owner there are no aliases to apply and no template parameters to find; names are
    // then looked up as written.
    const Syntax::NamingContext* naming = owner ? DocComments::DocCommentExtensions::GetNamingContext(owner) : nullptr;
    for (IDocEntry* entry = doc.FirstEntry(); entry; entry = entry->Next()) {
      auto* tag = dynamic_cast<DocComments::CommonTag*>(entry);
      if (!tag) continue;
      Add(tag->NameSpan(), T(SemanticTokenTypes::Keyword), 0);
      // The alias test comes first, and the import form is looked for inside it because it has two
      // more parts to colour: the imported name and the class it comes from.
      if (auto* alias = dynamic_cast<DocComments::TypeAliasTag*>(tag)) {
        const Syntax::NameRef identifier = alias->Identifier();
        Add(identifier.Span, T(SemanticTokenTypes::TypeParameter), DocumentationModifier);
        if (auto* import = dynamic_cast<DocComments::TypeImportTag*>(tag)) {
          // An import that is not renamed has one name in both roles; the comparison keeps that
          // span from being added twice.
          if (import->ImportedTypeSpan() != identifier.Span)
            Add(import->ImportedTypeSpan(), T(SemanticTokenTypes::TypeParameter), DocumentationModifier);
          AddDocType(DocComments::ViewOf(import->ImportedFrom()), import->ImportedFromSpan(), owner, naming);
        } else {
          AddDocType(DocComments::ViewOf(alias->TypeName()), alias->TypeNameSpan(), owner, naming);
        }
      } else if (auto* typed = dynamic_cast<DocComments::TypeVarDescTag*>(tag)) {
        AddDocType(DocComments::ViewOf(typed->TypeName()), typed->TypeNameSpan(), owner, naming);
        Add(typed->VariableNameSpan(), T(SemanticTokenTypes::Variable), DocumentationModifier);
      } else if (auto* trace = dynamic_cast<DocComments::TraceTag*>(tag)) {
        if (trace->Expression()) Add(trace->ExpressionSpan(), T(SemanticTokenTypes::Variable), 0);
      } else if (auto* see = dynamic_cast<DocComments::SeeTag*>(tag)) {
        DocComments::SeeTag::SeeTarget target;
        const Text::Span text = see->TextSpan();
        // ParseSee is given the text's file position, so the span of the class name can go to Add
        // without a shift. A description that does not parse as a target, or has no class name in
        // it, gets no token beyond its tag name.
        if (text.IsValid() && DocComments::SeeTag::ParseSee(see->DescriptionView(), text.Start, target) &&
            !target.ClassName.QualifiedName.Name().IsEmpty())
          Add(target.ClassName.Span, T(SemanticTokenTypes::Type), 0);
      }
    }
  }

  // A type text of a doc comment at its file position.
  void AddDocType(std::u16string_view text, Text::Span span, const LangElement* owner, const Syntax::NamingContext* naming) {
    if (text.empty() || !span.IsValid() || span.Length <= 0) return;
    // The simple mode does not parse the type: `array<int, Foo>` becomes a single token over its
    // full length.
    if (mode_ == 1) {
      Add(span, T(SemanticTokenTypes::Type), DocumentationModifier);
      return;
    }
    DocTypeFactory factory(*this, owner, naming);
    bool result = false;
    // The start of the span travels through the parser as the offset: in a type text at 120, a
    // piece at 4 is reported at 124. This holds only while the text matches the file character for
    // character from that start.
    DocComments::TypeNameParserMethods<bool, int32_t>::Parse(text, &factory, span.Start, result);
  }

 private:
  // Colours just the last segment of a written name, by the class it resolves to. For `\App\Foo`
  // at 10..18 the segment has 3 characters, so the token is 15..18. A span too short to hold the
  // segment is ignored.
  void AddLastSegment(const ClassTypeRef& written, const Syntax::QualifiedName& resolved) {
    const Text::Span span = written.Span();
    const int32_t length = static_cast<int32_t>(written.ClassName().Name().Value().size());
    if (!span.IsValid() || length <= 0 || length > span.Length) return;
    Add(Text::Span(span.End() - length, length), T(ResolveClassType(resolved)), 0);
  }

  // The pieces of a heredoc's braced interpolations: the braces, and the
  // variables and literals inside them.
  void AddInterpolations(ConcatEx& concat) {
    class Pieces final : public Syntax::TreeVisitor {
     public:
      explicit Pieces(SemanticTokensVisitor& owner) : owner_(owner) {}
      void VisitElement(LangElement* element) override {
        // Pieces adds through the outer visitor, so the restriction applies here as well. Children
        // are walked even after an element got a token, which reaches variables nested in larger
        // expressions.
        if (!element) return;
        if (FastCast<DirectVarUse::LocalDirectVarUse>(element) || FastCast<DirectVarUse::LocalInterpolatedDirectVarUse>(element))
          owner_.Add(element->Span(), T(SemanticTokenTypes::Variable), 0);
        else if (FastCast<LongIntLiteral>(element) || FastCast<DoubleLiteral>(element))
          owner_.Add(element->Span(), T(SemanticTokenTypes::Number), 0);
        else if (FastCast<StringLiteral>(element))
          owner_.Add(element->Span(), T(SemanticTokenTypes::String), 0);
        Syntax::TreeVisitor::VisitElement(element);
      }

     private:
      SemanticTokensVisitor& owner_;
    };
    for (Expression* part : concat.Expressions()) {
      // Plain text and interpolations without braces are passed over.
      if (!FastCast<EncapsedExpression::BracesExpression>(part) && !FastCast<EncapsedExpression::DollarBracesExpression>(part))
        continue;
      const Text::Span span = part->Span();
      // Two characters are the least that can hold two separate ends. `{$x}` at 30..34 gives
      // decorators at 30 and 33, with the variable between them.
      if (span.IsValid() && span.Length >= 2) {
        Add(Text::Span(span.Start, 1), T(SemanticTokenTypes::Decorator), 0);
        Add(Text::Span(span.End() - 1, 1), T(SemanticTokenTypes::Decorator), 0);
      }
      Pieces pieces(*this);
      // The cast depends on the filter at the top of the loop, which lets just the two braced
      // forms through.
      pieces.VisitElement(static_cast<EncapsedExpression*>(part)->GetExpression());
    }
  }

  // The caller's vector; it must outlive the visitor.
  std::vector<SourceSemanticToken>& tokens_;
  std::shared_ptr<const Nodes::Tables::ITables> merged_;
  const Nodes::Tables::ITables* tables_ = nullptr;
  ColorMode mode_;
  std::optional<Text::Span> restriction_;
  int32_t depth_ = 0;
  bool insideTranslated_ = false;
};

bool IsKeywordName(std::u16string_view name) {
  using Helpers = ControlFlow::TypeRef::Helpers::PHPDoc;
  // Only the name is folded to lower case, so the words passed in have to be lower case
  // themselves. `Self` matches `self`; a word of another length is rejected before any letter is
  // compared.
  auto is = [&](std::u16string_view word) {
    if (word.size() != name.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
      if (std::towlower(name[i]) != word[i]) return false;
    return true;
  };
  return Helpers::IsKnownType(name) || is(u"self") || is(u"static") || is(u"parent") || is(u"callable") || is(u"array") ||
         is(u"object") || is(u"iterable") || is(u"mixed") || is(u"void") || is(u"never") || is(u"null");
}

void DocTypeFactory::Add(int32_t offset, Text::Span span, SemanticTokenTypes type, int32_t modifiers) {
  // An invalid span has to be caught before the shift, because adding the offset could turn it
  // into a position that looks real.
  if (!span.IsValid() || span.Length <= 0) return;
  visitor_.Add(Text::Span(span.Start + offset, span.Length), T(type), modifiers);
}

// Tries the name as a keyword, then as a template parameter, then as a class. The order decides
// clashes: a template parameter hides a class of the same name, and a keyword is not looked up at
// all.
bool DocTypeFactory::Type(const int32_t& offset, Text::Span span, std::u16string_view name, const Elements*) {
  if (name.empty()) return false;
  if (IsKeywordName(name)) {
    Add(offset, span, SemanticTokenTypes::Keyword, DocumentationModifier);
    return false;
  }
  // A template parameter has no namespace, so a name with a backslash skips the lookup.
  if (name.find(u'\\') == std::u16string_view::npos) {
    const DocComments::TypeAliasTag* tag = nullptr;
    const LangElement* owner = nullptr;
    if (owner_ && ControlFlow::TypeRef::Helpers::TemplateTypeHelpers::TryGetTemplateVar(owner_, Syntax::Name(name), tag, owner)) {
      Add(offset, span, SemanticTokenTypes::TypeParameter, 0);
      return false;
    }
  }
  Syntax::QualifiedName written = Syntax::QualifiedName::Parse(name, false);
  Syntax::QualifiedName resolved = written;
  // Fully qualified names are final. For others an alias from the file's imports may replace the
  // name; when none applies, the lookup uses the name as written.
  if (!written.IsFullyQualifiedName() && naming_) {
    Syntax::QualifiedName translated;
    if (Syntax::TryTranslateAlias(written, Syntax::AliasKind::Type, naming_->Aliases(), naming_->CurrentNamespace, translated))
      resolved = translated;
  }
  // The written name gives the length, the resolved one the colour, since an alias may be longer
  // or shorter than its target. `App\Foo` at 4..11 with offset 100 gives the token 108..111.
  const int32_t last = static_cast<int32_t>(written.Name().Value().size());
  if (last <= 0 || last > span.Length) return false;
  Add(offset, Text::Span(span.End() - last, last), visitor_.ResolveClassType(resolved), DocumentationModifier);
  return false;
}

bool DocTypeFactory::Array(const int32_t& offset, Text::Span span, const bool&) {
  Add(offset, span, SemanticTokenTypes::Keyword, 0);
  return false;
}

bool DocTypeFactory::StructuredArray(const int32_t& offset, Text::Span span, const Pairs& entries) {
  Add(offset, span, SemanticTokenTypes::Keyword, 0);
  // Entries without a usable name span need no test here, as Add drops them.
  for (const auto& entry : entries) Add(offset, entry.NameSpan, SemanticTokenTypes::Property, 0);
  return false;
}

bool DocTypeFactory::Object(const int32_t& offset, Text::Span span, const Pairs* properties) {
  Add(offset, span, SemanticTokenTypes::Keyword, 0);
  // A null list means a type without listed properties, which gets the keyword token alone.
  if (properties)
    for (const auto& entry : *properties) Add(offset, entry.NameSpan, SemanticTokenTypes::Property, 0);
  return false;
}

bool DocTypeFactory::ConditionalReturn(const int32_t& offset, Text::Span, const DocComments::ConditionOperation<bool>& condition,
                                       std::optional<bool>, const bool&, const bool&) {
  // In `$x is string` the subject is a parameter, in `T is string` a template parameter. The empty
  // test has to come before front(), which is undefined on an empty view.
  const bool parameter = !condition.Subject.empty() && condition.Subject.front() == u'$';
  Add(offset, condition.SubjectSpan, parameter ? SemanticTokenTypes::Parameter : SemanticTokenTypes::TypeParameter, 0);
  return false;
}

bool DocTypeFactory::Literal(const int32_t& offset, Text::Span span, std::u16string_view text) {
  if (text.size() > 1) Add(offset, span, SemanticTokenTypes::Number, 0);
  return false;
}

std::u16string NameOf(std::u16string_view name) {
  std::u16string text(name);
  std::replace(text.begin(), text.end(), u'_', u'.');
  return text;
}

}  // namespace

std::u16string SourceSemanticToken::ToString() const {
  // The digits and sign are ASCII, so widening them one by one is exact.
  auto number = [](int32_t n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
  };
  return u"[" + number(Span.Start) + u".." + number(Span.End()) + u"]: " + number(Type);
}

std::vector<std::u16string> SemanticTokensProvider::GetTokenTypes() {
  // Clients read a token's type as an index into this list, so the order must be that of the enum:
  // `variable` stands at 8, the value of Variable. The assertion notices a missing or extra name
  // but not two that are swapped.
  static constexpr std::u16string_view names[] = {
      u"namespace", u"type",     u"class",    u"enum",      u"interface", u"struct", u"typeParameter", u"parameter",
      u"variable",  u"property", u"enumMember", u"event",   u"function",  u"method", u"macro",         u"keyword",
      u"modifier",  u"comment",  u"string",   u"number",    u"regexp",    u"operator", u"decorator"};
  static_assert(std::size(names) == static_cast<size_t>(SemanticTokenTypes::Count));
  std::vector<std::u16string> result;
  for (auto name : names) result.push_back(NameOf(name));
  return result;
}

std::vector<std::u16string> SemanticTokensProvider::GetTokenModifiers() {
  // The position of a name is its bit number: `documentation` stands at 8, so
  // DocumentationModifier is 256. A name moved here without the enum would change what clients
  // show.
  static constexpr std::u16string_view names[] = {u"declaration", u"definition",   u"readonly", u"static",
                                                  u"deprecated",  u"abstract",     u"async",    u"modification",
                                                  u"documentation", u"defaultLibrary"};
  static_assert(std::size(names) == static_cast<size_t>(SemanticTokenModifiers::Count));
  std::vector<std::u16string> result;
  for (auto name : names) result.push_back(NameOf(name));
  return result;
}

std::vector<SourceSemanticToken> SemanticTokensProvider::CollectTokens(GlobalCode* root, const Nodes::Project::IProject* project,
                                                                       ColorMode colorMode, std::optional<Text::Span> restriction) {
  std::vector<SourceSemanticToken> tokens;
  if (!root) return tokens;
  // The restriction filters tokens rather than the walk: code outside the range is still visited,
  // and its tokens are refused in Add.
  SemanticTokensVisitor visitor(tokens, project, colorMode, restriction);
  visitor.VisitElement(root);
  return tokens;
}

std::vector<uint32_t> SemanticTokensProvider::GetData(std::vector<SourceSemanticToken>& tokens, const SourceRangeMapper& map,
                                                      const LineLength& lineLength) {
  // Reorders the caller's vector. Stability matters because of two overlapping tokens with one
  // start the first is kept, so the order in which the walk added them decides the colour.
  std::stable_sort(tokens.begin(), tokens.end(),
                   [](const SourceSemanticToken& a, const SourceSemanticToken& b) { return a.Span.Start < b.Span.Start; });
  std::vector<uint32_t> data;
  // Five numbers per token; tokens cut over several lines may need more and let the vector grow.
  data.reserve(tokens.size() * 5);
  Position previous(0, 0);
  Position keptEnd(0, 0);
  bool any = false;
  auto write = [&](int32_t line, int32_t character, int32_t length, const SourceSemanticToken& token) {
    // Blank lines inside a long token produce nothing. As the previous position is left alone too,
    // the next distance still counts from the last token really written.
    if (length <= 0) return;
    data.push_back(static_cast<uint32_t>(line - previous.Line));
    data.push_back(static_cast<uint32_t>(line == previous.Line ? character - previous.Character : character));
    data.push_back(static_cast<uint32_t>(length));
    data.push_back(static_cast<uint32_t>(token.Type));
    data.push_back(static_cast<uint32_t>(token.Modifiers));
    previous = Position(line, character);
  };
  for (const auto& token : tokens) {
    const Range range = map(token.Span);
    // Positions that cannot be mapped come back as the start of the text.
    if (range.Start == Position(0, 0)) continue;
    // A reversed range would give a negative length, so it is dropped before it can move keptEnd.
    if (range.End < range.Start) continue;
    // The comparison is strict, so neighbours may touch: after a token at 4..9 on a line, one
    // starting at 7 is dropped and one starting at 9 is kept.
    if (any && range.Start < keptEnd) continue;
    if (any && range.Start == previous) continue;
    any = true;
    keptEnd = range.End;
    if (range.Start.Line == range.End.Line) {
      write(range.Start.Line, range.Start.Character, range.End.Character - range.Start.Character, token);
      continue;
    }
    // One token per line, each without its line's break.
    for (int32_t line = range.Start.Line; line <= range.End.Line; ++line) {
      const int32_t start = line == range.Start.Line ? range.Start.Character : 0;
      const int32_t end = line == range.End.Line ? range.End.Character : lineLength(line);
      write(line, start, end - start, token);
    }
  }
  return data;
}

std::optional<SemanticTokensProvider::SemanticTokens> SemanticTokensProvider::ResolveTokens(const Editor::DocumentView& view,
                                                                                          ColorMode colorMode,
                                                                                          const std::optional<Range>& range) {
  if (!view.Unit || !view.Unit->Ast() || !view.Content) return std::nullopt;
  std::optional<Text::Span> restriction;
  if (range) {
    if (view.IsProjected() && view.MapFromSource) {
      const int32_t start = view.MapFromSource(range->Start), end = view.MapFromSource(range->End);
      // Negative mapped positions are clamped: a start of -1 with an end of 40 gives 0..40. An end
      // before the start gives an empty restriction, which Meets treats as a caret.
      restriction = Text::Span(std::max(0, start), std::max(0, end - std::max(0, start)));
    } else {
      restriction = SpanUtils::ToSpan(*range, *view.Unit);
    }
  }
  auto tokens = CollectTokens(view.Unit->Ast(), view.Project, colorMode, restriction);
  SourceRangeMapper map;
  if (view.IsProjected() && view.MapToSourceRange) {
    map = view.MapToSourceRange;
  } else {
    // The plain pointer is enough because the view holds the unit and the mapper is used only
    // within this call.
    const Syntax::ParsedUnit* unit = view.Unit.get();
    map = [unit](Text::Span span) { return SpanUtils::ToRange(span, *unit); };
  }
  // Mapped ranges count lines of the client's document, so line lengths must come from the source
  // text where there is one, not from the projection.
  const auto& lines = view.Source ? view.Source : view.Content;
  auto text = lines->Text();
  LineLength lineLength = [&lines, &text](int32_t line) -> int32_t {
    const int32_t start = line == 0 ? 0 : lines->EndOfLineBreak(line - 1);
    // The last line has no break and ends with the text. For `ab\r\n` at 10..14 the loop below
    // moves the end back to 12, giving length 2; stopping at the start keeps an empty line from
    // running into the one before.
    int32_t end = line < lines->Count() ? lines->EndOfLineBreak(line) : lines->TextLength();
    const std::u16string_view chars = text.View();
    while (end > start && end <= static_cast<int32_t>(chars.size()) && (chars[end - 1] == u'\n' || chars[end - 1] == u'\r')) --end;
    return end - start;
  };
  SemanticTokens result;
  result.data = GetData(tokens, map, lineLength);
  return result;
}

}  // namespace Quillon::PHP::Features::Tokens
