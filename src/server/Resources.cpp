/*
 * Holds the server's user-visible texts as key and text pairs and hands them out by key. Each
 * accessor passes its own name as the key to the one table behind ResourceManager(), which is
 * built from the array below, and returns the string it gets back. Nothing here fills in a {0}, so
 * such texts leave with the placeholder still in them.
 */
#include "server/Resources.h"

namespace Quillon::PHP::LanguageServer {

namespace {
// Keys are plain strings that the compiler does not check against the accessors, so a renamed key
// has to change here and in its GetString call together. The rows stand in ordinal order of their
// keys, capitals before small letters, which is why implementation_1 follows UnncessaryFnError.
// RefactoringUnsafeChangeDesc and UnncessaryFnError have no accessor below and are reached by key
// through ResourceManager().
const Platform::StringTableEntry Entries[] = {
    {"AutoFqnDetail", u"(auto FQN) {0}"},
    {"AutoImportDetail", u"(auto import) {0}"},
    {"FormattingSyntaxError", u"Cannot format code with syntax errors."},
    {"Hint", u"Hint"},
    {"ImplementAbstracts", u"Implement abstracts"},
    {"ImportAllCodeAction", u"Import all ..."},
    {"PhpDocVarTypeHint", u"Expected type of the variable."},
    {"RefactoringNonUserCodeRename", u"Cannot rename a built-in symbol."},
    {"RefactoringNotSupported", u"Refactoring does not support this location."},
    {"RefactoringSyntaxError", u"Refactoring cannot be completed. Please fix syntax errors first."},
    {"RefactoringUnsafeChangeDesc", u"This refactoring needs to be reviewed."},
    {"RefactoringUnsafeChangeLabel", u"Unsafe refactoring"},
    {"RemoveCodeAction", u"Remove ..."},
    {"Returns", u"Returns"},
    {"SortUses", u"Sort Uses"},
    {"UnncessaryFnError", u"The function '{0}' is declared but not used."},
    {"implementation_1", u"1 implementation"},
    {"implementation_n", u"{0} implementations"},
    {"override_1", u"1 override"},
    {"override_n", u"{0} overrides"},
    {"prototype", u"prototype"},
    {"reference_1", u"1 reference"},
    {"reference_n", u"{0} references"},
    {"use_1", u"1 use"},
    {"use_n", u"{0} uses"},
};
}  // namespace

const Platform::StringTable& Resources::ResourceManager() {
  // A local static is initialized once even when several threads make the first call together, so
  // callers need no lock to obtain the table. The reference returned stays valid until the statics
  // are destroyed at process exit.
  static const Platform::StringTable table("Quillon.PHP.LanguageServer.Resources.Resources", Entries);
  return table;
}

// The accessors keep no copy of the text: each call does a fresh lookup and gives the caller a
// string of its own.
std::u16string Resources::AutoFqnDetail() { return ResourceManager().GetString("AutoFqnDetail"); }
std::u16string Resources::AutoImportDetail() { return ResourceManager().GetString("AutoImportDetail"); }
std::u16string Resources::FormattingSyntaxError() { return ResourceManager().GetString("FormattingSyntaxError"); }
std::u16string Resources::Hint() { return ResourceManager().GetString("Hint"); }
std::u16string Resources::ImplementAbstracts() { return ResourceManager().GetString("ImplementAbstracts"); }
std::u16string Resources::ImportAllCodeAction() { return ResourceManager().GetString("ImportAllCodeAction"); }
std::u16string Resources::PhpDocVarTypeHint() { return ResourceManager().GetString("PhpDocVarTypeHint"); }
std::u16string Resources::RefactoringNonUserCodeRename() { return ResourceManager().GetString("RefactoringNonUserCodeRename"); }
std::u16string Resources::RefactoringNotSupported() { return ResourceManager().GetString("RefactoringNotSupported"); }
std::u16string Resources::RefactoringSyntaxError() { return ResourceManager().GetString("RefactoringSyntaxError"); }
std::u16string Resources::RefactoringUnsafeChangeLabel() { return ResourceManager().GetString("RefactoringUnsafeChangeLabel"); }
std::u16string Resources::RemoveCodeAction() { return ResourceManager().GetString("RemoveCodeAction"); }
std::u16string Resources::Returns() { return ResourceManager().GetString("Returns"); }
std::u16string Resources::SortUses() { return ResourceManager().GetString("SortUses"); }
// Count captions come in pairs: the _1 text already contains its number, while the _n text needs
// one put in. For references, a count of 1 takes "1 reference" as it is, and a count of 3 turns
// "{0} references" into "3 references". The caller picks the form.
std::u16string Resources::implementation_1() { return ResourceManager().GetString("implementation_1"); }
std::u16string Resources::implementation_n() { return ResourceManager().GetString("implementation_n"); }
std::u16string Resources::override_1() { return ResourceManager().GetString("override_1"); }
std::u16string Resources::override_n() { return ResourceManager().GetString("override_n"); }
std::u16string Resources::prototype() { return ResourceManager().GetString("prototype"); }
std::u16string Resources::reference_1() { return ResourceManager().GetString("reference_1"); }
std::u16string Resources::reference_n() { return ResourceManager().GetString("reference_n"); }
std::u16string Resources::use_1() { return ResourceManager().GetString("use_1"); }
std::u16string Resources::use_n() { return ResourceManager().GetString("use_n"); }

}  // namespace Quillon::PHP::LanguageServer
