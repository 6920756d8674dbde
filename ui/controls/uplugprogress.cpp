/*
 * Runs one progress dialog on behalf of a component that knows only the IProgress interface. start
 * creates the dialog, show opens it, the setters write into the values and strings of its process
 * controller by tag, and finish closes and releases it. The dialog pointer is the state shared by
 * all of these: while it is null they answer kNotRunning, and only start can set it. multiStep
 * decides which tags the setters address.
 */
#include "ui/controls/uplugprogress.h"

#include "components/applicationservices.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/uprogressdialog.h"

DEFINE_ABSTRACT_FCLASS (UPlugProgress, &CmObject::metaClass, 1);

namespace
{

// Components create the progress object by class ID; the factory hands out
// its IProgress face.
MetaClass plugProgressRecord (
    nullptr, [] () -> FUnknown* { return static_cast<IProgress*> (new UPlugProgress); }, IProgress::iid, nullptr, 0);

// The texts of the progress dialogs, known to the translation from the start.
const bool plugProgressLiterals = [] {
	for (const char8* literal : {"Abort", "Progress", "Estimated Time Remaining:", "hour", "minutes", "sec"})
		getTranslatedLiteral (literal);
	return true;
}();

} // namespace

using ProgressTag = UProcessDialogController::Tag;

UPlugProgress::~UPlugProgress ()
{
	if (dialog)
	{
		dialog->close ();
		dialog->release ();
	}
}

tresult UPlugProgress::queryInterface (const TUID _iid, void** obj)
{
	if (IProgress::iid.equals (_iid))
	{
		// The caller receives a counted reference. The cast matters because the object has two
		// bases, and the pointer handed out must be to the IProgress one.
		addRef ();
		*obj = static_cast<IProgress*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

UValue* UPlugProgress::progressValue ()
{
	// Needs a running dialog, which the callers check first. In a multi-step dialog kProgress
	// counts the steps, so the progress within a step has a tag of its own.
	return dialog->getProcessController ()->findValueByTag (multiStep ? ProgressTag::kStepProgress
	                                                                  : ProgressTag::kProgress);
}

tresult UPlugProgress::start (int32 kind, const char16* title, bool* cancelFlag)
{
	UController* controller = UController::instance ();
	if ((controller && controller->isQuitting ()) || dialog)
		return kRefused;
	switch (kind)
	{
		case kTimed: dialog = new UProgressDialog (title, cancelFlag, UProgressDialog::kShowTime); break;
		case kAnimated: dialog = new UProgressDialog (title, cancelFlag, UProgressDialog::kAnimated); break;
		case kMultiStep:
			dialog = new UMultiStepProgressDialog (title, cancelFlag, 0);
			multiStep = true;
			break;
		// An unknown kind leaves dialog null, so a later start is still possible.
		default: return kFalse;
	}
	return kOk;
}

tresult UPlugProgress::setMinimum (int32 value)
{
	if (!dialog)
		return kNotRunning;
	progressValue ()->setMin (value);
	return kOk;
}

tresult UPlugProgress::setMaximum (int32 value)
{
	if (!dialog)
		return kNotRunning;
	progressValue ()->setMax (value);
	return kOk;
}

tresult UPlugProgress::setValue (int32 value)
{
	if (!dialog)
		return kNotRunning;
	progressValue ()->setValue (value);
	dialog->update ();
	return kOk;
}

tresult UPlugProgress::setText (const char16* text)
{
	if (!dialog)
		return kNotRunning;
	// In a multi-step dialog kInfo is left to setStepText, so the general text goes to kStep. A
	// null text clears the string.
	dialog->getProcessController ()->setString (multiStep ? ProgressTag::kStep : ProgressTag::kInfo,
	                                            text ? text : u"");
	// Yielding can run other code that calls back into this object, so nothing after it touches
	// the dialog.
	if (UController* controller = UController::instance ())
		controller->yieldToUI ();
	return kOk;
}

tresult UPlugProgress::setStepMaximum (int32 value)
{
	if (!dialog)
		return kNotRunning;
	if (!multiStep)
		return kFalse;
	dialog->getProcessController ()->findValueByTag (ProgressTag::kProgress)->setMax (value);
	return kOk;
}

tresult UPlugProgress::addStepValue (int32 delta)
{
	if (!dialog)
		return kNotRunning;
	UValue* value = dialog->getProcessController ()->findValueByTag (ProgressTag::kProgress);
	UControl* control = dialog->getProgressControl ();
	// The sum starts from what the progress control holds, or from the tagged value when there is
	// no control. At 2, a delta of 1 gives 3.
	int32 current = control ? control->getValue ()->getValue () : value->getValue ();
	value->setValue (current + delta);
	dialog->update ();
	return kOk;
}

tresult UPlugProgress::setStepText (const char16* text)
{
	if (!dialog)
		return kNotRunning;
	if (!multiStep)
		return kFalse;
	dialog->getProcessController ()->setString (ProgressTag::kInfo, text ? text : u"");
	if (UController* controller = UController::instance ())
		controller->yieldToUI ();
	return kOk;
}

tresult UPlugProgress::show ()
{
	if (!dialog)
		return kNotRunning;
	dialog->open ();
	return kOk;
}

tresult UPlugProgress::finish ()
{
	if (!dialog)
		return kNotRunning;
	// The pointer is cleared before the dialog closes, so a call arriving during the close is
	// answered kNotRunning and the destructor has nothing left to release.
	UProgressDialog* done = std::exchange (dialog, nullptr);
	multiStep = false;
	done->close ();
	done->release ();
	return kOk;
}
