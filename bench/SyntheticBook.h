/*
 * Makes a manual's content model in memory from a name prefix and four counts, with no input read
 * and no clock consulted. One sentence source is created per book and passed by reference into the
 * record builder, so functions, classes and methods draw from a single sequence. The order of
 * those draws is part of the result: adding or moving one changes the summaries after it. Names
 * join the prefix or a fixed stem to a running index, so a caller can work out the name of a
 * record to look up.
 */
#pragma once
// A made-up manual book of a chosen size with English texts, for the
// benchmarks that read or build books: each function and method has a
// summary, each class one, each constant a value. The summaries are
// sentences of their own, drawn from a manual's vocabulary by a fixed
// generator, so the book compresses about as a real one does (one sentence
// repeated would shrink some sixty times and inflate far faster than any
// real book).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/library/ManualModel.h"
#include "platform/Utf.h"

namespace SyntheticBooks {

namespace Model = Quillon::PHP::Manual::Model;

// Sentences of eight to twenty-three words; the same seed gives the same text.
class Sentences {
 public:
  std::u16string Next() {
    static constexpr std::u16string_view kWords[] = {
        u"returns", u"the", u"value", u"of", u"a", u"given", u"string", u"array", u"when", u"is", u"not", u"found",
        u"otherwise", u"false", u"true", u"null", u"if", u"an", u"error", u"occurs", u"this", u"function", u"sets",
        u"gets", u"current", u"number", u"elements", u"in", u"each", u"element", u"key", u"keys", u"index", u"length",
        u"characters", u"encoding", u"default", u"option", u"options", u"flag", u"flags", u"mode", u"file", u"stream",
        u"resource", u"handle", u"connection", u"server", u"client", u"request", u"response", u"header", u"headers",
        u"object", u"class", u"method", u"property", u"constant", u"parameter", u"parameters", u"argument", u"callback",
        u"called", u"for", u"with", u"and", u"or", u"to", u"from", u"by", u"on", u"at", u"as", u"be", u"will", u"can",
        u"may", u"must", u"should", u"used", u"using", u"set", u"new", u"old", u"first", u"last", u"next", u"previous",
        u"position", u"offset", u"size", u"bytes", u"integer", u"float", u"boolean", u"type", u"types", u"converts",
        u"checks", u"whether", u"exists", u"creates", u"closes", u"opens", u"reads", u"writes", u"deletes", u"compares",
        u"two", u"strings", u"case", u"sensitive", u"insensitive", u"binary", u"safe", u"locale", u"time", u"date",
        u"timestamp", u"seconds", u"microseconds", u"timezone", u"format", u"formatted", u"output", u"input", u"buffer",
        u"memory", u"limit", u"maximum", u"minimum", u"list", u"result", u"results", u"query", u"database", u"table",
        u"row", u"column", u"fields", u"field", u"name", u"names", u"path", u"directory", u"directories", u"mask",
        u"permissions", u"owner", u"group", u"user", u"session", u"cookie", u"variable", u"variables", u"scope",
        u"global", u"local", u"environment", u"configuration", u"directive", u"extension", u"module", u"version",
        u"deprecated", u"removed", u"since", u"available", u"only", u"also", u"see", u"note", u"that", u"which",
        u"are", u"were", u"has", u"have", u"been", u"its", u"their", u"all", u"any", u"none", u"empty", u"whole",
        u"part", u"portion", u"pattern", u"regular", u"expression", u"match", u"matches", u"replace", u"replacement",
        u"subject", u"search", u"sorts", u"sorted", u"order", u"reverse", u"ascending", u"descending", u"hash",
        u"algorithm", u"random", u"seed", u"generator", u"secure", u"key", u"signature", u"certificate", u"data"};
    // Taken from the table, so words can come and go without touching the draw; a word listed
    // twice, as "key" is, comes up about twice as often.
    constexpr uint32_t kCount = static_cast<uint32_t>(std::size(kWords));
    std::u16string text;
    // A draw of 21 gives 8 + 21 % 16 = 13 words, and the remainder of 0 to 15 sets the bounds.
    const uint32_t words = 8 + Draw() % 16;
    for (uint32_t i = 0; i < words; ++i) {
      std::u16string_view word = kWords[Draw() % kCount];
      if (i != 0) text += u' ';
      const size_t at = text.size();
      text += word;
      // This arithmetic holds for the letters a to z only, so every word in the table has to begin
      // with one.
      if (i == 0) text[at] = static_cast<char16_t>(text[at] - u'a' + u'A');
    }
    text += u'.';
    return text;
  }

 private:
  // One step of a linear congruential generator modulo 2^64, where unsigned overflow wraps as
  // intended. The lowest bits of such a state repeat in short cycles, so the top 31 are returned:
  // the callers take remainders, which lean on the low bits of the result.
  uint32_t Draw() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state_ >> 33);
  }
  // Each new object starts here, so books of equal counts get equal summaries whatever their
  // prefix.
  uint64_t state_ = 0x853c49e6748fea9bull;
};

// The source must stay a reference: a copy would leave the caller's state where it was and give
// the next record the same summary.
inline std::shared_ptr<Model::Function> FunctionRecord(std::u16string name, Sentences& texts) {
  auto f = std::make_shared<Model::Function>();
  f->Name = std::move(name);
  f->Summary = Model::LocalizedString{{u"en", texts.Next()}};
  return f;
}

// For 3,000 functions and 300 classes of ten methods this draws 3000 + 300 * 11 = 6300 sentences;
// constants draw none. A count of zero or less leaves its list empty.
inline Model::Content SyntheticBook(std::u16string prefix, int functions, int classes, int methodsPerClass, int constants) {
  using Quillon::Platform::Utf8ToUtf16;
  Sentences texts;
  Model::Content content;
  for (int i = 0; i < functions; ++i)
    content.Functions.push_back(FunctionRecord(prefix + u"_function_" + Utf8ToUtf16(std::to_string(i)), texts));
  for (int c = 0; c < classes; ++c) {
    auto type = std::make_shared<Model::Type>();
    type->Name = prefix + u"\\Klass" + Utf8ToUtf16(std::to_string(c));
    type->Attributes = Model::MemberAttributes::IsClass;
    type->Summary = Model::LocalizedString{{u"en", texts.Next()}};
    // Numbering restarts in each class, so "method7" exists in every class once there are eight
    // methods or more.
    for (int m = 0; m < methodsPerClass; ++m)
      type->Methods.push_back(FunctionRecord(u"method" + Utf8ToUtf16(std::to_string(m)), texts));
    content.Types.push_back(type);
  }
  for (int i = 0; i < constants; ++i) {
    auto constant = std::make_shared<Model::ConstantOrProperty>();
    constant->Name = prefix + u"_CONSTANT_" + Utf8ToUtf16(std::to_string(i));
    constant->Value = u"1";
    constant->Attributes = Model::MemberAttributes::IsConstant;
    content.Constants.push_back(constant);
  }
  return content;
}

}  // namespace SyntheticBooks
