// Progress reporting and progress dialogs on the headless platform: the
// yield's timing on the virtual clock, the total of steps, the remaining time
// text, the dialogs' values and cancellation, and the IProgress codes.
#include "core/classfactory.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/uplugprogress.h"
#include "ui/controls/uprogressdialog.h"
#include "ui/controls/utextview.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

// Counts value changes only; the comparison adds 1 for kValueChanged and 0 for other messages.
struct ProgressChangeCounter : CmObject
{
	int32 changes = 0;
	void updateFrom (CmObject*, int32 message) override { changes += message == UValueFlags::kValueChanged; }
};

// Shared setup: a headless platform whose clock moves only as a test tells it, and a count of the
// key presses that were really dispatched. The scope is declared before the controller, so it is
// built first and destroyed last.
struct ProgressTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	HeadlessEventHandler& platform = scope.platform ();
	UController controller{1};
	int32 keys = 0;

	void SetUp () override
	{
		platform.advance (1000);
		// A posted key counts only when an event pass delivers it, which makes keys the sign of a
		// full yield.
		platform.setEventObserver ([this] (const HeadlessEvent& event) { keys += event.kind == HeadlessEvent::kKeyDown; });
	}
	void postKey () { platform.postKey (HeadlessKeyEvent{'a', 38, 0}, true); }
	std::string text (const String& string) { return String (string).text8 (); }
};

TEST_F (ProgressTest, ProgressValuesYieldLightlyEvery50MsAndFullyAfter250MsOrWithAButtonDown)
{
	auto watcher = adoptPtr (new ProgressChangeCounter);
	// Immediate changes are not switched on for this value, so its notification waits for a yield.
	// That is how the test tells a light yield from none at all.
	auto watched = adoptPtr (new UIntValue (0, 100));
	watched->addDependent (watcher.get ());
	auto progress = adoptPtr (new UProgressIntValue);
	progress->setMax (100000);

	postKey ();
	progress->setValue (1); // the first yield is a full one
	EXPECT_EQ (keys, 1);

	postKey ();
	watched->setValue (5);
	// A thousand calls without any movement of the clock: each number must be stored, yet neither
	// the waiting key nor the deferred change may be handled.
	for (int32 i = 2; i < 1002; i++)
		progress->setValue (i); // within the same millisecond: nothing
	EXPECT_EQ (keys, 1);
	EXPECT_EQ (watcher->changes, 0);
	EXPECT_EQ (progress->getValue (), 1001);

	platform.sleep (60);
	progress->setValue (2000); // light: deferred changes, no key events
	EXPECT_EQ (watcher->changes, 1);
	EXPECT_EQ (keys, 1);

	platform.sleep (200);
	progress->setValue (3000); // 260 ms after the full pass: full again
	EXPECT_EQ (keys, 2);

	postKey ();
	// 60 ms is enough for a light yield but far from the 250 ms of a full one, so only the pressed
	// button can explain the key arriving.
	platform.sleep (60);
	platform.setMouseButtons (1);
	progress->setValue (4000); // a button is down: full at once
	platform.setMouseButtons (0);
	EXPECT_EQ (keys, 3);
	EXPECT_FALSE (controller.isInIdleStep ());
	watched->removeDependent (watcher.get ()); // the watcher goes after the value
}

// A tick count set back (another test's clock, a changed system clock)
// leaves the last yield "ahead" of now: the yields still go on, full ones
// included.
TEST_F (ProgressTest, YieldsGoOnAfterTheTickCountWasSetBack)
{
	// The distance between the tick count and the nanosecond clock, kept so that the last line can
	// bring the ticks back in step after the jumps made here.
	const uint32 offset = UController::getTickCount () - uint32 (HeadlessEventHandler::nowNanoseconds () / 1000000);
	auto progress = adoptPtr (new UProgressIntValue);
	progress->setMax (100);
	platform.setClock (100000);
	postKey ();
	progress->setValue (1);
	EXPECT_EQ (keys, 1);
	// The clock falls back by 99 s, so the yield before it now lies in the future. The second key
	// proves that a full pass still happens.
	platform.setClock (1000);
	postKey ();
	progress->setValue (2);
	EXPECT_EQ (keys, 2);
	platform.setClock (uint32 (HeadlessEventHandler::nowNanoseconds () / 1000000) + offset);
}

TEST_F (ProgressTest, TotalProgressFoldsStepsAndTheProgressWithinAStep)
{
	auto sub = adoptPtr (new UIntValue (0, 100));
	auto total = adoptPtr (new UIntValue (0, 1));
	auto step = adoptPtr (new UIntValue (0, 4));
	// With immediate changes the calculator is told inside setValue, so the totals can be checked
	// without flushing deferred updates.
	sub->setImmediateChanges (true);
	step->setImmediateChanges (true);
	auto calculator = adoptPtr (new UTotalProgressCalculator (sub.get (), total.get ()));
	calculator->setStepValue (step.get ());
	EXPECT_EQ (calculator->getSteps (), 4);
	EXPECT_EQ (total->getMax (), 40000);

	// The step alone does not move the total; the sub change after it does: (0.5 + 1) / 4 = 0.375,
	// which is 15000 on the range of 40000.
	step->setValue (1);
	sub->setValue (50);
	EXPECT_FLOAT_EQ (total->getNormalized (), 0.375f);
	EXPECT_EQ (total->getValue (), 15000);

	step->setValue (4); // one past the last step stays on the last
	EXPECT_EQ (calculator->getCurrentStep (), 3);

	// A range without any steps is treated as a single step, so the sub value alone decides the
	// total: (1 + 0) / 1 = 1.
	auto empty = adoptPtr (new UIntValue (0, 0));
	calculator->setStepValue (empty.get ());
	EXPECT_EQ (calculator->getSteps (), 1);
	EXPECT_EQ (calculator->getCurrentStep (), 0);
	sub->setValue (100);
	EXPECT_FLOAT_EQ (total->getNormalized (), 1.f);
}

TEST_F (ProgressTest, RemainingTimeTextIsRoundedAndRenewedOnlyOnRealChanges)
{
	const std::string label = "Estimated Time Remaining: ";
	uint32 start = 0;
	uint32 last = kNoRemainingEstimate;
	String text;
	EXPECT_FALSE (estimateRemainingTime (0.f, start, last, text));
	EXPECT_EQ (start, UController::getTickCount ());
	// 400 ms stays under the half second needed, so even a usable fraction gives no estimate.
	platform.sleep (400);
	EXPECT_FALSE (estimateRemainingTime (0.1f, start, last, text)); // under half a second

	struct Case
	{
		int32 elapsedMs;
		float fraction;
		bool fresh; // a new operation (no estimate yet)
		bool renewed;
		const char* shown;
	};
	// The order of the rows matters, because a row that is not fresh is compared with the estimate
	// left by the rows before it. A refused estimate is not stored, so rows two to five are all
	// measured against the 30 s of the first, and only 36 exceeds it by more than 5. The later
	// rows start afresh and check the rounding: 123 becomes 120 both in tens and in fives, 127
	// becomes 125 in fives, and at a fraction of 0.5 nothing is rounded.
	const Case cases[] = {
	    {10000, 0.25f, true, true, "30sec"},
	    {20000, 0.4f, false, false, "30sec"},       // 30 s again
	    {34000, 0.5f, false, false, "30sec"},       // grew by 4 s
	    {35000, 0.5f, false, false, "30sec"},       // grew by 5 s
	    {36000, 0.5f, false, true, "36sec"},        // grew by 6 s
	    {618, 0.005f, true, true, "2minutes 00sec"}, // 123 s, early: tens
	    {2510, 0.02f, true, true, "2minutes 00sec"}, // 123 s: fives
	    {2592, 0.02f, true, true, "2minutes 05sec"}, // 127 s
	    {125000, 0.5f, true, true, "2minutes 05sec"},
	    {3725000, 0.5f, true, true, "1hour 02minutes"},
	};
	for (const Case& c : cases)
	{
		if (c.fresh)
			last = kNoRemainingEstimate;
		// The start is set back from now instead of letting the clock run, so each row has exactly
		// its own elapsed time.
		uint32 begin = UController::getTickCount () - (uint32)c.elapsedMs;
		EXPECT_EQ (estimateRemainingTime (c.fraction, begin, last, text), c.renewed) << c.elapsedMs;
		// Checked for refused rows too, where the text must still be the one from the last
		// renewal. The local String hides the fixture's helper, hence this->.
		EXPECT_EQ (this->text (text), label + c.shown) << c.elapsedMs;
	}
}

TEST_F (ProgressTest, DialogKeepsItsValuesAndCancelsThroughAbortAndKeys)
{
	bool cancel = true; // cleared by the dialog
	auto dialog = adoptPtr (new UProgressDialog (u"Exporting", &cancel, UProgressDialog::kShowTime));
	EXPECT_FALSE (cancel);
	UProcessDialogController* values = dialog->getProcessController ();
	String title;
	values->getText (UProcessDialogController::kTitle, title);
	EXPECT_EQ (text (title), "Exporting");
	EXPECT_TRUE (values->testCondition ("canCancel"));
	ASSERT_TRUE (dialog->getAbortButton ());
	EXPECT_EQ (dialog->getDefaultControl (), dialog->getAbortButton ());

	dialog->open ();
	EXPECT_TRUE (dialog->isOpen ());
	EXPECT_FALSE (dialog->requestClose ()); // only its owner ends it
	EXPECT_TRUE (dialog->isOpen ());

	dialog->setText (u"Track 1");
	EXPECT_EQ (text (dialog->getText ()), "Track 1");
	dialog->setProgressMax (1000);
	// 250 of 1000 after 10 s means 40 s in all, so 30 s remain.
	platform.sleep (10000);
	dialog->setProgress (250);
	EXPECT_EQ (text (dialog->getTimeText ()), "Estimated Time Remaining: 30sec");

	UKeyCode other;
	other.character = u'x';
	EXPECT_TRUE (dialog->onKeyDown (other)); // consumed, nothing else
	EXPECT_FALSE (cancel);
	// Setting the abort value must reach the caller's own flag, which is what a running operation
	// looks at.
	values->findValueByTag (UProcessDialogController::kAbort)->setValueAndNotify (1);
	EXPECT_TRUE (cancel);
	EXPECT_TRUE (dialog->isCanceledByUser ());

	// Both key forms of cancel, Escape and the command modifier with a period, each on a new
	// dialog with its own flag. Neither dialog is opened, so the key handling does not depend on
	// that.
	for (bool escape : {true, false})
	{
		bool flag = false;
		auto keyed = adoptPtr (new UProgressDialog (nullptr, &flag, 0));
		UKeyCode key;
		if (escape)
			key.virtualKey = kVKeyEscape;
		else
		{
			key.character = u'.';
			key.modifiers = kCommandModifier;
		}
		EXPECT_TRUE (keyed->onKeyDown (key));
		EXPECT_TRUE (flag) << escape;
	}
	dialog->close ();
}

TEST_F (ProgressTest, DialogWithoutCancelFlagHasNoAbortUntilItGetsOne)
{
	// Without a flag there is nothing to cancel: no button is made, and Escape is still consumed
	// but leaves no trace.
	auto dialog = adoptPtr (new UProgressDialog (nullptr, nullptr, 0));
	String title;
	dialog->getProcessController ()->getText (UProcessDialogController::kTitle, title);
	EXPECT_EQ (text (title), "Progress");
	EXPECT_FALSE (dialog->getAbortButton ());
	EXPECT_FALSE (dialog->getProcessController ()->testCondition ("canCancel"));
	UKeyCode escape;
	escape.virtualKey = kVKeyEscape;
	EXPECT_TRUE (dialog->onKeyDown (escape));
	EXPECT_FALSE (dialog->isCanceledByUser ());

	bool flag = false;
	// The flag may arrive after construction; the button and the condition must follow, and the
	// same Escape key now cancels.
	dialog->setCancelFlag (&flag);
	ASSERT_TRUE (dialog->getAbortButton ());
	EXPECT_TRUE (dialog->getProcessController ()->testCondition ("canCancel"));
	dialog->onKeyDown (escape);
	EXPECT_TRUE (flag);
}

TEST_F (ProgressTest, MultiStepDialogEstimatesFromStepAndProgressWithinIt)
{
	auto dialog = adoptPtr (new UMultiStepProgressDialog (nullptr, nullptr, UProgressDialog::kShowTime));
	dialog->setStepMax (4);
	dialog->setProgressMax (100);
	platform.sleep (10000);
	// Half of the current step, written straight to the value behind the dialog. The setStep call
	// after it brings the estimate up to date: 10 / 0.625 = 16 s in all, and 16 + 0.5 - 10 is cut
	// to 6.
	dialog->getProcessController ()->findValueByTag (UProcessDialogController::kProgress)->setValue (50);
	dialog->setStep (2); // (2 + 0.5) / 4 = 0.625 of the work in 10 s
	EXPECT_EQ (dialog->getStep (), 2);
	EXPECT_EQ (text (dialog->getTimeText ()), "Estimated Time Remaining: 6sec");
	dialog->setStepText (u"Converting");
	String step;
	dialog->getProcessController ()->getText (UProcessDialogController::kStep, step);
	EXPECT_EQ (text (step), "Converting");

	// The lines show their values: information, remaining time, step; a
	// dialog without the time style has no time line.
	dialog->setText (u"Reading take 3");
	// The text lines follow their values through deferred updates, so these must be delivered
	// before the lines are read.
	UpdateHandler::instance ()->flushDeferred (nullptr);
	// Collects what the text views show, keyed by the tag of their value, so the comparison covers
	// both the texts and which lines exist, whatever their order among the children.
	auto lines = [this] (UProgressDialog& shown) {
		std::map<int32, std::string> byTag;
		for (int32 i = 0; i < shown.countChildren (); i++)
			if (auto* line = FCast<UTextView> (shown.getChildAt (i)))
				byTag[line->getValue ()->getTag ()] = text (line->getName ());
		return byTag;
	};
	EXPECT_EQ (lines (*dialog), (std::map<int32, std::string> {{UProcessDialogController::kInfo, "Reading take 3"},
	                                                           {UProcessDialogController::kTime, "Estimated Time Remaining: 6sec"},
	                                                           {UProcessDialogController::kStep, "Converting"}}));
	auto plain = adoptPtr (new UProgressDialog (u"Saving", nullptr, 0));
	EXPECT_EQ (lines (*plain), (std::map<int32, std::string> {{UProcessDialogController::kInfo, ""}}));
}

TEST_F (ProgressTest, DialogHookSharesTheCancelByteAndDrivesTheValues)
{
	bool cancel = false;
	auto dialog = adoptPtr (new UProgressDialog (u"Saving", &cancel, 0));
	UProgressDialogHook hook (dialog.get ());
	hook.setMaximum (10);
	hook.setValue (4);
	// Advancing is relative, so 4 + 1 = 5 must appear both in the dialog and in the hook's own
	// reading.
	hook.advance (1);
	hook.setText (u"Audio");
	EXPECT_EQ (dialog->getProgress (), 5);
	EXPECT_EQ (hook.getValue (), 5);
	EXPECT_EQ (text (dialog->getText ()), "Audio");
	EXPECT_FALSE (hook.isCanceled ());
	// The dialog and the hook look at the same cancel byte, so cancelling one is seen by the other
	// without a further call.
	dialog->cancel ();
	EXPECT_TRUE (hook.isCanceled ());

	UValueProgressHook bare; // no values: nothing happens
	bare.setValue (3);
	bare.setText (u"x");
	EXPECT_EQ (bare.getValue (), 0);
	EXPECT_FALSE (bare.isCancelRequested ());
	// The cancel value belongs to the hook itself and therefore works even with no target set.
	bare.setCancelValue (1);
	EXPECT_TRUE (bare.isCancelRequested ());
}

TEST_F (ProgressTest, PlugProgressAnswersItsCodes)
{
	FUnknown* made = ClassFactory::instance ()->createInstance (IProgress::iid);
	ASSERT_TRUE (made);
	IProgress* progress = nullptr;
	ASSERT_EQ (made->queryInterface (IProgress::iid.toTUID (), reinterpret_cast<void**> (&progress)), kResultOk);
	// The reference from createInstance is given back here; the one from queryInterface keeps the
	// object alive until the release at the end of the test.
	made->release ();

	// Before a start each of these calls must answer kNotRunning, and a start with the unknown
	// kind 7 must leave nothing running, as the successful start below shows.
	EXPECT_EQ (progress->setValue (1), IProgress::kNotRunning);
	EXPECT_EQ (progress->setText (u"x"), IProgress::kNotRunning);
	EXPECT_EQ (progress->show (), IProgress::kNotRunning);
	EXPECT_EQ (progress->finish (), IProgress::kNotRunning);
	EXPECT_EQ (progress->start (7, u"Scan", nullptr), IProgress::kFalse);

	bool cancel = false;
	EXPECT_EQ (progress->start (IProgress::kTimed, u"Scan", &cancel), IProgress::kOk);
	// One object runs one dialog at a time; a second start is refused and the first dialog stays
	// in use.
	EXPECT_EQ (progress->start (IProgress::kTimed, u"Scan", &cancel), IProgress::kRefused);
	auto* plug = static_cast<UPlugProgress*> (progress);
	UProgressDialog* dialog = plug->getDialog ();
	// A dialog of the timed kind has no steps, so the step calls answer kFalse while the plain
	// ones work.
	EXPECT_EQ (progress->setStepMaximum (3), IProgress::kFalse);
	EXPECT_EQ (progress->setStepText (u"x"), IProgress::kFalse);
	EXPECT_EQ (progress->setMaximum (20), IProgress::kOk);
	EXPECT_EQ (progress->setValue (5), IProgress::kOk);
	EXPECT_EQ (progress->addStepValue (2), IProgress::kOk);
	EXPECT_EQ (dialog->getProgress (), 7);
	EXPECT_EQ (progress->setText (u"Plug-in A"), IProgress::kOk);
	EXPECT_EQ (text (dialog->getText ()), "Plug-in A");
	EXPECT_EQ (progress->show (), IProgress::kOk);
	EXPECT_TRUE (dialog->isOpen ());
	EXPECT_EQ (progress->finish (), IProgress::kOk);
	EXPECT_EQ (plug->getDialog (), nullptr);

	EXPECT_EQ (progress->start (IProgress::kMultiStep, nullptr, nullptr), IProgress::kOk);
	auto* multi = FCast<UMultiStepProgressDialog> (plug->getDialog ());
	ASSERT_TRUE (multi);
	// In a multi-step dialog the plain calls address the outer level: setMaximum and setValue
	// count the steps, and setText fills the step line. The calls named after the step reach the
	// level within it, so setStepText ends up in the information line.
	EXPECT_EQ (progress->setMaximum (4), IProgress::kOk);
	EXPECT_EQ (progress->setValue (2), IProgress::kOk);
	EXPECT_EQ (multi->getStep (), 2);
	EXPECT_EQ (progress->setStepMaximum (50), IProgress::kOk);
	EXPECT_EQ (progress->setText (u"Step"), IProgress::kOk);
	EXPECT_EQ (progress->setStepText (u"Info"), IProgress::kOk);
	String step;
	multi->getProcessController ()->getText (UProcessDialogController::kStep, step);
	EXPECT_EQ (text (step), "Step");
	EXPECT_EQ (text (multi->getText ()), "Info");
	progress->release (); // releases the dialog still running
}

} // namespace
