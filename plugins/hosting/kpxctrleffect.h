// The devices of plug-in slots in the studio's device tree.
//
// KpxCtrlEffect holds what every plug-in device shares whether or not a
// plug-in is loaded: the values "on" (4098), "edit" (4101) and
// "genericEditor" (4111), the plug-in's class ID, the slot kind and the
// automation switch; most of its plug-in operations answer that nothing is
// loaded. KpxCtrlInternalEffect (kpxctrlinternaleffect.h) fills them.
//
// Threads: the main thread, unless an operation says otherwise.
#pragma once

#include "devices/ports/pdevice.h"
#include "mixer/ikpxslotdevice.h"
#include "plugins/sdk/kpxinterfaces.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"

#include "core/fstring.h"
#include "core/fuid.h"

class KpxCtrlEffectWindowMenuValue;
class KpxOpEffect;
class UFont;
class URect;
class UView;
class UWindow;

/** Parses a stored plug-in identifier text: the name from position 34 on;
 * character 1 '3' or '5': positions 2 to 33 are a class ID in GUID text
 * order; any other: a legacy four-character ID at position 2 made into a
 * class ID from "KPX", the byte-reversed number and nine name bytes. The
 * class ID stays unchanged when the text does not convert. */
bool formatPluginClassId (const char8* text, FUID& classId, String& name);

/** The slots' plug-in factory (setKpxSlotPluginFactory, installed by the
 * start-up hook "KpxSlotPluginFactory"): a hosted processor of the class a
 * stored identifier names, set up for a slot of the kind (the caller's
 * reference); name the identifier's. Null when the text names no class or
 * the class cannot be set up. */
PDeviceNode* makeSlotPluginDevice (const char8* identifier, int32 slotKind, String& name);
/** The slot class factory: a hosted processor set up for the class (ioMode
 * -1: none set); null when the plug-in cannot be created. */
PDeviceNode* makeSlotClassDevice (const FUID& classId, int32 slotKind, int32 ioMode);
/** The slot device maker: a new device of a class of the kind
 * "KpxCtrlEffect" (a plug-in device); null for any other class. */
PDeviceNode* makeSlotDeviceOfClass (const char8* className);
/** The insert slots' effect-type menus (KpxEffectTypeValue, external
 * classes left out; instruments for instrument slots) and their search
 * texts (PSelectPlugInAutoComplete). */
KpxSlotMenus kpxSlotMenusOfHosting ();

/** Sets the device's "edit" value to 0 without notifying and closes the
 * desktop window whose controller is the device; true when one was found. */
bool closeDeviceWindow (class KpxCtrlEffect* device);

class KpxCtrlEffect : public PDevice, public IKpxSlotDevice, public IKpxPlugDevice3
{
public:
	DECLARE_CMCLASS (KpxCtrlEffect, PDevice)

	enum Tags : int32
	{
		kOnTag = 4098,
		kEditTag = 4101,
		kBypassTag = 4102,
		kGenericEditorTag = 4111,
		kFirstPluginTag = 4201, ///< tag of plug-in parameter 0
	};
	enum Changes : int32
	{
		kBeforeOnChange = 1029,
		kAfterOnChange = 1030,
	};
	enum SlotKinds : int32
	{
		kDefaultKind = 2,
		kOfflineKind = 4,
		kInstrumentKind = 8,
		kPannerKind = 16,
		kInstrumentKind2 = 32,
	};

	KpxCtrlEffect ();
	KpxCtrlEffect (const KpxCtrlEffect& other);
	~KpxCtrlEffect () override;

	/** Also the slot's face of the device (IKpxSlotDevice) and the plug
	 * device's (IKpxPlugDevice3). */
	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return PDevice::addRef (); }
	uint32 release () override { return PDevice::release (); }

	// ---- IKpxSlotDevice: the slot that holds the device ----
	KpxOpEffect* getSlotEffectOperator () override { return getProcessOperator (); }
	/** A slot of kind 2, 8 or 32 sets the slot kind. */
	void setInSlot (bool inSlot, int32 kind) override;
	/** The plug-in unloaded. */
	void shutDownInSlot () override { unloadPlugin (); }
	bool isChannelPanner () override { return slotKind == kPannerKind; }
	/** The panner switches on and off with its slot. */
	void setPannerActive (bool active) override { setOn (active); }
	bool closeSlotEditor () override { return closeDeviceWindow (this); }
	bool getSlotClassId (FUID& out) override { return getClassId (out); }
	bool restoreSlotState (IBStream* state) override { return restoreComponentState (state); }
	bool restoreSlotAttributes (FAttributes& set, int32 mode) override { return restoreNodeAttributes (set, mode); }
	bool unloadSlotPlugin () override { return suspendPlugin (); }
	bool reloadSlotPlugin () override { return resumePlugin (); }
	bool isSlotPluginUnloaded () override { return queryPluginFlag5 (); }
	bool isSlotPluginMissing () override { return queryPluginFlag1 (); }
	bool didSlotPluginFailToStart () override { return queryPluginStartFailed (); }
	/** A disabled device's operator stays off whatever its on switch says. */
	void setSlotDeviceDisabled (bool disabled) override;
	/** The switch the editor's header shows ("switchedOn"): the holding
	 * plug-in slot's "on" while the device sits in one, else its own. */
	UValue& getHeaderSwitch ();
	void resetSlotPlugin () override { loadDefaultPreset (); }
	bool setSlotHostContext (int32 code, bool postFader) override { return setHostContext (code, postFader); }
	/** The title's prefix (setTitle): the name stays the plug-in's. */
	void setSlotOwnerTitle (const char16* text) override { setTitle (text); }
	/** The context of the slot holding the device; a device that hosts no
	 * plug-in keeps none: false. */
	virtual bool setHostContext (int32 code, bool postFader) { return false; }
	/** The device's default program or preset; false when it has none. */
	virtual bool loadDefaultPreset () { return false; }
	bool isSlotDeviceDisabled () const { return slotDisabled; }

	// ---- PDeviceNode ----
	const PParameterTable* getParameterTable () const override;
	/** Changes of "on"; "edit" opens or closes the editor window,
	 * "genericEditor" reopens an open one in place with the other editor. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "KpxCtrlEffectWindowMenu" (the window menu, made at first use),
	 * "effectName", "switchedOn" (getHeaderSwitch); the rest as the device
	 * node. */
	UValue* getValueByPath (const char8* path) override;
	/** Writes nothing of its own: true. */
	bool storeAttributes (FAttributes& attributes) override { return true; }
	bool loadAttributes (FAttributes& attributes) override { return restoreNodeAttributes (attributes, 0); }
	bool queryFeature (const char8* name) override;
	/** "UpdateTitle", the generic-editor switch of "ContextMenu" and
	 * "MenuSelect" (tag 4000) and the editor window's messages ("Before
	 * Close" and "MsgWindowized" keep "edit" equal to whether the window is
	 * open, "Before Open" places it at the remembered position); the rest to
	 * the device node. */
	int32 handleMessage (FMessage* message) override;

	// ---- the editor window (kpxeditorwindow.cpp; main thread) ----
	enum EditorViewBits : int32
	{
		kNoHeader = 0x08,       ///< no header at all
		kThinStrip = 0x10,      ///< a thin strip instead of the header
		kPlugViewOnly = 0x20,   ///< the plug-in's own view or nothing
	};
	/** Brings the device's window forward, or builds the view (createView)
	 * and opens it in the window type (4: as remembered, a floating panel
	 * whenever plug-in editors are kept on top); "edit" ends equal to whether
	 * a window resulted. An empty title is the full title. */
	virtual UWindow* openEditorWindow (const char16* title, int32 viewKind, int32 windowType, bool activate);
	using PDevice::createView;
	/** The editor window's content (the caller's reference): kind 0 toggles
	 * "edit" and answers the window; 64, 128 and 1000 the plug-in's embedded
	 * views; the device's set-up kind as the device; any other kind a top
	 * view of header and editor (EditorViewBits). Null when there is
	 * nothing to show. */
	CmObject* createView (int32 kind) override;
	/** The plug-in's own view for "editor", "embeddedEditor" or
	 * "embeddedEditor2" (the caller's reference); none here. */
	virtual UView* createPlugView (const char8* name) { return nullptr; }
	/** The parameter list of the skin's "plugGenericEditor" and the frame of
	 * "plugGenericEditorFrame" below it, or, where the skin has none, a row
	 * of title, slider and value text per editor parameter and the effect
	 * name (the caller's reference). */
	UView* createGenericEditor ();
	/** List and frame stacked in a resizable base view: the list (170 wide
	 * when it has no width) scrolls, the width is fixed, the height runs
	 * from 55 pixels to the full height and starts at most at 400. Takes
	 * the caller's references; answers one. */
	static UView* stackGenericEditor (UView* list, UView* frame);
	/** The parameters the generic editor lays out when the skin has no list:
	 * none here, the plug-in's in the hosted processor. */
	virtual int32 countEditorParameters () { return 0; }
	virtual UValue* getEditorParameter (int32 index, String& title) { return nullptr; }
	/** The units the plug-in gives a parameter ("dB", "Hz"); none here. */
	virtual void getEditorParameterUnits (int32 index, String& units) {}
	/** The rows of the generic editor in a view of the given size's width
	 * and a row's height per parameter: the title, a slider, the value text
	 * and the units, all as the plug-in describes the parameter (the
	 * caller's reference). The titles and units are drawn in the font given
	 * (the scheme's label font without one); the title column widens, and
	 * the rows with it, until the longest title shows whole, up to
	 * kGenericTitleMaxWidth, beyond which a title ends in "…". */
	UView* createParameterList (const URect& size, const UFont* font = nullptr);
	/** The widest the generic editor's title column grows. */
	static constexpr int32 kGenericTitleMaxWidth = 300;
	/** The generic editor's "GenericParameterList" element: the parameter
	 * rows (createParameterList) at its place; else the device node's. */
	CmObject* createSubView (CmObject* element, CmObject* description) override;
	/** The skin template of the header. */
	virtual const char8* getHeaderTemplateName () const { return "KPXFxHeader"; }
	/** The editor view inside a window's top view (the child after the
	 * header), or null. */
	static UView* findEditorView (UWindow* window);
	/** The desktop window whose controller is this device, or null. */
	UWindow* findEditorWindow () const;
	/** The process-wide "Plug-ins Always on Top" flag (off at start). */
	static bool& alwaysOnTop ();
	/** Registers the always-on-top preference with the preference manager
	 * (start-up hook "KpxCtrlEffect"); false without a manager or when done. */
	static bool registerAlwaysOnTopPreference ();
	UStringValue& getEffectNameValue () { return effectName; }

	// ---- the plug-in (answers that nothing is loaded) ----
	virtual bool reloadPlugin (int32 ioMode) { return true; }
	virtual bool loadPlugin (const FUID& classId, const char8* nodeIdText) { return false; }
	/** "edit" off, class ID cleared, children removed; true. */
	virtual bool unloadPlugin ();
	virtual bool isPluginLoaded () { return false; }
	/** The class is the missing-plug-in placeholder. */
	virtual bool queryPluginFlag1 () { return false; }
	/** Unloaded with its state kept. */
	virtual bool queryPluginFlag5 () { return false; }
	/** The stored plug-in refused to start when its state was read: unloaded,
	 * its state kept as read. */
	virtual bool queryPluginStartFailed () { return false; }
	virtual bool suspendPlugin () { return false; }
	virtual bool resumePlugin () { return false; }
	/** True when the class ID is not empty. */
	bool getClassId (FUID& out) const
	{
		out = classId;
		return classId.isValid ();
	}
	virtual KpxOpEffect* getProcessOperator () { return nullptr; }
	// ---- IKpxPlugDevice3 (nothing loaded: no titles, categories or
	// representations) ----
	/** Tags above 4200 are the plug-in's parameters. */
	bool isPluginParameterTag (int32 tag) override { return tag >= kFirstPluginTag; }
	const char16* getParameterUnitName (int32 tag) override { return nullptr; }
	int32 getPluginCategory () override { return 0; }
	RepresentationRoot* queryProgramObject (const RepresentationIdentity& identity, bool searchAll) override
	{
		return nullptr;
	}
	RepresentationRoot* buildRemoteRepresentation (const RepresentationIdentity& identity, int32 cells,
	                                               int32 layers) override
	{
		return nullptr;
	}
	/** The device node's restore hook; false here. */
	virtual bool restoreNodeAttributes (FAttributes& attributes, int32 mode) { return false; }
	virtual bool storeComponentState (IBStream* stream) { return false; }
	virtual bool restoreComponentState (IBStream* stream) { return false; }
	/** Announces 1029, switches, tells onSetOn and the operator, announces
	 * 1030; nothing when the state is the same. */
	void setOn (bool on);
	bool isOn () const { return onState; }
	virtual void onSetOn (bool on) {}
	/** The prefix before the device name in titles. Any thread: off the
	 * main thread it is posted as "UpdateTitle". */
	virtual void setTitle (const char16* prefix);
	/** The prefix, " - ", the device name, " (No Audio)" without audio. */
	void getFullTitle (String& title);
	/** While frozen "on" and "edit" are disabled and an open editor closes. */
	virtual void setFreezeLock (bool locked);
	void setGenericEditorAllowed (bool allowed) { genericEditorAllowed = allowed; }
	/** Off sets node flags 0x2 and 0x4, on clears them. */
	virtual void setAutomationEnabled (bool on);
	bool isAutomationEnabled () const { return automationEnabled; }

	int32 getSlotKind () const { return slotKind; }
	void setSlotKind (int32 kind) { slotKind = kind; }
	/** Slot kinds 8 and 32 hold instruments. */
	bool isInstrumentSlot () const { return (slotKind & (kInstrumentKind | kInstrumentKind2)) != 0; }
	UValue& getOnValue () { return onValue; }
	UValue& getEditValue () { return editValue; }
	UValue& getGenericEditorValue () { return genericEditorValue; }

protected:
	void setClassIdentifier (const FUID& id) { classId = id; }

	String titlePrefix;
	UStringValue effectName;
	KpxCtrlEffectWindowMenuValue* windowMenu = nullptr; ///< owned, made at first use
	int32 rememberedX = -1; ///< the window's place across a reopen; -1: none
	int32 rememberedY = -1;
	UValue onValue;
	UValue editValue;
	UValue genericEditorValue;
	FUID classId;
	int32 slotKind = kDefaultKind;
	bool automationEnabled = true;
	bool genericEditorAllowed = true;
	bool onState = false;
	bool slotDisabled = false;
};
