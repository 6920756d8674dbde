#include "ui/views/ucommondialog.h"

#include "components/applicationservices.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "ui/controls/ucombobox.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/utextedit.h"
#include "ui/controls/uvaluebox.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/uscheme.h"
#include "ui/values/ufloatvalue.h"
#include "ui/values/uintvalue.h"
#include "ui/values/ustringvalue.h"
#include "ui/views/umodaldialog.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"

#include <algorithm>

namespace {

/** Return in a focused field presses the dialog's default button. */
constexpr uint32 kCommonDialogTakesReturn = 0x80000000u;

/** A standard dialog whose field has the focus once it is open. */
class UCommonFieldDialog : public UStandardDialog
{
public:
	UCommonFieldDialog (UView* content, const char16* title, UView* field)
	    : UStandardDialog (content, kCommonDialogTakesReturn, true, title, nullptr, nullptr), field (field)
	{
		setInitialFocusView (field);
	}
	bool open () override
	{
		if (!UStandardDialog::open ())
			return false;
		if (UDesktop* desktop = UDesktop::instance ())
			desktop->focusView (field);
		return true;
	}

private:
	UView* field; ///< borrowed: a view of the content
};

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

/** Runs the dialog over the content with the field focused; true when it
 * was confirmed. runModal holds the dialog while it runs; closing gives up
 * that hold. */
bool commonDialogRun (UView* content, const char16* title, UView* field)
{
	auto dialog = adoptPtr (new UCommonFieldDialog (content, title, field));
	dialog->runModal ();
	return !dialog->isCancelled ();
}

} // namespace

uint32 UCommonDialog::getStyle (uint32 style)
{
	UIDescription* skin = UIWizard::current ().getDescription ();
	if (FTemplateNode* form = skin ? skin->findTemplate ("CommonDialog") : nullptr)
		return uint32 (form->windowStyle) | 0x80000000u;
	return style | 0x800820F0u; // "dialogstyle", "rememberpos" and 0x80000000
}

bool UCommonDialog::askText (const char16* title, const char16* prompt, const char16* initial, String& result,
                             bool password)
{
	const UCommonDialogSizes sizes;
	// A field of 350 less the margins, vertically centred in the space above
	// the button row, with a label of 150 pixels.
	int32 top = 0;
	auto* content = commonDialogFieldContent (sizes, 350, top);
	const URect frame (sizes.margin, top, 350 - sizes.margin, top + sizes.height);
	// The field works on a value of ours: the dialog and its views are gone
	// once it has run.
	auto text = adoptPtr (new UStringValue (initial));
	UTextEdit* field = password ? new UPasswordDisplay (frame, 0x200011, text.get (), prompt, 150)
	                            : new UTextEdit (frame, 0x200011, text.get (), prompt, 150);
	field->setAlignment (1);
	content->addView (field);
	if (!commonDialogRun (content, title, field))
		return false;
	result = text->getText ();
	return true;
}

bool UCommonDialog::askPassword (const char16* title, const char16* prompt, const char16* initial, String& result)
{
	return askText (title, prompt, initial, result, true);
}

bool UCommonDialog::askTextWithList (const char16* title, const char16* label, const char16* initial, String& result,
                                     UValue* listValue)
{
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
	if (!commonDialogRun (content, title, field))
		return false;
	result = text->getText ();
	return true;
}

bool UCommonDialog::askLogin (const char16* title, const char16* label, const char16* initialName,
                              const char16* initialPassword, String& name, String& password)
{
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
	if (!commonDialogRun (content, title, nameField))
		return false;
	name = nameText->getText ();
	password = passwordText->getText ();
	return true;
}

float UCommonDialog::askFloat (const char16* title, const char16* label, float value, float minimum, float maximum,
                               bool* cancelled)
{
	const UCommonDialogSizes sizes;
	auto number = adoptPtr (new UFloatDefValue (minimum, maximum, value));
	number->setPrecision (3);
	number->setFloat (value);
	int32 top = 0;
	auto* content = commonDialogFieldContent (sizes, 250, top);
	auto* field = new UValueBox (URect (sizes.margin, top, sizes.margin + 60, top + sizes.height), 0x200001,
	                             number.get (), label, 60);
	content->addView (field);
	const bool confirmed = commonDialogRun (content, title, field);
	if (cancelled)
		*cancelled = !confirmed;
	return confirmed ? number->getFloat () : 0.0f;
}

int32 UCommonDialog::askNumber (const char16* title, const char16* label, int32 value, int32 minimum, int32 maximum,
                                bool* cancelled)
{
	const UCommonDialogSizes sizes;
	const int32 margin = sizes.margin, height = sizes.height;
	auto number = adoptPtr (new UIntValue (minimum, maximum));
	number->setValue (value);
	// A frame of 250 by the dialog's height less the button row, the field
	// vertically centred in it with a label of 45 pixels.
	int32 top = 0;
	auto* content = commonDialogFieldContent (sizes, 250, top);
	auto* field = new UTextEdit (URect (margin, top, 250 - margin, top + height), 0x200001, number.get (), label, 45);
	content->addView (field);
	const bool wasCancelled = !commonDialogRun (content, title, field);
	if (cancelled)
		*cancelled = wasCancelled;
	return wasCancelled ? 0 : number->getValue ();
}
