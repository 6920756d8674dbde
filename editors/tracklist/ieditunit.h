// IEditUnit: how a track area drives one of its rows, whatever the track's
// kind. Every row (PTrackView and the kinds' rows derived from it) answers
// it through queryInterface; the area asks a row's factory for the row's
// edit unit and reaches the row through this interface only. Main thread.
#pragma once

#include "core/funknown.h"

class FAttributes;
class MEditContext;
class MTimeView;

class IEditUnit : public FUnknown
{
public:
	/** The row becomes the active one (true) or stops being it. */
	virtual void activateUnit (bool active) = 0;
	/** The row is drawn again as a whole. */
	virtual void invalidateUnit () = 0;
	/** The highest lane index of a row that shows lanes itself (negative:
	 * no limit). */
	virtual int32 getUnitIndexBase () = 0;
	/** The lane index at a height of the row (written and answered). */
	virtual int32 getUnitRange (int32 y, int32& index) = 0;
	/** The top of a lane index (written and answered). */
	virtual int32 getUnitSubRange (int32 index, int32& y) = 0;
	/** True for a row of a track (the lane page size of a row that shows
	 * lanes: true counts as 1). */
	virtual bool isTrackUnit () = 0;
	/** The row draws its events in the overlap order. */
	virtual bool isUnitMarked () = 0;
	/** The row's current edit context (borrowed), or null. */
	virtual MEditContext* getUnitContext () = 0;
	/** Whether the context is one of the row's. */
	virtual bool containsUnitContext (MEditContext* context) = 0;
	/** Selected events show as selected (true) or not. */
	virtual void setSelectionShown (bool shown) = 0;
	/** A kind's extra object (borrowed), or null. */
	virtual FUnknown* getUnitExtra () = 0;
	/** Options the track kinds read (the row only keeps them). */
	virtual void setOption8000 (bool on) = 0;
	virtual void setOption10000 (bool on) = 0;
	/** True for a plain row; false for a row that shows several lanes. */
	virtual bool canBeDropTarget () = 0;
	/** Another unit a kind names (1 to 5; a non-null 2 reverses the lane
	 * direction), borrowed, or null. */
	virtual IEditUnit* getRelatedUnit (int32 which) = 0;
	/** The start and end (global seconds) of the events of the row's
	 * contexts; false when the row shows none. */
	virtual bool getEventsRange (double& start, double& end) = 0;
	/** The time view that draws the row (borrowed). */
	virtual MTimeView* getUnitTimeView () = 0;
	/** The row's own part of its track list entry's stored state, written
	 * after the entry's keys into the same set, and read back. */
	virtual void storeUnitState (FAttributes& attributes) = 0;
	virtual void loadUnitState (FAttributes& attributes) = 0;

	static constexpr FUID iid{0x98B3FCF9, 0x3E154987, 0x80A69C41, 0x82463CFF};

protected:
	~IEditUnit () = default;
};
