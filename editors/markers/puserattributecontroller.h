// The user attributes dialog: the project's user attributes in a table
// ("#", "Name", "Type"; the skin's "AttributeMatrix" in the template
// "MarkerUserAttributes") with the buttons "AddButton", "RemoveButton",
// "StoreDefaultsButton" and "RestoreDefaultsButton". A name is edited in
// its cell, a type chosen from a popup on its cell; every change is one
// undoable step of the project. The marker window's "Define User
// Attributes..." opens it. Main thread only.
#pragma once

#include "core/iptr.h"
#include "ui/controllers/udialogcontroller.h"
#include "ui/controls/umatrixview.h"

class PMarkerAttributeSettings;
class UWindow;

/** Row r shows the user attribute at catalogue index 27 + r. */
class UUserAttributesMaxtrixDef : public UMatrixDef
{
public:
	DECLARE_CMCLASS (UUserAttributesMaxtrixDef, UMatrixDef)

	UUserAttributesMaxtrixDef () = default;
	/** Follows the catalogue (a reference). */
	explicit UUserAttributesMaxtrixDef (PMarkerAttributeSettings* settings);
	UUserAttributesMaxtrixDef (const UUserAttributesMaxtrixDef& other);
	~UUserAttributesMaxtrixDef () override;

	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** Name: the in-place editor; type: the popup of the three types (not
	 * from the keyboard). */
	bool editCell (const URect& cell, int32 column, int32 row, bool byKeyboard) override;
	void setupColors () override;
	bool isRowSelected (int32 row) override;
	void setView (UMatrixView* view) override;
	/** The end of a name edit: an empty name puts the old one back. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** Row count and redraw. */
	void refresh ();
	/** The type a row is set to, as the popup's choice would (tests and the popup). */
	void chooseType (int32 row, int32 type);
	void rename (int32 row, const char16* name);

	PMarkerAttributeSettings* getSettings () const { return settings.get (); }

private:
	IPtr<PMarkerAttributeSettings> settings;
	int32 editedRow = -1;
	const char8* idStringOf (int32 row) const;
};

class PUserAttributeController : public UDialogController
{
public:
	DECLARE_CMCLASS (PUserAttributeController, UDialogController)

	enum Tags : int32
	{
		kAddButton = 0,
		kRemoveButton = 1,
		kStoreDefaultsButton = 2,
		kRestoreDefaultsButton = 3,
	};

	explicit PUserAttributeController (PMarkerAttributeSettings* settings = nullptr);
	PUserAttributeController (const PUserAttributeController& other);
	~PUserAttributeController () override;

	/** "AttributeMatrix": the table. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** A pressed button (value at its maximum) acts by its tag. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** "New Attribute" made unique, Text, one step "Add Marker Attribute"; the new row selected. */
	void addAttribute ();
	/** The selected rows' attributes, one step "Remove Marker Attribute(s)". */
	void removeSelectedAttributes ();

	UUserAttributesMaxtrixDef* getDefinition () const { return definition.get (); }
	UMatrixView* getView () const;

private:
	IPtr<UUserAttributesMaxtrixDef> definition;
	PMarkerAttributeSettings* settings = nullptr;
	void refreshTable ();
};

/** The dialog's window from the skin template "MarkerUserAttributes" (the
 * caller's reference, opened), or null. */
UWindow* openUserAttributesDialog (PMarkerAttributeSettings* settings);
