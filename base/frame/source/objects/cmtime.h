// CmTime: a time of day, or a date and time, counted in seconds of local
// standard time; components reach it through ITime and create it by the
// interface ID. Texts in the user's locale go through the locale seam
// (core/syslocale.h); durations in words through core/valueformat.h.
#pragma once

#include "core/funknown.h"
#include "core/ownerface.h"
#include "objects/cmobject.h"

class CmDate;
class String;

/** Reading a time. Operations keep this order. Results: 0 success, 2 invalid
 * argument. No locking: the time is guarded by its owner. */
class ITime : public FUnknown
{
public:
	virtual tresult getHours (int32& out) = 0;
	virtual tresult getMinutes (int32& out) = 0;
	virtual tresult getSeconds (int32& out) = 0;
	/** The current local time of day (the date part becomes 0). */
	virtual tresult setNow () = 0;
	/** Sets a CmDate (given as any of its interfaces) to the time's date. */
	virtual tresult getDate (FUnknown* date) = 0;

	static constexpr FUID iid{0xAB108A08, 0x4C06492A, 0xB99ED679, 0x43466024};

protected:
	~ITime () = default;
};

/** An unsigned 32-bit count of seconds since midnight at the start of 1
 * January 1901 in local standard time; a value below 86400 is a pure time of
 * day. So dates run from 1901 to 2037-02-06 06:28:15; conversions from
 * outside dates (fromLocalClock) refuse what does not fit, the plain
 * constructors keep the stored format and wrap.
 *
 * The readers add one hour when the value lies in the daylight-saving period
 * of its year (see isDaylightSaving); the raw readers do not. They read the C
 * library's global time-zone state. A plain value: no lock, one thread at a
 * time; not for the audio thread. */
class CmTime : public CmObject
{
public:
	DECLARE_CMCLASS (CmTime, CmObject)

	/** Seconds in a day. */
	static constexpr uint32 kSecondsPerDay = 86400;

	CmTime () : face (*this) {}
	CmTime (int32 hours, int32 minutes, int32 seconds);
	/** The date at the local clock time: the daylight-saving hour is taken off
	 * when the value falls into the period; with localClock false the sum is
	 * stored as it is (standard time). Wraps outside the range. */
	CmTime (const CmDate& date, int32 hours, int32 minutes, int32 seconds, bool localClock = true);
	/** The date at the time of day that time reads (hours, minutes, seconds
	 * with its daylight-saving hour), corrected as the form above. */
	CmTime (const CmDate& date, const CmTime& time);
	CmTime (const CmTime& other) : CmObject (other), face (*this), value (other.value) {}
	CmTime& operator= (const CmTime& other)
	{
		value = other.value;
		return *this;
	}

	/** The local clock time on the date as above; false (out unchanged) when
	 * the date is invalid, a part is negative or out of its range, or the
	 * result lies outside what the stored format holds. */
	static bool fromLocalClock (CmTime& out, const CmDate& date, int32 hours, int32 minutes, int32 seconds);
	/** A copy holding other's value with the daylight-saving hour added. */
	static CmTime localCopy (const CmTime& other);

	/** The stored seconds. */
	uint32 getValue () const { return value; }
	void setValue (uint32 seconds) { value = seconds; }

	// FUnknown: the ITime ID gives the ITime face.
	tresult queryInterface (const TUID _iid, void** obj) override;
	/** The ITime face, without adding a reference. */
	ITime* asITime ();

	// The operations behind the ITime face.
	virtual tresult getHours (int32& out);
	virtual tresult getMinutes (int32& out);
	virtual tresult getSeconds (int32& out);
	virtual tresult setNowSlot ();
	/** 2 for null or anything that is not a CmDate (nothing changes). */
	virtual tresult getDate (FUnknown* date);

	/** With the daylight-saving hour. */
	int32 hours () const;
	int32 minutes () const;
	int32 seconds () const;
	/** Without the daylight-saving hour. */
	int32 rawHours () const { return int32 (value % kSecondsPerDay / 3600); }
	int32 rawMinutes () const { return int32 (value % kSecondsPerDay % 3600 / 60); }
	int32 rawSeconds () const { return int32 (value % kSecondsPerDay % 3600 % 60); }
	/** The current local time of day; the date part becomes 0. */
	CmTime& setNow ();
	/** The date of the value (with the daylight-saving hour). */
	CmDate toDate () const;

	/** The time of day (with the daylight-saving hour) in the user's locale,
	 * medium or short time style, no date. The text replaces out's. */
	bool formatLocalized (String& out, bool mediumStyle) const;
	/** Reads a time written in the locale's full, long, medium or short time
	 * style (the first that reads the whole text). A text with only a time
	 * gives a time of day; one that also carries a date (other than 1
	 * January 1970) gives that local date and time. False, value unchanged,
	 * when nothing reads it or the date lies outside the stored range. */
	bool parseLocalized (const String& text);
	/** The value as a duration in words (formatDuration), appended to out. */
	void toDurationText (String& out, bool coarse) const;
	/** The same, replacing out's contents. */
	void setDurationText (String& out, bool coarse) const;

	/** Whether seconds s lie in the daylight-saving period of their year: never
	 * when the local time zone has no daylight-saving rule; otherwise from
	 * the start to the end of the period (daylightSavingStart/End).
	 * Reads the C library's time-zone state (after tzset). */
	static bool isDaylightSaving (uint32 s);
	/** Start of the period in year (2:00 standard time): the Sunday a week
	 * after the last Sunday before 31 March; up to 1986 the last Sunday
	 * before 30 April, and 6 January 1974 and 23 February 1975. */
	static CmTime daylightSavingStart (int32 year);
	/** End of the period: the last Sunday before 31 October at 1:00. */
	static CmTime daylightSavingEnd (int32 year);

	/** Equal seconds when other is a CmTime; identity otherwise. */
	bool isEqual (const CmObject* other) const override;
	/** Unsigned order of the seconds when other is a CmTime; address order
	 * otherwise. */
	int32 compare (const CmObject* other) const override;
	/** Seconds modulo size; 0 when size is 0. */
	uint32 hash (uint32 size) const override;
	/** One uint32 in the stream's byte order. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	/** The integer "Seconds" (the unsigned value); true. */
	bool storeAttributes (FAttributes& attributes) override;
	/** True only when "Seconds" is present; the value is taken modulo 2^32,
	 * so a signed 32-bit form reads back as the same time. */
	bool loadAttributes (FAttributes& attributes) override;

private:
	/** The ITime face: counts with the object and forwards to it. */
	class Face : public OwnerFace<ITime, CmTime>
	{
	public:
		using OwnerFace::OwnerFace;
		tresult getHours (int32& out) override { return owner.getHours (out); }
		tresult getMinutes (int32& out) override { return owner.getMinutes (out); }
		tresult getSeconds (int32& out) override { return owner.getSeconds (out); }
		tresult setNow () override { return owner.setNowSlot (); }
		tresult getDate (FUnknown* date) override { return owner.getDate (date); }
	};
	friend class Face;

	/** The value with the daylight-saving hour added when it applies. */
	uint32 localValue () const;
	/** Takes the daylight-saving hour off a local clock value. */
	static uint32 toStandardTime (uint32 local);

	Face face;
	uint32 value = 0;
};
