#include "ui/views/uplugviewobsolete.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/uchildwindow.h"
#include "ui/views/uplugviewtestsupport.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

using Calls = std::vector<std::string>;

// An old-style editor that records its calls; with extended it answers
// IPlugView2Obsolete too.
class OldEditor : public FObject, public IPlugView2Obsolete
{
public:
	OldEditor (bool extended, Calls& calls) : extended (extended), calls (calls) {}
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPlugViewObsolete::iid.equals (_iid) || (extended && IPlugView2Obsolete::iid.equals (_iid)))
		{
			addRef ();
			*obj = static_cast<IPlugView2Obsolete*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	tresult attached (void*) override { return note ("attached"); }
	tresult removed () override { return note ("removed"); }
	tresult idle () override { return note ("idle"); }
	tresult onWheel (float d) override { return note ("wheel " + std::to_string ((int)d)); }
	tresult onKeyDown (char8 c, int32 k, int32 m) override { return key ("down", c, k, m); }
	tresult onSize (Kpx::ViewRect* r) override
	{
		return note ("size " + std::to_string (r->right - r->left) + "x" + std::to_string (r->bottom - r->top));
	}
	tresult onFocus (Kpx::TBool state) override { return note (state ? "focus" : "blur"); }
	tresult getSize (Kpx::ViewRect* r) override
	{
		*r = Kpx::ViewRect {10, 10, 130, 70};
		return kResultOk;
	}
	tresult setFrame (IPlugFrameObsolete* f) override
	{
		frame = f;
		return note (f ? "frame" : "no frame");
	}
	tresult onKeyUp (char8 c, int32 k, int32 m) override { return key ("up", c, k, m); }

	bool extended;
	Calls& calls;
	IPlugFrameObsolete* frame = nullptr;

private:
	tresult note (const std::string& call)
	{
		calls.push_back (call);
		return kResultOk;
	}
	tresult key (const char* what, char8 c, int32 k, int32 m)
	{
		return note (std::string (what) + " " + std::to_string ((int)c) + " " + std::to_string (k) + " " +
		             std::to_string (m));
	}
};

class PlugViewObsoleteTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	Calls calls;
	IPtr<uitest::TestWindow> window;

	void SetUp () override
	{
		window = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (100, 100, 400, 300), 0, u"Host"));
		window->open ();
	}
	void TearDown () override
	{
		if (window->isOpen ())
			window->doClose ();
	}
};

} // namespace

// Our own view as an old-style plug view: before it is attached size and
// focus answer 4 and keys 1, the size is the view's; attached it lives in a
// child window (a second attach answers 4), the calls reach that window,
// and removing it twice answers 4 the second time.
TEST_F (PlugViewObsoleteTest, OwnViewsSitInAChildWindow)
{
	auto wrapper = IPtr<UHostPlugViewObsolete>::adopt (new UHostPlugViewObsolete (new UView (URect (0, 0, 80, 40))));
	Kpx::ViewRect size {};
	EXPECT_EQ (wrapper->onSize (&size), 4);
	EXPECT_EQ (wrapper->onFocus (1), 4);
	EXPECT_EQ (wrapper->onKeyDown ('a', 0, 0), 1);
	EXPECT_EQ (wrapper->onKeyUp ('a', 0, 0), 1);
	EXPECT_EQ (wrapper->getSize (&size), 0);
	EXPECT_EQ (size.right, 80);
	EXPECT_EQ (wrapper->removed (), 4);

	EXPECT_EQ (wrapper->attached (window->getPlatformWindowHandle ()), 0);
	UChildWindow* child = wrapper->getChildWindow ();
	ASSERT_NE (child, nullptr);
	EXPECT_EQ (wrapper->getView ()->getParent (), child);
	EXPECT_EQ (wrapper->getView ()->getSizeMode (), 0xF00u);
	EXPECT_EQ (wrapper->attached (window->getPlatformWindowHandle ()), 4);
	EXPECT_EQ (wrapper->getChildWindow (), child) << "the first window stays";
	Kpx::ViewRect bigger {0, 0, 120, 60};
	EXPECT_EQ (wrapper->onSize (&bigger), 0);
	EXPECT_EQ (child->getFrame ().getWidth (), 120);
	EXPECT_EQ (wrapper->onSize (nullptr), 2);
	EXPECT_EQ (wrapper->getSize (&size), 0);
	EXPECT_EQ (size.bottom, 60);
	EXPECT_EQ (wrapper->onFocus (0), 0);
	// A resize asked for resizes the child window.
	Kpx::ViewRect asked {0, 0, 150, 90};
	EXPECT_EQ (wrapper->requestResize (&asked), 0);
	EXPECT_EQ (child->getFrame ().getWidth (), 150);
	EXPECT_EQ (child->getFrame ().getHeight (), 90);

	EXPECT_EQ (wrapper->removed (), 0);
	EXPECT_EQ (wrapper->getChildWindow (), nullptr);
	EXPECT_EQ (wrapper->getView ()->getParent (), nullptr) << "taken out, not released";
	EXPECT_EQ (wrapper->removed (), 4);

	// The native parent goes first (another program destroyed it): the
	// view comes out as if removed.
	ASSERT_EQ (wrapper->attached (window->getPlatformWindowHandle ()), 0);
	auto gone = IPtr<UChildWindow>::share (wrapper->getChildWindow ());
	gone->nativeParentGone ();
	EXPECT_EQ (wrapper->getChildWindow (), nullptr);
	EXPECT_EQ (wrapper->getView ()->getParent (), nullptr);
	EXPECT_EQ (wrapper->removed (), 4);

	UView* taken = wrapper->takeView ();
	EXPECT_EQ (wrapper->attached (window->getPlatformWindowHandle ()), 4);
	EXPECT_EQ (wrapper->getSize (&size), 4);
	taken->release ();
}

// Wrapping our own wrapper gives its view back (the wrapper released and
// empty); a plug view without the extension gives a 0 x 0 view, one with it
// a view of its size.
TEST_F (PlugViewObsoleteTest, WrapUnwrapsOwnViewsAndSizesForeignOnes)
{
	auto* inner = new UView (URect (0, 0, 30, 20));
	auto wrapper = IPtr<UHostPlugViewObsolete>::adopt (new UHostPlugViewObsolete (inner));
	wrapper->addRef (); // the reference wrap takes over
	auto view = IPtr<UView>::adopt (UPlugViewObsolete::wrap (wrapper.get ()));
	EXPECT_EQ (view.get (), inner);
	EXPECT_EQ (wrapper->getView (), nullptr);
	// Its view taken already: nothing is shown, and the reference handed in
	// is still settled (never a host of the wrapper itself).
	for (bool framed : {false, true})
	{
		wrapper->addRef ();
		auto again = IPtr<UView>::adopt (framed ? UPlugViewObsolete::wrap (wrapper.get (), URect (0, 0, 30, 20), u"", nullptr)
		                                        : UPlugViewObsolete::wrap (wrapper.get ()));
		EXPECT_EQ (again.get (), nullptr) << framed;
		wrapper->addRef ();
		EXPECT_EQ (wrapper->release (), 1u) << framed;
	}
	EXPECT_EQ (UPlugViewObsolete::wrap (nullptr), nullptr);

	auto plain = IPtr<UView>::adopt (UPlugViewObsolete::wrap (new OldEditor (false, calls)));
	ASSERT_TRUE (FCast<UPlugViewObsolete> (plain.get ()));
	EXPECT_EQ (plain->getFrame (), URect (0, 0, 0, 0));
	auto sized = IPtr<UView>::adopt (UPlugViewObsolete::wrap (new OldEditor (true, calls)));
	EXPECT_EQ (sized->getFrame (), URect (0, 0, 120, 60));
}

// Hosted: attaching hands the plug-in the frame and makes the view the
// window's initial focus; idle, wheel, keys (the character's low byte,
// signed), focus and size reach it; other messages reach nothing;
// detaching tells it removed and takes the frame back.
TEST_F (PlugViewObsoleteTest, HostedEditorsHearTheView)
{
	auto* editor = new OldEditor (true, calls);
	auto keepEditor = IPtr<OldEditor>::share (editor);
	auto* view = new UPlugViewObsolete (URect (0, 0, 100, 50), nullptr, editor);
	window->addView (view);
	EXPECT_EQ (calls, (Calls {"frame"}));
	EXPECT_EQ (editor->frame, static_cast<IPlugFrameObsolete*> (view));
	EXPECT_EQ (window->getInitialFocusView (), view);
	calls.clear ();

	controller.idle (false);
	auto wheel = adoptPtr (new FMessage ("Wheel"));
	wheel->setFloat ("Distance", 3.0);
	EXPECT_EQ (view->handleMessage (wheel.get ()), 1);
	auto other = adoptPtr (new FMessage ("Other"));
	EXPECT_EQ (view->handleMessage (other.get ()), 0);
	EXPECT_TRUE (view->onKeyDown (UKeyCode (0x1E9, 13, 0x5)));
	EXPECT_TRUE (view->onKeyUp (UKeyCode (u'a', 0, 0)));
	view->onFocusGained ();
	view->onFocusLost ();
	view->setFrame (URect (0, 0, 90, 40), true);
	EXPECT_EQ (calls, (Calls {"idle", "wheel 3", "down -23 13 5", "up 97 0 0", "focus", "blur", "size 90x40"}))
	    << "0x1E9: low byte 0xE9 is -23";
	calls.clear ();

	ASSERT_TRUE (window->removeView (view));
	EXPECT_EQ (calls, (Calls {"removed", "no frame"}));
	EXPECT_EQ (editor->frame, nullptr);
	view->release ();
}

// The plug-in's resize: the current size changes nothing (0); another plug
// view is refused; a new size moves the window's right and bottom edges by
// as much, in the child window that holds the view.
TEST_F (PlugViewObsoleteTest, ResizeRequestsGrowTheHoldingWindow)
{
	auto* editor = new OldEditor (true, calls);
	auto keepEditor = IPtr<OldEditor>::share (editor);
	auto* view = new UPlugViewObsolete (URect (10, 10, 110, 60), nullptr, editor);
	auto* child = new UChildWindow (nullptr, URect (5, 5, 205, 155), 0);
	child->addView (view);
	window->addView (child);
	Kpx::ViewRect same {0, 0, 100, 50};
	EXPECT_EQ (view->resizeView (editor, &same), 0);
	OldEditor stranger (true, calls);
	stranger.addRef ();
	Kpx::ViewRect bigger {0, 0, 120, 60};
	EXPECT_EQ (view->resizeView (&stranger, &bigger), 1);
	EXPECT_EQ (view->resizeView (editor, nullptr), 1);
	const URect before = child->getFrame ();
	calls.clear ();
	EXPECT_EQ (view->resizeView (editor, &bigger), 0);
	EXPECT_EQ (view->getFrame (), URect (10, 10, 130, 70));
	EXPECT_EQ (child->getFrame ().right, before.right + 20) << "the child window grows";
	EXPECT_EQ (child->getFrame ().bottom, before.bottom + 10);
	EXPECT_EQ (child->getFrame ().left, before.left);
	EXPECT_EQ (window->getFrame (), URect (100, 100, 400, 300)) << "the top window stays";
	EXPECT_EQ (calls.front (), "size 120x60");
	EXPECT_FALSE (view->isResizingForPlugIn ());
}

// The old-style views check sizes the same way: a plug-in's request for an
// empty, inverted or absurd size is refused and nothing moves; our own
// wrapper refuses such sizes from its host (2); a plug-in's own size that no
// view can have gives an empty view. A faulty plug-in's questions are
// guarded too.
TEST_F (PlugViewObsoleteTest, SizesAreCheckedBothWays)
{
	auto* plugIn = new uitest::TestOldPlugView (120, 60);
	auto kept = IPtr<uitest::TestOldPlugView>::share (plugIn);
	auto* view = new UPlugViewObsolete (URect (0, 0, 120, 60), nullptr, plugIn);
	window->addView (view);
	const URect windowFrame = window->getFrame ();
	for (Kpx::ViewRect bad : {Kpx::ViewRect{0, 0, -10, 60}, Kpx::ViewRect{0, 0, 0, 60}, Kpx::ViewRect{0, 0, 120, 50000},
	                          Kpx::ViewRect{INT32_MIN, 0, INT32_MAX, 60}})
		EXPECT_EQ (plugIn->askResize (bad), kResultFalse) << bad.left << "," << bad.right << "," << bad.bottom;
	EXPECT_EQ (view->getFrame (), URect (0, 0, 120, 60));
	EXPECT_EQ (window->getFrame (), windowFrame);
	EXPECT_EQ (plugIn->askResize (Kpx::ViewRect{0, 0, 140, 70}), kResultOk);
	EXPECT_EQ (view->getFrame (), URect (0, 0, 140, 70));
	window->removeView (view);
	view->release ();

	auto wrapper = IPtr<UHostPlugViewObsolete>::adopt (new UHostPlugViewObsolete (new UView (URect (0, 0, 80, 40))));
	ASSERT_EQ (wrapper->attached (window->getPlatformWindowHandle ()), 0);
	Kpx::ViewRect inverted {0, 0, -80, 40}, huge {0, 0, 80, INT32_MAX};
	EXPECT_EQ (wrapper->onSize (&inverted), 2);
	EXPECT_EQ (wrapper->requestResize (&huge), 2);
	EXPECT_EQ (wrapper->getChildWindow ()->getFrame ().getWidth (), 80);
	EXPECT_EQ (wrapper->removed (), 0);

	auto* absurd = new uitest::TestOldPlugView (-5, 1 << 30);
	auto shown = IPtr<UView>::adopt (UPlugViewObsolete::wrap (absurd));
	EXPECT_EQ (shown->getFrame (), URect (0, 0, 0, 0));
	auto* faulty = new uitest::TestOldPlugView;
	faulty->throwsOnQuery = true;
	auto guarded = IPtr<UView>::adopt (UPlugViewObsolete::wrap (faulty, URect (0, 0, 30, 20), u"T", nullptr));
	ASSERT_TRUE (guarded) << "hosted; its questions are guarded";
	EXPECT_EQ (guarded->getFrame (), URect (0, 0, 30, 20));

	// Even the plug-in's release is guarded when the view goes.
	auto keptFaulty = IPtr<uitest::TestOldPlugView>::adopt (new uitest::TestOldPlugView);
	keptFaulty->addRef (); // the view's
	auto* going = new UPlugViewObsolete (URect (0, 0, 10, 10), nullptr, keptFaulty.get ());
	keptFaulty->throwsOnRelease = true;
	going->release ();
	keptFaulty->throwsOnRelease = false;
	keptFaulty->addRef ();
	EXPECT_EQ (keptFaulty->release (), 1u) << "the view's reference went";
}
