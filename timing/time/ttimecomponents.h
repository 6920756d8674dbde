// TTimeComponents: a time split into the numeric fields of a time display (days,
// hours, minutes, seconds and milliseconds; frames and subframes with
// drop-frame labels; bars, beats, sixteenths and ticks; film feet; samples).
#pragma once

#include "core/ftypes.h"

class TTime;

/** A plain record copied by value: 7 signed fields (index 0 leads), the
 * domain type they describe and display flags. Subframes count 80 per frame;
 * drop-frame types (6, 7) label frames by dropping labels 0 and 1 of every
 * minute not divisible by ten. Musical fields are stored from 0 and shown
 * from 1 (bar, beat, sixteenth) unless the record is in absolute mode.
 * No lock, no allocation. */
class TTimeComponents
{
public:
	enum Flags : int16
	{
		kNegative = 1,          ///< the time is negative
		kLength = 2,       ///< a duration: magnitude instead of wrapping into the previous day; musical fields from 0
		kCompact = 4,      ///< hide leading fields that are 0 (musical fields unpadded)
		kNoSubframes = 8,  ///< hide the last field (subframes, quarter frames)
	};
	static constexpr int32 kMaxFields = 7;

	/** Type 1, flags 0, fields 0. */
	TTimeComponents () = default;
	explicit TTimeComponents (int32 type) : type (type) {}
	/** The time's type, flags 0, then fromTime. */
	explicit TTimeComponents (const TTime& time);

	/** A different type clears the fields; the flags stay. */
	void setType (int32 newType);
	int32 getType () const { return type; }
	/** The type given, flags and components 0. */
	void reset (int32 newType = 1);

	int16 getFlags () const { return flags; }
	void setFlags (int16 newFlags) { flags = newFlags; }

	/** Splits the time (its type becomes the record's). */
	void fromTime (const TTime& time);
	/** Writes the value the fields make into the time, whose domain must have
	 * the record's type. */
	void toTime (TTime& time) const;

	int64 getRaw (int32 i) const { return i >= 0 && i < kMaxFields ? fields[i] : 0; }
	void setRaw (int32 i, int64 v)
	{
		if (i >= 0 && i < kMaxFields)
			fields[i] = v;
	}
	int64 getDays () const { return fields[0]; }
	void setDays (int64 v) { fields[0] = v; }
	/** Field i as shown: bar, beat and sixteenth of type 0 count from 1 unless absolute. */
	int64 getDisplayValue (int32 i) const;
	void setDisplayValue (int32 i, int64 v);

	bool isNegative () const;
	void setNegative (bool on);

	int32 getComponentCount () const;
	int32 lastComponentIndex () const { return getComponentCount () - 1; }
	int32 getWidth (int32 i) const;
	/** The character written after field i (0 after the last one). */
	char getSeparator (int32 i) const;
	/** The largest value of field 0, else the number of values of field i. */
	int64 getRadix (int32 i) const;
	bool isInnerComponent (int32 i) const;
	/** The fields a display shows: last field hidden by options and flags,
	 * without allFields a zero day and (with kCompact) leading zero
	 * fields while at least two stay. */
	void getVisibleRange (bool allFields, int32& first, int32& last) const;
	/** True for the types whose last field (subframes, perforations) the
	 * display options or kNoSubframes hide: frames and 35 mm film. */
	static bool hasOptionalLastField (int32 type);
	/** Adds delta to the displayed value of field i; field 0 crossing zero
	 * flips the sign. No carry into other fields (toTime normalises days). */
	void step (int32 i, int64 delta);
	/** Adds delta to component i. Component 0 (a bar, days, feet, samples)
	 * is a magnitude under the negative flag: the signed sum keeps magnitude
	 * and flag consistent, crossing zero flips the flag. Inner components
	 * add plainly (wrapping). */
	void addToComponent (int32 i, int64 delta);
	/** Copies the 7 fields only. */
	void copyComponents (const TTimeComponents& other);

	/** Units of one 24-hour day in the type's own units (0 for types without days). */
	static double dayLength (int32 type);
	/** A non-negative value of the type in units of its smallest field
	 * (subframes, milliseconds, drop-frame labels x 80, or whole units). */
	static int64 toUnits (int32 type, double value);
	/** The inverse of toUnits. */
	static double fromUnits (int32 type, int64 units);

	/** Process-wide display options (one word for the program, starting as
	 * kFilmFromProjectStart): kShowSubframes shows the last field
	 * (subframes, quarter frames) of the frame and film types;
	 * kFilmFromProjectStart counts feet and frames without a display offset. */
	static int32 getDisplayOptions ();
	static void setDisplayOptions (int32 options);
	static bool hasDisplayOption (int32 bit) { return (getDisplayOptions () & bit) != 0; }
	static constexpr int32 kShowSubframes = 1;
	static constexpr int32 kFilmFromProjectStart = 2;

	int64 fields[kMaxFields] = {};
	int32 type = 1;
	int16 flags = 0;
};
