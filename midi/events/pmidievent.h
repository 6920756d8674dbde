// MIDI events: one MIDI message (status and two data bytes) on the playback
// event base, system-exclusive events with their shared data chunk, the
// note-change event that turns a normalised value into a message, and the
// notation events that share the base (lyric, dynamic, crescendo, direction,
// chord, multi-part text, standard-MIDI-file meta event).
//
// Every PMidiEvent-derived object lives in one block of the process-wide
// event pool (184-byte blocks, at most 2000 kept free): class factories,
// clones and the sockets that make events from input all go through it, so
// MIDI traffic costs no general allocation once the pool is warm. Each class
// is checked at compile time to fit a block.
//
// Threads: events are made on the MIDI read thread, the transport's timer
// thread and the main thread. The pool has its own lock and the event id
// counter is atomic; an event's fields have no lock: it is changed only by
// the thread that holds it before it is queued or handed on.
#pragma once

#include "model/playback/pevent.h"

#include "core/buffer.h"

#include <cstddef>

class CmLinkedList;
class String;

//------------------------------------------------------------------------
/** The bytes of one system-exclusive message (0xF0 ... 0xF7), shared by the
 * events that carry it. Stored: binary (uint32 size twice, the bytes) and
 * attribute form ("ChunkSize0", "Chunk0"; loading reads "ChunkCounter"
 * numbered pairs). */
class PSysexChunk : public CmObject
{
public:
	DECLARE_CMCLASS (PSysexChunk, CmObject)

	/** The most bytes a chunk holds: bytes beyond it are dropped, so a
	 * message from outside that never ends cannot grow without bound. */
	static constexpr uint32 kMaximumSize = 1 << 20;

	PSysexChunk ();
	PSysexChunk (const PSysexChunk& other);

	/** Appends up to the maximum size; false when something was dropped. */
	bool append (const uint8* bytes, int32 n);
	bool appendByte (uint8 byte) { return append (&byte, 1); }
	uint32 getSize () const { return buffer.getFillSize (); }
	/** 0 for an index not below the size. */
	uint8 getByte (uint32 index) const;
	const uint8* getBytes () const { return static_cast<const uint8*> (buffer.getAddress ()); }
	/** At least one byte and the last is 0xF7. */
	bool isComplete () const;
	/** n of 0 or less: up to and including the first 0xF7 (all bytes when
	 * there is none, which the caller must bound). Reserves, then appends. */
	void setData (const uint8* bytes, int32 n);
	/** Length up to and including the first 0xF7 among at most limit bytes;
	 * limit when none is there. */
	static int32 measure (const uint8* bytes, int32 limit);
	/** Room for n bytes (at most the maximum) made now, so appends up to it
	 * never allocate. */
	bool reserve (uint32 n) { return buffer.reserve (n < kMaximumSize ? n : kMaximumSize); }
	uint32 getRoom () const { return buffer.getCapacity (); }
	/** No bytes; the memory is kept. */
	void clear () { buffer.setFillSize (0); }

	/** uint32 size, uint32 size again, the bytes. */
	bool store (FArchive& archive) override;
	/** Reads that form; a size beyond the bytes the stream still holds (or
	 * beyond the maximum) is refused before anything is allocated. */
	bool load (FArchive& archive) override;
	/** "ChunkSize0" and the block "Chunk0". */
	bool storeAttributes (FAttributes& attributes) override;
	/** "ChunkCounter" (1 when absent; below 1 reads nothing), then for each
	 * i the size "ChunkSize<i>" and the block "Chunk<i>", appended. A size
	 * unlike the block's own is refused (false), as is a block beyond the
	 * maximum. */
	bool loadAttributes (FAttributes& attributes) override;

private:
	Buffer buffer;
};

//------------------------------------------------------------------------
/** An object a producer attaches to a note; carried by copies, never read
 * here. No stored form: its persistence operations report success. */
class NoteContextInfo : public CmObject
{
public:
	DECLARE_CMCLASS (NoteContextInfo, CmObject)

	NoteContextInfo () = default;
	NoteContextInfo (const NoteContextInfo& other) = default;

	bool store (FArchive&) override { return true; }
	bool load (FArchive&) override { return true; }
	bool storeAttributes (FAttributes&) override { return true; }
	bool loadAttributes (FAttributes&) override { return true; }

	uint8 flags = 0;
	uint8 flags2 = 0;
	uint8 kind = 0;
	uint8 spare = 0;
	int64 words[6] = {};
	int16 index = 0;
	int64 extra = 0;
};

//------------------------------------------------------------------------
/** One MIDI message: status (a pseudo status below 0x80 for notation
 * events), two data bytes and what copies carry along. Pooled. */
class PMidiEvent : public PEvent
{
	DECLARE_CMCLASS (PMidiEvent, PEvent)
public:
	/** PEvent flag bits MIDI code uses. */
	enum MidiFlags : uint16
	{
		kTuningPresent = 0x0020,
		kNoAutoNoteOff = 0x0010,  ///< no automatic note off for length 0; shortens the next wake-up
		kFromInput = 0x0080,      ///< made from received bytes
		kFlushNow = 0x0100,       ///< stop and reset events
		kNoNoteOff = 0x0200,      ///< never an automatic note off
		kPlayTimeStart = 0x0800,  ///< the start is a play time to be turned into host time
		kMidi = 0x0004,           ///< set by every constructor; output refuses events without it
		kKeepId = 0x2000,         ///< copies keep the event id
	};

	/** The block size of the event pool, and how many free blocks it keeps. */
	static constexpr size_t kBlockSize = 184;
	static constexpr int32 kKeptBlocks = 2000;

	PMidiEvent ();
	PMidiEvent (uint8 status, uint8 data1, uint8 data2);
	/** See the notes: the chunk is shared, the note context only for notes
	 * that sound, the id kept with kKeepId. */
	PMidiEvent (const PMidiEvent& other);
	~PMidiEvent () override;

	/** Answers the event itself (PMidiEvent*) for this ID. */
	static constexpr FUID iid{0x4D1D0E71, 0x8A2C4B53, 0x9F06D1E4, 0x27B3C85A};
	tresult queryInterface (const TUID iid, void** object) override;
	/** The event behind an interface pointer (no reference added); null for
	 * null or anything else. Any thread, no allocation. */
	static PMidiEvent* fromUnknown (FUnknown* unknown);
	/** The interface pointer events travel as along ports. */
	FUnknown* asUnknown () { return static_cast<FObject*> (static_cast<CmObject*> (this)); }

	// ---- pooled allocation (any thread) ----
	static void* operator new (size_t size);
	static void operator delete (void* block, size_t size);
	/** The blocks kept free right now (for tests). */
	static int32 countKeptBlocks ();
	/** The id the next event takes. */
	static int32 peekNextEventId ();

	// ---- the slots added to PEvent ----
	/** Statuses 0x80 and above. */
	virtual bool isTransmittable () const { return status >= 0x80; }
	/** Status in the top byte; data1 in the low byte for 0xA0 and 0xB0. */
	virtual int32 getKindKey () const;
	/** Builds the MIDI message from another form; false here. */
	virtual bool convertToMessage () { return false; }

	// ---- status and data ----
	uint8 getStatus () const { return status; }
	/** The status itself from 0xF0 on, else without the channel bits. */
	uint8 getType () const { return status >= 0xF0 ? status : (uint8)(status & 0xF0); }
	uint8 getChannel () const { return status < 0xF0 ? (uint8)(status & 0x0F) : 0; }
	/** Below 0xF0 combined with the old channel; a note off drops the note context. */
	void setStatus (uint8 value);
	/** Only for statuses below 0xF0. */
	void setChannel (uint8 channel);
	uint8 getData1 () const { return data1; }
	uint8 getData2 () const { return data2; }
	void setData1 (uint8 value) { data1 = value; }
	void setData2 (uint8 value) { data2 = value; }
	void setBytes (uint8 s, uint8 d1, uint8 d2)
	{
		status = s;
		data1 = d1;
		data2 = d2;
	}
	uint8 getOffVelocity () const { return offVelocity; }
	void setOffVelocity (uint8 value) { offVelocity = value; }
	int32 getEventId () const { return eventId; }
	void setEventId (int32 value) { eventId = value; }
	/** data2 for 0xA0/0xB0, data1 for 0xC0/0xD0, else data2 * 128 + data1. */
	int32 getValue () const;
	void setValue (int32 value);
	/** 0x80, or 0x90 with data2 0. */
	bool isNoteOff () const;
	bool isNoteOn () const { return getType () == 0x90 && data2 != 0; }
	void setTuning (int32 value);
	int32 getTuning () const;
	FUnknown* getNoteContext () const { return noteContext; }
	/** Its own reference; the old one released. */
	void setNoteContext (FUnknown* object);
	double getExtraValue () const { return extraValue; }
	void setExtraValue (double value) { extraValue = value; }
	FUnknown* getExtraObject () const { return extraObject; }
	void setExtraObject (FUnknown* object);
	/** The user word (the direction code of PDirection). */
	int32 getUserWord () const { return sequence; }
	void setUserWord (int32 value) { sequence = value; }

	/** 16383 for 0xE0, else 127, times x truncated, within 0 and that. */
	static int32 valueFromNormalized (uint8 statusByte, double x);
	/** The name of the type (translated where it is a user text); out stays
	 * unchanged for types without a name. */
	void getTypeName (String& out) const;
	static const char8* typeNameLiteral (uint8 type, bool* translated = nullptr);
	/** "%02X %02X %02X" of type, data1, data2. */
	void getHexText (String& out) const;

	// ---- system-exclusive data (chunk made on first use) ----
	/** False when bytes beyond the chunk's maximum were dropped. */
	bool appendSysexData (const uint8* bytes, int32 n);
	bool appendSysexByte (uint8 byte);
	void setSysexData (const uint8* bytes, int32 n);
	/** The chunk's bytes; a static 0xF7 without chunk. */
	const uint8* getSysexData () const;
	uint32 getSysexSize () const;
	uint8 getSysexByte (uint32 index) const;
	bool isSysexComplete () const;
	PSysexChunk* getChunk () const { return chunk; }
	/** Shares the chunk (its own reference). */
	void setChunk (PSysexChunk* value);

	/** For an owner that keeps the event for reuse and alone holds it: as
	 * newly made with the bytes (flags, tag, state, times, a fresh id) and
	 * the start. Allocates and frees nothing: false, nothing changed, with
	 * anything attached whose release could free memory (chunk, data, note
	 * context, extra object). Any thread. */
	bool renew (double time, uint8 status, uint8 data1, uint8 data2);

protected:
	PSysexChunk* ensureChunk ();
	// renew's fields, once nothing attached is left to release.
	void resetAsNew (double time, uint8 status, uint8 data1, uint8 data2);

	uint8 status = 0;
	uint8 data1 = 0;
	uint8 data2 = 0;
	uint8 offVelocity = 0;
	int32 eventId;
	PSysexChunk* chunk = nullptr; ///< counted; PMidiString keeps its piece list here instead
	FUnknown* noteContext = nullptr;
	double extraValue = 0;
	FUnknown* extraObject = nullptr;
};

//------------------------------------------------------------------------
/** A normalised controller value that becomes a MIDI message. */
class PNoteChangeEvent : public PMidiEvent
{
	DECLARE_CMCLASS (PNoteChangeEvent, PMidiEvent)
public:
	PNoteChangeEvent () = default;
	/** Keeps the source's event id whatever the flags say. */
	PNoteChangeEvent (const PNoteChangeEvent& other);

	int32 getKindKey () const override { return (int32)changeType; }
	/** Maps the change type to a controller or pitch bend and scales the
	 * value; true for the message types it makes. */
	bool convertToMessage () override;

	uint32 changeType = 0;
	double normValue = 0;
	uint8 mappedStatus = 0;
};

/** A system-exclusive message; its bytes are in the chunk. */
class PSysexEvent : public PMidiEvent
{
	DECLARE_CMCLASS (PSysexEvent, PMidiEvent)
public:
	PSysexEvent ();
	/** Shares the chunk (its own reference). */
	explicit PSysexEvent (PSysexChunk* chunk);
	/** As setSysexData. */
	PSysexEvent (const uint8* bytes, int32 n);
	/** Shares the other event's chunk when it has one. */
	explicit PSysexEvent (const PMidiEvent& other);
	PSysexEvent (const PSysexEvent& other) = default;

	/** For an owner that keeps the event for reuse and alone holds it and its
	 * chunk: as newly made (status, data, flags, tag, state, times, a fresh
	 * id) with the start, the chunk's bytes emptied and its memory kept.
	 * Allocates and frees nothing: false, nothing changed, without a chunk
	 * or with anything attached whose release could free memory (data, note
	 * context, extra object). Any thread. */
	bool renew (double time);
};

/** A text of several pieces; the pieces' list sits in the chunk's place. */
class PMidiStringBase : public PMidiEvent
{
	DECLARE_ABSTRACT_CMCLASS (PMidiStringBase, PMidiEvent)
public:
	virtual int32 countPieces () const = 0;
	virtual CmObject* getPiece (int32 index) const = 0;

protected:
	PMidiStringBase () = default;
	PMidiStringBase (const PMidiStringBase& other) : PMidiEvent (other) {}
};

class PMidiString : public PMidiStringBase
{
	DECLARE_CMCLASS (PMidiString, PMidiStringBase)
public:
	PMidiString ();
	/** Clones every piece of the source into a list of its own. */
	PMidiString (const PMidiString& other);
	~PMidiString () override;

	/** The list takes the caller's reference. */
	void appendPiece (CmObject* piece);
	int32 countPieces () const override;
	CmObject* getPiece (int32 index) const override;
	/** Removes and returns it; the caller owns the reference. */
	CmObject* takePiece (int32 index);
	/** Unlinks the head without releasing it. */
	CmObject* takeFirstPiece ();

private:
	CmLinkedList* pieces;
};

class PLyric : public PMidiEvent
{
	DECLARE_CMCLASS (PLyric, PMidiEvent)
public:
	PLyric () : PMidiEvent (0x20, 0, 0) {}
	PLyric (const PLyric& other) = default;
	bool isTransmittable () const override { return true; }
};

class PDynamic : public PMidiEvent
{
	DECLARE_CMCLASS (PDynamic, PMidiEvent)
public:
	/** The factory's form: marking 0, levels 0, value 60. */
	PDynamic ();
	PDynamic (int32 marking, int32 value, double firstLevel, double secondLevel);
	PDynamic (const PDynamic& other) = default;

	/** 0 rising, 1 falling, 2 level. */
	int32 getSlope () const;

	double firstLevel = 0;
	double secondLevel = 0;
	int32 marking = 0;
};

class PDirection : public PMidiEvent
{
	DECLARE_CMCLASS (PDirection, PMidiEvent)
public:
	PDirection () = default;
	PDirection (int32 code, uint8 data1, uint8 data2);
	PDirection (const PDirection& other) = default;
};

class PCrescendo : public PMidiEvent
{
	DECLARE_CMCLASS (PCrescendo, PMidiEvent)
public:
	/** The factory's form: status 0, both percents 100. */
	PCrescendo () = default;
	PCrescendo (int32 startPercent, int32 endPercent);
	PCrescendo (const PCrescendo& other) = default;

	int32 getPercentAt (double t) const;
	int32 scaleVelocity (int32 velocity, double t) const;

	double startTime = -1.;
	double duration = -1.;
	int32 startPercent = 100;
	int32 endPercent = 100;
};

/** A chord symbol; ordinary allocation. */
class PChordEvent : public PEvent
{
	DECLARE_CMCLASS (PChordEvent, PEvent)
public:
	PChordEvent () = default;
	/** Its own reference to the chord. */
	explicit PChordEvent (FUnknown* chord);
	PChordEvent (const PChordEvent& other);
	~PChordEvent () override;

	FUnknown* getChord () const { return chord; }

private:
	FUnknown* chord = nullptr;
};

/** A meta event of a standard MIDI file; ordinary allocation. */
class PSmfEvent : public PEvent
{
	DECLARE_CMCLASS (PSmfEvent, PEvent)
public:
	PSmfEvent () = default;
	/** Copies length bytes when both are given. */
	PSmfEvent (uint8 metaType, const uint8* data, int32 length, uint32 extra);
	PSmfEvent (const PSmfEvent& other);
	~PSmfEvent () override;

	double getLength () override { return 0; }
	uint8 getMetaType () const { return metaType; }
	int32 getDataLength () const { return dataLength; }
	const uint8* getData () const { return bytes; }
	uint32 getExtra () const { return extra; }

private:
	uint8 metaType = 0x2F;
	int32 dataLength = 0;
	uint32 extra = 0;
	uint8* bytes = nullptr;
};
