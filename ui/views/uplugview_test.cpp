#include "ui/views/uplugview.h"

#include "core/fmessage.h"
#include "platform/headless/headlessplatform.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/fcontroller.h"
#include "ui/desktop/uchildwindow.h"
#include "ui/platform/iplatformwindow.h"
#include "ui/platform/iplugviewwrapper.h"
#include "ui/views/uplugviewtestsupport.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

namespace
{

struct PlugViewTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller{1};
};

int32 faultAlerts = 0;

void faultAlertSeen (UWindow* window)
{
	faultAlerts++;
	UWindow::postClose (window);
}

/** A window controller that maps every point of a plug-in's editor to one
 * value, with a name that fills the whole buffer unterminated. */
class LookupController : public FController, public IPlugViewValueLookup
{
public:
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPlugViewValueLookup::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlugViewValueLookup*> (this);
			return kResultOk;
		}
		return FController::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return FController::addRef (); }
	uint32 release () override { return FController::release (); }
	tresult lookupPlugValue (IPlugView* view, Kpx::ViewPoint* where, Kpx::TBool, FUnknown** found, char16* name,
	                         int32 nameSize) override
	{
		asked = view;
		point = *where;
		*found = static_cast<CmObject*> (&value);
		for (int32 i = 0; i < nameSize; i++)
			name[i] = u'n';
		return kResultOk;
	}
	IPlugView* asked = nullptr;
	Kpx::ViewPoint point{};
	CmObject value;
};

} // namespace

TEST_F (PlugViewTest, CreatingTheHostTakesTheViewOutOfOurOwnWrapperOrEmbedsAPlugIn)
{
	// Our own wrapper gives its host view back, with "CanResize" when set.
	auto* content = new UView (URect (0, 0, 120, 80));
	auto* own = new UHostPlugView (content);
	own->setResizable (true);
	auto ownKept = IPtr<UHostPlugView>::share (own);
	auto host = IPtr<UView>::adopt (createPlugViewHost (own));
	EXPECT_EQ (host.get (), content);
	EXPECT_EQ (ownKept->getHostView (), nullptr) << "the wrapper is empty now";
	EXPECT_EQ (host->findAttribute ("CanResize")->getInt (), 1);
	EXPECT_EQ (ownKept->getSize (nullptr), kResultRefused) << "no host view, no child window";

	// A plug-in gets a plug view of its size.
	auto* plugIn = new uitest::TestPlugView (300, 150);
	plugIn->resizable = true;
	auto plugKept = IPtr<uitest::TestPlugView>::share (plugIn);
	auto embedded = IPtr<UView>::adopt (createPlugViewHost (plugIn));
	ASSERT_NE (embedded.get (), nullptr);
	EXPECT_TRUE (embedded->isTypeOf ("UPlugView"));
	EXPECT_EQ (embedded->getFrame (), URect (0, 0, 300, 150));
	EXPECT_EQ (embedded->findAttribute ("CanResize")->getInt (), 1);
	EXPECT_TRUE (embedded->wantsFocus ());

	// One that cannot live in our native views gets none.
	struct Refusing : uitest::TestPlugView
	{
		tresult supportsPlatformType (const char8*) override { return kResultFalse; }
	};
	auto* refusing = new Refusing;
	EXPECT_EQ (createPlugViewHost (refusing), nullptr);
	EXPECT_EQ (createPlugViewHost (nullptr), nullptr);
}

TEST_F (PlugViewTest, AnEmbeddedEditorAttachesDetachesAndResizesBothWays)
{
	auto host = uitest::openFilledWindow (URect (100, 100, 600, 400), 0xFF000000);
	auto* plugIn = new uitest::TestPlugView (200, 100);
	auto plugKept = IPtr<uitest::TestPlugView>::share (plugIn);
	auto* view = new UPlugView (URect (30, 20, 230, 120), u"editor", plugIn);
	auto viewKept = IPtr<UPlugView>::share (view);
	auto* box = new UView (URect (10, 10, 400, 250));
	host->addView (box);
	box->addView (view);

	// Attached: the frame, the initial focus and the native view at the
	// view's place in window coordinates, the editor placed into it.
	EXPECT_EQ (plugIn->log, "frame;attach;");
	EXPECT_EQ (plugIn->frame.get (), static_cast<IPlugFrame*> (view));
	EXPECT_EQ (host->getInitialFocusView (), view);
	const HeadlessServices::RecordedPlugViewWrapper* wrapper = HeadlessServices::findPlugViewWrapper (view);
	ASSERT_NE (wrapper, nullptr);
	EXPECT_EQ (wrapper->rect, Rect (40, 30, 240, 130));
	EXPECT_EQ (plugIn->parent, view->getWrapper ()->getNativeView ());
	EXPECT_EQ (plugIn->parentType, kPlugViewX11Window);

	// The host resizes and moves it: the native view follows, the editor
	// hears its new client size.
	plugIn->log.clear ();
	view->setFrame (URect (30, 20, 280, 140), true);
	EXPECT_EQ (wrapper->rect, Rect (40, 30, 290, 150));
	EXPECT_EQ (plugIn->log, "size;");
	EXPECT_EQ (plugIn->size.right, 250);
	EXPECT_EQ (plugIn->size.bottom, 120);
	box->setFrame (URect (15, 12, 405, 252), true);
	EXPECT_EQ (wrapper->rect, Rect (45, 32, 295, 152)) << "an ancestor moved";

	// The editor asks: the view and its window grow by the same amount.
	const URect windowFrame = host->getFrame ();
	EXPECT_EQ (plugIn->askResize (300, 160), kResultOk);
	EXPECT_EQ (view->getFrame (), URect (30, 20, 330, 180));
	EXPECT_EQ (host->getFrame (), URect (windowFrame.left, windowFrame.top, windowFrame.right + 50,
	                                     windowFrame.bottom + 40));
	EXPECT_EQ (plugIn->askResize (300, 160), kResultOk) << "the same size moves nothing";
	EXPECT_EQ (host->getFrame ().getWidth (), windowFrame.getWidth () + 50);
	auto other = IPtr<uitest::TestPlugView>::adopt (new uitest::TestPlugView);
	Kpx::ViewRect wanted{0, 0, 10, 10};
	EXPECT_EQ (view->requestResize (other.get (), &wanted), kResultFalse) << "another view";
	EXPECT_EQ (view->requestResize (plugIn, nullptr), kResultFalse) << "no size";
	EXPECT_EQ (view->getFrame (), URect (30, 20, 330, 180));
	// A view laid out by its size mode leaves its size to the window.
	view->setSizeMode (UView::kAttachLeft | UView::kAttachRight);
	EXPECT_EQ (plugIn->askResize (320, 160), kResultOk);
	EXPECT_EQ (host->getFrame ().getWidth (), windowFrame.getWidth () + 70);

	// Detached: the native view goes, the editor leaves it and its frame.
	plugIn->log.clear ();
	ASSERT_TRUE (box->removeView (view));
	view->release ();
	EXPECT_EQ (plugIn->log, "detach;noframe;");
	EXPECT_EQ (plugIn->frame.get (), nullptr);
	EXPECT_EQ (HeadlessServices::findPlugViewWrapper (view), nullptr);
	EXPECT_EQ (view->getWrapper (), nullptr);

	// Without a native view it stays an empty area.
	HeadlessServices::setPlugViewWrappersAvailable (false);
	plugIn->log.clear ();
	view->addRef ();
	host->addView (view);
	EXPECT_EQ (plugIn->log, "frame;") << "no native view: never attached";
	host->removeView (view);
	view->release ();
	host->doClose ();
}

TEST_F (PlugViewTest, SizesKeysWheelAndFocusReachTheEditor)
{
	auto* plugIn = new uitest::TestPlugView (200, 100);
	auto plugKept = IPtr<uitest::TestPlugView>::share (plugIn);
	auto view = IPtr<UPlugView>::adopt (new UPlugView (URect (0, 0, 200, 100), u"", plugIn));

	// A fixed editor forces every proposal back to its own size; a
	// resizable one corrects it (even widths).
	URect proposed (0, 0, 250, 90);
	EXPECT_FALSE (view->constrainSize (proposed));
	EXPECT_EQ (proposed, URect (0, 0, 200, 100));
	EXPECT_TRUE (view->constrainSize (proposed));
	plugIn->resizable = true;
	proposed = URect (0, 0, 251, 90);
	EXPECT_FALSE (view->constrainSize (proposed));
	EXPECT_EQ (proposed, URect (0, 0, 252, 90));
	proposed = URect (0, 0, 250, 90);
	EXPECT_TRUE (view->constrainSize (proposed));

	EXPECT_TRUE (view->onKeyDown (UKeyCode (u'\u00e9', 12, 5)));
	EXPECT_EQ (plugIn->lastKey, u'\u00e9');
	EXPECT_EQ (plugIn->lastKeyCode, 12);
	EXPECT_EQ (plugIn->lastModifiers, 5);
	EXPECT_TRUE (view->onKeyUp (UKeyCode (u'a')));
	auto wheel = adoptPtr (new FMessage ("Wheel"));
	wheel->setFloat ("Distance", 2.5);
	EXPECT_EQ (view->handleMessage (wheel.get ()), 1);
	EXPECT_FLOAT_EQ (plugIn->wheel, 2.5f);
	auto other = adoptPtr (new FMessage ("Other"));
	EXPECT_EQ (view->handleMessage (other.get ()), 0);
	plugIn->usesEvents = false;
	EXPECT_FALSE (view->onKeyDown (UKeyCode (u'a')));
	EXPECT_EQ (view->handleMessage (wheel.get ()), 0);
	plugIn->log.clear ();
	view->onFocusGained ();
	view->onFocusLost ();
	EXPECT_EQ (plugIn->log, "focus;unfocus;");
}

TEST_F (PlugViewTest, AFaultyEditorIsReportedOnceWithItsOwnersNameAndGivesNeutralAnswers)
{
	setAlertObserver (faultAlertSeen);
	faultAlerts = 0;
	auto host = uitest::openFilledWindow (URect (100, 100, 500, 400), 0xFF000000);
	auto* plugIn = new uitest::TestPlugView (200, 100);
	auto plugKept = IPtr<uitest::TestPlugView>::share (plugIn);
	auto* view = new UPlugView (URect (0, 0, 200, 100), u"", plugIn);
	auto viewKept = IPtr<UPlugView>::share (view);
	CmObject owner;
	view->setOwner (static_cast<FObject*> (&owner), u"Faulty Gain");
	plugIn->throws = true;

	host->addView (view); // attaching goes on
	EXPECT_TRUE (view->isAttached ());
	EXPECT_EQ (faultAlerts, 1);
	EXPECT_FALSE (view->onKeyDown (UKeyCode (u'a')));
	auto wheel = adoptPtr (new FMessage ("Wheel"));
	wheel->setFloat ("Distance", 1.0);
	EXPECT_EQ (view->handleMessage (wheel.get ()), 0);
	URect proposed (0, 0, 10, 10);
	EXPECT_TRUE (view->constrainSize (proposed)) << "accepted";
	EXPECT_EQ (proposed, URect (0, 0, 10, 10));
	view->setFrame (URect (0, 0, 220, 110), true);
	EXPECT_EQ (view->getFrame (), URect (0, 0, 220, 110)) << "the size change is handled";
	ASSERT_TRUE (host->removeView (view));
	view->release ();
	EXPECT_FALSE (view->isAttached ());
	EXPECT_EQ (faultAlerts, 1) << "reported once";
	EXPECT_GE (view->getGuard ().countFaults (), 6);
	EXPECT_EQ (view->getGuard ().getPlugName (), String (u"Faulty Gain"));

	// Without an owner the faults are caught but not shown.
	auto* silent = new uitest::TestPlugView;
	silent->throws = true;
	auto quiet = IPtr<UPlugView>::adopt (new UPlugView (URect (0, 0, 10, 10), u"", silent));
	EXPECT_FALSE (quiet->onKeyDown (UKeyCode (u'a')));
	EXPECT_EQ (faultAlerts, 1);
	EXPECT_EQ (createPlugViewHost (IPtr<uitest::TestPlugView>::share (silent).detach ()), nullptr)
	    << "a plug-in that throws while asked gets no host";
	setAlertObserver (nullptr);
	host->doClose ();
}

TEST_F (PlugViewTest, ValueLookupsAskTheWindowControllerAndReadTheNameWithinItsBuffer)
{
	auto host = uitest::openFilledWindow (URect (100, 100, 500, 400), 0xFF000000);
	auto lookup = IPtr<LookupController>::adopt (new LookupController);
	host->setController (lookup.get ());
	auto* plugIn = new uitest::TestPlugView;
	auto* view = new UPlugView (URect (0, 0, 200, 100), u"", plugIn);
	host->addView (view);
	CmObject* value = nullptr;
	String name;
	ASSERT_TRUE (view->mapPlugValue (UPoint (12, 34), false, value, name));
	EXPECT_EQ (lookup->asked, plugIn);
	EXPECT_EQ (lookup->point.x, 12);
	EXPECT_EQ (lookup->point.y, 34);
	EXPECT_EQ (value, &lookup->value);
	EXPECT_EQ (name.length (), 128) << "an unterminated name ends with its buffer";
	host->setController (nullptr);
	EXPECT_FALSE (view->mapPlugValue (UPoint (1, 1), false, value, name));
	host->doClose ();
}

TEST_F (PlugViewTest, OurViewDetachesWhenItsNativeParentGoesFirst)
{
	auto host = uitest::openFilledWindow (URect (100, 100, 500, 400), 0xFF000000);
	void* native = host->getPlatformWindow ()->getNativeWindow ();
	auto* content = new uitest::FillView (URect (0, 0, 160, 90), 0xFF00FF00);
	auto offered = IPtr<UHostPlugView>::adopt (new UHostPlugView (content));
	ASSERT_EQ (offered->attachToParent (native, "X11Window"), kResultOk);
	auto child = IPtr<UChildWindow>::share (offered->getChildWindow ());
	// The platform tells the window its native parent went (another
	// program destroyed it): the window closes and the view comes out.
	child->nativeParentGone ();
	EXPECT_EQ (offered->getChildWindow (), nullptr);
	EXPECT_EQ (content->getParent (), nullptr);
	EXPECT_EQ (offered->getHostView (), content) << "kept";
	EXPECT_EQ (child->getPlatformWindow (), nullptr);
	EXPECT_EQ (child->getParentHandle (), nullptr);
	EXPECT_FALSE (child->isOpen ());
	EXPECT_EQ (offered->detachFromParent (), kResultRefused) << "detached already";
	ASSERT_EQ (offered->attachToParent (native, "X11Window"), kResultOk) << "attaches again";
	EXPECT_EQ (content->getParent (), offered->getChildWindow ());
	offered = nullptr;
	host->doClose ();
}

TEST_F (PlugViewTest, OurViewOfferedToAForeignParentOpensAChildWindowThere)
{
	auto host = uitest::openFilledWindow (URect (100, 100, 500, 400), 0xFF000000);
	void* native = host->getPlatformWindow ()->getNativeWindow ();
	auto* content = new uitest::FillView (URect (0, 0, 160, 90), 0xFF00FF00);
	auto offered = IPtr<UHostPlugView>::adopt (new UHostPlugView (content));
	IPlugView* face = offered.get ();
	EXPECT_EQ (face->canResize (), kResultFalse);
	Kpx::ViewRect size{};
	EXPECT_EQ (face->getSize (&size), kResultOk);
	EXPECT_EQ (size.right, 160) << "the host view's size while detached";
	EXPECT_EQ (face->detachFromParent (), kResultRefused);
	EXPECT_EQ (face->onSize (&size), kResultRefused);
	EXPECT_EQ (face->onFocus (true), kResultRefused);

	ASSERT_EQ (face->attachToParent (native, "X11Window"), kResultOk);
	EXPECT_EQ (face->attachToParent (native, "X11Window"), kResultRefused) << "attached already";
	UChildWindow* child = offered->getChildWindow ();
	ASSERT_NE (child, nullptr);
	EXPECT_EQ (child->getParentHandle (), native);
	EXPECT_EQ (HeadlessPlatform::getChildWindowParent (child), native);
	EXPECT_EQ (content->getParent (), child);
	EXPECT_EQ (content->getSizeMode (), uint32 (UView::kSizeModeMask));
	EXPECT_EQ (child->getStyle (), 0u);
	EXPECT_TRUE (child->isOpen ());

	Kpx::ViewRect bigger{0, 0, 200, 120};
	EXPECT_EQ (face->onSize (nullptr), kInvalidArgument);
	EXPECT_EQ (face->onSize (&bigger), kResultOk);
	EXPECT_EQ (content->getFrame ().getWidth (), 200) << "laid out with the child window";
	EXPECT_EQ (face->getSize (&size), kResultOk);
	EXPECT_EQ (size.bottom, 120);
	EXPECT_EQ (face->onKeyDown (u'a', 0, 0), kResultFalse) << "nothing in the window uses it";
	EXPECT_EQ (face->onFocus (false), kResultOk);

	// Its outer frame: a plug view of ours, asked through the interface.
	EXPECT_EQ (offered->requestResize (&bigger), kResultFalse) << "no frame";
	auto* outer = new UPlugView (URect (0, 0, 200, 120), u"", IPtr<IPlugView>::share (face).detach ());
	host->addView (outer);
	Kpx::ViewRect wider{0, 0, 260, 120};
	EXPECT_EQ (offered->requestResize (&wider), kResultOk);
	EXPECT_EQ (outer->getFrame (), URect (0, 0, 260, 120));
	host->removeView (outer);
	outer->release ();

	// Already attached, it refused the outer view's attach; the outer
	// view's detach took it out of its child window.
	EXPECT_EQ (offered->getChildWindow (), nullptr);
	EXPECT_EQ (face->detachFromParent (), kResultRefused);
	EXPECT_EQ (offered->getHostView (), content) << "kept, not released";
	EXPECT_EQ (content->getParent (), nullptr);
	ASSERT_EQ (face->attachToParent (native, "HIView"), kResultOk);
	EXPECT_EQ (offered->getChildWindow ()->getStyle (), UHostPlugView::kHIViewStyle);
	offered = nullptr; // detaches as it goes
	host->doClose ();
}

// Sizes crossing between plug-in and host are checked both ways: a plug-in
// asking for an empty, inverted, absurd or overflowing size is refused and
// nothing moves; a host setting such a size on our offered view gets 2;
// sizes and corrections a plug-in answers that no view can have are not
// taken (the proposal stands, a new host view stays empty).
TEST_F (PlugViewTest, PlugInSizesAreCheckedBothWays)
{
	auto host = uitest::openFilledWindow (URect (100, 100, 500, 400), 0xFF000000);
	auto* plugIn = new uitest::TestPlugView (200, 100);
	auto plugKept = IPtr<uitest::TestPlugView>::share (plugIn);
	auto* view = new UPlugView (URect (10, 10, 210, 110), u"", plugIn);
	host->addView (view);
	const URect windowFrame = host->getFrame ();
	struct Case
	{
		Kpx::ViewRect size;
		tresult answer;
	} requests[] = {
	    {{0, 0, -20, 50}, kResultFalse},                         // inverted
	    {{0, 0, 0, 0}, kResultFalse},                            // empty
	    {{0, 0, 300, 0}, kResultFalse},                          // no height
	    {{0, 0, 40000, 100}, kResultFalse},                      // wider than any window
	    {{INT32_MIN, 0, INT32_MAX, 100}, kResultFalse},          // the width overflows
	    {{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}, kResultFalse}, // a sentinel
	    {{50, 50, 350, 210}, kResultOk},                         // 300 x 160 anywhere
	};
	for (const Case& c : requests)
	{
		Kpx::ViewRect asked = c.size;
		EXPECT_EQ (view->requestResize (plugIn, &asked), c.answer) << c.size.left << "," << c.size.right;
	}
	EXPECT_EQ (view->getFrame (), URect (10, 10, 310, 170));
	EXPECT_EQ (host->getFrame ().getWidth (), windowFrame.getWidth () + 100) << "only the valid request moved it";

	// What the plug-in answers: a correction or a fixed size no view can
	// have leaves the proposal as it was.
	plugIn->answersAbsurdSizes = true;
	URect proposed (0, 0, 250, 90);
	EXPECT_TRUE (view->constrainSize (proposed));
	EXPECT_EQ (proposed, URect (0, 0, 250, 90));
	plugIn->resizable = true;
	EXPECT_TRUE (view->constrainSize (proposed));
	EXPECT_EQ (proposed, URect (0, 0, 250, 90));
	auto* absurd = new uitest::TestPlugView;
	absurd->answersAbsurdSizes = true;
	auto made = IPtr<UView> ::adopt (createPlugViewHost (absurd));
	ASSERT_TRUE (made);
	EXPECT_EQ (made->getFrame (), URect (0, 0, 0, 0));
	host->removeView (view);
	view->release ();

	// A foreign host sizing our offered view.
	auto offered = IPtr<UHostPlugView>::adopt (new UHostPlugView (new UView (URect (0, 0, 160, 90))));
	IPlugView* face = offered.get ();
	ASSERT_EQ (face->attachToParent (host->getPlatformWindow ()->getNativeWindow (), "X11Window"), kResultOk);
	for (Kpx::ViewRect bad : {Kpx::ViewRect{0, 0, -1, 90}, Kpx::ViewRect{0, 0, 160, 1 << 20},
	                          Kpx::ViewRect{INT32_MAX - 5, 0, INT32_MAX, 90}})
		EXPECT_EQ (face->onSize (&bad), kInvalidArgument);
	EXPECT_EQ (offered->getChildWindow ()->getFrame ().getWidth (), 160) << "unchanged";
	Kpx::ViewRect hidden{0, 0, 0, 0};
	EXPECT_EQ (face->onSize (&hidden), kResultOk) << "a host may size it to nothing";
	offered = nullptr;
	host->doClose ();
}
