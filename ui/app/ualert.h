// Alerts: every modal message box of the program. runAlert builds an alert
// controller and a modal dialog laid out as the alert template says (icon,
// message, optional "don't ask again" box, up to three buttons with
// "button1" the default at the right), runs it modally and answers the
// button that closed it (0: closed without a button). The controller is
// counted and outlives its window. UAlertImp offers the same through IAlert.
// Main thread; other threads post "Notification" to the UI controller.
#pragma once

#include "components/applicationservices.h"
#include "core/funknown.h"

#include <string>
#include <vector>

class UFont;
class UView;
class UWindow;

/** 0 closed without a button, else 1 to 3. Kinds: 0 warning, 1 question,
 * 2 information. */
int32 runAlert (const char16* message, int32 kind, const char16* button1 = nullptr, const char16* button2 = nullptr,
                const char16* button3 = nullptr, bool* notAgain = nullptr);
/** The same with a ready view in place of the message text. */
int32 runAlertWithView (UView* messageView, int32 kind, const char16* button1 = nullptr,
                        const char16* button2 = nullptr, const char16* button3 = nullptr, bool* notAgain = nullptr);

/** The kind handler of the foundation's alerts (components/
 * applicationservices.h: the libraries below the user interface ask through
 * it): the answer of the services' alert hook while one is set (tests and
 * the framework's editors answer there; it shows no box), else the alert
 * window of the kind. The application installs it while it lives, a test's
 * headless scope for its scope. */
int32 showKindAlert (const char16* message, AlertKind kind, const char16* button1, const char16* button2,
                     const char16* button3, bool* notAgain);

/** Tells a test of every alert window before it runs (null: none), so a
 * script can answer it; the headless platform has no user to press. */
void setAlertObserver (void (*observer) (UWindow* window));
/** The alert windows running now (nested ones counted each). */
int32 countRunningAlerts ();
/** Where a told text belongs, as the program judges it: its cause (the
 * texts of one cause tell one alert; "" belongs to none: it joins no
 * alert and none joins it) and its rank there (the order that alert tells
 * them, lowest first, whatever order they came in: a recording stopped by
 * its disk tells the abort, the takes waiting for room, then the failed
 * save). */
struct ToldPlace
{
	std::string cause;
	int32 rank = 0;
};
using ToldPlaceJudge = ToldPlace (*) (const std::u16string& text);
/** Installs the program's judge (null: no text has a cause, none joins
 * another) and answers the one before. Main thread: the application
 * installs it as it starts, a test for its scope. */
ToldPlaceJudge setToldPlaceJudge (ToldPlaceJudge judge);
/** The place of the text as the judge installed says (trailing line
 * breaks and spaces dropped first); none without a judge. */
ToldPlace toldPlaceOf (const std::u16string& text);

/** What the program tells the user from any thread (the controller's
 * "Notification"): a warning alert at once where none runs; told while a
 * plain warning (OK alone) of the same cause (toldPlaceOf) waits for its
 * answer, it joins that alert's message in its rank; any other (no cause,
 * another cause, a question waiting) waits its turn and shows after the
 * last alert is answered, a text waiting already not taken twice. While
 * the system ends the program it only waits (takeUntoldTexts). runAlert's
 * plain warnings take the same way over a running alert (their caller
 * goes on at once). */
void tellInAlert (const char16* text);
/** Shows what waited its turn behind an alert, once no alert runs (the
 * controller's "Told Meanwhile", posted as the last alert is answered):
 * the texts of the first cause waiting in one alert, in their ranks (those
 * of no cause together); the rest after it is answered, the same way. */
void tellToldMeanwhile ();
/** What was told and not shown yet, taken (each once, in order): the texts
 * waiting behind an alert, those posted and not yet delivered, and a plain
 * alert the system's termination closed unanswered. A Quit shows them
 * before the program ends; a termination keeps them for the next start. */
std::vector<std::u16string> takeUntoldTexts ();
/** The texts as one message, a blank line between them (as an alert
 * joins them). */
std::u16string joinedTold (const std::vector<std::u16string>& texts);
/** Set once the system asked the program to end (the platform's
 * termination): no alert of what is told opens any more, it waits with
 * the untold for the application's report to the next start. Main
 * thread; a test puts it back. */
void setEndingUnattended (bool ending);
bool isEndingUnattended ();
/** The texts UController::postNotification posted that the main thread
 * did not take yet (a quit or a termination before their turn), taken:
 * each once, in order. Main thread. */
std::vector<std::u16string> takePostedNotifications ();

/** A notice (main thread): the alert's window, but a floating panel
 * without a modal loop, opened over the main window without taking the
 * keys. Clicked in front it hears only Escape: the transport's keys and the
 * other key commands reach the program. A notice of the key that still
 * shows takes the new message in place (one window per key); one the user
 * closed opens again only for a fresh message. An empty message closes the
 * notice of the key that shows. */
void showNotice (const char8* key, const char16* message, bool fresh);
/** The notice of the key that shows, or null; borrowed. */
UWindow* findNotice (const char8* key);
/** The message of the notice of the key that shows ("" when none). */
std::u16string noticeText (const char8* key);
/** Told of every message a notice shows or takes in place (null: none),
 * so that a test hears what the user is told. */
void setNoticeObserver (void (*observer) (const char16* text));

/** What the user is told goes into the program's log as well, one line on
 * the standard error ("alert: ", "notice: " or "message: " as the form
 * says, the text's lines joined by spaces), so a run that went wrong shows
 * its cause and a walk through the window reads what was shown. */
void logTold (const char8* form, const char16* text);

/** The rows one line of a message takes in the font at the width, drawn
 * one by one: broken between words (the spaces at a break dropped), a word
 * wider than the width broken where it must be. */
std::vector<std::u16string> wrapAlertLine (const UFont& font, const std::u16string& line, int32 width);

class IAlert : public FUnknown
{
public:
	/** A warning without check box. */
	virtual int32 showAlert (const char16* text, const char16* button1, const char16* button2,
	                         const char16* button3) = 0;
	/** A question. */
	virtual int32 askQuestion (const char16* text, const char16* button1, const char16* button2,
	                           const char16* button3, bool* notAgain) = 0;

	static constexpr FUID iid{0x0E4F7C21, 0x9B3A4D56, 0x8C17F2A0, 0x5D6E93B4};

protected:
	~IAlert () = default;
};

/** The class ID under which the class registry hands out the alert service. */
extern const FUID kAlertClassID;
