#pragma once
// A declaration's qualified name as its node keeps it, in one word.
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "text/Names.h"

namespace Quillon::PHP::Nodes::Ast {

// A declaration's qualified name and its text, owned by the node in one word:
// the tables find a node by its name again when its file changes, after the
// tree may be gone. A simple name (no namespace parts, not fully qualified)
// is kept as the name alone, which is its text too; any other in a record of
// its own with its full text.
class KeptName {
 public:
  explicit KeptName(const Syntax::QualifiedName& name);
  KeptName(const KeptName&) = delete;
  KeptName& operator=(const KeptName&) = delete;
  ~KeptName();

  Syntax::QualifiedName Qualified() const;
  // The name's text with its namespace, valid while this lives.
  std::u16string_view Text() const;

 private:
  struct Record;
  // A record's address carries this bit; a name's text block is aligned, so
  // the word of a name never does.
  static constexpr uintptr_t kRecordBit = 1;
  uintptr_t Bits() const {
    uintptr_t bits;
    std::memcpy(&bits, storage_, sizeof(bits));
    return bits;
  }
  bool IsRecord() const { return (Bits() & kRecordBit) != 0; }
  const Record* RecordOf() const { return reinterpret_cast<const Record*>(Bits() & ~kRecordBit); }
  const Syntax::Name& Simple() const { return *std::launder(reinterpret_cast<const Syntax::Name*>(storage_)); }
  alignas(Syntax::Name) unsigned char storage_[sizeof(Syntax::Name)];
};
static_assert(sizeof(KeptName) == sizeof(uintptr_t));

}  // namespace Quillon::PHP::Nodes::Ast
