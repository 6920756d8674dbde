// The channel choice of an export: a two-level tree (channel kinds, then the
// mixer's channels of each kind) with a mark per channel, a single choice,
// a filter text and the per-project memory of the choice.
//
// PAudioExportBusController owns the tree (GTree, objects taken by their
// entries) and its informer (AEBusTreeInformer), which holds the mode
// (single or multiple choice), the single choice and the filter. In single
// mode only the single choice counts, in multiple mode only the marks; both
// are kept when the mode changes. The controller follows the mixer's
// channel lists (syncWithMixer) and stores the choice in the active
// project root's attributes under its key ("Channel": the single choice's
// device path as text; "MultiChannels": a list of the marked channels'
// paths, removed when none is marked). A controller without a key keeps
// nothing.
//
// The informer is the tree's GTreeInformer: a tree view made by createView
// ("BusSelectorView") lists the tree through it, draws the check boxes of
// column 1 through it and hands it clicks (editCell) and keys. The row
// operations that take the row selection as a list serve the viewer's
// hooks and callers without a viewer alike.
//
// Threads: main thread only.
#pragma once

#include "framework/tree/gtreeinformer.h"
#include "model/root/iproject.h"
#include "ui/controllers/uvaluecontainer.h"

#include <vector>

class FAttributes;
class GTree;
class GTreeEntry;
class GTreeViewerBase;
class IProjectObject2;
class KPXChannel;
class KPXMixerDevice;
class URect;
class UValue;

//------------------------------------------------------------------------
/** What one entry of the channel tree shows. */
class AENodeBase : public CmObject
{
public:
	DECLARE_CMCLASS (AENodeBase, CmObject)

	AENodeBase () = default;
	explicit AENodeBase (const char16* name) : name (name ? name : u"") {}

	const String& getName () const { return name; }
	virtual bool isSelected () const { return false; }
	/** Nothing here. */
	virtual void setSelected (bool selected, bool notify) {}

protected:
	String name;
};

/** One channel kind (the group entry). */
class AEChannelTypeNode : public AENodeBase
{
public:
	DECLARE_CMCLASS (AEChannelTypeNode, AENodeBase)

	AEChannelTypeNode () = default;
	AEChannelTypeNode (const char16* title, int32 kind) : AENodeBase (title), kind (kind) {}
	int32 getKind () const { return kind; }

private:
	int32 kind = 0;
};

/** One mixer channel; it follows the channel's name value (tag 1024). */
class AEChannelNode : public AENodeBase
{
public:
	DECLARE_ABSTRACT_CMCLASS (AEChannelNode, AENodeBase)

	/** Code announced when the channel was renamed. */
	static constexpr int32 kRenamed = 123456;

	AEChannelNode () = default;
	/** Holds a reference to the channel. */
	explicit AEChannelNode (KPXChannel* channel);
	AEChannelNode (const AEChannelNode&) = delete;
	AEChannelNode& operator= (const AEChannelNode&) = delete;
	~AEChannelNode () override;

	KPXChannel* getChannel () const { return channel; }
	bool isSelected () const override { return selected; }
	/** Stores the mark; with notify, a change announces code 1. */
	void setSelected (bool selected, bool notify) override;
	/** The name value: code 2 forgets it, code 1 takes its text as the name
	 * and announces kRenamed. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	KPXChannel* channel = nullptr;
	UValue* nameValue = nullptr;
	bool selected = false;
};

//------------------------------------------------------------------------
/** The channel tree's hooks: titles, filter, check-box states, clicks and
 * keys, the single choice and the mode. */
class AEBusTreeInformer : public GTreeInformer
{
public:
	DECLARE_CMCLASS (AEBusTreeInformer, GTreeInformer)

	/** Informer flags: no renaming, no dragging, cells editable (clicks
	 * reach editCell). */
	static constexpr int32 kInformerFlags = kNoRename | kNoDrag;
	/** Virtual-key code of the space bar. */
	static constexpr int32 kSpaceKey = 7;
	/** The column of the check boxes. */
	static constexpr int32 kCheckColumn = 1;
	/** The side of a check box. */
	static constexpr int32 kCheckBoxSize = 13;

	AEBusTreeInformer () { flags = kInformerFlags; }
	/** Becomes the tree's informer (a reference on the tree). */
	explicit AEBusTreeInformer (GTree* tree) : GTreeInformer (tree, kInformerFlags) {}

	bool isMultiSelect () const { return multiSelect; }
	/** Stores the mode; the first viewer gets the matching flags: multiple
	 * selection of rows in multiple mode; in single mode all entries
	 * expanded and the single choice scrolled into view. Redrawn. */
	void setMultiSelect (bool multi);
	AEChannelNode* getSingleSelection () const { return singleSelection; }
	const String& getFilterText () const { return filterText; }

	/** The node's name for tree nodes, else null. */
	const char16* getEntryTitle (CmObject* object) const;
	/** True for tree nodes. */
	bool isOwnObject (CmObject* object) const;
	/** The column widths (title 150, check box 20); the check box shows
	 * first (the title column moves to position 1). */
	static constexpr int32 kTitleWidth = 150;
	static constexpr int32 kCheckWidth = 20;

	/** The node of the first entry holding the channel becomes the single
	 * choice (no redraw); without one the tree's first channel node (none
	 * without any), and the first viewer is redrawn. */
	void selectSingle (KPXChannel* channel);
	/** The node of the channel gets the mark (with notification). */
	void setChannelSelected (KPXChannel* channel, bool selected);
	/** Every node's mark off (with notification). */
	void deselectAll ();
	/** A new text is kept (the same one changes nothing); the first viewer
	 * counts its rows again and is redrawn. */
	void setFilterText (const String& text);
	/** Whether the tree lists the entry under the filter (see the notes
	 * of the rules in the source). */
	bool accepts (GTreeEntry* entry) const;
	/** Chosen in the current mode: the mark (multiple) or being the single
	 * choice (single). */
	bool isChosen (const AEChannelNode* node) const;
	/** The check box of the entry: 0 off, 1 on, 2 mixed (a kind whose
	 * listed channels are partly marked); -1 when none is drawn (entries
	 * without a node, kinds in single mode). */
	int32 getCheckState (GTreeEntry* entry) const;
	/** A click into column 1 (or column 0 with click flag 0x1) acts on the
	 * row selection (multiple mode: toggles every channel, and a kind sets
	 * its listed channels all on, or all off when all were on) or makes a
	 * channel the single choice; other clicks do nothing. The rows of the
	 * viewer, when given, are redrawn (all of it when a row changed is no
	 * longer listed). 0. */
	int32 onEntryClick (GTreeEntry* entry, int32 column, const std::vector<GTreeEntry*>& rowSelection,
	                    int32 clickFlags, GTreeViewerBase* viewer = nullptr);
	/** The same with the viewer's row selection; its window collects its
	 * updates meanwhile. */
	int32 onEntryClick (GTreeEntry* entry, int32 column, GTreeViewerBase* viewer, int32 clickFlags);
	/** Space acts as a click on the check box and is consumed (true). */
	bool onEntryKey (GTreeEntry* entry, int32 key, const std::vector<GTreeEntry*>& rowSelection);

	/** The "filter" value (tag 0) tells its text. */
	void updateFrom (CmObject* sender, int32 message) override;

	//--- GTreeInformer
	const char16* getObjectName (CmObject* object) override { return getEntryTitle (object); }
	/** Column 1 of a node's row: its check box (state as getCheckState) in
	 * the media-browser scheme, else the viewer's. Always true. */
	bool drawEntry (GTreeEntry* entry, UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** Title 150 and check box 20 without titles, the check box moved
	 * first. True. */
	bool setupColumns (GTreeEntry* entry, UColumnList& columns, bool folderView) override;
	/** A click of the viewer (mode 0 a click, 1 a double click, the click
	 * flag 0x1): onEntryClick with the viewer's row selection. The editor
	 * moves of the viewer (other modes) open nothing. Never opens a
	 * control (false). */
	bool editCell (GTreeEntry* entry, const URect& cell, int32 column, CmObject* viewer, int32 mode) override;
	/** Space on the focus row: the click on its check box. */
	bool onEntryKey (GTreeEntry* focus, CmObject* viewer, const UKeyCode& key) override;
	bool acceptEntry (GTreeEntry* entry) override { return accepts (entry); }
	bool canDrag (CmObject* object, bool copy) override { return false; }

	/** The tree forgets a node: the single choice moves to the first other
	 * channel node (none when no other remains). */
	void forgetNode (AEChannelNode* node);
	/** The node of the first entry holding the channel, or null. */
	AEChannelNode* findNode (KPXChannel* channel) const;
	/** The first viewer showing the tree, or null. */
	GTreeViewerBase* firstViewer () const;
	/** Redraws the first viewer, if any. */
	void redrawViewer () const;

private:
	bool multiSelect = false;
	AEChannelNode* singleSelection = nullptr; ///< borrowed: the tree owns it
	String filterText;

	AEChannelNode* firstChannelNode (const AEChannelNode* except = nullptr) const;
	/** The listed children of a kind entry: whether any is marked, any not. */
	void markedChildren (GTreeEntry* entry, bool& anyOn, bool& anyOff) const;
};

//------------------------------------------------------------------------
class PAudioExportBusController : public UValueContainer,
                                  public IProjectNotification,
                                  public IProjectStorageNotification
{
public:
	DECLARE_ABSTRACT_CMCLASS (PAudioExportBusController, UValueContainer)

	/** The kinds in tree order and their group titles. */
	static constexpr int32 kKindCount = 7;
	static const int32 kKinds[kKindCount + 1];
	static const char8* const kKindTitles[kKindCount];
	/** Tags of the values "filter" and "syncSelectionWithMixer". */
	static constexpr int32 kFilterTag = 0;
	static constexpr int32 kSyncTag = 1;

	/** The settings key ("PAudioExport" for the dialog's controller; null
	 * or empty: nothing is stored). The tree is built from the process-wide
	 * mixer (the tree follows whichever mixer is the process's when it is
	 * asked) and the choice restored from the active project. */
	explicit PAudioExportBusController (const char8* key = nullptr);
	PAudioExportBusController (const PAudioExportBusController&) = delete;
	PAudioExportBusController& operator= (const PAudioExportBusController&) = delete;
	~PAudioExportBusController () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return UValueContainer::addRef (); }
	uint32 release () override { return UValueContainer::release (); }

	GTree& getTree () const { return *tree; }
	AEBusTreeInformer& getInformer () const { return *informer; }
	const String& getKey () const { return key; }

	/** Multiple mode: every marked channel in tree order; single mode: the
	 * single choice, if any. Appended to the list. */
	void collectSelectedChannels (std::vector<KPXChannel*>& channels) const;
	/** Every marked channel in tree order, whatever the mode. */
	void collectMarkedChannels (std::vector<KPXChannel*>& channels) const;
	/** The channel's node gets the mark (with notification). */
	void selectChannel (KPXChannel* channel);
	/** Multiple mode: the mark off; single mode: the single choice, when it
	 * is this channel, moves to the tree's first channel. */
	void deselectChannel (KPXChannel* channel);
	void setSingleChannel (KPXChannel* channel);
	void setMultiSelect (int32 mode);
	/** Every mark off, then the mixer's selected channels marked. */
	void selectMixerSelection ();
	/** Adds nodes for channels the tree misses and removes those of
	 * channels the mixer no longer lists. */
	void syncWithMixer ();

	/** The choice into the attributes (see the class notes); nothing without a key. */
	void storeSelection (FAttributes& attributes);
	/** The choice from the attributes: the single choice by its path (the
	 * last of equal paths wins; without one the first output), the marks of
	 * every listed path. Nothing without a key. */
	void restoreSelection (FAttributes& attributes);
	/** The same on the project's active root (nothing without one). */
	void storeSelection ();
	void restoreSelection ();

	/** "BusSelectorView": a tree view on the rectangle over the informer
	 * (no root, no icons; the mode's flags applied); any other name none. */
	virtual CmObject* createView (const char8* name, const URect& rect);
	/** "allowFilter": true unless the edition exports several channels at once. */
	virtual bool checkCondition (const char8* name) const;
	/** The view of the element "ExportAudioBusSelector" gets the
	 * media-browser scheme (when the skin registered it). */
	virtual void onViewCreated (CmObject* view, const char8* name);

	/** A root was stored: the choice is stored when it is the current one. */
	virtual void onRootStored (IProject2* root);
	/** The tree follows the mixer, the choice comes back from the root
	 * (the change it makes comes deferred), the view is redrawn. */
	virtual void onRootActivated (IProject2* root);
	virtual void onRootDeactivating (IProject2* root);
	/** The storage of the root is watched, or no longer. */
	virtual void onRootAdded (IProject2* root);
	virtual void onRootRemoved (IProject2* root);

	//--- IController (the skin's element names)
	CmObject* createView (CmObject* element, CmObject* description) override;
	CmObject* viewCreated (CmObject* view, CmObject* element) override;
	bool testCondition (const char8* name) override { return checkCondition (name); }

	/** Mixer channel lists (101 to 108), "syncSelectionWithMixer", node
	 * marks (code 1, passed on as code 1) and renames. */
	void updateFrom (CmObject* sender, int32 message) override;

	// ---- IProjectNotification ----
	void projectActivated (IProject2* project) override { onRootActivated (project); }
	void projectDeactivated (IProject2* project) override { onRootDeactivating (project); }
	void projectAdded (IProject2* project) override { onRootAdded (project); }
	void projectRemoved (IProject2* project) override { onRootRemoved (project); }
	int32 queryClose (IProject2*) override { return 0; }
	// ---- IProjectStorageNotification ----
	void projectWillStore (IProject2* project) override { onRootStored (project); }

private:
	GTree* tree = nullptr;
	AEBusTreeInformer* informer = nullptr;
	KPXMixerDevice* mixer = nullptr; ///< borrowed: the one it is a dependent of
	String key;
	bool restoring = false;
	bool listening = false;

	void buildTree ();
	/** The process-wide mixer; a new one is watched in place of one gone. */
	KPXMixerDevice* liveMixer ();
	/** The node's channel is still in the mixer's list of its kind. */
	bool mixerHolds (KPXChannel* channel) const;
	/** The mixer's change messages come deferred: a channel the tree does
	 * not know yet makes it follow the mixer first. */
	void syncFor (KPXChannel* channel);
	void watchStorage (IProject2* project, bool on);
};
