// Track actions: walks that run one edit operation of the containers' edit
// methods on every track of a project (insert time, delete time, delete a
// range, cut at a range), each track through its own edit methods.
#pragma once

#include "model/data/meditmethods.h"
#include "model/tracks/mtraversal.h"

class CmObjectFilter;
struct BarOperation;
class MCommandPreparer;

/** Visits tracks only: folder tracks are walked into, locked tracks and
 * tracks the filter refuses are passed over, every other track gets a child
 * context and perform. A check (check only) stops at the first track that
 * answers true; a real edit stops at the first track that fails. Built on
 * the stack for one walk of MRoot::traverse with contexts. Main thread. */
class MTrackAction : public MTraversalTask
{
public:
	MTrackAction (MCommandPreparer& preparer, double start, double length, bool checkOnly, bool option,
	              const CmObjectFilter* filter = nullptr)
	    : preparer (preparer), start (start), length (length), checkOnly (checkOnly), option (option), filter (filter)
	{
	}
	int32 visit (MEvent* event, MContext* context, int32 extra) override;
	/** The answer of the last track performed. */
	bool getLastResult () const { return lastResult; }
	/** Whether a track refused the edit (a real edit stops there). */
	bool wasRefused () const { return refused; }
	/** The bar operation the insert and delete actions hand every track
	 * (borrowed; null: plain time). */
	void setBarOperation (const BarOperation* operation) { bars = operation; }

protected:
	virtual bool perform (MContext& context) = 0;

	MCommandPreparer& preparer;
	double start;
	double length;
	bool checkOnly;
	bool lastResult = false;
	bool refused = false;
	bool option;
	const BarOperation* bars = nullptr;
	const CmObjectFilter* filter;
};

/** Inserts [start, start + length) (option: keep, see MEditMethods::insertTime).
 * The spans in ticks and bars are counted once per project the walk meets
 * (they read its tempo and signature tracks, which the prepared commands
 * do not change before the walk ends). */
class MInsertTimeAction : public MTrackAction
{
public:
	using MTrackAction::MTrackAction;

protected:
	bool perform (MContext& context) override;

private:
	MTransferSpans spans;
	const void* spansOf = nullptr;
};

/** Deletes time (option: keep). */
class MDeleteTimeAction : public MTrackAction
{
public:
	using MTrackAction::MTrackAction;

protected:
	bool perform (MContext& context) override;
};

/** Deletes a range without moving later events (option: move-lock rule). */
class MDeleteRangeAction : public MTrackAction
{
public:
	using MTrackAction::MTrackAction;

protected:
	bool perform (MContext& context) override;
};

/** Cuts at the range's edges (option: selected only). */
class MSplitRangeAction : public MTrackAction
{
public:
	using MTrackAction::MTrackAction;

protected:
	bool perform (MContext& context) override;
};
