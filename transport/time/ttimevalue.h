// Time values: a TTime bound to the user interface as a UValue, with the
// option bits that steer its display fields, its range, its integer view and
// its text (formatting and parsing in the display formats).
#pragma once

#include "timing/time/ttime.h"
#include "values/uvalue.h"

class TTimeComponents;
class TTimeProxyValue;

/** What time values ask of the transport device (the user-facing side that
 * keeps the display offsets and the time-format value). The device installs
 * itself with TTimeValueBase::setDisplayLink; without one the offsets are
 * 0, the display domain is the global transport's (seconds without one) and
 * the global transport announces the format changes. Main thread. */
class ITimeDisplayLink
{
public:
	/** The offset added to clock formats, converted into the out time's domain. */
	virtual void getDisplayOffset (TTime& offset) = 0;
	/** Bars added to a Bars+Beats position. */
	virtual int32 getBarOffset () = 0;
	/** The transport's display domain; null for none. */
	virtual const TTimeDomain* getDisplayDomain () = 0;
	/** The object that announces format changes (message 1) and its
	 * destruction (message 2) to its dependents: the time-format value. */
	virtual FObject* getTimeFormatObject () = 0;

protected:
	~ITimeDisplayLink () = default;
};

/** The face of a time value for code that holds it as an interface.
 * Operations keep this order. Main thread. */
class ITimeValue : public FUnknown
{
public:
	virtual void setSeconds (bool notifyTarget, double seconds) = 0;
	virtual double getSeconds () = 0;
	virtual void setFollowTransportFormat (bool follow) = 0;
	virtual bool isFollowingTransportFormat () = 0;
	virtual void setCompact (bool on) = 0;
	virtual bool isCompact () = 0;
	/** Takes the domain of a domain value; false for null or another object. */
	virtual bool setDomainFrom (FUnknown* object) = 0;

	static constexpr FUID iid{0x145C7911, 0x5314E58D, 0x95CFE986, 0xB9F33B09};

protected:
	~ITimeValue () = default;
};

/** The process-wide display options (TTimeComponents::kShowSubframes,
 * kFilmFromProjectStart); the word starts as kFilmFromProjectStart. */
void setTimeDisplayOptions (int32 options);
int32 getTimeDisplayOptions ();
bool testTimeDisplayOption (int32 bit);

class UValue;
/** The preferences that keep the display options: tag 0 the subframes
 * (kShowSubframes), tag 3 feet and frames from the project start
 * (kFilmFromProjectStart); other tags are ignored. Pass 0 reads the option
 * into the value; any other direction applies the preference and, when the
 * word changed, redraws every desktop window but modal dialogs. */
void timeDisplayPreferenceChanged (UValue* value, int32 direction);
/** Adds "Show Timecode Subframes" (tag 0, stored in "TTimeValue") under
 * "Transport" of the preference manager; nothing without a manager. The
 * start-up hook "TTimeValue" calls it. Main thread. */
void installTimeValuePreferences ();

/** The base of the time values: the option word, the text and how the
 * options reach the display record. Main thread, like every value. */
class TTimeValueBase : public UValue
{
public:
	DECLARE_ABSTRACT_CMCLASS (TTimeValueBase, UValue)

	/** Option bits. */
	enum Options : int32
	{
		kAbsolute = 0x01,        ///< no display offset (clock formats) nor bar offset (Bars+Beats)
		kFollowTransport = 0x02, ///< the text uses the transport's display domain
		kLength = 0x04,          ///< a duration: musical fields from 0, no offsets
		kCompact = 0x08,         ///< no padding of musical fields, leading zero fields dropped
		kSigned = 0x10,          ///< negative times allowed (the minimum is minus the maximum)
		kNoSubframes = 0x20,     ///< subframes and quarter frames never shown
	};

	/** Flag word 0x202 (enabled, integer kind), no options. */
	TTimeValueBase ();
	TTimeValueBase (const TTimeValueBase& other) : UValue (other), timeOptions (other.timeOptions) {}

	// Every setter announces a change to the dependents.
	void setOption1 (bool on) { setOption (kAbsolute, on); }
	bool isAbsolute () const { return (timeOptions & kAbsolute) != 0; }
	void setLength (bool on) { setOption (kLength, on); }
	bool isLength () const { return (timeOptions & kLength) != 0; }
	virtual void setCompact (bool on) { setOption (kCompact, on); }
	virtual bool isCompact () const { return (timeOptions & kCompact) != 0; }
	void setNoSubframes (bool on) { setOption (kNoSubframes, on); }
	bool hasNoSubframes () const { return (timeOptions & kNoSubframes) != 0; }
	bool isSigned () const { return (timeOptions & kSigned) != 0; }
	int32 getOptions () const { return timeOptions; }

	/** The text with option compact set for the call; the option word is as
	 * it was afterwards. */
	void getCompactText (String& text);
	/** Copies the options into a record: length (record bit 2), compact
	 * (bit 4), no subframes (bit 8). */
	void applyFieldFlags (TTimeComponents& fields) const;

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
	 * on its left; missing fields are 0. Then the target hears of it. A
	 * text without a digit is refused: the time stays, the target hears
	 * nothing and the user is told why, once (ValueEntry). */
	void fromString (const char16* text) override;
	/** Message 1 from the followed format object announces a change; message
	 * 2 (it goes) stops following. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** The transport's display domain while following it, else the own one. */
	virtual const TTimeDomain& getDisplayDomain () const = 0;
	/** Fills the display record of the value. */
	virtual void toDisplayRecord (TTimeComponents& record) = 0;
	/** Sets the value from a display record of the display domain's type
	 * (clamped, announced when it changed); withTarget also tells the target. */
	virtual void fromDisplayRecord (const TTimeComponents& record, bool withTarget) = 0;

	/** Installs the transport device's side (null: none). Main thread. */
	static void setDisplayLink (ITimeDisplayLink* link);
	static ITimeDisplayLink* getDisplayLink ();
	/** The display offset in the domain (0 without a device). */
	static double displayOffsetIn (const TTimeDomain& domain);
	static int32 barOffset ();
	/** The transport's display domain: the device's, the global transport's,
	 * else seconds. */
	static const TTimeDomain& transportDisplayDomain ();

protected:
	void setOption (int32 bit, bool on);
	/** Registers with (or leaves) the object that announces format changes. */
	void followFormat (bool follow);
	/** The option and the registration switched together; announced when
	 * it changed. */
	void switchFollowing (bool follow);

	int32 timeOptions = 0;
	FObject* followed = nullptr; // borrowed; we are its dependent
};

/** One time with a minimum and a maximum counted in its units. Every
 * setter clamps; a change is announced to the dependents only when the
 * clamped value differs; the user's edits (setValueAndNotify, setTimeAndNotify,
 * the text and the steps) also tell the target. */
class TTimeValue : public TTimeValueBase, public ITimeValue
{
public:
	DECLARE_CMCLASS (TTimeValue, TTimeValueBase)

	/** A time of the domain, value 0, range 0 to 365 days (a musical domain
	 * converts through its tracks); allowNegative sets option signed and the
	 * minimum to minus the maximum. */
	explicit TTimeValue (const TTimeDomain& domain = secondsDomain, bool allowNegative = false);
	/** The time (value and domain), with the range as above. */
	TTimeValue (const TTime& time, bool allowNegative);
	/** Copies value state, options, time and range; it follows the
	 * transport's format as the original does. */
	TTimeValue (const TTimeValue& other);
	/** A value that still follows the transport's format leaves it first;
	 * the proxies mirroring it forget it. */
	~TTimeValue () override;

	/** Announces a change: the proxies that mirror this value take it at
	 * once (a proxy follows its target without a delivery through the
	 * update handler), then the dependents hear as usual. */
	void notifyChanged (int32 message = UValueFlags::kValueChanged) override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** Integer view: the number is clamped to the range; a changed value is
	 * stored and announced. */
	void setValue (int32 value) override;
	/** The value truncated toward zero (saturated to 32 bits). */
	int32 getValue () override;
	/** The minimum, or -2^31 when it lies at or below that. */
	int32 getMin () override;
	/** The maximum, or 2^31 - 1 when it lies at or above that. */
	int32 getMax () override;
	void setMin (int32 min) override { setMinimum ((double)min); }
	void setMax (int32 max) override { setMaximum ((double)max); }
	/** setValue, then the target hears of it. */
	void setValueAndNotify (int32 value) override;
	/** One unit of the domain down or up (480 ticks in Bars+Beats), clamped;
	 * announced when it changed; then the target hears of it. */
	void decrement () override { step (-1.); }
	void increment () override { step (1.); }

	/** Binary form: the TTime; a new domain converts the range. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** Attribute form: "Time" and "Domain"; false and nothing changed when
	 * the time cannot be read. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	const TTimeDomain& getDisplayDomain () const override;
	/** The time's fields with the option flags and the display offsets;
	 * while the process-wide options hide them, the subframes of the frame
	 * and film types are 0. */
	void toDisplayRecord (TTimeComponents& record) override;
	void fromDisplayRecord (const TTimeComponents& record, bool withTarget) override;

	// ITimeValue
	void setSeconds (bool notifyTarget, double seconds) override;
	double getSeconds () override { return time.seconds (); }
	/** Follows (or stops following) the transport's display format; the
	 * value's own domain is kept for its time. Announced. */
	void setFollowTransportFormat (bool follow) override;
	bool isFollowingTransportFormat () override { return (timeOptions & kFollowTransport) != 0; }
	void setCompact (bool on) override { TTimeValueBase::setCompact (on); }
	bool isCompact () override { return TTimeValueBase::isCompact (); }
	bool isCompact () const override { return TTimeValueBase::isCompact (); }
	bool setDomainFrom (FUnknown* object) override;

	/** The value in the domain's units, clamped; announced when it changed. */
	void setTimeValue (double value);
	void setRawValue (double value) { setTimeValue (value); }
	double getTimeValue () const { return time.getValue (); }
	/** The other time converted into this domain, clamped; announced when it changed. */
	void assignTime (const TTime& other);
	void setTime (const TTime& other) { assignTime (other); }
	/** setTime, then the target hears of it in every case. */
	void setTimeAndNotify (const TTime& other);
	const TTime& getTime () const { return time; }
	/** Keeps the real times of the range, converts the time (not clamped
	 * anew); announced. Ignored while following the transport's format or
	 * for the same domain. */
	void setDomain (const TTimeDomain& domain);
	/** Both limits in the domain's units; the value is clamped into them. */
	void setRange (double min, double max);
	/** One limit as a time (converted into the domain): the other limit and
	 * the value move along where they would cross it. */
	void setMinTime (const TTime& min);
	void setMaxTime (const TTime& max);
	void setMinimum (double min) { setMinTime (TTime (time.getDomain (), min)); }
	void setMaximum (double max) { setMaxTime (TTime (time.getDomain (), max)); }
	/** The limit as a time of the value's domain converted into out's domain. */
	void getMinTime (TTime& out) const { out.assign (TTime (time.getDomain (), minimum)); }
	void getMaxTime (TTime& out) const { out.assign (TTime (time.getDomain (), maximum)); }
	double getMinimum () const { return minimum; }
	double getMaximum () const { return maximum; }
	/** The maximum as a time of the value's domain. */
	TTime getMaximumTime () const { return TTime (time.getDomain (), maximum); }

protected:
	double clamp (double value) const;
	/** Stores the clamped value; announces when it changed. */
	void storeClamped (double value);
	void step (double direction);
	/** The range follows a domain that a load changed. */
	void convertRange (const TTimeDomain& from);

	TTime time;
	double minimum = 0;
	double maximum = 0;

private:
	friend class TTimeProxyValue;
	/** The proxies that mirror this value (uncounted: each leaves as it
	 * goes or turns to another target). A copy mirrors nothing. */
	struct Mirrors
	{
		TTimeProxyValue* first = nullptr;
		Mirrors () = default;
		Mirrors (const Mirrors&) {}
		Mirrors& operator= (const Mirrors&) { return *this; }
	};
	Mirrors mirrors;
};

/** Pre-roll and post-roll lengths: seconds, 0 to 30 s, compact, absolute,
 * a length without subframes, stepped by whole units. */
class TPrerollValue : public TTimeValue
{
public:
	DECLARE_CMCLASS (TPrerollValue, TTimeValue)

	TPrerollValue ();
	TPrerollValue (const TPrerollValue& other) = default;
};
