#include "platform/FastCast.h"

#include <gtest/gtest.h>

#include <thread>
#include <typeinfo>
#include <vector>

namespace Quillon {
namespace {

// Interfaces as virtual bases, as the declaration nodes have them: a
// cross-cast from one interface to another moves the pointer by a different
// offset in each most-derived class.
struct INamed {
  virtual ~INamed() = default;
  int NameTag = 1;
};
struct ITyped {
  virtual ~ITyped() = default;
  int TypeTag = 2;
};
struct Base : virtual INamed {
  int BaseTag = 3;
};
struct Both : Base, virtual ITyped {
  long Padding[3] = {};
};
struct BothWider : Base, virtual ITyped {
  long Padding[40] = {};
  int Wider = 4;
};
struct NamedOnly : virtual INamed {};

TEST(FastCastTest, AnswersAsTheRuntimeDoesTwice) {
  Both both;
  BothWider wider;
  NamedOnly named;
  std::vector<INamed*> sources = {&both, &wider, &named, nullptr};
  // Twice: the first round fills the tables, the second answers from them.
  for (int round = 0; round < 2; ++round) {
    for (INamed* p : sources) {
      EXPECT_EQ(FastCast<ITyped>(p), dynamic_cast<ITyped*>(p));
      EXPECT_EQ(FastCast<Base>(p), dynamic_cast<Base*>(p));
      EXPECT_EQ(FastCast<BothWider>(p), dynamic_cast<BothWider*>(p));
      const INamed* c = p;
      EXPECT_EQ(FastCast<const ITyped>(c), dynamic_cast<const ITyped*>(c));
    }
  }
  ASSERT_NE(FastCast<ITyped>(static_cast<INamed*>(&wider)), nullptr);
  EXPECT_EQ(FastCast<ITyped>(static_cast<INamed*>(&wider))->TypeTag, 2);
  EXPECT_EQ(FastCast<BothWider>(static_cast<INamed*>(&wider))->Wider, 4);
  // An upcast needs no look-up.
  EXPECT_EQ(FastCast<INamed>(&both), static_cast<INamed*>(&both));
}

// Final classes reached in each way a source can lie inside them. Their
// casts answer from the object's own class before any table.
struct FinalBoth final : Base, virtual ITyped {
  int Tag = 5;
};
struct FinalTyped final : ITyped {
  int Tag = 6;
};
// A final class whose only ITyped is a private base: the runtime refuses a
// cast from that ITyped even though the object is of the target class.
struct Hidden : private ITyped {
  virtual ~Hidden() = default;
  ITyped* AsTyped() { return this; }
};
struct FinalHidden final : Hidden {};
// An ITyped held as a member is an object of its own class, not a part of
// the final class that holds it.
struct FinalHolder final : INamed {
  FinalTyped Member;
};

TEST(FastCastTest, FinalTargetsAnswerAsTheRuntimeDoes) {
  FinalBoth both;
  FinalTyped typed;
  FinalHidden hidden;
  FinalHolder holder;
  Both notFinal;
  struct Case {
    const char* what;
    ITyped* p;
  };
  const Case cases[] = {
      {"through a virtual base", &both},
      {"through a non-virtual base", &typed},
      {"through a private base", hidden.AsTyped()},
      {"a member of a final class", &holder.Member},
      {"of a class derived from a non-final one", &notFinal},
      {"null", nullptr},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      EXPECT_EQ(FastCast<FinalBoth>(c.p), dynamic_cast<FinalBoth*>(c.p)) << c.what;
      EXPECT_EQ(FastCast<FinalTyped>(c.p), dynamic_cast<FinalTyped*>(c.p)) << c.what;
      EXPECT_EQ(FastCast<FinalHidden>(c.p), dynamic_cast<FinalHidden*>(c.p)) << c.what;
      EXPECT_EQ(FastCast<FinalHolder>(c.p), dynamic_cast<FinalHolder*>(c.p)) << c.what;
      const ITyped* constant = c.p;
      EXPECT_EQ(FastCast<const FinalBoth>(constant), dynamic_cast<const FinalBoth*>(constant)) << c.what;
    }
  }
  ASSERT_EQ(FastCast<FinalBoth>(static_cast<ITyped*>(&both)), &both);
  EXPECT_EQ(FastCast<FinalBoth>(static_cast<INamed*>(&both))->Tag, 5);
  EXPECT_EQ(FastCast<FinalHidden>(hidden.AsTyped()), nullptr);
}

// Classes of their own, so that their tables start empty.
struct ITagged {
  virtual ~ITagged() = default;
};
struct Tagged : ITagged {
  long Padding = 0;
  int Tag = 7;
};
struct Untagged : ITagged {};

TEST(FastCastTest, AClassPushedOutOfItsOwnSlotIsStillAnsweredRight) {
  // Type addresses a multiple of 2^20 apart fall on one slot: strangers
  // planted there, claiming an offset, take the first slots of the window of
  // both real classes, which must not be answered from a stranger's entry.
  auto& table = Detail::g_fastCastSlots<Tagged, ITagged>;
  Tagged tagged;
  Untagged untagged;
  for (ITagged* p : {static_cast<ITagged*>(&tagged), static_cast<ITagged*>(&untagged)}) {
    const std::type_info& info = typeid(*p);
    const uintptr_t type = reinterpret_cast<uintptr_t>(&info);
    for (uintptr_t k = 1; k <= 2; ++k) table.Remember(type + (k << 20), true, 64);
  }
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(FastCast<Tagged>(static_cast<ITagged*>(&tagged)), &tagged);
    EXPECT_EQ(FastCast<Tagged>(static_cast<ITagged*>(&untagged)), nullptr);
  }
  EXPECT_EQ(FastCast<Tagged>(static_cast<ITagged*>(&tagged))->Tag, 7);
}

TEST(FastCastTest, SharedPointersShareOwnership) {
  std::shared_ptr<INamed> p = std::make_shared<Both>();
  std::shared_ptr<ITyped> typed = FastPointerCast<ITyped>(p);
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed.get(), dynamic_cast<ITyped*>(p.get()));
  EXPECT_EQ(p.use_count(), 2);
  EXPECT_EQ(FastPointerCast<NamedOnly>(p), nullptr);
  std::shared_ptr<Base> moved = FastPointerCast<Base>(std::move(p));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved.use_count(), 2);  // `typed` and `moved`
}

TEST(FastCastTest, ThreadsFillingOneTableAgree) {
  std::vector<std::unique_ptr<INamed>> objects;
  for (int i = 0; i < 64; ++i) {
    if (i % 3 == 0) objects.push_back(std::make_unique<Both>());
    else if (i % 3 == 1) objects.push_back(std::make_unique<BothWider>());
    else objects.push_back(std::make_unique<NamedOnly>());
  }
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < 2000; ++r)
        for (auto& o : objects)
          if (FastCast<ITyped>(o.get()) != dynamic_cast<ITyped*>(o.get())) ++wrong[t];
    });
  }
  for (auto& th : threads) th.join();
  for (int w : wrong) EXPECT_EQ(w, 0);
}

TEST(FastCastTest, ClassesSharingASlotAreAllRememberedAndNeverConfused) {
  // Type addresses a multiple of 2^20 apart fall on one slot.
  Detail::FastCastSlots slots;
  auto type = [](uintptr_t k) { return (k + 1) << 20; };
  auto offsetOf = [](uintptr_t k) { return static_cast<std::ptrdiff_t>(k) * 8 - 16; };
  for (uintptr_t k = 0; k < 4; ++k) slots.Remember(type(k), k != 2, offsetOf(k));
  for (uintptr_t k = 0; k < 4; ++k) {
    bool found = true;
    std::ptrdiff_t offset = -1;
    ASSERT_TRUE(slots.Find(type(k), found, offset)) << k;
    EXPECT_EQ(found, k != 2) << k;
    EXPECT_EQ(offset, k != 2 ? offsetOf(k) : 0) << k;
  }
  // More than the window holds: some are forgotten, none answers for another.
  for (uintptr_t k = 4; k < 9; ++k) slots.Remember(type(k), true, offsetOf(k));
  for (uintptr_t k = 0; k < 9; ++k) {
    bool found = false;
    std::ptrdiff_t offset = 0;
    if (slots.Find(type(k), found, offset)) {
      EXPECT_EQ(found, k != 2) << k;
      EXPECT_EQ(offset, k != 2 ? offsetOf(k) : 0) << k;
    }
  }
  bool found = false;
  std::ptrdiff_t offset = 0;
  EXPECT_TRUE(slots.Find(type(8), found, offset));
  EXPECT_FALSE(slots.Find(type(20), found, offset));
}

}  // namespace
}  // namespace Quillon
