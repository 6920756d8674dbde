#include "editors/tracklist/ptrackcolorcontroller.h"

#include "editors/timeviews/peventcolors.h"
#include "editors/tracklist/ptrackcontrols.h"

#include "components/fdefaults.h"
#include "core/updatehandler.h"
#include "framework/preferences/gpreference.h"
#include "framework/actions/gaction.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/tracks/mtrackautocolor.h"
#include "model/tracks/mtracklist.h"
#include "ui/graphics/ucolorset.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "values/umiscvalues.h"
#include "values/ustringvalue.h"
#include "ui/views/ubaseview.h"

#include <gtest/gtest.h>

#include <functional>
#include "framework/actions/gactionprocessor.h"

using namespace commandtest;

namespace {

/** The auto colour mode for the test's time. */
struct ModeScope
{
	explicit ModeScope (int32 mode) { MTrackAutoColor::setMode (mode); }
	~ModeScope () { MTrackAutoColor::setMode (0); }
};

/** The root's queued node changes, then the deferred ones. */
void flushChanges (Project& project)
{
	project.root->applyPendingUpdates ();
	for (int32 i = 0; i < 4; i++)
		UpdateHandler::instance ()->flushDeferred (nullptr);
}

/** A track added after A and B, marked for its automatic colour as the
 * track list marks an inserted one; its colour is picked when its colour
 * controller is made. */
int32 autoIndexOfNewTrack (Project& project)
{
	MTrackEvent* track = project.addTrack (u"New");
	auto insert = IPtr<MInsertTrackCommand>::adopt (new MInsertTrackCommand (handed (IPtr<MEvent>::share (track)), project.root->getTrackList (), -1));
	MTrackAutoColor::markInsertedTracks (insert.get ());
	MTrackEventColorController colors (track);
	return MTrackEventColorController::storedIndexOf (track);
}

} // namespace

// Each mode picks as its table says; the mark is spent once; tracks that
// already have a colour, or mode 0, are never marked.
TEST (MTrackEventColorController, AutoColorModesPickByThePreviousTrack)
{
	struct Case
	{
		int32 mode;
		int32 previous; ///< the index of track B (-1 none)
		int32 expected;
	} cases[] = {
	    {0, 3, -1}, {1, -1, 9}, {1, 4, 4}, {2, -1, 9}, {2, 15, 0}, {2, 6, 7}, {3, 2, -1},
	};
	for (const Case& c : cases)
	{
		Project project;
		ModeScope mode (c.mode);
		if (c.previous >= 0)
			project.trackB->setInt (MColorCommand::kIndexKey, c.previous);
		EXPECT_EQ (autoIndexOfNewTrack (project), c.expected) << "mode " << c.mode << " previous " << c.previous;
	}
	// Random: never the colour of the track above.
	for (int32 i = 0; i < 40; i++)
	{
		Project project;
		ModeScope mode (MTrackAutoColor::kRandomColor);
		project.trackB->setInt (MColorCommand::kIndexKey, 5);
		const int32 index = autoIndexOfNewTrack (project);
		EXPECT_NE (index, 5);
		EXPECT_GE (index, 0);
		EXPECT_LT (index, 16);
	}
	// Marks: only in modes 1 to 4, only tracks without an index; spent once.
	Project project;
	project.trackA->setInt (MColorCommand::kIndexKey, 2);
	auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	macro->addCommand (new MInsertTrackCommand (handed (IPtr<MEvent>::share (project.trackA)), project.root->getTrackList (), -1));
	macro->addCommand (new MInsertTrackCommand (handed (IPtr<MEvent>::share (project.trackB)), project.root->getTrackList (), -1));
	EXPECT_EQ (MTrackAutoColor::markInsertedTracks (macro.get ()), 0);
	{
		ModeScope mode (MTrackAutoColor::kPreviousColor);
		EXPECT_EQ (MTrackAutoColor::markInsertedTracks (macro.get ()), 1);
		EXPECT_TRUE (project.trackB->hasAttribute (MTrackAutoColor::kAutoColorKey));
		MTrackEventColorController colors (project.trackB);
		EXPECT_FALSE (project.trackB->hasAttribute (MTrackAutoColor::kAutoColorKey));
		EXPECT_EQ (MTrackEventColorController::storedIndexOf (project.trackB), 2);
	}
}

// An empty colour set gives no automatic colour (no division by zero).
TEST (MTrackEventColorController, EmptyColorSetGivesNoAutomaticColor)
{
	for (int32 mode : {1, 2, 4})
	{
		Project project;
		ModeScope scope (mode);
		// A set of the project's own, so the user's settings set stays whole.
		project.root->setAttributeObject (PColorController::kEventColorKey, new UColorSet (u"Event Colors"), 1);
		ASSERT_EQ (getEventColorSet (project.root.get ())->count (), 0);
		project.trackB->setInt (MColorCommand::kIndexKey, 3);
		EXPECT_EQ (autoIndexOfNewTrack (project), -1) << "mode " << mode;
	}
}

// Choosing an index is one undo step "Change Track Color"; undo and redo
// restore the stored bytes and the value follows them.
TEST (MTrackEventColorController, ChoosingAnIndexIsOneUndoStep)
{
	Project project;
	project.root->activate (); // a live project tells its nodes' changes
	flushChanges (project);
	MTrackEventColorController colors (project.trackA);
	UValue* index = colors.findValue ("colorIndex");
	ASSERT_NE (index, nullptr);
	EXPECT_EQ (index->getValue (), -1);
	EXPECT_EQ (index->getMax (), 15);
	const Bytes before = project.bytes ();
	const int32 steps = project.history ()->countUndoSteps ();

	index->setValueAndNotify (4);
	EXPECT_EQ (project.history ()->countUndoSteps (), steps + 1);
	ASSERT_NE (project.history ()->getUndoAction (), nullptr);
	EXPECT_EQ (String (project.history ()->getUndoAction ()->getTitle ()), String ("Change Track Color"));
	EXPECT_EQ (MTrackEventColorController::storedIndexOf (project.trackA), 4);
	auto* spec = FCast<UColorValue> (colors.findValue ("colorSpec"));
	ASSERT_NE (spec, nullptr);
	EXPECT_EQ (spec->getARGB (), getEventColorSet (project.root.get ())->getColor (4).getARGB ());
	const Bytes after = project.bytes ();

	// The same choice again makes no step.
	index->setValueAndNotify (4);
	EXPECT_EQ (project.history ()->countUndoSteps (), steps + 1);

	ASSERT_TRUE (project.history ()->undo ());
	flushChanges (project);
	EXPECT_EQ (project.bytes (), before);
	EXPECT_EQ (index->getValue (), -1);
	ASSERT_TRUE (project.history ()->redo ());
	flushChanges (project);
	EXPECT_EQ (project.bytes (), after);
	EXPECT_EQ (index->getValue (), 4);
}

// A clone owns what it holds: it outlives the original, shows the track's
// colour with values of its own and follows the track's changes.
TEST (MTrackEventColorController, AClonedControllerOwnsItsReferencesAndValues)
{
	Project project;
	project.root->activate ();
	flushChanges (project);
	auto original = IPtr<MTrackEventColorController>::adopt (new MTrackEventColorController (project.trackA));
	UValue* mine = original->findValue ("colorIndex");
	mine->setValueAndNotify (3);
	auto copy = IPtr<MTrackEventColorController>::adopt (original->clone ());
	ASSERT_NE (copy, nullptr);
	EXPECT_STREQ (copy->getClassName (), "MTrackEventColorController");
	// Compared while the original lives: once it is gone its value's
	// address may be given to anything.
	UValue* theirs = copy->findValue ("colorIndex");
	ASSERT_NE (theirs, nullptr);
	EXPECT_NE (theirs, mine);
	original = nullptr;
	EXPECT_EQ (theirs->getValue (), 3);
	EXPECT_EQ (copy->getTrack (), project.trackA);
	ASSERT_TRUE (project.history ()->undo ());
	flushChanges (project);
	EXPECT_EQ (theirs->getValue (), -1) << "the copy observes the track's content itself";
}

// A custom colour shows its index in the set, -1 when the set has none
// like it; the effective colour is the custom one all the same.
TEST (MTrackEventColorController, CustomColorOutsideTheSetShowsMinusOne)
{
	Project project;
	UColorSet* set = getEventColorSet (project.root.get ());
	project.trackA->setInt (MColorCommand::kColorKey, int64 (set->getColor (2).getARGB ()));
	project.trackB->setInt (MColorCommand::kColorKey, int64 (0xFF010203u));
	MTrackEventColorController a (project.trackA), b (project.trackB);
	EXPECT_EQ (a.findValue ("colorIndex")->getValue (), 2);
	EXPECT_EQ (b.findValue ("colorIndex")->getValue (), -1);
	EXPECT_EQ (b.getEffectiveColor ().getARGB (), 0xFF010203u);
	EXPECT_EQ (b.findValue ("invcolor")->getValue (), 0);
	EXPECT_EQ (b.findValue ("nothing"), nullptr);
}

// The header's skin asks the track controller for "colorfield": a colour
// field bound to the track's "colorIndex" over the project's set.
TEST (MTrackEventColorController, HeaderSkinBuildsTheColorField)
{
	Project project;
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	const char* skin = R"(<skin><templates><template name="TrackControls" size="0,0,193,35">)"
	                   R"(<view name="colorfield" size="1,1,6,33"/><view name="colortrackname" size="11,2,170,15"/>)"
	                   R"(</template></templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (skin, (int32)std::strlen (skin), false, error, context)) << error.text8 ();
	// The project's own set: red, orange, amber and four more.
	auto* colours = new UColorSet (u"Event Colors");
	for (uint32 argb : {0xFFB8474Au, 0xFFC0703Au, 0xFFB89038u, 0xFF8C9440u, 0xFF4F9A55u, 0xFF3F9590u, 0xFF3C8DAEu})
		colours->addColor (String ("Color"), UColor (argb));
	project.root->setAttributeObject (PColorController::kEventColorKey, colours, 1);
	project.trackA->setInt (MColorCommand::kIndexKey, 6);
	auto controller = adoptPtr (new PTrackController (project.trackA));
	ASSERT_NE (controller->getColorController (), nullptr);
	UBaseView* view = wizard.createTemplateView ("TrackControls", static_cast<IController*> (controller.get ()));
	ASSERT_NE (view, nullptr);
	PTrackEventColorField* field = nullptr;
	PTrackEventColorTextEdit* name = nullptr;
	std::function<void (UView*)> find = [&] (UView* parent) {
		for (int32 i = 0; i < parent->countChildren (); i++)
		{
			if (!field)
				field = FCast<PTrackEventColorField> (parent->getChildAt (i));
			if (!name)
				name = FCast<PTrackEventColorTextEdit> (parent->getChildAt (i));
			find (parent->getChildAt (i));
		}
	};
	find (view);
	ASSERT_NE (field, nullptr);
	// The name reads on the track's colour: black on a bright one (amber,
	// index 2), white on a dark one (red, index 0).
	ASSERT_NE (name, nullptr);
	EXPECT_EQ (name->getValue (), controller->findValue ("name"));
	UValue* index = controller->getColorController ()->findValue ("colorIndex");
	index->setValueAndNotify (2);
	flushChanges (project);
	EXPECT_EQ (name->getFont ().getColor ().getARGB (), UColor (0).getARGB ());
	index->setValueAndNotify (0);
	flushChanges (project);
	EXPECT_EQ (name->getFont ().getColor ().getARGB (), UColor (1).getARGB ());
	index->setValueAndNotify (6);
	EXPECT_EQ (field->getValue (), controller->getColorController ()->findValue ("colorIndex"));
	EXPECT_EQ (field->getValue ()->getValue (), 6);
	EXPECT_EQ (field->getColorSet (), getEventColorSet (project.root.get ()));
	EXPECT_NE (controller->getObject ("color"), nullptr);
	view->release ();
	UIWizard::setCurrent (previous);
}

// The preference "Auto Track Color Mode": five entries under "Editing" /
// "Project & Mixer", stored as "Track" / "Auto Color Mode"; the stored
// choice and every later one drive the mode; a stored 5 (the category
// mode, not an entry) is honoured.
TEST (MTrackEventColorController, ThePreferenceReadsTheStoredModeAndDrivesIt)
{
	FDefaultPool& pool = FDefaultPool::instance ();
	MTrackEventColorController::shutDown ();
	auto manager = adoptPtr (new GPreferenceManager);
	GPreferenceManager* before = GPreferenceManager::install (manager.get ());
	for (int32 stored : {3, 5})
	{
		pool.removeGroup ("Track", 0);
		pool.findGroup ("Track", 0, true)->setInt ("Auto Color Mode", stored);
		ASSERT_TRUE (MTrackEventColorController::startUp ());
		EXPECT_EQ (MTrackAutoColor::getMode (), stored);
		UStringListValue* value = MTrackEventColorController::getModeValue ();
		ASSERT_NE (value, nullptr);
		EXPECT_EQ (value->getMax (), 4);
		auto* mode = static_cast<GPreferenceValue*> (manager->findPreference ("Track", "Auto Color Mode"));
		ASSERT_NE (mode, nullptr);
		EXPECT_EQ (mode->getName (), ConstString ("Auto Track Color Mode"));
		EXPECT_EQ (mode->getCategory (), ConstString ("Color"));
		std::vector<String> path = manager->getCategoryPath (mode);
		ASSERT_EQ (path.size (), 2u);
		EXPECT_EQ (path[0], ConstString ("Editing"));
		EXPECT_EQ (path[1], ConstString ("Project & Mixer"));
		value->setValueAndNotify (2);
		EXPECT_EQ (MTrackAutoColor::getMode (), 2);
		value->setValueAndNotify (0);
		EXPECT_EQ (MTrackAutoColor::getMode (), 0);
		EXPECT_TRUE (MTrackEventColorController::shutDown ());
		manager = adoptPtr (new GPreferenceManager);
		GPreferenceManager::install (manager.get ());
	}
	GPreferenceManager::install (before);
	pool.removeGroup ("Track", 0);
	MTrackEventColorController::startUp ();
}
