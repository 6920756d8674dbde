/*
 * Runs the commands of a tree of buses and their pins: adding, renaming, moving, removing and
 * expanding, and it stores the expansion and the column layout. Controls get their values by name
 * from getValue; a change of such a value comes back to updateFrom, which starts the command.
 * Commands find their rows through collectSelectedBuses, in tree order. Moving and removing call
 * refreshEntry before the rows change and treeChanged afterwards, then configurationChanged to
 * reset the preset list's value.
 */
#include "editors/mixer/kpxbusmatrixinformer.h"

#include "editors/mixer/paddbusdialog.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/iptr.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeselection.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewerbase.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucolumnlist.h"
#include "values/uvalue.h"

#include <algorithm>
#include <functional>
#include <utility>

DEFINE_ABSTRACT_FCLASS (KpxBusMatrixInformer, &GTreeInformer::metaClass, 0);

namespace {

/** Every entry below the root, depth first in tree order. */
void walkEntries (GTreeEntry* parent, const std::function<void (GTreeEntry*)>& visit)
{
	// The next sibling is read after the visit, so a visitor must not remove the entry it is
	// given.
	for (GTreeEntry* entry = parent ? parent->getFirstChild () : nullptr; entry; entry = entry->getNextSibling ())
	{
		visit (entry);
		walkEntries (entry, visit);
	}
}

/** The digits at the text's end: their count, the number and where they start. */
int32 trailingDigits (const String& text, int64& number, int32& start)
{
	// "Bus 07" gives the width 2, the number 7 and the start 4. Without digits at the end the
	// result is 0 and number keeps the caller's value.
	start = text.trailingDigitsStart (0);
	if (start < 0)
		return 0;
	number = text.getTrailingNumber (1);
	return text.length () - start;
}

// The width pads with zeros: "Bus", 7 and 2 give "Bus 07" with the separator and "Bus07" without.
// An empty base gets no leading space.
String numbered (const String& base, int64 number, int32 width, bool separator)
{
	String text;
	String head (base);
	head.toWideString ();
	text.formatWide (separator && !head.isEmpty () ? u"%s %0*lld" : u"%s%0*lld", head.text16 (), (int)width,
	                 (long long)number);
	return text;
}

constexpr const char8* kExpansionKey = "Expansion State";
constexpr const char8* kColumnKey = "Column";
/** More columns than a page has are no layout of ours. */
constexpr int32 kMaxStoredColumns = 16;

} // namespace

KpxBusMatrixInformer::KpxBusMatrixInformer (const char16* title, int32 kind) : busKind (kind)
{
	// The rows hold their buses and pins: a bus the mixer lets go of while
	// the window shows it stays readable until the rows are built anew.
	auto* ownTree = new GTree (title, nullptr, GTree::kAddRefObjects);
	attachTree (ownTree);
	ownTree->release ();
	flags = kNoRenameMultiple | kNoDrag | kNoDelete | kMultiParentSelection;
}

KpxBusMatrixInformer::~KpxBusMatrixInformer ()
{
	// The target is cut before the release, so a value that someone else still holds no longer
	// reports to this object.
	for (UValue*& value : values)
		if (value)
		{
			value->setTarget (nullptr, 0, false);
			value->release ();
			value = nullptr;
		}
	setPresetListValue (nullptr);
	if (treeView)
		treeView->release ();
}

GTreeView* KpxBusMatrixInformer::createTreeView (const URect& frame)
{
	// One view is made and kept; as long as it exists, later calls return it and ignore their
	// frame. The reference from new stays here until dropTreeView or the destructor releases it.
	if (!treeView)
	{
		// Column header, no root row, several rows selectable, both scroll
		// bars as needed.
		treeView = new GTreeView (frame, this, 0x6 | 0x10 | 0x80 | 0x2000, 0x18803, 16);
	}
	return treeView;
}

void KpxBusMatrixInformer::clearRows ()
{
	if (GTreeEntry* root = tree ? tree->getRoot () : nullptr)
	{
		// Comes before the rows go, while they can still be reached. No treeChanged follows here,
		// so that is left to whoever fills the tree again.
		refreshEntry (root, false, true);
		root->removeAllChildren ();
	}
}

void KpxBusMatrixInformer::dropTreeView ()
{
	// The pointer is cleared before the release, so a kDestroyed message sent during it no longer
	// matches treeView in updateFrom. The next createTreeView makes a new view.
	if (treeView)
		std::exchange (treeView, nullptr)->release ();
}

void KpxBusMatrixInformer::expandAll (bool expand)
{
	// With a viewer the expansion goes through it; without one the tree's own flags are set, so
	// the state is kept either way.
	if (treeView && treeView->getViewer ())
		treeView->getViewer ()->expandAll (expand);
	else if (tree)
		tree->expandAll (expand);
}

void KpxBusMatrixInformer::treeChanged (GTreeEntry* entry)
{
	// A null entry stands for the root, so the whole tree is refreshed.
	if (GTreeEntry* shown = entry ? entry : (tree ? tree->getRoot () : nullptr))
		refreshEntry (shown, true, false);
}

//------------------------------------------------------------------------
// Values
//------------------------------------------------------------------------

UValue* KpxBusMatrixInformer::getValue (const char8* name)
{
	// The order has to match the indices kAddBus to kMoveDown, since updateFrom picks the command
	// by the position in values.
	static const char8* const kNames[kValueCount] = {"addBus", "expandAll", "closeAll", "moveUp", "moveDown"};
	if (!name)
		return nullptr;
	for (int32 i = 0; i < kValueCount; i++)
		if (ConstString (name).compare (ConstString (kNames[i])) == 0)
		{
			// Values are made at their first request and the reference stays here; the caller gets
			// a borrowed pointer. A move value needs its enabled state at once, because
			// updateMoveEnabled passes over values that don't exist yet.
			if (!values[i])
			{
				values[i] = new UValue;
				values[i]->setTarget (this, 0, false);
				if (i == kMoveUp || i == kMoveDown)
					updateMoveEnabled ();
			}
			return values[i];
		}
	return nullptr;
}

void KpxBusMatrixInformer::updateFrom (CmObject* sender, int32 message)
{
	for (int32 i = 0; i < kValueCount; i++)
		if (sender && sender == values[i])
		{
			// A command runs only when its value has reached the maximum. The change back to a
			// lower value is swallowed, so one press doesn't run it twice.
			if (message != kChanged || values[i]->getValue () < values[i]->getMax ())
				return;
			switch (i)
			{
			case kAddBus: runAddBusDialog (); break;
			case kExpandAll: expandAll (true); break;
			case kCloseAll: expandAll (false); break;
			case kMoveUp: moveBus (true); break;
			case kMoveDown: moveBus (false); break;
			default: break;
			}
			return;
		}
	if (treeView && sender == treeView && message == kDestroyed)
	{
		// The view is already going, so its pointer is only forgotten; releasing it here would be
		// one release too many.
		treeView = nullptr;
		return;
	}
	GTreeInformer::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// Selection
//------------------------------------------------------------------------

void KpxBusMatrixInformer::collectSelectedBuses (GTreeEntry* start, std::vector<GTreeEntry*>& rows) const
{
	rows.clear ();
	GTreeViewerBase* viewer = treeView ? treeView->getViewer () : nullptr;
	GTreeSelection* selection = viewer ? viewer->getTreeSelection () : nullptr;
	if (!selection || !tree)
		return;
	// Walking the tree rather than the selection gives the rows in tree order, whatever order they
	// were selected in. Selected pins are left out.
	walkEntries (tree->getRoot (), [&] (GTreeEntry* entry) {
		if (selection->getEntries ().contains (entry) && const_cast<KpxBusMatrixInformer*> (this)->isBusObject (entry->getObject ()))
			rows.push_back (entry);
	});
	// The row asked for comes first and the others follow round the end: A, B, C with the start B
	// become B, C, A. A null or unselected start leaves the tree order.
	auto first = std::find (rows.begin (), rows.end (), start);
	if (first != rows.end ())
		std::rotate (rows.begin (), first, rows.end ());
}

void KpxBusMatrixInformer::selectRows (const std::vector<GTreeEntry*>& rows)
{
	if (GTreeViewerBase* viewer = treeView ? treeView->getViewer () : nullptr)
		viewer->selectEntries (rows, true, true);
}

GTreeEntry* KpxBusMatrixInformer::nextBusRow (GTreeEntry* row, bool forward) const
{
	if (!tree || !row)
		return nullptr;
	auto* self = const_cast<KpxBusMatrixInformer*> (this);
	// A pin's row stands for its bus.
	while (row && !self->isBusObject (row->getObject ()))
		row = row->getParentEntry ();
	// Only buses whose parents are all expanded are collected. With A expanded over its child bus
	// A1 and followed by B, the row after A is A1; with A collapsed it is B.
	std::vector<GTreeEntry*> shown;
	std::function<void (GTreeEntry*)> collect = [&] (GTreeEntry* parent) {
		for (GTreeEntry* entry = parent->getFirstChild (); entry; entry = entry->getNextSibling ())
		{
			if (self->isBusObject (entry->getObject ()))
				shown.push_back (entry);
			if (entry->testFlag (GTreeEntry::kExpanded))
				collect (entry);
		}
	};
	collect (tree->getRoot ());
	auto at = std::find (shown.begin (), shown.end (), row);
	// A bus hidden under a collapsed parent isn't in the list and has no neighbour. At either end
	// the result is null, without wrapping round.
	if (at == shown.end ())
		return nullptr;
	if (forward)
		return at + 1 == shown.end () ? nullptr : *(at + 1);
	return at == shown.begin () ? nullptr : *(at - 1);
}

bool KpxBusMatrixInformer::onEntryKey (GTreeEntry* focus, CmObject*, const UKeyCode& key)
{
	if (key.virtualKey == kVKeyTab)
	{
		// Tab goes forward and Shift+Tab back. The key counts as handled even when there is no
		// further bus, and the selection then stays.
		if (GTreeEntry* next = nextBusRow (focus, (key.modifiers & kShiftModifier) == 0))
			selectRows (std::vector<GTreeEntry*> (1, next));
		return true;
	}
	const char16 c = key.character;
	// A plain letter is reported as handled though nothing is done with it here; with a modifier
	// it is not.
	return key.modifiers == 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

//------------------------------------------------------------------------
// Names
//------------------------------------------------------------------------

void KpxBusMatrixInformer::numberNewNames (const String& name, int32 count, std::vector<String>& names)
{
	names.clear ();
	if (count <= 0)
		return;
	// A single bus keeps the name exactly as given, without a number.
	if (count == 1)
	{
		names.push_back (name);
		return;
	}
	int64 number = 1;
	int32 start = -1;
	int32 width = trailingDigits (name, number, start);
	String base (name);
	if (width > 0)
	{
		// The space before the digits is cut as well, because numbered puts one back; otherwise
		// "Bus 08" would get two. Three buses from "Bus 08" become "Bus 08", "Bus 09" and "Bus
		// 10".
		int32 cut = start;
		if (cut > 0 && name.charAt16 (cut - 1) == ' ')
			cut--;
		base.remove (cut);
	}
	else
	{
		// A name without digits counts from 1, with two digits from ten buses on: "Keys" gives
		// "Keys 1" to "Keys 9" for nine buses, but "Keys 01" to "Keys 12" for twelve.
		width = count < 10 ? 1 : 2;
		number = 1;
	}
	for (int32 i = 0; i < count; i++)
		names.push_back (numbered (base, number + i, width, true));
}

void KpxBusMatrixInformer::numberRenames (const String& text, int32 count, std::vector<String>& names)
{
	names.clear ();
	if (count <= 0)
		return;
	int64 number = 1;
	int32 start = -1;
	// The result can hold fewer names than count, and callers must go by its size. A single row
	// takes its text unchanged.
	const int32 width = count > 1 ? trailingDigits (text, number, start) : 0;
	if (width > 0)
	{
		// The base keeps whatever stands before the digits, so no separator is added: "Bus 7" goes
		// on with "Bus 8", "Bus7" with "Bus8".
		String base (text);
		base.remove (start);
		for (int32 i = 0; i < count; i++)
			names.push_back (numbered (base, number + i, width, false));
		return;
	}
	const int32 length = text.length ();
	const char16 letter = length >= 2 ? text.charAt16 (length - 1) : 0;
	// A single capital after a space counts on by letters: "Bus A" for three rows gives "Bus A",
	// "Bus B" and "Bus C". Z is no start, as nothing follows it.
	if (count > 1 && length >= 2 && text.charAt16 (length - 2) == ' ' && letter >= 'A' && letter <= 'Y')
	{
		String base (text);
		base.remove (length - 2);
		base.toWideString ();
		// Names stop at Z: "Bus Y" for four rows gives only "Bus Y" and "Bus Z".
		for (int32 i = 0; i < count && letter + i <= 'Z'; i++)
		{
			String name;
			name.formatWide (u"%s %c", base.text16 (), (int)(letter + i));
			names.push_back (name);
		}
		return;
	}
	// Text without a number or letter to count on yields one name, so only the first row is
	// renamed.
	names.push_back (text);
}

bool KpxBusMatrixInformer::setEntryTitle (GTreeEntry* entry, const char16* text)
{
	if (!entry || !text || !*text || !isBusObject (entry->getObject ()))
		return false;
	std::vector<GTreeEntry*> rows;
	// The edited row comes first and so gets the text as typed; the other selected buses get the
	// names that follow. If the edited row isn't selected, it is renamed alone.
	collectSelectedBuses (entry, rows);
	if (rows.empty () || rows.front () != entry)
		rows.assign (1, entry);
	std::vector<String> names;
	numberRenames (String (text), static_cast<int32> (rows.size ()), names);
	bool renamed = false;
	// The loop runs over the names, of which there are never more than rows; rows left over keep
	// their titles. A row's title changes only when renameBus accepted the name.
	for (size_t i = 0; i < names.size (); i++)
		if (renameBus (rows[i]->getObject (), names[i]))
		{
			rows[i]->setName (names[i].text16 ());
			renamed = true;
		}
	if (renamed)
		treeChanged ();
	return renamed;
}

//------------------------------------------------------------------------
// Adding, moving, removing
//------------------------------------------------------------------------

bool KpxBusMatrixInformer::runAddBusDialog ()
{
	const bool inputs = busKind == kInputsKind;
	auto dialog = IPtr<PAddBusDialog>::adopt (
	    new PAddBusDialog (getTranslatedLiteral (inputs ? "Add Input Bus" : "Add Output Bus"), u"", true, false));
	String name;
	int32 type = ASpeakerArrangement::kStereo;
	int32 count = 1;
	if (!dialog->runAndGetResult (name, type, &count))
		return false;
	// An empty name is replaced by the speaker arrangement's name with " In" or " Out" behind it,
	// and numberNewNames then numbers that.
	if (name.isEmpty ())
	{
		name.assign (speakerArrangementName (type, false));
		name.append (inputs ? u" In" : u" Out");
	}
	std::vector<String> names;
	numberNewNames (name, count, names);
	bool added = false;
	// Every name is tried even after one fails; the result is true as soon as one bus was added.
	for (const String& each : names)
		added |= addBus (type, false, each.text16 ()) != nullptr;
	return added;
}

void KpxBusMatrixInformer::selectionChanged (CmObject* viewer, int32 message)
{
	GTreeInformer::selectionChanged (viewer, message);
	updateMoveEnabled ();
}

void KpxBusMatrixInformer::updateMoveEnabled ()
{
	// A button with nothing to move is grey: no bus selected, or the bus
	// already first (last) among its siblings.
	std::vector<GTreeEntry*> rows;
	collectSelectedBuses (nullptr, rows);
	GTreeEntry* entry = rows.empty () ? nullptr : rows.front ();
	// A row without a parent can't be moved, which is the same condition moveBus checks.
	const bool placed = entry && entry->getParentEntry ();
	if (values[kMoveUp])
		values[kMoveUp]->setEnabled (placed && entry->getPreviousSibling ());
	if (values[kMoveDown])
		values[kMoveDown]->setEnabled (placed && entry->getNextSibling ());
}

bool KpxBusMatrixInformer::moveBus (bool up)
{
	std::vector<GTreeEntry*> rows;
	collectSelectedBuses (nullptr, rows);
	// Only the first selected bus in tree order moves, also when several are selected.
	GTreeEntry* entry = rows.empty () ? nullptr : rows.front ();
	GTreeEntry* parent = entry ? entry->getParentEntry () : nullptr;
	if (!parent)
		return false;
	GTreeEntry* neighbour = up ? entry->getPreviousSibling () : entry->getNextSibling ();
	if (!neighbour)
		return false;
	// The position is counted before the row is detached, and it holds for the shortened list too.
	// Moving A down in A, B, C detaches index 0 and inserts at 1 of B, C, giving B, A, C; moving C
	// up inserts at 1 of A, B, giving A, C, B.
	int32 index = 0;
	for (GTreeEntry* before = parent->getFirstChild (); before && before != entry; before = before->getNextSibling ())
		index++;
	// The row moves, the bus and its object keep their references.
	refreshEntry (parent, false, false);
	if (!parent->detachChild (entry))
		return false;
	// The list takes back the reference detachChild handed over.
	if (!tree->insertEntry (parent, entry, up ? index - 1 : index + 1))
		tree->insertEntry (parent, entry, -1);
	treeChanged (parent);
	// The moved row is selected again before updateMoveEnabled, which reads the selection to
	// decide whether the row can still go further.
	selectRows (std::vector<GTreeEntry*> (1, entry));
	configurationChanged ();
	updateMoveEnabled ();
	return true;
}

bool KpxBusMatrixInformer::removeSelectedBus ()
{
	std::vector<GTreeEntry*> rows;
	collectSelectedBuses (nullptr, rows);
	GTreeEntry* entry = rows.empty () ? nullptr : rows.front ();
	CmObject* bus = entry ? entry->getObject () : nullptr;
	if (!bus || !canRemoveBus (bus))
		return false;
	GTreeEntry* parentEntry = entry->getParentEntry ();
	// A bus directly below the root is passed on without a parent, and that makes removeBus take
	// the removeBusChannel way instead of removeChildBus.
	CmObject* parent = parentEntry && parentEntry != tree->getRoot () ? parentEntry->getObject () : nullptr;
	return removeBus (bus, parent);
}

bool KpxBusMatrixInformer::removeBus (CmObject* bus, CmObject* parent)
{
	GTreeEntry* entry = tree && bus ? tree->findEntry (bus) : nullptr;
	if (!entry)
		return false;
	// The row holds a reference to the bus and goes first, so this one keeps the bus alive for the
	// calls below.
	auto keep = sharePtr (bus);
	if (treeView)
	{
		// The selection moves to a neighbour while the row still exists: the next sibling, else
		// the previous one. An only child leaves nothing selected.
		GTreeEntry* sibling = entry->getNextSibling () ? entry->getNextSibling () : entry->getPreviousSibling ();
		selectRows (sibling ? std::vector<GTreeEntry*> (1, sibling) : std::vector<GTreeEntry*> ());
	}
	// The parent has to be read here, before removeEntry takes the row away.
	GTreeEntry* parentEntry = entry->getParentEntry ();
	refreshEntry (parentEntry, false, false);
	tree->removeEntry (entry);
	treeChanged ();
	// The flag is set only while removeChildBus or removeBusChannel runs; by then the row has left
	// the tree.
	removing = true;
	if (parent)
		removeChildBus (bus);
	else
		removeBusChannel (bus);
	removing = false;
	configurationChanged ();
	return true;
}

//------------------------------------------------------------------------
// Settings
//------------------------------------------------------------------------

FDefaults* KpxBusMatrixInformer::getSettingsGroup () const
{
	// Without a settings name there is no group, and the methods that save or load skip their work
	// on null.
	int32 version = 0;
	const char8* name = getSettingsName (version);
	return name ? FDefaultPool::instance ().findGroup (name, version, true) : nullptr;
}

void KpxBusMatrixInformer::makeExpansionText (GTree& theTree, String& text)
{
	// One character for each row in tree order, "1" for expanded: A expanded over a collapsed A1,
	// then a collapsed B, give "100". Rows are matched by position alone, so the text fits only a
	// tree of the same shape. Rows beyond kMaxExpansionBits aren't stored.
	std::string bits;
	walkEntries (theTree.getRoot (), [&] (GTreeEntry* entry) {
		if ((int32)bits.size () < kMaxExpansionBits)
			bits.push_back (entry->testFlag (GTreeEntry::kExpanded) ? '1' : '0');
	});
	text.assign (bits.c_str ());
}

bool KpxBusMatrixInformer::applyExpansionText (GTree& theTree, const char8* text)
{
	if (!text)
		return false;
	// Only the characters a row can use are read, never past the bound.
	size_t length = 0;
	while (length < (size_t)kMaxExpansionBits && text[length])
		length++;
	// The rows are gathered before any is changed, so index i means the same row as in
	// makeExpansionText.
	std::vector<GTreeEntry*> entries;
	walkEntries (theTree.getRoot (), [&] (GTreeEntry* entry) { entries.push_back (entry); });
	for (size_t i = 0; i < entries.size (); i++)
	{
		// Rows past the end of the text are collapsed: "1" for three rows expands the first and
		// closes the others. A "1" for a row without children is ignored.
		const bool expanded = i < length && text[i] == '1';
		if (entries[i]->hasChildren () || !expanded)
			theTree.expandEntry (entries[i], expanded);
	}
	return true;
}

void KpxBusMatrixInformer::saveExpansionState ()
{
	FDefaults* group = getSettingsGroup ();
	if (!group || !tree)
		return;
	String text;
	makeExpansionText (*tree, text);
	text.toMultiByte ();
	group->setString8 (kExpansionKey, text.text8 ());
}

void KpxBusMatrixInformer::restoreExpansionState ()
{
	if (!tree)
		return;
	// Everything is expanded first, so a tree without a stored text stays fully open; a stored
	// text then decides row by row.
	tree->expandAll (true);
	if (FDefaults* group = getSettingsGroup ())
		if (const char8* text = group->getString8 (kExpansionKey))
			applyExpansionText (*tree, text);
	treeChanged ();
}

void KpxBusMatrixInformer::saveColumns ()
{
	FDefaults* group = getSettingsGroup ();
	GTreeViewerBase* viewer = treeView ? treeView->getViewer () : nullptr;
	UColumnList* columns = viewer ? viewer->getColumnList () : nullptr;
	// Without a view or columns nothing is written, and a layout stored earlier stays as it is.
	if (!group || !columns || columns->count () == 0)
		return;
	// The group gets a copy, so later changes to the view's own columns don't reach the stored
	// layout. detach hands over the local reference instead of releasing it.
	auto copy = adoptPtr (new UColumnList);
	copy->copyLayoutFrom (*columns);
	group->setObject (kColumnKey, copy.detach ());
}

bool KpxBusMatrixInformer::loadColumns (UColumnList& columns)
{
	// An empty list passed in takes any stored layout of 1 to kMaxStoredColumns columns; a filled
	// one only a layout with the same count. False means that columns was left untouched.
	FDefaults* group = getSettingsGroup ();
	auto* stored = group ? FCast<UColumnList> (group->getObject (kColumnKey, "UColumnList")) : nullptr;
	// A stored layout of another shape (another version, an edited file) is
	// passed over: the page's own columns stand.
	if (!stored || stored->count () == 0 || stored->count () > kMaxStoredColumns ||
	    (columns.count () > 0 && stored->count () != columns.count ()))
		return false;
	columns.copyLayoutFrom (*stored);
	return true;
}

//------------------------------------------------------------------------
// Stored configurations
//------------------------------------------------------------------------

void KpxBusMatrixInformer::setPresetListValue (UValue* value)
{
	// The new value is referenced before the old one is released, so setting the same value again
	// can't destroy it in between. Null just lets go of the old one.
	if (value)
		value->addRef ();
	if (presetListValue)
		presetListValue->release ();
	presetListValue = value;
}

void KpxBusMatrixInformer::configurationChanged ()
{
	// Moving or removing a bus sets the list's value to -1, which is no position in a list.
	// Without a preset list nothing happens.
	if (presetListValue)
		presetListValue->setValue (-1);
}
