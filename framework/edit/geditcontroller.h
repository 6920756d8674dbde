// Edit controllers: the controller of an editor window (GEditController)
// holds the window's edit units (GEditUnitController), each the controller
// of one independently edited region with its own viewers, tools and frame
// view (GEditFrame, framework/edit/gviewer.h).
//
// Message order: the edit controller answers what concerns the whole editor
// (its window controller's messages, window sizing, the context menu, tool
// commands and tool selection, manipulation brackets, the popup toolbox on a
// right click, activation, close requests, "Before Open", "MsgWindowized");
// everything else goes to the active unit first, then to the other units in
// order. Answers: 1 handled, -1 refused (both stop), 2 handled while others
// may see it too, 0 not handled. An "Interpret" that ends with 2 is
// performed and recorded by the editor's history when its action is new.
//
// Tools: the tools of all units, one per class (the first wins), form one
// numbered list (hidden ones included); the integer value "tool" (tag
// 500000) is the index of the current tool. Tool switches ("toolGroup"),
// the "Tool" commands, the popup toolbox and context-menu items all set that
// value; a change hands the tool to every unit, which gives each viewer that
// uses tools (viewer flag 0x1) its own copy.
//
// A unit lists its viewers with a reference each (a viewer attached below
// the unit's GEditFrame adds itself and leaves when detached) and, apart from
// them, the views a derived unit watches (addView: not counted, pruned as
// they go). The unit and its frame borrow each other: whichever goes first
// clears the other's pointer.
//
// Main thread only.
#pragma once

#include "core/fstring.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/edit/gtool.h"
#include "objects/cmcontainer.h"
#include "ui/base/guardptr.h"
#include "ui/controllers/fcontroller.h"
#include "ui/controllers/iviewstorage.h"

#include <vector>

class FAttributes;
class FDefaults;
class GEditController;
class GManipulator;
class GViewer;
class UIDescription;
class UIntValue;
class UMenu;
class UPoint;
class URadioGroup;
class UView;
class UWindow;
class UWindowController;
class URect;

//------------------------------------------------------------------------
/** One edit unit of an editor. */
class GEditUnitController : public FController
{
public:
	DECLARE_CMCLASS (GEditUnitController, FController)

	GEditUnitController () = default;
	/** Shares the edit controller, the frame and the viewers (a reference
	 * each), owns clones of the tools and holds the current tool. */
	GEditUnitController (const GEditUnitController& other);
	/** Releases the current tool, detaches the viewers (their unit cleared)
	 * and clears the frame's pointer to this unit. */
	~GEditUnitController () override;

	GEditController* getEditController () const { return editController; }
	/** Borrowed: the edit controller holds its units. */
	virtual void setEditController (GEditController* controller) { editController = controller; }
	/** The unit's frame or view (watched: null once it went). */
	UView* getView () const { return view.get (); }
	void setView (UView* frame) { view = frame; }

	//--- Messages (the IController face): "ContextMenu" and "Wheel" 0,
	// "Idle" 1, anything else to the focus viewer, then the other viewers.
	int32 handleControllerMessage (FMessage* message) override;
	/** Passed on to every viewer. */
	void updateFrom (CmObject* sender, int32 message) override;
	bool storeAttributes (FAttributes& attributes) override { return true; }
	bool loadAttributes (FAttributes& attributes) override { return true; }

	//--- What the edit controller asks of its units (defaults here)
	using FController::createView;
	/** The unit's view for a rectangle (the caller's reference), or null. */
	virtual UView* createView (const URect& rect);
	virtual int32 getDefaultWidth () { return 300; }
	/** False: no minimum of its own. */
	virtual bool getMinSize (int32& height, int32& width) { return false; }
	virtual UView* createToolbar () { return nullptr; }
	virtual bool getTitle (String& title) { return false; }
	virtual bool getWindowText (String& text) { return false; }
	/** The class name, version 0; true. */
	virtual bool getSettingsName (String& name, int32& version);
	/** The unit became (true) or stopped being (false) the active one: with
	 * an edit controller and its window, the window shows this unit's title. */
	virtual void activated (bool active);
	/** Asks the edit controller to make this unit active; false without one. */
	virtual bool activate ();
	bool isActive () const;
	virtual void windowActivated (bool active) {}
	virtual bool canClose () { return true; }
	virtual void unitHook () {}
	/** The frame's window, else the focus viewer's; null without both. */
	virtual UWindow* getWindow () const;
	/** The settings group of getSettingsName (created when missing), or null. */
	FDefaults* getSettings ();

	//--- Tools: the unit owns them (addTool takes the caller's reference)
	void addTool (GTool* tool);
	int32 countTools () const { return (int32)tools.size (); }
	GTool* getTool (int32 index) const;
	/** The tool handed to the unit by setTool (held), or null. */
	GTool* getCurrentTool () const { return currentTool; }
	/** Holds the tool; every viewer that uses tools gets its own clone (none
	 * for null). True. */
	virtual bool setTool (GTool* tool);

	//--- Viewers (held with a reference each)
	/** Lists the viewer once, makes this its unit and hands it a clone of
	 * the current tool when it uses tools. True. */
	bool addViewer (GViewer* viewer);
	/** Takes it out (its unit cleared); false when it was not listed. */
	bool removeViewer (GViewer* viewer);
	int32 countViewers () const { return (int32)viewers.size (); }
	GViewer* getViewer (int32 index) const;
	/** The first viewer that wants the focus and is enabled, or null. */
	GViewer* getFocusViewer () const;
	/** Moves the viewer to the head of the list; true when moved or already
	 * first. */
	bool bringViewerToFront (GViewer* viewer);
	bool invalidateViewers ();
	/** Mirrors a viewer's crosshair in every other viewer of the unit (the
	 * point through window coordinates; the mirrored calls do not come
	 * back; siblings show the vertical line only). */
	void showCrossHair (const UPoint& where, CmObject* data, GViewer* from);
	void moveCrossHair (const UPoint& where, CmObject* data, GViewer* from);
	void hideCrossHair (GViewer* from);
	/** A press in one of the unit's viewers made a manipulator. */
	virtual void manipulatorStarted (GManipulator* manipulator) {}

	//--- Views a derived unit watches (not counted; gone ones drop out)
	void addView (UView* watched);
	void removeView (UView* watched);
	int32 countViews () const;
	UView* getView (int32 index) const;
	UView* getCurrentView () const;
	void setCurrentView (UView* watched);

	//--- Further hooks of the editors built on units
	virtual UView* createOverview (const URect& rect) { return nullptr; }
	virtual UView* createStatusView () { return nullptr; }
	virtual void restoreSettings (FDefaults& group) {}
	virtual void storeSettings (FDefaults& group) {}
	/** The named element of a skin template (the caller's reference), or
	 * null; what the unit answers to the builder's createView. */
	virtual UView* createCustomView (const char8* name, CmObject* element) { return nullptr; }
	virtual bool hasCondition (const char8* name) { return false; }
	/** The key under which the editor's window is known, or null. */
	virtual const char8* getWindowKey () { return nullptr; }

	//--- IController
	CmObject* createView (CmObject* element, CmObject* description) override;
	bool testCondition (const char8* name) override { return hasCondition (name); }

protected:
	GEditController* editController = nullptr;
	GuardPtr<UView> view;           ///< the frame, not counted
	std::vector<GViewer*> viewers;  ///< a reference each
	std::vector<GTool*> tools;      ///< owned
	GTool* currentTool = nullptr;   ///< counted

	void pruneViews () const;
	mutable std::vector<GuardPtr<UView>> views;
	GuardPtr<UView> currentView;
};

//------------------------------------------------------------------------
/** The controller of an editor window. */
class GEditController : public FController, public IViewStorage, public IActionProcessorProvider
{
public:
	DECLARE_ABSTRACT_CMCLASS (GEditController, FController)

	enum Flags : int32
	{
		kNoContextCommands = 0x1, ///< the editor adds no commands to context menus
		kNoActionProcessor = 0x2, ///< the editor has no undo history
		kRetitleAnyWindow = 0x4,  ///< updateTitle does not check the window's controller
	};
	/** The tag of the tool value. */
	static constexpr int32 kToolValueTag = 500000;

	GEditController ();
	GEditController (const GEditController&) = delete;
	~GEditController () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FController::addRef (); }
	uint32 release () override { return FController::release (); }

	int32 getFlags () const { return flags; }
	void setFlags (int32 bits) { flags = bits; }

	//--- Units
	/** Appends the unit (a reference of its own), sets its edit
	 * controller, activates it when it is the only one and resets the tool
	 * value; false when it is listed already. */
	virtual bool addUnitController (GEditUnitController* unit);
	/** Takes the unit out; a removed active unit gives way to the first one
	 * left. False when it was not listed. */
	virtual bool removeUnitController (GEditUnitController* unit);
	/** The previous unit hears activated (false), the given one (true);
	 * false for the active unit. */
	virtual bool activateUnitController (GEditUnitController* unit);
	/** Null past the end. */
	GEditUnitController* getUnitController (int32 index) const;
	GEditUnitController* getMainUnitController () const { return getUnitController (0); }
	int32 countUnitControllers () const { return (int32)units.size (); }
	GEditUnitController* getActiveUnitController () const { return activeUnit; }

	//--- Window
	/** A document window at the position (unopened; the caller's reference)
	 * around createView, titled, size-limited and named for its settings. */
	virtual UWindow* createWindow (const URect& position, uint64 style);
	/** The root view (0x31FD, this its controller) with the toolbar at the
	 * top and the unit view below. */
	virtual UView* createView (const URect& size);
	using FController::createView;
	/** The sole active unit's toolbar, else null. */
	virtual UView* createToolbar ();
	/** The sole active unit's view (size mode 0xF00, the unit's frame), else null. */
	virtual UView* createUnitView (const URect& size);
	/** Minimum from the active unit (else 300 wide and the rectangle's
	 * bottom less 150 high), maximum 1.5 times the main screen. True. */
	virtual bool getSizeLimits (URect& limits);
	virtual void windowSized (const URect& oldSize, const URect& newSize) {}
	virtual bool getTitle (String& title);
	virtual bool getSettingsName (String& name, int32& version);
	virtual bool getWindowText (String& text);
	/** Retitles the window when its title changed (only a window whose
	 * controller is this editor, unless kRetitleAnyWindow). */
	virtual void updateTitle ();
	/** Replaces the view's "__Toolbar__" subview (30 high when it has no
	 * height) at the top, the other subviews moving. True. */
	virtual bool installToolbar (UView* toolbar, UView* view);
	/** The first unit's window, else the desktop's window of this
	 * controller, else the window it was told it built (guarded). */
	UWindow* getWindow () const;
	void setWindow (UWindow* window);
	/** The first subview of the view named "__Toolbar__", or null. */
	static UView* findToolbar (UView* view);
	/** From the first unit's first viewer up to the first view whose
	 * controller is this editor; null at any missing step. */
	UView* findEditorView () const;
	bool storeEditorViewState (FAttributes& attributes);
	bool restoreEditorViewState (FAttributes& attributes);
	/** The settings group of getSettingsName (created when missing), else
	 * the active unit's; null without both. */
	FDefaults* getSettings ();

	//--- History
	/** Null with kNoActionProcessor; else the own history, else the
	 * application's global one (borrowed). Also the IActionProcessorProvider
	 * answer. */
	GActionProcessorBase* getActionProcessor () override;
	/** Takes over the caller's reference; the previous one is released. */
	void setActionProcessor (GActionProcessorBase* processor);

	//--- Hooks
	/** Told true on "Begin Manipulation", false on "End Manipulation"; nothing here. */
	virtual void setManipulating (bool on) {}
	/** The editor window became active or inactive: every unit hears it. True. */
	virtual bool setActive (bool active);

	//--- Tools
	UIntValue* getToolValue () const { return toolValue; }
	/** The tools of every unit in order, one per class (the first wins);
	 * hidden ones only withHidden. True when the list is not empty. */
	bool collectTools (std::vector<GTool*>& list, bool withHidden) const;
	/** Some unit holds more than one tool of its own. */
	bool hasToolChoice () const;
	/** The first collected tool of the class (with bases); 0 when none. */
	int32 indexOfToolClass (const char8* className) const;
	void selectToolClass (const char8* className);
	/** Sets the tool value (with notification) when it differs. */
	void selectTool (int32 index);
	/** With tools: range 0 .. count - 1 and value 0, with notification. */
	void resetToolValue ();
	/** The collected tool at the tool value, or null. */
	GTool* getCurrentTool () const;
	/** Every unit gets the tool, then the cursor follows. */
	virtual void setCurrentTool (GTool* tool);
	int32 getToolOption () const;
	void setToolOption (int32 index);
	/** Sets the tool's mode, makes its class current and keeps the viewers'
	 * copies in step. */
	void setToolMode (GTool* tool, int32 mode);
	/** A "Tool" command item per visible tool, with more than one tool. */
	void appendToolItems (UMenu* menu);
	bool storeToolState (FAttributes& attributes) const;
	bool restoreToolState (FAttributes& attributes);
	void updateToolCursor ();
	/** The skin's "toolGroup": a radio group over the tool value with a
	 * tool button per tool; null without tools or "ToolBarSwitches". The
	 * caller's reference. The skin: the one the view is built from, else
	 * the application's. */
	URadioGroup* createToolGroup (const URect& rect, UIDescription* skin = nullptr);
	/** "Next Tool", "Previous Tool", "Tool 1" .. "Tool 10" and a tool's
	 * command name; false to let the message go on. */
	virtual bool performToolCommand (GAction* action, bool checkOnly);

	/** Opens the popup toolbox (GToolPopup; right click: releasing the
	 * button picks), or what the installed opener does instead. */
	void openToolPopup (bool rightClick);
	/** Replaces the popup toolbox (null: the GToolPopup again); for tests.
	 * The program leaves it unset: without one the popup toolbox opens. */
	using ToolPopupOpener = void (*) (GEditController* editor, bool rightClick);
	static void setToolPopupOpener (ToolPopupOpener opener);
	static ToolPopupOpener getToolPopupOpener ();

	//--- The skin builder's seams
	/** "toolGroup" nodes become the tool group; other elements go to the
	 * units' createView in order. */
	CmObject* createCustomView (CmObject* element, CmObject* description);
	/** The first unit answer that differs from the view, else the view. */
	CmObject* transformByUnits (CmObject* view, CmObject* element);
	void broadcastToUnits (CmObject* view, CmObject* templateElement);
	bool queryUnits (const char8* name);

	//--- IController
	/** "MsgWindowSized" ("Window", "OldSize") calls windowSized and goes to
	 * the window controller (1); everything else is the editor's dispatch
	 * (see the file comment). */
	int32 handleControllerMessage (FMessage* message) override;
	/** The window controller's value, else the first unit's, else "tool". */
	UValue* findValue (const char8* name) override;
	bool testCondition (const char8* name) override { return queryUnits (name); }
	FUnknown* getObject (const char8* name) override;
	CmObject* createView (CmObject* element, CmObject* description) override
	{
		return createCustomView (element, description);
	}
	CmObject* viewCreated (CmObject* view, CmObject* element) override { return transformByUnits (view, element); }
	void notify (CmObject* view, CmObject* templateElement) override { broadcastToUnits (view, templateElement); }
	/** Tool value changes make the tool current; a tool's change goes to
	 * the viewers' copies of its class. */
	void updateFrom (CmObject* sender, int32 message) override;

	//--- Stored state: one "Controller" sub-list item per unit
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	/** A window's stored state of the editor: its units' (storeAttributes,
	 * loadAttributes). */
	bool storeViewState (FAttributes& attributes) { return storeAttributes (attributes); }
	bool restoreViewState (FAttributes& attributes) { return loadAttributes (attributes); }
	//--- IViewStorage: the two above
	void saveViewState (UView* window, FAttributes& attributes) override { storeViewState (attributes); }
	void restoreViewState (UView* window, FAttributes& attributes) override { restoreViewState (attributes); }
	//--- What other editors built on this one use
	/** A document window on the rect with the main unit's content built by
	 * code filling it, this controller its controller; the caller's
	 * reference. Null without a main unit. */
	virtual UWindow* buildDocumentWindow (const URect& rect);
	/** The main unit's settings restored and its title set on the window. */
	virtual void windowBuilt (UWindow* built);
	/** The edit controller behind an object (its identity), or null. */
	static GEditController* toEditController (FUnknown* controller);

protected:
	GActionProcessorBase* actionProcessor = nullptr; ///< counted
	UIntValue* toolValue = nullptr;                  ///< owned
	UWindowController* windowController = nullptr;   ///< owned
	int32 flags = 0;
	std::vector<GEditUnitController*> units;         ///< a reference each
	GEditUnitController* activeUnit = nullptr;       ///< one of units
	GuardPtr<UWindow> builtWindow;

	/** The context-menu step of the dispatch. */
	int32 contextMenu (FMessage* message);
	/** Fills the menu from the command manager's categories (no menu bar). */
	void appendManagerCommands (UMenu* menu, bool& needSeparator);
	/** The general step: active unit, then the others. */
	int32 dispatchToUnits (FMessage* message);
	/** The tool value's range follows the number of tools. */
	void followToolCount ();
};

/** Passes the menu items whose commands the editor can perform. */
class GEditorMenuCopyHook : public CmObjectFilter
{
public:
	GEditorMenuCopyHook (GEditController* editor, UWindow* window) : editor (editor), window (window) {}
	bool matches (CmObject* object) const override;

private:
	GEditController* editor; ///< borrowed
	UWindow* window;         ///< borrowed, may be null
};

/** Copies the commands of the source menu that the editor can perform into
 * the context menu: one usable item as "Menu - Item", several (or none in a
 * submenu) as a submenu; a menu marked "one2oneContext" is copied whole,
 * filtered. Submenus follow recursively. */
void copyMenuCommands (UMenu* contextMenu, UMenu* source, GEditController* editor, bool& needSeparator,
                       UMenu* parent);

/** The preference "Popup Toolbox on right Click" (section "GEditor", key
 * "Popup Toolbox") under "Editing" / "Tools", when the preference manager
 * exists. */
void registerEditorPreferences ();
/** The process-wide popup-toolbox flag (1 at start). */
void setPopupToolboxOnRightClick (int32 on);
int32 isPopupToolboxOnRightClick ();
/** Set while a right click decides between context menu and toolbox. */
bool isToolboxPending ();
/** Puts the popup-toolbox flag (1) and the pending flag (0) back; for tests. */
void resetEditorFlags ();

/** The virtual key (ui/base/ukeycode.h) of a navigation command name
 * ("Left", "Add Left", "Right", "Add Right", "Up", "Add Up", "Down", "Add
 * Down", "Top", "Bottom"; exact) and whether it extends the selection ("Add
 * ..."). The flag is cleared first; the key is written only for a match. */
bool parseNavigationCommand (const char8* name, int32& virtualKey, bool& extend);

/** A link text: "scheme:" with something before the ':', a '/', and a
 * non-empty remainder two characters after the first '/' that does not
 * end with '.'. */
bool isLinkText (const char16* text);
