// One reference-counted object per thread. A thread's value is released when
// the thread ends, or when it is replaced.
#pragma once

#include "core/ftypes.h"

class FUnknown;

class FThreadLocal
{
public:
	FThreadLocal () = default;
	// Deletes the key; values of threads still running are not released.
	~FThreadLocal ();
	FThreadLocal (const FThreadLocal&) = delete;
	FThreadLocal& operator= (const FThreadLocal&) = delete;

	// Makes the key; false when the system has no key left.
	bool create ();
	// A new object with its key made, or null when the key cannot be made.
	static FThreadLocal* make ();

	// The calling thread's value or null. No lock, no allocation.
	FUnknown* get () const;
	// Releases the calling thread's old value, keeps a reference to the new one
	// (null clears it); true on success.
	bool set (FUnknown* value);

private:
	uint64 key = 0;
};
