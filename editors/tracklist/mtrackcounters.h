// The walks that count a project's tracks for the track limits: tracks of
// one class, device tracks of one kind, and the tracks beyond the maximum
// of their kind. Each lives for one walk of MRoot::traverse (without
// contexts and without the root's own tempo, signature and marker tracks).
// Main thread.
#pragma once

#include "model/tracks/mtraversal.h"

#include <string>
#include <vector>

/** Counts the tracks whose class name is exactly the given one. */
class MTrackCounter : public MTraversalTask
{
public:
	explicit MTrackCounter (const char8* className) : className (className ? className : "") {}
	/** A node that is no track ends its list; every track is descended. */
	int32 visit (MEvent* event, MContext* context, int32 extra) override;
	int32 getCount () const { return count; }

private:
	std::string className;
	int32 count = 0;
};

/** Counts the device tracks of one device kind (MDeviceTrackEvent's kinds:
 * 1 group, 7 effect, ...). */
class MDeviceTrackCounter : public MTraversalTask
{
public:
	explicit MDeviceTrackCounter (int32 kind) : kind (kind) {}
	int32 visit (MEvent* event, MContext* context, int32 extra) override;
	int32 getCount () const { return count; }

private:
	int32 kind;
	int32 count = 0;
};

/** Collects the tracks beyond the maximum of their kind, in tree order: a
 * record per limited kind counts the kind's tracks as the walk meets them,
 * and every one past the maximum joins the output (with a maximum of 0,
 * every track of the kind). Kinds without a record are not limited. */
class MSupernumerousTrackCollector : public MTraversalTask
{
public:
	struct Limits
	{
		std::string word;  ///< the kind's type word ("audio", "marker", ...)
		int32 maximum = -1; ///< negative: no limit
		int32 count = 0;
	};
	explicit MSupernumerousTrackCollector (std::vector<MEvent*>& out) : out (out) {}
	/** A limit of the kind; a negative maximum adds none. */
	void addLimit (const char8* word, int32 maximum);
	int32 visit (MEvent* event, MContext* context, int32 extra) override;
	const std::vector<Limits>& getLimits () const { return limits; }

private:
	std::vector<MEvent*>& out;
	std::vector<Limits> limits;
};
