// The remembered offsets of NodeCast must give the same pointer as dynamic_cast
// for every most-derived class, cross-casts to a second base (a non-zero
// offset) and refusals included, however the classes alternate.
#include <gtest/gtest.h>

#include "syntax/NodeCast.h"

using Quillon::PHP::Syntax::Ast::NodeCast;

namespace {

struct Base {
  virtual ~Base() = default;
  int Pad = 0;
};
struct Marker {
  virtual ~Marker() = default;
  long Tag = 7;
};
struct Plain : Base {};
struct Marked : Base, Marker {};
struct MarkedDeeper : Marked {
  double More = 0;
};
struct PaddedMarked : Base {
  char Room[40] = {};
};
struct LateMarked : PaddedMarked, Marker {};

TEST(NodeCastTest, AgreesWithDynamicCastAcrossClassesAndRepeats) {
  Plain plain;
  Marked marked;
  MarkedDeeper deeper;
  LateMarked late;
  Base* nodes[] = {&plain, &marked, &deeper, &late};
  for (int round = 0; round < 3; ++round) {
    for (Base* n : nodes) {
      EXPECT_EQ(NodeCast<Marker>(n), dynamic_cast<Marker*>(n));
      EXPECT_EQ(NodeCast<Marked>(n), dynamic_cast<Marked*>(n));
      EXPECT_EQ(NodeCast<const Marker>(static_cast<const Base*>(n)), dynamic_cast<const Marker*>(n));
      EXPECT_EQ(NodeCast<Base>(n), n);
    }
  }
  // The offsets differ per class: a second base sits further in for the
  // padded class, so one remembered offset would misplace the other.
  EXPECT_NE(reinterpret_cast<char*>(NodeCast<Marker>(static_cast<Base*>(&late))) - reinterpret_cast<char*>(&late),
            reinterpret_cast<char*>(NodeCast<Marker>(static_cast<Base*>(&marked))) - reinterpret_cast<char*>(&marked));
  EXPECT_EQ(NodeCast<Marker>(static_cast<Base*>(nullptr)), nullptr);
  EXPECT_EQ(NodeCast<Marker>(static_cast<Base*>(&plain)), nullptr);
}

}  // namespace
