/*
 * Lets the user edit one time modally and hands it back only when confirmed. The static run builds
 * the dialog around its own copy of the caller's time and blocks in runModal; meanwhile button
 * presses arrive in updateFrom, which closes the dialog and clears the cancelled flag on a
 * confirmation. Back in run, that flag decides whether the caller's time is written.
 */
#include "pool/pgettimedialog.h"

#include "components/applicationservices.h"
#include "transport/time/ttime.h"
#include "editors/transport/ttimecontrol.h"
#include "transport/time/ttimevalue.h"
#include "ui/controls/ulabel.h"
#include "ui/graphics/uscheme.h"
#include "values/uvalue.h"
#include "ui/views/uframe.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (PGetTimeDialog, &UModalDialog::metaClass, 0);

namespace
{

constexpr int32 kTimeDialogWidth = 250;
constexpr int32 kTimeControlWidth = 190;
constexpr int32 kTimeLabelWidth = 110;

} // namespace

PGetTimeDialog::PGetTimeDialog (const TTime* time, const char16* title)
: UModalDialog (URect (0, 0, kTimeDialogWidth, 100), 0x800F0, title),
  timeValue (adoptPtr (time ? new TTimeValue (*time, false) : new TTimeValue (secondsDomain, false)))
{
	UScheme* scheme = getScheme ();
	// A missing scheme or a size not above 0 gives the fallback, so margin and field height are
	// never zero.
	auto metric = [&] (int32 index, int32 fallback) {
		const int32 value = scheme ? scheme->getSize (index) : 0;
		return value > 0 ? value : fallback;
	};
	const int32 m = metric (0, 8);
	const int32 fieldHeight = metric (3, 20);
	// The frame's height: three fields' worth around the control.
	const int32 frameHeight = std::max (3 * fieldHeight, 2 * m + fieldHeight);
	// With the fallbacks 8 and 20 the frame is max (60, 36) = 60 high and the dialog 76.
	setFrame (URect (0, 0, kTimeDialogWidth, frameHeight + 2 * m), false);
	auto* frame = new UFrame (URect (m, m, kTimeDialogWidth - m, m + frameHeight), UFrame::kGroupFrame, nullptr);
	frame->setSizeMode (UView::kSizeModeMask);
	const URect& inside = frame->getClientRect ();
	const int32 top = std::max (0, (inside.getHeight () - fieldHeight) / 2);
	const int32 width = std::min (kTimeControlWidth, inside.getWidth () - 2 * m);
	// At the full width of 190 the half, 95, is below 110: label and control get 95 each.
	const int32 labelWidth = std::min (kTimeLabelWidth, width / 2);
	auto* label = new ULabel (URect (m, top, m + labelWidth, top + fieldHeight), getTranslatedLiteral ("Position"),
	                          ULabel::kAlignLeft, 0);
	frame->addView (label);
	control = new TTimeControl (URect (m + labelWidth, top, m + width, top + fieldHeight), 0x1, timeValue.get ());
	frame->addView (control);
	addView (frame);
	buildStandardLayout (1, -1, nullptr);
	setInitialFocusView (control);
}

PGetTimeDialog::~PGetTimeDialog () = default;

void PGetTimeDialog::updateFrom (CmObject* sender, int32 message)
{
	// Messages of the dialog's own time value go to the base, so an edit is not mistaken for a
	// button press.
	if (!sender || !sender->isTypeOf ("UValue", true) || sender == timeValue.get ())
		return UModalDialog::updateFrom (sender, message);
	auto* value = static_cast<UValue*> (sender);
	// Only presses act, not the releases that follow them.
	if (value->getValue () <= 0)
		return;
	if (value->getTag () == 1)
	{
		// A time still being typed counts: the field commits it first.
		if (control && control->isEditing ())
			control->endEdit (true, false);
		// Cleared only here: a dialog closed in another way still counts as cancelled.
		cancelled = false;
		doClose ();
	}
	else if (value->getTag () == -1)
		doClose ();
}

bool PGetTimeDialog::run (TTime& time, const char16* title)
{
	auto dialog = adoptPtr (new PGetTimeDialog (&time, title));
	dialog->runModal ();
	if (dialog->isCancelled ())
		return false;
	time.assign (dialog->getTimeValue ()->getTime ());
	return true;
}
