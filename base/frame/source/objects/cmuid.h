// CmUID: a 16-byte ID as an archivable object, compared by value and stored
// as text.
#pragma once

#include "core/fuid.h"
#include "objects/cmobject.h"

class String;

/** Binary form: the 32 upper-case hexadecimal digits (byte 0 first) as an
 * archive string; attribute form: "GUID". A plain value: no lock. */
class CmUID : public CmObject, public FUID
{
public:
	DECLARE_CMCLASS (CmUID, CmObject)

	CmUID () = default;
	CmUID (const CmUID& other) : CmObject (other), FUID (other) {}
	CmUID (uint32 l1, uint32 l2, uint32 l3, uint32 l4) : FUID (l1, l2, l3, l4) {}
	/** 16 raw bytes (null: all zero). */
	explicit CmUID (const char* bytes) : FUID (bytes) {}
	explicit CmUID (const FUID& id) : FUID (id) {}
	CmUID& operator= (const CmUID& other)
	{
		FUID::operator= (other);
		return *this;
	}

	/** True for another CmUID with the same bytes. Order and hash are those
	 * of CmObject (address). */
	bool isEqual (const CmObject* other) const override;
	/** The 32 digits as an 8-bit archive string. */
	bool store (FArchive& archive) override;
	/** Reads the archive string; pairs of hexadecimal digits fill the bytes
	 * from byte 0 (any other character counts 0; bytes beyond a short text
	 * keep their values). False only when the stream fails. */
	bool load (FArchive& archive) override;
	/** "GUID" as 16-bit text; true. */
	bool storeAttributes (FAttributes& attributes) override;
	/** "GUID" as exactly 32 hexadecimal digits; false (ID unchanged) otherwise. */
	bool loadAttributes (FAttributes& attributes) override;

	/** The 32 digits as 8-bit text. */
	void toString (String& out) const;
	using FUID::toString;
	/** The 32 digits into a buffer of at least 33 bytes; returns 32. */
	int32 print (char* buffer) const;
	/** 26 characters (0-9, A-V; 5 bits each, from byte 0 and each byte's
	 * lowest bit on) and a zero into out (at least 27 bytes). */
	void toBase32 (char* out) const;
	/** Reads exactly 26 characters of that form; false for a shorter text. */
	bool fromBase32 (const char* text);

	/** The bytes from hexadecimal pairs as load reads them. */
	void fromHexPairs (const char* text, int32 length);
};
