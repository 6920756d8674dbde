/*
 * Turns the one-line display into an edit field by laying a platform text field over it while the
 * user types. Focus or a click leads to beginEdit, which creates the field; while `editor` is set,
 * the control's text is the typed text, and endEdit takes the field away and passes the text to
 * the value or drops it. Keys go through onKey first, and what it leaves is typed into the field.
 * The password variant swaps in stars around the calls that show text, and the labelled variant
 * draws a hint and icon over an empty field under the mouse. Both skin entry points register
 * themselves at start-up.
 */
#include "ui/controls/utextedit.h"
#include "ui/controls/uautocomplete.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/iplatformtextedit.h"
#include "ui/skins/controlnodes.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiviewbuilder.h"
#include "ui/skins/uiwizard.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"
#include "values/valueentry.h"
#include "values/valueflags.h"
#include "ui/views/umodaldialog.h"
#include "ui/views/utooltiphandler.h"

#include <algorithm>

DEFINE_FCLASS (UTextEdit, &UTextDisplay::metaClass, 1);
DEFINE_FCLASS (ULabeledTextEdit, &UTextEdit::metaClass, 1);
DEFINE_FCLASS (UPasswordDisplay, &UTextEdit::metaClass, 1);

namespace {

/** True exactly while a commit made with Return or Enter passes its text
 * on (main thread). */
bool textEditReturnCommit = false;

// The hint is measured and drawn with this same scheme font; with different fonts the width test
// in showsHint would not match the drawing.
constexpr int32 kTextEditDataFont = 5;
constexpr int32 kTextEditHintColor = 8;

UDesktop* textEditDesktop ()
{
	return UDesktop::instance ();
}

} // namespace

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------

UTextEdit::UTextEdit () = default;

UTextEdit::UTextEdit (const URect& size, uint32 style, UValue* value, const char16* title, int32 displayWidth)
: UTextDisplay (size, style, value, title, displayWidth)
{
	applyStyleRules ();
	sizeToContent ();
}

// The temporary pointer holds the new value until the base constructor has returned, so the base
// has to take its own reference. The text is then set through the member.
UTextEdit::UTextEdit (const URect& size, uint32 style, const char16* text, const char16* title, int32 displayWidth)
: UTextDisplay (size, style, IPtr<UStringValue>::adopt (new UStringValue).get (), title, displayWidth)
{
	value->fromString (text ? text : u"");
	applyStyleRules ();
	sizeToContent ();
}

// The focus and context-click flags follow from the style, so they are worked out again for the
// copy. The frame is taken as it is, without fitting it anew.
UTextEdit::UTextEdit (const UTextEdit& other) : UTextDisplay (other)
{
	applyStyleRules ();
}

// Text still being typed is dropped here, not committed. The completion and the desktop both refer
// to this control and must let go of it before it is gone.
UTextEdit::~UTextEdit ()
{
	UAutoCompleteController::endCompletion (this);
	if (UDesktop* desktop = textEditDesktop (); desktop && desktop->getEditingControl () == this)
		desktop->setEditingControl (nullptr);
	if (editor)
	{
		IPlatformTextEdit* field = editor;
		// Cleared before the release, so a call that comes back while the field closes finds no
		// editor.
		editor = nullptr;
		field->release ();
	}
}

// With "size-display" the field follows the frame, so fitting the frame to the field would work
// against it; automatic width overrides that.
void UTextEdit::sizeToContent ()
{
	if ((style & kSizeDisplay) != 0 && (style & kAutoWidth) == 0)
		return;
	sizeToFit (0, 0);
}

// A control that is edited on a double or right click must not want the focus, because
// onFocusGained opens the field at once and a plain focus change would start typing.
void UTextEdit::applyStyleRules ()
{
	setWantsFocus ((style & (kDoubleClick | kRightClick)) == 0);
	setFlag (kOwnContextClicks, (style & kRightClick) != 0);
}

// The base stores the new style first, since the rules read the member and not the argument.
void UTextEdit::setStyle (uint32 newStyle)
{
	UTextDisplay::setStyle (newStyle);
	applyStyleRules ();
}

bool UTextEdit::isReturnCommit ()
{
	return textEditReturnCommit;
}

//------------------------------------------------------------------------
// Editing
//------------------------------------------------------------------------

void UTextEdit::computeEditRect (Rect& r)
{
	URect visible;
	getVisibleRect (visible);
	UPoint topLeft (visible.left, visible.top);
	localToWindow (topLeft);
	// The field is a platform object placed in window coordinates, so the visible part of the
	// control is moved there. Only the top left corner is converted; the size is carried over.
	URect area (topLeft.x, topLeft.y, topLeft.x + visible.getWidth (), topLeft.y + visible.getHeight ());
	const int32 inset = getTextInset ();
	area.left += inset;
	// Left-aligned text keeps the full room on its right, so long typing can run up to the edge.
	if ((alignment & kAlignLeft) == 0)
		area.right -= inset;
	// A right-aligned number keeps its units in sight while typed: the
	// field ends where the display draws them (" %" of an opacity; "50"
	// alone beside another row's "0 %" read as another kind of number).
	String shownUnits;
	if ((alignment & (kAlignLeft | kAlignRight)) == kAlignRight && !getUnits ().isEmpty () &&
	    (value->isEnabled () || (style & kHideInactive) == 0))
	{
		shownUnits.assign (u" ").append (getUnits ());
		URect box;
		getTextFont ().getStringBounds (shownUnits.text16 (), box);
		// With the edge at 98 and units 18 wide the field ends at 80. The lower bound keeps a
		// control narrower than its units from getting a negative width.
		area.right = std::max (area.left, area.right - box.getWidth ());
	}
	FontMetrics metrics;
	font.getMetrics (metrics);
	const int32 line = metrics.height;
	// Centred unless an alignment bit says otherwise: a line of 14 in a height of 20 starts 3
	// below the top.
	int32 top = area.top + (area.getHeight () - line) / 2;
	if ((alignment & kAlignTop) != 0)
		top = area.top;
	else if ((alignment & kAlignBottom) != 0)
		top = area.bottom - line + metrics.descent;
	r = Rect (area.left, top, area.right, top + line);
}

// Answers false when an edit is already open, when the control is in no window, or when the
// platform gives no field. `editor` is set before the desktop is told, so whoever asks the control
// from there sees it editing.
bool UTextEdit::beginEdit ()
{
	if (editor || !getWindow ())
		return false;
	Rect r;
	computeEditRect (r);
	IPlatformTextEdit* field = createPlatformTextEdit (this, r);
	if (!field)
		return false;
	editor = field;
	if (UDesktop* desktop = textEditDesktop ())
		desktop->setEditingControl (this);
	invalidate ();
	return true;
}

void UTextEdit::endEdit (bool commit, bool byReturn)
{
	// Committing and notifying run listeners that may drop the last reference to this control;
	// this one keeps it alive to the end.
	auto keep = sharePtr (this);
	// A tip shown before or while the field was typed in goes with the edit.
	UToolTipHandler::dismissShown ();
	UAutoCompleteController::endCompletion (this);
	if (UDesktop* desktop = textEditDesktop (); desktop && desktop->getEditingControl () == this)
		desktop->setEditingControl (nullptr);
	const bool wasEditing = editor != nullptr;
	bool passOn = false;
	String text;
	if (commit && wasEditing)
	{
		// Read while the field still exists: once `editor` is null, getText answers the value's
		// old text instead.
		getText (text);
		if ((style & kAlwaysNotify) != 0)
			passOn = true;
		else if ((style & kImmediate) != 0 || !byReturn)
		{
			String current;
			getValueText (current);
			passOn = text.compare (current) != 0;
		}
		else
			passOn = true;
	}
	if (editor)
	{
		IPlatformTextEdit* field = editor;
		editor = nullptr;
		field->release ();
	}
	// The text goes on only after the field is gone, so the value's announcement takes the
	// display's normal path in updateFrom and a changed form of the text is shown.
	if (passOn)
	{
		textEditReturnCommit = byReturn;
		commitText (text.text16 ());
		textEditReturnCommit = false;
	}
	// Told for a cancelled edit too; listeners learn that the edit is over, not that the value
	// changed.
	if (wasEditing)
		notifyChanged (1);
	invalidate ();
}

// Leaves the text untouched when the display hides a disabled value, so callers pass in an empty
// String and compare with what was on show.
void UTextEdit::getValueText (String& text) const
{
	if (value && !(!value->isEnabled () && (style & kHideInactive) != 0))
		value->toString (text);
}

// Compares contents and keeps no record of keys: text typed and then put back counts as not typed.
bool UTextEdit::holdsTyping ()
{
	if (!editor)
		return false;
	String typed, current;
	getText (typed);
	getValueText (current);
	return typed.compare (current) != 0;
}

// Cell editors sit somewhere below a UMatrixClient, at no fixed depth, so the whole parent chain
// is searched.
bool UTextEdit::isCellEditor () const
{
	for (const UView* up = getParent (); up; up = up->getParent ())
		if (up->isTypeOf ("UMatrixClient", true))
			return true;
	return false;
}

void UTextEdit::commitText (const char16* text)
{
	if (!value || !value->isEnabled ())
		return;
	// Listeners of the change may give this control another value; the share keeps the old one
	// alive until the call returns.
	auto keep = IPtr<UValue>::share (value);
	// Read once, so the beginEdit and endEdit calls stay paired even if the flag changes during
	// the commit.
	const bool bracket = value->getFlag2000 ();
	if (bracket)
		value->beginEdit ();
	value->fromString (text ? text : u"");
	if (bracket)
		value->endEdit (true);
}

// Runs for the immediate style only and hands the text straight to the value, without the edit
// bracket of commitText.
void UTextEdit::onTextChanged ()
{
	if ((style & kImmediate) == 0 || !editor || !value)
		return;
	String text;
	getText (text);
	value->fromString (text.text16 ());
}

// While the field is open its text stands for the control's, so tooltips, drawing and commits work
// with what is typed.
void UTextEdit::getText (String& text)
{
	if (!editor)
	{
		UTextDisplay::getText (text);
		return;
	}
	editor->getText (text);
	text.normalize (0);
}

// During an edit this changes the field only; the value hears of it when the edit is committed.
// Otherwise it is a commit, which a disabled value ignores.
void UTextEdit::setText (const char16* text)
{
	if (editor)
		editor->setText (text ? text : u"");
	else
		commitText (text);
}

//------------------------------------------------------------------------
// Keys
//------------------------------------------------------------------------

bool UTextEdit::navigationKey (const UKeyCode& key)
{
	UDesktop* desktop = textEditDesktop ();
	return desktop && desktop->handleNavigationKey (key);
}

bool UTextEdit::windowHearsUntypedEscape () const
{
	UWindow* window = getWindow ();
	return window && (window->takesTyping () || (window->getWindowType () == UWindow::kFloatingWindow &&
	                                             window->hasStyle (UWindow::kCloseOnEscape) && !isCellEditor ()));
}

bool UTextEdit::onKey (const UKeyCode& key)
{
	auto keep = sharePtr (this);
	// The field's keys reach no key routing of the controller: typing
	// dismisses a tip here (it stood over the field below the one typed in).
	UToolTipHandler::dismissShown ();
	// An open completion gets the key first, so Return or the arrows can act on its list before
	// they end the edit or step the value.
	if (UAutoCompleteController::onEditKey (this, key))
		return true;
	const uint8 v = key.virtualKey;
	UWindow* window = getWindow ();
	UDesktop* desktop = textEditDesktop ();
	switch (v)
	{
	case kVKeyTab:
	case kVKeyPageUp:
	case kVKeyPageDown:
		return navigationKey (key);
	case kVKeyReturn:
	case kVKeyEnter:
	{
		// The counter is compared before and after the commit, since commitText returns nothing:
		// if it moved, the value refused the text.
		const int32 refusedBefore = ValueEntry::refusedEntriesTold ();
		endEdit (true, true);
		// A table's cell editor ends its cell only; the dialog hears the
		// Return of its own fields, unless the field refused the text
		// typed (told once): the dialog then stays open with the value
		// kept and the field open again, for the user to type again, rather
		// than go on with a value the user did not type (0 typed as a
		// count added one track).
		if (window && window->isTypeOf ("UModalDialog", true) && window->hasStyle (UWindow::kDialogTakesReturn) &&
		    !isCellEditor ())
		{
			if (ValueEntry::refusedEntriesTold () == refusedBefore)
				return window->onKeyDown (key);
			beginEdit ();
			return true;
		}
		if ((style & kCloseOnReturnEscape) != 0 && window)
			UWindow::postClose (window);
		else if (desktop && desktop->getFocusView () == this)
			desktop->restorePreviousFocus ();
		return true;
	}
	case kVKeyEscape:
	{
		// Typed in, the first Escape drops the typing. Nothing typed in a
		// window the user types in (a dialog, Settings) or in a floating
		// panel that closes on Escape (the record panel): the window hears
		// the key as well, so one Escape closes it, as it does wherever
		// else the focus is (the field looked the same after a first
		// Escape, and a second was needed). A table's cell editor ends its
		// cell only.
		const bool typed = holdsTyping ();
		// Both questions are asked before endEdit: without the field there is no typing left to
		// compare, and ending the edit may change where the control sits.
		const bool windowHears = windowHearsUntypedEscape ();
		endEdit (false, false);
		if (!window)
			return true;
		if ((style & kCloseOnReturnEscape) != 0)
			UWindow::postClose (window);
		else
		{
			window->setInitialFocusView (nullptr);
			if (desktop && desktop->getFocusView () == this)
				desktop->restorePreviousFocus ();
			if (!typed && windowHears)
				window->onKeyDown (key);
		}
		return true;
	}
	case kVKeyUp:
	case kVKeyDown:
	{
		// Steps start from the value and not from the typed text: with 120 held and 200 typed but
		// not committed, Up steps from 120. updateFrom then writes the new value into the open
		// field.
		const int32 kind = value ? value->getKind () : 0;
		if (kind == UValueFlags::kKindRange || kind == UValueFlags::kKindList)
		{
			auto held = IPtr<UValue>::share (value);
			if (v == kVKeyUp)
				value->increment ();
			else
				value->decrement ();
			return true;
		}
		UView* parent = getParent ();
		return parent && IPtr<UView>::share (parent)->onKeyDown (key);
	}
	default:
		return false;
	}
}

bool UTextEdit::onKeyDown (const UKeyCode& key)
{
	if (!editor)
		return UTextDisplay::onKeyDown (key);
	if (onKey (key))
		return true;
	// onKey can end the edit and still answer false, so the field is checked again before it is
	// used.
	if (!editor)
		return false;
	// The field types what the control left.
	IPtr<IPlatformTextInput> input;
	void* face = nullptr;
	// queryInterface hands over a counted reference, which adopt takes without adding another.
	if (editor->queryInterface (IPlatformTextInput::iid, &face) == kResultOk)
		input = IPtr<IPlatformTextInput>::adopt (static_cast<IPlatformTextInput*> (face));
	if (!input || !input->typeKey (key))
		return false;
	invalidate ();
	return true;
}

//------------------------------------------------------------------------
// Focus, mouse, messages
//------------------------------------------------------------------------

void UTextEdit::onFocusGained ()
{
	UTextDisplay::onFocusGained ();
	// onMouseDown may have opened the field before it gave this control the focus; a second one
	// must not be started.
	if (!editor)
		beginEdit ();
}

void UTextEdit::onFocusLost ()
{
	UTextDisplay::onFocusLost ();
	if (editor)
		endEdit (true, false);
}

bool UTextEdit::detached (UView* oldParent)
{
	// Leaving the view tree drops the typing. It comes before the base call, while the control can
	// still reach its surroundings.
	if (editor)
		endEdit (false, false);
	return UTextDisplay::detached (oldParent);
}

bool UTextEdit::onMouseDown (const UPoint& where)
{
	UController* c = UController::instance ();
	// Without a controller the click counts as a plain left click. The Control key makes any click
	// a right click.
	const int32 buttons = c ? int32 (c->getMouseDownButtons ()) : int32 (kLeftButton);
	const bool rightClick =
	    (buttons & kRightButton) != 0 || (c && (c->getModifiers () & kControlModifier) != 0);
	if ((style & kDoubleClick) != 0 && !(c && c->isDoubleClick ()))
		return false;
	if ((style & kNoFocusRightClick) != 0 && rightClick)
		return false;
	if ((style & kRightClick) != 0 && !rightClick)
		return false;
	// The click is taken but changes nothing, so an open edit keeps its text.
	if (editor)
		return true;
	if (hasFocus ())
		beginEdit ();
	else
		takeFocus ();
	// A control that does not want the focus (double or right click) edits
	// on the click itself.
	if (!editor && !wantsFocus () && isAttached ())
	{
		if (beginEdit ())
			if (UDesktop* desktop = textEditDesktop ())
				desktop->setFocusView (this);
	}
	return true;
}

// Ignored during an edit: the typed text belongs to the value the edit began with and must not be
// committed to another.
void UTextEdit::setValue (UValue* newValue)
{
	if (editor)
		return;
	UTextDisplay::setValue (newValue);
}

void UTextEdit::updateFrom (CmObject* sender, int32 message)
{
	if (editor && sender == value && message == 1)
	{
		String shown, current;
		value->toString (current);
		editor->getText (shown);
		// Writing equal text back is avoided. With the immediate style each typed change returns
		// here through the value, and setting the field again would disturb the typing.
		if (shown.compare (current) != 0)
			editor->setText (current.text16 ());
		return;
	}
	UTextDisplay::updateFrom (sender, message);
}

int32 UTextEdit::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("Wheel"))
	{
		// The completion list may scroll with the wheel; otherwise the message goes to UControl
		// directly, past the text display's own handling.
		if (UAutoCompleteController::onEditWheel (this, message))
			return 1;
		return UControl::handleMessage (message);
	}
	// Brings the value up to date with the typing without closing the field. It is answered with 1
	// even when nothing is being edited.
	if (message->hasId ("SyncValue"))
	{
		if (editor && value)
		{
			String text;
			getText (text);
			value->fromString (text.text16 ());
		}
		return 1;
	}
	if (editor && (message->hasId ("MenuCanSelect") || message->hasId ("MenuSelect")))
	{
		const int64 tag = message->getInt ("Tag");
		// These tags are answered here so that they stay with the open field; 7 and 16 already go
		// to the base.
		if (tag >= 8 && tag <= 15)
			return 1;
	}
	return UTextDisplay::handleMessage (message);
}

void UTextEdit::draw (const URect& area)
{
	UTextDisplay::draw (area);
	// The display has just painted beneath the platform field, so the field must be painted again
	// on top.
	if (editor)
		editor->invalidate ();
}

//------------------------------------------------------------------------
// UPasswordDisplay
//------------------------------------------------------------------------

UPasswordDisplay::UPasswordDisplay (const URect& size, uint32 style, UValue* value, const char16* title,
                                    int32 displayWidth)
: UTextEdit (size, style | kSecure, value, title, displayWidth)
{
}

UPasswordDisplay::UPasswordDisplay (const URect& size, uint32 style, const char16* text, const char16* title,
                                    int32 displayWidth)
: UTextEdit (size, style | kSecure, text, title, displayWidth)
{
}

UPasswordDisplay::UPasswordDisplay (const UPasswordDisplay& other) : UTextEdit (other) {}

UPasswordDisplay::~UPasswordDisplay ()
{
	if (maskedValue)
		maskedValue->release ();
}

void UPasswordDisplay::getText (String& text)
{
	// The masking flag is off except during drawing, tooltips and mapPlugValue, so a commit reads
	// the clear text. When it is on, "abcd" becomes "****".
	UTextEdit::getText (text);
	if (!masking)
		return;
	const int32 n = text.length ();
	std::u16string stars (size_t (n), u'*');
	text.assign (stars.c_str ());
}

void UPasswordDisplay::drawText (UDrawPort& port, const URect& rect)
{
	// The base reaches the text through the virtual getText, so setting the flag around the call
	// is enough. It must be cleared afterwards, or the next commit would store stars.
	masking = true;
	UTextEdit::drawText (port, rect);
	masking = false;
}

void UPasswordDisplay::getTooltip (String& text, const UPoint& where)
{
	masking = true;
	UTextEdit::getTooltip (text, where);
	masking = false;
}

bool UPasswordDisplay::mapPlugValue (const UPoint& where, bool interactiveOnly, CmObject*& found, String& valueName)
{
	if (interactiveOnly && !isInteractive ())
		return false;
	// The value holds the clear text: a stand-in with the masked text takes
	// its place in the answer.
	masking = true;
	String masked;
	getText (masked);
	masking = false;
	// Made on first use, kept for later calls and released by the destructor; the answer is a
	// pointer without a reference of its own.
	if (!maskedValue)
		maskedValue = new UStringValue;
	maskedValue->fromString (masked.text16 ());
	found = maskedValue;
	valueName = getName ();
	// A control without a name answers the stars as the name, never the clear text.
	if (valueName.isEmpty ())
		valueName = masked;
	return true;
}

//------------------------------------------------------------------------
// ULabeledTextEdit
//------------------------------------------------------------------------

ULabeledTextEdit::ULabeledTextEdit (const URect& size, uint32 style, UValue* value, const char16* title,
                                    int32 displayWidth, UBitmap* bitmap, const char16* text)
: UTextEdit (size, style, value, title, displayWidth)
{
	setIcon (bitmap);
	if (text)
		setHint (text);
}

ULabeledTextEdit::ULabeledTextEdit (const ULabeledTextEdit& other)
: UTextEdit (other), hint (other.hint), iconWidth (other.iconWidth), hintWidth (other.hintWidth)
{
	icon = other.icon;
	if (icon)
		icon->addRef ();
}

ULabeledTextEdit::~ULabeledTextEdit ()
{
	if (icon)
		icon->release ();
}

// The new bitmap is referenced before the old one is released, so setting the same icon again
// cannot destroy it in between. Null removes the icon and makes its width 0.
void ULabeledTextEdit::setIcon (UBitmap* bitmap)
{
	if (bitmap)
		bitmap->addRef ();
	if (icon)
		icon->release ();
	icon = bitmap;
	iconWidth = icon ? icon->getWidth () : 0;
}

void ULabeledTextEdit::setHint (const char16* text)
{
	hint.assign (text ? text : u"");
	String measured (hint);
	// Measured in the case it will be drawn in, since capitals have other widths.
	if ((style & kAllCaps) != 0)
		measured.toUpper ();
	UScheme* scheme = getScheme ();
	hintWidth = scheme ? scheme->getFont (kTextEditDataFont).getStringWidth (measured.text16 ()) : 0;
}

// A hint shows only under the mouse, without focus, and over an empty field: a string value counts
// as empty by its text, any other by being 0. It must also fit beside the icon: 16 + 80 fits a
// width of 100, 16 + 90 does not.
bool ULabeledTextEdit::showsHint ()
{
	if (!mouseOver || hasFocus () || !value)
		return false;
	if (value->isTypeOf ("UStringValue", true))
	{
		String text;
		value->toString (text);
		if (!text.isEmpty ())
			return false;
	}
	else if (value->getValue () != 0)
		return false;
	return iconWidth + hintWidth <= getWidth ();
}

void ULabeledTextEdit::draw (const URect& area)
{
	UTextEdit::draw (area);
	if (!showsHint ())
		return;
	UDrawPort port (this);
	const URect whole (0, 0, getWidth (), getHeight ());
	const UColor grey (0xFF8C8C8Cu);
	if (UScheme* scheme = getScheme ())
	{
		UFont hintFont (scheme->getFont (kTextEditDataFont));
		hintFont.setColor (UColor (kTextEditHintColor));
		port.setFont (hintFont);
	}
	String shown (hint);
	if ((style & kAllCaps) != 0)
		shown.toUpper ();
	port.drawString (shown.text16 (), whole, 0, 0);
	if (icon)
	{
		// Tinted on a copy, because the icon is shared and colorize would change it for its other
		// users.
		auto tinted = IPtr<UBitmap>::adopt (new UBitmap (*icon));
		tinted->colorize (grey, 1);
		port.drawBitmap (tinted.get (), UPoint (getWidth () - iconWidth, 0), 0);
	}
}

// Without the hover style the control never marks the mouse as over it, so showsHint stays false.
bool ULabeledTextEdit::onMouseEnter (const UPoint& where)
{
	if ((style & kHover) == 0)
		return false;
	mouseOver = true;
	invalidate ();
	return true;
}

bool ULabeledTextEdit::onMouseLeave (const UPoint& where)
{
	if ((style & kHover) == 0)
		return false;
	mouseOver = false;
	invalidate ();
	return true;
}

//------------------------------------------------------------------------
// Skin element "edit"
//------------------------------------------------------------------------

namespace {

// "edit": the text display's element read as a text edit.
UView* makeTextEdit (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	// The cast relies on "edit" elements being read into the same node type as "text" elements;
	// the registration below ties this function to that tag.
	auto* text = static_cast<FTextDisplayNode*> (node);
	String title;
	title.assignUtf8 (node->name.c_str ());
	auto* edit = new UTextEdit (UTextDisplay::skinFrame (rect), text->style, value, title.text16 (), text->displayWidth);
	edit->applySkinNode (wizard, node, controller);
	return edit;
}

// The constant exists for its initialiser, which registers the function at program start.
const bool textEditRegistered = registerSkinViewConstructor (kTagEdit, makeTextEdit);

// Control class "password": the element's frame, "displaywidth" (0), the
// value of its name and the name as title; the secure style alone.
UView* makePasswordDisplay (FControlNode* node, IController* controller)
{
	// The lookup hands over a reference that this pointer releases at the end, so the control must
	// hold its own. If nothing is found, the display makes an empty string value.
	IPtr<UValue> value = IPtr<UValue>::adopt (UIWizard::current ().findValue (node->name.c_str (), controller));
	int32 r[4] = {};
	node->getRect (r);
	// Stays 0 when the attribute is missing; -1 would ask the display to derive a width instead.
	int32 width = 0;
	node->getAttributeInt ("displaywidth", width);
	String title;
	title.assignUtf8 (node->name.c_str ());
	return new UPasswordDisplay (URect (r[0], r[1], r[2], r[3]), 0, value.get (), title.text16 (), width);
}

const bool passwordRegistered = registerControlClass ("password", makePasswordDisplay);

} // namespace
