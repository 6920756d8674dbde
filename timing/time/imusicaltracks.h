// The two interfaces through which musical time converts: the tempo track
// (seconds <-> ticks) and the signature track (ticks <-> bars and beats).
// The project's tempo and signature tracks implement them; until they exist,
// the transport's own tracks do (ttempotracks.h, tsimplesignaturetrack.h).
#pragma once

#include "core/funknown.h"

/** Where a tick position lies in bars: the answer of ISignatureTrack::ticksToBar. */
struct SignatureBarInfo
{
	int64 barStart = 0;       ///< tick where the bar holding the position starts
	int64 barEnd = 0;         ///< tick where that bar ends (clipped to the next signature)
	int64 bar = 0;            ///< bar number, negative before tick 0
	int32 beat = 0;           ///< beat within the bar, from 0
	double tick = 0;          ///< ticks into the beat, fraction included
	int64 signatureStart = 0; ///< tick where the governing signature starts
	int64 signatureEnd = 0;   ///< tick where the next signature starts
	int16 numerator = 0;
	int16 denominator = 0;
};

/** The same record with 32-bit positions, for the older operations. */
struct SignatureBarInfo32
{
	int32 barStart = 0;
	int32 barEnd = 0;
	int32 bar = 0;
	int32 beat = 0;
	double tick = 0;
	int32 signatureStart = 0;
	int32 signatureEnd = 0;
	int16 numerator = 0;
	int16 denominator = 0;
};

/** The tempo map. 480 ticks per quarter note, tempos in quarter notes per
 * minute. Operations keep this order (separately built modules call them
 * through the table).
 *
 * Threads: the conversions and tempo queries run on the transport's timer
 * thread and the audio thread while the main thread may edit the track;
 * implementations keep them safe for concurrent readers, allocation-free and
 * without blocking locks. */
/** A value for a track's edit count (getEditCount) never handed out
 * before in this process: a track made where an older one stood does not
 * answer the older one's count. Any thread. */
uint32 newTrackEditCount ();

class ITempoTrack : public FUnknown
{
public:
	/** Tempo at a tick position; the rehearsal tempo while rehearsal mode is on. */
	virtual float getTempo (double ticks) = 0;
	/** Tempo at a time in seconds, as getTempo at its tick position. */
	virtual float getTempoAtSeconds (double seconds) = 0;
	virtual double secondsToTicks (double seconds) = 0;
	virtual double ticksToSeconds (double ticks) = 0;
	/** The one tempo of rehearsal mode (the transport's tracks call it their fixed tempo). */
	virtual void setRehearsalTempo (float bpm) = 0;
	virtual float getRehearsalTempo () = 0;
	/** In rehearsal mode the map is ignored and everything runs at the rehearsal tempo. */
	virtual void setRehearsalMode (bool on) = 0;
	virtual bool isRehearsalMode () = 0;
	/** True while a change of the map has not been delivered to the dependents. */
	virtual bool isTempoChanged () = 0;
	/** The tempo getTempo gives at the position, and the positions from and
	 * to around it: getTempo gives that same tempo everywhere strictly
	 * between them while getEditCount stays (from == to where it changes at
	 * every position, as on a ramp). For readers that follow a moving
	 * position, as the transport's display does at every tick. */
	virtual float getTempoSpan (double ticks, double& from, double& to) = 0;
	/** A count that moves with every change of what the track answers (its
	 * map, rehearsal mode and tempo). A cache reads it before the span. */
	virtual uint32 getEditCount () = 0;

	static constexpr FUID iid{0x0B690540, 0xC24D11D5, 0xBECC00A0, 0xC9A636BC};

protected:
	~ITempoTrack () = default;
};

/** The older 32-bit group of the signature track's operations. */
class ISignatureTrackObsolete : public FUnknown
{
public:
	virtual bool ticksToBar32 (SignatureBarInfo32& out, double ticks) = 0;
	virtual double barToTicks32 (int32 bar, int32 beat, double tick) = 0;
	virtual void setSignatureAt32 (int32 ticks, int16 numerator, int16 denominator) = 0;
	virtual int32 roundToBar32 (int32 ticks, int32 mode, int32 threshold) = 0;
	virtual bool hasPendingChanges32 () = 0;

	static constexpr FUID iid{0xC59B6D20, 0xC6DC11D5, 0xBECC00A0, 0xC9A636BC};

protected:
	~ISignatureTrackObsolete () = default;
};

/** The signature track. 1920 ticks per whole note (a beat is 1920 /
 * denominator ticks). The first five operations are the older 32-bit group;
 * the 32-bit forms widen or narrow and call the 64-bit ones. Operations keep
 * this order. Conversions are safe for concurrent readers, like the tempo
 * track's. */
class ISignatureTrack : public ISignatureTrackObsolete
{
public:
	/** Fills the record for a position; false when no signature covers it. */
	virtual bool ticksToBar (SignatureBarInfo& out, double ticks) = 0;
	/** The numerator and denominator ticksToBar gives for the position, and
	 * its answer, without working out the bar (read at every tick of a
	 * playing transport). */
	virtual bool signatureAt (double ticks, int16& numerator, int16& denominator) = 0;
	/** The tick position of a bar, a beat in it and a tick offset. */
	virtual double barToTicks (int64 bar, int32 beat, double tick) = 0;
	virtual void setSignatureAt (int64 ticks, int16 numerator, int16 denominator) = 0;
	/** Mode 0 to the nearest bar start, 2 up, others down (threshold in ticks). */
	virtual int64 roundToBar (int64 ticks, int32 mode, int32 threshold) = 0;
	/** True while a change has not been delivered; cached bar positions are stale then. */
	virtual bool hasPendingChanges () = 0;
	/** signatureAt, and the positions from and to around the position:
	 * signatureAt answers the same everywhere strictly between them while
	 * getEditCount stays (from == to for no such stretch). */
	virtual bool signatureSpan (double ticks, int16& numerator, int16& denominator, double& from, double& to) = 0;
	/** A count that moves with every change of the track's signatures. A
	 * cache reads it before the span. */
	virtual uint32 getEditCount () = 0;

	static constexpr FUID iid{0x563A1D42, 0x6C144D83, 0xA7DB1CDB, 0x979367F5};

protected:
	~ISignatureTrack () = default;
};
