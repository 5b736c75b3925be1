#pragma once
// The texts the PHP server itself shows (code-lens captions, completion
// details, code-action titles, refactoring and formatting messages), looked up
// in the current user-interface culture. Only the neutral texts exist, so
// every culture falls back to them. Callers fill the placeholders themselves.
#include <string>

#include "platform/StringTables.h"

namespace Quillon::PHP::LanguageServer {

class Resources {
 public:
  Resources() = delete;
  // The server's table, made on first use and kept; other components look
  // texts up in it directly.
  static const Platform::StringTable& ResourceManager();

  static std::u16string AutoFqnDetail();  // "(auto FQN) {0}"
  static std::u16string AutoImportDetail();  // "(auto import) {0}"
  static std::u16string FormattingSyntaxError();  // "Cannot format code with syntax errors."
  static std::u16string Hint();  // "Hint"
  static std::u16string ImplementAbstracts();  // "Implement abstracts"
  static std::u16string ImportAllCodeAction();  // "Import all ..."
  static std::u16string PhpDocVarTypeHint();  // "Expected type of the variable."
  static std::u16string RefactoringNonUserCodeRename();  // "Cannot rename a built-in symbol."
  static std::u16string RefactoringNotSupported();  // "Refactoring does not support this location."
  static std::u16string RefactoringSyntaxError();  // "Refactoring cannot be completed. Please fix syntax errors first."
  static std::u16string RefactoringUnsafeChangeLabel();  // "Unsafe refactoring"
  static std::u16string RemoveCodeAction();  // "Remove ..."
  static std::u16string Returns();  // "Returns"
  static std::u16string SortUses();  // "Sort Uses"
  static std::u16string implementation_1();  // "1 implementation"
  static std::u16string implementation_n();  // "{0} implementations"
  static std::u16string override_1();  // "1 override"
  static std::u16string override_n();  // "{0} overrides"
  static std::u16string prototype();  // "prototype"
  static std::u16string reference_1();  // "1 reference"
  static std::u16string reference_n();  // "{0} references"
  static std::u16string use_1();  // "1 use"
  static std::u16string use_n();  // "{0} uses"
};

}  // namespace Quillon::PHP::LanguageServer
