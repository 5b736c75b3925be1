/*
 * Supplies the doc-comment diagnostics: an accessor builds its descriptor on the first call from a
 * code, a text key and a severity, all of kind PhpDoc. The descriptor holds the key, not the text,
 * and FormatStringResourceManager names the table that the key belongs to. A key used in the
 * accessor list must therefore also stand in TextEntries.
 */
#include "analysis/validation/PhpDocErrors.h"

#include "platform/StringTables.h"

namespace Quillon::PHP::Language::Nodes::Validation {

using ControlFlow::Analysis::Errors::AnalysisSeverity;
using ControlFlow::Analysis::Errors::ErrorKind;

namespace Resources {

namespace {
// The placeholders are filled by position, so their order is part of each entry's contract with
// its callers. The dollar sign in "${0}" is literal text: the argument "x" gives "Unknown
// parameter $x", so the name is passed without its dollar.
const Platform::StringTableEntry TextEntries[] = {
    {"PHPDocTagUseInstead", u"'{0}' tag is not defined. Did you mean '{1}'?"},
    {"PHPDocTypeSuggestion", u"Type name '{0}' is unknown. Did you mean '{1}'?"},
    {"PHPDocInvalidTypeUsed", u"Type name '{0}' is invalid in this context"},
    {"PHPDocNotFullyQualifiedTypeName",
     u"Type name '{0}' gives different meaning in context of a namespace. Did you mean '\\{0}'?"},
    {"MissingVariableName", u"Missing variable name."},
    {"UnknownParameterName", u"Unknown parameter ${0}"},
    {"InvalidExtendsImplementsType",
     u"@{0} tag specifies {1} type, but the corresponding class does not {0} type by that name"},
    {"SuggestTagInstead", u"Did you mean @{0}?"},
    {"InvalidRequireExtendsImplementsContext", u"@{0} tag is only valid on traits and interfaces"},
    {"MissingTypeName", u"Tag @{0} requires a type name"},
    {"NameCanBeSimplified", u"Name '{0}' can be simplified with '{1}'."},
};
}  // namespace

// The table is built on the first call and never deleted, so the reference stays valid even while
// other statics are being destroyed at exit.
const Platform::StringTable& Texts() {
  static const Platform::StringTable* table = new Platform::StringTable("Texts", TextEntries);
  return *table;
}

}  // namespace Resources

const Platform::StringTable& PhpDocErrorInfo::FormatStringResourceManager() const { return Resources::Texts(); }

namespace {
// Creates the concrete PhpDocErrorInfo, so that the message lookup reaches this file's texts, and
// returns it as a pointer to the const base type.
PhpDocErrors::Descriptor Make(int32_t code, const char* key, AnalysisSeverity severity) {
  return std::make_shared<const PhpDocErrorInfo>(code, key, severity, ErrorKind::PhpDoc);
}
}  // namespace

// Defines one accessor. The static pointer is initialized once, even with concurrent first
// callers, and its target is never freed, so each call returns a reference to the same shared_ptr.
#define QUILLON_PHPDOC_ERROR(function, code, key, severity)                                 \
  const PhpDocErrors::Descriptor& PhpDocErrors::function() {                                \
    static const Descriptor* descriptor = new Descriptor(Make(code, key, AnalysisSeverity::severity)); \
    return *descriptor;                                                                     \
  }

QUILLON_PHPDOC_ERROR(PHPDocTagUseInstead, 6501, "PHPDocTagUseInstead", Message)
QUILLON_PHPDOC_ERROR(PHPDocTagUseInsteadOfType, 6502, "PHPDocTagUseInstead", Message)
QUILLON_PHPDOC_ERROR(PHPDocTagUseInsteadPlural, 6503, "PHPDocTagUseInstead", Message)
QUILLON_PHPDOC_ERROR(PHPDocTypeSuggestion, 6504, "PHPDocTypeSuggestion", Message)
QUILLON_PHPDOC_ERROR(PHPDocInvalidTypeUsed, 6505, "PHPDocInvalidTypeUsed", Warning)
QUILLON_PHPDOC_ERROR(PHPDocNotFullyQualifiedTypeName, 6506, "PHPDocNotFullyQualifiedTypeName", Message)
QUILLON_PHPDOC_ERROR(MissingVariableName, 6507, "MissingVariableName", Warning)
QUILLON_PHPDOC_ERROR(UnknownParameterName, 6508, "UnknownParameterName", Warning)
QUILLON_PHPDOC_ERROR(InvalidExtendsImplementsType, 6509, "InvalidExtendsImplementsType", Warning)
QUILLON_PHPDOC_ERROR(SuggestTagInstead, 6510, "SuggestTagInstead", Message)
QUILLON_PHPDOC_ERROR(InvalidRequireExtendsImplementsContext, 6511, "InvalidRequireExtendsImplementsContext", Warning)
QUILLON_PHPDOC_ERROR(MissingTypeName, 6512, "MissingTypeName", Warning)
QUILLON_PHPDOC_ERROR(NameCanBeSimplified, 6513, "NameCanBeSimplified", Message)

#undef QUILLON_PHPDOC_ERROR

}  // namespace Quillon::PHP::Language::Nodes::Validation
