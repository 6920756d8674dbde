/*
 * Implements pooled MIDI events: they take their memory from one process-wide block pool and their
 * ids from one atomic counter. A plain event holds a status and two data bytes, while
 * system-exclusive bytes live in a counted chunk that copies share rather than duplicate. Attached
 * objects go through setters that swap references, and the copy constructor and destructor rely on
 * those same setters. The derived events either compute a message from another form, as the
 * normalised change does, or reuse the status and data bytes for notation with statuses below
 * 0x80. An owner can recycle an event in place through renew, which refuses whenever something
 * attached would have to be released. The chord and file meta events stand apart, on the playback
 * base without the pool.
 */
#include "midi/events/pmidievent.h"

#include "midi/midiclass.h"

#include "components/applicationservices.h"
#include "core/frecyclingpool.h"
#include "core/fstring.h"
#include "objects/cmlinkedlist.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

DEFINE_FCLASS (PSysexChunk, &CmObject::metaClass, 0);
DEFINE_FCLASS (NoteContextInfo, &CmObject::metaClass, 0);
DEFINE_MIDI_CLASS (PMidiEvent, &PEvent::metaClass);
DEFINE_MIDI_CLASS (PNoteChangeEvent, &PMidiEvent::metaClass);
DEFINE_MIDI_CLASS (PSysexEvent, &PMidiEvent::metaClass);
MetaClass PMidiStringBase::metaClass ("PMidiStringBase", nullptr, nullptr, &PMidiEvent::metaClass, 0);
DEFINE_MIDI_CLASS (PMidiString, &PMidiStringBase::metaClass);
DEFINE_MIDI_CLASS (PLyric, &PMidiEvent::metaClass);
DEFINE_MIDI_CLASS (PDynamic, &PMidiEvent::metaClass);
DEFINE_MIDI_CLASS (PDirection, &PMidiEvent::metaClass);
DEFINE_MIDI_CLASS (PCrescendo, &PMidiEvent::metaClass);
DEFINE_MIDI_CLASS (PChordEvent, &PEvent::metaClass);
DEFINE_MIDI_CLASS (PSmfEvent, &PEvent::metaClass);

// Every pooled class fits one block of the pool.
static_assert (sizeof (PMidiEvent) <= PMidiEvent::kBlockSize);
static_assert (sizeof (PNoteChangeEvent) <= PMidiEvent::kBlockSize);
static_assert (sizeof (PSysexEvent) <= PMidiEvent::kBlockSize);
static_assert (sizeof (PMidiString) <= PMidiEvent::kBlockSize);
static_assert (sizeof (PLyric) <= PMidiEvent::kBlockSize);
static_assert (sizeof (PDynamic) <= PMidiEvent::kBlockSize);
static_assert (sizeof (PDirection) <= PMidiEvent::kBlockSize);
static_assert (sizeof (PCrescendo) <= PMidiEvent::kBlockSize);

namespace {

// Made on first use and never destroyed: events may be released by static
// destructors of other modules after this one's statics are gone.
FRecyclingPool& eventPool ()
{
	static FRecyclingPool* pool = new FRecyclingPool (PMidiEvent::kKeptBlocks, (int32)PMidiEvent::kBlockSize);
	return *pool;
}

// Source of ids for new events, for copies without kKeepId and for renewed events. Being atomic,
// it gives two threads that create events at once different ids without a lock.
std::atomic<int32> nextEventId {0};

const uint8 kEndOfExclusive = 0xF7;

} // namespace

// ---- PSysexChunk ----

PSysexChunk::PSysexChunk ()
{
	buffer.setGrowthStep (32);
}

PSysexChunk::PSysexChunk (const PSysexChunk& other) : CmObject (other), buffer (other.buffer)
{
	buffer.setGrowthStep (32);
}

bool PSysexChunk::append (const uint8* bytes, int32 n)
{
	if (!bytes || n <= 0)
		return true;
	// The subtraction cannot wrap, because neither append nor load lets the size pass
	// kMaximumSize. With 1048570 bytes held and n = 10, room is 6: six bytes are stored, four are
	// dropped and the result is false.
	const uint32 room = kMaximumSize - getSize ();
	const uint32 take = (uint32)n < room ? (uint32)n : room;
	if (take > 0)
		buffer.put (bytes, take);
	return take == (uint32)n;
}

uint8 PSysexChunk::getByte (uint32 index) const
{
	return index < getSize () ? getBytes ()[index] : 0;
}

bool PSysexChunk::isComplete () const
{
	// The size test must come first, since an empty chunk has no last byte to look at.
	return getSize () >= 1 && getBytes ()[getSize () - 1] == kEndOfExclusive;
}

int32 PSysexChunk::measure (const uint8* bytes, int32 limit)
{
	for (int32 i = 0; i < limit; i++)
		if (bytes[i] == kEndOfExclusive)
			return i + 1;
	return limit;
}

void PSysexChunk::setData (const uint8* bytes, int32 n)
{
	if (!bytes)
		return;
	// Without a length the scan looks for the terminator, so the caller's memory must contain 0xF7
	// or be at least kMaximumSize bytes long.
	if (n <= 0)
		n = measure (bytes, (int32)kMaximumSize);
	// The new bytes go behind those already held; nothing is replaced, so a caller wanting only
	// the new message clears first. Holding 10 bytes and given 20, this reserves 30, and the
	// append then needs no stepwise growth.
	buffer.reserve (getSize () + (uint32)n < kMaximumSize ? getSize () + (uint32)n : kMaximumSize);
	append (bytes, n);
}

bool PSysexChunk::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	const uint32 size = getSize ();
	// The size is written twice because load reads two words before the bytes; dropping either one
	// would shift the data that follows.
	stream->writeInt32u (size);
	stream->writeInt32u (size);
	if (size > 0)
		stream->writeRaw (getBytes (), size);
	return archive.checkStatus () == 0;
}

bool PSysexChunk::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	uint32 size = 0;
	uint32 again = 0;
	if (!stream->readInt32u (size) || !stream->readInt32u (again))
		return false;
	// The stored count is outside input: it must fit the bytes that follow
	// (when the stream can tell) and the chunk's maximum before it sizes
	// anything.
	const int64 left = streamBytesLeft (*stream);
	if (size > kMaximumSize || (left >= 0 && (int64)size > left))
		return false;
	// The old bytes go only once the size has been accepted. A refused size leaves the chunk as it
	// was, whereas a failure after this point leaves it empty.
	buffer.setFillSize (0);
	if (size > 0)
	{
		if (!buffer.setCapacity (size))
			return false;
		// A short read must not leave a partly filled message behind, so the fill size is raised
		// only after all bytes have arrived.
		if (stream->readRaw (buffer.getAddress (), size) != size)
		{
			buffer.setFillSize (0);
			return false;
		}
		buffer.setFillSize (size);
	}
	return archive.checkStatus () == 0;
}

bool PSysexChunk::storeAttributes (FAttributes& attributes)
{
	// Writes just pair 0 and no "ChunkCounter"; loadAttributes takes a missing counter as 1, which
	// makes the two forms fit together.
	attributes.setInt ("ChunkSize0", getSize ());
	attributes.setBinary ("Chunk0", getBytes (), (int32)getSize (), true);
	return true;
}

bool PSysexChunk::loadAttributes (FAttributes& attributes)
{
	int64 counter = 1;
	if (!attributes.getInt64 ("ChunkCounter", counter))
		counter = 1;
	for (int64 i = 0; i < counter; i++)
	{
		char sizeName[32];
		char blockName[32];
		std::snprintf (sizeName, sizeof sizeName, "ChunkSize%c", (char)('0' + i));
		std::snprintf (blockName, sizeof blockName, "Chunk%c", (char)('0' + i));
		int64 size = 0;
		if (!attributes.getInt64 (sizeName, size))
			return false;
		const void* block = attributes.getBinaryData (blockName);
		const int32 blockSize = attributes.getBinaryDataSize (blockName);
		// The stored size must be the block's own: a larger one would read
		// past it, a smaller one would drop bytes without a word.
		if (size < 0 || size != blockSize || (size > 0 && !block))
			return false;
		// Blocks are added behind the present content, so several stored pairs join into one
		// message. When a later pair is refused, the blocks appended before it stay in the chunk.
		if (!append (static_cast<const uint8*> (block), (int32)size))
			return false;
	}
	return true;
}

// ---- PMidiEvent ----

void* PMidiEvent::operator new (size_t size)
{
	// A class too large for a block falls back to the general heap. operator delete has to make
	// the same choice: the virtual destructor makes it receive the size of the most derived class,
	// so both sides compare the same number.
	if (size > kBlockSize)
		return ::operator new (size);
	void* block = eventPool ().take ();
	if (!block)
		throw std::bad_alloc ();
	return block;
}

void PMidiEvent::operator delete (void* block, size_t size)
{
	if (!block)
		return;
	if (size > kBlockSize)
		::operator delete (block);
	else
		eventPool ().give (block);
}

tresult PMidiEvent::queryInterface (const TUID _iid, void** object)
{
	if (iid.equals (_iid))
	{
		addRef ();
		*object = this;
		return kResultOk;
	}
	return PEvent::queryInterface (_iid, object);
}

PMidiEvent* PMidiEvent::fromUnknown (FUnknown* unknown)
{
	void* object = nullptr;
	if (!unknown || unknown->queryInterface (iid.toTUID (), &object) != kResultOk || !object)
		return nullptr;
	// This cast is valid because queryInterface stores its this pointer as a PMidiEvent* for this
	// ID. Storing a pointer to another base there would break it.
	PMidiEvent* event = static_cast<PMidiEvent*> (object);
	event->release (); // the caller's reference keeps it
	return event;
}

int32 PMidiEvent::countKeptBlocks ()
{
	return eventPool ().getKeptCount ();
}

int32 PMidiEvent::peekNextEventId ()
{
	// Only a snapshot: another thread may take this id before the caller uses it.
	return nextEventId.load ();
}

PMidiEvent::PMidiEvent () : eventId (nextEventId.fetch_add (1))
{
	flags |= kMidi;
}

PMidiEvent::PMidiEvent (uint8 status, uint8 data1, uint8 data2)
    : status (status), data1 (data1), data2 (data2), eventId (nextEventId.fetch_add (1))
{
	flags |= kMidi;
}

// The id is chosen from the source's flags, and the counter advances only when a fresh id is
// needed. The pointer members start as null, so the setters below simply add this copy's own
// references. The chunk stays shared: bytes appended through the copy also appear in the source.
PMidiEvent::PMidiEvent (const PMidiEvent& other)
    : PEvent (other), status (other.status), data1 (other.data1), data2 (other.data2),
      offVelocity (other.offVelocity), eventId ((other.flags & kKeepId) ? other.eventId : nextEventId.fetch_add (1)),
      extraValue (other.extraValue)
{
	flags |= kMidi;
	setExtraObject (other.extraObject);
	setChunk (other.chunk);
	// A note off has no use for the context, so it is not carried over, whether the source is
	// status 0x80 or 0x90 with data2 0.
	if (!other.isNoteOff ())
		setNoteContext (other.noteContext);
}

PMidiEvent::~PMidiEvent ()
{
	setNoteContext (nullptr);
	setExtraObject (nullptr);
	setChunk (nullptr);
}

int32 PMidiEvent::getKindKey () const
{
	// The whole status goes in, channel included, so equal controllers on different channels get
	// different keys. Status 0xB3 with data1 7 gives 0xB3000007; a note's pitch does not count.
	int32 key = (int32)status << 24;
	const uint8 type = getType ();
	if (type == 0xA0 || type == 0xB0)
		key |= data1;
	return key;
}

void PMidiEvent::setStatus (uint8 value)
{
	if (value < 0xF0)
		status = (uint8)((value & 0xF0) | (status < 0xF0 ? (status & 0x0F) : 0) | (value & 0x0F));
	else
		status = value;
	// Only status 0x80 counts here. A 0x90 event whose data2 is 0 keeps its context in this
	// object, although a copy of it goes without.
	if (getType () == 0x80)
		setNoteContext (nullptr);
}

void PMidiEvent::setChannel (uint8 channel)
{
	// From 0xF0 on the low four bits are part of the message type, so writing a channel there
	// would turn it into another message.
	if (status < 0xF0)
		status = (uint8)((status & 0xF0) | (channel & 0x0F));
}

int32 PMidiEvent::getValue () const
{
	switch (getType ())
	{
		case 0xA0:
		case 0xB0: return data2;
		case 0xC0:
		case 0xD0: return data1;
		// Fourteen bits with the low seven in data1: a pitch bend of data1 0 and data2 64 is 64 *
		// 128 + 0 = 8192. Notation statuses below 0x80 take this path too.
		default: return data2 * 128 + data1;
	}
}

void PMidiEvent::setValue (int32 value)
{
	switch (getType ())
	{
		case 0xA0:
		case 0xB0: data2 = (uint8)value; break;
		case 0xC0:
		case 0xD0: data1 = (uint8)value; break;
		default:
			// Only 14 bits survive, so 16384 is stored as 0. For 8192 the bytes become data1 0 and
			// data2 64, the inverse of getValue.
			data1 = (uint8)(value & 0x7F);
			data2 = (uint8)((value >> 7) & 0x7F);
			break;
	}
}

bool PMidiEvent::isNoteOff () const
{
	const uint8 type = getType ();
	return type == 0x80 || (type == 0x90 && data2 == 0);
}

void PMidiEvent::setTuning (int32 value)
{
	// Zero means no tuning and is ignored, so it does not remove a tuning set earlier.
	if (value == 0 || !isNoteOn ())
		return;
	// The tuning borrows the base's message field; the flag tells getTuning that the field holds
	// one. The signed value returns intact through the cast back.
	message = (uint32)value;
	flags |= kTuningPresent;
}

int32 PMidiEvent::getTuning () const
{
	return (flags & kTuningPresent) && isNoteOn () ? (int32)message : 0;
}

void PMidiEvent::setNoteContext (FUnknown* object)
{
	if (object == noteContext)
		return;
	// The new reference is taken before the old one is released, in case the old object holds the
	// last reference to the new one.
	if (object)
		object->addRef ();
	if (noteContext)
		noteContext->release ();
	noteContext = object;
}

void PMidiEvent::setExtraObject (FUnknown* object)
{
	if (object == extraObject)
		return;
	if (object)
		object->addRef ();
	if (extraObject)
		extraObject->release ();
	extraObject = object;
}

int32 PMidiEvent::valueFromNormalized (uint8 statusByte, double x)
{
	// Compares the whole byte, so pass the status without channel bits: 0xE0 selects 16383, while
	// 0xE3 would select 127.
	const int32 maximum = statusByte == 0xE0 ? 16383 : 127;
	const double v = maximum * x;
	// Written as a negation so that NaN also ends up as 0 and never reaches the integer cast.
	// Otherwise 0.5 gives 63 for a controller (63.5 truncated) and 8191 for a pitch bend.
	if (!(v > 0))
		return 0;
	return v >= maximum ? maximum : (int32)v;
}

const char8* PMidiEvent::typeNameLiteral (uint8 type, bool* translated)
{
	struct Name
	{
		uint8 type;
		const char8* text;
		bool translated;
	};
	static const Name names[] = {
	    {0x40, "KPX3 Event", true},     {0x50, "Score Direction", true}, {0x60, "Score Dynamic", true},
	    {0x70, "Chord Symbol", true},   {0x80, "Note Off", true},        {0x90, "Note On", true},
	    {0xA0, "PolyPress", true},      {0xB0, "Controller", true},      {0xC0, "PrgChange", true},
	    {0xD0, "Aftertouch", true},     {0xE0, "Pitchbend", true},       {0xF0, "SysEx", true},
	    {0xF1, "QuarterFrame", false},  {0xF2, "MIDI SongPtr", false},   {0xF3, "Song Select", false},
	    {0xF5, "Cable Select", false},  {0xF8, "MIDI Clock", false},     {0xFA, "MIDI Start", false},
	    {0xFB, "MIDI Cnt", false},      {0xFC, "MIDI Stop", false},      {0xFE, "Active Sensing", false},
	};
	// The match is exact, so a channel status such as 0x93 finds nothing unless getType has
	// removed the channel first. On a miss, translated is left untouched.
	for (const Name& name : names)
		if (name.type == type)
		{
			if (translated)
				*translated = name.translated;
			return name.text;
		}
	return nullptr;
}

void PMidiEvent::getTypeName (String& out) const
{
	bool translated = false;
	const char8* literal = typeNameLiteral (getType (), &translated);
	if (!literal)
		return;
	if (translated)
		out.assign (getTranslatedLiteral (literal));
	else
		out.assign (literal);
}

void PMidiEvent::getHexText (String& out) const
{
	char text[16];
	std::snprintf (text, sizeof text, "%02X %02X %02X", getType (), data1, data2);
	out.assign (text);
}

PSysexChunk* PMidiEvent::ensureChunk ()
{
	// No addRef here: the reference the new chunk is born with becomes the event's own, to be
	// released by setChunk or the destructor.
	if (!chunk)
		chunk = new PSysexChunk;
	return chunk;
}

void PMidiEvent::setChunk (PSysexChunk* value)
{
	if (value == chunk)
		return;
	if (value)
		value->addRef ();
	if (chunk)
		chunk->release ();
	chunk = value;
}

bool PMidiEvent::appendSysexData (const uint8* bytes, int32 n)
{
	return ensureChunk ()->append (bytes, n);
}

bool PMidiEvent::appendSysexByte (uint8 byte)
{
	return ensureChunk ()->appendByte (byte);
}

void PMidiEvent::setSysexData (const uint8* bytes, int32 n)
{
	ensureChunk ()->setData (bytes, n);
}

const uint8* PMidiEvent::getSysexData () const
{
	// Without bytes the pointer still leads to one readable 0xF7, yet getSysexSize reports 0.
	// Loops must go by the size, not by the terminator.
	return chunk && chunk->getSize () > 0 ? chunk->getBytes () : &kEndOfExclusive;
}

uint32 PMidiEvent::getSysexSize () const
{
	return chunk ? chunk->getSize () : 0;
}

uint8 PMidiEvent::getSysexByte (uint32 index) const
{
	return chunk ? chunk->getByte (index) : 0;
}

bool PMidiEvent::isSysexComplete () const
{
	return chunk && chunk->isComplete ();
}

// ---- PNoteChangeEvent ----

PNoteChangeEvent::PNoteChangeEvent (const PNoteChangeEvent& other)
    : PMidiEvent (other), changeType (other.changeType), normValue (other.normValue), mappedStatus (other.mappedStatus)
{
	// The base copy may already have drawn a fresh id; it is overwritten, and the counter keeps
	// that gap.
	eventId = other.eventId;
}

bool PNoteChangeEvent::convertToMessage ()
{
	auto scale = [] (float v, int32 minimum, int32 maximum) {
		// Adding 0.5 rounds to the nearest step, and the clamp catches values outside 0 to 1. An
		// input of 0.5 gives 64 on the 0 to 127 range and 8192 on the 0 to 16383 range.
		const int32 r = minimum + (int32)((float)(maximum - minimum) * v + 0.5f);
		return r < minimum ? minimum : (r > maximum ? maximum : r);
	};
	const float v = (float)normValue;
	int32 controller = -1;
	// The mapping is worked out once and kept in mappedStatus. Later calls skip it and reuse data1
	// as the controller number, unless data1 is 0xFF, which asks for a new mapping.
	if (mappedStatus == 0 || data1 == 0xFF)
	{
		switch (changeType)
		{
			case 0: controller = 7; break;
			case 1: controller = 10; break;
			// Leaves controller at -1, which selects pitch bend below and keeps data1 from being
			// overwritten with a controller number.
			case 2: break;
			case 3: controller = 1; break;
			case 4: controller = 11; break;
			case 5: controller = 71; break;
			default: controller = (int32)(changeType & 0x7F); break;
		}
		mappedStatus = controller < 0 ? 0xE0 : 0xB0;
	}
	// Keeps the channel the event already had; a status from 0xF0 on has none, so channel 0 is
	// used.
	status = (uint8)(mappedStatus | (status < 0xF0 ? (status & 0x0F) : 0));
	if (controller >= 0)
		data1 = (uint8)controller;
	switch (getType ())
	{
		case 0xA0:
		case 0xB0: data2 = (uint8)scale (v, 0, 127); return true;
		case 0xD0: data1 = (uint8)scale (v, 0, 127); return true;
		case 0xE0:
		{
			const int32 bend = scale (v, 0, 16383);
			data2 = (uint8)((bend >> 7) & 0x7F);
			data1 = (uint8)(bend & 0x7F);
			return true;
		}
		default: return false;
	}
}

// ---- PSysexEvent ----

PSysexEvent::PSysexEvent () : PMidiEvent (0xF0, 0, 0) {}

PSysexEvent::PSysexEvent (PSysexChunk* value) : PMidiEvent (0xF0, 0, 0)
{
	setChunk (value);
}

bool PMidiEvent::renew (double time, uint8 status, uint8 data1, uint8 data2)
{
	if (chunk || data || noteContext || extraObject)
		return false;
	resetAsNew (time, status, data1, data2);
	return true;
}

bool PSysexEvent::renew (double time)
{
	if (!chunk || data || noteContext || extraObject)
		return false;
	// Empties the bytes for every holder of the chunk, which is why the owner must be its only
	// user. The memory stays, ready to be filled again.
	chunk->clear ();
	resetAsNew (time, 0xF0, 0, 0);
	return true;
}

void PMidiEvent::resetAsNew (double time, uint8 status, uint8 data1, uint8 data2)
{
	// Uses setBytes rather than setStatus, so no channel bits of the previous message get into the
	// new status.
	setBytes (status, data1, data2);
	offVelocity = 0;
	eventId = nextEventId.fetch_add (1);
	extraValue = 0;
	tag = 0;
	source = nullptr;
	state = 0;
	sequence = 0;
	// Assigned, not combined: leftovers such as kKeepId or kTuningPresent would otherwise apply to
	// the next message.
	flags = kMidi;
	start = time;
	length = 0;
	offset = 0;
	message = 0;
}

PSysexEvent::PSysexEvent (const uint8* bytes, int32 n) : PMidiEvent (0xF0, 0, 0)
{
	setSysexData (bytes, n);
}

PSysexEvent::PSysexEvent (const PMidiEvent& other) : PMidiEvent (0xF0, 0, 0)
{
	// Both events then hold the same chunk. If the other has none, nothing is linked, and each
	// makes its own on first append.
	if (other.getChunk ())
		setChunk (other.getChunk ());
}

// ---- PMidiString ----

PMidiString::PMidiString () : pieces (new CmLinkedList)
{
	// An owning list releases its pieces when it goes, so the references passed to append,
	// including those of fresh clones, need no further release here.
	pieces->ownership = CmContainer::kOwns;
}

PMidiString::PMidiString (const PMidiString& other) : PMidiStringBase (other), pieces (new CmLinkedList)
{
	pieces->ownership = CmContainer::kOwns;
	for (int32 i = 0; i < other.countPieces (); i++)
		if (CmObject* piece = other.getPiece (i))
			pieces->append (piece->clone ());
}

PMidiString::~PMidiString ()
{
	delete pieces;
}

void PMidiString::appendPiece (CmObject* piece)
{
	if (piece)
		pieces->append (piece);
}

int32 PMidiString::countPieces () const
{
	return pieces->count ();
}

CmObject* PMidiString::getPiece (int32 index) const
{
	return pieces->at (index);
}

CmObject* PMidiString::takePiece (int32 index)
{
	CmObject* piece = pieces->at (index);
	if (!piece)
		return nullptr;
	// Removal makes the owning list drop its reference, so one is added first; otherwise the piece
	// could be freed before it is returned.
	piece->addRef ();
	pieces->removeObject (piece);
	return piece;
}

CmObject* PMidiString::takeFirstPiece ()
{
	return pieces->detachFirst ();
}

// ---- PDynamic, PDirection, PCrescendo ----

PDynamic::PDynamic () : PMidiEvent (0x30, 0, 0)
{
	// Status 0x30 uses the 14-bit form, so 60 lands in data1 and data2 stays 0.
	setValue (60);
}

PDynamic::PDynamic (int32 marking, int32 value, double firstLevel, double secondLevel)
    : PMidiEvent (0x30, 0, 0), firstLevel (firstLevel), secondLevel (secondLevel), marking (marking)
{
	setValue (value);
}

int32 PDynamic::getSlope () const
{
	if (firstLevel < secondLevel)
		return 0;
	return firstLevel > secondLevel ? 1 : 2;
}

PDirection::PDirection (int32 code, uint8 data1, uint8 data2) : PMidiEvent (0x50, data1, data2)
{
	setUserWord (code);
}

PCrescendo::PCrescendo (int32 startPercent, int32 endPercent)
    : PMidiEvent (0x60, 0, 0), startPercent (startPercent), endPercent (endPercent)
{
}

int32 PCrescendo::getPercentAt (double t) const
{
	if (t < startTime)
		return 100;
	// Leaving here for any t at or past the end also keeps the division below away from a duration
	// of zero or less, such as the default -1.
	if (startPercent == endPercent || t >= startTime + duration)
		return endPercent;
	// Rounds to the nearest percent, with an exact half going down. From 50 to 100 over a duration
	// of 4, t one unit after the start gives 62.5, plus 0.499999, hence 62.
	return (int32)((double)(float)startPercent + 0.499999 + (endPercent - startPercent) * (t - startTime) / duration);
}

int32 PCrescendo::scaleVelocity (int32 velocity, double t) const
{
	if (t < startTime)
		return velocity;
	const int32 percent = getPercentAt (t);
	if (percent == 100)
		return velocity;
	const float v = (float)velocity * (float)percent / 100.f;
	if (v > 127.f)
		return 127;
	// The floor is 1 because a note on with velocity 0 counts as a note off. Within the limits the
	// result is truncated: velocity 80 at 62 percent is 49.6 and becomes 49.
	if (v < 1.f)
		return 1;
	return (int32)v;
}

// ---- PChordEvent, PSmfEvent ----

PChordEvent::PChordEvent (FUnknown* value) : chord (value)
{
	if (chord)
		chord->addRef ();
}

// Copies share the chord object, each with its own reference; the chord itself is not cloned.
PChordEvent::PChordEvent (const PChordEvent& other) : PEvent (other), chord (other.chord)
{
	if (chord)
		chord->addRef ();
}

PChordEvent::~PChordEvent ()
{
	if (chord)
		chord->release ();
}

PSmfEvent::PSmfEvent (uint8 metaType, const uint8* data, int32 length, uint32 extra)
    : metaType (metaType), extra (extra)
{
	// With null data or a length of 0 or less the event stays empty: getData is null and
	// getDataLength is 0.
	if (data && length > 0)
	{
		bytes = new uint8[length];
		std::memcpy (bytes, data, (size_t)length);
		dataLength = length;
	}
}

PSmfEvent::PSmfEvent (const PSmfEvent& other)
    : PEvent (other), metaType (other.metaType), dataLength (other.dataLength), extra (other.extra)
{
	if (other.bytes && dataLength > 0)
	{
		// Each copy gets its own array, since the destructor deletes it; a shared pointer would be
		// freed twice.
		bytes = new uint8[dataLength];
		std::memcpy (bytes, other.bytes, (size_t)dataLength);
	}
}

PSmfEvent::~PSmfEvent ()
{
	delete[] bytes;
}
