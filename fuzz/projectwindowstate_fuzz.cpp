// The stored state of the project window from crafted bytes: the window's
// attribute set as a project layout keeps it ("VerticalScroll", "DataZoom",
// "InspectorState", "TrackControlsWidth", "Tracklist Height", "Show
// Inspector", the track lists' "TrackLists"), in its XML or binary form,
// restored into a laid-out project window while layouts travel with the
// project, then stored again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "app/project/parrangement.h"
#include "app/window/parrangecontroller.h"
#include "core/iptr.h"
#include "editors/tracklist/ptracklist.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "audio/tracks/maudiotrack.h"
#include "storage/fattributes.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"
#include "ui/base/ugeometry.h"
#include "values/uvalue.h"
#include "ui/views/uview.h"
#include "ui/windowmanager/uwindowmanager.h"

namespace projectwindowstate_fuzz {

constexpr const char8* kWindowStateRoot = "WindowState";

/** A laid-out project window's controller on a two-track project, with the
 * window manager transferring state while it lives. */
struct WindowStateScene
{
	bool hadManager = UWindowManager::existing () != nullptr;
	IPtr<PArrangement> document = adoptPtr (new PArrangement (nullptr));
	IPtr<MEditContext> context;
	IPtr<MTimeEditController> edit;
	IPtr<PArrangeController> arrange;
	IPtr<UView> view;

	WindowStateScene ()
	{
		MRoot* root = document->getRoot ();
		root->getTrackList ()->insertChild (new MAudioTrackEvent (root, MTrackConnection (), u"In 1"));
		root->getTrackList ()->insertChild (new MAudioTrackEvent (root, MTrackConnection (), u"In 2"));
		context = adoptPtr (new MEditContext (root));
		edit = adoptPtr (new MTimeEditController (root));
		arrange = adoptPtr (new PArrangeController (context.get ()));
		edit->addUnitController (arrange.get ());
		// A divided list, so the upper height is read as well.
		arrange->getTrackLists ()->addList (new PTrackList (root, 1));
		arrange->getTrackLists ()->addList (new PTrackList (root, 0));
		view = adoptPtr (arrange->createView (URect (0, 0, 800, 600)));
		UWindowManager::instance ()->beginStateTransfer ();
	}
	~WindowStateScene ()
	{
		if (UWindowManager* manager = UWindowManager::existing ())
			manager->endStateTransfer ();
		view = nullptr;
		edit = nullptr;
		arrange = nullptr;
		if (!hadManager)
			UWindowManager::releaseInstance ();
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kWindowStateRoot, *stored);
	WindowStateScene scene;
	scene.arrange->loadAttributes (*stored);
	scene.arrange->getUpperTrackListHeight ();
	FAttributes again;
	scene.arrange->storeAttributes (again);
	vdfuzz::exerciseSet (again);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	FAttributes state;
	{
		WindowStateScene scene;
		scene.arrange->getTrackLists ()->getList (0)->getScrollValue ()->setValue (40);
		scene.arrange->getInspectorState ()->setInt ("Section", 2);
		scene.arrange->storeAttributes (state);
	}
	for (uint8_t mode : {0, 1, 2})
	{
		seeds.push_back (vdfuzz::modeSetSeed (mode, kWindowStateRoot, state));
	}
}

} // namespace projectwindowstate_fuzz

VD_FUZZ_TARGET (projectwindowstate, projectwindowstate_fuzz::fuzzOne, projectwindowstate_fuzz::writeSeeds)
