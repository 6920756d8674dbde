/*
 * Drives the colour dialog on the headless platform and checks which colours reach the selector,
 * what a run answers and how the dialog's rows follow one another. Tests that need a running
 * dialog either post a key before the blocking run or hand runScripted a list of steps, which a
 * timer plays inside the modal loop. The rows test needs no run: it sets the dialog's values
 * directly and reads the levels back. Where notifications count, a watcher is the selector's
 * dependent until the end of the test.
 */
#include "ui/controls/ucolorselector.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucolorcell.h"
#include "ui/controls/ucontrol.h"
#include "values/uintvalue.h"
#include "values/umiscvalues.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Counts the changes its selector tells.
class ColorSelectorWatcher : public CmObject
{
public:
	int32 changes = 0;
	void updateFrom (CmObject*, int32 message) override
	{
		if (message == 1)
			++changes;
	}
};

// Members are built in this order and destroyed in reverse, so the headless scope exists before
// the controller and the watcher and goes after them.
class ColorSelectorTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	// The process-wide handler the selector's dependents register with; the
	// program always has one, a test run alone may not have made it yet.
	IUpdateHandler* updates = UpdateHandler::instance ();
	UController controller {0};
	IPtr<ColorSelectorWatcher> watcher = adoptPtr (new ColorSelectorWatcher);

	// Grid index of the first named colour with exactly this ARGB value, or -1 when none has it.
	static int namedIndexOf (uint32 argb)
	{
		for (int i = 0; i < UColor::kNumNamedColors; ++i)
			if (UColor::getNamedColor (i) == argb)
				return i;
		return -1;
	}
	static std::vector<int32> levels (UColorSelectorDialog& d)
	{
		return {d.getRedValue ()->getValue (), d.getGreenValue ()->getValue (), d.getBlueValue ()->getValue (),
		        d.getValueValue ()->getValue ()};
	}
	/** Runs the dialog modally; the steps run one by one, 30 ms apart, once
	 * it is running. */
	void runScripted (UColorSelectorDialog* dialog, std::vector<std::function<void ()>> steps)
	{
		// The timer callback holds next, steps and timer by reference. That works because runModal
		// blocks until the dialog closes and the timer is removed before these locals go. The last
		// step has to close the dialog, or the run would not end: after it the timer merely
		// removes itself.
		size_t next = 0;
		int32 timer = 0;
		timer = scope.platform ().addTimer (30, [&] {
			if (next < steps.size ())
				steps[next++] ();
			else
				scope.platform ().removeTimer (timer);
		});
		dialog->runModal ();
		scope.platform ().removeTimer (timer);
	}
};

} // namespace

TEST_F (ColorSelectorTest, HeadlessTheOwnDialogRunsAndOkReturnsTheColour)
{
	// The platform panel is asked for, but headless there is none.
	auto selector = adoptPtr (new UColorSelector (UColor (uint32 (0xFF123456)), true));
	selector->addDependent (watcher.get ());
	// Posted before run, because run blocks until the dialog is closed.
	scope.postKeyPresses ({0xFF0D}); // Return presses "OK"
	EXPECT_TRUE (selector->run ()) << "OK ends the modal run";
	// Levels have 8 bits and channels 16: 0x12 comes back as 0x12 * 256 = 0x1200, alpha at the
	// full 0xFFFF.
	EXPECT_EQ (selector->getColor (), UColor (0x1200, 0x3400, 0x5600, 0xFFFF));
	EXPECT_EQ (watcher->changes, 1);
	selector->removeDependent (watcher.get ());
}

// A run ended by Cancel answers false, also after an Apply, so a caller
// takes no colour the user turned down.
TEST_F (ColorSelectorTest, CancelAnswersFalseEvenAfterApply)
{
	auto selector = adoptPtr (new UColorSelector (UColor (uint32 (0xFF808080)), false));
	auto dialog = adoptPtr (new UColorSelectorDialog (URect (0, 0, 400, 310), selector.get ()));
	UColorSelectorDialog* d = dialog.get ();
	runScripted (d, {[d] { d->getButton (UColorSelectorDialog::kApply)->press (); },
	                 [d] { d->getButton (UColorSelectorDialog::kCancel)->press (); }});
	EXPECT_FALSE (d->isConfirmed ());
	// The answer is kept per dialog, so "OK" is tried on a fresh one with the same selector.
	auto again = adoptPtr (new UColorSelectorDialog (URect (0, 0, 400, 310), selector.get ()));
	d = again.get ();
	runScripted (d, {[d] { d->getButton (UColorSelectorDialog::kOK)->press (); }});
	EXPECT_TRUE (d->isConfirmed ());
}

TEST_F (ColorSelectorTest, TheRowsFollowTheGridTheValueAndTheText)
{
	// Declared before the dialog and so destroyed after it: the dialog holds a plain pointer to
	// it.
	UColorSelector selector (UColor (uint32 (0xFF000000)), false);
	auto dialog = adoptPtr (new UColorSelectorDialog (URect (0, 0, 400, 310), &selector));
	EXPECT_EQ (levels (*dialog), (std::vector<int32>{0, 0, 0, 0}));
	EXPECT_EQ (dialog->getReferenceColor ().red, 65280) << "black starts scaling white";
	ASSERT_NE (dialog->getButton (UColorSelectorDialog::kOK), nullptr);
	EXPECT_EQ (dialog->getDefaultControl (), dialog->getButton (UColorSelectorDialog::kOK));

	struct Case
	{
		const char* what;
		std::function<void (UColorSelectorDialog&)> act;
		// Red, green, blue and Value, in the order levels returns them. In each row Value equals
		// the largest of the three.
		std::vector<int32> rgbValue;
	};
	const Case cases[] = {
	    {"Gold in the grid", [] (UColorSelectorDialog& d) { d.getGridValue ()->setValueAndNotify (namedIndexOf (0xFFFFCC66)); },
	     {255, 204, 102, 255}},
	    {"Red, then Value 128",
	     [] (UColorSelectorDialog& d) {
		     d.getGridValue ()->setValueAndNotify (namedIndexOf (0xFFFF0000));
		     d.getValueValue ()->setValueAndNotify (128);
	     },
	     {128, 0, 0, 128}},
	    {"black, then Value 100: greys",
	     [] (UColorSelectorDialog& d) {
		     // Red goes first to show that black replaces it as the reference: had red stayed,
		     // Value 100 would give 100, 0, 0 instead of a grey.
		     d.getGridValue ()->setValueAndNotify (namedIndexOf (0xFFFF0000));
		     d.getGridValue ()->setValueAndNotify (namedIndexOf (0xFF000000));
		     d.getValueValue ()->setValueAndNotify (100);
	     },
	     {100, 100, 100, 100}},
	    {"the text #00FF00", [] (UColorSelectorDialog& d) { d.getTextColorValue ()->fromString (u"#00FF00"); },
	     {0, 255, 0, 255}},
	    {"a level raised takes a new reference",
	     [] (UColorSelectorDialog& d) {
		     // Black leaves white as the reference, then red 200 makes the colour 200, 0, 0. Value
		     // 100 scales that to 100, 0, 0, where white would have given a grey.
		     d.getGridValue ()->setValueAndNotify (namedIndexOf (0xFF000000));
		     d.getRedValue ()->setValueAndNotify (200);
		     d.getValueValue ()->setValueAndNotify (100);
	     },
	     {100, 0, 0, 100}},
	};
	// The cases share one dialog and run in order, so each starts by setting the colour it builds
	// on.
	for (const Case& c : cases)
	{
		c.act (*dialog);
		EXPECT_EQ (levels (*dialog), c.rgbValue) << c.what;
		const UColor shown = dialog->getPreview ()->getColor ();
		EXPECT_EQ (shown.red, c.rgbValue[0] * 256) << c.what;
		EXPECT_EQ (shown.blue, c.rgbValue[2] * 256) << c.what;
	}
	EXPECT_EQ (selector.getColor (), UColor (uint32 (0xFF000000))) << "nothing reaches the selector before OK or Apply";
}

TEST_F (ColorSelectorTest, ApplyTellsEachTimeAndCancelEndsTheRunKeepingTheLastApply)
{
	auto selector = adoptPtr (new UColorSelector (UColor (uint32 (0xFF808080)), false));
	selector->addDependent (watcher.get ());
	auto dialog = adoptPtr (new UColorSelectorDialog (URect (0, 0, 400, 310), selector.get ()));
	UColorSelectorDialog* d = dialog.get ();
	// Two "Apply" presses give two notifications. Blue 30 is set after the last of them and
	// dropped by "Cancel", so the selector's blue stays at 0x80 * 256.
	runScripted (d, {[d] { d->getRedValue ()->setValueAndNotify (10); },
	                 [d] { d->getButton (UColorSelectorDialog::kApply)->press (); },
	                 [d] { d->getGreenValue ()->setValueAndNotify (20); },
	                 [d] { d->getButton (UColorSelectorDialog::kApply)->press (); },
	                 [d] { d->getBlueValue ()->setValueAndNotify (30); },
	                 [d] { d->getButton (UColorSelectorDialog::kCancel)->press (); }});
	EXPECT_FALSE (d->isInModalLoop ()) << "Cancel ended the run";
	EXPECT_EQ (watcher->changes, 2);
	EXPECT_EQ (selector->getColor (), UColor (10 * 256, 20 * 256, 0x80 * 256, 0xFFFF));
	selector->removeDependent (watcher.get ());
}
