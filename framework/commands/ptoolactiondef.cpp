/*
 * Reads and edits one borrowed GEditModifiers set for a matrix view. setModifiers stores the set
 * and resizes the view; after that, drawCell gets its text from getCellText, which reads the set
 * anew on each call, so an edit only has to invalidate the rows it changed.
 */
#include "framework/commands/ptoolactiondef.h"

#include "components/applicationservices.h"
#include "framework/commands/geditmodifiers.h"
#include "framework/commands/gcommanddialogs.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/udrawport.h"
#include "ui/translation/utranslator.h"

namespace {

String translatedActionName (const GEditModifiers& set, int32 row)
{
	const char8* name = set.getModifierName (row);
	return String (translateText16 (String (name ? name : "").text16 ()));
}

} // namespace

void PToolActionDef::setModifiers (GEditModifiers* set)
{
	modifiers = set;
	if (!view)
		return;
	view->invalidate ();
	UWindow* window = view->getWindow ();
	// Remembered so that the last step restores the previous state and does not end a collection
	// that a caller had already begun.
	const bool collecting = window && window->isCollectingUpdates ();
	if (window)
		window->collectUpdates (true);
	view->setRowCount (set ? set->countModifiers () : 0);
	view->selectRow (0);
	if (window)
		window->collectUpdates (collecting);
}

void PToolActionDef::assignModifiers (int32 mask)
{
	if (!modifiers)
		return;
	const int32 selected = view ? view->getFirstSelectedRow () : -1;
	// Mask 0 skips the search, since several actions may be without modifiers at once.
	if (mask != 0)
		for (int32 row = 0; row < modifiers->countModifiers (); row++)
		{
			if (row == selected || modifiers->getModifierAt (row) != mask)
				continue;
			String message;
			message.formatWide (getTranslatedLiteral ("This modifier combination is used by %s.\nDo you want to overwrite it?"),
			                    translatedActionName (*modifiers, row).text16 ());
			const int32 answer = GCommandDialogs::alert (message.text16 (), 1, getTranslatedLiteral ("Overwrite"),
			                                             getTranslatedLiteral ("Cancel"));
			// Only button 1 goes on. Cancel and an alert closed without a button return here,
			// before either action has been changed.
			if (answer != 1)
				return;
			modifiers->setModifierAt (row, 0);
			if (view)
				view->invalidateRow (row);
			// One conflict is all there can be while the set holds no non-zero combination twice,
			// so the search ends here.
			break;
		}
	if (modifiers->setModifierAt (selected, mask) && view)
		view->invalidateRow (selected);
}

bool PToolActionDef::getCellText (int32 column, int32 row, String& text) const
{
	if (!modifiers || column < 0 || column > 1)
		return false;
	const bool exists = row >= 0 && row < modifiers->countModifiers ();
	if (column == 0)
	{
		text = exists ? translatedActionName (*modifiers, row) : String ();
		return true;
	}
	const int32 mask = exists ? modifiers->getModifierAt (row) : 0;
	if (mask == 0)
	{
		text.assign (getTranslatedLiteral ("(none)"));
		return true;
	}
	UKeyCode key;
	// A key code with modifiers and no key makes toString give the modifier names alone.
	key.modifiers = uint8 (mask);
	key.toString (text, true, true);
	return true;
}

void PToolActionDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	String text;
	if (getCellText (column, row, text))
		port.drawString (text.text16 (), cell, 1, 4);
}
