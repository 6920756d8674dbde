// The services page of the plug-in manager window: one row per service of
// the service manager's categories (in category order, then registry
// order), with its "Active" box, name, vendor, file, folder, web site,
// contact and version. A click on the box switches the service off or on at
// once (a failed start tells the user and leaves the box off) and stores the
// availability; a click on a usable web or mail address opens it through
// the link opener (never a shell). Over such an address the cursor is the
// pointing hand.
//
// FServiceManager::createServicesView is defined here, with the page: the
// manager lives below the user interface, its page above it.
//
// Main thread only.
#pragma once

#include "ui/controls/umatrixview.h"

class CmArray;
class FComponentDescription;
class FServiceManager;
class UColumnList;

class UServicesMatrixDef : public UMatrixDef
{
public:
	DECLARE_CMCLASS (UServicesMatrixDef, UMatrixDef)

	enum Columns : int32
	{
		kActive = 0,
		kName,
		kVendor,
		kFile,
		kPath,
		kWebsite,
		kContact,
		kVersion,
		kColumnCount
	};
	/** The longest cell text shown or measured: descriptions come from
	 * modules and are outside input. */
	static constexpr int32 kMaxCellText = 256;

	/** The descriptions of the manager's categories, borrowed. Null: the
	 * process's manager. */
	explicit UServicesMatrixDef (FServiceManager* manager = nullptr);
	UServicesMatrixDef (const UServicesMatrixDef& other);
	~UServicesMatrixDef () override;

	int32 countRows () const;
	FComponentDescription* getDescription (int32 row) const;
	/** The text of a column (1 to 7; "" for the others), cut at
	 * kMaxCellText; the web site without a leading "http://" and the
	 * contact without "mailto:" when shown is asked. */
	String getCellText (int32 row, int32 column, bool shown) const;
	/** The columns of the page (flags 3): "Active" as wide as its title in
	 * the scheme's font 5 plus 8, the others as their widest text in font
	 * 11 plus 8. The caller's reference. */
	UColumnList* makeColumns () const;

	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	bool cellClicked (int32 row, int32 column, bool inside) override;
	/** The pointing hand over a usable web or mail address, else the
	 * default cursor. */
	void updateCursor (int32 column, int32 row);
	bool hoverCell (int32 column, int32 row) override;
	/** Tells the view the number of rows, then attaches. */
	void setView (UMatrixView* newView) override;

	/** Whether the row's web site or contact cell is a link. */
	bool isLink (int32 row, int32 column) const;

private:
	FServiceManager* manager;
	CmArray* descriptions; ///< borrowed FComponentDescription objects
};
