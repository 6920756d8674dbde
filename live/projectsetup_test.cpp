// The project's setup in the running program, headless: the Project menu's
// "Project Setup..." opens the shipped skin's dialog, every setting of the
// setup has its control there, OK applies what was chosen and Cancel
// changes nothing; "Set Timecode at Cursor..." is there beside it.
#include "live/pveloraliveapplication.h"

#include "live/livetestsupport.h"

#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "app/project/parrangesetupcontroller.h"
#include "components/fdefaults.h"
#include "core/iptr.h"
#include "framework/commands/gcommand.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "ui/views/umodaldialog.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

/** The tags of the values bound to a control in the view or below it. */
void setupBoundTags (UView* view, std::set<int32>& tags)
{
	if (auto* control = dynamic_cast<UControl*> (view); control && control->getValue ())
		tags.insert (control->getValue ()->getTag ());
	for (UView* child : view->getChildren ())
		setupBoundTags (child, tags);
}

/** The Project menu's item of that title, or null. */
UMenuItem* setupProjectItem (const char16* title)
{
	UMenuBar* bar = UController::instance () ? UController::instance ()->getMenuBar () : nullptr;
	for (int32 i = 0; bar && i < bar->countMenus (); i++)
		if (UMenu* menu = bar->getMenu (i); menu && String (menu->getName ()) == String (u"Project"))
			return menu->findItemByTitle (title);
	return nullptr;
}

/** Chooses the item as a click does (its command performed). */
bool setupChoose (UMenuItem* item)
{
	CmObject* target = item ? item->getTarget () : nullptr;
	auto* command = target && target->isTypeOf ("GCommand") ? static_cast<GCommand*> (target) : nullptr;
	if (!command)
		return false;
	command->perform (0);
	return true;
}

/** The modal dialog titled "Project Setup" running its loop, or null. */
UModalDialog* setupDialogShown ()
{
	UDesktop* desktop = UDesktop::instance ();
	for (int32 i = desktop ? desktop->countWindows () - 1 : -1; i >= 0; i--)
		if (auto* dialog = dynamic_cast<UModalDialog*> (desktop->getWindowAt (i));
		    dialog && dialog->isInModalLoop () && String (dialog->getTitle ()) == String (u"Project Setup"))
			return dialog;
	return nullptr;
}

} // namespace

// The dialog had no control at all, and no menu reached it.
TEST (LiveProjectSetup, TheProjectMenuOpensTheSetupWhoseOkAppliesAndCancelKeeps)
{
	livetest::MainRun run;
	// What the dialog does while it runs: inside the modal loop its menu
	// item's click runs, on a timer of the headless platform.
	std::function<void (UModalDialog&, PArrangeSetupController&)> inDialog;
	int32 dialogsSeen = 0;
	HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
	const int32 timer = platform.addTimer (20, [&] {
		UModalDialog* dialog = setupDialogShown ();
		auto* controller = dialog ? dynamic_cast<PArrangeSetupController*> (dialog->getController ()) : nullptr;
		if (!dialog || !inDialog)
			return;
		dialogsSeen++;
		auto act = std::move (inDialog);
		inDialog = nullptr;
		EXPECT_TRUE (controller) << "the dialog's controller is the project's setup";
		if (controller)
			act (*dialog, *controller);
		else
			dialog->onKeyDown (UKeyCode (0, kVKeyEscape, 0));
	});
	PArrangement* document = nullptr;
	run.script.add ([&] {
		if (!run.main ())
			return false;
		run.chooser.answers = {run.projectFolder ("Setup")};
		EXPECT_TRUE (run.application->newDocument (0));
		document = dynamic_cast<PArrangement*> (run.application->getActiveDocument ());
		EXPECT_TRUE (document && document->getArrangeSetup ());
		return true;
	});
	run.script.add ([&] {
		if (!document || !document->getArrangeSetup ())
			return true;
		UMenuItem* item = setupProjectItem (u"Project Setup...");
		EXPECT_TRUE (item) << "the Project menu offers the project's setup";
		EXPECT_TRUE (item && item->updateEnabled ()) << "enabled with a project";
		UMenuItem* timecode = setupProjectItem (u"Set Timecode at Cursor...");
		EXPECT_TRUE (timecode && timecode->updateEnabled ()) << "and the time code at the cursor";
		PArrangeSetup& setup = *document->getArrangeSetup ();
		EXPECT_EQ (setup.panLaw, PArrangeSetup::kPanEqualPower);
		EXPECT_EQ (setup.faderRange, 0);

		// Every setting of the setup has its control; a choice made in it
		// and OK (Return) apply.
		inDialog = [] (UModalDialog& dialog, PArrangeSetupController& controller) {
			std::set<int32> bound;
			setupBoundTags (&dialog, bound);
			using C = PArrangeSetupController;
			for (int32 tag : {C::kStart, C::kLength, C::kFrameRate, C::kFilmPullFactor, C::kSampleRate, C::kSampleSize,
			                  C::kPanLaw, C::kVolumeMax, C::kAuthor, C::kCompany})
				EXPECT_TRUE (bound.count (tag)) << "a control of the value " << tag;
			controller.findValueByTag (C::kPanLaw)->setValueAndNotify (2); // "-3 dB"
			controller.findValueByTag (C::kVolumeMax)->setValueAndNotify (1); // "+12 dB"
			if (auto* author = dynamic_cast<UStringValue*> (controller.findValueByTag (C::kAuthor)))
				author->setTextAndNotify (u"Dana Reyes");
			dialog.onKeyDown (UKeyCode (0, kVKeyReturn, 0));
		};
		EXPECT_TRUE (setupChoose (item));
		EXPECT_EQ (dialogsSeen, 1) << "the dialog opened";
		EXPECT_EQ (setup.panLaw, PArrangeSetup::kPanMinus3);
		EXPECT_EQ (setup.faderRange, 1);
		EXPECT_EQ (String (document->author), String (u"Dana Reyes"));

		// Cancel (Escape) leaves the setup as it was.
		inDialog = [] (UModalDialog& dialog, PArrangeSetupController& controller) {
			controller.findValueByTag (PArrangeSetupController::kPanLaw)->setValueAndNotify (0); // "-6 dB"
			dialog.onKeyDown (UKeyCode (0, kVKeyEscape, 0));
		};
		EXPECT_TRUE (setupChoose (item));
		EXPECT_EQ (dialogsSeen, 2);
		EXPECT_EQ (setup.panLaw, PArrangeSetup::kPanMinus3);
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
	platform.removeTimer (timer);
	FDefaultPool::instance ().removeGroup (PArrangeSetup::kSettingsGroup, 0);
}
