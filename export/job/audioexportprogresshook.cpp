#include "export/job/audioexportprogresshook.h"

#include "values/uvalue.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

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
	if (fraction <= 0)
		return false;
	const double elapsed = static_cast<double> (at - start) / 1000.0;
	if (elapsed < 0.5)
		return false;
	fraction = std::min (fraction, 1.0);
	const double estimate = std::trunc (elapsed / fraction + 0.5 - elapsed);
	int32 remaining = estimate > INT_MAX ? INT_MAX : static_cast<int32> (std::max (estimate, 0.0));
	if (remaining > 60)
	{
		if (fraction < 0.01)
			remaining -= remaining % 10;
		else if (fraction < 0.03)
			remaining -= remaining % 5;
	}
	const int32 slack = last >= 500 ? last / 100 : 5;
	if (!(remaining < last || remaining > last + slack || last == 0))
		return false;
	last = remaining;
	if (remaining >= 3600)
		text.format ("%s %d%s %02d%s", "Estimated Time Remaining:", remaining / 3600, "hour", (remaining % 3600) / 60,
		             "minutes");
	else if (remaining < 60)
		text.format ("%s %d%s", "Estimated Time Remaining:", remaining, "sec");
	else
		text.format ("%s %d%s %02d%s", "Estimated Time Remaining:", remaining / 60, "minutes", remaining % 60, "sec");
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
	UProgressHook::setValue (newValue);
	const int32 span = getMaximum () - getMinimum ();
	const double fraction = span > 0 ? std::clamp (double (newValue - getMinimum ()) / span, 0.0, 1.0) : 0.0;
	if (progress)
		progress->setFloatValue (static_cast<float> (fraction), false);
	String text;
	if (remainingTime && estimateRemainingTime (startMs, now (), lastShown, text, fraction))
		remainingTime->setText (text.text16 (), false);
	if (service)
		service ();
}
