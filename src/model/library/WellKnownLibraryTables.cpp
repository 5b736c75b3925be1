/*
 * Answers function lookups from a single book, testing the name before the provider is asked, so
 * other names cost no more than a string comparison.
 */
#include "model/library/WellKnownLibraryTables.h"

#include "model/library/LibraryNodesProvider.h"

namespace Quillon::PHP::Nodes::Builtin {

const WellKnownLibraryTables& WellKnownLibraryTables::Instance() {
  // The instance is never deleted, so references to it stay valid even while other static objects
  // are being destroyed at exit.
  static const auto* instance = new WellKnownLibraryTables();
  return *instance;
}

bool WellKnownLibraryTables::IsWellKnownFunctionName(const Syntax::QualifiedName& name) {
  if (!name.Namespaces().empty()) return false;
  const std::u16string_view text = name.Name().Value();
  // The size test must come before text[4] is read: "apcu" alone stops there, while "apcu_fetch"
  // passes.
  return text.size() > 4 && text.starts_with(u"apcu") && text[4] == u'_';
}

std::shared_ptr<const Tables::ITableFunction> WellKnownLibraryTables::GetFunction(const Syntax::QualifiedName& name) const {
  if (!IsWellKnownFunctionName(name)) return nullptr;
  // The provider keeps the book's library once read, per language.
  std::shared_ptr<Library::LibraryNode> book;
  if (!LibraryNodesProvider::Instance().TryGetBook(u"apcu", book) || !book) return nullptr;
  return book->GetFunction(name);
}

}  // namespace Quillon::PHP::Nodes::Builtin
