/*
 * Builds and searches the chain of documentation texts of a library node. Each factory wraps its
 * text in a node that takes over the old head, and the lookup walks from the head to the first
 * match.
 */
#include "model/library/LibraryNodeText.h"

#include "platform/Exceptions.h"

namespace Quillon::PHP::Nodes::Library {

using ::Quillon::Text::Compression::CompressedString;

// The passed head is consumed in either case, so the caller must keep the returned chain in its
// place.
LibraryNodeText::Chain LibraryNodeText::CreateSummary(std::u16string_view text, Chain head, bool keepPlain) {
  if (text.empty()) return head;
  return std::make_unique<SummaryText>(CompressedString::Create(std::u16string(text), keepPlain), std::move(head));
}
LibraryNodeText::Chain LibraryNodeText::CreateReturn(std::u16string_view text, Chain head, bool keepPlain) {
  if (text.empty()) return head;
  return std::make_unique<ReturnText>(CompressedString::Create(std::u16string(text), keepPlain), std::move(head));
}
LibraryNodeText::Chain LibraryNodeText::CreateSeeAlso(std::u16string_view text, Chain head, bool keepPlain) {
  if (text.empty()) return head;
  return std::make_unique<SeeAlsoText>(CompressedString::Create(std::u16string(text), keepPlain), std::move(head));
}
LibraryNodeText::Chain LibraryNodeText::CreateParam(std::u16string_view text, int32_t index, Chain head, bool keepPlain) {
  if (text.empty()) return head;
  return std::make_unique<ParamText>(CompressedString::Create(std::u16string(text), keepPlain), index, std::move(head));
}
LibraryNodeText::Chain LibraryNodeText::CreateThrows(std::u16string_view exception, std::optional<std::u16string_view> text,
                                                     Chain head, bool keepPlain) {
  // The exception name decides here, not the text: an entry without a description is still stored.
  if (exception.empty()) return head;
  return std::make_unique<ThrowsText>(CompressedString::Create(std::u16string(text.value_or(u"")), keepPlain),
                                      std::u16string(exception), std::move(head));
}

std::optional<std::u16string> LibraryNodeText::Resolve(const LibraryNodeText* head, int32_t kind, int32_t index) {
  // The index counts only for parameters: a search for parameter 1 passes over parameter 0, while
  // the other kinds take the first hit. A null head gives nullopt. Text() is called for the match
  // alone.
  for (const LibraryNodeText* t = head; t; t = t->Next())
    if (t->Kind() == kind && (kind != Param || t->Index() == index)) return t->Text();
  return std::nullopt;
}

SummaryTextFunc::SummaryTextFunc(std::function<std::u16string()> getter, Chain next)
    : LibraryNodeText(std::move(next)), getter_(std::move(getter)) {
  // Tests the member, since the parameter has been moved from. An empty function would otherwise
  // fail only when the text is read.
  if (!getter_) throw Platform::ArgumentNullException("getter");
}
ReturnTextFunc::ReturnTextFunc(std::function<std::u16string()> getter, Chain next)
    : LibraryNodeText(std::move(next)), getter_(std::move(getter)) {
  if (!getter_) throw Platform::ArgumentNullException("getter");
}

}  // namespace Quillon::PHP::Nodes::Library
