// FAttributeReader: the binary attribute form of a set (fbinarchive.h) read
// entry by entry straight from bytes in memory, with no tree of entries made;
// FBinarySet: a nested set kept as its bytes when a project's binary form is
// read, for an owner that reads it so (a mixer of hundreds of channels);
// FBinarySetScope: which sets the next set read keeps so.
//
// The reader takes the plain form, what FAttributeWriter writes: 8-bit names,
// integers, doubles, texts, nested sets, lists of sets, integers, doubles and
// texts, byte blocks. Anything else (objects, unknown kinds, a name that is
// not plain 8-bit text) makes the reader "unusual": its owner then reads the
// set as a tree (readSetTree, FBinArchive), which takes every form. Every read
// is checked against the end of the bytes: crafted bytes end the read, never
// read past the end.
#pragma once

#include "storage/fattributewriter.h"

#include <vector>

class FAttributes;

/** One pass over borrowed bytes. One thread. */
class FAttributeReader
{
public:
	enum Subkind : uint16
	{
		kIntList = 2,
		kFloatList = 3,
		kTextList = 4,
		kSetList = 5,
		kSet = 6,
		kBytes = 7,
		kInstance = 20,      ///< an object's record: class name, ID, set
		kReference = 21,     ///< the ID of an object's record met before
		kInstanceList = 201, ///< count items: tag 20 and a record, or 21 and an ID
	};

	/** One entry's head and, for numbers and texts, its value. */
	struct Entry
	{
		const char8* name = nullptr; ///< zero-terminated, in the bytes
		int32 nameLength = 0;
		uint16 kind = 0;    ///< FAttributeValue kind
		uint16 subkind = 0; ///< of an object entry
		int64 integer = 0;
		double real = 0;
		/** A text's body as stored (8-bit, or UTF-8 when wide), without its
		 * zero byte; length 0 for the empty text (which a tree leaves out). */
		const char8* text = nullptr;
		int32 textLength = 0;
		bool wide = false;
		/** Items of a list, bytes of a block. */
		int32 count = 0;

		bool is (const char8* key) const;
	};

	/** A nested set a check of the whole bytes passed (plainSetLength):
	 * where it starts (at its count) and ends, and whether it holds objects'
	 * records or references to them. */
	struct SetSpan
	{
		int64 start = 0;
		int64 end = 0;
		bool instances = false;
		bool references = false;
	};
	using SetSpans = std::vector<SetSpan>;

	/** swap: the bytes are in the other byte order than this machine's. */
	FAttributeReader (const uint8* data, int64 size, bool swap) : data (data), size (size > 0 ? size : 0), swap (swap) {}

	/** A set's count at the cursor (a set or an item of a set list). */
	bool beginSet (int32& count);
	/** The next entry of the open set: its head and, for numbers and texts,
	 * its value. For a nested set the cursor is at its count then (beginSet
	 * or skipSet); for a set list at its first item (count sets follow); for
	 * the other lists at their items (skipRest). */
	bool next (Entry& entry);
	/** After next answered an object's record (kInstance): its class name
	 * (zero-terminated, in the bytes) and number; the cursor is then at the
	 * record's set (beginSet or skipSet). */
	bool instanceHead (const char8*& className, uint64& number);
	/** Past what follows an entry's head that next did not read. */
	bool skipRest (const Entry& entry);
	/** Past the whole set at the cursor. */
	bool skipSet ();
	/** The set at the cursor read into set as a tree (every form), the cursor
	 * past it; false when it does not read. */
	bool readSetTree (FAttributes& set);

	int64 position () const { return cursor; }
	/** The bytes from the cursor on (a byte block's, after next answered
	 * it; its count is checked against the end when it is passed). */
	const uint8* bytesAtCursor () const { return data + cursor; }
	/** Back to a position within the bytes (one this reader answered). */
	void seek (int64 position);
	/** A read ran short or met malformed data. */
	bool failed () const { return broken; }
	/** The data holds what only the tree reads (or is malformed). */
	bool unusual () const { return broken || odd; }

	/** The length of the set at the start of the bytes when the reader can
	 * pass every entry of it (no objects of the embedding archive, no
	 * unknown kinds, texts the archive's reader takes), so that its owner can
	 * read it straight; else -1 (the set is read as a tree). Tells whether it
	 * holds objects' records (instances) and references to records. */
	static int64 plainSetLength (const uint8* data, int64 size, bool swap, bool* instances = nullptr,
	                             bool* references = nullptr, SetSpans* spans = nullptr);
	/** The spans plainSetLength found in these very bytes (borrowed, in the
	 * order of their starts): skipSet and skipRest then pass such a set at
	 * once, with what passing it entry by entry tells. */
	void knowSpans (const SetSpans* known) { spans = known; }
	/** Records of objects passed so far, and references to records. */
	bool passedInstances () const { return instances; }
	bool passedReferences () const { return references; }

	/** Sets inside each other at most (as the binary archive reads). */
	static constexpr int32 kMaxDepth = 200;

private:
	/** A number in the bytes' order. */
	template <class T> bool take (T& value);
	bool skipBytes (int64 count);
	/** A list's item count; each item takes 4 bytes at least, so a count
	 * beyond what is left fails. */
	bool takeCount (Entry& entry);
	/** An archive string of the plain form: 8-bit with its zero byte, or
	 * UTF-8 with the zero byte and the mark after it. */
	bool takeText (const char8*& text, int32& length, bool& wide, bool name);
	/** A text by its length (a 16-bit one checked as UTF-8). */
	bool skipText ();
	bool skipEntryAt (int32 depth);
	/** An object's record: class name, ID, its set. */
	bool skipInstance (int32 depth);
	bool skipSetAt (int32 depth);
	/** Past a known set starting at the cursor; false (nothing read) when
	 * none is known there. */
	bool jumpKnownSet ();
	bool skipRestAt (const Entry& entry, int32 depth);
	bool fail ();
	bool strange ();

	const uint8* data;
	int64 size;
	int64 cursor = 0;
	bool swap;
	bool broken = false;
	bool odd = false;
	bool instances = false;
	bool references = false;
	const SetSpans* spans = nullptr; ///< known sets (knowSpans)
	SetSpans* recording = nullptr;   ///< sets passed, while plainSetLength checks
};

/** A nested set kept as its bytes in the binary form (an owned copy), read
 * when its owner asks: straight (reader), or as a tree (createTree) for
 * anyone else. FAttributes::getSubAttributes answers the tree in its place.
 * Written back as its bytes into the binary form of the same byte order, as
 * its tree into any other form. */
class FBinarySet : public FStreamedSet
{
public:
	DECLARE_CMCLASS (FBinarySet, FStreamedSet)

	FBinarySet () = default;
	/** instances: the bytes hold objects' records (written back through
	 * the tree, so that a new write numbers them afresh). */
	FBinarySet (const uint8* bytes, int64 size, bool swap, bool instances = false);
	/** spans: those plainSetLength found in the bytes, for every reader. */
	FBinarySet (const uint8* bytes, int64 size, bool swap, bool instances, FAttributeReader::SetSpans&& spans);

	FAttributeReader reader () const;
	const std::vector<uint8>& getBytes () const { return bytes; }
	/** The set as a tree (a new reference); null when the bytes do not read. */
	FAttributes* createTree () const;

	bool writeEntries (FAttributeWriter& writer) override;
	bool storeAttributes (FAttributes& set) override;

private:
	std::vector<uint8> bytes;
	FAttributeReader::SetSpans spans;
	bool swap = false;
	bool instances = false;
};

/** While alive, the next top-level set the binary archive reads on this
 * thread keeps those of its nested sets named here as FBinarySet, when the
 * reader passes them, they hold no reference to an object's record and lie
 * whole in a memory stream (the others as trees). A kept set holding records
 * that a reference elsewhere in the top-level set names is read as a tree
 * after all, so that the reference finds its object. Used once: sets read
 * inside that one keep nothing. */
class FBinarySetScope
{
public:
	/** The names are borrowed for the scope's life. */
	explicit FBinarySetScope (const std::vector<const char8*>& names);
	~FBinarySetScope ();
	FBinarySetScope (const FBinarySetScope&) = delete;
	FBinarySetScope& operator= (const FBinarySetScope&) = delete;

	/** The scope waiting on this thread, taken (null when none). */
	static FBinarySetScope* claim ();
	bool keeps (const char8* name) const;

private:
	const std::vector<const char8*>& names;
	FBinarySetScope* previous;
};
