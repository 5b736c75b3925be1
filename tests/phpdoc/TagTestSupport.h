#pragma once
// Parses one comment and hands out its tags, for the tag tests.
#include <string>
#include <string_view>

#include "phpdoc/parser/DocParser.h"
#include "phpdoc/tags/CommonTag.h"
#include "platform/Utf.h"

namespace Quillon::PHP::DocComments::Testing {

struct ParsedComment {
  std::u16string Text;
  SharedString Summary;
  DocTagList Tags;

  template <class T>
  T* First() const {
    for (const auto& t : Tags)
      if (auto* x = dynamic_cast<T*>(t.get())) return x;
    return nullptr;
  }
  // The offset of a piece of the comment text.
  int32_t At(std::u16string_view piece) const { return static_cast<int32_t>(Text.find(piece)); }
};

// A comment made of one line per argument between "/**" and "*/".
inline ParsedComment ParseLines(std::initializer_list<std::u16string_view> lines) {
  ParsedComment p;
  p.Text = u"/**\n";
  for (auto l : lines) {
    p.Text += u" * ";
    p.Text += l;
    p.Text += u"\n";
  }
  p.Text += u" */";
  DocParser::Parse(p.Text, 0, nullptr, p.Summary, p.Tags);
  return p;
}

inline std::string U8(std::u16string_view s) { return Platform::Utf16ToUtf8(s); }
inline std::string U8(const SharedString& s) { return s ? Platform::Utf16ToUtf8(*s) : std::string("<null>"); }

}  // namespace Quillon::PHP::DocComments::Testing
