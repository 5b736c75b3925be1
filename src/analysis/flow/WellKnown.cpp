/*
 * Defines the name accessors, each of which builds its name on the first call and returns the same
 * object afterwards.
 */
#include "analysis/flow/WellKnown.h"

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

// The u prefix of the first piece carries over to the adjacent narrow literal, so text is given
// without a prefix.
#define QUILLON_WELL_KNOWN_NAME(Member, text)   \
  const Syntax::Name& WellKnown::Member() {     \
    static const Syntax::Name name(u"" text); \
    return name;                                \
  }
QUILLON_WELL_KNOWN_NAME(Define, "define")
QUILLON_WELL_KNOWN_NAME(Explode, "explode")
QUILLON_WELL_KNOWN_NAME(FileGetContents, "file_get_contents")
QUILLON_WELL_KNOWN_NAME(Fopen, "fopen")
QUILLON_WELL_KNOWN_NAME(Assert, "assert")
QUILLON_WELL_KNOWN_NAME(IsCallable, "is_callable")
#undef QUILLON_WELL_KNOWN_NAME

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
