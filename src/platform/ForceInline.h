#pragma once
// Forced inlining of the lexer's and parser's hot paths. It pays only where the
// optimiser runs at full strength (release, benchmark and profile builds); in
// the test build it would make every includer of those headers compile the
// hot path again, so there it expands to nothing and the compiler decides.
#if defined(QUILLON_FORCE_INLINING)
#define QUILLON_FORCE_INLINE __attribute__((always_inline))
#else
#define QUILLON_FORCE_INLINE
#endif
