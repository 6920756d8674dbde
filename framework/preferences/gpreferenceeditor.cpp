#include "framework/preferences/gpreferenceeditor.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/actions/gaction.h"
#include "framework/preferences/gpreference.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeselection.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewer.h"
#include "ui/app/ucontroller.h"
#include "components/fpresetpool.h"
#include "ui/controls/ucheckbox.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/upresetoptionmenu.h"
#include "ui/controls/utextbutton.h"
#include "ui/menus/upresetlistvalue.h"
#include "ui/controls/utextdisplay.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "values/uvalue.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (GTreePrefInformer, &GTreeInformer::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (GPreferenceEditor, &UModalDialog::metaClass, 1);

namespace
{

constexpr const char8* kSettingsGroup = "PreferenceEditor";
constexpr int32 kTreeWidth = 180;
constexpr int32 kMarkColumnWidth = 35;
constexpr int32 kMinTreeColumnWidth = 50;
constexpr int32 kColumnHeaderHeight = 15; // scheme size index
constexpr const char16* kPresetListName = u"Configurations";

int32 schemeSize (UScheme* scheme, int32 index, int32 fallback)
{
	return scheme ? scheme->getSize (index) : fallback;
}

bool isRow (GTreeEntry* entry)
{
	return entry->countChildren () > 0 || entry->testFlag (GTreeEntry::kFolder);
}

GPreference* preferenceOf (GTreeEntry* entry)
{
	return entry ? FCast<GPreference> (entry->getObject ()) : nullptr;
}

} // namespace

//------------------------------------------------------------------------
const char16* GTreePrefInformer::getObjectName (CmObject* object)
{
	auto* preference = FCast<GPreference> (object);
	return preference ? preference->getName ().text16 () : nullptr;
}

bool GTreePrefInformer::drawEntry (GTreeEntry* entry, UDrawPort& port, const URect& cell, int32 column, int32)
{
	if (column != 1)
		return false;
	drawEntryMark (entry, port, cell);
	return true;
}

bool GTreePrefInformer::editCell (GTreeEntry* entry, const URect&, int32 column, CmObject* viewer, int32)
{
	if (column != 1 || !entry || !tree)
		return false;
	toggleEntryMark (entry, viewer, true);
	return true;
}

//------------------------------------------------------------------------
GPreferenceEditor::GPreferenceEditor (GPreferenceManager* owner, int32 row)
: UModalDialog (URect (0, 0, 550, 350), 536817, String (getTranslatedLiteral ("Preferences")).text16 ()),
  manager (owner)
{
	if (manager)
	{
		manager->addRef ();
		tree = manager->getTree ();
	}
	if (tree)
		tree->addRef ();
	UScheme* scheme = getScheme ();
	const int32 b = schemeSize (scheme, 0, 8);
	const int32 buttonHeight = schemeSize (scheme, 1, 20);
	const URect& client = getClientRect ();

	// With presets the dialog is taller by the preset row and a margin, which
	// sits between the main part and the buttons.
	const bool presets = manager && manager->arePresetsEnabled ();
	const int32 presetRowHeight = presets ? buttonHeight + 3 * b : 0;
	setSizeLimits (URect (500, 300, 50000, 50000));
	if (presets)
	{
		UPoint size;
		getSize (size);
		setSize (UPoint (size.x, size.y + presetRowHeight + b));
	}
	const int32 reserved = presets ? presetRowHeight + b : 0;
	const URect main (b, b, client.getWidth () - b, client.getHeight () - 2 * b - buttonHeight - reserved);
	if (tree)
	{
		informer = new GTreePrefInformer (tree);
		treeView = new GTreeView (URect (main.left, main.top, main.left + kTreeWidth, main.bottom), informer, 11,
		                          100355, 16);
		treeView->setSizeMode (0xA00);
		addView (treeView);
		treeViewer = treeView->getTreeViewer ();
		if (treeViewer)
			treeViewer->addDependent (this);
	}
	const int32 right = main.left + kTreeWidth + b;
	header = new UTextDisplay (URect (right, main.top, main.right, main.top + 25), 2, nullptr, nullptr);
	header->setSizeMode (0x500);
	addView (header);
	pageFrame = new UView (URect (right, main.top + 25 + b, main.right, main.bottom));
	pageFrame->setSizeMode (0xF00);
	addView (pageFrame);

	// The preset row is built before the standard buttons: the standard
	// layout fits the dialog's height to its views and puts OK and Cancel
	// below them, so the row stays above the buttons and keeps its place
	// there when a larger page grows the dialog.
	if (presets)
		buildPresetRow (main.bottom + b, presetRowHeight, b);
	const int32 before = countChildren ();
	buildStandardLayout (1, -1, "preferences");
	// Apply and Defaults start right of the help button (the standard
	// layout's only view held at the lower left), and stay on the left when
	// the dialog widens; with the help button they share its row.
	int32 x = b;
	int32 buttonTop = client.getHeight () - b - buttonHeight;
	int32 buttonBottom = buttonTop + buttonHeight;
	for (int32 i = before; i < countChildren (); i++)
		if (UView* view = getChildAt (i); view && view->getSizeMode () == (kAttachLeft | kAttachBottom))
		{
			x = std::max (x, view->getFrame ().right + b);
			buttonTop = view->getFrame ().top;
			buttonBottom = view->getFrame ().bottom;
		}
	buttons.add (this, this, URect (x, buttonTop, x + 80, buttonBottom), "Apply", kApply, kAttachLeft | kAttachBottom);
	buttons.add (this, this, URect (x + b + 80, buttonTop, x + b + 160, buttonBottom), "Defaults", kDefaults,
	             kAttachLeft | kAttachBottom);

	forEachPreference ([] (GPreference* preference) { preference->setTouched (false); });

	if (row < 0)
	{
		row = 0;
		if (FDefaults* settings = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, false))
			settings->getInt ("FocusEntry", row);
	}
	std::vector<GTreeEntry*> rows;
	collectRows (rows);
	if (!rows.empty ())
		selectEntry (rows[size_t (row >= 0 && row < int32 (rows.size ()) ? row : 0)]);
	// Tall enough for the whole tree with every folder open: the tree is the
	// dialog's map of its pages, and its last rows are never cut off.
	int32 minimumHeight = 300;
	if (GTreeViewer* viewer = treeView ? treeView->getTreeViewer () : nullptr)
	{
		// Beside the rows: the list frame above and below, and the
		// horizontal scroll bar a long entry brings.
		constexpr int32 kTreeFrame = 10;
		constexpr int32 kScrollBarWidthSize = 6; // scheme size index
		const int32 needed =
		    viewer->countRows () * viewer->getRowHeight () + kTreeFrame + schemeSize (scheme, kScrollBarWidthSize, 15);
		const int32 missing = needed - treeView->getFrame ().getHeight ();
		UPoint size;
		getSize (size);
		if (missing > 0)
			setSize (UPoint (size.x, size.y + missing));
		minimumHeight = std::max (minimumHeight, size.y + std::max (missing, 0));
		// The bars judged afresh at the final size, from none: a bar shown
		// while the tree was smaller would narrow it so that the other bar
		// showed too, with nothing to scroll either way.
		treeView->clearStyle (UScrollView::kHScroll | UScrollView::kVScroll);
		viewer->updateContentSize (true, true);
		treeView->updateScrollBars ();
	}
	setSizeLimits (URect (minimumWidth, minimumHeight, 50000, 50000));
}

void GPreferenceEditor::buildPresetRow (int32 top, int32 height, int32 b)
{
	UScheme* scheme = getScheme ();
	const int32 buttonHeight = schemeSize (scheme, 1, 20);
	const int32 textRow = schemeSize (scheme, 3, 16);
	const URect& client = getClientRect ();
	auto* frame = new UView (URect (b, top, client.getWidth () - b, top + height));
	frame->setSizeMode (0xD00);
	addView (frame);
	frame->addView (new ULabel (URect (0, 2, 200, 22), String (getTranslatedLiteral ("Preference Presets")).text16 (), 17, 0));

	FPresetList* list = FPresetPool::instance ().getList (kPresetListName, 0, nullptr);
	presetValue = new UPresetListValue (manager, list, UPresetListValue::kAttributesMode);
	presetValue->setEmptyText (getTranslatedLiteral ("No Preset")); // words, not the list's bare "-"
	const int32 menuTop = 24;
	frame->addView (new UPresetOptionMenu (URect (0, menuTop, 110, menuTop + textRow), 3, presetValue));

	// Store, Rename and Delete, then the mark switch, in one row right of
	// the menu.
	int32 x = 110 + 2 * b;
	const struct
	{
		const char8* title;
		int32 tag;
	} presetButtons[] = {{"Store", kStore}, {"Rename", kRename}, {"Delete", kDelete}};
	for (const auto& entry : presetButtons)
	{
		const int32 width = scheme ? std::max (schemeSize (scheme, 2, 70), 70) : 70;
		buttons.add (frame, this, URect (x, menuTop, x + width, menuTop + buttonHeight), entry.title, entry.tag, 0);
		x += width + b;
	}
	// Rename and Delete follow the chosen preset.
	presetValue->addDependent (this);
	updatePresetButtons ();
	markedOnly = new UValue;
	markedOnly->setTag (kMarkedOnly);
	markedOnly->setTarget (this, kMarkedOnly, false);
	const URect box (x, menuTop, frame->getClientRect ().getWidth (), menuTop + buttonHeight);
	if (UControl* check = scheme ? scheme->createControl (2, box, 0, markedOnly, u"Store marked preferences only") : nullptr)
	{
		// The switch takes its title's width; a dialog too narrow for it
		// widens, and the row (held at both sides) with it.
		if (auto* checkBox = FCast<UCheckBoxBase> (check))
		{
			checkBox->sizeToContent ();
			const URect& sized = checkBox->getFrame ();
			checkBox->setFrame (URect (box.left, box.top, box.left + sized.getWidth (), box.bottom), false);
		}
		frame->addView (check);
		// The narrowest width keeps it whole also against a remembered size.
		const int32 missing = check->getFrame ().right - frame->getClientRect ().getWidth ();
		minimumWidth = std::max (minimumWidth, client.getWidth () + missing);
		if (missing > 0)
		{
			UPoint size;
			getSize (size);
			setSize (UPoint (size.x + missing, size.y));
		}
	}
}

GPreferenceEditor::~GPreferenceEditor ()
{
	forEachPreference ([] (GPreference* preference) {
		preference->releaseView ();
		preference->setTouched (false);
	});
	if (currentPage && pageFrame && pageFrame->removeView (currentPage))
		currentPage->release (); // the frame's reference, handed back
	currentPage = nullptr;
	for (auto& kept : pages)
		kept.second->release ();
	pages.clear ();
	if (treeViewer)
		treeViewer->removeDependent (this);
	std::vector<GTreeEntry*> rows;
	collectRows (rows);
	const auto at = std::find (rows.begin (), rows.end (), currentEntry);
	if (at != rows.end ())
		if (FDefaults* settings = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true))
			settings->setInt ("FocusEntry", int32 (at - rows.begin ()));
	if (manager)
		manager->setStoreMarkedOnly (false);
	buttons.release ();
	if (markedOnly)
	{
		markedOnly->setTarget (nullptr, 0, false);
		markedOnly->release ();
	}
	removeAllViews ();
	if (presetValue)
	{
		presetValue->removeDependent (this);
		presetValue->release ();
	}
	if (informer)
		informer->release ();
	if (tree)
		tree->release ();
	if (manager)
		manager->release ();
}

template <class Visit> void GPreferenceEditor::forEachPreference (Visit visit) const
{
	if (!tree)
		return;
	GTreeIterator walk (*tree, GTreeIterator::kAll);
	while (GTreeEntry* entry = walk.next ())
		if (GPreference* preference = preferenceOf (entry))
			visit (preference);
}

void GPreferenceEditor::collectRows (std::vector<GTreeEntry*>& rows) const
{
	if (!tree)
		return;
	GTreeIterator walk (*tree, GTreeIterator::kAll);
	walk.next (); // the root
	while (GTreeEntry* entry = walk.next ())
		if (isRow (entry))
			rows.push_back (entry);
}

UValue* GPreferenceEditor::getButtonValue (int32 tag) const
{
	if (tag == kMarkedOnly)
		return markedOnly;
	return buttons.find (tag);
}

UView* GPreferenceEditor::getKeptPage (GTreeEntry* entry) const
{
	const auto found = pages.find (entry);
	return found == pages.end () ? nullptr : found->second;
}

UView* GPreferenceEditor::createPage (GTreeEntry* entry, const URect& rect)
{
	if (!entry)
		return nullptr;
	if (GPreference* preference = preferenceOf (entry))
	{
		UView* view = preference->createView (rect);
		if (view)
			preference->setTouched (true);
		return view;
	}
	// A folder: its value preferences, ordered by category (a stable
	// insertion: equal categories keep the tree's order).
	std::vector<GPreference*> shown;
	for (int32 i = 0; i < entry->countChildren (); i++)
	{
		GPreference* preference = preferenceOf (entry->getChildAt (i));
		if (!preference || !preference->hasValue ())
			continue;
		auto before = std::find_if (shown.begin (), shown.end (), [&] (GPreference* other) {
			return other->getCategory ().compare (preference->getCategory ()) > 0;
		});
		shown.insert (before, preference);
	}
	UScheme* scheme = getScheme ();
	const int32 b = schemeSize (scheme, 0, 8);
	const int32 textRow = schemeSize (scheme, 3, 18);
	std::vector<UView*> views;
	int32 y = b;
	int32 widest = 0;
	for (GPreference* preference : shown)
	{
		UView* view = preference->createView (URect (b, y, rect.getWidth () - 2 * b, y + textRow));
		if (!view)
			continue;
		String keyPath;
		if (preference->getKeyPath (keyPath))
		{
			keyPath.toMultiByte (kCodePageUTF8);
			view->setTipexID (keyPath.text8 ());
		}
		preference->setTouched (true);
		views.push_back (view);
		y = view->getFrame ().bottom + b;
		widest = std::max (widest, int32 (view->getFrame ().right));
	}
	if (views.empty ())
		return nullptr;
	auto* page = new UView (URect (0, 0, widest + b, y));
	for (UView* view : views)
		page->addView (view);
	return page;
}

void GPreferenceEditor::selectEntry (GTreeEntry* entry)
{
	if (!entry || !pageFrame)
		return;
	if (currentPage && pageFrame->removeView (currentPage))
		currentPage->release (); // the frame's reference, handed back
	currentPage = nullptr;
	currentEntry = entry;

	headerText.assign (u"");
	String path;
	if (tree && tree->getEntryPath (entry, path, u'-'))
	{
		String rootTitle (tree->getEntryName (tree->getRoot ()));
		rootTitle.append (u"-");
		if (path.startsWith (ConstString (rootTitle.text16 ())))
			path.remove (0, rootTitle.length ());
		headerText = path;
	}
	if (header)
		header->setText (headerText.text16 ());
	// The tree marks the row of the page shown, the first one at opening
	// too (its notice finds the entry current and changes nothing).
	if (auto* viewer = treeViewer ? static_cast<GTreeViewer*> (treeViewer) : nullptr; viewer && viewer->getFocus () != entry)
		viewer->focusEntry (entry, false, true, true);

	UView* page = getKeptPage (entry);
	if (!page)
	{
		const URect& frame = pageFrame->getFrame ();
		const URect area (0, 0, frame.getWidth (), frame.getHeight ());
		page = createPage (entry, area);
		if (!page)
		{
			const int32 b = schemeSize (getScheme (), 0, 8);
			page = new UTextDisplay (URect (b, b, area.getWidth (), area.getHeight ()), 17, nullptr, nullptr);
			static_cast<UTextDisplay*> (page)->setText (String (getTranslatedLiteral ("Select an entry...")).text16 ());
		}
		pages[entry] = page;
	}
	page->addRef (); // the frame's reference; the dictionary keeps its own
	pageFrame->addView (page);
	currentPage = page;
	// A page (or what it holds) larger than the frame widens or heightens
	// the dialog (never shrinks it), so nothing of it is cut off; the frame
	// follows.
	const URect& shown = pageFrame->getFrame ();
	int32 right = page->getFrame ().right, bottom = page->getFrame ().bottom;
	for (int32 i = 0; i < page->countChildren (); i++)
		if (UView* child = page->getChildAt (i))
		{
			right = std::max (right, page->getFrame ().left + child->getFrame ().right);
			bottom = std::max (bottom, page->getFrame ().top + child->getFrame ().bottom);
		}
	if (right > page->getFrame ().right || bottom > page->getFrame ().bottom)
		page->setFrame (URect (page->getFrame ().left, page->getFrame ().top, right, bottom), false);
	const int32 wider = std::max (0, right - shown.getWidth ());
	const int32 taller = std::max (0, bottom - shown.getHeight ());
	if (wider > 0 || taller > 0)
	{
		UPoint size;
		getSize (size);
		setSize (UPoint (size.x + wider, size.y + taller));
	}
}

void GPreferenceEditor::applyTouched ()
{
	forEachPreference ([] (GPreference* preference) {
		if (preference->isTouched ())
			preference->apply ();
	});
}

void GPreferenceEditor::resetSelected ()
{
	if (!currentEntry)
		return;
	if (GPreference* preference = preferenceOf (currentEntry))
	{
		if (!preference->hasValue ())
			preference->resetToDefault ();
		return;
	}
	for (int32 i = 0; i < currentEntry->countChildren (); i++)
		if (GPreference* child = preferenceOf (currentEntry->getChildAt (i)); child && child->hasValue ())
			child->resetToDefault ();
}

void GPreferenceEditor::setMarkMode (bool on)
{
	if (on == markMode)
		return;
	markMode = on;
	collectUpdates (true);
	const int32 change = on ? kMarkColumnWidth : -kMarkColumnWidth;
	if (treeView)
	{
		const URect& frame = treeView->getFrame ();
		treeView->setFrame (URect (frame.left, frame.top, frame.right + change, frame.bottom), true);
		// The header: "Preferences" over the tree, "Store" over the marks.
		if (on)
		{
			auto list = adoptPtr (new UColumnList (0));
			const int32 treeWidth = std::max (frame.getWidth (), kMinTreeColumnWidth);
			list->addColumn (treeWidth, String (getTranslatedLiteral ("Preferences")).text16 (), kMinTreeColumnWidth,
			                 UColumnList::kOptionUntranslated);
			list->addColumn (kMarkColumnWidth, String (getTranslatedLiteral ("Store")).text16 (), kMarkColumnWidth,
			                 UColumnList::kOptionUntranslated);
			treeView->setColumns (list.get ());
			treeView->setStyle (UScrollView::kTitle);
			treeView->setTitleHeight (schemeSize (getScheme (), kColumnHeaderHeight, 16));
			treeView->showColumnHeader (true);
		}
		else
		{
			treeView->setTitleView (nullptr);
			treeView->setColumns (nullptr);
			treeView->setTitleHeight (0);
			treeView->clearStyle (UScrollView::kTitle);
		}
	}
	UPoint size;
	getSize (size);
	setSize (UPoint (size.x + change, size.y));
	collectUpdates (false);
	if (manager)
		manager->setStoreMarkedOnly (on);
}

void GPreferenceEditor::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == treeViewer)
	{
		auto* viewer = static_cast<GTreeViewer*> (treeViewer);
		GTreeEntry* entry = viewer->getFocus ();
		if (!entry)
			if (GTreeSelection* selection = viewer->getTreeSelection (); selection && selection->getEntries ().count () > 0)
				entry = static_cast<GTreeEntry*> (selection->getEntries ().at (0));
		if (entry && entry != currentEntry)
			selectEntry (entry);
		return;
	}
	auto* value = FCast<UValue> (sender);
	if (value && (value->getTag () == 1 || value->getTag () == -1) && value->getValue () != 0)
	{
		// OK applies the touched preferences, saves every preference into
		// the defaults store and writes it; Cancel applies nothing.
		if (value->getTag () == 1)
		{
			applyTouched ();
			if (manager)
				manager->saveAll ();
			FDefaultPool::instance ().save (false);
		}
		UWindow::postClose (this);
		return;
	}
	if (value && value == markedOnly)
	{
		setMarkMode (value->getValue () != 0);
		return;
	}
	if (sender && sender == presetValue)
	{
		if (message != kDestroyed)
			updatePresetButtons ();
		return;
	}
	if (!value || !buttons.contains (value))
	{
		UModalDialog::updateFrom (sender, message);
		return;
	}
	const int32 tag = value->getTag ();
	if (value->getValue () == 0)
		return;
	value->setValue (0);
	switch (tag)
	{
		case kApply:
			applyTouched ();
			break;
		case kDefaults:
			resetSelected ();
			break;
		case kStore:
			if (presetValue)
				presetValue->storePreset ();
			break;
		case kRename:
			if (presetValue)
				presetValue->renamePreset ();
			break;
		case kDelete:
			if (presetValue)
				presetValue->removePreset ();
			break;
		default:
			break;
	}
	updatePresetButtons ();
}

void GPreferenceEditor::updatePresetButtons ()
{
	// Rename and Delete work on the chosen preset: grey with "No Preset"
	// or a preset that cannot be changed.
	const bool chosen = presetValue && presetValue->getValue () >= 0 && presetValue->isPresetWritable ();
	for (int32 tag : {kRename, kDelete})
		if (UValue* button = buttons.find (tag))
			button->setEnabled (chosen);
}

int32 GPreferenceEditor::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Interpret"))
		if (auto* action = FCast<GAction> (message->getCmObject ("Action"));
		    action && action->getCategory () == ConstString ("File") && action->getName () == ConstString ("Preferences"))
		{
			UWindow::postClose (this);
			return 1;
		}
	return UModalDialog::handleMessage (message);
}
