/* The two functions of libsodium that the vendored files call and that the
   page's module does not build (third_party/libsodium/README.md).  Both are
   unreachable from what the page calls, and stop the module if they are
   ever reached, rather than carry on with a wrong answer.

   sodium_misuse is libsodium's core.c's, which calls a handler and then
   abort(); the page sets no handler.  utils.c calls it only from
   sodium_malloc and its kin, which nothing here uses.  core.c itself is not
   built: it initialises every primitive of libsodium.

   randombytes_buf is randombytes.c's, which would bring libsodium's
   ChaCha20 for its deterministic stream.  The page never asks libsodium
   for randomness: every key is made from a seed that the page drew with
   the browser's crypto.getRandomValues and hands in.  What calls it here,
   crypto_sign_ed25519_keypair (a key from libsodium's own randomness),
   sign.c with ED25519_NONDETERMINISTIC (not defined) and sodium_malloc's
   guard pages, is never reached. */
#include <stdlib.h>

#include "core.h"
#include "randombytes.h"

void sodium_misuse(void)
{
	abort();
}

void randombytes_buf(void *const buf, const size_t size)
{
	(void) buf;
	(void) size;
	abort();
}
