// FNewArchive: the binary object archive. Writes a graph of CmObjects into a
// stream and reads it back; projects, pools, mixer settings and preset files
// store their objects this way.
//
// Record layout (int32 values in the stream's byte order; positions are
// relative to the archive's base, the stream position at construction):
//   tag 0                 null object
//   tag > 0               back reference: position of an earlier object's length field
//   tag -2 / -1           class header chain: [-2 name version]* -1 name version,
//                         then int32 body length and the body
//   other negative tag    (position of an earlier class entry) | 0x80000000,
//                         then int32 body length and the body
// A name is int32 (length + 1) and the bytes with their NUL; a version int16.
// Every body is preceded by its length, so a reader skips classes it does not
// know and corrects bodies read too short or too far.
#pragma once

#include "storage/farchive.h"

/** One pass over one stream, writing or reading (fixed at construction).
 * Needs a seekable stream (body lengths are back-patched). Positions are
 * 32-bit: archives of 2 GiB or more are not supported. One thread at a time;
 * allocates, so never on the audio thread. */
class FNewArchive final : public FArchive
{
public:
	/** The stream's current position becomes the base. */
	FNewArchive (FStream* stream, bool writing, IArchiveErrorHook* hook = nullptr);
	/** Releases every loaded object as often as its release count says. */
	~FNewArchive () override;

	/** writeObjectEx (object, true), without a second virtual call. */
	bool writeObject (CmObject* object) override { return writeObjectEx (object, true); }
	bool writeObjectEx (CmObject* object, bool shared) override;
	/** readObjectEx (className, true), without a second virtual call. */
	CmObject* readObject (const char* className) override { return readObjectEx (className, true); }
	/** The shared flag does not change reading. The object comes with a
	 * reference for the caller; the archive keeps its own until it ends. A
	 * reference to an object whose body is still being read gives null and
	 * -99; a record nested deeper than kMaxDepth bodies fails the archive
	 * (-100). */
	CmObject* readObjectEx (const char* className, bool shared) override;
	/** A record that refers to the class entry of the record before it, when
	 * that one was accepted (nearly every record of a large list), is made
	 * and loaded straight away: the class's look-up and the test of the
	 * asked class are not repeated. Anything else (another class, a new
	 * class entry, a reference to an earlier object, a null or damaged
	 * record) takes readObjectEx, with its results and errors. */
	int32 readObjects (const char* className, int32 count, TakeObject take, void* context) override;
	/** readObjects, with the objects of the run that reach the keeper lent
	 * to it: the archive keeps no reference on them while they are there.
	 * Whatever would touch a lent object again (a reference to one, a
	 * deferred release, the keeper's failed load) first asks every keeper
	 * for what it holds, holds those objects as it holds any other and
	 * empties the entries of the rest (a reference to one gives null and
	 * -99); from then on it lends nothing. */
	int32 readKeptObjects (const char* className, int32 count, TakeObject take, void* context, CmObject* keeper,
	                       VisitKept visitKept) override;
	/** Version stored for the first class of that name met while reading; 0
	 * when it was not met or the name is null. */
	/** Defers one more release of an object this archive loaded to the
	 * archive's end (for objects read but not kept); false when it did not
	 * load the object. */
	bool isObjectLoaded (CmObject* object) override;
	bool deferRelease (CmObject* object) { return isObjectLoaded (object); }
	/** The class header followed by an empty body (int32 0). */
	bool writeClassHeader (const MetaClass* metaClass) override;
	/** Reads a class header and its body length; a found class's stored
	 * version becomes the current version. Null for null objects,
	 * references, unknown classes (their body skipped) and failures. */
	const MetaClass* readClassHeader () override;

	int64 getBase () const { return base; }

	static constexpr int32 kClassEntryTag = -1;
	static constexpr int32 kBaseEntryTag = -2;
	static constexpr uint32 kClassReferenceBit = 0x80000000;
	/** Object bodies read inside each other at most (as deep as the XML
	 * reader goes). */
	static constexpr int32 kMaxDepth = 200;

private:
	struct Header
	{
		int32 tag = 0;
		int32 version = 0;
		int32 length = 0;
	};
	struct Tables;

	int32 relativePosition ();
	static int32 classReference (int32 classPosition) { return (int32)((uint32)classPosition | kClassReferenceBit); }
	bool put32 (int32 value);
	bool putClassEntry (int32 tag, const MetaClass* metaClass);
	bool writeHeaderOf (const MetaClass* metaClass);
	// Reads a class header; the class, or null (header.tag tells why).
	const MetaClass* readHeader (Header& header);
	// Reads -2 entries and the -1 entry starting with tag (read at position);
	// registers each; answers the class entry's record (null when unknown)
	// and sets known.
	bool readChain (int32 tag, int32 position, Header& header, const MetaClass*& metaClass);
	const MetaClass* skipBody (Header& header);
	CmObject* readNewObject (const MetaClass* metaClass, const Header& header, const char* expected, bool lend);
	int32 readRun (const char* className, int32 count, TakeObject take, void* context, bool lend);
	// Ends lending: holds every lent object a keeper (or the caller: alive)
	// still lists, empties the other lent entries.
	void settleLent (CmObject* alive);
	// Whether the object was registered as a keeper since that many were.
	bool isKeeperSince (const CmObject* object, uint32 serial) const;
	CmObject* readReference (const Header& header, const char* expected);
	// getClassVersion past the kept answer: the first class entry of the
	// class, found by its name literal, is kept.
	int32 findClassVersion (const char* className) const override;

	int64 base;
	Tables* tables;
	int32 depth = 0;
	// The object whose body is being read, when this archive made it.
	CmObject* reading = nullptr;
	// Keepers of runs registered so far (readKeptObjects).
	uint32 keeperSerial = 0;
};
