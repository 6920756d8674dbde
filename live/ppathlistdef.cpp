/*
 * Builds the start list's rows from the shared recent-documents store and serves them to a matrix
 * view for measuring, drawing, clicks and keys. A rebuild fills one entry vector, special rows
 * first, and sets the folder flag that both measuring and drawing read, so a width measured
 * earlier may no longer fit afterwards. Clicks and keys don't open anything here: they post a
 * message to the owner, which is left to act on the selected row. The definition can be built and
 * filled before it has a view; attaching one passes it the row height and count.
 */
#include "live/ppathlistdef.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "framework/documents/gapplication.h"
#include "framework/documents/grecentdocumentpaths.h"
#include "live/vxstartupcontroller.h"
#include "storage/ffiletype.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/umatrixclient.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/utextshortening.h"
#include "ui/graphics/uscheme.h"

#include <algorithm>

MetaClass SpecialPath::metaClass (
    "SpecialPath", [] () -> FUnknown* { return static_cast<FObject*> (new SpecialPath); }, nullptr, &FPath::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PPathListDef, &UMatrixDef::metaClass, 1);

namespace {

// May still give null when there is neither a current nor a default scheme, so callers test the
// result.
UScheme* pathListScheme ()
{
	return UScheme::getCurrent () ? UScheme::getCurrent () : UScheme::getDefault ();
}

} // namespace

PPathListDef::PPathListDef (GApplication* application, VXStartupController* owner)
: application (application), owner (owner)
{
	// Without a scheme the font stays default-constructed, and row height and label widths then
	// come from that.
	if (UScheme* scheme = pathListScheme ())
		font = scheme->getFont (8);
	rebuild ();
}

bool PPathListDef::followsRecent () const
{
	// The entries hold the recent list's own paths: a path moved to the
	// front, replaced or respelled is another object at that place.
	GRecentDocumentPaths& recent = GRecentDocumentPaths::instance ();
	// Compares objects, not path text. The entries hold references to their paths, so the address
	// of a path dropped from the recent list can't be reused by a new one while it is still listed
	// here.
	size_t next = size_t (specialCount);
	for (int32 i = 0; i < recent.countPaths (); i++)
	{
		FNPath* path = recent.getPath (i);
		if (!path)
			continue;
		if (next >= entries.size () || entries[next].get () != path)
			return false;
		next++;
	}
	// Catches paths that left the end of the list, and checks the special rows. With no recent
	// paths next stays 1 and one special row is right; with one path next ends at 3 and there must
	// be two, the separator included.
	return next == entries.size () && specialCount == (next > 1 ? 2 : 1);
}

void PPathListDef::rebuild ()
{
	// The row chosen keeps its entry: rows move when the list changes under
	// the view, and "Open Selected" would open another project.
	UMatrixView* shown = getView ();
	// Holds its own reference, because clearing the entries below could otherwise destroy the
	// chosen path before it is looked up again.
	IPtr<FPath> chosen;
	if (const int32 row = shown ? shown->getFirstSelectedRow () : -1; row >= 0)
		chosen = IPtr<FPath>::share (getEntry (row));
	showFolders = false;
	entries.clear ();
	entries.push_back (adoptPtr<FPath> (new SpecialPath (getTranslatedLiteral ("New Project..."), "New")));
	GRecentDocumentPaths& recent = GRecentDocumentPaths::instance ();
	if (recent.countPaths () > 0)
		entries.push_back (adoptPtr<FPath> (new SpecialPath (SpecialPath::kSeparatorName, nullptr)));
	// Taken before any recent path is added, so it is 1 or 2 and is also the row of the first
	// recent path.
	specialCount = countEntries ();
	for (int32 i = 0; i < recent.countPaths (); i++)
	{
		FNPath* path = recent.getPath (i);
		if (!path)
			continue;
		// Stops comparing once one clash is found: /a/Song.x and /b/Song.x turn the folders on for
		// the whole list.
		for (int32 j = 0; !showFolders && j < countEntries (); j++)
			if (entries[size_t (j)]->getName () == path->getName ())
				showFolders = true;
		entries.push_back (IPtr<FPath>::share (path));
	}
	// The view must know the new count before a row is selected below, as the entry may have moved
	// to a row the old count didn't have.
	if (UMatrixView* view = getView (); view && view->getRowCount () != countEntries ())
		view->setRowCount (countEntries ());
	if (!shown || !chosen)
		return;
	// The same object matches first, then an equal path held by another object. Special entries
	// are made anew each time, so a chosen "New Project..." matches nothing and falls to row 0,
	// which is its own row.
	const auto at = std::find_if (entries.begin (), entries.end (), [&] (const IPtr<FPath>& entry) {
		return entry.get () == chosen.get () || (!dynamic_cast<SpecialPath*> (entry.get ()) &&
		                                         !dynamic_cast<SpecialPath*> (chosen.get ()) && entry->isEqual (chosen.get ()));
	});
	const int32 row = at != entries.end () ? int32 (at - entries.begin ()) : 0;
	if (shown->getFirstSelectedRow () != row)
	{
		shown->deselectAll ();
		shown->select (row);
	}
	// Needed even when the row number is unchanged, since the rows around it may now show other
	// paths.
	shown->invalidate ();
}

FPath* PPathListDef::getEntry (int32 row) const
{
	return row >= 0 && row < countEntries () ? entries[size_t (row)].get () : nullptr;
}

void PPathListDef::getLabel (int32 row, String& label) const
{
	label.assign (u"");
	FPath* entry = getEntry (row);
	if (!entry)
		return;
	if (!dynamic_cast<SpecialPath*> (entry) && application &&
	    entry->getFileType ().matches (application->getDocumentFileType ()))
	{
		entry->getNameWithoutExtension (label, false);
		return;
	}
	label.assign (entry->getName ());
}

void PPathListDef::getFolderText (int32 row, String& text) const
{
	text.assign (u"");
	FPath* entry = getEntry (row);
	if (!entry || dynamic_cast<SpecialPath*> (entry))
		return;
	text.assign (entry->getFolder ());
	text.toWideString ();
	// Strips repeated slashes but keeps a lone root: "/songs//" becomes "/songs", while "/" stays.
	while (text.length () > 1 && text.text16 ()[text.length () - 1] == u'/')
		text.remove (text.length () - 1, 1);
}

int32 PPathListDef::measureWidth () const
{
	// Measured in bold because drawCell draws labels in bold; the plain font could give too small
	// a width.
	UFont bold (font);
	bold.addStyle (UFont::kBold);
	int32 widest = 0;
	for (int32 row = 0; row < countEntries (); row++)
	{
		String label;
		getLabel (row, label);
		label.toWideString ();
		widest = std::max (widest, bold.getStringWidth (label.text16 ()) + (showFolders ? 100 : 20));
	}
	return widest;
}

int32 PPathListDef::fitWidth (int32 width, int32 needed)
{
	return width < needed ? std::min (needed, 600) : width;
}

void PPathListDef::postPerform ()
{
	FMessenger* messenger = FMessenger::instance ();
	if (owner && messenger)
		messenger->post (static_cast<CmObject*> (owner), new FMessage ("MsgPerformSelectedPathAction"));
}

//------------------------------------------------------------------------
void PPathListDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	FPath* entry = getEntry (row);
	if (!entry)
		return;
	if (entry->getName () == ConstString (SpecialPath::kSeparatorName))
	{
		const int32 y = (cell.top + cell.bottom) / 2;
		port.setPen (UPen (10));
		port.moveTo (UPoint (cell.left + 3, y));
		port.lineTo (UPoint (cell.right - 8, y));
		return;
	}
	String label;
	getLabel (row, label);
	label.toWideString ();
	if (label.isEmpty ())
		return;
	// Read before the port's font is replaced, so label and folder both keep the colour the port
	// came with.
	const UColor color = port.getFont ().getColor ();
	UFont bold (font);
	bold.addStyle (UFont::kBold);
	bold.setColor (color);
	port.setFont (bold);
	URect text (cell.left + 3, cell.top, cell.right, cell.bottom);
	port.drawString (label.text16 (), text, Graphics::kAlignLeft, 0);
	if (!showFolders)
		return;
	// With the cell's left edge at 0 and a label 120 wide, the folder starts at 3 + 120 + 10 =
	// 133. If that is past the right edge, the folder is left out.
	const int32 x = text.left + bold.getStringWidth (label.text16 ()) + 10;
	if (x >= cell.right)
		return;
	String folder;
	getFolderText (row, folder);
	UFont small (font);
	if (UScheme* scheme = pathListScheme ())
		small = scheme->getFont (11);
	small.setColor (color);
	port.setFont (small);
	URect rest (x, cell.top, cell.right, cell.bottom);
	shortenText (port, folder, rest, kShortenByWidth);
	port.drawString (folder.text16 (), rest, Graphics::kAlignLeft, 0);
}

bool PPathListDef::cellClicked (int32 row, int32 column, bool inside)
{
	UController* controller = UController::instance ();
	if (inside && row >= 0 && controller && controller->isDoubleClick ())
		postPerform ();
	return true;
}

bool PPathListDef::handleKey (const UKeyCode& key)
{
	if ((key.virtualKey == kVKeyReturn || key.virtualKey == kVKeyEnter) && key.modifiers == 0)
	{
		postPerform ();
		return true;
	}
	// The arrows step over the separator: it is no row to choose, and
	// Return on it would do nothing. Other moves are the view's own.
	UMatrixView* view = getView ();
	if ((key.virtualKey != kVKeyDown && key.virtualKey != kVKeyUp) || key.modifiers != 0 || !view)
		return false;
	// With nothing selected this stays -1, and the key goes back to the view.
	int32 selected = -1;
	for (int32 row = 0; row < countEntries () && selected < 0; row++)
		if (view->isSelected (row))
			selected = row;
	const int32 step = key.virtualKey == kVKeyDown ? 1 : -1;
	const int32 next = selected + step;
	auto* special = dynamic_cast<SpecialPath*> (getEntry (next));
	if (selected < 0 || !special || !special->isSeparator ())
		return false;
	// With rows New, separator, A: Down from row 0 finds the separator at 1 and selects 2; Up from
	// 2 selects 0.
	const int32 beyond = next + step;
	if (beyond < 0 || beyond >= countEntries ())
		return true; // nothing to choose past it: the selection stays
	view->deselectAll ();
	view->select (beyond);
	view->makeCellVisible (0, beyond);
	return true;
}

void PPathListDef::setView (UMatrixView* newView)
{
	UMatrixDef::setView (newView);
	if (!newView)
	{
		// Sent after the base class has taken the null view.
		if (owner)
			owner->updateFrom (this, 2);
		return;
	}
	// The font must be set by now: size 12 gives rows and scroll steps of 20.
	newView->setRowHeight (font.getSize () + 8);
	newView->setScrollStep (0, font.getSize () + 8);
	newView->setRowCount (countEntries ());
	newView->setVerticalPosition (0);
}

void PPathListDef::viewAttached (bool attached)
{
	UMatrixView* view = getView ();
	if (!attached || !view || !view->getClient ())
		return;
	if (UDesktop* desktop = UDesktop::instance (); desktop && desktop->getFocusView () != view->getClient ())
		desktop->focusView (view->getClient ());
}
