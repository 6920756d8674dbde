// The control-room window and overview open headless from the shipped
// skin's templates, once each, follow the device's values and go with it.
#include "controlroom/ui/kpxcontrolroomwindow.h"
#include "controlroom/testsupport/controlroomrig.h"
#include "controlroom/testsupport/controlroomskin.h"

#include "storage/fattributes.h"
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
	EXPECT_EQ (size.x, 120 + 160 + 120);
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
