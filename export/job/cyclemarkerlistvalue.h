// The cycle markers an export can render: CycleMarkerListValue lists the
// names of the range markers of the active project's marker track, with a
// marker ID and a selection bit per entry; the bits are kept in the project
// root's attributes under the key prefix followed by "CycleMarkerSelection"
// (a CmBitSet of list positions, not marker IDs). CycleMarkerMatrixDef
// shows the list in a table: the columns "name", "id" and the check box
// "add", which sets or clears the bits of every row selected in the table.
//
// Threads: main thread only.
#pragma once

#include "model/root/iproject.h"
#include "ui/controls/umatrixvalue.h"
#include "ui/controls/umatrixview.h"
#include "values/ustringvalue.h"

#include "core/bitset.h"

#include <vector>

class MEvent;

class CycleMarkerListValue : public UStringListValue,
                             public IProjectNotification,
                             public IProjectStorageNotification
{
public:
	DECLARE_ABSTRACT_CMCLASS (CycleMarkerListValue, UStringListValue)

	/** The key prefix ("PAudioExport" for the export dialog); listens to
	 * the open projects and lists the active one's markers. */
	explicit CycleMarkerListValue (const char8* keyPrefix = nullptr);
	CycleMarkerListValue (const CycleMarkerListValue&) = delete;
	CycleMarkerListValue& operator= (const CycleMarkerListValue&) = delete;
	/** Stores the selection into the current root first. */
	~CycleMarkerListValue () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return UStringListValue::addRef (); }
	uint32 release () override { return UStringListValue::release (); }

	/** Empties the list, follows the active root's marker track, lists its
	 * range markers in track order and takes the stored selection (cut to
	 * the entries); the target hears the change. */
	void rebuild ();
	/** A copy of the selection into the root's attributes (nothing without
	 * a marker track or a root). */
	void storeSelection (IProject2* root);
	/** Stores into the root, leaves the marker track and empties the list. */
	void detachRoot (IProject2* root);
	/** A root leaves the project: when it is the current one, detachRoot;
	 * any other root changes nothing. */
	void onRootRemoved (IProject2* root);

	int32 getMarkerId (int32 index) const;
	bool isSelected (int32 index) const;
	void setSelected (int32 index, bool selected);
	int32 countSelected () const;
	/** The tracked marker track (borrowed), or null. */
	MEvent* getMarkerTrack () const { return tracked; }
	/** The range of the marker with that ID on the tracked track (seconds). */
	bool getMarkerRange (int32 id, double& start, double& end) const;

	/** The marker track changed (code 1): the selection is stored and the
	 * list rebuilt, so the stored bits come back by position. */
	void updateFrom (CmObject* sender, int32 message) override;

	// ---- IProjectNotification ----
	void projectActivated (IProject2*) override { rebuild (); }
	void projectDeactivated (IProject2* project) override { detachRoot (project); }
	void projectAdded (IProject2*) override {}
	void projectRemoved (IProject2* project) override { onRootRemoved (project); }
	int32 queryClose (IProject2*) override { return 0; }
	// ---- IProjectStorageNotification ----
	void projectWillStore (IProject2* project) override { storeSelection (project); }

private:
	String key;
	MEvent* tracked = nullptr; ///< a reference
	std::vector<int32> ids;
	BitSet selection;
	bool listening = false;

	void track (MEvent* markerTrack);
};

/** The table of a cycle-marker list; the definition holds a reference to
 * the list and follows its changes (the table's row count). */
class CycleMarkerMatrixDef : public UMatrixDef, public IMatrixDef
{
public:
	DECLARE_ABSTRACT_CMCLASS (CycleMarkerMatrixDef, UMatrixDef)

	/** Answers IMatrixDef, then as the table definition. */
	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return UMatrixDef::addRef (); }
	uint32 release () override { return UMatrixDef::release (); }
	/** The faces of getText, getFlag and setFlag; each answers 0. */
	tresult getCellText (int32 row, const char8* column, char16* buffer, int32 size) override;
	bool definesCells () override { return true; }
	tresult getCellFlag (int32 row, const char8* column, bool* flag) override;
	tresult setCellFlag (int32 row, const char8* column, bool flag) override;

	explicit CycleMarkerMatrixDef (CycleMarkerListValue* list);
	CycleMarkerMatrixDef (const CycleMarkerMatrixDef&) = delete;
	CycleMarkerMatrixDef& operator= (const CycleMarkerMatrixDef&) = delete;
	~CycleMarkerMatrixDef () override;

	/** "name": the entry; "id": the marker ID in decimal (0 outside);
	 * other columns: false, no text. */
	bool getText (int32 row, const char8* column, String& text);
	/** "add": the row's bit; other columns leave the flag as it is. */
	bool getFlag (int32 row, const char8* column, bool& flag);
	/** "add": every row the table selects, from its first selected row on,
	 * gets the bit (the given row counts only when it is selected); nothing
	 * without a selected row or a table. */
	void setFlag (int32 row, const char8* column, bool flag);
	bool getRowText (int32 row, String& text) override { return getText (row, "name", text); }

	/** A table attached shows a row per entry. */
	void setView (UMatrixView* newView) override;
	/** The list changed: the table's row count follows. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	CycleMarkerListValue* list = nullptr;
};
