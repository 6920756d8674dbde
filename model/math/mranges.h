// Spans of positions: MRange (a start and an end) and MRanges (a sorted list
// of disjoint spans that merges what it is given). Positions are doubles in
// the caller's unit.
#pragma once

#include "objects/cmarray.h"

/** Empty when start >= end; an empty range covers nothing. */
class MRange : public CmObject
{
	DECLARE_CMCLASS (MRange, CmObject)
public:
	MRange (double start = 0., double end = 0.) : start (start), end (end) {}

	/** The end is kept at least the start. */
	void set (double newStart, double newEnd);
	/** Moves the range to the new start keeping its length. */
	void moveStart (double newStart);
	/** Grows to include a..b, empty or not. */
	void include (double a, double b);
	/** An empty range becomes a..b; else include. */
	void unite (double a, double b);
	bool isEmpty () const { return start >= end; }
	/** Strictly inside a non-empty range. */
	bool contains (double x) const { return !isEmpty () && start < x && x < end; }
	bool overlaps (double a, double b) const { return !isEmpty () && a < end && start < b; }

	double start;
	double end;
};

/** Filled through addRange, the ranges are ordered by start and no two
 * overlap or lie within the margin used when adding. Linear operations: the
 * lists hold the spans of one lane or one selection. */
class MRanges : public CmObject
{
	DECLARE_CMCLASS (MRanges, CmObject)
public:
	MRanges ();
	MRanges (const MRanges& other);
	MRanges& operator= (const MRanges&) = delete;

	/** Adds a span, merging it with every stored span it overlaps or comes
	 * within margin of (inclusive tests: touching spans merge). */
	void addRange (double start, double end, double margin);
	bool getRange (int32 index, double& start, double& end) const;
	bool getBounds (double& min, double& max) const;
	/** One range holds [a + margin, b - margin] (margin only when positive). */
	bool containsSpan (double a, double b, double margin) const;
	bool intersectsSpan (double a, double b) const;
	/** The first range meeting a..b, cut to it; false when none. */
	bool firstIntersection (double& from, double& to, double a, double b) const;
	/** Target becomes the parts of the ranges inside a..b; true when there
	 * was at least one. */
	bool intersectInto (MRanges& target, double a, double b) const;
	/** The ranges become the gaps they leave inside a..b (the whole span
	 * when none meets it); true. */
	bool invertWithin (double a, double b);
	/** Ranges wholly outside a..b go, the others are cut to it; one that
	 * touches the span at one position stays with zero length. */
	void clipTo (double a, double b);
	bool isEmpty () const { return ranges.size () == 0; }
	int32 count () const { return ranges.size (); }
	void removeAll () { ranges.removeAll (); }

	CmArray ranges;

private:
	MRange* rangeAt (int32 index) const { return static_cast<MRange*> (ranges.at (index)); }
};
