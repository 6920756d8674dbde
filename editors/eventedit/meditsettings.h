// The process-wide editing switches (link editors, delete overlaps, part
// name to track), the skin colour of muted events and two conversions
// between times and offsets. The edit commands read delete overlaps and part
// name to track through the addresses handed to them when the editors start
// (the start-up hook "MEditSettings"); the preferences mirror the switches.
// Main thread.
#pragma once

#include "core/ftypes.h"

class TTime;
class UColor;

/** True at start. */
bool getLinkEditors ();
void setLinkEditors (bool on);
/** False at start. */
bool getDeleteOverlaps ();
void setDeleteOverlaps (bool on);
/** False at start. */
bool getPartNameToTrack ();
void setPartNameToTrack (bool on);
/** The three switches as at start (tests put them back). */
void resetEditingSwitches ();
/** Hands the switches' addresses to the edit commands (the start-up hook
 * does it; tests after replacing them). */
void bindEditingSwitches ();

/** The pen colour of muted events: the skin colour "mtvMutedPenColor", else
 * the named colour 7; made on first request, released at exit. Null once
 * the singletons are gone. */
const UColor* getMutedPenColor ();

/** What answers an origin for the conversions: the object's origin time. */
class IOriginProvider
{
public:
	virtual ~IOriginProvider () = default;
	virtual void getOrigin (TTime& origin) const = 0;
};

/** time = the object's origin (in the offset's domain) plus the offset's value. */
void timeFromOffset (const IOriginProvider& object, const TTime& offset, TTime& time);
/** offset = the time in the offset's domain minus the object's origin there. */
void offsetFromTime (const IOriginProvider& object, const TTime& time, TTime& offset);
