// CmBitSet: the plain BitSet as an archivable, observable object.
#pragma once

#include "core/bitset.h"
#include "objects/cmobject.h"

/** A BitSet whose every modification tells the object's dependents at once
 * (notifyChanged). No lock: one thread at a time. */
class CmBitSet : public CmObject, public BitSet
{
public:
	DECLARE_CMCLASS (CmBitSet, CmObject)

	CmBitSet () = default;
	explicit CmBitSet (int32 bits) : BitSet (static_cast<uint32> (bits)) {}
	CmBitSet (const CmBitSet& other) : CmObject (other), BitSet (other) {}

	void onChanged () override { notifyChanged (kChanged); }

	/** int32 bit count in the stream's byte order, then the 32-bit words,
	 * each little-endian whatever the stream's byte order. */
	bool store (FArchive& archive) override;
	/** Fails on a short read, a negative bit count or a count the stream
	 * cannot hold. */
	bool load (FArchive& archive) override;
	/** "Bitsize" and the binary "Bits" (the words, 4 bytes each, least
	 * significant byte first, copied); nothing for an empty set. True. */
	bool storeAttributes (FAttributes& attributes) override;
	/** "Bitsize" (0 when absent) resizes the set, then the words come from
	 * "Bits"; words the block does not reach stay as they are. False when
	 * "Bits" cannot be read for a non-empty set, the size is negative or
	 * beyond 32 bits, or the set cannot be resized. */
	bool loadAttributes (FAttributes& attributes) override;
};
