/*
 * Plays user changes and window messages to the window controller in a headless setting, and tries
 * its filter on views and windows. The first test is one long sequence: each step starts from the
 * values and the window state left by the one before, so the order matters. Nothing forwards
 * messages to the part here; the test hands them to handleControllerMessage itself.
 */
#include "ui/controllers/uwindowcontroller.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

namespace
{

/** An embedding controller: its window is found through it. */
class WcOwner : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (WcOwner, FController)
};
DEFINE_ABSTRACT_FCLASS (WcOwner, &FController::metaClass, 1);

} // namespace

TEST (UWindowController, ValuesActOnTheOwnersWindowByItsStyle)
{
	// Declared first and so destroyed last, after the windows and controllers that live in it.
	uitest::HeadlessScope scope;
	UController controller {1};
	auto owner = adoptPtr (new WcOwner);
	auto part = adoptPtr (new UWindowController);
	for (const char8* name : {"window.minimize", "window.maximize", "window.close", "window.title", "window.opacity"})
		EXPECT_NE (part->findValue (name), nullptr) << name;
	// The comparison is exact: a capital letter or a mere beginning of a name finds nothing.
	EXPECT_EQ (part->findValue ("window.Minimize"), nullptr);
	EXPECT_EQ (part->findValue ("window"), nullptr);
	EXPECT_EQ (part->getWindow (), nullptr) << "no owner";
	part->getMaximizeValue ()->setValueAndNotify (1); // no window: nothing happens
	EXPECT_EQ (part->getMaximizeValue ()->getValue (), 1);

	part->setOwner (owner.get ());
	auto window = sharePtr (new uitest::TestWindow (URect (0, 0, 300, 200), UWindow::kMinimize | UWindow::kTransparent,
	                                                 u"Mixer"));
	window->setController (owner.get ());
	window->open ();
	ASSERT_EQ (part->getWindow (), window.get ());

	// No "maximize" style: the value falls back and the window stays.
	part->getMaximizeValue ()->setValueAndNotify (1);
	// The value still held 1 from the step without a window. Setting 1 again has to reach the
	// target all the same, or it would not fall back to 0.
	EXPECT_EQ (part->getMaximizeValue ()->getValue (), 0);
	EXPECT_FALSE (window->isMaximized ());
	part->getMinimizeValue ()->setValueAndNotify (1);
	EXPECT_TRUE (window->isMinimized ());
	part->getOpacityValue ()->setValueAndNotify (50);
	EXPECT_FLOAT_EQ (window->getOpacity (), 0.5f);

	// State messages about any window update minimize and maximize; the
	// answer lets the owner handle them too.
	auto other = sharePtr (new uitest::TestWindow (URect (0, 0, 100, 100), UWindow::kMaximize));
	other->open ();
	other->maximize (true);
	auto state = adoptPtr (other->newWindowMessage ("MsgWindowMaximized"));
	EXPECT_EQ (part->handleControllerMessage (state.get ()), 0);
	// Both values turn over, which shows that both are written: maximize was 0 and minimize 1 from
	// the steps above, while the other window is maximized and not minimized.
	EXPECT_EQ (part->getMaximizeValue ()->getValue (), 1);
	EXPECT_EQ (part->getMinimizeValue ()->getValue (), 0);
	other->doClose ();

	window->setName (u"Mixer 2");
	auto title = adoptPtr (new FMessage ("MsgWindowTitle"));
	// The message is made without any text or window. The title comes from the owner's window,
	// renamed just before.
	EXPECT_EQ (part->handleControllerMessage (title.get ()), 1);
	String text;
	part->getTitleValue ()->toString (text);
	EXPECT_EQ (text, String (u"Mixer 2"));

	// Close: 0 does nothing; 1 closes once the posted message arrives.
	part->getCloseValue ()->setValueAndNotify (0);
	scope.platform ().runTicks (2);
	EXPECT_TRUE (window->isOpen ());
	part->getCloseValue ()->setValueAndNotify (1);
	EXPECT_TRUE (window->isOpen ());
	scope.platform ().runTicks (2);
	EXPECT_FALSE (window->isOpen ());

	// A clone shares the values.
	auto copy = IPtr<UWindowController>::adopt (part->clone ());
	// Pointers are compared, so this is the same value and not an equal one. The copy is destroyed
	// before the part and leaves the targets alone, since they point at the part.
	EXPECT_EQ (copy->findValue ("window.title"), part->findValue ("window.title"));
}

TEST (UWindowController, FilterFindsTheControllersBaseViewOrWindow)
{
	auto owner = adoptPtr (new WcOwner);
	auto stranger = adoptPtr (new WcOwner);
	UControllerFilter filter (owner.get ());
	auto base = adoptPtr (new UBaseView (URect (0, 0, 10, 10), 0, u""));
	base->setController (owner.get ());
	auto window = adoptPtr (new uitest::TestWindow);
	window->setController (owner.get ());
	auto foreign = adoptPtr (new uitest::TestWindow);
	foreign->setController (stranger.get ());
	auto plain = adoptPtr (new UView);
	EXPECT_TRUE (filter.matches (base.get ()));
	// TestWindow is accepted as a UWindow because the filter asks for the type with its bases.
	EXPECT_TRUE (filter.matches (window.get ()));
	EXPECT_FALSE (filter.matches (foreign.get ()));
	// Neither a base view nor a window, so its controller is not even asked for.
	EXPECT_FALSE (filter.matches (plain.get ()));
	EXPECT_FALSE (filter.matches (nullptr));
}
