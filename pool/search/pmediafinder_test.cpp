/*
 * Runs the pool finder and its filter against a throw-away pool of generated wave files and
 * compares the names of the results. The fixture builds the pool and find() plays the part of the
 * finder view, on the test's own thread. Tests set the filter's values first and search
 * afterwards, because a search sees only what was copied when it began. The settings group
 * "PAudioClipFilter" outlives a finder: the filter reads it when constructed and writes it when
 * destroyed, so it is the one state that could pass from test to test.
 */
#include "pool/search/pmediafinder.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audio/clips/pregionclip.h"
#include "audio/events/mregionmarker.h"
#include "audioformats/files/wavefile.h"
#include "components/fdefaults.h"
#include "pool/ppool.h"
#include "pool/pooltestsupport.h"
#include "ui/controllers/uvaluecontainer.h"
#include "core/fmessage.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucontrol.h"
#include "ui/views/uview.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct PoolFinderTest : ::testing::Test
{
	// Declared before the pool, whose folder lies in it: members are built in this order and
	// destroyed in reverse, so the pool goes before its folder does.
	vdtest::TempFolder temp;
	bool waveRegistered = registerWaveFileHandler ();
	IPtr<PPool> pool = adoptPtr (new PPool (cliptest::nativePath (temp.path ().string (), FPath::kFolder).get ()));

	~PoolFinderTest () override
	{
		// The test's finders are gone by now and their filters have written the group; left in
		// place, a remembered name or criterion would change what the next test finds.
		FDefaultPool::instance ().removeGroup ("PAudioClipFilter", 0);
		if (waveRegistered)
			unregisterWaveFileHandler ();
	}
	PAudioClip* add (const char* name, int32 seconds)
	{
		const fs::path file = temp.path () / "Audio" / name;
		// Mono at 1000 frames a second, so a length converts easily: 10 seconds are 10000 frames.
		EXPECT_TRUE (pooltest::writeWave (file, seconds * 1000, 1, 1000.f));
		auto clip = adoptPtr (new PAudioClip (cliptest::nativePath (file.string ()).get ()));
		// The local reference ends here; the returned pointer is borrowed and relies on the pool
		// holding the clip.
		return FCast<PAudioClip> (pool->addMedium (clip.get ()));
	}
	std::vector<std::u16string> find (PMediaFinder& finder)
	{
		// As the finder view runs it: the panel disabled (the snapshot taken)
		// on the main thread, the search, the panel enabled again.
		finder.getFilter ().setViewEnabled (nullptr, false);
		finder.search (&finder.getFilter ());
		// Lets the snapshot go but leaves the results, which are read below.
		finder.getFilter ().setViewEnabled (nullptr, true);
		std::vector<std::u16string> names;
		for (int32 i = 0; i < finder.countResults (); i++)
		{
			// The prefix tells a region from a clip of the same name.
			if (auto* region = FCast<PRegionClip> (finder.getResult (i)))
				names.push_back (std::u16string (u"region ") + region->getRegion ()->getName ());
			else if (auto* clip = FCast<PAudioClip> (finder.getResult (i)))
				names.push_back (clip->getNameText ());
		}
		return names;
	}
};

} // namespace

TEST_F (PoolFinderTest, AMatchingRegionIsAResultOfItsOwnAndTheClipOnlyWhenItsNameMatches)
{
	PAudioClip* take = add ("Take.wav", 2);
	auto* region = new MRegionMarker (u"Chorus Vocal");
	take->insertChild (region);
	take->insertChild (new MRegionMarker (u""));
	add ("Vocal.wav", 1);
	PMediaFinder finder (pool.get ());
	// Lower case on purpose: it has to find "Vocal" and also the end of "Chorus Vocal", while
	// "Take" matches only through its region.
	finder.getFilter ().getValues ().setStringByName ("name", u"vocal");
	EXPECT_EQ (find (finder), (std::vector<std::u16string> {u"region Chorus Vocal", u"Vocal"}));
	// An empty name passes every clip and every named region, never an
	// unnamed one.
	finder.getFilter ().getValues ().setStringByName ("name", u"");
	EXPECT_EQ (find (finder), (std::vector<std::u16string> {u"region Chorus Vocal", u"Take", u"Vocal"}));
}

TEST_F (PoolFinderTest, SizesCountWholeSecondsAndTheUpperBoundIsExclusive)
{
	add ("ten.wav", 10);
	add ("twenty.wav", 20);
	add ("long.wav", 89);
	PMediaFinder finder (pool.get ());
	PAudioClipFilter& filter = finder.getFilter ();
	// The name criterion is on by default; switched off, the size alone decides.
	filter.setCriterion (PAudioClipFilter::kName, false);
	filter.setCriterion (PAudioClipFilter::kSize, true);
	struct Case
	{
		int32 units, mode, size, high;
		std::vector<std::u16string> found;
	};
	// Between 10 and 20 seconds takes the 10 second clip but not the 20 second one. More than 1
	// minute takes only 89 seconds, less than 2 minutes takes all three. Below 10001 frames only
	// the clip of 10000 passes. Results are expected in name order, not in the order the clips
	// were added.
	const Case cases[] = {
	    {PAudioClipFilter::kSeconds, PAudioClipFilter::kBetween, 10, 20, {u"ten"}},
	    {PAudioClipFilter::kMinutes, PAudioClipFilter::kMoreThan, 1, 0, {u"long"}},
	    {PAudioClipFilter::kMinutes, PAudioClipFilter::kLessThan, 2, 0, {u"long", u"ten", u"twenty"}},
	    {PAudioClipFilter::kFrames, PAudioClipFilter::kLessThan, 10001, 0, {u"ten"}},
	};
	// One finder serves all rows, so each row sets all four values and inherits nothing from the
	// row before.
	for (const Case& c : cases)
	{
		UValueContainer& v = filter.getValues ();
		v.setIntValueByName ("sizeUnits", c.units);
		v.setIntValueByName ("sizeMode", c.mode);
		v.setIntValueByName ("size", c.size);
		v.setIntValueByName ("sizeHigh", c.high);
		EXPECT_EQ (find (finder), c.found) << c.units << " " << c.mode << " " << c.size;
	}
}

TEST_F (PoolFinderTest, TheCriteriaAndValuesAreRememberedInTheSettings)
{
	{
		// The inner scope matters: the group is written when this finder's filter goes, which must
		// happen before the next one reads it.
		PMediaFinder finder (pool.get ());
		finder.getFilter ().setCriterion (PAudioClipFilter::kChannels, true);
		finder.getFilter ().getValues ().setStringByName ("name", u"kick");
		finder.getFilter ().getValues ().setIntValueByName ("size", 42);
	}
	PMediaFinder again (pool.get ());
	EXPECT_EQ (again.getFilter ().getCriteria (), PAudioClipFilter::kName | PAudioClipFilter::kChannels);
	EXPECT_EQ (again.getFilter ().getValues ().getIntValueByName ("size"), 42);
	String name;
	again.getFilter ().getValues ().getTextByName ("name", name);
	EXPECT_EQ (String (name), String (u"kick"));
	// The 42 is kept although its criterion is off; only the enabled state follows the criteria.
	EXPECT_FALSE (again.getFilter ().getValues ().isEnabledByName ("size"));
	EXPECT_TRUE (again.getFilter ().getValues ().isEnabledByName ("channels"));
}

TEST_F (PoolFinderTest, ThePanelsCheckBoxesSwitchTheirCriteria)
{
	PMediaFinder finder (pool.get ());
	PAudioClipFilter& filter = finder.getFilter ();
	EXPECT_EQ (vdtest::utf8 (filter.getTitle ()), "Audio");
	// Declared after the finder, so the panel is released before the filter whose values its
	// controls show.
	IPtr<UView> panel = adoptPtr (filter.createView ());
	ASSERT_TRUE (panel);
	auto box = [&] (int32 tag) -> UControl* {
		for (int32 i = 0; i < panel->countChildren (); i++)
			if (auto* control = FCast<UControl> (panel->getChildAt (i)); control && control->getTag () == tag)
				return control;
		return nullptr;
	};
	// Relies on the four box tags being consecutive, 1000 to 1003; the assertion stops the test
	// before a missing box is dereferenced below.
	for (int32 tag = PAudioClipFilter::kNameBoxTag; tag <= PAudioClipFilter::kChannelsBoxTag; tag++)
		ASSERT_NE (box (tag), nullptr) << tag;
	EXPECT_EQ (box (PAudioClipFilter::kNameBoxTag)->getValue ()->getValue (), 1) << "the remembered criteria";
	EXPECT_EQ (box (PAudioClipFilter::kSizeBoxTag)->getValue ()->getValue (), 0);

	box (PAudioClipFilter::kNameBoxTag)->getValue ()->setValueAndNotify (0);
	EXPECT_EQ (filter.getCriteria (), 0);
	EXPECT_FALSE (filter.getValues ().isEnabledByName ("name"));
	// Set before the size box goes on, since the upper bound is enabled only for this mode.
	filter.getValues ().setIntValueByName ("sizeMode", PAudioClipFilter::kBetween);
	box (PAudioClipFilter::kSizeBoxTag)->getValue ()->setValueAndNotify (1);
	EXPECT_EQ (filter.getCriteria (), PAudioClipFilter::kSize);
	EXPECT_TRUE (filter.getValues ().isEnabledByName ("sizeHigh")) << "Between";

	// A search disables the boxes, its end enables them again.
	filter.setViewEnabled (panel.get (), false);
	EXPECT_FALSE (box (PAudioClipFilter::kSizeBoxTag)->getValue ()->isEnabled ());
	EXPECT_FALSE (filter.getValues ().isEnabledByName ("size"));
	filter.setViewEnabled (panel.get (), true);
	EXPECT_TRUE (box (PAudioClipFilter::kSizeBoxTag)->getValue ()->isEnabled ());
	// The size values come back because their criterion is on.
	EXPECT_TRUE (filter.getValues ().isEnabledByName ("size"));

	auto interpret = adoptPtr (new FMessage ("CanInterpret"));
	EXPECT_EQ (filter.handleMessage (interpret.get ()), -1) << "no action";
}

// "Select in Pool" is offered only while the pool window is open and makes
// the found clips the window's selection.
TEST_F (PoolFinderTest, SelectInPoolSelectsTheResultsInThePoolWindow)
{
	uitest::HeadlessScope headless;
	UController controller {1};
	PAudioClip* kick = add ("Kick.wav", 2);
	PAudioClip* snare = add ("Snare.wav", 2);
	PMediaFinder finder (pool.get ());
	auto button = [] (UView& panel) -> UControl* {
		for (int32 i = 0; i < panel.countChildren (); i++)
			if (auto* control = FCast<UControl> (panel.getChildAt (i));
			    control && control->getTag () == PAudioClipFilter::kSelectInPoolTag)
				return control;
		return nullptr;
	};
	// Whether the button exists is settled when the panel is created, so a second panel is made
	// once the window is open.
	IPtr<UView> closed = adoptPtr (finder.getFilter ().createView ());
	EXPECT_EQ (button (*closed), nullptr) << "no pool window: no button";

	pooltest::PoolWindowScope window (pool.get ());
	IPtr<UView> panel = adoptPtr (finder.getFilter ().createView ());
	UControl* select = button (*panel);
	ASSERT_NE (select, nullptr);
	EXPECT_LE (select->getFrame ().right, panel->getFrame ().getWidth ());
	finder.getFilter ().getValues ().setStringByName ("name", u"kick");
	// The button acts on the results of this search, so going on with others would prove nothing.
	ASSERT_EQ (find (finder), (std::vector<std::u16string> {u"Kick"}));
	select->getValue ()->setValueAndNotify (1);
	// The return value reads like a result code: 0 means selected, 1 not selected.
	EXPECT_EQ (pool->isMediumSelected (static_cast<FObject*> (kick)), 0);
	EXPECT_EQ (pool->isMediumSelected (static_cast<FObject*> (snare)), 1);
}
