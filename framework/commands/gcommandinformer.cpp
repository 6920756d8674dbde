/*
 * Supplies two trees with what they show of the command manager: one lists categories and their
 * commands with the assigned keys, the other lists macros and their steps. In both, the manager
 * object itself stands for the root, and rows are told apart by casting the entry's object.
 * Children, names and key texts are read from the manager at each call, so edits there show once
 * the tree asks again. Column numbers link the methods: what setupColumns adds is what drawing,
 * tooltips and cell clicks test for.
 */
#include "framework/commands/gcommandinformer.h"

#include "components/applicationservices.h"
#include "core/textcodec.h"
#include "framework/commands/gcommanddialogs.h"
#include "framework/commands/gcommandeditcontroller.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/commands/gmacrocommand.h"
#include "framework/tree/gtree.h"
#include "objects/cmcontainer.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/graphics/udrawport.h"

DEFINE_ABSTRACT_FCLASS (GCommandInformer, &GTreeInformer::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (GMacroCommandInformer, &GTreeInformer::metaClass, 1);

namespace {

const char16* translated (const char8* text)
{
	return getTranslatedLiteral (text);
}

} // namespace

//------------------------------------------------------------------------
GCommandInformer::GCommandInformer (GTree* tree, GCommandManager& manager, int32 flags, bool keyFilter)
: GTreeInformer (tree, flags), manager (manager), keyFilter (keyFilter)
{
}

GCommandInformer::GCommandInformer (const GCommandInformer& other)
: GTreeInformer (other), manager (other.manager), keyFilter (other.keyFilter)
{
}

const char16* GCommandInformer::getObjectName (CmObject* object)
{
	if (auto* category = FCast<GCommandCategory> (object))
		return category->getTitle ().text16 ();
	if (auto* command = FCast<GCommand> (object))
		return command->getTitle ().text16 ();
	// An object that is neither a category nor a command gets no name here.
	return nullptr;
}

void GCommandInformer::keysText (const GCommandManager& manager, const GCommand& command, String& text)
{
	// Cleared first, so a command without keys leaves the text empty, which the callers test for.
	// Two keys A and B give "A; B".
	text.assign (u"");
	std::vector<GKeyCommand*> keys;
	manager.collectKeys (command.getCategory ().text8 (), command.getName ().text8 (), keys);
	for (GKeyCommand* binding : keys)
	{
		String one;
		binding->getKey ().toString (one, true);
		if (!text.isEmpty ())
			text.append (u"; ");
		text.append (one);
	}
}

// Shared by drawing and tooltip so that both show the same text. The result tells only whether the
// command is marked as unavailable, not whether there is text: with one key K such a command gives
// "K; Not available" and true, without keys "Not available" and true.
bool GCommandInformer::keysColumnText (const GCommandManager& manager, GCommand& command, String& text)
{
	keysText (manager, command, text);
	// Asked as the menus ask; only a command that can never run is marked.
	if (command.canPerformAnswer (nullptr) != GCommand::kNeverAvailable)
		return false;
	if (!text.isEmpty ())
		text.append (u"; ");
	text.append (translated ("Not available"));
	return true;
}

bool GCommandInformer::drawEntry (GTreeEntry* entry, UDrawPort& port, const URect& cell, int32 column, int32)
{
	if (!entry)
		return false;
	if (column == 1)
	{
		auto* command = FCast<GCommand> (entry->getObject ());
		// A category row has no keys: its cell counts as drawn and stays blank.
		if (!command)
			return true;
		String text;
		const bool refused = keysColumnText (manager, *command, text);
		if (text.isEmpty ())
			return true;
		if (UFont* font = getFont ())
		{
			// Dimming works on a copy, so the font from getFont keeps its colour for the other
			// rows. An alpha of 200 becomes 100.
			UFont shown (*font);
			if (refused)
			{
				UColor dimmed (shown.getColor ());
				dimmed.alpha = (uint16)(dimmed.alpha / 2);
				shown.setColor (dimmed);
			}
			port.setFont (shown);
		}
		URect moved (cell);
		// The same 3 pixels are added in getCellTooltip; change both together.
		moved.left += 3;
		// From the left: centred, a text longer than its cell lost both ends.
		port.drawString (text.text16 (), moved, kTextLeft, 0);
		return true;
	}
	if (column == 2)
	{
		drawEntryMark (entry, port, cell);
		return true;
	}
	return false;
}

bool GCommandInformer::setupColumns (GTreeEntry*, UColumnList& columns, bool)
{
	// Emptied first, as a repeated call would otherwise append a second set of columns.
	columns.removeAll ();
	columns.setFlags (columns.getFlags () & ~UColumnList::kSorting);
	columns.addColumn (200, translated ("Commands"), 50, UColumnList::kOptionUntranslated);
	// The Keys column takes its lone width when no Store column follows it.
	columns.addColumn (isStoreColumnShown () ? 200 : kKeysWidthAlone, translated ("Keys"), 50,
	                   UColumnList::kOptionUntranslated);
	// This column has index 2, which drawEntry and editCell take to be the mark column, so it must
	// stay last after Commands and Keys.
	if (isStoreColumnShown ())
		columns.addColumn (-1, translated ("Store"), 20, UColumnList::kOptionUntranslated | UColumnList::kOptionStretch);
	return true;
}

bool GCommandInformer::getCellTooltip (GTreeEntry* entry, int32 column, int32 width, String& text)
{
	auto* command = entry && column == 1 ? FCast<GCommand> (entry->getObject ()) : nullptr;
	if (!command)
		return false;
	// The text is filled in even when the answer is false. In a cell 100 wide, a text of 97 just
	// fits and one of 98 gets the tooltip; without a font nothing can be measured, so any text
	// gets it.
	keysColumnText (manager, *command, text);
	UFont* font = getFont ();
	// Drawn 3 pixels in (drawEntry): a text that ends past the cell is cut.
	return !text.isEmpty () && (!font || font->getStringWidth (text.text16 ()) + 3 > width);
}

bool GCommandInformer::editCell (GTreeEntry* entry, const URect&, int32 column, CmObject* viewer, int32)
{
	if (column != 2 || !entry || !tree)
		return false;
	toggleEntryMark (entry, viewer, false);
	return true;
}

bool GCommandInformer::isFolder (CmObject* object, GTreeEntry*)
{
	return object == &manager || FCast<GCommandCategory> (object) != nullptr;
}

bool GCommandInformer::collectChildren (CmObject* object, CmContainer& list, int32&)
{
	if (object == &manager)
	{
		for (int32 i = 0; i < manager.countCategoryObjects (); i++)
		{
			GCommandCategory* category = manager.getCategory (i);
			// With the key filter on, a null command name asks about the category as a whole, so
			// categories without keys are left out.
			if (category && (!keyFilter || manager.hasKeyCommand (category->getName ().text8 (), nullptr)))
				list.add (category);
		}
	}
	else if (auto* category = FCast<GCommandCategory> (object))
	{
		for (int32 i = 0; i < category->countCommands (); i++)
		{
			GCommand* command = category->getCommand (i);
			if (command &&
			    (!keyFilter || manager.hasKeyCommand (category->getName ().text8 (), command->getName ().text8 ())))
				list.add (command);
		}
	}
	return true;
}

//------------------------------------------------------------------------
GMacroCommandInformer::GMacroCommandInformer (GTree* tree, GCommandManager& manager, int32 flags,
                                              GCommandEditController* editor)
: GTreeInformer (tree, flags), manager (manager), editor (editor)
{
}

GMacroCommandInformer::GMacroCommandInformer (const GMacroCommandInformer& other)
: GTreeInformer (other), manager (other.manager), editor (other.editor)
{
}

// Root and step names are built in the title member, so such a pointer holds only until the next
// call that rebuilds it. A step reads like "Edit - Copy"; a macro, even as a step, shows its title
// alone.
const char16* GMacroCommandInformer::getObjectName (CmObject* object)
{
	if (object == &manager)
	{
		title.assign (translated ("Macros"));
		return title.text16 ();
	}
	auto* command = FCast<GCommand> (object);
	if (!command)
		return nullptr;
	if (FCast<GMacroCommand> (command))
		return command->getTitle ().text16 ();
	title.assign (u"");
	if (GCommandCategory* category = manager.findCategory (command->getCategory ().text8 ()))
		title.append (category->getTitle ()).append (u" - ");
	title.append (command->getTitle ());
	return title.text16 ();
}

bool GMacroCommandInformer::renameObject (GTreeEntry* entry, const char16* text)
{
	auto* macro = entry ? FCast<GMacroCommand> (entry->getObject ()) : nullptr;
	if (!macro || !text)
		return false;
	// The name's bytes are UTF-8: through the 8-bit code page a name in CJK
	// or with an emoji came out empty and the rename was refused.
	String name (text);
	name.toMultiByte (kCodePageUTF8);
	GCommand* other = manager.findCommand ("Macro", name.text8 ());
	// Finding the macro itself is no clash, so confirming an unchanged name passes this check.
	if (other && other != macro)
	{
		const char16* message =
		    translated ("This name is already used by another macro. Macro names must be unique. Please type in a new name.");
		GCommandDialogs::alert (message, 0);
		return false;
	}
	// An empty name is refused by the manager: the macro keeps its name and
	// the rename is not reported as done.
	if (!manager.renameMacro (macro, name.text8 (), text))
		return false;
	// The editor is optional. It is updated, and the change posted, only after the manager has
	// accepted the name.
	if (editor)
		editor->updateFrom (macro, kChanged);
	manager.postChange ();
	return true;
}

bool GMacroCommandInformer::canRename (CmObject*)
{
	// Says yes for every row; renameObject is what turns down rows that are not macros.
	return true;
}

bool GMacroCommandInformer::setupColumns (GTreeEntry*, UColumnList& columns, bool)
{
	columns.removeAll ();
	columns.addColumn (150, translated ("Macros"), -1, UColumnList::kOptionUntranslated);
	return true;
}

bool GMacroCommandInformer::isFolder (CmObject* object, GTreeEntry* parent)
{
	if (object == &manager)
		return true;
	// If Outer contains Twice, Twice unfolds under the root but not under Outer. collectChildren
	// does not look at the depth, so the limit rests on this answer.
	if (!FCast<GMacroCommand> (object))
		return false;
	// A macro listed inside another macro does not unfold.
	return !parent || parent->getObject () == &manager;
}

bool GMacroCommandInformer::collectChildren (CmObject* object, CmContainer& list, int32&)
{
	if (object == &manager)
	{
		// Without a "Macro" category the root simply has no children.
		if (GCommandCategory* macros = manager.findCategory ("Macro"))
			for (int32 i = 0; i < macros->countCommands (); i++)
				list.add (macros->getCommand (i));
	}
	else if (auto* macro = FCast<GMacroCommand> (object))
	{
		// A command used twice is added twice, which keeps a child's index equal to its step
		// index.
		for (int32 i = 0; i < macro->countSteps (); i++)
			list.add (macro->getStep (i));
	}
	return true;
}

bool GMacroCommandInformer::acceptsDrop (CmObject*, CmObject* target)
{
	// Only the target decides; the dragged object is not looked at.
	return FCast<GMacroCommand> (target) != nullptr;
}
