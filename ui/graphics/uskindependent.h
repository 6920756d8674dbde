// ISkinDependent: an object that follows the loaded skin. Making one puts it
// in the process-wide list of skin dependents, destroying it takes it out;
// after the skin manager has loaded a skin and prepared its resources it
// calls skinLoaded (), which tells every dependent through skinChanged.
//
// The skin's resources are reached through two slots of the UI services
// (skinBitmap, skinBitmapCollection): empty while no skin manager exists.
//
// Main thread only.
#pragma once

#include "core/ftypes.h"

class ISkinDependent
{
public:
	ISkinDependent ();
	ISkinDependent (const ISkinDependent&);
	ISkinDependent& operator= (const ISkinDependent&) { return *this; }
	virtual ~ISkinDependent ();

	/** The loaded skin changed: look its resources up again. */
	virtual void skinChanged () = 0;

	/** Tells every dependent, in the order they were made. A dependent made
	 * during the walk is told next time; one destroyed is not told. */
	static void skinLoaded ();
	/** The number of registered dependents. */
	static int32 countDependents ();
};
