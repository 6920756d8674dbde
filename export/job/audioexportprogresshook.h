// The progress of a running export as the dialog shows it: the render's
// position becomes the controller's "progress" (0 to 1), the remaining time
// is estimated into "remainingtime", and the user interface is serviced so
// the dialog's Cancel can be pressed; the cancel flag is the render's.
//
// Threads: main thread only (the render calls it from its main-thread loop).
#pragma once

#include "core/fstring.h"
#include "storage/uprogresshook.h"

#include <functional>

class UValue;

class AudioExportProgressHook : public UProgressHook
{
public:
	/** Writes into the values (borrowed; any may be null). */
	AudioExportProgressHook (UValue* progress, UValue* remainingTime, UValue* info);

	/** The clock in milliseconds (the user interface's tick); tests set one. */
	void setClock (std::function<int64 ()> tickMs) { clock = std::move (tickMs); }
	/** What services pending events after each step (by default nothing). */
	void setService (std::function<void ()> service) { this->service = std::move (service); }

	/** The estimate starts; busy. */
	void begin () override;
	/** The outermost end: "progress" 0, no longer busy. */
	void end () override;
	void setText (const char16* text) override;
	/** setProgress. */
	void setValue (int32 newValue) override { setProgress (newValue); }
	/** The position in the range: the busy state ends, "progress" takes the
	 * position's fraction of the range, the remaining time is estimated. */
	void setProgress (int32 position);
	/** The busy state (a running step whose length is unknown, such as
	 * closing the files). */
	void setBusy (bool state) { busy = state; }
	bool isBusy () const { return busy; }

	/** The progress dialogs' estimate (renewRemainingTime, uprogress.h):
	 * fraction 0 records the start (nothing written); before 0.5 s nothing;
	 * remaining = trunc (elapsed / fraction + 0.5 - elapsed), above a minute
	 * rounded down to tens below 1 % and to fives below 3 %; a new text
	 * (translated words) when it fell below the last shown value or rose
	 * above it by more than 5 s (a hundredth of it from 500 s on). True
	 * with a new text; last holds the seconds shown (0: none yet). */
	static bool estimateRemainingTime (int64 startMs, int64 nowMs, int32& last, String& text, double fraction);

private:
	UValue* progress;
	UValue* remainingTime;
	UValue* info;
	int64 startMs = 0;
	int32 lastShown = 0;
	bool busy = false;
	std::function<int64 ()> clock;
	std::function<void ()> service;

	int64 now () const;
};
