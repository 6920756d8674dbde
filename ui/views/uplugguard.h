// Calls into a plug-in's views: a plug-in is outside code, and no exception
// it raises may cross into the host. A UPlugGuard runs each call, catches
// whatever it throws and, once per guard and only when it names the
// plug-in, shows the alert that asks the user to save and restart; the
// caller then gives the operation's neutral answer. Main thread only.
#pragma once

#include "core/fstring.h"
#include "core/funknown.h"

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

/** Runs a call into a plug-in under the guard, or under a guard of its own
 * (faults counted nowhere, not shown) when none is given; false when it
 * threw. */
template <class Call> bool runGuarded (UPlugGuard* guard, Call&& call)
{
	if (guard)
		return guard->run (call);
	UPlugGuard local;
	return local.run (call);
}

/** The plug-in object's interface, asked under the guard; the caller
 * releases it (guardedRelease). Null when it has none or the query threw. */
template <class Face> Face* guardedQuery (FUnknown* object, UPlugGuard* guard)
{
	Face* face = nullptr;
	if (!object || !runGuarded (guard, [&] {
		    if (object->queryInterface (Face::iid.toTUID (), reinterpret_cast<void**> (&face)) != kResultOk)
			    face = nullptr;
	    }))
		return nullptr;
	return face;
}

/** Releases a plug-in object under the guard; nothing for null. */
inline void guardedRelease (FUnknown* object, UPlugGuard* guard)
{
	if (object)
		runGuarded (guard, [&] { object->release (); });
}
