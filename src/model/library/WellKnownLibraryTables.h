#pragma once
// The functions of an extension that code calls often enough to resolve
// even when the project has not selected its book (APCu's apcu_*): the
// analysis consults these tables for a function that the project's tables
// do not know. Only the one book is ever read, and only on the first call of
// such a name.
#include <memory>
#include <string_view>

#include "model/contracts/Tables.h"

namespace Quillon::PHP::Nodes::Builtin {

class WellKnownLibraryTables final : public Tables::ITables {
 public:
  // The one shared instance.
  static const WellKnownLibraryTables& Instance();

  // Never changes: the book it reads is read only.
  int32_t Version() const override { return 0; }
  std::shared_ptr<const Tables::ITableType> GetClass(const Syntax::QualifiedName&) const override { return nullptr; }
  // A global name "apcu_..." from the "apcu" book in the current language;
  // none for any other name or when the book cannot be read.
  std::shared_ptr<const Tables::ITableFunction> GetFunction(const Syntax::QualifiedName& name) const override;
  std::shared_ptr<const Tables::ITableConstant> GetConstant(const Syntax::QualifiedName&) const override { return nullptr; }
  std::shared_ptr<const Tables::ITableVar> GetGlobalVar(std::u16string_view) const override { return nullptr; }
  std::shared_ptr<const Project::IFileInfo> GetFile(std::u16string_view) const override { return nullptr; }

  // Whether a function name is one these tables answer for.
  static bool IsWellKnownFunctionName(const Syntax::QualifiedName& name);
};

}  // namespace Quillon::PHP::Nodes::Builtin
