// The event info window's keys as the controller routes them: Escape closes
// it while it is in front; with a modifier, or with another window in
// front, the key goes on. In front, the event's project history is the one
// Undo and Redo follow.
#include "editors/timeviews/paudioeventinfopanel.h"

#include "audio/events/maudioevent.h"
#include "core/iptr.h"
#include "model/commands/commandtestsupport.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"
#include "ui/skins/uiwizard.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

TEST (AudioEventInfoPanel, EscapeInFrontClosesIt)
{
	uitest::HeadlessScope scope;
	UController ui {1}; // its idle step delivers the posted close
	IPtr<UDesktop> desktop = adoptPtr (new UDesktop);
	auto* panel = new PAudioEventInfoPanel (URect (300, 240, 500, 400));
	auto keep = sharePtr (panel);
	ASSERT_TRUE (panel->open ()); // the creation reference becomes the open window's own
	scope.platform ().runTicks (2);
	UKeyCode escape;
	escape.virtualKey = kVKeyEscape;
	struct Case
	{
		const char* what;
		bool inFront;
		uint8 modifiers;
		bool closes;
	} cases[] = {
	    {"another window in front", false, 0, false},
	    {"Shift+Escape", true, kShiftModifier, false},
	    {"Escape in front", true, 0, true},
	};
	for (const Case& c : cases)
	{
		panel->activate (c.inFront);
		ASSERT_EQ (desktop->getActiveWindow () == panel, c.inFront) << c.what;
		escape.modifiers = c.modifiers;
		EXPECT_EQ (ui.dispatchKeyDown (escape), c.closes) << c.what;
		ui.dispatchKeyUp (escape);
		scope.platform ().runTicks (2); // a close is posted
		EXPECT_EQ (panel->isOpen (), !c.closes) << c.what;
	}
	// Closed, it hears no more keys.
	panel->activate (true);
	escape.modifiers = 0;
	EXPECT_FALSE (ui.dispatchKeyDown (escape));
}

// Undo and Redo typed while the window is in front are the project's: the
// window behind let the project's history go as it lost the front (the
// application's own, empty, became the current one), and Ctrl+Z after a
// volume typed there did nothing. Behind another window again, the panel
// lets the history go as every window does.
TEST (AudioEventInfoPanel, InFrontTheEventsProjectHistoryIsTheCurrentOne)
{
	commandtest::Project project;
	UController ui {1};
	IPtr<UDesktop> desktop = adoptPtr (new UDesktop);
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	const std::string text = R"(<skin><templates><template name="AudioEventInfoView" size="0,0,120,40"/></templates></skin>)";
	String error, where;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, where)) << error.text8 ();
	std::vector<FUnknown*> made;
	auto before = std::exchange (uiServices ().setCurrentActionProcessor, [&] (FUnknown* processor) { made.push_back (processor); });
	auto* event = project.put (project.trackA, new MAudioEvent);
	auto context = project.context (project.trackA);
	PAudioEventInfoPanel* panel = PAudioEventInfoPanel::openFor (event, context.get ());
	ASSERT_TRUE (panel);
	auto keep = sharePtr (panel);
	made.clear ();
	panel->activate (true);
	FUnknown* history = static_cast<FObject*> (project.history ());
	ASSERT_TRUE (history);
	EXPECT_EQ (made, std::vector<FUnknown*> {history}) << "in front: the project's history";
	panel->activate (false);
	EXPECT_EQ (made, (std::vector<FUnknown*> {history, nullptr})) << "behind: let go";
	panel->doClose ();
	uiServices ().setCurrentActionProcessor = std::move (before);
	UIWizard::setCurrent (previous);
}
