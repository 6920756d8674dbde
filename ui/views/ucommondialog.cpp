#include "ui/views/ucommondialog.h"

#include "components/applicationservices.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "ui/controls/ucombobox.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/utextedit.h"
#include "ui/controls/uvaluebox.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/graphics/ubrush.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/uscheme.h"
#include "values/ufloatvalue.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "values/uvalueproxy.h"
#include "values/valueentry.h"
#include "ui/views/umodaldialog.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"

#include <algorithm>

namespace {

/** The current scheme's margin, height of one control and of the button row. */
struct UCommonDialogSizes
{
	int32 margin = 8, buttons = 20, height = 20;
	UCommonDialogSizes ()
	{
		if (UScheme* scheme = UScheme::getCurrent ())
		{
			margin = scheme->getSize (0);
			buttons = scheme->getSize (1);
			height = scheme->getSize (3);
		}
	}
};

/** The content of a one-field dialog: the given width by the dialog's
 * height less the button row; top is where a field vertically centred in it
 * begins. */
UView* commonDialogFieldContent (const UCommonDialogSizes& sizes, int32 width, int32& top)
{
	const int32 frameHeight = std::max (100 - sizes.margin - sizes.buttons, sizes.height + 2 * sizes.margin);
	top = (frameHeight - sizes.height) / 2;
	return new UView (URect (0, 0, width, frameHeight));
}

/** The width of a number dialog's content: at least minimum, and wide
 * enough that the window's title bar, its icon and buttons beside, shows
 * the title whole (the frame's font is the window manager's: a third more
 * than the scheme's is allowed for it). */
int32 commonDialogWidthFor (const char16* title, int32 minimum)
{
	UScheme* scheme = UScheme::getCurrent ();
	if (!title || !*title || !scheme)
		return minimum;
	const int32 text = scheme->getFont (0).getStringWidth (title);
	return std::max (minimum, text * 4 / 3 + 120);
}

/** Runs the common dialog over a layout of the asking function's own: the
 * content (its template's, if any, given up) above the standard button
 * row, the field focused; true when "OK" was pressed. */
bool commonDialogRun (UCommonDialog& dialog, UView* content, UView* field, bool widenOnly = false)
{
	dialog.dropTemplate ();
	dialog.addView (content);
	dialog.buildStandardLayout (1, -1, nullptr);
	dialog.setInitialFocusView (field);
	if (widenOnly)
	{
		// As built, it can be widened up to 1000 pixels and never made
		// taller or shorter.
		const URect& frame = dialog.getFrame ();
		dialog.setSizeLimits (URect (frame.getWidth (), frame.getHeight (), std::max (1000, frame.getWidth ()),
		                             frame.getHeight ()));
	}
	dialog.runModal ();
	return dialog.isAccepted ();
}

/** Runs the dialog over the skin's template with the value as "userinput";
 * true when "OK" was pressed. */
bool commonDialogRunTemplate (UCommonDialog& dialog, UValue* value)
{
	dialog.setInputValue (value);
	dialog.buildStandardLayout (1, -1, nullptr);
	dialog.runModal ();
	return dialog.isAccepted ();
}

/** The skin words "skinstyle": a template drawn by the skin, whose window
 * takes the scheme's transparency colour. */
constexpr uint64 kCommonDialogSkinStyle = 0x8200;

} // namespace

DEFINE_ABSTRACT_FCLASS (UCommonDialog, &UModalDialog::metaClass, 1);

UCommonDialog::UCommonDialog (const URect& frame, const char16* title, uint32 style, int32 type,
                              const char16* prompt)
    : UModalDialog (frame, getStyle (style), title), values (new UValueContainer)
{
	values->addValue (new UStringValue (title), nullptr, kTitleTag, "title");
	values->addIntValue (0, 6, nullptr, kTypeTag, "type")->setValue (type);
	values->addValue (new UStringValue (prompt), nullptr, kPromptTag, "prompt");
	values->addValue (new UValueProxy, nullptr, kUserInputTag, "userinput");

	auto* content = UIWizard::current ().createTemplateView ("CommonDialog", static_cast<IController*> (this));
	if (!content)
		return;
	if (content->getWindowStyle () & kCommonDialogSkinStyle)
		setTransparencyColorByName ("windowTransparency");
	addView (content);
	sizeToFit (0, 0);
	center ();
	if (UBrush* background = content->getBackground ())
		setBackground (*background);
}

UCommonDialog::~UCommonDialog ()
{
	values->release ();
}

tresult UCommonDialog::queryInterface (const TUID _iid, void** obj)
{
	if (IController::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IController*> (this);
		return kResultOk;
	}
	return UModalDialog::queryInterface (_iid, obj);
}

UValue* UCommonDialog::findValue (const char8* name)
{
	return values->findValue (name);
}

CmObject* UCommonDialog::viewCreated (CmObject* view, CmObject* element)
{
	FTagNode* node = USkinElement::nodeOf (element);
	auto* created = FCast<UView> (static_cast<FObject*> (view));
	if (node && created)
	{
		if (node->name == "title")
			titleView = created;
		else if (node->name == "userinput")
			inputView = created;
	}
	return view;
}

void UCommonDialog::dropTemplate ()
{
	inputView = nullptr;
	titleView = nullptr;
	removeAllViews ();
}

void UCommonDialog::setInputValue (UValue* value)
{
	if (UValueProxy* proxy = values->findValueProxy (kUserInputTag))
		proxy->setSource (value);
	if (inputView)
		setInitialFocusView (inputView);
}

bool UCommonDialog::open ()
{
	if (!UModalDialog::open ())
		return false;
	if (UDesktop* desktop = UDesktop::instance ())
		if (UView* field = getInitialFocusView ())
			desktop->focusView (field);
	return true;
}

void UCommonDialog::updateFrom (CmObject* sender, int32 message)
{
	if (!sender || !sender->isTypeOf ("UValue", true))
		return UModalDialog::updateFrom (sender, message);
	auto* value = static_cast<UValue*> (sender);
	const int32 tag = value->getTag ();
	if ((tag != 1 && tag != -1) || value->getValue () <= 0)
		return;
	// Closed directly: a request would only hide a template that is the
	// dialog's sole base view.
	accepted = tag == 1;
	doClose ();
}

bool UCommonDialog::attached (UView* parentView)
{
	if (!UModalDialog::attached (parentView))
		return false;
	if (titleView)
	{
		const URect before = titleView->getFrame ();
		titleView->sizeToFit (0, 0);
		const int32 extra = titleView->getFrame ().getWidth () - before.getWidth ();
		titleView->setFrame (before, false);
		if (extra >= 0)
		{
			URect grown = getFrame ();
			grown.left -= extra / 2;
			grown.right += extra / 2;
			setFrame (grown, true);
		}
	}
	return true;
}

uint32 UCommonDialog::getStyle (uint32 style)
{
	UIDescription* skin = UIWizard::current ().getDescription ();
	if (FTemplateNode* form = skin ? skin->findTemplate ("CommonDialog") : nullptr)
		return uint32 (form->windowStyle) | UWindow::kDialogTakesReturn;
	return style | 0x820F0u | UWindow::kDialogTakesReturn; // "dialogstyle" and "rememberpos"
}

namespace {

/** askText's dialog over a text value of the caller's: true when "OK" was
 * pressed. Over the skin's template the text starts as templateStart where
 * that is given. */
bool commonDialogAskText (const char16* title, const char16* prompt, UStringValue& text, bool password,
                          const char16* templateStart)
{
	auto dialog = adoptPtr (new UCommonDialog (URect (0, 0, 350, 100), title, 0, password ? 4 : 2, prompt));
	if (dialog->countChildren () > 0)
	{
		// The skin's template shows the dialog; the text is a value of ours,
		// the template's input view edits it through "userinput".
		if (templateStart)
			text.setText (templateStart);
		return commonDialogRunTemplate (*dialog, &text);
	}

	const UCommonDialogSizes sizes;
	// A field of 350 less the margins, vertically centred in the space above
	// the button row, with a label of 150 pixels.
	int32 top = 0;
	auto* content = commonDialogFieldContent (sizes, 350, top);
	const URect frame (sizes.margin, top, 350 - sizes.margin, top + sizes.height);
	// The field works on a value of ours: the dialog and its views are gone
	// once it has run.
	UTextEdit* field = password ? new UPasswordDisplay (frame, 0x200011, &text, prompt, 150)
	                            : new UTextEdit (frame, 0x200011, &text, prompt, 150);
	field->setAlignment (1);
	content->addView (field);
	return commonDialogRun (*dialog, content, field, true);
}

} // namespace

bool UCommonDialog::askText (const char16* title, const char16* prompt, const char16* initial, String& result,
                             bool password)
{
	// It starts with the initial text, else (over the skin's template) with
	// what the result holds.
	auto text = adoptPtr (new UStringValue (initial));
	if (!commonDialogAskText (title, prompt, *text, password, initial ? nullptr : result.text16 ()))
		return false;
	result = text->getText ();
	return true;
}

bool UCommonDialog::askName (const char16* title, const char16* prompt, const char16* initial, String& result,
                             const char16* field)
{
	// Return on a blank name is refused in the field, which stays open; OK
	// on a field left blank (nothing typed into a blank proposal) is told
	// the same way and asked again.
	auto name = adoptPtr (new UNameEntryValue (initial ? initial : result.text16 (), field));
	for (;;)
	{
		if (!commonDialogAskText (title, prompt, *name, false, nullptr))
			return false;
		String taken (name->getText ());
		taken.trim ();
		if (!taken.isEmpty ())
		{
			result = taken;
			return true;
		}
		ValueEntry::tellBlankName (field, nullptr);
	}
}

bool UCommonDialog::askPassword (const char16* title, const char16* prompt, const char16* initial, String& result)
{
	return askText (title, prompt, initial, result, true);
}

bool UCommonDialog::askTextWithList (const char16* title, const char16* label, const char16* initial, String& result,
                                     UValue* listValue)
{
	auto dialog = adoptPtr (new UCommonDialog (URect (150, 150, 500, 240), title, 0, 0, nullptr));
	const UCommonDialogSizes sizes;
	auto text = adoptPtr (new UStringValue (initial));
	const int32 frameHeight = std::max (90 - sizes.buttons, sizes.height + 2 * sizes.margin);
	auto* content = new UView (URect (0, 0, 350, frameHeight));
	const int32 top = std::max (0, (frameHeight - sizes.height) / 2);
	// The fields close the dialog on Return and Escape, as the other common
	// dialogs' do: Escape in a focused field cancels.
	auto* combo = new UComboBox (URect (sizes.margin, top, 350 - sizes.margin, top + sizes.height),
	                             1 | UTextEdit::kCloseOnReturnEscape, text.get (), listValue, label, 0);
	combo->setJustification (1);
	content->addView (combo);
	UView* field = combo->getChildView () ? combo->getChildView () : combo;
	// The list needs the combo: the layout is always this one.
	if (!commonDialogRun (*dialog, content, field))
		return false;
	result = text->getText ();
	return true;
}

bool UCommonDialog::askLogin (const char16* title, const char16* label, const char16* initialName,
                              const char16* initialPassword, String& name, String& password)
{
	auto dialog = adoptPtr (new UCommonDialog (URect (150, 150, 500, 330), title, 0, 0, nullptr));
	const UCommonDialogSizes sizes;
	const int32 m = sizes.margin, h = sizes.height;
	// Three rows of one control each at steps of margin + height: the label
	// (empty without one), the name, the password.
	const int32 frameHeight = 5 * m + 3 * h;
	auto* content = new UView (URect (0, 0, 350, frameHeight));
	const auto row = [&] (int32 index)
	{
		const int32 top = m + index * (m + h);
		return URect (m, top, 350 - 2 * m, top + h);
	};
	if (label && *label)
		content->addView (new ULabel (row (0), label, 1, 0));
	auto nameText = adoptPtr (new UStringValue (initialName));
	auto passwordText = adoptPtr (new UStringValue (initialPassword));
	auto* nameField = new UTextEdit (row (1), 1 | UTextEdit::kCloseOnReturnEscape, nameText.get (),
	                                 getTranslatedLiteral ("Name"), 150);
	auto* passwordField = new UPasswordDisplay (row (2), 1 | UTextEdit::kCloseOnReturnEscape, passwordText.get (),
	                                            getTranslatedLiteral ("Password"), 150);
	for (UTextEdit* field : {static_cast<UTextEdit*> (nameField), static_cast<UTextEdit*> (passwordField)})
	{
		field->setAlignment (1);
		content->addView (field);
	}
	// Two fields: the layout is always this one.
	if (!commonDialogRun (*dialog, content, nameField))
		return false;
	name = nameText->getText ();
	password = passwordText->getText ();
	return true;
}

float UCommonDialog::askFloat (const char16* title, const char16* label, float value, float minimum, float maximum,
                               bool* cancelled)
{
	const int32 width = commonDialogWidthFor (title, 250);
	auto dialog = adoptPtr (new UCommonDialog (URect (150, 150, 150 + width, 250), title, 0, 0, nullptr));
	const UCommonDialogSizes sizes;
	auto number = adoptPtr (new UFloatDefValue (minimum, maximum, value));
	number->setPrecision (3);
	number->setFloat (value);
	if (dialog->countChildren () > 0)
	{
		const bool confirmed = commonDialogRunTemplate (*dialog, number.get ());
		if (cancelled)
			*cancelled = !confirmed;
		return confirmed ? number->getFloat () : 0.0f;
	}
	int32 top = 0;
	auto* content = commonDialogFieldContent (sizes, width, top);
	auto* field = new UValueBox (URect (sizes.margin, top, sizes.margin + 60, top + sizes.height), 0x200001,
	                             number.get (), label, 60);
	content->addView (field);
	const bool confirmed = commonDialogRun (*dialog, content, field);
	if (cancelled)
		*cancelled = !confirmed;
	return confirmed ? number->getFloat () : 0.0f;
}

int32 UCommonDialog::askNumber (const char16* title, const char16* label, int32 value, int32 minimum, int32 maximum,
                                bool* cancelled)
{
	const int32 width = commonDialogWidthFor (title, 250);
	auto dialog = adoptPtr (new UCommonDialog (URect (150, 150, 150 + width, 250), title, 0, 0, nullptr));
	const UCommonDialogSizes sizes;
	const int32 margin = sizes.margin, height = sizes.height;
	// A typed number outside the range is refused and told, the value kept
	// (it was clamped untold: 99999 rows became the most rows).
	auto number = adoptPtr (new UIntEntryValue (minimum, maximum, minimum, u"the number"));
	number->setValue (value);
	if (dialog->countChildren () > 0)
	{
		const bool confirmed = commonDialogRunTemplate (*dialog, number.get ());
		if (cancelled)
			*cancelled = !confirmed;
		return confirmed ? number->getValue () : 0;
	}
	// A frame of 250 (wider for a long title) by the dialog's height less
	// the button row, the field vertically centred in it with a label of 45
	// pixels.
	int32 top = 0;
	auto* content = commonDialogFieldContent (sizes, width, top);
	auto* field = new UTextEdit (URect (margin, top, 250 - margin, top + height), 0x200001, number.get (), label, 45);
	content->addView (field);
	const bool wasCancelled = !commonDialogRun (*dialog, content, field);
	if (cancelled)
		*cancelled = wasCancelled;
	return wasCancelled ? 0 : number->getValue ();
}
