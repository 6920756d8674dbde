// The live edition's event image scheme: the sequencer's look with the
// edition's colours. Backgrounds are the event colours (muted events the
// skin's "eventWaveMuted"), frames a darker shade of them unless selected
// or muted (the skin's "eventFrame..." colours), and waveforms and curves
// shades of the event colour chosen by the data colour mode (the edition
// sets 0: dark waveforms, a lighter outline on muted events, pale curves).
// Making one switches the takes and front zones of the event images on.
// Main thread only.
#pragma once

#include "editors/timeviews/pseqeventimagescheme.h"

class PVeloraEventImageScheme : public PSeqEventImageScheme
{
public:
	PVeloraEventImageScheme ();
	~PVeloraEventImageScheme () override = default;

	void computeColors (MEventDrawState& state) override;
	/** The lines of the event's data (the waveform's outline). */
	virtual UColor getDataLineColor (MEvent* event, MContext* context, bool muted);
	/** The filled area of the event's data. */
	virtual UColor getDataFillColor (MEvent* event, MContext* context);
	/** The curves over the event (fades, volume). */
	virtual UColor getCurveColor (MEvent* event, MContext* context);
};
