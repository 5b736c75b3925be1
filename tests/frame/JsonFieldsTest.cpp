// The field list of a record: one list of members drives both reading and
// writing, with the rules that leave members out.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "frame/JsonFields.h"

namespace {

namespace Rpc = ::Quillon::LanguageServer::JsonRpc;
using ::Quillon::Platform::JsonException;
using ::Quillon::Platform::JsonValue;
using ::Quillon::Platform::JsonWriter;

struct Base {
  std::optional<std::u16string> Name;
  int32_t Count = 0;
  // The list is built once, on the first call, and handed out by reference; Derived embeds this
  // same list in its own.
  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<Base>("Base", Rpc::Field("name", &Base::Name), Rpc::Field("count", &Base::Count));
    return fields;
  }
};

struct Derived : Base {
  bool Flag = false;
  std::optional<int32_t> Always;
  std::u16string Text;
  std::u16string Computed() const { return u"c" + std::u16string(Name.value_or(u"")); }
  // The order here is the output order, so the members of Base appear after "flag" and not at the
  // front.
  static const auto& JsonFields() {
    static const auto fields = Rpc::Fields<Derived>("Derived",
        Rpc::Field<Rpc::FieldRule::OmitDefault>("flag", &Derived::Flag),
        Base::JsonFields(),
        Rpc::Field<Rpc::FieldRule::Always>("always", &Derived::Always),
        Rpc::FieldVia<Rpc::NullAsEmpty>("text", &Derived::Text),
        Rpc::Field("computed", &Derived::Computed));
    return fields;
  }
};

// It still inherits a callable JsonFields(), but that list is made for Base and knows nothing of
// Extra.
struct WithoutOwnList : Base {
  int32_t Extra = 0;
};

static_assert(Rpc::HasJsonFields<Base> && Rpc::HasJsonFields<Derived>);
// A record that only inherits a list would silently lose its own members.
static_assert(!Rpc::HasJsonFields<WithoutOwnList>);

std::string Write(const Derived& d) {
  std::string text;
  JsonWriter w(text);
  Rpc::WriteFields(w, d);
  return text;
}

TEST(JsonFieldsTest, WritesInListOrderByTheRules) {
  Derived d;
  // Three rules meet in one text: the false flag and the empty name are left out, the empty
  // "always" is written as null, and a zero count is written because plain fields keep their
  // default.
  EXPECT_EQ(Write(d), R"({"count":0,"always":null,"text":"","computed":"c"})");
  d.Flag = true;
  d.Name = u"n";
  d.Always = 3;
  EXPECT_EQ(Write(d), R"({"flag":true,"name":"n","count":0,"always":3,"text":"","computed":"cn"})");
}

TEST(JsonFieldsTest, ReadsByExactNameLastOneWinsAndComputedMembersAreNotRead) {
  Derived d;
  // "Name" does not match "name", "count" converts from a string, and the null text becomes empty.
  // The count of 9 belongs to a nested object and must not reach the outer record.
  Rpc::ReadFields(JsonValue::Parse(R"({"Name":"x","name":"a","count":"4","name":"b","text":null,"computed":"z","nested":{"count":9}})"), d);
  EXPECT_EQ(d.Name, u"b");
  EXPECT_EQ(d.Count, 4);
  EXPECT_EQ(d.Text, u"");
  EXPECT_FALSE(d.Flag);
  EXPECT_THROW(Rpc::ReadFields(JsonValue::Parse(R"({"count":1.5})"), d), JsonException);
  // The top level must be an object; an array is refused instead of being read as a record without
  // members.
  EXPECT_THROW(Rpc::ReadFields(JsonValue::Parse(R"([1])"), d), JsonException);
}

}  // namespace
