#include "pool/search/psearchview.h"

#include "pool/ppool.h"
#include "pool/preview/paudiopreviewcontroller.h"
#include "pool/search/pmediafilters.h"
#include "pool/search/pmediafilterview.h"
#include "pool/search/pmediasearch.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/pregionclip.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/files/audiofile.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/textcodec.h"
#include "storage/fattributes.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "ui/base/ugeometry.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/utextbutton.h"
#include "ui/graphics/udrawport.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "ui/values/uvalue.h"

#include <algorithm>
#include <ctime>
#include <string_view>

MetaClass PFileFinderDef::metaClass ("PFileFinderDef", nullptr, nullptr, &UMatrixDef::metaClass, 0);
MetaClass PSearchView::metaClass ("PSearchView", nullptr, nullptr, &UBaseView::metaClass, 0);

namespace {

constexpr const char8* kSearchViewGroup = "PMediaSearch";
constexpr int32 kSearchButtonTag = 4001;
constexpr int32 kImportButtonTag = 4002;
constexpr int32 kLocationTag = 4003;
constexpr size_t kSearchViewMaxPaths = 4;

PAudioClip* searchViewClipOf (CmObject* result)
{
	if (auto* region = FCast<PRegionClip> (result))
		return FCast<PAudioClip> (region->getClip ());
	return FCast<PAudioClip> (result);
}

} // namespace

//------------------------------------------------------------------------
// PFileFinderDef
//------------------------------------------------------------------------

void PFileFinderDef::formatByteSize (int64 bytes, String& text)
{
	if (bytes <= 1024)
	{
		text.format ("%d %s", int32 (std::max<int64> (bytes, 0)), String (getTranslatedLiteral ("Bytes")).text8 ());
		return;
	}
	static const char8* const kUnits[] = {"KB", "MB", "GB", "TB"};
	double size = double (bytes);
	int32 unit = -1;
	while (size > 1024 && unit < 3)
	{
		size /= 1024;
		unit++;
	}
	String name (getTranslatedLiteral (kUnits[unit]));
	name.toMultiByte (kCodePageUTF8);
	text.format ("%.2f %s", size, name.text8 () ? name.text8 () : "");
}

bool PFileFinderDef::cellText (CmObject* result, int32 column, String& text)
{
	PAudioClip* clip = searchViewClipOf (result);
	if (!clip)
		return false;
	text.assign (u"");
	switch (column)
	{
		case 0:
			if (auto* region = FCast<PRegionClip> (result); region && region->getRegion ())
				text.assign (region->getRegion ()->getName () ? region->getRegion ()->getName () : u"");
			else if (FPath* path = clip->getContentPath (0))
				text.assign (path->getName ());
			else
				text.assign (clip->getNameText () ? clip->getNameText () : u"");
			break;
		case 1:
			if (!clip->getLengthText (text))
				text.assign (u"");
			break;
		case 2: text.format ("%.3f kHz", double (clip->getSampleRate ()) / 1000.0); break;
		case 3: text.format ("%d bits", clip->getSampleSize ()); break;
		case 4:
		{
			ASpeakerArrangement arrangement;
			arrangement.setGenericChannels (std::max (clip->getChannelCount (), 1));
			if (AudioFile* file = clip->getPlainFile ())
				file->getSpeakerArrangement (arrangement);
			text.assign (arrangement.getTypeName ());
			break;
		}
		case 5:
		{
			const std::time_t seconds = std::time_t (PAudioAttributeFilter::fileTimeOf (*clip));
			std::tm local {};
			char buffer[64] = {};
			if (seconds > 0 && localtime_r (&seconds, &local) && std::strftime (buffer, sizeof (buffer), "%x   %H:%M", &local))
				text.assign (buffer);
			break;
		}
		case 6: formatByteSize (PAudioAttributeFilter::fileSizeOf (*clip), text); break;
		case 7:
			if (FPath* path = clip->getContentPath (0))
				text.assign (path->getFolder ());
			break;
		default: return false;
	}
	return true;
}

bool PFileFinderDef::cellClicked (int32 row, int32 column, bool inside)
{
	// Keyboard moves of the focus row report (row, -1, false): no click.
	if (!inside || row < 0)
		return true;
	PSearchView* owner = nullptr;
	for (UView* v = view; v && !owner; v = v->getParent ())
		owner = FCast<PSearchView> (v);
	UController* controller = UController::instance ();
	if (owner && controller && controller->isDoubleClick ())
		owner->importSelected ();
	return true;
}

void PFileFinderDef::fitColumns (CmObject* result)
{
	UColumnList* columns = view ? view->getColumns () : nullptr;
	if (!columns || !result)
		return;
	String text;
	// The name cell draws no icon, so both texts get 10 pixels of room.
	for (int32 column : {0, 7})
	{
		if (!cellText (result, column, text))
			return;
		const int32 width = getTextWidth (text.text16 (), false) + 10;
		if (UColumn* c = columns->findColumn (column); c && width > c->getWidth ())
			columns->setColumnWidth (column, width);
	}
}

void PFileFinderDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	const auto& results = search.getResults ();
	if (row < 0 || row >= int32 (results.size ()))
		return;
	String text;
	if (!cellText (results[size_t (row)].get (), column, text))
		return;
	URect r (cell);
	r.left += 3;
	r.right -= 3;
	const bool right = column >= 1 && column <= 4 ? true : column == 6;
	port.drawString (text.text16 (), r, right ? kTextRight : kTextLeft, 0);
}

//------------------------------------------------------------------------
// PSearchView
//------------------------------------------------------------------------

PSearchView::PSearchView (const URect& rect, PPool* pool)
: UBaseView (rect, 0, getTranslatedLiteral ("Find Media")),
  pool (pool),
  search (adoptPtr (new PMediaSearch (pool))),
  player (adoptPtr (new PAudioPreviewController ("Media Search View"))),
  location (adoptPtr (new UMenuValue (nullptr, UMenuValue::kTagMode))),
  searchValue (adoptPtr (new UValue)),
  importValue (adoptPtr (new UValue))
{
	const int32 width = rect.getWidth (), height = rect.getHeight ();
	search->addDependent (this);
	searchValue->setTarget (this, kSearchButtonTag, false);
	importValue->setTarget (this, kImportButtonTag, false);
	location->setTarget (this, kLocationTag, false);
	FDefaults* group = FDefaultPool::instance ().findGroup (kSearchViewGroup, 0, true);

	// The location menu and the buttons on top.
	buildLocationMenu ();
	addView (new UOptionMenu (URect (8, 8, 200, 30), 0, location.get (), nullptr));
	searchButton = new UTextButton (URect (208, 8, 300, 30), searchValue.get (), getTranslatedLiteral ("Search"), 0);
	addView (searchButton);
	importButton = new UTextButton (URect (308, 8, 400, 30), importValue.get (), getTranslatedLiteral ("Import"), 0);
	importButton->setEnabled (false);
	addView (importButton);

	// The filter rows, restored from the stored setup or one name row.
	filterView = new PMediaFilterView (URect (8, 38, width - 8, 140), pool, this);
	auto* setup = group ? FCast<FAttributes> (group->getObject ("FilterSetup")) : nullptr;
	if (!setup || !filterView->restorePreset (filterView, setup))
		filterView->addRow (0, nullptr);
	addView (filterView);

	// The results and the player below them.
	auto* columns = new UColumnList (11);
	struct Column
	{
		const char8* title;
		int32 width, minimum;
	};
	for (const Column& c : {Column {"Name", 100, 50}, Column {"Length", 50, 20}, Column {"Sample Rate", 75, 30},
	                        Column {"Bits", 50, 20}, Column {"Channels", 50, 20}, Column {"Date", 100, 50},
	                        Column {"Bytes", 75, 30}, Column {"Path", 250, 100}})
		columns->addColumn (c.width, String (getTranslatedLiteral (c.title)).text16 (), c.minimum);
	resultList = new UMatrixView (URect (8, 148, width - 8, std::max (height - 80, 160)), 0x200100017ull,
	                              new PFileFinderDef (*search), columns, -1, 0);
	columns->release ();
	resultList->addDependent (this);
	resultList->getColumns ()->addDependent (this);
	addView (resultList);
	if (UView* controls = player->createView (URect (8, std::max (height - 72, 168), width - 8, height - 8)))
		addView (controls);

	int32 chosen = 0;
	if (group)
		group->getInt ("Location", chosen);
	location->setValue (chosen == 1 ? kLocalDrivesTag : kSearchPoolTag);
	locationChanged ();
}

PSearchView::~PSearchView ()
{
	search->detach ();
	search->removeDependent (this);
	if (resultList)
	{
		resultList->removeDependent (this);
		resultList->getColumns ()->removeDependent (this);
	}
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kSearchViewGroup, 0, true))
	{
		group->setInt ("Location", poolMode ? 0 : 1);
		if (filterView)
			group->setObject ("FilterSetup", filterView->createPresetAttributes (filterView));
	}
	for (UValue* value : {searchValue.get (), importValue.get (), static_cast<UValue*> (location.get ())})
		value->setTarget (nullptr, 0, false);
}

void PSearchView::addSearchPath (const FNPath& folder)
{
	searchPaths.push_back (adoptPtr (new FNPath (folder)));
	if (searchPaths.size () > kSearchViewMaxPaths)
		searchPaths.erase (searchPaths.begin ());
	buildLocationMenu ();
	location->setValue (kFirstPathTag + int32 (searchPaths.size ()) - 1);
	locationChanged ();
}

void PSearchView::buildLocationMenu ()
{
	UMenu* menu = location->getMenu ();
	menu->removeAll ();
	menu->appendItem (getTranslatedLiteral ("Search Pool"), kSearchPoolTag, nullptr);
	menu->appendItem (new UCommandMenuItem (UMenu::kSeparatorTitle, 0, nullptr, 0));
	menu->appendItem (getTranslatedLiteral ("Local Drives"), kLocalDrivesTag, nullptr);
	for (size_t i = 0; i < searchPaths.size (); i++)
	{
		String text;
		searchPaths[i]->getFullPath (text);
		menu->appendItem (text.text16 (), kFirstPathTag + int32 (i), nullptr);
	}
	menu->appendItem (new UCommandMenuItem (UMenu::kSeparatorTitle, 0, nullptr, 0));
	menu->appendItem (getTranslatedLiteral ("Select Search Path..."), kSelectPathTag, nullptr);
	location->updateRange ();
}

void PSearchView::locationChanged ()
{
	const int32 tag = location->getValue ();
	if (tag == kSelectPathTag)
	{
		String title (getTranslatedLiteral ("Select Search Path..."));
		auto chosen = IPtr<FNPath>::adopt (FNFileSystem::instance ().selectFolder (title.text16 (), nullptr));
		if (chosen)
			for (size_t i = 0; i < searchPaths.size (); i++)
				if (searchPaths[i]->isEqual (chosen.get ()))
				{
					location->setValue (kFirstPathTag + int32 (i));
					locationChanged ();
					return;
				}
		if (chosen)
		{
			addSearchPath (*chosen);
			return;
		}
		int32 back = kSearchPoolTag;
		for (size_t i = 0; i < searchPaths.size (); i++)
			if (searchPaths[i].get () == selectedPath)
				back = kFirstPathTag + int32 (i);
		location->setValue (back);
		locationChanged ();
		return;
	}
	poolMode = tag == kSearchPoolTag;
	selectedPath = tag >= kFirstPathTag && tag - kFirstPathTag < int32 (searchPaths.size ())
	                   ? searchPaths[size_t (tag - kFirstPathTag)].get ()
	                   : nullptr;
}

void PSearchView::startSearch ()
{
	if (search->isSearching ())
		return;
	auto filter = adoptPtr (new PMediaFilter);
	filterView->collectFilters (*filter);
	search->setFilter (filter.get ());
	search->clearResults ();
	player->setClip (nullptr);
	filterView->setRowsSearching (false);
	if (poolMode)
	{
		search->searchPool (); // ends at once (kSearchFinished)
		if (auto* def = FCast<PFileFinderDef> (resultList->getDefinition ()))
			for (const auto& result : search->getResults ())
				def->fitColumns (result.get ());
		return;
	}
	searchButton->setName (getTranslatedLiteral ("Stop"));
	if (!search->startDiskSearch (selectedPath))
		finishSearch ();
}

void PSearchView::finishSearch ()
{
	filterView->setRowsSearching (true);
	searchButton->setName (getTranslatedLiteral ("Search"));
	resultList->setRowCount (int32 (search->getResults ().size ()));
}

int32 PSearchView::importSelected ()
{
	if (!pool)
		return 0;
	int32 imported = 0;
	const auto& results = search->getResults ();
	for (int32 row = 0; row < int32 (results.size ()); row++)
		if (resultList->isSelected (row))
			if (PAudioClip* clip = searchViewClipOf (results[size_t (row)].get ()))
			{
				std::vector<IPtr<PMediaDescriptor>> made;
				if (pool->importMedium (clip, nullptr, made))
					imported++;
			}
	return imported;
}

int32 PSearchView::handleMessage (FMessage* message)
{
	if (message && std::string_view (message->getId ()) == "StartSearch")
	{
		startSearch ();
		return 1;
	}
	return UBaseView::handleMessage (message);
}

void PSearchView::updateFrom (CmObject* sender, int32 message)
{
	if (sender == search.get ())
	{
		if (message == PMediaSearch::kSearchFinished)
			finishSearch ();
		else
		{
			// One result arrived from the disk search.
			if (auto* def = FCast<PFileFinderDef> (resultList->getDefinition ()))
				def->fitColumns (search->getLastFound ());
			resultList->setRowCount (int32 (search->getResults ().size ()));
		}
		return;
	}
	if (UColumnList* columns = resultList->getColumns (); sender == columns)
	{
		// A click on a column's title: the results sort by it (negative: descending).
		if (columns->getFlags () & (UColumnList::kSortColumnChanged | UColumnList::kSortDirectionChanged))
		{
			const int32 key = columns->getSortColumn () + 1;
			search->setSortKey ((columns->getFlags () & UColumnList::kDescending) ? -key : key);
			resultList->invalidate ();
		}
		return;
	}
	if (sender == resultList)
	{
		// The first selected result: Import follows it, a clip is auditioned.
		const int32 row = resultList->getFirstSelectedRow ();
		const auto& results = search->getResults ();
		CmObject* result = row >= 0 && row < int32 (results.size ()) ? results[size_t (row)].get () : nullptr;
		importButton->setEnabled (result != nullptr);
		if (PAudioClip* clip = searchViewClipOf (result); clip && clip != player->getClip ())
			player->setClip (clip);
		return;
	}
	auto* value = FCast<UValue> (sender);
	if (!value)
		return UBaseView::updateFrom (sender, message);
	switch (value->getTag ())
	{
		case kSearchButtonTag:
			if (search->isSearching ())
				search->requestStop ();
			else
				startSearch ();
			break;
		case kImportButtonTag: importSelected (); break;
		case kLocationTag: locationChanged (); break;
		default: break;
	}
}
