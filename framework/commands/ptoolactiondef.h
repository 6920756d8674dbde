// The table behind the action list of the edit-modifier preference page:
// row i is action i of one modifier set (GEditModifiers), column 0 its
// translated name, column 1 its modifier keys ("(none)" for none). Its one
// edit assigns the held modifier keys to the selected action; when another
// action of the set has that combination already the user is asked, and
// overwriting takes it away from that action, so a set edited here never
// holds one non-zero combination twice. Main thread.
#pragma once

#include "ui/controls/umatrixview.h"

class GEditModifiers;

class PToolActionDef : public UMatrixDef
{
public:
	PToolActionDef () = default;
	PToolActionDef (const PToolActionDef& other) = default;
	PToolActionDef* clone () const override { return new PToolActionDef (*this); }

	/** Shows the set (borrowed; null: none): as many rows, row 0 selected. */
	void setModifiers (GEditModifiers* set);
	GEditModifiers* getModifiers () const { return modifiers; }
	/** Gives the selected action the mask (0 clears it), asking first when
	 * another action has it. */
	void assignModifiers (int32 mask);

	/** The text of a cell: the translated action name (column 0), the
	 * translated modifier names or "(none)" (column 1); false for another
	 * column or without a set. */
	bool getCellText (int32 column, int32 row, String& text) const;
	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;

private:
	GEditModifiers* modifiers = nullptr; ///< borrowed
};
