// Edit controllers: the controller of an editor window (GEditController)
// holds the window's unit controllers (GEditUnitController), each of which
// builds and serves one editing area, and the tools the window's views use.
// The window's controller is the edit controller; it hands the window's
// messages, value and condition look-ups and custom views to its unit
// controllers in order, and asks each whether the window may close.
//
// A unit lists its views; those that are viewers (framework/edit/gviewer.h)
// register through addViewer, get the unit's tool and mirror their
// crosshairs to each other. Tools are framework/edit/gtool.h. Main thread
// only.
#pragma once

#include "core/fstring.h"
#include "framework/edit/gtool.h"
#include "ui/base/guardptr.h"
#include "ui/controllers/fcontroller.h"

#include <vector>

class FDefaults;
class GActionProcessorBase;
class GEditController;
class GManipulator;
class GViewer;
class UPoint;
class UView;
class UWindow;
class URect;

/** One editing area of an edit controller. Views are watched, not held (the
 * view tree owns them; one that goes drops out of the list); tools are
 * owned. */
class GEditUnitController : public FController
{
public:
	DECLARE_CMCLASS (GEditUnitController, FController)

	GEditUnitController () = default;
	/** Shares the tools (a reference each) and the edit controller; no views. */
	GEditUnitController (const GEditUnitController& other);
	~GEditUnitController () override;

	GEditController* getEditController () const { return editController; }
	/** Borrowed: the edit controller holds its units. */
	virtual void setEditController (GEditController* controller) { editController = controller; }

	//--- Views
	void addView (UView* view);
	void removeView (UView* view);
	/** The views still alive. */
	int32 countViews () const;
	UView* getView (int32 index) const;
	UView* getCurrentView () const;
	void setCurrentView (UView* view);

	//--- Viewers (registered views that are GViewers)
	/** Lists the viewer, makes this its controller and, when the viewer
	 * wants its own tool (viewer flag 0x1) and the unit has a current tool,
	 * hands it a copy. */
	void addViewer (GViewer* viewer);
	/** Takes it out of the list and clears its controller. */
	void removeViewer (GViewer* viewer);
	/** The view moves to the front of the list. */
	void bringViewerToFront (UView* view);
	/** The first listed viewer that wants the focus and is enabled. */
	GViewer* getCurrentViewer () const;
	/** Makes this the edit controller's active unit. */
	virtual void activate ();
	/** Mirrors a viewer's crosshair in every other listed viewer (the point
	 * through window coordinates, quietly; siblings show the vertical line
	 * only). */
	void showCrossHairs (const UPoint& where, CmObject* data, GViewer* from);
	void moveCrossHairs (const UPoint& where, CmObject* data, GViewer* from);
	void hideCrossHairs (GViewer* from);
	/** A press in one of the unit's viewers made a manipulator. */
	virtual void manipulatorStarted (GManipulator* manipulator) {}
	/** Every listed viewer that wants its own tool gets a copy of it. */
	void handToolToViewers (GTool* tool);

	//--- Tools (the unit's reference)
	void addTool (GTool* tool);
	int32 countTools () const { return (int32)tools.size (); }
	GTool* getTool (int32 index) const;
	/** The edit controller's current tool, else the first. */
	GTool* getCurrentTool () const;

	//--- What the edit controller asks of its units
	using FController::createView;
	/** The unit's content view built by code (the caller's reference), or null. */
	virtual UView* createView (const URect& rect);
	virtual void getMinimumSize (int32& height, int32& width);
	virtual UView* createToolbar () { return nullptr; }
	virtual bool getWindowTitle (String& title) { return false; }
	virtual const char8* getWindowKey () { return nullptr; }
	/** The settings group of the window (index: its version), or null. */
	virtual const char8* getSettingsName (int32& index) { return nullptr; }
	virtual bool canClose () { return true; }
	virtual UView* createOverview (const URect& rect) { return nullptr; }
	virtual UView* createStatusView () { return nullptr; }
	virtual void restoreSettings (FDefaults& group) {}
	virtual void storeSettings (FDefaults& group) {}
	/** The named element of a skin template (the caller's reference), or null. */
	virtual UView* createCustomView (const char8* name, CmObject* description) { return nullptr; }
	virtual bool hasCondition (const char8* name) { return false; }

	/** The settings group of getSettingsName, created when asked; null without one. */
	FDefaults* getSettings (bool create);

	//--- IController
	bool testCondition (const char8* name) override { return hasCondition (name); }

protected:
	GEditController* editController = nullptr;
	/** Views are pruned as they go (mutable: the look-ups prune). */
	void pruneViews () const;
	mutable std::vector<GuardPtr<UView>> views;
	GuardPtr<UView> currentView;
	std::vector<GTool*> tools;
};

/** The controller of an editor window. Units are held with a reference; the
 * window is borrowed (it holds the controller). */
class GEditController : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (GEditController, FController)

	GEditController () = default;
	GEditController (const GEditController&) = delete;
	~GEditController () override;

	/** Appends the unit (a reference of its own) and makes this its edit controller. */
	void addUnitController (GEditUnitController* unit);
	/** Null past the end. */
	GEditUnitController* getUnitController (int32 index) const;
	GEditUnitController* getMainUnitController () const { return getUnitController (0); }
	int32 countUnitControllers () const { return (int32)units.size (); }

	UWindow* getWindow () const { return window; }
	void setWindow (UWindow* value) { window = value; }

	GTool* getCurrentTool () const { return currentTool; }
	/** The tool becomes current and goes to the units' viewers. */
	void setCurrentTool (GTool* tool);

	GEditUnitController* getActiveUnit () const { return activeUnit; }
	void setActiveUnit (GEditUnitController* unit) { activeUnit = unit; }
	/** Raised while a manipulation or a drag runs in one of its viewers. */
	void setManipulating (bool on) { manipulating = on; }
	bool isManipulating () const { return manipulating; }
	/** The history the editor's commands go to (counted), or null. */
	virtual GActionProcessorBase* getActionProcessor () { return actionProcessor; }
	/** Takes over the caller's reference; the previous one is released. */
	void setActionProcessor (GActionProcessorBase* processor);

	/** The tools of every unit, one per tool class, in unit order; hidden
	 * tools (flag 0x2) only withHidden. True when any was found. */
	bool collectTools (std::vector<GTool*>& list, bool withHidden) const;
	/** Makes the tool current; the current tool again steps its option,
	 * wrapping to the first. */
	void chooseTool (GTool* tool);
	/** The tool's mode; the tool becomes current. */
	void setToolMode (GTool* tool, int32 mode);

	/** A document window on the rect with the main unit's content built by
	 * code filling it, this controller its controller; the caller's
	 * reference. Null without a main unit. */
	virtual UWindow* buildDocumentWindow (const URect& rect);
	/** The main unit's settings restored and its title set on the window. */
	virtual void windowBuilt (UWindow* built);

	/** The edit controller behind an object (its identity), or null. */
	static GEditController* toEditController (FUnknown* controller);

	//--- IController, forwarded to the units in order
	/** "MsgCloseRequest": -1 when a unit may not close; "Before Close"
	 * stores the main unit's settings first. Other messages: the first unit
	 * that answers non-zero; then the tool commands (category "Tool": "Next
	 * Tool", "Previous Tool", "Tool 1" to "Tool 10" and a tool's name) and
	 * "Select Tool" with "Index". */
	int32 handleControllerMessage (FMessage* message) override;
	UValue* findValue (const char8* name) override;
	bool testCondition (const char8* name) override;
	CmObject* createView (CmObject* element, CmObject* description) override;

protected:
	std::vector<GEditUnitController*> units;
	UWindow* window = nullptr;
	GTool* currentTool = nullptr;
	GEditUnitController* activeUnit = nullptr; ///< one of units
	GActionProcessorBase* actionProcessor = nullptr; ///< counted
	bool manipulating = false;

	/** A tool command of an "Interpret" or "CanInterpret" message; 0 when
	 * it is none. */
	int32 interpretToolCommand (FMessage* message);
};
