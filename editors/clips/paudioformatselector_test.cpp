/*
 * Checks the selector without a user: presets go in through the constructor, later choices are
 * written straight into the menu values, and the getters must answer for both. The first test
 * varies the application's rate limit, which the constructor reads, so the feature has to be set
 * before each selector is made. The second covers the remaining menus, the enabled state and the
 * presets that end on "Keep".
 */
#include "editors/clips/paudioformatselector.h"

#include "audioformats/files/samplerates.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/ffiletype.h"
#include "ui/app/uapplication.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/uoptionmenu.h"
#include "values/ustringvalue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives the rate test an application object on which it can set features.
struct SelectorApp : UApplication
{
	SelectorApp () : UApplication (1, "Selector") {}
};

// Reads a menu's entries as 8 bit text, in order and with "Keep" included. A menu that does not
// exist gives an empty list.
std::vector<std::string> entriesOf (PAudioFormatSelector& selector, int32 which)
{
	std::vector<std::string> texts;
	UStringListValue* value = selector.getMenuValue (which);
	for (int32 i = 0; value && i < value->count (); i++)
	{
		String text (value->getStringAt (i));
		text.toMultiByte ();
		texts.push_back (text.text8 ());
	}
	return texts;
}

} // namespace

// Each case sets a limit, builds a selector with one preset rate and checks both the end of the
// menu and the chosen rate.
TEST (PAudioFormatSelector, TheEditionsLimitTrimsTheRatesAndPresetsSelect)
{
	uitest::HeadlessScope scope;
	auto app = adoptPtr (new SelectorApp);
	// The features are the process's: the limit is put back at the end.
	const double before = getMaxSampleRateFeature ();
	struct Case
	{
		float limit; ///< not above 0: no limit
		double preset;
		const char* lastRate;
		float chosen; ///< -1: "Keep"
	};
	// The first two cases differ only in the preset: under the same limit 96000 is not offered and
	// the menu keeps its initial entry, while 48000 is selected.
	const Case cases[] = {
	    {48000.f, 96000., "48.000 kHz", -1.f},       // not offered: stays on "Keep"
	    {48000.f, 48000., "48.000 kHz", 48000.f},
	    {-1.f, 192000., "192.000 kHz", 192000.f},    // no limit
	    {0.f, 12345., "192.000 kHz", 44100.f},       // any other rate
	    {-1.f, -1., "192.000 kHz", -1.f},
	    {96000.f, 8000., "96.000 kHz", 8000.f},
	    {96000.f, 44100., "96.000 kHz", 44100.f},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.preset);
		const UFeature feature[] = {{"kMaxSampleRate", c.limit}};
		app->setFeatures (feature, 1);
		// Channels and width are preset to -1 and there are no file types, so the rate is the only
		// thing hasChanges can report below.
		PAudioFormatSelector selector (0, 0, 0, -1, -1, c.preset, nullptr, 0);
		const auto rates = entriesOf (selector, PAudioFormatSelector::kSampleRateMenu);
		// "Keep" and the six fixed rates make seven entries. The assertion also guards the indexes
		// 1 and 6 used next.
		ASSERT_GE (rates.size (), 7u);
		EXPECT_EQ (rates.front (), "Keep");
		EXPECT_EQ (rates[1], "8.000 kHz");
		EXPECT_EQ (rates[6], "44.100 kHz");
		EXPECT_EQ (rates.back (), c.lastRate);
		EXPECT_EQ (selector.getSampleRate (), c.chosen);
		EXPECT_EQ (selector.isSampleRateChanged (), c.chosen > 0);
		EXPECT_EQ (selector.hasChanges (), c.chosen > 0);
	}
	const UFeature restored[] = {{"kMaxSampleRate", float (before)}};
	app->setFeatures (restored, 1);
}

// Starts from a selector with every menu preset off "Keep", changes single entries, and then
// builds selectors whose presets match no entry.
TEST (PAudioFormatSelector, WidthChannelsAndFileFormatAnswerKeepOrTheChoice)
{
	uitest::HeadlessScope scope;
	FFileType wave;
	wave.setDescription (u"Wave File");
	FFileType aiff;
	aiff.setDescription (u"AIFF File");
	const std::vector<FFileType*> types = {&wave, &aiff};

	// File format 1 names the second type, which is entry 2 of its menu because "Keep" comes
	// first.
	PAudioFormatSelector selector (10, 20, 0, 2, 24, 48000., &types, 1);
	// The size is fixed at 300 by 120, so the corner (10, 20) gives a right edge of 310 and a
	// bottom of 140.
	EXPECT_EQ (selector.getFrame (), URect (10, 20, 310, 140));
	EXPECT_EQ (entriesOf (selector, PAudioFormatSelector::kSampleWidthMenu),
	           (std::vector<std::string> {"Keep", "16 Bit", "24 Bit", "32 Bit Float"}));
	EXPECT_EQ (entriesOf (selector, PAudioFormatSelector::kChannelsMenu),
	           (std::vector<std::string> {"Keep", "Mono", "Stereo Interleaved"}));
	EXPECT_EQ (entriesOf (selector, PAudioFormatSelector::kFileFormatMenu),
	           (std::vector<std::string> {"Keep", "Wave File", "AIFF File"}));
	EXPECT_EQ (selector.getSampleWidth (), 24);
	EXPECT_EQ (selector.getSampleFormat (), 1);
	EXPECT_EQ (selector.getChannels (), 2);
	EXPECT_EQ (selector.getFileFormatIndex (), 1);
	EXPECT_EQ (selector.getFileFormat (), &aiff);

	// Entry 3 is "32 Bit Float", the one entry for which getSampleFormat answers 2. The getters
	// see the change at once because they read the value on each call.
	selector.getMenuValue (PAudioFormatSelector::kSampleWidthMenu)->setValue (3);
	EXPECT_EQ (selector.getSampleWidth (), 32);
	EXPECT_EQ (selector.getSampleFormat (), 2) << "floating point";
	selector.getMenuValue (PAudioFormatSelector::kChannelsMenu)->setValue (0);
	EXPECT_EQ (selector.getChannels (), -1);
	EXPECT_FALSE (selector.isChannelsChanged ());

	// The rate, width and channel menus follow setEnabled; the file format
	// menu stays.
	selector.setEnabled (false);
	for (int32 which : {PAudioFormatSelector::kSampleRateMenu, PAudioFormatSelector::kSampleWidthMenu,
	                    PAudioFormatSelector::kChannelsMenu})
		EXPECT_FALSE (selector.getMenu (which)->isEnabled ()) << which;
	EXPECT_TRUE (selector.getMenu (PAudioFormatSelector::kFileFormatMenu)->isEnabled ());

	// Presets that keep: the keep bit, a choice past the list, odd widths and
	// channel counts; only the file format's keep leaves no change.
	struct Keep
	{
		int32 channels, width, fileFormat;
	};
	// With two types, index 2 is the first one past the list. Widths 8 and 20 and channel counts 0
	// and 6 have no entry, and -1 stands for "Keep" throughout.
	for (const Keep& k : {Keep {0, 8, PAudioFormatSelector::kKeepFileFormat}, Keep {6, 20, 2}, Keep {-1, -1, -5}})
	{
		PAudioFormatSelector kept (0, 0, 0, k.channels, k.width, -1., &types, k.fileFormat);
		EXPECT_EQ (kept.getChannels (), -1);
		EXPECT_EQ (kept.getSampleWidth (), -1);
		EXPECT_EQ (kept.getFileFormatIndex (), -1);
		EXPECT_EQ (kept.getFileFormat (), nullptr);
		EXPECT_FALSE (kept.hasChanges ());
	}

	// No list, or an empty one: no file format menu.
	const std::vector<FFileType*> none;
	// A null pointer and an empty vector must behave alike. The cast gives both list elements the
	// same type.
	for (const std::vector<FFileType*>* list : {static_cast<const std::vector<FFileType*>*> (nullptr), &none})
	{
		PAudioFormatSelector plain (0, 0, 0, 1, 16, 44100., list, 0);
		EXPECT_EQ (plain.getMenu (PAudioFormatSelector::kFileFormatMenu), nullptr);
		EXPECT_EQ (plain.getFileFormatIndex (), -1);
		// The mono, 16 bit and 44100 presets count as changes even though there is no file format
		// menu.
		EXPECT_TRUE (plain.hasChanges ());
	}
}
