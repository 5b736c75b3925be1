#include "model/ast/KeptName.h"

#include "model/ast/NodeSupport.h"

namespace Quillon::PHP::Nodes::Ast {

struct KeptName::Record {
  Syntax::QualifiedName Qualified;
  Syntax::Name Text;
};

KeptName::KeptName(const Syntax::QualifiedName& name) {
  if (name.Namespaces().empty() && !name.IsFullyQualifiedName()) {
    ::new (static_cast<void*>(storage_)) Syntax::Name(name.Name());
    return;
  }
  static_assert(alignof(Record) > kRecordBit);
  const uintptr_t bits = reinterpret_cast<uintptr_t>(new Record{name, Support::FullName(name)}) | kRecordBit;
  std::memcpy(storage_, &bits, sizeof(bits));
}

KeptName::~KeptName() {
  if (IsRecord()) delete RecordOf();
  else Simple().~Name();
}

Syntax::QualifiedName KeptName::Qualified() const {
  return IsRecord() ? RecordOf()->Qualified : Syntax::QualifiedName(Simple());
}

std::u16string_view KeptName::Text() const { return IsRecord() ? RecordOf()->Text.Value() : Simple().Value(); }

}  // namespace Quillon::PHP::Nodes::Ast
