#include "framework/tree/gwindowsbrowser.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeselection.h"
#include "framework/tree/gtreeviewerbase.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/uonlinehelp.h"
#include "ui/controls/utextbutton.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/udesktop.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/** A document window that records its state changes and may refuse to
 * close. */
class RecordingWindow : public uitest::TestWindow
{
public:
	using uitest::TestWindow::TestWindow;
	std::vector<std::string>* log = nullptr;
	bool refuses = false;

	void onMaximized (bool on) override
	{
		record (on ? "maximized" : "unmaximized");
		uitest::TestWindow::onMaximized (on);
	}
	void onMinimized (bool on) override
	{
		record (on ? "minimized" : "restored");
		uitest::TestWindow::onMinimized (on);
	}
	bool canClose () override { return !refuses; }

private:
	void record (const char* what)
	{
		if (log)
			log->push_back (String (getName ()).text8 () + std::string (" ") + what);
	}
};

class WindowsBrowserTest : public testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	std::vector<std::string> log;

	// The browser hears the desktop through the update handler.
	void SetUp () override { UpdateHandler::instance (); }
	void TearDown () override
	{
		if (UDesktop* d = UDesktop::instance ())
			d->closeAllWindows ();
		scope.platform ().runTicks (2);
		if (FDefaults* settings = FDefaultPool::instance ().findGroup ("GWindowsBrowser", 0, false))
			for (const char8* key : {"Width", "Height", "XPos", "YPos"})
				settings->setInt (key, std::string (key).find ("Pos") != std::string::npos ? -1 : 350);
	}

	RecordingWindow* openWindow (const char16* name, UWindow* owner = nullptr)
	{
		auto* window = new RecordingWindow (URect (10, 10, 210, 110), 0, name);
		window->log = &log;
		window->open ();
		if (owner)
			owner->addChildWindow (window);
		return window; // its creation reference goes when it closes
	}

	static std::vector<std::u16string> rows (GWindowsInformer* informer)
	{
		std::vector<std::u16string> names;
		GTreeIterator walk (*informer->getTree (), GTreeIterator::kAll);
		walk.next (); // the desktop
		while (GTreeEntry* entry = walk.next ())
			names.push_back (informer->getObjectName (entry->getObject ()));
		return names;
	}

	static GTreeViewerBase* viewerOf (GWindowsBrowserView* view)
	{
		return FCast<GTreeViewerBase> (view->getInformer ()->getView (0));
	}

	static void select (GWindowsBrowserView* view, const std::vector<UWindow*>& windows)
	{
		GTreeViewerBase* viewer = viewerOf (view);
		viewer->selectAll (false);
		std::vector<GTreeEntry*> entries;
		GTreeIterator walk (*view->getInformer ()->getTree (), GTreeIterator::kAll);
		while (GTreeEntry* entry = walk.next ())
			for (UWindow* window : windows)
				if (entry->getObject () == window)
					entries.push_back (entry);
		for (GTreeEntry* entry : entries)
			viewer->getTreeSelection ()->add (entry);
	}

	static void press (GWindowsBrowserView* view, int32 tag)
	{
		UValue* button = view->getButtonValue (tag);
		ASSERT_NE (button, nullptr) << tag;
		button->setValueAndNotify (1);
		EXPECT_EQ (button->getValue (), 0) << "ready for the next press";
	}
};

} // namespace

// Only one browser window; it lists every window with the windows each
// owns, fully expanded, and lists them anew (selection cleared) whenever a
// window opens or closes. In this program it has no "Activate" button.
TEST_F (WindowsBrowserTest, OneWindowFollowingTheDesktop)
{
	RecordingWindow* mix = openWindow (u"Mix");
	openWindow (u"Meters", mix);
	GWindowsBrowserWindow* browser = GWindowsBrowserWindow::show ();
	EXPECT_EQ (GWindowsBrowserWindow::show (), browser) << "the open one comes to the front";
	GWindowsBrowserView* view = browser->getBrowserView ();
	GWindowsInformer* informer = view->getInformer ();
	EXPECT_EQ (rows (informer), (std::vector<std::u16string> {u"Windows", u"Mix", u"Meters"}));
	EXPECT_EQ (view->getButtonValue (GWindowsBrowserView::kActivate), nullptr);
	EXPECT_NE (view->getButtonValue (GWindowsBrowserView::kMinimize), nullptr);

	select (view, {mix});
	EXPECT_EQ (viewerOf (view)->getTreeSelection ()->getEntries ().count (), 1);
	RecordingWindow* edit = openWindow (u"Edit");
	EXPECT_EQ (rows (informer), (std::vector<std::u16string> {u"Edit", u"Windows", u"Mix", u"Meters"}));
	EXPECT_EQ (viewerOf (view)->getTreeSelection ()->getEntries ().count (), 0) << "the selection is not kept";
	edit->doClose ();
	EXPECT_EQ (rows (informer), (std::vector<std::u16string> {u"Windows", u"Mix", u"Meters"}));

	// A double click on a window row activates it.
	GTreeEntry* mixEntry = informer->getTree ()->getRoot ()->findChild (mix);
	ASSERT_NE (mixEntry, nullptr);
	EXPECT_TRUE (informer->editCell (mixEntry, URect (), 0, nullptr, 1));
	EXPECT_FALSE (informer->editCell (mixEntry, URect (), 0, nullptr, 0)) << "only a double click";
	EXPECT_FALSE (informer->editCell (informer->getTree ()->getRoot (), URect (), 0, nullptr, 1));
}

// The browser opens centred at 350 x 350 until it was closed once; then it
// comes back where and as large as it was.
TEST_F (WindowsBrowserTest, RemembersItsPlaceAndSize)
{
	GWindowsBrowserWindow* browser = GWindowsBrowserWindow::show ();
	UPoint size;
	browser->getSize (size);
	EXPECT_EQ (size, UPoint (350, 350));
	browser->setPosition (UPoint (40, 60));
	browser->setSize (UPoint (400, 380));
	browser->doClose ();
	browser = GWindowsBrowserWindow::show ();
	UPoint place;
	browser->getPosition (place);
	browser->getSize (size);
	EXPECT_EQ (place, UPoint (40, 60));
	EXPECT_EQ (size, UPoint (400, 380));
}

// Minimize un-maximizes each window first when it acts on two or more;
// Restore brings them back; the modes pick the windows; the cascade switch
// is set only while the mode "Cascaded" acts.
TEST_F (WindowsBrowserTest, MinimizeAndRestoreByMode)
{
	RecordingWindow* a = openWindow (u"A");
	RecordingWindow* b = openWindow (u"B");
	GWindowsBrowserView* view = GWindowsBrowserWindow::show ()->getBrowserView ();
	a->maximize (true);
	b->maximize (true);
	log.clear ();
	select (view, {a, b});
	press (view, GWindowsBrowserView::kMinimize);
	// In the tree's order: the desktop lists the newest window first.
	EXPECT_EQ (log, (std::vector<std::string> {"B unmaximized", "B minimized", "A unmaximized", "A minimized"}));
	log.clear ();
	select (view, {b});
	press (view, GWindowsBrowserView::kRestore);
	EXPECT_EQ (log, (std::vector<std::string> {"B restored"}));

	b->maximize (true);
	log.clear ();
	select (view, {b});
	press (view, GWindowsBrowserView::kMinimize);
	EXPECT_TRUE (b->isMinimized ()) << "one window: minimized directly";

	log.clear ();
	view->getModeValue ()->setValue (GWindowsBrowserView::kAll);
	press (view, GWindowsBrowserView::kRestore);
	EXPECT_EQ (log, (std::vector<std::string> {"B restored", "A restored"})) << "every listed window";

	EXPECT_FALSE (UWindow::setGroupSwitch (false));
	view->getModeValue ()->setValue (GWindowsBrowserView::kSelected);
	log.clear ();
	select (view, {});
	press (view, GWindowsBrowserView::kMinimize);
	EXPECT_TRUE (log.empty ()) << "nothing selected, nothing done";
}

// "Close Windows" with mode "All" asks every top-level window to close,
// the browser's own window too, while closing changes the desktop's list; a
// window that refuses stays open.
TEST_F (WindowsBrowserTest, CloseWindowsWalksACopy)
{
	RecordingWindow* a = openWindow (u"A");
	openWindow (u"A child", a);
	RecordingWindow* stubborn = openWindow (u"Stubborn");
	stubborn->refuses = true;
	openWindow (u"C");
	GWindowsBrowserView* view = GWindowsBrowserWindow::show ()->getBrowserView ();
	UDesktop* d = UDesktop::instance ();
	auto keepView = IPtr<GWindowsBrowserView>::share (view);
	view->getModeValue ()->setValue (GWindowsBrowserView::kAll);
	press (view, GWindowsBrowserView::kCloseWindows);
	ASSERT_EQ (d->countWindows (), 1);
	EXPECT_EQ (d->getWindowAt (0), stubborn);
	stubborn->refuses = false;
}

// The modal form (application kind 0) has "Activate"; OK posts "Activate"
// to the first selected window and closes the dialog.
TEST_F (WindowsBrowserTest, DialogFormActivatesTheSelectedWindow)
{
	RecordingWindow* a = openWindow (u"A");
	auto* raw = new GWindowsBrowserDialog; // closing gives up this reference
	auto dialog = IPtr<GWindowsBrowserDialog>::share (raw);
	GWindowsBrowserView* view = dialog->getBrowserView ();
	ASSERT_NE (view->getButtonValue (GWindowsBrowserView::kActivate), nullptr);
	dialog->open ();
	select (view, {a});
	a->minimize (true);
	log.clear ();
	press (view, GWindowsBrowserView::kActivate);
	EXPECT_EQ (log, (std::vector<std::string> {"A restored"}));
	view->getButtonValue (1)->setValueAndNotify (1);
	scope.platform ().runTicks (2);
	EXPECT_FALSE (dialog->isOpen ());
}

// The help button for "window/windows" stands at the foot of the button
// column only while the help system has its map.
TEST_F (WindowsBrowserTest, TheHelpButtonNeedsTheHelpMap)
{
	auto helpButtonOf = [] (UView& view) -> UHelpButton* {
		for (int32 i = 0; i < view.countChildren (); i++)
			if (auto* button = FCast<UHelpButton> (static_cast<CmObject*> (view.getChildAt (i))))
				return button;
		return nullptr;
	};
	const auto previousOpener = uiServices ().openHelpTopic; // loading the map installs its own
	UOnlineHelp::releaseInstance ();
	auto plain = adoptPtr (new GWindowsBrowserView (URect (0, 0, 350, 350)));
	EXPECT_EQ (helpButtonOf (*plain), nullptr) << "no help service";

	UOnlineHelp::loadHelpMap ();
	ASSERT_NE (UOnlineHelp::getInstance (), nullptr);
	EXPECT_EQ (UOnlineHelp::getInstance ()->countEntries (), 0);
	auto unmapped = adoptPtr (new GWindowsBrowserView (URect (0, 0, 350, 350)));
	EXPECT_EQ (helpButtonOf (*unmapped), nullptr) << "a service without its map";

	const std::string map = "window/windows: windows.html\n";
	ASSERT_TRUE (UOnlineHelp::getInstance ()->parseHelpMap (map.data (), map.size (), "/tmp"));
	auto view = adoptPtr (new GWindowsBrowserView (URect (0, 0, 350, 350)));
	UHelpButton* help = helpButtonOf (*view);
	ASSERT_NE (help, nullptr);
	EXPECT_EQ (help->getTopic (), String ("window/windows"));
	UView* closeButton = nullptr;
	for (int32 i = 0; i < view->countChildren (); i++)
		if (view->getChildAt (i)->getFrame ().bottom > (closeButton ? closeButton->getFrame ().bottom : -1) &&
		    view->getChildAt (i) != help && view->getChildAt (i)->getFrame ().left == help->getFrame ().left)
			closeButton = view->getChildAt (i);
	ASSERT_NE (closeButton, nullptr);
	EXPECT_GT (help->getFrame ().top, closeButton->getFrame ().bottom) << "below the other buttons";
	EXPECT_LT (help->getFrame ().bottom, view->getFrame ().getHeight ()) << "a margin above the bottom";
	UOnlineHelp::releaseInstance ();
	uiServices ().openHelpTopic = previousOpener;
}
