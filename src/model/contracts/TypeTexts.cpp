/*
 * Gives the type-text values their equality and hashes, and swaps `parent` for a concrete class
 * name. Comparisons and hashes both read the optional text through OrEmpty, so a missing text and
 * an empty one are the same key.
 */
#include "model/contracts/TypeTexts.h"

#include "text/StringExtensions.h"

namespace Quillon::PHP::Nodes::TypeRef {

namespace {
std::u16string_view OrEmpty(const std::optional<std::u16string>& text) {
  return text ? std::u16string_view(*text) : std::u16string_view();
}
}  // namespace

bool QualifiedNameSpec::operator==(const QualifiedNameSpec& other) const {
  return Name == other.Name && Syntax::EqualsIgnoreCase(OrEmpty(Spec), OrEmpty(other.Spec));
}

// Has to ignore the same differences as operator==, or equal specs would land in different hash
// buckets.
int32_t QualifiedNameSpec::GetHashCode() const { return Name.GetHashCode() ^ Syntax::HashIgnoreCase(OrEmpty(Spec)); }

QualifiedNameSpec QualifiedNameSpec::ReplaceParent(const QualifiedNameSpec& spec, const Syntax::QualifiedName& className) {
  if (!spec.Name.IsParentClassName()) return spec;
  std::u16string text;
  // A spec without type text comes back holding an empty text rather than nullopt; operator== sees
  // no difference.
  if (spec.Spec && !spec.Spec->empty())
    text = Quillon::Text::StringExtensions::ReplaceWord(*spec.Spec, u"parent", u"\\" + className.ToString(), u" ,<>|");
  return QualifiedNameSpec(className, std::move(text));
}

bool TypeSpec::operator==(const TypeSpec& other) const {
  return Syntax::EqualsIgnoreCase(OrEmpty(Text), OrEmpty(other.Text));
}

int32_t TypeSpec::GetHashCode() const { return Syntax::HashIgnoreCase(OrEmpty(Text)); }

int32_t TypeRefElementKey::GetHashCode() const { return Syntax::HashOrdinal(OrEmpty(Key)); }

}  // namespace Quillon::PHP::Nodes::TypeRef
