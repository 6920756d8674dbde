#include "ui/controls/udialoghook.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/uprogressdialog.h"
#include "ui/desktop/udesktop.h"

#include <gtest/gtest.h>

// The hook's dialog is on the desktop while the hook lives, follows its
// range, value and text, and hands the user's abort to the operation; the
// hook's end takes it off again.
TEST (DialogHook, ShowsItsDialogWhileItLivesAndPassesTheAbort)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	UDesktop* desktop = UDesktop::instance ();
	const int32 before = desktop->countWindows ();
	{
		UDialogHook hook (u"Back up Project", u"Song.vdz", 0);
		UProgressDialog* dialog = hook.getWindow ();
		ASSERT_NE (dialog, nullptr);
		EXPECT_EQ (desktop->countWindows (), before + 1);
		EXPECT_EQ (dialog->getStyle (), 0);
		EXPECT_EQ (String (dialog->getText ()).text8 (), std::string ("Song.vdz"));
		hook.setMinimum (0);
		hook.setMaximum (8);
		hook.setValue (3);
		hook.setText (u"Audio 01.wav");
		EXPECT_EQ (dialog->getProgress (), 3);
		EXPECT_EQ (String (dialog->getText ()).text8 (), std::string ("Audio 01.wav"));

		// An operation that gave the hook its own cancel flag still hears the
		// user's abort.
		bool own = false;
		hook.setCancelFlag (&own);
		EXPECT_FALSE (hook.isCanceled ());
		dialog->cancel ();
		EXPECT_TRUE (hook.isCanceled ());
	}
	EXPECT_EQ (desktop->countWindows (), before);
	EXPECT_EQ (UDialogHook (u"Saving", nullptr).getWindow ()->getStyle (), UDialogHook::kShowTime);
}

// The hook's end closes its dialog for good, also while something else
// still holds it: it leaves the desktop and its modal session, so it never
// stands in front of the main window again.
TEST (DialogHook, ItsEndClosesTheDialogForGoodEvenWhileItIsHeld)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	UDesktop* desktop = UDesktop::instance ();
	IPtr<UProgressDialog> held;
	{
		UDialogHook hook (u"Audio Mixdown...", u"Concert.wav");
		held = IPtr<UProgressDialog>::share (hook.getWindow ());
		ASSERT_TRUE (held->isInModalSession ());
		ASSERT_TRUE (desktop->containsWindow (held.get ()));
	}
	EXPECT_FALSE (desktop->containsWindow (held.get ()));
	EXPECT_FALSE (held->isInModalSession ());
	EXPECT_EQ (held->getPlatformWindow (), nullptr);
	EXPECT_FALSE (desktop->isInNativeModal ());
}

// Without a user interface the hook only counts.
TEST (DialogHook, WithoutAControllerShowsNothing)
{
	uitest::HeadlessScope scope;
	UDialogHook hook (u"Saving", u"Song.vdz");
	EXPECT_EQ (hook.getWindow (), nullptr);
	hook.setMaximum (4);
	hook.setValue (2);
	EXPECT_EQ (hook.getValue (), 2);
	EXPECT_FALSE (hook.isCanceled ());
}
