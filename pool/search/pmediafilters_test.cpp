/*
 * Checks the media filters against real wave files written to a temporary folder and wrapped in
 * clips. The tests set operands through a filter's value container, call setSearching (true) so
 * that computed operands exist, match, then call setSearching (false) before the next edit. Tables
 * of cases pin down the inclusive bounds and the word rules, and further tests cover persistence,
 * cloning, the combined filter and the sorting of results. The fixture undoes the shared state a
 * test may leave behind: the wave handler and the date filter's "today".
 */
#include "pool/search/pmediafilters.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audioformats/files/wavefile.h"
#include "components/fdefaults.h"
#include "core/fvariant.h"
#include "objects/cmdate.h"
#include "pool/pooltestsupport.h"
#include "pool/search/pmediasearch.h"
#include "storage/fattributes.h"
#include "ui/controllers/uvaluecontainer.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct MediaFilterTest : ::testing::Test
{
	vdtest::TempFolder temp;
	// The result is kept because the destructor may only unregister a handler that this fixture
	// registered itself.
	bool waveRegistered = registerWaveFileHandler ();

	~MediaFilterTest () override
	{
		// "Today" is static and would outlive the test, shifting later date comparisons. Resetting
		// it here also covers a test that an ASSERT ends early.
		PAudioDateFilter::setToday (0);
		if (waveRegistered)
			unregisterWaveFileHandler ();
	}
	/** A clip of a 16-bit file of frames at rate. */
	IPtr<PAudioClip> clip (const char* name, int32 frames, int32 channels, float rate)
	{
		const fs::path file = temp.path () / name;
		EXPECT_TRUE (pooltest::writeWave (file, frames, channels, rate));
		return adoptPtr (new PAudioClip (cliptest::nativePath (file.string ()).get ()));
	}
	// Runs one match the way a search does. Without the first call computed operands such as the
	// reference bits or the reference day are not made; the last call enables the values again for
	// the next case.
	static bool passes (PAudioAttributeFilter& filter, CmObject* object)
	{
		filter.setSearching (true);
		const bool result = filter.matches (object);
		filter.setSearching (false);
		return result;
	}
};

} // namespace

TEST_F (MediaFilterTest, NameWordsAreAlternativesAndAStarWordStandsAsItIs)
{
	PAudioNameFilter filter;
	struct Case
	{
		const char16* text;
		const char16* name;
		bool passes;
	};
	// An empty text accepts any name. Plain words match anywhere, without regard to case, and one
	// hit is enough: "kick snare" takes "Big SNARE 2.wav". A word with a star must fit from the
	// start of the name, so "ki*" refuses "a kick.wav". Spaces around a word are dropped.
	const Case cases[] = {
	    {u"", u"anything.wav", true},           {u"kick snare", u"Big SNARE 2.wav", true},
	    {u"kick snare", u"hat.wav", false},     {u"ki*", u"kick.wav", true},
	    {u"ki*", u"a kick.wav", false},         {u"  drum  ", u"Drums.aif", true},
	};
	for (const Case& c : cases)
	{
		filter.getValues ().setStringByName ("name", c.text);
		filter.setSearching (true);
		EXPECT_EQ (filter.matchesName (c.name), c.passes) << String (c.text).text8 ();
		filter.setSearching (false);
	}
	// Objects that are no clips or named regions are refused.
	CmObject plain;
	EXPECT_FALSE (filter.matches (&plain));
}

TEST_F (MediaFilterTest, SizesCompareInclusivelyInTheirUnits)
{
	IPtr<PAudioClip> twoMinutes = clip ("two.wav", 120 * 8000, 1, 8000.f); // 1,920,044 bytes
	PAudioSizeFilter filter;
	UValueContainer& v = filter.getValues ();
	struct Case
	{
		int32 mode, units;
		float size, high;
		bool passes;
	};
	// 960,000 frames at 8000 Hz are exactly 120 seconds, so "less than" and "more than" 2 minutes
	// both pass: the bounds are inclusive. The file lies between 1 and 2 MB, but the bounds are
	// not swapped when given as 2 and 1, so that range accepts nothing.
	const Case cases[] = {
	    {PAudioSizeFilter::kLessThan, PAudioSizeFilter::kMinutes, 2, 0, true},
	    {PAudioSizeFilter::kMoreThan, PAudioSizeFilter::kMinutes, 2, 0, true},
	    {PAudioSizeFilter::kEqual, PAudioSizeFilter::kSeconds, 120, 0, true},
	    {PAudioSizeFilter::kEqual, PAudioSizeFilter::kSeconds, 119, 0, false},
	    {PAudioSizeFilter::kBetween, PAudioSizeFilter::kMB, 1, 2, true},
	    {PAudioSizeFilter::kBetween, PAudioSizeFilter::kMB, 2, 1, false},
	    {PAudioSizeFilter::kLessThan, PAudioSizeFilter::kKB, 1000, 0, false},
	};
	for (const Case& c : cases)
	{
		v.setIntValueByName ("sizeMode", c.mode);
		v.setIntValueByName ("sizeUnits", c.units);
		v.setFloatByName ("size", c.size);
		// Modes with a single operand get a tiny upper bound, so a value left by an earlier
		// "Between" row cannot influence them.
		v.setFloatByName ("sizeHigh", c.high > 0 ? c.high : 0.001f);
		EXPECT_EQ (passes (filter, twoMinutes.get ()), c.passes) << c.mode << " " << c.units << " " << c.size;
	}
	// The file size is cached on the clip, in memory only.
	FVariant cached;
	// The attribute is there because the KB and MB rows above needed the file size; the rows in
	// seconds and minutes compare the length.
	ASSERT_EQ (twoMinutes->getMediaAttribute ("FileSize", cached), kResultOk);
	EXPECT_EQ (cached.intValue, int64 (fs::file_size (temp.path () / "two.wav")));
	// "sizeHigh" is editable only for "Between".
	v.setIntValueAndNotifyByName ("sizeMode", PAudioSizeFilter::kLessThan);
	// The notifying setter matters here: enabling follows from the change message, which the plain
	// setter used in the loop is not relied on to send.
	EXPECT_FALSE (v.isEnabledByName ("sizeHigh"));
	v.setIntValueAndNotifyByName ("sizeMode", PAudioSizeFilter::kBetween);
	EXPECT_TRUE (v.isEnabledByName ("sizeHigh"));
}

TEST_F (MediaFilterTest, FormatFiltersCompareBitsChannelsAndRatesExactly)
{
	IPtr<PAudioClip> stereo = clip ("stereo.wav", 100, 2, 48000.f);
	PAudioBitSizeFilter bits;
	EXPECT_FALSE (bits.matches (stereo.get ())); // no reference before a search
	// The operand is a menu position and not a bit count: 1 accepts the 16-bit file and 2 does
	// not.
	bits.getValues ().setIntValueByName ("bitsize", 1);
	EXPECT_TRUE (passes (bits, stereo.get ()));
	bits.getValues ().setIntValueByName ("bitsize", 2);
	EXPECT_FALSE (passes (bits, stereo.get ()));

	PAudioChannelFilter channels;
	EXPECT_FALSE (passes (channels, stereo.get ()));
	UValue* value = channels.getValues ().findValue ("channels");
	// Text entry goes by the first letter, so "s" is enough for 2 channels, which is shown as
	// "Stereo"; digits such as "12" are taken as the number.
	value->fromString (u"s");
	EXPECT_TRUE (passes (channels, stereo.get ()));
	String text;
	value->toString (text);
	EXPECT_EQ (String (text), String (u"Stereo"));
	value->fromString (u"12");
	EXPECT_EQ (value->getValue (), 12);

	PAudioFreqzencyFilter rate;
	EXPECT_FALSE (passes (rate, stereo.get ())); // 44100 at creation
	// Tag 0 is "Other": it opens the free "frequency" value, which then replaces the menu rate in
	// the comparison.
	rate.getValues ().setIntValueAndNotifyByName ("nominalFreq", 0);
	EXPECT_TRUE (rate.getValues ().isEnabledByName ("frequency"));
	rate.getValues ().setIntValueByName ("frequency", 48000);
	EXPECT_TRUE (passes (rate, stereo.get ()));
	// Objects that are no clips pass the format filters.
	CmObject plain;
	for (PAudioAttributeFilter* filter : {static_cast<PAudioAttributeFilter*> (&bits), static_cast<PAudioAttributeFilter*> (&channels),
	                                      static_cast<PAudioAttributeFilter*> (&rate)})
		EXPECT_TRUE (passes (*filter, &plain));
}

TEST_F (MediaFilterTest, DatesCountFromTodayAndInclusiveBounds)
{
	IPtr<PAudioClip> take = clip ("take.wav", 100, 1, 44100.f);
	const uint32 today = PAudioDateFilter::dayOf (std::time (nullptr));
	PAudioDateFilter filter;
	UValueContainer& v = filter.getValues ();
	struct Case
	{
		int32 nominal;
		int32 todayShift; ///< "today" moved so that the file's day lies this far back
		int32 date;       ///< "date" relative to the file's day
		bool passes;
	};
	// A shift of 8 puts "today" eight days after the file's day, just outside the last week, while
	// 7 is still inside. A shift of -3 makes the file three days newer than "today", which still
	// counts as last week. A date of -1 lies before the file's day, so "before" fails.
	const Case cases[] = {
	    {PAudioDateFilter::kToday, 0, 0, true},        {PAudioDateFilter::kToday, 1, 0, false},
	    {PAudioDateFilter::kYesterday, 1, 0, true},    {PAudioDateFilter::kLastWeek, 7, 0, true},
	    {PAudioDateFilter::kLastWeek, 8, 0, false},    {PAudioDateFilter::kLastWeek, -3, 0, true},
	    {PAudioDateFilter::kAtDate, 0, 0, true},       {PAudioDateFilter::kBeforeDate, 0, 0, true},
	    {PAudioDateFilter::kBeforeDate, 0, -1, false}, {PAudioDateFilter::kAfterDate, 0, 1, false},
	};
	for (const Case& c : cases)
	{
		// The cast of a negative shift wraps, and the unsigned sum wraps back: -3 yields today -
		// 3.
		PAudioDateFilter::setToday (today + uint32 (c.todayShift));
		v.setIntValueByName ("nominal", c.nominal);
		v.setIntValueByName ("date", int32 (today) + c.date);
		EXPECT_EQ (passes (filter, take.get ()), c.passes) << c.nominal << " " << c.todayShift << " " << c.date;
	}
	v.setIntValueAndNotifyByName ("nominal", PAudioDateFilter::kToday);
	EXPECT_FALSE (v.isEnabledByName ("date"));
}

TEST_F (MediaFilterTest, OperandsPersistAsAttributesDefaultsAndClones)
{
	PAudioSizeFilter filter;
	filter.getValues ().setIntValueByName ("sizeMode", PAudioSizeFilter::kBetween);
	filter.getValues ().setFloatByName ("size", 2.5f);
	FAttributes stored;
	ASSERT_TRUE (filter.storeAttributes (stored));
	PAudioSizeFilter loaded;
	ASSERT_TRUE (loaded.loadAttributes (stored));
	EXPECT_EQ (loaded.getValues ().getIntValueByName ("sizeMode"), PAudioSizeFilter::kBetween);
	EXPECT_FLOAT_EQ (loaded.getValues ().getFloatByName ("size"), 2.5f);

	IPtr<PAudioSizeFilter> copy = adoptPtr (static_cast<PAudioSizeFilter*> (filter.clone ()));
	EXPECT_FLOAT_EQ (copy->getValues ().getFloatByName ("size"), 2.5f);
	// A clone must own its values; shared ones would turn the 2.5 of the source into 9 as well.
	copy->getValues ().setFloatByName ("size", 9.f);
	EXPECT_FLOAT_EQ (filter.getValues ().getFloatByName ("size"), 2.5f);

	ASSERT_TRUE (filter.saveDefaults ());
	PAudioSizeFilter fresh;
	ASSERT_TRUE (fresh.restoreDefaults ());
	EXPECT_FLOAT_EQ (fresh.getValues ().getFloatByName ("size"), 2.5f);
	// Defaults are kept in a shared pool, so the group is removed to keep the 2.5 from reaching
	// other size filters that restore their defaults.
	FDefaultPool::instance ().removeGroup ("PAudioSizeFilter", 0);

	// A media filter needs every one of its filters; an empty one takes all.
	PMediaFilter all;
	CmObject plain;
	EXPECT_TRUE (all.matches (&plain));
	EXPECT_TRUE (all.matchesName (u"x"));
	auto name = adoptPtr (new PAudioNameFilter);
	name->getValues ().setStringByName ("name", u"kick");
	all.add (name.get ());
	all.setSearching (true);
	EXPECT_FALSE (all.matchesName (u"snare.wav"));
	EXPECT_TRUE (all.matchesName (u"KICK.wav"));
	all.setSearching (false);
}

TEST_F (MediaFilterTest, ResortingResultsKeepsTheOrderOfEqualOnes)
{
	// Enough results that an unstable sort would reorder equal ones.
	PMediaSearch search;
	std::vector<std::string> mono, stereo;
	for (int32 i = 0; i < 40; i++)
	{
		char name[16];
		std::snprintf (name, sizeof name, "take %02d.wav", int (i));
		// Even numbers become mono and odd ones stereo. The clip pointer is a temporary, so the
		// search has to hold its own reference for the results read below.
		search.insertSorted (clip (name, 10, i % 2 + 1, 48000.f).get ());
		(i % 2 ? stereo : mono).push_back (name);
	}
	auto order = [&search] {
		std::vector<std::string> out;
		for (const auto& result : search.getResults ())
			out.push_back (String (FCast<PAudioClip> (result.get ())->getContentPath (0)->getName ()).text8 ());
		return out;
	};
	std::vector<std::string> byChannels = mono;
	byChannels.insert (byChannels.end (), stereo.begin (), stereo.end ());
	// Sorting by channel count must give all mono takes and then all stereo takes, each group
	// still in ascending name order.
	search.setSortKey (5);
	EXPECT_EQ (order (), byChannels);
	search.setSortKey (3); // every rate equal: nothing moves
	EXPECT_EQ (order (), byChannels);
}
