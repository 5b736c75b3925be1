/*
 * Answers whether a position falls on a type in a PHPDoc block, and turns comment text and type
 * references into text. The position test walks the parsed entries of a block, while the type
 * conversion calls itself for the parts of compound types. The functions share no state, and a
 * part that cannot be written makes the whole conversion return none.
 */
#include "features/editor/PHPDocUtils.h"

#include "analysis/types/NameUtils.h"
#include "phpdoc/tags/TypedTags.h"
#include "phpdoc/text/DocBlockText.h"
#include "platform/FastCast.h"
#include "syntax/TypeRefs.h"

namespace Quillon::PHP::Features::Editor {

namespace {

// The end is included so that a caret right behind the last character still counts: a span at 10
// with length 3 accepts 10 to 13.
bool Within(Text::Span span, std::int32_t position) {
  return span.IsValid() && span.Start <= position && position <= span.End();
}

}  // namespace

bool PHPDocUtils::IsInTypeName(DocComments::DocBlock* block, std::int32_t position) {
  if (!block || position < 0) return false;
  const Text::Span span = block->Span();
  if (position < span.Start || position >= span.End()) return false;
  // The entries are read only after this call has had the block parsed.
  block->EnsureParsed();
  for (auto* entry = block->Entries(); entry; entry = entry->Next()) {
    const Text::Span entrySpan = entry->Span();
    if (position < entrySpan.Start || position >= entrySpan.End()) continue;
    // An import names a type of another declaration: only that name counts.
    if (auto* import = FastCast<DocComments::TypeImportTag>(entry)) return Within(import->ImportedTypeSpan(), position);
    // A tag whose type does not hold the position does not end the search; the loop moves on to
    // the next entry.
    if (auto* tag = FastCast<DocComments::TypeVarDescTag>(entry))
      if (Within(tag->TypeNameSpan(), position)) return true;
  }
  return false;
}

std::u16string PHPDocUtils::DocCommentTextToMarkdown(std::optional<std::u16string_view> text) {
  if (!text) return {};
  bool blank = true;
  for (char16_t c : *text)
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n' && c != u'\f' && c != u'\v') {
      blank = false;
      break;
    }
  if (blank) return {};
  return DocComments::DocBlockTextExtensions::ToMarkdown(DocComments::DocBlockText(std::u16string(*text)));
}

std::optional<std::u16string> PHPDocUtils::ToPHPDocTypeName(const Syntax::Ast::TypeRef* type, bool addNull,
                                                            const Syntax::NamingContext* naming, bool fullyQualified) {
  using namespace Syntax::Ast;
  if (!type) return std::nullopt;
  // The cast serves only the casts to the mutable node types below; the node is read, not changed.
  auto* mutableType = const_cast<TypeRef*>(type);
  if (auto* multiple = FastCast<MultipleTypeRef>(mutableType)) {
    const auto& members = multiple->MultipleTypes();
    if (members.size() > 0) {
      const char16_t separator = FastCast<IntersectionTypeRef>(mutableType) ? u'&' : u'|';
      std::u16string text;
      bool first = true;
      for (TypeRef* member : members) {
        // Members are converted without addNull, otherwise a union of A and B would repeat "|null"
        // after both names.
        auto part = ToPHPDocTypeName(member, false, naming, fullyQualified);
        if (!part) return std::nullopt;
        if (!first) text += separator;
        text += *part;
        first = false;
      }
      return text;
    }
    return std::nullopt;
  }
  if (auto* named = FastCast<INamedTypeRef>(mutableType)) {
    std::u16string text;
    if (fullyQualified) {
      // Inside a namespace a name without the leading backslash would be read as relative to it,
      // so User is written "\User" there and "User" in global code.
      if (naming && naming->CurrentNamespace) text += u'\\';
      text += named->ClassName().ToString();
    } else {
      text = ControlFlow::NameUtils::ToShortString(named->ClassName(), Syntax::AliasKind::Type, naming);
    }
    if (addNull) text += u"|null";
    return text;
  }
  // A primitive is returned as written, whatever addNull says.
  if (auto* primitive = FastCast<PrimitiveTypeRef>(mutableType)) return primitive->SimpleName().ToString();
  // "?Foo" says "Foo or null"; a nullable primitive ("?int") says the same.
  if (auto* nullable = FastCast<NullableTypeRef>(mutableType)) {
    auto target = ToPHPDocTypeName(nullable->TargetType(), false, naming, fullyQualified);
    if (!target) return std::nullopt;
    return *target + u"|null";
  }
  return std::nullopt;
}

}  // namespace Quillon::PHP::Features::Editor
