// The studio setup: the modal dialog (skin template "StudioSetup") that
// lists the studio's devices as a tree, adds devices from the add-device
// menu, removes the selected one, shows the selected device's own setup
// view (PDevice::createView of kind 100) beside the tree, applies or resets
// it and resets every device. The application opens it for "Devices" /
// "Setup". GDeviceListInformer shows the devices in the tree: devices of a
// setup group (say "MIDI") under one folder of that name, at the place of
// the first of them; hidden devices (flag 0x2) not at all. Main thread.
#pragma once

#include "core/iptr.h"
#include "framework/tree/gtreeinformer.h"
#include "ui/controllers/udialogcontroller.h"

#include <vector>

class CmString;
class GTreeEntry;
class GTreeViewer;
class PDeviceNode;
class PStudio;
class UView;

class GDeviceListInformer : public GTreeInformer
{
public:
	DECLARE_ABSTRACT_CMCLASS (GDeviceListInformer, GTreeInformer)

	GDeviceListInformer (GTree* tree, PStudio* studio, int32 flags);

	/** A device's display name, a group folder's text. */
	const char16* getObjectName (CmObject* object) override;
	/** One column "Devices", 160 wide. */
	bool setupColumns (GTreeEntry* entry, UColumnList& columns, bool folderView) override;
	/** Group folders, and devices with entries of their own (0x20). */
	bool isFolder (CmObject* object, GTreeEntry* parent) override;
	bool collectChildren (CmObject* object, CmContainer& list, int32& hints) override;
	bool canRename (CmObject* object) override { return false; }
	bool canDrag (CmObject* object, bool copy) override { return false; }

private:
	PStudio* studio; ///< borrowed
	std::vector<IPtr<CmString>> folders; ///< the group folders, kept across rebuilds
};

class PStudioSetupController : public UDialogController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PStudioSetupController, UDialogController)

	enum Tags : int32
	{
		kOk = 1,
		kCancel = -1,
		kAddDevice = 10,
		kRemoveDevice = 11,
		kApply = 12,
		kReset = 13,
		kResetAll = 14,
		kHelp = 15,
		kCurrentDevice = 16,
	};

	/** The studio is borrowed; the controller is its dependent. */
	explicit PStudioSetupController (PStudio* studio);
	~PStudioSetupController () override;

	/** Runs the dialog over the process-wide studio; false without a
	 * studio or without the skin's template "StudioSetup". */
	static bool openDialog ();

	/** "deviceTree": the tree of the studio's devices. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** "deviceSetup": the host of the selected device's setup view. */
	CmObject* viewCreated (CmObject* view, CmObject* element) override;
	int32 handleControllerMessage (FMessage* message) override;
	void updateFrom (CmObject* sender, int32 message) override;

	/** The selected entry's device becomes the current one (its setup view
	 * in the host, the window grown to it). */
	void showSelectedDevice ();
	/** Asks to apply pending changes, then takes the setup view out. */
	void leaveCurrentDevice ();
	/** The setup view hears "Apply"; "apply" is disabled. */
	void apply ();
	/** The selected top-level device leaves the studio (fixed ones are
	 * refused by the studio); the row above it is selected. */
	bool removeSelectedDevice ();
	/** Selects the entry of the object (or row 0, row 1 when row 0 is a
	 * folder); false when there are no rows. */
	bool selectObjectOrFirst (CmObject* object);

	PDeviceNode* getCurrentDevice () const { return currentDevice; }
	UView* getSetupView () const { return setupView; }
	GTreeViewer* getTreeViewer () const { return viewer; }
	/** The shown rows' objects, in order (the tree all expanded). */
	void collectRows (std::vector<CmObject*>& out) const;
	CmObject* getSelectedObject () const;

private:
	PStudio* studio = nullptr;
	GDeviceListInformer* informer = nullptr; ///< the tree view holds it
	GTreeViewer* viewer = nullptr;           ///< borrowed; a dependent of it
	UView* setupHost = nullptr;              ///< borrowed
	UView* setupView = nullptr;              ///< our reference while in the host
	PDeviceNode* currentDevice = nullptr;    ///< borrowed
	bool removing = false;                   ///< while the studio removes the selected device

	void addValues ();
	void rebuildTree ();
	void forgetViews ();
	void dropSetupView ();
	void selectEntry (GTreeEntry* entry);
};
