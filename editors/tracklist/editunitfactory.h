// What a kind of track brings to the project window's track area: its
// time view (the edit unit of its row) and its header. One factory per
// track, made through the component registry's category "EditUnit Factory"
// for the track's class and kept by the track's row (PTrackListEntry).
// Main thread.
#pragma once

#include "objects/cmobject.h"

class MEditUnit;
class PTrackControls;
class PTrackListEntry;
class MTimeView;
class UView;

class EditUnitFactory : public CmObject
{
public:
	DECLARE_CMCLASS (EditUnitFactory, CmObject)

	EditUnitFactory () = default;
	EditUnitFactory (const EditUnitFactory&) : CmObject () {}

	/** The track's edit unit within the parent (borrowed: the factory
	 * keeps it), or null; with create set, none. */
	virtual MEditUnit* getEditUnit (bool create, UView* parent) { return nullptr; }
	/** The track's time view (a reference for the caller), or null. */
	virtual MTimeView* getTrackView () { return nullptr; }
	/** The header of the row (the caller's), or null when none is built. */
	virtual PTrackControls* createTrackControls (PTrackListEntry* entry) { return nullptr; }
	/** Kept by the audio factory; nothing here. */
	virtual int32 reservedOperation () { return 0; }
	/** Whether the row may take the edit state (0 the row, 1 the in-place
	 * editor); both here. A refused state leaves the row as it is. */
	virtual bool acceptsEditState (int32 editState) { return editState == 0 || editState == 1; }

	/** The registered factory for the track's class (the caller's
	 * reference), or null. */
	static EditUnitFactory* createFor (CmObject* track);
};
