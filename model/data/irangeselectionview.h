// The face a view shows the range selection that lies in it: the pixel of a
// time, its height, and where the selection was painted. Main thread.
#pragma once

#include "core/ftypes.h"

class TTime;
class URect;

/** What a range selection asks of the view it lies in. */
class IRangeSelectionView
{
public:
	virtual ~IRangeSelectionView () = default;
	/** The pixel of a time on the view's scale; false without a scale. */
	virtual bool rangeTimeToPixel (const TTime& time, int32& x) const = 0;
	virtual int32 rangeViewHeight () const = 0;
	/** Where the selection was painted last. */
	virtual void rangeSelectionPainted (const URect& rect) = 0;
};
