// FAttributeWriter: the binary attribute form of a set (fbinarchive.h)
// written entry by entry straight into a stream, with no tree of entries
// made first; FStreamedSet: a set whose owner writes it so when an archive
// reaches it.
//
// A set's count is written as 0 and set once the set ends (the stream seeks
// back to it), so that a writer need not know its entries ahead. Names and
// texts take the forms the archive writes an entry's (writeText8ToStream,
// writeText16ToStream): what a writer puts is byte for byte what the set it
// stands for writes, when it puts the same entries in the same order.
#pragma once

#include "core/iptr.h"
#include "objects/cmobject.h"

#include <vector>

class FAttributes;
class FStream;
struct FBinWriteContext;

/** One pass over a seekable stream (borrowed). One thread. */
class FAttributeWriter
{
public:
	/** numbering: the archive's write this set is part of, whose objects'
	 * numbering the objects of sets written here (putSet, putObject) go on
	 * with, so that the bytes are those of the whole tree's write; null for
	 * a write of its own. */
	explicit FAttributeWriter (FStream& stream, FBinWriteContext* numbering = nullptr)
	: stream (stream), numbering (numbering)
	{
	}
	~FAttributeWriter ();
	FAttributeWriter (const FAttributeWriter&) = delete;
	FAttributeWriter& operator= (const FAttributeWriter&) = delete;

	/** A set (at the top, or as an item of a set list). */
	void beginSet ();
	/** Ends the innermost set or set list: its count is written. */
	void end ();

	void putInt (const char8* name, int64 value);
	void putFloat (const char8* name, double value);
	/** A text entry in 8-bit form (a null text as the empty one). */
	void putText8 (const char8* name, const char8* text);
	void putText16 (const char8* name, const char16* text);
	/** A nested set entry, whose entries follow until end. */
	void beginSetEntry (const char8* name);
	/** A list of sets entry: beginSet and end for each item, then end. */
	void beginSetList (const char8* name);
	/** A list of 16-bit texts (a text list entry). */
	void putText16List (const char8* name, const char16* const* texts, int32 count);
	/** A list of integers. */
	void putIntList (const char8* name, const int64* values, int32 count);
	/** A nested set entry from a set made as a tree (what has no writer of
	 * its own); false when the set does not write. */
	bool putSet (const char8* name, FAttributes& set);
	/** The object's storeAttributes as a nested set entry, as
	 * FAttributes::storeObject stores it (nothing when that fails), through a
	 * set the writer keeps for the next one. */
	bool putObject (const char8* name, CmObject& object);
	/** An entry whose value is the object, as a set holding it (setObject)
	 * writes it: a set, a list, a byte block (a memory stream), or the
	 * object's record numbered within the write (which then holds it until
	 * the write ends); false when the object's attributes cannot be had. */
	bool putObjectValue (const char8* name, CmObject& object);
	/** An entry whose value is the object's record (as putObjectValue writes
	 * it), whose set's entries the caller writes, then end: an object with a
	 * writer of its own attributes. False, with nothing written, for an
	 * object the write wrote before or a placeholder (putObjectValue). */
	bool beginRecord (const char8* name, CmObject& object);
	/** Every entry of a set made as a tree, as entries of the set open here. */
	bool putEntries (FAttributes& set);
	/** count entries already in the binary form of the stream's byte order
	 * (a kept set's bytes after its count), as entries of the set open here. */
	bool putRawEntries (const uint8* bytes, int64 size, int32 count);

	FStream& getStream () const { return stream; }
	/** Every write reached the stream and every set was ended. */
	bool isComplete () const;

private:
	void entryHead (const char8* name, uint16 kind);
	/** An entry of a short name and an 8-byte value at once in the stream's
	 * window; false (nothing written) where that does not go. */
	bool putShort (const char8* name, uint16 kind, uint64 bits);
	/** The same for the head of a set or set list entry, opened. */
	bool openShort (const char8* name, uint16 subkind);
	/** Name and kind of a short name with room for more bytes after them,
	 * claimed in the window (the entry counted); null where that does not go. */
	uint8* claimHead (const char8* name, uint16 kind, int64 more);
	static constexpr size_t kShortName = 64;
	void objectHead (const char8* name, uint16 subkind);
	void counted ();

	struct Open
	{
		int64 position; ///< where its count is
		int32 count;
	};
	/** The write's numbering: the archive's, else one of this writer's own
	 * (made at its first object), so that the objects of all its entries
	 * are numbered on from each other. */
	FBinWriteContext* writeContext ();
	FStream& stream;
	FBinWriteContext* numbering;
	FBinWriteContext* ownNumbering = nullptr;
	std::vector<Open> open;
	IPtr<FAttributes> scratch;
	bool failed = false;
};

/** A set whose entries its owner writes straight into the binary attribute
 * form (writeEntries, between the set's begin and end). The binary attribute
 * archive writes it as a nested set; the XML form, and anyone else, takes its
 * storeAttributes tree (the same entries). */
class FStreamedSet : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (FStreamedSet, CmObject)

	/** The entries; false when they cannot be had. */
	virtual bool writeEntries (FAttributeWriter& writer) = 0;
	/** A whole set of the entries: begin, writeEntries, end. */
	bool writeSet (FAttributeWriter& writer);
};
