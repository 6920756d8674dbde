// Edit controllers: the controller of an editor window (GEditController)
// holds the window's unit controllers (GEditUnitController), each of which
// builds and serves one editing area, and the tools the window's views use.
// The window's controller is the edit controller; it hands the window's
// messages, value and condition look-ups and custom views to its unit
// controllers in order, and asks each whether the window may close.
//
// It holds only what the project window uses so far: units, tools and their
// modes, the window, and a document window built by code from the main
// unit's content when the skin has no template for it. Main thread only.
#pragma once

#include "core/fstring.h"
#include "ui/base/guardptr.h"
#include "ui/controllers/fcontroller.h"

#include <vector>

class FDefaults;
class GEditController;
class UView;
class UWindow;
class URect;

/** A tool of an editor: a name and a mode among countModes. */
class GTool : public CmObject
{
public:
	DECLARE_CMCLASS (GTool, CmObject)

	GTool () = default;
	GTool (const char8* name, int32 modes);
	GTool (const GTool& other) = default;

	const FString& getToolName () const { return name; }
	int32 countModes () const { return modes; }
	int32 getMode () const { return mode; }
	/** Kept within 0 .. countModes - 1. */
	void setMode (int32 value);

private:
	FString name;
	int32 modes = 1;
	int32 mode = 0;
};

/** The selection tool (first tool of the project window). */
class GSelectTool : public GTool
{
public:
	DECLARE_CMCLASS (GSelectTool, GTool)
	GSelectTool () : GTool ("Select Tool", 1) {}
	GSelectTool (const GSelectTool& other) = default;
};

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
	void setCurrentTool (GTool* tool) { currentTool = tool; }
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
	 * that answers non-zero. */
	int32 handleControllerMessage (FMessage* message) override;
	UValue* findValue (const char8* name) override;
	bool testCondition (const char8* name) override;
	CmObject* createView (CmObject* element, CmObject* description) override;

protected:
	std::vector<GEditUnitController*> units;
	UWindow* window = nullptr;
	GTool* currentTool = nullptr;
};
