#include "ui/app/ualert.h"

#include "core/classfactory.h"
#include "core/fstring.h"
#include "core/textcodec.h"
#include "core/iptr.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "objects/cmstring.h"
#include "ui/app/ualertcontroller.h"
#include "ui/app/uapplication.h"
#include "ui/app/uiservices.h"
#include "ui/app/ucontroller.h"
#include "components/ikeyboardhook.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucheckbox.h"
#include "ui/controls/uimageview.h"
#include "ui/controls/uprogressdialog.h"
#include "ui/desktop/udesktop.h"
#include "ui/controls/utextbutton.h"
#include "ui/views/uframe.h"
#include "ui/views/uscrollview.h"
#include "ui/views/umodaldialog.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/iplatformservices.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

// {9C3A51E2-7B0D-4F64-A1E8-3D52C6F0B917}
const FUID kAlertClassID {0x9C3A51E2, 0x7B0D4F64, 0xA1E83D52, 0xC6F0B917};

namespace
{

void (*alertObserver) (UWindow*) = nullptr;

class AlertWindow;
/** The alert windows running, the innermost last (nested: a modal loop
 * runs the idle steps, which may ask again), and the texts the program
 * told meanwhile behind one that asks a question, shown together once the
 * last of them is answered. */
std::vector<AlertWindow*> runningAlerts;
std::vector<std::u16string> toldMeanwhile;
/** An alert a termination closed unanswered told what the user has not
 * read: kept with the untold (takeUntoldTexts). */
std::vector<std::u16string> closedUnanswered;

/** A told text as it joins others: its trailing line breaks and spaces
 * dropped (the recorder's texts end in a line break). */
std::u16string trimmedTold (const char16* text)
{
	std::u16string told = text ? text : u"";
	while (!told.empty () && (told.back () == u'\n' || told.back () == u'\r' || told.back () == u' '))
		told.pop_back ();
	return told;
}

/** The program's judge of where a told text belongs (setToldPlaceJudge). */
ToldPlaceJudge toldJudge = nullptr;

/** The texts by cause (in the order each cause first came), each cause's
 * in its ranks: as the alerts would tell them. */
void orderByCause (std::vector<std::u16string>& texts)
{
	std::vector<std::string> causes;
	for (const std::u16string& text : texts)
		if (std::string cause = toldPlaceOf (text).cause; std::find (causes.begin (), causes.end (), cause) == causes.end ())
			causes.push_back (std::move (cause));
	const auto key = [&causes] (const std::u16string& text) {
		const ToldPlace place = toldPlaceOf (text);
		return std::pair (std::find (causes.begin (), causes.end (), place.cause) - causes.begin (), place.rank);
	};
	std::stable_sort (texts.begin (), texts.end (),
	                  [&key] (const std::u16string& a, const std::u16string& b) { return key (a) < key (b); });
}

/** Kept once, in its order. */
void keepOnce (std::vector<std::u16string>& list, std::u16string text)
{
	if (!text.empty () && std::find (list.begin (), list.end (), text) == list.end ())
		list.push_back (std::move (text));
}


/** The system ends the program: no alert opens (setEndingUnattended). */
bool endingUnattended = false;

bool isTerminating ()
{
	return endingUnattended;
}

/** The scheme the alert is measured and drawn in: the dialogs' (else the
 * default one). */
UScheme* alertScheme ()
{
	return UScheme::getDialog () ? UScheme::getDialog () : UScheme::getDefault ();
}

// The alert's layout, as the built-in alert template gives it.
constexpr int32 kMargin = 10;
constexpr int32 kIconSize = 64;
// The scheme font of the message text ("message").
constexpr int32 kAlertMessageFont = 0;
constexpr int32 kMessageGap = 20;
constexpr int32 kMessageWidth = 200;
constexpr int32 kMessageWidthLimit = 800;
// The scheme font of the buttons' titles (UTextButton's) and the room
// beside a title. The buttons (and the box) are as high as every dialog's
// and at least as wide (UScheme::dialogButtonHeight, dialogButtonWidth):
// 20 pixels of their own stood lower than the buttons of the dialogs.
constexpr int32 kAlertButtonFont = 1;
constexpr int32 kButtonPadding = 20;
constexpr int32 kButtonGap = 5;
constexpr int32 kPlaceholderWidth = 84;
// The box's least width; it is as wide as its title needs.
constexpr int32 kCheckBoxWidth = 128;
// The room the window's frame and title take on the screen beside its
// client area (the alert's height is bounded to the screen with it).
constexpr int32 kWindowFrameRoom = 40;

/** The message's lines (its line breaks), each as it is. */
std::vector<std::u16string> alertLines (const String& text)
{
	std::vector<std::u16string> lines (1);
	for (const char16* c = text.text16 (); c && *c; c++)
	{
		if (*c == u'\n')
			lines.emplace_back ();
		else if (*c != u'\r')
			lines.back ().push_back (*c);
	}
	return lines;
}

} // namespace

// The text is drawn row by row: the drawing back end draws one row of text
// whatever the width, and a long line was cut at the alert's edge.
std::vector<std::u16string> wrapAlertLine (const UFont& font, const std::u16string& line, int32 width)
{
	auto widthOf = [&font] (const std::u16string& text) {
		URect bounds;
		font.getStringBounds (text.c_str (), bounds);
		return bounds.getWidth ();
	};
	std::vector<std::u16string> rows;
	if (width <= 0 || widthOf (line) <= width)
		return {line};
	std::u16string row;
	size_t at = 0;
	while (at < line.size ())
	{
		// The next word with the spaces before it.
		size_t end = at;
		while (end < line.size () && line[end] == u' ')
			end++;
		while (end < line.size () && line[end] != u' ')
			end++;
		std::u16string word = line.substr (at, end - at);
		at = end;
		if (widthOf (row + word) <= width)
		{
			row += word;
			continue;
		}
		if (!row.empty ())
			rows.push_back (row);
		// A new row starts with the word, its leading spaces dropped.
		row = word.substr (std::min (word.find_first_not_of (u' '), word.size ()));
		while (row.size () > 1 && widthOf (row) > width)
		{
			size_t fit = row.size () - 1;
			while (fit > 1 && widthOf (row.substr (0, fit)) > width)
				fit--;
			rows.push_back (row.substr (0, fit));
			row.erase (0, fit);
		}
	}
	if (!row.empty () || rows.empty ())
		rows.push_back (row);
	return rows;
}

namespace
{

/** The height of one line of the message font. */
int32 alertLineHeight (const UFont& font)
{
	URect bounds;
	font.getStringBounds (u"Ag", bounds);
	return std::max<int32> (bounds.getHeight (), 12) + 2;
}

/** The message text, left and top aligned: line by line, a line wider than
 * the view wrapped onto as many rows as it needs. */
class AlertText : public UView
{
public:
	AlertText (const URect& frame, const String& text) : UView (frame) { setName (text.text16 ()); }
	void draw (const URect& area) override
	{
		UDrawPort port (this);
		// The scheme's message font, in its colour (readable on the
		// dialog's background whatever the scheme).
		UFont font;
		if (UScheme* scheme = getScheme ())
		{
			font = scheme->getFont (kAlertMessageFont);
			port.setFont (font);
		}
		const URect& c = getClientRect ();
		const int32 lineHeight = alertLineHeight (font);
		int32 y = 0;
		for (const std::u16string& line : alertLines (getName ()))
			for (const std::u16string& row : wrapAlertLine (font, line, c.getWidth ()))
			{
				port.drawString (row.c_str (), URect (0, y, c.getWidth (), y + lineHeight), kTextLeft | kTextTop, 0);
				y += lineHeight;
			}
	}
};

/** The modal dialog of one alert; it holds the controller counted. Its
 * buttons are text buttons: "button1", lowest and rightmost, is the default
 * that Return presses, Escape closes without a button, and each button has a
 * Command-key shortcut from its title. */
void buildAlertViews (UWindow& window, UAlertController* alert);

const char16* alertTitle ()
{
	return UApplication::getCurrent () ? UApplication::getCurrent ()->getTitle () : nullptr;
}

URect messageRect (UAlertController* alert, int32 left, int32 top);
/** The view of the message text that needs the rectangle, new (the
 * caller's reference): the text itself where the screen has room for it,
 * else a scroll view over it as high as the screen allows (named
 * "message"), its bar beside the text; its frame into shown. */
UView* createMessageText (UAlertController* alert, const URect& whole, URect& shown);

class AlertWindow : public UModalDialog
{
public:
	/** Plain: a warning answered only by its OK (no other button, no box,
	 * no view of its own), which asks nothing: more told texts of its
	 * cause join it. Its texts are those given (in their ranks), else its
	 * message; its cause is theirs (the first's). */
	AlertWindow (UAlertController* alert, bool plain, std::vector<std::u16string> texts = {})
	: UModalDialog (URect (0, 0, 300, 120), kDialogStyle, alertTitle ()), alert (alert), plain (plain)
	{
		setController (alert);
		buildAlertViews (*this, alert);
		if (!plain)
			return;
		told = texts.empty () ? std::vector<std::u16string>{trimmedTold (alert->getMessage ().text16 ())}
		                      : std::move (texts);
		cause = toldPlaceOf (told.front ()).cause;
	}
	bool isPlain () const { return plain; }
	/** The texts it tells, each as told (a plain alert's), in their ranks. */
	const std::vector<std::u16string>& getTold () const { return told; }
	/** The cause of what it tells ("" none: nothing joins it). */
	const std::string& getCause () const { return cause; }
	bool tells (const std::u16string& text) const { return std::find (told.begin (), told.end (), text) != told.end (); }

	/** A text of its cause told while it shows (the same stop's next
	 * consequence: a stop on a full disk tells the abort, the takes waiting
	 * for room and the failed save in one step) joins its message in its
	 * rank, a blank line between, a text it tells already not twice: one
	 * alert tells them all, the cause first whatever came first. The
	 * message grows in place up to the screen's height and scrolls beyond
	 * it; OK moves down with it, and the window moves up where it would
	 * leave the screen. */
	void join (const char16* text)
	{
		std::u16string added = trimmedTold (text);
		if (!plain || added.empty () || tells (added))
			return;
		const int32 rank = toldPlaceOf (added).rank;
		auto at = std::find_if (told.begin (), told.end (),
		                        [rank] (const std::u16string& other) { return toldPlaceOf (other).rank > rank; });
		told.insert (at, added);
		logTold ("alert", added.c_str ());
		alert->setMessage (joinedTold (told).c_str ());
		UView* message = nullptr;
		for (UView* view : getChildren ())
			if (dynamic_cast<AlertText*> (view) || (dynamic_cast<UScrollView*> (view) && view->getName () == ConstString (u"message")))
				message = view;
		if (!message)
			return;
		const URect before = message->getFrame ();
		URect after;
		UView* shown = createMessageText (alert, messageRect (alert, before.left, before.top), after);
		const int32 grown = std::max (after.bottom, before.top + kIconSize) - std::max (before.bottom, before.top + kIconSize);
		const URect& client = getClientRect ();
		const int32 width = std::max<int32> (client.getWidth (), after.right + kMargin);
		const int32 wider = width - client.getWidth ();
		std::vector<std::pair<UView*, URect>> moved;
		for (UView* view : getChildren ())
			if (view != message && view->getName () != ConstString (u"icon"))
			{
				const URect& frame = view->getFrame ();
				moved.emplace_back (view, URect (frame.left + wider, frame.top + grown, frame.right + wider,
				                                 frame.bottom + grown));
			}
		if (removeView (message))
			message->release ();
		addView (shown);
		setSize (UPoint (width, client.getHeight () + grown));
		for (auto& [view, frame] : moved)
			view->setFrame (frame, false);
		keepOnScreen ();
		invalidate ();
	}

private:
	/** Grown, the window moves up as far as its bottom would pass the
	 * screen's (its top no higher than the screen's). */
	void keepOnScreen ()
	{
		UDesktop* desktop = UDesktop::instance ();
		if (!desktop)
			return;
		const Rect work (desktop->getMainWorkArea ());
		const URect& frame = getFrame ();
		if (frame.bottom + kWindowFrameRoom / 2 > work.bottom)
			setPosition (UPoint (frame.left,
			                     std::max<int32> (work.top, work.bottom - kWindowFrameRoom / 2 - frame.getHeight ())));
	}

	UAlertController* alert;
	const bool plain;
	std::vector<std::u16string> told;
	std::string cause;
};

URect messageRect (UAlertController* alert, int32 left, int32 top)
{
	if (UView* view = alert->getMessageView ())
	{
		const URect& f = view->getFrame ();
		return URect (left, top, left + f.getWidth (), top + f.getHeight ());
	}
	// Measured in the font it is drawn in.
	UScheme* scheme = alertScheme ();
	UFont font = scheme ? scheme->getFont (kAlertMessageFont) : UFont ();
	// As wide as the widest line (within the limits), as high as its lines
	// and their wrapped rows.
	const std::vector<std::u16string> lines = alertLines (alert->getMessage ());
	int32 widest = 0;
	for (const std::u16string& line : lines)
	{
		URect bounds;
		font.getStringBounds (line.c_str (), bounds);
		widest = std::max<int32> (widest, bounds.getWidth ());
	}
	const int32 width = std::clamp<int32> (widest, kMessageWidth, kMessageWidthLimit);
	int32 rows = 0;
	for (const std::u16string& line : lines)
		rows += int32 (wrapAlertLine (font, line, width).size ());
	return URect (left, top, left + width, top + std::max (kIconSize, rows * alertLineHeight (font)));
}

/** The most the message text may take of the screen's height: the main
 * work area less the window's frame, the margins and the rows below the
 * text (the box, the buttons); the icon's height at least. */
int32 messageHeightLimit (UAlertController* alert)
{
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop)
		return std::numeric_limits<int32>::max ();
	const Rect work (desktop->getMainWorkArea ());
	const int32 buttonHeight = UScheme::dialogButtonHeight (alertScheme ());
	const int32 below = (alert->testCondition ("hasNotAgainOption") ? buttonHeight : 0) + kMargin + buttonHeight;
	return std::max<int32> (kIconSize, work.getHeight () - kWindowFrameRoom - 2 * kMargin - below);
}

UView* createMessageText (UAlertController* alert, const URect& whole, URect& shown)
{
	const int32 limit = messageHeightLimit (alert);
	if (whole.getHeight () <= limit)
	{
		shown = whole;
		return new AlertText (whole, alert->getMessage ());
	}
	// Too high for the screen: the text scrolls (the wheel, the bar), the
	// buttons stay below it on the screen. It shows whole rows, no row cut
	// at its foot, and scrolls by rows.
	UScheme* scheme = alertScheme ();
	const int32 row = alertLineHeight (scheme ? scheme->getFont (kAlertMessageFont) : UFont ());
	const int32 height = std::max (row, limit / row * row);
	auto* text = new AlertText (URect (0, 0, whole.getWidth (), whole.getHeight ()), alert->getMessage ());
	auto* scroller = new UScrollView (URect (whole.left, whole.top, whole.right, whole.top + height),
	                                  UScrollView::kVScroll | UScrollView::kTransparent, text, 0);
	scroller->setName (u"message");
	scroller->setLineStep (0, row);
	shown = URect (whole.left, whole.top, whole.right + scroller->scrollBarWidth (), whole.top + height);
	scroller->setFrame (shown, false);
	return scroller;
}

/** The alert's views in the window (icon, message, check box, buttons),
 * the window sized to them. */
void buildAlertViews (UWindow& window, UAlertController* alert)
{
	int32 left = kMargin + kIconSize + kMessageGap;
	int32 top = kMargin;

	// The icon of the kind: the skin's picture of that name when it has one
	// ("kIconExclamation", "kIconQuestion", "kIconAsterisk"), else the
	// platform's; without either the place stays empty.
	const char* iconName = UAlertController::getIconName (alert->getKind ());
	IPtr<UBitmap> icon;
	if (auto& skinBitmap = uiServices ().skinBitmap)
		icon = IPtr<UBitmap>::share (skinBitmap (iconName));
	if (!icon)
		icon = IPtr<UBitmap>::adopt (PlatformServices::createIcon (iconName));
	if (icon)
	{
		auto* view = new UImageView (URect (kMargin, top, kMargin + kIconSize, top + kIconSize), icon.get ());
		view->setName (u"icon");
		window.addView (view);
	}

	URect message = messageRect (alert, left, top);
	auto element = IPtr<CmString>::adopt (new CmString ("message"));
	if (auto* given = FCast<UView> (static_cast<FObject*> (alert->createView (element.get (), nullptr))))
	{
		given->setFrame (message, false);
		window.addView (given);
	}
	else
	{
		URect whole = message;
		window.addView (createMessageText (alert, whole, message));
	}
	int32 bottom = std::max (message.bottom, top + kIconSize);
	int32 right = message.right;
	UScheme* scheme = alertScheme ();
	const int32 buttonHeight = UScheme::dialogButtonHeight (scheme);
	const int32 leastButtonWidth = UScheme::dialogButtonWidth (scheme);
	UFont buttonFont = scheme ? scheme->getFont (kAlertButtonFont) : UFont ();

	auto addControl = [&] (const char8* name, const URect& frame, bool toggles) {
		UValue* value = alert->findValue (name);
		if (!value)
			return;
		// The box is the skin's check box (UScheme::makeDialogCheckBox), as
		// wide as its title: a framed text of its own, 128 pixels wide, cut
		// "Please, don't ask again." and showed no box to tick.
		UControl* control = toggles ? UScheme::makeDialogCheckBox (frame, value, nullptr)
		                            : new UTextButton (frame, value, nullptr, 0);
		auto tag = IPtr<CmString>::adopt (new CmString (name));
		alert->viewCreated (control, tag.get ());
		if (toggles)
		{
			URect bounds;
			buttonFont.getStringBounds (control->getName ().text16 (), bounds);
			const int32 needed = std::max<int32> (kCheckBoxWidth, bounds.getWidth () + buttonHeight + kButtonGap);
			if (auto* box = dynamic_cast<UCheckBoxBase*> (control))
				box->sizeToContent ();
			URect placed (frame.left, frame.top, frame.left + std::max (needed, control->getWidth ()), frame.bottom);
			control->setFrame (placed, false);
			right = std::max (right, placed.right);
		}
		window.addView (control);
	};
	if (alert->testCondition ("hasNotAgainOption"))
	{
		addControl ("notAgain", URect (left, bottom, left + kCheckBoxWidth, bottom + buttonHeight), true);
		bottom += buttonHeight;
	}

	// Buttons: "button1" (the default) at the right, "button3" or the second
	// of two beside it; with three, "button2" at the left after a placeholder.
	// Each is as wide as its title needs in the buttons' font, the standard
	// width at least: a long answer ("Allow different Sample Rates") was cut.
	const bool three = alert->testCondition ("hasButton3");
	const bool two = !three && alert->testCondition ("hasButton2");
	auto buttonWidth = [&] (int32 n) {
		URect bounds;
		buttonFont.getStringBounds (alert->getButtonTitle (n).text16 (), bounds);
		return std::max<int32> (leastButtonWidth, bounds.getWidth () + kButtonPadding);
	};
	const int32 width1 = buttonWidth (1);
	const int32 width2 = three || two ? buttonWidth (2) : 0;
	const int32 width3 = three ? buttonWidth (3) : 0;
	const int32 row = kMargin + (three ? kPlaceholderWidth + width2 + kButtonGap + width3 + kButtonGap + width1
	                                   : width1 + (two ? kButtonGap + width2 : 0)) +
	                  kMargin;
	int32 buttonTop = bottom + kMargin;
	int32 width =
	    std::max ({right + kMargin, kMargin + kPlaceholderWidth + 4 * (leastButtonWidth + kButtonGap), row});
	auto rowRect = [&] (int32 at, int32 w) { return URect (at, buttonTop, at + w, buttonTop + buttonHeight); };
	int32 x = width - kMargin - width1;
	addControl ("button1", rowRect (x, width1), false);
	if (three)
	{
		x -= width3 + kButtonGap;
		addControl ("button3", rowRect (x, width3), false);
		addControl ("button2", rowRect (kMargin + kPlaceholderWidth, width2), false);
	}
	else if (two)
		addControl ("button2", rowRect (x - width2 - kButtonGap, width2), false);

	window.setSize (UPoint (width, buttonTop + buttonHeight + kMargin));
}

int32 runAlertWindow (IPtr<UAlertController> alert, bool plain = false, std::vector<std::u16string> texts = {})
{
	// A wait cursor gives way to the alert (else the cursor is brought up to
	// date).
	UDesktop* desktop = UDesktop::instance ();
	UController* controller = UController::instance ();
	bool hadWait = false;
	if (desktop && controller && controller->isMainThread ())
	{
		hadWait = desktop->isWaitCursorShown ();
		if (hadWait)
			desktop->setWaitCursor (false);
		else
			desktop->refreshCursor ();
	}

	// A progress window that shows (an operation refused or failed before
	// it closes its window tells so here) is covered while the alert runs:
	// its abort button greyed, the alert the one to answer. Held, so that
	// one closed meanwhile is uncovered safely.
	std::vector<IPtr<UProgressDialog>> covered;
	if (desktop && controller && controller->isMainThread ())
		for (int32 i = 0; i < desktop->countWindows (); i++)
			if (auto* progress = FCast<UProgressDialog> (desktop->getWindowAt (i)); progress && progress->isShown ())
			{
				progress->setCovered (true);
				covered.push_back (IPtr<UProgressDialog>::share (progress));
			}

	auto window = IPtr<AlertWindow>::adopt (new AlertWindow (alert.get (), plain, std::move (texts)));
	UWindow* raw = window.get ();
	alert->setCloseRequest ([raw] { UWindow::postClose (raw); });
	runningAlerts.push_back (window.get ());
	if (alertObserver)
		alertObserver (raw);
	window->runModal ();
	alert->setCloseRequest (nullptr);
	std::erase (runningAlerts, window.get ());
	// Closed unanswered by the system's termination: what it told goes to
	// the untold, for the next start.
	if (plain && alert->getResult () == 0 && isTerminating ())
		for (const std::u16string& text : window->getTold ())
			keepOnce (closedUnanswered, text);
	// The last alert answered: what was told meanwhile comes next, in one
	// alert (kept waiting until it shows, so a Quit before still finds it).
	if (runningAlerts.empty () && !toldMeanwhile.empty () && !isTerminating ())
		if (FMessenger* messenger = FMessenger::instance (); messenger && controller)
			messenger->post (static_cast<CmObject*> (controller), new FMessage ("Told Meanwhile"));
	for (auto& progress : covered)
		progress->setCovered (false);

	if (hadWait && desktop)
		desktop->setWaitCursor (true);
	int32 result = alert->getResult ();
	alert->releaseMessageView ();
	return result;
}

struct Notices;
Notices& notices ();

/** A notice: the alert's window and layout as a floating panel without
 * its modal loop. It opens without the keys and, clicked in front, hears
 * only Escape (UController::routeKey): every other key goes on to the
 * window behind it and the key commands, the transport's among them. */
class NoticeWindow : public UPanel
{
public:
	NoticeWindow (const char8* key) : UPanel (URect (0, 0, 300, 120), kNoticeStyle, alertTitle ()), key (key) {}

	/** The views of a new text in place of the old ones; the window keeps
	 * its place. */
	void show (const char16* text)
	{
		if (alert)
			alert->setCloseRequest (nullptr);
		alert = IPtr<UAlertController>::adopt (new UAlertController (text, nullptr, UAlertController::kWarning));
		UWindow* self = this;
		alert->setCloseRequest ([self] { UWindow::postClose (self); });
		removeAllViews ();
		setController (alert.get ());
		buildAlertViews (*this, alert.get ());
		invalidate ();
	}
	~NoticeWindow () override;
	const std::string key;
	/** The text it shows. */
	const String& getText () const { return alert->getMessage (); }

private:
	// A frame, a title and a close box; no initial focus (its button
	// takes no Space from the transport); Escape closes it.
	static constexpr uint32 kNoticeStyle = kFrame | kTitle | kCloseButton | kNoInitialFocus | kCloseOnEscape;
	IPtr<UAlertController> alert;
};

/** The notices that show (borrowed: each leaves the list as it goes), and
 * the keys of those the user closed: a closed one stays closed until a
 * fresh message of its key. */
struct Notices
{
	std::vector<NoticeWindow*> shown;
	std::vector<std::string> closed;
	/** The open notice of the key, or null; a closed one's key noted. */
	NoticeWindow* find (const std::string& key)
	{
		for (NoticeWindow* window : shown)
			if (window->key == key)
			{
				if (window->isOpen ())
					return window;
				if (std::find (closed.begin (), closed.end (), key) == closed.end ())
					closed.push_back (key);
			}
		return nullptr;
	}
};

Notices& notices ()
{
	static Notices all;
	return all;
}

/** Return (the main keys', never the keypad's Enter: the transport's
 * start) presses the OK of a notice in front, as it does in an alert. The
 * hook is the controller's while a notice shows. */
struct NoticeReturnKey : IKeyboardHook
{
	bool onKeyDown (const UKeyCode& key) override
	{
		if (key.virtualKey != kVKeyReturn || key.modifiers != 0)
			return false;
		UDesktop* desktop = UDesktop::instance ();
		UWindow* active = desktop ? desktop->getActiveWindow () : nullptr;
		for (NoticeWindow* window : notices ().shown)
			if (window == active && window->isOpen ())
			{
				UWindow::postClose (window);
				return true;
			}
		return false;
	}
	bool onKeyUp (const UKeyCode&) override { return false; }
	/** Installed while a notice shows, with the controller it went to. */
	void follow ()
	{
		UController* now = notices ().shown.empty () ? nullptr : UController::instance ();
		if (now == installed)
			return;
		if (installed && installed == UController::instance ())
			installed->removeKeyboardHook (this);
		installed = now;
		if (installed)
			installed->addKeyboardHook (this);
	}
	UController* installed = nullptr;
};

NoticeReturnKey& noticeReturnKey ()
{
	static NoticeReturnKey hook;
	return hook;
}

NoticeWindow::~NoticeWindow ()
{
	if (alert)
		alert->setCloseRequest (nullptr);
	Notices& all = notices ();
	std::erase (all.shown, this);
	if (std::find (all.closed.begin (), all.closed.end (), key) == all.closed.end ())
		all.closed.push_back (key);
	noticeReturnKey ().follow ();
}

void (*noticeObserver) (const char16* text) = nullptr;

/** The alert service for components: one static object. */
class UAlertImp : public IAlert
{
public:
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (FUnknown::iid.equals (_iid) || IAlert::iid.equals (_iid))
		{
			*obj = static_cast<IAlert*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

	int32 showAlert (const char16* text, const char16* button1, const char16* button2, const char16* button3) override
	{
		return runAlert (text, UAlertController::kWarning, button1, button2, button3, nullptr);
	}
	int32 askQuestion (const char16* text, const char16* button1, const char16* button2, const char16* button3,
	                   bool* notAgain) override
	{
		return runAlert (text, UAlertController::kQuestion, button1, button2, button3, notAgain);
	}
};

UAlertImp theAlertService;

FUnknown* createAlertService ()
{
	UController* controller = UController::instance ();
	if (controller && controller->isModalBlocked ())
		return nullptr;
	return &theAlertService;
}

MetaClass alertServiceRecord (nullptr, createAlertService, kAlertClassID.toTUID (), nullptr, 0);

} // namespace

void logTold (const char8* form, const char16* text)
{
	if (!text)
		return;
	String utf8 (text);
	utf8.toMultiByte (kCodePageUTF8);
	std::string line = utf8.text8 () ? utf8.text8 () : "";
	std::replace (line.begin (), line.end (), '\n', ' ');
	while (!line.empty () && line.back () == ' ')
		line.pop_back ();
	std::fprintf (stderr, "%s: %s\n", form, line.c_str ());
}

int32 runAlert (const char16* message, int32 kind, const char16* button1, const char16* button2,
                const char16* button3, bool* notAgain)
{
	// A plain warning asks nothing; over an alert that waits for its answer
	// it never opens a second one: it joins a plain one's message, or waits
	// behind a question its turn. Its caller goes on at once (the stop's
	// save failing on the full disk its abort already tells: before, the
	// save's alert opened over it, the save waiting for its answer).
	const bool okAlone = !button1 || String (button1) == String (getTranslatedLiteral ("OK"));
	const bool plain = kind == UAlertController::kWarning && okAlone && !button2 && !button3 && !notAgain;
	if (plain && (!runningAlerts.empty () || isTerminating ()))
	{
		tellInAlert (message);
		return 1;
	}
	logTold ("alert", message);
	return runAlertWindow (IPtr<UAlertController>::adopt (
	                           new UAlertController (message, nullptr, kind, button1, button2, button3, notAgain)),
	                       plain);
}

int32 showKindAlert (const char16* message, AlertKind kind, const char16* button1, const char16* button2,
                     const char16* button3, bool* notAgain)
{
	if (uiServices ().runAlert)
		return uiServices ().runAlert (message, int32 (kind), button1, button2);
	return runAlert (message, int32 (kind), button1, button2, button3, notAgain);
}

int32 runAlertWithView (UView* messageView, int32 kind, const char16* button1, const char16* button2,
                        const char16* button3, bool* notAgain)
{
	return runAlertWindow (IPtr<UAlertController>::adopt (
	    new UAlertController (nullptr, messageView, kind, button1, button2, button3, notAgain)));
}

void setAlertObserver (void (*observer) (UWindow* window))
{
	alertObserver = observer;
}

int32 countRunningAlerts ()
{
	return int32 (runningAlerts.size ());
}

void tellInAlert (const char16* text)
{
	if (!text || !*text)
		return;
	// The system ends the program: no alert opens; the text waits with the
	// untold for the application's report to the next start.
	if (isTerminating ())
	{
		logTold ("alert (not shown: the program is ending)", text);
		keepOnce (toldMeanwhile, trimmedTold (text));
		return;
	}
	if (runningAlerts.empty ())
	{
		runAlert (text);
		return;
	}
	// Over a plain alert of its cause (a stop on a full disk tells its
	// abort, the takes waiting for room and the failed save): it joins that
	// alert, one alert for them all. Anything else (no cause, another
	// cause, over a question) waits its turn, told once however often it
	// came meanwhile; a text an alert shows now is not told again.
	std::u16string told = trimmedTold (text);
	for (AlertWindow* window : runningAlerts)
		if (window->tells (told))
			return;
	AlertWindow* front = runningAlerts.back ();
	const std::string cause = toldPlaceOf (told).cause;
	if (front->isPlain () && !cause.empty () && cause == front->getCause ())
		front->join (text);
	else
		keepOnce (toldMeanwhile, std::move (told));
}

void tellToldMeanwhile ()
{
	if (!runningAlerts.empty () || toldMeanwhile.empty () || isTerminating ())
		return;
	// The first waiting text's cause comes first, in its ranks; those of
	// other causes wait on for the next turn (posted as this one is
	// answered). Each text goes to the log as it would alone.
	const std::string cause = toldPlaceOf (toldMeanwhile.front ()).cause;
	auto others = std::stable_partition (toldMeanwhile.begin (), toldMeanwhile.end (),
	                                     [&cause] (const std::u16string& text) { return toldPlaceOf (text).cause == cause; });
	std::vector<std::u16string> texts (std::make_move_iterator (toldMeanwhile.begin ()), std::make_move_iterator (others));
	toldMeanwhile.erase (toldMeanwhile.begin (), others);
	orderByCause (texts);
	for (const std::u16string& text : texts)
		logTold ("alert", text.c_str ());
	const std::u16string all = joinedTold (texts);
	runAlertWindow (IPtr<UAlertController>::adopt (new UAlertController (all.c_str (), nullptr, UAlertController::kWarning)),
	                true, std::move (texts));
}

ToldPlaceJudge setToldPlaceJudge (ToldPlaceJudge judge)
{
	return std::exchange (toldJudge, judge);
}

ToldPlace toldPlaceOf (const std::u16string& text)
{
	if (!toldJudge)
		return {};
	return toldJudge (trimmedTold (text.c_str ()));
}

std::vector<std::u16string> takeUntoldTexts ()
{
	std::vector<std::u16string> untold = std::exchange (closedUnanswered, {});
	for (std::u16string& text : std::exchange (toldMeanwhile, {}))
		keepOnce (untold, std::move (text));
	for (const std::u16string& text : takePostedNotifications ())
		keepOnce (untold, trimmedTold (text.c_str ()));
	orderByCause (untold);
	return untold;
}

std::u16string joinedTold (const std::vector<std::u16string>& texts)
{
	std::u16string all;
	for (const std::u16string& text : texts)
		all += (all.empty () ? u"" : u"\n\n") + text;
	return all;
}

void setEndingUnattended (bool ending)
{
	endingUnattended = ending;
}

bool isEndingUnattended ()
{
	return endingUnattended;
}

void showNotice (const char8* key, const char16* message, bool fresh)
{
	Notices& all = notices ();
	const std::string name = key ? key : "";
	NoticeWindow* shown = all.find (name);
	// No text: what the notice told no longer holds (the takes it said are
	// being written now wait for room, told in an alert); it closes.
	if (!message || !*message)
	{
		if (shown)
			UWindow::postClose (shown);
		return;
	}
	const bool closed = std::find (all.closed.begin (), all.closed.end (), name) != all.closed.end ();
	if (!shown && closed && !fresh)
		return;
	std::erase (all.closed, name);
	logTold ("notice", message);
	if (noticeObserver)
		noticeObserver (message);
	if (shown)
	{
		shown->show (message);
		return;
	}
	// It holds itself until it closes (doClose gives up that reference).
	auto* window = new NoticeWindow (name.c_str ());
	window->show (message);
	UDesktop* desktop = UDesktop::instance ();
	if (UWindow* owner = desktop ? desktop->getMainWindow () : nullptr)
		owner->addChildWindow (window);
	// Told while an alert or a dialog waits for its answer, the notice goes
	// beside it: centred on the main window as well, it hid that window,
	// whose loop then took every click and key, the notice's own button
	// dead.
	bool placed = false;
	if (UWindow* dialog = desktop ? desktop->findWindowByType (UWindow::kModalDialog) : nullptr;
	    dialog && dialog->isShown ())
	{
		Rect frame (window->getFrame ());
		desktop->centerRect (frame);
		placed = desktop->placeClearOf (Rect (dialog->getFrame ()), frame);
		if (placed)
			window->setPosition (UPoint (frame.left, frame.top));
	}
	if (!placed)
		window->center ();
	all.shown.push_back (window);
	noticeReturnKey ().follow ();
	if (!window->open ())
		window->release ();
}

UWindow* findNotice (const char8* key)
{
	return notices ().find (key ? key : "");
}

std::u16string noticeText (const char8* key)
{
	if (auto* window = static_cast<NoticeWindow*> (findNotice (key)))
		return window->getText ().text16 ();
	return {};
}

void setNoticeObserver (void (*observer) (const char16* text))
{
	noticeObserver = observer;
}
