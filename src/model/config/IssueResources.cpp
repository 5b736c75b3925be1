/*
 * Builds the one string table that the title lookups read, pairing each name with its default
 * text.
 */
#include "model/config/IssueResources.h"

namespace Quillon::Lathmere::Resources {

namespace {

const Platform::StringTableEntry IssueEntries[] = {
    {"AddNullableTypeHint", u"The explicit nullable type must be used."},
    {"FixUnknownPropertyTitle", u"Did you mean {0}?"},
    {"PsrClassNameMissmatchTitle", u"Rename class '{0}' to '{1}'"},
    {"PsrFileNameMissmatchTitle", u"Rename file '{0}' to '{1}'"},
    {"RemoveUnnecessaryArgs", u"Remove unnecessary arguments"},
};

}  // namespace

const Platform::StringTable& Issues::ResourceManager() {
  // Created on the first call; the local static makes concurrent first calls share one table.
  static const Platform::StringTable table("Quillon.Lathmere.Resources.Issues", IssueEntries);
  return table;
}

}  // namespace Quillon::Lathmere::Resources
