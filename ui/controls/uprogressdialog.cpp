/*
 * Shows how far a running operation has come and passes on the user's wish to stop it, while the
 * operation keeps control of the main thread. Setters write into tagged values owned by a
 * controller object, and the bars and text lines are views bound to those values. In the other
 * direction the abort value has the dialog as its target, so a click arrives in updateFrom and
 * ends in cancel. Progress and step changes also run the virtual update, which turns them into one
 * fraction for the remaining-time text. The values must exist before a layout is built, since the
 * views are bound to them by tag.
 */
#include "ui/controls/uprogressdialog.h"

#include "components/applicationservices.h"
#include "core/fstring.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/utextview.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/iplatformwindow.h"
#include "values/ustringvalue.h"
#include "values/valueflags.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (UProcessDialogController, &UValueContainer::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UProgressDialog, &UModalDialog::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UMultiStepProgressDialog, &UProgressDialog::metaClass, 1);

using Tag = UProcessDialogController::Tag;

namespace
{

// The information line: left aligned, shortened to its width.
constexpr int32 kProgressInfoLineFlags = UTextView::kLeft | UTextView::kFitString;

} // namespace

//--- UProcessDialogController -------------------------------------------------

UProcessDialogController::UProcessDialogController (UProgressDialog* dialog) : dialog (dialog)
{
	// Runs while the dialog is still initialising its members, so the dialog pointer may be stored
	// and passed on here but nothing read through it. The dialog's methods look most values up by
	// tag and use the result unchecked, so the tags they rely on have to be set up here.
	addStringValue (nullptr, kTitle, "title");
	addStringValue (nullptr, kInfo, "info");
	addStringValue (nullptr, kTime, "time");
	addObject (new UProgressIntValue, "progress")->setTag (kProgress);
	addObject (new UProgressIntValue, "stepprogress")->setTag (kStepProgress);
	addStringValue (nullptr, kStep, "step");
	addBoolValue (dialog, kAbort, "abort");
}

bool UProcessDialogController::testCondition (const char8* condition)
{
	// The flag is looked at on each call, so the answer changes when the dialog gets a flag later.
	if (condition && ConstString (condition) == ConstString ("canCancel"))
		return dialog && dialog->getCancelFlag () != nullptr;
	return UValueContainer::testCondition (condition);
}

//--- UProgressDialog ----------------------------------------------------------

UProgressDialog::UProgressDialog (const char16* title, bool* cancelFlag, int32 style)
: UProgressDialog (URect (0, 0, 400, 140), title ? title : u"Progress", cancelFlag, style)
{
	// Called from a constructor, the virtual buildLayout resolves to this class's version. That is
	// why the multi-step dialog goes through the protected constructor, which builds nothing, and
	// calls its own layout itself.
	buildLayout ();
	center ();
}

UProgressDialog::UProgressDialog (const URect& size, const char16* title, bool* cancelFlag, int32 style)
: UModalDialog (size, kProgressWindowStyle, title, ExactStyle{}),
  processController (new UProcessDialogController (this)),
  cancelFlag (cancelFlag),
  style (style)
{
	processController->setString (Tag::kTitle, title);
	startTime = UController::getTickCount ();
	// A byte left true by an earlier run would otherwise stop the new operation at once.
	if (cancelFlag)
		*cancelFlag = false;
}

UProgressDialog::~UProgressDialog ()
{
	// The abort value points back at this dialog. Should someone else still hold the values after
	// the release, it must not report to a dead target.
	if (UValue* abort = processController->findValueByTag (Tag::kAbort))
		abort->setTarget (nullptr, Tag::kAbort, false);
	processController->release ();
}

void UProgressDialog::buildLayout ()
{
	UScheme* scheme = getDefaultScheme ();
	// The scheme's size 0 serves as the margin, with 8 as the fallback. At a width of 400 and a
	// margin of 8, lines run from 8 to 392.
	int32 border = scheme ? scheme->getSize (0) : 8;
	int32 right = getWidth () - border;
	addTextLine (URect (border, 30, right, 50), Tag::kInfo, kProgressInfoLineFlags);
	// Null when there is no scheme or it makes no bar. Progress still works then, because setters
	// and getters use the value and not the control.
	progressControl = addProgressBar (URect (border, 50, right, 75), Tag::kProgress, style);
	if (style & kShowTime)
	{
		addTextLine (URect (border, 85, right, 105), Tag::kTime, UTextView::kLeft);
		startTime = UController::getTickCount ();
		lastEstimate = kNoRemainingEstimate;
	}
	if (cancelFlag)
		addAbortButton ();
}

void UProgressDialog::addTextLine (const URect& rect, int32 tag, int32 flags)
{
	addView (new UTextView (rect, nullptr, flags, processController->findValueByTag (tag), -1));
}

UControl* UProgressDialog::addProgressBar (const URect& rect, int32 tag, int32 barStyle)
{
	UValue* value = processController->findValueByTag (tag);
	// Replaces the value's initial 0..1 range, so progress counts in percent until setProgressMax
	// says otherwise. This happens even if no bar can be made.
	value->setMax (100);
	UScheme* scheme = getDefaultScheme ();
	UControl* bar = scheme ? scheme->createControl (8, rect, (uint32)barStyle, value, nullptr) : nullptr;
	if (bar && !addView (bar))
		bar = nullptr;
	return bar;
}

// Without a scheme there is no button, but Escape and Command-period still cancel. The button is
// 100 wide and sits in the lower right corner: at a width of 400 and a margin of 8 it spans 292 to
// 392.
void UProgressDialog::addAbortButton ()
{
	UScheme* scheme = getDefaultScheme ();
	if (!scheme)
		return;
	int32 border = scheme->getSize (0);
	int32 height = scheme->getSize (1);
	int32 right = getWidth () - border;
	int32 bottom = getHeight () - border;
	String title (getTranslatedLiteral ("Abort"));
	UControl* button = scheme->createControl (0, URect (right - 100, bottom - height, right, bottom), 0,
	                                          processController->findValueByTag (Tag::kAbort), title.text16 ());
	if (button && addView (button))
	{
		abortButton = button;
		setDefaultControl (button);
	}
}

void UProgressDialog::setProgressMin (int32 value)
{
	processController->findValueByTag (Tag::kProgress)->setMin (value);
}

void UProgressDialog::setProgressMax (int32 value)
{
	processController->findValueByTag (Tag::kProgress)->setMax (value);
}

void UProgressDialog::setProgress (int32 value)
{
	processController->findValueByTag (Tag::kProgress)->setValue (value);
	// Goes to the derived update in a multi-step dialog, where this progress is just the share
	// within the current step.
	update ();
}

int32 UProgressDialog::getProgress ()
{
	return processController->findValueByTag (Tag::kProgress)->getValue ();
}

void UProgressDialog::setText (const char16* text)
{
	processController->setString (Tag::kInfo, text ? text : u"");
	if (UController* controller = UController::instance ())
		controller->yieldToUI ();
}

String UProgressDialog::getText ()
{
	String text;
	processController->getText (Tag::kInfo, text);
	return text;
}

String UProgressDialog::getTimeText ()
{
	String text;
	processController->getText (Tag::kTime, text);
	return text;
}

void UProgressDialog::updateTime (float fraction)
{
	String text;
	// When no new text results, the line keeps what it showed. The start time and the last
	// estimate are members because they have to survive from one call to the next.
	if (estimateRemainingTime (fraction, startTime, lastEstimate, text))
		processController->setString (Tag::kTime, text.text16 ());
}

void UProgressDialog::update ()
{
	updateTime (processController->findValueByTag (Tag::kProgress)->getNormalized ());
}

// A button is needed just when a flag arrives where there was none; swapping one flag for another
// changes the address alone. The byte's content is left as it is, unlike in the constructor.
void UProgressDialog::setCancelFlag (bool* flag)
{
	if (!cancelFlag && flag)
	{
		if (abortButton)
		{
			abortButton->setFlag (UView::kShown, true);
			abortButton->invalidate ();
		}
		else
			addAbortButton ();
	}
	cancelFlag = flag;
}

void UProgressDialog::cancel ()
{
	// Without a flag nobody could be told, so canceled stays false too and isCanceledByUser
	// doesn't claim a cancel that had no effect.
	if (!cancelFlag)
		return;
	*cancelFlag = true;
	canceled = true;
}

void UProgressDialog::setCovered (bool covered)
{
	const bool was = isCovered ();
	// The floor at 0 absorbs an uncover without a matching cover. Were the count to fall to -1,
	// the next cover would bring it to 0 and the dialog would count as uncovered. The button
	// changes only between 0 and 1: going from 1 to 2 leaves it greyed.
	covers = covered ? covers + 1 : std::max (0, covers - 1);
	if (was != isCovered ())
		if (UValue* abort = processController->findValueByTag (Tag::kAbort))
			abort->setEnabled (!isCovered ());
}

void UProgressDialog::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	// What the abort value changed to isn't looked at: any change of it counts as a click.
	if (value && value->getTag () == Tag::kAbort && message == UValueFlags::kValueChanged)
		cancel ();
}

bool UProgressDialog::open ()
{
	if (isOpen ())
		return true;
	// Names UWindow to step past the direct base class: the caller needs control back to do its
	// work.
	bool result = UWindow::open ();
	if (result && getPlatformWindow ())
		getPlatformWindow ()->setModalState (kModalSession);
	// On the screen, painted, before the work it stands for blocks the
	// main thread: a yield within its time after the last events took
	// none, and the window stayed mapped but blank until the next one.
	if (UController* controller = UController::instance (); controller && result)
		controller->showDrawn (this);
	return result;
}

bool UProgressDialog::onKeyDown (const UKeyCode& key)
{
	// The modifiers must be Command alone; with Shift held as well it is no cancel. While an alert
	// covers the dialog the keys are still swallowed, but they don't cancel.
	bool command = key.virtualKey == 0 && key.modifiers == kCommandModifier && key.character == u'.';
	if ((key.virtualKey == kVKeyEscape || command) && !isCovered ())
		cancel ();
	return true;
}

//--- UMultiStepProgressDialog -------------------------------------------------

UMultiStepProgressDialog::UMultiStepProgressDialog (const char16* title, bool* cancelFlag, int32 style)
: UProgressDialog (URect (0, 0, 400, 210), title ? title : getTranslatedLiteral ("Progress"), cancelFlag, style)
{
	// Has to wait until here: stepProgressControl is initialised to null after the base
	// constructor, which would wipe out a bar set any earlier.
	buildLayout ();
	center ();
}

void UMultiStepProgressDialog::buildLayout ()
{
	UScheme* scheme = getDefaultScheme ();
	int32 border = scheme ? scheme->getSize (0) : 8;
	int32 right = getWidth () - border;
	addTextLine (URect (border, 30, right, 50), Tag::kInfo, kProgressInfoLineFlags);
	progressControl = addProgressBar (URect (border, 50, right, 75), Tag::kProgress, style | kBorder);
	if (style & kShowTime)
	{
		addTextLine (URect (border, 85, right, 105), Tag::kTime, UTextView::kLeft);
		startTime = UController::getTickCount ();
		lastEstimate = kNoRemainingEstimate;
	}
	addTextLine (URect (border, 110, right, 130), Tag::kStep, UTextView::kLeft);
	setStepProgressControl (addProgressBar (URect (border, 130, right, 155), Tag::kStepProgress, style | kBorder));
	if (cancelFlag)
		addAbortButton ();
}

void UMultiStepProgressDialog::setStepProgressControl (UControl* control)
{
	// The control takes on the dialog's style in place of the one it was created with; null just
	// forgets the control.
	stepProgressControl = control;
	if (control)
		control->setStyle ((uint32)style);
}

void UMultiStepProgressDialog::setStepMin (int32 value)
{
	processController->findValueByTag (Tag::kStepProgress)->setMin (value);
}

void UMultiStepProgressDialog::setStepMax (int32 value)
{
	processController->findValueByTag (Tag::kStepProgress)->setMax (value);
}

void UMultiStepProgressDialog::setStep (int32 value)
{
	processController->findValueByTag (Tag::kStepProgress)->setValue (value);
	update ();
}

int32 UMultiStepProgressDialog::getStep ()
{
	return processController->findValueByTag (Tag::kStepProgress)->getValue ();
}

void UMultiStepProgressDialog::setStepText (const char16* text)
{
	processController->setString (Tag::kStep, text ? text : u"");
	if (UController* controller = UController::instance ())
		controller->yieldToUI ();
}

void UMultiStepProgressDialog::update ()
{
	UValue* step = processController->findValueByTag (Tag::kStepProgress);
	UValue* within = progressControl ? progressControl->getValue ()
	                                 : processController->findValueByTag (Tag::kProgress);
	// Step 2 of 4 with progress at 50 of 100 gives (2 + 0.5) / 4 = 0.625. A step maximum of 0 is
	// replaced by 1 to avoid dividing by zero.
	int32 steps = step->getMax ();
	float fraction = ((float)step->getValue () + within->getNormalized ()) / (float)(steps == 0 ? 1 : steps);
	updateTime (fraction);
}

//--- UProgressDialogHook ------------------------------------------------------

UProgressDialogHook::UProgressDialogHook (UProgressDialog* dialog) : dialog (dialog)
{
	UProcessDialogController* values = dialog->getProcessController ();
	setTarget (values->findValueByTag (Tag::kProgress));
	setTextTarget (values->findValueByTag (Tag::kInfo));
	// The address is taken once: a flag given to the dialog later doesn't reach this hook.
	setCancelFlag (dialog->getCancelFlag ());
}

void UProgressDialogHook::setText (const char16* text)
{
	dialog->setText (text);
}

void UProgressDialogHook::setValue (int32 value)
{
	// The value must be written first, because update computes the time from it.
	UValueProgressHook::setValue (value);
	dialog->update ();
}
