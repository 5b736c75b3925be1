// The token value: one numeric word with several views, and a reference part that
// setters clear.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "parser/SemanticValueType.h"

using namespace Quillon::PHP::Syntax;

TEST(TokenValueTest, NumericViewsShareOneWord) {
  SemanticValueType v;
  EXPECT_FALSE(v.Bool());
  v.SetDouble(0.5);
  EXPECT_TRUE(v.Bool());
  v.SetKind(-1);
  EXPECT_EQ(v.Kind(), -1);
  EXPECT_EQ(v.Long(), -1);
  v.SetSpanValue(Quillon::PHP::Text::Span(10, 2));
  EXPECT_EQ(v.SpanValue(), Quillon::PHP::Text::Span(10, 2));
  EXPECT_EQ(v.Long(), (int64_t{2} << 32) | 10);
}

TEST(TokenValueTest, SettersClearTheReferencePart) {
  SemanticValueType v;
  v.SetLong(7);
  v.SetReadOnlyMemory_Char({nullptr, u"abc"});
  v.SetString(std::make_shared<const std::u16string>(u"x"));
  EXPECT_TRUE(v.ReadOnlyMemory_Char().View.empty());
  EXPECT_EQ(*v.String(), u"x");
  EXPECT_EQ(v.Long(), 7);  // the numeric word is kept

  v.SetReadOnlyMemory_Char({nullptr, u"abc"});
  EXPECT_FALSE(v.Object());
  EXPECT_EQ(v.String(), nullptr);
}

TEST(TokenValueTest, StringOfAnOwnerKeepsTheOwnerOnce) {
  auto store = std::make_shared<const std::array<std::u16string, 2>>(std::array<std::u16string, 2>{u"first", u"second"});
  std::shared_ptr<const void> owner = store;
  SemanticValueType v;
  v.SetReadOnlyMemory_Char({nullptr, u"abc"});
  v.SetString(&(*store)[0], owner);
  EXPECT_EQ(*v.String(), u"first");
  EXPECT_EQ(v.Object().Kind, ValueObjectKind::String);
  EXPECT_TRUE(v.ReadOnlyMemory_Char().View.empty());
  EXPECT_EQ(owner.use_count(), 3);
  // Another string of the same owner takes the slot's reference over.
  v.SetString(&(*store)[1], owner);
  EXPECT_EQ(*v.StringShared(), u"second");
  EXPECT_EQ(owner.use_count(), 3);
  // The value alone keeps the owner alive.
  SemanticValueType copy = v;
  EXPECT_EQ(owner.use_count(), 4);
  store.reset();
  owner.reset();
  EXPECT_EQ(*copy.String(), u"second");
  // A string of another owner drops the first one's reference.
  auto other = std::make_shared<const std::u16string>(u"other");
  v.SetString(other.get(), other);
  EXPECT_EQ(*v.String(), u"other");
  EXPECT_EQ(other.use_count(), 2);
  EXPECT_EQ(*copy.String(), u"second");
}

// The rarely used parts (an owner of the text memory, the second slot) are kept
// apart from the value; copies and moves carry them like the rest.
TEST(TokenValueTest, OwnerOfTheTextAndSecondSlotTravelWithCopies) {
  auto text = std::make_shared<const std::u16string>(u"source text");
  std::u16string_view view = *text;
  SemanticValueType v;
  v.SetSpanValue(Quillon::PHP::Text::Span(1, 2));
  v.SetReadOnlyMemory_Char({text, view.substr(0, 6)});
  EXPECT_EQ(v.ReadOnlyMemory_Char().Owner, text);

  SemanticValueType copy = v;
  SemanticValueType assigned;
  assigned.SetString(std::make_shared<const std::u16string>(u"old"));
  assigned = copy;
  std::weak_ptr<const std::u16string> watch = text;
  text.reset();
  v = SemanticValueType();
  ASSERT_FALSE(watch.expired());  // the copies keep the text alive
  EXPECT_EQ(copy.ReadOnlyMemory_Char().View, u"source");
  EXPECT_EQ(assigned.ReadOnlyMemory_Char().View, u"source");
  EXPECT_EQ(assigned.String(), nullptr);
  EXPECT_EQ(assigned.SpanValue(), Quillon::PHP::Text::Span(1, 2));

  // Attaching the text keeps the object slots and the flag; setting a string drops the owner.
  QualifiedName name(Name(u"C"), {Name(u"A")}, true);
  SemanticValueType q;
  q.SetQualifiedNameReference(QualifiedNameRef(Quillon::PHP::Text::Span(0, 3), name));
  q.AttachReadOnlyMemory_Char({copy.ReadOnlyMemory_Char().Owner, u"A\\C"});
  SemanticValueType moved = std::move(q);
  EXPECT_EQ(moved.ReadOnlyMemory_Char().View, u"A\\C");
  EXPECT_TRUE(moved.QualifiedNameReference().QualifiedName.IsFullyQualifiedName());
  EXPECT_EQ(moved.QualifiedNameReference().QualifiedName.Namespaces()[0].Value(), u"A");
  ReferenceTypes refs = moved.References();
  EXPECT_TRUE(refs.Object2);
  EXPECT_EQ(refs.Flag, 1);
  EXPECT_EQ(refs.Memory.View, u"A\\C");
  SemanticValueType rebuilt;
  rebuilt.SetReferences(refs);
  EXPECT_EQ(rebuilt.QualifiedNameReference().QualifiedName.Name().Value(), u"C");
  EXPECT_EQ(rebuilt.ReadOnlyMemory_Char().Owner, refs.Memory.Owner);

  copy.SetString(std::make_shared<const std::u16string>(u"x"));
  assigned.SetString(std::make_shared<const std::u16string>(u"y"));
  moved.SetString(std::make_shared<const std::u16string>(u"z"));
  rebuilt.SetString(std::make_shared<const std::u16string>(u"w"));
  refs = {};
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(moved.Object2());
  EXPECT_TRUE(moved.ReadOnlyMemory_Char().View.empty());
}

TEST(TokenValueTest, WrongObjectKindIsABadCast) {
  SemanticValueType v;
  v.SetHereDocValue(std::make_shared<const HereDocTokenValue>(u"EOT"));
  EXPECT_THROW(v.String(), std::bad_cast);
  EXPECT_EQ(v.HereDocValue()->Label(), u"EOT");
}

TEST(TokenValueTest, HereDocValueWithIndentation) {
  auto value = std::make_shared<const HereDocTokenValue>(u"EOT", u"  ");
  EXPECT_EQ(HereDocTokenValue::WithIndentation(value, u"  "), value);
  auto changed = HereDocTokenValue::WithIndentation(value, u"\t");
  EXPECT_NE(changed, value);
  EXPECT_EQ(changed->Indentation(), u"\t");
  EXPECT_EQ(value->Indentation(), u"  ");
  EXPECT_TRUE(value->Equals(value->Clone().get()));
  EXPECT_FALSE(value->Equals(changed.get()));
  EXPECT_FALSE(value->Equals(nullptr));
}

TEST(TokenValueTest, QualifiedNameReferenceRoundTrips) {
  SemanticValueType v;
  QualifiedName name(Name(u"C"), {Name(u"A"), Name(u"B")}, true);
  v.SetQualifiedNameReference(QualifiedNameRef(Quillon::PHP::Text::Span(3, 5), name));
  QualifiedNameRef back = v.QualifiedNameReference();
  EXPECT_EQ(back.Span, Quillon::PHP::Text::Span(3, 5));
  EXPECT_EQ(back.QualifiedName.Name().Value(), u"C");
  ASSERT_EQ(back.QualifiedName.Namespaces().size(), 2u);
  EXPECT_EQ(back.QualifiedName.Namespaces()[1].Value(), u"B");
  EXPECT_TRUE(back.QualifiedName.IsFullyQualifiedName());

  // Object keeps the span but drops the namespaces and the flag.
  v.SetString(std::make_shared<const std::u16string>(u"D"));
  EXPECT_EQ(v.SpanValue(), Quillon::PHP::Text::Span(3, 5));
  EXPECT_FALSE(v.Object2());
  EXPECT_EQ(v.Flag(), 0);
  EXPECT_THROW(v.QualifiedNameReference(), Quillon::Platform::ArgumentNullException);

  SemanticValueType empty;
  EXPECT_THROW(empty.QualifiedNameReference(), Quillon::Platform::ArgumentNullException);
}

TEST(TokenValueTest, ResetReleasesEveryPartAndLeavesTheEmptyValue) {
  auto text = std::make_shared<const std::u16string>(u"source");
  std::weak_ptr<const std::u16string> watch = text;
  auto str = std::make_shared<const std::u16string>(u"s");
  std::weak_ptr<const std::u16string> watchString = str;

  SemanticValueType withString;
  withString.SetLong(7);
  withString.SetString(std::move(str));
  SemanticValueType withMemory;
  withMemory.SetReadOnlyMemory_Char({text, *text});
  SemanticValueType withName;
  withName.SetQualifiedNameReference(
      QualifiedNameRef(Quillon::PHP::Text::Span(0, 3), QualifiedName(Name(u"C"), {Name(u"A")}, true)));
  withName.AttachReadOnlyMemory_Char({text, u"A\\C"});
  // Nothing counted: what is left behind is only written over.
  static const int node = 0;
  const std::u16string tableString = u"t";
  SemanticValueType borrowedString;
  borrowedString.AssignBorrowed(9, ObjectRef::Borrowed(&tableString, ValueObjectKind::String),
                                SemanticValueType::TableStringFlag, *text);
  SemanticValueType borrowedNode;
  borrowedNode.SetBorrowed(&node, ValueObjectKind::Node);
  borrowedNode.SetLong(-1);
  borrowedNode.AttachReadOnlyMemory_Char({nullptr, *text});
  text.reset();

  for (SemanticValueType* v : {&withString, &withMemory, &withName, &borrowedString, &borrowedNode}) {
    v->Reset();
    EXPECT_EQ(v->Long(), 0);
    EXPECT_FALSE(v->Object());
    EXPECT_EQ(v->Object().Kind, ValueObjectKind::None);
    EXPECT_FALSE(v->Object2());
    EXPECT_EQ(v->Flag(), 0);
    EXPECT_TRUE(v->ReadOnlyMemory_Char().View.empty());
    EXPECT_EQ(v->ReadOnlyMemory_Char().Owner, nullptr);
  }
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(watchString.expired());
}

// A move over every shape of slot, from every shape of value: the slot ends as
// the value was, lets go of what it held, and the value is left holding no
// object and no text owner.
TEST(TokenValueTest, MoveAssignmentTakesTheValueAndReleasesTheSlot) {
  static const int node = 0;
  struct Shape {
    const char* name;
    bool holdsString;  // keeps the string it is made with alive
    void (*make)(SemanticValueType&, const std::shared_ptr<const std::u16string>&);
  };
  const Shape shapes[] = {
      {"empty", false, [](SemanticValueType&, const std::shared_ptr<const std::u16string>&) {}},
      {"borrowed node", false,
       [](SemanticValueType& v, const std::shared_ptr<const std::u16string>&) {
         v.SetObject(ObjectRef::Borrowed(&node, ValueObjectKind::Node));
         v.SetLong(5);
       }},
      {"counted string", true, [](SemanticValueType& v, const std::shared_ptr<const std::u16string>& s) { v.SetString(s); }},
      {"string with text owner", true,
       [](SemanticValueType& v, const std::shared_ptr<const std::u16string>& s) {
         v.SetString(s);
         v.AttachReadOnlyMemory_Char({s, *s});
       }},
      {"qualified name", true,
       [](SemanticValueType& v, const std::shared_ptr<const std::u16string>& s) {
         v.SetQualifiedNameReference(
             QualifiedNameRef(Quillon::PHP::Text::Span(1, 4), QualifiedName(Name(*s), {Name(u"A")}, true)));
         v.AttachReadOnlyMemory_Char({s, *s});
       }},
  };
  for (const Shape& into : shapes) {
    for (const Shape& from : shapes) {
      SCOPED_TRACE(std::string(from.name) + " into " + into.name);
      auto held = std::make_shared<const std::u16string>(u"held");
      std::weak_ptr<const std::u16string> watchHeld = held;
      auto given = std::make_shared<const std::u16string>(u"given");
      std::weak_ptr<const std::u16string> watchGiven = given;

      SemanticValueType slot;
      into.make(slot, held);
      held.reset();
      SemanticValueType value;
      from.make(value, given);
      given.reset();
      SemanticValueType expected = value;

      slot = std::move(value);
      EXPECT_TRUE(watchHeld.expired());
      EXPECT_EQ(slot.Long(), expected.Long());
      EXPECT_EQ(slot.Object().Get(), expected.Object().Get());
      EXPECT_EQ(slot.Object().Kind, expected.Object().Kind);
      EXPECT_EQ(slot.Object2().Get(), expected.Object2().Get());
      EXPECT_EQ(slot.Flag(), expected.Flag());
      EXPECT_EQ(slot.ReadOnlyMemory_Char().View.data(), expected.ReadOnlyMemory_Char().View.data());
      EXPECT_EQ(slot.ReadOnlyMemory_Char().Owner, expected.ReadOnlyMemory_Char().Owner);
      EXPECT_FALSE(value.Object());
      EXPECT_FALSE(value.Object2());
      EXPECT_EQ(value.ReadOnlyMemory_Char().Owner, nullptr);

      // What the slot took lives as long as the slot and its copy hold it.
      expected.Reset();
      EXPECT_EQ(watchGiven.expired(), !from.holdsString);
      slot.Reset();
      EXPECT_TRUE(watchGiven.expired());
    }
  }
}

// A name whose string is looked up by its maker only when it is read: until
// then it reads as a table string (copies and moves too), every read asks the
// maker for the text it was given, and once the object slot or the text
// memory is written the maker is asked no more.
TEST(TokenValueTest, PendingStringIsMadeFromItsTextWhenRead) {
  struct Maker final : IPendingStrings {
    std::u16string Strings[2] = {u"list", u"other"};
    mutable std::vector<std::u16string> Asked;
    const std::u16string* PendingString(std::u16string_view text) const override {
      Asked.emplace_back(text);
      return text == Strings[0] ? &Strings[0] : &Strings[1];
    }
  } maker;
  const std::u16string source = u"function list() {}";
  SemanticValueType v;
  v.AssignPending(42, &maker, std::u16string_view(source).substr(9, 4));
  EXPECT_TRUE(maker.Asked.empty());
  EXPECT_EQ(v.Long(), 42);
  EXPECT_TRUE(v.IsTableString());
  EXPECT_TRUE(v.Object());
  EXPECT_EQ(v.Object().Kind, ValueObjectKind::String);

  // Read twice, and as a shared string that owns nothing.
  EXPECT_EQ(v.String(), &maker.Strings[0]);
  EXPECT_EQ(v.String(), &maker.Strings[0]);
  const SharedString shared = v.StringShared();
  EXPECT_EQ(shared.get(), &maker.Strings[0]);
  EXPECT_EQ(shared.use_count(), 0);
  EXPECT_EQ(maker.Asked, (std::vector<std::u16string>{u"list", u"list", u"list"}));

  SemanticValueType copied(v);
  SemanticValueType assigned;
  assigned = v;
  SemanticValueType moved;
  moved = SemanticValueType(v);
  for (const SemanticValueType* c : {&copied, &assigned, &moved}) {
    EXPECT_EQ(c->String(), &maker.Strings[0]);
    EXPECT_TRUE(c->IsTableString());
    EXPECT_EQ(c->Long(), 42);
  }

  // Text memory attached afterwards is not taken for the name's text.
  SemanticValueType attached(v);
  attached.AttachReadOnlyMemory_Char({nullptr, u"other"});
  const size_t asked = maker.Asked.size();
  EXPECT_EQ(attached.String(), &maker.Strings[0]);
  EXPECT_EQ(attached.MemoryView(), u"other");
  EXPECT_TRUE(attached.IsTableString());
  EXPECT_EQ(maker.Asked.size(), asked);

  // A node written over it is a node, and an empty value is empty.
  static const int node = 0;
  SemanticValueType overwritten(v);
  overwritten.SetBorrowed(&node, ValueObjectKind::Node);
  EXPECT_EQ(overwritten.Flag(), 0);
  EXPECT_THROW(overwritten.String(), std::bad_cast);
  SemanticValueType reset(v);
  reset.Reset();
  EXPECT_EQ(reset.String(), nullptr);
  EXPECT_EQ(maker.Asked.size(), asked);
}

TEST(TokenValueTest, BorrowedValueIntoAnEmptySlotReadsAsOverAnyValue) {
  // The slots the parser hands over: fresh, or emptied after holding counted
  // and recorded parts (which the reset let go of).
  auto owner = std::make_shared<const std::u16string>(u"owned");
  std::weak_ptr<const std::u16string> watch = owner;
  SemanticValueType fresh;
  SemanticValueType emptied;
  emptied.SetString(std::move(owner));
  emptied.AttachReadOnlyMemory_Char({std::make_shared<int>(1), u"text"});
  emptied.Reset();
  EXPECT_TRUE(watch.expired());

  const std::u16string tableString = u"name";
  const std::u16string source = u"$name = 1;";
  SemanticValueType expected;
  expected.AssignBorrowed(5, ObjectRef::Borrowed(&tableString, ValueObjectKind::String),
                          SemanticValueType::TableStringFlag, std::u16string_view(source).substr(1, 4));
  for (SemanticValueType* slot : {&fresh, &emptied}) {
    slot->AssignBorrowedToEmpty(5, ObjectRef::Borrowed(&tableString, ValueObjectKind::String),
                                SemanticValueType::TableStringFlag, std::u16string_view(source).substr(1, 4));
    EXPECT_EQ(slot->Long(), expected.Long());
    EXPECT_EQ(slot->String(), &tableString);
    EXPECT_EQ(slot->Object().Kind, ValueObjectKind::String);
    EXPECT_EQ(slot->Object().Pointer.use_count(), 0);
    EXPECT_EQ(slot->Flag(), expected.Flag());
    EXPECT_EQ(slot->MemoryView(), expected.MemoryView());
    EXPECT_EQ(slot->ReadOnlyMemory_Char().Owner, nullptr);
    slot->Reset();
  }

  struct Maker final : IPendingStrings {
    std::u16string String = u"list";
    const std::u16string* PendingString(std::u16string_view text) const override {
      return text == String ? &String : nullptr;
    }
  } maker;
  fresh.AssignPendingToEmpty(3, &maker, u"list");
  EXPECT_TRUE(fresh.IsTableString());
  EXPECT_EQ(fresh.String(), &maker.String);
  EXPECT_EQ(fresh.Long(), 3);

#if defined(__SANITIZE_ADDRESS__)
  // The checked build refuses a slot that still holds something counted.
  SemanticValueType holding;
  holding.SetString(std::make_shared<const std::u16string>(u"x"));
  EXPECT_THROW(holding.AssignBorrowedToEmpty(0, ObjectRef(), 0, {}), std::logic_error);
  EXPECT_EQ(*holding.String(), u"x");
#endif
}
