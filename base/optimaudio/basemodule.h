// Root interface of the primitive modules (audio primitives, biquad kernel,
// channel splitter, sample converter).
#pragma once

#include "core/ftypes.h"

// The vector variants are built for x86-64, where SSE and SSE2 are always present;
// elsewhere only the generic variants exist.
#if defined(__x86_64__)
#define VD_OPTIMAUDIO_X86 1
#else
#define VD_OPTIMAUDIO_X86 0
#endif

class BaseModule
{
public:
	// Destroys the module; a variant first releases the generic object it keeps.
	virtual void release () = 0;
	// 0 for a generic object, 1 for a PIII variant, 2 for a Prescott or PIV variant.
	virtual int32 getOptimizationLevel () = 0;
	// 0 in every class.
	virtual int32 getReserved () = 0;

protected:
	~BaseModule () = default;
};

// Stops the program: a module was used before the engine created it or after it released it.
[[noreturn]] void moduleMissing (const char* function, const char* file, const char* pointerName);

// Releases the module in a holder's pointer, if any, and leaves the pointer null. Main thread.
template <class Module>
inline void releaseModule (Module*& holder)
{
	if (holder)
		holder->release ();
	holder = nullptr;
}
