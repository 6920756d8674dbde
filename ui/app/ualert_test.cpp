#include "ui/app/ualertcontroller.h"

#include "core/classfactory.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/desktop/uwindow.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/utimer.h"
#include "ui/controls/uprogressdialog.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "values/ustringvalue.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

std::u16string text (const String& s)
{
	return std::u16string (s.text16 (), s.length ());
}

} // namespace

TEST (Alerts, ControllerOffersValuesAndConditionsByItsArguments)
{
	uitest::HeadlessScope scope;
	struct Case
	{
		const char* what;
		const char16* b2;
		const char16* b3;
		bool flag;
		int32 kind;
		std::vector<std::string> conditions; // those that hold
	};
	const Case cases[] = {
	    {"one button", nullptr, nullptr, false, 0, {"skipAddStandardButtons", "isWarning"}},
	    {"two buttons and the box", u"No", nullptr, true, 1,
	     {"skipAddStandardButtons", "hasButton2", "hasNotAgainOption", "isQuestion"}},
	    {"three buttons", u"No", u"Cancel", false, 2,
	     {"skipAddStandardButtons", "hasButton2", "hasButton3", "isInformation"}},
	};
	const char* all[] = {"skipAddStandardButtons", "hasButton2", "hasButton3", "hasNotAgainOption",
	                     "hasMessageView", "isWarning", "isQuestion", "isInformation", "unknown"};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		bool flag = false;
		auto alert = IPtr<UAlertController>::adopt (
		    new UAlertController (u"Save?", nullptr, c.kind, nullptr, c.b2, c.b3, c.flag ? &flag : nullptr));
		std::vector<std::string> holding;
		for (const char* name : all)
			if (alert->testCondition (name))
				holding.push_back (name);
		EXPECT_EQ (holding, c.conditions);
		EXPECT_EQ (text (alert->getButtonTitle (1)), u"OK") << "a missing first title is OK";
		EXPECT_TRUE (alert->findValue ("button1"));
		EXPECT_EQ (alert->findValue ("button3") != nullptr, c.b3 != nullptr);
		auto* message = FCast<UStringValue> (static_cast<FObject*> (alert->findValue ("message")));
		ASSERT_TRUE (message);
		EXPECT_EQ (message->getTag (), 100);
		EXPECT_EQ (text (message->getText ()), u"Save?");
		EXPECT_EQ (alert->findValue ("message"), message) << "made once";
	}
}

TEST (Alerts, ButtonsEndTheAlertAndTheBoxWritesTheFlag)
{
	uitest::HeadlessScope scope;
	bool notAgain = false;
	auto alert = IPtr<UAlertController>::adopt (
	    new UAlertController (u"Remove?", nullptr, 3, u"Remove", u"Keep", nullptr, &notAgain));
	int32 closes = 0;
	alert->setCloseRequest ([&] { closes++; });

	// Titles go to the controls bound to the values; a kind above 2 has no
	// default text for the box.
	auto button = IPtr<UView>::adopt (new UView (URect (0, 0, 80, 20)));
	auto box = IPtr<UView>::adopt (new UView (URect (0, 0, 80, 20)));
	auto name2 = IPtr<CmString>::adopt (new CmString ("button2"));
	auto nameBox = IPtr<CmString>::adopt (new CmString ("notAgain"));
	alert->viewCreated (button.get (), name2.get ());
	alert->viewCreated (box.get (), nameBox.get ());
	EXPECT_EQ (text (button->getName ()), u"Keep");
	EXPECT_TRUE (box->getName ().isEmpty ());
	EXPECT_STREQ (UAlertController::getIconName (3), "kIconAsterisk");
	EXPECT_EQ (std::u16string (UAlertController::getDefaultNotAgainText (1)), u"Please, don't ask again.");

	alert->findValue ("notAgain")->setValueAndNotify (1);
	EXPECT_TRUE (notAgain);
	EXPECT_EQ (alert->getResult (), 0);
	EXPECT_EQ (closes, 0);
	alert->findValue ("button2")->setValueAndNotify (1);
	EXPECT_EQ (alert->getResult (), 2);
	EXPECT_EQ (closes, 1);
}

namespace
{

/** What the scripted user does with the next alert window. */
struct AlertScript
{
	const char16* press[2] = {nullptr, nullptr}; // control titles, in order
	bool closeWithoutButton = false;
	UValue* watched = nullptr; // its enabled state is kept as the alert shows
	bool watchedEnabled = true;
	std::vector<std::pair<std::u16string, URect>> seen; // controls and icon by name
	UPoint size; // the window's client area
};
AlertScript* script = nullptr;

void answer (UWindow* window)
{
	if (script->watched)
		script->watchedEnabled = script->watched->isEnabled ();
	script->size = UPoint (window->getClientRect ().getWidth (), window->getClientRect ().getHeight ());
	for (int32 i = 0; i < window->countChildren (); i++)
	{
		UView* view = window->getChildAt (i);
		script->seen.emplace_back (text (view->getName ()), view->getFrame ());
	}
	for (const char16* title : script->press)
		for (int32 i = 0; title && i < window->countChildren (); i++)
			if (text (window->getChildAt (i)->getName ()) == title)
				window->getChildAt (i)->onMouseDown (UPoint (1, 1));
	if (script->closeWithoutButton)
		UWindow::postClose (window);
}

struct AlertScope : uitest::HeadlessScope
{
	UController controller {1};
	AlertScript answers;
	AlertScope ()
	{
		script = &answers;
		setAlertObserver (answer);
	}
	~AlertScope ()
	{
		setAlertObserver (nullptr);
		script = nullptr;
	}
	const URect* frameOf (const std::u16string& name) const
	{
		for (const auto& [seenName, frame] : answers.seen)
			if (seenName == name)
				return &frame;
		return nullptr;
	}
};

} // namespace

TEST (Alerts, RunModallyAndAnswerTheButtonPressed)
{
	AlertScope scope;
	scope.answers.press[0] = u"Keep";
	EXPECT_EQ (runAlert (u"Remove the take?", 1, u"Remove", u"Keep", u"Cancel"), 2);
	const URect* keep = scope.frameOf (u"Keep");
	const URect* remove = scope.frameOf (u"Remove");
	const URect* cancel = scope.frameOf (u"Cancel");
	ASSERT_TRUE (keep && remove && cancel);
	EXPECT_EQ (keep->left, 10 + 84) << "with three buttons the second stands left, after the placeholder";
	EXPECT_LT (cancel->left, remove->left);
	EXPECT_GT (cancel->left, keep->right);

	scope.answers = AlertScript ();
	scope.answers.press[0] = u"OK";
	EXPECT_EQ (runAlert (u"Done.", 2, nullptr, u"Show"), 1);
	const URect* show = scope.frameOf (u"Show");
	const URect* ok = scope.frameOf (u"OK");
	ASSERT_TRUE (show && ok);
	EXPECT_EQ (show->right + 5, ok->left) << "two buttons both stand at the right";
	EXPECT_TRUE (scope.frameOf (u"icon"));

	// The box writes the flag; closing without a button answers 0.
	bool notAgain = false;
	scope.answers = AlertScript ();
	scope.answers.press[0] = u"Please, don't ask again.";
	scope.answers.press[1] = u"Yes";
	EXPECT_EQ (runAlert (u"Go on?", 1, u"Yes", u"No", nullptr, &notAgain), 1);
	EXPECT_TRUE (notAgain);
	notAgain = false;
	scope.answers = AlertScript ();
	scope.answers.closeWithoutButton = true;
	EXPECT_EQ (runAlert (u"Go on?", 1, u"Yes", u"No", nullptr, &notAgain), 0);
	EXPECT_FALSE (notAgain);

	// A platform without the icon leaves its place empty.
	HeadlessServices::setIconsAvailable (false);
	scope.answers = AlertScript ();
	scope.answers.closeWithoutButton = true;
	EXPECT_EQ (runAlert (u"No icon", 0), 0);
	EXPECT_FALSE (scope.frameOf (u"icon"));
}

// An operation refused or failed before it closes its progress window
// tells so in an alert over that window: the alert is the one to answer,
// the window beneath shows its abort button greyed until the alert ends
// (nested alerts too); a progress window that no longer shows is left alone.
TEST (Alerts, AnAlertOverAProgressWindowGreysItsAbortWhileItShows)
{
	AlertScope scope;
	bool cancel = false;
	auto progress = adoptPtr (new UProgressDialog (u"Audio Mixdown...", &cancel, 0));
	progress->open ();
	UValue* abort = progress->getProcessController ()->findValueByTag (UProcessDialogController::kAbort);
	ASSERT_TRUE (abort && abort->isEnabled ());
	scope.answers.watched = abort;
	scope.answers.closeWithoutButton = true;
	runAlert (u"Not enough space on disk available for export!", 0);
	EXPECT_FALSE (scope.answers.watchedEnabled) << "the abort beneath the alert takes no click";
	EXPECT_TRUE (abort->isEnabled ()) << "given back when the alert ends";

	progress->setCovered (true); // an outer alert still shows
	scope.answers.watchedEnabled = true;
	runAlert (u"Inner", 0);
	EXPECT_FALSE (scope.answers.watchedEnabled);
	EXPECT_FALSE (abort->isEnabled ()) << "the outer alert still covers it";
	progress->setCovered (false);
	EXPECT_TRUE (abort->isEnabled ());

	progress->close ();
	scope.answers.watchedEnabled = false;
	runAlert (u"After", 0);
	EXPECT_TRUE (scope.answers.watchedEnabled) << "a closed progress window is not covered";
	EXPECT_FALSE (cancel);
}

// The alerts of a kind the libraries below ask for (the foundation's
// runAlert) show this window, with the box where they pass a flag; while
// the services carry an alert hook, it answers instead, told the kind.
TEST (Alerts, TheFoundationsAlertsOfAKindShowTheWindowAndItsBox)
{
	AlertScope scope;
	bool notAgain = false;
	scope.answers.press[0] = u"Please, don't ask again.";
	scope.answers.press[1] = u"Discard";
	EXPECT_EQ (runAlert (u"Discard the plug-in?", AlertKind::kQuestion, u"Discard", u"Keep", nullptr, &notAgain), 1);
	EXPECT_TRUE (notAgain);
	EXPECT_TRUE (scope.frameOf (u"Keep"));

	scope.answers = AlertScript ();
	scope.answers.press[0] = u"OK";
	EXPECT_EQ (runAlert (u"Saved.", AlertKind::kInformation, u"OK"), 1);
	EXPECT_TRUE (scope.frameOf (u"OK"));
	EXPECT_FALSE (scope.frameOf (u"Please, don't ask again.")) << "no flag, no box";

	scope.answers = AlertScript ();
	std::vector<int32> kinds;
	uiServices ().runAlert = [&kinds] (const char16*, int32 kind, const char16*, const char16*) {
		kinds.push_back (kind);
		return 2;
	};
	EXPECT_EQ (runAlert (u"Replace?", AlertKind::kQuestion, u"Replace", u"No"), 2);
	EXPECT_EQ (runAlert (u"Full.", AlertKind::kWarning), 2);
	uiServices ().runAlert = nullptr;
	EXPECT_EQ (kinds, (std::vector<int32> {1, 0}));
	EXPECT_TRUE (scope.answers.seen.empty ()) << "no window while the hook answers";
}

// A message of several lines, or one line wider than the limit, gets the
// height its rows need: nothing of it is cut, the buttons stay below it.
TEST (Alerts, AMessageOfManyLinesIsShownWhole)
{
	AlertScope scope;
	const std::u16string lines = u"These files could not be found:\n/a/b/One.wav\n/a/b/Two.wav\n/a/b/Three.wav\n"
	                             u"/a/b/Four.wav\n\nTheir events stay silent.";
	std::u16string wide;
	for (int i = 0; i < 40; i++)
		wide += u"a long message ";
	for (const std::u16string& message : {lines, wide})
	{
		scope.answers = AlertScript ();
		scope.answers.press[0] = u"OK";
		EXPECT_EQ (runAlert (message.c_str (), 0, u"OK"), 1);
		const URect* shown = scope.frameOf (message.c_str ());
		const URect* ok = scope.frameOf (u"OK");
		ASSERT_TRUE (shown && ok);
		EXPECT_GT (shown->getHeight (), 64) << "taller than the icon";
		EXPECT_LE (shown->getWidth (), 800);
		EXPECT_GE (ok->top, shown->bottom);
	}
}

// The buttons and the box stand as high as the buttons of every dialog of
// the skin, and the buttons at least as wide: the dialog scheme's sizes,
// whatever the skin sets them to (before, the alert's own 20 pixels), the
// window sized to them. The box is as wide as its title (it was cut at 128
// pixels).
TEST (Alerts, TheButtonsTakeTheSkinsDialogButtonSize)
{
	AlertScope scope;
	IPtr<UScheme> before = IPtr<UScheme>::share (UScheme::getDialog ());
	auto scheme = IPtr<UScheme>::adopt (new UScheme ());
	for (const auto& [height, width] : {std::pair (28, 82), std::pair (34, 96)})
	{
		scheme->setSize (UScheme::kButtonHeightSize, height);
		scheme->setSize (UScheme::kButtonWidthSize, width);
		UScheme::setDialog (scheme.get ());
		bool notAgain = false;
		scope.answers = AlertScript ();
		scope.answers.press[0] = u"No";
		EXPECT_EQ (runAlert (u"Remove the take?", 1, u"Yes", u"No", nullptr, &notAgain), 2);
		const URect* yes = scope.frameOf (u"Yes");
		const URect* no = scope.frameOf (u"No");
		const URect* box = scope.frameOf (u"Please, don't ask again.");
		ASSERT_TRUE (yes && no && box);
		EXPECT_EQ (UScheme::dialogButtonHeight (scheme.get ()), height);
		for (const URect* button : {yes, no})
		{
			EXPECT_EQ (button->getHeight (), height);
			EXPECT_GE (button->getWidth (), width);
		}
		EXPECT_EQ (yes->getWidth (), no->getWidth ()) << "short titles: both the least width";
		EXPECT_EQ (box->getHeight (), height);
		URect title;
		scheme->getFont (1).getStringBounds (u"Please, don't ask again.", title);
		EXPECT_GT (box->getWidth (), title.getWidth () + 13) << "a box to tick and its title whole";
		EXPECT_LE (box->right, scope.answers.size.x - 10) << "inside the window";
		EXPECT_GE (yes->top, box->bottom);
		EXPECT_EQ (scope.answers.size.y, yes->bottom + 10) << "the window ends a margin below the buttons";
	}
	UScheme::setDialog (before.get ());
	EXPECT_EQ (UScheme::dialogButtonHeight (nullptr), 28) << "without a scheme, the built-in size";
}

TEST (Alerts, ComponentsReachTheServiceUnlessBlocked)
{
	AlertScope scope;
	FUnknown* service = ClassFactory::instance ()->createInstance (kAlertClassID.toTUID ());
	ASSERT_TRUE (service);
	void* face = nullptr;
	ASSERT_EQ (service->queryInterface (IAlert::iid, &face), kResultOk);
	scope.answers.press[0] = u"No";
	EXPECT_EQ (static_cast<IAlert*> (face)->askQuestion (u"Sure?", u"Yes", u"No", nullptr, nullptr), 2);
	scope.controller.setModalBlocked (true);
	EXPECT_EQ (ClassFactory::instance ()->createInstance (kAlertClassID.toTUID ()), nullptr);
	scope.controller.setModalBlocked (false);
}

// A long line is drawn row by row, each within the width: broken between
// words with nothing lost or reordered, a word wider than the width broken
// where it must be; a line that fits stays one row.
TEST (Alerts, ALongLineBreaksIntoRowsWithinTheWidth)
{
	AlertScope scope;
	UFont font;
	auto widthOf = [&] (const std::u16string& row) {
		URect bounds;
		font.getStringBounds (row.c_str (), bounds);
		return bounds.getWidth ();
	};
	const std::u16string words =
	    u"The audio device \"JACK Audio\" went away during the recording: the takes end where its audio ended.";
	const std::u16string word (60, u'w');
	const int32 width = widthOf (u"The audio device \"JACK") + 2;
	struct Case
	{
		std::u16string line;
		std::u16string joiner;
	};
	for (const Case& c : {Case {words, u" "}, Case {word, u""}})
	{
		const std::vector<std::u16string> rows = wrapAlertLine (font, c.line, width);
		EXPECT_GT (rows.size (), size_t (2));
		std::u16string joined;
		for (const std::u16string& row : rows)
		{
			EXPECT_LE (widthOf (row), width) << String (row.c_str ()).text8 ();
			EXPECT_FALSE (row.empty () || row.front () == u' ');
			joined += (joined.empty () ? u"" : c.joiner) + row;
		}
		EXPECT_EQ (joined, c.line);
	}
	EXPECT_EQ (wrapAlertLine (font, u"Fits.", width), std::vector<std::u16string> {u"Fits."});
}

namespace
{

/** Counts the messages it hears by id; runs what is set for "Idle". */
struct Counter : CmObject
{
	int32 idles = 0;
	int32 timers = 0;
	std::function<void ()> onIdle;
	int32 handleMessage (FMessage* message) override
	{
		if (message->hasId ("Timer"))
			timers++;
		else if (message->hasId ("Idle"))
		{
			idles++;
			if (onIdle)
				onIdle ();
		}
		return 1;
	}
};

UWindow* shownAlert = nullptr;
void noteShownAlert (UWindow* window)
{
	shownAlert = window;
}

} // namespace

// An alert raised inside the idle step (an idle client telling a stop from
// the tick: the full disk's, a lost device) left every idle client out
// while it was up: its loop's idle steps found the step running and skipped
// them, so the meters stood still until it was answered. The clients not on
// the stack now run in its loop; the one that opened it is not re-entered,
// and the alert's own timers tick.
TEST (Alerts, AnAlertOpenedFromAnIdleClientKeepsTheOtherClientsAndItsTimersRunning)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	setAlertObserver (noteShownAlert);
	auto opener = adoptPtr (new Counter);
	auto meter = adoptPtr (new Counter);
	auto ticking = adoptPtr (new Counter);
	int32 openerIdlesInAlert = -1, meterIdlesInAlert = -1, timersInAlert = -1;
	opener->onIdle = [&] {
		if (opener->idles != 1)
			return;
		const int32 meterBefore = meter->idles;
		const int32 openerBefore = opener->idles;
		// The alert's own timer, as a view of it keeps one; the platform
		// answers it 500 ms on.
		UTimer* timer = nullptr;
		const int32 start = scope.platform ().addTimer (20, [&] {
			if (!timer)
				timer = new UTimer (ticking.get (), 0, 50);
		});
		const int32 close = scope.platform ().addTimer (500, [&] {
			if (shownAlert)
				UWindow::postClose (shownAlert);
		});
		runAlert (u"The disk is full: recording stopped.", 0);
		scope.platform ().removeTimer (close);
		scope.platform ().removeTimer (start);
		if (timer)
			timer->stop ();
		meterIdlesInAlert = meter->idles - meterBefore;
		openerIdlesInAlert = opener->idles - openerBefore;
		timersInAlert = ticking->timers;
	};
	controller.addIdleClient (opener.get ());
	controller.addIdleClient (meter.get ());
	scope.platform ().runTicks (3);
	controller.removeIdleClient (opener.get ());
	controller.removeIdleClient (meter.get ());
	setAlertObserver (nullptr);
	shownAlert = nullptr;
	EXPECT_GE (timersInAlert, 5) << "the alert's own timer ticks";
	EXPECT_GE (meterIdlesInAlert, 10) << "the meters' idle client ran while the alert was up";
	EXPECT_EQ (openerIdlesInAlert, 0) << "the client on the stack is not re-entered";
}
