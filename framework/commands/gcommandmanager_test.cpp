#include "framework/commands/gcommandmanager.h"

#include "core/fmessenger.h"
#include "core/iptr.h"
#include "framework/commands/commandtestsupport.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/uprogressdialog.h"
#include "ui/desktop/udesktop.h"
#include "ui/menus/umenu.h"
#include "values/uintvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>


namespace {

using commandtest::ManagerScope;
using commandtest::Receiver;

// The tests also spell this key as an upper-case S and by virtual key 163. The manager treats all
// three as one key, so a binding made with one spelling is found, or blocked, through the others.
constexpr UKeyCode kCommandS (u's', 0, kCommandModifier);

/** A window of a type that answers the dispatcher as told. */
struct DispatchWindow : uitest::TestWindowView
{
	Receiver receiver;
	bool modal = false;
	// Set by the test rather than by a real session, so a window can turn modal and back while it
	// stays open.
	bool isInModalSession () const override { return modal; }
	DispatchWindow (std::vector<std::string>* log, const char* who, int32 type) : receiver (log, who)
	{
		windowType = type;
	}
	int32 handleMessage (FMessage* message) override
	{
		// The base class is not asked: what the receiver leaves unanswered ends here with 0, which
		// the dispatcher reads as not taken.
		if (int32 answer = receiver.handleMessage (message))
			return answer;
		return 0;
	}
};

// Bases are built in the order listed and torn down in reverse, so the headless platform and the
// manager exist before the controller and outlive it.
struct CommandScope : uitest::HeadlessScope, ManagerScope
{
	UController controller{1};
	// Must stay declared after the controller, because members are initialised in declaration
	// order.
	UDesktop* desktop = controller.getDesktop ();
	std::vector<IPtr<DispatchWindow>> opened;
	std::vector<std::string> log;

	// Puts a window on the desktop that gives the same answer to a run request and to a check: 1
	// takes the command, 0 passes it on, -1 refuses it. The returned pointer is borrowed; the
	// reference is held in opened.
	DispatchWindow* open (const char* who, int32 type, int32 answer)
	{
		auto window = IPtr<DispatchWindow>::adopt (new DispatchWindow (&log, who, type));
		window->receiver.interpretAnswer = window->receiver.canAnswer = answer;
		window->attached (nullptr);
		desktop->windowOpened (window.get ());
		opened.push_back (window);
		return window.get ();
	}
	~CommandScope ()
	{
		// Runs before the members are destroyed, so every window is still alive while the desktop
		// takes it off its list.
		for (auto& window : opened)
			desktop->windowDestroyed (window.get ());
	}
};

TEST (CommandManager, RegistrationKeepsEachKeyWithOneCommand)
{
	ManagerScope scope;
	GCommandManager& manager = scope.manager;
	// An empty category or a null name creates nothing.
	EXPECT_EQ (manager.addCommand ("", "X"), nullptr);
	EXPECT_EQ (manager.addCommand ("Edit", nullptr), nullptr);

	GCommand* del = manager.addCommand ("Edit", "Delete", nullptr, UKeyCode (0, kVKeyDelete));
	// Registering a known pair again returns the same command and adds the new key beside the
	// first, so Delete ends up with two.
	EXPECT_EQ (manager.addCommand ("Edit", "Delete", u"Other Title", UKeyCode (0, kVKeyBackspace)), del);
	EXPECT_EQ (del->countKeys (), 2);
	EXPECT_EQ (del->getTitle (), String (u"Delete")) << "the name is the title; a second title changes nothing";
	std::vector<GKeyCommand*> keys;
	ASSERT_TRUE (manager.collectKeys ("Edit", "Delete", keys));
	ASSERT_EQ (keys.size (), 2u);
	EXPECT_EQ (keys[0]->getKey ().virtualKey, kVKeyDelete) << "one command's keys keep their order";

	GCommand* save = manager.addCommand ("File", "Save", nullptr, kCommandS);
	// Command+S already belongs to Save, so Sell is created but stays without a key.
	GCommand* sell = manager.addCommand ("Audio", "Sell", nullptr, UKeyCode (u'S', 0, kCommandModifier));
	EXPECT_EQ (save->countKeys (), 1);
	EXPECT_EQ (sell->countKeys (), 0) << "a key held by another command is not claimed";
	EXPECT_TRUE (manager.findKeyCommand (UKeyCode (0, 163, kCommandModifier))->is ("File", "Save"));

	// The user moves the key; defaults restore the registration keys.
	manager.removeKey (kCommandS);
	// Once removed, the key is free for Sell to take, and from then on Save is the one turned
	// away.
	EXPECT_TRUE (manager.addKey ("Audio", "Sell", kCommandS));
	EXPECT_FALSE (manager.addKey ("File", "Save", UKeyCode (u'S', 163, kCommandModifier)));
	// The reset takes the key from Sell and gives it back to Save. The three bindings counted
	// below are Delete's two and Save's one.
	manager.resetToDefaults ();
	EXPECT_TRUE (manager.findKeyCommand (kCommandS)->is ("File", "Save"));
	EXPECT_EQ (manager.countKeyCommands (), 3);

	// Without a key the call returns false and leaves the caller's string alone.
	String text (u"untouched");
	EXPECT_FALSE (manager.getKeyText ("Audio", "Sell", text));
	EXPECT_EQ (text, String (u"untouched"));
	// The code after F1 reads as F2, and a command with several keys lists them inside one pair of
	// parentheses.
	manager.addKey ("File", "Save", UKeyCode (0, kVKeyF1 + 1));
	ASSERT_TRUE (manager.getKeyText ("File", "Save", text));
	EXPECT_EQ (text, String (u"(Command+S, F2)"));

	// Groups: a command found by its group name.
	manager.addCommand ("Transport", "Locate", nullptr, UKeyCode (), "Navigate");
	// Locate is filed under Transport with the group Navigate: resolveCommand also accepts the
	// group name, findCommand the category alone.
	EXPECT_NE (manager.resolveCommand ("Navigate", "Locate"), nullptr);
	EXPECT_EQ (manager.findCommand ("Navigate", "Locate"), nullptr);

	manager.removeCommand ("File", "Save");
	EXPECT_EQ (manager.findCommand ("File", "Save"), nullptr);
	EXPECT_EQ (manager.findKeyCommand (kCommandS), nullptr) << "its bindings go with it";
}

TEST (CommandManager, KeyPressesRunTheirCommandsInDispatchOrder)
{
	CommandScope scope;
	GCommandManager& manager = scope.manager;
	manager.addCommand ("Edit", "Cut", nullptr, UKeyCode (u'x', 0, kCommandModifier));
	manager.addCommand ("Edit", "Solo", nullptr, UKeyCode (u's', 0, 0));
	// addKey accepts a pair that has no command, which leaves F1 bound with nothing behind it for
	// the last check of this test.
	manager.addKey ("Ghost", "Never Registered", UKeyCode (0, kVKeyF1));

	Receiver handler (&scope.log, "handler");
	// With 0 from the handler and every window, nobody stops the command and the log shows the
	// whole route.
	handler.interpretAnswer = 0;
	manager.addHandler (&handler);
	scope.open ("doc", UWindow::kDocumentWindow, 0);
	scope.open ("panel", UWindow::kFloatingWindow, 0);
	DispatchWindow* popup = scope.open ("popup", UWindow::kPopupWindow, 0);

	// Nobody takes the command: the key with a modifier is still used, a
	// plain key goes on.
	UKeyCode pressed (u'x', 168, kCommandModifier);
	EXPECT_TRUE (manager.performKeyCommand (pressed)) << "nobody took it, the key is the command's";
	// The route is popup, floating panel, document window and then the added handlers, although
	// the popup was opened last.
	EXPECT_EQ (scope.log, (std::vector<std::string>{"popup:I:Edit/Cut", "panel:I:Edit/Cut", "doc:I:Edit/Cut",
	                                                 "handler:I:Edit/Cut"}));
	EXPECT_EQ (handler.lastKey, (int64)pressed.toInt ()) << "the key press travels with the action";
	scope.log.clear ();
	EXPECT_FALSE (manager.performKeyCommand (UKeyCode (u's', 0, 0))) << "a plain key nobody took goes on";
	EXPECT_EQ (scope.log, (std::vector<std::string>{"popup:I:Edit/Solo", "panel:I:Edit/Solo", "doc:I:Edit/Solo",
	                                                 "handler:I:Edit/Solo"}));

	// Any answer other than 0 ends the round, so the panel, the document and the handler are not
	// asked.
	popup->receiver.interpretAnswer = -1;
	scope.log.clear ();
	EXPECT_TRUE (manager.performKeyCommand (pressed)) << "a refusal uses the key";
	EXPECT_EQ (scope.log, (std::vector<std::string>{"popup:I:Edit/Cut"}));

	// A modal window answers alone, even with 0.
	DispatchWindow* modal = scope.open ("modal", UWindow::kModalDialog, 0);
	// While the session lasts, neither the windows behind nor the handler are asked. canPerform
	// takes the same route with a check, and the modal window's 0 makes it false.
	modal->modal = true;
	scope.log.clear ();
	EXPECT_TRUE (manager.performKeyCommand (pressed));
	EXPECT_FALSE (manager.findCommand ("Edit", "Cut")->canPerform (nullptr));
	EXPECT_EQ (scope.log, (std::vector<std::string>{"modal:I:Edit/Cut", "modal:C:Edit/Cut"}));
	modal->modal = false;

	// Modifier keys alone are never looked up; a key of an unknown command
	// is used up.
	scope.log.clear ();
	EXPECT_FALSE (manager.performKeyCommand (UKeyCode (0, kVKeyShift)));
	EXPECT_TRUE (manager.performKeyCommand (UKeyCode (0, kVKeyF1)));
	EXPECT_TRUE (scope.log.empty ());
	manager.removeHandler (&handler);
}

// A window only hidden stays listed with the desktop, in front of the main
// window: a popup, a panel closed by its close box, a dialog in its modal
// session. None of them is a command's target while hidden; the document
// window behind them gets the command, and a progress dialog hidden by its
// owner gives the main window its commands back.
TEST (CommandManager, HiddenWindowsNeverTakeCommands)
{
	struct Case
	{
		const char* who;
		int32 type;
		bool modal;
	};
	// In each case both windows would take the command, so the log alone tells which of them was
	// asked.
	for (const Case& c : {Case{"popup", UWindow::kPopupWindow, false}, Case{"panel", UWindow::kFloatingWindow, false},
	                      Case{"dialog", UWindow::kModalDialog, true}, Case{"doc2", UWindow::kDocumentWindow, false}})
	{
		CommandScope scope;
		scope.open ("main", UWindow::kDocumentWindow, 1);
		DispatchWindow* front = scope.open (c.who, c.type, 1);
		// The flag stays set after the window is hidden, so the dialog case proves that a hidden
		// window is passed over even while it still claims a modal session.
		front->modal = c.modal;
		auto record = adoptPtr (new GAction ("Transport", "Record"));
		EXPECT_EQ (record->interpret (true), 1) << c.who;
		EXPECT_EQ (scope.log, (std::vector<std::string>{std::string (c.who) + ":I:Transport/Record"}));
		// The qualified call runs the UView version itself and skips any override further down.
		front->UView::close (); // hidden, still listed
		ASSERT_TRUE (scope.desktop->containsWindow (front));
		scope.log.clear ();
		EXPECT_EQ (record->interpret (true), 1) << c.who;
		EXPECT_EQ (record->interpret (false), 1) << c.who;
		EXPECT_EQ (scope.log, (std::vector<std::string>{"main:I:Transport/Record", "main:C:Transport/Record"}))
		    << c.who;
	}

	// A real progress dialog on the headless platform: while it runs it
	// answers alone (and takes nothing); hidden, its session ends and the
	// main window hears the command again.
	CommandScope scope;
	scope.open ("main", UWindow::kDocumentWindow, 1);
	auto progress = adoptPtr (new UProgressDialog (u"Audio Mixdown...", nullptr, 0));
	progress->addRef (); // the reference its closing gives up
	ASSERT_TRUE (progress->open ());
	ASSERT_TRUE (progress->isInModalSession ());
	auto record = adoptPtr (new GAction ("Edit", "Record Enable All Tracks"));
	EXPECT_EQ (record->interpret (true), 0);
	EXPECT_TRUE (scope.log.empty ());
	// close hides the dialog and ends its session but leaves it on the desktop, so it can be
	// opened again; doClose at the end takes it off the list.
	progress->close ();
	EXPECT_TRUE (scope.desktop->containsWindow (progress.get ()));
	EXPECT_FALSE (progress->isInModalSession ()) << "a hidden window holds no modal session";
	EXPECT_EQ (record->interpret (true), 1);
	EXPECT_EQ (scope.log, (std::vector<std::string>{"main:I:Edit/Record Enable All Tracks"}));
	// Shown again, it is modal again.
	ASSERT_TRUE (progress->open ());
	EXPECT_TRUE (progress->isInModalSession ());
	EXPECT_EQ (record->interpret (true), 0);
	progress->doClose ();
	EXPECT_FALSE (scope.desktop->containsWindow (progress.get ()));
}

TEST (CommandManager, PerformingRecordsTheLastCommandAndHonoursInactive)
{
	// No window is opened in this test, so the log holds the handler's entries alone.
	ManagerScope scope;
	GCommandManager& manager = scope.manager;
	std::vector<std::string> log;
	Receiver handler (&log, "h");
	manager.addHandler (&handler);

	GCommand* cut = manager.addCommand ("Edit", "Cut", nullptr, UKeyCode (u'x', 0, kCommandModifier));
	GCommand* save = manager.addCommand ("File", "Save", nullptr, kCommandS);
	EXPECT_EQ (cut->perform (0), 1);
	EXPECT_EQ (handler.lastKey, 0) << "no key: no key attribute";
	EXPECT_EQ (save->perform (0), 1);
	const char8* category = nullptr;
	const char8* name = nullptr;
	// Save ran after Cut, yet Cut is still reported.
	EXPECT_EQ (manager.getLastCommand (&category, &name), 0);
	EXPECT_STREQ (name, "Cut") << "File commands never become the last command";
	EXPECT_EQ (GCommand::lastCommand ().countKeys (), 1);

	GCommand* copy = manager.addCommand ("Edit", "Copy");
	// An inactive command answers -1 without asking any handler, but it still becomes the last
	// command.
	copy->setFlags (GCommand::kActive, false);
	log.clear ();
	EXPECT_EQ (copy->perform (0), -1);
	EXPECT_TRUE (log.empty ());
	EXPECT_STREQ (GCommand::lastCommand ().getName ().text8 (), "Copy") << "stored before the activity test";

	// A value bound to a command runs it when it turns on.
	log.clear ();
	auto button = adoptPtr (new UIntValue (0, 1));
	// The first update sees the value at 0 and runs nothing, the second sees 1 and runs Cut, hence
	// a single log entry for two calls.
	cut->updateFrom (button.get (), 0);
	button->setValue (1);
	cut->updateFrom (button.get (), 0);
	EXPECT_EQ (log, (std::vector<std::string>{"h:I:Edit/Cut"}));

	// Hiding: the standard items stay; registered service commands never hide.
	EXPECT_FALSE (save->canHideMenuItem ());
	EXPECT_TRUE (manager.addCommand ("Audio", "Bounce")->canHideMenuItem ());
	// Registering an existing command through the service succeeds with 0 and turns its hiding
	// off.
	EXPECT_EQ (manager.registerCommand ("Audio", "Bounce"), 0);
	EXPECT_FALSE (manager.findCommand ("Audio", "Bounce")->canHideMenuItem ());
	EXPECT_FALSE (GCommand::isAllowedInMacro ("Edit", "Undo"));
	EXPECT_TRUE (GCommand::isAllowedInMacro ("Edit", "Cut"));
	manager.removeHandler (&handler);
}

TEST (CommandManager, ActionsPerformedInsideTheIdleStepWaitOnePass)
{
	CommandScope scope;
	GCommandManager& manager = scope.manager;
	Receiver handler (&scope.log, "h");
	manager.addHandler (&handler);
	GCommand* cut = manager.addCommand ("Edit", "Cut");

	// Performs the command from within the Idle message, which is the only way to reach the
	// deferred path tested here.
	struct IdleRunner : CmObject
	{
		GCommand* command;
		int32 result = 0;
		int32 handleMessage (FMessage* message) override
		{
			// Once perform has returned something other than 0, later Idle messages do nothing, so
			// the command is not queued twice.
			if (message->hasId ("Idle") && result == 0)
				result = command->perform (0);
			return 0;
		}
	} runner;
	runner.command = cut;
	scope.controller.addIdleClient (&runner);
	scope.controller.idle (false);
	// The runner is a local object and must leave the controller before the test returns.
	scope.controller.removeIdleClient (&runner);
	// perform already reports 1 although the handler has heard nothing yet; the action itself
	// arrives with dispatchPending.
	EXPECT_EQ (runner.result, 1);
	EXPECT_TRUE (scope.log.empty ()) << "not within the step's own delivery pass";
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (scope.log, (std::vector<std::string>{"h:I:Edit/Cut"}));
	manager.removeHandler (&handler);
}

// The reference count is a constant and release deletes nothing, so these handlers can live on the
// test's stack.
struct PlugHandler : IPlugCommandHandler
{
	tresult answer = 0;
	std::vector<std::string> heard;
	tresult queryInterface (const TUID, void**) override { return kNoInterface; }
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	tresult interpretCommand (const char8* category, const char8* name, bool checkOnly) override
	{
		// Noted before answering, so requests this handler declines are listed too.
		heard.push_back (std::string (checkOnly ? "C:" : "I:") + category + "/" + name);
		return answer;
	}
};

TEST (CommandManager, CommandServiceForComponentsAndOtherThreads)
{
	CommandScope scope;
	GCommandManager& manager = scope.manager;
	IActionManager2* service = nullptr;
	ASSERT_EQ (manager.queryInterface (GCommandManager::kClassId2, (void**)&service), kResultOk);

	PlugHandler first, second;
	// The codes differ from those of the windows: here 0 means done and 1 passes the command on.
	// The first handler's 1 leads to the second, whose 4 becomes the result of executeCommand.
	first.answer = 1; // not handled: the next one decides
	second.answer = 4;
	EXPECT_EQ (service->addCommandHandler (&first), 0);
	EXPECT_EQ (service->addCommandHandler (&second), 0);
	// A pointer that was never added is answered with 1.
	EXPECT_EQ (service->removeCommandHandler (reinterpret_cast<IPlugCommandHandler*> (&scope)), 1);
	EXPECT_EQ (service->registerCommand ("Plug", "Freeze"), 0);
	EXPECT_EQ (service->isCommandEnabled ("Plug", "Freeze"), 1) << "refused by the second handler";
	EXPECT_EQ (service->executeCommand ("Plug", "Freeze"), 4);
	second.answer = 0;
	EXPECT_EQ (service->executeCommand ("Plug", "Unknown"), 0) << "unknown commands run through a temporary one";
	// The first handler hears everything, since it is asked first each time: one check from
	// isCommandEnabled and two runs from executeCommand.
	EXPECT_EQ (first.heard, (std::vector<std::string>{"C:Plug/Freeze", "I:Plug/Freeze", "I:Plug/Unknown"}));

	int32 category = service->findCategoryIndex ("Plug");
	const char8* text = nullptr;
	EXPECT_EQ (service->getCommandName (category, 0, &text), 0);
	EXPECT_STREQ (text, "Freeze");
	EXPECT_EQ (service->findCommandIndex (category, "Freeze"), 0);
	// Each miss has its own answer: -1 for an unknown name, 2 for a command index outside the
	// category, -1 for an unknown category index.
	EXPECT_EQ (service->findCommandIndex (category, "None"), -1);
	EXPECT_EQ (service->getCommandName (category, 5, &text), 2);
	EXPECT_EQ (service->countCommands (99), -1);

	EXPECT_EQ (service->removeCommandHandler (&first), 0);
	EXPECT_EQ (service->removeCommandHandler (&second), 0);
}

TEST (CommandManager, MenusShowTheBoundKeys)
{
	CommandScope scope;
	GCommandManager& manager = scope.manager;
	GCommand* save = manager.addCommand ("File", "Save", nullptr, kCommandS);
	GCommand* close = manager.addCommand ("File", "Close");
	auto* bar = new UMenuBar;
	auto* file = new UMenu (u"File");
	auto* recent = new UMenu (u"Recent");
	UCommandMenuItem* saveItem = file->appendItem (u"Save", 0, save);
	UCommandMenuItem* closeItem = recent->appendItem (u"Close", 0, close);
	// Close has no binding, so this shortcut set by hand has to be gone after updateMenus.
	closeItem->setKeyCode (UKeyCode (u'w', 0, kCommandModifier));
	file->appendItem (recent);
	bar->addMenu (file);
	scope.controller.setMenuBar (bar);

	manager.updateMenus ();
	UKeyCode shown;
	ASSERT_TRUE (saveItem->getKeyCode (shown));
	EXPECT_EQ (shown.character, u'S') << "shown upper-case";
	EXPECT_EQ (shown.modifiers, kCommandModifier);
	EXPECT_FALSE (closeItem->getKeyCode (shown)) << "no binding, no shortcut, also in submenus";

	// Writes the given key straight onto the command's items, even though the manager holds no
	// such binding.
	manager.updateMenuShortcuts (close, UKeyCode (u'q', 0, kCommandModifier));
	ASSERT_TRUE (closeItem->getKeyCode (shown));
	EXPECT_EQ (shown.character, u'Q');

	// Items made from commands through the menu model: title, key, and
	// hidden while a command that may hide is inactive.
	UCommandMenuItem* saveAgain = file->appendCommandItem ("File", "Save");
	ASSERT_TRUE (saveAgain);
	EXPECT_EQ (saveAgain->getTitle (), String (u"Save"));
	ASSERT_TRUE (saveAgain->getKeyCode (shown));
	EXPECT_EQ (shown.character, u'S');
	EXPECT_FALSE (saveAgain->getFlags () & UMenuItem::kHidden);
	// Bounce may hide and is made inactive before its item exists, so the item starts out hidden,
	// while the active Save stays visible.
	manager.addCommand ("Audio", "Bounce")->setFlags (GCommand::kActive, false);
	UCommandMenuItem* bounce = file->appendCommandItem ("Audio", "Bounce");
	ASSERT_TRUE (bounce);
	EXPECT_TRUE (bounce->getFlags () & UMenuItem::kHidden);
	EXPECT_NE (file->appendCommandItem ("Audio", "New One"), nullptr) << "made when missing";
	EXPECT_NE (manager.findCommand ("Audio", "New One"), nullptr);
	// Takes the menus from the controller while the commands their items point to still exist.
	scope.controller.setMenuBar (nullptr);
}

} // namespace

TEST (CommandManager, MenusAndControlsReachCommandsThroughTheServiceTable)
{
	// No controller is created here: the menu reaches the manager through the table returned by
	// uiServices.
	uitest::HeadlessScope scope;
	commandtest::ManagerScope commands;
	GCommand* open = commands.manager.addCommand ("File", "Open", u"Open...", UKeyCode (u'o', 0, 4));
	ASSERT_NE (open, nullptr);

	auto menu = adoptPtr (new UMenu (u"File"));
	UCommandMenuItem* item = menu->appendCommandItem ("File", "Open");
	ASSERT_NE (item, nullptr);
	// The item points at the registered command itself; no second one is made for the same pair.
	EXPECT_EQ (item->getTarget (), open);
	EXPECT_EQ (item->getTitle ().compare (ConstString (u"Open...")), 0) << "the command's title";
	UKeyCode key;
	ASSERT_TRUE (item->getKeyCode (key));
	EXPECT_EQ (key.character, u'O') << "a lower-case letter is shown upper-cased";
	// A key counts as a command key only when it is bound: o is, p with the same modifier is not.
	EXPECT_TRUE (uiServices ().isKeyCommand (UKeyCode (u'o', 0, 4)));
	EXPECT_FALSE (uiServices ().isKeyCommand (UKeyCode (u'p', 0, 4)));
	EXPECT_NE (menu->appendCommandItem ("File", "New"), nullptr) << "made when missing";
}
