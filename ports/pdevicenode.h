// The node of the studio's device tree and the base of every device,
// channel, slot and plug-in instance: an FNode (identifier, parent,
// children, named attributes) with a display name held in a value, a
// class-name text and a list of class IDs (most derived first, used to
// address nodes in paths), a per-class parameter table that maps tags to the
// value objects the node owns, the two automation switches (write enable,
// read enable) with an optional automation interface, a preset choice value,
// its stored forms and snapshots, and the controller and device faces that
// skins and generic code reach it through.
//
// The identifier is FNode's name (getName, setName; unique among siblings);
// the display name is the user-visible one (getDisplayName, setDisplayName).
//
// Parameter tables: a class with parameters answers getParameterTable with a
// static table of PParameterRows. A row reaches its value through a pointer
// to member (parameterRow<&Class::member>), never by a byte offset; the
// first lookup binds the value to the node (target and tag) and applies the
// row's flags, so values need no set-up in constructors.
//
// Value paths: "[Tag:%d]" a parameter by tag; "[<class ID>]" or
// "[<class ID>,<n>]" segments walk the tree (the n-th child carrying the
// class ID), then the rest of the path is asked of the node reached;
// "readEnable", "writeEnable", "preset", "deviceName", "disableAutomation";
// else a parameter by key.
//
// Main thread only: the tree, the values and their dependents are not
// locked. Texts handed out belong to the node or are kept for the life of
// the process (translated literals); nothing is shared between calls.
#pragma once

#include "core/fnode.h"
#include "core/fuid.h"
#include "values/icontroller.h"
#include "values/ustringvalue.h"

#include <type_traits>
#include <vector>

/** The class record of a device node class (nodes have several FUnknown
 * bases, so the factory hands out the FObject face). */
#define DEFINE_DEVICE_CLASS(ClassName, parentRecord, version)                                                          \
	MetaClass ClassName::metaClass (                                                                                   \
	    #ClassName, [] () -> FUnknown* { return static_cast<FObject*> (new ClassName); }, nullptr, parentRecord, version)

class FArchive;
class IDeviceAutomation;
class IValue2;
class PDevice;
class PDeviceNode;
class PPresetBank;
class PPresetChoiceValue;

//------------------------------------------------------------------------
/** One row of a class's parameter table. */
struct PParameterRow
{
	int32 tag;
	/** The value object inside the node (see parameterRow). */
	UValue* (*value) (PDeviceNode& node);
	/** Unique within the table; value paths use it. */
	const char8* key;
	/** Translatable literals; null for none. */
	const char8* title;
	const char8* shortTitle;
	/** The value is automatable (value flag kNotifyTargetOnEdits). */
	bool automatable;
	/** The value takes part in channel linking (value flag kLinkedChannels). */
	bool linked;
};

namespace PParameterDetail {
template <class M> struct MemberOf;
template <class C, class V> struct MemberOf<V C::*>
{
	using Class = C;
	using Value = V;
};
} // namespace PParameterDetail

/** The value of a member of the node's class: a value object held by value,
 * or a pointer to one. */
template <auto member> UValue* parameterValueOf (PDeviceNode& node)
{
	using Traits = PParameterDetail::MemberOf<decltype (member)>;
	auto& object = static_cast<typename Traits::Class&> (node);
	if constexpr (std::is_pointer_v<typename Traits::Value>)
		return object.*member;
	else
		return &(object.*member);
}

/** A row whose value is the member (written where the member is accessible,
 * in the class's own table). */
template <auto member>
constexpr PParameterRow parameterRow (int32 tag, const char8* key, const char8* title = nullptr,
                                      const char8* shortTitle = nullptr, bool automatable = false, bool linked = false)
{
	return PParameterRow {tag, &parameterValueOf<member>, key, title, shortTitle, automatable, linked};
}

/** A class's rows, searched in order; the first row of a tag or key wins. */
struct PParameterTable
{
	const PParameterRow* rows;
	int32 count;

	const PParameterRow* findTag (int32 tag) const;
	const PParameterRow* findKey (const char8* key) const;
	const PParameterRow* at (int32 index) const { return index >= 0 && index < count ? rows + index : nullptr; }
};

/** A parameter a snapshot filter selects, with the value to store when it
 * holds one. */
struct PParameterTagState
{
	int32 tag = -1;
	float value = 0.f;
	bool hasValue = false;
};

/** Chooses what a snapshot stores of each node. */
class PParameterFilter
{
public:
	virtual ~PParameterFilter () = default;
	/** Whether the node's parameters take part (its children are visited
	 * anyway). */
	virtual bool acceptsNode (PDeviceNode* node) = 0;
	/** How many of the node's parameters it selects (0: all of them). */
	virtual int32 countParameters (PDeviceNode* node) = 0;
	virtual void collectParameters (PDeviceNode* node, std::vector<PParameterTagState>& out) = 0;
};

//------------------------------------------------------------------------
/** The device view of a node used by generic code (remote controls, the
 * device tree display). Texts stay valid as long as the node (the path is
 * written into the caller's string). */
class IDevice2 : public FUnknown
{
public:
	virtual const char8* getClassNameText () = 0;
	virtual const char16* getNameText () = 0;
	virtual int32 countParameters () = 0;
	virtual int32 getParameterTag (int32 index) = 0;
	/** Empty text for an unknown tag. */
	virtual const char16* getParameterTitleText (int32 tag) = 0;
	/** The value's interface with a reference for the caller; null when none. */
	virtual IValue2* getValueInterfaceByPath (const char8* path) = 0;
	virtual IValue2* getValueInterfaceByTag (int32 tag) = 0;
	virtual int32 countChildDevices () = 0;
	/** Null when the child is not a device node. */
	virtual IDevice2* getChildDevice (int32 index) = 0;
	/** The identifier path (FNode::getPath) as 8-bit text. */
	virtual void getPathText (String& out) = 0;
	virtual const char16* getParameterShortTitleText (int32 tag) = 0;

	static constexpr FUID iid{0x5C0E3A71, 0x8D294F6B, 0xB1E7024D, 0x96A3C58E};
	/** The first form of the device interface, answered with the same face. */
	static constexpr FUID firstIid{0x0F7B42D9, 0xE3A54C16, 0x8A29D6F0, 0x41BC7E35};

protected:
	~IDevice2 () = default;
};

//------------------------------------------------------------------------
class PDeviceNode : public FNode, public IController, public IDevice2
{
public:
	DECLARE_CMCLASS (PDeviceNode, FNode)

	/** Node flags. */
	enum NodeFlags : int32
	{
		kHidden = 0x2,            ///< contributes nothing to parameter display names
		kAutomationOwner = 0x8,   ///< the top of an automation unit (a device or channel)
		kLocked = 0x40,           ///< lock kind 1
		kWindowTypeChange = 0x80, ///< between "MsgWindowTypeChange" and "MsgWindowized"
	};

	/** Tags shared by all device classes. */
	enum Tags : int32
	{
		kNameTag = 1024,
		kVolumeTag = 1025,
		kPanTag = 1026,
		kMuteTag = 1027,
		kSoloTag = 1028,
		kPan2Tag = 1032,
		kWriteEnableTag = 4013,
		kReadEnableTag = 4014,
	};

	/** Change codes the node posts. */
	enum Changes : int32
	{
		kLockChanged = 1024,
		kAutomationSwitched = 1025,
	};

	/** The node's own class IDs (most derived first after subclasses add
	 * theirs). */
	static constexpr FUID kClassId{0xAB9705CD, 0x467B4D7A, 0x946C8860, 0xC504F492};
	static constexpr FUID kBaseClassId{0xCA1729D0, 0x88FC4857, 0x937F78CC, 0x37D45B48};

	PDeviceNode ();
	/** The identifier (also the class-name text) and the display name: the
	 * one given, unchanged, else the translation of the identifier. The
	 * parent link is set; the node is not added to the parent. */
	PDeviceNode (const char8* name, const char16* displayName = nullptr, FNode* parent = nullptr);
	/** The FNode part (children cloned), the display name, class name, the
	 * two switches, flags, touched flag and class IDs; the automation
	 * interface, the disable-automation value, the observer and the preset
	 * choice value are shared (the copy takes its own references). */
	PDeviceNode (const PDeviceNode& other);
	/** Withdraws the messages posted to it, tells the studio's device
	 * listeners and the dependents that the node goes (change 2), clears its
	 * pending device edit steps and releases what it holds. */
	~PDeviceNode () override;

	//--- FUnknown: the controller and device faces
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FNode::addRef (); }
	uint32 release () override { return FNode::release (); }

	//--- FObject, CmObject
	/** Change 2 goes to the studio's device listeners first. */
	void notifyChanged (int32 message = kChanged) override;
	/** The studio's device listeners hear every change. */
	void onChangeDone (int32 message) override;
	/** User changes of the preset choice, the switches and the
	 * disable-automation value. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Get Value Name", "Get Value ID", "Get Class ID", "Before Close",
	 * "MsgWindowTypeChange", "MsgWindowized"; 1 handled, -1 failed, 0 not
	 * ours. */
	int32 handleMessage (FMessage* message) override;
	/** The short binary body: display name, version 2, preset choice. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	/** The attribute form with the identifier, children, flags and class IDs. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	//--- FNode
	/** A child by identifier, else the first device node by display name. */
	FNode* findChild (const char8* name) const override;
	/** The nearest automation interface upwards hears of a device node that
	 * comes or goes. */
	bool addChild (FNode* child) override;
	bool insertChild (FNode* child, int32 index) override;
	bool removeChild (FNode* child) override;
	void removeAllChildren () override;

	//--- The node
	virtual bool isBypassed ();
	/** The enclosing device (a device answers itself); null at the top. */
	virtual PDevice* getDevice ();
	/** Sets the display name: a registered replacement of the text wins.
	 * Binds the name value (tag 1024) first. */
	virtual void setDisplayName (const char16* text);
	const String& getDisplayName () { return displayName.getText (); }
	UStringValue* getDisplayNameValue () { return &displayName; }
	int32 countClassIds () const { return (int32)classIds.size (); }
	const FUID* getClassId (int32 index) const;
	bool hasClassId (const FUID& id) const;
	/** Puts a class ID in front (subclass constructors add their own). */
	void addClassId (const FUID& id);
	const FString& getClassNameString () const { return className; }
	void setClassNameString (const char8* text) { className.assign (text ? text : ""); }
	int32 getNodeFlags () const { return nodeFlags; }
	void setNodeFlags (int32 flags) { nodeFlags = flags; }
	void setNodeFlag (int32 flag, bool on) { nodeFlags = on ? (nodeFlags | flag) : (nodeFlags & ~flag); }
	CmObject* getObserver () const { return observer; }
	void setObserver (CmObject* object) { observer = object; }

	//--- Parameters
	/** The class's table; none in the base. */
	virtual const PParameterTable* getParameterTable () const { return nullptr; }
	int32 countParameters () override;
	/** -1 outside the table. */
	int32 getParameterTag (int32 index) override;
	virtual int32 getPreferredParameterTag () { return -1; }
	/** The translated title, else the key; false for an unknown tag. */
	bool getParameterTitle (int32 tag, String& out);
	bool getParameterTitleByIndex (int32 index, String& out) { return getParameterTitle (getParameterTag (index), out); }
	/** The translated short title, else as getParameterTitle. */
	bool getParameterShortTitle (int32 tag, String& out);
	/** The key as 8-bit text; false when there is none. */
	bool getParameterKey (int32 tag, String& out);
	const char8* getParameterKeyText (int32 tag);
	/** Whether the row of the tag is automatable. */
	bool getParameterFlag (int32 tag);
	bool getParameterLinkFlag (int32 tag);
	/** The tag at the index; true when it is not -1 and automatable. */
	bool getParameterTagAndFlag (int32 index, int32& tag);
	/** The row's value, bound; without a row, 4013 and 4014 give the
	 * switches; else null. */
	virtual UValue* getParameterValue (int32 tag);
	/** The value of the row whose key is the text (exact), bound; null. */
	UValue* findParameterValueByKey (const char8* key);
	/** A user edit of the value (the target hears it); nothing without one. */
	void setParameterValueAndNotify (int32 tag, int32 value);
	int32 getParameterIntValue (int32 tag);
	virtual PDeviceNode* findParameterOwner (UValue* value) { return nullptr; }
	/** "volume" (1025, owners only), "pan" (1026, 1032), "mute" (1027),
	 * "automation" (4013, 4014); null otherwise. */
	virtual const char8* getParameterControlKey (int32 tag);
	/** Whether the tag's control key is the key; a node may answer several
	 * keys for one tag (a surround pan is also a "pan"). */
	virtual bool parameterKeyEquals (int32 tag, const char8* key);
	virtual void portsReopened () {}
	/** Looks every row's value up once, so that each is bound. */
	void bindParameterValues ();
	/** Sets the parameter from a normalized number without telling the
	 * target; announces a change only when its text changed. False when it
	 * has no value, is being edited or is disabled. */
	virtual bool setParameterValueNotify (int32 tag, float normalized);
	virtual float toNormalized (int32 tag, float value) { return value; }
	virtual float fromNormalized (int32 tag, float value) { return value; }

	//--- Value paths (also the controller face's findValue)
	virtual UValue* getValueByPath (const char8* path);

	//--- Automation switches
	virtual bool setWriteEnabled (bool on, bool skipOwners);
	virtual bool isWriteEnabled ();
	UValue* getWriteEnableValue ();
	virtual bool setReadEnabled (bool on, bool skipOwners);
	virtual bool isReadEnabled ();
	UValue* getReadEnableValue ();
	virtual void setAutomationInterface (IDeviceAutomation* automation);
	IDeviceAutomation* getAutomationInterface () const { return automation; }
	/** A point for a value of the unit (automatable, an interface set, not an
	 * intermediate end), else handleValueEdit. */
	virtual bool recordAutomation (UValue* value, double time);
	virtual bool handleValueEdit (UValue* value, double time) { return true; }
	/** The disable-automation value, made on first use. */
	UValue* getDisableAutomationValue ();

	//--- Presets
	virtual int32 hasPresetBank () { return 0; }
	virtual PPresetBank* getPresetBank (bool flag) { return nullptr; }
	/** Made on first use when the node has a preset bank; null otherwise. */
	virtual PPresetChoiceValue* getPresetChoiceValue ();
	/** Replaces the preset choice value (taking over the caller's reference)
	 * and makes the node its target. */
	void setPresetChoiceValue (PPresetChoiceValue* value);

	//--- Snapshots
	/** Tags and normalized values of the parameters (all, or those the
	 * filter selects) and a sub-snapshot per child; true when something was
	 * written and nothing failed. */
	virtual bool storeSnapshot (FAttributes& attributes, PParameterFilter* filter);
	/** Applies the pairs as user edits and the sub-snapshots to the matching
	 * children; false when a pair is refused or a sub-snapshot fits no child. */
	virtual bool restoreSnapshot (FAttributes& attributes);
	/** Reads a binary body and drops it (older files store other objects
	 * this way). True. */
	static bool skipStoredBody (FArchive& archive);

	//--- Plug-ins, views, controllers, features
	virtual bool hasPlugin () { return false; }
	virtual FUnknown* getPlugin () { return nullptr; }
	/** The parent's answer; null at the top. */
	virtual CmObject* createView (int32 kind);
	virtual void attachController (IController* controller) {}
	virtual IController* getAttachedController () { return nullptr; }
	virtual void attachSecondController (IController* controller) {}
	virtual IController* getSecondController () { return nullptr; }
	/** A skin control named "Presets" of the class "PresetChoice" becomes the
	 * node's preset choice (editors/presets/ppresetchoice.h); nothing else.
	 * The maker installed below builds it; none: nothing. */
	virtual CmObject* createSubView (CmObject* element, CmObject* description);
	/** Makes a node's sub-view of a skin element (or null): the editors'
	 * start-up hook "PPresetChoiceMaker" installs the preset choice's. */
	using SubViewMaker = CmObject* (*) (PDeviceNode* node, CmObject* element, CmObject* description);
	/** Installs the maker and answers the one before. Main thread. */
	static SubViewMaker setSubViewMaker (SubViewMaker maker);
	/** "HasPresetValue": whether a preset choice value exists or can be made. */
	virtual bool queryFeature (const char8* name);
	/** A named part of the node (the controller face's getObject); none. */
	virtual FUnknown* getComponentByName (const char8* name) { return nullptr; }
	virtual bool restoreSettings (FAttributes& attributes, int32 mode) { return false; }
	/** The track that had the node made hands it its connection's connected
	 * object (may be null; a node reads only the forms it knows). Empty. */
	virtual void applyCreationData (FUnknown* object) {}
	virtual void fixUpNode () {}
	/** Kind 0 locks automation writing, kind 1 sets flag 0x40 (posting
	 * 1024 and telling the observer); the subtree follows. */
	virtual void setLocked (bool on, int32 kind);

	//--- IController
	UValue* findValue (const char8* name) override { return getValueByPath (name); }
	bool testCondition (const char8* name) override { return queryFeature (name); }
	FUnknown* getObject (const char8* name) override { return getComponentByName (name); }
	bool setObject (FUnknown* object, const char8* name, bool owned) override;
	CmObject* createView (CmObject* element, CmObject* description) override { return createSubView (element, description); }
	CmObject* viewCreated (CmObject* view, CmObject* element) override { return view; }
	void notify (CmObject* view, CmObject* templateElement) override {}

	//--- IDevice2
	const char8* getClassNameText () override { return className.text8 (); }
	const char16* getNameText () override { return displayName.getText ().text16 (); }
	const char16* getParameterTitleText (int32 tag) override;
	IValue2* getValueInterfaceByPath (const char8* path) override;
	IValue2* getValueInterfaceByTag (int32 tag) override;
	int32 countChildDevices () override { return countChildren (); }
	IDevice2* getChildDevice (int32 index) override;
	void getPathText (String& out) override { getPath (out); }
	const char16* getParameterShortTitleText (int32 tag) override;

	//--- Paths and names of the tree
	/** Consumes the leading class-ID segments of path (the pointer moves
	 * past them) and answers the node reached; the last segment's class ID
	 * into outClassId. Null on any mismatch. */
	static PDeviceNode* resolveNodePath (PDeviceNode* node, const char8*& path, FUID* outClassId = nullptr);
	/** The class-ID path from root down to node; false when the chain of
	 * device nodes ends before root. */
	static bool buildNodePath (PDeviceNode* root, String& out, PDeviceNode* node);
	/** Display names from below the top (or below stopAt) down to the
	 * node, joined by the separator ("\\" when null). */
	static void buildNamePath (PDeviceNode* node, String& out, const char16* separator = nullptr,
	                           PDeviceNode* stopAt = nullptr);
	/** "Mixer:Audio 1 - Volume": the display names of the visible nodes
	 * above, then the parameter's title; false without a title. */
	static bool buildParameterDisplayName (PDeviceNode* node, int32 tag, String& out, PDeviceNode* stopAt = nullptr);
	static int32 countSubtreeParameters (PDeviceNode* node);
	static bool findParameterByFlatIndex (PDeviceNode* node, int32 index, PDeviceNode*& outNode, int32& outTag);
	/** The node or its nearest ancestor with flag 0x8; the top-most device
	 * node when none has it. */
	static PDeviceNode* findAutomationOwner (PDeviceNode* node);
	static PDeviceNode* findValueOwnerNode (UValue* value);
	static bool isAutomationDisabled (PDeviceNode* node);
	static bool isWriteEnabledInSubtree (PDeviceNode* node);
	static bool isReadEnabledInSubtree (PDeviceNode* node);
	/** Marks the node changed; every mark counts in touchCount. */
	void setTouched ();
	/** How often the process's touched marks changed so far: every mark set,
	 * every clearing and every device node added to or removed from a node
	 * counts. A holder of a verdict about touched nodes (the main window's
	 * edited mark, asked at every idle step) knows it still holds while the
	 * count stands. Any thread. */
	static uint32 touchCount ();
	/** The node or any descendant is touched. */
	bool isTouched () const;
	void clearTouched ();
	static void copyNodeName (PDeviceNode* node, String& out);
	/** A replacement display name for a text; a key already there stays. */
	static void registerDeviceName (const char16* text, const char16* replacement);
	/** The sub-set stored under the name handed to restoreSettings. */
	static bool restoreParametersFromAttributes (FAttributes& attributes, const char8* name, PDeviceNode* node,
	                                             int32 mode);
	/** The first 32 characters as the hexadecimal digits of a class ID;
	 * false (out unchanged) when any is not a hexadecimal digit. */
	static bool parseClassId (const char8* text, FUID& out);
	/** The integer a normalized position (0 to 1) of the value's range
	 * stands for: minimum + the truncated product, allowing for float error. */
	static int32 normalizedToInteger (UValue* value, double position);

protected:
	/** Copies of the table's values still point at the node they were
	 * copied from: unbinds them, so that their first lookup binds them to
	 * this node. Copy constructors of classes with tables call it. */
	void unbindCopiedValues (const PDeviceNode& original);
	/** Binds the value to the node with the tag (when it has no target yet)
	 * and applies the row's flags. */
	UValue* bindValue (UValue* value, const PParameterRow* row, int32 tag);
	/** Posts change 1025 to the enclosing devices up to the top. */
	void postSwitchChange ();
	void handleSwitchEdit (UValue* value);

	UStringValue displayName;
	FString className;
	IDeviceAutomation* automation = nullptr;
	UValue writeEnable;
	UValue readEnable;
	UValue* disableAutomation = nullptr;
	CmObject* observer = nullptr;
	int32 nodeFlags = 0;
	PPresetChoiceValue* presetChoice = nullptr;
	std::vector<FUID> classIds;
	bool touched = false;
};
