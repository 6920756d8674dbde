// The column setup of a project's marker views: the columns of the marker
// window's list, of its details list and of the inspector's marker list, and
// the switch that shows marker IDs on the marker track. Columns 0 ">", 1 "ID",
// 2 "Position", 3 "End", 4 "Length", 5 "Row Count", 6 "Description" and 7 + i
// for the catalogue's attribute i (list and details only). Belongs to the
// project's attribute catalogue and is stored with it.
//
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "objects/cmobject.h"

class PMarkerAttributeSettings;
class UColumnList;
class UValue;

/** Binary body: the three column lists as archived objects (the show-ID
 * value is not part of it). Attribute form: "Columns", "ColumnsDetails",
 * "ColumnsInspector", "ShowIdOnTrackView" and "ColumnsRevision", the
 * revision of the default widths the setup was made with (absent: 0). */
class PMarkerViewOptions : public CmObject
{
public:
	DECLARE_CMCLASS (PMarkerViewOptions, CmObject)

	static constexpr int32 kFirstAttributeColumn = 7;
	enum Columns : int32
	{
		kArrowColumn = 0,
		kIdColumn = 1,
		kPositionColumn = 2,
		kEndColumn = 3,
		kLengthColumn = 4,
		kRowCountColumn = 5,
		kDescriptionColumn = 6,
	};
	static constexpr uint16 kListStyle = 31;
	static constexpr uint16 kDetailsStyle = 23;
	static constexpr uint16 kInspectorStyle = 31;
	/** The revisions of the default widths: 0 gave the list's and the
	 * details' time columns 100 pixels, too narrow for a day count; 1 gives
	 * them kTimeWidth. */
	static constexpr int32 kColumnsRevision = 1;
	static constexpr int32 kOldTimeWidth = 100;
	static constexpr int32 kTimeWidth = 130;

	/** Show ID 1, three empty lists. */
	PMarkerViewOptions ();
	/** Copies of the other's lists (empty ones for those it lacks) and its show-ID value (1 without). */
	PMarkerViewOptions (const PMarkerViewOptions& other);
	~PMarkerViewOptions () override;

	UColumnList* getListColumns () const { return list.get (); }
	UColumnList* getDetailsColumns () const { return details.get (); }
	UColumnList* getInspectorColumns () const { return inspector.get (); }
	UValue* getShowIdValue () const { return showId.get (); }

	void ensureColumnLists ();
	/** The default columns into the (empty) lists. */
	void buildDefaultColumns (PMarkerAttributeSettings& settings);
	/** One column in the list and one in the details, numbered by each list's count. */
	void addAttributeColumns (const char16* name, int32 type, bool userAttribute, bool visible);
	/** Nothing for type -1; else visible columns and both lists told. */
	void addVisibleAttributeColumns (const char16* name, int32 type);
	void setAttributeColumnTitle (int32 index, const char16* name);
	/** Removes column index + 7 from both lists (higher numbers move down). */
	void removeAttributeColumns (int32 index);
	/** Keeps the setup when it matches the catalogue, else the default columns. */
	void validateColumns (PMarkerAttributeSettings& settings);
	/** After every load: a show-ID value, the columns checked against the
	 * catalogue, then a setup of an older revision brought to this one
	 * (upgradeWidths). */
	void syncWithSettings (PMarkerAttributeSettings& settings);
	/** A setup of revision 0: the list's and the details' time columns
	 * ("Position", "End", "Length") that still have the old default width
	 * take the new one; a width the user gave them stays. Then the current
	 * revision. */
	void upgradeWidths ();
	int32 getRevision () const { return revision; }
	/** Brings a copy in line with the stored default user attributes. */
	void adaptToStoredUserAttributes (PMarkerAttributeSettings& settings);
	/** Tells both lists that their columns changed. */
	void announceChange ();

	bool isDetailsColumnVisible (int32 column) const;
	bool isDetailsAttributeColumnVisible (int32 index) const;
	bool isListColumnVisible (int32 column) const;
	bool isListAttributeColumnVisible (int32 index) const;
	void setDetailsColumnVisible (int32 column, bool visible);
	void setDetailsAttributeColumnVisible (int32 index, bool visible);
	void setListColumnVisible (int32 column, bool visible);
	void setListAttributeColumnVisible (int32 index, bool visible);

	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

private:
	IPtr<UColumnList> list;
	IPtr<UColumnList> details;
	IPtr<UColumnList> inspector;
	IPtr<UValue> showId;
	int32 revision = kColumnsRevision; ///< of the default widths (read from the stored form)

	void rebuildDefaults (PMarkerAttributeSettings& settings);
};

/** Removes column `number` of the list at its visible position (made
 * visible first); the columns after it are renumbered down by one. */
void removeColumnByNumber (UColumnList& list, int32 number);
