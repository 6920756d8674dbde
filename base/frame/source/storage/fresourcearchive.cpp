/*
 * Reads, builds, rewrites and patches resource packs: a header line, the entries' bytes, a
 * directory, and a trailer that ends in a version tag. open works from the trailer back to the
 * directory, which readEntries turns into a tree; openStream then serves entries, unpacking where
 * needed. Writing goes through create, storeData and writeDirectory to close, in this order, as
 * the directory needs the offsets of data already written. save builds a second pack from the
 * tree, while replaceEntry moves bytes within the file. These paths share stream, engine, version
 * and root.
 */
#include "storage/fresourcearchive.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "core/classfactory.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "storage/fcompressionstream.h"
#include "storage/ffilestream.h"
#include "storage/fnfilesystem.h"
#include "storage/fvfilesystem.h"
#include "storage/translatedtext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

DEFINE_FCLASS (FResourceEntry, &FFileArchiveNode::metaClass, 0);
DEFINE_FCLASS (FResourceArchive, &FFileArchive::metaClass, 0);

// chooseVersion heeds this above 3 only, so the default changes nothing. With 4 the layout stays
// that of version 3, and the tag is that of a registered writable format or else kTagV3.
int32 FResourceArchive::formatOverride = 3;

namespace {

// Used for the estimate and for the packing itself, so the decision is made at the level that is
// then applied.
constexpr float kCompressionLevel = 0.5f;
// Four 32-bit numbers: directory size, entry count, trailer size and tag. The longer trailer puts
// the engine's class id before them as 32 characters: 32 + 16 = 48.
constexpr int32 kTrailerSize1 = 16;
constexpr int32 kTrailerSize2 = 48;
// The smallest entry: flags, offset and stored size of 32 bits and an empty name.
constexpr int32 kSmallestEntry = 13;

// The first character lands in the lowest byte, so a tag written in little endian stands in the
// file as readable text. Going through uint8 keeps a char above 127 from spreading its sign into
// the other bytes.
int32 tagOf (const char (&text)[5])
{
	return (int32)((uint32)(uint8)text[0] | (uint32)(uint8)text[1] << 8 | (uint32)(uint8)text[2] << 16 |
	               (uint32)(uint8)text[3] << 24);
}

const int32 kTagV1 = tagOf ("ZRFF");
const int32 kTagV2 = tagOf ("ZRF2");
const int32 kTagV3 = tagOf ("ZRF3");

// Created on first use, so a format can be registered during start-up whatever the order in which
// static objects are built.
std::vector<ArchiveFormatDesc>& formats ()
{
	static std::vector<ArchiveFormatDesc> list;
	return list;
}

// The built-in tags come first, so a registered format cannot change their meaning. 0 stands for
// an unknown tag, which open refuses.
int32 versionOfTag (int32 tag)
{
	if (tag == kTagV1)
		return 1;
	if (tag == kTagV2)
		return 2;
	if (tag == kTagV3)
		return 3;
	for (const ArchiveFormatDesc& desc : formats ())
		if (desc.tag == tag)
			return desc.version;
	return 0;
}

// Registered writable formats win here, unlike in versionOfTag: one registered for version 3
// replaces kTagV3 in new packs.
int32 tagOfVersion (int32 version)
{
	for (const ArchiveFormatDesc& desc : formats ())
		if (desc.version == version && desc.writable)
			return desc.tag;
	return version < 2 ? kTagV1 : version == 2 ? kTagV2 : kTagV3;
}

// Puts the position back, so it can be asked in the middle of reading or writing.
int64 streamEnd (FStream* stream)
{
	int64 here = stream->tell ();
	int64 end = stream->seek (0, IBStream::kSeekEnd);
	stream->seek (here, IBStream::kSeekSet);
	return end;
}

// The largest offset or size among the file entries below the folder.
int64 largestValue (FFileArchiveNode* folder)
{
	int64 largest = 0;
	for (FFileArchiveNode* node = folder ? folder->getFirstChild () : nullptr; node; node = node->getNextSibling ())
	{
		if (node->isRemoved ())
			continue;
		// The end of an entry counts as well as its start: data that begins below the 31-bit limit
		// can reach beyond it.
		if (auto* entry = FCast<FResourceEntry> (node))
			largest = std::max ({largest, entry->offset, entry->offset + entry->storedSize, entry->unpackedSize});
		largest = std::max (largest, largestValue (node));
	}
	return largest;
}

FResourceEntry* asEntry (FFileArchiveNode* node)
{
	return FCast<FResourceEntry> (node);
}

} // namespace

//------------------------------------------------------------------------
// FResourceEntry
//------------------------------------------------------------------------

FResourceEntry::FResourceEntry (const FResourceEntry& other)
: FFileArchiveNode (other), flags (other.flags), offset (other.offset), storedSize (other.storedSize),
  unpackedSize (other.unpackedSize), name (other.name)
{
}

void FResourceEntry::getName (String& out) const
{
	out.assign (name);
}

// Widened at once, so names set here have the same form as those from readEntries.
void FResourceEntry::setName (const ConstString& text)
{
	name.assign (text);
	name.toWideString ();
}

//------------------------------------------------------------------------
// FResourceArchive
//------------------------------------------------------------------------

FResourceArchive::FResourceArchive () : FFileArchive (static_cast<FStream*> (nullptr)) {}

FResourceArchive::FResourceArchive (const FPath& path) : FFileArchive (path) {}

FResourceArchive::FResourceArchive (FStream* stream) : FFileArchive (stream) {}

FResourceArchive::~FResourceArchive ()
{
	// Has to happen here: once the base destructor runs, this class's finishWriting and engine are
	// out of reach.
	close ();
}

// A single object that lasts as long as the program, because its address is handed to the type
// registry, the handler and callers of the detector.
const FFileType& FResourceArchive::packFileType ()
{
	static FFileType type (u"Korvathen Resource File", u"ZRFF", u"zrf", u"zrf");
	return type;
}

void FResourceArchive::registerArchiveFormat (int32 tag, int16 version, bool writable)
{
	formats ().push_back ({tag, version, writable});
}

// A null id selects the default engine. The old engine is released first, so after a false result
// engine is null. Whatever is stored here is released by close or the next call, so the member has
// to own a reference.
bool FResourceArchive::setCompressionEngine (const FUID* engineId)
{
	if (engine)
	{
		engine->release ();
		engine = nullptr;
	}
	if (engineId)
	{
		FObject* created =
		    FComponentRegistry::instance ()->createInstanceByIdAs ("FCompressionEngine", nullptr, *engineId);
		engine = static_cast<FCompressionEngine*> (created);
	}
	else
		engine = findDefaultCompressionEngine ();
	return engine != nullptr;
}

bool FResourceArchive::close ()
{
	// Comes before the base class's close, because it closes a written file itself and keeps the
	// result. For a pack that was just read the result is true.
	bool ok = finishWriting ();
	if (engine)
	{
		engine->release ();
		engine = nullptr;
	}
	FFileArchive::close ();
	return ok;
}

bool FResourceArchive::finishWriting ()
{
	if (!writing)
		return true;
	// Cleared first, so a second call does nothing. stream becomes null after closing, so that the
	// base class does not close it again.
	writing = false;
	if (!archivePath || !stream)
		return true;
	bool ok = FNFileSystem::instance ().closeStream (stream);
	stream = nullptr;
	return ok;
}

bool FResourceArchive::open ()
{
	// The flag must be gone before reading, since openStream refuses to serve a pack while it is
	// set.
	if (writing)
		close ();
	if (!FFileArchive::open ())
		return false;
	// Needed before the first number is read: tag, sizes and offsets are stored low byte first.
	stream->byteOrder = kLittleEndian;
	// With a path the file is closed along with the tree; without one just the tree goes and the
	// stream is left alone.
	auto fail = [this] () {
		if (archivePath)
			FFileArchive::close ();
		else
			setRoot (nullptr);
		return false;
	};
	int64 fileSize = streamEnd (stream);
	// A file shorter than the header and the small trailer is refused first, so the seeks back
	// from its end cannot go below 0.
	if (fileSize < kHeaderSize + kTrailerSize1 || stream->seek (0, IBStream::kSeekSet) != 0)
		return fail ();

	// The first line: up to 253 bytes, ending at a NUL or a line feed.
	char line[256];
	int32 length = 0;
	char c = 0;
	while (length < 253 && stream->readRaw (&c, 1) == 1)
	{
		line[length++] = c;
		if (c == 0 || c == '\n')
			break;
	}
	// The line end is cut, so exactly kHeaderSize - 2 characters must remain. Testing the length
	// before memcmp also refuses a line that is merely the beginning of the header.
	if (length > 0 && (line[length - 1] == 0 || line[length - 1] == '\n'))
		length--;
	if (length > 0 && line[length - 1] == '\r')
		length--;
	if (length != kHeaderSize - 2 || std::memcmp (line, kHeaderLine, (size_t)length) != 0)
		return fail ();

	// The trailer.
	int32 tag = 0;
	// The tag is the last number in the file and is read first, because the version decides how
	// long the trailer is.
	if (stream->seek (fileSize - 4, IBStream::kSeekSet) != fileSize - 4 || !stream->readInt32 (tag))
		return fail ();
	version = versionOfTag (tag);
	if (version <= 0)
		return fail ();
	int32 fixedTrailer = version >= 2 ? kTrailerSize2 : kTrailerSize1;
	if (fileSize < kHeaderSize + fixedTrailer)
		return fail ();
	stream->seek (fileSize - fixedTrailer, IBStream::kSeekSet);
	// One zeroed byte more than is read, so the text has an end for fromString.
	char classId[33] = {};
	if (version >= 2 && stream->readRaw (classId, 32) != 32)
		return fail ();
	int32 directorySize = 0, entryCount = 0, trailerSize = 0;
	if (!stream->readInt32 (directorySize) || !stream->readInt32 (entryCount) || !stream->readInt32 (trailerSize))
		return fail ();
	// Sizes and counts from the file are checked before use.
	int64 directoryEnd = fileSize - trailerSize;
	// A version 3 file of 1000 bytes with a directory of 200 gives directoryEnd = 1000 - 48 = 952
	// and directoryStart = 952 - 200 = 752. Neither is used for a seek before the test below
	// accepts them.
	int64 directoryStart = directoryEnd - directorySize;
	// The count is held against the directory size: 200 bytes have room for 15 entries of 13 bytes
	// (195) but not for 16 (208). The product is formed in 64 bits so a huge count cannot wrap
	// around and pass.
	if (trailerSize != fixedTrailer || directorySize < 0 || entryCount < 0 || directoryStart < kHeaderSize ||
	    (int64)entryCount * kSmallestEntry > directorySize)
		return fail ();

	FUID engineId;
	// An id that does not parse is no error: engine stays as it was, and if that is null, packed
	// entries fail in openNodeStream while plain ones stay readable.
	if (version >= 2 && engineId.fromString (classId) && engineId.isValid ())
	{
		if (!setCompressionEngine (&engineId))
		{
			if (getReportErrors ())
				runAlert (translatedText (u"Resource File Error: Compression not supported!"));
			return fail ();
		}
	}

	stream->seek (directoryStart, IBStream::kSeekSet);
	setRoot (createEntry (true));
	bool bad = false;
	int32 consumed = readEntries (root, entryCount, 0, directoryEnd, directoryStart, bad);
	// A ".." with no open folder ends the outermost call early; if entries follow it, the counts
	// differ and the pack is refused.
	if (bad || consumed != entryCount)
		return fail ();
	return true;
}

// Fills folder and returns how many entries were used, nested ones and the closing ".." included,
// so the caller can go on behind them. For "a", folder "d", "x", "..", "b" the outer call uses 2
// and passes on 3; the inner one returns 2, and the outer reads "b" as the fifth.
int32 FResourceArchive::readEntries (FFileArchiveNode* folder, int32 count, int32 depth, int64 directoryEnd,
                                     int64 dataEnd, bool& bad)
{
	int32 consumed = 0;
	while (count - consumed > 0 && !bad)
	{
		auto* entry = createEntry (false);
		int32 flags = 0;
		bool ok = stream->readInt32 (flags);
		// Version 3 stores 64-bit numbers, earlier ones 32-bit. The unpacked size follows for
		// packed entries alone; reading it for a plain one would take bytes of the name.
		// writeEntry must keep the same layout.
		if (version >= 3)
		{
			ok = ok && stream->readInt64 (entry->offset) && stream->readInt64 (entry->storedSize);
			if (ok && (flags & FResourceEntry::kPacked))
				ok = stream->readInt64 (entry->unpackedSize);
			else
				entry->unpackedSize = entry->storedSize;
		}
		else
		{
			int32 offset = 0, stored = 0, unpacked = 0;
			ok = ok && stream->readInt32 (offset) && stream->readInt32 (stored);
			if (ok && (flags & FResourceEntry::kPacked))
				ok = stream->readInt32 (unpacked);
			else
				unpacked = stored;
			entry->offset = offset;
			entry->storedSize = stored;
			entry->unpackedSize = unpacked;
		}
		char16 name[256];
		if (ok)
			stream->readStringUtf8 (name, 256);
		consumed++;
		// The length of a name is not known beforehand, so an entry that runs into the trailer
		// shows by the position behind it.
		if (!ok || stream->tell () > directoryEnd)
		{
			entry->release ();
			bad = true;
			break;
		}
		entry->flags = flags;
		entry->name.assign (name);
		entry->name.toWideString ();
		if (entry->isFolder ())
		{
			// Closes the current folder and is counted, but never becomes a node. A folder that
			// the count ends without ".." is accepted as well.
			if (entry->name == String (u".."))
			{
				entry->release ();
				return consumed;
			}
			// The file decides how deep this recursion goes, so the limit protects the stack.
			if (depth + 1 > kMaxNesting)
			{
				entry->release ();
				bad = true;
				break;
			}
			entry->offset = entry->storedSize = entry->unpackedSize = 0;
			consumed += readEntries (entry, count - consumed, depth + 1, directoryEnd, dataEnd, bad);
		}
		else if (entry->offset < kHeaderSize || entry->storedSize < 0 || entry->unpackedSize < 0 ||
		         entry->storedSize > dataEnd - entry->offset)
		{
			// The entry's bytes must lie inside the data area.
			entry->release ();
			// The size is compared with dataEnd - offset, because offset + size, both taken from
			// the file, could overflow. An offset beyond dataEnd makes the difference negative and
			// fails too.
			bad = true;
			break;
		}
		// Tested after the children are read: their entries have to be consumed even when the
		// folder is dropped, or they would end up in its parent.
		if (!isSafeEntryName (entry->name))
			entry->release (); // could leave a folder on disk: dropped with what it holds
		else
			folder->addChild (entry);
	}
	return consumed;
}

FStream* FResourceArchive::openNodeStream (FFileArchiveNode* node)
{
	FResourceEntry* entry = asEntry (node);
	if (!entry || !entry->isPacked ())
		return FFileArchive::openNodeStream (node);
	if (!stream || entry->offset < 0 || entry->storedSize < 1)
		return nullptr;
	int64 end = streamEnd (stream);
	// Checked against the stream's present end, again by subtraction to avoid overflow.
	if (entry->offset > end || entry->storedSize > end - entry->offset)
		return nullptr;
	// The window limits the decompressor to this entry's bytes, so it cannot read on into the next
	// one.
	IPtr<FStreamProxy> window = IPtr<FStreamProxy>::adopt (new FStreamProxy (stream, entry->offset, entry->storedSize));
	if (!engine)
		return nullptr;
	auto* unpacking = new FCompressionStream (static_cast<IBStream*> (window.get ()), engine);
	if (!unpacking->openForReading (entry->unpackedSize))
	{
		unpacking->release ();
		return nullptr;
	}
	return unpacking;
}

FStream* FResourceArchive::openStream (const FPath& path, int32 flags, int32* error)
{
	if (writing)
		return nullptr;
	FFileArchiveNode* node = findNode (path);
	FResourceEntry* entry = asEntry (node);
	// Just packed entries that lie in the pack and are opened for reading are unpacked here;
	// writing, local and removed entries are left to the base class.
	if (path.isFile () && stream && entry && !(flags & (kStreamWrite | kStreamReadWrite)) && entry->isPacked () &&
	    !entry->isLocal () && !entry->isRemoved ())
		return openNodeStream (entry);
	return FFileArchive::openStream (path, flags, error);
}

// An unpacking stream reports the unpacked size, and that only when it reads from an FStreamProxy,
// as those from openNodeStream do. Over another source it gives 0.
int64 FResourceArchive::getStreamSize (FStream* entryStream)
{
	if (auto* unpacking = FCast<FCompressionStream> (entryStream))
	{
		FStreamProxy* window = nullptr;
		if (IBStream* other = unpacking->getOtherStream ())
		{
			FUnknown* unknown = other;
			FObject* object = nullptr;
			if (unknown->queryInterface (FObject::iid, (void**)&object) == kResultOk && object)
			{
				window = FCast<FStreamProxy> (object);
				// window is just tested for null afterwards, so the reference from the query can
				// go at once.
				object->release ();
			}
		}
		return window ? unpacking->getUncompressedSize () : 0;
	}
	return FFileArchive::getStreamSize (entryStream);
}

bool FResourceArchive::create (int32 flags, const FUID* engineId)
{
	// Also drops the engine, so the new one has to be chosen after this. If none can be made,
	// create goes on and storeData writes the entries plain.
	close ();
	if (flags & kCompress)
		setCompressionEngine (engineId);
	if (!archivePath)
		return false;
	stream = FNFileSystem::instance ().createStream (*archivePath, kStreamWrite, nullptr);
	if (!stream)
		return false;
	writing = true;
	stream->byteOrder = kLittleEndian;
	if (stream->writeRaw (kHeaderLine, kHeaderSize) != kHeaderSize)
	{
		close ();
		return false;
	}
	setRoot (createEntry (true));
	return true;
}

// Writes source at the destination's current position and notes offset, sizes and the packed flag
// in entry. The entry is changed even when the result is false, so callers must not keep it as
// valid then.
bool FResourceArchive::storeData (FStream* source, FStream* destination, FResourceEntry* entry, UProgressHook* hook)
{
	if (!source || !destination || !entry)
		return false;
	// The filter is called for data that goes into the pack itself; replaceEntry stores into
	// memory first and so does not reach it.
	if (destination == stream && entryFilter)
		entryFilter->beforeStore (this, entry, source, hook);
	bool compress = false;
	if (engine)
	{
		// A ratio of 1 or more means packing would not save anything, so the data is stored plain.
		// The estimate reads from the source, hence the rewind before the real pass.
		compress = estimateCompressionRatio (source, engine, kCompressionLevel) < 1.0f;
		source->rewind ();
	}
	entry->offset = destination->tell ();
	if (compress)
	{
		bool ok = compressStream (source, destination, engine, hook, kCompressionLevel);
		entry->storedSize = destination->tell () - entry->offset;
		// The source's position after packing tells how many bytes were read.
		entry->unpackedSize = source->tell ();
		entry->flags |= FResourceEntry::kPacked;
		return ok;
	}
	std::vector<char> block (kCopyBlock);
	int64 copied = 0;
	bool ok = true;
	for (;;)
	{
		int64 got = source->readRaw (block.data (), kCopyBlock);
		if (got <= 0)
			break;
		int64 put = destination->writeRaw (block.data (), got);
		// A short write is still counted, so the sizes match what was really written.
		if (put > 0)
			copied += put;
		if (put != got)
		{
			ok = false;
			break;
		}
		if (hook)
		{
			// Progress is counted in units: with a unit of 10, 5,000,000 bytes give 500,000. max
			// guards against division by a unit size of 0.
			hook->setValue ((int32)(copied / std::max (hook->getUnitSize (), 1)));
			if (hook->isCanceled ())
			{
				ok = false;
				break;
			}
		}
	}
	entry->storedSize = entry->unpackedSize = copied;
	// An entry copied from another pack may still carry the flag from there.
	entry->flags &= ~FResourceEntry::kPacked;
	return ok;
}

int32 FResourceArchive::chooseVersion () const
{
	// Version 2 can be read but is not chosen for writing. Without an engine, data at offset
	// 2,000,000,000 with 200,000,000 bytes ends at 2,200,000,000, above the limit of
	// 2,147,483,647, so version 3 is taken in place of 1.
	int32 chosen = engine ? 3 : 1;
	if (formatOverride > 3)
		chosen = formatOverride;
	// Offsets and sizes that do not fit 31 bits need the 64-bit version.
	if (chosen < 3 && largestValue (root) > 0x7FFFFFFF)
		chosen = 3;
	return chosen;
}

bool FResourceArchive::writeEntry (FMemoryStream& out, const FResourceEntry& entry)
{
	// kNameForm goes into the written flags alone; the entry in the tree keeps its own.
	int32 flags = entry.flags | FResourceEntry::kNameForm;
	bool ok = out.writeInt32 (flags);
	if (version >= 3)
	{
		ok = ok && out.writeInt64 (entry.offset) && out.writeInt64 (entry.storedSize);
		if (flags & FResourceEntry::kPacked)
			ok = ok && out.writeInt64 (entry.unpackedSize);
	}
	else
	{
		ok = ok && out.writeInt32 ((int32)entry.offset) && out.writeInt32 ((int32)entry.storedSize);
		if (flags & FResourceEntry::kPacked)
			ok = ok && out.writeInt32 ((int32)entry.unpackedSize);
	}
	String name (entry.name);
	name.toWideString ();
	return ok && out.writeStringUtf8 (name.text16 ());
}

// Each folder counts twice, for itself and for its "..", just as readEntries counts: a folder with
// one file gives 3.
bool FResourceArchive::writeEntries (FMemoryStream& out, FFileArchiveNode* folder, int32& count)
{
	for (FFileArchiveNode* node = folder->getFirstChild (); node; node = node->getNextSibling ())
	{
		FResourceEntry* entry = asEntry (node);
		if (!entry || entry->isRemoved ())
			continue;
		// Changes are made to a copy, so clearing a folder's numbers does not touch the tree.
		FResourceEntry written (*entry);
		if (entry->isFolder ())
			written.offset = written.storedSize = written.unpackedSize = 0;
		if (!writeEntry (out, written))
			return false;
		count++;
		if (entry->isFolder ())
		{
			if (!writeEntries (out, entry, count))
				return false;
			FResourceEntry closing (true);
			closing.name.assign (u"..");
			if (!writeEntry (out, closing))
				return false;
			count++;
		}
	}
	return true;
}

// Builds directory and trailer in memory and writes them in one go, so a failure before that
// leaves the file as it was. The stream must stand behind the last data, because the directory is
// expected to end at the trailer.
bool FResourceArchive::writeDirectory ()
{
	if (!stream || !root)
		return false;
	// Set before any entry is written, since writeEntry picks the width of its numbers by it.
	version = chooseVersion ();
	FMemoryStream out;
	out.byteOrder = kLittleEndian;
	int32 count = 0;
	if (!writeEntries (out, root, count))
		return false;
	// Taken before the trailer is appended, so it covers the entries alone. The trailer has 32
	// bits for it, hence the limit below.
	int64 directorySize = out.tell ();
	if (directorySize > 0x7FFFFFFF)
		return false;
	bool ok = true;
	if (version >= 2)
	{
		// Without an engine the field is written as zeros, since the trailer's length is fixed and
		// open finds the numbers by it.
		char classId[FUID::kStringSize] = {};
		FUID id;
		if (engine)
		{
			engine->getClassId (id);
			id.toString (classId);
		}
		ok = out.writeRaw (classId, 32) == 32;
	}
	int32 tag = tagOfVersion (version);
	ok = ok && out.writeInt32 ((int32)directorySize) && out.writeInt32 (count) &&
	     out.writeInt32 (version >= 2 ? kTrailerSize2 : kTrailerSize1) && out.writeInt32 (tag);
	int64 size = out.getSize ();
	return ok && stream->writeRaw (out.getData (), size) == size;
}

// Adds what the folder holds to into and stores the files' bytes in the pack on the way. An item
// that cannot be stored makes the result false but does not stop the rest; only a cancel does.
bool FResourceArchive::addFolder (FResourceEntry* into, const FPath& folder, int32 flags, UProgressHook* hook,
                                  bool* cancel)
{
	FFileIterator* iterator = FNFileSystem::instance ().newIterator (folder, 0);
	if (!iterator)
		return false;
	bool ok = true;
	while (FPath* item = iterator->next ())
	{
		if (cancel && *cancel)
			break;
		String name (item->getName ());
		if (item->isFolder ())
		{
			if (!(flags & kIncludeSubfolders) || (entryFilter && !entryFilter->accept (*item)))
				continue;
			FResourceEntry* sub = createEntry (true);
			sub->setName (name);
			FNPath subFolder (*FCast<FNPath> (item));
			if (!addFolder (sub, subFolder, flags, hook, cancel))
			{
				// A cancelled subfolder is not yet in the tree, so it is released here. After any
				// other failure it is kept with what could be stored.
				if (cancel && *cancel)
				{
					sub->release ();
					break;
				}
				ok = false;
			}
			// Asked after the recursion, because filtered files and files of length 0 are left
			// out: a folder with files on disk can still be empty here.
			if ((flags & kSkipEmptyFolders) && countFiles (sub, false, true, nullptr) == 0)
				sub->release ();
			else
				into->addChild (sub);
			continue;
		}
		if (!item->isFile () || (entryFilter && !entryFilter->accept (*item)))
			continue;
		FNPath filePath (*FCast<FNPath> (item));
		FStream* file = FNFileSystem::instance ().openStream (filePath, kStreamRead | kStreamPlainRead, nullptr);
		if (!file)
		{
			ok = false;
			continue;
		}
		FResourceEntry* entry = createEntry (false);
		entry->setName (name);
		bool stored;
		if (hook)
		{
			String text (name);
			text.toWideString ();
			hook->setText (text.text16 ());
			// storeData counts from 0 for each file, so the local hook is given the value reached
			// so far.
			UFileArchiveLocalHook local (hook, hook->getValue ());
			stored = storeData (file, stream, entry, &local);
		}
		else
			stored = storeData (file, stream, entry, nullptr);
		FNFileSystem::instance ().closeStream (file);
		// The entry is dropped, but bytes already written stay in the pack as a gap that no entry
		// names.
		if (!stored)
		{
			entry->release ();
			if (cancel && *cancel)
				break;
			ok = false;
			continue;
		}
		if (entry->storedSize >= 1)
			into->addChild (entry);
		else
			entry->release (); // files of length 0 are not stored
	}
	iterator->release ();
	return ok && !(cancel && *cancel);
}

bool FResourceArchive::packFolder (const FPath& folder, int32 flags, UProgressHook* hook, const FUID* engineId)
{
	if (!create (flags, engineId))
		return false;
	bool cancel = false;
	if (hook)
	{
		int64 total = 0;
		FNFileSystem::instance ().countFiles (folder, false, (flags & kIncludeSubfolders) != 0, &total);
		int32 scale = 1;
		// Progress values have 32 bits. 5,000,000,000 bytes exceed 2,147,483,647, so scale becomes
		// 10 and the maximum 500,000,000.
		while (total / scale > 0x7FFFFFFF && scale < 1000000000)
			scale *= 10;
		hook->setUnitSize (scale);
		hook->setCancelFlag (&cancel);
		hook->setText (u"");
		hook->setMinimum (0);
		hook->setMaximum ((int32)(total / scale));
		hook->setValue (0);
		hook->begin ();
	}
	bool ok = addFolder (asEntry (root), folder, flags, hook, &cancel);
	// Written even after an error or a cancel, so the file has a directory for what was stored,
	// though the result stays false. The file itself is closed later, by close, open or the
	// destructor.
	if (!writeDirectory ())
		ok = false;
	if (hook)
	{
		hook->end ();
		// The hook was given the address of a local variable, which must not outlive this call.
		hook->setCancelFlag (nullptr);
	}
	return ok && !cancel;
}

// Stores each file of this tree in target. storeData writes the new offsets into this archive's
// own entries, so from then on they no longer fit this pack's file; save relies on that and reads
// the tree anew at its end.
bool FResourceArchive::copyEntries (FResourceArchive& target, FFileArchiveNode* folder, UProgressHook* hook,
                                    bool* cancel)
{
	for (FFileArchiveNode* node = folder->getFirstChild (); node; node = node->getNextSibling ())
	{
		FResourceEntry* entry = asEntry (node);
		if (!entry || entry->isRemoved ())
			continue;
		if (entry->isFolder ())
		{
			if (!copyEntries (target, entry, hook, cancel))
				return false;
			continue;
		}
		FPath path;
		nodeToPath (entry, path);
		FStream* source = openStream (path, kStreamRead, nullptr);
		if (!source)
		{
			// Stops unless the filter clears the flag. An entry skipped that way is marked as
			// removed, so writeEntries leaves it out of the directory.
			bool stop = true;
			if (entryFilter)
				entryFilter->onMissingEntry (this, entry, stop);
			if (stop)
				return false;
			entry->setState (entry->getState () | FFileArchiveNode::kRemoved);
			continue;
		}
		if (hook)
		{
			String text;
			text.formatWide (translatedText (u"Adding File: %s..."), String (entry->name).text16 ());
			hook->setText (text.text16 ());
		}
		// Gets no hook, since progress here counts files and not bytes.
		bool ok = target.storeData (source, target.stream, entry, nullptr);
		closeStream (source);
		if (!ok || (cancel && *cancel))
			return false;
		if (hook)
			hook->advance (1);
	}
	return true;
}

bool FResourceArchive::save (int32 flags, const FPath* target, UProgressHook* hook)
{
	if (!archivePath || !root || !stream || writing)
		return false;
	// An engine that open found is kept, so a packed archive stays packed even without kCompress.
	if ((flags & kCompress) && !engine)
		setCompressionEngine (nullptr);
	bool cancel = false;
	if (hook)
	{
		hook->setCancelFlag (&cancel);
		hook->setText (u"");
		hook->setMinimum (0);
		hook->setMaximum (countFiles (root, false, true, nullptr));
		hook->setValue (0);
		hook->begin ();
	}
	IPtr<FPath> destination;
	if (target)
		destination = IPtr<FPath>::adopt (static_cast<FPath*> (target->clone ()));
	else
	{
		// The new pack is written beside the old one, "~pack.zrf" for "pack.zrf", so the later
		// rename stays within one folder.
		destination = IPtr<FPath>::adopt (static_cast<FPath*> (archivePath->clone ()));
		String name (archivePath->getName ());
		name.toWideString ();
		name.insertAt (0, u"~");
		destination->setName (name);
	}
	FUID engineId;
	if (engine)
		engine->getClassId (engineId);
	bool ok = false;
	{
		IPtr<FResourceArchive> copy = IPtr<FResourceArchive>::adopt (new FResourceArchive (*destination));
		copy->setEntryFilter (entryFilter);
		if (copy->create (engine ? kCompress : 0, engine ? &engineId : nullptr))
		{
			ok = copyEntries (*copy, root, hook, &cancel) && !cancel;
			// The copy writes this pack's tree, whose entries now name its bytes.
			FFileArchiveNode* ownRoot = root;
			// Both archives hold the tree for a while. setRoot takes over a reference, so one is
			// added for the copy to give up.
			ownRoot->addRef ();
			copy->setRoot (ownRoot);
			ok = ok && copy->writeDirectory ();
			// Closing comes after the directory and its result counts, as the last bytes may fail
			// to be written just then.
			ok = copy->close () && ok;
		}
	}
	// The old file is closed before another takes its name. The engine goes too, because open
	// makes one from the new trailer.
	FFileArchive::close ();
	if (engine)
	{
		engine->release ();
		engine = nullptr;
	}
	char8 from[FNPath::kNativePathSize], to[FNPath::kNativePathSize];
	const FNPath* nativeDestination = FCast<FNPath> (destination.get ());
	const FNPath* nativeOwn = FCast<FNPath> (archivePath);
	// With a target nothing is renamed: the new pack stays there and this archive goes back to its
	// own file.
	if (!target)
	{
		// The complete new pack replaces the old one in one step; a failed
		// copy leaves the old pack untouched and removes the partial one.
		if (ok && nativeDestination && nativeOwn && nativeDestination->getNativePath (from) &&
		    nativeOwn->getNativePath (to))
			ok = std::rename (from, to) == 0;
		else
			ok = false;
		if (!ok && nativeDestination)
			FNFileSystem::instance ().deleteFile (*nativeDestination);
	}
	// Needed even after a failure, because the entries in memory may already carry offsets of the
	// copy.
	if (!open ())
		ok = false;
	if (hook)
	{
		hook->end ();
		hook->setCancelFlag (nullptr);
	}
	return ok;
}

// Prepares the new bytes in memory, so the change in size is known before the pack is touched.
// Then the tail is moved, the data written into its place, and directory and trailer put behind
// the last entry.
bool FResourceArchive::replaceEntry (const FPath& packPath, const FPath& entryPath, const FPath& sourcePath)
{
	IPtr<FResourceArchive> pack = IPtr<FResourceArchive>::adopt (new FResourceArchive (packPath));
	if (!pack->open ())
		return false;
	// The pack's file opened again for reading and writing.
	FFileArchive& base = *pack;
	FStream* reading = base.getStream ();
	FStream* file = FNFileSystem::instance ().openStream (packPath, kStreamRead | kStreamReadWrite, nullptr);
	// Has to be a real file stream, since the file is cut to its new length at the end.
	if (!file || !FCast<FFileStream> (file))
	{
		if (file)
			FNFileSystem::instance ().closeStream (file);
		return false;
	}
	file->byteOrder = kLittleEndian;
	FResourceEntry* entry = asEntry (pack->findNode (entryPath));
	FStream* source = FNFileSystem::instance ().openStream (sourcePath, kStreamRead | kStreamPlainRead, nullptr);
	bool ok = entry && !entry->isFolder () && source;
	FMemoryStream data;
	int64 oldOffset = 0, oldSize = 0;
	if (ok)
	{
		oldOffset = entry->offset;
		oldSize = entry->storedSize;
		ok = pack->storeData (source, &data, entry, nullptr);
		// storeData noted the position in the memory stream; the entry stays at its old place in
		// the pack.
		entry->offset = oldOffset;
	}
	if (source)
		FNFileSystem::instance ().closeStream (source);
	(void)reading;
	int64 fileEnd = ok ? streamEnd (file) : 0;
	int64 delta = ok ? data.getSize () - oldSize : 0;
	int64 tailStart = oldOffset + oldSize;
	if (ok && (tailStart > fileEnd || oldOffset < kHeaderSize))
		ok = false;
	if (ok)
	{
		// The bytes after the old data move by delta: from the end backwards
		// when the data grows, from the front when it shrinks.
		int64 tail = fileEnd - tailStart;
		int64 blockSize = delta > 0 ? std::max<int64> (delta, kCopyBlock) : kCopyBlock;
		std::vector<char> block ((size_t)blockSize);
		if (delta > 0)
		{
			// With 50 bytes at 100 replaced by 80, delta is 30 and the tail starts at 150. For a
			// file of 1000 bytes and blocks of 400 the reads start at 600, 200 and 150 (the last
			// of 50 bytes), each written 30 further on. From the front, the first write would
			// destroy bytes not yet read.
			for (int64 moved = 0; ok && moved < tail;)
			{
				int64 n = std::min (blockSize, tail - moved);
				int64 from = fileEnd - moved - n;
				ok = file->seek (from, IBStream::kSeekSet) == from && file->readRaw (block.data (), n) == n &&
				     file->seek (from + delta, IBStream::kSeekSet) == from + delta &&
				     file->writeRaw (block.data (), n) == n;
				moved += n;
			}
		}
		// After the move when growing, so the tail is already out of the way. Before it when
		// shrinking, where the new data ends short of tailStart.
		ok = ok && file->seek (oldOffset, IBStream::kSeekSet) == oldOffset &&
		     file->writeRaw (data.getData (), data.getSize ()) == data.getSize ();
		if (delta < 0)
		{
			for (int64 moved = 0; ok && moved < tail;)
			{
				int64 n = std::min (blockSize, tail - moved);
				int64 from = tailStart + moved;
				ok = file->seek (from, IBStream::kSeekSet) == from && file->readRaw (block.data (), n) == n &&
				     file->seek (from + delta, IBStream::kSeekSet) == from + delta &&
				     file->writeRaw (block.data (), n) == n;
				moved += n;
			}
		}
	}
	if (ok)
	{
		// Entries behind the replaced data move with it; the directory and
		// trailer follow the data's new end.
		int64 dataEnd = kHeaderSize;
		std::vector<FFileArchiveNode*> pending {pack->getRoot ()};
		while (!pending.empty ())
		{
			FFileArchiveNode* folder = pending.back ();
			pending.pop_back ();
			for (FFileArchiveNode* node = folder->getFirstChild (); node; node = node->getNextSibling ())
			{
				FResourceEntry* other = asEntry (node);
				if (!other)
					continue;
				if (other->isFolder ())
				{
					pending.push_back (other);
					continue;
				}
				// The replaced entry keeps its offset. With tailStart 150 and delta 30, an entry
				// at 150 moves to 180, and those before the data stay.
				if (other != entry && other->offset >= tailStart)
					other->offset += delta;
				dataEnd = std::max (dataEnd, other->offset + other->storedSize);
			}
		}
		// The pack's directory is written through the reopened file.
		FStream* own = pack->stream;
		// writeDirectory writes to the member stream, so the writable file takes its place for
		// this call. The pack's own stream is put back, so each is closed by its owner.
		pack->stream = file;
		ok = file->seek (dataEnd, IBStream::kSeekSet) == dataEnd && pack->writeDirectory ();
		int64 end = file->tell ();
		pack->stream = own;
		file->flush ();
		auto* fileStream = FCast<FFileStream> (file);
		// A shorter pack would leave old bytes behind the trailer, and open looks for the tag at
		// the very end of the file. The flush before it brings buffered bytes out first.
		ok = ok && fileStream->truncate (end);
	}
	ok = FNFileSystem::instance ().closeStream (file) && ok;
	return ok;
}

//------------------------------------------------------------------------
// Registration
//------------------------------------------------------------------------

FFileSystem* openResourcePack (const FPath& path)
{
	// The caller receives the reference from new; a pack that does not open is released and null
	// returned.
	auto* pack = new FResourceArchive (path);
	if (!pack->open ())
	{
		pack->release ();
		return nullptr;
	}
	return pack;
}

// Needs the complete header with its line end, so fewer bytes than kHeaderSize are never
// recognised.
FFileType* detectResourcePack (const uint8* bytes, int32 count)
{
	if (!bytes || count < FResourceArchive::kHeaderSize ||
	    std::memcmp (bytes, FResourceArchive::kHeaderLine, FResourceArchive::kHeaderSize) != 0)
		return nullptr;
	return const_cast<FFileType*> (&FResourceArchive::packFileType ());
}

void registerResourcePackType ()
{
	// Guards against entering the type, detector and handler twice when the start-up code and a
	// direct call both come here.
	static bool registered = false;
	if (registered)
		return;
	registered = true;
	FFileType* type = const_cast<FFileType*> (&FResourceArchive::packFileType ());
	FFileType::registerFileType (type);
	FFileType::registerContentDetector (detectResourcePack);
	FVfsHandler::registerHandler (type, openResourcePack);
}

bool replaceResourcePackEntry (const FPath& packPath, const FPath& entryPath, const FPath& sourcePath)
{
	return FResourceArchive::replaceEntry (packPath, entryPath, sourcePath);
}

// Runs the registration at start-up, so packs are recognised without an explicit call.
ONE_TIME_STARTUP (registerResourcePack, "FResourceArchive", 0)
{
	registerResourcePackType ();
	return true;
}
