#include "framework/preferences/gpluginsview.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "storage/fpath.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/utextbutton.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/values/uvalue.h"

#include <algorithm>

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

void UPluginsMatrixDef::rebuild ()
{
	rows.clear ();
	FComponentRegistry* registry = FComponentRegistry::instance ();
	const int32 count = registry && !category.isEmpty () ? registry->countInCategory (category.text8 ()) : 0;
	for (int32 i = 0; i < count; i++)
		if (FComponentDescription* description = registry->getDescriptionAt (category.text8 (), i))
			rows.push_back ({sharePtr (description), informer ? informer->countInstances (description) : 0});
	if (view)
		view->setRowCount (countRows ());
}

FComponentDescription* UPluginsMatrixDef::getDescription (int32 row) const
{
	return row >= 0 && row < countRows () ? rows[size_t (row)].description.get () : nullptr;
}

int32 UPluginsMatrixDef::getInstanceCount (int32 row) const
{
	return row >= 0 && row < countRows () ? rows[size_t (row)].instances : 0;
}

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
			if (!d->location.isEmpty ())
				text.assign (d->location);
			else if (FPath* file = d->getPath (); file && file->getFullPath (text))
			{
				// The folder of the file.
				const int32 slash = text.findLastChar (-1, u'/');
				text.assign (String (text).text16 (), slash >= 0 ? slash + 1 : 0);
			}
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
			const int32 result =
			    informer ? informer->compare (a.description.get (), b.description.get (), column - kInformerColumns,
			                                  descending)
			             : 0;
			return result != 0 ? result : byName (a, b);
		}
		if (column == kInstances)
		{
			if (a.instances != b.instances)
				return descending ? b.instances - a.instances : a.instances - b.instances;
			return byName (a, b);
		}
		if (column == kName)
			return descending ? -byName (a, b) : byName (a, b);
		const int32 result = column == kActive
		                         ? int32 (b.description->isActive ()) - int32 (a.description->isActive ())
		                         : pluginsCompareTexts (getColumnText (a.description.get (), column),
		                                                getColumnText (b.description.get (), column));
		if (result != 0)
			return descending ? -result : result;
		return byName (a, b);
	};
	std::stable_sort (rows.begin (), rows.end (), [&] (const Row& a, const Row& b) { return order (a, b) < 0; });
	if (view)
		view->invalidateRow (-1);
}

void UPluginsMatrixDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	FComponentDescription* d = getDescription (row);
	if (!d)
		return;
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
		URect box (cell);
		box.left += 2;
		box.top += 2;
		box.right -= 2;
		box.bottom -= 2;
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
		const int32 count = getInstanceCount (row);
		count > 0 ? text.format ("%d", (int)count) : text.assign ("-");
	}
	else
		text = getColumnText (d, column);
	URect r (cell);
	r.left += 2;
	port.drawString (text.text16 (), r, kTextLeft, 0);
}

bool UPluginsMatrixDef::cellClicked (int32 row, int32 column, bool inside)
{
	if (inside)
		onCellClick (row, column);
	return true;
}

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
		d->setActive (!d->isActive ());
		changed = true;
	}
	else if (column == kName)
	{
		if (informer)
			informer->nameClicked (d, view);
	}
	else if (column >= kInformerColumns && informer)
		changed = informer->cellClicked (view, d, column - kInformerColumns, false);
	if (changed && view)
		view->invalidateRow (row);
	return changed;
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
	build (size, category, detailed);
}

GPluginsView::GPluginsView (const GPluginsView& other) : UBaseView (other), informer (other.informer)
{
	const URect size (0, 0, other.getFrame ().getWidth (), other.getFrame ().getHeight ());
	build (size, other.definition ? other.definition->getCategory ().text8 () : nullptr,
	       other.columns && other.columns->count () > UPluginsMatrixDef::kFile + 1);
}

GPluginsView::~GPluginsView ()
{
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
	if (detailed && informer)
		informer->addColumns (*columns);

	int32 top = 0;
	if (informer)
	{
		updateValue = new UValue;
		updateValue->setTarget (this, kUpdateTag, false);
		updateButton = new UTextButton (URect (m, m, m, m), updateValue, String (getTranslatedLiteral ("Update")).text16 (), 0);
		updateButton->sizeToContent ();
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
		top = 2 * m + tallest;
	}
	definition->addRef (); // the matrix view takes this one over
	matrix = new UMatrixView (URect (0, top, size.getWidth (), std::max (size.getHeight (), top + 1)), 524311,
	                          definition, columns.get (), 16, 4);
	const int32 rowHeight = pluginsSchemeSize (7, 16);
	matrix->setRowHeight (rowHeight);
	matrix->setRowCount (definition->countRows ());
	matrix->setSizeMode (0xF00);
	addView (matrix);
	definition->release (); // the view's reference holds it

	columns->addDependent (this);
	columns->setSortColumn (UPluginsMatrixDef::kName);
	sortRows ();
	String settings;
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
		if (columns->getFlags () & (UColumnList::kSortColumnChanged | UColumnList::kSortDirectionChanged))
		{
			sortRows ();
			invalidate ();
		}
		return;
	}
	if (sender && sender == updateValue)
	{
		if (updateValue->getValue () == 0)
			return;
		updateValue->setValue (0);
		if (FComponentRegistry* registry = FComponentRegistry::instance ())
			registry->rescanModules ();
		if (informer)
			informer->refresh ();
		definition->rebuild ();
		sortRows ();
		invalidate ();
		return;
	}
	UBaseView::updateFrom (sender, message);
}
