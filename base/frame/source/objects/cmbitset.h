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
};
