// The libraries are built on the task pool: the books read side by side and
// made into nodes in order, a large book's chunks read while it inflates, a
// package file written and read in members. Several threads do all of it at
// once here, as several workspaces and the editor's requests do; each gets
// the same answer, and the thread sanitizer build sees every hand-off.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "model/library/ContentJson.h"
#include "model/library/LibraryNodeContent.h"
#include "model/library/LibraryNodesProvider.h"
#include "model/library/ManualModel.h"
#include "platform/Utf.h"

namespace {
using namespace Quillon::PHP;
using Nodes::Builtin::LibraryNodeContent;
using Nodes::Builtin::LibraryNodeContentContext;
using Nodes::Builtin::LibraryNodesProvider;

// A content large enough to be written and read in members (long lists of
// functions, types and constants).
std::shared_ptr<LibraryNodeContent> LargeContent() {
  auto content = std::make_shared<LibraryNodeContent>();
  content->nodes_v = LibraryNodeContent::CurrentVersion;
  for (int i = 0; i < 6000; ++i) {
    const std::u16string n = Quillon::Platform::Utf8ToUtf16(std::to_string(i));
    auto function = std::make_shared<Manual::Model::Function>();
    function->Name = u"Acme\\f" + n;
    function->ReturnType = u"int|string";
    content->Functions.push_back(std::move(function));
    auto type = std::make_shared<Manual::Model::Type>();
    type->Name = u"Acme\\C" + n;
    content->Types.push_back(std::move(type));
    auto constant = std::make_shared<Manual::Model::ConstantOrProperty>();
    constant->Name = u"Acme\\K" + n;
    constant->Value = n;
    content->Constants.push_back(std::move(constant));
  }
  return content;
}

TEST(LibraryThreadsTest, BooksAndPackageFilesBuiltOnSeveralThreadsAtOnceGiveOneAnswer) {
  const std::vector<std::u16string> books{u"default", u"curl", u"mbstring", u"intl", u"wordpress"};
  const auto content = LargeContent();
  const std::string json = LibraryNodeContentContext::ToJson(*content);
  const std::vector<uint8_t> file = LibraryNodeContentContext::CompressInMembers(json);
  ASSERT_FALSE(file.empty());

  constexpr int kThreads = 4;
  std::vector<std::string> answers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::string& answer = answers[t];
      // The merged books: read on the pool, made into nodes in order, freed on the pool.
      auto root = LibraryNodesProvider::Instance().GetNodeForBooks(&books, u"en");
      for (const char16_t* name : {u"curl_init", u"mb_strlen", u"add_action", u"strlen"})
        answer += root->GetFunction(Syntax::QualifiedName::Parse(name, false)) ? '1' : '0';
      // The largest book read whole, its chunks read while it inflates.
      auto wordpress = Manual::ManualProvider::GetManual(u"wordpress");
      answer += ' ' + std::to_string(wordpress ? wordpress->Functions.size() : 0);
      // A package file written in members and read back side by side.
      const std::vector<uint8_t> written = LibraryNodeContentContext::CompressInMembers(json);
      answer += written == file ? " same" : " other";
      bool handedOver = false;
      auto read = LibraryNodeContentContext::ReadMembers(written, nullptr, handedOver);
      answer += ' ' + std::to_string(read ? read->Functions.size() + read->Types.size() + read->Constants.size() : 0);
      if (read) answer += LibraryNodeContentContext::Equals(*read, *content) ? " equal" : " differs";
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answers[0].substr(0, 4), "1111");
  EXPECT_NE(answers[0].find(" same 18000 equal"), std::string::npos) << answers[0];
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(answers[t], answers[0]);
}

}  // namespace
