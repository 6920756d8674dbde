// The process-wide store options: bits that writers of presets set around a
// store to tell model objects what to leave out of their attribute form.
#pragma once

#include "core/ftypes.h"

/** 0 at start. Main thread only (stores run there); no lock. */
struct MStoreOptions
{
	enum Bits : uint32
	{
		/** The tempo and the signature track write only their first event. */
		kFirstGlobalEventOnly = 0x10,
	};

	static uint32& mask ()
	{
		static uint32 bits = 0;
		return bits;
	}
	static bool has (uint32 bits) { return (mask () & bits) != 0; }
};

/** Sets the mask for its lifetime and puts the previous one back. */
class MStoreOptionsScope
{
public:
	explicit MStoreOptionsScope (uint32 bits) : saved (MStoreOptions::mask ()) { MStoreOptions::mask () = bits; }
	~MStoreOptionsScope () { MStoreOptions::mask () = saved; }
	MStoreOptionsScope (const MStoreOptionsScope&) = delete;
	MStoreOptionsScope& operator= (const MStoreOptionsScope&) = delete;

private:
	uint32 saved;
};
