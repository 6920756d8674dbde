/*
 * Carries the progress of a running operation into values and derives an overall share and a
 * remaining time from it. A number given to the hook goes to the base hook first and then to the
 * bound value. The calculator listens to two values: a step change only records the step and the
 * range, and the next change within the step moves the total. The time estimate keeps no state of
 * its own, so the caller holds the start tick and the last estimate between calls.
 */
#include "ui/controls/uprogress.h"

#include "components/applicationservices.h"
#include "core/fstring.h"
#include "ui/app/ucontroller.h"
#include "values/ustringvalue.h"
#include "values/valueflags.h"

#include <algorithm>

DEFINE_UVALUE_CLASS (UProgressIntValue, &UIntValue::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UTotalProgressCalculator, &CmObject::metaClass, 1);

//--- UProgressIntValue --------------------------------------------------------

void UProgressIntValue::setValue (int32 newValue)
{
	// Stored first, so that whatever runs during the yield already sees the new number.
	UIntValue::setValue (newValue);
	if (UController* controller = UController::instance ())
		controller->yieldToUI ();
}

//--- UValueProgressHook -------------------------------------------------------

static void progressSetValueText (UValue* value, const char16* text)
{
	if (!value)
		return;
	if (auto* string = FCast<UStringValue> (value))
		string->setText (ConstString (text ? text : u""));
	else
		value->setText (text ? text : u"", false);
}

UValueProgressHook::UValueProgressHook () : cancelValue (new UValue) {}

UValueProgressHook::~UValueProgressHook ()
{
	cancelValue->release ();
}

void UValueProgressHook::setText (const char16* text)
{
	progressSetValueText (textValue, text);
}

void UValueProgressHook::setMinimum (int32 newValue)
{
	UProgressHook::setMinimum (newValue);
	if (progressValue)
		progressValue->setMin (newValue);
}

void UValueProgressHook::setMaximum (int32 newValue)
{
	UProgressHook::setMaximum (newValue);
	if (progressValue)
		progressValue->setMax (newValue);
}

void UValueProgressHook::setValue (int32 newValue)
{
	UProgressHook::setValue (newValue);
	if (progressValue)
		progressValue->setValue (newValue);
}

int32 UValueProgressHook::getValue () const
{
	return progressValue ? progressValue->getValue () : 0;
}

void UValueProgressHook::setCancelValue (int32 newValue)
{
	cancelValue->setValue (newValue);
}

bool UValueProgressHook::isCancelRequested () const
{
	return cancelValue->getValue () != 0;
}

//--- UTotalProgressCalculator -------------------------------------------------

UTotalProgressCalculator::UTotalProgressCalculator (UValue* sub, UValue* total)
{
	setValues (sub, total);
}

UTotalProgressCalculator::~UTotalProgressCalculator ()
{
	setValues (nullptr, nullptr);
	if (stepValue)
	{
		stepValue->removeDependent (this);
		stepValue->release ();
	}
}

void UTotalProgressCalculator::setValues (UValue* newSub, UValue* newTotal)
{
	// The new references are taken before the old ones are dropped, so passing a value that is
	// already held cannot destroy it in between.
	if (newSub)
		newSub->addRef ();
	if (newTotal)
		newTotal->addRef ();
	if (sub)
	{
		sub->removeDependent (this);
		sub->release ();
	}
	if (total)
		total->release ();
	sub = newSub;
	total = newTotal;
	if (sub)
		sub->addDependent (this);
}

void UTotalProgressCalculator::setStepValue (UValue* value)
{
	if (value)
		value->addRef ();
	if (stepValue)
	{
		stepValue->removeDependent (this);
		stepValue->release ();
	}
	stepValue = value;
	if (stepValue)
	{
		stepValue->addDependent (this);
		updateFrom (stepValue, UValueFlags::kValueChanged);
	}
}

void UTotalProgressCalculator::updateFrom (CmObject* sender, int32 message)
{
	if (message != UValueFlags::kValueChanged || !sender)
		return;
	if (sender == stepValue)
	{
		int32 minimum = stepValue->getMin ();
		int32 n = stepValue->getMax () - minimum;
		// A changed step count rescales the total: a range of 0..4 gives 4 steps and a maximum of
		// 40000. An empty range counts as one step, which keeps the division below away from zero.
		if (n != steps)
		{
			steps = std::max (1, n);
			if (total)
				total->setMax (steps * 10000);
			currentStep = 0;
		}
		// Counted from the range's minimum and held below the step count: with 4 steps a value of
		// 4 gives step 3, so a full sub value ends at exactly 1.
		currentStep = std::clamp (stepValue->getValue () - minimum, 0, steps - 1);
	}
	else if (sender == sub && total)
		total->setNormalized ((sub->getNormalized () + (float)currentStep) / (float)steps);
}

//--- Remaining time -----------------------------------------------------------

bool estimateRemainingTime (float fraction, uint32& startTime, uint32& lastEstimate, String& text)
{
	uint32 now = UController::getTickCount ();
	if (fraction <= 0.f)
	{
		startTime = now;
		return false;
	}
	double elapsed = (double)UController::ticksBetween (startTime, now) / 1000.;
	if (elapsed < 0.5)
		return false;
	return renewRemainingTime (elapsed, fraction, lastEstimate, text);
}

bool renewRemainingTime (double elapsed, float fraction, uint32& lastEstimate, String& text)
{
	if (!(fraction > 0.f) || elapsed < 0.5)
		return false;
	fraction = std::min (fraction, 1.f);
	// Whole time less the time spent, plus half a second so that the cast rounds to the nearest
	// second: 10 s at 0.25 gives 40 + 0.5 - 10 = 30.5, stored as 30.
	double estimate = elapsed / (double)fraction + 0.5 - elapsed;
	// The cap keeps the cast in range and below kNoRemainingEstimate, so a first estimate is
	// always lower than that marker and renews.
	uint32 remaining = estimate > 0. ? (uint32)std::min (estimate, 4.0e9) : 0;
	if (remaining > 60)
	{
		if (fraction < 0.01f)
			remaining -= remaining % 10;
		else if (fraction < 0.03f)
			remaining -= remaining % 5;
	}
	bool renew = remaining < lastEstimate;
	if (!renew)
	{
		uint32 slack = remaining >= 500 ? remaining / 100 : 5;
		// On this path remaining is at least lastEstimate, so the unsigned difference cannot wrap.
		// With 30 stored, 35 is held back and 36 renews.
		renew = remaining - lastEstimate > slack;
	}
	if (!renew)
		return false;
	lastEstimate = remaining;

	const char16* label = getTranslatedLiteral ("Estimated Time Remaining:");
	const char16* seconds = getTranslatedLiteral ("sec");
	const char16* minutes = getTranslatedLiteral ("minutes");
	if (remaining >= 3600)
		text.formatWide (u"%s %d%s %02d%s", label, (int)(remaining / 3600), getTranslatedLiteral ("hour"),
		                 (int)(remaining % 3600 / 60), minutes);
	else if (remaining < 60)
		text.formatWide (u"%s %d%s", label, (int)remaining, seconds);
	else
		text.formatWide (u"%s %d%s %02d%s", label, (int)(remaining / 60), minutes, (int)(remaining % 60), seconds);
	return true;
}
