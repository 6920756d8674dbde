// VXStartupController: the controller of the main window's start view (the
// "startup" sub-controller of VXMainController), shown while no project is
// open. Its five button values start the actions: "loadSelected" (0) opens
// the recent project selected in the list, "openOther" (1) asks for a
// project file, "newProject" (2) makes a new project, "settings" (3) runs
// the command "Project"/"Settings" and "quitProgram" (4) posts "Quit". Before
// it opens or makes a project it tells its owner "MsgStartupPerform", so the
// start view gives way to the project view.
//
// Main thread.
#pragma once

#include "ui/controllers/fcontroller.h"
#include "ui/controllers/uvaluecontainer.h"

class FNPath;
class FPath;
class PPathListDef;

class VXStartupController : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (VXStartupController, FController)

	enum Tag : int32
	{
		kLoadSelected = 0,
		kOpenOther = 1,
		kNewProject = 2,
		kSettings = 3,
		kQuitProgram = 4,
	};

	/** owner: receives "MsgStartupPerform" (not counted; may be null). */
	explicit VXStartupController (IController* owner = nullptr);
	VXStartupController (const VXStartupController&) = delete;
	VXStartupController& operator= (const VXStartupController&) = delete;
	/** Tells the list that its owner is gone. */
	~VXStartupController () override;

	UValue* findValue (const char8* name) override { return values.findValue (name); }
	/** "Idle": the list follows the recent documents when their number
	 * changed; "MsgPerformSelectedPathAction": the selected entry's action. */
	int32 handleControllerMessage (FMessage* message) override;
	/** A button value set to non-zero by the user (change kind 1) starts its
	 * action; the list's going (change kind 2) is forgotten. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "recentList": the list of recent projects (once); else none. */
	CmObject* createView (CmObject* element, CmObject* description) override;

	/** Opens or makes what the selected entry stands for: "New Project..."
	 * a new project, a path that exists the project (a missing one is
	 * offered for removal from the recent list); nothing for none. */
	void performSelectedPathAction ();
	/** "MsgStartupPerform" to the owner. */
	void notifyStartupPerform ();

	UValueContainer& getValues () { return values; }
	PPathListDef* getPathList () const { return pathList; }
	/** The list without a view (for the start view's logic and its tests):
	 * made when missing, kept by the controller until a view takes it. */
	PPathListDef* ensurePathList ();
	/** The row performSelectedPathAction takes without a list view (-1
	 * none); with one its first selected row. */
	void setSelectedRow (int32 row) { selectedRow = row; }

private:
	UValueContainer values;
	PPathListDef* pathList = nullptr; ///< not counted once a view holds it
	bool ownsPathList = false;
	IController* owner;
	int32 selectedRow = -1;

	void newProject ();
	void openOther ();
	void openPath (FNPath* path);
	int32 currentRow () const;
};
