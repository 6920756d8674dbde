/*
 * Shows the registered components of one category as a sortable table, on its own, in a modal
 * dialog or on a preference page, and exports them as XML. The table definition takes a snapshot
 * of the registry's descriptions and instance counts; drawing, tips, clicks and sorting work on
 * those rows, while the export reads the registry again. The view owns the column list and listens
 * to it, so a changed sort column or direction comes back through updateFrom and reorders the
 * rows. A rebuild leaves the rows in registry order, so the view sorts after it. An informer,
 * where one is given, adds instance counts, further columns, export attributes and the Update
 * button.
 */
#include "framework/preferences/gpluginsview.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fxmlwriter.h"
#include "core/buffer.h"
#include "core/fmessage.h"
#include "objects/cmdate.h"
#include "ui/app/uhtmlbrowser.h"
#include "ui/controls/ufileselector.h"
#include "ui/menus/umenu.h"
#include "ui/controls/umatrixclient.h"
#include "storage/fpath.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/views/ulinkview.h"
#include "ui/controls/utextbutton.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/utextshortening.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

DEFINE_FCLASS (UPluginsMatrixDef, &UMatrixDef::metaClass, 0);
DEFINE_FCLASS (GPluginsView, &UBaseView::metaClass, 0);

namespace {

/** Case-insensitive order of two texts: -1, 0 or +1. */
int32 pluginsCompareTexts (const String& a, const String& b)
{
	return ConstString (a).compare (ConstString (b), -1, 1);
}

int32 pluginsTextWidth (const String& text)
{
	UScheme* scheme = UScheme::getCurrent ();
	return scheme ? std::max<int32> (scheme->getFont (5).getStringWidth (text.text16 ()), 0) : 0;
}

/** The width a column needs to show its title whole in the header: the
 * title in the header's font and 12 pixels more (the label's inset of 5,
 * the 5 its clip keeps free and 2 to spare). */
int32 pluginsHeaderWidth (const String& title)
{
	UScheme* scheme = UScheme::getCurrent ();
	return scheme ? std::max<int32> (scheme->getFont (13).getStringWidth (title.text16 ()), 0) + 12 : 0;
}

// The fallback stands in both when there is no scheme and when the scheme's size is zero or
// negative, so the layout never gets an empty margin or row height from the scheme.
int32 pluginsSchemeSize (int32 index, int32 fallback)
{
	UScheme* scheme = UScheme::getCurrent ();
	const int32 size = scheme ? scheme->getSize (index) : 0;
	return size > 0 ? size : fallback;
}

/** The view's own columns: title, the widths of fitted columns and what
 * leaves the title out. */
struct PluginsColumn
{
	const char8* title;
	int32 width;   ///< 0: fitted
	int32 minimum; ///< -1: none
	bool contentsOnly;
};
// The position in this table is the column number: build reads entry c and passes the same c to
// getColumnText. An entry moved here without its column constant would put a title over another
// column's texts.
constexpr PluginsColumn kPluginsColumns[] = {
    {"Active", 17, -1, false},     {"Instances", 20, -1, false}, {"Name", 0, 50, false},
    {"Vendor", 0, 50, false},      {"File", 0, 50, false},       {"Path", 0, 5, false},
    {"Category", 0, 50, false},    {"Version", 0, 50, false},    {"SDK", 0, 50, false},
    {"Website", 0, 50, true},      {"Contact", 0, 50, true},
};

} // namespace

//------------------------------------------------------------------------
// UPluginsMatrixDef
//------------------------------------------------------------------------

UPluginsMatrixDef::UPluginsMatrixDef (const char8* theCategory, IPlugInfoInformer* theInformer)
: category (theCategory ? theCategory : ""),
  informer (theInformer)
{
	rebuild ();
}

UPluginsMatrixDef::UPluginsMatrixDef (const UPluginsMatrixDef& other)
: UMatrixDef (other),
  category (other.category),
  informer (other.informer),
  rows (other.rows)
{
}

UPluginsMatrixDef::~UPluginsMatrixDef () = default;

// Takes a new snapshot in registry order, so whoever calls it has to sort again. The instance
// counts are read here once and stay as they are until the next rebuild. Without a registry or a
// category the table has no rows.
void UPluginsMatrixDef::rebuild ()
{
	rows.clear ();
	FComponentRegistry* registry = FComponentRegistry::instance ();
	const int32 count = registry && !category.isEmpty () ? registry->countInCategory (category.text8 ()) : 0;
	// Null descriptions are skipped, so there can be fewer rows than count; a row number is
	// therefore not a registry index. Each row shares ownership of its description and keeps it
	// alive until the rows are cleared.
	for (int32 i = 0; i < count; i++)
		if (FComponentDescription* description = registry->getDescriptionAt (category.text8 (), i))
			rows.push_back ({sharePtr (description), informer ? informer->countInstances (description) : 0});
	if (view)
		view->setRowCount (countRows ());
}

// Null for a row out of range, which the drawing, tip, click and hover methods use as their only
// range check. The pointer is borrowed from the row and is not to be kept across a rebuild.
FComponentDescription* UPluginsMatrixDef::getDescription (int32 row) const
{
	return row >= 0 && row < countRows () ? rows[size_t (row)].description.get () : nullptr;
}

int32 UPluginsMatrixDef::getInstanceCount (int32 row) const
{
	return row >= 0 && row < countRows () ? rows[size_t (row)].instances : 0;
}

// The full text of a column, used for sorting, tips, fitting the widths and the exported folder.
// The Active, Instances and informer columns have no text here and give an empty one.
String UPluginsMatrixDef::getColumnText (const FComponentDescription* d, int32 column)
{
	String text;
	if (!d)
		return text;
	switch (column)
	{
		case kName: text.assign (d->getName ()); break;
		case kVendor: text.assign (d->getVendor ()); break;
		case kFile: text.assign (d->getFileName ()); break;
		case kPath:
			// A location the description names itself wins over the folder worked out from its
			// file.
			if (!d->location.isEmpty ())
				text.assign (d->location);
			else if (FPath* file = d->getPath (); file && file->getFullPath (text))
			{
				// The folder of the file.
				const int32 slash = text.findLastChar (-1, u'/');
				// Keeps everything up to and including the last slash; the step below then drops
				// that slash. "/work/Components/A.so" has it at 16, so 17 characters stay and
				// "/work/Components" is the result. The temporary String keeps the source
				// characters alive while text is rewritten.
				text.assign (String (text).text16 (), slash >= 0 ? slash + 1 : 0);
			}
			// A lone "/" has length 1 and is kept, so a file in the root folder still shows a
			// path.
			if (text.length () > 1 && text.text16 ()[text.length () - 1] == u'/')
				text.assign (String (text).text16 (), text.length () - 1);
			break;
		case kCategory: text.assign (d->subCategories); break;
		case kVersion: text.assign (d->version); break;
		case kSdk: text.assign (d->sdkVersion); break;
		case kWebsite: text.assign (d->getUrl ()); break;
		case kContact: text.assign (d->getEmail ()); break;
		default: break;
	}
	return text;
}

void UPluginsMatrixDef::sortBy (int32 column, bool descending)
{
	// The rules of a row's order: the informer's columns as the informer
	// says (names when it leaves it open), the instance column by count,
	// the name column by name, the others by their texts; ties by name,
	// ascending whatever the direction.
	auto byName = [] (const Row& a, const Row& b) {
		return pluginsCompareTexts (String (a.description->getName ()), String (b.description->getName ()));
	};
	auto order = [&] (const Row& a, const Row& b) -> int32 {
		if (column >= kInformerColumns)
		{
			// The informer is told the direction and answers with the final order, so its result
			// is not negated here as the table's own comparisons are.
			const int32 result =
			    informer ? informer->compare (a.description.get (), b.description.get (), column - kInformerColumns,
			                                  descending)
			             : 0;
			return result != 0 ? result : byName (a, b);
		}
		if (column == kInstances)
		{
			// With counts 3 and 1, descending gives 1 - 3 = -2 and puts the 3 first; ascending
			// gives +2 and puts it last.
			if (a.instances != b.instances)
				return descending ? b.instances - a.instances : a.instances - b.instances;
			return byName (a, b);
		}
		if (column == kName)
			return descending ? -byName (a, b) : byName (a, b);
		// The operands are swapped for the Active column: an active a against an inactive b gives
		// 0 - 1 = -1, so active components come first in ascending order.
		const int32 result = column == kActive
		                         ? int32 (b.description->isActive ()) - int32 (a.description->isActive ())
		                         : pluginsCompareTexts (getColumnText (a.description.get (), column),
		                                                getColumnText (b.description.get (), column));
		if (result != 0)
			return descending ? -result : result;
		return byName (a, b);
	};
	// The sort is stable, so rows equal in both the column and the name keep the order they had
	// before.
	std::stable_sort (rows.begin (), rows.end (), [&] (const Row& a, const Row& b) { return order (a, b) < 0; });
	if (view)
		view->invalidateRow (-1);
}

void UPluginsMatrixDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	FComponentDescription* d = getDescription (row);
	if (!d)
		return;
	// The colour is asked for with the table's own column number, for built-in columns too. The
	// informer's other cell methods get the number counted from kInformerColumns.
	if (const UColor* color = informer ? informer->getCellColor (d, column) : nullptr)
	{
		port.setBrush (UBrush (*color));
		port.drawRect (cell);
	}
	if (UScheme* scheme = view ? view->getScheme () : UScheme::getCurrent ())
		port.setFont (scheme->getFont (11));
	if (column >= kInformerColumns)
	{
		if (informer)
			informer->drawCell (port, cell, d, column - kInformerColumns, view);
		return;
	}
	if (column == kActive)
	{
		// A square box centred in the cell, however wide its title made it.
		const int32 side = std::max<int32> (std::min (cell.getWidth (), cell.getHeight ()) - 4, 1);
		// In a cell 30 wide and 16 high the side is 16 - 4 = 12, so the box starts 9 pixels from
		// the left and 2 from the top. The lower limit of 1 keeps a box in cells of 4 pixels or
		// less.
		const int32 left = cell.left + (cell.getWidth () - side) / 2;
		const int32 top = cell.top + (cell.getHeight () - side) / 2;
		const URect box (left, top, left + side, top + side);
		port.frameRect (box);
		if (d->isActive ())
		{
			port.moveTo (UPoint (box.left + 2, box.top + box.getHeight () / 2));
			port.lineTo (UPoint (box.left + box.getWidth () / 2, box.bottom - 2));
			port.lineTo (UPoint (box.right - 2, box.top + 2));
		}
		return;
	}
	String text;
	if (column == kInstances)
	{
		// The count comes from the snapshot, not from the informer. Without an informer it is 0 in
		// each row, so the column shows dashes.
		const int32 count = getInstanceCount (row);
		count > 0 ? text.format ("%d", (int)count) : text.assign ("-");
	}
	else
		text = getShownText (d, column);
	// A web site or contact that opens on a click reads as a link.
	if (isLinkCell (d, column))
		if (UScheme* scheme = view ? view->getScheme () : UScheme::getCurrent ())
		{
			// The underline and colour go onto a copy, so the scheme's font stays plain for the
			// other cells. A selected row keeps the font's own colour and only gets the underline.
			UFont linkFont (scheme->getFont (11));
			linkFont.addStyle (UFont::kUnderline);
			if (!(view && view->isSelected (row)))
				linkFont.setColor (scheme->getColor (35));
			port.setFont (linkFont);
		}
	URect r (cell);
	// getCellTip passes the same 2 pixels to cutsText; the two have to change together, or tips
	// appear for texts that fit or stay away for texts that are cut.
	r.left += 2;
	// A path its column cuts keeps its first folders and its last one in
	// sight ("/work/.../Components"); the whole path is the cell's tip.
	if (column == kPath)
		shortenText (port, text, r, kShortenPath);
	port.drawString (text.text16 (), r, kTextLeft, 0);
}

// A tip is given only for a text its column cuts. Active and Instances match neither branch, so
// their text stays empty and they have no tip.
bool UPluginsMatrixDef::getCellTip (int32 column, int32 row, String& text)
{
	text.assign (u"");
	FComponentDescription* d = getDescription (row);
	if (!d)
		return false;
	if (column >= kInformerColumns)
	{
		if (!informer || !informer->getCellText (d, column - kInformerColumns, text))
			text.assign (u"");
	}
	else if (column >= kName && column <= kContact)
		text = getColumnText (d, column);
	// The room drawCell gives the text: the column less its 2-pixel start.
	if (!cutsText (column, text.text16 (), 2))
		text.assign (u"");
	return !text.isEmpty ();
}

bool UPluginsMatrixDef::cellClicked (int32 row, int32 column, bool inside)
{
	// The click counts as handled either way; whether the row changed is of interest only to
	// onCellClick, which redraws it itself.
	if (inside)
		onCellClick (row, column);
	return true;
}

// Returns true only when the click changed what the row shows. Opening a link, a menu or the
// name's action gives false and causes no redraw here.
bool UPluginsMatrixDef::onCellClick (int32 row, int32 column)
{
	FComponentDescription* d = getDescription (row);
	if (!d)
		return false;
	bool changed = false;
	if (column == kActive)
	{
		// A component in use is not switched off.
		if (informer && informer->countInstances (d) > 0)
			return false;
		// The use check above asks the informer afresh, because the row's own count may be out of
		// date since the last rebuild. Without an informer nothing holds the switch back.
		d->setActive (!d->isActive ());
		changed = true;
	}
	else if (column == kInstances)
	{
		if (informer)
			showInstances (d, row);
	}
	else if (column == kName)
	{
		if (informer)
			informer->nameClicked (d, view);
	}
	else if (column == kWebsite)
	{
		// The browser opens web and mail links only (and an address without
		// a scheme as a web address), as one argument, never through a shell.
		GHTMLBrowser* browser = GHTMLBrowser::getInstance ();
		if (browser && isLinkCell (d, column))
			browser->openLink (d->getUrl ());
	}
	else if (column == kContact)
	{
		GHTMLBrowser* browser = GHTMLBrowser::getInstance ();
		if (browser && isLinkCell (d, column))
			browser->sendMail (d->getEmail (), d->getName (), nullptr);
	}
	else if (column >= kInformerColumns && informer)
		changed = informer->cellClicked (view, d, column - kInformerColumns, false);
	// Only this row is redrawn and the table is not sorted again, so a row switched while sorting
	// by Active stays where it was clicked.
	if (changed && view)
		view->invalidateRow (row);
	return changed;
}

// Needs an informer: it is used without a check, and onCellClick calls this only when there is
// one. The items carry tag 0 and no target, so the menu merely lists the names.
void UPluginsMatrixDef::showInstances (const FComponentDescription* d, int32 row)
{
	std::vector<String> names;
	informer->collectInstances (d, names);
	if (names.empty ())
		return;
	auto menu = adoptPtr (new UMenu);
	for (const String& name : names)
		menu->appendItem (name.text16 (), 0, nullptr);
	// Under the cell, in screen coordinates.
	UPoint where;
	URect cell;
	UMatrixClient* client = view ? view->getClient () : nullptr;
	if (client && view->getCellRect (kInstances, row, cell))
	{
		where = UPoint (cell.left, cell.bottom);
		client->localToScreen (where);
	}
	menu->popup (where);
}

bool UPluginsMatrixDef::isWebAddress (const char16* text)
{
	if (!text)
		return false;
	const std::u16string s (text);
	const size_t colon = s.find (u':');
	if (colon == 0)
		return false;
	const size_t slash = s.find (u'/');
	// The size check guards substr, which throws when its start lies past the end: in "x/" the
	// slash is at 1 and the start would be 3 in a text of 2. A start exactly at the end is allowed
	// and gives an empty rest.
	const std::u16string rest = slash == std::u16string::npos ? s : (slash + 2 <= s.size () ? s.substr (slash + 2) : u"");
	if (rest.empty ())
		return false;
	const size_t dot = rest.rfind (u'.');
	return dot == std::u16string::npos || dot + 1 < rest.size ();
}

// The one test behind the underline, the hand cursor and the click, so a cell that looks like a
// link is also one that opens.
bool UPluginsMatrixDef::isLinkCell (const FComponentDescription* d, int32 column)
{
	if (!d)
		return false;
	if (column == kWebsite)
		return d->getUrl () && *d->getUrl () && isWebAddress (d->getUrl ());
	if (column == kContact)
		return d->getEmail () && GHTMLBrowser::isValidMailAddress (d->getEmail ());
	return false;
}

String UPluginsMatrixDef::getShownText (const FComponentDescription* d, int32 column)
{
	String text = getColumnText (d, column);
	const char16* prefix = column == kWebsite ? u"http://" : column == kContact ? u"mailto:" : nullptr;
	if (prefix && text.length () >= 7 && std::char_traits<char16>::compare (text.text16 (), prefix, 7) == 0)
		text.assign (String (text).text16 () + 7);
	return text;
}

void UPluginsMatrixDef::showLinkCursor (UView* target, bool overLink)
{
	if (!target)
		return;
	if (overLink)
		target->setCursorByName ("pointhand");
	else
		target->restoreCursor ();
}

bool UPluginsMatrixDef::hoverCell (int32 column, int32 row)
{
	// A row out of range has no description and so is no link, which puts the normal cursor back
	// when the pointer leaves the rows.
	showLinkCursor (view, isLinkCell (getDescription (row), column));
	return true;
}

void UPluginsMatrixDef::appendXmlEscaped (std::string& out, const char16* text)
{
	if (!text || !*text)
		return;
	// Control characters are not allowed in XML: they become blanks.
	std::u16string clean (text);
	// Tabs and line breaks fall below 0x20 too and become blanks, so an escaped value stays on one
	// line.
	for (char16& c : clean)
		if (c < 0x20 || c == 0xFFFE || c == 0xFFFF)
			c = u' ';
	Buffer buffer;
	if (appendEscaped16 (buffer, clean.c_str ()))
		out.append (static_cast<const char*> (buffer.getAddress ()), buffer.getFillSize ());
}

namespace {

// With always set, a missing value still writes the attribute, as vendor="" for instance;
// otherwise it is left out. The name goes out unescaped and has to be a valid attribute name
// already.
void appendXmlAttribute (std::string& out, const char8* name, const char16* value, bool always)
{
	if (!always && (!value || !*value))
		return;
	out += " ";
	out += name;
	out += "=\"";
	UPluginsMatrixDef::appendXmlEscaped (out, value);
	out += "\"\r";
}

} // namespace

// Walks the registry rather than the rows, so the export has the registry's order whatever the
// table is sorted by, and takes in components registered since the last rebuild.
void UPluginsMatrixDef::writeXml (std::string& out) const
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	const int32 count = registry && !category.isEmpty () ? registry->countInCategory (category.text8 ()) : 0;
	int32 n = 0;
	for (int32 i = 0; i < count; i++)
	{
		FComponentDescription* d = registry->getDescriptionAt (category.text8 (), i);
		if (!d)
			continue;
		// The number rises only for descriptions that are written, so skipped null entries leave
		// no gaps.
		out += "<!-- " + std::to_string (++n) + " ============================ -->\r";
		out += "<PlugInfo \r";
		appendXmlAttribute (out, "name", d->getName (), true);
		// The temporary String lives until the call returns, which is long enough because the
		// value is copied into out; its text pointer must not be kept beyond this statement.
		appendXmlAttribute (out, "subCategories", String (d->subCategories).text16 (), false);
		appendXmlAttribute (out, "vendor", d->getVendor (), true);
		appendXmlAttribute (out, "version", String (d->version).text16 (), false);
		appendXmlAttribute (out, "SDKVersion", String (d->sdkVersion).text16 (), false);
		appendXmlAttribute (out, "vendorUrl", d->getUrl (), false);
		appendXmlAttribute (out, "vendorContact", d->getEmail (), false);
		char id[FUID::kStringSize] = {};
		d->getClassId ().toString (id);
		out += " classID=\"";
		out += id;
		out += "\"\r";
		String folder = getColumnText (d, kPath);
		appendXmlAttribute (out, "folderName", folder.text16 (), false);
		appendXmlAttribute (out, "filename", d->getFileName (), false);
		if (informer)
		{
			// The informer writes its own attributes, already in attribute
			// form (numbers and its own texts).
			String extra;
			informer->writeExportAttributes (extra, d);
			if (!extra.isEmpty ())
				out += extra.text8 ();
		}
		out += "/>\r\r";
	}
}

//------------------------------------------------------------------------
// GPluginsView
//------------------------------------------------------------------------

GPluginsView::GPluginsView () : UBaseView (URect (0, 0, 100, 100), 253, nullptr)
{
	build (URect (0, 0, 100, 100), nullptr, false);
}

GPluginsView::GPluginsView (const URect& size, const char8* category, bool detailed, IPlugInfoInformer* theInformer)
: UBaseView (size, 253, nullptr),
  informer (theInformer)
{
	// build reads the informer, so the initializer list has to set it first.
	build (size, category, detailed);
}

GPluginsView::GPluginsView (const GPluginsView& other) : UBaseView (other), informer (other.informer)
{
	const URect size (0, 0, other.getFrame ().getWidth (), other.getFrame ().getHeight ());
	// Whether a view is detailed is not stored but read off its columns: a plain view stops at
	// kFile + 1 of them, so more means detailed.
	build (size, other.definition ? other.definition->getCategory ().text8 () : nullptr,
	       other.columns && other.columns->count () > UPluginsMatrixDef::kFile + 1);
}

GPluginsView::~GPluginsView ()
{
	// The column list and the value are counted and may outlive this view. Both are told to forget
	// it, so that no later change is sent to a destroyed object.
	if (columns)
		columns->removeDependent (this);
	if (updateValue)
	{
		updateValue->setTarget (nullptr, 0, false);
		updateValue->release ();
	}
}

void GPluginsView::build (const URect& size, const char8* category, bool detailed)
{
	setSizeMode (0xF00);
	const int32 m = pluginsSchemeSize (0, 4);
	definition = new UPluginsMatrixDef (category, informer);

	// The columns: a plain view stops after the file, a detailed one goes on
	// to the contact and then takes the informer's.
	columns = adoptPtr (new UColumnList (27));
	const int32 last = detailed ? UPluginsMatrixDef::kContact : UPluginsMatrixDef::kFile;
	for (int32 c = 0; c <= last; c++)
	{
		const PluginsColumn& spec = kPluginsColumns[c];
		const String title (getTranslatedLiteral (spec.title));
		int32 width = spec.width;
		if (width == 0)
		{
			// Fits the column to its widest text plus 4 pixels, then holds it between its minimum
			// and 300. A title of 30 and a longest name of 120 give max (32, 124) = 124; a name of
			// 400 gives 300. This happens once, when the view is built; a later rebuild leaves the
			// widths alone.
			width = spec.contentsOnly ? 0 : pluginsTextWidth (title) + 2;
			for (int32 row = 0; row < definition->countRows (); row++)
				width = std::max (width, pluginsTextWidth (UPluginsMatrixDef::getColumnText (
				                                 definition->getDescription (row), c)) +
				                             4);
			width = std::clamp (width, std::max (spec.minimum, 1), 300);
		}
		columns->addColumn (width, title.text16 (), spec.minimum,
		                    UColumnList::kOptionUntranslated | (c == 0 ? UColumnList::kOptionNotSortable : 0));
	}
	// The informer's columns come after the table's own, since the definition recognises them by
	// numbers from kInformerColumns upwards. A plain view leaves them out even when it has an
	// informer.
	if (detailed && informer)
		informer->addColumns (*columns);
	// Every column at least as wide as its title: asked for 30 pixels, the
	// informer's "Latency" and "Prefetchable" read "Late" and "Pref", and
	// "Active" and "Instances" at 17 and 20 read "A" and "In".
	for (int32 position = 0; position < columns->count (); position++)
		if (UColumn* column = columns->columnAt (position))
			column->setWidth (std::max (column->getWidth (), pluginsHeaderWidth (column->getDisplayTitle ())));

	int32 top = 0;
	if (informer)
	{
		// The view keeps the creation reference and gives it up in its destructor. Without an
		// informer there is neither value nor button, and the table starts at the top.
		updateValue = new UValue;
		updateValue->setTarget (this, kUpdateTag, false);
		updateButton = new UTextButton (URect (m, m, m, m), updateValue, String (getTranslatedLiteral ("Update")).text16 (), 0);
		updateButton->sizeToContent ();
		// Sized about its empty rectangle's centre: back to (m, m), else
		// the button's left half ran off the page ("pdate").
		const URect sized = updateButton->getFrame ();
		updateButton->setFrame (URect (m, m, m + sized.getWidth (), m + sized.getHeight ()), false);
		addView (updateButton);
		int32 tallest = updateButton->getFrame ().getHeight ();
		if (UView* header = informer->getHeaderView ())
		{
			const URect& frame = header->getFrame ();
			const int32 left = updateButton->getFrame ().right + m;
			header->setFrame (URect (left, m, left + frame.getWidth (), m + frame.getHeight ()), false);
			tallest = std::max (tallest, frame.getHeight ());
			addView (header);
		}
		// A margin above and one below the taller of button and header: with a margin of 4, a
		// button of 20 and a header of 30 the table starts at 38.
		top = 2 * m + tallest;
	}
	definition->addRef (); // the matrix view takes this one over
	// The bottom is at least top + 1, so the table keeps a height of one pixel when the view is
	// lower than its button row.
	matrix = new UMatrixView (URect (0, top, size.getWidth (), std::max (size.getHeight (), top + 1)), 524311,
	                          definition, columns.get (), 16, 4);
	const int32 rowHeight = pluginsSchemeSize (7, 16);
	matrix->setRowHeight (rowHeight);
	matrix->setRowCount (definition->countRows ());
	matrix->setSizeMode (0xF00);
	addView (matrix);
	// From here on definition is a borrowed pointer, valid only as long as the matrix view keeps
	// its reference.
	definition->release (); // the view's reference holds it

	// Listening starts only now that the definition exists: a sort change leads to sortRows, which
	// uses the definition without a check.
	columns->addDependent (this);
	columns->setSortColumn (UPluginsMatrixDef::kName);
	sortRows ();
	String settings;
	// The category is part of the name, so tables of different categories have separate column
	// settings.
	settings.format ("Plug-In Information Columns : %s", category ? category : "");
	columns->setSettingsName (settings.text8 ());
}

void GPluginsView::sortRows ()
{
	definition->sortBy (columns->getSortColumn (), columns->isDescending ());
}

void GPluginsView::updateFrom (CmObject* sender, int32 message)
{
	if (columns && sender == columns.get ())
	{
		// Other changes to the columns, such as a width, leave the order of the rows alone and
		// need no sorting.
		if (columns->getFlags () & (UColumnList::kSortColumnChanged | UColumnList::kSortDirectionChanged))
		{
			sortRows ();
			invalidate ();
		}
		return;
	}
	if (sender && sender == updateValue)
	{
		// A 0 is the value being reset, not a press.
		if (updateValue->getValue () == 0)
			return;
		// Reset before the work starts, so that the next press changes the value again.
		updateValue->setValue (0);
		// The order matters: the rescan brings the registry up to date, the informer then
		// refreshes against it, and only then does the rebuild read descriptions and counts from
		// both. Sorting comes last because the rebuild drops the order.
		FComponentRegistry* registry = FComponentRegistry::instance ();
		if (registry)
			registry->rescanModules ();
		if (informer)
			informer->refresh ();
		// Bundles this rescan could not load, each told once.
		if (registry)
			registry->tellRefusedModules ();
		definition->rebuild ();
		sortRows ();
		invalidate ();
		return;
	}
	UBaseView::updateFrom (sender, message);
}

int32 GPluginsView::handleMessage (FMessage* message)
{
	if (message->hasId ("ContextMenu"))
	{
		// The item's target is this view, so the questions and the choice carrying kExportTag
		// arrive in the two branches below.
		if (auto* menu = FCast<UMenu> (message->getCmObject ("Menu")))
			menu->appendItem (getTranslatedLiteral ("Export"), kExportTag, this);
		return 1;
	}
	// The export item asks before the menu shows it: it can be chosen.
	if (message->hasId ("MenuCanSelect") && message->getInt ("Tag") == kExportTag)
		return 1;
	if (message->hasId ("MenuSelect") && message->getInt ("Tag") == kExportTag)
	{
		exportList ();
		return 1;
	}
	return UBaseView::handleMessage (message);
}

std::string GPluginsView::exportText (const char16* date) const
{
	std::string out = "<!-- =============================== -->\r";
	out += "<!-- Plugins Information : ";
	// Built apart from out, so that breaking up double hyphens touches the name and the date but
	// not the comment's own delimiters. "---" first becomes "- --", and the search from the same
	// place then makes it "- - -".
	std::string comment;
	UPluginsMatrixDef::appendXmlEscaped (comment, getName ().text16 ());
	comment += " (";
	UPluginsMatrixDef::appendXmlEscaped (comment, date);
	comment += ")";
	// "--" may not stand inside a comment.
	for (size_t at = comment.find ("--"); at != std::string::npos; at = comment.find ("--", at))
		comment.replace (at, 2, "- -");
	out += comment + " -->\r";
	out += "<!-- =============================== -->\r\r";
	out += "<PlugList category=\"";
	UPluginsMatrixDef::appendXmlEscaped (out, definition ? definition->getCategory ().text16 () : u"");
	out += "\">\r";
	if (definition)
		definition->writeXml (out);
	out += "</PlugList>\r";
	return out;
}

bool GPluginsView::exportList ()
{
	static const FFileType xmlType (u"Korvathen XML File", u"TEXT", u"xml", nullptr, u"text/xml");
	String proposed;
	proposed.assign (getName ());
	proposed.append (u"-Info.xml");
	auto path = IPtr<FNPath>::adopt (
	    UFileSelector::saveFile (getTranslatedLiteral ("Choose Location"), proposed.text16 (), xmlType));
	if (!path)
		return false;
	String date;
	CmDate today;
	today.setToday ();
	today.formatLocalized (date, 1);
	// The whole text is ready before the file is opened. Binary mode writes its bytes, carriage
	// returns included, without translation.
	const std::string bytes = exportText (date.text16 ());
	std::FILE* file = std::fopen (path->fullPath ().text8 (), "wb");
	if (!file)
		return false;
	const bool written = std::fwrite (bytes.data (), 1, bytes.size (), file) == bytes.size ();
	// fclose stands first so that the file is closed even after a short write. It also flushes
	// what is still buffered, so a write error may show only in its result.
	return std::fclose (file) == 0 && written;
}

//------------------------------------------------------------------------
DEFINE_ABSTRACT_FCLASS (GPluginsDialog, &UModalDialog::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (GPluginsPreference, &GPreference::metaClass, 1);

namespace
{

String& pluginsLinkAddress ()
{
	// Created on first use, so the address can be set during static initialisation too. There is
	// one address for all dialogs.
	static String address;
	return address;
}

} // namespace

GPluginsDialog::GPluginsDialog (const URect& size, const char16* title, const char8* category)
: UModalDialog (size, 1, title)
{
	UScheme* scheme = getScheme ();
	const int32 m = scheme ? scheme->getSize (0) : 8;
	const int32 rowHeight = scheme ? scheme->getSize (1) : 20;
	const URect& client = getClientRect ();
	const String& address = getLinkAddress ();
	// Room for one row and a margin. In a client area 400 high, with a margin of 8 and rows of 20,
	// the table ends at 364 and the link starts at 372.
	const int32 linkRoom = address.isEmpty () ? 0 : rowHeight + m;
	pluginsView = new GPluginsView (URect (m, m, client.getWidth () - m, client.getHeight () - m - linkRoom), category,
	                                true, nullptr);
	addView (pluginsView);
	if (!address.isEmpty ())
	{
		const String text (getTranslatedLiteral ("Get more Plug-Ins!"));
		const int32 top = client.getHeight () - m - rowHeight;
		int32 width = 100;
		if (scheme)
			width = std::max (scheme->getFont (1).getStringWidth (text.text16 ()), int32 (1));
		linkView = ULinkView::createTextLink (URect (m, top, m + width, top + rowHeight), text.text16 (), address.text16 ());
		linkView->setSizeMode (0x800);
		addView (linkView);
	}
	buildStandardLayout (1, -1, nullptr);
}

void GPluginsDialog::run (const char8* category, const char16* title)
{
	auto* dialog = new GPluginsDialog (URect (0, 0, 600, 400), title, category);
	dialog->runModal (); // closing gives up the creation reference
}

void GPluginsDialog::setLinkAddress (const char16* address)
{
	// Dialogs read the address while they are built, so a change shows only in those opened
	// afterwards.
	pluginsLinkAddress ().assign (address ? address : u"");
}

const String& GPluginsDialog::getLinkAddress ()
{
	return pluginsLinkAddress ();
}

void GPluginsDialog::updateFrom (CmObject* sender, int32 message)
{
	if (auto* value = FCast<UValue> (sender); value && value->getTag () == 1 && value->getValue () != 0)
	{
		// The close is posted rather than done here, because this runs inside the notification of
		// a value the dialog's own controls use.
		UWindow::postClose (this);
		return;
	}
	UModalDialog::updateFrom (sender, message);
}

//------------------------------------------------------------------------
GPluginsPreference::GPluginsPreference (const char16* name, const char8* category)
: GPreference (name), pluginCategory (category ? category : "")
{
}

UView* GPluginsPreference::createView (const URect& rect)
{
	URect r (rect);
	// Widened from the left edge: 10 to 210 becomes 10 to 310, so the view can be wider than the
	// rectangle asked for.
	if (r.getWidth () < 300)
		r.right = r.left + 300;
	// No informer is passed, so the page has no Update button, shows dashes for the instances and
	// lets Active be switched without a use check.
	view = new GPluginsView (r, pluginCategory.c_str (), true, nullptr);
	return view;
}
