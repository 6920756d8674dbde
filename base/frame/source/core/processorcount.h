// The number of processors and the number available to the program, read
// from the system once at construction (both 0 when the query fails). Built
// on the stack where needed; not on the audio thread (system calls).
#pragma once

#include "core/ftypes.h"

class ProcessorCount
{
public:
	ProcessorCount ();

	int32 getTotal () const { return total_; }
	int32 getAvailable () const { return available_; }
	// True when a worker with this index has a processor of its own.
	bool isAvailable (int32 index) const { return index < available_; }

private:
	int32 total_;
	int32 available_;
};
