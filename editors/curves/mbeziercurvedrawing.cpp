// The Bezier segments' drawing (model/math/mbeziercurve.h): the model says
// which chords make the curve, the fan and the dashes; here they go onto
// the device, as lines in the drawing colour. Main thread.
#include "model/math/mbeziercurve.h"

#include "ui/graphics/udrawdevice.h"

namespace {

void drawBezierChords (UDrawDevice& port, const std::vector<MBezierCurveAbstract::Chord>& chords)
{
	port.setPenColor (MBezierCurveAbstract::kDrawingColor);
	for (const MBezierCurveAbstract::Chord& chord : chords)
	{
		port.moveTo (UPoint (chord.from));
		port.lineTo (UPoint (chord.to));
	}
}

} // namespace

void MBezierCurveAbstract::draw (UDrawDevice& port, int32 depth, int32 count) const
{
	std::vector<Chord> chords;
	getChords (depth, count, chords);
	drawBezierChords (port, chords);
}

void MBezierCurveAbstract::drawDashed (UDrawDevice& port, int32 depth, int32 dashLength) const
{
	std::vector<Chord> chords;
	getDashedChords (depth, dashLength, chords);
	drawBezierChords (port, chords);
}
