/* The client's header as a C compiler sees it: every offset, size and value
 * it fixes, computed by header_facts_c.c, a C99 source, and its text helpers
 * as C compiles them, for the C++ tests to compare with the library's own. */
#ifndef KEZ_TESTS_HEADER_FACTS_C_H
#define KEZ_TESTS_HEADER_FACTS_C_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HeaderFact {
  const char* name;
  long long value;
} HeaderFact;

/* The facts in a fixed order, and their number. */
const HeaderFact* HeaderFactsSeenFromC(size_t* count);
const char* MappingNameSeenFromC(void);
const char* WindowTitleSeenFromC(void);
/* The header's text helpers, compiled as C. */
size_t PutColourFromC(char* text, size_t size, size_t at, uint32_t argb);
size_t TextLengthFromC(const char* text, size_t size);

#ifdef __cplusplus
}
#endif

#endif
