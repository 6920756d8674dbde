/*
 * Builds the Find Media view: filter rows, a location menu, buttons and a player on the left, the
 * results on the right. The menu decides between pool and disk. startSearch () gathers the rows'
 * filters and starts the search; its reports come back through updateFrom (), which adds rows as
 * results arrive and calls finishSearch () at the end. The list's definition reads the results
 * straight from the search, so the row count has to follow them. Location, recent folders and
 * filter rows are loaded by the constructor and stored by the destructor.
 */
#include "pool/search/psearchview.h"

#include "pool/ppool.h"
#include "pool/preview/paudiopreviewcontroller.h"
#include "pool/search/pmediafilters.h"
#include "pool/search/pmediafilterview.h"
#include "pool/search/pmediafinder.h"
#include "pool/search/pmediasearch.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/pregionclip.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "audioformats/files/audiofile.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/textcodec.h"
#include "storage/fattributes.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "ui/base/ugeometry.h"
#include "objects/cmarray.h"
#include "objects/cmlinkedlist.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ulabel.h"
#include "ui/desktop/udesktop.h"
#include "ui/dnd/udatapackage.h"
#include "ui/dnd/udragpack.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/utextbutton.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "values/uvalue.h"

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

// A region stands for the clip it lies in: the columns other than the name, the preview and the
// import all work on that clip. Null means that the result leads to no clip.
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
	// Up to and including 1024 the plain count is shown, a negative size as 0.
	if (bytes <= 1024)
	{
		text.format ("%d %s", int32 (std::max<int64> (bytes, 0)), String (getTranslatedLiteral ("Bytes")).text8 ());
		return;
	}
	static const char8* const kUnits[] = {"KB", "MB", "GB", "TB"};
	double size = double (bytes);
	int32 unit = -1;
	// Entered with more than 1024, the loop runs at least once, so unit is never -1 when kUnits is
	// read; the cap of 3 ends it at TB. 1536 bytes give "1.50 KB". As the size must exceed 1024 to
	// go on, 1048576 bytes stop at "1024.00 KB".
	while (size > 1024 && unit < 3)
	{
		size /= 1024;
		unit++;
	}
	String name (getTranslatedLiteral (kUnits[unit]));
	name.toMultiByte (kCodePageUTF8);
	text.format ("%.2f %s", size, name.text8 () ? name.text8 () : "");
}

UBitmap* PFileFinderDef::nameIconOf (CmObject* result)
{
	// A clip of the pool has its own icon; a region and a file found on
	// disk draw none (the skin has no region bitmap, the platform no file
	// icons of ours).
	auto* clip = FCast<PAudioClip> (result);
	return clip && clip->getPool () ? clip->getIcon () : nullptr;
}

bool PFileFinderDef::cellText (CmObject* result, int32 column, String& text)
{
	PAudioClip* clip = searchViewClipOf (result);
	if (!clip)
		return false;
	// Emptied first, so a column with nothing to show, such as an unknown date, draws blank and
	// still returns true. False is left for a result without a clip and for an unknown column.
	text.assign (u"");
	switch (column)
	{
		case 0:
			// The first source that exists gives the name: the region, then the file, then the
			// clip's own name text.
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
			// Starts from the plain channel count, taken as at least 1. When the clip has a plain
			// file, that file may put its own arrangement in place of the generic one.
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
			// A time of 0 or below leaves the cell empty. %x writes the date in the form of the
			// current locale.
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
	// The definition holds its list but not the search view, so the view is looked for among the
	// list's parents. Without one a double click does nothing.
	PSearchView* owner = nullptr;
	for (UView* v = view; v && !owner; v = v->getParent ())
		owner = FCast<PSearchView> (v);
	UController* controller = UController::instance ();
	if (owner && controller && controller->isDoubleClick ())
		owner->importSelected ();
	return true;
}

bool PFileFinderDef::editCell (const URect&, int32, int32 row, bool byKeyboard)
{
	// Starts a drag instead of an edit. The order of the last condition matters: detectDrag () is
	// asked only once an owner is found, and dragSelected () runs only after a drag was detected.
	// The result is true when something was dragged.
	if (byKeyboard || row < 0)
		return false;
	PSearchView* owner = nullptr;
	for (UView* v = view; v && !owner; v = v->getParent ())
		owner = FCast<PSearchView> (v);
	UController* controller = UController::instance ();
	return owner && controller && controller->detectDrag () && owner->dragSelected ();
}

void PFileFinderDef::fitColumns (CmObject* result)
{
	UColumnList* columns = view ? view->getColumns () : nullptr;
	if (!columns || !result)
		return;
	String text;
	// The name's room: its icon and 3 more pixels beside it when it has one.
	UBitmap* icon = nameIconOf (result);
	// Name and Path take their width from their text. They only grow, so the widest result so far
	// decides and a column made wider stays so. A name 120 pixels wide with a 16 pixel icon asks
	// for 120 + 10 + 19 = 149.
	for (int32 column : {0, 7})
	{
		if (!cellText (result, column, text))
			return;
		const int32 width = getTextWidth (text.text16 (), false) + 10 + (column == 0 && icon ? icon->getWidth () + 3 : 0);
		if (UColumn* c = columns->findColumn (column); c && width > c->getWidth ())
			columns->setColumnWidth (column, width);
	}
}

void PFileFinderDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	const auto& results = search.getResults ();
	// The results can be shorter than the list for a moment, since startSearch () clears them
	// before it sets the row count to 0.
	if (row < 0 || row >= int32 (results.size ()))
		return;
	String text;
	if (!cellText (results[size_t (row)].get (), column, text))
		return;
	URect r (cell);
	r.left += 3;
	r.right -= 3;
	if (column == 0)
		UMediaFinderDef::drawNameIcon (port, cell, r, nameIconOf (results[size_t (row)].get ()));
	// Figures align right: Length to Channels (1 to 4) and Bytes (6). Name, Date and Path stay
	// left.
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
	// From here on the search reports to updateFrom (). The three values report there too and are
	// told apart by their tags.
	search->addDependent (this);
	searchValue->setTarget (this, kSearchButtonTag, false);
	importValue->setTarget (this, kImportButtonTag, false);
	location->setTarget (this, kLocationTag, false);
	FDefaults* group = FDefaultPool::instance ().findGroup (kSearchViewGroup, 0, true);

	// The volumes mounted now and the recent folders.
	CmArray mounted;
	// The array owns the roots it collects and lets them go when the constructor ends, so volumes
	// takes a reference to each one it keeps.
	mounted.ownership = CmContainer::kOwns;
	FNFileSystem::instance ().collectVolumes (mounted, kListedVolumeKinds);
	for (int32 i = 0; i < mounted.size (); i++)
		if (auto* root = FCast<FNPath> (mounted.at (i)))
			volumes.push_back (sharePtr (root));
	// The folders are copied, so the view shares none with the settings. Of a stored list longer
	// than kSearchViewMaxPaths the first four are taken.
	if (auto* stored = group ? FCast<CmLinkedList> (group->getObject ("SearchPaths", "CmLinkedList")) : nullptr)
		for (int32 i = 0; i < stored->size (); i++)
			if (auto* folder = FCast<FNPath> (stored->at (i)); folder && searchPaths.size () < kSearchViewMaxPaths)
				searchPaths.push_back (adoptPtr (new FNPath (*folder)));

	// The left column, top to bottom: the filter rows, the block of the
	// location menu and the buttons, the player. The result list fills the
	// rest on the right, so however many rows the filter grows to it never
	// covers the list. arrange () places everything.
	const Metrics metrics = Metrics::of (UScheme::getCurrent ());
	const int32 column = metrics.columnWidth ();
	filterView = new PMediaFilterView (URect (0, 0, column, metrics.dataHeight), pool, this);
	// Without a stored setup that can be restored, one row is added, so there is something to fill
	// in.
	auto* setup = group ? FCast<FAttributes> (group->getObject ("FilterSetup")) : nullptr;
	if (!setup || !filterView->restorePreset (filterView, setup))
		filterView->addRow (0, nullptr);
	addView (filterView);

	// Needs volumes and searchPaths loaded, since the menu's tags count through both.
	buildLocationMenu ();
	// Two rows of controls with a margin between them: 22 + 8 + 22 = 52 with the fallback sizes.
	controlBlock = new UView (URect (0, 0, column, 2 * metrics.buttonHeight + metrics.margin));
	locationMenu = new UOptionMenu (URect (0, 0, column, metrics.buttonHeight), 0, location.get (), nullptr);
	controlBlock->addView (locationMenu);
	const int32 buttonsTop = metrics.buttonHeight + metrics.margin;
	searchButton = new UTextButton (URect (0, buttonsTop, metrics.buttonWidth, buttonsTop + metrics.buttonHeight),
	                                searchValue.get (), getTranslatedLiteral ("Search"), 0);
	controlBlock->addView (searchButton);
	const int32 importLeft = metrics.buttonWidth + metrics.margin;
	importButton = new UTextButton (URect (importLeft, buttonsTop, importLeft + metrics.buttonWidth - 1,
	                                       buttonsTop + metrics.buttonHeight),
	                                importValue.get (), getTranslatedLiteral ("Select"), 0);
	// Disabled until a row is selected. The title suits the pool; if a disk location is restored
	// below, locationChanged () renames the button.
	importButton->setEnabled (false);
	controlBlock->addView (importButton);
	addView (controlBlock);

	auto* columns = new UColumnList (11);
	struct Column
	{
		const char8* title;
		int32 width, minimum;
	};
	// The order here gives the column numbers that cellText (), fitColumns () and drawCell ()
	// count on, and the sort key is that number plus one. A column moved here has to be moved
	// there as well.
	for (const Column& c : {Column {"Name", 100, 50}, Column {"Length", 50, 20}, Column {"Sample Rate", 75, 30},
	                        Column {"Bits", 50, 20}, Column {"Channels", 50, 20}, Column {"Date", 100, 50},
	                        Column {"Bytes", 75, 30}, Column {"Path", 250, 100}})
		columns->addColumn (c.width, String (getTranslatedLiteral (c.title)).text16 (), c.minimum);
	// Rows are chosen by clicks (one, or more with the modifiers); a click
	// on a chosen row keeps the choice, so several rows drag together.
	resultList = new UMatrixView (URect (0, 0, std::max (width, 1), std::max (height, 1)), 0x42218817ull,
	                              new PFileFinderDef (*search), columns, -1, 0);
	// Gives up the reference held since new; from here on the columns are reached through
	// resultList->getColumns ().
	columns->release ();
	resultList->addDependent (this);
	resultList->getColumns ()->addDependent (this);
	addView (resultList);
	playerView = player->createView (URect (0, 0, column, metrics.buttonHeight));
	if (playerView)
		addView (playerView);
	arrange ();

	// The location chosen last, by its index in the menu, taken as the
	// user's choice (a stale index is the pool).
	int32 chosen = 0;
	if (group)
		group->getInt ("Location", chosen);
	// The item now standing at the stored index supplies the tag. A separator has tag 0 and falls
	// back to the pool. kSelectPathTag is kept out because locationChanged () would answer it with
	// a folder dialog while the view is still being built.
	UMenuItem* item = chosen >= 0 ? location->getMenu ()->getItem (chosen) : nullptr;
	const int32 tag = item ? item->getTag () : 0;
	location->setValue (tag > 0 && tag != kSelectPathTag ? tag : int32 (kSearchPoolTag));
	locationChanged ();
}

PSearchView::~PSearchView ()
{
	// Comes first: the thread has to be joined and its messages dropped before the members it
	// reports to are taken apart.
	search->detach ();
	search->removeDependent (this);
	if (resultList)
	{
		resultList->removeDependent (this);
		resultList->getColumns ()->removeDependent (this);
	}
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kSearchViewGroup, 0, true))
	{
		UMenu* menu = location->getMenu ();
		// Stored as the position in the menu, not as the tag. The lower bound of 0 turns a choice
		// that is not found into Search Pool, the first item.
		group->setInt ("Location", std::max (menu->indexOfItem (menu->findItemByTag (location->getValue ())), 0));
		if (searchPaths.empty ())
			group->removeValue ("SearchPaths");
		else
		{
			// The list owns copies, so the stored folders do not depend on searchPaths, which goes
			// with the view.
			auto* list = new CmLinkedList;
			list->ownership = CmContainer::kOwns;
			for (const auto& folder : searchPaths)
				list->append (new FNPath (*folder));
			group->setObject ("SearchPaths", list);
		}
		if (filterView)
			group->setObject ("FilterSetup", filterView->createPresetAttributes (filterView));
	}
	// The values are reference counted, and somebody may still hold one after this. Without a
	// target it can no longer call a view that is gone.
	for (UValue* value : {searchValue.get (), importValue.get (), static_cast<UValue*> (location.get ())})
		value->setTarget (nullptr, 0, false);
}

void PSearchView::addSearchPath (const FNPath& folder)
{
	// The newest folder goes to the end and a fifth pushes out the oldest, so the new one then
	// sits at index 3 with the tag kFirstPathTag + 3. selectedPath may still point to the folder
	// dropped; locationChanged () sets it anew from the tag without reading through the old
	// pointer.
	searchPaths.push_back (adoptPtr (new FNPath (folder)));
	if (searchPaths.size () > kSearchViewMaxPaths)
		searchPaths.erase (searchPaths.begin ());
	buildLocationMenu ();
	location->setValue (kFirstPathTag + int32 (searchPaths.size ()) - 1);
	locationChanged ();
}

void PSearchView::buildLocationMenu ()
{
	FNFileSystem& files = FNFileSystem::instance ();
	UMenu* menu = location->getMenu ();
	menu->removeAll ();
	menu->appendItem (getTranslatedLiteral ("Search Pool"), kSearchPoolTag, nullptr);
	menu->appendItem (new UCommandMenuItem (UMenu::kSeparatorTitle, 0, nullptr, 0));
	// "Local Drives (disk, disk)": the hard disks a search of all walks.
	String drives (getTranslatedLiteral ("Local Drives")), disks, name, text;
	// Titles are gathered before anything is appended, because Local Drives stands above the
	// volumes and needs the names of the hard disks among them.
	std::vector<String> titles;
	for (const auto& root : volumes)
	{
		// A listed root is its volume's mount point: its own name names it.
		name.assign (root->isRoot () ? root->getFolder () : root->getName ());
		const int32 kind = files.getVolumeKind (*root);
		if (kind == FNFileSystem::kVolumeHarddisk)
		{
			if (!disks.isEmpty ())
				disks.append (u", ");
			disks.append (name);
		}
		// A removable drive is called by its kind, another volume by its name. The full path
		// follows in brackets, or stands alone when there is no name.
		String title;
		if (kind == FNFileSystem::kVolumeRemovable)
			title.assign (files.getVolumeKindName (kind));
		else
			title.assign (name);
		root->getFullPath (text);
		if (title.isEmpty ())
			title.assign (text);
		else
		{
			title.append (u" (");
			title.append (text);
			title.append (u")");
		}
		titles.push_back (title);
	}
	if (!disks.isEmpty ())
	{
		drives.append (u" (");
		drives.append (disks);
		drives.append (u")");
	}
	menu->appendItem (drives.text16 (), kLocalDrivesTag, nullptr);
	// A volume's tag is kFirstVolumeTag plus its index, and locationChanged () subtracts that
	// again. The folders below work the same way, so the menu must be rebuilt whenever one of the
	// two lists changes.
	for (size_t i = 0; i < titles.size (); i++)
		menu->appendItem (titles[i].text16 (), kFirstVolumeTag + int32 (i), nullptr);
	menu->appendItem (new UCommandMenuItem (UMenu::kSeparatorTitle, 0, nullptr, 0));
	for (size_t i = 0; i < searchPaths.size (); i++)
	{
		searchPaths[i]->getFullPath (text);
		menu->appendItem (text.text16 (), kFirstPathTag + int32 (i), nullptr);
	}
	menu->appendItem (getTranslatedLiteral ("Select Search Path..."), kSelectPathTag, nullptr);
	location->updateRange ();
	// The rebuild replaced the items but not the value, so the check mark is set again on the item
	// that now carries its tag.
	if (UMenuItem* chosen = menu->findItemByTag (location->getValue ()))
		chosen->setChecked (true);
}

void PSearchView::locationChanged ()
{
	const int32 tag = location->getValue ();
	UMenu* menu = location->getMenu ();
	UMenuItem* entry = menu->findItemByTag (tag);
	// Separators carry tag 0 and are no choice; a tag without an item is ignored too.
	if (tag <= 0 || !entry)
		return;
	if (tag == kSelectPathTag)
	{
		String title (getTranslatedLiteral ("Select Search Path..."));
		auto chosen = IPtr<FNPath>::adopt (FNFileSystem::instance ().selectFolder (title.text16 (), nullptr));
		// A folder already listed is selected again and not added a second time, which could push
		// an older one out. The call to itself goes one level deep, as the tag is then that of a
		// folder.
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
		// After a cancel the value must not stay on the dialog's own entry. The folder used before
		// is recognised by its pointer; failing that, the pool is selected.
		int32 back = kSearchPoolTag;
		for (size_t i = 0; i < searchPaths.size (); i++)
			if (searchPaths[i].get () == selectedPath)
				back = kFirstPathTag + int32 (i);
		location->setValue (back);
		locationChanged ();
		return;
	}
	for (int32 i = 0; i < menu->countItems (); i++)
		if (UMenuItem* item = menu->getItem (i))
			item->setChecked (item == entry);
	const bool pool = tag == kSearchPoolTag;
	// Runs only on a change between pool and disk. Going from one disk location to another keeps
	// the results shown until the next search. The player lets go of its clip because that may be
	// one of the results cleared.
	if (pool != poolMode)
	{
		// The pool's media and files found on disk never share the list.
		poolMode = pool;
		if (importButton)
			importButton->setName (getTranslatedLiteral (pool ? "Select" : "Import"));
		search->clearResults ();
		player->setClip (nullptr);
		if (resultList)
			resultList->setRowCount (0);
	}
	// selectedPath is a plain pointer into volumes or searchPaths and is good only while its entry
	// stays there. volumeSelected tells startDiskSearch () that the path is a whole volume, whose
	// walk leaves out the disks mounted inside it.
	if (tag >= kFirstVolumeTag && tag < kFirstVolumeTag + int32 (volumes.size ()))
	{
		selectedPath = volumes[size_t (tag - kFirstVolumeTag)].get ();
		volumeSelected = true;
	}
	else if (tag >= kFirstPathTag && tag < kFirstPathTag + int32 (searchPaths.size ()))
	{
		selectedPath = searchPaths[size_t (tag - kFirstPathTag)].get ();
		volumeSelected = false;
	}
	else
	{
		selectedPath = nullptr; // the pool, or every hard disk
		volumeSelected = false;
	}
}

String PSearchView::getStatusText () const
{
	return status ? String (status->getName ()) : String ();
}

PSearchView::Metrics PSearchView::Metrics::of (UScheme* scheme)
{
	// A missing scheme, or a size of 0 or less, gives the fallback, so the layout never works with
	// empty controls.
	auto size = [scheme] (const char8* name, int32 fallback) {
		const int32 value = scheme ? scheme->getSize (UScheme::findSizeIndex (name)) : 0;
		return value > 0 ? value : fallback;
	};
	return {size ("margin", 8), size ("buttonheight", 22), size ("buttonwidth", 92), size ("datafieldheight", 16)};
}

void PSearchView::arrange ()
{
	// Needs the three views, so a call made before they exist does nothing. The flag breaks a
	// circle: placing the filter view goes through setChildFrame (), which would call arrange ()
	// again.
	if (arranging || !filterView || !controlBlock || !resultList)
		return;
	arranging = true;
	const Metrics metrics = Metrics::of (UScheme::getCurrent ());
	const int32 m = metrics.margin, column = metrics.columnWidth ();
	const int32 width = getClientRect ().getWidth (), height = getClientRect ().getHeight ();
	// The column: each view keeps its own height (the filter view's follows
	// its rows), m apart.
	int32 top = m;
	// The height is read again after placing, in case the view settled on another. With a margin
	// of 8 and a filter view 60 high, the block starts at 8 + 60 + 8 = 76 and, being 52 high, puts
	// the player at 136. There may be no player view.
	for (UView* view : {static_cast<UView*> (filterView), controlBlock, playerView})
	{
		if (!view)
			continue;
		const int32 viewHeight = view->getFrame ().getHeight ();
		setChildFrame (view, URect (m, top, m + column, top + viewHeight), true);
		top += view->getFrame ().getHeight () + m;
	}
	// The list right of it, filling the view (never narrower than nothing).
	const int32 listLeft = 2 * m + column;
	setChildFrame (resultList,
	               URect (listLeft, m, std::max (listLeft, width - m), std::max (m, height - m)), true);
	if (status)
		setChildFrame (status, statusFrame (), true);
	arranging = false;
}

URect PSearchView::statusFrame () const
{
	// Over the list's rows, 5 pixels right of and below its column titles.
	const URect& list = resultList->getFrame ();
	// The line is as high as the titles, at least 16. With the list's top at 8 and a header of 16
	// it runs from 8 + 16 + 5 = 29 to 45. In a narrow list the right edge stops at the left one.
	const int32 header = std::max (resultList->getTitleHeight (), 16);
	return URect (list.left + 5, list.top + header + 5, std::max (list.left + 5, list.right - 5),
	              list.top + 2 * header + 5);
}

bool PSearchView::setChildFrame (UView* child, const URect& newFrame, bool invalidate)
{
	const bool done = UBaseView::setChildFrame (child, newFrame, invalidate);
	// The filter view grows and shrinks with its rows: the column below it
	// moves along.
	if (child == filterView && !arranging)
		arrange ();
	return done;
}

void PSearchView::clientSizeChanged (const URect& oldClient)
{
	UBaseView::clientSizeChanged (oldClient);
	arrange ();
}

void PSearchView::setStatusText (const char16* text)
{
	// Shown over the list's rows, below its column titles; an empty text
	// takes the line away.
	if (!text || !text[0])
	{
		if (status)
		{
			// removeView () hands the reference back, so it is released here. Clearing the pointer
			// lets the next text create a new label and keeps arrange () from placing the old one.
			removeView (status);
			status->release ();
			status = nullptr;
		}
		return;
	}
	if (!status && resultList)
	{
		status = new ULabel (statusFrame (), u"", ULabel::kAlignLeft, 0);
		addView (status);
	}
	if (status)
		status->setName (text);
}

void PSearchView::startSearch ()
{
	if (search->isSearching ())
		return;
	// Each search gets a new filter composed from the rows as they stand now. The old results go
	// together with what depends on them: the row count, the player's clip and the status line.
	auto filter = adoptPtr (new PMediaFilter);
	filterView->collectFilters (*filter);
	search->setFilter (filter.get ());
	search->clearResults ();
	resultList->setRowCount (0);
	player->setClip (nullptr);
	setStatusText (nullptr);
	// False locks the rows while the search runs; finishSearch () unlocks them with true.
	filterView->setRowsSearching (false);
	if (poolMode)
	{
		search->searchPool (); // ends at once (kSearchFinished)
		// By now finishSearch () has run through updateFrom (), so rows, status and buttons are
		// set and just the column widths are left to do.
		if (auto* def = FCast<PFileFinderDef> (resultList->getDefinition ()))
			for (const auto& result : search->getResults ())
				def->fitColumns (result.get ());
		return;
	}
	searchButton->setName (getTranslatedLiteral ("Stop"));
	importButton->setEnabled (false);
	locationMenu->setEnabled (false);
	setStatusText (getTranslatedLiteral ("Search Audio Files..."));
	// When no search was started, no end will be reported either, so the buttons, menu and rows
	// are set back here.
	if (!search->startDiskSearch (selectedPath, volumeSelected))
		finishSearch ();
}

void PSearchView::finishSearch ()
{
	// Undoes what startSearch () set. It runs on the reported end of a search, after a failed
	// start, and from detached (), where no report comes.
	filterView->setRowsSearching (true);
	searchButton->setName (getTranslatedLiteral ("Search"));
	locationMenu->setEnabled (true);
	const int32 rows = int32 (search->getResults ().size ());
	resultList->setRowCount (rows);
	setStatusText (rows == 0 ? getTranslatedLiteral ("No Files Found...") : nullptr);
	// Rows can be selected while results are still arriving, so the button follows the selection
	// and is not simply switched off.
	importButton->setEnabled (resultList->getFirstSelectedRow () >= 0);
}

void PSearchView::collectSelected (std::vector<IPtr<CmObject>>& out, bool copyForeign, bool firstOnly) const
{
	const auto& results = search->getResults ();
	for (int32 row = 0; row < int32 (results.size ()); row++)
	{
		if (!resultList->isSelected (row))
			continue;
		CmObject* result = results[size_t (row)].get ();
		auto* clip = FCast<PAudioClip> (result);
		// A clip found on disk belongs to no pool, just to the results of this search, so with
		// copyForeign the receiver gets a clone. Clips of the pool and regions are passed on as
		// they are.
		if (copyForeign && clip && !clip->getPool ())
			out.push_back (IPtr<CmObject> (adoptPtr (clip->clone ())));
		else
			out.push_back (sharePtr (result));
		if (firstOnly)
			return;
	}
}

int32 PSearchView::importSelected ()
{
	if (!pool)
		return 0;
	std::vector<IPtr<CmObject>> chosen;
	collectSelected (chosen, false);
	if (chosen.empty ())
		return 0;
	if (poolMode)
	{
		// The pool's own media: only shown in the pool window.
		pool->showInPoolWindow (chosen);
		return int32 (chosen.size ());
	}
	std::vector<IPtr<CmObject>> imported;
	// A region imports the clip it lies in. One import may make several media or fail, so the
	// number returned counts the media made and not the rows selected.
	for (const auto& result : chosen)
		if (PAudioClip* clip = searchViewClipOf (result.get ()))
		{
			std::vector<IPtr<PMediaDescriptor>> made;
			if (pool->importMedium (clip, nullptr, made))
				for (const auto& medium : made)
					imported.push_back (IPtr<CmObject> (medium));
		}
	if (!imported.empty ())
		pool->showInPoolWindow (imported);
	resultList->invalidate ();
	return int32 (imported.size ());
}

bool PSearchView::dragSelected ()
{
	UDesktop* desktop = UDesktop::instance ();
	if (desktop)
		desktop->setWaitCursor (true);
	std::vector<IPtr<CmObject>> chosen;
	collectSelected (chosen, true);
	// The package is created only when something is selected. Otherwise chosen is empty and the
	// loop does not run, so the null pointer is not used.
	IDataPackage* package = chosen.empty () ? nullptr : createDataPackage ();
	for (const auto& result : chosen)
		package->addObject (result.get ());
	if (desktop)
		desktop->setWaitCursor (false);
	if (!package)
		return false;
	// The drag starts after the wait cursor is gone, which covers just the cloning and packing
	// above. The list is given as the source.
	auto pack = adoptPtr (new UDragPack (package, resultList, 0));
	pack->doDrag ();
	return true;
}

int32 PSearchView::handleMessage (FMessage* message)
{
	if (message && std::string_view (message->getId ()) == "StartSearch")
	{
		startSearch ();
		return 1;
	}
	// The Media insertions: the chosen results (the first only to ask)
	// go into the project.
	const char8* command = nullptr;
	bool checkOnly = false;
	if (PPool::findInsertAction (message, command, checkOnly) == 1)
	{
		std::vector<IPtr<CmObject>> items;
		collectSelected (items, true, checkOnly);
		return PPool::insertIntoProject (pool, command, items, checkOnly, 0);
	}
	return UBaseView::handleMessage (message);
}

bool PSearchView::activate (bool state)
{
	if (!state)
		player->playClip (nullptr);
	return UBaseView::activate (state);
}

bool PSearchView::detached (UView* oldParent)
{
	player->setClip (nullptr);
	if (search->isSearching ())
	{
		search->detach (); // stops, joins and drops what the thread posted
		// detach () drops the message that would have announced the end, so updateFrom () will not
		// hear of it. Without this call the button would go on reading Stop and the rows would
		// stay locked.
		finishSearch ();
	}
	return UBaseView::detached (oldParent);
}

void PSearchView::updateFrom (CmObject* sender, int32 message)
{
	if (sender == search.get ())
	{
		// Of the search's reports the end alone is told apart; anything else counts as one new
		// result, whose texts may widen the columns before its row is shown.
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
			// The added one gives column 0 a key that can carry a sign: Name is 1 or -1, Channels
			// 5 or -5. Sorting leaves the number of rows as it is, so a redraw is enough.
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
		// A new selection that leads to the same clip, such as another region of it, leaves the
		// player as it is.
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
			// One button serves both ways. requestStop () just asks the thread: the button keeps
			// reading Stop until the end arrives as kSearchFinished.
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
