/*
 * Drives both tempo dialogs without a visible interface: values are looked up by name and changed
 * with notification, as a bound control would do it, and the results are read from the dialog, the
 * settings pool or the tempo track. Persistence is shown by opening a further dialog on the same
 * pool. The processing tests share a rig that supplies an active root, a transport with locators
 * and a pool with the installed defaults.
 */
#include "editors/tempo/ptempodialogs.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrack.h"
#include "transport/tgtransport.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/views/umodaldialog.h"
#include "transport/time/ttimelengthvalues.h"
#include "transport/time/ttimevalue.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <string>

TEST (PSetDefinitionFromTempoDialog, OptionsAreRememberedOnOkOnly)
{
	// Declared before the dialogs, which keep a plain pointer to it, so that it outlives each of
	// them.
	FDefaultPool pool;
	PSetDefinitionFromTempoDialog::installDefaults (pool);
	{
		auto dialog = IPtr<PSetDefinitionFromTempoDialog>::adopt (
		    new PSetDefinitionFromTempoDialog (u"3 clips", u"1 event", &pool));
		EXPECT_FALSE (dialog->isWriteDestination ());
		EXPECT_TRUE (dialog->isAllTracksMusical ()); // the installed default
		String text;
		dialog->findValue ("selectedClipsString")->toString (text);
		EXPECT_STREQ (text.text8 (), "3 clips");
		// Both options are moved away from their installed values, so a cancel that stored either
		// one would show in the next dialog.
		dialog->findValue ("writeDestination")->setValueAndNotify (1);
		dialog->findValue ("setAllTracksToMusicalTimebase")->setValueAndNotify (0);
		dialog->findValue ("cancel")->setValueAndNotify (1);
		EXPECT_TRUE (dialog->isClosed ());
		EXPECT_FALSE (dialog->isConfirmed ());
	}
	{
		// Cancelled: the stored options are as before.
		auto dialog = IPtr<PSetDefinitionFromTempoDialog>::adopt (new PSetDefinitionFromTempoDialog (u"", u"", &pool));
		EXPECT_FALSE (dialog->isWriteDestination ());
		EXPECT_TRUE (dialog->isAllTracksMusical ());
		dialog->findValue ("writeDestination")->setValueAndNotify (1);
		dialog->findValue ("ok")->setValueAndNotify (1);
		EXPECT_TRUE (dialog->isClosed () && dialog->isConfirmed ());
	}
	auto again = IPtr<PSetDefinitionFromTempoDialog>::adopt (new PSetDefinitionFromTempoDialog (u"", u"", &pool));
	// Only the option changed before "ok" differs from the installed pair; the other was written
	// back with the value it was loaded with.
	EXPECT_TRUE (again->isWriteDestination ());
	EXPECT_TRUE (again->isAllTracksMusical ());

	// Without a store: the value defaults, and nothing is written.
	auto bare = IPtr<PSetDefinitionFromTempoDialog>::adopt (new PSetDefinitionFromTempoDialog (u"", u"", nullptr));
	EXPECT_FALSE (bare->isWriteDestination ());
	// The value itself starts at 0; the 1 seen in the first dialog came from the pool's installed
	// group.
	EXPECT_FALSE (bare->isAllTracksMusical ());
	bare->findValue ("ok")->setValueAndNotify (1);
	EXPECT_TRUE (bare->isClosed ());
}

TEST (PSetDefinitionFromTempoDialog, RunsItsTemplateAndTheOkButtonStoresAndCloses)
{
	// Deriving from the headless scope makes the order certain: the base is set up before the
	// controller is built and is taken down after the controller is gone.
	struct Scope : uitest::HeadlessScope
	{
		UController controller {1};
	} scope;
	std::string asked;
	// Stands in for the skin: it records which template was asked for and returns an empty view,
	// leaving the OK and Cancel buttons to come from the options.
	uiServices ().buildTemplateView = [&] (const char8* name, FUnknown*, FUnknown*, UTemplateDialogOptions& options) -> UView* {
		asked = name;
		options.buttons = UTemplateDialogOptions::kOk | UTemplateDialogOptions::kCancel;
		return new UView (URect (0, 0, 200, 80));
	};
	FDefaultPool pool;
	PSetDefinitionFromTempoDialog::installDefaults (pool);
	auto dialog = IPtr<PSetDefinitionFromTempoDialog>::adopt (new PSetDefinitionFromTempoDialog (u"", u"", &pool));
	dialog->findValue ("writeDestination")->setValueAndNotify (1);
	// Return presses the row's OK, which the dialog's "ok" value stands behind.
	HeadlessKeyEvent key;
	key.keysym = 0xFF0D;
	// Press and release are posted ahead of run, because nothing after that call executes until it
	// returns.
	scope.platform ().postKey (key, true, 50);
	scope.platform ().postKey (key, false, 55);
	dialog->run (0, nullptr, nullptr);
	EXPECT_EQ (asked, "SetDefinitionFromTempoDialog");
	EXPECT_TRUE (dialog->isClosed () && dialog->isConfirmed ());
	int32 stored = 0;
	// Reads the pool directly, which also pins the key under which the option is stored.
	ASSERT_TRUE (pool.findGroup (PSetDefinitionFromTempoDialog::kGroup, 0, false)->getInt ("WriteDestinationValue", stored));
	EXPECT_EQ (stored, 1);
}

namespace {

// Members are destroyed in reverse order, so the root goes before the transport and the headless
// scope goes last.
struct ProcessTempoRig
{
	uitest::HeadlessScope scope;
	IPtr<TGTransport> transport = IPtr<TGTransport>::adopt (new TGTransport);
	// An active root: its tempo and signature tracks are the transport's,
	// and processing is an undo step of its history.
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	// Borrowed from the root, so it is valid only while the rig lives.
	MTempoTrackEvent* tempo = nullptr;
	FDefaultPool pool;

	ProcessTempoRig (double leftSeconds, double rightSeconds)
	{
		root->activate ();
		tempo = FCast<MTempoTrackEvent> (root->getTempoTrack ());
		// The cycle sets the locators, which a dialog without a selection takes as its left and
		// right positions.
		transport->setCycle (TTime (secondsDomain, leftSeconds), TTime (secondsDomain, rightSeconds));
		ProcessTempoDialog::installDefaults (pool);
	}
	// The root is deactivated here, while the transport and the scope still exist.
	~ProcessTempoRig () { root->deactivate (); }
	bool usable () const { return TGTransport::current () == transport.get (); }
	IPtr<ProcessTempoDialog> open ()
	{
		return IPtr<ProcessTempoDialog>::adopt (new ProcessTempoDialog (tempo, &pool));
	}
};

} // namespace

TEST (ProcessTempoDialog, NewLengthsAndEndsGiveTheFactorThatProcessApplies)
{
	ProcessTempoRig rig (0., 4.);
	if (!rig.usable ())
		GTEST_SKIP () << "another transport is current";
	auto dialog = rig.open ();
	EXPECT_EQ (dialog->getLeftTicks (), 0.);
	// 120 bpm is 2 quarters a second, so 4 s are 8 quarters of 480 ticks, 3840 in all.
	EXPECT_EQ (dialog->getRightTicks (), 3840.); // 4 s at 120 bpm
	EXPECT_FLOAT_EQ (dialog->getFactor (), 1.f);
	EXPECT_FALSE (dialog->isEnabled (ProcessTempoDialog::kProcess));

	// Seconds: half the current length doubles the tempo.
	dialog->findValue ("TimeFormat")->setValueAndNotify (0);
	auto* newLength = FCast<TDiffTimeValue> (dialog->findValue ("NewLength"));
	newLength->setValues (0., 2.);
	// setValues alone does not reach the dialog here; the notification makes it work out the
	// factor, 4 s / 2 s = 2.
	newLength->notifyTarget ();
	EXPECT_FLOAT_EQ (dialog->getFactor (), 2.f);
	EXPECT_TRUE (dialog->isEnabled (ProcessTempoDialog::kProcess));
	newLength->setValues (0., 0.); // no length: factor 1
	newLength->notifyTarget ();
	EXPECT_FLOAT_EQ (dialog->getFactor (), 1.f);
	EXPECT_FALSE (dialog->isEnabled (ProcessTempoDialog::kProcess));

	auto* newEnd = FCast<TTimeValue> (dialog->findValue ("NewEndTime"));
	// The end counts from the left position at 0 s: 4 s / 8 s gives 0.5, and 4 s / 0.4 s below
	// gives 10, beyond the upper limit.
	newEnd->setSeconds (true, 8.); // twice as long: half the tempo
	EXPECT_FLOAT_EQ (dialog->getFactor (), 0.5f);
	newEnd->setSeconds (true, 0.4); // a factor of 10 is held at 5
	EXPECT_FLOAT_EQ (dialog->getFactor (), 5.f);

	// The other direction: a factor of 2 turns 4 s into 2 s, so the new end moves to 0 + 2 s.
	dialog->findValue ("Scaler")->setFloatValue (2.f, true);
	EXPECT_DOUBLE_EQ (newEnd->getSeconds (), 2.);
	FCast<TTimeValue> (dialog->findValue ("LeftPPQ"))->setTimeAndNotify (TTime (rig.transport->getMusicalDomain (), 480.));
	EXPECT_EQ (dialog->getLeftTicks (), 480.);
	EXPECT_FLOAT_EQ (dialog->getFactor (), 1.f); // a new position starts the factor over

	dialog->findValue ("Scaler")->setFloatValue (2.f, true);
	dialog->findValue ("Process")->setValueAndNotify (1);
	// The range now runs from 480 to 3840 ticks: 960 lies inside and doubles from 120 to 240,
	// while 100 lies before it and keeps its tempo.
	EXPECT_FLOAT_EQ (rig.tempo->getTempoAt (960.), 240.f);
	EXPECT_FLOAT_EQ (rig.tempo->getTempoAt (100.), 120.f);
	dialog->findValue ("Exit")->setValueAndNotify (1);
	EXPECT_TRUE (dialog->isClosed ());

	// The format is remembered for the next opening.
	auto again = rig.open ();
	// The rig installed 1, so a 0 here can only come from the first dialog's choice.
	EXPECT_EQ (again->findValue ("TimeFormat")->getValue (), 0);
}

TEST (ProcessTempoDialog, InvertedLocatorsGiveOnePositionAndNoProcessing)
{
	ProcessTempoRig rig (4., 2.);
	if (!rig.usable ())
		GTEST_SKIP () << "another transport is current";
	auto dialog = rig.open ();
	EXPECT_EQ (dialog->getLeftTicks (), dialog->getRightTicks ());
	// A factor other than 1 would enable "Process" on a real range; here the range is empty, so it
	// stays disabled.
	dialog->findValue ("Scaler")->setFloatValue (2.f, true);
	EXPECT_FALSE (dialog->isEnabled (ProcessTempoDialog::kProcess));
	dialog->setSelection (960., 1920.);
	EXPECT_EQ (dialog->getRightTicks (), 1920.);
}
