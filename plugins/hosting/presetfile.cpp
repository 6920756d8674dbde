/*
 * Saves a plug-in's state as tagged chunks in one stream and hands those chunks back to a plug-in
 * when loading. When writing, beginChunk notes where a chunk starts, the plug-in or a copy loop
 * fills it, and endChunk records it in the entry table, which writeEntryList stores last. When
 * reading, readEntryList fills the same table, and the apply methods then pass single chunks to
 * the plug-in through a ReadOnlyBStream. Both directions share one stream position, so the order
 * of calls matters. The second half turns meta attributes into XML text and reads them back with
 * expat.
 */
#include "plugins/hosting/presetfile.h"

#include "plugins/hosting/kpxguard.h"
#include "plugins/sdk/kpxinterfaces.h"

#include <expat.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

namespace {

// Four characters per ChunkType, in enum order, so a new type needs its ID at the matching place
// here.
constexpr const char* kPresetChunkIds = "KPX3CompContProgInfoList";

/** A plug-in call counts as done when it answers 0 or 3. */
bool presetCallDone (tresult result)
{
	// A plug-in that does not implement a state call therefore does not make a save or load fail.
	// If it wrote nothing, its chunk is recorded with size 0.
	return result == kResultOk || result == kNotImplemented;
}

/** Runs a plug-in's state call guarded; a throw counts as failure. */
template <class Call> bool presetPlugCall (Call&& call, const char* operation)
{
	tresult result = kResultFalse;
	if (!kpxGuard ([&] { result = call (); }, operation))
		return false;
	return presetCallDone (result);
}

bool presetIsHexText (const char* text, int32 count)
{
	// The cast keeps bytes above 0x7F from reaching isxdigit as negative values, for which its
	// behaviour is undefined.
	for (int32 i = 0; i < count; i++)
		if (!std::isxdigit ((unsigned char)text[i]))
			return false;
	return true;
}

// Shifting instead of copying memory makes the file the same on any host byte order: 300 in 4
// bytes becomes 2C 01 00 00.
void presetPutLE (unsigned char* out, uint64 value, int32 bytes)
{
	for (int32 i = 0; i < bytes; i++)
		out[i] = (unsigned char)(value >> (8 * i));
}

uint64 presetGetLE (const unsigned char* in, int32 bytes)
{
	uint64 value = 0;
	// Each byte is widened before the shift, since shifts up to 56 do not fit the int it would
	// otherwise be promoted to.
	for (int32 i = 0; i < bytes; i++)
		value |= (uint64)in[i] << (8 * i);
	return value;
}

} // namespace

//------------------------------------------------------------------------
// ReadOnlyBStream
//------------------------------------------------------------------------
ReadOnlyBStream::ReadOnlyBStream (IBStream* source, int64 start, int64 size)
: source (source), start (start), size (size < 0 ? 0 : size)
{
	// The window holds its own reference, so the source outlives a PresetFile that is destroyed
	// while a plug-in still keeps the window.
	if (source)
		source->addRef ();
}

ReadOnlyBStream::~ReadOnlyBStream ()
{
	if (source)
		source->release ();
}

tresult ReadOnlyBStream::queryInterface (const TUID iid, void** obj)
{
	if (!source)
	{
		*obj = nullptr;
		return kResultFalse;
	}
	return source->queryInterface (iid, obj);
}

uint32 ReadOnlyBStream::addRef ()
{
	// fetch_add returns the count before the addition, hence the + 1.
	return (uint32)refCount.fetch_add (1, std::memory_order_relaxed) + 1;
}

uint32 ReadOnlyBStream::release ()
{
	// The release and acquire order makes the work of other holders visible before the delete. The
	// count is kept in a local because no member may be touched once the object is gone.
	int32 left = refCount.fetch_sub (1, std::memory_order_acq_rel) - 1;
	if (left == 0)
		delete this;
	return (uint32)left;
}

tresult ReadOnlyBStream::read (void* buffer, int32 count, int32* bytesRead)
{
	// Cleared before any exit, so the caller finds 0 after a failure or at the window's end.
	if (bytesRead)
		*bytesRead = 0;
	if (!source)
		return 5;
	// With size 100 and position 90, a request for 20 bytes is cut to 10. At the end of the window
	// the read succeeds with 0 bytes.
	int64 available = size - position;
	if (available <= 0 || count <= 0)
		return kResultOk;
	int32 want = available < count ? (int32)available : count;
	int64 at = 0;
	// The source is positioned anew for each read because PresetFile and other windows move the
	// same stream. Only the window's own position is relied on between calls.
	if (source->seek (start + position, kSeekSet, &at) != kResultOk || at != start + position)
		return kResultFalse;
	int32 got = 0;
	tresult result = source->read (buffer, want, &got);
	// A negative count from the source would otherwise move the window backwards.
	if (got < 0)
		got = 0;
	// Advances by what was delivered, not by what was asked, even when the source reports an error
	// along with some bytes.
	position += got;
	if (bytesRead)
		*bytesRead = got;
	return result;
}

tresult ReadOnlyBStream::write (const void*, int32, int32* bytesWritten)
{
	if (bytesWritten)
		*bytesWritten = 0;
	return kNotImplemented;
}

tresult ReadOnlyBStream::seek (int64 offset, int32 mode, int64* result)
{
	int64 target = position;
	switch (mode)
	{
		case kSeekSet: target = offset; break;
		case kSeekCur: target = position + offset; break;
		case kSeekEnd: target = size + offset; break;
		default: break;
	}
	// With size 100, kSeekEnd plus 10 gives 110 and lands on 100; kSeekCur minus 5 from position 2
	// lands on 0. The call still succeeds, so a caller learns of the clamping only from the
	// returned position.
	position = target < 0 ? 0 : target > size ? size : target;
	if (result)
		*result = position;
	return kResultOk;
}

tresult ReadOnlyBStream::tell (int64* where)
{
	if (where)
		*where = position;
	return kResultOk;
}

//------------------------------------------------------------------------
// PresetFile
//------------------------------------------------------------------------
const char* PresetFile::getChunkId (int32 type)
{
	// Type 3 points at character 12, "Prog". The result is not terminated after its four
	// characters, so compare or copy exactly 4 bytes. An out-of-range type gives null.
	return type >= 0 && type < kNumChunkTypes ? kPresetChunkIds + 4 * type : nullptr;
}

PresetFile::PresetFile (IBStream* stream) : stream (stream)
{
	// A null stream is accepted here; the read, write, seek and tell helpers check for it and
	// fail.
	if (stream)
		stream->addRef ();
}

PresetFile::~PresetFile ()
{
	if (stream)
		stream->release ();
}

// Returns a pointer into the entry table, or null when the chunk is absent. Reading a list again
// or dropping and adding entries can change what it points to.
const PresetFile::Entry* PresetFile::findEntry (int32 type) const
{
	const char* id = getChunkId (type);
	if (!id)
		return nullptr;
	for (int32 i = 0; i < entryCount; i++)
		if (std::memcmp (entries[i].id, id, 4) == 0)
			return &entries[i];
	return nullptr;
}

// Works on raw IDs, so it also finds repeats of IDs from a file that no ChunkType names.
bool PresetFile::containsId (const char* id) const
{
	for (int32 i = 0; i < entryCount; i++)
		if (std::memcmp (entries[i].id, id, 4) == 0)
			return true;
	return false;
}

bool PresetFile::readBytes (void* data, int32 count)
{
	int32 done = 0;
	// A short transfer counts as failure even if the stream reports success.
	return stream && stream->read (data, count, &done) == kResultOk && done == count;
}

bool PresetFile::writeBytes (const void* data, int32 count)
{
	int32 done = 0;
	return stream && stream->write (data, count, &done) == kResultOk && done == count;
}

bool PresetFile::readInt32 (int32& value)
{
	unsigned char bytes[4];
	if (!readBytes (bytes, 4))
		return false;
	// Going through uint32 restores the sign: FF FF FF FF is read as 4294967295 and becomes -1.
	value = (int32)(uint32)presetGetLE (bytes, 4);
	return true;
}

bool PresetFile::readInt64 (int64& value)
{
	unsigned char bytes[8];
	if (!readBytes (bytes, 8))
		return false;
	value = (int64)presetGetLE (bytes, 8);
	return true;
}

bool PresetFile::writeInt32 (int32 value)
{
	unsigned char bytes[4];
	presetPutLE (bytes, (uint32)value, 4);
	return writeBytes (bytes, 4);
}

bool PresetFile::writeInt64 (int64 value)
{
	unsigned char bytes[8];
	presetPutLE (bytes, (uint64)value, 8);
	return writeBytes (bytes, 8);
}

bool PresetFile::seekTo (int64 position)
{
	int64 at = -1;
	// The reported position must match as well, which catches streams that clamp a seek and still
	// answer success.
	return stream && stream->seek (position, IBStream::kSeekSet, &at) == kResultOk && at == position;
}

int64 PresetFile::tellPosition ()
{
	int64 at = -1;
	if (!stream || stream->tell (&at) != kResultOk)
		return -1;
	return at;
}

int64 PresetFile::streamSize () const
{
	if (!stream)
		return -1;
	// The current position is remembered and restored, so readEntryList can ask for the size
	// between two reads.
	int64 here = -1, end = -1;
	if (stream->tell (&here) != kResultOk || stream->seek (0, IBStream::kSeekEnd, &end) != kResultOk)
		return -1;
	int64 back = -1;
	stream->seek (here, IBStream::kSeekSet, &back);
	return end;
}

// Each step depends on the stream position left by the one before. The table is emptied first, so
// a refused file leaves no entries for the apply methods to find.
bool PresetFile::readEntryList ()
{
	entryCount = 0;
	if (!seekTo (0))
		return false;
	char tag[4];
	if (!readBytes (tag, 4) || std::memcmp (tag, getChunkId (kHeader), 4) != 0)
		return false;
	int32 version = 0;
	if (!readInt32 (version))
		return false;
	// The 33rd byte stays zero and terminates the digits for fromString.
	char idText[33] {};
	int32 done = 0;
	// Read without readBytes because an answer of kNotImplemented is accepted here, provided all
	// 32 bytes arrived.
	tresult idResult = stream->read (idText, 32, &done);
	if (!presetCallDone (idResult) || done != 32)
		return false;
	int64 listOffset = 0;
	// The 0 that writeFileHeader puts here is below 48, so a file whose saving stopped before the
	// list is refused.
	if (!readInt64 (listOffset) || listOffset < kHeaderSize)
		return false;
	// A list said to lie past the end of the stream is a cut or lying file
	// (streams that seek past their end would otherwise read as zeros).
	int64 size = streamSize ();
	// The list needs at least 8 bytes for its tag and count: in a 148-byte stream it may start at
	// 140 at the latest. A size of -1 means unknown and skips the test.
	if (size >= 0 && listOffset > size - 8)
		return false;
	if (!seekTo (listOffset))
		return false;
	// Text that is not 32 hexadecimal digits leaves the class ID empty, so
	// loading fails on the class check.
	classId = FUID ();
	if (presetIsHexText (idText, 32))
		classId.fromString (idText);
	if (!readBytes (tag, 4) || std::memcmp (tag, getChunkId (kChunkList), 4) != 0)
		return false;
	int32 count = 0;
	if (!readInt32 (count))
		return false;
	// Entries beyond the table's 128 places are ignored. A negative count runs no loop and ends in
	// the failure for an empty list.
	if (count > kMaxEntries)
		count = kMaxEntries;
	for (int32 i = 0; i < count; i++)
	{
		// The size is compared with the room left before the list rather than adding offset and
		// size, which could overflow for values from a file. With the list at 200 and an entry at
		// 150, a size of 60 exceeds the 50 left and is refused.
		Entry entry;
		if (!readBytes (entry.id, 4) || !readInt64 (entry.offset) || !readInt64 (entry.size))
			break;
		// A lying entry refuses the whole file: chunks lie between the header
		// and the list, each ID once.
		if (entry.offset < kHeaderSize || entry.size < 0 || entry.offset > listOffset ||
		    entry.size > listOffset - entry.offset || containsId (entry.id))
		{
			entryCount = 0;
			return false;
		}
		entries[entryCount++] = entry;
	}
	return entryCount > 0;
}

// Writes 4 + 4 + 32 + 8 = 48 bytes, leaving the stream where the first chunk starts. The class ID
// must be set before this call.
bool PresetFile::writeFileHeader ()
{
	if (!seekTo (0))
		return false;
	char idText[FUID::kStringSize];
	classId.toString (idText);
	if (!writeBytes (getChunkId (kHeader), 4) || !writeInt32 (kFormatVersion))
		return false;
	int32 done = 0;
	tresult result = stream->write (idText, 32, &done);
	if (!(result == kResultOk && done == 32) && result != kNotImplemented)
		return false;
	// Placeholder at byte 40, replaced by writeEntryList once the list's place is known.
	return writeInt64 (0);
}

bool PresetFile::writeEntryList ()
{
	// The current position becomes the list's offset, so the stream must stand right after the
	// last chunk. With a single 100-byte chunk the list goes to 148; that number is written at
	// byte 40, then the stream returns to 148.
	int64 listAt = tellPosition ();
	if (listAt < 0 || !seekTo (kListOffsetPos) || !writeInt64 (listAt) || !seekTo (listAt))
		return false;
	if (!writeBytes (getChunkId (kChunkList), 4) || !writeInt32 (entryCount))
		return false;
	for (int32 i = 0; i < entryCount; i++)
		if (!writeBytes (entries[i].id, 4) || !writeInt64 (entries[i].offset) || !writeInt64 (entries[i].size))
			return false;
	return true;
}

// Writes nothing to the stream and leaves the table alone; the entry is added by endChunk. A chunk
// that fails halfway is therefore never listed.
bool PresetFile::beginChunk (int32 type, Entry& entry)
{
	const char* id = getChunkId (type);
	if (!id || entryCount >= kMaxEntries || containsId (id))
		return false;
	std::memcpy (entry.id, id, 4);
	entry.offset = tellPosition ();
	entry.size = 0;
	return entry.offset >= 0;
}

bool PresetFile::endChunk (Entry& entry)
{
	// The size is the distance the stream moved: from 48 to 148 is 100 bytes. Whoever filled the
	// chunk must leave the stream at the end of its data. A failed tell gives -1 and is caught by
	// the same test.
	int64 end = tellPosition ();
	if (end < entry.offset)
		return false;
	entry.size = end - entry.offset;
	// There is room for the entry because beginChunk checked the limit.
	entries[entryCount++] = entry;
	return true;
}

bool PresetFile::writeComponentChunk (Kpx::IComponent* component)
{
	Entry entry;
	if (!component || !beginChunk (kComponentState, entry))
		return false;
	// The plug-in writes straight into the file's stream, not into a bounded window.
	if (!presetPlugCall ([&] { return component->getState (stream); }, "IComponent::getState"))
		return false;
	return endChunk (entry);
}

bool PresetFile::writeControllerChunk (Kpx::IEditController* controller)
{
	Entry entry;
	if (!controller || !beginChunk (kControllerState, entry))
		return false;
	if (!presetPlugCall ([&] { return controller->getState (stream); }, "IEditController::getState"))
		return false;
	return endChunk (entry);
}

bool PresetFile::prepareProgramChunk ()
{
	// The header goes only into a file that has no chunk yet: a chunk added
	// to a file with chunks must not have the header rewritten over them
	// and must not start over them at 48 either.
	if (entryCount == 0)
		return writeFileHeader ();
	const Entry& last = entries[entryCount - 1];
	return seekTo (last.offset + last.size);
}

bool PresetFile::writeProgramChunk (Kpx::IUnitData* unitData, int32 unitId)
{
	Entry entry;
	// The duplicate test comes before prepareProgramChunk, so a refusal does not move the stream.
	// beginChunk must follow it to note the right offset, and the ID written next counts as the
	// chunk's first 4 bytes.
	if (!unitData || containsId (getChunkId (kProgramData)) || !prepareProgramChunk () ||
	    !beginChunk (kProgramData, entry) || !writeInt32 (unitId))
		return false;
	if (!presetPlugCall ([&] { return unitData->getUnitData (unitId, stream); }, "IUnitData::getUnitData"))
		return false;
	return endChunk (entry);
}

bool PresetFile::writeProgramChunk (Kpx::IProgramDataAccess* programData, int32 listId, int32 programIndex)
{
	Entry entry;
	// Only the list ID is stored; the program index just selects what the plug-in writes.
	if (!programData || containsId (getChunkId (kProgramData)) || !prepareProgramChunk () ||
	    !beginChunk (kProgramData, entry) || !writeInt32 (listId))
		return false;
	if (!presetPlugCall ([&] { return programData->getProgramData (listId, programIndex, stream); },
	                     "IProgramDataAccess::getProgramData"))
		return false;
	return endChunk (entry);
}

bool PresetFile::writeProgramChunk (IBStream* source, int32 listId)
{
	Entry entry;
	if (!source || containsId (getChunkId (kProgramData)) || !prepareProgramChunk () ||
	    !beginChunk (kProgramData, entry) || !writeInt32 (listId))
		return false;
	char piece[8192];
	for (;;)
	{
		int32 got = 0;
		// Bytes delivered along with a failing result are still copied. A source of 20000 bytes is
		// copied as 8192, 8192 and 3616, and the next empty read ends the loop.
		if (source->read (piece, (int32)sizeof (piece), &got) != kResultOk && got <= 0)
			break;
		if (got <= 0)
			break;
		if (!writeBytes (piece, got))
			return false;
	}
	return endChunk (entry);
}

const PresetFile::Entry* PresetFile::prepareApply (int32 type) const
{
	return stream ? findEntry (type) : nullptr;
}

bool PresetFile::applyComponentChunk (Kpx::IComponent* component)
{
	const Entry* entry = prepareApply (kComponentState);
	if (!entry || !component)
		return false;
	// The window lives on the heap with a count of 1 because the plug-in may keep a reference. The
	// release below gives up only this method's share, so do not delete the window directly.
	auto* window = new ReadOnlyBStream (stream, entry->offset, entry->size);
	bool done = presetPlugCall ([&] { return component->setState (window); }, "IComponent::setState");
	window->release ();
	return done;
}

bool PresetFile::applyComponentChunkToController (Kpx::IEditController* controller)
{
	const Entry* entry = prepareApply (kComponentState);
	if (!entry || !controller)
		return false;
	// A new window over the same chunk, so the controller reads the component's state from its
	// start whatever the component consumed.
	auto* window = new ReadOnlyBStream (stream, entry->offset, entry->size);
	bool done = presetPlugCall ([&] { return controller->setComponentState (window); },
	                            "IEditController::setComponentState");
	window->release ();
	return done;
}

bool PresetFile::applyControllerChunk (Kpx::IEditController* controller)
{
	const Entry* entry = prepareApply (kControllerState);
	if (!entry || !controller)
		return false;
	auto* window = new ReadOnlyBStream (stream, entry->offset, entry->size);
	bool done = presetPlugCall ([&] { return controller->setState (window); }, "IEditController::setState");
	window->release ();
	return done;
}

bool PresetFile::applyProgramChunk (Kpx::IUnitInfo* unitInfo, int32 listId, int32 programIndex)
{
	const Entry* entry = prepareApply (kProgramData);
	int32 id = 0;
	// The ID is read from the file's stream before the window exists, and a chunk under 4 bytes
	// has none.
	if (!entry || !unitInfo || entry->size < 4 || !seekTo (entry->offset) || !readInt32 (id) || id != listId)
		return false;
	// The plug-in sees only the data after the ID: a chunk at 148 with size 104 becomes a window
	// at 152 with size 100.
	auto* window = new ReadOnlyBStream (stream, entry->offset + 4, entry->size - 4);
	bool done = presetPlugCall ([&] { return unitInfo->setUnitProgramData (listId, programIndex, window); },
	                            "IUnitInfo::setUnitProgramData");
	window->release ();
	return done;
}

bool PresetFile::applyProgramChunk (Kpx::IUnitData* unitData, const int32* expectedUnitId)
{
	const Entry* entry = prepareApply (kProgramData);
	int32 id = 0;
	if (!entry || !unitData || entry->size < 4 || !seekTo (entry->offset) || !readInt32 (id) ||
	    (expectedUnitId && id != *expectedUnitId))
		return false;
	auto* window = new ReadOnlyBStream (stream, entry->offset + 4, entry->size - 4);
	// The unit ID passed on comes from the file, which matters when the caller expects no
	// particular unit.
	bool done = presetPlugCall ([&] { return unitData->setUnitData (id, window); }, "IUnitData::setUnitData");
	window->release ();
	return done;
}

bool PresetFile::applyProgramChunk (Kpx::IProgramDataAccess* programData, const int32* expectedListId,
                                    int32 programIndex)
{
	const Entry* entry = prepareApply (kProgramData);
	int32 id = 0;
	if (!entry || !programData || entry->size < 4 || !seekTo (entry->offset) || !readInt32 (id) ||
	    (expectedListId && id != *expectedListId))
		return false;
	auto* window = new ReadOnlyBStream (stream, entry->offset + 4, entry->size - 4);
	// The list ID comes from the file, but the program index comes from the caller, as the chunk
	// does not hold it.
	bool done = presetPlugCall ([&] { return programData->setProgramData (id, programIndex, window); },
	                            "IProgramDataAccess::setProgramData");
	window->release ();
	return done;
}

bool PresetFile::seekForMetaInfo ()
{
	int64 target = kHeaderSize;
	if (const Entry* info = findEntry (kMetaInfo))
	{
		// Rewriting an "Info" chunk with others behind it could run over them, so that is refused.
		if (info != &entries[entryCount - 1])
			return false;
		target = info->offset;
		// Dropping the entry frees its ID; otherwise beginChunk would refuse the new chunk as a
		// duplicate.
		entryCount--;
	}
	else if (entryCount > 0)
		target = entries[entryCount - 1].offset + entries[entryCount - 1].size;
	// Without entries the target is 48, the place after a header that this method does not write.
	return seekTo (target);
}

bool PresetFile::writeMetaInfoChunk (const char* text, int32 length, bool overwrite)
{
	// The overwrite test must come before seekForMetaInfo, which already removes the old entry
	// from the table.
	if (!text || (findEntry (kMetaInfo) && !overwrite) || !seekForMetaInfo ())
		return false;
	if (length < 0)
		length = (int32)std::strlen (text);
	Entry entry;
	if (!beginChunk (kMetaInfo, entry) || !writeBytes (text, length))
		return false;
	return endChunk (entry);
}

bool PresetFile::readMetaInfoChunk (char* buffer, int32& size)
{
	const Entry* entry = findEntry (kMetaInfo);
	if (!entry)
		return false;
	if (!buffer)
	{
		// Meant for a first call that asks how much to allocate. Sizes above the int32 range are
		// reported as 0x7FFFFFFF.
		size = entry->size > 0x7FFFFFFF ? 0x7FFFFFFF : (int32)entry->size;
		return size > 0;
	}
	if (size < 0 || !seekTo (entry->offset))
		return false;
	// No terminator is added to the buffer, so a caller who wants a C string must add it.
	int32 done = 0;
	return presetCallDone (stream->read (buffer, size, &done));
}

bool PresetFile::loadFromStream (IBStream* stream, const FUID& classId, Kpx::IComponent* component,
                                 Kpx::IEditController* controller)
{
	PresetFile file (stream);
	// The class ID is compared before any plug-in call, so a preset of another class changes
	// nothing.
	if (!file.readEntryList () || !(file.getClassId () == classId))
		return false;
	if (!file.applyComponentChunk (component))
		return false;
	if (!controller)
		return true;
	// The controller first learns the component's state and then gets its own on top. A failure
	// from here on returns false with the component already changed.
	if (!file.applyComponentChunkToController (controller))
		return false;
	// A file without a controller chunk still loads, while one without a component chunk does not.
	if (file.findEntry (kControllerState))
		return file.applyControllerChunk (controller);
	return true;
}

bool PresetFile::saveToStream (IBStream* stream, const FUID& classId, Kpx::IComponent* component,
                               Kpx::IEditController* controller, const char* xml, int32 length)
{
	PresetFile file (stream);
	file.setClassId (classId);
	// The order is fixed: each chunk starts where the last one ended, and the list comes last
	// because only then are all offsets and sizes known.
	if (!file.writeFileHeader () || !file.writeComponentChunk (component))
		return false;
	if (controller && !file.writeControllerChunk (controller))
		return false;
	if (xml && !file.writeMetaInfoChunk (xml, length, false))
		return false;
	return file.writeEntryList ();
}

//------------------------------------------------------------------------
// Meta information
//------------------------------------------------------------------------
namespace {

void presetMetaEscape (std::string& out, const std::string& text)
{
	// Each input character is looked at once, so the ampersand of an entity just added is not
	// escaped again. Bytes of multi-byte UTF-8 characters pass unchanged.
	for (char c : text)
		switch (c)
		{
			case '&': out += "&amp;"; break;
			case '<': out += "&lt;"; break;
			case '>': out += "&gt;"; break;
			case '"': out += "&quot;"; break;
			default: out += c;
		}
}

/** "%lf" with the trailing zeros removed, one digit kept after the point. */
std::string presetMetaFloat (double value)
{
	// Large enough for the longest double: a sign, 309 digits, the point and 6 decimals make 317
	// characters.
	char text[400];
	std::snprintf (text, sizeof (text), "%lf", value);
	std::string s (text);
	size_t point = s.find ('.');
	if (point != std::string::npos)
	{
		// 0.500000 becomes 0.5 and 2.000000 becomes 2.0. Text without a '.', such as infinity or a
		// number from a locale with a decimal comma, is left as it is.
		while (s.size () > point + 2 && s.back () == '0')
			s.pop_back ();
	}
	return s;
}

// State that expat hands to both callbacks through the user pointer. It lives on the stack of
// readPresetMetaInfo for the length of the parse.
struct PresetMetaReader
{
	std::vector<PresetMetaAttribute>* out = nullptr;
	int32 depth = 0;
	bool rootSeen = false;
	bool badRoot = false;
};

void XMLCALL presetMetaStart (void* user, const XML_Char* name, const XML_Char** attributes)
{
	auto* reader = static_cast<PresetMetaReader*> (user);
	// Counted before any return, because presetMetaEnd decrements for every element, including
	// ignored ones.
	reader->depth++;
	if (reader->depth == 1)
	{
		reader->rootSeen = true;
		// A wrong root is only noted here; parsing goes on and readPresetMetaInfo rejects the
		// result afterwards.
		reader->badRoot = std::strcmp (name, "MetaInfo") != 0;
		return;
	}
	// Only direct children of the root count, so unknown or deeper elements are skipped without an
	// error.
	if (reader->depth != 2 || std::strcmp (name, "Attribute") != 0)
		return;
	const char *id = nullptr, *value = nullptr, *type = nullptr, *flags = nullptr;
	// Expat passes names and values alternately, ended by a null pointer, hence the step of 2.
	for (int32 i = 0; attributes[i]; i += 2)
	{
		if (std::strcmp (attributes[i], "id") == 0)
			id = attributes[i + 1];
		else if (std::strcmp (attributes[i], "value") == 0)
			value = attributes[i + 1];
		else if (std::strcmp (attributes[i], "type") == 0)
			type = attributes[i + 1];
		else if (std::strcmp (attributes[i], "flags") == 0)
			flags = attributes[i + 1];
	}
	if (!id || !value)
		return;
	PresetMetaAttribute attribute;
	attribute.id = id;
	if (!type || std::strcmp (type, "string") == 0)
	{
		attribute.type = PresetMetaAttribute::kString;
		attribute.text = value;
	}
	else if (std::strcmp (type, "int") == 0)
	{
		char* end = nullptr;
		// strtoll sets errno on overflow but never clears it, so an old ERANGE would reject a good
		// number. The whole text must be numeric: "12x" drops this attribute and keeps the others.
		errno = 0;
		long long number = std::strtoll (value, &end, 10);
		if (end == value || *end != 0 || errno == ERANGE)
			return;
		attribute.type = PresetMetaAttribute::kInt;
		attribute.intValue = number;
	}
	else if (std::strcmp (type, "float") == 0)
	{
		// Written by programs in other locales: a comma is the decimal point.
		std::string text (value);
		// "0,5" becomes "0.5". A grouped number such as "1,234.5" ends up with two points, is not
		// consumed whole and is dropped.
		std::replace (text.begin (), text.end (), ',', '.');
		char* end = nullptr;
		double number = std::strtod (text.c_str (), &end);
		if (end == text.c_str () || *end != 0)
			return;
		attribute.type = PresetMetaAttribute::kFloat;
		attribute.floatValue = number;
	}
	else
		return;
	if (flags)
	{
		// Matched as whole strings, with the combination only in the order writePresetMetaInfo
		// uses. Other text leaves the flags at 0.
		if (std::strcmp (flags, "hidden") == 0)
			attribute.flags = PresetMetaAttribute::kHidden;
		else if (std::strcmp (flags, "writeProtected") == 0)
			attribute.flags = PresetMetaAttribute::kWriteProtected;
		else if (std::strcmp (flags, "hidden|writeProtected") == 0)
			attribute.flags = PresetMetaAttribute::kHidden | PresetMetaAttribute::kWriteProtected;
	}
	reader->out->push_back (std::move (attribute));
}

void XMLCALL presetMetaEnd (void* user, const XML_Char*)
{
	static_cast<PresetMetaReader*> (user)->depth--;
}

} // namespace

std::string writePresetMetaInfo (const std::vector<PresetMetaAttribute>& attributes)
{
	// The first three bytes are the UTF-8 byte order mark, which must come before everything else.
	std::string out = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<MetaInfo>\r\n";
	for (const PresetMetaAttribute& attribute : attributes)
	{
		if (attribute.flags & PresetMetaAttribute::kNotStored)
			continue;
		std::string value, type;
		switch (attribute.type)
		{
			case PresetMetaAttribute::kInt:
			{
				char text[32];
				std::snprintf (text, sizeof (text), "%lld", (long long)attribute.intValue);
				value = text;
				type = "int";
				break;
			}
			case PresetMetaAttribute::kFloat:
				value = presetMetaFloat (attribute.floatValue);
				type = "float";
				break;
			case PresetMetaAttribute::kString:
				value = attribute.text;
				type = "string";
				break;
			// This continue belongs to the for loop, so an attribute of unknown type is left out
			// entirely.
			default: continue;
		}
		// Only a string can be empty here; such an attribute is not written and will be absent
		// when the text is read back.
		if (value.empty ())
			continue;
		// The mask leaves 0 to 3, so the comparisons below cover every case, 3 being both flags.
		int32 flags = attribute.flags & (PresetMetaAttribute::kHidden | PresetMetaAttribute::kWriteProtected);
		const char* flagText = flags == 3 ? "hidden|writeProtected" : flags == 1 ? "hidden" : flags == 2 ? "writeProtected" : "";
		out += "\t<Attribute id=\"";
		presetMetaEscape (out, attribute.id);
		out += "\" value=\"";
		presetMetaEscape (out, value);
		out += "\" type=\"" + type + "\" flags=\"" + flagText + "\"/>\r\n";
	}
	out += "</MetaInfo>\r\n";
	return out;
}

bool readPresetMetaInfo (const char* data, size_t size, std::vector<PresetMetaAttribute>& attributes)
{
	attributes.clear ();
	XML_Parser parser = XML_ParserCreate (nullptr);
	if (!parser)
		return false;
	PresetMetaReader reader;
	reader.out = &attributes;
	XML_SetUserData (parser, &reader);
	XML_SetElementHandler (parser, presetMetaStart, presetMetaEnd);
	bool ok = true;
	// Fed in pieces an int length can always take.
	while (ok && size > 0)
	{
		int piece = size > (1u << 30) ? (1 << 30) : (int)size;
		ok = XML_Parse (parser, data, piece, 0) == XML_STATUS_OK;
		data += piece;
		size -= (size_t)piece;
	}
	// The final call tells expat that the document has ended. An unclosed element or an empty
	// input is reported only here.
	ok = ok && XML_Parse (parser, nullptr, 0, 1) == XML_STATUS_OK;
	XML_ParserFree (parser);
	if (!ok || !reader.rootSeen || reader.badRoot)
	{
		// Attributes collected before the error are discarded, so a caller never gets part of a
		// refused document.
		attributes.clear ();
		return false;
	}
	return true;
}
