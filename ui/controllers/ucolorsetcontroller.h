// UColorSetController: presents one colour set as a grid of colour cells,
// optionally with an editable name beside each, keeps the grid in step with
// the set, writes the user's edits back into it and tracks the selected
// cell. Skins reach it by the values "colorCell<N>" and the views
// "ColorSet StdSetupView", "ColorSet EditNamesSetupView" and
// "colorfadeview"; createSetupView builds the set's own "<name> SetupView"
// template when the skin has one.
//
// The controller owns the values it hands out (one per entry, made on
// first request) and is a dependent of its set. Main thread only.
#pragma once

#include "ui/controllers/fcontroller.h"

#include <vector>

class UColorCell;
class UColorSet;
class UColorValue;
class URect;
class UStringValue;
class UTextEdit;
class UView;

class UColorSetController : public FController
{
public:
	DECLARE_CMCLASS (UColorSetController, FController)

	/** Value tags: entry i's colour and name (i below kMaxEntries). */
	static constexpr int32 kColorTag = 14560;
	static constexpr int32 kNameTag = 1456;
	static constexpr int32 kMaxEntries = 10000;
	/** Flags. */
	static constexpr uint8 kNamesBuilt = 0x01, kStandardBuilt = 0x02, kUpdating = 0x04;

	UColorSetController () = default;
	/** A reference to the set, whose dependent it becomes. */
	explicit UColorSetController (UColorSet* set);
	/** The same set, view, selection and cells. */
	UColorSetController (const UColorSetController& other);
	UColorSetController& operator= (const UColorSetController&) = delete;
	~UColorSetController () override;

	UColorSet* getColorSet () const { return colorSet; }
	UView* getView () const { return view; }
	uint8 getFlags () const { return flags; }
	const std::vector<UColorCell*>& getCells () const { return cells; }
	const std::vector<UTextEdit*>& getNameFields () const { return nameFields; }

	/** The colour value of entry index (target this controller, tag
	 * kColorTag + index, the entry's colour); borrowed, null outside
	 * 0..kMaxEntries - 1. */
	UColorValue* createColorValue (int32 index);
	/** The name value of entry index (tag kNameTag + index); borrowed. */
	UStringValue* createNameValue (int32 index);

	/** The set's "<name> SetupView" template built through this controller,
	 * its grid's cells moved into it; else the standard grid. Taller than
	 * the given rectangle: wrapped into a scroll view. The caller's
	 * reference. */
	UView* createSetupView (const URect& size);
	/** The standard grid (22 x 22 cells, scheme margin / 2 + 20 apart) in
	 * the rectangle's width; the caller's reference. */
	UView* buildStandardView (const URect& size);
	/** The grid of cells with name fields; the caller's reference. */
	UView* buildNamesView (const URect& size);
	/** One more item for the entry after the last cell; the view grows when
	 * it must. */
	void addCellRow (UView* grid, bool withNames);

	/** False when that cell is selected already; else the selection moves
	 * there (or is cleared without such a cell). */
	bool selectIndex (int32 index);
	/** The selected cell's entry, or -1. */
	int32 getSelectedIndex () const;
	UColorCell* getSelectedCell () const { return selectedCell; }

	//--- FController / IController
	/** "colorCell<N>": entry N's colour value; nothing else. */
	UValue* findValue (const char8* name) override;
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** A colour cell built by the skin on one of these values is listed. */
	CmObject* viewCreated (CmObject* view, CmObject* element) override;
	/** The set changed: cells trimmed or added, colours and names shown;
	 * a value changed: the entry written. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "ColorCell Selected": the selection moves; unless it was a double
	 * click the message goes on to the cell's window with "ColorSet" and
	 * "Index". */
	int32 handleControllerMessage (FMessage* message) override;

private:
	UView* view = nullptr; ///< borrowed: the grid handed out, or its scroll view
	UView* grid = nullptr; ///< borrowed: the grid the controller built
	UColorCell* selectedCell = nullptr;
	std::vector<UColorCell*> cells;
	std::vector<UTextEdit*> nameFields;
	std::vector<UColorValue*> colorValues; ///< owned, by entry
	std::vector<UStringValue*> nameValues; ///< owned, by entry
	UColorSet* colorSet = nullptr;
	uint8 flags = 0;

	void forgetCell (UColorCell* cell);
	void trimTo (int32 n);
};
