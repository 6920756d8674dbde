// The command manager shown in trees: GCommandInformer lists the categories
// and their commands with the columns "Commands", "Keys" and the optional
// check column "Store" (marks which commands a key-command preset stores);
// GMacroCommandInformer lists the macros with their steps and renames macros
// in place. Both borrow the manager, the tree's root object. Main thread.
#pragma once

#include "core/fstring.h"
#include "framework/tree/gtreeinformer.h"

class GCommand;
class GCommandEditController;
class GCommandManager;

class GCommandInformer : public GTreeInformer
{
public:
	DECLARE_ABSTRACT_CMCLASS (GCommandInformer, GTreeInformer)

	/** Informer flag: the "Store" column is left out. */
	static constexpr int32 kHideStoreColumn = 0x10;

	/** keyFilter: only categories and commands with key commands are listed. */
	GCommandInformer (GTree* tree, GCommandManager& manager, int32 flags, bool keyFilter);
	GCommandInformer (const GCommandInformer& other);

	GCommandManager& getCommandManager () const { return manager; }
	bool isStoreColumnShown () const { return (flags & kHideStoreColumn) == 0; }

	const char16* getObjectName (CmObject* object) override;
	/** Column 1: the command's keys joined by "; "; column 2: the Store mark. */
	bool drawEntry (GTreeEntry* entry, UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** "Commands", "Keys" and, unless hidden, "Store"; not sortable. Without
	 * "Store" the Keys column takes the width the dialog's tree gives beside
	 * the commands (kKeysWidthAlone). */
	bool setupColumns (GTreeEntry* entry, UColumnList& columns, bool folderView) override;
	/** The Keys column of the dialog without "Store": the tree's width (560)
	 * less the commands' 200, a scroll bar and the frame. */
	static constexpr int32 kKeysWidthAlone = 330;
	/** The Keys text of a command's row that its cell cuts, whole. */
	bool hasCellTooltips () override { return true; }
	bool getCellTooltip (GTreeEntry* entry, int32 column, int32 width, String& text) override;
	/** A click in column 2 toggles the entry's mark and the marks below it
	 * (with any modifier held: the whole tree's). */
	bool editCell (GTreeEntry* entry, const URect& cell, int32 column, CmObject* viewer, int32 mode) override;
	bool isFolder (CmObject* object, GTreeEntry* parent) override;
	bool collectChildren (CmObject* object, CmContainer& list, int32& hints) override;

	/** The keys of the command as one text ("Command+C; F2"), translated. */
	static void keysText (const GCommandManager& manager, const GCommand& command, String& text);
	/** The Keys column of a command's row: its keys, and "Not available"
	 * after them when a receiver answers that the command can never run
	 * (GCommand::kNeverAvailable; the menus grey it, and a key given to it
	 * only tells so). True for such a command, whose text is drawn dimmed.
	 * A command refused only for now (Save with nothing changed) is not. */
	static bool keysColumnText (const GCommandManager& manager, GCommand& command, String& text);

private:
	GCommandManager& manager;
	bool keyFilter;
};

class GMacroCommandInformer : public GTreeInformer
{
public:
	DECLARE_ABSTRACT_CMCLASS (GMacroCommandInformer, GTreeInformer)

	/** editor: told after a rename (may be null). */
	GMacroCommandInformer (GTree* tree, GCommandManager& manager, int32 flags, GCommandEditController* editor);
	GMacroCommandInformer (const GMacroCommandInformer& other);

	/** The manager: "Macros"; a macro: its title; a step: "<category> - <title>". */
	const char16* getObjectName (CmObject* object) override;
	/** Macros only; a name another macro has is refused with an alert. */
	bool renameObject (GTreeEntry* entry, const char16* text) override;
	bool canRename (CmObject* object) override;
	bool setupColumns (GTreeEntry* entry, UColumnList& columns, bool folderView) override;
	/** The manager; a macro unless it is listed inside another macro. */
	bool isFolder (CmObject* object, GTreeEntry* parent) override;
	/** The macros (category "Macro"), or a macro's steps. */
	bool collectChildren (CmObject* object, CmContainer& list, int32& hints) override;
	bool acceptsDrop (CmObject* dragged, CmObject* target) override;

	void setEditor (GCommandEditController* controller) { editor = controller; }

private:
	GCommandManager& manager;
	GCommandEditController* editor;
	String title;
};
