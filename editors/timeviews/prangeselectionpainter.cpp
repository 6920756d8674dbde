/*
 * Paints a time view's range selection as shaded bands or a start line; the selection works out
 * the geometry for the clip, and nothing is drawn when it reports none.
 */
#include "editors/timeviews/prangeselectionpainter.h"

#include "model/data/prangeselection.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uskincolor.h"

#include <vector>

void paintRangeSelection (const PRangeSelection& range, UDrawPort& port, const URect& clip, UColor& colour)
{
	std::vector<URect> bands;
	if (!range.shadingBands (clip, bands))
		return;
	static USkinColor shadeA ("rangeShadeA", 18);
	static USkinColor shadeB ("rangeShadeB", 15);
	IRangeSelectionView* view = range.getView ();
	const UColor& chosen = view && view->rangeShowsSecond () ? static_cast<const UColor&> (shadeB) : shadeA;
	colour.red = chosen.red;
	colour.green = chosen.green;
	colour.blue = chosen.blue;
	// Only red, green and blue come from the skin; 0x6666 of 0xFFFF is 40 %. This is set before
	// the check for empty bands because the caller reads the colour even then.
	colour.alpha = 0x6666;
	if (bands.empty ())
		return;
	port.setBrush (UBrush (colour));
	for (const URect& band : bands)
		port.drawRect (band);
}

void paintRangeStartLine (const PRangeSelection& range, UDrawPort& port, const URect& clip)
{
	int32 x = 0;
	std::vector<std::pair<int32, int32>> spans;
	if (!range.startLineSpans (clip, x, spans))
		return;
	// The alpha of 0xBFFF is about three quarters of 0xFFFF.
	UColor black (0);
	black.alpha = 0xBFFF;
	port.setPen (UPen (black, 2, false));
	for (const auto& [top, bottom] : spans)
	{
		port.moveTo (UPoint (x, top));
		port.lineTo (UPoint (x, bottom));
	}
}
