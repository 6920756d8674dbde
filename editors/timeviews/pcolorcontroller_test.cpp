#include "editors/timeviews/pcolorcontroller.h"

#include "components/fdefaults.h"
#include "core/onetimeprocedure.h"
#include "model/commands/commandtestsupport.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "ui/graphics/ucolorset.h"

#include <gtest/gtest.h>

namespace
{

/** Settings without colour sets and a controller not started; both as
 * fresh again afterwards, so later tests make their own. */
struct FreshColors
{
	FreshColors () { clear (); }
	~FreshColors () { clear (); }
	static void clear ()
	{
		PColorController::shutdown ();
		FDefaultPool::instance ().removeGroup (PColorController::kSettingsGroup, 0);
	}
	static FDefaults* group () { return FDefaultPool::instance ().findGroup (PColorController::kSettingsGroup, 0, true); }
};

} // namespace

// Without "ProjectEventColors" (no skin here) the factory colours are 16
// generated hues; every new set but the note expression one gets them as
// "Color 1" on, and each set is kept as made for "back to defaults".
TEST (PColorController, StartupMakesTheMissingSetsFromTheDefaultColours)
{
	commandtest::Project project;
	FreshColors fresh;
	ASSERT_TRUE (PColorController::startup ());
	DefaultColors* colours = PColorController::getDefaultColors ();
	ASSERT_NE (colours, nullptr);
	ASSERT_EQ (colours->size (), 16);
	EXPECT_NE (colours->getColor (0).getARGB (), colours->getColor (1).getARGB ());
	EXPECT_EQ (colours->getColor (16).getARGB (), DefaultColors::kFallbackARGB);
	EXPECT_EQ (colours->getColor (-1).getARGB (), DefaultColors::kFallbackARGB);

	for (const char8* name : {PColorController::kEventColors, PColorController::kScoreColors,
	                          PColorController::kSoundSlotColors, PColorController::kSymbolColors,
	                          PColorController::kNoteExpressionColors})
	{
		auto* set = FCast<UColorSet> (FreshColors::group ()->getObject (name, UColorSet::kFClassName));
		ASSERT_NE (set, nullptr) << name;
		EXPECT_EQ (set->getName (), String (name));
		ASSERT_EQ (set->count (), 16) << name;
		EXPECT_EQ (set->getColorName (0), String ("Color 1"));
		EXPECT_EQ (set->getColorName (15), String ("Color 16"));
		EXPECT_EQ (set->countDefaults (), 16);
	}
	UColorSet* events = getEventColorSet (nullptr);
	EXPECT_EQ (events->getColor (3).getARGB (), colours->getColor (3).getARGB ());
	EXPECT_EQ (getSymbolColorSet (), FreshColors::group ()->getObject (PColorController::kSymbolColors));
}

// Sets the settings already hold stay as they are; a value of another
// class counts as missing and is replaced.
TEST (PColorController, StartupLeavesTheUsersSetsAlone)
{
	commandtest::Project project;
	FreshColors fresh;
	auto* mine = new UColorSet (u"Event Colors");
	mine->addColor (String ("Kick"), UColor (0xFF112233u));
	FreshColors::group ()->setObject (PColorController::kEventColors, mine);
	FreshColors::group ()->setObject (PColorController::kScoreColors, new UColor (0xFF000000u));
	ASSERT_TRUE (PColorController::startup ());
	EXPECT_EQ (getEventColorSet (nullptr), mine);
	EXPECT_EQ (mine->count (), 1);
	ASSERT_NE (getScoreColorSet (nullptr), nullptr);
	EXPECT_EQ (getScoreColorSet (nullptr)->count (), 16);
}

// A root takes the settings set the first time (shared, so a change of one
// is a change of the other); without a root nothing is stored; a root's
// value of another class is no set; a stored and loaded project brings its
// own set.
TEST (PColorController, RootsShareTheSettingsSetUntilStored)
{
	commandtest::Project project;
	FreshColors fresh;
	MRoot* root = project.root.get ();
	UColorSet* settings = getEventColorSet (nullptr);
	ASSERT_NE (settings, nullptr);
	EXPECT_EQ (root->getObject (PColorController::kEventColorKey), nullptr);

	root->setAttributeObject (PColorController::kEventColorKey, new UColor (0xFF000000u), 1);
	EXPECT_EQ (getEventColorSet (root), settings);
	EXPECT_EQ (root->getObject (PColorController::kEventColorKey), settings);
	EXPECT_EQ (getEventColorSet (root), settings);

	settings->setColor (0, UColor (0xFF010203u));
	EXPECT_EQ (getEventColorSet (root)->getColor (0).getARGB (), 0xFF010203u);
	EXPECT_EQ (getScoreColorSet (root), getScoreColorSet (nullptr));
	EXPECT_EQ (root->getObject (PColorController::kSoundSlotColorKey), nullptr);

	FMemoryStream stream;
	{
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (root));
	}
	stream.seek (0, FStream::kSeekSet);
	FNewArchive reader (&stream, false);
	IPtr<MRoot> loaded = IPtr<MRoot>::adopt (FCast<MRoot> (reader.readObject (MRoot::kFClassName)));
	ASSERT_TRUE (loaded);
	UColorSet* own = getEventColorSet (loaded.get ());
	ASSERT_NE (own, nullptr);
	EXPECT_NE (own, settings);
	EXPECT_EQ (own->count (), settings->count ());
	EXPECT_EQ (own->getColor (0).getARGB (), 0xFF010203u);
	own->setColor (0, UColor (0xFF040506u));
	EXPECT_EQ (settings->getColor (0).getARGB (), 0xFF010203u);
}

// The 30 standard colours: five hue groups of six shades, unnamed, fixed.
TEST (PColorController, StandardColoursAndHooks)
{
	FreshColors fresh;
	PColorController* controller = PColorController::instance ();
	ASSERT_NE (controller, nullptr);
	UColorSet* standard = controller->getStandardColorSet ();
	ASSERT_EQ (standard->count (), 30);
	EXPECT_EQ (standard, controller->getStandardColorSet ());
	EXPECT_EQ (standard->getName (), String ("Standard Colors"));
	EXPECT_TRUE (standard->isFixedSize ());
	const struct
	{
		int32 index;
		uint32 argb;
	} cases[] = {{0, 0xFF5A5A00u}, {3, 0xFFFFFF00u}, {6, 0xFF005A00u}, {15, 0xFFFF0000u}, {23, 0xFFFFC8FFu}, {29, 0xFFC8C8FFu}};
	for (const auto& c : cases)
		EXPECT_EQ (standard->getColor (c.index).getARGB (), c.argb) << c.index;
	EXPECT_TRUE (standard->getColorName (7).isEmpty ());
	IPtr<PColorController> copy = IPtr<PColorController>::adopt (controller->clone ());
	EXPECT_EQ (copy->getStandardColorSet (), standard);

	EXPECT_TRUE (OneTimeProcedure::isRegistered (true, "PColorController", 50));
	EXPECT_TRUE (OneTimeProcedure::isRegistered (false, "PColorController", 50));
	EXPECT_TRUE (PColorController::shutdown ());
	EXPECT_EQ (PColorController::getDefaultColors (), nullptr);
}

// Skin values that are no colour take the fallback; none at all gives
// the generated hues.
TEST (PColorController, DefaultColoursFromSkinValues)
{
	const char8* values[] = {"#FF0000", "not a colour", "#00FF00"};
	DefaultColors colours (values, 3);
	ASSERT_EQ (colours.size (), 3);
	EXPECT_EQ (colours.getColor (0).getARGB (), 0xFFFF0000u);
	EXPECT_EQ (colours.getColor (1).getARGB (), DefaultColors::kFallbackARGB);
	EXPECT_EQ (colours.getColor (2).getARGB (), 0xFF00FF00u);
	EXPECT_EQ (DefaultColors (values, 0).size (), DefaultColors::kGeneratedCount);
}
