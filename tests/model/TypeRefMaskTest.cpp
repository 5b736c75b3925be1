/*
 * Checks how a 64-bit type mask is read: bits 0 to 61 are slots that get listed and counted, bit
 * 62 is the subclass flag and bit 63 the hint flag. One test runs a table of masks, the next
 * covers flags, union, equality and hash, and the last fixes the numeric values of node kinds.
 */
#include <gtest/gtest.h>

#include "model/contracts/NodeKind.h"
#include "model/contracts/TypeRefMask.h"

using Quillon::PHP::Nodes::NodeKind;
using Quillon::PHP::Nodes::TypeRef::TypeRefMask;

namespace {

struct MaskCase {
  uint64_t Mask;
  const char* Text;
  int32_t Count;
  bool Single;
};

TEST(TypeRefMaskTest, TextCountAndSingleTypeFollowTheSlotBitsOnly) {
  // All 64 bits set is a case of its own: it reads as "mixed" and counts as the largest int32_t,
  // not as 62 slots. Elsewhere flags add nothing to the count, so bits 63, 62 and 61 together
  // count 1.
  const MaskCase cases[] = {
      {~0ull, "mixed", 2147483647, false},
      {0x8000000000000000ull, "void (hint)", 0, false},
      {0, "void", 0, false},
      {0x4000000000000000ull | 1 | 4, "0,2", 2, false},
      {0x4000000000000000ull | 4, "2", 1, true},
      {0x3FFFFFFFFFFFFFFFull, "", 62, false},
      {0xC000000000000000ull | (1ull << 61), "61 (hint)", 1, true},
      {0x7FFFFFFFFFFFFFFFull, "", 62, false},
  };
  for (const MaskCase& c : cases) {
    TypeRefMask mask(c.Mask);
    SCOPED_TRACE(c.Mask);
    // An empty text skips this comparison; the masks with 62 slots set use it.
    if (*c.Text) {
      EXPECT_EQ(mask.ToUtf8String(), c.Text);
    }
    EXPECT_EQ(mask.Count(), c.Count);
    EXPECT_EQ(mask.IsSingleType(), c.Single);
  }
  EXPECT_EQ(TypeRefMask(0x3FFFFFFFFFFFFFFFull).ToUtf8String().substr(0, 6), "0,1,2,");
  EXPECT_EQ(TypeRefMask(2).ToString(), u"1");
}

TEST(TypeRefMaskTest, FlagsUnionEqualityAndHash) {
  TypeRefMask hinted(0x8000000000000001ull);
  EXPECT_TRUE(hinted.IsHint());
  EXPECT_FALSE(hinted.IncludesSubclasses());
  EXPECT_TRUE(TypeRefMask(0x4000000000000000ull).IncludesSubclasses());
  EXPECT_EQ((TypeRefMask(1) | TypeRefMask(0x4000000000000002ull)).Mask(), 0x4000000000000003ull);
  EXPECT_TRUE(TypeRefMask(5) == 5ull);
  EXPECT_FALSE(TypeRefMask(5) == TypeRefMask(0x8000000000000005ull));
  // The halves 1 and 2 fold to 3, as an exclusive or would give.
  EXPECT_EQ(TypeRefMask(0x0000000100000002ull).GetHashCode(), 3);
  EXPECT_EQ(TypeRefMask::AnyType().GetHashCode(), 0);
  EXPECT_EQ(TypeRefMask::VoidTypeName, u"void");
  EXPECT_EQ(TypeRefMask::ObjectTypeName, u"object");
}

TEST(NodeKindTest, CombinedKindsAreTheirParts) {
  EXPECT_EQ(static_cast<int32_t>(NodeKind::TypeMask), 1 | 2 | 4 | 8 | 16 | 32 | 128 | 256);
  EXPECT_EQ(NodeKind::Method, NodeKind::Function | NodeKind::IsTypeMember);
  EXPECT_EQ(static_cast<int32_t>(NodeKind::MagicConstant), 1056);
  EXPECT_EQ(static_cast<int32_t>(NodeKind::Field), 514);
  EXPECT_EQ(static_cast<int32_t>(NodeKind::ClassConstant), 544);
  EXPECT_EQ(NodeKind::Namespace & NodeKind::TypeMask, NodeKind::Unknown);
  EXPECT_EQ(static_cast<int32_t>(NodeKind::TentativeType), 1048576);
}

}  // namespace
