/*
 * Finds the element under the caret inside a doc comment: a type, a template name, a method, an
 * annotation, an @see target or a tag keyword. FindNodeAtPhpDoc parses the comment into a DocBlock
 * and walks its entries, and type texts go through RunTypeParser, whose visitor keeps the piece
 * holding the caret. If no entry answers, the raw text is searched, first for a tag name and then
 * for a word behind "@see". Entry spans are buffer positions, while the raw text searches use
 * offsets into the comment, so docStart is added or subtracted wherever the two meet.
 */
#include <algorithm>

#include "features/completion/parser/CodeSenseTokensFacts.h"
#include "features/completion/parser/Language.h"
#include "features/completion/parser/ParserFactory.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/MethodTag.h"
#include "phpdoc/parser/TypeNameParserMethods.h"
#include "platform/Exceptions.h"
#include "syntax/Declarations.h"

namespace Quillon::PHP::CodeSense::Parser {

using NK = Nodes::NodeKind;
using NU = NodeUsage;

namespace {

// Characters from 128 up count as letters here, unlike in the helper of the same name in
// ParserFactory.cpp, so names with non-ASCII letters are read whole.
bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 128; }

std::shared_ptr<NodeInfo> Make(const CodeSenseContext& context, std::optional<std::u16string> name, Text::Span span,
                               NK kind, NU usage = NU::Expected) {
  auto node = std::make_shared<NodeInfo>(context);
  node->SetElement(std::move(name), span);
  node->SetNodeKind(kind);
  node->SetUsage(usage);
  return node;
}

// The last segment of a name spanning `span`: what a chosen item replaces.
Text::Span LastSegment(Text::Span span, std::u16string_view text) {
  // For "A\Bcd" at 10 the backslash is at 1, so the result starts at 12 with length 3. The length
  // is clamped at zero because the text may be longer than the span it came from.
  size_t slash = text.rfind(u'\\');
  if (slash == std::u16string_view::npos) return span;
  int32_t offset = static_cast<int32_t>(slash + 1);
  return Text::Span(span.Start + offset, std::max(0, span.Length - offset));
}

// Reports the piece of a type text under the caret; the last one that holds it wins.
class TypeNameVisitor final : public DocComments::DefaultTypeNameFactory<int32_t, int32_t> {
 public:
  TypeNameVisitor(const CodeSenseContext& context, int32_t offset, FindNodeFlags flags)
      : context_(context), offset_(offset), flags_(flags) {}
  std::shared_ptr<NodeInfo> Result;

  // The caret and the spans arrive relative to the type text, and offset_ turns them into buffer
  // positions for the node. With Inclusive, a caret on the border of two pieces can match both,
  // and the later call replaces Result.
  int32_t Type(const int32_t& caret, Text::Span span, std::u16string_view name, const Elements*) override {
    if (!ParserFactory::IsAt(caret, span, flags_) || name.empty()) return 0;
    auto parsed = Syntax::QualifiedName::Parse(name, name.starts_with(u'\\'));
    Text::Span at(offset_ + span.Start, span.Length);
    Result = Make(context_, Language::QualifiedNameString(parsed), at, NK::Type);
    Result->SetNameSpan(LastSegment(at, name));
    return 1;
  }
  int32_t Literal(const int32_t& caret, Text::Span span, std::u16string_view text) override {
    // Quoted strings and numbers name no symbol. Only a literal written as Class::CONSTANT goes
    // on.
    if (text.empty() || text[0] == u'"' || text[0] == u'\'' || (text[0] >= u'0' && text[0] <= u'9') || text[0] == u'-')
      return 0;
    size_t colons = text.find(u"::");
    if (colons == std::u16string_view::npos || colons == 0) return 0;
    int32_t constantStart = span.Start + static_cast<int32_t>(colons) + 2;
    Text::Span constant(constantStart, std::max(0, span.End() - constantStart));
    // For "Foo::BAR" the constant starts at 5 with length 3. A caret at 6 gives BAR with owner
    // Foo; a caret at 1 is passed to Type with the span of Foo. Between the colons neither span
    // holds it, so no node is set.
    if (!ParserFactory::IsAt(caret, constant, flags_)) {
      Type(caret, Text::Span(span.Start, static_cast<int32_t>(colons)), text.substr(0, colons), nullptr);
      return 0;
    }
    Result = Make(context_, std::u16string(text.substr(colons + 2)), Text::Span(offset_ + constant.Start, constant.Length),
                  NK::ClassConstant);
    // The owner is passed through the naming context here, while the @see cases further down keep
    // it as written.
    Result->SetOwnerType(QualifiedNameExtension::Translate(Syntax::QualifiedName::Parse(text.substr(0, colons), false),
                                                           context_.NamingContext.get(), false));
    return 1;
  }
  int32_t ConditionalReturn(const int32_t& caret, Text::Span, const DocComments::ConditionOperation<int32_t>& condition,
                            std::optional<bool>, const int32_t&, const int32_t&) override {
    // The subject of a conditional return type names a parameter.
    if (condition.Subject.starts_with(u'$') && ParserFactory::IsAt(caret, condition.SubjectSpan, flags_))
      Result = Make(context_, std::u16string(condition.Subject.substr(1)),
                    Text::Span(offset_ + condition.SubjectSpan.Start, condition.SubjectSpan.Length), NK::Variable);
    return 0;
  }

 private:
  // Held by reference, so the visitor must not outlive the caller's context. RunTypeParser keeps
  // it as a local.
  const CodeSenseContext& context_;
  int32_t offset_;
  FindNodeFlags flags_;
};

// Shifts the caret into the type text, so a caret at 43 in a type starting at 40 is parsed as 3.
// The node is taken from the visitor and not from the parse result, because some callbacks set
// Result and still return 0.
std::shared_ptr<NodeInfo> RunTypeParser(const CodeSenseContext& context, std::u16string_view typeText, Text::Span typeSpan,
                                        int32_t caret, FindNodeFlags flags) {
  if (typeText.empty() || !typeSpan.IsValid()) return nullptr;
  TypeNameVisitor visitor(context, typeSpan.Start, flags);
  int32_t result = 0;
  DocComments::TypeNameParserMethods<int32_t, int32_t>::Parse(typeText, &visitor, caret - typeSpan.Start, result);
  return visitor.Result;
}

}  // namespace

std::shared_ptr<NodeInfo> ParserFactory::FindNodeAtPhpDoc(const CodeSenseContext& context, std::u16string_view text,
                                                          Text::Span docSpan, int32_t caret, FindNodeFlags flags) {
  int32_t docStart = docSpan.Start;
  int32_t offset = caret - docStart;
  // An offset equal to the text size is allowed: it is the caret right behind the comment.
  if (offset < 0 || offset > static_cast<int32_t>(text.size())) throw Platform::ArgumentOutOfRangeException("caret");
  DocComments::DocBlock block(docSpan, text);
  for (auto* entry = block.FirstEntry(); entry; entry = entry->Next()) {
    Text::Span span = entry->Span();
    // The end of an entry counts as inside whatever the flags say. This is just a coarse filter;
    // the exact tests on the parts of an entry use IsAt.
    if (!span.IsValid() || caret < span.Start || caret > span.End()) continue;
    // Template and import tags are tested inside this branch because it ends with continue, so a
    // test placed further down would not be reached for them. Continuing, instead of returning
    // null, keeps the keyword and @see searches after the loop available.
    if (auto* typed = dynamic_cast<DocComments::TypeVarDescTag*>(entry)) {
      if (IsAt(caret, typed->TypeNameSpan(), flags))
        if (auto node = RunTypeParser(context, DocComments::ViewOf(typed->TypeName()), typed->TypeNameSpan(), caret, flags))
          return node;
      // Returning null here ends the whole search, so no keyword or symbol is offered on the
      // variable name.
      if (IsAt(caret, typed->VariableNameSpan(), flags)) return nullptr;
      if (auto* templ = dynamic_cast<DocComments::TemplateTag*>(entry)) {
        auto identifier = templ->Identifier();
        if (identifier.HasValue() && IsAt(caret, identifier.Span, flags)) {
          // The Declaration usage marks a name that is introduced here, not one that refers to an
          // existing type.
          return Make(context, identifier.Name.ToString(), identifier.Span, NK::Type, NU::Expected | NU::Declaration);
        }
      }
      if (auto* import = dynamic_cast<DocComments::TypeImportTag*>(entry); import && IsAt(caret, import->ImportedFromSpan(), flags))
        if (auto node = RunTypeParser(context, DocComments::ViewOf(import->ImportedFrom()), import->ImportedFromSpan(), caret, flags))
          return node;
      continue;
    }
    if (auto* provider = dynamic_cast<DocComments::DataProviderTag*>(entry)) {
      auto function = provider->FunctionName();
      if (function.HasValue() && IsAt(caret, function.Span, flags)) {
        auto node = Make(context, function.Name.ToString(), function.Span, NK::Method);
        // A provider is looked up as a method of the enclosing type; outside a type the owner is
        // an empty name.
        node->SetOwnerType(context.TypeDecl ? context.TypeDecl->QualifiedName() : Syntax::QualifiedName());
        return node;
      }
      continue;
    }
    if (auto* method = dynamic_cast<DocComments::MethodTag*>(entry)) {
      if (method->TypeName() && IsAt(caret, method->TypeNameSpan(), flags))
        if (auto node = RunTypeParser(context, DocComments::ViewOf(method->TypeName()), method->TypeNameSpan(), caret, flags))
          return node;
      if (method->Parameters()) {
        for (const auto& parameter : *method->Parameters()) {
          if (!parameter.TypeName || !IsAt(caret, parameter.TypeNameSpan, flags)) continue;
          // The node covers the whole type text of the parameter. The type parser does not run on
          // it, unlike for the return type above.
          return Make(context, std::u16string(DocComments::ViewOf(parameter.TypeName)), parameter.TypeNameSpan, NK::Type);
        }
      }
      continue;
    }
    if (auto* unknown = dynamic_cast<DocComments::UnknownTag*>(entry)) {
      // An annotation: a tag named by a namespaced class. Tag names stop at a
      // backslash, so the whole name is read from the comment's text.
      Text::Span nameSpan = unknown->NameSpan();
      if (!nameSpan.IsValid() || unknown->NameView().empty() || Syntax::EqualsIgnoreCase(unknown->NameView(), u"dataProvider"))
        continue;
      // The 1 skips the "@" in front of the name. With the comment at 100 and "@Ab\Cd" at 104,
      // from is 5 and to stops at 10, so the element starts at 105 with length 5 and its last
      // segment at 108 with length 2.
      int32_t from = nameSpan.Start + 1 - docStart, to = from;
      if (from < 1 || from > static_cast<int32_t>(text.size())) continue;
      while (to < static_cast<int32_t>(text.size()) &&
             (IsLetter(text[static_cast<size_t>(to)]) || text[static_cast<size_t>(to)] == u'_' ||
              text[static_cast<size_t>(to)] == u'\\' || (text[static_cast<size_t>(to)] >= u'0' && text[static_cast<size_t>(to)] <= u'9')))
        ++to;
      auto name = text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
      Text::Span element(docStart + from, to - from);
      // A name without a backslash is left to the keyword search after the loop.
      if (name.find(u'\\') == std::u16string_view::npos || !IsAt(caret, element, flags)) continue;
      auto parsed = Syntax::QualifiedName::Parse(name, name.starts_with(u'\\'));
      auto node = Make(context, Language::QualifiedNameString(parsed), element, NK::Type);
      node->SetNameSpan(LastSegment(element, name));
      return node;
    }
    if (auto* see = dynamic_cast<DocComments::SeeTag*>(entry)) {
      Text::Span textSpan = see->TextSpan();
      if (!IsAt(caret, textSpan, flags)) continue;
      auto local = textSpan.Start - docStart;
      if (local < 0 || local > static_cast<int32_t>(text.size())) continue;
      DocComments::SeeTag::SeeTarget target;
      // The start of the text is passed along so that the target's spans come back as buffer
      // positions and can be compared with the caret directly.
      if (!DocComments::SeeTag::ParseSee(text.substr(static_cast<size_t>(local), static_cast<size_t>(textSpan.Length)),
                                         textSpan.Start, target))
        continue;
      if (target.ClassName.HasValue() && IsAt(caret, target.ClassName.Span, flags)) {
        auto node = Make(context, Language::QualifiedNameString(target.ClassName.QualifiedName), target.ClassName.Span, NK::Type);
        node->SetNameSpan(LastSegment(target.ClassName.Span, target.ClassName.QualifiedName.ToString()));
        return node;
      }
      if (target.FunctionName.HasValue() && IsAt(caret, target.FunctionName.Span, flags)) {
        const auto& name = target.FunctionName.QualifiedName;
        NK kind = NK::Function;
        Syntax::QualifiedName owner;
        // An unqualified function name is checked against the methods of the enclosing type first.
        // For "foo()" in a class that declares foo the kind becomes Method with that class as
        // owner; otherwise it stays Function with an empty owner.
        if (name.IsSimpleName() && context.TypeDecl) {
          for (auto* member : context.TypeDecl->Members())
            if (auto* method = dynamic_cast<Syntax::Ast::MethodDecl*>(member); method && method->Name().Name == name.Name()) {
              kind = NK::Method;
              owner = context.TypeDecl->QualifiedName();
            }
        }
        auto node = Make(context, Language::QualifiedNameString(name), target.FunctionName.Span, kind);
        node->SetNameSpan(LastSegment(target.FunctionName.Span, name.ToString()));
        node->SetOwnerType(owner);
        return node;
      }
      if (target.MemberName.HasValue() && IsAt(caret, target.MemberName.Span, flags)) {
        std::u16string member = target.MemberName.Name.ToString();
        bool field = member.starts_with(u'$');
        // A member written with "()" after it is a method.
        int32_t after = target.MemberName.Span.End() - docStart;
        bool call = after >= 0 && after < static_cast<int32_t>(text.size()) && text[static_cast<size_t>(after)] == u'(';
        // "A::$b" gives a field whose name drops the "$" while the span keeps it. "A::b()" gives a
        // method, and "A::b" could be a method, a field or a constant, so the kinds are combined.
        auto node = Make(context, field ? member.substr(1) : member, target.MemberName.Span,
                         field ? NK::Field : call ? NK::Method : NK::Method | NK::Field | NK::ClassConstant);
        node->SetOwnerType(target.ClassName.QualifiedName);
        return node;
      }
      if (target.PlainName.HasValue() && IsAt(caret, target.PlainName.Span, flags)) {
        auto node = Make(context, Language::QualifiedNameString(target.PlainName.QualifiedName), target.PlainName.Span,
                         NK::Type | NK::Constant | NK::Function);
        node->SetNameSpan(LastSegment(target.PlainName.Span, target.PlainName.QualifiedName.ToString()));
        return node;
      }
    }
  }
  // An inclusive caret stands behind the last typed character, so the search starts one character
  // to the left. Without this, a caret at the end of "@par" would look at the character after the
  // tag. A result of -1 is refused by the callee.
  Text::Span keyword = FindPhpDocKeyword(text, HasFlag(flags, FindNodeFlags::Inclusive) ? offset - 1 : offset);
  if (keyword.IsValid())
    return Make(context, std::u16string(text.substr(static_cast<size_t>(keyword.Start), static_cast<size_t>(keyword.Length))),
                Text::Span(keyword.Start + docStart, keyword.Length), NK::Keyword);
  return FindSymbolAfterPhpDocSee(context, text, docStart, offset);
}

Text::Span ParserFactory::FindPhpDocKeyword(std::u16string_view text, int32_t offset) {
  int32_t length = static_cast<int32_t>(text.size());
  if (offset < 0 || offset >= length) return Text::Span::Invalid();
  int32_t at = offset;
  for (;; --at) {
    // An "@" at index 0 is refused as well, which keeps the read of the character before it within
    // the text.
    if (at < 1) return Text::Span::Invalid();
    char16_t c = text[static_cast<size_t>(at)];
    if (c == u'@') break;
    if (!(IsLetter(c) || c == u'_' || c == u'-')) return Text::Span::Invalid();
  }
  char16_t before = text[static_cast<size_t>(at - 1)];
  // An inline tag such as "{@see" may stand in the middle of a line. Otherwise only "*", "/" and
  // blanks may come before the "@" on its line, so the "@" in "a@b" does not start a tag.
  if (before != u'{') {
    for (int32_t i = at - 1;; --i) {
      if (i < 0) break;
      char16_t c = text[static_cast<size_t>(i)];
      if (c == u'*' || c == u'/') continue;
      if (c == u'\r' || c == u'\n' || c == u'\u2028' || c == u'\u2029') break;
      if (c == u' ' || c == u'\t') continue;
      return Text::Span::Invalid();
    }
  }
  int32_t end = offset;
  while (end < length && (IsLetter(text[static_cast<size_t>(end)]) || text[static_cast<size_t>(end)] == u'_' || end == at)) ++end;
  return Text::Span(at, end - at);
}

std::shared_ptr<NodeInfo> ParserFactory::FindSymbolAfterPhpDocSee(const CodeSenseContext& context, std::u16string_view text,
                                                                  int32_t docStart, int32_t offset) {
  int32_t length = static_cast<int32_t>(text.size());
  if (offset < 0 || offset >= length) return nullptr;
  auto isName = [](char16_t c) {
    return IsLetter(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u'(' || c == u')' || c == u':' || c == u'\\';
  };
  // On a space both ends stay at the offset, which gives an empty word: the caret waits for a name
  // that is not yet typed.
  int32_t start = offset, end = offset;
  if (text[static_cast<size_t>(offset)] != u' ') {
    while (start > 0 && isName(text[static_cast<size_t>(start - 1)])) --start;
    while (end < length && isName(text[static_cast<size_t>(end)])) ++end;
  }
  // The search looks back a few characters at most, which leaves room for "@see" and a little
  // whitespace. If no "@" turns up, the default start eight characters back is used, and a
  // negative one means the word is too close to the start of the comment.
  int32_t from = start - 8;
  for (int32_t i = start - 1; i >= std::max(0, start - 7); --i)
    if (text[static_cast<size_t>(i)] == u'@') {
      from = i;
      break;
    }
  if (from < 0) return nullptr;
  std::u16string_view before = text.substr(static_cast<size_t>(from), static_cast<size_t>(start - from));
  auto trim = [](char16_t c) { return c == u' ' || c == u'\'' || c == u'\t'; };
  while (!before.empty() && trim(before.front())) before.remove_prefix(1);
  while (!before.empty() && trim(before.back())) before.remove_suffix(1);
  if (!Syntax::EqualsIgnoreCase(before, u"@see")) return nullptr;
  return ResolveSymbolByName(context, text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)), docStart + start,
                             offset - start);
}

// The offset is the caret relative to the word. For "Ab::cd()" at 50, offset 5 gives the method cd
// at 54 with owner Ab, and offset 1 gives the type Ab at 50. Offsets 2 and 3 touch the colons and
// give null, as does 6 or more, at or behind the parenthesis.
std::shared_ptr<NodeInfo> ParserFactory::ResolveSymbolByName(const CodeSenseContext& context, std::u16string_view word,
                                                             int32_t wordStart, int32_t offset) {
  // Nothing is typed yet, so the node is empty, replaces nothing and allows each kind a bare name
  // can have.
  if (word.empty()) return Make(context, std::u16string(), Text::Span(wordStart + offset, 0), NK::Type | NK::Constant | NK::Function);
  bool call = false;
  if (size_t paren = word.find(u'('); paren != std::u16string_view::npos) {
    if (offset >= static_cast<int32_t>(paren)) return nullptr;
    // The parenthesis is cut off before the search for "::", so the member's span covers only its
    // name.
    word = word.substr(0, paren);
    call = true;
  }
  bool className = false;
  if (size_t colons = word.find(u"::"); colons != std::u16string_view::npos) {
    int32_t d = static_cast<int32_t>(colons);
    if (offset >= d) {
      if (offset < d + 2) return nullptr;
      auto member = word.substr(colons + 2);
      auto node = Make(context, std::u16string(member), Text::Span(wordStart + d + 2, static_cast<int32_t>(member.size())),
                       call ? NK::Method : NK::Method | NK::Field | NK::ClassConstant);
      node->SetOwnerType(Syntax::QualifiedName::Parse(word.substr(0, colons), false));
      return node;
    }
    word = word.substr(0, colons);
    className = true;
  }
  // A name followed by "::" can only be a type; a bare one may also be a constant or a function.
  return Make(context, std::u16string(word), Text::Span(wordStart, static_cast<int32_t>(word.size())),
              className ? NK::Type : NK::Type | NK::Constant | NK::Function);
}

}  // namespace Quillon::PHP::CodeSense::Parser
