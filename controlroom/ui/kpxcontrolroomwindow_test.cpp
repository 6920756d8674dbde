// The control-room window and overview open headless from the shipped
// skin's templates, once each, follow the device's values and go with it.
#include "controlroom/ui/kpxcontrolroomwindow.h"
#include "controlroom/testsupport/controlroomrig.h"
#include "controlroom/testsupport/controlroomskin.h"

#include "storage/fattributes.h"
#include "core/fmessage.h"
#include "editors/mixerstrip/pchannelstrip.h"
#include "core/fmessenger.h"
#include "framework/actions/gaction.h"
#include "ui/controllers/iviewstorage.h"
#include "ui/menus/umenu.h"
#include "core/updatehandler.h"
#include "ui/desktop/uwindow.h"

#include <gtest/gtest.h>

#include <string>

using namespace ControlRoomTest;

namespace
{

/** The shipped skin's templates. */
struct ControlRoomViewScope : ControlRoomSkinScope
{
	ControlRoomViewScope () : ControlRoomSkinScope (readFile (std::string (VD_SHARE_DIR) + "/Skins/skin/skin.xml")) {}
};

} // namespace

TEST (ControlRoomViews, WindowAndOverviewOpenOnceAndFollowTheDevice)
{
	ControlRoomViewScope scope;
	ControlRoomRig r;
	KpxControlRoomDevice& device = *r.device;
	EXPECT_FALSE (device.openWindow (2));

	ASSERT_TRUE (device.openWindow (0));
	auto* window = FCast<KpxControlRoomWindow> (device.getOpenView (0));
	ASSERT_NE (window, nullptr);
	ASSERT_NE (window->getOwnWindow (), nullptr);
	EXPECT_TRUE (device.openWindow (0));
	EXPECT_EQ (device.getOpenView (0), window) << "brought to the front, not made again";
	// Left area, strips, middle, right: top-aligned, side by side, fixed size.
	ASSERT_NE (window->getLeftArea (), nullptr);
	ASSERT_NE (window->getMiddleArea (), nullptr);
	ASSERT_NE (window->getRightArea (), nullptr);
	EXPECT_EQ (window->getMiddleArea ()->getFrame ().left, window->getStripContainer ()->getFrame ().right);
	EXPECT_EQ (window->getRightArea ()->getFrame ().left, window->getMiddleArea ()->getFrame ().right);
	UPoint size;
	window->getSize (size);
	// The control-room channel's strip (from the skin's channel strip
	// template) sits between the left and the middle area.
	EXPECT_EQ (size.x, 120 + window->getStripContainer ()->getFrame ().getWidth () + 160 + 120);
	EXPECT_EQ (window->getSizeLimits ().getWidth (), 0) << "minimum and maximum are the size";

	// A section switch rebuilds the areas; talkback replaces the left one only.
	auto flush = [] { UpdateHandler::instance ()->flushDeferred (nullptr); };
	window->getLeftArea ()->setName (u"before");
	window->getMiddleArea ()->setName (u"before");
	device.getTalkbackValue ().setValueAndNotify (1);
	flush ();
	EXPECT_NE (String (window->getLeftArea ()->getName ()), String ("before"));
	EXPECT_EQ (String (window->getMiddleArea ()->getName ()), String ("before"));
	device.getValueByPath ("extended1")->setValueAndNotify (1);
	flush ();
	EXPECT_NE (String (window->getMiddleArea ()->getName ()), String ("before"));
	FAttributes state;
	window->storeViewState (state);
	int32 extended = 0;
	state.getInt32 ("extended1", extended);
	EXPECT_EQ (extended, 1);
	EXPECT_TRUE (state.hasAttribute ("rightarea"));

	ASSERT_TRUE (device.openWindow (1));
	auto* overview = FCast<KpxControlRoomOverview> (device.getOpenView (1));
	ASSERT_NE (overview, nullptr);
	ASSERT_NE (overview->getContent (), nullptr);
	UPoint overviewSize;
	overview->getSize (overviewSize);
	EXPECT_EQ (overviewSize.x, 240);
	// Its content's values are the device's.
	EXPECT_EQ (overview->getController ()->findValue ("enableAlertDim"), device.getValueByPath ("enableAlertDim"));
	// A burst of device changes waits for the main loop and rebuilds once.
	FMessenger::instance ()->dispatchPending ();
	overview->getContent ()->setName (u"before");
	auto contentName = [&] { return String (overview->getContent ()->getName ()); };
	for (int32 i = 0; i < 3; i++)
		device.notifyChanged (1);
	EXPECT_EQ (contentName (), String ("before")) << "not at once";
	EXPECT_TRUE (FMessenger::instance ()->hasPending (static_cast<CmObject*> (overview), KpxControlRoomOverview::kUpdateContent));
	FMessenger::instance ()->dispatchPending ();
	ASSERT_NE (overview->getContent (), nullptr);
	EXPECT_NE (contentName (), String ("before"));
	EXPECT_FALSE (FMessenger::instance ()->hasPending (static_cast<CmObject*> (overview)));
	// Its controller hands the overview its messages.
	overview->getContent ()->setName (u"before");
	auto update = adoptPtr (new FMessage (KpxControlRoomOverview::kUpdateContent));
	EXPECT_EQ (overview->getController ()->handleMessage (update.get ()), 1);
	EXPECT_NE (contentName (), String ("before"));
	auto unknown = adoptPtr (new FMessage ("SomethingElse"));
	EXPECT_EQ (overview->getController ()->handleMessage (unknown.get ()), 0) << "nothing loops back";

	// Disabling closes the mixer window; opening asks to enable again.
	device.setEnabled (false);
	KpxControlRoomDevice::setConfirmHandler ([] (const char8*) { return 2; });
	EXPECT_FALSE (device.openWindow (1)) << "not enabled: nothing opens";
	KpxControlRoomDevice::setConfirmHandler ([] (const char8*) { return 1; });
	EXPECT_TRUE (device.openWindow (1));
	EXPECT_TRUE (device.isEnabled ());
	for (int32 kind : {0, 1})
		if (UBaseView* view = device.getOpenView (kind))
			if (UWindow* open = view->getOwnWindow ())
				open->doClose ();
	flush ();
}

TEST (ControlRoomViews, WindowContextMenuAndController)
{
	ControlRoomViewScope scope;
	ControlRoomRig r;
	KpxControlRoomDevice& device = *r.device;
	ASSERT_TRUE (device.openWindow (0));
	auto* window = FCast<KpxControlRoomWindow> (device.getOpenView (0));
	ASSERT_NE (window, nullptr);
	UValue* extended1 = device.getValueByPath ("extended1");
	UValue* extended2 = device.getValueByPath ("extended2");
	UValue* showInsert = device.getValueByPath ("showInsert");
	ASSERT_TRUE (extended1 && extended2 && showInsert);

	// The "Window" submenu after a separator, then the device's "All
	// Studios" after another: titles with "*" when checked and "-" when
	// disabled.
	auto windowMenu = [&] (int32& answer, int32& loopfix) {
		auto menu = adoptPtr (new UMenu);
		auto message = adoptPtr (new FMessage ("ContextMenu"));
		message->setObject ("Menu", menu.get (), false);
		answer = window->handleMessage (message.get ());
		loopfix = int32 (message->getInt ("loopfix"));
		std::string text;
		const int32 n = menu->countItems ();
		auto* studios = n >= 4 ? FCast<UMenu> (menu->getItem (n - 1)) : nullptr;
		if (!studios || !menu->getItem (n - 2)->isSeparator () || String (studios->getTitle ()) != String ("All Studios"))
			return std::string ("no All Studios submenu");
		auto* sub = FCast<UMenu> (menu->getItem (n - 3));
		if (!sub || !menu->getItem (n - 4)->isSeparator () || String (sub->getTitle ()) != String ("Window"))
			return std::string ("no Window submenu");
		for (int32 i = 0; i < sub->countItems (); i++)
		{
			UMenuItem* item = sub->getItem (i);
			text += (i ? "|" : "") + std::string (item->isSeparator () ? "~" : String (item->getTitle ()).text8 ());
			text += item->isChecked () ? "*" : "";
			text += item->isEnabled () || item->isSeparator () ? "" : "-";
		}
		return text;
	};
	const struct
	{
		int32 extended1, extended2, showInsert;
		const char* menu;
	} cases[] = {
	    {0, 0, 1, "Show Routing View|Show Extended View|~|Show Left Strip|Show Right Strip|~|Show Meters-"},
	    {1, 1, 1, "Show Routing View*|Show Extended View*|~|Show Left Strip|Show Right Strip|~|Show Meters"},
	    {1, 0, 0, "Show Routing View|Show Extended View*|~|Show Left Strip|Show Right Strip|~|Show Meters*"},
	    {0, 0, 0, "Show Routing View|Show Extended View|~|Show Left Strip|Show Right Strip|~|Show Meters*-"},
	};
	for (const auto& c : cases)
	{
		extended1->setValue (c.extended1);
		extended2->setValue (c.extended2);
		showInsert->setValue (c.showInsert);
		int32 answer = -1, loopfix = 0;
		EXPECT_EQ (windowMenu (answer, loopfix), c.menu) << c.extended1 << c.extended2 << c.showInsert;
		EXPECT_EQ (loopfix, 1) << "the device hears the message marked";
	}

	// The window's controller: closing and the menu are the window's own,
	// commands reach the device, the stored state is the window's.
	IController* controller = window->getController ();
	ASSERT_NE (controller, nullptr);
	auto before = adoptPtr (new FMessage ("Before Close"));
	EXPECT_EQ (controller->handleMessage (before.get ()), 1);
	auto action = adoptPtr (new GAction ("Control Room", "Switch: Talkback Active"));
	auto interpret = adoptPtr (new FMessage ("Interpret"));
	interpret->setObject ("Action", action.get (), false);
	const int32 talkback = device.getTalkbackValue ().getValue ();
	EXPECT_EQ (controller->handleMessage (interpret.get ()), 1);
	EXPECT_NE (device.getTalkbackValue ().getValue (), talkback);
	void* face = nullptr;
	ASSERT_EQ (controller->queryInterface (IViewStorage::iid, &face), kResultOk);
	auto* storage = static_cast<IViewStorage*> (face);
	extended2->setValue (1);
	FAttributes state;
	storage->saveViewState (window, state);
	int32 routing = 0;
	EXPECT_TRUE (state.getInt32 ("extended2", routing));
	EXPECT_EQ (routing, 1);
	state.setInt ("extended2", 0);
	storage->restoreViewState (window, state);
	EXPECT_EQ (extended2->getValue (), 0);
	storage->release ();
	auto unknown = adoptPtr (new FMessage ("SomethingElse"));
	EXPECT_EQ (controller->handleMessage (unknown.get ()), 0) << "nothing loops back";

	window->getOwnWindow ()->doClose ();
	UpdateHandler::instance ()->flushDeferred (nullptr);
}

namespace
{

/** A control-room window whose channels give plain strips (the channels
 * of this edition supply none; a strip without content is 0 wide). */
struct StripsWindow : KpxControlRoomWindow
{
	using KpxControlRoomWindow::KpxControlRoomWindow;
	PChannelStrip* createStrip (PMixerChannel*) override { return new PChannelStrip (URect (0, 0, 30, 200)); }
};

} // namespace

TEST (ControlRoomViews, WindowShowsStudioPhonesAndControlRoomStrips)
{
	const struct
	{
		int32 kind;
		bool shown;
	} kinds[] = {{KpxControlRoomDevice::kStudio, true},     {KpxControlRoomDevice::kPhones, true},
	             {KpxControlRoomDevice::kControlRoom, true}, {KpxControlRoomDevice::kListen, false},
	             {KpxControlRoomDevice::kTalkback, false},   {KpxControlRoomDevice::kFoldback, false},
	             {KPXChannel::kGroupChannel, false},         {KPXChannel::kOutputChannel, false}};
	PControlRoomFilter filter;
	for (const auto& k : kinds)
	{
		auto channel = adoptPtr (new KPXChannel ("Channel", k.kind));
		EXPECT_EQ (filter.accepts (channel.get ()), k.shown) << k.kind;
	}
	EXPECT_FALSE (filter.accepts (nullptr));

	ControlRoomViewScope scope;
	ControlRoomRig r;
	KpxControlRoomDevice& device = *r.device;
	auto window = adoptPtr (new StripsWindow (&device));
	window->rebuild ();
	// This edition's device has the control-room and the listen channel:
	// only the first has a strip, between the left and the middle area.
	ASSERT_EQ (window->countShownChannels (), 1);
	EXPECT_EQ (window->getShownChannel (0), device.getControlRoomChannel ());
	UView* row = window->getStripContainer ();
	EXPECT_EQ (row->getFrame ().left, window->getLeftArea ()->getFrame ().right);
	EXPECT_EQ (window->getMiddleArea ()->getFrame ().left, row->getFrame ().right);
	UPoint size;
	window->getSize (size);
	EXPECT_EQ (size.x, 120 + row->getFrame ().getWidth () + 160 + 120);
	// A rebuild shows the same strips again.
	window->rebuild ();
	EXPECT_EQ (window->countShownChannels (), 1);
	EXPECT_EQ (row->countChildren (), 1);
}

// A copy of the overview is an overview of its own: its content is built from
// the template and its controller hands messages to the copy, also after the
// original has gone.
TEST (ControlRoomViews, ACopiedOverviewKeepsWorkingWhenTheOriginalGoes)
{
	ControlRoomViewScope scope;
	ControlRoomRig r;
	KpxControlRoomDevice& device = *r.device;
	auto original = adoptPtr (new KpxControlRoomOverview (&device));
	ASSERT_NE (original->getContent (), nullptr);
	auto copy = adoptPtr (new KpxControlRoomOverview (*original));
	original = nullptr;
	ASSERT_NE (copy->getContent (), nullptr);
	EXPECT_EQ (copy->getContent ()->getParent (), copy.get ());
	EXPECT_EQ (copy->getController ()->findValue ("enableAlertDim"), device.getValueByPath ("enableAlertDim"));
	copy->getContent ()->setName (u"before");
	auto update = adoptPtr (new FMessage (KpxControlRoomOverview::kUpdateContent));
	EXPECT_EQ (copy->getController ()->handleMessage (update.get ()), 1);
	EXPECT_NE (String (copy->getContent ()->getName ()), String ("before"));
	FMessenger::instance ()->dispatchPending ();
}
