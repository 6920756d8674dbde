/*
 * Checks the arrangement menus and the naming scheme menu by their entry counts, tags and titles.
 * The first test also changes the features of one application object midway, to show that loading
 * an arrangement and filling a menu both follow the limits in force at that moment.
 */
#include "editors/clips/aspeakermenus.h"

#include "audio/clips/audioutilities.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "ui/app/uapplication.h"
#include "ui/app/uitestsupport.h"
#include "ui/menus/umenu.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <vector>

// The edition's limits come to the arrangements from the application object
// (through the foundation's application hooks it installs), and the menus.

struct SurroundLimits : ::testing::Test
{
	// A member of the fixture, so it is set up before the test body creates its application and
	// outlasts it.
	uitest::HeadlessScope scope;
};

TEST_F (SurroundLimits, StereoEditionFoldsLoadedSurroundOnceWarned)
{
	struct App : UApplication
	{
		App () : UApplication (1, "Limits") {}
	};
	auto app = adoptPtr (new App);
	// The value 0 turns the feature off, while 1 turns it on further down.
	const UFeature stereoOnly[] = {{"SURROUND", 0.0f}};
	app->setFeatures (stereoOnly, 1);
	app->clearWarnings (); // the keys warned of are process-wide: none yet
	app->setCollectWarnings (true);
	std::vector<uint8> fiveOne = vdtest::storeBody (*adoptPtr (new ASpeakerArrangement (15)), kLittleEndian);
	// Each of the three loads turns type 15 into type 1, but only the first may warn, hence the
	// count of 1 below.
	for (int i = 0; i < 3; i++)
	{
		ASpeakerArrangement a;
		EXPECT_TRUE (vdtest::loadBody (a, fiveOne));
		EXPECT_EQ (a.getType (), 1);
	}
	EXPECT_EQ (app->countWarnings (), 1);
	EXPECT_TRUE (app->wasWarned ("SURROUND"));

	auto menu = adoptPtr (new UMenu);
	fillArrangementMenu (menu.get (), nullptr, -1, -1);
	// Just types 0 and 1: without surround there is neither a separator nor a "More..." submenu.
	ASSERT_EQ (menu->countItems (), 2);
	EXPECT_EQ (menu->getItem (1)->getTag (), 1);

	const UFeature sixMax[] = {{"SURROUND", 1.0f}, {"SURROUND_6CH_MAX", 1.0f}};
	app->setFeatures (sixMax, 2);
	ASpeakerArrangement big;
	EXPECT_TRUE (vdtest::loadBody (big, vdtest::storeBody (*adoptPtr (new ASpeakerArrangement (27)), kLittleEndian)));
	// Under the six-channel limit type 27 becomes 15, where the stereo limit made it 1.
	EXPECT_EQ (big.getType (), 15);

	auto surround = adoptPtr (new UMenu);
	// With the bound at 10 the main list stops at 14 and drops the separator waiting before it.
	fillArrangementMenu (surround.get (), nullptr, -1, 10);
	// Mono, Stereo, separator, LRCS; then the separator and "More..." submenu.
	ASSERT_EQ (surround->countItems (), 6);
	EXPECT_TRUE (surround->getItem (2)->isSeparator ());
	EXPECT_EQ (surround->getItem (3)->getTag (), 10);
	UMenu* more = surround->getItem (5)->getSubMenu ();
	ASSERT_NE (more, nullptr);
	EXPECT_EQ (more->countItems (), 4); // 6 7 8 9, the separator after 9 dropped
}

TEST (SpeakerArrangement, MenuOfLayoutsInsideAnother)
{
	auto menu = adoptPtr (new UMenu);
	ASpeakerArrangement five (15);
	fillArrangementMenu (menu.get (), &five, -1, -1);
	std::vector<int32> tags;
	for (int32 i = 0; i < menu->countItems (); i++)
		tags.push_back (menu->getItem (i)->getTag ());
	// Type 15 is missing because it has as many speakers as the containing arrangement, and type 0
	// because a single speaker is too few.
	EXPECT_EQ (tags, (std::vector<int32> {1, 2, 5, 6, 8, 11, 13, 14}));
}

TEST (SpeakerArrangement, MenuOfChannelNamingSchemes)
{
	using namespace audioutil;
	// The menu comes from the function with ownership, so it is adopted here without a further
	// reference.
	IPtr<UMenu> menu = adoptPtr (createChannelNamingMenu ());
	ASSERT_EQ (menu->countItems (), 4);
	String first;
	describeChannelNamingScheme (0, first);
	EXPECT_EQ (menu->getItem (0)->getTitle (), first);
	EXPECT_EQ (menu->getItem (3)->getTag (), 3);
}
