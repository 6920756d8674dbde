// The project's setup in the running program, headless: the Project menu's
// "Project Setup..." opens the shipped skin's dialog, every setting of the
// setup has its control there, OK applies what was chosen and Cancel
// changes nothing; "Set Timecode at Cursor..." is there beside it.
#include "live/pveloraliveapplication.h"

#include "live/livedummytestsupport.h"
#include "live/livetestsupport.h"
#include "live/vxsettingscontroller.h"

#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "app/project/parrangesetupcontroller.h"
#include "audioformats/files/samplerates.h"
#include "components/fdefaults.h"
#include "core/iptr.h"
#include "editors/transport/transportdevice.h"
#include "editors/transport/ttimecontrol.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "framework/commands/gcommand.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlesskeys.h"
#include "storage/fnpath.h"
#include "transport/time/ttimevalue.h"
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

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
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

/** Runs the step a test gives inside the next "Project Setup" dialog's
 * modal loop, from a timer of the headless platform; a dialog without the
 * project's setup for its controller is cancelled. */
struct SetupDialogDriver
{
	std::function<void (UModalDialog&, PArrangeSetupController&)> inDialog;
	int32 dialogsSeen = 0;
	HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
	int32 timer = platform.addTimer (20, [this] {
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
	~SetupDialogDriver () { platform.removeTimer (timer); }
};

/** The first view of the type below the view (or the view) that the test
 * accepts, or null. */
template <typename View> View* setupFindView (UView* view, const std::function<bool (View&)>& accepts)
{
	if (auto* found = dynamic_cast<View*> (view); found && accepts (*found))
		return found;
	for (UView* child : view->getChildren ())
		if (View* found = setupFindView<View> (child, accepts))
			return found;
	return nullptr;
}

/** A click of the left button at the point of the view (its own
 * coordinates), posted after the delay. */
void setupClick (UView& view, UPoint where, int32 delay)
{
	view.localToScreen (where);
	for (HeadlessEvent::Kind kind : {HeadlessEvent::kMouseDown, HeadlessEvent::kMouseUp})
	{
		HeadlessEvent event;
		event.kind = kind;
		event.where = Point (where.x, where.y);
		HeadlessEventHandler::instance ().postEvent (event, delay);
		delay += 5;
	}
}

/** A new project in the folder of that name, the program's active one (null: none). */
PArrangement* setupNewProject (livetest::MainRun& run, const char* folder)
{
	run.chooser.answers = {run.projectFolder (folder)};
	EXPECT_TRUE (run.application->newDocument (0));
	auto* document = dynamic_cast<PArrangement*> (run.application->getActiveDocument ());
	EXPECT_TRUE (document && document->getArrangeSetup () && document->getPath ()) << "a new project in " << folder;
	return document;
}

} // namespace

// The dialog had no control at all, and no menu reached it.
TEST (LiveProjectSetup, TheProjectMenuOpensTheSetupWhoseOkAppliesAndCancelKeeps)
{
	livetest::MainRun run;
	// What the dialog does while it runs: inside the modal loop its menu
	// item's click runs, on a timer of the headless platform.
	SetupDialogDriver driver;
	auto& inDialog = driver.inDialog;
	const int32& dialogsSeen = driver.dialogsSeen;
	PArrangement* document = nullptr;
	run.script.add ([&] {
		if (!run.main ())
			return false;
		document = setupNewProject (run, "Setup");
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
	FDefaultPool::instance ().removeGroup (PArrangeSetup::kSettingsGroup, 0);
}

// A start typed into the shipped dialog's start field and confirmed with a
// click on OK (no Return: the field takes what was typed as its focus
// leaves it) becomes the project's start once: the next opening shows it
// as typed and the length as it was, and 0 typed over it takes it back. The
// project went from 384 to 48 kHz in the dialog first and was saved and
// opened again, the transport's start and time code from its file.
TEST (LiveProjectSetup, AStartTypedAndConfirmedWithAClickOnOkIsTheStartShownNextTime)
{
	livetest::MainRun run;
	run.useProgramHooks (); // the program's transport device among them
	livetest::useSteppedDummy (2, 384000.);
	SetupDialogDriver driver;
	PArrangement* document = nullptr;
	IPtr<FNPath> file;
	run.script.add ([&] {
		if (!run.main ())
			return false;
		document = setupNewProject (run, "Start");
		return true;
	});
	run.script.add ([&] {
		if (!document || !document->getArrangeSetup () || !document->getPath ())
			return true;
		EXPECT_EQ (document->getArrangeSetup ()->sampleRate, 384000.f);
		int32 rate48 = -1;
		for (int32 i = 0; i < getMaxSampleRateCount (); i++)
			if (getSampleRateAt (i) == 48000.f)
				rate48 = i;
		EXPECT_GE (rate48, 0) << "48 kHz offered";
		driver.inDialog = [rate48] (UModalDialog& dialog, PArrangeSetupController& controller) {
			controller.findValueByTag (PArrangeSetupController::kSampleRate)->setValueAndNotify (rate48);
			dialog.onKeyDown (UKeyCode (0, kVKeyReturn, 0));
		};
		EXPECT_TRUE (setupChoose (setupProjectItem (u"Project Setup...")));
		EXPECT_EQ (document->getArrangeSetup ()->sampleRate, 48000.f);
		file = sharePtr (document->getPath ());
		EXPECT_TRUE (run.application->saveDocument (document, file.get ()));
		run.dialogs.answers = {2}; // "Don't Save", should the close ask
		EXPECT_TRUE (run.main ()->closeProject ());
		document = nullptr;
		return true;
	});
	run.script.add ([&] {
		if (run.application->getActiveDocument ())
			return false;
		EXPECT_NE (run.application->openDocument (file.get (), true), nullptr);
		return true;
	});
	struct Shown
	{
		std::string start, length;
	};
	// Opens the dialog, reads what its start and length show, clicks the
	// start's hours, types the digit and clicks OK; what was shown.
	auto typeAndConfirm = [&] (uint32 digit) {
		Shown shown;
		driver.inDialog = [&shown, digit] (UModalDialog& dialog, PArrangeSetupController& controller) {
			auto text = [&controller] (int32 tag) {
				String value;
				if (UValue* bound = controller.findValueByTag (tag))
					bound->toString (value);
				return std::string (value.text8 () ? value.text8 () : "");
			};
			shown = {text (PArrangeSetupController::kStart), text (PArrangeSetupController::kLength)};
			auto* field = setupFindView<TTimeControl> (&dialog, [&controller] (TTimeControl& control) {
				return control.getValue () == controller.findValueByTag (PArrangeSetupController::kStart);
			});
			UControl* ok = dialog.getDefaultControl ();
			EXPECT_TRUE (field && ok) << "the start's field and OK";
			int32 hours = -1;
			for (int32 x = 0; field && x < field->getWidth () && hours < 0; x++)
				if (field->fieldAt (x) == 1)
					hours = x + 2;
			EXPECT_GE (hours, 0) << "the start shows its hours";
			if (!field || !ok || hours < 0)
			{
				dialog.onKeyDown (UKeyCode (0, kVKeyEscape, 0));
				return;
			}
			setupClick (*field, UPoint (hours, field->getHeight () / 2), 10);
			HeadlessKeyEvent key;
			key.keysym = digit;
			HeadlessEventHandler::instance ().postKey (key, true, 400);
			HeadlessEventHandler::instance ().postKey (key, false, 405);
			setupClick (*ok, UPoint (ok->getWidth () / 2, ok->getHeight () / 2), 800);
		};
		EXPECT_TRUE (setupChoose (setupProjectItem (u"Project Setup...")));
		return shown;
	};
	run.script.add ([&] {
		document = dynamic_cast<PArrangement*> (run.application->getActiveDocument ());
		if (!document)
			return false;
		PArrangeSetup& setup = *document->getArrangeSetup ();
		EXPECT_EQ (setup.sampleRate, 48000.f) << "opened again at 48 kHz";
		TransportDevice* transport = TransportDevice::instance ();
		EXPECT_TRUE (transport) << "the program's transport device";
		if (!transport)
			return true;
		const Shown first = typeAndConfirm ('1');
		EXPECT_EQ (first.start, "0:00:00.000");
		EXPECT_EQ (setup.start.seconds (), 3600.0) << "1 h typed into the hours";
		EXPECT_EQ (transport->getProjectStart ().seconds (), 3600.0) << "the transport starts there";
		EXPECT_EQ (transport->getDisplayTimeOffset ().seconds (), 3600.0) << "its time code too";
		const Shown second = typeAndConfirm ('0');
		EXPECT_EQ (second.start, "1:00:00.000") << "shown as typed";
		EXPECT_EQ (second.length, first.length) << "the length as it was";
		EXPECT_EQ (setup.start.seconds (), 0.0) << "0 typed over it";
		EXPECT_EQ (transport->getDisplayTimeOffset ().seconds (), 0.0);
		const Shown third = typeAndConfirm ('0');
		EXPECT_EQ (third.start, "0:00:00.000");
		EXPECT_EQ (third.length, first.length);
		EXPECT_EQ (driver.dialogsSeen, 4);
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
	FDefaultPool::instance ().removeGroup (PArrangeSetup::kSettingsGroup, 0);
}

namespace {

/** The controller of the settings window shown, or null. */
VXSettingsController* settingsShown ()
{
	UDesktop* desktop = UDesktop::instance ();
	for (int32 i = 0; desktop && i < desktop->countWindows (); i++)
		if (auto* settings = dynamic_cast<VXSettingsController*> (desktop->getWindowAt (i)->getController ()))
			return settings;
	return nullptr;
}

/** The settings' part with the project's setup, or null. */
PArrangeSetupController* settingsSetupPart (VXSettingsController* settings)
{
	return settings ? dynamic_cast<PArrangeSetupController*> (settings->findController ("arrangeSetup")) : nullptr;
}

} // namespace

// The settings panel (which embeds the project's setup) left open while
// Project Setup changes the start and the author: applied with a choice of
// its own (the pan law), it keeps them. Its OK put back the start and the
// author it had read when it opened.
TEST (LiveProjectSetup, TheSettingsPanelLeftOpenKeepsWhatProjectSetupChanged)
{
	livetest::MainRun run;
	SetupDialogDriver driver;
	PArrangement* document = nullptr;
	run.script.add ([&] {
		if (!run.main ())
			return false;
		document = setupNewProject (run, "Panel");
		return true;
	});
	run.script.add ([&] {
		if (!document || !document->getArrangeSetup ())
			return true;
		EXPECT_TRUE (run.application->openSettingsDialog ());
		VXSettingsController* settings = settingsShown ();
		PArrangeSetupController* panel = settingsSetupPart (settings);
		EXPECT_TRUE (panel) << "the settings panel with the project's setup";
		if (!panel)
			return true;
		driver.inDialog = [] (UModalDialog& dialog, PArrangeSetupController& controller) {
			dynamic_cast<TTimeValue*> (controller.findValueByTag (PArrangeSetupController::kStart))->setSeconds (true, 3600.0);
			dynamic_cast<UStringValue*> (controller.findValueByTag (PArrangeSetupController::kAuthor))
			    ->setTextAndNotify (u"Dana Reyes");
			dialog.onKeyDown (UKeyCode (0, kVKeyReturn, 0));
		};
		EXPECT_TRUE (setupChoose (setupProjectItem (u"Project Setup...")));
		PArrangeSetup& setup = *document->getArrangeSetup ();
		EXPECT_EQ (setup.start.seconds (), 3600.0);
		panel->findValueByTag (PArrangeSetupController::kPanLaw)->setValueAndNotify (2); // "-3 dB"
		settings->findValue ("ok")->setValueAndNotify (1);
		EXPECT_EQ (setup.panLaw, PArrangeSetup::kPanMinus3) << "the panel's own choice";
		EXPECT_EQ (setup.start.seconds (), 3600.0) << "Project Setup's start kept";
		EXPECT_EQ (std::u16string (document->author.text16 ()), u"Dana Reyes") << "and its author";
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
	FDefaultPool::instance ().removeGroup (PArrangeSetup::kSettingsGroup, 0);
}

// The settings panel left open shows what Project Setup changes (the pan
// law and the start) as soon as it is applied, keeps a pan law chosen in it
// and not applied, and lets go of the project closed beneath it: no value
// stays enabled and its OK reads nothing of the freed document. Before, it
// showed the values it had read when it opened.
TEST (LiveProjectSetup, TheSettingsPanelLeftOpenFollowsProjectSetupUntilTheProjectCloses)
{
	livetest::MainRun run;
	SetupDialogDriver driver;
	PArrangement* document = nullptr;
	VXSettingsController* settings = nullptr;
	IPtr<PArrangeSetupController> panel;
	auto shownStart = [&] {
		String text;
		panel->findValueByTag (PArrangeSetupController::kStart)->toString (text);
		return std::string (text.text8 ());
	};
	run.script.add ([&] {
		if (!run.main ())
			return false;
		document = setupNewProject (run, "Follow");
		return true;
	});
	run.script.add ([&] {
		if (!document || !document->getArrangeSetup ())
			return true;
		EXPECT_TRUE (run.application->openSettingsDialog ());
		settings = settingsShown ();
		panel = IPtr<PArrangeSetupController>::share (settingsSetupPart (settings));
		EXPECT_TRUE (panel) << "the settings panel with the project's setup";
		if (!panel)
			return true;
		EXPECT_EQ (shownStart (), "0:00:00.000");
		driver.inDialog = [] (UModalDialog& dialog, PArrangeSetupController& controller) {
			dynamic_cast<TTimeValue*> (controller.findValueByTag (PArrangeSetupController::kStart))->setSeconds (true, 3600.0);
			controller.findValueByTag (PArrangeSetupController::kPanLaw)->setValueAndNotify (2); // "-3 dB"
			dialog.onKeyDown (UKeyCode (0, kVKeyReturn, 0));
		};
		EXPECT_TRUE (setupChoose (setupProjectItem (u"Project Setup...")));
		EXPECT_EQ (document->getArrangeSetup ()->panLaw, PArrangeSetup::kPanMinus3);
		return true;
	});
	run.script.add ([&] {
		if (!panel)
			return true;
		if (shownStart () != "1:00:00.000")
			return false; // the change is told from the main loop
		EXPECT_EQ (panel->getIntValue (PArrangeSetupController::kPanLaw), 2) << "Project Setup's pan law shown";
		EXPECT_EQ (panel->getIntValue (PArrangeSetupController::kUserModified), 0);
		// A pan law chosen in the panel stays while Project Setup moves the start.
		panel->findValueByTag (PArrangeSetupController::kPanLaw)->setValueAndNotify (0); // "-6 dB"
		driver.inDialog = [] (UModalDialog& dialog, PArrangeSetupController& controller) {
			dynamic_cast<TTimeValue*> (controller.findValueByTag (PArrangeSetupController::kStart))->setSeconds (true, 7200.0);
			dialog.onKeyDown (UKeyCode (0, kVKeyReturn, 0));
		};
		EXPECT_TRUE (setupChoose (setupProjectItem (u"Project Setup...")));
		return true;
	});
	run.script.add ([&] {
		if (!panel)
			return true;
		if (shownStart () != "2:00:00.000")
			return false;
		EXPECT_EQ (panel->getIntValue (PArrangeSetupController::kPanLaw), 0) << "the panel's own choice kept";
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main ()->closeProject ());
		document = nullptr;
		return true;
	});
	run.script.add ([&] {
		if (!panel)
			return true;
		if (panel->isEnabled (PArrangeSetupController::kPanLaw))
			return false; // until the closed project is gone
		EXPECT_FALSE (settings->getArrangement ());
		settings->findValue ("ok")->setValueAndNotify (1); // applies nothing of the freed project
		panel = nullptr;
		return true;
	});
	EXPECT_TRUE (run.run ());
	FDefaultPool::instance ().removeGroup (PArrangeSetup::kSettingsGroup, 0);
}

namespace {

const char8* const kDroppedFormat = "The format chosen in Settings for the project that closed was not applied.";

/** How often the alerts told that text. */
int32 settingsToldCount (const char8* text)
{
	const std::vector<std::string> told = livetest::ToldAlerts::texts ();
	return int32 (std::count (told.begin (), told.end (), std::string (text)));
}

/** Whether a view of that name is in the settings' window. */
bool settingsWindowHas (VXSettingsController* settings, const char8* name)
{
	UDesktop* desktop = UDesktop::instance ();
	UWindow* window = desktop && settings ? desktop->findWindowByController (static_cast<IController*> (settings)) : nullptr;
	std::vector<std::string> names;
	if (window)
		livetest::viewNames (window, names);
	return std::find (names.begin (), names.end (), std::string (name)) != names.end ();
}

/** Whether a control of the settings' window shows the part's pan law (the
 * pane built over that part, not one before it). */
bool settingsShowsPanLawOf (VXSettingsController* settings, PArrangeSetupController* part)
{
	UDesktop* desktop = UDesktop::instance ();
	UWindow* window = desktop && settings ? desktop->findWindowByController (static_cast<IController*> (settings)) : nullptr;
	UValue* panLaw = part ? part->findValueByTag (PArrangeSetupController::kPanLaw) : nullptr;
	return window && panLaw &&
	       setupFindView<UControl> (window, [panLaw] (UControl& control) { return control.getValue () == panLaw; });
}

/** The settings' part took the project shown: the pane shows it, its own
 * pan law (Equal Power), nothing of the project before; the entry chosen in
 * the pane and OK apply the code to it; the drop of the choice made for the
 * project before was told once. */
void settingsAppliesToTheProjectShown (VXSettingsController* settings, PArrangeSetupController& part,
                                       PArrangement& document, int32 entry, int32 code)
{
	EXPECT_EQ (settings->getArrangement (), &document);
	EXPECT_EQ (settings->getControllerAt (0), static_cast<IController*> (&part)) << "the project's part first";
	EXPECT_TRUE (settingsShowsPanLawOf (settings, &part)) << "the pane shows the project now open";
	EXPECT_EQ (part.getIntValue (PArrangeSetupController::kPanLaw), 4) << "its own pan law, Equal Power";
	EXPECT_EQ (part.getIntValue (PArrangeSetupController::kUserModified), 0);
	EXPECT_TRUE (part.isEnabled (PArrangeSetupController::kPanLaw));
	EXPECT_EQ (document.getArrangeSetup ()->panLaw, PArrangeSetup::kPanEqualPower) << "nothing of the one before";
	part.findValueByTag (PArrangeSetupController::kPanLaw)->setValueAndNotify (entry);
	settings->findValue ("ok")->setValueAndNotify (1);
	EXPECT_EQ (document.getArrangeSetup ()->panLaw, code) << "applied to the project shown";
	EXPECT_EQ (settingsToldCount (kDroppedFormat), 1) << "told once";
}

} // namespace

// The settings panel left open while its project closes: its project pane
// says "No project is open." (it kept the closed project's fields, greyed),
// the pan law chosen in it for that project and not applied is dropped and
// told once; a project opened next is shown, its own pan law, and the
// panel's OK applies to it. Before, the panel stayed on the closed project
// and applied nothing to the next one.
TEST (LiveProjectSetup, TheSettingsPanelLeftOpenSaysNoProjectOnceItClosesAndTakesTheNextOne)
{
	livetest::MainRun run;
	livetest::ToldAlerts told;
	PArrangement* document = nullptr;
	VXSettingsController* settings = nullptr;
	IPtr<PArrangeSetupController> first;
	run.script.add ([&] {
		if (!run.main ())
			return false;
		document = setupNewProject (run, "First");
		return true;
	});
	run.script.add ([&] {
		if (!document)
			return true;
		EXPECT_TRUE (run.application->openSettingsDialog ());
		settings = settingsShown ();
		first = IPtr<PArrangeSetupController>::share (settingsSetupPart (settings));
		EXPECT_TRUE (first) << "the settings panel with the project's setup";
		if (!first)
			return true;
		first->findValueByTag (PArrangeSetupController::kPanLaw)->setValueAndNotify (0); // "-6 dB", not applied
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main ()->closeProject ());
		document = nullptr;
		return true;
	});
	run.script.add ([&] {
		if (!first)
			return true;
		if (settingsWindowHas (settings, "panlaw") || settingsToldCount (kDroppedFormat) == 0)
			return false; // the pane follows, and the drop is told, from the main loop
		EXPECT_FALSE (settings->testCondition ("hasProject"));
		EXPECT_TRUE (settingsWindowHas (settings, "No project is open."));
		EXPECT_TRUE (settingsWindowHas (settings, "Its format shows here when one is open."));
		EXPECT_TRUE (settingsWindowHas (settings, "outputMode")) << "the other panes stay";
		document = setupNewProject (run, "Second");
		return true;
	});
	run.script.add ([&] {
		if (!first || !document)
			return true;
		PArrangeSetupController* part = settingsSetupPart (settings);
		if (!part)
			return false;
		EXPECT_NE (part, first.get ());
		EXPECT_FALSE (settingsWindowHas (settings, "No project is open."));
		settingsAppliesToTheProjectShown (settings, *part, *document, 2, PArrangeSetup::kPanMinus3); // "-3 dB"
		first = nullptr;
		return true;
	});
	EXPECT_TRUE (run.run ());
	FDefaultPool::instance ().removeGroup (PArrangeSetup::kSettingsGroup, 0);
}

// The settings panel left open while another project is opened over the
// one it shows (the open project switches): it shows the opened project
// and applies to it; the pan law chosen for the project that closed is not
// applied to the opened one (dropped and told once). Before, the panel
// stayed on the closed project, disabled, and its OK applied nothing.
TEST (LiveProjectSetup, TheSettingsPanelLeftOpenFollowsASwitchToAnotherProject)
{
	livetest::MainRun run;
	livetest::ToldAlerts told;
	IPtr<FNPath> other;
	PArrangement* document = nullptr;
	VXSettingsController* settings = nullptr;
	IPtr<PArrangeSetupController> before;
	run.script.add ([&] {
		if (!run.main ())
			return false;
		if (PArrangement* made = setupNewProject (run, "Other"))
			other = sharePtr (made->getPath ());
		run.dialogs.answers = {2};
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	run.script.add ([&] {
		if (run.application->countHeldDocuments () != 0)
			return false;
		document = setupNewProject (run, "Shown");
		return true;
	});
	run.script.add ([&] {
		if (!other || !document)
			return true;
		EXPECT_TRUE (run.application->openSettingsDialog ());
		settings = settingsShown ();
		before = IPtr<PArrangeSetupController>::share (settingsSetupPart (settings));
		EXPECT_TRUE (before) << "the settings panel with the project's setup";
		if (!before)
			return true;
		before->findValueByTag (PArrangeSetupController::kPanLaw)->setValueAndNotify (0); // "-6 dB", not applied
		run.dialogs.answers = {2}; // "Don't Save"
		document = dynamic_cast<PArrangement*> (run.application->openDocument (other.get (), false));
		EXPECT_TRUE (document) << "the other project opened";
		run.dialogs.answers.clear ();
		return true;
	});
	run.script.add ([&] {
		if (!before || !document)
			return true;
		PArrangeSetupController* part = settingsSetupPart (settings);
		if (!part || part == before.get () || settingsToldCount (kDroppedFormat) == 0)
			return false;
		settingsAppliesToTheProjectShown (settings, *part, *document, 3, PArrangeSetup::kPanZero); // "0 dB"
		before = nullptr;
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	EXPECT_TRUE (run.run ());
	FDefaultPool::instance ().removeGroup (PArrangeSetup::kSettingsGroup, 0);
}

// Settings opened with no project open and left open: a project made
// meanwhile is shown in its pane, with its fields and the track-count
// button (the dialog had no such value), and the pane no longer says that
// no project is open. Before, it went on saying so.
TEST (LiveProjectSetup, TheSettingsPanelOpenedWithoutAProjectTakesTheOneMadeNext)
{
	livetest::MainRun run;
	PArrangement* document = nullptr;
	VXSettingsController* settings = nullptr;
	run.script.add ([&] {
		if (!run.main ())
			return false;
		EXPECT_TRUE (run.application->openSettingsDialog ());
		settings = settingsShown ();
		EXPECT_TRUE (settings && settingsWindowHas (settings, "No project is open."));
		EXPECT_FALSE (settings && settings->findValue ("adjustTrackCount"));
		document = settings ? setupNewProject (run, "Made") : nullptr;
		return true;
	});
	run.script.add ([&] {
		if (!document)
			return true;
		PArrangeSetupController* part = settingsSetupPart (settings);
		if (!part)
			return false;
		EXPECT_EQ (settings->getArrangement (), document);
		EXPECT_TRUE (settingsShowsPanLawOf (settings, part));
		EXPECT_FALSE (settingsWindowHas (settings, "No project is open."));
		UValue* tracks = settings->findValue ("adjustTrackCount");
		UDesktop* desktop = UDesktop::instance ();
		UWindow* window = desktop->findWindowByController (static_cast<IController*> (settings));
		EXPECT_TRUE (tracks && window &&
		             setupFindView<UControl> (window, [tracks] (UControl& control) { return control.getValue () == tracks; }))
		    << "the track-count button";
		settings->findValue ("cancel")->setValueAndNotify (1);
		return true;
	});
	EXPECT_TRUE (run.run ());
}

namespace {

/** The texts of the settings' panes while a recording runs. */
const char8* const kRecordingTexts[] = {"A recording is running.", "The audio system can be set once it stops.",
                                        "The format can be set once it stops.", "The ports can be set once it stops."};
/** A field of each pane: the audio system's driver, the project's pan law
 * and its track-count button's title, the ports' output mode. */
const char8* const kPaneFields[] = {"qdrvDriver", "panlaw", "One track and bus for each input", "outputMode"};

/** Whether the settings' window shows every pane as a recording has it
 * (its texts, none of the fields) or, with recording false, as it is
 * without one (the fields, none of the texts). */
bool settingsShowsRecording (VXSettingsController* settings, bool recording)
{
	for (const char8* text : kRecordingTexts)
		if (settingsWindowHas (settings, text) != recording)
			return false;
	for (const char8* field : kPaneFields)
		if (settingsWindowHas (settings, field) == recording)
			return false;
	return true;
}

/** The audio system records (as far as the dialog can tell) or stops; its
 * idle step tells it (change 101), as the program's idle step does. */
void settingsRecord (bool started)
{
	KpxDeck* deck = KpxDeck::getInstance ();
	ASSERT_TRUE (deck);
	deck->getRecordTime ().recordStartStop (started, started ? 0.0 : 1.0);
	deck->idle (started ? 0.0 : 1.0);
}

} // namespace

// The settings panel follows a recording's start and stop while it stays
// open. Opened during a recording, every pane says that a recording is
// running; once it stops, the panes show their fields (the parts the
// dialog lacked are made then). A recording started while it is open
// turns them back into the texts, and its stop brings the fields back
// with what was chosen in them, which OK applies. Before, the panes kept
// what they showed when the dialog opened ("A recording is running." until
// it was opened again).
TEST (LiveProjectSetup, TheSettingsPanelLeftOpenFollowsARecordingsStartAndStop)
{
	livetest::MainRun run;
	// The program's audio system (this run has none of the program's
	// hooks), gone with the run.
	IPtr<KpxDeck> deck;
	if (!KpxDeck::getInstance ())
		deck = adoptPtr (new KpxDeck);
	PArrangement* document = nullptr;
	VXSettingsController* settings = nullptr;
	bool recording = false;
	const auto record = [&recording] (bool started) {
		settingsRecord (started);
		recording = started;
	};
	run.script.add ([&] {
		if (!run.main ())
			return false;
		document = setupNewProject (run, "Recorded");
		return true;
	});
	run.script.add ([&] {
		if (!document)
			return true;
		record (true);
		EXPECT_TRUE (run.application->openSettingsDialog ());
		settings = settingsShown ();
		EXPECT_TRUE (settings && settingsShowsRecording (settings, true));
		EXPECT_FALSE (settings && settingsSetupPart (settings));
		record (false);
		return true;
	});
	run.script.add ([&] {
		if (!settings)
			return true;
		if (!settingsShowsRecording (settings, false))
			return false;
		EXPECT_TRUE (settings->findController ("audioSystem") && settings->findController ("portSetup"));
		PArrangeSetupController* part = settingsSetupPart (settings);
		EXPECT_TRUE (part && settingsShowsPanLawOf (settings, part));
		if (part)
			part->findValueByTag (PArrangeSetupController::kPanLaw)->setValueAndNotify (2); // "-3 dB"
		record (true);
		return true;
	});
	run.script.add ([&] {
		if (!settings)
			return true;
		if (!settingsShowsRecording (settings, true))
			return false;
		record (false);
		return true;
	});
	run.script.add ([&] {
		if (!settings)
			return true;
		if (!settingsShowsRecording (settings, false))
			return false;
		PArrangeSetupController* part = settingsSetupPart (settings);
		EXPECT_TRUE (part && settingsShowsPanLawOf (settings, part));
		EXPECT_EQ (part ? part->getIntValue (PArrangeSetupController::kPanLaw) : -1, 2) << "the choice kept";
		settings->findValue ("ok")->setValueAndNotify (1);
		EXPECT_EQ (document->getArrangeSetup ()->panLaw, PArrangeSetup::kPanMinus3) << "applied once it stopped";
		run.dialogs.answers = {2}; // "Don't Save"
		EXPECT_TRUE (run.main ()->closeProject ());
		return true;
	});
	const bool ran = run.run ();
	if (recording)
		settingsRecord (false);
	EXPECT_TRUE (ran);
	FDefaultPool::instance ().removeGroup (PArrangeSetup::kSettingsGroup, 0);
}

// The settings dialog's OK writes the settings store at once, as the
// preference editor's and the studio setup's do, so a program killed after
// it (a crash mid-gig) starts again with what was chosen; Cancel keeps the
// choices already in effect (the output mode takes effect as it is chosen)
// the same way. Written at Quit alone, the output mode chosen before a
// crash came back as "Multi track", the monitoring of tracks 3 on silent.
TEST (LiveProjectSetup, TheSettingsDialogsButtonsWriteTheSettingsAtOnce)
{
	constexpr const char8* kGroup = "LiveProjectSetupTest";
	for (const char8* button : {"ok", "cancel"})
	{
		SCOPED_TRACE (button);
		livetest::MainRun run;
		const std::filesystem::path file = run.program.settings () / "Defaults.xml";
		run.script.add ([&] {
			if (!run.main ())
				return false;
			EXPECT_TRUE (run.application->openSettingsDialog ());
			VXSettingsController* settings = settingsShown ();
			EXPECT_TRUE (settings);
			if (!settings)
				return true;
			FDefaultPool::instance ().findGroup (kGroup, 0, true)->setString8 ("chosen", button);
			settings->findValue (button)->setValueAndNotify (1);
			std::ifstream in (file);
			std::stringstream text;
			text << in.rdbuf ();
			EXPECT_NE (text.str ().find ("value=\"" + std::string (button) + "\""), std::string::npos)
			    << "written at the button: " << file;
			return true;
		});
		EXPECT_TRUE (run.run ());
		FDefaultPool::instance ().removeGroup (kGroup, 0);
	}
}
