// The colours of events: an event's own colour ("Colr", a packed
// 0xAARRGGBB word), its colour index ("Farb") into the project's "Event
// Colors" set, else the colour of what it lies in (the part, in its parent
// context; the track). PColorProvider answers them as the program's colour
// provider (installed at start-up).
//
// The project's colour set is PColorController's "Event Colors" set
// (pcolorcontroller.h): the user's settings set until the project is
// stored, then the project's own. An index outside the set is no colour:
// the event shows the default event colour.
//
// Main thread only.
#pragma once

#include "model/data/icolorprovider.h"
#include "editors/timeviews/pcolorcontroller.h"
#include "ui/graphics/ucolor.h"

class CmObject;
class MContext;
class MEvent;
class MRoot;
class UColorSet;

/** Appends the factory event colours ("Color 1" on, from the skin's
 * "ProjectEventColors") to the set. */
void fillWithFactoryEventColors (UColorSet& set);
/** The colour index of the object ("Farb"); false (index -1) without one. */
bool readColorAttribute (CmObject* object, int32& index);
/** The object's own colour ("Colr"); false without one. */
bool readCustomColorAttribute (CmObject* object, UColor& color);

/** The object's colour: its own, its index in the project's set, else that
 * of its container (in the parent context, or without a context the first
 * other child of its container). False when none applies. */
bool findObjectColor (UColor& out, CmObject* object, MContext* context);
/** findObjectColor of an event (drawing's form: no class test). */
bool findEventObjectColor (UColor& out, MEvent* event, MContext* context);
/** The colour events are drawn with through the colour controller: its
 * plain drawing switch is always on here, so opaque black. */
UColor getEventDrawColor (CmObject* object, MContext* context);

class PColorProvider : public IColorProvider
{
public:
	bool getColor (uint32& argb, CmObject* object, MContext* context) override;
	/** The process-wide provider, installed while the program starts. */
	static PColorProvider& instance ();
};
