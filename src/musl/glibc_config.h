// Read before every source of the reader built against musl
// (cmake/toolchains/x86_64-musl.cmake). libstdc++'s headers are Debian's,
// configured for glibc: they test glibc's version and name a few of its
// types and constants. Only their declarations need these; the reader links
// none of the locale machinery that would use them (tests/reader_parts_test.sh).
#pragma once

#include <locale.h>
#include <pthread.h>
#include <time.h>

// No glibc: every test of its version fails.
#define __GLIBC_PREREQ(major, minor) 0
#define __locale_t locale_t

// The character classes of glibc's <ctype.h> (its table's bits), which
// libstdc++'s ctype_base takes as its masks.
#define _ISbit(bit) ((bit) < 8 ? ((1 << (bit)) << 8) : ((1 << (bit)) >> 8))
#define _ISupper _ISbit(0)
#define _ISlower _ISbit(1)
#define _ISalpha _ISbit(2)
#define _ISdigit _ISbit(3)
#define _ISxdigit _ISbit(4)
#define _ISspace _ISbit(5)
#define _ISprint _ISbit(6)
#define _ISgraph _ISbit(7)
#define _ISblank _ISbit(8)
#define _IScntrl _ISbit(9)
#define _ISpunct _ISbit(10)
#define _ISalnum _ISbit(11)

// glibc's waits on a chosen clock, which <mutex> and <condition_variable>
// name for their timed waits; the reader makes none.
#ifdef __cplusplus
extern "C" {
#endif
int pthread_cond_clockwait(pthread_cond_t* cond, pthread_mutex_t* mutex, clockid_t clock,
                           const struct timespec* until);
int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock, const struct timespec* until);
#ifdef __cplusplus
}
#endif
