// Progress reporting of long operations that run on the main thread:
// UProgressIntValue (a progress value whose every change lets the user
// interface catch up), UValueProgressHook (the foundation's progress hook
// writing into values), UTotalProgressCalculator (a step counter and the
// progress within a step folded into one overall progress) and the remaining
// time estimate with its text. Main thread only: the operation, the values
// it sets and the event processing inside the yields.
#pragma once

#include "storage/uprogresshook.h"
#include "values/uintvalue.h"

class String;

/** An integer value (range 0..1 when made) whose setValue, after storing the
 * value and telling its dependents, yields to the user interface
 * (UController::yieldToUI: at most every 50 ms). */
class UProgressIntValue : public UIntValue
{
public:
	DECLARE_CMCLASS (UProgressIntValue, UIntValue)

	UProgressIntValue () : UIntValue (0, 1) {}
	UProgressIntValue (const UProgressIntValue& other) = default;

	void setValue (int32 value) override;
};

/** The foundation's progress hook bound to values: the progress value
 * (minimum, maximum, value) and the text value are borrowed and set with
 * setTarget and setTextTarget; operations on a value not set do nothing.
 * The hook owns a boolean cancel value that a dialog or the operation sets
 * (setCancelValue, isCancelRequested); the cancel byte of the foundation's
 * hook (isCanceled) is the operation's. */
class UValueProgressHook : public UProgressHook
{
public:
	UValueProgressHook ();
	~UValueProgressHook () override;
	UValueProgressHook (const UValueProgressHook&) = delete;
	UValueProgressHook& operator= (const UValueProgressHook&) = delete;

	void setTarget (UValue* value) { progressValue = value; }
	void setTextTarget (UValue* value) { textValue = value; }
	UValue* getTarget () const { return progressValue; }
	UValue* getTextTarget () const { return textValue; }

	void setText (const char16* text) override;
	void setMinimum (int32 value) override;
	void setMaximum (int32 value) override;
	void setValue (int32 value) override;
	/** The progress value's value; 0 without one. */
	int32 getValue () const override;

	void setCancelValue (int32 value);
	bool isCancelRequested () const;
	UValue* getCancelValue () const { return cancelValue; }

private:
	UValue* progressValue = nullptr;
	UValue* textValue = nullptr;
	UValue* cancelValue;
};

/** Folds a step value (its range gives the number of steps, its value the
 * current step) and a sub value (the progress within the current step)
 * into the total value: total normalised = (sub normalised + current step)
 * / steps, on a total range of steps x 10000. Holds references to all three
 * and observes the sub and step values. */
class UTotalProgressCalculator : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (UTotalProgressCalculator, CmObject)

	UTotalProgressCalculator (UValue* sub, UValue* total);
	~UTotalProgressCalculator () override;
	UTotalProgressCalculator (const UTotalProgressCalculator&) = delete;
	UTotalProgressCalculator& operator= (const UTotalProgressCalculator&) = delete;

	/** Replaces both (the old sub value is no longer observed). */
	void setValues (UValue* sub, UValue* total);
	/** Replaces the observed step value and applies it at once. */
	void setStepValue (UValue* value);
	void updateFrom (CmObject* sender, int32 message) override;

	int32 getSteps () const { return steps; }
	int32 getCurrentStep () const { return currentStep; }

private:
	UValue* sub = nullptr;
	UValue* total = nullptr;
	UValue* stepValue = nullptr;
	int32 steps = 1;
	int32 currentStep = 0;
};

/** No estimate yet, for lastEstimate. */
constexpr uint32 kNoRemainingEstimate = 0xFFFFFFFFu;

/** The remaining time of an operation that has done the fraction (0..1) of
 * its work since startTime (tick count in ms). Fraction 0 restarts the clock
 * (startTime = now). Below half a second of work, or when the new estimate
 * is not lower than lastEstimate and did not grow by more than 5 s (more than
 * a hundredth of it from 500 s on), answers false and leaves the text; else
 * stores the estimate in lastEstimate (seconds), builds the text
 * ("Estimated Time Remaining: 1hour 02minutes", "... 2minutes 05sec",
 * "... 30sec") and answers true. Long estimates early in the work are
 * rounded down to 10 s (fraction < 0.01) or 5 s (fraction < 0.03). */
bool estimateRemainingTime (float fraction, uint32& startTime, uint32& lastEstimate, String& text);
/** What estimateRemainingTime does once it has the seconds of work (at
 * least half a second) for the fraction: the rounding, the renewal rule and
 * the text; every remaining-time estimate of the program (the progress
 * dialogs', the export's) is this one. */
bool renewRemainingTime (double elapsedSeconds, float fraction, uint32& lastEstimate, String& text);
