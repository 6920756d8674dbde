/*
 * Builds the services table from a list of descriptions collected once, when the definition is
 * constructed, so a service registered later needs a new definition. Cell texts and link checks
 * are borrowed from UPluginsMatrixDef after a column number is translated. Measuring, drawing,
 * clicks and the cursor all go through getDescription, getCellText and isLink, so they agree on
 * what a cell holds. The view may be null, in which case the current scheme is used and redraws
 * are skipped. Methods differ in argument order: drawCell, updateCursor and hoverCell take the
 * column first, the others the row, and both are int32, so a swap compiles.
 */
#include "framework/preferences/gservicesview.h"

#include "framework/preferences/gpluginsview.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fservicemanager.h"
#include "objects/cmarray.h"
#include "ui/app/uhtmlbrowser.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"

#include <algorithm>

DEFINE_FCLASS (UServicesMatrixDef, &UMatrixDef::metaClass, 0);

namespace {

// Indexed by the Columns enum in makeColumns: a new column needs its title at the same position.
constexpr const char8* kTitles[UServicesMatrixDef::kColumnCount] = {"Active", "Name",    "Vendor",  "File",
                                                                   "Path",   "Website", "Contact", "Version"};

/** The plug-in list's column of the same content. */
int32 pluginsColumn (int32 column)
{
	// kActive and numbers outside the enum give -1, which getCellText turns into an empty text.
	switch (column)
	{
		case UServicesMatrixDef::kName: return UPluginsMatrixDef::kName;
		case UServicesMatrixDef::kVendor: return UPluginsMatrixDef::kVendor;
		case UServicesMatrixDef::kFile: return UPluginsMatrixDef::kFile;
		case UServicesMatrixDef::kPath: return UPluginsMatrixDef::kPath;
		case UServicesMatrixDef::kWebsite: return UPluginsMatrixDef::kWebsite;
		case UServicesMatrixDef::kContact: return UPluginsMatrixDef::kContact;
		case UServicesMatrixDef::kVersion: return UPluginsMatrixDef::kVersion;
		default: return -1;
	}
}

} // namespace

UServicesMatrixDef::UServicesMatrixDef (FServiceManager* manager)
: manager (manager ? manager : FServiceManager::instance ()), descriptions (new CmArray (0, 10))
{
	// Without a process-wide manager either, the list stays empty and the page has no rows.
	if (this->manager)
		this->manager->collectDescriptions (*descriptions);
}

// The copy gets an array of its own because each destructor releases one; the descriptions in it
// are the same borrowed objects.
UServicesMatrixDef::UServicesMatrixDef (const UServicesMatrixDef& other)
: UMatrixDef (other), manager (other.manager), descriptions (new CmArray (*other.descriptions))
{
}

UServicesMatrixDef::~UServicesMatrixDef ()
{
	descriptions->release ();
}

int32 UServicesMatrixDef::countRows () const
{
	return descriptions->size ();
}

FComponentDescription* UServicesMatrixDef::getDescription (int32 row) const
{
	// Null for a row outside the list; drawCell, cellClicked and getCellText rely on this instead
	// of checking the row themselves.
	return row >= 0 && row < countRows () ? static_cast<FComponentDescription*> (descriptions->at (row)) : nullptr;
}

String UServicesMatrixDef::getCellText (int32 row, int32 column, bool shown) const
{
	String text;
	const int32 from = pluginsColumn (column);
	FComponentDescription* d = getDescription (row);
	if (!d || from < 0)
		return text;
	text = shown ? UPluginsMatrixDef::getShownText (d, from) : UPluginsMatrixDef::getColumnText (d, from);
	// The temporary copy keeps the source characters apart from the string being overwritten. A
	// text of 300 units ends with 256, one of exactly 256 is left alone.
	if (text.length () > kMaxCellText)
		text.assign (String (text).text16 (), kMaxCellText);
	return text;
}

bool UServicesMatrixDef::isLink (int32 row, int32 column) const
{
	return (column == kWebsite || column == kContact) &&
	       UPluginsMatrixDef::isLinkCell (getDescription (row), pluginsColumn (column));
}

UColumnList* UServicesMatrixDef::makeColumns () const
{
	auto* columns = new UColumnList (3);
	UScheme* scheme = view ? view->getScheme () : UScheme::getCurrent ();
	// Without a scheme each text measures 0, so a column still gets the 8 units of padding.
	auto width = [&] (int32 font, const String& text) {
		return scheme ? std::max<int32> (scheme->getFont (font).getStringWidth (text.text16 ()), 0) : 0;
	};
	for (int32 c = 0; c < kColumnCount; c++)
	{
		const String title (getTranslatedLiteral (kTitles[c]));
		if (c == kActive)
		{
			columns->addColumn (width (5, title) + 8, title.text16 (), -1, UColumnList::kOptionUntranslated);
			continue;
		}
		// Null texts are not measured; a column left without width is refused.
		// The title is read in full as well ("Version" over "1.0").
		int32 widest = width (5, title) + 8;
		// With a title 40 wide and texts 30 and 120 wide, the width goes from 48 to 128; the text
		// of 30 changes nothing.
		for (int32 row = 0; row < countRows (); row++)
			if (const String text = getCellText (row, c, true); !text.isEmpty ())
				widest = std::max (widest, width (11, text) + 8);
		columns->addColumn (widest, title.text16 (), widest, UColumnList::kOptionUntranslated);
	}
	return columns;
}

void UServicesMatrixDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	FComponentDescription* d = getDescription (row);
	if (!d || column < 0 || column >= kColumnCount)
		return;
	UScheme* scheme = view ? view->getScheme () : UScheme::getCurrent ();
	if (!scheme)
		return;
	const UFont& font = scheme->getFont (11);
	port.setFont (font);
	if (column == kActive)
	{
		URect box (cell);
		box.left += 1;
		box.top += 1;
		box.right -= 1;
		box.bottom -= 1;
		// The box is square, at the left of the cell.
		const int32 side = std::min (box.getWidth (), box.getHeight ());
		// A cell 60 wide and 16 high leaves a box of 58 by 14 after the inset, so the side is 14.
		box.right = box.left + side;
		box.bottom = box.top + side;
		port.setPen (scheme->getPen (d->isActive () ? 1 : 0));
		port.frameRect (box);
		// The mark in the texts' colour: black was lost on a dark scheme.
		if (d->isActive ())
			scheme->drawCheckMark (port, box, font.getColor ());
		return;
	}
	const bool link = isLink (row, column);
	if (link)
	{
		// The style and colour go on a copy, as the scheme's font is held by const reference. A
		// selected row keeps the normal text colour.
		UFont linkFont (font);
		linkFont.addStyle (UFont::kUnderline);
		if (!(view && view->isSelected (row)))
			linkFont.setColor (scheme->getColor (35));
		port.setFont (linkFont);
	}
	const String text = getCellText (row, column, true);
	port.drawString (text.text16 (), cell, kTextLeft, 2);
}

bool UServicesMatrixDef::cellClicked (int32 row, int32 column, bool inside)
{
	FComponentDescription* d = inside ? getDescription (row) : nullptr;
	if (!d)
		return true;
	if (column == kActive)
	{
		if (manager)
			manager->switchService (d);
		// Redrawn whatever the outcome, as drawCell reads isActive afresh: a failed start shows an
		// empty box again.
		if (view)
			view->invalidateRow (row);
	}
	else if (column == kWebsite && isLink (row, column))
	{
		// The description's full address is opened, not the shortened and cut text of the cell.
		if (GHTMLBrowser* browser = GHTMLBrowser::getInstance ())
			browser->openLink (d->getUrl ());
	}
	else if (column == kContact && isLink (row, column))
	{
		if (GHTMLBrowser* browser = GHTMLBrowser::getInstance ())
			browser->sendMail (d->getEmail (), d->getName (), nullptr);
	}
	return true;
}

void UServicesMatrixDef::updateCursor (int32 column, int32 row)
{
	UPluginsMatrixDef::showLinkCursor (view, isLink (row, column));
}

bool UServicesMatrixDef::hoverCell (int32 column, int32 row)
{
	updateCursor (column, row);
	return true;
}

void UServicesMatrixDef::setView (UMatrixView* newView)
{
	if (newView)
		newView->setRowCount (countRows ());
	UMatrixDef::setView (newView);
}

//------------------------------------------------------------------------
// FServiceManager's page
//------------------------------------------------------------------------

UMatrixView* FServiceManager::createServicesView (const URect& rect)
{
	auto* definition = new UServicesMatrixDef (this);
	if (definition->countRows () == 0)
	{
		// No view will take this definition, so its reference is dropped here.
		definition->release ();
		return nullptr;
	}
	UColumnList* columns = definition->makeColumns ();
	auto* matrix = new UMatrixView (rect, 0x180017, definition, columns, 16, 0);
	columns->release (); // the view holds its own
	matrix->setRowCount (definition->countRows ());
	matrix->setSizeMode (0xF00);
	return matrix;
}
