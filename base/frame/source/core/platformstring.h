// PlatformString: our stand-in for the platform's reference-counted string
// object, which text crosses as an opaque handle (ConstString::toPlatformString,
// String::fromPlatformString). Holds UTF-16 units; created with one reference
// for the caller. The count is atomic; the contents are for one thread at a
// time. Not for the audio thread.
#pragma once

#include "core/ftypes.h"

#include <atomic>

class PlatformString
{
public:
	/** A copy of count units. */
	static PlatformString* createWithUnits (const char16* units, int32 count);
	/** count bytes (all up to the terminator when negative) decoded from a
	 * TextEncoding; null when the bytes are not valid in it. */
	static PlatformString* createWithBytes (const char8* bytes, int32 count, uint32 encoding);
	/** An empty string that can be appended to and normalized. */
	static PlatformString* createMutable ();

	void retain () { refCount.fetch_add (1, std::memory_order_relaxed); }
	void release ();

	bool isMutable () const { return mutableString; }
	int32 length () const { return count; }
	/** The units (terminated); never null. */
	const char16* units () const;

	/** Appending works on a mutable string only; false otherwise or when the
	 * text cannot be decoded (then nothing is appended). */
	bool appendUnits (const char16* units, int32 unitCount);
	bool appendText (const char8* text, uint32 encoding);

	/** Encodes the units; characters the encoding lacks become the substitute
	 * (0: fail). Answers the bytes written, or -1 when the text does not fit
	 * the encoding or the capacity. */
	int32 getBytes (uint32 encoding, char8 substitute, char8* out, int32 capacity) const;
	/** The most bytes length units can take in the encoding. */
	static int32 maximumSizeForEncoding (int32 length, uint32 encoding);

	/** Unicode normalization in place (mutable only): 0 NFC, 1 NFD, 2 NFKC,
	 * 3 NFKD. */
	bool normalize (int32 form);

private:
	PlatformString (bool isMutable) : mutableString (isMutable) {}
	~PlatformString ();
	bool grow (int32 extra);

	std::atomic<int32> refCount {1};
	bool mutableString;
	char16* data = nullptr;
	int32 count = 0;
};
