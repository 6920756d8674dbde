/*
 * Keeps the editing switches in file-level variables, makes the muted pen colour on first use, and
 * converts between times and offsets from an object's origin.
 */
#include "editors/eventedit/meditsettings.h"

#include "core/onetimeprocedure.h"
#include "core/singleton.h"
#include "model/data/meditmethods.h"
#include "transport/time/ttime.h"
#include "ui/graphics/uskincolor.h"

namespace {

bool switchLinkEditors = true;
bool switchDeleteOverlaps = false;
bool switchPartNameToTrack = false;

FObject* mutedPenColorSingleton = nullptr;

// The edit commands read two switches through their addresses.
OneTimeProcedure editSettingsHook (true, [] () {
	bindEditingSwitches ();
	return true;
}, "MEditSettings", 50);

} // namespace

bool getLinkEditors () { return switchLinkEditors; }
void setLinkEditors (bool on) { switchLinkEditors = on; }
bool getDeleteOverlaps () { return switchDeleteOverlaps; }
void setDeleteOverlaps (bool on) { switchDeleteOverlaps = on; }
bool getPartNameToTrack () { return switchPartNameToTrack; }
void setPartNameToTrack (bool on) { switchPartNameToTrack = on; }

void resetEditingSwitches ()
{
	switchLinkEditors = true;
	switchDeleteOverlaps = false;
	switchPartNameToTrack = false;
}

void bindEditingSwitches ()
{
	// The addresses stay valid for the whole run, so later set and reset calls reach the edit
	// commands without binding again.
	MEditMethods::bindDeleteOverlaps (&switchDeleteOverlaps);
	MEditMethods::bindPartNameToTrack (&switchPartNameToTrack);
}

const UColor* getMutedPenColor ()
{
	if (!mutedPenColorSingleton)
	{
		// Once the singletons are released no new colour is made, so callers must be ready for
		// null at shutdown.
		if (singletonsReleased ())
			return nullptr;
		mutedPenColorSingleton = new USkinColor ("mtvMutedPenColor", 7);
		registerSingleton (&mutedPenColorSingleton);
	}
	return static_cast<USkinColor*> (mutedPenColorSingleton);
}

void timeFromOffset (const IOriginProvider& object, const TTime& offset, TTime& time)
{
	// The origin is converted to the offset's domain before adding: origin 2 s and offset 1.5 s
	// give 3.5 s.
	TTime origin (offset.getDomain (), 0.);
	object.getOrigin (origin);
	TTime result (offset.getDomain (), TTime (offset.getDomain (), origin).getValue () + offset.getValue ());
	time.assign (result);
}

void offsetFromTime (const IOriginProvider& object, const TTime& time, TTime& offset)
{
	// The inverse, in the domain offset already has: time 3.5 s less origin 2 s gives 1.5 s.
	TTime origin (offset.getDomain (), 0.);
	object.getOrigin (origin);
	const double inDomain = TTime (offset.getDomain (), time).getValue ();
	offset.setValue (inDomain - TTime (offset.getDomain (), origin).getValue ());
}
