/*
 * Provides modal windows with a default button, letter shortcuts and a standard button row around
 * a content view. UModalDialog::open gives out the shortcuts, settles the default control and the
 * first focus, and then opens the window; key and focus handling build on that state.
 * UStandardDialog frames the content and adds the row unless the controller brings its own
 * buttons. Buttons without a controller value report to the dialog's updateFrom, which asks the
 * controller before an OK closes it. The run functions read the cancelled flag once runModal has
 * returned.
 */
#include "ui/views/umodaldialog.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/uiservices.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/icontroller.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/utextbutton.h"
#include "ui/controls/utextedit.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/uscheme.h"
#include "ui/translation/utranslator.h"
#include "values/uvalue.h"
#include "ui/views/ualignview.h"
#include "ui/views/urowcolumn.h"

#include <climits>
#include <cstring>
#include <cwctype>
#include <vector>

// Windows have two FUnknown faces: the record creates them through the view's.
MetaClass UModalDialog::metaClass (
    "UModalDialog", [] () -> FUnknown* { return static_cast<CmObject*> (new UModalDialog); }, nullptr, &UWindow::metaClass, 1);
MetaClass UStandardDialog::metaClass (
    "UStandardDialog", [] () -> FUnknown* { return static_cast<CmObject*> (new UStandardDialog); }, nullptr, &UModalDialog::metaClass, 1);

namespace
{

// Scheme size indexes of the dialog layout.
constexpr int32 kUnitSize = 0;
constexpr int32 kHelpButtonWidthSize = 2;
constexpr int32 kDialogMarginSize = 19;
constexpr int32 kSideMarginSize = 20;
constexpr int32 kBottomMarginSize = 21;
constexpr int32 kButtonSpacingSize = 22;
constexpr int32 kSizeGripRoomSize = 23;
// The scheme's dialog background.
constexpr int32 kDialogBrush = 18;

// The tags of the standard buttons.
constexpr int32 kOkTag = 1;
constexpr int32 kCancelTag = -1;
// A marker for buildStandardLayout, not a tag a button gets: it leaves the cancel button out. It
// has to differ from kCancelTag, which asks for one.
constexpr int32 kNoCancel = -2;

/** Accepts the field a dialog's user types in first: a text field that
 * takes the focus, shown with every parent up to the dialog, and no table's
 * cell editor. */
struct FirstTextFieldFilter : UViewFilter
{
	const UView* dialog = nullptr;
	using UViewFilter::matches;
	bool matches (UView* view) const override
	{
		// The type test comes first because the cast to UTextEdit at the end of the condition
		// depends on it.
		if (!view->isTypeOf ("UTextEdit", true) || !view->canFocus () || view->isFocusExcluded (1) ||
		    static_cast<UTextEdit*> (view)->isCellEditor ())
			return false;
		// The walk ends below the dialog and does not ask whether the dialog itself is shown,
		// since open uses this filter before the window is opened.
		for (const UView* shown = view; shown && shown != dialog; shown = shown->getParent ())
			if (!shown->isShown ())
				return false;
		return true;
	}
};

// Returns a borrowed pointer: the reference taken by queryInterface is given back at once, so the
// caller relies on someone else keeping the object alive. Null and objects without the interface
// give null.
IController* controllerOf (FUnknown* unknown)
{
	void* face = nullptr;
	if (!unknown || unknown->queryInterface (IController::iid, &face) != kResultOk)
		return nullptr;
	auto* controller = static_cast<IController*> (face);
	controller->release ();
	return controller;
}

// Borrowed in the same way as in controllerOf. The result is also null when the object is no
// CmObject.
CmObject* cmObjectOf (FUnknown* unknown)
{
	void* face = nullptr;
	if (!unknown || unknown->queryInterface (FObject::iid, &face) != kResultOk)
		return nullptr;
	auto* object = static_cast<FObject*> (face);
	object->release ();
	return FCast<CmObject> (object);
}

/** Every subview accepted by the filter, in pre-order. */
void collectControls (const UView* view, const UViewFilter& filter, std::vector<UControl*>& out)
{
	// The starting view itself is not tested. A child comes before its own subviews, and those are
	// searched even when the child matched. The cast is unchecked, so the filter must accept
	// nothing but UControls.
	for (int32 i = 0; i < view->countChildren (); i++)
	{
		UView* child = view->getChildAt (i);
		if (filter.matches (child))
			out.push_back (static_cast<UControl*> (child));
		collectControls (child, filter, out);
	}
}

// True for three language codes, where shortcuts are picked from the untranslated titles. It is
// false without a translator, which is why dialogTitleOf can use the translator unchecked when
// sourceTitles is set.
bool usesSourceTitles ()
{
	UTranslator* translator = UTranslator::instance ();
	if (!translator)
		return false;
	const char8* code = translator->getLanguageCode ();
	return code && (!std::strcmp (code, "jp") || !std::strcmp (code, "zh_CN") || !std::strcmp (code, "ko"));
}

/** The control's button title; with sourceTitles its untranslated text
 * where the translator knows one. */
const char16* dialogTitleOf (UControl* control, bool sourceTitles)
{
	const char16* title = control->getName ().text16 ();
	if (sourceTitles && title)
		if (const char16* source = UTranslator::instance ()->findSource (title))
			return source;
	return title;
}

char16 lowerCase (char16 c)
{
	return (char16)std::towlower ((wint_t)c);
}

bool isLetter (char16 c)
{
	return std::iswalpha ((wint_t)c) != 0;
}

/** Presses a control as a click would: its maximum with notification. */
void pressControl (UControl* control)
{
	// A control without a value is left alone.
	if (UValue* value = control->getValue ())
		value->setValueAndNotify (value->getMax ());
}

} // namespace

//------------------------------------------------------------------------
// Filters
//------------------------------------------------------------------------
bool UStdDefaultControlFilter::matches (UView* view) const
{
	// The type test must stay in front of the cast.
	return view->isTypeOf ("UControl", true) && static_cast<UControl*> (view)->isDefaultControl ();
}

bool UCanDefaultFilter::matches (UView* view) const
{
	return view->isTypeOf ("UControl", true) && static_cast<UControl*> (view)->canBeDefault ();
}

//------------------------------------------------------------------------
// UModalDialog
//------------------------------------------------------------------------
UModalDialog::UModalDialog () = default;

UModalDialog::UModalDialog (const URect& size, uint32 style, const char16* title)
: UWindow (size, style | kDialogBits, title)
{
	center ();
}

// The last argument just selects this overload: the style is passed on without kDialogBits, and
// the window is not centred.
UModalDialog::UModalDialog (const URect& size, uint32 style, const char16* title, ExactStyle)
: UWindow (size, style, title)
{
}

UModalDialog::~UModalDialog ()
{
	// Gives back the reference taken in setDefaultControl.
	if (defaultControl)
		defaultControl->release ();
}

// Keeps one reference to the current default control and moves the default mark along with it.
// Null takes the mark away and leaves the dialog without a default.
void UModalDialog::setDefaultControl (UControl* control)
{
	// Without this return, the same control would be unmarked and released first, perhaps giving
	// up its last reference before it is taken again.
	if (control == defaultControl)
		return;
	// The member is emptied before the old control is called, so code reached from setDefault does
	// not find the outgoing control there.
	if (UControl* old = std::exchange (defaultControl, nullptr))
	{
		old->setDefault (false);
		old->release ();
	}
	if (control)
	{
		control->addRef ();
		defaultControl = control;
		control->setDefault (true);
	}
}

// Gives the controls that can be default a command shortcut, in view order, using the first letter
// of the title that is still free. With "Cancel", "OK" and "Close" that is c, o and l, as the c of
// "Close" is taken. Case is ignored, and a control with no free letter gets an empty key code,
// which also clears an earlier shortcut.
void UModalDialog::assignShortcuts ()
{
	std::vector<UControl*> controls;
	collectControls (this, UCanDefaultFilter (), controls);
	bool sourceTitles = usesSourceTitles ();
	std::u16string used;
	for (UControl* control : controls)
	{
		const char16* title = dialogTitleOf (control, sourceTitles);
		char16 chosen = 0;
		for (const char16* c = title; c && *c; c++)
			if (isLetter (*c) && used.find (lowerCase (*c)) == std::u16string::npos)
			{
				chosen = lowerCase (*c);
				break;
			}
		if (chosen)
		{
			// A letter counts as used once a control has accepted it; after a refusal it stays
			// free for the next control.
			if (control->setKeyCode (UKeyCode (chosen, 0, kCommandModifier)))
				used.push_back (chosen);
		}
		else
			control->setKeyCode (UKeyCode ());
	}
}

// Returns the control marked as default, or else the one whose bottom right corner is lowest, and
// furthest right among equals. Corners (200, 90) and (120, 100) give the second; (200, 100) would
// win over (120, 100). The result is null when no control can be default.
UControl* UModalDialog::chooseDefaultControl ()
{
	UStdDefaultControlFilter marked;
	if (UView* view = findView (&marked, true))
		return static_cast<UControl*> (view);
	std::vector<UControl*> controls;
	collectControls (this, UCanDefaultFilter (), controls);
	UControl* best = nullptr;
	UPoint bestCorner;
	for (UControl* control : controls)
	{
		// The corner is the size plus the offset in the window, so controls in different parents
		// can be compared.
		UPoint corner (control->getWidth (), control->getHeight ());
		UPoint offset;
		control->getWindowOffset (offset);
		corner.x += offset.x;
		corner.y += offset.y;
		if (!best || corner.y > bestCorner.y || (corner.y == bestCorner.y && corner.x > bestCorner.x))
		{
			best = control;
			bestCorner = corner;
		}
	}
	return best;
}

// A default control or an initial focus view set before this call is kept; the searches below fill
// in what is missing.
bool UModalDialog::open ()
{
	assignShortcuts ();
	if (!defaultControl)
	{
		// When this search fails, chooseDefaultControl finds no marked control either and goes by
		// position.
		UStdDefaultControlFilter marked;
		if (auto* control = static_cast<UControl*> (findView (&marked, true)))
		{
			setDefaultControl (control);
			// From here on the dialog's own member holds the choice, so the mark on the control is
			// taken back.
			control->setDefaultControl (false);
		}
		else
			setDefaultControl (chooseDefaultControl ());
	}
	// A dialog the user types in opens with its first field ready, its
	// text selected so that typing replaces it, and one Return in any of
	// its fields both ends the typing and presses the default button.
	// Without a field the default button keeps the first focus.
	UView* field = nullptr;
	// A focus view chosen by the caller rules out both the field search and the Return style.
	if (!getInitialFocusView ())
	{
		FirstTextFieldFilter fields;
		fields.dialog = this;
		field = findView (&fields, true);
		// The style is set while there is no platform window yet, so it is in place when
		// UWindow::open runs.
		if (field && !getPlatformWindow ())
			setStyle (kDialogTakesReturn, true);
	}
	bool result = UWindow::open ();
	UView* first = field ? field : defaultControl;
	// Asked a second time because opening may itself have set a focus view, which then wins. After
	// a failed open the focus stays as it was.
	if (result && !getInitialFocusView () && first)
	{
		setInitialFocusView (first);
		if (UDesktop* desktop = UDesktop::instance ())
			desktop->setFocusView (first);
	}
	return result;
}

// The order decides who gets a key: the default control, help, closing, the shortcuts and then the
// base class. Without a default control, Return goes on to the later steps.
bool UModalDialog::onKeyDown (const UKeyCode& key)
{
	if ((key.virtualKey == kVKeyReturn || key.virtualKey == kVKeyEnter) && defaultControl)
	{
		pressControl (defaultControl);
		return true;
	}
	// F1 counts as handled whatever the base class answers.
	if (key.virtualKey == kVKeyF1)
	{
		UWindow::onKeyDown (key);
		return true;
	}
	// The modifiers must be equal, not just contain the command key, so command with shift and W
	// does not close the dialog.
	bool command = key.virtualKey == 0 && key.modifiers == kCommandModifier;
	if (key.virtualKey == kVKeyEscape || (command && (key.character == u'.' || lowerCase (key.character) == u'w')))
	{
		requestClose ();
		return true;
	}
	// Controls without a free letter hold an empty key code, so an empty key must not be compared
	// with them.
	if (!key.isEmpty ())
	{
		std::vector<UControl*> controls;
		collectControls (this, UCanDefaultFilter (), controls);
		for (UControl* control : controls)
		{
			UKeyCode shortcut;
			if (control->getKeyCode (shortcut) && shortcut == key)
			{
				// The notification may close the dialog and drop its views. This reference keeps
				// the control, and with it the value, until the value has been set back to its
				// minimum.
				auto keep = sharePtr (control);
				UValue* value = control->getValue ();
				value->setValueAndNotify (value->getMax ());
				value->setValue (value->getMin ());
				return true;
			}
		}
	}
	return UWindow::onKeyDown (key);
}

// Lets the default mark follow the focus while defaultControl stays the same, so the mark can
// return to it. With OK as default, focus on Cancel moves the mark there; when a text field takes
// the focus next, Cancel loses the mark and OK has it again.
int32 UModalDialog::handleMessage (FMessage* message)
{
	bool taken = message && message->hasId ("OnViewTakeFocus");
	bool lost = message && !taken && message->hasId ("OnViewLooseFocus");
	if (taken || lost)
	{
		auto* view = FCast<UView> (message->getCmObject ("View"));
		// Stays null for a missing view and for one that cannot be default, such as a text field;
		// both then count as focus outside the buttons.
		UControl* control = view && UCanDefaultFilter ().matches (view) ? static_cast<UControl*> (view) : nullptr;
		if (taken)
		{
			if (control)
			{
				if (defaultControl && defaultControl != control && defaultControl->isDefault ())
					defaultControl->setDefault (false);
				if (!control->isDefault ())
					control->setDefault (true);
			}
			else if (defaultControl && !defaultControl->isDefault ())
				defaultControl->setDefault (true);
		}
		else if (control && control != defaultControl)
			control->setDefault (false);
		return 1;
	}
	return UWindow::handleMessage (message);
}

// Passes changes on to the controller; they are dropped when there is none or when it is no
// CmObject.
void UModalDialog::updateFrom (CmObject* sender, int32 message)
{
	if (CmObject* target = cmObjectOf (getController ()))
		target->updateFrom (sender, message);
}

// A background of the dialog's own needs both the flag and the brush. Next comes the scheme's
// dialog brush, and the window's background serves when there is no scheme. The caller does not
// own the result.
UBrush* UModalDialog::getBackground () const
{
	if (hasWindowFlag (kOwnBackground) && background)
		return background;
	UScheme* s = getScheme ();
	if (s)
		return &s->getBrush (kDialogBrush);
	return UWindow::getBackground ();
}

UScheme* UModalDialog::getDefaultScheme () const
{
	UScheme* dialog = UScheme::getDialog ();
	return dialog ? dialog : UWindow::getDefaultScheme ();
}

// Adds the button row, and a help button if wanted, to a dialog that already has its content,
// controller and scheme: the content gives the size, the controller the titles and values, the
// scheme the distances. It also makes the action button the default control, which open then
// keeps.
void UModalDialog::buildStandardLayout (int32 okTag, int32 cancelTag, const char8* helpIdentifier,
                                        UPoint* firstButtonOffset)
{
	UScheme* scheme = getScheme ();
	// Without a scheme the distances are 0, and the layout still works, just without gaps.
	auto size = [&] (int32 index) { return scheme ? scheme->getSize (index) : 0; };
	int32 unit = size (kUnitSize);
	int32 sideMargin = size (kSideMarginSize);
	int32 bottomMargin = size (kBottomMarginSize);
	int32 spacing = size (kButtonSpacingSize);
	int32 gripRoom = size (kSizeGripRoomSize);
	int32 helpWidth = size (kHelpButtonWidthSize);

	sizeToFit (-1, 0);
	auto* row = new URowColumn (URect (), UViewLayouter::kHorizontal);
	row->setMargins (0, 0, spacing, spacing);

	// Titles and values: the controller may name and bind both buttons.
	String actionTitle (getTranslatedLiteral ("OK"));
	String cancelTitle (getTranslatedLiteral ("Cancel"));
	UValue* okValue = nullptr;
	UValue* cancelValue = nullptr;
	bool actionNoRemote = false;
	bool cancelNoRemote = false;
	if (IController* c = getController ())
	{
		okValue = c->findValue ("ok");
		cancelValue = c->findValue ("cancel");
		actionNoRemote = c->testCondition ("actionFocusNoRemote");
		cancelNoRemote = c->testCondition ("cancelFocusNoRemote");
		// An answer of 1 together with a text replaces the translated title; otherwise the default
		// title stays. The same holds for the cancel button below.
		auto ask = adoptPtr (new FMessage ("EnquireActionButtonName"));
		if (c->handleMessage (ask.get ()) == 1)
			if (const char16* text = ask->getText ("ActionButtonName"))
				actionTitle.assign (text);
		ask = adoptPtr (new FMessage ("EnquireCancelButtonName"));
		if (c->handleMessage (ask.get ()) == 1)
			if (const char16* text = ask->getText ("CancelButtonName"))
				cancelTitle.assign (text);
	}
	bool onContent = false;
	if (scheme)
	{
		// An answer of 1 puts the buttons inside the present height instead of in a new strip
		// below it.
		auto ask = adoptPtr (new FMessage ("styleDialogButtonsOnContent"));
		onContent = scheme->handleMessage (ask.get ()) == 1;
	}

	// Takes the button from the scheme, or makes a plain text button when there is no scheme or it
	// supplies none. A button bound to a controller value gets no target here; one without a value
	// gets the dialog and the tag, by which updateFrom tells OK from Cancel.
	auto makeButton = [&] (UValue* value, const String& title, bool noRemote, int32 tag) -> UControl* {
		UControl* button = scheme ? scheme->createControl (0, URect (), 0, value, title.text16 ()) : nullptr;
		if (!button)
			button = new UTextButton (URect (), value, title.text16 (), 0);
		if (button->isTypeOf ("UTextButton", true))
			static_cast<UTextButton*> (button)->sizeToContent ();
		if (noRemote)
			button->setFocusExcluded (1, true);
		if (!value)
			button->setTarget (this, tag);
		return button;
	};
	UControl* action = makeButton (okValue, actionTitle, actionNoRemote, okTag);
	setDefaultControl (action);
	// Cancel goes in first, so the action button follows it in the row.
	if (cancelTag != kNoCancel)
		row->addView (makeButton (cancelValue, cancelTitle, cancelNoRemote, cancelTag));
	row->addView (action);
	row->sizeToFit (0, 0);

	int32 w = getWidth ();
	int32 h = getHeight ();
	int32 rowHeight = row->getFrame ().getHeight ();
	// Room for the size grip is kept free on the right. With a width of 300, a side margin of 10
	// and a grip room of 15, the row ends at 275.
	URect place (sideMargin, 0, w - sideMargin - (hasStyle (kSizeGrip) ? gripRoom : 0), 0);
	if (onContent)
	{
		// With a height of 200, a row of 20 and a bottom margin of 10, the row lies from 170 to
		// 190 here and from 210 to 230 in the other case, outside the window until sizeToFit
		// enlarges it below.
		place.top = h - rowHeight - bottomMargin;
		place.bottom = h - bottomMargin;
	}
	else
	{
		place.top = h + bottomMargin;
		place.bottom = place.top + rowHeight;
	}
	// The align view spans the width and stretches with the window, while the row inside it stays
	// at the right edge.
	auto* align = new UAlignView (place, UAlignView::kRight);
	align->setSizeMode (kAttachLeft | kAttachRight | kAttachBottom);
	align->addView (row);
	addView (align);

	UView* help = nullptr;
	if (hasHelpButtons (helpIdentifier))
	{
		URect helpRect (place.left, place.top, place.left + helpWidth, place.top + rowHeight);
		help = scheme ? scheme->createControl (1, helpRect, 0, nullptr, String (helpIdentifier).text16 ()) : nullptr;
		if (!help)
			help = new UHelpButton (helpRect, helpIdentifier);
		// Set once more, so that a size the control chose for itself while being created does not
		// remain.
		help->setFrame (helpRect, false);
		help->setSizeMode (kAttachLeft | kAttachBottom);
		addView (help);
	}
	if (!onContent)
		sizeToFit (-1, bottomMargin);

	// The space left between help button and row must be at least four units. With a unit of 10,
	// an align view of 200, a help button of 30 and a row of 150, 20 is left, so the dialog grows
	// by 20. The align view is attached on both sides and takes up the growth.
	int32 room = align->getFrame ().getWidth () - (help ? help->getFrame ().getWidth () : 0) - row->getFrame ().getWidth ();
	if (room < 4 * unit)
	{
		URect f (frame);
		f.right += 4 * unit - room;
		setFrame (f, true);
	}
	// Read after the last resize, so it tells the final place. The first child is the cancel
	// button if there is one, otherwise the action button.
	if (firstButtonOffset && row->countChildren () > 0)
	{
		UView* first = row->getChildAt (0);
		UPoint p (first->getFrame ().left, first->getFrame ().top);
		// The button's frame is relative to the row and the row's to the align view, so both
		// offsets are added to get a place in the dialog.
		p.x += row->getFrame ().left + align->getFrame ().left;
		p.y += row->getFrame ().top + align->getFrame ().top;
		*firstButtonOffset = p;
	}
}

//------------------------------------------------------------------------
// UStandardDialog
//------------------------------------------------------------------------
UStandardDialog::UStandardDialog (UView* content, uint32 style, bool hasCancel, const char16* title,
                                  const char8* helpIdentifier, FUnknown* controller)
: UModalDialog (URect (0, 0, content->getFrame ().getWidth (), content->getFrame ().getHeight ()), style,
                title && *title ? title : content->getName ().text16 ())
{
	// The content must not be null, since the base class was just built from its frame and,
	// without a title, its name. The controller is set before the layout, which asks it for titles
	// and values.
	IController* c = controllerOf (controller);
	setController (c);
	// Taken over before the first size is read, so that margins and buttons follow the content's
	// scheme.
	if (content->isTypeOf ("UBaseView", true))
		setScheme (content->getScheme ());

	UScheme* scheme = getScheme ();
	int32 m = scheme ? scheme->getSize (kDialogMarginSize) : 0;
	const URect& f = content->getFrame ();
	// Moves the content in by the margin and keeps its size: 300 by 200 with a margin of 10
	// becomes (10, 10, 310, 210).
	content->setFrame (URect (m, m, m + f.getWidth (), m + f.getHeight ()), false);
	content->setSizeMode (kAttachLeft | kAttachTop | kAttachRight | kAttachBottom);
	addView (content);
	// Sized once: a dialog with buttons of its own keeps the margin all
	// round, the standard layout adds its button row below.
	const bool ownButtons = c && c->testCondition ("skipAddStandardButtons");
	sizeToFit (m, ownButtons ? m : 0);

	// No default control is set in this case, so open looks for one among the content's controls.
	if (ownButtons)
	{
		if (hasHelpButtons (helpIdentifier))
		{
			int32 width = scheme ? scheme->getSize (kHelpButtonWidthSize) : 0;
			int32 height = UScheme::dialogButtonHeight (scheme);
			int32 h = getHeight ();
			// Measured up from the bottom margin: a height of 220, a margin of 10 and a button of
			// 20 give 190 to 210.
			URect r (m, h - m - height, m + width, h - m);
			auto* help = new UHelpButton (r, helpIdentifier);
			help->setFrame (r, false);
			help->setSizeMode (kAttachLeft | kAttachBottom);
			addView (help);
		}
	}
	else
		buildStandardLayout (kOkTag, hasCancel ? kCancelTag : kNoCancel, helpIdentifier);

	// A starting name that runTemplateDialog replaces with its own.
	setDefaultsName (content->getClassName ());
	// Comes last because the finished size, buttons included, becomes the smallest one allowed.
	setSizeLimits (URect (frame.getWidth (), frame.getHeight (), INT32_MAX, INT32_MAX));
}

// Receives the presses of buttons that have the dialog as target. What is not a UValue goes on to
// the controller through the base class.
void UStandardDialog::updateFrom (CmObject* sender, int32 message)
{
	if (!sender || !sender->isTypeOf ("UValue", true))
		return UModalDialog::updateFrom (sender, message);
	auto* value = static_cast<UValue*> (sender);
	// Setting a button back to its minimum of 0 is no press; without this test it could run the
	// action a second time.
	if (value->getValue () <= 0)
		return;
	// OK asks the controller first, while Cancel goes through requestClose just as Escape does.
	if (value->getTag () == kOkTag)
	{
		auto apply = adoptPtr (new FMessage ("modal apply"));
		// An answer of -1 keeps the dialog open, for example when the controller does not accept
		// what was entered.
		if (sendToController (apply.get ()) == -1)
			return;
		// Set before closing, because the run functions read it as the result afterwards.
		cancelled = false;
		doClose ();
	}
	else if (value->getTag () == kCancelTag)
		requestClose ();
}

// The two messages record the result and are reported as handled; they do not close the dialog
// themselves.
int32 UStandardDialog::handleMessage (FMessage* message)
{
	if (message && message->hasId ("modal ok"))
	{
		cancelled = false;
		return 1;
	}
	if (message && message->hasId ("modal cancel"))
	{
		cancelled = true;
		return 1;
	}
	return UModalDialog::handleMessage (message);
}

bool UStandardDialog::attached (UView* parentView)
{
	bool result = UModalDialog::attached (parentView);
	// Reorders the default button within the standard row after the base class has attached the
	// views. A default control in another kind of parent keeps its place.
	if (defaultControl)
		if (UView* row = defaultControl->getParent (); row && row->isTypeOf ("URowColumn", true))
			row->sendToBack (defaultControl);
	return result;
}

//------------------------------------------------------------------------
// Running dialogs
//------------------------------------------------------------------------
bool runStandardDialog (UView* content, uint32 style, bool hasCancel, const char16* title, FUnknown* controller)
{
	// The adopted reference keeps the dialog alive after it has closed, so that its result can
	// still be read.
	auto dialog = adoptPtr (new UStandardDialog (content, style, hasCancel, title, nullptr, controller));
	// runModal holds the dialog while it runs; closing gives up that hold.
	dialog->runModal ();
	// Without a cancel button the answer is true however the dialog was closed.
	return !hasCancel || !dialog->isCancelled ();
}

bool runTemplateDialog (const char8* templateName, FUnknown* controller, uint32 style, const char16* title,
                        FUnknown* wizard, const char8* defaultsName, int32 defaultsVersion)
{
	// The builder is a replaceable service and may be unset. No builder, no template name or no
	// view gives false, the same answer as a cancelled dialog.
	auto& build = uiServices ().buildTemplateView;
	if (!build || !templateName)
		return false;
	UTemplateDialogOptions options;
	// The builder also receives the options, so they are read after this call.
	UView* view = build (templateName, controller, wizard, options);
	if (!view)
		return false;
	bool hasCancel = (options.buttons & UTemplateDialogOptions::kCancel) != 0;
	String dialogTitle (title ? title : u"");
	// The title comes from the caller, then from the template's options, then from the view's
	// name; the first that is not empty is used.
	if (dialogTitle.isEmpty ())
		dialogTitle = options.title;
	// A style of 0 stands for no choice by the caller and takes the template's.
	if (style == 0)
		style = options.style;
	if (dialogTitle.isEmpty ())
		dialogTitle = view->getName ();
	const char8* help = options.helpIdentifier.isEmpty () ? nullptr : options.helpIdentifier.text8 ();
	auto dialog = adoptPtr (new UStandardDialog (view, style, hasCancel, dialogTitle.text16 (), help, controller));
	// Replaces the content's class name set by the constructor. The template name stands in when
	// the caller gives none, and then no version is set.
	if (defaultsName && *defaultsName)
	{
		dialog->setDefaultsName (defaultsName);
		dialog->setDefaultsVersion (defaultsVersion);
	}
	else
		dialog->setDefaultsName (templateName);
	const URect& limits = options.sizeLimits;
	// Four zeros mean that the template sets no limits; the minimum from the constructor then
	// stays.
	if (limits.left || limits.top || limits.right || limits.bottom)
		dialog->setSizeLimits (limits);
	if (style & (UWindow::kNoErase | UWindow::kClientMovable))
		dialog->setTransparencyColorByName ("windowTransparency");
	if (!options.backgroundColor.isEmpty ())
	{
		UColor color (7);
		UColor::parse (options.backgroundColor.text8 (), color);
		dialog->setBackground (UBrush (color));
	}
	// Replaces the action button that the standard layout made the default. It has to happen
	// before runModal, since open keeps a default control that is already set.
	if (options.buttons & UTemplateDialogOptions::kCancelIsDefault)
	{
		std::vector<UControl*> controls;
		struct TagFilter : UViewFilter
		{
			using UViewFilter::matches;
			bool matches (UView* v) const override
			{
				return v->isTypeOf ("UControl", true) && static_cast<UControl*> (v)->getTag () == kCancelTag;
			}
		} cancelFilter;
		collectControls (dialog.get (), cancelFilter, controls);
		// The first match in view order is taken; without one the default stays as it was.
		if (!controls.empty ())
			dialog->setDefaultControl (controls.front ());
	}
	dialog->runModal ();
	return !hasCancel || !dialog->isCancelled ();
}
