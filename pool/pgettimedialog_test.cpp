// The pool's time dialog run modally as its caller runs it: a typed time
// is taken when confirmed; cancelled, the time stays.
#include "pool/pgettimedialog.h"

#include "transport/time/ttime.h"
#include "editors/transport/ttimecontrol.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/udesktop.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

TEST (GetTimeDialog, ATypedTimeIsTakenWhenConfirmedAndCancelKeepsTheTime)
{
	uitest::HeadlessScope headless;
	UController controller {1};
	struct Case
	{
		int32 tag;
		bool confirmed;
		// What the caller's time holds afterwards: the typed 5 when confirmed, the initial 2 when
		// cancelled.
		double seconds;
	} const cases[] = {{1, true, 5.0}, {-1, false, 2.0}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.tag);
		bool met = false;
		// Added before run, which blocks until the dialog closes: the timer's ticks reach the open
		// dialog from inside the modal loop.
		const int32 timer = headless.platform ().addTimer (50, [&] {
			UDesktop* desktop = UDesktop::instance ();
			auto* dialog = desktop ? dynamic_cast<PGetTimeDialog*> (desktop->findWindowByTitle (u"Go to Time")) : nullptr;
			if (!dialog || met)
				return;
			// Further ticks return early, so the press is sent once per case.
			met = true;
			EXPECT_NEAR (dialog->getTimeValue ()->getTime ().seconds (), 2.0, 1e-9) << "opens at the time given";
			// Typed in both cases, so the cancel case shows that an edited dialog value does not
			// reach the caller's time.
			dialog->getTimeControl ()->commitText (u"0:00:05.000");
			auto button = adoptPtr (new UValue);
			button->setTag (c.tag);
			button->setValue (1);
			dialog->updateFrom (button.get (), 1);
		});
		TTime time (secondsDomain, 2.0);
		EXPECT_EQ (PGetTimeDialog::run (time, u"Go to Time"), c.confirmed);
		headless.platform ().removeTimer (timer);
		// Without this check the cancel case could pass though no dialog was ever found.
		EXPECT_TRUE (met);
		EXPECT_NEAR (time.seconds (), c.seconds, 1e-9);
	}
	// Without a time: 0 seconds.
	auto empty = adoptPtr (new PGetTimeDialog (nullptr, u"Go to Time"));
	EXPECT_EQ (empty->getTimeValue ()->getTime ().seconds (), 0.0);
	// A dialog that was never run counts as cancelled.
	EXPECT_TRUE (empty->isCancelled ());
}
