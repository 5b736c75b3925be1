#include "text/Snippets.h"

#include <unicode/uchar.h>

#include "platform/Ascii.h"
#include "platform/NoDestructor.h"
#include "text/TextObjectPools.h"

namespace Quillon::Text::Snippets {

namespace {

void ReplaceAll(std::u16string& s, size_t from, std::u16string_view find, std::u16string_view with) {
  if (find.empty()) return;
  size_t pos = from;
  while ((pos = s.find(find, pos)) != std::u16string::npos) {
    s.replace(pos, find.size(), with);
    pos += with.size();
  }
}

std::u16string Decimal(int32_t n) {
  auto s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

SnippetBuilder::SnippetBuilder(std::u16string indentation)
    : buffer_(ObjectPools::StringBuilderPool().Allocate()), indentation_(std::move(indentation)) {
  buffer_->clear();
  buffer_->append(indentation_);
}

SnippetBuilder::~SnippetBuilder() {
  if (buffer_) ObjectPools::StringBuilderPool().Free(std::move(buffer_));
}

std::u16string& SnippetBuilder::ThrowIfDisposed() const {
  if (!buffer_) throw Platform::ObjectDisposedException("SnippetBuilder");
  return *buffer_;
}

void SnippetBuilder::Add(std::u16string_view text) {
  auto& buffer = ThrowIfDisposed();
  if (text.empty()) return;
  const size_t start = buffer.size();
  buffer.append(text);
  // Escaping and indentation touch only what was just appended.
  ReplaceAll(buffer, start, u"$", u"\\$");
  if (text.find(u'\n') != std::u16string_view::npos) {
    std::u16string lf = u"\n" + indentation_;
    ReplaceAll(buffer, start, u"\n", lf);
  }
}

int32_t SnippetBuilder::AddPlaceholder(std::u16string_view defaultText) {
  auto& buffer = ThrowIfDisposed();
  const int32_t n = ++counter_;
  if (defaultText.empty()) {
    buffer += u"$";
    buffer += Decimal(n);
  } else {
    buffer += u"${";
    buffer += Decimal(n);
    buffer += u":";
    buffer.append(defaultText);
    buffer += u"}";
  }
  return n;
}

int32_t SnippetBuilder::ReplaceWithPlaceholder(std::u16string_view find,
                                               std::optional<std::u16string_view> defaultText) {
  auto& buffer = ThrowIfDisposed();
  const int32_t n = ++counter_;
  std::u16string replacement;
  if (defaultText) {
    replacement = u"${" + Decimal(n) + u":" + std::u16string(*defaultText) + u"}";
  } else {
    replacement = u"$" + Decimal(n);
  }
  ReplaceAll(buffer, 0, find, replacement);
  return n;
}

void SnippetBuilder::AddTabStop() {
  auto& buffer = ThrowIfDisposed();
  if (finalTabStop_ >= 0) throw Platform::InvalidOperationException("$0 already inserted");
  finalTabStop_ = static_cast<int32_t>(buffer.size());
  buffer += u"$0";
}

std::u16string SnippetBuilder::Build() const {
  const auto& buffer = ThrowIfDisposed();
  std::u16string result = buffer;
  if (finalTabStop_ < 0) result += u"$0";
  return result;
}

void SnippetBuilder::Dispose() {
  ThrowIfDisposed();
  ObjectPools::StringBuilderPool().Free(std::move(buffer_));
  buffer_.reset();
}

void SnippetBuilder::Reset() {
  auto& buffer = ThrowIfDisposed();
  buffer.clear();
  buffer.append(indentation_);
  counter_ = 0;
  finalTabStop_ = -1;
}

// ---- reading ----

bool SnippetDefinition::Enumerator::ConsumeNumber(int32_t& position) const {
  int32_t p = position;
  const auto n = static_cast<int32_t>(text_.size());
  while (p < n) {
    char16_t c = text_[p];
    bool digit = c < 0x100 ? (c >= u'0' && c <= u'9') : u_isdigit(c) != 0;
    if (!digit) break;
    ++p;
  }
  if (p == position) return false;
  position = p;
  return true;
}

bool SnippetDefinition::Enumerator::ConsumeIdentifier(int32_t& position) const {
  int32_t p = position;
  const auto n = static_cast<int32_t>(text_.size());
  while (p < n && (Platform::IsAsciiLetter(text_[p]) || text_[p] == u'_')) ++p;
  if (p == position) return false;
  position = p;
  return true;
}

bool SnippetDefinition::Enumerator::ConsumeDefault(int32_t& position) const {
  int depth = 0;
  const auto n = static_cast<int32_t>(text_.size());
  for (int32_t p = position; p < n; ++p) {
    if (text_[p] == u'{') {
      ++depth;
    } else if (text_[p] == u'}') {
      if (depth == 0) {
        position = p;
        return true;
      }
      --depth;
    }
  }
  return false;
}

bool SnippetDefinition::Enumerator::ConsumePlaceholder(int32_t& position, SnippetSegment& result) const {
  const int32_t p = position;
  const auto n = static_cast<int32_t>(text_.size());
  if (p >= n || text_[p] != u'$') return false;

  auto finish = [&](int32_t kind, int32_t nameStart, int32_t nameEnd, std::optional<std::u16string> def,
                    int32_t end) {
    result.Kind = kind;
    result.TextValue = std::u16string(text_.substr(nameStart, nameEnd - nameStart));
    result.DefaultText = def && !def->empty() ? std::move(def) : std::nullopt;
    result.Span = PHP::Text::Span::FromBounds(p, end);
    position = end;
    return true;
  };

  int32_t c = p + 1;
  if (ConsumeNumber(c)) return finish(SnippetSegment::Placeholder, p + 1, c, std::nullopt, c);
  if (ConsumeIdentifier(c)) return finish(SnippetSegment::Variable, p + 1, c, std::nullopt, c);
  if (c < n && text_[c] == u'{') {
    ++c;
    const int32_t nameStart = c;
    if (ConsumeNumber(c)) {
      if (c < n && text_[c] == u'}') return finish(SnippetSegment::Placeholder, nameStart, c, std::nullopt, c + 1);
      if (c < n && text_[c] == u':') {
        const int32_t numberEnd = c;
        int32_t d = c + 1;
        if (ConsumeDefault(d)) {
          return finish(SnippetSegment::Placeholder, nameStart, numberEnd,
                        std::u16string(text_.substr(numberEnd + 1, d - numberEnd - 1)), d + 1);
        }
      }
    }
    // The name attempt continues wherever the number attempt stopped.
    const int32_t identStart = c;
    if (ConsumeIdentifier(c)) {
      if (c < n && text_[c] == u'}') return finish(SnippetSegment::Variable, identStart, c, std::nullopt, c + 1);
      if (c < n && text_[c] == u':') {
        const int32_t identEnd = c;
        int32_t d = c + 1;
        if (ConsumeDefault(d)) {
          return finish(SnippetSegment::Variable, identStart, identEnd,
                        std::u16string(text_.substr(identEnd + 1, d - identEnd - 1)), d + 1);
        }
      }
    }
  }
  result.Kind = SnippetSegment::Text;
  result.TextValue = u"$";
  result.DefaultText.reset();
  result.Span = PHP::Text::Span(p, 1);
  position = p + 1;
  return true;
}

bool SnippetDefinition::Enumerator::MoveNext() {
  const auto n = static_cast<int32_t>(text_.size());
  if (position_ >= n) {
    current_ = SnippetSegment{};
    return false;
  }
  SnippetSegment segment;
  int32_t p = position_;
  if (ConsumePlaceholder(p, segment)) {
    current_ = std::move(segment);
    position_ = p;
    return true;
  }
  std::u16string text;
  while (p < n && text_[p] != u'$') {
    if (text_[p] == u'\\' && p + 1 < n) {
      // An escaped character is taken without being looked at; only "\$" loses its backslash.
      if (text_[p + 1] != u'$') text.push_back(u'\\');
      text.push_back(text_[p + 1]);
      p += 2;
      continue;
    }
    text.push_back(text_[p++]);
  }
  segment.Kind = SnippetSegment::Text;
  segment.TextValue = std::move(text);
  segment.Span = PHP::Text::Span::FromBounds(position_, p);
  current_ = std::move(segment);
  position_ = p;
  return true;
}

void SnippetDefinition::GetPlainText(std::u16string& builder, bool includeDefaults) const {
  auto e = GetEnumerator();
  while (e.MoveNext()) {
    const auto& s = e.Current();
    if (s.Kind == SnippetSegment::Text) {
      builder += s.TextValue;
    } else if (includeDefaults && s.DefaultText) {
      builder += *s.DefaultText;
    }
  }
}

std::u16string SnippetDefinition::GetPlainText(bool includeDefaults) const {
  auto builder = ObjectPools::StringBuilderPool().Allocate();
  builder->clear();
  GetPlainText(*builder, includeDefaults);
  std::u16string result = *builder;
  ObjectPools::StringBuilderPool().Free(std::move(builder));
  return result;
}

void SnippetDefinition::GetMarkdownText(std::u16string& builder) const {
  auto e = GetEnumerator();
  while (e.MoveNext()) {
    const auto& s = e.Current();
    if (s.Kind == SnippetSegment::Text) {
      builder += s.TextValue;
    } else if (s.DefaultText) {
      builder += u"`";
      builder += *s.DefaultText;
      builder += u"`";
    } else {
      builder += u" ";
    }
  }
}

}  // namespace Quillon::Text::Snippets

namespace Quillon::PHP::DocComments::ObjectPool {

using ::Quillon::Text::Snippets::SnippetBuilder;

Utilities::ObjectPool<SnippetBuilder>& SnippetBuilderPool() {
  static Platform::NoDestructor<Utilities::ObjectPool<SnippetBuilder>> pool(
      [] { return std::make_unique<SnippetBuilder>(); }, Utilities::ObjectPool<SnippetBuilder>::DefaultSize(),
      [](SnippetBuilder& b) { b.Reset(); });
  return pool.Get();
}

std::optional<std::u16string> GetTexMateSnippetAndFree(std::unique_ptr<SnippetBuilder> builder) {
  if (!builder) return std::nullopt;
  std::u16string text = builder->Build();
  SnippetBuilderPool().Free(std::move(builder));
  return text;
}

}  // namespace Quillon::PHP::DocComments::ObjectPool
