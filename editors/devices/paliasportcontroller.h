// The missing-ports dialog: the skin's template "MissingPortsDialog" with a
// PAliasPortController. It lists the alias ports that still hold
// connections (one PPortMapping row each: the interface's inputs first,
// then its outputs, each side by type and subtype; "I/O" tells the side as
// the interface has it), under each row the ports the missing one was connected to,
// and lets the user choose a replacement port for each ("Mapped Ports",
// a port choice that offers neither alias ports nor the devices the missing
// port fed) and whether to remember it ("Map Always"). Confirming moves the
// connections of every mapped alias port to its replacement and remembers
// the chosen "Map Always" pairs as ID mappings of the port registry.
//
// While the dialog is open the controller hears "Idle": a row whose alias
// port lost its connections (its device came back) goes; with no row left
// the dialog closes.
//
// runMissingPortsDialog is what the program installs as the registry's
// missing-ports dialog (PPortRegistry::setMissingPortsDialog).
//
// Main thread only.
#pragma once

#include "framework/tree/gtreeinformer.h"
#include "values/fcontroller.h"

#include <vector>
#include "ui/base/ugeometry.h"

class GTree;
class PAliasPort;
class PPort;
class URect;

/** One row: an alias port (counted), the chosen replacement (borrowed,
 * none: unmapped) and whether the choice is remembered. */
class PPortMapping : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (PPortMapping, CmObject)

	explicit PPortMapping (PAliasPort* alias);
	PPortMapping (const PPortMapping& other);
	PPortMapping& operator= (const PPortMapping&) = delete;
	~PPortMapping () override;

	PAliasPort* getAliasPort () const { return alias; }
	PPort* target = nullptr;
	bool mapAlways = false;

private:
	PAliasPort* alias;
};

class PAliasPortController;

/** The rows' texts, bitmaps, columns, cells and clicks. */
class PAliasPortInformer : public GTreeInformer
{
public:
	DECLARE_ABSTRACT_CMCLASS (PAliasPortInformer, GTreeInformer)

	enum Columns : int32
	{
		kMissingColumn = 0,
		kDirectionColumn = 1,
		kMappedColumn = 2,
		kMapAlwaysColumn = 3
	};

	PAliasPortInformer (GTree* tree, PAliasPortController* owner);

	/** A mapping: the alias port's display name; a connected port: its
	 * device's name, else its display name; the controller "Missing Ports". */
	const char16* getObjectName (CmObject* object) override;
	/** A mapping of an audio or MIDI port: the skin's "bmAudioTrack" or
	 * "bmMidiTrack" (1); none (-1) otherwise or without it. */
	int32 getObjectIcon (CmObject* object, bool open, UBitmap*& bitmap) override;
	/** "Missing Ports" 250, "I/O" 35 (at least 30), "Mapped Ports" 150,
	 * "Map Always" 80. */
	bool setupColumns (GTreeEntry* entry, UColumnList& columns, bool folderView) override;
	/** Columns 1 to 3 of a mapping's row; false otherwise (the tree draws). */
	bool drawEntry (GTreeEntry* entry, UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** Clicks (modes 0 and 1) of columns 2 and 3 of a mapping's row. */
	bool editCell (GTreeEntry* entry, const URect& cell, int32 column, CmObject* viewer, int32 mode) override;
	bool canRename (CmObject*) override { return false; }
	bool canDrag (CmObject*, bool) override { return false; }

	/** Column 2: the port choice of the row pops up at the screen point; a
	 * pick becomes the target. Column 3 with a target toggles "Map Always".
	 * True when handled. */
	bool onEntryClick (GTreeEntry* entry, int32 column, const UPoint& screenPoint);

private:
	PAliasPortController* owner; // borrowed: the owner keeps the informer
	String text;
};

class PAliasPortController : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PAliasPortController, FController)

	/** A row for every alias port of the list, in the standard port order
	 * (ports that compare equal keep their order); becomes an idle client. */
	explicit PAliasPortController (const std::vector<PAliasPort*>& ports);
	PAliasPortController (const PAliasPortController&) = delete;
	PAliasPortController& operator= (const PAliasPortController&) = delete;
	~PAliasPortController () override;

	int32 countMappings () const { return static_cast<int32> (mappings.size ()); }
	PPortMapping* getMapping (int32 index) const;
	/** The query the replacement choice of a row uses: the alias port's
	 * direction and type, without the ports of the devices it fed. */
	void makeTargetQuery (const PPortMapping& mapping, class PPortQuery& query) const;

	/** Every mapping with a target: the target takes the alias port's
	 * connections; "Map Always" with IDs on both sides is remembered. */
	void applyMappings ();

	/** "Mappings": the tree view of the rows. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	CmObject* createView (const char8* name, const URect& rect);
	/** "modal apply": applyMappings. "Idle": rows whose alias port has no
	 * connection left go; the dialog closes when none is left. */
	int32 handleMessage (FMessage* message) override;

	GTree* getTree () const { return tree; }
	PAliasPortInformer* getInformer () const { return informer; }
	/** Builds the rows of the tree again (after a change of the mappings). */
	void refreshTree ();

	/** The registry's missing-ports dialog: the template "MissingPortsDialog"
	 * run modally over a controller for the ports. */
	static void runMissingPortsDialog (void* context, const std::vector<PAliasPort*>& missing);

private:
	std::vector<PPortMapping*> mappings; // one reference each
	GTree* tree = nullptr;               // counted
	PAliasPortInformer* informer = nullptr;
	bool idleClient = false;

	void fillTree ();
};
