#pragma once
// A made-up manual book of a chosen size with English texts, for the
// benchmarks that read or build books: each function and method has a
// summary sentence, each class one, each constant a value.
#include <memory>
#include <string>

#include "model/library/ManualModel.h"
#include "platform/Utf.h"

namespace SyntheticBooks {

namespace Model = Quillon::PHP::Manual::Model;

inline std::shared_ptr<Model::Function> FunctionRecord(std::u16string name) {
  auto f = std::make_shared<Model::Function>();
  f->Name = std::move(name);
  f->Summary = Model::LocalizedString{{u"en", u"Does what its name says, in a sentence of English text."}};
  return f;
}

inline Model::Content SyntheticBook(std::u16string prefix, int functions, int classes, int methodsPerClass, int constants) {
  using Quillon::Platform::Utf8ToUtf16;
  Model::Content content;
  for (int i = 0; i < functions; ++i) content.Functions.push_back(FunctionRecord(prefix + u"_function_" + Utf8ToUtf16(std::to_string(i))));
  for (int c = 0; c < classes; ++c) {
    auto type = std::make_shared<Model::Type>();
    type->Name = prefix + u"\\Klass" + Utf8ToUtf16(std::to_string(c));
    type->Attributes = Model::MemberAttributes::IsClass;
    type->Summary = Model::LocalizedString{{u"en", u"A class of the synthetic book."}};
    for (int m = 0; m < methodsPerClass; ++m) type->Methods.push_back(FunctionRecord(u"method" + Utf8ToUtf16(std::to_string(m))));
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
