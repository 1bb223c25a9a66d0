/* sodium_memzero from libsodium's utils.c, where the C library has
   explicit_bzero: the one function of utils.c that hash_sha256_cp.c calls. */
#define _DEFAULT_SOURCE 1
#include <string.h>

#include "utils.h"

void sodium_memzero(void *const pnt, const size_t len)
{
	explicit_bzero(pnt, len);
}
