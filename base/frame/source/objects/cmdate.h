// CmDate: a calendar date held as a Julian day number, with the Gregorian
// conversions, the English month and weekday names and the current local
// date. Components reach it through IDate (reading) and IDateModifier
// (reading and changing), and create it by either interface ID.
//
// Text in the user's locale (formatting by style and parsing) goes through
// the platform's locale layer (ICU); IDate::format answers its text.
#pragma once

#include "core/funknown.h"
#include "objects/cmobject.h"

class String;

/** Reading a date. Operations keep this order. Results: 0 success, 1
 * failure. No locking: the date is guarded by its owner. */
class IDate : public FUnknown
{
public:
	virtual tresult getDay (int32& out) = 0;
	virtual tresult getMonth (int32& out) = 0;
	virtual tresult getYear (int32& out) = 0;
	/** The current local date. */
	virtual tresult setToday () = 0;
	/** The date as text in the user's locale (style 2 long, 1 medium, others
	 * short) into a buffer of 128 units. */
	virtual tresult format (int32 style, char16* buffer) = 0;

	static constexpr FUID iid{0x4EB6B471, 0x20754DB3, 0xB0734209, 0xEC3F24C1};

protected:
	~IDate () = default;
};

/** Reading and changing a date. Operations keep this order. */
class IDateModifier : public IDate
{
public:
	virtual tresult setDay (int32 day) = 0;
	virtual tresult setMonth (int32 month) = 0;
	virtual tresult setYear (int32 year) = 0;

	static constexpr FUID iid{0x7B671324, 0x77274BAC, 0xB4784F83, 0xADA71F13};

protected:
	~IDateModifier () = default;
};

/** One Julian day number (2415386 is 1 January 1901); 0 is no valid date, and
 * every operation given an impossible date stores 0 (the getters then read
 * numbers without calendar meaning). Years below 100 are taken as 1900 +
 * year wherever a day, month and year are given. Day numbers are kept within
 * what the conversion back to day, month and year can carry (years up to
 * about 2.9 million); later or negative years are impossible dates.
 * A plain value: no lock, one thread at a time; not for the audio thread
 * (the name tables are built on first use). */
class CmDate : public CmObject, public IDateModifier
{
public:
	DECLARE_CMCLASS (CmDate, CmObject)

	/** The Julian day number of 1 January 1901. */
	static constexpr uint32 kDayNumber1901 = 2415386;

	CmDate () = default;
	explicit CmDate (uint32 dayNumber) : dayNumber (dayNumber) {}
	CmDate (int32 day, int32 month, int32 year) : dayNumber (dayNumberOf (day, month, year)) {}
	/** The month by its English name (any case); day number 0 when the name
	 * is not recognised. */
	CmDate (int32 day, const char16* monthName, int32 year);
	/** Day dayOfYear (1 is 1 January) of year. Year 0 counts from 1 January
	 * 1901 instead (dayOfYear 0 is that day); years 1 to 100 are taken as
	 * 1900 + year. */
	CmDate (int32 dayOfYear, int32 year);
	/** The nearest day strictly before reference that falls on the weekday (1
	 * Monday to 7 Sunday); day number 0 for another weekday. */
	CmDate (const CmDate& reference, int32 weekday);
	/** As above with the weekday by its English name (any case). */
	CmDate (const CmDate& reference, const char16* weekdayName);
	CmDate (const CmDate& other) : CmObject (other), IDateModifier (), dayNumber (other.dayNumber) {}
	CmDate& operator= (const CmDate& other)
	{
		dayNumber = other.dayNumber;
		return *this;
	}

	uint32 getDayNumber () const { return dayNumber; }
	void setDayNumber (uint32 number) { dayNumber = number; }

	// FUnknown: both interface IDs give the IDateModifier face.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	// IDate: the getters always succeed.
	tresult getDay (int32& out) override;
	tresult getMonth (int32& out) override;
	tresult getYear (int32& out) override;
	/** Always succeeds; day number 0 when the local date is no valid date. */
	tresult setToday () override;
	/** formatLocalized into the buffer (at most 127 units and a terminator;
	 * the buffer holds 128). Failure (1, empty text) for a date that has no
	 * text (day number 0) or a null buffer. */
	tresult format (int32 style, char16* buffer) override;

	// IDateModifier
	/** Failure (date unchanged) for a day that the date's month lacks. */
	tresult setDay (int32 day) override;
	/** Failure for a month outside 1..12; a day the new month lacks gives day
	 * number 0, which still counts as success. */
	tresult setMonth (int32 month) override;
	/** Failure (date unchanged) when the date is invalid or its day and month
	 * do not exist in the new year. */
	tresult setYear (int32 year) override;

	/** All three parts at once; returns the month. */
	int32 getDate (int32& month, int32& day, int32& year) const;
	int32 day () const;
	int32 month () const;
	int32 year () const;
	/** 1 Monday to 7 Sunday. */
	int32 dayOfWeek () const { return int32 (dayNumber % 7 + 1); }
	const char16* weekdayName () const { return weekdayNameOf (dayOfWeek ()); }
	/** Null when the month is invalid. */
	const char16* monthName () const { return monthNameOf (month ()); }
	bool isLeapYear () const;
	/** 1 for 1 January. */
	int32 dayOfYear () const;
	/** The day of the date's year on which month (1..12) starts; 0 for
	 * another month. */
	int32 firstDayOfMonth (int32 month) const;
	int32 firstDayOfOwnMonth () const { return firstDayOfMonth (month ()); }

	/** The date in the user's locale: style 2 long, 1 medium, any other
	 * short; no time part. The text replaces out's contents. False (out
	 * emptied) for a date that has no text (day number 0). */
	bool formatLocalized (String& out, int32 style) const;
	/** Reads a date written in the locale's short style (the whole text);
	 * false, date unchanged, when it does not parse. */
	bool parseLocalized (const String& text);

	/** The rule on the year as given (no two-digit rule). */
	static bool isLeapYear (int32 year);
	/** On the year as given; 0 for a month outside 1..12. */
	static int32 daysInMonth (int32 month, int32 year);
	/** Whether day, month and year (two-digit rule applied) name a day. */
	static bool isValidDate (int32 day, int32 month, int32 year);
	/** The Julian day number; 0 for an impossible date. */
	static uint32 dayNumberOf (int32 day, int32 month, int32 year);
	/** English names ("January", "Monday"); null outside 1..12 (1..7). Built
	 * once and kept for the life of the process. */
	static const char16* monthNameOf (int32 month);
	static const char16* weekdayNameOf (int32 weekday);
	/** 1..12 (1..7) for an English name in any case; 0 for anything else. */
	static int32 monthFromName (const char16* name);
	static int32 weekdayFromName (const char16* name);

	/** Equal day numbers when other is a CmDate; identity otherwise. */
	bool isEqual (const CmObject* other) const override;
	/** Unsigned order of the day numbers when other is a CmDate; address
	 * order otherwise. */
	int32 compare (const CmObject* other) const override;
	/** Day number modulo size; 0 when size is 0. */
	uint32 hash (uint32 size) const override;
	/** One uint32 in the stream's byte order. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	/** The integer "Julian"; true. */
	bool storeAttributes (FAttributes& attributes) override;
	/** True only when "Julian" is present. */
	bool loadAttributes (FAttributes& attributes) override;

private:
	uint32 dayNumber = 0;
};
