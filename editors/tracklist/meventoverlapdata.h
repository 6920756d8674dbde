// The overlap data of an event view: which parts of its events lie under
// events stacked above them, which events each event covers, the order in
// which the layered drawing walks the visible events (bottom of the stack
// first) and, per row of pixels, the spans drawn so far.
//
// Every time view owns one MEventOverlapData (mode 0 at first). Its mode:
// 0 no overlap handling; 1 drawn spans are recorded per row; 2 overlaps are
// analysed too and completely covered events are not drawn; 3 overlaps are
// analysed and every event is drawn. OverlapAnalyzer works out the covered
// ranges of one range of global time; the analysed ranges grow as the view
// scrolls and clear () starts over (the view clears whenever its events
// change).
//
// One package per event of the view's accessor, in accessor (start) order;
// the stacking order is the event order of meventorder.h. Two times closer
// than 1e-4 s count as the same time. Main thread only.
#pragma once

#include "core/ftypes.h"
#include "core/iptr.h"
#include "model/data/meventfilter.h"
#include "model/edit/meventorder.h"
#include "model/math/mranges.h"
#include "ui/base/ugeometry.h"

#include <memory>
#include <vector>

class MAccessor;
class MContext;
class MEvent;

/** Spans of global time, ordered by start, none overlapping or within the
 * margin used when adding (as MRanges, held by value: one package's covered
 * parts are few). */
class OverlapSpans
{
public:
	/** Merged with every span it overlaps or comes within margin of. */
	void add (double from, double to, double margin);
	/** One span holds [a + margin, b - margin] (margin only when positive). */
	bool containsSpan (double a, double b, double margin) const;
	bool isEmpty () const { return spans.empty (); }
	int32 count () const { return int32 (spans.size ()); }
	bool getRange (int32 index, double& from, double& to) const;
	void clear () { spans.clear (); }

private:
	std::vector<std::pair<double, double>> spans;
};

/** One event of the view: the event (a reference), its stacking key, its
 * covered spans (global seconds) and the events it lies above where it is
 * itself visible (borrowed: every one has a package of its own). */
class OverlapPackage
{
public:
	OverlapPackage () = default;
	explicit OverlapPackage (MEvent* event);
	/** The package of another event; what it held goes, its room stays. */
	void assign (MEvent* event);
	void reset () { assign (nullptr); }

	MEvent* getEvent () const { return event.get (); }
	const MEventSorter& getSortKey () const { return key; }
	const OverlapSpans& getCoveredRanges () const { return covered; }
	const std::vector<MEvent*>& getCoveredEvents () const { return coveredEvents; }
	/** Whether the event lies in the context's container and, when the
	 * container is a lane, in that lane. */
	bool belongsToContext (MContext* context) const;
	/** True when a lies below b in the stacking order: no event before
	 * any, else a does not sort after b (equal events: b on top). */
	static bool isBelow (const OverlapPackage& a, const OverlapPackage& b);

private:
	friend class OverlapAnalyzer;
	IPtr<MEvent> event;
	MEventSorter key;
	OverlapSpans covered;
	std::vector<MEvent*> coveredEvents;
	double globalStart = 0.; ///< while analysing
	double globalEnd = 0.;
	bool taking = false;     ///< EventOverlapFilter::takesPart
};

/** The spans drawn on one row of pixels (the row's top). */
class MOverlapData : public CmObject
{
public:
	DECLARE_CMCLASS (MOverlapData, CmObject)

	explicit MOverlapData (int32 key = 0) : key (key) {}
	MOverlapData (const MOverlapData& other) : CmObject (other), key (other.key), spans (other.spans) {}

	int32 key;
	MRanges spans;
};

class MEventOverlapData : public CmObject
{
public:
	DECLARE_CMCLASS (MEventOverlapData, CmObject)

	/** Option bit 2 of the process-wide option word: fully covered events
	 * are drawn all the same. */
	static constexpr uint32 kDrawCoveredEvents = 0x2;
	static uint32 getGlobalOptions ();
	/** The program leaves it unset: the bit is a diagnostic setting for
	 * looking at what overlap analysis hides, off in normal use. */
	static void setGlobalOptions (uint32 options);
	static constexpr double kTolerance = 1e-4;
	/** Drawn rectangles this wide or narrower are not recorded. */
	static constexpr int32 kNarrowestRecorded = 7;

	explicit MEventOverlapData (int32 mode = 0);
	/** The drawing flag, mode, analysed ranges and both arrays; a row list
	 * of its own (empty). */
	MEventOverlapData (const MEventOverlapData& other);
	~MEventOverlapData () override;

	int32 getMode () const { return mode; }
	/** 0 to 3 (clamped); a change clears the data. */
	void setMode (int32 value);
	/** Set while a drawing pass uses the data. */
	bool isDrawing () const { return drawing; }
	void setDrawing (bool on) { drawing = on; }
	/** Clears the drawing flag and empties the rows. */
	void endDrawing ();
	/** Empties the analysed ranges and both arrays; clears the drawing flag. */
	void clear ();

	/** One package per event of the accessor (its filter kept), in its order. */
	void buildPackages (MAccessor* accessor);
	/** The ordered packages: those of the events the accessor yields from
	 * localStart to localEnd, in stacking order (bottom first). */
	void collectVisible (MAccessor* accessor, MContext* context, double localStart, double localEnd);
	int32 countPackages () const { return used; }
	const OverlapPackage* getPackage (int32 index) const;
	int32 countOrdered () const { return int32 (ordered.size ()); }
	const MRanges& getAnalysedRanges () const { return analysed; }
	/** The context and the model revision the packages were built for (the
	 * context not counted): a view of several contexts builds them again for
	 * each one, and every view after a change of the model. */
	bool isBuiltFor (MContext* context, uint64 revision) const
	{
		return packageContext == context && packageRevision == revision;
	}
	void setBuiltFor (MContext* context, uint64 revision)
	{
		packageContext = context;
		packageRevision = revision;
	}

	/** The walk over the ordered packages: -1 before the first. */
	void setCurrentIndex (int32 index) { current = index; }
	int32 getCurrentIndex () const { return current; }
	/** On to the next package the filter accepts (any without one); true
	 * while inside. */
	bool nextPackage (const MEventFilter* filter = nullptr);
	MEvent* getCurrentEvent () const;
	/** The current package's covered ranges and covered events; null below
	 * mode 2 or outside the walk. */
	const OverlapSpans* getCoveredRanges () const;
	const std::vector<MEvent*>* getCoveredEvents () const;

	/** Adds the rectangle's horizontal span to its row's spans (rows are
	 * keyed by their top); nothing in mode 0 or for 7 pixels or less. */
	void recordDrawnRect (const URect& rect);
	/** The drawn spans of the row whose top is given, or null. */
	const MOverlapData* findRow (int32 top) const;

private:
	friend class OverlapAnalyzer;
	MOverlapData* findRowOf (int32 top) const;

	bool drawing = false;
	int32 mode = 0;
	std::unique_ptr<std::vector<IPtr<MOverlapData>>> rows; ///< once a mode other than 0 was set
	MRanges analysed;
	std::vector<OverlapPackage> packages; ///< accessor order; slots past used are kept for reuse
	int32 used = 0;
	std::vector<int32> ordered;           ///< packages in stacking order, bottom first
	int32 current = -1;
	MContext* packageContext = nullptr;
	uint64 packageRevision = 0;
};

/** Works out the covered ranges of the packages for one range of global
 * time: for every event, the spans that events stacked above it cover and
 * the events it covers where it is itself visible. A stack object. */
class OverlapAnalyzer
{
public:
	/** Muted, inaudible events cover nothing; crossfade partners of the
	 * analysed event never cover it or are covered by it. Without an
	 * analysed event nothing passes. */
	class EventOverlapFilter : public MEventFilter
	{
	public:
		void setEvent (MEvent* analysed) { event = analysed; }
		bool accept (MEvent* other) const override;
		/** The part of the rule that does not depend on the analysed
		 * event: audible, or being recorded. */
		static bool takesPart (MEvent* other);
		/** accept for an event whose takesPart is known. */
		bool acceptTaking (MEvent* other, bool taking) const;

	private:
		MEvent* event = nullptr;
	};

	/** The view's accessor (a reference), or, for the context of a lane, an
	 * accessor over all the events of the lane's track. */
	OverlapAnalyzer (MAccessor* accessor, MContext* context, MEventOverlapData* data);
	virtual ~OverlapAnalyzer ();
	OverlapAnalyzer (const OverlapAnalyzer&) = delete;
	OverlapAnalyzer& operator= (const OverlapAnalyzer&) = delete;

	void setRange (double globalStart, double globalEnd);
	/** Analyses the range once (a range already analysed is skipped). */
	void analyseRange ();
	/** Clears the data, builds the packages and analyses the range. */
	void rebuildAndAnalyse ();

private:
	/** False when the walk stops. */
	bool process (int32 index, const EventOverlapFilter& filter);

	MEventOverlapData* data;
	IPtr<MAccessor> accessor;
	MContext* context;
	double rangeStart;
	double rangeEnd;
};
