/*
 * Checks both registries on a headless platform, from registration through delivery to the removal
 * of the last entry. Stub handlers and hooks append to one shared log, so comparing that log
 * proves who was called, in which order and with which values. The stubs live on the stack and the
 * registries only borrow them, so each test removes what it added before it ends. That also lets
 * the tests check that the global pointers return to null.
 */
#include "ui/events/ueventhandlerregistry.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/uwindow.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A handler with a fixed answer that logs its name per key press; the other events keep the
// do-nothing defaults of IEventHandler.
struct Handler : IEventHandler
{
	std::string name;
	bool answer;
	std::vector<std::string>* log;
	Handler (std::string n, bool a, std::vector<std::string>& l) : name (std::move (n)), answer (a), log (&l) {}
	bool onKeyDown (const UKeyCode&) override
	{
		log->push_back (name);
		return answer;
	}
};

// A user-interface hook answering a fixed code and logging what it saw.
struct Hook : IUserInterfaceEventHook
{
	std::string name;
	tresult answer;
	std::vector<std::string>* log;
	Hook (std::string n, tresult a, std::vector<std::string>& l) : name (std::move (n)), answer (a), log (&l) {}
	tresult queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	// The count is fixed at 1 and nothing is deleted, because the test function owns the hook on
	// its stack.
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	tresult onKeyDown (char16 character, uint8 virtualKey, uint8 modifiers) override
	{
		// Gives entries such as "watcher key k 4": name, character and modifier bits.
		log->push_back (name + " key " + std::string (1, (char)character) + " " + std::to_string (modifiers));
		return answer;
	}
	tresult onMouseDown (IWindow* window, int32 x, int32 y, int32 clicks) override
	{
		log->push_back (name + " down " + std::to_string (x) + "," + std::to_string (y) + " x" + std::to_string (clicks));
		return answer;
	}
	tresult onMouseMove (IWindow*, int32, int32) override
	{
		log->push_back (name + " move");
		return answer;
	}
};

// Logs commands as category and name joined by a slash, for example "File/Save".
struct AppHook : IApplicationEventHook
{
	std::vector<std::string>* log;
	explicit AppHook (std::vector<std::string>& l) : log (&l) {}
	tresult queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	tresult onCommand (const char8* category, const char8* name, const char16*) override
	{
		log->push_back (std::string (category) + "/" + name);
		return kResultOk;
	}
};

struct EventHooksTest : ::testing::Test
{
	// Members are built in declaration order, so the headless platform is up before the registry
	// is requested. The registry pointer is borrowed; the singleton list keeps the object.
	uitest::HeadlessScope scope;
	std::vector<std::string> log;
	IEventHookRegistry* registry = PlugEventHandler::getInstance (true);
};

TEST_F (EventHooksTest, HandlersAreAllCalledAndOneTrueConsumes)
{
	// Holds only if nothing earlier in the process left a handler listed.
	EXPECT_EQ (UEventHandlerRegistry::sEventHandler, nullptr);
	Handler first ("first", true, log);
	Handler second ("second", false, log);
	UEventHandlerRegistry::addHandler (&first);
	UEventHandlerRegistry::addHandler (&second);
	ASSERT_NE (UEventHandlerRegistry::sEventHandler, nullptr);
	// The first handler answers true, yet the log shows that the second was called as well; one
	// true is enough for the combined answer.
	EXPECT_TRUE (UEventHandlerRegistry::sEventHandler->onKeyDown (UKeyCode (u'a')));
	EXPECT_EQ (log, (std::vector<std::string>{"first", "second"}));

	UEventHandlerRegistry::removeHandler (&first);
	UEventHandlerRegistry::removeHandler (&first); // not registered: nothing
	// The second handler is still listed, so the registry exists; its false is now the whole
	// answer.
	EXPECT_FALSE (UEventHandlerRegistry::sEventHandler->onKeyDown (UKeyCode (u'a')));
	UEventHandlerRegistry::removeHandler (&second);
	EXPECT_EQ (UEventHandlerRegistry::sEventHandler, nullptr);
	EXPECT_EQ (UEventHandlerRegistry::sInstance, nullptr);
}

// A hook answering 0 stops the hooks after it and consumes the key before
// the keyboard hooks and the windows see it; 1 and 3 let it go on.
TEST_F (EventHooksTest, AHookWatchesAndConsumesAKey)
{
	UController controller (1);
	struct KeyboardHook : IKeyboardHook
	{
		int32 seen = 0;
		bool onKeyDown (const UKeyCode&) override { return ++seen, false; }
		bool onKeyUp (const UKeyCode&) override { return false; }
	} keyboard;
	controller.addKeyboardHook (&keyboard);

	Hook watcher ("watcher", 1, log);
	Hook notImplemented ("quiet", 3, log);
	Hook consumer ("consumer", 0, log);
	Hook after ("after", 1, log);
	registry->addUserInterfaceEventHook (&watcher);
	registry->addUserInterfaceEventHook (&notImplemented);
	registry->addUserInterfaceEventHook (&watcher); // listed once
	// Answers 1 and 3 do not consume, so the key goes on to the keyboard hook. The watcher appears
	// once in the log although it was added twice.
	EXPECT_FALSE (controller.dispatchKeyDown (UKeyCode (u'k', 0, kCommandModifier)));
	EXPECT_EQ (keyboard.seen, 1);
	EXPECT_EQ (log, (std::vector<std::string>{"watcher key k 4", "quiet key k 4"}));

	registry->addUserInterfaceEventHook (&consumer);
	registry->addUserInterfaceEventHook (&after);
	// Emptied so that the next comparison covers the second key press alone.
	log.clear ();
	EXPECT_TRUE (controller.dispatchKeyDown (UKeyCode (u'k', 0, kCommandModifier)));
	// Still 1 from the first press: the consumer took the key before the keyboard hook could count
	// it. The hook named "after" is missing from the log for the same reason.
	EXPECT_EQ (keyboard.seen, 1);
	EXPECT_EQ (log, (std::vector<std::string>{"watcher key k 4", "quiet key k 4", "consumer key k 4"}));

	// The same through the headless platform's native key event (Ctrl+k).
	log.clear ();
	HeadlessKeyEvent ctrlK;
	ctrlK.keysym = u'k';
	ctrlK.keyCode = 45;
	ctrlK.state = kNativeControl;
	scope.platform ().postKey (ctrlK, true);
	scope.platform ().advance (1);
	// The log was emptied before, so this entry stems from the native event. It ends in 4 as
	// above: the native control state arrives as the command modifier.
	EXPECT_EQ (log.back (), "consumer key k 4");
	EXPECT_EQ (keyboard.seen, 1);

	for (Hook* hook : {&watcher, &notImplemented, &consumer, &after})
		EXPECT_EQ (registry->removeUserInterfaceEventHook (hook), kResultOk);
	// The one removal in the loop was enough for the watcher despite its two adds, so another
	// finds no entry.
	EXPECT_EQ (registry->removeUserInterfaceEventHook (&watcher), kInvalidArgument);
	// The last hook gone and no other handler: the registry goes too.
	EXPECT_EQ (UEventHandlerRegistry::sEventHandler, nullptr);
	controller.removeKeyboardHook (&keyboard);
}

TEST_F (EventHooksTest, MouseHooksGetTheWindowPosition)
{
	UController controller (1);
	Hook hook ("hook", 0, log);
	registry->addUserInterfaceEventHook (&hook);
	auto window = adoptPtr (new uitest::TestWindow);
	window->setPosition (UPoint (100, 50));
	scope.platform ().setMousePosition (Point (130, 70));
	// The hook gets coordinates relative to the window: 130 - 100 = 30 and 70 - 50 = 20. Its
	// answer 0 makes the call return true.
	EXPECT_TRUE (UEventHandlerRegistry::sEventHandler->onMouseDown (window.get (), 2));
	// The hook would consume a move and log "hook move"; false and the unchanged log show that it
	// was not called without a window.
	EXPECT_FALSE (UEventHandlerRegistry::sEventHandler->onMouseMove (nullptr));
	EXPECT_EQ (log, (std::vector<std::string>{"hook down 30,20 x2"}));
	registry->removeUserInterfaceEventHook (&hook);
}

TEST_F (EventHooksTest, ApplicationHooksHearEveryReport)
{
	AppHook hook (log);
	registry->addApplicationEventHook (&hook);
	registry->addApplicationEventHook (&hook); // twice: hears everything twice
	ASSERT_NE (PlugEventHandler::sApplicationEventHook, nullptr);
	PlugEventHandler::sApplicationEventHook->onCommand ("File", "Save", u"Save");
	EXPECT_EQ (log, (std::vector<std::string>{"File/Save", "File/Save"}));

	EXPECT_EQ (registry->removeApplicationEventHook (&hook), kResultOk);
	// One of the two entries remains, so reports are still accepted; the pointer becomes null with
	// the second removal.
	EXPECT_NE (PlugEventHandler::sApplicationEventHook, nullptr);
	EXPECT_EQ (registry->removeApplicationEventHook (&hook), kResultOk);
	EXPECT_EQ (PlugEventHandler::sApplicationEventHook, nullptr);
	EXPECT_EQ (registry->removeApplicationEventHook (&hook), kInvalidArgument);
}

TEST_F (EventHooksTest, RegistryByInterfaceId)
{
	FUnknown* created = ClassFactory::instance ()->createInstance (IEventHookRegistry::iid.toTUID ());
	ASSERT_NE (created, nullptr);
	// Asking by ID returns the existing singleton, compared as FUnknown pointers. The release
	// gives back only the reference added for this request.
	EXPECT_EQ (created, static_cast<FUnknown*> (registry));
	created->release ();
}

} // namespace
