#pragma once
// One row of a table of validation cases: a snippet, the code looked for,
// how many reports of it, and what the first one says.
#include <gtest/gtest.h>

#include <string>

#include "ValidationTestSupport.h"
#include "platform/Utf.h"

namespace Quillon::Testing {

struct ReportRow {
  std::string code;
  int32_t expected;        // the code looked for
  int count;               // how many reports of it
  std::string spanText;    // of the first report; empty: not checked
  std::string argument;    // its first argument; empty: not checked
  std::string suggestion;  // its suggestion; empty: not checked
};

inline void CheckReports(const Validated& v, const ReportRow& row) {
  auto found = v.Of(row.expected);
  ASSERT_EQ(static_cast<int>(found.size()), row.count) << row.code;
  if (found.empty()) return;
  const auto& e = found[0];
  if (!row.spanText.empty()) {
    EXPECT_EQ(v.Text(e->Span()), row.spanText) << row.code;
  }
  if (!row.argument.empty()) {
    ASSERT_FALSE(e->Arguments().empty()) << row.code;
    EXPECT_EQ(Platform::Utf16ToUtf8(e->Arguments()[0].ToString()), row.argument) << row.code;
  }
  if (!row.suggestion.empty()) {
    ASSERT_TRUE(e->Suggestion().has_value()) << row.code;
    EXPECT_EQ(Platform::Utf16ToUtf8(*e->Suggestion()), row.suggestion) << row.code;
  }
}

}  // namespace Quillon::Testing
