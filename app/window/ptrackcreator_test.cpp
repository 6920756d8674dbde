// The track creator: class names completed, limits, track-list tags, device
// folders filed in the same undo step; and the track search's completion.
#include "app/window/windowtestsupport.h"

#include "components/fcomponentregistry.h"
#include "core/istringmatcher.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mcommandpreparer.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tracks/mdevicetrack.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtrack.h"

#include "ui/controls/utextedit.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/uscrollview.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** The device track classes a test registers: a device track of the kind. */
template <int32 kind> FUnknown* trackCreatorTestDeviceTrack (FUnknown* context, FComponentDescription*, int64)
{
	FObject* object = nullptr;
	if (!context || context->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk)
		return nullptr;
	object->release ();
	auto* root = FCast<MRoot> (object);
	if (!root)
		return nullptr;
	return static_cast<FObject*> (static_cast<MEvent*> (new MDeviceTrackEvent (root, MTrackConnection (), kind)));
}

/** Installs the creator and the track classes; everything is taken back. */
struct CreatorScope : windowtest::WindowScope
{
	std::vector<std::u16string> warnings;
	std::function<void (const char16*)> previousReporter = PTrackCountLimits::reporter ();

	CreatorScope () : WindowScope (1)
	{
		PTrackCreator::install ();
			registerMarkerTrackComponent ();
		FComponentRegistry* registry = FComponentRegistry::instance ();
		registry->registerClass ("Track Class", "Group Channel", 0x7fffffff, &trackCreatorTestDeviceTrack<1>, kGroupId);
		registry->registerClass ("Track Class", "TransposeTrack", 0x7fffffff, &trackCreatorTestDeviceTrack<9>, kTransposeId);
		PTrackCountLimits::reporter () = [this] (const char16* text) { warnings.push_back (text); };
	}
	~CreatorScope ()
	{
		PTrackCountLimits::reporter () = previousReporter;
		FComponentRegistry::instance ()->removeById (kGroupId);
		FComponentRegistry::instance ()->removeById (kTransposeId);
		PTrackCreator::uninstall ();
	}

	MEvent* create (const char8* className)
	{
		ITrack3* face = root ()->createTrack (className);
		if (!face)
			return nullptr;
		FObject* object = nullptr;
		face->queryInterface (FObject::iid, reinterpret_cast<void**> (&object));
		face->release (); // the reference of the object face is the caller's
		return FCast<MEvent> (object);
	}
	/** Inserts the track at the top level as one recorded step (the
	 * insertion takes over the caller's reference). */
	bool insert (MEvent* track)
	{
		MCommandPreparer preparer (root ());
		preparer.insertTrack (track, root ()->getTrackList (), 0x7FFF, false);
		return preparer.commit (u"Add Track");
	}

	static constexpr const char* kGroupId = "projwin-group-01";
	static constexpr const char* kTransposeId = "projwin-transp-1";
};

} // namespace

TEST (TrackCreator, ShortNamesAreCompletedAndUnknownClassesGiveNothingWithoutAWarning)
{
	const struct
	{
		const char8* given;
		const char8* made;
	} names[] = {{"group", "Group Channel"}, {"transpose", "TransposeTrack"}, {"playorder", "Arranger"}, {"Audio", "Audio"}};
	for (const auto& entry : names)
		EXPECT_STREQ (PTrackCreator::completeClassName (entry.given), entry.made);

	CreatorScope scope;
	EXPECT_EQ (ITrackCreator::current (), PTrackCreator::instance ());
	EXPECT_EQ (scope.create ("playorder"), nullptr); // "Arranger" is not registered
	EXPECT_EQ (scope.create ("Video"), nullptr);
	EXPECT_TRUE (scope.warnings.empty ());
}

TEST (TrackCreator, TracksOfEveryClassGetTheirTrackListTagAndLimitsAreTold)
{
	CreatorScope scope;
	// Audio tracks need the studio's audio device; the other classes here
	// need nothing but the root.
	for (const char8* className : {"Marker", "group", "transpose"})
	{
		MEvent* track = scope.create (className);
		ASSERT_NE (track, nullptr) << className;
		EXPECT_EQ (track->findAttribute (PTrackCreator::kTrackListKey)->getInt (), 1) << className;
		track->release ();
	}
	// With two lists in the project window the current list's ID is the tag.
	ASSERT_NE (scope.openWindow (), nullptr);
	PTrackListCollection* lists = scope.controller ()->getTrackLists ();
	auto* lower = new PTrackList (scope.root (), 0);
	lists->addList (lower);
	lists->setCurrentList (lower);
	MEvent* tagged = scope.create ("Marker");
	ASSERT_NE (tagged, nullptr);
	EXPECT_EQ (tagged->findAttribute (PTrackCreator::kTrackListKey)->getInt (), 0);
	tagged->release ();

	// The feature table's one marker track is the project's own.
	auto readerBefore = PTrackCountLimits::maximumReader ();
	PTrackCountLimits::maximumReader () = [] (const char8* key, int32& value) {
		value = 1;
		return std::string (key) == "kMaxMarkerTracks";
	};
	EXPECT_EQ (scope.create ("Marker"), nullptr);
	PTrackCountLimits::maximumReader () = readerBefore;
	ASSERT_EQ (scope.warnings.size (), 1u);
	EXPECT_EQ (scope.warnings[0], u"Cannot add more tracks. The marker track count is at the limit.");
}

TEST (TrackCreator, AGroupTrackRecordedAtTheTopGoesIntoItsFolderInTheSameUndoStep)
{
	CreatorScope scope;
	MEvent* group = scope.create ("group");
	ASSERT_NE (group, nullptr);
	EXPECT_TRUE (PTrackCreator::instance ()->hasCreatedDeviceTrack ());
	ASSERT_TRUE (scope.insert (group));
	EXPECT_FALSE (PTrackCreator::instance ()->hasCreatedDeviceTrack ());
	MEvent* folder = scope.document->findDeviceFolder (1);
	ASSERT_NE (folder, nullptr);
	EXPECT_EQ (group->getParentNode (), folder->getChildNode ());
	EXPECT_EQ (String (folder->getNodeName ()), String (u"Group Tracks"));
	EXPECT_EQ (folder->findAttribute (PArrangement::kFixedHeightKey)->getInt (), 20);

	// A second group joins the same folder.
	MEvent* second = scope.create ("group");
	ASSERT_TRUE (scope.insert (second));
	EXPECT_EQ (second->getParentNode (), folder->getChildNode ());
	EXPECT_EQ (folder->getChildNode ()->countChildren (), 2);

	// Undoing both steps takes the tracks and the folder out.
	GActionProcessor* history = scope.root ()->getActionProcessor ();
	ASSERT_TRUE (history->undo ());
	ASSERT_TRUE (history->undo ());
	EXPECT_EQ (scope.document->findDeviceFolder (1), nullptr);
	ASSERT_TRUE (history->redo ());
	EXPECT_NE (scope.document->findDeviceFolder (1), nullptr);
}

TEST (TrackCreator, RemoteDeviceTracksStayWhereTheyAre)
{
	CreatorScope scope;
	const FUID device (0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
	ITrack3* face = PTrackCreator::instance ()->createDeviceTrack (static_cast<IProject2*> (scope.root ()),
	                                                                device.toTUID (), nullptr);
	ASSERT_NE (face, nullptr);
	FObject* object = nullptr;
	face->queryInterface (FObject::iid, reinterpret_cast<void**> (&object));
	face->release (); // the object face's reference is kept
	auto* track = FCast<MDeviceTrackEvent> (object);
	ASSERT_NE (track, nullptr);
	EXPECT_EQ (track->getDeviceKind (), 9);
	EXPECT_FALSE (PTrackCreator::instance ()->hasCreatedDeviceTrack ());
	ASSERT_TRUE (scope.insert (track));
	EXPECT_EQ (track->getParentNode (), scope.root ()->getTrackList ());
	EXPECT_EQ (PTrackCreator::instance ()->createDeviceTrack (nullptr, device.toTUID (), nullptr), nullptr);
}

TEST (TrackSearch, ChoosingATrackSelectsOnlyItAndAnythingElseChangesNothing)
{
	// More tracks than the window shows: the chosen one comes into view.
	constexpr int32 kTracks = 40;
	windowtest::WindowScope scope (kTracks);
	ASSERT_NE (scope.openWindow (), nullptr);
	PTrackListCollection* lists = scope.controller ()->getTrackLists ();
	PTrackList* list = lists->getList (0);
	list->relayout ();
	UpdateHandler::instance ()->flushDeferred (nullptr); // the rows laid out, as the main loop has them
	UView* rows = list->getView ();
	ASSERT_NE (rows, nullptr);
	auto* scroller = FCast<UScrollView> (rows->findScrollView (3));
	ASSERT_NE (scroller, nullptr);
	auto search = adoptPtr (new PSelectTrackAutoComplete (lists));
	void* face = nullptr;
	ASSERT_EQ (search->queryInterface (IAutoCompleteTarget::iid, &face), kResultOk);
	auto target = IPtr<IAutoCompleteTarget>::adopt (static_cast<IAutoCompleteTarget*> (face));
	auto candidates = IPtr<IObjectDescriptionList>::adopt (createObjectDescriptionList ());
	target->fillDescriptions (candidates.get ());
	ASSERT_EQ (candidates->count (), kTracks);
	EXPECT_EQ (String (candidates->at (1)->getName ()), String (u"In 2"));

	const int32 last = kTracks - 1;
	auto shown = [&] {
		URect visible;
		const int32 top = list->getPosition (last);
		return rows->getVisibleRect (visible) && top >= visible.top &&
		       top + list->getEntry (last)->getHeight () <= visible.bottom;
	};
	ASSERT_FALSE (shown ()) << "the window shows every row";
	lists->getEntry (0)->setSelected (true);
	target->selectObject (candidates->at (last)->getObject ());
	EXPECT_FALSE (lists->getEntry (0)->isSelected ());
	EXPECT_TRUE (lists->getEntry (last)->isSelected ());
	EXPECT_TRUE (shown ()) << "scrolled to the chosen track";
	EXPECT_GT (scroller->getVerticalPosition (), 0);

	target->selectObject (static_cast<FObject*> (scope.root ())); // not a track
	EXPECT_TRUE (lists->getEntry (last)->isSelected ());
	UValue* field = scope.controller ()->findValue ("searchTracks");
	ASSERT_NE (field, nullptr);
	EXPECT_EQ (scope.controller ()->findValue ("searchTracks"), field);
}

// The shipped skin heads the track list with the search field: the
// controller's "searchTracks" value in a text edit.
TEST (TrackSearch, TheShippedSkinHeadsTheTrackListWithTheSearchField)
{
	windowtest::WindowScope scope (3);
	ASSERT_NE (scope.openWindow (), nullptr);
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	std::string error;
	const bool loaded = uitest::loadSkinFile (wizard, std::string (VD_SHARE_DIR) + "/Skins/skin/skin.xml", error);
	EXPECT_TRUE (loaded) << error;
	auto view = IPtr<UBaseView>::adopt (
	    loaded ? wizard.createTemplateView ("TrackListHeader", static_cast<IController*> (scope.controller ())) : nullptr);
	UValue* field = scope.controller ()->findValue ("searchTracks");
	EXPECT_TRUE (view && field && uitest::findBoundControl<UTextEdit> (*view, field));
	UIWizard::setCurrent (previous);
}
