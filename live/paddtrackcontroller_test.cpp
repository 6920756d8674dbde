// The add-track dialog from the shipped skin: its texts and conditions per
// kind, the templates the program opens, the modal run with its choices
// (count bounds, base name, arrangement kept in the settings) and the live
// command "Add Audio Tracks" adding the tracks it names as one undo step.
#include "live/paddtrackcontroller.h"

#include "app/project/projecttestsupport.h"
#include "live/vxporttestsupport.h"
#include "live/vxprojectcommands.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "model/root/mroot.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/controls/utextedit.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

/** The shipped skin in a wizard of its own (the current one meanwhile) and
 * the stored arrangement put back afterwards. */
struct AddTrackSkin
{
	uitest::SkinServicesScope services;
	UIWizard wizard;
	UIWizard* previousWizard = UIWizard::setCurrent (&wizard);
	int32 storedArrangement = 1;
	bool loaded = false;

	AddTrackSkin ()
	{
		FDefaultPool::instance ().getInt (PAddTrackController::kSettingsGroup, PAddTrackController::kSettingsKey,
		                                  &storedArrangement);
		std::string error;
		loaded = uitest::loadSkinFolder (wizard, std::string (VD_SHARE_DIR) + "/Skins/skin", error);
		EXPECT_TRUE (loaded) << error;
	}
	~AddTrackSkin ()
	{
		FDefaultPool::instance ().setInt (PAddTrackController::kSettingsGroup, PAddTrackController::kSettingsKey,
		                                  storedArrangement);
		UIWizard::setCurrent (previousWizard);
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->flushDeferred (nullptr);
	}
};

/** Runs the step once on the open dialog's controller (a timer of the
 * headless loop, which the modal run turns), then the caller's call. */
void withAddTrackDialog (HeadlessEventHandler& platform, const std::function<void (PAddTrackController&)>& step,
                         const std::function<void ()>& call)
{
	int32 ran = 0;
	const int32 timer = platform.addTimer (50, [&] {
		if (ran++ > 0)
			return;
		UDesktop* desktop = UDesktop::instance ();
		UWindow* dialog = desktop ? desktop->findWindowByControllerClass ("PAddTrackController") : nullptr;
		ASSERT_TRUE (dialog);
		auto* controller = dynamic_cast<PAddTrackController*> (dialog->getController ());
		ASSERT_TRUE (controller);
		step (*controller);
	});
	call ();
	platform.removeTimer (timer);
	EXPECT_EQ (ran, 1) << "the dialog ran";
}

int32 addTrackCommand (PAddTrackController& controller, const char8* category, const char8* name, bool perform)
{
	auto action = IPtr<GAction>::adopt (new GAction (category, name));
	auto message = IPtr<FMessage>::adopt (new FMessage (perform ? "Interpret" : "CanInterpret"));
	message->setObject ("Action", action.get (), false);
	return controller.onMessage (message.get ());
}

} // namespace

// Each kind's title, action button, name field and the one condition that
// is true for it; the templates the shipped skin holds.
TEST (AddTrackDialog, KindsGiveTheirTextsConditionsAndTemplates)
{
	AddTrackSkin skin;
	ASSERT_TRUE (skin.loaded);
	struct Case
	{
		const char8* kind;
		const char16* title;
		const char16* action;
		const char16* field;
		const char8* condition;
		const char8* templateName;
		bool shipped;
	};
	const Case cases[] = {
	    {"Audio", u"Add Audio Track", u"Add Track", u"Track Name", "isAddingAudio", "MediaAddTrackAudioDialog", true},
	    {"Audio Input", u"Add Input Bus", u"Add Bus", u"Bus Name", "isAddingAudioInput", "MediaAddTrackAudioInputDialog",
	     true},
	    {"Audio Output", u"Add Output Bus", u"Add Bus", u"Bus Name", "isAddingAudioOutput",
	     "MediaAddTrackAudioOutputDialog", true},
	    {"FX Channel", u"Add FX Channel Track", u"Add Track", u"Track Name", "isAddingEffect",
	     "MediaAddTrackFXChannelDialog", false},
	    {"Instrument", u"", u"Add Track", u"Track Name", "isAddingInstrument", "MediaAddTrackInstrumentDialog", false},
	    {"audio", u"", u"", u"", nullptr, "MediaAddTrackaudioDialog", false}, // kinds compare with case
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.kind);
		EXPECT_EQ (PAddTrackController::titleOf (c.kind), String (c.title));
		EXPECT_EQ (PAddTrackController::actionTitleOf (c.kind), String (c.action));
		EXPECT_EQ (PAddTrackController::nameTitleOf (c.kind), String (c.field));
		PAddTrackController controller (c.kind);
		for (const char8* condition : {"isAddingAudio", "isAddingAudioInput", "isAddingAudioOutput", "isAddingEffect",
		                               "isAddingInstrument", "isBrowsingSounds"})
			EXPECT_EQ (controller.testCondition (condition), c.condition && std::string (c.condition) == condition)
			    << condition;
		EXPECT_FALSE (controller.testCondition ("canPreview"));
		EXPECT_TRUE (controller.testCondition ("actionFocusNoRemote"));
		String name;
		EXPECT_EQ (buildAddTrackTemplateName (c.kind, name), c.shipped);
		EXPECT_EQ (name, String (c.templateName));
		EXPECT_EQ (hasAddTrackDialog (c.kind), c.shipped);

		auto ask = IPtr<FMessage>::adopt (new FMessage ("EnquireActionButtonName"));
		EXPECT_EQ (controller.onMessage (ask.get ()), 1);
		EXPECT_EQ (String (ask->getString16 ("ActionButtonName")), String (c.action));
	}
	int32 arrangement = -1;
	EXPECT_FALSE (runAddTrackDialog ("MIDI", arrangement)) << "no template: no dialog";
	EXPECT_EQ (arrangement, -1);
}

// The bus dialog run modally: the count stays within its bounds, the
// arrangement menu names its choice and is kept for the next run, a stored
// arrangement past the menu falls back to stereo; while open the add-track
// commands are swallowed; Cancel and the window's close box give false.
TEST (AddTrackDialog, TheModalRunGivesTheChoicesAndKeepsTheArrangement)
{
	uitest::HeadlessScope headless;
	UController messages {1};
	AddTrackSkin skin;
	ASSERT_TRUE (skin.loaded);
	HeadlessEventHandler& platform = headless.platform ();

	FDefaultPool::instance ().setInt (PAddTrackController::kSettingsGroup, PAddTrackController::kSettingsKey, 9999);
	int32 arrangement = -1, count = 0, type = -1;
	String name;
	bool confirmed = false;
	withAddTrackDialog (
	    platform,
	    [] (PAddTrackController& dialog) {
		    ASSERT_TRUE (dialog.getConfigMenu ());
		    UValue* config = dialog.getConfigMenu ()->getValue ();
		    EXPECT_EQ (config->getValue (), 1) << "a stored type past the menu: stereo";
		    ASSERT_TRUE (dialog.getArrangementLabel ());
		    EXPECT_EQ (dialog.getArrangementLabel ()->getName (), String (u"Stereo"));
		    EXPECT_EQ (addTrackCommand (dialog, "AddTrack", "Audio", false), 1);
		    EXPECT_EQ (addTrackCommand (dialog, "AddTrack", "Audio", true), 1) << "swallowed";
		    EXPECT_EQ (addTrackCommand (dialog, "Navigate", "More", true), 1);
		    EXPECT_EQ (addTrackCommand (dialog, "Edit", "Copy", true), 0);
		    config->setValueAndNotify (0);
		    EXPECT_EQ (dialog.getArrangementLabel ()->getName (), String (u"Mono"));
		    dialog.findValue ("number")->setValueAndNotify (500);
		    EXPECT_EQ (dialog.findValue ("number")->getValue (), 100) << "at most 100";
		    dialog.findValue ("number")->setValueAndNotify (-3);
		    EXPECT_EQ (dialog.findValue ("number")->getValue (), 1) << "at least 1";
		    dialog.findValue ("number")->setValueAndNotify (3);
		    dialog.setTextByName ("trackName", u"Stage");
		    dialog.findValue ("ok")->setValueAndNotify (1);
	    },
	    [&] { confirmed = runAddTrackDialog ("Audio Input", arrangement, &count, &type, &name); });
	EXPECT_TRUE (confirmed);
	EXPECT_EQ (arrangement, 0);
	EXPECT_EQ (count, 3);
	EXPECT_EQ (type, 0) << "no type menu";
	EXPECT_EQ (name, String (u"Stage"));
	int32 stored = -1;
	FDefaultPool::instance ().getInt (PAddTrackController::kSettingsGroup, PAddTrackController::kSettingsKey, &stored);
	EXPECT_EQ (stored, 0);

	withAddTrackDialog (
	    platform,
	    [] (PAddTrackController& dialog) {
		    EXPECT_EQ (dialog.getConfigMenu ()->getValue ()->getValue (), 0) << "the kept arrangement";
		    dialog.findValue ("cancel")->setValueAndNotify (1);
	    },
	    [&] { confirmed = runAddTrackDialog ("Audio Output", arrangement, &count); });
	EXPECT_FALSE (confirmed);
	withAddTrackDialog (
	    platform,
	    [&] (PAddTrackController& dialog) {
		    // Closed by the window's own close box (as Escape asks): the modal
		    // loop ends with it.
		    UDesktop::instance ()->findWindowByController (static_cast<IController*> (&dialog))->requestClose ();
	    },
	    [&] { confirmed = runAddTrackDialog ("Audio Output", arrangement, &count); });
	EXPECT_FALSE (confirmed) << "closed without ok";
	withAddTrackDialog (
	    platform,
	    [&] (PAddTrackController& dialog) {
		    UWindow* window = UDesktop::instance ()->findWindowByController (static_cast<IController*> (&dialog));
		    static_cast<UView*> (window)->onKeyDown (UKeyCode (0, kVKeyEscape, 0));
	    },
	    [&] { confirmed = runAddTrackDialog ("Audio Output", arrangement, &count); });
	EXPECT_FALSE (confirmed) << "Escape";
	// Return in a text field ends its edit and presses "Add Track", as the
	// text edits of every other dialog do.
	withAddTrackDialog (
	    platform,
	    [&] (PAddTrackController& dialog) {
		    UWindow* window = UDesktop::instance ()->findWindowByController (static_cast<IController*> (&dialog));
		    struct TextEditFilter : UViewFilter
		    {
			    using UViewFilter::matches;
			    bool matches (UView* view) const override { return view->isTypeOf ("UTextEdit", true); }
		    } edits;
		    auto* field = window ? static_cast<UTextEdit*> (window->findView (&edits, true)) : nullptr;
		    ASSERT_TRUE (field);
		    // The first field edits from the start: the dialog's first focus.
		    EXPECT_TRUE (field->hasFocus ());
		    ASSERT_NE (field->getEditor (), nullptr);
		    EXPECT_TRUE (field->onKeyDown (UKeyCode (0, kVKeyReturn, 0)));
	    },
	    [&] { confirmed = runAddTrackDialog ("Audio Output", arrangement, &count); });
	EXPECT_TRUE (confirmed) << "Return pressed the default button";
}

// "Add Audio Tracks" opens the skin's dialog: the tracks take its base name
// and count (past 100, up to the command's 500) as one undo step; a
// cancelled dialog adds nothing.
TEST (AddTrackDialog, AddAudioTracksNamesTheTracksAsOneStep)
{
	vxtest::PortRig rig (2, 2, true);
	UController controller {1};
	rig.handler->updateBuses (true);
	AddTrackSkin skin;
	ASSERT_TRUE (skin.loaded);
	IPtr<PArrangement> document = projecttest::makeProject (0);
	MRoot& root = *document->getRoot ();
	HeadlessEventHandler& platform = rig.scope.headless.platform ();
	int32 made = -1;

	withAddTrackDialog (
	    platform, [] (PAddTrackController& dialog) { dialog.findValue ("cancel")->setValueAndNotify (1); },
	    [&] { made = VXProjectCommands::addAudioTracks (root); });
	EXPECT_EQ (made, 0);
	EXPECT_EQ (root.getActionProcessor ()->getUndoAction (), nullptr);

	withAddTrackDialog (
	    platform,
	    [] (PAddTrackController& dialog) {
		    EXPECT_FALSE (dialog.getConfigMenu ()) << "mono tracks: no arrangement";
		    UWindow* window = UDesktop::instance ()->findWindowByControllerClass ("PAddTrackController");
		    ASSERT_TRUE (window);
		    EXPECT_EQ (String (window->getTitle ()), String (u"Add Audio Tracks")) << "titled as its menu item";
		    dialog.findValue ("number")->setValueAndNotify (3);
		    dialog.setTextByName ("trackName", u"Vocal");
		    dialog.findValue ("ok")->setValueAndNotify (1);
	    },
	    [&] { made = VXProjectCommands::addAudioTracks (root); });
	EXPECT_EQ (made, 3);
	EXPECT_EQ (projecttest::trackNames (root), (std::vector<std::u16string>{u"Vocal 1", u"Vocal 2", u"Vocal 3"}));
	GAction* step = root.getActionProcessor ()->getUndoAction ();
	ASSERT_TRUE (step);
	EXPECT_EQ (String (step->getTitle ()), String (u"Add Audio Tracks"));
	EXPECT_TRUE (root.getActionProcessor ()->undo ());
	EXPECT_EQ (root.getTrackList ()->countChildren (), 0);

	withAddTrackDialog (
	    platform,
	    [] (PAddTrackController& dialog) {
		    dialog.findValue ("number")->setValueAndNotify (120);
		    dialog.findValue ("ok")->setValueAndNotify (1);
	    },
	    [&] { made = VXProjectCommands::addAudioTracks (root); });
	EXPECT_EQ (made, 120) << "the command's own bound";
	EXPECT_EQ (projecttest::trackNames (root).front (), std::u16string (u"Track 001"));
}

// The dialog is kept whole inside the work area, 16 pixels in: a window at
// the screen's corner or beyond an edge is moved in at its size, one larger
// than the area is cut to it, one inside is left alone.
TEST (AddTrackDialog, TheWindowIsKeptWholeInsideTheWorkArea)
{
	uitest::HeadlessScope headless;
	UController messages {1};
	UDesktop* desktop = UDesktop::instance ();
	ASSERT_TRUE (desktop);
	Rect area;
	ASSERT_TRUE (desktop->getMonitorRect (0, true, area));
	const int32 l = area.left + 16, t = area.top + 16, r = area.right - 16, b = area.bottom - 16;
	struct Case
	{
		const char* what;
		URect frame, expected;
	};
	const Case cases[] = {
	    {"at the corner", URect (area.left, area.top, area.left + 388, area.top + 148), URect (l, t, l + 388, t + 148)},
	    {"inside", URect (l + 100, t + 100, l + 300, t + 200), URect (l + 100, t + 100, l + 300, t + 200)},
	    {"beyond the right and bottom", URect (r - 100, b - 50, r + 100, b + 50), URect (r - 200, b - 100, r, b)},
	    {"larger than the area", URect (area.left, area.top, area.right + 50, area.bottom + 50), URect (l, t, r, b)},
	};
	struct PlainWindow : UWindow
	{
		using UWindow::UWindow;
		int32 getWindowType () const override { return 0; }
	};
	auto controller = adoptPtr (new PAddTrackController ("Audio"));
	for (const Case& c : cases)
	{
		auto window = adoptPtr (new PlainWindow (c.frame, 0));
		window->setFrame (c.frame, false);
		auto sized = adoptPtr (new FMessage ("MsgWindowSized"));
		sized->setObject ("Window", window.get (), false);
		EXPECT_EQ (controller->onMessage (sized.get ()), 2) << c.what;
		const URect& got = window->getFrame ();
		EXPECT_TRUE (got.equals (c.expected)) << c.what << ": " << got.left << "," << got.top << " " << got.right << ","
		                                      << got.bottom;
	}
}
