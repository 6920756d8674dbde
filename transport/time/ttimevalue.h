// Time values: a TTime bound to the user interface as a UValue, with the
// option bits that steer its display fields, its range, its integer view and
// its text (formatting and parsing in the display formats).
#pragma once

#include "transport/time/ttime.h"
#include "ui/values/uvalue.h"

class TTimeFields;

/** The base of the time values: the option word and how it reaches the
 * display fields. Main thread, like every value. */
class TTimeValueBase : public UValue
{
public:
	DECLARE_ABSTRACT_CMCLASS (TTimeValueBase, UValue)

	/** Option bits. */
	enum Options : int32
	{
		kOption1 = 0x01,          ///< set and read by the value's owner
		kOption2 = 0x02,          ///< a relative value's own mode
		kAbsolute = 0x04,         ///< fields in absolute mode (magnitude, musical fields from 0)
		kHideLeadingZeros = 0x08, ///< leading zero fields hidden (the compact text)
		kHideLastField = 0x20,    ///< the last field hidden
	};

	/** Flag word 0x202 (enabled, integer kind), no options. */
	TTimeValueBase ();
	TTimeValueBase (const TTimeValueBase& other) : UValue (other), timeOptions (other.timeOptions) {}

	// Every setter announces a change to the dependents.
	void setOption1 (bool on) { setOption (kOption1, on); }
	bool hasOption1 () const { return (timeOptions & kOption1) != 0; }
	bool hasOption2 () const { return (timeOptions & kOption2) != 0; }
	void setOption4 (bool on) { setOption (kAbsolute, on); }
	bool hasOption4 () const { return (timeOptions & kAbsolute) != 0; }
	virtual void setHideLeadingZeros (bool on) { setOption (kHideLeadingZeros, on); }
	virtual bool hidesLeadingZeros () const { return (timeOptions & kHideLeadingZeros) != 0; }
	void setHideLastField (bool on) { setOption (kHideLastField, on); }
	bool hidesLastField () const { return (timeOptions & kHideLastField) != 0; }
	int32 getOptions () const { return timeOptions; }

	/** The text with leading zero fields hidden for the call; the option
	 * word is as it was afterwards. */
	void getTextCompact (String& text);
	/** Copies the options into a fields record: absolute (fields bit 1),
	 * hidden leading zeros (bit 2), hidden last field (bit 3). */
	void applyFieldFlags (TTimeFields& fields) const;

	/** The text of the display record: the visible fields from the last one
	 * down, each padded with zeros to its digits except the first shown one
	 * (and, in the compact Bars+Beats text, every one), "-" before a
	 * negative time; samples at least four digits. Examples: 0:00:05.000,
	 * compact 5.000; 1.01.01.000; 1:02:03;04; 12'05; 0012. */
	void toString (String& text) override;
	/** Typed text: null or empty changes nothing; a leading "-" makes the
	 * time negative; samples take every digit in order; Bars+Beats is read
	 * from the left (5 is bar 5, 5.3 bar 5 beat 3), the other formats from
	 * the right, so partial input aligns to the finest field (1:30 is 1.030
	 * seconds, 1234 is 1.234). Digits beyond a field's width go to the field
	 * on its left. Never rejected: missing fields are 0. Then the target
	 * hears of it. */
	void fromString (const char16* text) override;

	/** The domain whose layout the text uses. */
	virtual const TTimeDomain& getDisplayDomain () const = 0;
	/** Fills the display record of the value. */
	virtual void toDisplayRecord (TTimeFields& record) = 0;
	/** Sets the value from a display record of the display domain's type
	 * (clamped, announced when it changed); withTarget also tells the target. */
	virtual void fromDisplayRecord (const TTimeFields& record, bool withTarget) = 0;

protected:
	void setOption (int32 bit, bool on);

	int32 timeOptions = 0;
};

/** One time with a minimum and a maximum counted in its units. Every
 * setter clamps; a change is announced to the dependents; the user's edits
 * (setValueAndNotify) also tell the target. */
class TTimeValue : public TTimeValueBase
{
public:
	DECLARE_CMCLASS (TTimeValue, TTimeValueBase)

	/** A time of the domain, value 0, range 0 to 365 days. */
	explicit TTimeValue (const TTimeDomain& domain = secondsDomain, int32 tag = 0);
	/** The time (value and domain), range 0 to 365 days. */
	TTimeValue (const TTime& time, int32 tag);
	TTimeValue (const TTimeValue& other) = default;

	/** Integer view: the number is clamped to the range; a changed value is
	 * stored and announced. */
	void setValue (int32 value) override;
	/** The value truncated toward zero (saturated to 32 bits). */
	int32 getValue () override;
	/** The minimum, or -2^31 when it lies at or below that. */
	int32 getMin () override;
	/** The maximum, or 2^31 - 1 when it lies at or above that. */
	int32 getMax () override;
	void setMin (int32 min) override { setRange ((double)min, maximum); }
	void setMax (int32 max) override { setRange (minimum, (double)max); }
	/** setValue, then the target hears of it. */
	void setValueAndNotify (int32 value) override;

	const TTimeDomain& getDisplayDomain () const override { return time.getDomain (); }
	/** The time's fields with the option flags; while the process-wide
	 * display options hide it, the last field of the frame and film types is 0. */
	void toDisplayRecord (TTimeFields& record) override;
	void fromDisplayRecord (const TTimeFields& record, bool withTarget) override;

	/** The value in the domain's units, clamped; announced when it changed. */
	void setTimeValue (double value);
	double getTimeValue () const { return time.getValue (); }
	/** The other time converted into this domain, clamped; announced when it changed. */
	void assignTime (const TTime& other);
	const TTime& getTime () const { return time; }
	/** Converts value and range into the domain; announced. */
	void setDomain (const TTimeDomain& domain);
	/** Both limits in the domain's units; the value is clamped into them. */
	void setRange (double min, double max);
	double getMinimum () const { return minimum; }
	double getMaximum () const { return maximum; }
	/** The maximum as a time of the value's domain. */
	TTime getMaximumTime () const { return TTime (time.getDomain (), maximum); }

private:
	double clamp (double value) const;

	TTime time;
	double minimum = 0;
	double maximum = 0;
};
