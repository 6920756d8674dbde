// The event area's commands through the project window's command path:
// selection commands, copy and paste, range edits, stacking and groups, and
// the room for new tracks.
#include "app/window/windowtestsupport.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audio/tracks/maudiotrack.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/audiomemorystream.h"
#include "core/fmessage.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/tracklist/ptracklist.h"
#include "editors/tracklist/meditgrouphandler.h"
#include "editors/tracklist/editgrouptestsupport.h"
#include "model/tracks/mfoldertrack.h"
#include "editors/tracklist/editunitfactory.h"
#include "editors/timeedit/timeedittestsupport.h"
#include "editors/tracklist/paudiotrackview.h"
#include "editors/tracklist/paudiotrackcontroller.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "framework/edit/geditcontroller.h"
#include "framework/preferences/gpreference.h"
#include "editors/tracklist/ptvlfeedback.h"
#include "model/tracks/mlanenode.h"
#include "ui/graphics/ucolorset.h"
#include "editors/timeviews/meventimage.h"
#include "editors/timeviews/pcolorcontroller.h"
#include "model/commands/mattributecommands.h"
#include "editors/transport/transportdevice.h"
#include "transport/tgtransport.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/commands/geditmodifiers.h"
#include "model/commands/commandtestsupport.h"
#include "model/context/mcontext.h"
#include "model/data/mtransfermatrix.h"
#include "model/data/prangeselection.h"
#include "model/tracks/mtracklist.h"
#include "objects/cmarray.h"
#include "pool/pooltestsupport.h"
#include "storage/fnpath.h"
#include "ui/dnd/udatapackage.h"
#include "vdtest/tempfolder.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ugeometry.h"
#include "ui/controls/uscale.h"
#include "ui/dnd/uclipboard.h"
#include "ui/dnd/udragpack.h"
#include "ui/views/uscrollview.h"
#include "values/uintvalue.h"

#include "model/tempo/msignaturetrack.h"
#include "model/tempo/mmarkertrack.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using windowtest::WindowScope;

namespace {

/** A project window with two audio tracks and events at the given spans
 * (track, start, end), the event area found. */
struct EventArea : WindowScope
{
	std::vector<MEvent*> events;
	PTrackViewList* views = nullptr;

	struct Span
	{
		int32 track;
		double start, end;
	};
	explicit EventArea (std::initializer_list<Span> spans, int32 tracks = 2) : WindowScope (tracks)
	{
		for (const Span& span : spans)
		{
			auto* event = new MAudioEvent;
			event->setStart (span.start);
			MDataNode* node = root ()->getTrackList ()->childAt (span.track)->getChildNode ();
			// The length in the event's own unit, from seconds.
			IPtr<MContext> context = adoptPtr (MContext::contextForNode (node));
			context->setEventLengthGlobal (event, span.end - span.start);
			node->insertChild (event);
			events.push_back (event);
		}
		if (!openWindow ())
			return;
		controller ()->getTrackLists ()->updateAll ();
		for (int32 i = 0; i < controller ()->countViews () && !views; i++)
			views = FCast<PTrackViewList> (controller ()->getView (i));
	}
	/** Selected behind the selection's back, as a click leaves them. */
	void select (std::initializer_list<int32> which, bool on = true)
	{
		for (int32 i : which)
			events[size_t (i)]->setSelected (on);
		views->getSelection ()->reset ();
	}
	MEvent* track (int32 index) const { return root ()->getTrackList ()->childAt (index); }
	/** A drag of the selection pressed at the point has entered the list
	 * (its feedback made); null when the list refused it. */
	IPtr<UDragPack> dragSelection (const UPoint& press, URect* draggedOut = nullptr) const
	{
		pressAt (press);
		auto pack = adoptPtr (new UDragPack (views->getSelection (), views, 0));
		URect dragged;
		if (views->getSelectionRect (views->getSelection (), dragged))
			pack->setDragRect (dragged);
		if (draggedOut)
			*draggedOut = dragged;
		return views->onDragEnter (press, pack.get ()) ? pack : IPtr<UDragPack> ();
	}
	/** That many selected half-second events on the track, one a second from 0. */
	void addSelected (int32 index, int32 count)
	{
		MDataNode* node = track (index)->getChildNode ();
		IPtr<MContext> context = adoptPtr (MContext::contextForNode (node));
		for (int32 i = 0; i < count; i++)
		{
			auto* event = new MAudioEvent;
			event->setStart (i);
			context->setEventLengthGlobal (event, 0.5);
			node->insertChild (event);
			event->setSelected (true);
		}
		views->getSelection ()->reset ();
	}
	int32 countOn (int32 index) const { return track (index)->getChildNode ()->countChildren (); }
	std::vector<bool> selected () const
	{
		std::vector<bool> out;
		for (MEvent* event : events)
			out.push_back (event->isSelected ());
		return out;
	}
	/** A range selection over the rows (one tab each) becomes the view's. */
	PRangeSelection* useRange (double start, double end, std::initializer_list<int32> rows)
	{
		rowsScale = adoptPtr (new UScale (1., 1., 1.));
		for (int32 i = 0; i < views->countRows (); i++)
			rowsScale->addTab (i * 40);
		auto* range = new PRangeSelection (static_cast<CmObject*> (static_cast<PTimeView*> (views)), rowsScale.get ());
		range->select (TTime (secondsDomain, start), TTime (secondsDomain, end));
		for (int32 row : rows)
			range->addTrack (row);
		views->setSelection (range);
		return range;
	}
	std::u16string undoTitle () const
	{
		GAction* step = root ()->getActionProcessor ()->getUndoAction ();
		return step ? std::u16string (step->getTitle ().text16 ()) : std::u16string ();
	}
	IPtr<UScale> rowsScale;
	/** A clip of that many seconds at 44.1 kHz in the project's pool, as
	 * every take of the program has one; null when the pool refuses it. */
	IPtr<PAudioClip> pooledClip (int32 seconds) const
	{
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleRate (44100.f);
		std::vector<int16> frames (size_t (44100) * size_t (seconds), 100);
		memory->write (int32 (frames.size ()), frames.data ());
		auto clip = adoptPtr (new PAudioClip (memory.get ()));
		auto* pool = FCast<PPool> (root ()->getPoolObject ());
		return pool && pool->addMedium (clip.get ()) ? clip : IPtr<PAudioClip> ();
	}

	/** Takes of the clip on the first track: 1-5 s and 4-8 s crossfaded
	 * over 4-5 s, and one at 10 s. */
	bool addCrossfadedTakes (PAudioClip* clip, MAudioEvent* (&takes)[3]) const
	{
		for (int32 i = 0; i < 3; i++)
		{
			takes[i] = new MAudioEvent (clip);
			takes[i]->setStart (i == 0 ? 1. : i == 1 ? 4. : 10.);
			takes[i]->setLength (44100. * 4.);
			if (!track (0)->getChildNode ()->insertChild (takes[i]))
				return false;
		}
		takes[0]->linkCrossfadePartner (takes[1]);
		return true;
	}
	/** The same on a pooled clip of ten seconds of the area's own. */
	bool addCrossfadedTakes (MAudioEvent* (&takes)[3]) const
	{
		IPtr<PAudioClip> clip = pooledClip (10);
		return clip && addCrossfadedTakes (clip.get (), takes);
	}

	/** The root's stored form: undo must give it back byte for byte. */
	std::vector<uint8> bytes () const
	{
		FMemoryStream stream;
		{
			FNewArchive writer (&stream, true);
			EXPECT_TRUE (writer.writeObject (root ()));
		}
		return std::vector<uint8> (stream.getData (), stream.getData () + stream.getSize ());
	}
	/** The middle of a row (past the last row: that many rows further). */
	int32 rowY (int32 row) const
	{
		int32 top = 0, height = 0;
		const int32 rows = views->countRows ();
		const int32 shown = std::min (row, rows - 1);
		views->getTrackRow (views->getRowTrack (shown), top, height);
		return top + height / 2 + (row - shown) * height;
	}
	/** A drag's end as the viewer sends it: the grabbed block's left edge
	 * from (time, row) to (time, row). */
	int32 drag (const char8* name, double fromTime, int32 fromRow, double toTime, int32 toRow, MEvent* grabbed,
	            int32 lightCopy = 0)
	{
		auto action = adoptPtr (new GAction ("Edit", name));
		action->setObjectAttribute ("Origin", new UPoint (views->pixelAt (fromTime), rowY (fromRow)), true);
		action->setObjectAttribute ("Destination", new UPoint (views->pixelAt (toTime), rowY (toRow)), true);
		action->setObjectAttribute ("RefObject", grabbed, false);
		if (lightCopy)
			action->setIntAttribute ("LightCopy", 1);
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get (), false);
		return views->handleMessage (message.get ());
	}
	double startOf (MEvent* event) const
	{
		MEditContext* context = views->findContext (event);
		return context ? context->getGlobalStart (event) : -1.;
	}
	MEvent* trackOf (MEvent* event) const
	{
		for (int32 i = 0; i < root ()->getTrackList ()->countChildren (); i++)
			if (track (i)->getChildNode () == event->getParentNode ())
				return track (i);
		return nullptr;
	}
	bool undo () { return root ()->getActionProcessor ()->undo (); }
	/** The two first tracks into a new folder by the track list's "Tracks To
	 * Folder"; the folder, or null when the list refused. */
	MFolderTrack* foldFirstTwo () const { return foldTwo (0); }
	/** The tracks first and first + 1 into a new folder, as foldFirstTwo. */
	MFolderTrack* foldTwo (int32 first) const
	{
		PTrackList* list = controller ()->getTrackLists ()->getList (0);
		list->deselectAll ();
		list->selectTrack (track (first), true);
		list->selectTrack (track (first + 1), true);
		auto fold = adoptPtr (new GAction ("Project", "Folding: Tracks To Folder"));
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", fold.get (), false);
		if (list->handleMessage (message.get ()) != 1)
			return nullptr;
		MFolderTrack* folder = nullptr;
		for (int32 i = 0; i < root ()->getTrackList ()->countChildren () && !folder; i++)
			folder = FCast<MFolderTrack> (track (i));
		return folder;
	}
	/** The mouse pressed at the point of the area, as a drag starts. */
	void pressAt (const UPoint& local) const
	{
		// The screen point the drag's start converts back from.
		UPoint origin (0, 0);
		views->screenToLocal (origin);
		const UPoint at (local.x - origin.x, local.y - origin.y);
		if (UController* ui = UController::instance ())
			ui->setMouseDown (Point (at.x, at.y), 1);
	}
	/** The global starts of a track's events, in order. */
	std::vector<double> startsOn (int32 index) const
	{
		std::vector<double> out;
		MDataNode* node = track (index)->getChildNode ();
		MEditContext* row = views->getViewContextAt (index);
		for (int32 i = 0; i < node->countChildren (); i++)
			out.push_back (row->getGlobalStart (node->childAt (i)));
		std::sort (out.begin (), out.end ());
		return out;
	}
};

/** Snapping on in the editor's "Shuffle" mode while the scope lives. */
struct ShuffleScope
{
	PSnapper* snapper;
	MTimeEditController* editor;
	int32 modeWas = 0;
	IPtr<UValue> snapWas;
	IPtr<UIntValue> snapOn = adoptPtr (new UIntValue (0, 1));
	explicit ShuffleScope (const EventArea& area)
	: snapper (dynamic_cast<PSnapper*> (area.views->getSnapper ())), editor (area.editController ())
	{
		if (!snapper)
			return;
		modeWas = snapper->getModeValue ()->getValue ();
		snapWas = sharePtr (editor->getSnapSwitch ());
		snapOn->setValue (1);
		editor->setSnapSwitch (snapOn.get ());
		snapper->getModeValue ()->setValueAndNotify (PSnapper::kShuffle);
	}
	~ShuffleScope ()
	{
		if (!snapper)
			return;
		snapper->getModeValue ()->setValueAndNotify (modeWas);
		editor->setSnapSwitch (snapWas.get ());
	}
};

/** The limits alert's messages while the scope lives. */
struct LimitMessages
{
	std::vector<std::u16string> shown;
	std::function<void (const char16*)> before = PTrackCountLimits::reporter ();
	LimitMessages ()
	{
		PTrackCountLimits::reporter () = [this] (const char16* text) { shown.push_back (text); };
	}
	~LimitMessages () { PTrackCountLimits::reporter () = before; }
};

/** A feature table of the test's own while the scope lives. */
struct FeatureTable
{
	std::map<std::string, int32> values;
	std::function<bool (const char8*, int32&)> before = PTrackCountLimits::maximumReader ();
	FeatureTable ()
	{
		PTrackCountLimits::maximumReader () = [this] (const char8* key, int32& value) {
			auto found = values.find (key);
			if (found == values.end ())
				return false;
			value = found->second;
			return true;
		};
	}
	~FeatureTable () { PTrackCountLimits::maximumReader () = before; }
};

} // namespace

TEST (EventAreaCommands, SelectionCommandsFollowTheRowsAndAskingChangesNothing)
{
	EventArea area ({{0, 1., 2.}, {1, 3., 4.}, {1, 6., 7.}});
	ASSERT_NE (area.views, nullptr);
	auto transport = adoptPtr (new TGTransport);

	EXPECT_EQ (area.command ("Edit", "Select All", true), 1);
	EXPECT_EQ (area.selected (), (std::vector<bool> {false, false, false})) << "asking selects nothing";
	EXPECT_EQ (area.command ("Edit", "Select None", true), -1) << "nothing to deselect";
	EXPECT_EQ (area.command ("Edit", "Select All", false), 1);
	EXPECT_EQ (area.selected (), (std::vector<bool> {true, true, true}));
	EXPECT_EQ (area.command ("Edit", "Select None", true), 1);
	EXPECT_EQ (area.command ("Edit", "Select None", false), 1);
	EXPECT_EQ (area.selected (), (std::vector<bool> {false, false, false}));

	// The loop from 2 s to 6.5 s: the first event ends at the left locator
	// and stays out; equal locators are refused.
	transport->setCycle (TTime (secondsDomain, 2.), TTime (secondsDomain, 2.));
	EXPECT_EQ (area.command ("Edit", "Select in Loop", true), -1);
	transport->setCycle (TTime (secondsDomain, 2.), TTime (secondsDomain, 6.5));
	EXPECT_EQ (area.command ("Edit", "Select in Loop", false), 1);
	EXPECT_EQ (area.selected (), (std::vector<bool> {false, true, true}));

	// The selected track's events alone.
	area.controller ()->getTrackLists ()->deselectAll ();
	area.controller ()->getTrackLists ()->selectTrack (area.track (0), true);
	EXPECT_EQ (area.command ("Edit", "Select All on Tracks", false), 1);
	EXPECT_EQ (area.selected (), (std::vector<bool> {true, false, false}));
	EXPECT_EQ (area.command ("Edit", "Invert Selection", false), 1);
	EXPECT_EQ (area.selected (), (std::vector<bool> {false, true, true}));

	// "Lock" and "Unlock" are not the event area's: they pass on.
	for (const char8* name : {"Lock", "Unlock"})
	{
		auto action = adoptPtr (new GAction ("Edit", name));
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get (), false);
		EXPECT_EQ (area.views->handleMessage (message.get ()), 0) << name;
	}
}

TEST (EventAreaCommands, SelectAllOfARangeSpansTheEventsAndSelectInLoopCoversEveryTrack)
{
	// All events later than two days: the range still starts at the first.
	EventArea area ({{0, 200000., 200002.}, {0, 200005., 200006.}});
	ASSERT_NE (area.views, nullptr);
	PRangeSelection* range = area.useRange (0., 1., {});
	EXPECT_EQ (area.command ("Edit", "Select All", false), 1);
	TTime start, end;
	range->getRange (start, end);
	EXPECT_DOUBLE_EQ (start.seconds (), 200000.);
	EXPECT_DOUBLE_EQ (end.seconds (), 200006.);
	EXPECT_TRUE (range->isTrackSelected (0));
	EXPECT_FALSE (range->isTrackSelected (1)) << "a row without events leaves the range";

	auto transport = adoptPtr (new TGTransport);
	transport->setCycle (TTime (secondsDomain, 10.), TTime (secondsDomain, 20.));
	EXPECT_EQ (area.command ("Edit", "Select in Loop", false), 1);
	EXPECT_TRUE (range->isAllTracks ());
	EXPECT_EQ (range->getLastTrack (), 1) << "no track index past the last row";
}

TEST (EventAreaCommands, CopyAndPasteGoThroughTheClipboardAsOneStepWithNewTracksBelow)
{
	EventArea area ({{0, 1., 2.}, {1, 3., 4.}});
	ASSERT_NE (area.views, nullptr);
	EXPECT_EQ (area.command ("Edit", "Copy", true), -1) << "nothing selected";
	area.select ({0, 1});
	EXPECT_EQ (area.command ("Edit", "Copy", false), 1);
	IPtr<CmObject> held = UClipboard::getObject ("MTransferMatrix");
	auto* matrix = FCast<MTransferMatrix> (held.get ());
	ASSERT_NE (matrix, nullptr);
	ASSERT_EQ (matrix->countTracks (), 2);
	EXPECT_DOUBLE_EQ (matrix->getLinearRange ().start, 1.);
	EXPECT_DOUBLE_EQ (matrix->getLinearRange ().end, 4.);
	EXPECT_EQ (matrix->getTrack (1)->row, 1);

	// Pasted at origin from the second track on: the second row's copy
	// needs a track below the last row.
	area.controller ()->getTrackLists ()->deselectAll ();
	area.controller ()->getTrackLists ()->selectTrack (area.track (1), true);
	EXPECT_EQ (area.command ("Edit", "Paste at Origin", true), 1);
	EXPECT_EQ (area.command ("Edit", "Paste at Origin", false), 1);
	ASSERT_EQ (area.root ()->getTrackList ()->countChildren (), 3);
	EXPECT_EQ (area.countOn (1), 2);
	EXPECT_EQ (area.countOn (2), 1);
	MEvent* pasted = area.track (2)->getChildNode ()->childAt (0);
	EXPECT_DOUBLE_EQ (pasted->getStart (), 3.);
	EXPECT_EQ (area.undoTitle (), u"Paste");
	ASSERT_TRUE (area.root ()->getActionProcessor ()->undo ());
	EXPECT_EQ (area.root ()->getTrackList ()->countChildren (), 2);
	EXPECT_EQ (area.countOn (1), 1);

	// Where no track may be made, the copy that needs one stays out.
	area.views->disallowTrackInsertion ();
	EXPECT_EQ (area.command ("Edit", "Paste at Origin", false), 1);
	EXPECT_EQ (area.root ()->getTrackList ()->countChildren (), 2);
	EXPECT_EQ (area.countOn (1), 2);
	UClipboard::setData (nullptr);
}

// The window's Paste and the edit unit's paste are one path: the unit's
// paste places a matrix on the rows (new tracks below) as the command does,
// a range selection moves over what was pasted in the same step, and undo
// gives the project's stored bytes back.
TEST (EventAreaCommands, PasteRunsThroughTheEditUnitAndUndoRestoresTheBytes)
{
	EventArea area ({{0, 1., 2.}, {1, 3., 4.}});
	ASSERT_NE (area.views, nullptr);
	area.select ({0, 1});
	ASSERT_EQ (area.command ("Edit", "Copy", false), 1);
	area.select ({0, 1}, false);
	const commandtest::Bytes before = commandtest::storedBytes (*area.root ());

	// The unit's own paste, at origin from row 1: the second copy needs a
	// track below the last row, which only the track list's placement makes.
	MEditUnit& unit = *area.views;
	EXPECT_EQ (unit.paste (nullptr, nullptr, false, true, true, 0.), 1) << "asking changes nothing";
	EXPECT_EQ (commandtest::storedBytes (*area.root ()), before);
	ASSERT_EQ (unit.paste (nullptr, nullptr, false, false, true, 0., nullptr, 1), 1);
	ASSERT_EQ (area.root ()->getTrackList ()->countChildren (), 3);
	EXPECT_EQ (area.countOn (1), 2);
	EXPECT_EQ (area.countOn (2), 1);
	EXPECT_EQ (area.undoTitle (), u"Paste");
	ASSERT_TRUE (area.root ()->getActionProcessor ()->undo ());
	EXPECT_EQ (commandtest::storedBytes (*area.root ()), before);

	// The command with a range on row 1 from 6 s: both copies from there,
	// in one step.
	area.useRange (6., 7., {1});
	ASSERT_EQ (area.command ("Edit", "Paste", false), 1);
	EXPECT_EQ (area.countOn (1), 2);
	ASSERT_EQ (area.root ()->getTrackList ()->countChildren (), 3);
	MEvent* first = area.track (1)->getChildNode ()->childAt (1);
	EXPECT_NEAR (area.views->getViewContextAt (1)->getGlobalStart (first), 6., 1e-9);
	EXPECT_EQ (area.undoTitle (), u"Paste");
	ASSERT_TRUE (area.root ()->getActionProcessor ()->undo ());
	EXPECT_EQ (commandtest::storedBytes (*area.root ()), before);
	UClipboard::setData (nullptr);
}

// A pasted take keeps its length: the span's end counts in seconds, the
// take's length in its clip's samples (a second came back one sample's
// worth long and vanished from the row).
TEST (EventAreaCommands, APastedTakeKeepsItsLength)
{
	EventArea area ({});
	ASSERT_NE (area.views, nullptr);
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->setSampleRate (44100.f);
	std::vector<int16> frames (44100, 100);
	memory->write (int32 (frames.size ()), frames.data ());
	auto clip = adoptPtr (new PAudioClip (memory.get ()));
	auto* take = new MAudioEvent (clip.get ());
	take->setStart (1.);
	take->setLength (44100.);
	ASSERT_TRUE (area.track (0)->getChildNode ()->insertChild (take));
	area.events.push_back (take);
	area.select ({0});
	ASSERT_EQ (area.command ("Edit", "Copy", false), 1);
	area.controller ()->getTrackLists ()->selectTrack (area.track (1), true);
	area.editController ()->setPosition (TTime (secondsDomain, 3.), true);
	ASSERT_EQ (area.command ("Edit", "Paste", false), 1);
	ASSERT_EQ (area.countOn (1), 1);
	MEvent* pasted = area.track (1)->getChildNode ()->childAt (0);
	MEditContext* row = area.views->getViewContextAt (1);
	EXPECT_NEAR (row->getGlobalStart (pasted), 3., 1e-9);
	EXPECT_NEAR (row->getGlobalEnd (pasted), 4., 1e-6);
	EXPECT_TRUE (pasted->isSelected ()) << "a paste without a range selects what it placed";

	// With a snap point half a second in, the snap point lands on the cursor.
	ASSERT_TRUE (area.root ()->getActionProcessor ()->undo ());
	take->setSnapPoint (22050.);
	take->setSelected (true);
	area.views->getSelection ()->reset ();
	ASSERT_EQ (area.command ("Edit", "Copy", false), 1);
	ASSERT_EQ (area.command ("Edit", "Paste", false), 1);
	ASSERT_EQ (area.countOn (1), 1);
	pasted = area.track (1)->getChildNode ()->childAt (0);
	EXPECT_NEAR (row->getGlobalStart (pasted), 2.5, 1e-6);
	EXPECT_NEAR (row->getGlobalEnd (pasted), 3.5, 1e-6);
	UClipboard::setData (nullptr);
}

// A paste lands nothing before the project's start: a take whose snap
// point, half a second in, is placed on a cursor nearer to 0 loses its head
// there, and one whose snap point is its end placed on 0 would lie wholly
// before it: the paste is refused and nothing changes. Paste Time where the
// time cannot be made (a position-locked take after the cursor) is refused
// too, instead of laying the copy over the take that was to move.
TEST (EventAreaCommands, APasteLandsNothingBeforeZeroNorOverTimeThatCannotBeMade)
{
	const struct
	{
		const char* what;
		const char8* command;
		double snap, cursor; // the snap point (seconds into the take), the cursor
		bool lockLater;      // a position-locked take at 5 s on the pasted row
		int32 answer;
		double start, end; // the pasted take's span
	} cases[] = {
	    {"clear of 0", "Paste", 0.5, 0.6, false, 1, 0.1, 1.1},
	    {"the head before 0", "Paste", 0.5, 0.2, false, 1, 0., 0.7},
	    {"the snap point on 0", "Paste", 0.5, 0., false, 1, 0., 0.5},
	    {"wholly before 0", "Paste", 1., 0., false, -1, 0., 0.},
	    {"time past a locked take", "Paste Time", 0., 3., true, -1, 0., 0.},
	    {"time with nothing locked", "Paste Time", 0., 3., false, 1, 3., 4.},
	};
	for (const auto& c : cases)
	{
		EventArea area ({});
		ASSERT_NE (area.views, nullptr);
		IPtr<PAudioClip> clip = area.pooledClip (2);
		ASSERT_TRUE (clip);
		auto* take = new MAudioEvent (clip.get ());
		take->setStart (3.);
		take->setLength (44100.);
		take->setPriority (1);
		if (c.snap > 0.)
			take->setSnapPoint (44100. * c.snap);
		ASSERT_TRUE (area.track (0)->getChildNode ()->insertChild (take));
		area.events.push_back (take);
		if (c.lockLater)
		{
			auto* later = new MAudioEvent (clip.get ());
			later->setStart (5.);
			later->setLength (44100.);
			later->setPriority (1);
			later->setEditLock (1);
			ASSERT_TRUE (area.track (1)->getChildNode ()->insertChild (later));
		}
		area.select ({0});
		ASSERT_EQ (area.command ("Edit", "Copy", false), 1) << c.what;
		area.select ({0}, false);
		area.controller ()->getTrackLists ()->selectTrack (area.track (1), true);
		area.editController ()->setPosition (TTime (secondsDomain, c.cursor), true);
		const int32 before = area.countOn (1);
		const std::vector<uint8> bytes = area.bytes ();
		EXPECT_EQ (area.command ("Edit", c.command, false), c.answer) << c.what;
		if (c.answer != 1)
		{
			EXPECT_EQ (area.bytes (), bytes) << c.what << ": nothing changed";
			UClipboard::setData (nullptr);
			continue;
		}
		ASSERT_EQ (area.countOn (1), before + 1) << c.what;
		MEditContext* row = area.views->getViewContextAt (1);
		MEvent* pasted = nullptr;
		for (int32 i = 0; i < area.countOn (1); i++)
			if (MEvent* event = area.track (1)->getChildNode ()->childAt (i); event->isSelected ())
				pasted = event;
		ASSERT_NE (pasted, nullptr) << c.what;
		EXPECT_NEAR (row->getGlobalStart (pasted), c.start, 1e-6) << c.what;
		EXPECT_NEAR (row->getGlobalEnd (pasted), c.end, 1e-6) << c.what;
		ASSERT_TRUE (area.undo ()) << c.what;
		EXPECT_EQ (area.bytes (), bytes) << c.what << ": undo";
		UClipboard::setData (nullptr);
	}
}

// Delete over a range that starts or ends inside a crossfade cannot cut
// the events there (the cut drops the piece inside the crossfade): they
// stay whole, and the user reads why in the program's message instead of
// seeing nothing happen. A range clear of the crossfade deletes as ever,
// told nothing.
TEST (EventAreaCommands, DeleteOfARangeInsideACrossfadeTellsWhyNothingChanged)
{
	EventArea area ({});
	ASSERT_NE (area.views, nullptr);
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->setSampleRate (44100.f);
	std::vector<int16> frames (44100 * 10, 100);
	memory->write (int32 (frames.size ()), frames.data ());
	auto clip = adoptPtr (new PAudioClip (memory.get ()));
	MAudioEvent* takes[2] = {};
	for (int32 i = 0; i < 2; i++)
	{
		takes[i] = new MAudioEvent (clip.get ());
		takes[i]->setStart (i == 0 ? 1. : 4.);
		takes[i]->setLength (44100. * 4.); // 1-5 s and 4-8 s: a crossfade over 4-5 s
		ASSERT_TRUE (area.track (0)->getChildNode ()->insertChild (takes[i]));
		area.events.push_back (takes[i]);
	}
	takes[0]->linkCrossfadePartner (takes[1]);
	static std::vector<std::u16string> told;
	told.clear ();
	auto popupsBefore = uiServices ().showPopupMessage;
	uiServices ().showPopupMessage = [] (const char16* text, int32) { told.emplace_back (text ? text : u""); };
	const struct
	{
		const char* what;
		double start, end;
		bool tells;
	} cases[] = {
	    {"inside the crossfade", 4.2, 4.8, true},
	    {"ending inside it", 2., 4.5, true},
	    {"clear of it", 2., 3., false},
	};
	for (const auto& c : cases)
	{
		told.clear ();
		area.useRange (c.start, c.end, {0});
		EXPECT_EQ (area.command ("Edit", "Delete", false), 1) << c.what;
		ASSERT_EQ (told.size (), c.tells ? 1u : 0u) << c.what;
		if (c.tells)
		{
			EXPECT_NE (told[0].find (u"inside a crossfade"), std::u16string::npos) << c.what;
			EXPECT_EQ (takes[1]->getParentNode (), area.track (0)->getChildNode ()) << c.what << ": the second take whole";
			EXPECT_DOUBLE_EQ (takes[1]->getStart (), 4.) << c.what;
			// The first take's cut clear of the crossfade is made.
			if (area.countOn (0) != 2)
			{
				ASSERT_TRUE (area.root ()->getActionProcessor ()->undo ());
			}
		}
		else
		{
			EXPECT_EQ (area.countOn (0), 3) << c.what << ": the first take cut in two";
			EXPECT_EQ (area.undoTitle (), u"Delete");
			ASSERT_TRUE (area.root ()->getActionProcessor ()->undo ());
			EXPECT_EQ (area.countOn (0), 2);
		}
	}
	uiServices ().showPopupMessage = popupsBefore;
}

// Time deleted or inserted, or a range split, with an edge inside a
// crossfade cannot cut the takes there: they would keep their place while
// the later material slid over them, or lose the piece in the crossfade.
// The step is refused whole, told once in the program's message, and the
// project stays as it was (Cut Time's copy stays on the clipboard);
// clear of the crossfade the edit runs as ever and undo gives the stored
// project back.
TEST (EventAreaCommands, TimeEditsInsideACrossfadeAreRefusedAndTold)
{
	const struct
	{
		const char8* name;
		double start, end;
		bool refused;
	} cases[] = {
	    {"Delete Time", 4.2, 4.8, true},  {"Delete Time", 2., 4.5, true},     {"Delete Time", 4.5, 6., true},
	    {"Delete Time", 2., 3., false},   {"Cut Time", 2., 4.5, true},        {"Cut Time", 0.5, 1.5, false},
	    {"Insert Silence", 4.5, 6., true}, {"Insert Silence", 2., 4.5, false},
	    // A split there leaves a piece wholly in the crossfade, which the
	    // split drops: 2-4.5 s lost the second take's 4-4.5 s untold.
	    {"Split Range", 2., 4.5, true},    {"Split Range", 4.2, 6., true},    {"Split Range", 4., 5., true},
	    {"Split Range", 2., 3., false},    {"Split Range", 0.5, 2., false},
	};
	static std::vector<std::u16string> told;
	auto popupsBefore = uiServices ().showPopupMessage;
	uiServices ().showPopupMessage = [] (const char16* text, int32) { told.emplace_back (text ? text : u""); };
	for (const auto& c : cases)
	{
		EventArea area ({});
		ASSERT_NE (area.views, nullptr);
		IPtr<PAudioClip> clip = area.pooledClip (10);
		ASSERT_TRUE (clip);
		MAudioEvent* takes[3] = {};
		ASSERT_TRUE (area.addCrossfadedTakes (clip.get (), takes));
		const std::vector<uint8> before = area.bytes ();
		UClipboard::setData (nullptr);
		told.clear ();
		area.useRange (c.start, c.end, {0});
		const std::string what = std::string (c.name) + " " + std::to_string (c.start) + "-" + std::to_string (c.end);
		EXPECT_EQ (area.command ("Edit", c.name, false), c.refused ? -1 : 1) << what;
		if (ConstString (c.name) == ConstString ("Split Range"))
		{
			double material = 0.;
			MDataNode* node = area.track (0)->getChildNode ();
			for (int32 i = 0; i < node->countChildren (); i++)
				material += node->childAt (i)->getLength ();
			EXPECT_DOUBLE_EQ (material, 3. * 4. * 44100.) << what << ": no piece lost";
		}
		ASSERT_EQ (told.size (), c.refused ? 1u : 0u) << what;
		if (c.refused)
		{
			EXPECT_NE (told[0].find (u"inside a crossfade"), std::u16string::npos) << what;
			EXPECT_EQ (area.bytes (), before) << what << ": nothing changed";
			EXPECT_DOUBLE_EQ (takes[2]->getStart (), 10.) << what;
		}
		else
		{
			EXPECT_NE (area.bytes (), before) << what;
			ASSERT_TRUE (area.undo ()) << what;
			EXPECT_EQ (area.bytes (), before) << what << ": undo restores every take";
		}
		IPtr<CmObject> held = UClipboard::getObject ("MTransferMatrix");
		EXPECT_EQ (FCast<MTransferMatrix> (held.get ()) != nullptr, ConstString (c.name) == ConstString ("Cut Time"))
		    << what << ": Cut Time's copy stays";
		UClipboard::setData (nullptr);
	}
	uiServices ().showPopupMessage = popupsBefore;
}

// Split at Cursor with a selected take whose cut falls inside its crossfade
// cannot split it (the piece in the crossfade would be dropped): it used
// to pass the take over untold while another selected take split. The
// split is refused whole and told once, as Split Range is; clear of the
// crossfade, or with only the other take selected, it splits as ever.
TEST (EventAreaCommands, SplitAtCursorOverASelectedCrossfadeIsRefusedAndTold)
{
	const struct
	{
		const char* what;
		double cursor;
		bool crossfadedSelected; // the 1-5 s take, whose crossfade is 4-5 s
		bool refused;
	} cases[] = {
	    {"both selected, the cut in the crossfade", 4.5, true, true},
	    {"both selected, clear of the crossfade", 3.5, true, false},
	    {"only the other take selected", 4.5, false, false},
	};
	uitest::PopupMessages popups;
	std::vector<std::u16string>& told = popups.told;
	for (const auto& c : cases)
	{
		// The other take, 3-6 s on the second track, is always selected.
		EventArea area ({{1, 3., 6.}});
		ASSERT_NE (area.views, nullptr);
		MAudioEvent* takes[3] = {};
		ASSERT_TRUE (area.addCrossfadedTakes (takes));
		takes[0]->setSelected (c.crossfadedSelected);
		area.select ({0});
		area.editController ()->setPosition (TTime (secondsDomain, c.cursor), true);
		const std::vector<uint8> before = area.bytes ();
		told.clear ();
		EXPECT_EQ (area.command ("Edit", "Split at Cursor", false), c.refused ? -1 : 1) << c.what;
		ASSERT_EQ (told.size (), c.refused ? 1u : 0u) << c.what;
		if (c.refused)
		{
			EXPECT_NE (told[0].find (u"inside a crossfade"), std::u16string::npos) << c.what;
			EXPECT_EQ (area.bytes (), before) << c.what << ": nothing changed";
			continue;
		}
		EXPECT_EQ (area.countOn (1), 2) << c.what << ": the other take split";
		EXPECT_EQ (area.countOn (0), c.crossfadedSelected ? 4 : 3) << c.what;
	}
}

// Paste Time at a time inside a crossfade cannot make the time there (the
// take across it cannot be cut): the paste is refused, the project left as
// it was, and told once as the other time edits tell it (it answered -1
// untold). Clear of the crossfade it pastes, told nothing.
TEST (EventAreaCommands, PasteTimeInsideACrossfadeIsRefusedAndTold)
{
	uitest::PopupMessages popups;
	std::vector<std::u16string>& told = popups.told;
	for (const double at : {4.5, 9.})
	{
		EventArea area ({{1, 0., 0.5}});
		ASSERT_NE (area.views, nullptr);
		MAudioEvent* takes[3] = {};
		ASSERT_TRUE (area.addCrossfadedTakes (takes));
		area.select ({0});
		ASSERT_EQ (area.command ("Edit", "Copy", false), 1);
		area.select ({0}, false);
		area.useRange (at, at + 0.5, {0});
		const std::vector<uint8> before = area.bytes ();
		told.clear ();
		const bool refused = at < 5.;
		EXPECT_EQ (area.command ("Edit", "Paste Time", false), refused ? -1 : 1) << at;
		ASSERT_EQ (told.size (), refused ? 1u : 0u) << at;
		if (refused)
		{
			EXPECT_NE (told[0].find (u"inside a crossfade"), std::u16string::npos) << at;
			EXPECT_EQ (area.bytes (), before) << at << ": nothing changed";
		}
		else
			EXPECT_DOUBLE_EQ (takes[2]->getStart (), 10.5) << at << ": the later take makes room";
		UClipboard::setData (nullptr);
	}
}

// A range or time edit from the window leaves every take's fades within
// it: a take cut down to less than its two fades keeps its fade-in and
// the fade-out takes the rest (the root's constraint check on the step),
// and one undo gives the stored project back. Alike on a project not yet
// activated (each change delivered at once, none queued) and an active one.
TEST (EventAreaCommands, RangeAndTimeEditsKeepEachFadeWithinItsTake)
{
	const struct
	{
		const char8* name;
		double start, end;
	} cases[] = {
	    {"Crop Range", 2., 3.},   {"Split Range", 2., 3.}, {"Delete", 1.5, 4.5},
	    {"Delete Time", 1.5, 4.5}, {"Cut Time", 1.5, 4.5},
	};
	for (const bool active : {false, true})
	{
		for (const auto& c : cases)
		{
			EventArea area ({});
			ASSERT_NE (area.views, nullptr);
			if (active)
			{
				ASSERT_TRUE (area.project.project.setActiveRoot (area.root ()));
			}
			IPtr<PAudioClip> clip = area.pooledClip (10);
			ASSERT_TRUE (clip);
			// 1-5 s with a second of fade at each end.
			auto* take = new MAudioEvent (clip.get ());
			take->setStart (1.);
			take->setLength (44100. * 4.);
			take->setFadeInLength (44100.);
			take->setFadeOutLength (44100.);
			ASSERT_TRUE (area.track (0)->getChildNode ()->insertChild (take));
			const std::vector<uint8> before = area.bytes ();
			area.useRange (c.start, c.end, {0});
			const std::string what = std::string (active ? "active " : "") + c.name + " " + std::to_string (c.start) + "-" +
			                         std::to_string (c.end);
			EXPECT_EQ (area.command ("Edit", c.name, false), 1) << what;
			MDataNode* node = area.track (0)->getChildNode ();
			ASSERT_GT (node->countChildren (), 0) << what;
			for (int32 i = 0; i < node->countChildren (); i++)
			{
				auto* piece = FCast<MAudioEvent> (node->childAt (i));
				ASSERT_NE (piece, nullptr) << what;
				EXPECT_LE (piece->getFadeInLength () + piece->getFadeOutLength (), piece->getLength () + 1e-6)
				    << what << ": piece " << i << " of " << piece->getLength () / 44100. << " s";
			}
			ASSERT_TRUE (area.undo ()) << what;
			EXPECT_EQ (area.bytes (), before) << what << ": one undo restores the take";
			UClipboard::setData (nullptr);
		}
	}
}

// Another window names objects: the window's event area selects them (or
// the named track's row) and nothing else.
TEST (EventAreaCommands, SelectObjectsRevealsEventsOrATrack)
{
	EventArea area ({{0, 1., 2.}, {1, 3., 4.}});
	ASSERT_NE (area.views, nullptr);
	area.select ({0});
	auto reveal = [&] (std::initializer_list<CmObject*> objects) {
		auto list = adoptPtr (new CmArray);
		for (CmObject* object : objects)
			list->add (object);
		auto message = adoptPtr (new FMessage ("Select Objects"));
		message->setObject ("List", list.get (), false);
		return area.send (*message);
	};
	EXPECT_GT (reveal ({area.events[1]}), 0);
	EXPECT_EQ (area.selected (), (std::vector<bool> {false, true}));
	EXPECT_GT (reveal ({area.track (0)}), 0);
	EXPECT_EQ (area.selected (), (std::vector<bool> {false, false}));
	EXPECT_TRUE (area.track (0)->isSelected ());
	EXPECT_FALSE (area.track (1)->isSelected ());
	area.select ({0});
	EXPECT_GT (reveal ({}), 0);
	EXPECT_EQ (area.selected (), (std::vector<bool> {false, false})) << "an empty list clears the selection";
}

// In a project of more tracks than the window shows, what another window
// names, and the arrow keys' step of the track selection, come into view:
// the event display's scroll view moves (the headers follow it). Before, a
// named track was selected out of sight and the arrows without a chosen
// event did nothing.
TEST (EventAreaCommands, ANamedTrackOrEventAndTheArrowsStepScrollIntoView)
{
	constexpr int32 kTracks = 40;
	EventArea area ({{0, 1., 2.}, {kTracks - 1, 1., 2.}, {8, 300., 301.}, {1, 900., 901.}}, kTracks);
	ASSERT_NE (area.views, nullptr);
	auto* scroller = FCast<UScrollView> (area.views->findScrollView (3));
	ASSERT_NE (scroller, nullptr);
	PTrackList* list = area.views->getTrackList ();
	ASSERT_EQ (list->countEntries (), kTracks);
	list->relayout ();
	UpdateHandler::instance ()->flushDeferred (nullptr); // the rows laid out, as the main loop has them
	auto shown = [&] (int32 index) {
		URect visible;
		const int32 top = list->getPosition (index), bottom = top + list->getEntry (index)->getHeight ();
		return area.views->getVisibleRect (visible) && top >= visible.top && bottom <= visible.bottom;
	};
	ASSERT_FALSE (shown (kTracks - 1)) << "the window shows every row: nothing to scroll";
	// The list's scroll value is the event display's vertical position.
	EXPECT_EQ (scroller->getVerticalValue (), list->getScrollValue ());
	auto reveal = [&] (CmObject* object) {
		auto named = adoptPtr (new CmArray);
		named->add (object);
		auto message = adoptPtr (new FMessage ("Select Objects"));
		message->setObject ("List", named.get (), false);
		return area.send (*message);
	};
	auto scrollTo = [&] (int32 position) {
		scroller->setVerticalPosition (position);
		UpdateHandler::instance ()->flushDeferred (nullptr); // the display follows
	};
	auto select = [&] (MEvent* track) {
		area.controller ()->getTrackLists ()->deselectAll ();
		area.controller ()->getTrackLists ()->selectTrack (track, true);
	};

	// The last track named: selected alone and its row in view.
	EXPECT_GT (reveal (area.track (kTracks - 1)), 0);
	EXPECT_TRUE (area.track (kTracks - 1)->isSelected ());
	EXPECT_TRUE (shown (kTracks - 1));
	const int32 atFoot = scroller->getVerticalPosition ();
	EXPECT_GT (atFoot, 0);
	// The first track's take named: selected, its corner 20 pixels inside.
	EXPECT_GT (reveal (area.events[0]), 0);
	EXPECT_EQ (area.selected (), (std::vector<bool> {true, false, false, false}));
	EXPECT_EQ (scroller->getVerticalPosition (), 0);
	EXPECT_TRUE (shown (0));
	// Named again: nothing changes, nothing scrolls.
	scrollTo (atFoot);
	EXPECT_GT (reveal (area.events[0]), 0);
	EXPECT_EQ (scroller->getVerticalPosition (), atFoot);
	// A take far later than the view shows, on a row out of sight: both
	// axes move, its corner 20 pixels inside.
	EXPECT_GT (reveal (area.events[2]), 0);
	{
		URect visible;
		ASSERT_TRUE (area.views->getVisibleRect (visible));
		URect take;
		ASSERT_TRUE (area.views->getSelectionRect (area.views->getSelection (), take));
		EXPECT_EQ (visible.left, take.left - 20);
		EXPECT_EQ (visible.top, take.top - 20);
		EXPECT_EQ (take.left, area.views->pixelAt (300.));
	}

	// No take chosen: Down steps the track selection, its row coming into
	// view past the foot; Up from the first row stays.
	area.select ({2}, false);
	scroller->setHorizontalPosition (0);
	scrollTo (0);
	int32 lastShown = 0;
	while (lastShown + 1 < kTracks && shown (lastShown + 1))
		lastShown++;
	select (area.track (lastShown));
	EXPECT_EQ (area.command ("Navigate", "Down", false), 1);
	EXPECT_TRUE (area.track (lastShown + 1)->isSelected ());
	EXPECT_FALSE (area.track (lastShown)->isSelected ());
	EXPECT_TRUE (shown (lastShown + 1)) << "the next row scrolled in";
	EXPECT_GT (scroller->getVerticalPosition (), 0);
	EXPECT_EQ (area.command ("Navigate", "Add Up", false), 1);
	EXPECT_TRUE (area.track (lastShown)->isSelected () && area.track (lastShown + 1)->isSelected ());
	const int32 before = scroller->getVerticalPosition ();
	select (area.track (0));
	EXPECT_EQ (area.command ("Navigate", "Up", false), 1);
	EXPECT_TRUE (area.track (0)->isSelected ());
	EXPECT_EQ (scroller->getVerticalPosition (), before) << "nothing above the first row: nothing moves";

	// End and Home: the last track and the first, each brought into view
	// (the only take of the chosen one's row stays chosen).
	area.select ({0});
	EXPECT_EQ (area.command ("Navigate", "Bottom", false), 1);
	EXPECT_TRUE (area.track (kTracks - 1)->isSelected ());
	EXPECT_FALSE (area.track (0)->isSelected ());
	EXPECT_TRUE (shown (kTracks - 1));
	EXPECT_EQ (area.command ("Navigate", "Top", false), 1);
	EXPECT_TRUE (area.track (0)->isSelected () && !area.track (kTracks - 1)->isSelected ());
	EXPECT_EQ (scroller->getVerticalPosition (), 0);
	EXPECT_EQ (area.selected (), (std::vector<bool> {true, false, false, false}));

	// The window takes Select Track: Next to the list (the edition that
	// binds it a key).
	EXPECT_EQ (area.command ("Project", "Select Track: Next", false), 1);
	EXPECT_TRUE (area.track (1)->isSelected () && !area.track (0)->isSelected ());
}

// "Locators to Selection" on a track shown in its in-place editor sets the
// cycle and answers that it did (1), not what the time view answered
// before.
TEST (EventAreaCommands, LocatorsToSelectionAnswersOnceTheCycleIsSet)
{
	EventArea area ({{0, 1., 2.}});
	ASSERT_NE (area.views, nullptr);
	auto transport = adoptPtr (new TGTransport);
	auto device = adoptPtr (new TransportDevice);
	EXPECT_EQ (area.command ("Transport", "Locators to Selection", true), -1) << "no track in its editor";
	PTrackListEntry* entry = area.views->getTrackList ()->getEntry (0);
	ASSERT_NE (entry, nullptr);
	entry->setEditState (1);
	area.controller ()->getTrackLists ()->selectTrack (area.track (0), true);
	EXPECT_EQ (area.command ("Transport", "Locators to Selection", true), 1);
	EXPECT_EQ (area.command ("Transport", "Locators to Selection", false), 1);
	EXPECT_LT (transport->getLeftLocator ().seconds (), transport->getRightLocator ().seconds ());

	// A chosen take gives its own times (P on a take did nothing once), and
	// Locate Selection (L) goes to its start.
	entry->setEditState (0);
	area.select ({0});
	EXPECT_EQ (area.command ("Transport", "Locators to Selection", true), 1);
	EXPECT_EQ (area.command ("Transport", "Locators to Selection", false), 1);
	EXPECT_DOUBLE_EQ (transport->getLeftLocator ().seconds (), 1.);
	EXPECT_DOUBLE_EQ (transport->getRightLocator ().seconds (), 2.);
	EXPECT_EQ (area.command ("Transport", "Locate Selection", true), 1);
	area.select ({0}, false);
	EXPECT_EQ (area.command ("Transport", "Locate Selection", true), -1) << "nothing chosen";
}

TEST (EventAreaCommands, RangeEditsAreOneUndoStepEach)
{
	EventArea area ({{0, 1., 5.}, {1, 1., 5.}});
	ASSERT_NE (area.views, nullptr);
	// Split at the cursor: the selected event alone, else every one there.
	area.editController ()->setPosition (TTime (secondsDomain, 2.), true);
	area.select ({0});
	EXPECT_EQ (area.command ("Edit", "Split at Cursor", true), 1);
	EXPECT_EQ (area.countOn (0), 1) << "asking splits nothing";
	EXPECT_EQ (area.command ("Edit", "Split at Cursor", false), 1);
	EXPECT_EQ (area.countOn (0), 2);
	EXPECT_EQ (area.countOn (1), 1);
	EXPECT_EQ (area.undoTitle (), u"Split at Cursor");
	ASSERT_TRUE (area.root ()->getActionProcessor ()->undo ());
	EXPECT_EQ (area.countOn (0), 1);
	area.select ({0}, false);
	EXPECT_EQ (area.command ("Edit", "Split at Cursor", false), 1);
	EXPECT_EQ (area.countOn (0), 2);
	EXPECT_EQ (area.countOn (1), 2);
	ASSERT_TRUE (area.root ()->getActionProcessor ()->undo ());

	// A range over the second row: split there only, then crop, delete.
	area.useRange (2., 3., {1});
	EXPECT_EQ (area.command ("Edit", "Split Range", false), 1);
	EXPECT_EQ (area.countOn (0), 1);
	EXPECT_EQ (area.countOn (1), 3);
	EXPECT_EQ (area.undoTitle (), u"Split Range");
	ASSERT_TRUE (area.root ()->getActionProcessor ()->undo ());
	EXPECT_EQ (area.command ("Edit", "Crop Range", false), 1);
	ASSERT_EQ (area.countOn (1), 1);
	EXPECT_DOUBLE_EQ (area.track (1)->getChildNode ()->childAt (0)->getStart (), 2.);
	ASSERT_TRUE (area.root ()->getActionProcessor ()->undo ());
	EXPECT_EQ (area.command ("Edit", "Delete", false), 1);
	EXPECT_EQ (area.countOn (1), 2);
	EXPECT_EQ (area.countOn (0), 1);
	EXPECT_EQ (area.undoTitle (), u"Delete");
	ASSERT_TRUE (area.root ()->getActionProcessor ()->undo ());
	EXPECT_EQ (area.countOn (1), 1);

	// A point range cannot be cropped.
	area.useRange (2., 2., {1});
	EXPECT_EQ (area.command ("Edit", "Crop Range", true), -1);
}

TEST (EventAreaCommands, StackingIsOfferedOnlyWhereEventsOverlap)
{
	// Side by side on a row, and a chosen event alone: the order shows
	// nowhere, so neither entry is offered.
	EventArea area ({{0, 1., 3.}, {0, 3., 4.}, {1, 2., 5.}});
	ASSERT_NE (area.views, nullptr);
	auto offered = [&] {
		const int32 front = area.command ("Edit", "Move to Front", true);
		EXPECT_EQ (area.command ("Edit", "Move to Back", true), front);
		area.select ({0, 1, 2}, false);
		return front;
	};
	area.select ({0});
	EXPECT_EQ (offered (), -1) << "beside the next";
	area.select ({0, 1});
	EXPECT_EQ (offered (), -1) << "side by side";
	area.select ({2});
	EXPECT_EQ (offered (), -1) << "alone on its track";
}

TEST (EventAreaCommands, StackingAndGroupsAreOneStepEach)
{
	EventArea area ({{0, 1., 3.}, {0, 2., 4.}});
	ASSERT_NE (area.views, nullptr);
	MEvent* low = area.events[0];
	MEvent* high = area.events[1];
	low->setPriority (1);
	high->setPriority (2);
	area.select ({0});
	EXPECT_EQ (area.command ("Edit", "Move to Front", true), 1) << "it overlaps the other";
	EXPECT_EQ (area.command ("Edit", "Move to Back", true), 1);
	EXPECT_EQ (area.command ("Edit", "Move to Front", false), 1);
	EXPECT_GT (low->getPriority (), high->getPriority ());
	EXPECT_EQ (area.undoTitle (), u"To Front");
	EXPECT_EQ (area.command ("Edit", "Move to Back", false), 1);
	EXPECT_LT (low->getPriority (), high->getPriority ());
	EXPECT_TRUE (high->isSelected ()) << "the event that lay under it is selected";
	EXPECT_FALSE (low->isSelected ());

	EXPECT_EQ (area.command ("Edit", "Group", true), -1) << "one event cannot be grouped";
	area.select ({0});
	EXPECT_EQ (area.command ("Edit", "Group", false), 1);
	EXPECT_TRUE (low->getFlags () & MEvent::kGrouped);
	EXPECT_EQ (area.undoTitle (), u"Create Group");
	// Copied, the two members give one group of two copies.
	area.views->getSelection ()->reset ();
	ASSERT_EQ (area.command ("Edit", "Copy", false), 1);
	IPtr<CmObject> held = UClipboard::getObject ("MTransferMatrix");
	auto* matrix = FCast<MTransferMatrix> (held.get ());
	ASSERT_NE (matrix, nullptr);
	ASSERT_EQ (matrix->countTracks (), 1);
	EXPECT_EQ (matrix->countGroups (), 1);
	MTransferTrack* copied = matrix->getTrack (0);
	ASSERT_EQ (copied->countEvents (), 2);
	EXPECT_NE (matrix->findGroupOf (copied->getEvent (0)), nullptr);
	EXPECT_EQ (matrix->findGroupOf (copied->getEvent (0)), matrix->findGroupOf (copied->getEvent (1)));
	UClipboard::setData (nullptr);
	EXPECT_EQ (area.command ("Edit", "Ungroup", false), 1);
	EXPECT_FALSE (low->getFlags () & MEvent::kGrouped);
	ASSERT_TRUE (area.root ()->getActionProcessor ()->undo ());
	EXPECT_TRUE (low->getFlags () & MEvent::kGrouped);
}

// The project window's lists are the root's: a folder's edit group switched
// on, off by Undo and on again by Redo reaches the window's event area each
// time, and the take chosen there takes its partner along; Undo gives the
// project back byte for byte.
TEST (EventAreaCommands, AnEditGroupsChangeReachesTheWindowsEventArea)
{
	editgrouptest::EditGroupsOn groups;
	EventArea area ({{0, 1., 3.}, {1, 1., 3.}});
	ASSERT_NE (area.views, nullptr);
	MFolderTrack* folder = area.foldFirstTwo ();
	ASSERT_NE (folder, nullptr);
	ASSERT_EQ (folder->countChildTracks (), 2);
	ASSERT_FALSE (folder->isEditGroup ());
	area.controller ()->getTrackLists ()->updateAll ();

	GSelection* selection = area.views->getSelection ();
	auto chooseFirst = [&] {
		selection->removeAll ();
		selection->add (area.events[0]);
		return area.selected ();
	};
	ASSERT_EQ (chooseFirst (), (std::vector<bool> {true, false})) << "no group yet";
	const std::vector<uint8> before = area.bytes ();
	auto command = adoptPtr (new MEditGroupCommand (folder, true));
	ASSERT_TRUE (command->submit (u"Toggle Edit Group", area.root ()));
	EXPECT_EQ (area.selected (), (std::vector<bool> {true, true})) << "the partner came along";
	ASSERT_TRUE (area.undo ());
	EXPECT_FALSE (folder->isEditGroup ());
	EXPECT_EQ (area.bytes (), before);
	EXPECT_EQ (chooseFirst (), (std::vector<bool> {true, false})) << "undone: chosen alone";
	ASSERT_TRUE (area.root ()->getActionProcessor ()->redo ());
	EXPECT_TRUE (folder->isEditGroup ());
	EXPECT_EQ (area.selected (), (std::vector<bool> {true, true})) << "redone: the partner again";
	selection->removeAll ();
}

TEST (TrackCountLimits, RoomAndMessagesFollowTheFeatureTable)
{
	WindowScope scope (2);
	FeatureTable features;
	LimitMessages messages;
	{
		PTrackCountLimits limits (scope.root ());
		int32 left = 0;
		EXPECT_FALSE (limits.getRemaining ("marker", left)) << "no key: no limit";
		EXPECT_TRUE (limits.checkRoom ("marker", 5));
	}
	features.values = {{"kMaxMarkerTracks", 1}, {"kMaxGroupChannels", 0}, {"kMaxVideoTracks", 2}};
	{
		PTrackCountLimits limits (scope.root ());
		int32 left = -1;
		// The project's own marker track counts though it is not listed.
		ASSERT_TRUE (limits.getRemaining ("Marker", left));
		EXPECT_EQ (left, 0);
		EXPECT_FALSE (limits.checkRoom ("MMarkerTrackEvent", 1));
		EXPECT_FALSE (limits.checkRoom ("group", 1)) << "0 allows none";
		EXPECT_FALSE (limits.checkRoom ("marker", 1));
		EXPECT_TRUE (limits.checkRoom ("mmarkertrackevent", 1)) << "class names count with case";
		limits.reportLimits ();
		ASSERT_EQ (messages.shown.size (), 1u);
		EXPECT_EQ (messages.shown[0], u"Cannot add more tracks. The marker track count is at the limit.\n"
		                              u"Cannot add more tracks. The group channel count is at the limit.");
		limits.reportLimit (nullptr);
		ASSERT_EQ (messages.shown.size (), 2u);
		EXPECT_EQ (messages.shown[1], u"Cannot add more tracks. The track count for this track type is at the limit.");
	}
	// After loading: the tracks beyond their kind's maximum, in tree order.
	features.values = {{"kMaxAudioChannels", 1}, {"kMaxMarkerTracks", -1}};
	std::vector<MEvent*> beyond;
	EXPECT_TRUE (PTrackCountLimits (scope.root ()).collectSupernumerousTracks (beyond));
	ASSERT_EQ (beyond.size (), 1u);
	EXPECT_EQ (beyond[0], scope.root ()->getTrackList ()->childAt (1)) << "the first audio track fits";
	features.values = {{"kMaxAudioChannels", 0}};
	beyond.clear ();
	EXPECT_TRUE (PTrackCountLimits (scope.root ()).collectSupernumerousTracks (beyond));
	EXPECT_EQ (beyond.size (), 2u) << "0 allows none";
	features.values = {};
	beyond.clear ();
	EXPECT_FALSE (PTrackCountLimits (scope.root ()).collectSupernumerousTracks (beyond)) << "no key: no limit";
	EXPECT_STREQ (trackTypeName ("Audio"), "audio");
	EXPECT_STREQ (trackTypeName ("MAudioTrackEvent"), "audio");
	EXPECT_STREQ (trackTypeName ("Arranger"), "playorder");
	EXPECT_EQ (trackTypeName ("maudiotrackevent"), nullptr);
	EXPECT_EQ (trackTypeName (nullptr), nullptr);
}

// Drags end in "Move" and "Duplicate": across rows and times, the grabbed
// event stopping at 0, tracks made below the last row; each one step whose
// undo gives the stored project back.
TEST (EventAreaMoves, DragsMoveAndCopyAcrossRowsAndTimesAsOneStepEach)
{
	EventArea area ({{0, 1., 2.}, {0, 3., 4.}, {1, 6., 7.}});
	ASSERT_NE (area.views, nullptr);
	MEvent* first = area.events[0];
	MEvent* second = area.events[1];
	area.select ({0, 1});
	const std::vector<uint8> before = area.bytes ();

	// One row down and 2 s later.
	EXPECT_EQ (area.drag ("Move", 1., 0, 3., 1, first), 1);
	EXPECT_EQ (area.trackOf (first), area.track (1));
	EXPECT_EQ (area.trackOf (second), area.track (1));
	EXPECT_NEAR (area.startOf (first), 3., 1e-9);
	EXPECT_NEAR (area.startOf (second), 5., 1e-9);
	EXPECT_EQ (area.undoTitle (), u"Move Events");
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before) << "undo restores the stored project";

	// Far to the left: the grabbed event stops at 0, the other keeps its distance.
	EXPECT_EQ (area.drag ("Move", 1., 0, -4., 0, first), 1);
	EXPECT_NEAR (area.startOf (first), 0., 1e-9);
	EXPECT_NEAR (area.startOf (second), 2., 1e-9);
	ASSERT_TRUE (area.undo ());

	// Two rows below the last: a copy of the source track (settings only)
	// at the end of the project takes the events.
	EXPECT_EQ (area.drag ("Move", 1.5, 0, 1.5, 3, first), 1);
	ASSERT_EQ (area.root ()->getTrackList ()->countChildren (), 3);
	EXPECT_EQ (area.trackOf (first), area.track (2));
	EXPECT_EQ (area.countOn (2), 2);
	EXPECT_EQ (area.countOn (0), 0);
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.root ()->getTrackList ()->countChildren (), 2);
	EXPECT_EQ (area.bytes (), before);

	// A copy leaves the sources and selects the copies alone.
	EXPECT_EQ (area.drag ("Duplicate", 1., 0, 9., 1, first), 1);
	EXPECT_EQ (area.countOn (0), 2);
	ASSERT_EQ (area.countOn (1), 3);
	EXPECT_FALSE (first->isSelected ());
	EXPECT_EQ (area.undoTitle (), u"Duplicate");
	int32 selectedCopies = 0;
	for (int32 i = 0; i < area.countOn (1); i++)
		selectedCopies += area.track (1)->getChildNode ()->childAt (i)->isSelected () ? 1 : 0;
	EXPECT_EQ (selectedCopies, 2);
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before);

	// A locked destination takes nothing; a difference that is no number
	// (a scale without zoom, a pointer far outside) moves nothing.
	area.select ({0, 1});
	EXPECT_EQ (area.views->shiftSelectedEvents (nullptr, false, 0, 0., true, area.views->getSelection (),
	                                            std::nan (""), false, nullptr),
	           -1);
	EXPECT_EQ (area.bytes (), before);
	EXPECT_EQ (area.drag ("Move", 1.5, 0, 1.5, 0, first), -1) << "no difference, no step";
}

// The nudges: up and down to the next row that takes the events, left and
// right by the grid, the earliest event stopping at 0.
TEST (EventAreaMoves, NudgesSkipRowsThatCannotTakeTheEventsAndStopAtZero)
{
	EventArea area ({{0, 1., 2.}}, 3);
	ASSERT_NE (area.views, nullptr);
	MEvent* take = area.events[0];
	area.select ({0});
	area.track (1)->setEditLock (7);
	const std::vector<uint8> lockedBytes = area.bytes ();
	EXPECT_EQ (area.command ("Nudge", "Down", true), 1);
	EXPECT_EQ (area.command ("Nudge", "Down", false), 1);
	EXPECT_EQ (area.trackOf (take), area.track (2)) << "the locked row is passed over";
	EXPECT_EQ (area.undoTitle (), u"Nudge");
	EXPECT_EQ (area.command ("Nudge", "Down", false), -1) << "no row below takes it";
	EXPECT_EQ (area.command ("Nudge", "Up", false), 1);
	EXPECT_EQ (area.trackOf (take), area.track (0));
	// Nudges in a row may merge into one step: undo until none is left.
	ASSERT_TRUE (area.undo ());
	while (area.bytes () != lockedBytes && area.undo ())
		;
	EXPECT_EQ (area.bytes (), lockedBytes);
	area.track (1)->setEditLock (0);

	EXPECT_EQ (area.command ("Nudge", "Right", false), 1);
	const double step = area.startOf (take) - 1.;
	EXPECT_GT (step, 0.);
	EXPECT_EQ (area.command ("Nudge", "Left", false), 1);
	EXPECT_NEAR (area.startOf (take), 1., 1e-9);
	// Half a step after 0: a step to the left stops at 0.
	ASSERT_EQ (area.views->shiftSelectedEvents (nullptr, false, 0, 0., true, area.views->getSelection (),
	                                            step / 2. - 1., false, nullptr),
	           1);
	EXPECT_NEAR (area.startOf (take), step / 2., 1e-9);
	EXPECT_EQ (area.command ("Nudge", "Left", false), 1);
	EXPECT_NEAR (area.startOf (take), 0., 1e-9);
	EXPECT_EQ (area.command ("Nudge", "Left", false), -1) << "an event at 0 goes no further";
	EXPECT_EQ (area.command ("Nudge", "End Right", false), 1);
	EXPECT_GT (area.views->getViewContextAt (0)->getGlobalEnd (take), 1.);
}


// Shuffle editing nudges and snaps each row's selected events as one block,
// in their order, to where the set lands, in one undo step: one by one, each
// event's shuffle moved the others before their own landing was counted.
TEST (EventAreaMoves, ShuffledNudgesAndSnapsMoveEachRowsEventsAsOneBlock)
{
	// Row 1: A B . . C C D; row 2: G H . . K, off the 1-second grid.
	EventArea area ({{0, 1., 2.}, {0, 2., 3.}, {0, 5., 7.}, {0, 7., 8.}, {1, .4, 1.4}, {1, 1.4, 2.4}, {1, 4.3, 5.3}});
	ASSERT_NE (area.views, nullptr);
	ShuffleScope shuffling (area);
	ASSERT_NE (shuffling.snapper, nullptr);
	const std::vector<uint8> before = area.bytes ();
	struct Case
	{
		const char8* name;
		int32 repeat;
		std::vector<int32> chosen;
		std::vector<double> starts; ///< A B C D G H K afterwards
	};
	const Case cases[] = {
	    {"Right", 4, {0, 1}, {3., 4., 5., 7., .4, 1.4, 4.3}},     // before C
	    {"Right", 6, {0, 1}, {5., 6., 3., 7., .4, 1.4, 4.3}},     // past C, before D
	    {"Left", 1, {2, 3}, {1., 2., 3., 5., .4, 1.4, 4.3}},      // up to B
	    {"Snap Events", 0, {4, 5}, {1., 2., 5., 7., 0., 1., 4.3}}, // G onto 0, H behind it
	    {"Right", 4, {0, 1, 4, 5}, {3., 4., 5., 7., 2.3, 3.3, 4.3}}, // a block per row
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::string (c.name) + " x" + std::to_string (c.repeat));
		for (size_t i = 0; i < area.events.size (); i++)
			area.events[i]->setSelected (std::find (c.chosen.begin (), c.chosen.end (), int32 (i)) != c.chosen.end ());
		area.views->getSelection ()->reset ();
		auto action = adoptPtr (new GAction (c.name == std::string ("Snap Events") ? "Edit" : "Nudge", c.name));
		if (c.repeat)
			action->setIntAttribute ("Repeat", c.repeat);
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get (), false);
		EXPECT_EQ (area.views->handleMessage (message.get ()), 1);
		for (size_t i = 0; i < c.starts.size (); i++)
			EXPECT_NEAR (area.startOf (area.events[i]), c.starts[i], 1e-9) << "event " << i;
		EXPECT_EQ (area.undoTitle (), u"Nudge");
		ASSERT_TRUE (area.undo ());
		EXPECT_EQ (area.bytes (), before) << "one step";
	}
}

// The edits along time through the one repeat engine and the event and
// range edits: each one step whose undo gives the stored project back.
TEST (EventAreaMoves, RepeatDuplicateFillLoopAndTheEventEditsAreOneStepEach)
{
	EventArea area ({{0, 1., 3.}, {0, 6., 7.}, {1, 2., 3.}});
	ASSERT_NE (area.views, nullptr);
	auto transport = adoptPtr (new TGTransport);
	const std::vector<uint8> before = area.bytes ();
	auto undoAll = [&] {
		ASSERT_TRUE (area.undo ());
		EXPECT_EQ (area.bytes (), before) << area.undoTitle ().size ();
	};

	// Duplicate: one copy right after the selection's span.
	area.select ({0});
	EXPECT_EQ (area.command ("Edit", "Duplicate", false), 1);
	EXPECT_EQ (area.startsOn (0), (std::vector<double> {1., 3., 6.}));
	EXPECT_EQ (area.undoTitle (), u"Repeat");
	undoAll ();

	// Repeat three times from the action's count.
	{
		area.select ({0});
		auto action = adoptPtr (new GAction ("Edit", "Repeat"));
		action->setIntAttribute ("RepeatCount", 3);
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get (), false);
		EXPECT_EQ (area.views->handleMessage (message.get ()), 1);
		EXPECT_EQ (area.startsOn (0), (std::vector<double> {1., 3., 5., 6., 7.}));
		undoAll ();
	}

	// Fill Loop: a 2 s take over a 5 s loop: copies at 10, 12 and 14 s,
	// the last cut to 1 s; equal locators are refused.
	transport->setCycle (TTime (secondsDomain, 10.), TTime (secondsDomain, 10.));
	area.select ({0});
	EXPECT_EQ (area.command ("Edit", "Fill Loop", true), -1);
	transport->setCycle (TTime (secondsDomain, 10.), TTime (secondsDomain, 15.));
	EXPECT_EQ (area.command ("Edit", "Fill Loop", false), 1);
	EXPECT_EQ (area.startsOn (0), (std::vector<double> {1., 6., 10., 12., 14.}));
	MEditContext* row0 = area.views->getViewContextAt (0);
	double lastEnd = 0.;
	for (int32 i = 0; i < area.countOn (0); i++)
		lastEnd = std::max (lastEnd, row0->getGlobalEnd (area.track (0)->getChildNode ()->childAt (i)));
	EXPECT_NEAR (lastEnd, 15., 1e-6) << "the last copy ends at the right locator";
	EXPECT_EQ (area.undoTitle (), u"Fill Loop");
	undoAll ();

	// Move to Cursor: the earliest to the cursor, the others keep their distance.
	area.select ({0, 1});
	area.editController ()->setPosition (TTime (secondsDomain, 10.), true);
	EXPECT_EQ (area.command ("Edit", "Move to Cursor", false), 1);
	EXPECT_EQ (area.startsOn (0), (std::vector<double> {10., 15.}));
	EXPECT_EQ (area.undoTitle (), u"Move Events");
	undoAll ();

	// Delete selects the event after the last one deleted; Cut puts the
	// events on the clipboard first.
	area.select ({0, 1, 2}, false);
	area.select ({0});
	EXPECT_EQ (area.command ("Edit", "Delete", true), 1);
	EXPECT_EQ (area.command ("Edit", "Delete", false), 1);
	EXPECT_EQ (area.countOn (0), 1);
	EXPECT_TRUE (area.events[1]->isSelected ()) << "the next event takes the place";
	EXPECT_EQ (area.undoTitle (), u"Delete");
	undoAll ();
	area.select ({1}, false);
	area.select ({2});
	EXPECT_EQ (area.command ("Edit", "Cut", false), 1);
	EXPECT_EQ (area.countOn (1), 0);
	IPtr<CmObject> held = UClipboard::getObject ("MTransferMatrix");
	EXPECT_NE (FCast<MTransferMatrix> (held.get ()), nullptr);
	undoAll ();
	UClipboard::setData (nullptr);
}

// An event that cannot be edited (the record-enabled flag, as a take being
// recorded answers) is never put in a deleted event's place, and with only
// it chosen Delete and Cut are greyed.
TEST (EventAreaMoves, DeleteSkipsAnEventThatCannotBeEdited)
{
	EventArea area ({{0, 1., 2.}, {0, 4., 5.}});
	ASSERT_NE (area.views, nullptr);
	auto transport = adoptPtr (new TGTransport);
	area.events[1]->setFlag4 (true);
	ASSERT_FALSE (area.events[1]->isEditable ());
	area.select ({0});
	EXPECT_EQ (area.command ("Edit", "Delete", false), 1);
	EXPECT_EQ (area.countOn (0), 1);
	EXPECT_FALSE (area.events[1]->isSelected ()) << "no event being recorded takes the deleted one's place";
	ASSERT_TRUE (area.undo ());
	area.select ({0}, false);
	area.select ({1});
	for (const char8* name : {"Delete", "Cut"})
		EXPECT_EQ (area.command ("Edit", name, true), -1) << name;
	EXPECT_EQ (area.countOn (0), 2);
	area.events[1]->setFlag4 (false);
}

// A take being recorded stays where the recorder writes it under every edit
// of time over its track: inserting silence, pasting time, deleting time and
// cropping move or trim the other material and never move, cut or trim the
// take (one that started before the edit's time and one after it).
TEST (EventAreaMoves, TimeEditsLeaveATakeBeingRecordedWhereItIs)
{
	const struct
	{
		const char8* name;
		std::vector<double> others; // the other events' starts on the first row
	} cases[] = {
	    {"Insert Silence", {0., 1., 8.}},
	    {"Paste Time", {0., 1., 3., 7.5}},
	    {"Delete Time", {0., 1., 6.}},
	    {"Crop Range", {0., 1., 7.}},
	};
	for (const auto& c : cases)
	{
		// Row 0: a short event, one at 1 s, the take at 5 s, one at 7 s;
		// row 1: a take from 2 s to 6 s, across the edit's start.
		EventArea area ({{0, 0., 0.5}, {0, 1., 2.}, {0, 5., 6.}, {0, 7., 7.5}, {1, 2., 6.}});
		ASSERT_NE (area.views, nullptr);
		if (ConstString (c.name) == ConstString ("Paste Time"))
		{
			area.select ({0});
			ASSERT_EQ (area.command ("Edit", "Copy", false), 1);
			area.select ({0}, false);
		}
		area.events[2]->setFlag4 (true);
		area.events[4]->setFlag4 (true);
		area.useRange (3., 4., {0, 1});
		EXPECT_EQ (area.command ("Edit", c.name, false), 1) << c.name;
		EXPECT_DOUBLE_EQ (area.startOf (area.events[2]), 5.) << c.name << ": the take after the time";
		EXPECT_EQ (area.countOn (1), 1) << c.name << ": the take across the time is not cut";
		EXPECT_DOUBLE_EQ (area.startOf (area.events[4]), 2.) << c.name;
		// The take's own start left out (where it stands is checked above):
		// a take moved away leaves the list as it is, and the check fails.
		std::vector<double> others = area.startsOn (0);
		if (auto take = std::find (others.begin (), others.end (), 5.); take != others.end ())
			others.erase (take);
		EXPECT_EQ (others, c.others) << c.name << ": the rest moves as ever";
		area.events[2]->setFlag4 (false);
		area.events[4]->setFlag4 (false);
		UClipboard::setData (nullptr);
	}
}

// Insert Silence where a locked event may not be cut (across the time) or
// moved (after it) is refused and says why, once; it was a silent nothing.
// Unlocked, it runs as ever, told nothing.
TEST (EventAreaMoves, InsertSilenceHeldByALockedEventIsToldOnce)
{
	const struct
	{
		const char8* what;
		int32 locked; // the event locked (-1 none)
		int32 answer;
	} cases[] = {
	    {"nothing locked", -1, 1},
	    {"the event after the time locked", 1, -1},
	    {"the event across the time locked", 0, -1},
	};
	uitest::PopupMessages popups;
	std::vector<std::u16string>& told = popups.told;
	for (const auto& c : cases)
	{
		told.clear ();
		EventArea area ({{0, 2., 4.}, {0, 6., 7.}});
		ASSERT_NE (area.views, nullptr);
		if (c.locked >= 0)
			area.events[size_t (c.locked)]->setEditLock (c.locked == 0 ? 7 : 1);
		area.useRange (3., 3.5, {0});
		EXPECT_EQ (area.command ("Edit", "Insert Silence", false), c.answer) << c.what;
		EXPECT_EQ (told.size (), c.answer == 1 ? 0u : 1u) << c.what;
		if (!told.empty ())
		{
			EXPECT_NE (told[0].find (u"is locked"), std::u16string::npos) << c.what;
		}
		EXPECT_DOUBLE_EQ (area.startOf (area.events[1]), c.answer == 1 ? 6.5 : 6.) << c.what;
	}
}

// A take locked in position keeps its place under every edit of time:
// inserting silence, deleting time or pasting time (at 3 s for 1 s, or for
// the half-second copy) where the take starts inside or after the time is
// refused whole, the project untouched, and told once by the lock; Delete
// Time used to move it earlier. Before the time, or across its start (the
// take's start stays), the edit runs as ever and the free take at 8 s
// moves, told nothing.
TEST (EventAreaMoves, TimeEditsHeldByAPositionLockedTakeAreRefusedAndToldOnce)
{
	const struct
	{
		const char8* command;
		double lockedStart, lockedEnd; // the locked take on the first row
		double freeTakeAfter;          // the free take's start after the edit; 8 when refused
	} cases[] = {
	    {"Insert Silence", 1., 2., 9.},  {"Insert Silence", 2.5, 3.5, 9.}, {"Insert Silence", 3.2, 3.6, 8.},
	    {"Insert Silence", 6., 7., 8.},  {"Delete Time", 1., 2., 7.},      {"Delete Time", 2.5, 3.5, 7.},
	    {"Delete Time", 3.2, 3.6, 8.},   {"Delete Time", 3., 3.5, 8.},     {"Delete Time", 6., 7., 8.},
	    {"Paste Time", 1., 2., 8.5},     {"Paste Time", 2.5, 3.5, 8.5},    {"Paste Time", 3.2, 3.6, 8.},
	    {"Paste Time", 6., 7., 8.},
	};
	uitest::PopupMessages popups;
	std::vector<std::u16string>& told = popups.told;
	for (const auto& c : cases)
	{
		const std::string what = std::string (c.command) + " with the take at " + std::to_string (c.lockedStart);
		EventArea area ({{0, c.lockedStart, c.lockedEnd}, {0, 8., 9.}, {1, 0., 0.5}});
		ASSERT_NE (area.views, nullptr);
		if (ConstString (c.command) == ConstString ("Paste Time"))
		{
			area.select ({2});
			ASSERT_EQ (area.command ("Edit", "Copy", false), 1) << what;
			area.select ({2}, false);
		}
		area.events[0]->setEditLock (1);
		area.useRange (3., 4., {0});
		const std::vector<uint8> before = area.bytes ();
		told.clear ();
		const bool refused = c.freeTakeAfter == 8.;
		EXPECT_EQ (area.command ("Edit", c.command, false), refused ? -1 : 1) << what;
		ASSERT_EQ (told.size (), refused ? 1u : 0u) << what;
		if (refused)
		{
			EXPECT_NE (told[0].find (u"is locked"), std::u16string::npos) << what;
			EXPECT_EQ (area.bytes (), before) << what << ": nothing changed";
		}
		// The locked take (or, cut across the time, its piece before it)
		// is the row's first and starts where it did.
		EXPECT_DOUBLE_EQ (area.startsOn (0).front (), c.lockedStart) << what << ": the locked take stays";
		EXPECT_DOUBLE_EQ (area.startOf (area.events[1]), c.freeTakeAfter) << what;
		UClipboard::setData (nullptr);
	}
}

// Paste Time of whole tracks (Global Copy of the locators' time, a take on
// each track), which the project places track by track itself, where a
// take locked in position lies after the paste time: the time cannot be
// inserted on its track, so the paste is refused whole (it used to give the
// other track its time, out of step, and answer done, told nothing), the
// project untouched, and told once by the lock, as the other time edits
// tell it. The lock before the paste time lets it run, told nothing.
TEST (EventAreaMoves, PasteTimeOfWholeTracksHeldByALockIsRefusedAndToldOnce)
{
	const struct
	{
		double lockedStart; // the locked take, a second long, on the first track
		bool refused;
	} cases[] = {{6., true}, {3.5, true}, {1.5, false}};
	uitest::PopupMessages popups;
	std::vector<std::u16string>& told = popups.told;
	for (const auto& c : cases)
	{
		const std::string what = "the locked take at " + std::to_string (c.lockedStart);
		timeedittest::StubDevice device;
		device.setCycle (TTime (secondsDomain, 0.), TTime (secondsDomain, 1.), false);
		EventArea area ({{0, c.lockedStart, c.lockedStart + 1.}, {1, 8., 9.}, {0, 0., 0.5}, {1, 0., 0.5}});
		ASSERT_NE (area.views, nullptr);
		ASSERT_EQ (area.command ("Edit", "Global Copy", false), 1) << what;
		area.events[0]->setEditLock (1);
		area.editController ()->setPosition (TTime (secondsDomain, 3.), true);
		const std::vector<uint8> before = area.bytes ();
		told.clear ();
		EXPECT_EQ (area.command ("Edit", "Paste Time", false), c.refused ? -1 : 1) << what;
		ASSERT_EQ (told.size (), c.refused ? 1u : 0u) << what;
		if (c.refused)
		{
			EXPECT_NE (told[0].find (u"is locked"), std::u16string::npos) << what;
			EXPECT_EQ (area.bytes (), before) << what << ": nothing changed";
			EXPECT_DOUBLE_EQ (area.startOf (area.events[1]), 8.) << what;
		}
		else
			EXPECT_DOUBLE_EQ (area.startOf (area.events[1]), 9.) << what << ": the time went in";
		UClipboard::setData (nullptr);
	}
}

// A range across an open folder and its member tracks: the folder itself
// has no row of events in the event area (its members stand for it), so
// each member is edited once, by its own row, and the track below the
// range is left alone. A member edited twice would move or lose twice the
// time; one skipped would stay.
TEST (EventAreaMoves, ARangeAcrossAFolderAndItsMembersEditsEachMemberOnce)
{
	const struct
	{
		const char8* command;
		double start, end;         // the range over both members
		double memberStart, memberEnd; // each member's take after the edit
		int32 copiedTracks;        // transfer tracks on the clipboard (-1: not asked)
	} cases[] = {
	    {"Delete Time", 0., 0.5, 0.5, 1.5, -1},
	    {"Insert Silence", 0., 0.5, 1.5, 2.5, -1},
	    {"Cut", 1., 1.5, 1.5, 2., 2},
	    {"Copy", 1., 1.5, 1., 2., 2},
	};
	for (const auto& c : cases)
	{
		EventArea area ({{0, 1., 2.}, {1, 1., 2.}, {2, 1., 2.}}, 3);
		ASSERT_NE (area.views, nullptr);
		MEvent* outside = area.track (2);
		MFolderTrack* folder = area.foldFirstTwo ();
		ASSERT_NE (folder, nullptr) << c.command;
		folder->setExpanded (true, false);
		area.controller ()->getTrackLists ()->updateAll ();
		// The members' rows, in order, then the outside track's.
		std::vector<int32> memberRows;
		int32 outsideRow = -1;
		for (int32 row = 0; row < area.views->countRows (); row++)
		{
			MEvent* track = area.views->getRowTrack (row);
			ASSERT_NE (track, folder) << c.command << ": the folder has no row of events";
			if (track == outside)
				outsideRow = row;
			else if (track && track->getParentNode () == folder->getChildNode ())
				memberRows.push_back (row);
		}
		ASSERT_EQ (memberRows.size (), 2u) << c.command;
		ASSERT_GE (outsideRow, 0) << c.command;
		PRangeSelection* range = area.useRange (c.start, c.end, {});
		for (int32 row : memberRows)
			range->addTrack (row);
		EXPECT_EQ (area.command ("Edit", c.command, false), 1) << c.command;
		for (int32 member = 0; member < 2; member++)
		{
			MEvent* take = area.events[size_t (member)];
			if (take->getParentNode ())
			{
				EXPECT_DOUBLE_EQ (area.startOf (take), c.memberStart) << c.command << " member " << member;
				continue;
			}
			// Cut: the take's piece after the range is the track's one take.
			MEditContext* row = area.views->getViewContextAt (memberRows[size_t (member)]);
			MDataNode* node = row->getContainer ()->getChildNode ();
			ASSERT_EQ (node->countChildren (), 1) << c.command << " member " << member;
			EXPECT_DOUBLE_EQ (row->getGlobalStart (node->childAt (0)), c.memberStart) << c.command;
			EXPECT_DOUBLE_EQ (row->getGlobalEnd (node->childAt (0)), c.memberEnd) << c.command;
		}
		EXPECT_DOUBLE_EQ (area.startOf (area.events[2]), 1.) << c.command << ": the outside track stays";
		if (c.copiedTracks >= 0)
		{
			IPtr<CmObject> held = UClipboard::getObject ("MTransferMatrix");
			auto* matrix = FCast<MTransferMatrix> (held.get ());
			ASSERT_NE (matrix, nullptr) << c.command;
			EXPECT_EQ (matrix->countTracks (), c.copiedTracks) << c.command << ": each member once";
		}
		UClipboard::setData (nullptr);
	}
}

// A collapsed folder between two tracks has no row of events: its entry's
// space lies between the row above's bottom and the row below's top, and
// the range tool's rows reach nothing there (the drags themselves are the
// range tool's tests). A range over the folder's space alone, across it and
// the track below, or across the track above and it, edits the track it
// reaches or nothing: never the track above through the folder's space, nor
// a member.
TEST (EventAreaMoves, ARangeOverACollapsedFolderNeverEditsTheTrackAbove)
{
	const char8* commands[] = {"Cut", "Delete Time", "Insert Silence"};
	const struct
	{
		const char8* what;
		bool above, below; // the rows the tool leaves
	} ranges[] = {
	    {"the folder's space alone", false, false},
	    {"the folder's space and the track below", false, true},
	    {"the track above and the folder's space", true, false},
	};
	for (const char8* command : commands)
		for (const auto& r : ranges)
		{
			const std::string what = std::string (command) + ", " + r.what;
			EventArea area ({{0, 1., 2.}, {1, 1., 2.}, {2, 1., 2.}, {3, 1., 2.}}, 4);
			ASSERT_NE (area.views, nullptr);
			MEvent* above = area.track (0);
			MEvent* below = area.track (3);
			MFolderTrack* folder = area.foldTwo (1);
			ASSERT_NE (folder, nullptr) << what;
			folder->setExpanded (false, false);
			area.controller ()->getTrackLists ()->updateAll ();
			ASSERT_EQ (area.views->countRows (), 2) << what;
			ASSERT_EQ (area.views->getRowTrack (0), above) << what;
			ASSERT_EQ (area.views->getRowTrack (1), below) << what;
			URect top, bottom;
			ASSERT_TRUE (area.views->getViewContextRect (0, top) && area.views->getViewContextRect (1, bottom));
			ASSERT_LT (top.bottom, bottom.top) << what << ": the folder's space between the rows";
			int32 rowBelow = -1;
			EXPECT_TRUE (area.views->getRangeRowGap ((top.bottom + bottom.top) / 2, rowBelow)) << what;
			EXPECT_EQ (rowBelow, 1) << what;
			EXPECT_FALSE (area.views->getRangeRowGap (top.bottom - 1, rowBelow)) << what << ": the row above";
			EXPECT_FALSE (area.views->getRangeRowGap (bottom.top, rowBelow)) << what << ": the row below";

			std::vector<int32> rows;
			if (r.above)
				rows.push_back (0);
			if (r.below)
				rows.push_back (1);
			// Cut inside the takes; the time edits before them, which moves them.
			const double from = std::string (command) == "Cut" ? 1. : 0.;
			PRangeSelection* range = area.useRange (from, from + 0.5, {});
			for (int32 row : rows)
				range->addTrack (row);
			area.command ("Edit", command, false);
			// A take still where it was, whole, is a track left alone.
			auto edited = [&] (int32 track) {
				MEvent* take = area.events[size_t (track)];
				if (!take->getParentNode ())
					return true;
				IPtr<MContext> context = adoptPtr (MContext::contextForNode (take->getParentNode ()));
				return !context || context->getGlobalStart (take) != 1.;
			};
			EXPECT_EQ (edited (0), r.above) << what << ": the track above";
			EXPECT_FALSE (edited (1)) << what << ": the folder's first member";
			EXPECT_FALSE (edited (2)) << what << ": the folder's second member";
			EXPECT_EQ (edited (3), r.below) << what << ": the track below";
			UClipboard::setData (nullptr);
		}
}

TEST (EventAreaMoves, RangeRepeatCutTimeAndDragsAreOneStepEach)
{
	EventArea area ({{0, 1., 2.}, {0, 4., 5.}, {1, 1., 2.}});
	ASSERT_NE (area.views, nullptr);
	const std::vector<uint8> before = area.bytes ();
	// Duplicate of a range: its copy lands right after it.
	area.useRange (0., 2., {0});
	EXPECT_EQ (area.command ("Edit", "Duplicate", false), 1);
	EXPECT_EQ (area.startsOn (0), (std::vector<double> {1., 3., 4.}));
	EXPECT_EQ (area.undoTitle (), u"Duplicate");
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before);

	// Delete Time closes the gap; Cut Time copies first.
	area.useRange (0., 3., {0});
	EXPECT_EQ (area.command ("Edit", "Cut Time", false), 1);
	EXPECT_EQ (area.startsOn (0), (std::vector<double> {1.}));
	EXPECT_EQ (area.startsOn (1), (std::vector<double> {1.})) << "the other row keeps its time";
	EXPECT_EQ (area.undoTitle (), u"Delete Time");
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before);

	// A range dragged one row down and 4 s later moves its material there.
	area.useRange (0., 3., {0});
	auto action = adoptPtr (new GAction ("Edit", "Move"));
	action->setObjectAttribute ("Origin", new UPoint (area.views->pixelAt (0.), area.rowY (0)), true);
	action->setObjectAttribute ("Destination", new UPoint (area.views->pixelAt (4.), area.rowY (1)), true);
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	EXPECT_EQ (area.views->handleMessage (message.get ()), 1);
	EXPECT_EQ (area.startsOn (0), (std::vector<double> {4.}));
	EXPECT_EQ (area.startsOn (1), (std::vector<double> {1., 5.}));
	EXPECT_EQ (area.undoTitle (), u"Move Range");
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before);
}

// Time inserted or deleted over every track reaches the project's tempo,
// signature and marker tracks outside the track list too: bars and
// markers keep their place against the material.
TEST (EventAreaMoves, TimeOverEveryTrackMovesSignaturesAndMarkersAsOneStep)
{
	EventArea area ({{0, 1., 2.}, {0, 10., 11.}, {1, 12., 13.}});
	ASSERT_NE (area.views, nullptr);
	auto* signatures = FCast<MSignatureTrackEvent> (area.root ()->getSignatureTrack ());
	auto* markers = FCast<MMarkerTrackEvent> (area.root ()->getMarkerTrack ());
	ASSERT_TRUE (signatures && markers && markers->getChildNode ());
	ASSERT_EQ (area.root ()->getTrackList ()->countChildren (), 2) << "both tracks stay outside the list";
	{
		IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (signatures->getChildNode ()->newAccessor (MAccessor::kWrite));
		writer->insert (new MTimeSignatureEvent (5, 3, 4)); // bar 5 starts at 10 s at 120 bpm
	}
	ASSERT_TRUE (markers->getChildNode ()->insertChild (new MMarkerEvent (10., u"Chorus", 1)));
	area.root ()->applyPendingUpdates ();
	const std::vector<uint8> before = area.bytes ();
	PRangeSelection* range = area.useRange (2., 6., {0, 1});
	range->setAllTracks (true);
	EXPECT_EQ (area.command ("Edit", "Insert Silence", false), 1);
	area.root ()->applyPendingUpdates ();
	EXPECT_EQ (area.startsOn (0), (std::vector<double> {1., 14.}));
	EXPECT_EQ (signatures->getSignatureNode ()->signatureAt (1)->getBar (), 7) << "two bars of 2 s inserted";
	EXPECT_DOUBLE_EQ (markers->markerAt (0)->getStart (), 14.);
	ASSERT_TRUE (area.undo ());
	area.root ()->applyPendingUpdates ();
	EXPECT_EQ (area.bytes (), before) << "one step";
	area.useRange (2., 6., {0, 1})->setAllTracks (true);
	EXPECT_EQ (area.command ("Edit", "Delete Time", false), 1);
	area.root ()->applyPendingUpdates ();
	EXPECT_EQ (signatures->getSignatureNode ()->signatureAt (1)->getBar (), 3);
	EXPECT_DOUBLE_EQ (markers->markerAt (0)->getStart (), 6.);
	ASSERT_TRUE (area.undo ());
}

// The feedback of a drag of the area's own events: the images of copies
// for up to 20 events (the outline beyond), drawn in the row under the
// pointer when its track takes them, not at all when it refuses them; the
// project's events never move.
TEST (EventAreaMoves, TheFeedbackDrawsCopiesAndLeavesTheEventsWhereTheyAre)
{
	{
	std::optional<UController> ui; // where the drag's start is read
	if (!UController::instance ())
		ui.emplace (1);
	EventArea area ({{0, 1., 2.}, {0, 3., 4.}});
	ASSERT_NE (area.views, nullptr);
	area.select ({0, 1});
	// The later take lies below the earlier one.
	area.events[0]->setPriority (5);
	area.events[1]->setPriority (2);
	const std::vector<uint8> before = area.bytes ();
	const UPoint press (area.views->pixelAt (1.5), area.rowY (0));
	IPtr<UDragPack> pack = area.dragSelection (press);
	ASSERT_NE (pack, nullptr);
	auto* feedback = dynamic_cast<PTVLMoveFeedback*> (pack->getFeedback ());
	ASSERT_NE (feedback, nullptr);
	ASSERT_EQ (feedback->countCopies (), 2);
	// Its records: one per event, owning the copy drawn, in the stacking
	// order of the events (priority before start for takes).
	ASSERT_EQ (feedback->countRecords (), 2);
	for (int32 i = 0; i < 2; i++)
	{
		const MMoveUndoStruct& record = feedback->getRecord (i);
		EXPECT_TRUE (record.ownsEvent);
		EXPECT_EQ (record.event, feedback->getCopy (record.copyIndex).copy.get ());
		EXPECT_EQ (record.listRow, 0);
		EXPECT_DOUBLE_EQ (record.savedStart, area.events[size_t (record.copyIndex)]->getStart ());
	}
	EXPECT_EQ (feedback->getRecord (0).copyIndex, 1) << "the lower take first, whatever the starts";
	EXPECT_EQ (feedback->getRecord (1).copyIndex, 0);
	// The steps without the overlay: the copies placed, their rectangles measured.
	feedback->move (pack.get (), area.views, UPoint (press.x + 30, area.rowY (1)));
	feedback->placeCopies ();
	URect drawn;
	feedback->drawFrame (pack.get (), drawn, false);
	int32 top = 0, height = 0;
	area.views->getTrackRow (area.track (1), top, height);
	EXPECT_GE (drawn.top, top - 3) << "the images lie in track 2's row";
	EXPECT_EQ (feedback->getOffset ().rows, 1);
	EXPECT_EQ (feedback->getCopy (0).drawContext.get (), area.views->getViewContextAt (1)) << "drawn in track 2's row";
	EXPECT_GT (feedback->getCopy (0).copy->getStart (), 1.);
	// The label beside the pointer names where the first take lands.
	String label, later;
	ASSERT_TRUE (area.views->getDragFeedbackText (UPoint (press.x + 30, area.rowY (1)), pack.get (), label));
	EXPECT_FALSE (label.isEmpty ());
	feedback->move (pack.get (), area.views, UPoint (press.x + 90, area.rowY (1)));
	feedback->placeCopies ();
	ASSERT_TRUE (area.views->getDragFeedbackText (UPoint (press.x + 90, area.rowY (1)), pack.get (), later));
	EXPECT_NE (std::u16string (later.text16 ()), std::u16string (label.text16 ())) << "the time follows the pointer";
	// A locked target row takes none of them: the drop leaves the events
	// where they are, so their copies show nowhere.
	area.track (1)->setEditLock (1);
	feedback->move (pack.get (), area.views, UPoint (press.x + 30, area.rowY (1)));
	feedback->placeCopies ();
	EXPECT_TRUE (feedback->getCopy (0).hidden && feedback->getCopy (1).hidden);
	URect none;
	feedback->drawFrame (pack.get (), none, false);
	EXPECT_TRUE (none.isEmpty ()) << "nothing drawn in the events' own row";
	area.track (1)->setEditLock (0);
	// Past the last row the drop makes a track: the copies show (in their
	// own row); a list that takes no new tracks keeps them, so they show
	// nowhere.
	const int32 below = area.rowY (1) + (area.rowY (1) - area.rowY (0));
	feedback->move (pack.get (), area.views, UPoint (press.x + 30, below));
	feedback->placeCopies ();
	ASSERT_EQ (feedback->getOffset ().rows, 2);
	EXPECT_FALSE (feedback->getCopy (0).hidden || feedback->getCopy (1).hidden);
	area.views->setRefuseTrackInsertion (true);
	feedback->move (pack.get (), area.views, UPoint (press.x + 31, below));
	feedback->placeCopies ();
	EXPECT_TRUE (feedback->getCopy (0).hidden && feedback->getCopy (1).hidden);
	area.views->setRefuseTrackInsertion (false);
	feedback->move (pack.get (), area.views, UPoint (press.x, area.rowY (0) - 400));
	feedback->placeCopies ();
	EXPECT_EQ (feedback->getOffset ().rows, 0) << "never above the first row";
	EXPECT_EQ (area.bytes (), before) << "the feedback moves no event of the project";
	EXPECT_NEAR (area.startOf (area.events[0]), 1., 1e-12);
	}

	// 21 events: the plain outline.
	EventArea crowded ({});
	ASSERT_NE (crowded.views, nullptr);
	crowded.addSelected (0, 21);
	auto many = adoptPtr (new UDragPack (crowded.views->getSelection (), crowded.views, 0));
	ASSERT_TRUE (crowded.views->onDragEnter (UPoint (5, crowded.rowY (0)), many.get ()));
	EXPECT_EQ (dynamic_cast<PTVLMoveFeedback*> (many->getFeedback ()), nullptr);
	EXPECT_NE (many->getFeedback (), nullptr);
}

// The feedback kind follows the drag: beyond 20 events the outline, its
// top row where the drop puts it and never above the first; while
// shuffling a line on each dragged row's target row; material from
// elsewhere an insertion bar over the row under the pointer, as wide as
// the cursor (at least 2 pixels).
TEST (EventAreaMoves, TheFeedbackKindFollowsTheSelectionAndTheSource)
{
	std::optional<UController> ui; // where the drag's start is read
	if (!UController::instance ())
		ui.emplace (1);
	{
		EventArea crowded ({}, 3);
		ASSERT_NE (crowded.views, nullptr);
		crowded.addSelected (1, 21);
		const UPoint press (crowded.views->pixelAt (3.2), crowded.rowY (1));
		URect dragged;
		IPtr<UDragPack> many = crowded.dragSelection (press, &dragged);
		ASSERT_NE (many, nullptr);
		auto* outline = dynamic_cast<PTVLDragFeedback*> (many->getFeedback ());
		ASSERT_NE (outline, nullptr);
		const int32 inRow = dragged.top - crowded.views->rowTopOf (1);
		UPoint at;
		struct Case
		{
			int32 pointerRow;
			int32 outlineRow;
		};
		for (const Case c : {Case {2, 2}, Case {1, 1}, Case {0, 0}, Case {-8, 0}})
		{
			const int32 y = c.pointerRow >= 0 ? crowded.rowY (c.pointerRow) : -400;
			outline->move (many.get (), crowded.views, UPoint (press.x, y));
			outline->computePosition (many.get (), UPoint (press.x, y), at);
			EXPECT_EQ (at.y - outline->getExtent ().y, crowded.views->rowTopOf (c.outlineRow) + inRow)
			    << "pointer row " << c.pointerRow;
		}
	}

	// Shuffling: the first dragged row's line at the feedback x, the next
	// row's where its event closes up on its target row.
	EventArea area ({{0, 1., 2.}, {0, 3., 4.}, {1, 1., 2.}, {1, 5., 6.}, {2, 2., 3.}}, 3);
	ASSERT_NE (area.views, nullptr);
	std::optional<ShuffleScope> shuffling (std::in_place, area);
	ASSERT_NE (shuffling->snapper, nullptr);
	area.select ({1, 3});
	const UPoint press (area.views->pixelAt (3.5), area.rowY (0));
	IPtr<UDragPack> pack = area.dragSelection (press);
	ASSERT_NE (pack, nullptr);
	auto* shuffle = dynamic_cast<PShuffleFeedback*> (pack->getFeedback ());
	ASSERT_NE (shuffle, nullptr);
	shuffle->move (pack.get (), area.views, UPoint (press.x, area.rowY (1)));
	URect lines;
	shuffle->drawFrame (pack.get (), lines, false);
	EXPECT_EQ (lines.top, area.views->rowTopOf (1)) << "the first dragged row's line on row 2";
	EXPECT_EQ (lines.bottom, area.views->rowTopOf (3)) << "the second's on row 3";
	shuffling.reset ();

	// From elsewhere: the insertion bar.
	const int32 widthWas = PTimeView::getCursorWidth ();
	auto outside = adoptPtr (new UDragPack (static_cast<IDataSource*> (nullptr), nullptr, 0));
	PTVLInsertFeedback insert (area.views, outside.get ());
	const int32 x = area.views->pixelAt (2.);
	insert.move (outside.get (), area.views, UPoint (x, area.rowY (1)));
	for (const auto& [width, left, right] : {std::tuple {1, x - 1, x + 1}, {2, x - 1, x + 1}, {3, x - 1, x + 2},
	                                           {4, x - 2, x + 2}})
	{
		PTimeView::setCursorWidth (width);
		const URect bar = insert.barRect ();
		EXPECT_EQ (bar.left, left) << "cursor width " << width;
		EXPECT_EQ (bar.right, right) << "cursor width " << width;
		EXPECT_EQ (bar.top, area.views->rowTopOf (1));
		EXPECT_EQ (bar.bottom, area.views->rowTopOf (2));
	}
	PTimeView::setCursorWidth (widthWas);
}

// Shuffle editing drops a row's dragged events (or their copies) as one
// block, in their order: within their row before the event
// they were dropped on, and onto another row opening a gap there.
TEST (EventAreaMoves, AShuffledDragDropsEachRowsEventsAsOneBlock)
{
	EventArea area ({{0, 1., 2.}, {0, 2., 3.5}, {0, 5., 7.}, {1, 0., 2.}, {1, 4., 6.}});
	ASSERT_NE (area.views, nullptr);
	MEvent* a = area.events[0];
	MEvent* b = area.events[1];
	MEvent* c = area.events[2];
	MEvent* e = area.events[4];
	ShuffleScope shuffling (area);
	ASSERT_NE (shuffling.snapper, nullptr);
	area.select ({0, 1});
	const std::vector<uint8> before = area.bytes ();

	// Onto the first half of C: the block closes up and lands before C.
	EXPECT_EQ (area.drag ("Move", 1., 0, 5.5, 0, a), 1);
	EXPECT_NEAR (area.startOf (a), 2.5, 1e-9);
	EXPECT_NEAR (area.startOf (b), 3.5, 1e-9) << "B stays behind A";
	EXPECT_NEAR (area.startOf (c), 5., 1e-9);
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before);

	// Onto the next row just before E: E makes room for both.
	EXPECT_EQ (area.drag ("Move", 1., 0, 3.5, 1, a), 1);
	EXPECT_EQ (area.trackOf (a), area.track (1));
	EXPECT_EQ (area.trackOf (b), area.track (1));
	EXPECT_NEAR (area.startOf (a), 4., 1e-9);
	EXPECT_NEAR (area.startOf (b), 5., 1e-9) << "B stays behind A";
	EXPECT_NEAR (area.startOf (e), 6.5, 1e-9);
	EXPECT_EQ (area.startsOn (0), (std::vector<double> {2.5}));
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before);

	// Below the last row: a new track takes them from its start, as the
	// feedback draws that row's line at 0.
	EXPECT_EQ (area.drag ("Move", 1., 0, 3.5, 2, a), 1);
	ASSERT_EQ (area.root ()->getTrackList ()->countChildren (), 3);
	EXPECT_EQ (area.trackOf (a), area.track (2));
	EXPECT_NEAR (a->getStart (), 0., 1e-9); // the new track counts seconds from 0
	EXPECT_NEAR (b->getStart (), 1., 1e-9) << "B stays behind A";
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before);

	// Copies go in as one block too, C and E making room for both.
	EXPECT_EQ (area.drag ("Duplicate", 1., 0, 5.5, 0, a), 1);
	EXPECT_EQ (area.startsOn (0), (std::vector<double> {1., 2., 5., 6., 7.5}));
	EXPECT_NEAR (area.startOf (c), 7.5, 1e-9);
	ASSERT_TRUE (area.undo ());
	area.select ({0, 1});
	EXPECT_EQ (area.drag ("Duplicate", 1., 0, 3.5, 1, a), 1);
	EXPECT_EQ (area.startsOn (1), (std::vector<double> {0., 4., 5., 6.5}));
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before);
}

// While shuffling, the line of each dragged row stands where the drop puts
// the row's block: at the nearest edge, not under the pointer (the first
// row's line stood at the pointer while the block went elsewhere).
TEST (EventAreaMoves, TheShuffleLineStandsWhereTheBlockLands)
{
	std::optional<UController> ui; // where the drag's start is read
	if (!UController::instance ())
		ui.emplace (1);
	EventArea area ({{0, 1., 2.}, {0, 2., 3.}, {0, 5., 7.}, {1, 0., 2.}, {1, 4., 6.}});
	ASSERT_NE (area.views, nullptr);
	MEvent* a = area.events[0];
	ShuffleScope shuffling (area);
	ASSERT_NE (shuffling.snapper, nullptr);
	area.select ({0, 1});
	const std::vector<uint8> before = area.bytes ();
	struct Case
	{
		double to; ///< where the pointer takes A's start
		int32 row;
		double lands; ///< where the drop puts A
	};
	for (const Case c : {Case {5., 0, 3.}, Case {7.5, 0, 5.}, Case {1.5, 0, 0.}, Case {3.5, 1, 4.}})
	{
		SCOPED_TRACE (std::to_string (c.to) + " on row " + std::to_string (c.row));
		const UPoint press (area.views->pixelAt (1.5), area.rowY (0));
		IPtr<UDragPack> pack = area.dragSelection (press);
		ASSERT_NE (pack, nullptr);
		auto* shuffle = dynamic_cast<PShuffleFeedback*> (pack->getFeedback ());
		ASSERT_NE (shuffle, nullptr);
		const int32 dx = area.views->pixelAt (c.to) - area.views->pixelAt (1.);
		shuffle->move (pack.get (), area.views, UPoint (press.x + dx, area.rowY (c.row)));
		URect line;
		shuffle->drawFrame (pack.get (), line, false);
		EXPECT_EQ (line.top, area.views->rowTopOf (c.row));
		EXPECT_EQ ((line.left + line.right) / 2, area.views->pixelAt (c.lands)) << "the line where the block lands";
		EXPECT_EQ (area.drag ("Move", 1., 0, c.to, c.row, a), 1);
		EXPECT_NEAR (area.startOf (a), c.lands, 1e-9);
		ASSERT_TRUE (area.undo ());
		EXPECT_EQ (area.bytes (), before);
	}
}

// A drag of the selection moves it by the pointer's travel whichever of its
// events was grabbed, as one step (held at the selection's left edge, a
// drag by its later event moved nothing: the drop measured from that
// event's start).
TEST (EventAreaMoves, ADragMovesTheSelectionByThePointersTravelWhereverItIsHeld)
{
	std::optional<UController> ui; // where the drag's start is read
	if (!UController::instance ())
		ui.emplace (1);
	EventArea area ({{0, 1., 2.}, {0, 2., 3.}, {0, 6., 7.}});
	ASSERT_NE (area.views, nullptr);
	area.select ({0, 1});
	const std::vector<uint8> before = area.bytes ();
	for (const int32 grabbed : {1, 0})
	{
		SCOPED_TRACE (grabbed);
		MEvent* held = area.events[size_t (grabbed)];
		const double at = area.startOf (held) + .5;
		IPtr<UDragPack> pack = area.dragSelection (UPoint (area.views->pixelAt (at), area.rowY (0)));
		ASSERT_NE (pack, nullptr);
		pack->setRefObject (held);
		EXPECT_EQ (area.views->dropPack (UPoint (area.views->pixelAt (at + 1.), area.rowY (0)), pack.get ()), 1);
		EXPECT_NEAR (area.startOf (area.events[0]), 2., 1e-9);
		EXPECT_NEAR (area.startOf (area.events[1]), 3., 1e-9);
		EXPECT_NEAR (area.startOf (area.events[2]), 6., 1e-9);
		ASSERT_TRUE (area.undo ());
		EXPECT_EQ (area.bytes (), before);
	}
}

// The arrow keys walk the event selection over the rows; the events under
// the cursor are selected one per row.
TEST (EventAreaMoves, NavigationAndTheEventsUnderTheCursorFollowTheRows)
{
	EventArea area ({{0, 1., 2.}, {0, 3., 4.}, {0, 6., 7.}, {1, 2.5, 3.5}, {1, 8., 9.}});
	ASSERT_NE (area.views, nullptr);
	EXPECT_EQ (area.command ("Navigate", "Right", false), 1);
	EXPECT_EQ (area.selected (), (std::vector<bool> {true, false, false, false, false}))
	    << "nothing selected: the first event of the first row";
	EXPECT_EQ (area.command ("Navigate", "Right", false), 1);
	EXPECT_EQ (area.selected (), (std::vector<bool> {false, true, false, false, false}));
	EXPECT_EQ (area.command ("Navigate", "Add Right", false), 1);
	EXPECT_EQ (area.selected (), (std::vector<bool> {false, true, true, false, false}));
	EXPECT_EQ (area.command ("Navigate", "Left", false), 1);
	EXPECT_EQ (area.selected (), (std::vector<bool> {true, false, false, false, false}));
	area.select ({0}, false);
	area.select ({1});
	EXPECT_EQ (area.command ("Navigate", "Down", false), 1);
	EXPECT_EQ (area.selected (), (std::vector<bool> {false, false, false, true, false})) << "the nearest below";
	EXPECT_EQ (area.command ("Navigate", "Up", false), 1);
	EXPECT_EQ (area.selected (), (std::vector<bool> {false, true, false, false, false}));

	// End and Home with takes chosen: the last (first) take of the first
	// chosen one's row alone, and the last (first) track selected.
	struct Step
	{
		const char* name;
		std::vector<bool> before, after;
		int32 track; // the track selected alone then
	} steps[] = {
	    {"Bottom", {false, true, false, false, true}, {false, false, true, false, false}, 1},
	    {"Top", {false, false, true, false, false}, {true, false, false, false, false}, 0},
	    {"Bottom", {false, false, false, true, false}, {false, false, false, false, true}, 1},
	    {"Top", {false, false, false, false, true}, {false, false, false, true, false}, 0},
	};
	for (const Step& step : steps)
	{
		area.select ({0, 1, 2, 3, 4}, false);
		for (size_t i = 0; i < step.before.size (); i++)
			if (step.before[i])
				area.select ({int32 (i)});
		EXPECT_EQ (area.command ("Navigate", step.name, false), 1) << step.name;
		EXPECT_EQ (area.selected (), step.after) << step.name;
		EXPECT_TRUE (area.track (step.track)->isSelected () && !area.track (1 - step.track)->isSelected ()) << step.name;
	}

	// The cursor at 3.2 s: one event per row, the selected tracks' alone
	// when asked.
	area.editController ()->setPosition (TTime (secondsDomain, 3.2), true);
	EXPECT_EQ (area.command ("Edit", "Select All Events under Cursor", false), 1);
	EXPECT_EQ (area.selected (), (std::vector<bool> {false, true, false, true, false}));
	area.controller ()->getTrackLists ()->deselectAll ();
	area.controller ()->getTrackLists ()->selectTrack (area.track (1), true);
	EXPECT_EQ (area.command ("Edit", "Select Events under Cursor", false), 1);
	EXPECT_EQ (area.selected (), (std::vector<bool> {false, false, false, true, false}));
	area.editController ()->setPosition (TTime (secondsDomain, 20.), true);
	EXPECT_EQ (area.command ("Edit", "Select All Events under Cursor", true), -1) << "nothing there";
}

// "Use Up/Down Navigation Commands for Selecting Tracks only": registered
// once under Editing / Project; while on, Up and Down (and their Add forms)
// step the track selection and leave the chosen takes, over a range too.
TEST (EventAreaMoves, UpAndDownStepOnlyTheTracksWhileThePreferenceSaysSo)
{
	EventArea area ({{0, 1., 2.}, {1, 1.5, 2.5}});
	ASSERT_NE (area.views, nullptr);
	GPreferenceManager manager;
	GPreferenceManager* previous = GPreferenceManager::install (&manager);
	PTrackViewList::registerNavigationPreference ();
	PTrackViewList::registerNavigationPreference ();
	auto* preference = static_cast<GPrefBoolValue*> (manager.findPreference ("PEventEdit", "UpdownKey Data-Selection"));
	ASSERT_NE (preference, nullptr);
	EXPECT_EQ (std::string (preference->getName ().text8 ()), "Use Up/Down Navigation Commands for Selecting Tracks only");
	const std::vector<String> path = manager.getCategoryPath (preference);
	ASSERT_EQ (path.size (), 2u);
	EXPECT_EQ (std::string (path[0].text8 ()) + "/" + path[1].text8 (), "Editing/Project");
	EXPECT_EQ (manager.countPreferences (), 1) << "registered once";

	std::atomic<bool>& tracksOnly = PTrackViewList::upDownSelectsTracksOnly ();
	const bool was = tracksOnly.load ();
	PTrackListCollection* lists = area.controller ()->getTrackLists ();
	auto tracks = [&] { return std::vector<bool> {area.track (0)->isSelected (), area.track (1)->isSelected ()}; };
	tracksOnly = false;
	lists->selectTrack (area.track (0), true);
	area.select ({0});
	EXPECT_EQ (area.command ("Navigate", "Down", false), 1);
	EXPECT_EQ (area.selected (), (std::vector<bool> {false, true})) << "off: the take below";
	tracksOnly = true;
	EXPECT_TRUE (preference->getFlag ());
	lists->deselectAll ();
	lists->selectTrack (area.track (1), true);
	EXPECT_EQ (area.command ("Navigate", "Up", true), 1);
	EXPECT_EQ (area.command ("Navigate", "Up", false), 1);
	EXPECT_EQ (area.selected (), (std::vector<bool> {false, true})) << "on: the take stays chosen";
	EXPECT_EQ (tracks (), (std::vector<bool> {true, false}));
	EXPECT_EQ (area.command ("Navigate", "Add Down", false), 1);
	EXPECT_EQ (tracks (), (std::vector<bool> {true, true}));
	area.useRange (0.5, 3., {0});
	lists->deselectAll ();
	lists->selectTrack (area.track (0), true);
	EXPECT_EQ (area.command ("Navigate", "Down", false), 1);
	EXPECT_EQ (tracks (), (std::vector<bool> {false, true})) << "over a range";
	tracksOnly = was;
	GPreferenceManager::install (previous);
}

// The hit test keeps the rows' rectangles between calls: a row grown or
// shrunk with no edit moves the rows below it at once.
TEST (EventAreaMoves, TheEventUnderAPointFollowsTheRowHeights)
{
	EventArea area ({{0, 1., 2.}, {1, 1., 2.}});
	ASSERT_NE (area.views, nullptr);
	const int32 x = area.views->pixelAt (1.5);
	const auto at = [&] (int32 y) {
		MEvent* event = nullptr;
		MContext* context = nullptr;
		area.views->findEventsAt (UPoint (x, y), event, context);
		return event;
	};
	PTrackListEntry* first = area.views->getTrackList ()->findEntry (area.track (0));
	ASSERT_NE (first, nullptr);
	for (const int32 height : {first->getHeight (), first->getMaxHeight (), first->getMinHeight ()})
	{
		SCOPED_TRACE (height);
		first->setHeight (height);
		EXPECT_EQ (first->getHeight (), height);
		EXPECT_EQ (at (area.rowY (0)), area.events[0]);
		EXPECT_EQ (at (area.rowY (1)), area.events[1]);
	}
}

// Takes lying over each other on a row: the rows draw them in the overlap
// order, and a click hits the one drawn in front (the higher priority),
// not the one starting later. The take in front offers the takes button in
// the area and in the row that draws it; its list's choice brings the one
// below to the front as one step "To Front", undone as one.
TEST (EventAreaMoves, OverlappingTakesAreHitFrontFirstAndOfferTheirButtons)
{
	EventArea area ({{0, 1., 4.}, {0, 2., 3.}, {1, 1., 2.}});
	ASSERT_NE (area.views, nullptr);
	area.events[0]->setPriority (2);
	area.events[1]->setPriority (1);
	const auto at = [&] (double seconds, int32 row) {
		MEvent* event = nullptr;
		MContext* context = nullptr;
		area.views->findEventsAt (UPoint (area.views->pixelAt (seconds), area.rowY (row)), event, context);
		return event;
	};
	EXPECT_EQ (at (2.5, 0), area.events[0]) << "the front one, though the other starts later";
	EXPECT_EQ (at (1.5, 0), area.events[0]);
	MEventImage* image = area.views->getEventImage ();
	ASSERT_NE (image, nullptr);
	MEditContext* first = area.views->getViewContextAt (0);
	MEditContext* second = area.views->getViewContextAt (1);
	EXPECT_TRUE (image->offersTakesButton (area.events[0], first)) << "it lies over another";
	EXPECT_FALSE (image->offersTakesButton (area.events[2], second)) << "alone on its row";
	EXPECT_FALSE (image->offersFrontButton (area.events[0], first)) << "a track's own takes: the takes button's";
	auto* audioTrack = FCast<MAudioTrackEvent> (area.track (0));
	ASSERT_NE (audioTrack, nullptr);
	auto row = adoptPtr (new PAudioTrackView (audioTrack, area.views));
	ASSERT_NE (row->getEventImage (), nullptr);
	EXPECT_TRUE (row->getEventImage ()->offersTakesButton (area.events[0], first)) << "the row draws what the area hits";
	row->setArea (nullptr);
	// A lane's row comps its takes: there the one in front offers the
	// front button (to the back), the one behind it too (to the front).
	auto lane = adoptPtr (new MLaneTrackEvent (audioTrack->getChildNode (), nullptr, 0));
	auto laneRow = adoptPtr (area.root ()->createEditContext (lane.get (), true));
	ASSERT_NE (laneRow, nullptr);
	EXPECT_TRUE (image->isTakesContext (area.events[0], laneRow.get ()));
	EXPECT_FALSE (image->isTakesContext (area.events[0], first));
	EXPECT_TRUE (image->offersFrontButton (area.events[0], laneRow.get ()));
	EXPECT_TRUE (image->canGoToBack (area.events[0], laneRow.get ()));
	EXPECT_TRUE (image->canComeToFront (area.events[1], laneRow.get ()));

	EXPECT_TRUE (image->bringToFront (area.events[1], first, true));
	EXPECT_EQ (at (2.5, 0), area.events[1]);
	EXPECT_EQ (at (1.5, 0), area.events[0]);
	EXPECT_EQ (area.undoTitle (), u"To Front");
	EXPECT_EQ (area.selected (), (std::vector<bool> {false, true, false}));
	EXPECT_TRUE (area.undo ());
	EXPECT_EQ (at (2.5, 0), area.events[0]);
}

// Moved into another track, the events that overlapped no neighbour lie on
// top of what is there, the overlapping ones below all of it, each group
// keeping its inner order.
TEST (EventAreaMoves, MovedEventsStackAboveOrBelowByTheirOverlaps)
{
	EventArea area ({{0, 1., 3.}, {0, 2., 4.}, {0, 6., 7.}, {1, 0., 9.}});
	ASSERT_NE (area.views, nullptr);
	area.events[0]->setPriority (1);
	area.events[1]->setPriority (2);
	area.events[2]->setPriority (3);
	area.events[3]->setPriority (5);
	area.select ({0, 1, 2});
	ASSERT_EQ (area.views->shiftSelectedEvents (nullptr, false, 1, 0., true, area.views->getSelection (), 0., false,
	                                            nullptr),
	           1);
	ASSERT_EQ (area.countOn (1), 4);
	const int32 there = area.events[3]->getPriority ();
	EXPECT_GT (area.events[2]->getPriority (), there) << "no overlap: on top";
	EXPECT_LT (area.events[0]->getPriority (), there) << "overlapping: below";
	EXPECT_LT (area.events[1]->getPriority (), there);
	EXPECT_LT (area.events[0]->getPriority (), area.events[1]->getPriority ()) << "the inner order stays";
}

// Glue: the clicked event with its partner, with all after it, or the
// selected events; the last event alone submits nothing; one step each.
TEST (EventAreaMoves, GlueJoinsThePartnerAllAfterOrTheSelectedEvents)
{
	// A take of 6 s cut at 2 s and 4 s: three pieces of one clip.
	EventArea area ({});
	ASSERT_NE (area.views, nullptr);
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->setSampleRate (8000.f);
	std::vector<int16> frames (48000, 100);
	memory->write (int32 (frames.size ()), frames.data ());
	auto clip = adoptPtr (new PAudioClip (memory.get ()));
	auto* take = new MAudioEvent (clip.get ());
	take->setStart (0.);
	take->setLength (48000.);
	ASSERT_TRUE (area.track (0)->getChildNode ()->insertChild (take));
	for (double at : {2., 4.})
	{
		area.editController ()->setPosition (TTime (secondsDomain, at), true);
		ASSERT_EQ (area.command ("Edit", "Split at Cursor", false), 1);
	}
	ASSERT_EQ (area.countOn (0), 3);
	area.events.clear ();
	MEditContext* row = (area.views->countRows (), area.views->getViewContextAt (0));
	for (int32 i = 0; i < 3; i++)
		area.events.push_back (area.track (0)->getChildNode ()->childAt (i));
	std::sort (area.events.begin (), area.events.end (),
	           [row] (MEvent* a, MEvent* b) { return row->getGlobalStart (a) < row->getGlobalStart (b); });
	const std::vector<uint8> before = area.bytes ();
	auto glue = [&] (int32 clicked, double at, const char8* option) {
		auto action = adoptPtr (new GAction ("Edit", "Glue"));
		action->setObjectAttribute ("Object", area.events[size_t (clicked)], false);
		action->setObjectAttribute ("Point", new UPoint (area.views->pixelAt (at), area.rowY (0)), true);
		if (option)
			action->setIntAttribute (option, 1);
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get (), false);
		return area.views->handleMessage (message.get ());
	};
	EXPECT_EQ (area.views->findGluePartner (area.events[0], *row, 1.), area.events[1]);
	EXPECT_EQ (glue (0, 1., nullptr), 1);
	EXPECT_EQ (area.countOn (0), 2) << "the first two joined";
	EXPECT_EQ (area.undoTitle (), u"Glue");
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before);
	EXPECT_EQ (glue (0, 1., "Glue All"), 1);
	EXPECT_EQ (area.countOn (0), 1) << "all three joined";
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before);
	const int32 steps = area.root ()->getActionProcessor ()->countUndoSteps ();
	EXPECT_EQ (glue (2, 5., nullptr), 1);
	EXPECT_EQ (area.root ()->getActionProcessor ()->countUndoSteps (), steps) << "nothing after the last event";
	area.select ({1, 2});
	EXPECT_EQ (glue (1, 3., "Glue Selected"), 1);
	EXPECT_EQ (area.countOn (0), 2);
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before);
}

namespace {

/** Files dragged in from outside, as the desktop's drop hands them on: a
 * package of paths entering the window, moving to the point and dropped
 * there (the event area's point in its own coordinates). */
int32 dropPaths (EventArea& area, const std::vector<std::filesystem::path>& paths, const UPoint& local,
                 URect* bar = nullptr)
{
	IDataPackage* data = createDataPackage ();
	for (const std::filesystem::path& path : paths)
	{
		String text;
		text.assign (path.string ().c_str ());
		text.toWideString (kCodePageUTF8);
		data->addPath (new FNPath (text.text16 (), FPath::kFile));
	}
	auto source = IPtr<IDataSource>::adopt (data);
	UPoint screen (local);
	area.views->localToScreen (screen);
	UPoint inWindow (0, 0);
	area.window->localToScreen (inWindow);
	const UPoint at (screen.x - inWindow.x, screen.y - inWindow.y);
	UDragPack* pack = UDragPack::dragEnter (source.get (), area.window, at);
	if (!pack)
		return -1;
	pack->dragUpdate (at, 0, false);
	// Files the rows take show the insertion bar while they hover.
	if (auto* insertion = dynamic_cast<PTVLInsertFeedback*> (pack->getFeedback ()); insertion && bar)
		*bar = insertion->barRect ();
	return pack->drop (at, 0);
}

/** The question's answers while the scope lives, and how often it was asked. */
struct DropAnswers
{
	int32 answer = 1;
	int32 asked = 0;
	PTrackViewList::DropQuestion before;
	DropAnswers ()
	{
		before = PTrackViewList::setDropQuestion ([this] {
			asked++;
			return answer;
		});
	}
	~DropAnswers () { PTrackViewList::setDropQuestion (before); }
};

} // namespace

TEST (EventAreaDrops, AudioFilesFromOutsideLandAsOneStepAndOnlyCheckedFilesCount)
{
	cliptest::WaveHandlerScope waves;
	EventArea area ({}, 2);
	ASSERT_NE (area.views, nullptr);
	vdtest::TempFolder folder;
	const std::filesystem::path take = folder.path () / "Take One.wav";
	const std::filesystem::path other = folder.path () / "Take Two.wav";
	ASSERT_TRUE (pooltest::writeWave (take, 22050, 1, 44100.f));  // 0.5 s
	ASSERT_TRUE (pooltest::writeWave (other, 11025, 1, 44100.f)); // 0.25 s
	const std::filesystem::path fake = folder.path () / "fake.wav";
	std::ofstream (fake) << "RIFF but nothing of a wave";
	const std::filesystem::path text = folder.path () / "notes.txt";
	std::ofstream (text) << "notes";
	std::filesystem::create_directories (folder.path () / "folder.wav");
	const std::vector<std::filesystem::path> bad = {fake, text, folder.path () / "folder.wav",
	                                                folder.path () / "missing.wav", "/dev/zero"};

	DropAnswers answers;
	const std::vector<uint8> before = area.bytes ();
	const int32 tracksBefore = area.root ()->getTrackList ()->countChildren ();

	// Nothing of the bad paths is taken: no question, no step.
	EXPECT_LE (dropPaths (area, bad, UPoint (area.views->pixelAt (2.), area.rowY (0))), 0);
	EXPECT_EQ (answers.asked, 0);
	EXPECT_EQ (area.bytes (), before);

	// One good file among bad ones: on the row under the pointer, no question;
	// while it hovers the insertion bar stands at the pointer over that row.
	URect bar;
	const UPoint over (area.views->pixelAt (2.), area.rowY (1));
	EXPECT_EQ (dropPaths (area, {fake, take, text}, over, &bar), 2);
	EXPECT_EQ (bar.top, area.views->rowTopOf (1));
	EXPECT_EQ (bar.bottom, area.views->rowTopOf (2));
	EXPECT_LE (bar.left, over.x);
	EXPECT_GT (bar.right, over.x);
	EXPECT_EQ (answers.asked, 0);
	EXPECT_EQ (area.countOn (1), 1);
	EXPECT_EQ (area.startsOn (1), (std::vector<double> {2.}));
	EXPECT_EQ (area.undoTitle (), u"Drop into project");
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.countOn (1), 0);
	// The pool keeps the clips it took in; the tracks are as before.
	const std::vector<uint8> settled = area.bytes ();

	// Several files ask; a cancel changes nothing.
	answers.answer = 0;
	EXPECT_LE (dropPaths (area, {take, other}, UPoint (area.views->pixelAt (2.), area.rowY (0))), 0);
	EXPECT_EQ (answers.asked, 1);
	EXPECT_EQ (area.bytes (), settled) << "a cancel imports nothing either";

	// "One track": one after the other on the row under the pointer.
	answers.answer = 1;
	EXPECT_EQ (dropPaths (area, {take, other}, UPoint (area.views->pixelAt (2.), area.rowY (0))), 2);
	EXPECT_EQ (answers.asked, 2);
	ASSERT_EQ (area.countOn (0), 2);
	EXPECT_EQ (area.startsOn (0), (std::vector<double> {2., 2.5}));
	EXPECT_EQ (area.root ()->getTrackList ()->countChildren (), tracksBefore);
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.countOn (0), 0);

	// "Different tracks" from the last row: the second file on a new audio
	// track below it, named after its file.
	answers.answer = 2;
	EXPECT_EQ (dropPaths (area, {take, other}, UPoint (area.views->pixelAt (2.), area.rowY (1))), 2);
	ASSERT_EQ (area.root ()->getTrackList ()->countChildren (), tracksBefore + 1);
	EXPECT_EQ (area.countOn (1), 1);
	EXPECT_EQ (area.countOn (2), 1);
	EXPECT_EQ (std::u16string (area.track (2)->getNodeName ()).rfind (u"Take Two", 0), 0u);
	EXPECT_EQ (area.undoTitle (), u"Drop into project");
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.root ()->getTrackList ()->countChildren (), tracksBefore);
	EXPECT_EQ (area.countOn (1), 0);

	// "One track" below the last row: one new track holds both.
	answers.answer = 1;
	EXPECT_EQ (dropPaths (area, {take, other}, UPoint (area.views->pixelAt (4.), area.rowY (2))), 2);
	ASSERT_EQ (area.root ()->getTrackList ()->countChildren (), tracksBefore + 1);
	area.controller ()->getTrackLists ()->updateAll ();
	ASSERT_EQ (area.views->countRows (), tracksBefore + 1);
	EXPECT_EQ (area.startsOn (2), (std::vector<double> {4., 4.5}));
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.root ()->getTrackList ()->countChildren (), tracksBefore);

	// While a take is being recorded nothing joins the tracks.
	IPtr<TGTransport> made;
	if (!TGTransport::current ())
		made = adoptPtr (new TGTransport); // the first made is the current one
	TGTransport* transport = TGTransport::current ();
	ASSERT_NE (transport, nullptr);
	ASSERT_TRUE (transport->punchIn (0.));
	EXPECT_EQ (dropPaths (area, {take}, UPoint (area.views->pixelAt (2.), area.rowY (0))), 0);
	EXPECT_TRUE (transport->punchOut (0.));
	EXPECT_EQ (area.countOn (0), 0);
}

namespace {

/** A command with attributes, sent to the event area. */
int32 areaCommand (PTrackViewList& views, const char8* category, const char8* name, bool query,
                   const std::function<void (GAction&)>& attributes)
{
	auto action = adoptPtr (new GAction (category, name));
	attributes (*action);
	auto message = adoptPtr (new FMessage (query ? "CanInterpret" : "Interpret"));
	message->setObject ("Action", action.get (), false);
	return views.handleMessage (message.get ());
}

int32 colorIndexOf (MEvent* event)
{
	FIntIDAttribute* stored = event->findAttribute (MColorCommand::kIndexKey);
	return stored ? int32 (stored->getInt ()) : -1;
}

} // namespace

TEST (EventAreaCommands, SplitDeleteLaterAndSelectEqualVerticalAreOneStepEach)
{
	EventArea area ({{0, 0., 10.}, {1, 1., 2.}, {1, 3., 4.}, {1, 6., 7.}});
	ASSERT_NE (area.views, nullptr);
	PTrackViewList& views = *area.views;
	const std::vector<uint8> before = area.bytes ();
	auto split = [&] (MEvent* event, double time, bool equalParts) {
		return [&, event, time, equalParts] (GAction& action) {
			auto* objects = new CmArray;
			objects->add (event);
			action.setObjectAttribute ("Objects", objects, true);
			action.setObjectAttribute ("Point", new UPoint (views.pixelAt (time), area.rowY (0)), true);
			action.setIntAttribute ("No Snap", 1);
			action.setIntAttribute ("Equal Parts", equalParts ? 1 : 0);
		};
	};
	// A drag-only command: asking is refused and changes nothing.
	EXPECT_EQ (areaCommand (views, "Edit", "Split", true, split (area.events[0], 2.5, true)), -1);
	EXPECT_EQ (area.countOn (0), 1);
	// Equal parts: a 10 s event split at 2.5 s gives four pieces, one step.
	EXPECT_EQ (areaCommand (views, "Edit", "Split", false, split (area.events[0], 2.5, true)), 1);
	EXPECT_EQ (area.startsOn (0), (std::vector<double> {0., 2.5, 5., 7.5}));
	EXPECT_EQ (area.undoTitle (), u"Split");
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before) << "undo gives the stored bytes back";

	// "Delete Later": the clicked row's events from the clicked time on.
	auto where = [&] (double time, int32 row) {
		return [&, time, row] (GAction& action) {
			action.setObjectAttribute ("Where", new UPoint (views.pixelAt (time), area.rowY (row)), true);
		};
	};
	area.select ({1});
	EXPECT_EQ (areaCommand (views, "Edit", "Delete Later", true, [] (GAction&) {}), 1);
	EXPECT_EQ (areaCommand (views, "Edit", "Delete Later", false, [] (GAction&) {}), -1) << "no point";
	EXPECT_EQ (areaCommand (views, "Edit", "Delete Later", false, where (3.5, 1)), 1);
	EXPECT_EQ (area.startsOn (1), (std::vector<double> {1., 3.})) << "the event at 6 s went";
	EXPECT_EQ (area.countOn (0), 1) << "other rows keep theirs";
	EXPECT_EQ (area.undoTitle (), u"Delete");
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before);

	// "Select Equal Vertical": the first selected event and those after it
	// on its row.
	area.select ({0, 1, 2, 3}, false);
	area.select ({2});
	EXPECT_EQ (area.command ("Edit", "Select Equal Vertical", true), 1);
	EXPECT_EQ (area.selected (), (std::vector<bool> {false, false, true, false})) << "asking selects nothing";
	EXPECT_EQ (area.command ("Edit", "Select Equal Vertical", false), 1);
	EXPECT_EQ (area.selected (), (std::vector<bool> {false, false, true, true}));
}

TEST (EventAreaCommands, AGroupedEventSplitsWithItsGroupAndRealCopiesNeedSharing)
{
	EventArea area ({{0, 0., 4.}, {1, 0., 4.}});
	ASSERT_NE (area.views, nullptr);
	PTrackViewList& views = *area.views;
	area.select ({0, 1});
	ASSERT_EQ (area.command ("Edit", "Group", false), 1);
	auto split = [&] (GAction& action) {
		auto* objects = new CmArray;
		objects->add (area.events[0]);
		action.setObjectAttribute ("Objects", objects, true);
		action.setObjectAttribute ("Point", new UPoint (views.pixelAt (2.), area.rowY (0)), true);
		action.setIntAttribute ("No Snap", 1);
	};
	EXPECT_EQ (areaCommand (views, "Edit", "Split", false, split), 1);
	EXPECT_EQ (area.startsOn (0), (std::vector<double> {0., 2.}));
	EXPECT_EQ (area.startsOn (1), (std::vector<double> {0., 2.})) << "the group mate split too";
	ASSERT_TRUE (area.undo ());
	// A locked track keeps its events whole.
	area.track (1)->setEditLock (7);
	EXPECT_EQ (areaCommand (views, "Edit", "Split", false, split), 1);
	EXPECT_EQ (area.countOn (1), 1);
	ASSERT_TRUE (area.undo ());

	// Takes of their own: nothing shares, so nothing to convert.
	area.track (1)->setEditLock (0);
	area.views->getSelection ()->reset ();
	EXPECT_EQ (area.command ("Edit", "To Real Copy", true), 0);
	EXPECT_EQ (area.command ("Edit", "To Real Copy", false), 0);
}

TEST (EventAreaCommands, ColoursGoToTheSelectionElseTheSelectedTracks)
{
	EventArea area ({{0, 0., 1.}, {1, 2., 3.}});
	ASSERT_NE (area.views, nullptr);
	PTrackViewList& views = *area.views;
	UColorSet* colors = getEventColorSet (area.root ());
	ASSERT_NE (colors, nullptr);
	auto apply = [&] (int32 index) {
		return [colors, index] (GAction& action) {
			action.setObjectAttribute ("ColorSet", colors, false);
			action.setIntAttribute ("ColorIndex", index);
		};
	};
	area.select ({1});
	EXPECT_EQ (areaCommand (views, "Color", "Apply", true, apply (5)), 1);
	EXPECT_EQ (colorIndexOf (area.events[1]), -1) << "asking colours nothing";
	EXPECT_EQ (areaCommand (views, "Color", "Apply", false, apply (5)), 1);
	EXPECT_EQ (colorIndexOf (area.events[1]), 5);
	EXPECT_EQ (colorIndexOf (area.events[0]), -1);
	EXPECT_EQ (area.undoTitle (), u"Colorize Events");

	// Nothing selected: the selected track takes the colour.
	area.select ({1}, false);
	area.controller ()->getTrackLists ()->deselectAll ();
	area.controller ()->getTrackLists ()->selectTrack (area.track (0), true);
	EXPECT_EQ (areaCommand (views, "Color", "Apply", false, apply (7)), 1);
	EXPECT_EQ (colorIndexOf (area.track (0)), 7);
	EXPECT_EQ (colorIndexOf (area.track (1)), -1);
	EXPECT_EQ (colorIndexOf (area.events[0]), -1);
}

TEST (EventAreaCommands, ARangeSnappingToEventsNudgesToTheNearestEdge)
{
	EventArea area ({{1, 1., 2.}, {1, 3., 4.}});
	ASSERT_NE (area.views, nullptr);
	auto* snapper = FCast<PSnapper> (area.views->getSnapper ());
	ASSERT_NE (snapper, nullptr);
	ASSERT_NE (snapper->getModeValue (), nullptr);
	snapper->getModeValue ()->setValueAndNotify (PSnapper::kEvents);
	PRangeSelection* range = area.useRange (2.5, 3.5, {1});
	auto rangeTimes = [range] () {
		TTime start, end;
		range->getRange (start, end);
		return std::pair<double, double> (start.seconds (), end.seconds ());
	};
	const int32 steps = area.root ()->getActionProcessor ()->countUndoSteps ();
	EXPECT_EQ (area.command ("Nudge", "Right", true), 1);
	EXPECT_EQ (rangeTimes (), (std::pair<double, double> (2.5, 3.5))) << "asking moves nothing";
	EXPECT_EQ (area.command ("Nudge", "Right", false), 1);
	EXPECT_EQ (rangeTimes (), (std::pair<double, double> (3., 4.))) << "to the next start, the length kept";
	EXPECT_EQ (area.command ("Nudge", "Right", false), 1);
	EXPECT_EQ (rangeTimes (), (std::pair<double, double> (4., 5.))) << "then to that event's end";
	EXPECT_EQ (area.command ("Nudge", "Left", false), 1);
	EXPECT_EQ (rangeTimes (), (std::pair<double, double> (3., 4.)));
	EXPECT_EQ (area.root ()->getActionProcessor ()->countUndoSteps (), steps) << "no undo step";
}

// A track's shown lanes are rows under it: a y on them snaps to its lane's
// top (or the next one's), and the outline of many events of that one row
// snaps onto the lane tops it passes; other rows are left alone.
TEST (EventAreaMoves, TheOutlineSnapsOntoTheTopsOfShownLanes)
{
	std::optional<UController> ui; // where the drag's start is read
	if (!UController::instance ())
		ui.emplace (1);
	EventArea area ({});
	ASSERT_NE (area.views, nullptr);
	area.addSelected (0, 21);
	auto* first = FCast<MTrackEvent> (area.track (0));
	ASSERT_NE (first, nullptr);
	MLaneNode* lanes = first->ensureLaneNode ();
	lanes->setLanesShown (true);
	lanes->setLaneCount (first, 1);
	area.controller ()->getTrackLists ()->updateAll ();
	PTrackViewList* views = area.views;
	const int32 rows = views->countRows ();
	ASSERT_EQ (rows, 2 + lanes->countChildren ()) << "the track, its lanes, the second track";
	for (int32 row = 0; row < rows; row++)
		EXPECT_EQ (views->rowShowsLanes (row), row < rows - 1) << row;
	struct Case
	{
		int32 row, direction;
		bool snapped;
		int32 top; ///< the row whose top y becomes
	} cases[] = {{1, 0, true, 1}, {1, 1, true, 2}, {0, 0, true, 0}, {rows - 1, 0, false, rows - 1}};
	for (const Case& c : cases)
	{
		int32 y = views->rowTopOf (c.row) + 3;
		EXPECT_EQ (views->snapToLane (y, c.direction), c.snapped) << c.row;
		EXPECT_EQ (y, c.snapped ? views->rowTopOf (c.top) : views->rowTopOf (c.row) + 3) << c.row;
	}
	auto pack = adoptPtr (new UDragPack (views->getSelection (), views, 0));
	ASSERT_TRUE (views->onDragEnter (UPoint (5, area.rowY (0)), pack.get ()));
	auto* outline = dynamic_cast<PTVLDragFeedback*> (pack->getFeedback ());
	ASSERT_NE (outline, nullptr);
	EXPECT_TRUE (outline->snapsToLanes ()) << "every dragged event lies in the track's row";
	// Material from elsewhere: the insertion point sits on the lane's top,
	// beside the lanes on the pointer.
	auto outside = adoptPtr (new UDragPack (static_cast<IDataSource*> (nullptr), nullptr, 0));
	PTVLInsertFeedback insert (views, outside.get ());
	const int32 x = views->pixelAt (2.);
	insert.move (outside.get (), views, UPoint (x, views->rowTopOf (1) + 3));
	EXPECT_EQ (insert.getPosition ().y, views->rowTopOf (1));
	insert.move (outside.get (), views, UPoint (x, views->rowTopOf (rows - 1) + 3));
	EXPECT_EQ (insert.getPosition ().y, views->rowTopOf (rows - 1) + 3);
	EXPECT_EQ (insert.barRect ().top, views->rowTopOf (rows - 1));
}

namespace {

/** A wave file's clip (the pool's handler of audio reads it). */
IPtr<PAudioClip> waveClip (const std::filesystem::path& file)
{
	String text;
	text.assign (file.string ().c_str ());
	text.toWideString (kCodePageUTF8);
	auto path = adoptPtr (new FNPath (text.text16 (), FPath::kFile));
	return adoptPtr (new PAudioClip (path.get ()));
}

void addMedium (MTransferMatrix& matrix, FObject* object)
{
	MTransferEvent record;
	record.object = sharePtr<FUnknown> (object);
	matrix.addEvent (record);
}

} // namespace

// A placement that fails after the pool took in its clips takes them out
// again, leaving the pool as it was (a saved pool saved); one that succeeds
// keeps them.
TEST (EventAreaDrops, AFailedPlacementTakesItsClipsOutOfThePool)
{
	cliptest::WaveHandlerScope waves;
	pooltest::PoolScope pools;
	EventArea area ({}, 2);
	ASSERT_NE (area.views, nullptr);
	auto* pool = FCast<PPool> (area.root ()->getPoolObject ());
	ASSERT_NE (pool, nullptr);
	vdtest::TempFolder folder;
	const std::filesystem::path take = folder.path () / "Take One.wav";
	ASSERT_TRUE (pooltest::writeWave (take, 22050, 1, 44100.f));
	IPtr<PAudioClip> clip = waveClip (take);
	pool->setSaved ();
	const int32 before = pool->countAllMedia ();

	// The clip goes in first; then nothing takes the stray object: refused.
	auto matrix = adoptPtr (new MTransferMatrix);
	addMedium (*matrix, clip.get ());
	auto stray = adoptPtr (new CmArray);
	addMedium (*matrix, stray.get ());
	auto refused = adoptPtr (new MMacroCommand);
	EXPECT_FALSE (area.views->buildEditCommand (*matrix, refused.get (), 0, 0, 0, 1.));
	EXPECT_EQ (pool->countAllMedia (), before) << "the clip left the pool again";
	EXPECT_FALSE (pool->isModified ());

	// The clip alone is placed and stays.
	auto alone = adoptPtr (new MTransferMatrix);
	addMedium (*alone, clip.get ());
	auto placed = adoptPtr (new MMacroCommand);
	EXPECT_TRUE (area.views->buildEditCommand (*alone, placed.get (), 0, 0, 0, 1.));
	EXPECT_EQ (pool->countAllMedia (), before + 1);
}

// Material from elsewhere: another project's transfer lands from the row
// under the pointer at the snapped time (constrained: at its own time), new
// tracks below the last row, a locked row refusing; another list of this
// project gives its events up on a move and keeps them on a copy; events of
// one class on several rows ask the one-track question (a cancel changes
// nothing); each drop is one step "Drop into project" whose undo gives the
// stored project back.
TEST (EventAreaDrops, MaterialFromAnotherListOrProjectLandsAsOneStep)
{
	// The modifiers held at the drop are the controller's (made before the
	// window's desktop: it makes one of its own).
	std::unique_ptr<UController> made;
	if (!UController::instance ())
		made = std::make_unique<UController> (1);
	EventArea area ({{0, 1., 2.}, {1, 3., 3.5}}, 3);
	ASSERT_NE (area.views, nullptr);
	UController* ui = UController::instance ();
	ASSERT_NE (ui, nullptr);
	DropAnswers answers;
	const std::vector<uint8> before = area.bytes ();
	auto dropOn = [&] (UDragPack* pack, double time, int32 row, int32 modifiers = 0) {
		ui->setModifiers (modifiers);
		const bool done = area.views->onDrop (UPoint (area.views->pixelAt (time), area.rowY (row)), pack);
		ui->setModifiers (0);
		area.controller ()->getTrackLists ()->updateAll ();
		return done;
	};

	// Another project's transfer: the first event as a list copies it.
	area.select ({0});
	auto matrix = IPtr<MTransferMatrix>::adopt (area.views->createTransferMatrix (area.views->getSelection (), 0, true));
	ASSERT_NE (matrix, nullptr);
	area.select ({0}, false);
	auto foreign = adoptPtr (new UDragPack (matrix.get (), nullptr, 0));
	EXPECT_TRUE (area.views->acceptsDrop (UPoint (area.views->pixelAt (5.), area.rowY (2)), foreign.get ()));
	ASSERT_TRUE (dropOn (foreign.get (), 5., 2));
	EXPECT_EQ (area.startsOn (2), (std::vector<double> {5.}));
	EXPECT_EQ (area.countOn (0), 1) << "the source stays";
	EXPECT_EQ (area.undoTitle (), u"Drop into project");
	EXPECT_EQ (answers.asked, 0) << "one event asks nothing";
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before);
	// Constrained (Command held): at the material's own time.
	ASSERT_TRUE (dropOn (foreign.get (), 5., 2, 4));
	EXPECT_EQ (area.startsOn (2), (std::vector<double> {1.}));
	ASSERT_TRUE (area.undo ());
	// Past the last row: a new track of the source's kind.
	const int32 tracks = area.root ()->getTrackList ()->countChildren ();
	ASSERT_TRUE (dropOn (foreign.get (), 5., 3));
	EXPECT_EQ (area.root ()->getTrackList ()->countChildren (), tracks + 1);
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before);
	// A locked row takes nothing.
	area.track (2)->setEditLock (7);
	EXPECT_FALSE (area.views->acceptsDrop (UPoint (area.views->pixelAt (5.), area.rowY (2)), foreign.get ()));
	area.track (2)->setEditLock (0);

	// Another list of this project, its selection dragged.
	auto otherList = adoptPtr (new PTrackList (area.root (), -1));
	otherList->rebuild ();
	auto otherContext = adoptPtr (area.root ()->createEditContext (area.root (), false));
	auto other = adoptPtr (new PTrackViewList (otherList.get (), otherContext.get ()));
	auto dragFromOther = [&] (std::initializer_list<int32> which) {
		area.select (which);
		other->getSelection ()->reset ();
		return adoptPtr (new UDragPack (other->getSelection (), other.get (), 0));
	};
	// Option (the copy set): the source keeps its event. Such a drag may be
	// held to one axis; one from another project's material may not.
	auto copied = dragFromOther ({1});
	auto allow = [&] (UDragPack* pack) {
		auto message = adoptPtr (new FMessage ("AllowDragConstrain"));
		message->setObject ("DragPack", static_cast<FObject*> (pack));
		return area.views->handleMessage (message.get ());
	};
	EXPECT_EQ (allow (copied.get ()), 1);
	EXPECT_EQ (allow (foreign.get ()), 0);
	// The other list's material is copied when the drag enters and kept
	// while the pointer moves; leaving lets it go.
	const UPoint over (area.views->pixelAt (6.), area.rowY (2));
	ASSERT_TRUE (area.views->acceptsDrop (over, copied.get ()));
	area.select ({1}, false);
	EXPECT_TRUE (area.views->acceptsDrop (UPoint (over.x + 5, over.y), copied.get ())) << "kept for the drag";
	area.views->onDragLeave (over, copied.get ());
	EXPECT_FALSE (area.views->acceptsDrop (over, copied.get ())) << "made anew: nothing selected now";
	copied = dragFromOther ({1});
	ASSERT_TRUE (dropOn (copied.get (), 6., 2, 2));
	EXPECT_EQ (area.countOn (1), 1);
	EXPECT_EQ (area.startsOn (2), (std::vector<double> {6.}));
	ASSERT_TRUE (area.undo ());
	// No modifier moves: the event leaves the other list's row in the same step.
	auto moved = dragFromOther ({1});
	ASSERT_TRUE (dropOn (moved.get (), 6., 2));
	EXPECT_EQ (area.countOn (1), 0);
	EXPECT_EQ (area.startsOn (2), (std::vector<double> {6.}));
	EXPECT_EQ (area.undoTitle (), u"Drop into project");
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.countOn (1), 1);

	// Two rows of events of one class ask; a cancel changes nothing.
	const std::vector<uint8> settled = area.bytes ();
	answers.answer = 0;
	auto both = dragFromOther ({0, 1});
	EXPECT_FALSE (dropOn (both.get (), 6., 2));
	EXPECT_EQ (answers.asked, 1);
	EXPECT_EQ (area.bytes (), settled);
	// "One track": both on the row under the pointer.
	answers.answer = 1;
	both = dragFromOther ({0, 1});
	ASSERT_TRUE (dropOn (both.get (), 6., 2, 2));
	EXPECT_EQ (area.countOn (2), 2);
	ASSERT_TRUE (area.undo ());
	// "Different tracks": each keeps its row below the pointer's.
	answers.answer = 2;
	both = dragFromOther ({0, 1});
	ASSERT_TRUE (dropOn (both.get (), 6., 1, 2));
	EXPECT_EQ (area.countOn (1), 2);
	EXPECT_EQ (area.countOn (2), 1);
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), settled);
}

// "Size" of a drag's end (never offered: asking answers -1): relative sizing
// stops at the events' bounds, the event with the least room limiting all;
// a common position puts every edge on one time; a locked track refuses;
// "Time Stretch" held marks the step as stretched. Each one step "Size
// Events" whose undo gives the stored project back.
TEST (EventAreaMoves, SizingIsRelativeOrCommonAndOneStepEach)
{
	std::unique_ptr<UController> made;
	if (!UController::instance ())
		made = std::make_unique<UController> (1);
	EventArea area ({{0, 1., 2.}, {1, 1.5, 2.}, {1, 3., 4.}});
	ASSERT_NE (area.views, nullptr);
	const std::vector<uint8> before = area.bytes ();
	PTrackViewList& views = *area.views;
	auto size = [&] (bool query, MEvent* grabbed, double fromStart, double toStart, double fromEnd, double toEnd,
	                 const std::function<void (GAction&)>& more = nullptr) {
		return areaCommand (views, "Edit", "Size", query, [&] (GAction& action) {
			action.setObjectAttribute ("OldSize", new URect (views.pixelAt (fromStart), 0, views.pixelAt (fromEnd), 10),
			                           true);
			action.setObjectAttribute ("NewSize", new URect (views.pixelAt (toStart), 0, views.pixelAt (toEnd), 10), true);
			action.setObjectAttribute ("Object", grabbed, false);
			action.setIntAttribute ("No Snapping", 1);
			if (more)
				more (action);
		});
	};
	MEvent* first = area.events[0];
	MEvent* second = area.events[1];
	auto endOf = [&] (MEvent* event) {
		MEditContext* context = views.findContext (event);
		return context ? context->getGlobalEnd (event) : -1.;
	};
	area.select ({0, 1});
	EXPECT_EQ (size (true, first, 1., 1., 2., 2.5), -1) << "a drag's end is never offered";

	// Relative: the end half a second later, both selected events with it.
	auto selection = [] (GAction& action) { action.setIntAttribute ("SizeSelection", 1); };
	EXPECT_EQ (size (false, first, 1., 1., 2., 2.5, selection), 1);
	EXPECT_NEAR (endOf (first), 2.5, 1e-6);
	EXPECT_NEAR (endOf (second), 2.5, 1e-6);
	EXPECT_EQ (area.undoTitle (), u"Size Events");
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before);
	// The start far to the left: the first event stops at 0 and the second
	// moves by as much.
	EXPECT_EQ (size (false, first, 1., -5., 2., 2., selection), 1);
	EXPECT_NEAR (area.startOf (first), 0., 1e-6);
	EXPECT_NEAR (area.startOf (second), 0.5, 1e-6);
	ASSERT_TRUE (area.undo ());

	// Common position: every end on the grabbed end's new time.
	EXPECT_EQ (size (false, first, 1., 1., 2., 3., [] (GAction& action) {
		           action.setIntAttribute ("SizeSelection", 1);
		           action.setIntAttribute ("Common Position", 1);
	           }),
	           1);
	EXPECT_NEAR (endOf (first), 3., 1e-6);
	EXPECT_NEAR (endOf (second), 3., 1e-6);
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before);

	// A locked track's event keeps its size.
	area.track (0)->setEditLock (7);
	EXPECT_EQ (size (false, first, 1., 1., 2., 2.5), -1);
	area.track (0)->setEditLock (0);
	EXPECT_EQ (area.bytes (), before);

	// "Time Stretch" held: the step says it stretched the content.
	GEditModifierPool& modifiers = GEditModifierPool::instance ();
	GEditModifiers* own = nullptr;
	GEditModifiers* set = modifiers.findModifiers (u"Size Objects");
	if (!set)
	{
		own = set = new GEditModifiers (u"Size Objects");
		modifiers.addModifiers (own);
	}
	const int32 kept = set->getModifier ("Time Stretch");
	set->setModifier ("Time Stretch", 2);
	UController::instance ()->setModifiers (2);
	EXPECT_EQ (views.isSizeMode (), 2);
	auto action = adoptPtr (new GAction ("Edit", "Size"));
	action->setObjectAttribute ("OldSize", new URect (views.pixelAt (1.), 0, views.pixelAt (2.), 10), true);
	action->setObjectAttribute ("NewSize", new URect (views.pixelAt (1.), 0, views.pixelAt (2.5), 10), true);
	action->setObjectAttribute ("Object", first, false);
	action->setIntAttribute ("No Snapping", 1);
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	EXPECT_EQ (views.handleMessage (message.get ()), 1);
	UController::instance ()->setModifiers (0);
	set->setModifier ("Time Stretch", kept);
	if (own)
		modifiers.removeModifiers (own);
	EXPECT_EQ (action->getIntAttribute ("Time Stretched"), 1);
	EXPECT_NEAR (endOf (first), 2.5, 1e-6);
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before);
}

// A musical track's take moves by ticks: dragged a second later it lands a
// second later and stays stored in the track's ticks, whole ticks as it
// was; a linear track's take beside it moves by seconds in the same step.
TEST (EventAreaMoves, AMusicalTrackMovesByTicks)
{
	EventArea area ({{0, 1., 1.5}});
	ASSERT_NE (area.views, nullptr);
	MRoot* root = area.root ();
	ASSERT_NE (root->getTempoTrackInterface (), nullptr);
	MEvent* musical = area.track (1);
	musical->setDomain (TTimeDomain (root->getTempoTrackInterface (), root->getSignatureTrackInterface ()));
	ASSERT_TRUE (musical->getChildNode ()->getDomain ().isMusical ());
	auto* take = new MAudioEvent;
	IPtr<MContext> context = adoptPtr (MContext::contextForNode (musical->getChildNode ()));
	take->setStart (context->toLocalTime (1.));
	context->setEventLengthGlobal (take, 0.5);
	ASSERT_TRUE (musical->getChildNode ()->insertChild (take));
	area.controller ()->getTrackLists ()->updateAll ();
	const double ticks = take->getStart ();
	EXPECT_NEAR (area.startOf (take), 1., 1e-6);
	take->setSelected (true);
	area.select ({0});
	const std::vector<uint8> before = area.bytes ();

	EXPECT_EQ (area.drag ("Move", 1., 1, 2., 1, take), 1);
	EXPECT_NEAR (area.startOf (take), 2., 1e-6);
	EXPECT_NEAR (area.startOf (area.events[0]), 2., 1e-6) << "the linear take by seconds";
	const double moved = take->getStart ();
	EXPECT_GT (moved, ticks);
	EXPECT_DOUBLE_EQ (moved, std::round (moved)) << "whole ticks, as stored";
	EXPECT_NEAR (moved - ticks, context->secondsToTicks (2.) - context->secondsToTicks (1.), 1e-6);
	ASSERT_TRUE (area.undo ());
	EXPECT_EQ (area.bytes (), before);
}

namespace {

/** What the rows and headers of a routing test answer, and who was asked. */
struct RoutingLog
{
	std::map<MEvent*, int32> rowAnswers, headerAnswers;
	std::map<MEvent*, int32> rowOf;
	std::vector<std::string> asked;
	bool addWork = false; ///< a row answering 5 or 6 puts a work item on the action
	int32 worked = 0;     ///< the work items done minus those undone
};

/** A work item of a row: counts in the log. */
struct RowWork : GActionTarget
{
	RoutingLog* log;
	explicit RowWork (RoutingLog* log) : log (log) {}
	bool doIt () override { return ++log->worked, true; }
	bool undoIt () override { return --log->worked, true; }
	bool redoIt () override { return doIt (); }
};

struct TableRow : PTrackView
{
	RoutingLog* log;
	TableRow (MEvent* track, PTrackViewList* area, RoutingLog* log) : PTrackView (track, area), log (log) {}
	int32 interpretRowCommand (FMessage* message, bool checkOnly) override
	{
		log->asked.push_back ("row " + std::to_string (log->rowOf[getTrack ()]));
		const int32 answer = log->rowAnswers[getTrack ()];
		if (auto* action = FCast<GAction> (message->getCmObject ("Action"));
		    action && !checkOnly && log->addWork && (answer == 5 || answer == 6))
			action->addTarget (new RowWork (log), false);
		return answer;
	}
};

struct TableHeader : PTrackControls
{
	RoutingLog* log;
	explicit TableHeader (RoutingLog* log) : PTrackControls (nullptr, nullptr), log (log) {}
	int32 handleMessage (FMessage* message) override
	{
		if (!message->hasId ("Interpret") && !message->hasId ("CanInterpret"))
			return PTrackControls::handleMessage (message);
		log->asked.push_back ("header " + std::to_string (log->rowOf[getTrack ()]));
		return log->headerAnswers[getTrack ()];
	}
};

struct TableFactory : EditUnitFactory
{
	RoutingLog* log;
	MEvent* track;
	TableRow* view = nullptr; ///< one reference
	TableFactory (RoutingLog* log, MEvent* track) : log (log), track (track) {}
	~TableFactory () override
	{
		if (view)
		{
			view->setArea (nullptr);
			view->release ();
		}
	}
	MEditUnit* getEditUnit (bool create, UView* parent) override
	{
		auto* area = FCast<PTrackViewList> (parent);
		if (create || !area)
			return view;
		if (!view)
			view = new TableRow (track, area, log);
		return static_cast<MEditUnit*> (view);
	}
	MTimeView* getTrackView () override
	{
		if (view)
			view->addRef ();
		return view;
	}
	PTrackControls* createTrackControls (PTrackListEntry* entry) override { return new TableHeader (log); }
};

/** Every row built while the scope lives answers from the log. */
struct TableRows
{
	RoutingLog log;
	PTrackControlList::Factory before = PTrackControlList::factory ();
	TableRows ()
	{
		PTrackControlList::factory () = [this] (PTrackListEntry* entry) -> PTrackControls* {
			auto factory = adoptPtr (new TableFactory (&log, entry->getTrack ()));
			entry->setEditUnitFactory (factory.get ());
			return factory->createTrackControls (entry);
		};
	}
	~TableRows () { PTrackControlList::factory () = before; }
};

} // namespace

TEST (EventAreaRouting, CommandsReachTheRowsTheEditUnitAndTheHeadersInOrder)
{
	TableRows table;
	EventArea area ({{0, 0., 1.}, {1, 0., 1.}, {2, 0., 1.}, {3, 0., 1.}}, 4);
	ASSERT_NE (area.views, nullptr);
	ASSERT_EQ (area.views->countRows (), 4);
	RoutingLog& log = table.log;
	// The command as the event display's own handler takes it.
	auto route = [&area] (const char8* category, const char8* name, bool query) {
		auto action = adoptPtr (new GAction (category, name));
		auto message = adoptPtr (new FMessage (query ? "CanInterpret" : "Interpret"));
		message->setObject ("Action", action.get (), false);
		return area.views->handleMessage (message.get ());
	};
	for (int32 row = 0; row < 4; row++)
		log.rowOf[area.views->getRowTrack (row)] = row;

	using Asked = std::vector<std::string>;
	struct Case
	{
		const char* what;
		bool query;
		std::vector<int32> rows, headers; // answers by row
		std::vector<int32> range;         // a range over these rows, else one event selected
		int32 answer;
		Asked asked;
	};
	const Case cases[] = {
	    {"the first row that takes it ends the routing", false, {0, 1, 0, 0}, {1, 1, 1, 1}, {}, 1, {"row 0", "row 1"}},
	    {"a 6 covers the later rows of its class; the edit unit declines", true, {0, 6, 1, 1}, {1, 1, 1, 1}, {}, 6,
	     {"row 0", "row 1"}},
	    {"a refusing row ends the walk and is the answer", false, {0, -1, 1, 0}, {1, 1, 1, 1}, {}, -1,
	     {"row 0", "row 1"}},
	    {"asking ends at a refusing row too", true, {0, -1, 1, 0}, {1, 1, 1, 1}, {}, -1, {"row 0", "row 1"}},
	    {"rows declining: the headers in order, 2 passes on", false, {0, 0, 0, 0}, {0, 2, 1, 0}, {}, 1,
	     {"row 0", "row 1", "row 2", "row 3", "header 0", "header 1", "header 2"}},
	    {"nobody: the base's 0", true, {0, 0, 0, 0}, {0, 0, 0, 0}, {}, 0,
	     {"row 0", "row 1", "row 2", "row 3", "header 0", "header 1", "header 2", "header 3"}},
	    {"asking over a range: its selected rows only", true, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 3}, 0,
	     {"row 1", "row 3", "header 0", "header 1", "header 2", "header 3"}},
	    {"doing over a range: every row of its band", false, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 3}, 0,
	     {"row 1", "row 2", "row 3", "header 0", "header 1", "header 2", "header 3"}},
	};
	for (const Case& c : cases)
	{
		for (int32 row = 0; row < 4; row++)
		{
			log.rowAnswers[area.views->getRowTrack (row)] = c.rows[size_t (row)];
			log.headerAnswers[area.views->getRowTrack (row)] = c.headers[size_t (row)];
		}
		if (c.range.empty ())
		{
			area.views->setSelection (nullptr);
			area.select ({0});
		}
		else
		{
			area.useRange (0., 1., {});
			for (int32 row : c.range)
				FCast<PRangeSelection> (area.views->getSelection ())->addTrack (row);
		}
		log.asked.clear ();
		const auto before = area.bytes ();
		EXPECT_EQ (route ("Test", "Route", c.query), c.answer) << c.what;
		EXPECT_EQ (log.asked, c.asked) << c.what;
		if (c.query)
		{
			EXPECT_EQ (area.bytes (), before) << c.what << ": asking changes nothing";
		}
	}

	// Asking with an empty event selection asks no row.
	area.views->setSelection (nullptr);
	area.select ({0}, false);
	for (MEvent* track : {area.track (0), area.track (1), area.track (2), area.track (3)})
		log.rowAnswers[track] = 1, log.headerAnswers[track] = 0;
	log.asked.clear ();
	EXPECT_EQ (route ("Test", "Route", true), 0);
	EXPECT_EQ (log.asked, (Asked {"header 0", "header 1", "header 2", "header 3"}));

	// Rows that answer 6 with work on the action: the list does it as one
	// step titled by the command, and undo takes it back.
	area.select ({0});
	for (MEvent* track : {area.track (0), area.track (1), area.track (2), area.track (3)})
		log.rowAnswers[track] = 6;
	log.addWork = true;
	auto action = adoptPtr (new GAction ("Test", "Route"));
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	log.asked.clear ();
	EXPECT_EQ (area.views->handleMessage (message.get ()), 1);
	EXPECT_EQ (log.asked, (Asked {"row 0"}));
	EXPECT_EQ (log.worked, 1);
	EXPECT_EQ (action->getState (), GActionState::kDone);
	EXPECT_EQ (std::u16string (action->getTitle ().text16 ()), u"Route");
	EXPECT_TRUE (action->undo ());
	EXPECT_EQ (log.worked, 0);

	// A name beyond ASCII (its UTF-8 bytes, a macro's) titles the step as
	// it reads, not through the 8-bit code page.
	auto named = adoptPtr (new GAction ("Test", "\xE5\x90\x88\xE5\x94\xB1 \xF0\x9F\x8E\xA4"));
	message->setObject ("Action", named.get (), false);
	EXPECT_EQ (area.views->handleMessage (message.get ()), 1);
	EXPECT_EQ (std::u16string (named->getTitle ().text16 ()), u"\u5408\u5531 \U0001F3A4");
	EXPECT_TRUE (named->undo ());
	EXPECT_EQ (log.worked, 0);
}

// A command the project window does not take for itself goes on through
// the editor to its unit and from there to the unit's viewers: the event
// area's rows hear it whatever its category (the transport's, the nudges'
// and navigation's are its time view's own).
TEST (EventAreaRouting, CommandsOfAnyCategoryReachTheRowsThroughTheEditor)
{
	TableRows table;
	EventArea area ({{0, 0., 1.}, {1, 0., 1.}}, 2);
	ASSERT_NE (area.views, nullptr);
	ASSERT_NE (area.editController (), nullptr);
	RoutingLog& log = table.log;
	for (int32 row = 0; row < 2; row++)
		log.rowOf[area.track (row)] = row;
	struct Case
	{
		const char8* category;
		int32 answers[2]; // by row
		int32 answer;
	};
	const Case cases[] = {
	    {"Test", {1, 1}, 1},    {"MIDI", {0, 1}, 1},     {"Process", {0, -1}, -1}, {"Structure", {1, 0}, 1},
	    {"Project", {0, 1}, 1}, {"Editors", {1, 1}, 1}, {"Audio", {0, 1}, 1},
	};
	for (const Case& c : cases)
		for (const bool query : {true, false})
		{
			for (int32 row = 0; row < 2; row++)
				log.rowAnswers[area.track (row)] = c.answers[row];
			area.select ({1});
			log.asked.clear ();
			EXPECT_EQ (area.command (c.category, "Route", query), c.answer) << c.category << " " << query;
			// The rows in order, up to the first that answers.
			std::vector<std::string> rows {"row 0"};
			if (c.answers[0] == 0)
				rows.push_back ("row 1");
			EXPECT_EQ (log.asked, rows) << c.category << " " << query << ": the event area's rows in order";
		}
}

TEST (EventAreaRouting, FocusPlayFeedbackAndTheAudioHeadersCommand)
{
	// The audio tracks' rows as the program's start-up gives them; their
	// headers without the skin's content.
	struct AudioRows
	{
		PTrackControlList::Factory before = PTrackControlList::factory ();
		AudioRows ()
		{
			EXPECT_TRUE (PAudioTrackController::registerComponents ());
			EXPECT_TRUE (AudioTrackEditUnitFactory::registerComponents ());
			PTrackControlList::factory () = [] (PTrackListEntry*) -> PTrackControls* {
				return new PAudioTrackControls (nullptr, nullptr);
			};
		}
		~AudioRows ()
		{
			PTrackControlList::factory () = before;
			AudioTrackEditUnitFactory::unregisterComponents ();
			PAudioTrackController::unregisterComponents ();
		}
	} audioRows;
	EventArea area ({{0, 0., 1.}, {1, 2., 3.}}, 2);
	ASSERT_NE (area.views, nullptr);

	// "RequestFocus" for this list's rows makes it the editor's current viewer.
	auto focus = adoptPtr (new FMessage ("RequestFocus"));
	EXPECT_EQ (area.views->handleMessage (focus.get ()), 0) << "another list's";
	focus->setObject ("TrackList", area.views->getTrackList (), false);
	EXPECT_EQ (area.views->handleMessage (focus.get ()), 1);
	GEditUnitController* unit = area.views->getEditController ();
	ASSERT_NE (unit, nullptr);
	EXPECT_EQ (unit->getViewer (0), static_cast<GViewer*> (area.views));

	// "Play Feedback" goes to the event's row; an event on no row is refused.
	auto feedback = adoptPtr (new FMessage ("Play Feedback"));
	feedback->setObject ("Event", area.events[1], false);
	EXPECT_EQ (area.views->handleMessage (feedback.get ()), 1);
	auto stray = adoptPtr (new MAudioEvent);
	feedback->setObject ("Event", stray.get (), false);
	EXPECT_EQ (area.views->handleMessage (feedback.get ()), -1);

	// "Disable/Enable Track" reaches the audio headers: asking passes over
	// their 2, doing is consumed; the track stays as it was.
	area.select ({0});
	const auto before = area.bytes ();
	for (const bool query : {true, false})
	{
		auto action = adoptPtr (new GAction ("Audio", "Disable/Enable Track"));
		auto message = adoptPtr (new FMessage (query ? "CanInterpret" : "Interpret"));
		message->setObject ("Action", action.get (), false);
		EXPECT_EQ (area.views->handleMessage (message.get ()), query ? 0 : 1) << query;
	}
	EXPECT_EQ (area.bytes (), before);
}

TEST (EventAreaRouting, TheCycleLocatorsAreHeardWhileTheProjectIsActive)
{
	timeedittest::StubDevice device;
	device.setCycle (TTime (secondsDomain, 1.), TTime (secondsDomain, 3.), false);
	EventArea area ({{0, 0., 1.}}, 1);
	ASSERT_NE (area.views, nullptr);
	int32 left = 0, right = 0;
	ASSERT_TRUE (area.views->getCycleSpan (left, right));
	EXPECT_EQ (left, area.views->pixelAt (1.));
	EXPECT_EQ (right, area.views->pixelAt (3.) + 1);

	// The project window tells its event areas when it stops being active.
	area.controller ()->projectDeactivated (static_cast<IProject2*> (area.root ()));
	EXPECT_FALSE (area.views->getCycleSpan (left, right)) << "no shading without an active project";
	EXPECT_EQ (right - left, 0);

	// Swapped locators still shade from the earlier one.
	device.setCycle (TTime (secondsDomain, 5.), TTime (secondsDomain, 2.), false);
	area.controller ()->projectActivated (static_cast<IProject2*> (area.root ()));
	auto activate = adoptPtr (new FMessage ("Project Activate"));
	EXPECT_EQ (area.views->handleMessage (activate.get ()), 2) << "held once";
	ASSERT_TRUE (area.views->getCycleSpan (left, right));
	EXPECT_EQ (left, area.views->pixelAt (2.));
	EXPECT_EQ (right, area.views->pixelAt (5.) + 1);
}

// Takes spread over lanes are the track's own events: chosen in a lane, a
// take over another moves to the front or back of the track's row.
TEST (EventAreaCommands, TakesInLanesChangeTheirStacking)
{
	EventArea area ({{0, 1., 3.}, {0, 1., 3.}, {0, 2., 4.}});
	ASSERT_NE (area.views, nullptr);
	for (int32 i = 0; i < 3; i++)
	{
		area.events[size_t (i)]->setLaneIndex (i);
		area.events[size_t (i)]->setPriority (i + 1);
	}
	MLaneNode* lanes = FCast<MTrackEvent> (area.track (0))->ensureLaneNode ();
	lanes->setupLanes ();
	lanes->setLanesShown (true);
	area.controller ()->getTrackLists ()->updateAll ();
	ASSERT_GT (area.views->countRows (), 3) << "the lanes are rows of their own";
	for (int32 i = 0; i < 3; i++)
	{
		SCOPED_TRACE (i);
		area.select ({0, 1, 2}, false);
		area.select ({i});
		EXPECT_EQ (area.command ("Edit", "Move to Front", true), 1);
		EXPECT_EQ (area.command ("Edit", "Move to Back", true), 1);
	}
	area.select ({0, 1, 2}, false);
	area.select ({0});
	ASSERT_EQ (area.command ("Edit", "Move to Front", false), 1);
	EXPECT_GT (area.events[0]->getPriority (), area.events[2]->getPriority ());
	EXPECT_EQ (area.undoTitle (), u"To Front");
	ASSERT_EQ (area.command ("Edit", "Move to Back", false), 1);
	EXPECT_LT (area.events[0]->getPriority (), area.events[1]->getPriority ());
	EXPECT_TRUE (area.events[2]->isSelected ()) << "the take that lay under it";
}
