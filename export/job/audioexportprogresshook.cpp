/*
 * Turns a job's position into a fraction from 0 to 1 and an estimate of the time left, and writes
 * both into borrowed values that may be null. begin records the start time that setProgress
 * measures from, so it has to come first. Each position step ends with the service callback, if
 * one is set.
 */
#include "export/job/audioexportprogresshook.h"

#include "ui/controls/uprogress.h"
#include "values/uvalue.h"

#include <algorithm>
#include <chrono>
#include <climits>

AudioExportProgressHook::AudioExportProgressHook (UValue* progress, UValue* remainingTime, UValue* info)
: progress (progress), remainingTime (remainingTime), info (info)
{
}

int64 AudioExportProgressHook::now () const
{
	if (clock)
		return clock ();
	return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now ().time_since_epoch ())
	    .count ();
}

bool AudioExportProgressHook::estimateRemainingTime (int64 start, int64 at, int32& last, String& text, double fraction)
{
	// The progress dialogs' estimate and text (translated words); last 0
	// is "none shown yet".
	uint32 shown = last > 0 ? uint32 (last) : kNoRemainingEstimate;
	if (!renewRemainingTime (static_cast<double> (at - start) / 1000.0, static_cast<float> (std::min (fraction, 1.0)),
	                         shown, text))
		return false;
	last = static_cast<int32> (std::min<uint32> (shown, INT_MAX));
	return true;
}

void AudioExportProgressHook::begin ()
{
	startMs = now ();
	lastShown = 0;
	UProgressHook::begin ();
	setBusy (true);
}

void AudioExportProgressHook::end ()
{
	UProgressHook::end ();
	if (nesting <= 0)
	{
		nesting = 0;
		setBusy (false);
		if (progress)
			progress->setFloatValue (0.f, false);
	}
}

void AudioExportProgressHook::setText (const char16* text)
{
	if (info)
		info->setText (text ? text : u"", false);
}

void AudioExportProgressHook::setProgress (int32 newValue)
{
	setBusy (false);
	// The qualified call is needed: setValue is overridden to call setProgress, so an unqualified
	// call would recurse without end.
	UProgressHook::setValue (newValue);
	const int32 span = getMaximum () - getMinimum ();
	// An empty range gives 0 instead of a division by zero; in a range of 100 to 300, position 150
	// gives 0.25.
	const double fraction = span > 0 ? std::clamp (double (newValue - getMinimum ()) / span, 0.0, 1.0) : 0.0;
	if (progress)
		progress->setFloatValue (static_cast<float> (fraction), false);
	String text;
	if (remainingTime && estimateRemainingTime (startMs, now (), lastShown, text, fraction))
		remainingTime->setText (text.text16 (), false);
	if (service)
		service ();
}
