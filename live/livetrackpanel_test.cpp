// The track inspector in the running program, headless: the Project menu's
// "Show/Hide Inspector" shows it at the left of the project view, it shows
// the selected track (its name, its channel's sections from our skin) and
// follows the selection, and the section commands move between sections,
// each section opening behind its curtain to its full size. Beside it the
// status line keeps its record fields and a readable folder inside the
// line, in a window of 1024 pixels too.
#include "live/livedummytestsupport.h"

#include "app/window/parrangecontroller.h"
#include "core/iptr.h"
#include "editors/tracklist/ptrackpanelview.h"
#include "core/fmessage.h"
#include "editors/timeedit/pselectioninfoview.h"
#include "editors/timeviews/pstatuslineitem.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/tracklist/ptracklist.h"
#include "editors/transport/transportdevice.h"
#include "framework/actions/gaction.h"
#include "live/vxmaincontroller.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "ui/controls/utextdisplay.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/views/uanimator.h"
#include "ui/views/ucurtain.h"
#include "ui/views/uexpandview.h"
#include "ui/views/uview.h"
#include "values/ustringvalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

PArrangeController* inspectorArrange (livetest::MainRun& run)
{
	VXMainController* main = run.main ();
	auto* editor = dynamic_cast<PTimeEditController*> (main ? main->getSubControllers ().findController ("project") : nullptr);
	return editor ? dynamic_cast<PArrangeController*> (editor->getUnitController (0)) : nullptr;
}

bool inspectorPerform (const char8* category, const char8* name)
{
	auto action = adoptPtr (new GAction (category, name));
	return action->interpret (true) > 0;
}

std::string inspectorOpenSections (PInspectorInfoView* inspector)
{
	std::vector<UExpandView*> sections;
	inspector->collectSections (sections);
	std::string out;
	for (UExpandView* section : sections)
		out += String (PInspectorInfoView::sectionName (section)).text8 () + std::string (section->isExpanded () ? "+ " : "- ");
	return out;
}

/** Whether no section of the inspector opens or closes. */
bool inspectorSettled (PInspectorInfoView* inspector)
{
	std::vector<UExpandView*> sections;
	inspector->collectSections (sections);
	return std::none_of (sections.begin (), sections.end (), [] (UExpandView* s) { return UAnimator::isAnimating (s); });
}

/** The status line's fields whose value is a view, below the view. */
void inspectorCustomItems (UView* view, std::vector<PStatusLineCustomItem*>& out)
{
	if (auto* item = dynamic_cast<PStatusLineCustomItem*> (view))
		out.push_back (item);
	for (UView* child : view->getChildren ())
		inspectorCustomItems (child, out);
}

/** The status line's fields below the view, in the line's order. */
void statusLineItems (UView* view, std::vector<PStatusLineItem*>& out)
{
	if (auto* item = dynamic_cast<PStatusLineItem*> (view))
		out.push_back (item);
	for (UView* child : view->getChildren ())
		statusLineItems (child, out);
}

/** Beside the inspector the status line keeps the record time, the record
 * format and a readable record folder inside the line, the pan law
 * dropped first when the line cannot hold every field; in a window of 1024
 * pixels or wider it holds every field. */
void expectStatusLineFits (UView* outermost)
{
	std::vector<PStatusLineItem*> items;
	statusLineItems (outermost, items);
	ASSERT_GE (items.size (), 6u) << "the status line's fields";
	UView* line = items.back ()->getParent ();
	ASSERT_NE (line, nullptr);
	auto named = [&items] (const char* title) -> PStatusLineItem* {
		for (PStatusLineItem* item : items)
			if (std::string (String (item->getName ()).text8 ()) == title)
				return item;
		return nullptr;
	};
	PStatusLineItem* folder = named ("Record Folder");
	ASSERT_NE (folder, nullptr);
	int32 every = 0;
	for (PStatusLineItem* item : items)
	{
		if (item != folder)
			every += item->wantedWidth ();
		if (item->isShown ())
		{
			EXPECT_LE (item->getFrame ().right, line->getWidth ()) << String (item->getName ()).text8 ();
		}
	}
	for (const char* kept : {"Record Time", "Record Format", "Record Folder"})
		EXPECT_TRUE (named (kept) && named (kept)->isShown () && !named (kept)->isDropped ()) << kept;
	EXPECT_GE (folder->getFrame ().getWidth (), folder->leastRestWidth ()) << "a readable folder";
	PStatusLineItem* panLaw = named ("Pan Law");
	ASSERT_NE (panLaw, nullptr);
	EXPECT_EQ (panLaw->isDropped (), every + folder->leastRestWidth () > line->getWidth ()) << line->getWidth ();
	// A window of 1024 pixels holds every field beside the inspector: the
	// drop ranks are for narrower windows only.
	if (line->getWindow () && line->getWindow ()->getFrame ().getWidth () >= 1024)
	{
		for (PStatusLineItem* item : items)
		{
			EXPECT_FALSE (item->isDropped ()) << String (item->getName ()).text8 () << " dropped from " << line->getWidth ()
			                                  << " pixels (every field " << every << ", the folder's least "
			                                  << folder->leastRestWidth () << ")";
		}
	}
}

} // namespace

// The run itself, in a process of its own (the program's start-up hooks
// are used up by it); skipped when run by itself.
TEST (LiveInspectorStage, Run)
{
	if (!std::getenv ("VD_INSPECTOR_STAGE"))
		GTEST_SKIP () << "a stage of LiveInspector, which starts it";
	livetest::MainRun run;
	run.useProgramHooks ();
	int32 insertsExtent = 0;
	const std::string folder = run.projectFolder ("Inspector");
	run.chooser.answers = {folder};
	constexpr int32 kInputs = 4;
	livetest::useSteppedDummy (kInputs, 44100.);
	run.script.add ([&] { return run.pressNewProject (); });
	run.script.add ([&] {
		PArrangeController* arrange = inspectorArrange (run);
		PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr;
		if (!lists || lists->countEntries () < kInputs)
			return false;
		EXPECT_EQ (arrange->getInspector (), nullptr) << "hidden until asked";
		EXPECT_TRUE (inspectorPerform ("Editors", "Show/Hide Inspector"));
		return true;
	});
	run.script.add ([&] {
		PArrangeController* arrange = inspectorArrange (run);
		if (!arrange->getInspector ())
			return false; // the value's change is told on the next pass
		PTrackListCollection* lists = arrange->getTrackLists ();
		lists->deselectAll ();
		lists->selectTrack (lists->getEntry (1)->getTrack (), true);
		return true;
	});
	run.script.add ([&] {
		PArrangeController* arrange = inspectorArrange (run);
		PInspectorInfoView* inspector = arrange ? arrange->getInspector () : nullptr;
		PTrackListCollection* lists = arrange->getTrackLists ();
		MEvent* second = lists->getEntry (1)->getTrack ();
		if (!inspector || inspector->getTrack () != second)
			return false;
		if (!(inspector->getContent ()))
		{
			ADD_FAILURE () << "inspector->getContent () missing";
			return true;
		}
		EXPECT_EQ (inspectorOpenSections (inspector), "Standard+ Inserts- Sends- Channel- ");
		// The name field shows the track's name; the track headers and the
		// event area sit beside the inspector, inside the project view.
		UExpandView* standard = inspector->findSection (u"Standard");
		if (!(standard))
		{
			ADD_FAILURE () << "standard missing";
			return true;
		}
		if (!(standard->getContentView ()))
		{
			ADD_FAILURE () << "standard->getContentView () missing";
			return true;
		}
		UTextDisplay* name = nullptr;
		for (UView* child : standard->getContentView ()->getChildren ())
			if (!name)
				name = FCast<UTextDisplay> (child);
		if (!name)
			for (UView* child : standard->getContentView ()->getChildren ())
				for (UView* inner : child->getChildren ())
					if (!name)
						name = FCast<UTextDisplay> (inner);
		if (!(name))
		{
			ADD_FAILURE () << "name missing";
			return true;
		}
		String text;
		name->getText (text);
		EXPECT_EQ (std::string (text.text8 ()), std::string (String (second->getNodeName ()).text8 ()));
		EXPECT_GE (arrange->getTrackControlsColumn ()->getFrame ().left, inspector->getFrame ().right);
		EXPECT_EQ (inspector->getParent (), arrange->getTrackControlsColumn ()->getParent ());
		// At the headless desktop's width, then in the skin's 1024 pixels
		// (every field kept: the inspector starts under the line), then
		// narrower (the pan law and the frame rate dropped), then wide.
		if (UWindow* window = inspector->getWindow ())
		{
			const UPoint wide (window->getFrame ().getWidth (), window->getFrame ().getHeight ());
			for (const int32 wanted : {0, 1024, 800, 0})
			{
				SCOPED_TRACE (wanted);
				window->setSize (wanted > 0 ? UPoint (wanted, wide.y) : wide);
				expectStatusLineFits (window);
			}
		}
		else
			ADD_FAILURE () << "the inspector lies in no window";

		// The next section opens behind a curtain of its content at its
		// opened size, the one before closes; both animate.
		EXPECT_TRUE (inspectorPerform ("Inspector", "Open Next Section"));
		UExpandView* inserts = inspector->findSection (u"Inserts");
		if (!inserts || !inserts->getCurtain () || !inserts->getContentView ())
		{
			ADD_FAILURE () << "the Inserts section opens without its curtain";
			return true;
		}
		insertsExtent = inserts->getCurtain ()->getSnapshot ()->getHeight ();
		EXPECT_GT (insertsExtent, 0);
		EXPECT_EQ (inserts->getCurtain ()->getFrame (), inserts->getContentView ()->getFrame ());
		EXPECT_LT (inserts->getContentView ()->getFrame ().getHeight (), insertsExtent) << "it grows from nothing";
		EXPECT_TRUE (UAnimator::isAnimating (inserts) && UAnimator::isAnimating (standard));
		return true;
	});
	run.script.add ([&] {
		PInspectorInfoView* inspector = inspectorArrange (run)->getInspector ();
		UExpandView* inserts = inspector->findSection (u"Inserts");
		if (!inserts || !inspectorSettled (inspector))
			return false; // the curtain runs on the clock's ticks
		// At its end the curtain is gone and the section is open in full.
		EXPECT_EQ (inspectorOpenSections (inspector), "Standard- Inserts+ Sends- Channel- ");
		EXPECT_EQ (inserts->getCurtain (), nullptr);
		EXPECT_EQ (inserts->getContentView ()->getFrame ().getHeight (), insertsExtent);
		EXPECT_EQ (inserts->getFrame ().getHeight (), inserts->getHeaderExtent () + insertsExtent);
		EXPECT_TRUE (inspectorPerform ("Inspector", "Toggle Sends Section"));
		return true;
	});
	run.script.add ([&] {
		PArrangeController* arrange = inspectorArrange (run);
		PInspectorInfoView* inspector = arrange->getInspector ();
		if (!inspectorSettled (inspector))
			return false;
		EXPECT_EQ (inspectorOpenSections (inspector), "Standard- Inserts+ Sends+ Channel- ");
		// Another track of the class shows the same sections.
		PTrackListCollection* lists = arrange->getTrackLists ();
		lists->deselectAll ();
		lists->selectTrack (lists->getEntry (2)->getTrack (), true);
		return true;
	});
	run.script.add ([&] {
		PArrangeController* arrange = inspectorArrange (run);
		PInspectorInfoView* inspector = arrange->getInspector ();
		if (inspector->getTrack () != arrange->getTrackLists ()->getEntry (2)->getTrack ())
			return false;
		EXPECT_EQ (inspectorOpenSections (inspector), "Standard- Inserts+ Sends+ Channel- ");
		EXPECT_TRUE (inspectorSettled (inspector)) << "another track's states come in at once";
		EXPECT_TRUE (inspectorPerform ("Editors", "Show/Hide Inspector"));
		return true;
	});
	run.script.add ([&] {
		PArrangeController* arrange = inspectorArrange (run);
		if (arrange->getInspector ())
			return false;
		EXPECT_EQ (arrange->getTrackControlsColumn ()->getFrame ().left, 0);
		// "Hide Info" of the event area's menu takes the info line out (the
		// headers move up by its height), "Show Info" puts it back.
		const int32 top = arrange->getTrackControlsColumn ()->getFrame ().top;
		UView* info = arrange->getSelectionInfo ();
		const int32 height = info ? info->getFrame ().getHeight () : 0;
		EXPECT_GT (height, 0);
		for (int64 tag : {1000, 1001})
		{
			auto choose = adoptPtr (new FMessage ("MenuSelect"));
			choose->setInt ("Tag", tag);
			EXPECT_EQ (arrange->handleControllerMessage (choose.get ()), 1);
			EXPECT_EQ (info->getParent () != nullptr, tag == 1001);
			EXPECT_EQ (arrange->getTrackControlsColumn ()->getFrame ().top, tag == 1001 ? top : top - height);
		}
		// The status line's colour field holds the skin's StatusEventColor
		// (the swatch and the colour menu) after its title, inside the line.
		UView* outermost = arrange->getTrackControlsColumn ();
		while (outermost->getParent ())
			outermost = outermost->getParent ();
		std::vector<PStatusLineCustomItem*> custom;
		inspectorCustomItems (outermost, custom);
		EXPECT_EQ (custom.size (), 1u);
		if (!custom.empty ())
		{
			PStatusLineCustomItem* colour = custom[0];
			EXPECT_EQ (std::string (String (colour->getName ()).text8 ()), "Color");
			UView* swatches = colour->getCustomView ();
			EXPECT_TRUE (swatches && swatches->countChildren () == 2);
			EXPECT_GE (colour->getFrame ().getWidth (), 122 + 30); // the title and the view
			UView* line = colour->getParent ();
			EXPECT_TRUE (line && colour->getFrame ().right <= line->getFrame ().getWidth ());
		}
		// The sync field shows the transport device's message, the time-code
		// source's last word, and follows it (before, no window showed it).
		std::vector<PStatusLineItem*> items;
		statusLineItems (outermost, items);
		auto sync = std::find_if (items.begin (), items.end (), [] (PStatusLineItem* item) {
			return std::string (String (item->getName ()).text8 ()) == "Sync";
		});
		TransportDevice* device = TransportDevice::instance ();
		EXPECT_TRUE (sync != items.end () && device) << "a Sync field in the status line";
		if (sync != items.end () && device)
		{
			EXPECT_EQ ((*sync)->getValue (), device->getValueByPath ("message"));
			EXPECT_EQ (std::string (String ((*sync)->shownValue (1000)).text8 ()), "Offline") << "no source runs";
			auto told = adoptPtr (new FMessage ("DisplayMessage"));
			told->setObject ("Text", new UStringValue (u"Lock 25"), true);
			device->handleMessage (told.get ());
			EXPECT_EQ (std::string (String ((*sync)->shownValue (1000)).text8 ()), "Lock 25");
		}
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main () && run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
}

TEST (LiveInspector, ShowsTheSelectedTrackBesideTheProjectView)
{
	livetest::runStage ("VD_INSPECTOR_STAGE", "1", "LiveInspectorStage.Run");
}
