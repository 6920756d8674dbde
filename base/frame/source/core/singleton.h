// Process-wide singletons released at exit.
#pragma once

class FObject;

/** Adds the address of a static FObject pointer to the objects released at
 * exit (in registration order). Ignored once singletons were released.
 * Any thread. */
void registerSingleton (FObject** object);

/** Releases every registered singleton, first registered first, and nulls its
 * pointer; from then on singleton accessors create nothing. Runs once at exit
 * (registered by the object model before any ordinary static initialiser);
 * main thread. */
void releaseSingletons ();

/** True once releaseSingletons has run. Any thread. */
bool singletonsReleased ();
