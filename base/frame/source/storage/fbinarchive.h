// The attribute archives: FAttributeArchiveBase (the stream, the mode and the
// named roots that the XML form writes) and FBinArchive, the binary form of an
// attribute set inside a binary object archive.
//
// Binary layout (numbers in the stream's byte order):
//   AttrSet  i32 count, then count entries
//   Entry    Name, u16 kind (value flags & 0x30F), payload by kind:
//            1 i64 | 4 double | 8 Text16 or Text8 | 2 u16 subkind + payload
//   subkinds 6 AttrSet | 201 i32 n, n x (u16 20 + Instance | u16 21 + u64 ID)
//            5 i32 n, n x AttrSet | 2 i32 n, n x i64 | 3 i32 n, n x double
//            4 i32 n, n x Text16 | 7 i32 size, bytes | 20 Instance | 21 u64 ID
//            read only: 41, 1, 8, 101, 108
//   Instance ClassName (i32 length + 1, bytes, NUL), u64 ID, AttrSet
//   ID       the object's identity within one set: written as 1, 2, ... in
//            the order the objects are first written (0 for null), so that
//            one contents gives one byte sequence; read as any value (files
//            of earlier versions hold addresses)
#pragma once

#include "core/ftypes.h"

class CmObject;
class FArchive;
class FAttributes;
class FStream;
class FXmlInstance;

/** The shared part of the attribute archives. One pass, one thread. */
class FAttributeArchiveBase
{
public:
	enum Mode : int32
	{
		kRead = 0,
		kWrite = 1,
	};

	/** The stream is borrowed. */
	FAttributeArchiveBase (FStream* stream, int32 mode) : stream (stream), mode (mode) {}
	virtual ~FAttributeArchiveBase ()
	{
		// Inline: an archive lives for one set written or read, most with no
		// roots.
		if (rootObjects || rootAttributes)
			releaseRoots ();
	}
	FAttributeArchiveBase (const FAttributeArchiveBase&) = delete;
	FAttributeArchiveBase& operator= (const FAttributeArchiveBase&) = delete;

	/** An object written as a record and named in the roots (borrowed). */
	bool addRootObject (const char* name, CmObject* object);
	/** An object whose attributes are written inline as a root set (borrowed). */
	bool addRootAttributes (const char* name, CmObject* object);
	/** The root object of the name, its placeholder resolved, of the class
	 * (with bases) when given; a reference added. */
	CmObject* getRootObject (const char* name, const char* className = nullptr);
	/** The object's loadAttributes with the root set of the name. */
	bool loadRootAttributes (const char* name, CmObject* object);

	FStream* getStream () const { return stream; }
	int32 getMode () const { return mode; }

	/** The record the codecs write for an object: a set with its attributes
	 * (the caller's reference), the name of its class and its ID (a
	 * placeholder's own ID, else the address). A placeholder that still holds
	 * its read attributes gives those. Null when the attributes cannot be had. */
	static FAttributes* recordOf (CmObject* object, const char8*& className, uint64& id);
	/** The ID an object is written with: a placeholder's own ID, else its
	 * address; 0 for null. */
	static uint64 identityOf (CmObject* object);

protected:
	void releaseRoots ();

	FAttributes* rootObjects = nullptr;
	FAttributes* rootAttributes = nullptr;
	FStream* stream;
	int32 mode;
};

/** The objects one write has written so far and their numbers (the archive's
 * own; a writer of a nested set hands it on, so that the objects of that set
 * are numbered on from those before it, as in a write of the whole tree). */
struct FBinWriteContext;

/** Writes an attribute set, with its nested sets, lists, byte blocks and the
 * objects it refers to (each as its class name and its own attributes), into
 * a stream, and reads it back into a set. Objects read come back as
 * placeholders, created on first demand. */
class FBinArchive : public FAttributeArchiveBase
{
public:
	/** embedding: the object archive the set is stored in (readers need it for
	 * the older object encodings), or null. */
	FBinArchive (FStream* stream, int32 mode, FArchive* embedding) : FAttributeArchiveBase (stream, mode), archive (embedding)
	{
	}

	/** Writes one AttrSet; false when an object's attributes cannot be had
	 * (a partial record is left in the stream). */
	bool writeSet (FAttributes& set);
	/** writeSet of a writing archive over the stream (made only when the set
	 * holds more than short entries). numbering: the write the set is part
	 * of (objects numbered on from its), or null for a write of its own. */
	static bool writeSetTo (FStream* stream, FAttributes& set, FBinWriteContext* numbering = nullptr);
	/** The entries of writeSetTo without the set's count (for a writer that
	 * counts the entries of the set it writes them into). */
	static bool writeEntriesTo (FStream* stream, FAttributes& set, FBinWriteContext* numbering = nullptr);
	/** A numbering of a write of its own, for a writer outside an archive's
	 * write (FAttributeWriter): freed by releaseWriteContext. */
	static FBinWriteContext* createWriteContext ();
	static void releaseWriteContext (FBinWriteContext* context);
	/** The head of an object's record as writeSet writes an object entry's
	 * value for an object not written before in this write: the subkind,
	 * the class name recordOf gives (the object's class), the number the
	 * write gives it (holding the object until the write ends). The set of
	 * the record's attributes follows. Only for an object canWriteRecordHead
	 * answers (not written before, not a placeholder). */
	static bool writeRecordHeadTo (FStream* stream, CmObject& object, FBinWriteContext& numbering);
	static bool canWriteRecordHead (CmObject& object, const FBinWriteContext& numbering);
	/** An object entry's value as writeSet writes it after the entry's name
	 * and kind (its subkind first). */
	static bool writeObjectValueTo (FStream* stream, CmObject& object, FBinWriteContext* numbering = nullptr);
	/** Reads one AttrSet into set (appending) and resolves the references by
	 * ID. False when the data is incomplete or malformed; a short read, or
	 * sets nested deeper than kMaxDepth, also record a stream failure in the
	 * embedding archive. The entries read so far stay in the set. */
	bool readTopLevelSet (FAttributes& set);

	/** Sets read inside each other at most (as deep as the XML reader goes). */
	static constexpr int32 kMaxDepth = 200;

private:
	using WriteContext = FBinWriteContext;
	struct ReadContext;

	bool writeSet (FAttributes& set, WriteContext& context);
	// Writes the set's count and starts fetching its entries; the entries.
	static CmObject* const* beginSet (FStream& stream, FAttributes& set, int32& count);
	// Writes the entries from i on that go into a memory stream's window in
	// one piece; the index of the first one not written (count when none is
	// left).
	static int32 putShortEntries (FStream& stream, CmObject* const* elements, int32 i, int32 count);
	// Writes the set's count and its first entries that go into a memory
	// stream's window in one piece; true when those were all, else first is
	// the index of the first entry not written.
	static bool putShortSet (FStream& stream, FAttributes& set, int32& first);
	// Writes the entries from i on (of those there were when the set's count
	// was written).
	bool writeEntries (FAttributes& set, int32 i, WriteContext& context);
	bool writeInstance (CmObject* object, WriteContext& context);
	bool writeElement (CmObject* object, WriteContext& context);
	bool writeObjectValue (CmObject* object, WriteContext& context);
	bool writeClassName (const char* name);
	bool readSet (FAttributes& set, ReadContext& context);
	bool readEntries (FAttributes& set, ReadContext& context);
	FXmlInstance* readInstance (ReadContext& context);
	bool readObjectValue (FAttributes& set, const char* name, ReadContext& context);
	CmObject* readNamedObject (ReadContext& context, bool& fatal);

	FArchive* archive;
};
