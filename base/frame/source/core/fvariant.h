// FVariant: the small tagged value that carries an integer, a double, a text
// or an object through generic interfaces. It owns what it points to when the
// owned flag is set (a copied text, a counted reference), else it borrows.
// A plain record: whoever holds one by value calls clear () in its clean-up.
// No locks; one thread at a time.
#pragma once

#include "core/ftypes.h"

class FUnknown;

struct FVariant
{
	enum Type : uint16
	{
		kEmpty = 0,
		kInteger = 0x01,
		kFloat = 0x02,
		kString8 = 0x04,
		kObject = 0x08,
		kOwner = 0x10, ///< the value owns its text or holds a reference
		kString16 = 0x20,
	};

	uint16 type = kEmpty;
	union
	{
		int64 intValue;
		double floatValue;
		const char8* string8;
		const char16* string16;
		FUnknown* object;
	};

	FVariant () : intValue (0) {}
	FVariant (int64 v) : type (kInteger), intValue (v) {}
	FVariant (int32 v) : type (kInteger), intValue (v) {}
	FVariant (double v) : type (kFloat), floatValue (v) {}
	/** A borrowed text (or owned, taking over a buffer from the C allocator). */
	FVariant (const char8* text, bool owned = false) : type (owned ? kString8 | kOwner : kString8), string8 (text) {}
	FVariant (const char16* text, bool owned = false) : type (owned ? kString16 | kOwner : kString16), string16 (text)
	{
	}
	/** A borrowed object, or with owned set one holding the caller's reference. */
	FVariant (FUnknown* obj, bool owned) : type (owned ? kObject | kOwner : kObject), object (obj) {}
	/** Copies: texts into new owned buffers, objects with an added reference. */
	FVariant (const FVariant& other);
	FVariant& operator= (const FVariant& other);
	// No destructor: clearing is the holder's duty (the record is plain).

	/** Frees an owned text or releases an owned object; then empty. */
	void clear ();

	uint16 kind () const { return type & ~kOwner; }
	bool isOwner () const { return (type & kOwner) != 0; }
	bool isEmpty () const { return type == kEmpty; }
};
