// The program's colour provider: the display colour of a project object
// (an event, a track) in an edit context. The time views install theirs at
// start-up; anything that shows or exports the colours of project objects
// asks it. Main thread.
#pragma once

#include "core/ftypes.h"

class CmObject;
class MContext;

class IColorProvider
{
public:
	virtual ~IColorProvider () = default;
	/** True with the colour as 0xAARRGGBB; false when no colour applies. */
	virtual bool getColor (uint32& argb, CmObject* object, MContext* context) = 0;
};

/** The installed provider, or null. */
IColorProvider* getColorProvider ();
/** Installs the provider (borrowed: it lives until exit); null removes it.
 * The previous one comes back. */
IColorProvider* setColorProvider (IColorProvider* provider);
