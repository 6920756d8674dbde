// TTime: a 64-bit floating value together with the domain it counts in; the
// form in which every time crosses a subsystem boundary.
#pragma once

#include "objects/cmobject.h"
#include "timing/time/ttimedomain.h"

class String;

/** A persistent time value. Every binary operation first converts the other
 * time into this time's domain (TTimeDomain::convert) and then works on the
 * two values; the result counts in this domain. Comparisons compare the two
 * 64-bit floats exactly.
 *
 * Binary form: value (double), type (int32), then the period (double) or,
 * for musical domains, the tempo and signature track objects as two object
 * records. Attribute form: "Time" and the sub-set "Domain" with "Type" and
 * "Period" or the objects "Tempo Track" and "Signature Track".
 *
 * Threads: no lock; a time is read and written under its owner's lock.
 * Conversion and arithmetic allocate nothing. */
class TTime : public CmObject
{
public:
	DECLARE_CMCLASS (TTime, CmObject)

	/** 0 seconds. */
	TTime () = default;
	TTime (int32 type, double rate, double value) : value (value), domain (type, rate) {}
	TTime (const TTimeDomain& domain, double value) : value (value), domain (domain) {}
	/** Musical ticks over the tracks. */
	TTime (ITempoTrack* tempoTrack, ISignatureTrack* signatureTrack, double value)
	    : value (value), domain (tempoTrack, signatureTrack, TTimeDomain::kTicks)
	{
	}
	TTime (const TTime& other) : CmObject (other), value (other.value), domain (other.domain) {}
	/** The domain is built first; then the other time's value converted into it. */
	TTime (int32 type, double rate, const TTime& other) : domain (type, rate) { assign (other); }
	TTime (const TTimeDomain& domain, const TTime& other) : domain (domain) { assign (other); }
	TTime (ITempoTrack* tempoTrack, ISignatureTrack* signatureTrack, const TTime& other)
	    : domain (tempoTrack, signatureTrack, TTimeDomain::kTicks)
	{
		assign (other);
	}
	/** Copies value and domain. */
	TTime& operator= (const TTime& other)
	{
		value = other.value;
		domain = other.domain;
		return *this;
	}

	double getValue () const { return value; }
	void setValue (double newValue) { value = newValue; }
	const TTimeDomain& getDomain () const { return domain; }
	int32 getType () const { return domain.getType (); }

	/** This value becomes the other's value converted into this domain; the domain stays. */
	TTime& assign (const TTime& other)
	{
		value = domain.valueOf (other);
		return *this;
	}
	/** Converts the value into the new domain, then adopts the domain. */
	void setDomain (const TTimeDomain& newDomain);
	/** This value counted in the given domain; this time is unchanged. */
	double valueIn (const TTimeDomain& other) const { return TTimeDomain::convert (domain, other, value); }
	double seconds () const { return valueIn (secondsDomain); }

	void add (const TTime& other) { value += domain.valueOf (other); }
	void subtract (const TTime& other) { value -= domain.valueOf (other); }
	void multiplyBy (const TTime& other) { value *= domain.valueOf (other); }
	double plus (const TTime& other) const { return value + domain.valueOf (other); }
	double minus (const TTime& other) const { return value - domain.valueOf (other); }
	double times (const TTime& other) const { return value * domain.valueOf (other); }
	/** The floating remainder of this value divided by the other, with this value's sign. */
	double modulo (const TTime& other) const;

	using CmObject::isEqual;
	bool isEqual (const TTime& other) const { return value == domain.valueOf (other); }
	bool isGreater (const TTime& other) const { return value > domain.valueOf (other); }
	bool isGreaterOrEqual (const TTime& other) const { return value >= domain.valueOf (other); }
	bool isLess (const TTime& other) const { return value < domain.valueOf (other); }
	bool isLessOrEqual (const TTime& other) const { return value <= domain.valueOf (other); }

	/** Splits the time into display fields (TTimeComponents) as 7 integers. */
	void toFields (int64 fields[7]) const;
	/** The value of a time in this domain (tracks included) made from 7
	 * fields with flags 0; this time is unchanged. */
	double fromFields (const int64 fields[7]) const;

	/** The text of the time as a time value shows it (no options). Main
	 * thread (defined with the time values, ttimevalue.cpp). */
	void toText (String& text) const;
	/** Parses a text as a time value does (clamped to 0 ... 365 days) into
	 * this time; the domain stays. Null or empty text changes nothing. */
	void fromText (const char16* text);

	/** Binary form; false only when the stream failed. A track object that
	 * is no track ends the reading of the domain, which is then left without
	 * tracks (it cannot convert until it gets them). */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	/** Attribute form. Loading a musical domain takes its tracks from the
	 * sub-set, then from the enclosing set, else makes default tracks through
	 * the class registry; without both tracks the time falls back to seconds
	 * and the answer is false, as it is without "Domain" or its "Type". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	/** Process-wide archive filter word (atomic): while bit 0 is set the
	 * attribute form leaves the track objects out (the model's duplicate
	 * operation sets it for the duration of a copy). */
	static uint32 getArchiveFilter ();
	/** The program leaves it unset: no operation of this edition copies tracks without their objects. */
	static void setArchiveFilter (uint32 word);
	static constexpr uint32 kFilterTracks = 1;

private:
	double value = 0;
	TTimeDomain domain;
};
