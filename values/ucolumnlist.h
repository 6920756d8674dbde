// Column lists: the model behind every table header. A UColumnList holds
// UColumn records (number, width, minimum width, title, tooltip, option
// bits) in display order, remembers the sort column and direction, and
// tells its dependents what changed through message 1 with change markers
// in its flag word that stay set until the delivery is done (onChangeDone
// clears them). Visibility, sorting, order, minimum-width and removal
// changes are delivered at once; width changes are posted and delivered by
// the next flush (one delivery for several widths).
//
// Stored forms: the binary object archive (UColumn version 2, UColumnList
// version 1; older versions read), attribute sets ("Columns", "Flags",
// "SortingCol"), and the user layout (widths, order, visibility) in the
// defaults pool under the settings name, key "ColumnListSetup". Stored lists
// come from outside: anything that is not a column is dropped on reading.
//
// Main thread only.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"
#include "storage/fattributes.h"

#include <vector>

class BitSet;

/** Answers the width a column's content needs (the header's double click). */
class IColumnWidthProvider
{
public:
	virtual ~IColumnWidthProvider () = default;
	virtual int32 getOptimalColumnWidth (int32 columnNumber) = 0;
};

class UColumn : public CmObject
{
public:
	DECLARE_CMCLASS (UColumn, CmObject)

	enum Flags : uint32
	{
		kMovable = 0x01,
		kVisible = 0x02,
		kSortable = 0x04,
		kHideable = 0x08,
		kUntranslated = 0x10,
		kFixedWidth = 0x20,
		kBitmapTitle = 0x40, ///< the header shows the skin bitmap "bmColumn<title without spaces>"
		kStretch = 0x80,
	};

	/** Width 0, minimum 0, empty texts, flags 0x13 (the class registry's). */
	UColumn ();
	/** Flags 0x03 when translated, else 0x13; minWidth -1: the width. */
	UColumn (int32 width, const char16* title, int32 minWidth, bool translate, const char16* tooltip);
	UColumn (const UColumn& other);

	int32 getWidth () const { return width; }
	int32 getMinWidth () const { return minWidth; }
	int32 getNumber () const { return number; }
	uint32 getFlags () const { return flags; }
	bool isVisible () const { return (flags & kVisible) != 0; }
	bool isMovable () const { return (flags & kMovable) != 0; }
	bool isSortable () const { return (flags & kSortable) != 0; }
	bool isHideable () const { return (flags & kHideable) != 0; }
	const String& getTitle () const { return title; }
	const String& getDisplayTitle () const { return displayTitle; }
	const String& getTooltip () const { return tooltip; }
	FAttributes& getAttributes () { return attributes; }

	/** A new title; the display title follows (untranslated with bit 0x10). */
	void setTitle (const ConstString& newTitle);
	void setTooltip (const ConstString& text) { tooltip = text; }
	/** The width as given (the list's setColumnWidth raises it to the
	 * minimum and tells the dependents). */
	void setWidth (int32 newWidth) { width = newWidth; }
	void setFlags (uint32 newFlags) { flags = newFlags; }
	void setFlag (uint32 bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
	/** Gives the column another number as it is (no other column is
	 * renumbered; the owner keeps the numbers unique). */
	void setNumber (int32 value) { number = value; }

	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	bool storeAttributes (FAttributes& target) override;
	bool loadAttributes (FAttributes& source) override;

private:
	friend class UColumnList;
	FAttributes attributes;
	int32 width = 0;
	int32 minWidth = 0;
	String title;
	String displayTitle;
	String tooltip;
	int32 number = 0;
	uint32 flags = kMovable | kVisible | kUntranslated;

	void updateDisplayTitle ();
};

class UColumnList : public CmObject
{
public:
	DECLARE_CMCLASS (UColumnList, CmObject)

	enum Flags : uint16
	{
		kMovable = 0x0001,
		kResizable = 0x0002,
		kTranslate = 0x0004,
		kSorting = 0x0008,
		kHideable = 0x0010,
		kDescending = 0x0020,
		kSortColumnChanged = 0x0040,
		kSortDirectionChanged = 0x0080,
		kVisibilityChanged = 0x0100,
		kWidthChanged = 0x0200,
		kHasStretch = 0x0400,
		kChangeMarkers = kSortColumnChanged | kSortDirectionChanged | kVisibilityChanged | kWidthChanged,
	};

	/** Options of addColumn and insertColumn. */
	enum ColumnOptions : int32
	{
		kOptionNotMovable = 0x01,
		kOptionFixedWidth = 0x02,
		kOptionUntranslated = 0x04,
		kOptionNotSortable = 0x08,
		kOptionNotHideable = 0x10,
		kOptionStretch = 0x400,
	};

	/** The settings key of the user layout. */
	static constexpr const char8* kSettingsKey = "ColumnListSetup";

	explicit UColumnList (uint16 flags = kMovable | kResizable);
	/** Clones every column; flags and sort column; not the width provider
	 * nor the settings name. */
	UColumnList (const UColumnList& other);
	~UColumnList () override;

	//--- Building
	/** Width -1 with a title: the title's width in the default scheme's
	 * font 13 + 11; below 1 nothing is added (null). Numbered with the
	 * count. Borrowed result. */
	UColumn* addColumn (int32 width, const char16* title, int32 minWidth = -1, int32 options = 0,
	                    const char16* tooltip = nullptr);
	/** At the list position; width below 1 refused; numbered with the
	 * largest number + 1. */
	UColumn* insertColumn (int32 index, int32 width, const char16* title, int32 minWidth = -1, int32 options = 0,
	                       const char16* tooltip = nullptr);
	UColumn* insertColumn (int32 width, const char16* title, int32 minWidth = -1, int32 options = 0,
	                       const char16* tooltip = nullptr)
	{
		return insertColumn (0, width, title, minWidth, options, tooltip);
	}
	/** By visible index; renumbers the columns after it. */
	bool removeColumnAt (int32 visibleIndex);
	/** No renumbering, no notification. */
	bool removeColumn (UColumn* column);
	void removeAll ();

	//--- Reading
	int32 count () const { return int32 (columns.size ()); }
	/** By list position (hidden ones count); null outside. */
	UColumn* columnAt (int32 position) const;
	int32 positionOf (const UColumn* column) const;
	UColumn* findColumn (int32 number) const;
	UColumn* findColumnByTitle (const ConstString& text) const;
	UColumn* getVisibleColumn (int32 n) const;
	int32 getVisibleColumnNumber (int32 n) const;
	int32 getVisibleIndex (int32 number) const;
	int32 countVisible () const;
	int32 getVisibleWidth () const;
	bool getColumnExtent (int32 number, int32& left, int32& right) const;
	bool getColumnExtentAt (int32 position, int32& left, int32& right) const;
	/** The number of the visible column under x, -1 at or beyond the end. */
	int32 columnNumberAt (int32 x) const;
	int32 visibleIndexAt (int32 x) const;
	uint16 getFlags () const { return flags; }
	bool hasFlag (uint16 bit) const { return (flags & bit) != 0; }
	void setFlags (uint16 newFlags) { flags = newFlags; }
	int32 getSortColumn () const { return sortColumn; }
	bool isDescending () const { return hasFlag (kDescending); }

	//--- Changing
	bool showColumn (int32 number, bool show);
	bool setColumnWidth (int32 number, int32 width);
	bool setMinWidth (int32 number, int32 minWidth);
	bool moveColumn (int32 from, int32 to);
	/** The visible columns' numbers as bits; false for an empty list.
	 * Numbers from kMaxVisibleSetBits on (only a stored list holds such)
	 * are left out. */
	bool getVisibleSet (BitSet& set) const;
	static constexpr int32 kMaxVisibleSetBits = 65536;
	bool applyVisibleSet (const BitSet& set);
	void updateSortColumn (bool notify);
	/** Sort column and direction as the header's click sets them: the same
	 * column toggles the direction, another one sorts ascending; notified
	 * at once with the markers. */
	void clickSortColumn (int32 number);
	void setSortColumn (int32 number) { sortColumn = number; }

	/** Becomes what the other list is: clones of its columns, its flags,
	 * sort column, width provider and settings name (no layout is loaded);
	 * the change is notified at once. Copying a list onto itself does
	 * nothing. */
	void copyLayoutFrom (const UColumnList& other);

	//--- Width provider and user layout
	void setWidthProvider (IColumnWidthProvider* provider) { widthProvider = provider; }
	IColumnWidthProvider* getWidthProvider () const { return widthProvider; }
	/** Stores the name and loads the user layout. */
	void setSettingsName (const char8* name);
	const String& getSettingsName () const { return settingsName; }
	void loadSettings ();
	void saveSettings ();

	//--- CmObject
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	bool storeAttributes (FAttributes& target) override;
	bool loadAttributes (FAttributes& source) override;
	void onChangeDone (int32 message) override;

private:
	std::vector<UColumn*> columns; ///< one reference each
	uint16 flags;
	int32 sortColumn = 0;
	IColumnWidthProvider* widthProvider = nullptr;
	String settingsName;

	UColumn* makeColumn (int32 width, const char16* title, int32 minWidth, int32 options);
	void releaseColumns ();
	void markAndNotify (uint16 marker);
};
