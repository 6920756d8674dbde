// The connections window "KPX Connections": where the engineer sees and sets
// which ports of the audio interface the mixer's input and output buses use.
// Two pages, "Inputs" and "Outputs", each the skin's row of controls
// ("KPXBusMatrixControls": Expand All, Collapse All) above a tree of the
// device buses of the mixer's input channels (kind 7) or output channels
// (kind 8), each bus with its pins (one per speaker) below it.
//
// KpxIOBusMatrixInformer is a page's tree informer: the columns "Bus Name",
// "Speakers", "Audio Device", "Device Port" and on the Outputs page "Click";
// a click into "Audio Device" pops up the devices of the device layer (a
// choice connects the bus's pins to free ports of that device, "Not
// Connected" takes them off), into "Device Port" the port choice
// (PPortValue) of the pin (of a bus row: its first pin): a choice connects
// the pin, and another pin of the bus that held the port takes the clicked
// pin's previous port. "Click" switches the metronome of the output bus's
// channel. The informer follows the mixer (its bus changes rebuild the tree)
// and the port registry (renames and new ports redraw it).
//
// KPXConnectionsController builds the pages, keeps the page shown in the
// settings group "KPXConnectionsController" ("Page Mode": 0 inputs, 1
// outputs, 1 at first), titles the window "KPX Connections - <page>" and
// rebuilds both trees on the mixer's "Update IO". KPXConnectionsWindow::open
// opens the one window (or brings it to the front); the program's "Devices"
// menu reaches it as "KPX Connections".
//
// Main thread only.
#pragma once

#include "editors/mixer/kpxbusmatrixinformer.h"

#include "devices/ports/pportregistry.h"
#include "ui/menus/upresetlistvalue.h"
#include "ui/controllers/fcontroller.h"
#include "ui/views/ubaseview.h"

class GTree;
class GTreeView;
class KPXChannel;
class KPXMixerDevice;
class KpxOpTiroxBus;
class ASpeakerArrangement;
class KpxStdPresetHook;
class KpxTiroxBusPin;
class UIntValue;
class UPresetController;
class UMultiPane;
class UWindow;

class KpxIOBusMatrixInformer : public KpxBusMatrixInformer, public IPortRegistryNotification, public IPresetStorage
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxIOBusMatrixInformer, KpxBusMatrixInformer)

	enum Columns : int32
	{
		kNameColumn = 0,
		kSpeakersColumn = 1,
		kDeviceColumn = 2,
		kPortColumn = 3,
		kClickColumn = 4
	};

	/** The tree of the mixer's input (or output) device buses; a dependent
	 * of the mixer and a listener of the port registry. */
	KpxIOBusMatrixInformer (KPXMixerDevice* mixer, bool input);
	KpxIOBusMatrixInformer (const KpxIOBusMatrixInformer&) = delete;
	KpxIOBusMatrixInformer& operator= (const KpxIOBusMatrixInformer&) = delete;
	~KpxIOBusMatrixInformer () override;

	bool isInputPage () const { return input; }

	/** The root's rows anew (collapsed, then all expanded when the tree is
	 * small); the tree's viewers are told. */
	void rebuildTree ();

	/** The mixer channel whose device bus it is; null for none. */
	KPXChannel* getBusChannel (KpxOpTiroxBus* bus) const;
	/** The device buses the page lists, in mixer order. */
	void collectBuses (std::vector<KpxOpTiroxBus*>& buses) const;
	/** What the cells show (column 0: the row's title). */
	void getCellText (CmObject* object, int32 column, String& text, bool expanded) const;

	/** The pin takes the port (none: off); another pin of its bus that held
	 * the port takes the pin's previous one (or goes off). */
	void choosePort (KpxTiroxBusPin* pin, PPort* port);
	/** Shift (or Shift and Option) on a port choice: from the clicked pin's
	 * place to each selected bus's last pin (selection order from the
	 * clicked bus), every pin takes the next port of the chosen port's
	 * device in the registry's order, counting on from bus to bus (restart:
	 * each bus starts again at the chosen port). A pin left without a port
	 * goes off; an earlier pin of the bus that held the port a pin takes
	 * gets that pin's old port. */
	void spreadPortChoice (KpxTiroxBusPin* pin, PPort* port, bool restartEachBus);
	/** The bus's pins go to free ports of the device (none: every pin off). */
	void chooseDevice (KpxOpTiroxBus* bus, PDevice* device);
	/** The click of the output bus's channel on or off. */
	void toggleClick (KpxOpTiroxBus* bus);

	//--- Buses (KpxBusMatrixInformer)
	/** A device bus or a child bus (not a pin). */
	bool isBusObject (CmObject* object) const override;
	/** A bus that is no device bus: a child bus of one. */
	static bool isChildBus (CmObject* object);
	/** Whether a shape of the type (two speakers or more, fewer than the
	 * whole) has only speakers of the whole. */
	static bool fitsAsChild (const ASpeakerArrangement& whole, int32 type);
	/** The channel of the bus takes the name. */
	bool renameBus (CmObject* bus, const String& name) override;
	bool canRename (CmObject* object) override { return isBusEditable () && isBusObject (object); }
	/** A device input (output) bus of the arrangement: the name given, else
	 * after the arrangement ("Stereo In"), made unique by counting the
	 * page's buses that contain it ("Stereo In 3"). As child: a child bus
	 * of the selected bus's channel. The row is shown and expanded. */
	CmObject* addBus (int32 arrangementType, bool asChild, const char16* name) override;
	/** Never a pin; a bus in use only after the user agreed. */
	bool canRemoveBus (CmObject* bus) override;
	void removeBusChannel (CmObject* bus) override;
	void removeChildBus (CmObject* bus) override;
	/** "KPXInputMatrix" or "KPXOutputMatrix", version 2. */
	const char8* getSettingsName (int32& version) const override;
	/** "Preset": the controller of the page's preset menu (stored
	 * configurations, then the standard ones). */
	FUnknown* getObject (const char8* name) override;
	/** "busEditing": buses may be added, renamed, preset and removed here
	 * (no routing owner). */
	bool testCondition (const char8* name) override;
	bool isBusEditable () const { return getRoutingOwner () == nullptr; }
	KpxStdPresetHook* getStdPresetHook () const { return stdPresets; }
	UPresetController* getPresetController ();

	/** "ContextMenu" (the "Menu" filled: Add Bus, Set as Default/Main Mix,
	 * Remove Bus) and "MenuSelect" of its entries. */
	int32 handleMessage (FMessage* message) override;
	static constexpr int32 kAddBusTag = 12465;
	/** "Add Child Bus to "<bus>"": a submenu of the shapes of two or more
	 * speakers that the selected device bus's speakers hold. */
	static constexpr int32 kAddChildBusTag = 13465;
	static constexpr int32 kRemoveBusTag = 14465;
	static constexpr int32 kDefaultBusTag = 15467;

	//--- IPresetStorage: the page's configuration as a stored preset
	FAttributes* createPresetAttributes (CmObject* object) override;
	bool restorePreset (CmObject* object, CmObject* data) override;

	//--- GTreeInformer
	const char16* getObjectName (CmObject* object) override;
	/** The skin's "bmBusPinIcon" for a pin, "bmDefaultBusIcon" for the
	 * default input bus (inputs) or the main mix (outputs); none else. */
	int32 getObjectIcon (CmObject* object, bool open, UBitmap*& bitmap) override;
	bool setupColumns (GTreeEntry* entry, UColumnList& columns, bool folderView) override;
	bool drawEntry (GTreeEntry* entry, UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	bool editCell (GTreeEntry* entry, const URect& cell, int32 column, CmObject* viewer, int32 mode) override;
	bool canDrag (CmObject*, bool) override { return false; }
	/** The mixer's bus changes (107 inputs, 108 outputs) rebuild the tree,
	 * its default-bus changes redraw it; when it goes the rows go. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** A change of an audio port (not of connections only) redraws. */
	void portChanged (IPort* port, int32 code) override;

	/** A click into a cell: the device menu, the port menu, the click.
	 * While the routing is owned (setRoutingOwner) the device and port
	 * cells choose nothing: the click tells the owner's text instead. */
	bool onCellClick (GTreeEntry* entry, int32 column, const UPoint& screenPoint);

	/** Whose the buses' ports are, process-wide: with a text (the live
	 * edition's port handler joins every bus to the interface's ports in
	 * order, so a choice here would be undone by its next rebuild) the
	 * "Audio Device" and "Device Port" cells show the routing but a click
	 * into them posts the text in the program's popup. Null or empty (the
	 * default): the cells choose. */
	static void setRoutingOwner (const char16* text);
	static const char16* getRoutingOwner ();

private:
	KPXMixerDevice* mixer;   // borrowed; null once the mixer went
	CmObject* mixerObject;   // the same, as the sender of its changes
	bool input;
	String text;
	UPresetController* presetController = nullptr; // one reference
	KpxStdPresetHook* stdPresets = nullptr;        // borrowed: the preset value holds it

	static void presetApplied (void* informer);
	/** Below a device bus's pins: its child buses of more than one speaker,
	 * each with the pins of the bus that carry its speakers. */
	void addChildBusRows (GTreeEntry* row, KpxOpTiroxBus& bus);

	void redraw ();
};

//------------------------------------------------------------------------
/** The controller of a page's row of controls: its values by name. */
class KpxBusMatrixControls : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxBusMatrixControls, FController)

	explicit KpxBusMatrixControls (KpxIOBusMatrixInformer* informer);
	KpxBusMatrixControls (const KpxBusMatrixControls&) = delete;
	KpxBusMatrixControls& operator= (const KpxBusMatrixControls&) = delete;
	~KpxBusMatrixControls () override;

	/** The informer's values ("addBus", "expandAll", "closeAll", "moveUp",
	 * "moveDown"), objects ("Preset") and conditions ("busEditing"). */
	UValue* findValue (const char8* name) override;
	FUnknown* getObject (const char8* name) override;
	bool testCondition (const char8* name) override;

private:
	KpxIOBusMatrixInformer* informer; // borrowed: the page keeps both
};

//------------------------------------------------------------------------
class KPXConnectionsController : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPXConnectionsController, FController)

	enum Page : int32
	{
		kInputsPage = 0,
		kOutputsPage = 1
	};
	static constexpr const char8* kSettingsGroup = "KPXConnectionsController";
	static constexpr const char8* kPageModeKey = "Page Mode";

	explicit KPXConnectionsController (KPXMixerDevice* mixer);
	KPXConnectionsController (const KPXConnectionsController&) = delete;
	KPXConnectionsController& operator= (const KPXConnectionsController&) = delete;
	/** Stores the page shown. */
	~KPXConnectionsController () override;

	/** The pages in a multi-pane for the rectangle, the remembered page
	 * shown. */
	UView* createView (const URect& rect);
	KpxIOBusMatrixInformer* getPane (int32 page) const;
	int32 getCurrentPage () const { return currentPage; }
	/** Shows the page (0 or 1; others change nothing) and retitles the window. */
	void setCurrentPage (int32 page);
	/** "KPX Connections - Inputs" or "... - Outputs". */
	void getTitle (String& title) const;

	/** "Update IO": both trees anew. "SetActivePane" ("Index"): that page. */
	int32 handleControllerMessage (FMessage* message) override;
	/** "ContextMenu" to the page shown; "Interpret" Edit / Delete removes
	 * its selected bus; "Before Open" restores, "Before Close" stores the
	 * pages' expanded rows and columns. */
	int32 handleMessage (FMessage* message) override;
	/** The page value of the tabs. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	KPXMixerDevice* mixer;
	KpxIOBusMatrixInformer* panes[2] = {nullptr, nullptr};
	KpxBusMatrixControls* controls[2] = {nullptr, nullptr};
	UMultiPane* multiPane = nullptr; // borrowed: the window's view owns it
	UIntValue* pageValue = nullptr;
	int32 currentPage = kOutputsPage;

	UView* addPage (int32 page, const URect& rect);
	void storePage () const;
};

//------------------------------------------------------------------------
class KPXConnectionsWindow : public UBaseView
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPXConnectionsWindow, UBaseView)

	explicit KPXConnectionsWindow (KPXMixerDevice* mixer);
	~KPXConnectionsWindow () override;
	KPXConnectionsController* getConnectionsController () const { return connections; }

	/** The open window brought to the front, else a new one; null without
	 * a mixer. */
	static UWindow* open (KPXMixerDevice* mixer = nullptr);
	/** The open window's view, or null. */
	static KPXConnectionsWindow* current ();

	/** The window's height that shows the longer page's rows whole, within
	 * a floor and a ceiling. */
	int32 fittedHeight () const;
	/** The height the pane of pages takes above and below a page (its
	 * tabs and frame). */
	int32 tabsAndFrame () const;

private:
	KPXConnectionsController* connections; // one reference (the view's controller)
};
