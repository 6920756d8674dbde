// The transport device's "locateMarkerMenu": a pop-up menu of the project's
// position markers; choosing one moves the transport there. Main thread.
#pragma once

#include "ui/menus/umenuvalue.h"

class IMarkerTrack;
class MMarkerEvent;
class String;

/** A marker's title in menus: its name, else "Marker %d" (translated) with
 * its number. */
String markerMenuTitle (MMarkerEvent& marker);

/** A menu value in tag mode: each item's tag is a marker's ID. The transport
 * device makes it on the first request for its path, with itself as target
 * (tag 4123), and reacts to a choice by locating to that marker. */
class TLocacteMarkerValue : public UMenuValue
{
public:
	DECLARE_CMCLASS (TLocacteMarkerValue, UMenuValue)

	TLocacteMarkerValue ();
	/** Shares the menu. */
	TLocacteMarkerValue (const TLocacteMarkerValue& other) = default;

	/** Refills the menu from the markers before it opens (beforePopup). */
	void buildMenu (IMarkerTrack* markers);
	/** buildMenu with the transport device's marker track, then the base. */
	void beforePopup () override;
};
