// Region markers: a named stretch of one clip's audio (a cycle pass of a
// take, a region cut by the user) with the project time it was recorded at
// and a snap point, kept among the clip's children; and the undoable change
// of a region's snap point.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "model/commands/mcommand.h"
#include "model/data/mevent.h"

class MDataNode;

/** Start, length and snap point are positions in the clip's domain (samples
 * at the project rate for an audio clip); origin is seconds, -1 unset.
 *
 * Binary form (class version 2): the name, float64 start, length, origin
 * (from version 1), snap point (from version 2) and the integer-keyed
 * attribute list (from version 2). MEvent's own body and flags are not
 * written. Main thread. */
class MRegionMarker : public MEvent
{
	DECLARE_CMCLASS (MRegionMarker, MEvent)
public:
	explicit MRegionMarker (const char16* name = nullptr);
	MRegionMarker (const MRegionMarker& other);

	bool store (FArchive& archive) override;
	/** False when the archive failed; a broken attribute entry is skipped
	 * unless the stream failed or named a negative length. */
	bool load (FArchive& archive) override;
	/** "Name", "Start", "Length", "Origin", "Snap"; an absent one leaves its field. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	void setStart (double value) override { start = value; }
	double getStart () const override { return start; }
	void setLength (double value) override { length = value; }
	double getLength () const override { return length; }
	int32 getOrderMode () const override { return kOrderByStart; }
	bool isRootLeaf () const override { return true; }
	/** Regions are of kind 2 among the events of a clip. */
	int32 getKind () const { return 2; }
	void setName (const char16* text) { name.assign (text ? text : u""); }
	const char16* getName () const { return name.text16 (); }
	const char16* getNodeName () const override { return getName (); }

	/** Clamped: into start .. start + length. */
	double getSnapPoint (bool clamped) const;
	void setSnapPoint (double value) { snapPoint = value; }
	double getOrigin () const { return origin; }
	void setOrigin (double seconds) { origin = seconds; }

	/** The integer-keyed attribute list: int32 count; above 0 the list is
	 * emptied and the entries follow. A broken entry is skipped (its error
	 * cleared) unless the stream failed or named a negative length. */
	bool readIntAttributeList (FArchive& archive);

private:
	String name;
	double start = 0;
	double length = 0;
	double origin = -1;
	double snapPoint = 0;
};

/** Exchanges the region's snap point with the value it holds, so do, undo
 * and redo are one swap. Quick changes of the same region merge into one
 * step that undoes to the snap point before the first. Holds the region and
 * its node counted. */
class MRegionSnapPointCommand : public MCommand
{
	DECLARE_CMCLASS (MRegionSnapPointCommand, MCommand)
public:
	MRegionSnapPointCommand () = default;
	MRegionSnapPointCommand (MRegionMarker* region, MDataNode* node, double value);
	MRegionSnapPointCommand (const MRegionSnapPointCommand& other) = default;

	/** False (nothing changed) without a write accessor on the node. */
	bool doIt () override;
	bool undoIt () override { return doIt (); }
	bool redoIt () override { return doIt (); }
	bool mergeWithCommand (MCommand* newer) override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

	double getValue () const { return value; }

private:
	IPtr<MRegionMarker> region;
	IPtr<MDataNode> node;
	double value = 0;
};
