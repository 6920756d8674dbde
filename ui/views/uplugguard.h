// Calls into a plug-in's views: a plug-in is outside code, and no exception
// it raises may cross into the host. A UPlugGuard runs each call, catches
// whatever it throws and, once per guard and only when it names the
// plug-in, shows the alert that asks the user to save and restart; the
// caller then gives the operation's neutral answer. Main thread only.
#pragma once

#include "core/fstring.h"

class UPlugGuard
{
public:
	/** The plug-in's name for the alert; empty: faults are not shown. */
	void setPlugName (const char16* name) { plugName.assign (name ? name : u""); }
	const String& getPlugName () const { return plugName; }
	/** Faults caught so far. */
	int32 countFaults () const { return faults; }

	/** Runs call (); false when it threw. */
	template <class Call> bool run (Call&& call)
	{
		try
		{
			call ();
			return true;
		}
		catch (...)
		{
			fault ();
			return false;
		}
	}

	/** The alert's text before the plug-in's name (untranslated). */
	static constexpr const char8* kFaultText = "An exception occurred. Save your work and restart the application.\n"
	                                           "The exception was thrown because of the plug-in :\n\n";

private:
	String plugName;
	int32 faults = 0;
	bool shown = false;

	void fault ();
};
