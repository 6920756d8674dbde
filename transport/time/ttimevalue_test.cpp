/*
 * Drives time values through their setters, their text and their stored forms, and compares the
 * resulting number, the text and two counters: changes announced and target notices. Tables of
 * cases check formatting and parsing as a pair, so a text shown in some format must read back as
 * the same time. Process-wide state lies beneath this: the display option word, the display link,
 * the preference manager and the stored defaults. Tests that alter it save the old state first and
 * put it back at the end, mostly through scope objects whose destructors do so.
 */
#include "transport/time/ttimevalue.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "framework/preferences/gpreference.h"
#include "core/updatehandler.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "timing/time/tsimplesignaturetrack.h"
#include "timing/time/ttempotracks.h"
#include "timing/time/ttimecomponents.h"
#include "values/valueentry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// Counts the changes announced and the target notices.
class CountingTimeValue : public TTimeValue
{
public:
	using TTimeValue::TTimeValue;
	// Starts after the base constructor has run, and virtual calls made in that constructor do not
	// reach this class, so a new value counts from 0.
	int32 changes = 0;
	int32 targetNotices = 0;
	// The base version is not called, so an announcement is counted here but goes to neither the
	// mirroring proxies nor the dependents.
	void notifyChanged (int32 message) override { changes++; }
	void notifyTarget () override { targetNotices++; }
};

// The returned std::string copies the characters, so the result outlives the local String that
// text8 points into.
std::string textOf (TTimeValue& value)
{
	String text;
	value.toString (text);
	return text.text8 ();
}

} // namespace

// The range is held in doubles, and only the integer view is limited to 32 bits. The test
// therefore looks at both sides: getValue and getTimeValue.
TEST (TTimeValue, TheIntegerViewClampsAndAnnouncesOnlyChanges)
{
	auto value = IPtr<CountingTimeValue>::adopt (new CountingTimeValue (secondsDomain));
	value->setTag (7);
	EXPECT_EQ (value->getTag (), 7);
	value->setRange (0., 50.);
	value->changes = 0;
	// 100 is clamped to 50 before it is compared with the old value 0, which makes one change. The
	// same call again compares 50 with 50.
	value->setValue (100);
	EXPECT_EQ (value->getValue (), 50);
	EXPECT_EQ (value->changes, 1);
	value->setValue (100); // still 50: nothing announced
	EXPECT_EQ (value->changes, 1);
	value->setValueAndNotify (20);
	EXPECT_EQ (value->getValue (), 20);
	EXPECT_EQ (value->targetNotices, 1);
	value->setTimeValue (-3.);
	EXPECT_EQ (value->getTimeValue (), 0.);

	// Limits beyond 32 bits are kept as they are; getMin and getMax report the nearest int32
	// instead.
	value->setRange (-1e12, 1e12);
	EXPECT_EQ (value->getMin (), INT_MIN);
	EXPECT_EQ (value->getMax (), INT_MAX);
	// 5e11 lies inside the range, so nothing is clamped on storing; the saturation happens when
	// getValue converts.
	value->setTimeValue (5e11);
	EXPECT_EQ (value->getValue (), INT_MAX);

	// Another domain converts value and range.
	value->setTimeValue (2.);
	// 2 s become 2 * 25 = 50 frames, and the limit of 1e12 s becomes 2.5e13 frames. Its real time
	// is unchanged, as the last check of this test shows.
	value->setDomain (TTimeDomain (TTimeDomain::kFrames25, 0.));
	EXPECT_EQ (value->getTimeValue (), 50.);
	value->assignTime (TTime (secondsDomain, 3.));
	EXPECT_EQ (value->getValue (), 75);
	EXPECT_EQ (value->getMaximumTime ().seconds (), 1e12);
}

TEST (TTimeValue, OptionsReachTheFieldsAndTheCompactTextRestoresThem)
{
	auto value = IPtr<CountingTimeValue>::adopt (new CountingTimeValue (secondsDomain));
	value->setTimeValue (3661.5);
	// 3661.5 s are 1 h (3600), 1 min (60) and 1.5 s.
	EXPECT_EQ (textOf (*value), "1:01:01.500"); // no days shown, the first field unpadded
	value->changes = 0;
	value->setOption1 (true);
	value->setLength (true);
	value->setNoSubframes (true);
	EXPECT_EQ (value->changes, 3);
	EXPECT_TRUE (value->isAbsolute () && value->isLength () && value->hasNoSubframes ());
	EXPECT_FALSE (value->isFollowingTransportFormat ());

	TTimeComponents fields;
	value->applyFieldFlags (fields);
	// kAbsolute is set as well but is absent here: it steers the offsets, not the look of the
	// fields, so applyFieldFlags does not copy it.
	EXPECT_EQ (fields.getFlags (), TTimeComponents::kLength | TTimeComponents::kNoSubframes);

	value->setTimeValue (5.);
	String compact;
	// The option is off before this call and must be off after it; the second round below starts
	// with it on, which a plain "switch off afterwards" would get wrong.
	value->getCompactText (compact);
	EXPECT_STREQ (compact.text8 (), "5.000");
	EXPECT_FALSE (value->isCompact ());
	value->setCompact (true);
	value->getCompactText (compact);
	EXPECT_TRUE (value->isCompact ()); // already set: stays set
	EXPECT_EQ (textOf (*value), "5.000");

	// Drop-frame counting skips the labels ;00 and ;01 at the start of a minute, except in each
	// tenth minute. Frame 1800 = 60 * 30 is thus labelled 0:01:00;02.
	auto frames = IPtr<TTimeValue>::adopt (new TTimeValue (TTime (TTimeDomain::kFrames2997Drop, 0., 1800.), false));
	EXPECT_EQ (textOf (*frames), "0:01:00;02");
	auto copy = IPtr<TTimeValue>::adopt (frames->clone ());
	EXPECT_EQ (textOf (*copy), "0:01:00;02");
}

namespace {

// Widens char by char without decoding, so the text must be plain ASCII, as the case tables are.
std::u16string wide (const char* text)
{
	return std::u16string (text, text + strlen (text));
}

// A value of the time whose range allows negative times.
IPtr<CountingTimeValue> valueOf (const TTime& time, int32 options = 0)
{
	// The limits below count in the domain's own units: 1e12 means seconds for one value and
	// samples for another. The time is set once more after the range, so that the start value is
	// the one asked for under the new limits.
	auto value = IPtr<CountingTimeValue>::adopt (new CountingTimeValue (time, true));
	value->setRange (-1e12, 1e12);
	value->setTimeValue (time.getValue ());
	// Just the length and compact bits are taken from the options; others passed in have no
	// effect.
	if (options & TTimeValueBase::kLength)
		value->setLength (true);
	if (options & TTimeValueBase::kCompact)
		value->setCompact (true);
	return value;
}

// Swaps the process-wide option word for the length of a block. The old word is read in the
// initializer, before the body overwrites it, and the destructor restores it even when a failed
// assertion leaves the block early.
struct DisplayOptionsScope
{
	explicit DisplayOptionsScope (int32 options) : saved (TTimeComponents::getDisplayOptions ()) { TTimeComponents::setDisplayOptions (options); }
	~DisplayOptionsScope () { TTimeComponents::setDisplayOptions (saved); }
	int32 saved;
};

} // namespace

TEST (TTimeValue, TextsOfEveryFormatAndTheyReadBack)
{
	auto tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack);
	auto signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (4, 4));
	const TTimeDomain bars (tempo.get (), signature.get (), TTimeDomain::kTicks);
	constexpr int32 kCompact = TTimeValueBase::kCompact;
	constexpr int32 kLength = TTimeValueBase::kLength;
	struct Case
	{
		TTime time;
		int32 options;
		bool subframes; // the process-wide option that shows subframes and perforations
		const char* text;
	};
	// A leading number picks the domain type: 1 seconds, 3 25 fps, 6 29.97 drop-frame, 8 film with
	// 40 frames a foot, 9 film counted in quarter frames with 16 frames a foot, 10 samples. In 4/4
	// a bar has 1920 ticks, a beat 480 and a sixteenth 120, so 1920 + 480 + 240 + 7 is bar 2, beat
	// 2, sixteenth 3, tick 7. Half a frame shows as .40 because a frame has 80 subframes.
	const Case cases[] = {
	    {TTime (1, 0, 5.), 0, false, "0:00:05.000"},
	    {TTime (1, 0, 5.), kCompact, false, "5.000"},
	    {TTime (1, 0, 0.), kCompact, false, "0.000"},
	    {TTime (1, 0, -2.), 0, false, "-1 23:59:58.000"}, // whole days back, the time of day forward
	    {TTime (1, 0, -2.), kLength, false, "-0:00:02.000"},
	    {TTime (bars, 0.), 0, false, "1.01.01.000"},
	    {TTime (bars, 0.), kCompact, false, "1.1.1.0"},
	    {TTime (bars, 1920. + 480. + 240. + 7.), 0, false, "2.02.03.007"},
	    {TTime (3, 0, 3723. * 25 + 4), 0, false, "1:02:03:04"},
	    {TTime (3, 0, 3723. * 25 + 4.5), 0, true, "1:02:03:04.40"},
	    {TTime (3, 0, (86400. + 3723.) * 25 + 4), 0, false, "1 01:02:03:04"},
	    {TTime (6, 0, 1800.), 0, false, "0:01:00;02"},
	    {TTime (8, 0, 12. * 40 + 5), 0, false, "12'05"},
	    {TTime (9, 0, (12. * 16 + 5) * 4), 0, false, "12+05"},
	    {TTime (9, 0, (12. * 16 + 5) * 4 + 2), 0, true, "12+05:2"},
	    {TTime (10, 44100, 1234.), 0, false, "1234"},
	    {TTime (10, 44100, 12.), 0, false, "0012"},
	    {TTime (10, 44100, -12.), 0, false, "-0012"},
	};
	for (const Case& c : cases)
	{
		// Must stay in force until the end of the pass: the parser also consults the word, to
		// decide whether the last digits are subframes or frames.
		DisplayOptionsScope display (c.subframes ? TTimeComponents::kShowSubframes : 0);
		SCOPED_TRACE (c.text);
		auto value = valueOf (c.time, c.options);
		EXPECT_EQ (textOf (*value), c.text);
		// The text reads back as the same time (compact texts drop leading
		// fields, which the parser fills with 0).
		auto parsed = valueOf (TTime (c.time.getDomain (), 12345.), c.options);
		// The value starts at 12345, a time that no case expects, so text that was ignored would
		// fail the comparison.
		parsed->fromString (wide (c.text).c_str ());
		EXPECT_EQ (parsed->getTimeValue (), c.time.getValue ());
		EXPECT_EQ (parsed->targetNotices, 1);
	}
}

// Checks where partial input lands: from the right for clock, frame and film formats, from the
// left for Bars+Beats.
TEST (TTimeValue, TypedTextIsAlignedToTheFinestFieldOrToTheBar)
{
	auto tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack);
	auto signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (4, 4));
	const TTimeDomain bars (tempo.get (), signature.get (), TTimeDomain::kTicks);
	struct Case
	{
		TTimeDomain domain;
		int32 options;
		const char* text;
		double expected;
	};
	const Case cases[] = {
	    {secondsDomain, 0, "1:30", 1.030},
	    {secondsDomain, 0, "1234", 1.234},
	    {secondsDomain, 0, "1:02:03:04.005", 86400. + 2 * 3600 + 3 * 60 + 4.005},
	    {secondsDomain, 0, "-5", -0.005},
	    // The day count is read whole, as its text shows it: a year of days
	    // is no two-digit field (364 is not 64).
	    {secondsDomain, 0, "364 00:00:00.000", 364 * 86400.},
	    {secondsDomain, 0, "364 23:59:59.999", 364 * 86400. + 86399.999},
	    {secondsDomain, 0, "99 99:99:99.999", 99 * 86400. + 99 * 3600. + 99 * 60. + 99.999}, // fields past their range carry
	    {TTimeDomain (3, 0), 0, "300 01:00:00:10", (300 * 86400. + 3600.) * 25 + 10},
	    {TTimeDomain (8, 0), 0, "1234567'05", 1234567. * 40 + 5}, // 16 mm feet past six digits
	    {TTimeDomain (3, 0), 0, "10:00", 250.},  // subframes hidden: the last two digits are frames
	    {TTimeDomain (10, 48000), 0, "12a3", 123.},
	    {TTimeDomain (10, 48000), 0, "-7", -7.},
	    {bars, 0, "5", 4. * 1920},            // bar 5, beat 1
	    {bars, 0, "5.3", 4. * 1920 + 2 * 480},
	    {bars, 0, "5.3.2.10", 4. * 1920 + 2 * 480 + 120 + 10},
	    {bars, TTimeValueBase::kLength, "5", 5. * 1920}, // a length of 5 bars
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.text);
		auto value = valueOf (TTime (c.domain, 0.), c.options);
		value->fromString (wide (c.text).c_str ());
		// The tolerance covers rounding in small decimal sums. Near 364 days neighbouring doubles
		// lie about 3.7e-9 apart, so there it demands the exact double.
		EXPECT_NEAR (value->getTimeValue (), c.expected, 1e-9);
	}

	// Every digit full: no overflow, the value's maximum (365 days).
	auto year = IPtr<CountingTimeValue>::adopt (new CountingTimeValue (TTime (secondsDomain, 0.), false));
	// The time is left at a nonzero maximum, which lets the refusals below show that the word did
	// not read as 0.
	year->fromString (u"99999999999999999999");
	EXPECT_EQ (year->getTimeValue (), 365 * 86400.);
	// Text without a digit names no time: refused, the time kept, the
	// target not told, the user told once (it read as 0, so a word typed
	// into a take's start moved the take to the project's start).
	for (const char16* word : {u"abc", u"-", u"::", u"- x"})
	{
		// Both counts carry over from earlier passes, and the count of refusals told is shared by
		// all values, so the checks compare against a fresh reading.
		const int32 notices = year->targetNotices;
		const int32 told = ValueEntry::refusedEntriesTold ();
		year->fromString (word);
		EXPECT_EQ (year->getTimeValue (), 365 * 86400.) << String (word).text8 ();
		EXPECT_EQ (year->targetNotices, notices) << String (word).text8 ();
		EXPECT_EQ (ValueEntry::refusedEntriesTold () - told, 1) << String (word).text8 ();
	}

	// Empty text changes nothing and tells nobody; a value that allows no
	// negative times clamps a typed one to 0.
	auto plain = IPtr<CountingTimeValue>::adopt (new CountingTimeValue (TTime (secondsDomain, 3.), false));
	plain->fromString (u"");
	plain->fromString (nullptr);
	EXPECT_EQ (plain->getTimeValue (), 3.);
	// Neither counter goes below 0, so a sum of 0 proves both are 0.
	EXPECT_EQ (plain->changes + plain->targetNotices, 0);
	// Aligned to the finest field this is minus 2 milliseconds, not seconds. It is clamped to the
	// minimum 0, and the target still hears of the edit.
	plain->fromString (u"-2");
	EXPECT_EQ (plain->getTimeValue (), 0.);
	EXPECT_EQ (plain->targetNotices, 1);
}

TEST (TTime, TextsGoThroughATimeValueAndKeepTheDomain)
{
	// No scope sets the option word here: the test relies on subframes being hidden. The expected
	// value is then 60 * 25 + 10 = 1510 frames.
	TTime time (TTimeDomain (3, 0), 0.);
	time.fromText (u"1:00:10"); // subframes hidden: 1 minute, 0 seconds, 10 frames
	EXPECT_EQ (time.getValue (), 60. * 25 + 10);
	EXPECT_EQ (time.getType (), 3);
	String text;
	time.toText (text);
	EXPECT_STREQ (text.text8 (), "0:01:00:10");
	time.fromText (u"-4"); // no negative times: clamped to 0
	EXPECT_EQ (time.getValue (), 0.);
	time.fromText (u"");
	EXPECT_EQ (time.getValue (), 0.);
}

namespace {

// The transport device's side: offsets, a display domain and a format
// object that announces changes and its going.
class FakeDisplayLink : public ITimeDisplayLink
{
public:
	double offsetSeconds = 0;
	int32 bars = 0;
	TTimeDomain shown {secondsDomain};
	// Kept alive by this reference. A following value registers as its dependent and holds just a
	// borrowed pointer to it.
	IPtr<CmObject> format = IPtr<CmObject>::adopt (new CmObject);

	// assign converts into the domain that the caller's offset already has; 3600 s arrive as 90000
	// in a 25 fps domain.
	void getDisplayOffset (TTime& offset) override { offset.assign (TTime (secondsDomain, offsetSeconds)); }
	int32 getBarOffset () override { return bars; }
	// Hands out the address of the member, so a new value in shown is seen by the next text
	// without installing the link again.
	const TTimeDomain* getDisplayDomain () override { return &shown; }
	FObject* getTimeFormatObject () override { return format.get (); }
};

// Declare it after the link it installs: locals are destroyed in reverse order, so the old link is
// back before the installed one goes.
struct DisplayLinkScope
{
	explicit DisplayLinkScope (ITimeDisplayLink* link) : saved (TTimeValueBase::getDisplayLink ())
	{
		TTimeValueBase::setDisplayLink (link);
	}
	~DisplayLinkScope () { TTimeValueBase::setDisplayLink (saved); }
	ITimeDisplayLink* saved;
};

struct ValueTracks
{
	IPtr<TSingleTempoTrack> tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack (120.f));
	IPtr<TSimpleSignatureTrack> signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (4, 4));
	// The domain is built from plain pointers, while the struct holds the references. Keep the
	// struct alive for as long as its domains are in use.
	TTimeDomain ticks () const { return TTimeDomain (tempo.get (), signature.get (), TTimeDomain::kTicks); }
};

} // namespace

// Covers the default limits, moving limits, a change of domain and the steps, including which of
// these reach the target.
TEST (TTimeValue, RangesOfSignedValuesDomainChangesAndSteps)
{
	auto plain = IPtr<CountingTimeValue>::adopt (new CountingTimeValue (secondsDomain));
	EXPECT_EQ (plain->getMinimum (), 0.);
	EXPECT_EQ (plain->getMaximum (), 365. * 86400.);
	EXPECT_FALSE (plain->isSigned ());
	auto signedValue = IPtr<CountingTimeValue>::adopt (new CountingTimeValue (secondsDomain, true));
	EXPECT_TRUE (signedValue->isSigned ());
	EXPECT_EQ (signedValue->getMinimum (), -365. * 86400.);
	signedValue->setSeconds (false, -3.);
	EXPECT_EQ (signedValue->getSeconds (), -3.);
	EXPECT_EQ (signedValue->targetNotices, 0);
	signedValue->setSeconds (true, -3.); // unchanged, yet the target hears of it
	EXPECT_EQ (signedValue->targetNotices, 1);

	// 365 days of samples exceed 32 bits.
	auto samples = IPtr<TTimeValue>::adopt (new TTimeValue (TTimeDomain (TTimeDomain::kSamples, 44100.)));
	// 365 * 86400 * 44100 is about 1.39e12 samples, so the integer view reports its largest
	// number.
	EXPECT_EQ (samples->getMax (), INT_MAX);

	// A new domain keeps the limits' real times and does not clamp anew.
	plain->setRange (0., 10.);
	plain->setTimeValue (4.);
	plain->changes = 0;
	// 10 s and 4 s turn into 250 and 100 frames, announced together as one change.
	plain->setDomain (TTimeDomain (TTimeDomain::kFrames25, 0.));
	EXPECT_EQ (plain->getMaximum (), 250.);
	EXPECT_EQ (plain->getTimeValue (), 100.);
	EXPECT_EQ (plain->changes, 1);
	plain->setDomain (TTimeDomain (TTimeDomain::kFrames25, 0.)); // the same domain: ignored
	EXPECT_EQ (plain->changes, 1);

	// Limits as times: the value and the other limit move along.
	plain->setMaxTime (TTime (secondsDomain, 2.));
	EXPECT_EQ (plain->getTimeValue (), 50.);
	// 3 s are 75 frames, above the maximum of 50: the new minimum pushes both the maximum and the
	// value up to 75.
	plain->setMinTime (TTime (secondsDomain, 3.));
	EXPECT_EQ (plain->getMaximum (), 75.);
	EXPECT_EQ (plain->getTimeValue (), 75.);
	TTime out (secondsDomain, 0.);
	// The limit is converted into the domain that out brings along, here 75 frames back to 3 s.
	plain->getMinTime (out);
	EXPECT_EQ (out.getValue (), 3.);

	// Steps: one unit of the domain, 480 ticks in Bars+Beats; the target hears.
	ValueTracks tracks;
	struct Step
	{
		TTimeDomain domain;
		bool up;
		double from, to;
	};
	const Step steps[] = {
	    {secondsDomain, true, 5., 6.},
	    {TTimeDomain (TTimeDomain::kFrames25, 0.), false, 5., 4.},
	    {tracks.ticks (), true, 0., 480.},
	    {secondsDomain, false, 0., 0.}, // clamped at the minimum
	};
	for (const Step& s : steps)
	{
		auto value = IPtr<CountingTimeValue>::adopt (new CountingTimeValue (TTime (s.domain, s.from), false));
		s.up ? value->increment () : value->decrement ();
		EXPECT_EQ (value->getTimeValue (), s.to);
		// A step stopped by the limit announces nothing, yet the target notice is still expected,
		// because a step counts as the user's edit.
		EXPECT_EQ (value->changes, s.from == s.to ? 0 : 1);
		EXPECT_EQ (value->targetNotices, 1);
	}

	auto preroll = IPtr<TPrerollValue>::adopt (new TPrerollValue);
	preroll->setSeconds (false, 2.);
	EXPECT_EQ (textOf (*preroll), "2.000");
	preroll->setSeconds (false, 45.);
	EXPECT_EQ (preroll->getSeconds (), 30.);
	EXPECT_TRUE (preroll->isTypeOf ("TTimeValue") && preroll->getFlag8000 ());
	// Comparing the whole word also proves that the signed and follow bits are off.
	EXPECT_EQ (preroll->getOptions (),
	           TTimeValueBase::kCompact | TTimeValueBase::kAbsolute | TTimeValueBase::kLength | TTimeValueBase::kNoSubframes);
}

// Offsets belong to the display alone: formatting adds them and parsing takes them off again, so
// the stored time never contains them.
TEST (TTimeValue, DisplayOffsetsBarOffsetAndFilmFromTheProjectStart)
{
	FakeDisplayLink link;
	link.offsetSeconds = 3600.;
	link.bars = 2;
	DisplayLinkScope scope (&link);
	ValueTracks tracks;
	struct Case
	{
		TTime time;
		int32 options;
		int32 display; // process-wide options
		const char* text;
	};
	// With 3600 s of offset, 5 s show as 3605 s, or 1:00:05.000. The bar offset of 2 turns bar 1
	// into bar 3. Film leaves the offset out while it counts from the project start; otherwise
	// 3600 * 24 / 40 = 2160 feet are added.
	const Case cases[] = {
	    {TTime (secondsDomain, 5.), 0, TTimeComponents::kFilmFromProjectStart, "1:00:05.000"},
	    {TTime (secondsDomain, 5.), TTimeValueBase::kAbsolute, TTimeComponents::kFilmFromProjectStart, "0:00:05.000"},
	    {TTime (secondsDomain, 5.), TTimeValueBase::kLength, TTimeComponents::kFilmFromProjectStart, "0:00:05.000"},
	    {TTime (tracks.ticks (), 0.), 0, TTimeComponents::kFilmFromProjectStart, "3.01.01.000"},
	    {TTime (tracks.ticks (), 0.), TTimeValueBase::kAbsolute, TTimeComponents::kFilmFromProjectStart, "1.01.01.000"},
	    {TTime (8, 0, 5.), 0, TTimeComponents::kFilmFromProjectStart, "0'05"},
	    {TTime (8, 0, 5.), 0, 0, "2160'05"}, // 3600 s of 24 fps film at 40 frames a foot
	    {TTime (3, 0, 25. * 3600 + 4.5), 0, TTimeComponents::kShowSubframes, "2:00:00:04.40"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.text);
		// Covers the typed value as well: the film option decides whether parsing takes the 2160
		// feet off.
		DisplayOptionsScope display (c.display);
		auto value = IPtr<CountingTimeValue>::adopt (new CountingTimeValue (c.time, true));
		if (c.options & TTimeValueBase::kAbsolute)
			value->setOption1 (true);
		if (c.options & TTimeValueBase::kLength)
			value->setLength (true);
		EXPECT_EQ (textOf (*value), c.text);
		auto typed = IPtr<CountingTimeValue>::adopt (new CountingTimeValue (TTime (c.time.getDomain (), 777.), true));
		typed->setOption1 ((c.options & TTimeValueBase::kAbsolute) != 0);
		typed->setLength ((c.options & TTimeValueBase::kLength) != 0);
		typed->fromString (wide (c.text).c_str ());
		EXPECT_NEAR (typed->getTimeValue (), c.time.getValue (), 1e-9);
	}
}

TEST (TTimeValue, FollowingTheTransportFormat)
{
	// Dependents need an update handler: the shared one, else one of our own.
	IPtr<UpdateHandler> own;
	// own is declared before the link and the value, so a handler made here is still present when
	// the value leaves the format object.
	if (!UpdateHandler::current ())
		own = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	FakeDisplayLink link;
	link.shown = TTimeDomain (TTimeDomain::kFrames25, 0.);
	DisplayLinkScope scope (&link);
	auto value = IPtr<CountingTimeValue>::adopt (new CountingTimeValue (TTime (secondsDomain, 2.), false));
	// Changes the shown format only: the time remains 2 s in its own seconds domain and appears as
	// 25 fps fields.
	value->setFollowTransportFormat (true);
	EXPECT_TRUE (value->isFollowingTransportFormat ());
	EXPECT_EQ (textOf (*value), "0:00:02:00");
	value->setDomain (TTimeDomain (TTimeDomain::kSamples, 48000.)); // ignored while following
	EXPECT_EQ (value->getTime ().getType (), TTimeDomain::kSeconds);

	// Typed text is read in the shown format; the time keeps its own domain.
	value->fromString (u"10:05");
	// 10 seconds and 5 frames of 25 are 10 + 5 / 25 = 10.2 s, converted back into seconds.
	EXPECT_DOUBLE_EQ (value->getTimeValue (), 10.2);

	// A format change is announced at once; the format's going ends following.
	value->changes = 0;
	// Assigning the domain tells nobody; the message sent next is what makes the value announce.
	// At 1000 samples a second, 10.2 s read as 10200.
	link.shown = TTimeDomain (TTimeDomain::kSamples, 1000.);
	link.format->notifyChanged (IDependent::kChanged);
	EXPECT_EQ (value->changes, 1);
	EXPECT_EQ (textOf (*value), "10200");
	// Just the message is sent and the object itself lives on, which makes it possible to check
	// that a later message no longer arrives.
	link.format->notifyChanged (IDependent::kDestroyed);
	EXPECT_FALSE (value->isFollowingTransportFormat ());
	link.format->notifyChanged (IDependent::kChanged);
	EXPECT_EQ (value->changes, 1);

	// Through the interface face.
	IPtr<ITimeValue> face;
	ITimeValue* raw = nullptr;
	ASSERT_EQ (value->queryInterface (ITimeValue::iid, (void**)&raw), kResultOk);
	// queryInterface returns a counted reference, and adopt takes it over without adding another,
	// so the single release balances it.
	face = IPtr<ITimeValue>::adopt (raw);
	face->setCompact (true);
	EXPECT_TRUE (value->isCompact ());
	EXPECT_FALSE (face->setDomainFrom (nullptr));
	// The cast picks one path to FUnknown, which the value inherits both as an object and through
	// ITimeValue. A time value is not a domain value, so it is refused.
	EXPECT_FALSE (face->setDomainFrom (static_cast<FObject*> (value.get ())));
}

TEST (TTimeValue, StoredFormsConvertTheRangeToTheLoadedDomain)
{
	auto value = IPtr<TTimeValue>::adopt (new TTimeValue (TTime (TTimeDomain::kFrames25, 0., 50.), false));
	value->setRange (0., 250.);
	auto source = IPtr<TTimeValue>::adopt (new TTimeValue (TTime (secondsDomain, 4.), false));
	FMemoryStream stream;
	{
		// The block ends the writing archive before the stream is rewound and read.
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (source->store (writer));
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	EXPECT_TRUE (value->load (reader));
	EXPECT_EQ (value->getTime ().getType (), TTimeDomain::kSeconds);
	EXPECT_EQ (value->getTimeValue (), 4.);
	// The limit keeps its real time across the load: 250 frames at 25 fps are 10 s. The attribute
	// form below turns the same 10 s into 300 frames at 30 fps.
	EXPECT_EQ (value->getMaximum (), 10.);

	auto attributes = IPtr<FAttributes>::adopt (new FAttributes);
	auto frames = IPtr<TTimeValue>::adopt (new TTimeValue (TTime (TTimeDomain::kFrames30, 0., 60.), false));
	ASSERT_TRUE (frames->storeAttributes (*attributes));
	EXPECT_TRUE (value->loadAttributes (*attributes));
	EXPECT_EQ (value->getTimeValue (), 60.);
	EXPECT_EQ (value->getMaximum (), 300.);
	auto empty = IPtr<FAttributes>::adopt (new FAttributes);
	// A failed load must leave both the time and its domain alone, so the two are checked after
	// it.
	EXPECT_FALSE (value->loadAttributes (*empty));
	EXPECT_EQ (value->getTimeValue (), 60.);
	EXPECT_EQ (value->getTime ().getType (), TTimeDomain::kFrames30);
}

TEST (TTimeValue, DisplayPreferencesReadApplyAndStoreTheOptions)
{
	DisplayOptionsScope display (TTimeComponents::kFilmFromProjectStart);
	// Clears settings left by an earlier run, which would otherwise be read in place of the option
	// word; the same call at the end removes what this test stores.
	FDefaultPool::instance ().removeGroup ("TTimeValue", 0);
	GPreferenceManager manager;
	// The manager is a local object, so the previous one is kept here and installed again before
	// the test returns.
	GPreferenceManager* before = GPreferenceManager::install (&manager);

	installTimeValuePreferences ();
	auto* subframes = FCast<GPreferenceValue> (manager.findPreference ("TTimeValue", "Show Timecode Subframes"));
	ASSERT_NE (subframes, nullptr);
	EXPECT_EQ (subframes->getValue ()->getTag (), 0);
	EXPECT_EQ (manager.getCategoryPath (subframes), std::vector<String> ({String ("Transport")}));
	EXPECT_EQ (subframes->getValue ()->getValue (), 0); // read from the option word, and stored
	// Starts at a number that is never stored, so a read that delivers nothing cannot pass for the
	// expected 0.
	int32 stored = -1;
	ASSERT_TRUE (FDefaultPool::instance ().findGroup ("TTimeValue", 0, false)->getInt ("Show Timecode Subframes", stored));
	EXPECT_EQ (stored, 0);

	subframes->getValue ()->setValueAndNotify (1);
	subframes->save ();
	EXPECT_EQ (getTimeDisplayOptions (), TTimeComponents::kShowSubframes | TTimeComponents::kFilmFromProjectStart);
	FDefaultPool::instance ().findGroup ("TTimeValue", 0, false)->getInt ("Show Timecode Subframes", stored);
	EXPECT_EQ (stored, 1);

	// A stored setting is applied when the defaults are loaded.
	setTimeDisplayOptions (0);
	manager.loadAll ();
	EXPECT_EQ (getTimeDisplayOptions (), TTimeComponents::kShowSubframes);

	// Tag 3 keeps the film option; other tags are ignored.
	struct Case
	{
		int32 tag;
		int32 value;
		int32 options;
	};
	// The order matters, as the cases share one option word: the first adds the film bit, the
	// second removes it and the third must leave the result alone.
	for (const Case& c : {Case {3, 1, TTimeComponents::kShowSubframes | TTimeComponents::kFilmFromProjectStart},
	                      Case {3, 0, TTimeComponents::kShowSubframes}, Case {5, 0, TTimeComponents::kShowSubframes}})
	{
		auto preference = adoptPtr (
		    new GPreferenceValue (GPreferenceValue::kCheckBox, u"", timeDisplayPreferenceChanged, c.tag, nullptr));
		preference->getValue ()->setValueAndNotify (c.value);
		EXPECT_EQ (getTimeDisplayOptions (), c.options) << c.tag << " " << c.value;
		// Sets the opposite number without telling the target, so the word stays as it is and the
		// read with direction 0 has something to correct.
		preference->getValue ()->setValue (1 - c.value);
		timeDisplayPreferenceChanged (preference->getValue (), 0);
		if (c.tag == 3) // tag 3 reads its bit back
		{
			EXPECT_EQ (preference->getValue ()->getValue (), c.value);
		} // tag 3 reads its bit back
	}

	GPreferenceManager::install (before);
	FDefaultPool::instance ().removeGroup ("TTimeValue", 0);
}
