/*
 * Writes attribute sets into a stream as their entries arrive. Each open set or list has a record
 * on a stack with the place of its count, and every new entry raises the count on top; end goes
 * back and fills it in. Integers, floats and nested heads first try one claimed piece of the
 * stream's window and otherwise go through single stream writes with the same layout. Failures
 * collect in one flag that isComplete reads at the end.
 */
#include "storage/fattributewriter.h"

#include "components/fattributevalue.h"
#include "objects/archivestring.h"
#include "storage/fattributes.h"
#include "storage/fbinarchive.h"
#include "storage/fstream.h"

#include <bit>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (FStreamedSet, &CmObject::metaClass, 0);

namespace {

// The subkinds of object entries, as the layout in fbinarchive.h lists them.
constexpr uint16 kWrittenIntArray = 2;
constexpr uint16 kWrittenStringArray = 4;
constexpr uint16 kWrittenSetList = 5;
constexpr uint16 kWrittenSet = 6;

} // namespace

FAttributeWriter::~FAttributeWriter ()
{
	// Only a numbering made here is released; one passed to the constructor belongs to the caller.
	if (ownNumbering)
		FBinArchive::releaseWriteContext (ownNumbering);
}

FBinWriteContext* FAttributeWriter::writeContext ()
{
	if (numbering)
		return numbering;
	// Made once and then reused, since a fresh context for a later object would start its
	// numbering over.
	if (!ownNumbering)
		ownNumbering = FBinArchive::createWriteContext ();
	return ownNumbering;
}

void FAttributeWriter::counted ()
{
	if (!open.empty ())
		open.back ().count++;
}

void FAttributeWriter::beginSet ()
{
	// Counting comes before the push, so the new set counts as an item of the list around it and
	// not as an entry of itself.
	counted ();
	open.push_back ({stream.currentPosition (), 0});
	failed |= !stream.writeInt32 (0);
}

void FAttributeWriter::end ()
{
	if (open.empty ())
	{
		failed = true;
		return;
	}
	const Open done = open.back ();
	open.pop_back ();
	// The placeholder is already 0, so an empty set needs no step back in the stream.
	if (done.count != 0)
		failed |= !stream.overwriteInt32 (done.position, done.count);
}

uint8* FAttributeWriter::claimHead (const char8* name, uint16 kind, int64 more)
{
	// Most entries: a short plain name, its kind and a value of known size,
	// stored into the stream's window in one piece (the archive string form
	// of the name: length + 1, the bytes, a zero).
	if (!name)
		return nullptr;
	// The scan stops at 64 bytes, so names of 1 to 63 bytes qualify and a long one costs no full
	// pass.
	const size_t n = strnlen (name, kShortName);
	if (n == 0 || n >= kShortName)
		return nullptr;
	// For "Left" the head takes 4 + 4 + 1 + 2 = 11 bytes, with the kind at offset 9 and the value
	// from offset 11.
	uint8* at = stream.claimWrite (int64 (4 + n + 1 + 2) + more);
	if (!at)
		return nullptr;
	stream.storeAt (at, uint32 (n + 1));
	std::memcpy (at + 4, name, n);
	at[4 + n] = 0;
	stream.storeAt (at + 5 + n, kind);
	// Counted only once the claim has succeeded; after a null the caller falls back to entryHead,
	// which counts the entry itself.
	counted ();
	return at + 7 + n;
}

bool FAttributeWriter::putShort (const char8* name, uint16 kind, uint64 bits)
{
	uint8* at = claimHead (name, kind, 8);
	if (!at)
		return false;
	stream.storeAt (at, bits);
	return true;
}

bool FAttributeWriter::openShort (const char8* name, uint16 subkind)
{
	// An object entry's head and the count of what follows (0 until end).
	uint8* at = claimHead (name, FAttributeValue::kObject, 6);
	if (!at)
		return false;
	stream.storeAt (at, subkind);
	stream.storeAt (at + 2, int32 (0));
	// The claim has moved the stream past the four count bytes, so the count lies 4 back from the
	// current position.
	open.push_back ({stream.currentPosition () - 4, 0});
	return true;
}

void FAttributeWriter::entryHead (const char8* name, uint16 kind)
{
	counted ();
	// The kind is skipped when the name fails, and the flag stays set whatever succeeds later.
	failed |= !writeText8ToStream (stream, name, -1) || !stream.writeInt16u (kind);
}

void FAttributeWriter::objectHead (const char8* name, uint16 subkind)
{
	entryHead (name, FAttributeValue::kObject);
	failed |= !stream.writeInt16u (subkind);
}

void FAttributeWriter::putInt (const char8* name, int64 value)
{
	if (name && putShort (name, FAttributeValue::kInteger, uint64 (value)))
		return;
	entryHead (name, FAttributeValue::kInteger);
	failed |= !stream.writeInt64 (value);
}

void FAttributeWriter::putFloat (const char8* name, double value)
{
	// The double's bits are passed unchanged as an integer, so both ways store the same value.
	if (name && putShort (name, FAttributeValue::kFloat, std::bit_cast<uint64> (value)))
		return;
	entryHead (name, FAttributeValue::kFloat);
	failed |= !stream.writeDouble (value);
}

void FAttributeWriter::putText8 (const char8* name, const char8* text)
{
	entryHead (name, FAttributeValue::kText);
	failed |= !writeText8ToStream (stream, text, -1);
}

void FAttributeWriter::putText16 (const char8* name, const char16* text)
{
	entryHead (name, FAttributeValue::kText);
	failed |= !writeText16ToStream (stream, text, -1);
}

void FAttributeWriter::beginSetEntry (const char8* name)
{
	if (openShort (name, kWrittenSet))
		return;
	objectHead (name, kWrittenSet);
	open.push_back ({stream.currentPosition (), 0});
	failed |= !stream.writeInt32 (0);
}

void FAttributeWriter::beginSetList (const char8* name)
{
	if (openShort (name, kWrittenSetList))
		return;
	objectHead (name, kWrittenSetList);
	open.push_back ({stream.currentPosition (), 0});
	failed |= !stream.writeInt32 (0);
}

void FAttributeWriter::putText16List (const char8* name, const char16* const* texts, int32 count)
{
	objectHead (name, kWrittenStringArray);
	failed |= !stream.writeInt32 (count);
	for (int32 i = 0; i < count; i++)
		failed |= !writeText16ToStream (stream, texts[i], -1);
}

void FAttributeWriter::putIntList (const char8* name, const int64* values, int32 count)
{
	objectHead (name, kWrittenIntArray);
	failed |= !stream.writeInt32 (count);
	for (int32 i = 0; i < count; i++)
		failed |= !stream.writeInt64 (values[i]);
}

bool FAttributeWriter::putSet (const char8* name, FAttributes& set)
{
	objectHead (name, kWrittenSet);
	// This call writes the nested set's count too, so nothing is pushed on the stack and no end
	// follows.
	const bool written = FBinArchive::writeSetTo (&stream, set, writeContext ());
	failed |= !written;
	return written;
}

bool FAttributeWriter::putObject (const char8* name, CmObject& object)
{
	if (!scratch)
		scratch = adoptPtr (new FAttributes);
	// Cleared first because a store that failed earlier may have left entries behind.
	scratch->clear ();
	// Storing comes before the entry head, so a failure here leaves the stream and the failure
	// flag untouched.
	if (!object.storeAttributes (*scratch))
		return false;
	const bool written = putSet (name, *scratch);
	scratch->clear ();
	return written;
}

bool FAttributeWriter::putObjectValue (const char8* name, CmObject& object)
{
	entryHead (name, FAttributeValue::kObject);
	const bool written = FBinArchive::writeObjectValueTo (&stream, object, writeContext ());
	failed |= !written;
	return written;
}

bool FAttributeWriter::beginRecord (const char8* name, CmObject& object)
{
	FBinWriteContext* context = writeContext ();
	// Asked before the head goes out, because an entry head already written is not taken back.
	if (!FBinArchive::canWriteRecordHead (object, *context))
		return false;
	entryHead (name, FAttributeValue::kObject);
	failed |= !FBinArchive::writeRecordHeadTo (&stream, object, *context);
	open.push_back ({stream.currentPosition (), 0});
	failed |= !stream.writeInt32 (0);
	return true;
}

bool FAttributeWriter::putEntries (FAttributes& set)
{
	// The entries go out without a count of their own, so their number is added to the open set.
	if (!open.empty ())
		open.back ().count += set.countAttributes ();
	const bool written = FBinArchive::writeEntriesTo (&stream, set, writeContext ());
	failed |= !written;
	return written;
}

bool FAttributeWriter::putRawEntries (const uint8* bytes, int64 size, int32 count)
{
	if (!open.empty ())
		open.back ().count += count;
	// An empty block counts as written without touching the stream.
	const bool written = size <= 0 || stream.putRaw (bytes, size) == size;
	failed |= !written;
	return written;
}

bool FAttributeWriter::isComplete () const
{
	return !failed && open.empty () && stream.isOk ();
}

bool FStreamedSet::writeSet (FAttributeWriter& writer)
{
	writer.beginSet ();
	const bool written = writeEntries (writer);
	// Runs even when the entries fail, so the set begun here does not stay open on the writer's
	// stack.
	writer.end ();
	return written;
}
