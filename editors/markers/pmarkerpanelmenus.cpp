/*
 * Builds the popup menus of the marker window from the project's state at the moment of opening.
 * beforePopup calls buildMenu ahead of the base class, so the items reflect the current tracks,
 * selection and visible columns. A build empties the menu, adds the items, then calls updateRange
 * and setValue in that order. The track value holds a position, the other two hold item tags.
 * applyChoice turns a tag of the column menus back into a visibility change, so the tags given out
 * in buildMenu must match the ranges tested there.
 */
#include "editors/markers/pmarkerpanelmenus.h"

#include "components/applicationservices.h"
#include "core/classfactory.h"
#include "editors/markers/pmarkermatrixdef.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkerlist.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/mmarkertrackhelpers.h"
#include "model/tempo/pmarkerattributes.h"
#include "model/tempo/pmarkerviewoptions.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/menus/umenu.h"

#include <vector>

DEFINE_UVALUE_CLASS (TrackSelectValue, &UMenuValue::metaClass, 0);
DEFINE_UVALUE_CLASS (MarkerFunctionMenuValue, &UMenuValue::metaClass, 0);
DEFINE_UVALUE_CLASS (MarkerAttributeConfigurationValue, &UMenuValue::metaClass, 0);

namespace
{

const char16* tr (const char8* text)
{
	return getTranslatedLiteral (text);
}

void appendSeparator (UMenu* menu)
{
	menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
}

// Returns the name as wide text because callers pass its text16 () straight to appendItem; the
// temporary String lives until that call's statement ends.
String trackTitle (MMarkerTrackEvent* track)
{
	String title;
	getMarkerTrackName (track, title);
	title.toWideString ();
	return title;
}

} // namespace

// ---- TrackSelectValue ----

TrackSelectValue::TrackSelectValue (MRoot* root) : root (root)
{
	showCollapsed ();
}

// Fills the menu with one item, the current track's title, without listing the tracks. The item is
// blank without a root or a current marker track.
void TrackSelectValue::showCollapsed ()
{
	UMenu* menu = getMenu ();
	menu->removeAll ();
	auto* current = root ? FCast<MMarkerTrackEvent> (root->getMarkerTrack ()) : nullptr;
	menu->appendItem (current ? trackTitle (current).text16 () : u"", 0, nullptr);
	updateRange ();
	setValue (0);
}

void TrackSelectValue::buildMenu ()
{
	std::vector<MMarkerTrackEvent*> tracks;
	collectMarkerTracks (root, tracks);
	if (tracks.empty ())
	{
		showCollapsed ();
		return;
	}
	UMenu* menu = getMenu ();
	menu->removeAll ();
	// Stays 0 when none of the listed tracks is the root's current one; the value then points at
	// the first track, though no item is checked.
	int32 chosen = 0;
	for (size_t i = 0; i < tracks.size (); i++)
	{
		// Tags run from 1 while the value counts from 0: the third track has tag 3 and value 2.
		UMenuItem* item = menu->appendItem (trackTitle (tracks[i]).text16 (), (int32)i + 1, nullptr);
		if (root && static_cast<MEvent*> (tracks[i]) == root->getMarkerTrack ())
		{
			item->setChecked (true);
			chosen = (int32)i;
		}
	}
	updateRange ();
	setValue (chosen);
}

void TrackSelectValue::beforePopup ()
{
	buildMenu ();
	UMenuValue::beforePopup ();
}

// ---- MarkerFunctionMenuValue ----

MarkerFunctionMenuValue::MarkerFunctionMenuValue (MRoot* root) : UMenuValue (nullptr, kTagMode), root (root)
{
	getMenu ()->setTitle (tr ("Functions"));
}

void MarkerFunctionMenuValue::setDefinition (PMarkerMatrixDef* value)
{
	definition = IPtr<PMarkerMatrixDef>::share (value);
}

void MarkerFunctionMenuValue::buildMenu ()
{
	if (!root || !definition)
		return;
	UMenu* menu = getMenu ();
	menu->removeAll ();
	MEvent* track = root->getMarkerTrack ();
	const bool locked = track && track->isLocked ();
	const bool selected = definition->getList () && definition->getList ()->hasSelection ();
	struct Entry
	{
		int32 tag;
		const char8* title;
		bool needsSelection;
		bool made = true; ///< false: this edition makes none (greyed, never silent)
	};
	// A cycle marker from the window has no settled place or length: the
	// track makes none, so its item stays greyed rather than do nothing.
	const Entry entries[] = {{100, "Insert Marker", false},
	                         {101, "Insert Cycle Marker", false, false},
	                         {0, nullptr, false},
	                         {102, "Remove Marker", true},
	                         {0, nullptr, false},
	                         {103, "Move Markers to Cursor", true},
	                         {0, nullptr, false},
	                         {104, "Reassign Position Marker IDs", false},
	                         {105, "Reassign Cycle Marker IDs", false}};
	// A null title stands for a separator. With an unlocked track and no selection, tags 100, 104
	// and 105 are enabled and 101, 102 and 103 greyed; a locked track greys all six.
	for (const Entry& e : entries)
	{
		if (!e.title)
		{
			appendSeparator (menu);
			continue;
		}
		UMenuItem* item = menu->appendItem (tr (e.title), e.tag, nullptr);
		item->setEnabled (e.made && !locked && (!e.needsSelection || selected));
	}
	updateRange ();
	setValue (-1);
}

void MarkerFunctionMenuValue::beforePopup ()
{
	buildMenu ();
	UMenuValue::beforePopup ();
}

void MarkerFunctionMenuValue::toString (String& text)
{
	text.assign (tr ("Functions"));
}

// ---- MarkerAttributeConfigurationValue ----

MarkerAttributeConfigurationValue::MarkerAttributeConfigurationValue (PMarkerAttributeSettings* settings, bool details)
: UMenuValue (nullptr, kTagMode), settings (IPtr<PMarkerAttributeSettings>::share (settings)), details (details)
{
}

// Serves both the list and the details, the flag deciding which visibility is read and which items
// appear. Column numbers double as item tags, so applyChoice can toggle a column from its tag
// alone.
void MarkerAttributeConfigurationValue::buildMenu ()
{
	UMenu* menu = getMenu ();
	menu->removeAll ();
	if (!settings)
	{
		updateRange ();
		setValue (-1);
		return;
	}
	PMarkerAttributeSettings& s = *settings;
	UColumnList* list = s.getListColumns ();
	auto visible = [&] (int32 column) {
		return details ? s.isDetailsColumnVisible (column) : s.isListColumnVisible (column);
	};
	auto titleOf = [&] (int32 column) {
		UColumn* c = list ? list->findColumn (column) : nullptr;
		return c ? String (c->getDisplayTitle ()) : String ();
	};
	// Each submenu with the number of its checked items in its title.
	auto finish = [] (UMenu* sub, int32 checked) {
		// A count of 0 leaves the title bare; 3 adds a space, a tab and "(3)". The submenus are
		// new in each build, so counts do not pile up in a title.
		if (checked <= 0)
			return;
		String title (sub->getTitle ());
		title.toWideString ();
		String count;
		count.format (" \t(%d)", (int)checked);
		count.toWideString ();
		title.append (count);
		sub->setTitle (title.text16 ());
	};

	auto* standard = new UMenu (tr ("Standard Attributes"));
	int32 checked = 0;
	for (int32 column : {1, 2, 3, 4, 6})
	{
		if (column == PMarkerViewOptions::kPositionColumn && !details)
			continue;
		UMenuItem* item = standard->appendItem (titleOf (column).text16 (), column, nullptr);
		if (visible (column))
		{
			item->setChecked (true);
			checked++;
		}
	}
	appendSeparator (standard);
	standard->appendItem (tr ("Show all"), kStandardShowAllTag, nullptr);
	standard->appendItem (tr ("Hide all"), kStandardHideAllTag, nullptr);
	finish (standard, checked);
	menu->appendItem (standard);

	// The submenus are created first and filled afterwards, so they follow the category order
	// whatever order the attributes come in. A category without attributes still gets its submenu.
	const int32 groups = s.getCategoryCount ();
	std::vector<UMenu*> subs;
	std::vector<int32> counts ((size_t)groups, 0);
	for (int32 g = 0; g < groups; g++)
	{
		auto* sub = new UMenu (s.getCategoryTitle (g));
		appendSeparator (menu);
		menu->appendItem (sub);
		subs.push_back (sub);
	}
	for (int32 i = 0; i < s.getCount (); i++)
	{
		const int32 g = s.getCategory (i);
		// An attribute whose category lies outside the known ones gets no item; the check also
		// guards the indexes into subs and counts.
		if (g < 0 || g >= groups)
			continue;
		UMenuItem* item = subs[(size_t)g]->appendItem (s.getName (i), i + PMarkerViewOptions::kFirstAttributeColumn, nullptr);
		const bool shown = details ? s.isDetailsAttributeColumnVisible (i) : s.isListAttributeColumnVisible (i);
		if (shown)
		{
			item->setChecked (true);
			counts[(size_t)g]++;
		}
	}
	for (int32 g = 0; g < groups; g++)
	{
		UMenu* sub = subs[(size_t)g];
		// Submenus with one or two attributes go without the pair. Category 3 gets tags 111403 and
		// 111453; the two blocks lie 50 apart, so category indexes must stay below 50 to keep them
		// distinct.
		if (sub->countItems () > 2)
		{
			appendSeparator (sub);
			sub->appendItem (tr ("Show all"), kGroupShowAllTag + g, nullptr);
			sub->appendItem (tr ("Hide all"), kGroupHideAllTag + g, nullptr);
		}
		finish (sub, counts[(size_t)g]);
	}
	if (!details)
	{
		appendSeparator (menu);
		UMenuItem* rows = menu->appendItem (titleOf (PMarkerViewOptions::kRowCountColumn).text16 (),
		                                    PMarkerViewOptions::kRowCountColumn, nullptr);
		rows->setChecked (visible (PMarkerViewOptions::kRowCountColumn));
	}
	appendSeparator (menu);
	menu->appendItem (tr ("Show all"), kShowAllTag, nullptr);
	menu->appendItem (tr ("Hide all"), kHideAllTag, nullptr);
	// The plain item with the same tag is the fallback when no command item could be appended.
	if (!menu->appendCommandItem ("Marker", "Show only used attributes", tr ("Show only used attributes"), -1,
	                              kShowUsedTag))
		menu->appendItem (tr ("Show only used attributes"), kShowUsedTag, nullptr);
	if (!details)
	{
		appendSeparator (menu);
		menu->appendItem (tr ("Define User Attributes..."), kDefineUserAttributesTag, nullptr);
	}
	updateRange ();
	setValue (-1);
}

void MarkerAttributeConfigurationValue::beforePopup ()
{
	buildMenu ();
	UMenuValue::beforePopup ();
}

void MarkerAttributeConfigurationValue::toString (String& text)
{
	text.assign (tr (details ? "Details Columns" : "Columns"));
}

// Changes the settings alone; the checks in the menu follow at the next buildMenu. A tag outside
// the tested ranges, such as -1, changes nothing.
void MarkerAttributeConfigurationValue::applyChoice (int32 tag)
{
	if (!settings)
		return;
	PMarkerAttributeSettings& s = *settings;
	auto showColumn = [&] (int32 column, bool on) {
		if (details)
			s.setDetailsColumnVisible (column, on);
		else
			s.setListColumnVisible (column, on);
	};
	auto isShown = [&] (int32 column) {
		return details ? s.isDetailsColumnVisible (column) : s.isListColumnVisible (column);
	};
	// A negative group matches each attribute, otherwise only that category's attributes change.
	// Standard columns are left as they are.
	auto showAttributes = [&] (int32 group, bool on) {
		for (int32 i = 0; i < s.getCount (); i++)
			if (group < 0 || s.getCategory (i) == group)
				showColumn (i + PMarkerViewOptions::kFirstAttributeColumn, on);
	};
	// Columns are tested first, so their numbers must stay below the special tags, which begin at
	// 111300. Each group block is 50 tags wide: 111452 is past the show block, falls into the hide
	// block and hides the attributes of category 2.
	if (tag >= 0 && tag < PMarkerViewOptions::kFirstAttributeColumn + s.getCount ())
		showColumn (tag, !isShown (tag));
	else if (tag == kStandardShowAllTag || tag == kStandardHideAllTag)
		for (int32 column : {1, 2, 3, 4, 6})
			showColumn (column, tag == kStandardShowAllTag);
	else if (tag >= kGroupShowAllTag && tag < kGroupShowAllTag + 50)
		showAttributes (tag - kGroupShowAllTag, true);
	else if (tag >= kGroupHideAllTag && tag < kGroupHideAllTag + 50)
		showAttributes (tag - kGroupHideAllTag, false);
	else if (tag == kShowAllTag || tag == kHideAllTag)
		showAttributes (-1, tag == kShowAllTag);
}
