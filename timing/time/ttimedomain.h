// TTimeDomain: the unit a time counts in (seconds, frames, samples, film
// feet, musical ticks or bars), and the process-wide time settings.
#pragma once

#include "core/ftypes.h"

class ITempoTrack;
class ISignatureTrack;
class TTime;

/** A plain record copied by value. Linear domains hold the length of one unit
 * in seconds (the period); musical domains (ticks 0, bars 16) hold one counted
 * reference on each of their tempo and signature tracks instead, and convert
 * only when both are present.
 *
 * Threads: no lock. Conversion runs on the timer and audio threads: it
 * allocates nothing, takes no lock and reaches the tracks only through their
 * concurrent-reader-safe conversions. Copying a musical domain counts its
 * track references (atomic). */
class TTimeDomain
{
public:
	/** Domain type codes; any code above 16 counts in seconds and keeps its code. */
	enum Type : int32
	{
		kTicks = 0,           ///< musical ticks, 480 per quarter note
		kSeconds = 1,
		kFrames24 = 2,
		kFrames25 = 3,
		kFrames2997 = 4,      ///< 30000/1001, non-drop labels
		kFrames30 = 5,
		kFrames2997Drop = 6,  ///< 30000/1001, drop-frame labels
		kFrames30Drop = 7,    ///< 30, drop-frame labels
		kFeet16mm = 8,        ///< film frames, 40 per foot
		kFeet35mm = 9,        ///< film perforations, 16 frames per foot, 4 perforations per frame
		kSamples = 10,        ///< at the rate given when the domain is made
		kGlobalFrames = 11,   ///< frames at the global frame rate
		kFrames23976 = 12,
		kFrames24975 = 13,
		kFrames5994 = 14,
		kFrames60 = 15,
		kBars = 16,           ///< whole bar numbers of the signature track
	};

	/** Seconds (type 1, period 1). */
	constexpr TTimeDomain () = default;
	/** Seconds, then setType (type, rate). */
	TTimeDomain (int32 type, double rate);
	/** Musical: type 16 stays, any other becomes 0; references each non-null track. */
	TTimeDomain (ITempoTrack* tempoTrack, ISignatureTrack* signatureTrack, int32 type = kTicks);
	/** Adds a reference on each track of a musical domain. Linear domains
	 * (most times a program copies) are copied inline, as plain records. */
	TTimeDomain (const TTimeDomain& other)
	    : type (other.type), period (other.period), tempoTrack (other.tempoTrack), signatureTrack (other.signatureTrack)
	{
		if (tempoTrack || signatureTrack)
			referenceTracks ();
	}
	/** Swaps differing tracks, or releases them when the other is linear. */
	TTimeDomain& operator= (const TTimeDomain& other)
	{
		if (!tempoTrack && !signatureTrack && !other.tempoTrack && !other.signatureTrack)
		{
			type = other.type;
			period = other.period;
			return *this;
		}
		return assignTracked (other);
	}
	~TTimeDomain ()
	{
		if (tempoTrack || signatureTrack)
			releaseTracks ();
	}

	/** Releases the tracks of a musical domain, stores the type and sets the
	 * period from the table (types 8, 9 and 11 from the settings now). Types
	 * 0 and 16 give seconds (a musical domain needs tracks). Answers the
	 * rate, and for type 10 the period. */
	double setType (int32 type, double rate = 0);
	/** Makes the domain musical (type 16 stays, others become 0) over both
	 * tracks, which must not be null; a differing track is swapped. */
	void setTracks (ITempoTrack* tempoTrack, ISignatureTrack* signatureTrack, int32 type = kTicks);

	/** A linear domain of the type with the given period, as stored; tracks
	 * of a musical domain are released. Musical types give seconds. */
	void setLinear (int32 type, double period);

	int32 getType () const { return type; }
	/** Seconds per unit of a linear domain (1 for musical ones). */
	double getPeriod () const { return period; }
	ITempoTrack* getTempoTrack () const { return tempoTrack; }
	ISignatureTrack* getSignatureTrack () const { return signatureTrack; }
	bool isMusical () const { return isMusicalType (type); }
	/** Same type and the same period bit for bit (musical: the same tempo track). */
	bool sameUnit (const TTimeDomain& other) const;

	/** The time's value counted in this domain. */
	double valueOf (const TTime& time) const;

	/** value (counted in from) counted in to. 0 stays 0 and equal domains
	 * return the value at once, without asking any track. Bars convert to
	 * ticks by truncating the bar number and to every other unit by rounding
	 * it half away from zero; ticks convert to bars through the source's
	 * signature track. A musical side without its tracks returns the value
	 * unchanged. */
	static double convert (const TTimeDomain& from, const TTimeDomain& to, double value)
	{
		// The common case inline: 0, or the same linear unit bit for bit.
		if (value == 0)
			return 0;
		if (from.type == to.type && !from.isMusical () &&
		    __builtin_bit_cast (uint64, from.period) == __builtin_bit_cast (uint64, to.period))
			return value;
		return convertUnits (from, to, value);
	}

	static bool isMusicalType (int32 type) { return type == kTicks || type == kBars; }
	static bool isDropFrame (int32 type) { return type == kFrames2997Drop || type == kFrames30Drop; }
	static bool isPullDownRate (int32 type);
	/** Units per second of the frame and film types (2 to 9, 11 to 15) with
	 * the settings applied; 1 for every other type. */
	static double framesPerSecond (int32 type);
	static double ticksToQuarters (double ticks) { return ticks / 480.; }
	static double quartersToTicks (double quarters) { return quarters * 480.; }

	// Process-wide settings, set on the main thread, read anywhere (atomics).
	/** Ticks per quarter note of the tick field of musical display fields (480). */
	static double getTickResolution ();
	/** The program leaves it unset: this edition keeps 480 ticks per quarter. */
	static void setTickResolution (double ticksPerQuarter);
	/** Frames per second of type 11 (60); also its frame-field radix. */
	static int32 getGlobalFrameRate ();
	/** The program leaves it unset: this edition keeps the default frame rate. */
	static void setGlobalFrameRate (int32 framesPerSecond);
	/** Speed factor of pulled film rates (1.0). */
	static double getPullFactor ();
	static void setPullFactor (double factor);
	/** Film speed factor from the project setup (1.0). */
	static double getFilmFactor ();
	static void setFilmFactor (double factor);

private:
	void releaseTracks ();
	/** One more reference on each non-null track. */
	void referenceTracks ();
	TTimeDomain& assignTracked (const TTimeDomain& other);
	static double convertUnits (const TTimeDomain& from, const TTimeDomain& to, double value);

	int32 type = kSeconds;
	double period = 1.;
	ITempoTrack* tempoTrack = nullptr;
	ISignatureTrack* signatureTrack = nullptr;
};

/** The process-wide seconds domain, for asking any value in seconds. */
extern const TTimeDomain secondsDomain;
