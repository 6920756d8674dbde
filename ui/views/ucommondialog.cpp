#include "ui/views/ucommondialog.h"

#include "core/iptr.h"
#include "ui/controls/utextedit.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/uscheme.h"
#include "ui/values/uintvalue.h"
#include "ui/views/umodaldialog.h"

#include <algorithm>

namespace {

/** Return in a focused field presses the dialog's default button. */
constexpr uint32 kCommonDialogTakesReturn = 0x80000000u;

/** A standard dialog whose field has the focus once it is open. */
class UCommonNumberDialog : public UStandardDialog
{
public:
	UCommonNumberDialog (UView* content, const char16* title, UView* field)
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

} // namespace

int32 UCommonDialog::askNumber (const char16* title, const char16* label, int32 value, int32 minimum, int32 maximum,
                                bool* cancelled)
{
	UScheme* scheme = UScheme::getCurrent ();
	const int32 margin = scheme ? scheme->getSize (0) : 8;
	const int32 buttons = scheme ? scheme->getSize (1) : 20;
	const int32 height = scheme ? scheme->getSize (3) : 20;
	auto number = adoptPtr (new UIntValue (minimum, maximum));
	number->setValue (value);
	// A frame of 250 by the dialog's height less the button row, the field
	// vertically centred in it with a label of 45 pixels.
	const int32 frameHeight = std::max (100 - margin - buttons, height + 2 * margin);
	auto* content = new UView (URect (0, 0, 250, frameHeight));
	const int32 top = (frameHeight - height) / 2;
	auto* field = new UTextEdit (URect (margin, top, 250 - margin, top + height), 0x200001, number.get (), label, 45);
	content->addView (field);
	auto dialog = adoptPtr (new UCommonNumberDialog (content, title, field));
	// runModal holds the dialog while it runs; closing gives up that hold.
	dialog->runModal ();
	const bool wasCancelled = dialog->isCancelled ();
	if (cancelled)
		*cancelled = wasCancelled;
	return wasCancelled ? 0 : number->getValue ();
}
