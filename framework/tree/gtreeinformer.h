// Informers: the adapter between a tree (framework/tree/gtree.h) and the
// model objects it shows. The tree and its viewers know nothing of presets,
// ports, commands or windows; every question about an object (its name,
// icon, children, whether it may be renamed, removed, moved, dragged or
// dropped on, how two entries order) goes to the tree's informer. The
// defaults make a plain tree of named entries without children from the
// model. The informer also keeps the viewers that show its tree, the viewer
// options and the style the viewers draw rows with, and tells every viewer
// when an entry changed (refreshEntry, the one way model changes reach them).
//
// GTreeObjectsInformer asks a list of part informers (GTreeObjectInfo), so
// one tree can show objects of several kinds.
//
// Main thread; no locks.
#pragma once

#include "objects/cmlinkedlist.h"
#include "ui/graphics/ucolor.h"

class CmContainer;
class GTree;
class GTreeEntry;
class UBitmap;
class UBrush;
class UColumnList;
class UDrawPort;
class UFont;
class UScheme;
class URect;
class UValue;
class UWindow;
struct UKeyCode;

/** What an informer asks of a viewer that shows its tree (the viewers add
 * themselves to the informer's list as CmObjects with this face). */
class ITreeViewerFace
{
public:
	/** The selected entries (borrowed; null or empty when none). */
	virtual CmContainer* getSelectedEntries () = 0;
	/** The window the viewer sits in, null when none. */
	virtual UWindow* getViewerWindow () = 0;

protected:
	~ITreeViewerFace () = default;
};

/** The row style of an informer's viewers. */
struct GTreeInformerStyle
{
	enum Color : int32
	{
		kFocusFrame,
		kLabelSelection,
		kDisclosureSecond,
		kDropTarget,
		kFolderFill,
		kTreeLines,
		kUnused6,
		kGrid,
		kSelectedText,
		kSelectedFill,
		kNumColors
	};
	UColor colors[kNumColors];
	UBitmap* closedFolder = nullptr; ///< counted
	UBitmap* openFolder = nullptr;   ///< counted
	UBitmap* expandFirst = nullptr;  ///< counted
	UBitmap* expandSecond = nullptr; ///< counted
	UBrush* background = nullptr;    ///< owned; none: the scheme's brush 28
	UFont* font = nullptr;           ///< owned; none: the scheme's font 11
	UScheme* scheme = nullptr;       ///< counted
};

//------------------------------------------------------------------------
/** The adapter of a tree. Holds its tree (a reference) and attaches itself
 * as the tree's informer when the tree has none; the tree points back
 * without a reference. Destroying the informer leaves the tree without one
 * (a plain hand-built tree). */
class GTreeInformer : public CmObject
{
public:
	DECLARE_CMCLASS (GTreeInformer, CmObject)

	/** Viewer options (also read by GTree::canDropMove). */
	enum Flags : int32
	{
		kNoRename = 0x1,
		kNoRenameMultiple = 0x2,
		kNoDrag = 0x4,
		kNoDelete = 0x8,
		kNoEdit = 0x10,
		kCanCopy = 0x20,
		kCanPaste = 0x40,
		kMultiParentSelection = 0x80,
		kSelectAllTree = int32 (0x80000000),
	};
	/** Hints of collectChildren (in and out). */
	enum Hints : int32
	{
		kInvertSorting = 0x1, ///< this entry sorts the other way than the tree
		kInOrder = 0x2,       ///< the list comes in its order already
	};
	/** Codes the viewers hear from refreshEntry (updateFrom (entry, code)). */
	enum Refresh : int32
	{
		kLettingGo = 0,
		kRedraw = 0x100,
		kRebuilt = 0x200,
	};

	GTreeInformer ();
	GTreeInformer (GTree* tree, int32 flags = kNoRenameMultiple);
	/** A copy holds the same tree (a reference of its own, not attached),
	 * copies of the brush and font and references on the bitmaps; no
	 * viewers. */
	GTreeInformer (const GTreeInformer& other);
	~GTreeInformer () override;
	GTreeInformer& operator= (const GTreeInformer&) = delete;

	int32 getFlags () const { return flags; }
	void setFlags (int32 value) { flags = value; }
	GTreeEntry* getDropTarget () const { return dropTarget; }
	void setDropTarget (GTreeEntry* entry) { dropTarget = entry; }

	//--- Viewers (borrowed; they add and remove themselves)
	void addView (CmObject* viewer);
	void removeView (CmObject* viewer);
	CmObject* getView (int32 index) const;
	int32 countViews () const { return viewers.size (); }

	//--- The questions, in slot order
	virtual const char16* getObjectName (CmObject* object) { return nullptr; }
	virtual bool renameObject (GTreeEntry* entry, const char16* text) { return false; }
	/** Below 0 no icon, 0 undecided, above 0 given. */
	virtual int32 getObjectIcon (CmObject* object, bool open, UBitmap*& bitmap) { return 0; }
	virtual bool getEntryIcon (GTreeEntry* entry, bool open, UBitmap*& bitmap);
	virtual bool drawEntry (GTreeEntry* entry, UDrawPort& port, const URect& cell, int32 column, int32 row)
	{
		return false;
	}
	virtual bool setupColumns (GTreeEntry* entry, UColumnList& columns, bool folderView) { return false; }
	/** Whether the viewers ask getCellTooltip for the cell under the mouse. */
	virtual bool hasCellTooltips () { return false; }
	/** The tip of an entry's cell of the width given (the whole of a text the
	 * cell cuts); false for none. */
	virtual bool getCellTooltip (GTreeEntry* entry, int32 column, int32 width, String& text) { return false; }
	virtual bool isEditable (int32 column) { return true; }
	virtual bool editCell (GTreeEntry* entry, const URect& cell, int32 column, CmObject* viewer, int32 mode)
	{
		return false;
	}
	virtual bool commitCell (GTreeEntry* entry, int32 column, UValue* value, const URect& cell) { return false; }
	virtual bool onEntryKey (GTreeEntry* focus, CmObject* viewer, const UKeyCode& key) { return false; }
	/** Whether the object's entry may have children. */
	virtual bool isFolder (CmObject* object, GTreeEntry* parent) { return false; }
	virtual bool acceptEntry (GTreeEntry* entry) { return true; }
	/** Adds the object's child objects to list (borrowed); hints in and out. */
	virtual bool collectChildren (CmObject* object, CmContainer& list, int32& hints) { return false; }
	/** Asked first, with the entry. */
	virtual bool collectEntryChildren (GTreeEntry* entry, CmContainer& list, int32& hints) { return false; }
	/** Below 0 undecided, 0 none, above 0 some. */
	virtual int32 hasChildObjects (CmObject* object, bool foldersOnly) { return -1; }
	/** Puts the objects into the model below the entry's object. */
	virtual bool insertObjects (CmContainer& objects, GTreeEntry* entry) { return false; }
	virtual bool canRemove (CmContainer& objects, CmObject* parentObject) { return true; }
	virtual bool canMove (CmContainer& objects, CmObject* oldParent, CmObject* newParent) { return true; }
	/** 0 the viewer removes them, 1 removed, anything else refused. */
	virtual int32 removeEntries (CmContainer& entries) { return 0; }
	virtual bool moveEntries (CmContainer& entries, GTreeEntry* target) { return false; }
	virtual bool copyEntries (CmContainer& entries, GTreeEntry* target) { return false; }
	virtual int32 dropObjects (CmContainer& objects, GTreeEntry* target, CmObject* dragData) { return 0; }
	/** Adds every element of in to out. True. */
	virtual bool prepareInsert (CmContainer& in, CmContainer& out);
	/** The dragged object (else its entry) on the target's object (else the
	 * target entry). */
	virtual bool acceptsDrop (CmObject* dragged, CmObject* target) { return false; }
	virtual bool canDrag (CmObject* object, bool copy) { return true; }
	virtual bool canRename (CmObject* object) { return true; }
	virtual int32 getNameColumn () { return 0; }
	virtual bool onExpandClick (GTreeEntry* entry) { return false; }
	/** Entries with children first, then the display names in natural order
	 * without regard to case. */
	virtual int32 compareEntries (GTreeEntry* a, GTreeEntry* b);
	virtual void saveSelection (CmObject* selection, CmContainer& list) {}
	virtual int32 saveFocus (GTreeEntry* focus) { return 0; }
	virtual GTreeEntry* restoreFocus (GTreeEntry* folder, int32 key) { return nullptr; }
	virtual void restoreSelection (GTreeEntry* folder, CmObject* selection, CmContainer& list) {}
	virtual void onHover (GTreeEntry* entry, int32 row, int32 column) {}
	virtual CmObject* mapObject (CmObject* object) { return object; }
	virtual GTree* getTree () { return tree; }
	/** Measures and draws label texts instead of the draw port; none here. */
	virtual CmObject* getTextRenderer () { return nullptr; }
	virtual void selectionChanged (CmObject* viewer, int32 message) {}

	//--- Operations
	/** Tells every viewer that the entry (or the entry of the object)
	 * changed; with rebuild, children the informer built are rebuilt (the
	 * viewers first let go of them); else a sorted entry goes back to its
	 * place. With redraw the first viewer's window collects its updates
	 * while the viewers are told and redraws once. */
	void refreshEntry (CmObject* objectOrEntry, bool redraw, bool rebuild);
	/** The selected entries (mode 0) or their objects (mode 1) of every
	 * viewer (or only the given one) that acceptEntry passes, each once;
	 * true when list grew. */
	bool collectSelection (CmContainer& list, int32 mode, CmObject* onlyViewer = nullptr);
	/** A check column's mark: toggles the entry's mark (GTreeEntry::kMarked)
	 * and gives the new state to the entries below it, or with any modifier
	 * key held to the whole tree's (only folders when foldersOnly); the
	 * viewer is redrawn. */
	void toggleEntryMark (GTreeEntry* entry, CmObject* viewer, bool foldersOnly);
	/** Draws the mark of a marked entry at the cell's left edge (30 by 8,
	 * centred vertically) with the scheme's check mark in its colour 10. */
	static void drawEntryMark (GTreeEntry* entry, UDrawPort& port, const URect& cell);
	/** The nearest object of the class going up from the entry itself. */
	CmObject* findAncestorObject (GTreeEntry* entry, const char8* className);
	/** The same from the parent of the entry whose object equals object. */
	CmObject* findAncestorObjectOf (CmObject* object, const char8* className);

	//--- Style
	const GTreeInformerStyle& getStyle () const { return style; }
	/** The defaults: colours from the scheme and the named table, no
	 * bitmaps, brush or font. */
	void resetStyle ();
	/** The own brush, else the scheme's brush 28. */
	UBrush* getBackgroundBrush ();
	/** The own font, else the scheme's font 11 (borrowed). */
	UFont* getFont ();
	void setFont (const UFont* font);
	void setBackgroundColor (int32 namedColor);
	void setBackgroundBrush (const UBrush* brush);
	void setFolderIcons (UBitmap* closed, UBitmap* open);
	void setExpandIcons (UBitmap* first, UBitmap* second);

protected:
	GTree* tree = nullptr; ///< counted
	GTreeEntry* dropTarget = nullptr;
	int32 flags = kNoRenameMultiple;
	CmLinkedList viewers; // borrows
	GTreeInformerStyle style;

	void attachTree (GTree* tree);
};

/** Copies the colours and, with references and copies of their own, the
 * bitmaps, brush, font and scheme of source into target. */
void copyTreeInformerStyle (GTreeInformerStyle& target, const GTreeInformerStyle& source);

//------------------------------------------------------------------------
/** A part of a GTreeObjectsInformer: answers for its own kind of object. */
class GTreeObjectInfo : public GTreeInformer
{
public:
	DECLARE_CMCLASS (GTreeObjectInfo, GTreeInformer)

	GTreeObjectInfo () = default;
	GTreeObjectInfo (const GTreeObjectInfo& other) : GTreeInformer (other), owner (nullptr) {}

	/** The owning informer's tree; none without an owner. */
	GTree* getTree () override;
	GTreeInformer* getOwner () const { return owner; }
	void setOwner (GTreeInformer* informer) { owner = informer; }

private:
	GTreeInformer* owner = nullptr; ///< not counted: the owner holds the part
};

//------------------------------------------------------------------------
/** An informer made of parts, asked in list order. */
class GTreeObjectsInformer : public GTreeInformer
{
public:
	DECLARE_CMCLASS (GTreeObjectsInformer, GTreeInformer)

	GTreeObjectsInformer ();
	GTreeObjectsInformer (GTree* tree, int32 flags = kNoRenameMultiple);
	/** Copies of the parts, owned by the copy. */
	GTreeObjectsInformer (const GTreeObjectsInformer& other);
	~GTreeObjectsInformer () override;

	/** Appends a part (the list takes over the caller's reference); false
	 * for null. */
	virtual bool addObjectInfo (GTreeInformer* part);
	const CmLinkedList& getParts () const { return parts; }

	const char16* getObjectName (CmObject* object) override;
	bool renameObject (GTreeEntry* entry, const char16* text) override;
	int32 getObjectIcon (CmObject* object, bool open, UBitmap*& bitmap) override;
	bool getEntryIcon (GTreeEntry* entry, bool open, UBitmap*& bitmap) override;
	bool drawEntry (GTreeEntry* entry, UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	bool setupColumns (GTreeEntry* entry, UColumnList& columns, bool folderView) override;
	bool editCell (GTreeEntry* entry, const URect& cell, int32 column, CmObject* viewer, int32 mode) override;
	bool commitCell (GTreeEntry* entry, int32 column, UValue* value, const URect& cell) override;
	bool isFolder (CmObject* object, GTreeEntry* parent) override;
	bool acceptEntry (GTreeEntry* entry) override { return true; }
	/** Every part adds to the same list. */
	bool collectChildren (CmObject* object, CmContainer& list, int32& hints) override;
	/** 1 when a part has some, else 0 (never undecided). */
	int32 hasChildObjects (CmObject* object, bool foldersOnly) override;
	/** True when any part says so (every part is asked). */
	bool canRename (CmObject* object) override;

private:
	CmLinkedList parts; // owns

	GTreeInformer* partAt (int32 index) const { return static_cast<GTreeInformer*> (parts.at (index)); }
};
