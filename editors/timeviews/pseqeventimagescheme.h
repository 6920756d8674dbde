// The sequencer's event image scheme: the default scheme's look refined
// (background, outer frame in the frame colour and an inner frame), the
// takes and front buttons as small triangles centred at an event's bottom,
// and, outside the live mode, no data area on events that are too low. It
// gives no colours of its own: a scheme derived from it (the live
// edition's, pveloraeventimagescheme.h) does. Making one switches the time
// views' grid on. Main thread only.
#pragma once

#include "editors/timeviews/meventimagescheme.h"

class PSeqEventImageScheme : public MEventImageScheme
{
public:
	PSeqEventImageScheme ();
	~PSeqEventImageScheme () override = default;

	void computeColors (MEventDrawState& state) override = 0;
	/** Outside the live mode false for events no higher than the skin's
	 * "trackMinHeight" (14); else the default data area. */
	bool getDataRect (const URect& eventRect, URect& out) override;
	/** The background (wider than 2 pixels; a pattern at the tag-127
	 * opacity with flag 0x8), the frame, the inner frame one pixel in;
	 * true when wider than 1 pixel. */
	bool beginEvent (UDrawPort& port, MEventDrawState& state) override;
	/** 8 x 8, centred at the bottom, 1 pixel above it. */
	bool getTakesZoneRect (const URect& eventRect, URect& out) override;
	void drawTakesZone (UDrawPort& port, MEventDrawState& state, const URect& rect) override;
	/** 9 x 9, placed as the takes button. */
	bool getFrontZoneRect (const URect& eventRect, URect& out) override;
	void drawFrontZone (UDrawPort& port, MEventDrawState& state, const URect& rect) override;

	/** The live mode (the live edition switches it on). */
	static bool isLiveMode ();
	static void setLiveMode (bool on);

protected:
	/** A zone of the side length centred at the bottom of the event. */
	static URect bottomZone (const URect& eventRect, int32 side);
	static void drawTriangle (UDrawPort& port, const URect& rect, const UColor& colour);
};
