// The overlap data of an event view: which parts of its events other events
// cover, per row, and the order in which the layered drawing walks the
// events. Every event view owns one (made with room for 100 events and
// option 0). Its option is its mode: 0 off (nothing is analysed, the data
// is never valid), 1 the order only, 2 and 3 the order and the covered
// ranges (3 also draws fully covered events).
//
// This is the first, small form the time views need; the track list's
// overlap analysis of lanes and takes builds on it. Main thread only.
#pragma once

#include "core/ftypes.h"
#include "model/math/mranges.h"
#include "ui/base/ugeometry.h"

#include <memory>
#include <utility>
#include <vector>

class MAccessor;
class MContext;
class MEvent;

class MEventOverlapData
{
public:
	/** Option bit 2 of the process-wide option word: fully covered events
	 * are drawn all the same. */
	static constexpr uint32 kDrawCoveredEvents = 0x2;
	static uint32 getGlobalOptions ();
	/** The program leaves it unset: the bit is a diagnostic setting for
	 * looking at what overlap analysis hides, off in normal use. */
	static void setGlobalOptions (uint32 options);

	MEventOverlapData (int32 entries, int32 option);

	/** Valid once analysed with a mode other than 0, until invalidated. */
	bool isValid () const { return mode != 0 && analysed; }
	int32 getMode () const { return mode; }
	void setOption (int32 value);
	void invalidate ();

	/** The covered pixel spans recorded for the row whose top is y, or null. */
	const MRanges* getEntry (int32 y) const;
	/** The covered ranges (global seconds) of the event the walk stands on. */
	const MRanges& getCoveredRanges () const { return covered; }
	/** Whether a cache of analysed local times holds left..right. */
	bool hasCache () const { return mode >= 2; }
	bool cacheContains (double left, double right) const;

	/** The events of the iterator from localStart to localEnd, in the event
	 * order (the last one lies on top), their covered parts analysed when
	 * the mode asks for them. */
	void orderEvents (MAccessor* iterator, MContext* context, double localStart, double localEnd);
	void restart () { position = 0; }
	/** The next event of the order (its covered ranges ready), or null. */
	MEvent* next ();
	void end ();
	/** The event's rectangle: its covered parts become pixel spans of its
	 * row, through the pixel function given to the walk. */
	void recordRect (MEvent* event, const URect& rect);
	using PixelOf = int32 (*) (double globalTime, void* data);
	void setPixelFunction (PixelOf function, void* data)
	{
		pixelOf = function;
		pixelData = data;
	}
	int32 countOrdered () const { return int32 (ordered.size ()); }

private:
	struct Row
	{
		int32 top = 0;
		std::unique_ptr<MRanges> spans;
	};
	int32 mode = 0;
	bool analysed = false;
	std::vector<std::pair<MEvent*, std::pair<double, double>>> ordered; ///< event and its global span
	std::vector<Row> rows;
	MRanges covered;
	int32 position = 0;
	double cachedLeft = 0.;
	double cachedRight = -1.;
	PixelOf pixelOf = nullptr;
	void* pixelData = nullptr;

	void coverOf (int32 index);
};
