/*
 * Runs two small modal dialogs, one for a repeat count and one for three lock flags. Each loads
 * the caller's starting values into UIntValue objects, gives these to its controls and runs
 * modally. A button press reaches PParamDialog::updateFrom, which records acceptance and closes;
 * the run function reads the values back only if the dialog was accepted. Both take their measures
 * from the dialog scheme through ParamMetrics.
 */
#include "editors/eventedit/pparamdialog.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "framework/preferences/gpreference.h"
#include "ui/controls/ucheckbox.h"
#include "ui/controls/utextedit.h"
#include "ui/controls/uvaluebox.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/uscheme.h"
#include "ui/translation/utranslator.h"
#include "values/uintvalue.h"
#include "ui/views/uframe.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (PParamDialog, &UModalDialog::metaClass, 0);

namespace {

// Falls back to the given text when there is no translator or it returns null, so a title is never
// null.
const char16* paramTitle (const char16* text)
{
	UTranslator* translator = UTranslator::instance ();
	const char16* translated = translator ? translator->translate (text) : nullptr;
	return translated ? translated : text;
}

// The dialog scheme's metrics: margin, field height, button height, button width.
struct ParamMetrics
{
	// These sizes hold only when there is neither a dialog scheme nor a current one. The width is
	// then 3 * 82 + 5 * 8 = 286.
	int32 m = 8, a = 20, b = 28, c = 82;
	ParamMetrics ()
	{
		UScheme* scheme = UScheme::getDialog () ? UScheme::getDialog () : UScheme::getCurrent ();
		if (!scheme)
			return;
		m = scheme->getSize (0);
		a = scheme->getSize (3);
		b = scheme->getSize (1);
		c = scheme->getSize (2);
	}
	int32 width () const { return c * 3 + m * 5; }
};

// The dialog style, with 0x80000000: Return typed into a field presses the
// dialog's default button (OK) once the field took the text.
constexpr uint32 kParamDialogStyle = 0x800F0u | 0x80000000u;

} // namespace

PParamDialog::PParamDialog (const URect& size, uint32 style, const char16* title) : UModalDialog (size, style, title)
{
}

bool PParamDialog::open ()
{
	if (!UModalDialog::open ())
		return false;
	if (UDesktop* desktop = UDesktop::instance ())
		if (UView* field = getInitialFocusView ())
			desktop->focusView (field);
	return true;
}

// Tags 1 and -1 are the numbers both dialogs pass to buildStandardLayout. Tag 1 sets accepted
// before closing, -1 closes without it, and a value that has gone to 0 is ignored. Senders that
// are not a UValue go to the base class.
void PParamDialog::updateFrom (CmObject* sender, int32 message)
{
	if (!sender || !sender->isTypeOf ("UValue", true))
		return UModalDialog::updateFrom (sender, message);
	auto* value = static_cast<UValue*> (sender);
	if (value->getValue () == 0)
		return;
	const int32 tag = value->getTag ();
	if (tag == 1)
	{
		accepted = true;
		doClose ();
	}
	else if (tag == -1)
		doClose ();
}

bool runRepeatEventsDialog (int32& count, bool& sharedCopies)
{
	const ParamMetrics s;
	const int32 width = s.width ();
	const int32 height = 135;
	auto dialog = adoptPtr (new PParamDialog (URect (150, 150, 150 + width, 150 + height), kParamDialogStyle,
	                                          paramTitle (u"Repeat Events")));
	// The frame takes the area above the button row; the count in its upper
	// half, the check box in its lower half, each vertically centred.
	const URect frameRect (s.m, s.m, width - s.m, height - s.b - 2 * s.m);
	// Child positions count from the frame's corner. With the default metrics the frame is 83
	// high, so half is 41: the count starts at 10 and the check box at 51.
	auto* frame = new UFrame (frameRect, UFrame::kGroupFrame, nullptr);
	dialog->addView (frame);
	const int32 half = frameRect.getHeight () / 2;
	const int32 inner = frameRect.getWidth () - 4 * s.m;
	auto number = adoptPtr (new UIntValue (1, 10000));
	// A count outside the range still gives a valid start: 0 shows as 1, 20000 as 10000.
	number->setValue (std::clamp (count, 1, 10000));
	auto shared = adoptPtr (new UIntValue (0, 1));
	shared->setValue (sharedCopies ? 1 : 0);
	const int32 top = (half - s.a) / 2;
	auto* box = new UValueBox (URect (2 * s.m, top, 2 * s.m + inner, top + s.a), 0x1 | UTextEdit::kCloseOnReturnEscape,
	                           number.get (), paramTitle (u"Count"), 45);
	frame->addView (box);
	const int32 checkTop = half + (half - s.a) / 2;
	frame->addView (UScheme::makeDialogCheckBox (URect (2 * s.m, checkTop, 2 * s.m + inner, checkTop + s.a), shared.get (),
	                               paramTitle (u"Shared Copies")));
	// Cleared only after both starting values were copied into the controls' values; a cancelled
	// dialog therefore leaves 0 and false, not the caller's input.
	count = 0;
	sharedCopies = false;
	dialog->buildStandardLayout (1, -1, "edit/repeat");
	dialog->setInitialFocusView (box);
	dialog->runModal ();
	if (!dialog->isAccepted ())
		return false;
	count = number->getValue ();
	sharedCopies = shared->getValue () != 0;
	return true;
}

// With lockBits 0 the stored preference, if found, is returned at once without a dialog, even when
// it is 0 itself. Otherwise the dialog opens with the boxes set from lockBits, and cancelling
// leaves lockBits unchanged.
bool runLockAttributesDialog (int32& lockBits)
{
	if (lockBits == 0)
		if (GPreferenceManager* preferences = GPreferenceManager::instance ())
		{
			const char16* path[] = {paramTitle (u"Editing"), paramTitle (u"Lock Event Attributes"), nullptr};
			auto* preference = dynamic_cast<GPreferenceValue*> (preferences->findPreference (path));
			if (UValue* value = preference ? preference->getValue () : nullptr)
			{
				lockBits = value->getValue ();
				return true;
			}
		}
	const ParamMetrics s;
	const int32 width = s.width ();
	// The height here is provisional; setSize replaces it once the frame's height is known.
	auto dialog = adoptPtr (new PParamDialog (URect (150, 150, 150 + width, 160), kParamDialogStyle,
	                                          paramTitle (u"Lock Event Attributes")));
	struct Box
	{
		const char16* title;
		int32 bit;
	} const boxes[] = {{u"Position Locked", 0x1}, {u"Size Locked", 0x2}, {u"Others Locked", 0x4}};
	const int32 rowHeight = s.a + s.m;
	// One margin above each row and one below the last: by default 3 * 28 + 8 = 92, with rows
	// starting at 8, 36 and 64.
	const int32 frameHeight = 3 * rowHeight + s.m;
	auto* frame = new UFrame (URect (s.m, s.m, width - s.m, s.m + frameHeight), UFrame::kGroupFrame, nullptr);
	dialog->addView (frame);
	// Holds a reference to each value, in the order of boxes, so the states can be read by index
	// after the dialog has run.
	std::vector<IPtr<UIntValue>> values;
	UView* first = nullptr;
	for (int32 i = 0; i < 3; i++)
	{
		auto value = adoptPtr (new UIntValue (0, 1));
		value->setValue ((lockBits & boxes[i].bit) ? 1 : 0);
		const int32 top = s.m + i * rowHeight;
		UControl* check = UScheme::makeDialogCheckBox (URect (2 * s.m, top, width - 4 * s.m, top + s.a), value.get (),
		                                 paramTitle (boxes[i].title));
		frame->addView (check);
		if (!first)
			first = check;
		values.push_back (value);
	}
	// Fitted to the content: the frame, then the dialog around it.
	dialog->setSize (UPoint (width, s.m + frameHeight + s.m));
	dialog->buildStandardLayout (1, -1, "edit/lock events");
	dialog->setInitialFocusView (first);
	dialog->runModal ();
	if (!dialog->isAccepted ())
		return false;
	// Rebuilt from the boxes alone, so bits other than these three do not survive: Position and
	// Others ticked give 0x1 | 0x4 = 5.
	lockBits = 0;
	for (int32 i = 0; i < 3; i++)
		if (values[i]->getValue ())
			lockBits |= boxes[i].bit;
	return true;
}
