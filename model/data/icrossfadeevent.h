// The crossfade face of an event that fades into its neighbours (audio
// events answer it). Edits that cut events keep out of a crossfade's zone:
// the span where an event and its partner overlap.
#pragma once

#include "core/funknown.h"

class IProjectContext;

/** Asked of an event through queryInterface; events without it have no
 * crossfade zones. Main thread. */
class ICrossfadeEvent : public FUnknown
{
public:
	/** The event crossfades into a following partner. */
	virtual bool hasNextCrossfadePartner () = 0;
	/** A preceding partner crossfades into the event. */
	virtual bool hasPreviousCrossfadePartner () = 0;
	/** Global length of the crossfade at the event's end (with the next
	 * partner), measured in the context; 0 without one. */
	virtual double getCrossfadeLengthAtEnd (IProjectContext* context) = 0;
	/** Global length of the crossfade at the event's start (with the
	 * previous partner), measured in the context; 0 without one. */
	virtual double getCrossfadeLengthAtStart (IProjectContext* context) = 0;

	static constexpr FUID iid{0xC578CAA7, 0x74784629, 0xA175EB3D, 0x4B838E76};

protected:
	~ICrossfadeEvent () = default;
};
