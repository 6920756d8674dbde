// KpxBusMatrixInformer: what every page of the connections window does with
// its tree of buses, whatever buses it lists. It owns the values of the
// page's row of controls ("addBus", "expandAll", "closeAll", "moveUp",
// "moveDown"; made on first request, the informer their target), renames
// one or several selected buses with automatic numbering, moves the
// selected bus among its siblings, removes a bus after the page agreed,
// keeps the expanded rows and the column layout in the page's settings
// group, and marks the page's stored configuration as no longer chosen
// after every change (presetListValue to -1).
//
// Numbering. Adding n buses named "Mic" gives "Mic 1" ... "Mic n" (two
// digits from ten buses on: "Mic 01"); a name that ends with a number goes
// on from it ("Bus 5": "Bus 5", "Bus 6"). Renaming several selected buses
// to a text that ends with a number numbers them up from it; to a text
// that ends with a space and a capital A to Y letters them up from it
// ("Vox A", "Vox B", ...; after "Z" the others keep their names); any
// other text renames the first only. The order is the selection's in the
// tree, starting at the edited row and wrapping round.
//
// Main thread only.
#pragma once

#include "framework/tree/gtreeinformer.h"

#include "core/fstring.h"

#include <vector>

class FDefaults;
class GTreeView;
class UColumnList;
class URect;
class UValue;

class KpxBusMatrixInformer : public GTreeInformer
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxBusMatrixInformer, GTreeInformer)

	static constexpr int32 kInputsKind = 10;
	static constexpr int32 kOutputsKind = 11;
	/** The most rows an expansion state keeps. */
	static constexpr int32 kMaxExpansionBits = 65536;

	KpxBusMatrixInformer (const char16* title, int32 busKind);
	KpxBusMatrixInformer (const KpxBusMatrixInformer&) = delete;
	KpxBusMatrixInformer& operator= (const KpxBusMatrixInformer&) = delete;
	~KpxBusMatrixInformer () override;

	int32 getBusKind () const { return busKind; }
	GTreeView* getTreeView () const { return treeView; }
	/** The page's tree view (several rows selectable, renamed in place). */
	virtual GTreeView* createTreeView (const URect& frame);
	void expandAll (bool expand);
	/** The informer lets go of its tree view (the page keeps the view as
	 * long as it shows it): the view's viewer holds the informer, so the two
	 * would otherwise keep each other after the window closed. */
	void dropTreeView ();

	//--- The page's controls
	/** "addBus", "expandAll", "closeAll", "moveUp", "moveDown"; null for others. */
	UValue* getValue (const char8* name);
	/** Controls whose name the page answers; null here. */
	virtual FUnknown* getObject (const char8* name) { return nullptr; }
	virtual bool testCondition (const char8* name) { return false; }
	/** The values' presses: add (the dialog), expand, collapse, move. */
	void updateFrom (CmObject* sender, int32 message) override;

	//--- Rows
	/** Whether the object is a bus row of the page (not a pin). */
	virtual bool isBusObject (CmObject* object) const { return false; }
	/** The selected bus rows in tree order, from start (when selected) on,
	 * wrapping round to those before it. */
	void collectSelectedBuses (GTreeEntry* start, std::vector<GTreeEntry*>& rows) const;
	/** The rows become the selection (none: cleared), the first scrolled
	 * into view. */
	void selectRows (const std::vector<GTreeEntry*>& rows);
	/** Tab: the next bus row shown (Shift: the one before) becomes the
	 * selection; a letter without modifiers is taken and does nothing
	 * (no type-ahead over bus names that change as they are typed). */
	bool onEntryKey (GTreeEntry* focus, CmObject* viewer, const UKeyCode& key) override;
	/** The bus row after (or before) the row's bus among the rows shown;
	 * null at the end. */
	GTreeEntry* nextBusRow (GTreeEntry* row, bool forward) const;

	//--- Names
	/** The names of count new buses from one name (see the top). */
	static void numberNewNames (const String& name, int32 count, std::vector<String>& names);
	/** The names a batch rename gives count buses (see the top); fewer
	 * names than count when the rest keep theirs. */
	static void numberRenames (const String& text, int32 count, std::vector<String>& names);
	/** Renames the row's bus (and, with several selected, the others). */
	bool setEntryTitle (GTreeEntry* entry, const char16* text);
	bool renameObject (GTreeEntry* entry, const char16* text) override { return setEntryTitle (entry, text); }
	bool canRename (CmObject* object) override { return isBusObject (object); }
	/** The bus takes the name (its channel's, for a bus of a channel). */
	virtual bool renameBus (CmObject* bus, const String& name) { return false; }

	//--- Adding, moving, removing
	/** The add-bus dialog (name and count), then count buses numbered. */
	virtual bool runAddBusDialog ();
	virtual CmObject* addBus (int32 arrangementType, bool asChild, const char16* name) { return nullptr; }
	/** The selected bus one place up or down among its siblings (the
	 * mixer's order stays); false at the end or without a selected bus. */
	virtual bool moveBus (bool up);
	/** "moveUp" and "moveDown" on only while the selected bus has a row
	 * above it, below it (after every change of the selection). */
	void updateMoveEnabled ();
	void selectionChanged (CmObject* viewer, int32 message) override;
	/** Whether the user lets the bus go (asked when it is in use). */
	virtual bool canRemoveBus (CmObject* bus) { return true; }
	/** The selected bus after canRemoveBus; false when none or refused. */
	bool removeSelectedBus ();
	/** The row goes (its next, else previous sibling selected), then the
	 * bus: a child bus (parent given) through removeChildBus, else its
	 * channel through removeBusChannel. */
	bool removeBus (CmObject* bus, CmObject* parent);
	virtual void removeBusChannel (CmObject* bus) {}
	virtual void removeChildBus (CmObject* bus) {}
	bool isRemoving () const { return removing; }

	//--- Settings
	/** The settings group's name and version; null: the page keeps nothing. */
	virtual const char8* getSettingsName (int32& version) const { return nullptr; }
	FDefaults* getSettingsGroup () const;
	/** "Expansion State": one character per row in tree order, "1" expanded. */
	void saveExpansionState ();
	/** Expands everything, then applies a stored state (rows past its end
	 * collapse; at most kMaxExpansionBits are read). */
	void restoreExpansionState ();
	/** The state text's rows onto the tree; false for none. */
	static bool applyExpansionText (GTree& tree, const char8* text);
	static void makeExpansionText (GTree& tree, String& text);
	/** "Column": the tree view's layout (widths and order) in the group. */
	void saveColumns ();
	bool loadColumns (UColumnList& columns);

	//--- The page's stored configurations
	void setPresetListValue (UValue* value);
	UValue* getPresetListValue () const { return presetListValue; }
	/** Something changed the configuration: no stored one is chosen. */
	void configurationChanged ();

protected:
	int32 busKind;
	GTreeView* treeView = nullptr; ///< one reference
	UValue* presetListValue = nullptr; ///< one reference, or null
	bool removing = false;

	enum ValueIndex : int32
	{
		kAddBus,
		kExpandAll,
		kCloseAll,
		kMoveUp,
		kMoveDown,
		kValueCount
	};
	UValue* values[kValueCount] = {};

	/** The tree told that the entry (root: all) changed. */
	void treeChanged (GTreeEntry* entry = nullptr);
	/** The viewers let go of the rows, then the rows go (the mixer went). */
	void clearRows ();
};
