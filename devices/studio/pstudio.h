// The studio: the one owner of the devices. Every device is a top-level
// child of the device root ("Device Root") in the order it was added; the
// root holds one reference of each. The studio adds devices with unique
// display names, opens, closes and resets them together, runs device
// detection through the components of the category "Device Detection",
// brackets project switches, passes device changes on to its dependents,
// keeps the user's device list in the settings ("Studio"/"DeviceList") and
// carries the devices' stored state between the studio and projects, state
// of absent devices included (kept and written back, never dropped).
//
// Every walk over the devices survives a device that the call it makes adds
// or removes, and always ends: walks go by index and take the device's new
// place into account.
//
// Main thread only; no locks.
#pragma once

#include "ports/pstudiolink.h"
#include "devices/studio/ppanels.h"
#include "model/tracks/mstudiolink.h"

#include "core/fstring.h"
#include "core/funknown.h"
#include "objects/cmobject.h"

#include <vector>

class FArchive;
class GActionProcessor;
class FAttributes;
class FMemoryStream;
class FNode;
class IDevice2;
class PDevice;
class PDeviceNode;
class PDeviceTree;
class UMenu;
class UValueContainer;

//------------------------------------------------------------------------
/** The studio's devices for components. Faces carry no reference for the
 * caller. */
class IDeviceList : public FUnknown
{
public:
	virtual int32 countDevices () = 0;
	virtual IDevice2* getDevice (int32 index) = 0;
	virtual int32 countDevicesOfClass (const char8* className) = 0;
	virtual IDevice2* getDeviceOfClass (const char8* className, int32 index) = 0;

	static constexpr FUID iid{0x3C8E51A0, 0x6F2B4D17, 0x9E40B6C2, 0x71D5A384};

protected:
	~IDeviceList () = default;
};

class IDeviceList2 : public IDeviceList
{
public:
	/** A device of the class ID added as instance index (0 keeps its ID and
	 * name, n appends " n+1"); null when it cannot be made or added. */
	virtual IDevice2* createDevice (const FUID& classId, int32 index, bool visible) = 0;
	virtual IDevice2* createDeviceByName (const char8* category, const char8* name, int32 index, bool visible) = 0;
	/** 0 removed, 1 refused, 2 no device or a fixed one. */
	virtual int32 removeDevice (FUnknown* device) = 0;

	static constexpr FUID iid{0xA4D70E93, 0x1B6C4F58, 0x8D2A5C07, 0xE39F6B21};

protected:
	~IDeviceList2 () = default;
};

/** Hears every change of a device node (2: it goes). */
class IDeviceDependent : public FUnknown
{
public:
	virtual void deviceChanged (IDevice2* device, int32 message) = 0;

	static constexpr FUID iid{0x0E6B93D4, 0x58A14C2F, 0xB7E1D046, 0x2C95A8F3};

protected:
	~IDeviceDependent () = default;
};

class IDeviceUpdateHander : public FUnknown
{
public:
	/** 0 added, 1 already there. */
	virtual int32 addDeviceDependent (IDeviceDependent* dependent) = 0;
	/** 0 removed, 1 absent. */
	virtual int32 removeDeviceDependent (IDeviceDependent* dependent) = 0;

	static constexpr FUID iid{0x7B25F0C8, 0xD34E4A96, 0x85C13F7A, 0x4E0B92D5};

protected:
	~IDeviceUpdateHander () = default;
};

/** A detection component (category "Device Detection"): getInfo names what
 * it detects, detect looks for it. */
struct PDeviceDetectorInfo
{
	const char8* category = nullptr;
	const char8* vendor = nullptr;
	const char8* name = nullptr;
};

class IDeviceDetector : public FUnknown
{
public:
	virtual tresult detect () = 0;
	virtual tresult getInfo (PDeviceDetectorInfo& info) = 0;

	static constexpr FUID iid{0xF1A6C283, 0x4D9B4E70, 0xA25D8E3B, 0x96C04F1E};

protected:
	~IDeviceDetector () = default;
};

//------------------------------------------------------------------------
/** Stored state of a device the studio does not have: its ID and either a
 * binary body or an attribute set. */
class PMissingDeviceData : public CmObject
{
public:
	DECLARE_CMCLASS (PMissingDeviceData, CmObject)

	PMissingDeviceData () = default;
	/** Takes a reference of the set (may be null). */
	PMissingDeviceData (const char8* name, FAttributes* attributes);
	/** Copies the bytes. */
	PMissingDeviceData (const char8* name, FMemoryStream& data);
	PMissingDeviceData (const PMissingDeviceData& other);
	~PMissingDeviceData () override;

	/** When the name is the device's ID: the state goes into the device
	 * (attributes, else the body through a binary archive); true. */
	bool applyTo (PDevice& device);

	const FString& getName () const { return name; }
	FAttributes* getAttributes () const { return attributes; }
	FMemoryStream* getData () const { return data; }

private:
	FString name;
	FMemoryStream* data = nullptr;
	FAttributes* attributes = nullptr;
};

/** One item of the saved device list. */
class PStudioSetupItem : public CmObject
{
public:
	DECLARE_CMCLASS (PStudioSetupItem, CmObject)

	PStudioSetupItem () = default;
	PStudioSetupItem (const char8* category, const char8* name);
	PStudioSetupItem (const PStudioSetupItem& other) = default;

	/** "Category" and "Name". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	FString category;
	FString name;
};

/** The saved device list: items in the "Devices" sub-list; the older binary
 * form (read only) is a list of class names of the "Device Class" category. */
class PStudioSetup : public CmObject
{
public:
	DECLARE_CMCLASS (PStudioSetup, CmObject)

	PStudioSetup () = default;
	PStudioSetup (const PStudioSetup& other);
	~PStudioSetup () override;

	bool storeAttributes (FAttributes& attributes) override;
	/** Items without a name are dropped. */
	bool loadAttributes (FAttributes& attributes) override;
	/** The older binary form: an int32 count (checked against the stream
	 * before anything is made) and as many archive strings. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override { return false; }

	void addItem (PStudioSetupItem* item) { items.push_back (item); }
	int32 countItems () const { return static_cast<int32> (items.size ()); }
	PStudioSetupItem* getItem (int32 index) const;

private:
	void clearItems ();
	std::vector<PStudioSetupItem*> items;
};

//------------------------------------------------------------------------
class PStudio : public CmObject,
                public IDeviceList2,
                public IDeviceUpdateHander,
                public PStudioLink,
                public MStudioLink
{
public:
	DECLARE_ABSTRACT_CMCLASS (PStudio, CmObject)

	/** Device flags the studio reads and sets on device nodes. */
	enum DeviceFlags : int32
	{
		kHiddenDevice = 0x2,
		kHasEntries = 0x20,
		kFixed = 0x100,
		kStoredWithProject = 0x200,
		kCreatedByList = 0x400,
		kOpenFailed = 0x800,
		kTouchesProject = 0x1000,
	};
	/** The studio's flags. */
	enum Flags : int32
	{
		kDevicesOpen = 0x4,
		kSwitching = 0x8,
		kSwitchPass = 0x10,
		kNoPortDescriptors = 0x20,
	};
	/** Changes it announces. */
	enum Change : int32
	{
		kDevicesChanged = 102,
		kPanelsChanged = 103,
	};

	/** Becomes the process-wide studio (and the installed studio links). */
	PStudio ();
	PStudio (const PStudio&) = delete;
	/** Releases every device, the tree, the lists; stops being the
	 * process-wide studio. */
	~PStudio () override;

	/** The process-wide studio, or null. */
	static PStudio* current ();

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	//--- devices
	FNode* getDeviceRoot () const { return root; }
	/** The tree whose root holds the devices (owned). */
	PDeviceTree* getDeviceTree () const { return deviceTree; }
	/** Adds the node (taking over the caller's reference on success) with
	 * the flags or-ed into its own; false for null, a device already in
	 * the studio or no free display name. */
	bool addDevice (PDeviceNode* node, int32 flags);
	/** Fixed devices are refused (with an alert); true when removed. */
	bool removeStudioDevice (PDevice* device);
	void removeAllDevices ();
	PDevice* findDevice (const char8* id) const;
	/** findDevice by ID (the name that does not clash with the model link's). */
	PDevice* findDeviceById (const char8* id) const;
	PDevice* findDeviceByName (const char16* name) const;
	/** The first device whose class is the name or derives from it (the
	 * name that does not clash with the model link's). */
	PDevice* findDeviceByClass (const char8* className) const;
	PDeviceNode* findDeviceNode (const char8* path) const;
	PDeviceNode* findDeviceSubNode (const char8* id) const;
	bool isTopLevelDevice (const PDeviceNode* device) const;
	int32 countStudioDevices () const;
	PDevice* getStudioDevice (int32 index) const;
	void renameDevice (PDeviceNode* device, const char16* name);
	void broadcastMessage (FMessage* message);
	void clearTouchedMarks () override;
	/** A device stored with the project (or touching it) holds an unsaved
	 * change. Asked at every idle step for the main window's edited mark:
	 * the verdict is kept while PDeviceNode::touchCount stands, so only a
	 * mark set or cleared, or a device node that came or went, walks the
	 * devices (and the mixer its channels and slots) again. */
	bool hasTouchedDevices () const;

	void openDevices ();
	void closeDevices ();
	void resetAllDevices ();
	bool areDevicesOpen () const { return (flags & kDevicesOpen) != 0; }
	/** Runs every detection component whose category is the given one (and
	 * whose name is the given one, unless null). */
	void detectDevices (const char8* category, const char8* name);

	void beginProjectSwitch ();
	void endProjectSwitch ();

	//--- add-device menu
	/** An entry of the add-device menu: a class of a device category,
	 * titled with the translation of its class name (tag: category index +
	 * 256 * class index), or the separator between two categories
	 * (separator, tag 0, no title). */
	struct AddDeviceEntry
	{
		String title;
		int32 tag = 0;
		bool separator = false;
	};
	/** The entries of the add-device menu: the categories in list order
	 * (each counts, also one without classes), a separator before each
	 * category with classes but the first. */
	std::vector<AddDeviceEntry> getAddDeviceEntries () const;
	/** A new menu of the entries (getAddDeviceEntries), made by the
	 * installed maker; null without one. The caller owns it. */
	UMenu* buildAddDeviceMenu ();
	/** Makes the add-device menu of the entries: the editors'
	 * (editors/devices/paddevicemenu.h), installed at start-up (hook
	 * "PStudioAddDeviceMenu"). The caller owns the menu. */
	using AddDeviceMenuMaker = UMenu* (*) (const std::vector<AddDeviceEntry>& entries);
	/** Installs the maker and answers the one before. Main thread. */
	static AddDeviceMenuMaker setAddDeviceMenuMaker (AddDeviceMenuMaker maker);
	PDevice* addDeviceFromMenu (int32 tag);
	void addDeviceCategory (const char8* category);
	int32 countDeviceCategories () const { return static_cast<int32> (categories.size ()); }

	//--- device panels (ppanels.cpp); windows are the panel host's objects
	/** The panel host every studio asks (null: none, no panel opens). */
	static IDevicePanelHost* getPanelHost ();
	/** Installs the host and answers the one before. Main thread: the
	 * editors at start-up; tests put back the one before. */
	static IDevicePanelHost* setPanelHost (IDevicePanelHost* host);
	bool registerDevicePanelFunction (const char8* name, const char16* title, PDevice* device,
	                                  PFunctionDevicePanelCreator::Function function);
	bool registerDevicePanel (const char8* name, const char16* title, PDevice* device, IDevicePanelCreator* creator);
	/** The first panel of the device (and of the name, when one is given). */
	bool unregisterDevicePanel (const char8* name, PDevice* device);
	int32 countDevicePanels () const { return static_cast<int32> (panels.size ()); }
	bool getDevicePanelInfo (int32 index, String& name, String& title) const;
	bool setDevicePanelTitle (const char8* name, const char16* title);
	/** Opens and shows a closed panel, fronts one behind others, closes the
	 * front one (null then). */
	CmObject* togglePanelAt (int32 index);
	CmObject* togglePanel (const char8* name);
	CmObject* findPanelWindow (const char8* name) const;
	CmObject* openPanelWindow (PPanelMaker* maker, bool show);
	/** One item per panel: its title, tag 0x12000 + index, target the studio. */
	void buildPanelMenu (CmObject* menu);
	/** The panel's show value (tag 1000, named as the panel), or null. */
	UValue* findPanelValue (const char8* name) const;
	void setPanelShown (const char8* name, bool shown);
	/** Fronts the open panel strip, or builds and opens a new one (the
	 * studio becomes its dependent). */
	void showPanelStrip ();
	/** The open panel strip, or null. */
	CmObject* getPanelStrip () const { return panelStrip; }
	/** Whether the edition offers device panels (on unless an edition's
	 * feature table switches them off): without them the "Devices" commands
	 * other than "Setup" and the panel menu's tags are refused (-1), and a
	 * refused "Show Panel" or panel command that was carried out (a key
	 * bound to it) shows the reason in the program's popup message, when
	 * one is given. */
	void setPanelsOffered (bool on, const String& whyNot = String ())
	{
		panelsOffered = on;
		panelsRefusal = whyNot;
	}
	bool arePanelsOffered () const { return panelsOffered; }

	//--- dependents
	void notifyDeviceDependents (PDeviceNode* node, int32 message);

	//--- settings and stored data (pstudiostorage.cpp)
	/** Restores the user's devices from the saved list (not while Shift
	 * alone is held); true. */
	bool loadDeviceList ();
	void saveDeviceList ();
	bool readStoredDevicesFromAttributes (FAttributes& set);
	/** The state of every present device flagged kStoredWithProject (not
	 * kOpenFailed), then the kept state of absent devices, then the port
	 * descriptors. False at once when a device fails to store (its name in
	 * getStoreFailure). forWriting: the set is written into the project's
	 * file at once; a device answering IStreamedDeviceState then stands in
	 * it by the set it writes itself (its entries straight into the binary
	 * form, its tree for the XML form). */
	bool writeStoredDevicesToAttributes (FAttributes& set, bool forWriting = false);
	/** The IDs of the present devices stored with a project that read their
	 * state straight from the project's binary form (IStreamedDeviceState):
	 * the names a project's read keeps as their bytes (FBinarySetScope).
	 * The texts are the devices' own. */
	void collectStreamedStateNames (std::vector<const char8*>& names);
	/** The older binary form: count, then ID and body per entry. */
	bool readStoredDevicesFromArchive (FArchive& archive);
	void resetStoredDevices ();
	void afterProjectActivated ();
	int32 countMissingDevices () const { return static_cast<int32> (missing.size ()); }
	PMissingDeviceData* getMissingDevice (int32 index) const;

	int32 getFlags () const { return flags; }
	void setFlag (int32 flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

	//--- IDeviceList2
	int32 countDevices () override { return countStudioDevices (); }
	IDevice2* getDevice (int32 index) override;
	int32 countDevicesOfClass (const char8* className) override;
	IDevice2* getDeviceOfClass (const char8* className, int32 index) override;
	IDevice2* createDevice (const FUID& classId, int32 index, bool visible) override;
	IDevice2* createDeviceByName (const char8* category, const char8* name, int32 index, bool visible) override;
	int32 removeDevice (FUnknown* device) override;

	//--- IDeviceUpdateHander
	int32 addDeviceDependent (IDeviceDependent* dependent) override;
	int32 removeDeviceDependent (IDeviceDependent* dependent) override;

	//--- PStudioLink
	void notifyDeviceListeners (PDeviceNode* node, int32 change) override { notifyDeviceDependents (node, change); }
	UValue* getSoloDisplayValue () override;
	UValue* getMuteDisplayValue () override;
	void setSoloMode (int32 mode) override;
	/** The studio's own history of device edits (plug-ins' undo steps),
	 * beside the project's; made with the studio, gone with it. */
	GActionProcessorBase* getEditHistory () override;
	/** The steps the filter takes leave the history getEditHistory answers. */
	void removeEditSteps (CmObjectFilter& filter) override;

	//--- MStudioLink
	FUnknown* findDevice (const FString& path) override;
	/** findDeviceByClass: its object face (new audio tracks find the
	 * studio's "PAudioTrackDevice" this way, and the track limits its "PAudioDevice"). */
	FUnknown* findDeviceOfClass (const char8* className) override;
	/** The mixer device at the path lends it (PMixerDevice::obtainTrackChannel). */
	FUnknown* obtainChannel (const FString& mixerPath, int32 channelId, FAttributes* state) override;
	/** Back to the mixer device at the path, which lets it go. */
	void returnChannel (const FString& mixerPath, FUnknown* channel) override;
	bool isDeviceNode (FUnknown* object) override;
	void notifyOwner (FUnknown* device, bool attached) override {}
	bool storeDeviceState (FUnknown* device, FAttributes& state) override;
	bool loadDeviceState (FUnknown* device, FAttributes& state) override;
	bool getDevicePath (FUnknown* device, FString& path) override;
	void beginDeviceUpdate () override { beginProjectSwitch (); }
	void endDeviceUpdate () override { endProjectSwitch (); }
	bool keepsProjectDevices () override { return true; }
	/** readStoredDevicesFromArchive (the stream read from its start),
	 * else readStoredDevicesFromAttributes, else resetStoredDevices. */
	bool restoreProjectDevices (FMemoryStream* stream, FAttributes* attributes) override;
	/** A new set by writeStoredDevicesToAttributes; null when it fails. */
	FAttributes* storeProjectDevices (bool forWriting = false) override;
	/** The display name of the device whose state failed to store at the
	 * last writeStoredDevicesToAttributes; empty when all stored. */
	const String& getStoreFailure () const { return storeFailure; }
	void finishProjectActivation () override { afterProjectActivated (); }
	void resetProjectDevices () override { resetStoredDevices (); }
	/** While a root is active its history is the edit history (counted);
	 * when the root leaves, the device steps recorded into it go (the
	 * devices take another project's state, and a device removed later
	 * purges only the history held then) and the studio's own history
	 * serves again. */
	void adoptProjectHistory (GActionProcessor* history) override;
	void releaseProjectHistory (GActionProcessor* history) override;

	//--- CmObject
	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;

	/** Shows an alert: the translated format with its one "%s" and the
	 * text for it. None is installed until the user interface has one. */
	using AlertFunction = void (*) (const String& format, const String& argument);
	static AlertFunction setAlertFunction (AlertFunction function);
	static AlertFunction getAlertFunction () { return alertFunction; }

	/** The studio's faces by interface ID (a reference added), or null. */
	static FUnknown* deviceListFactory ();
	static FUnknown* deviceList2Factory ();
	static FUnknown* deviceUpdateHanderFactory ();

private:
	bool addDeviceInstance (PDevice* device, int32 index, bool visible);
	IDevice2* addCreated (FUnknown* object, int32 index, bool visible);
	/** A display name no top-level device has (" 2", " 3", ...); false when none is free. */
	bool freeDisplayName (PDeviceNode* node);
	void announce ();
	void clearMissing ();
	static IDevice2* faceOf (PDeviceNode* node);
	PPanelMaker* findPanel (const char8* name) const;
	CmObject* togglePanelMaker (PPanelMaker* maker);
	int32 handlePanelMessage (FMessage* message);
	void panelValueChanged (UValue* value);
	void dropAllPanels ();
	void closePanelStrip ();
	/** An open strip is closed and a new one opened, so it shows the list. */
	void rebuildPanelStrip ();

	static AlertFunction alertFunction;

	PDeviceTree* deviceTree = nullptr;
	FNode* root = nullptr; ///< the tree's root node, borrowed
	/** hasTouchedDevices' last verdict and the touch count it was made at. */
	mutable uint32 touchedVerdictCount = 0;
	mutable bool touchedVerdictKnown = false;
	mutable bool touchedVerdict = false;
	std::vector<PMissingDeviceData*> missing;
	std::vector<FString> categories;
	int32 flags = 0;
	bool panelsOffered = true;
	String panelsRefusal; ///< told when a refused panel command is carried out
	String storeFailure;  ///< the device whose state did not store
	std::vector<IDeviceDependent*> dependents;
	std::vector<PPanelMaker*> panels;
	UValueContainer* panelValues = nullptr;
	CmObject* panelStrip = nullptr; // open: it holds its own reference; the studio is its dependent
	IDevicePanelHost* stripHost = nullptr; // the host that opened the strip
	PStudioLink* previousDeviceLink = nullptr;
	MStudioLink* previousModelLink = nullptr;
	GActionProcessor* editHistory = nullptr; ///< released after the devices, which purge their steps from it
	GActionProcessor* projectHistory = nullptr; ///< the active root's (counted), serving instead of editHistory
};
