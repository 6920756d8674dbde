/*
 * Supplies what viewers need to show a tree: names, icons, order, style, selection and notice of
 * changes. The base informer holds a reference on its tree, a list of viewers and a style whose
 * unset font and background fall back to the scheme. A change enters through refreshEntry, which
 * updates the tree first and then tells the viewers. The composite informer keeps a list of parts
 * and passes questions on to them, mostly taking the first useful answer, so the order in which
 * parts are added decides who wins.
 */
#include "framework/tree/gtreeinformer.h"

#include "core/fstring.h"
#include "framework/tree/gtree.h"
#include "objects/cmiterator.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "ui/views/uview.h"

#include <memory>

DEFINE_FCLASS (GTreeInformer, &CmObject::metaClass, 0);
DEFINE_FCLASS (GTreeObjectInfo, &GTreeInformer::metaClass, 0);
DEFINE_FCLASS (GTreeObjectsInformer, &GTreeInformer::metaClass, 0);

namespace {

// Takes the new reference before giving up the old one, so setting a slot to the bitmap it already
// has cannot destroy it. A null bitmap empties the slot.
void treeInformerRetain (UBitmap*& slot, UBitmap* bitmap)
{
	if (bitmap)
		bitmap->addRef ();
	if (slot)
		slot->release ();
	slot = bitmap;
}

// Releases the bitmaps, the brush and the font and sets them to null, so a second call does
// nothing. Colors and scheme stay; whoever ends the style must release the scheme.
void treeInformerClearStyle (GTreeInformerStyle& style)
{
	treeInformerRetain (style.closedFolder, nullptr);
	treeInformerRetain (style.openFolder, nullptr);
	treeInformerRetain (style.expandFirst, nullptr);
	treeInformerRetain (style.expandSecond, nullptr);
	if (style.background)
		style.background->release ();
	style.background = nullptr;
	if (style.font)
		style.font->release ();
	style.font = nullptr;
}

} // namespace

void copyTreeInformerStyle (GTreeInformerStyle& target, const GTreeInformerStyle& source)
{
	// Clearing the target would otherwise empty the source before it is read.
	if (&target == &source)
		return;
	for (int32 i = 0; i < GTreeInformerStyle::kNumColors; i++)
		target.colors[i] = source.colors[i];
	treeInformerClearStyle (target);
	treeInformerRetain (target.closedFolder, source.closedFolder);
	treeInformerRetain (target.openFolder, source.openFolder);
	treeInformerRetain (target.expandFirst, source.expandFirst);
	treeInformerRetain (target.expandSecond, source.expandSecond);
	// Brush and font are copied, so each style has its own, while the bitmaps above and the scheme
	// below are shared by reference.
	target.background = source.background ? new UBrush (*source.background) : nullptr;
	target.font = source.font ? new UFont (*source.font) : nullptr;
	// Counted before the old one is released, because both styles may use the same scheme.
	if (source.scheme)
		source.scheme->addRef ();
	if (target.scheme)
		target.scheme->release ();
	target.scheme = source.scheme;
}

//------------------------------------------------------------------------
// GTreeInformer
//------------------------------------------------------------------------

GTreeInformer::GTreeInformer () : GTreeInformer (nullptr, kNoRenameMultiple)
{
}

GTreeInformer::GTreeInformer (GTree* theTree, int32 theFlags) : flags (theFlags)
{
	// The scheme has to be in place before resetStyle, which reads its colors.
	style.scheme = UDelegatingScheme::current ();
	style.scheme->addRef ();
	resetStyle ();
	attachTree (theTree);
}

// The viewers are not taken over: a copy starts with none and must be given its own.
GTreeInformer::GTreeInformer (const GTreeInformer& other) : CmObject (other), flags (other.flags)
{
	copyTreeInformerStyle (style, other.style);
	// A copy holds the tree but leaves it to the informer attached to it.
	tree = other.tree;
	if (tree)
		tree->addRef ();
}

GTreeInformer::~GTreeInformer ()
{
	if (tree)
	{
		tree->setInformer (nullptr);
		tree->release ();
	}
	viewers.removeAll ();
	treeInformerClearStyle (style);
	// Released separately, since clearing the style leaves the scheme alone, and last, after
	// everything drawn from the style is gone.
	if (style.scheme)
		style.scheme->release ();
}

// Expects that no tree is held yet, as the pointer is overwritten without a release. If the tree
// already has an informer, that one stays in place and this one only holds the tree.
void GTreeInformer::attachTree (GTree* theTree)
{
	tree = theTree;
	if (!tree)
		return;
	tree->addRef ();
	if (!tree->getInformer ())
		tree->setInformer (this);
}

// Null and repeated viewers are ignored, so a viewer is told once per change however often it is
// added.
void GTreeInformer::addView (CmObject* viewer)
{
	if (viewer && !viewers.contains (viewer))
		viewers.add (viewer);
}

void GTreeInformer::removeView (CmObject* viewer)
{
	viewers.remove (viewer);
}

CmObject* GTreeInformer::getView (int32 index) const
{
	return viewers.at (index);
}

// The default has no icon of its own. It still clears the bitmap, so a caller cannot go on with an
// old pointer.
bool GTreeInformer::getEntryIcon (GTreeEntry* entry, bool open, UBitmap*& bitmap)
{
	bitmap = nullptr;
	return false;
}

// The default lets everything through unchanged, in the order of the incoming list. The iterator
// is made for this call and belongs to it.
bool GTreeInformer::prepareInsert (CmContainer& in, CmContainer& out)
{
	std::unique_ptr<CmIterator> walk (in.newIterator ());
	while (CmObject* object = walk->next ())
		out.add (object);
	return true;
}

// Entries with children come before those without; only within the same kind do names decide. The
// names come from the objects, not from the entries, and a missing object or name counts as empty.
// Both entries must be given.
int32 GTreeInformer::compareEntries (GTreeEntry* a, GTreeEntry* b)
{
	if (a->hasChildren () != b->hasChildren ())
		return a->hasChildren () ? -1 : 1;
	const char16* nameA = a->getObject () ? getObjectName (a->getObject ()) : nullptr;
	const char16* nameB = b->getObject () ? getObjectName (b->getObject ()) : nullptr;
	return ConstString (nameA ? nameA : u"").compareNatural (ConstString (nameB ? nameB : u""), 1);
}

void GTreeInformer::refreshEntry (CmObject* objectOrEntry, bool redraw, bool rebuild)
{
	if (!objectOrEntry || !tree)
		return;
	// Accepts either an entry or an object shown by one; an object is looked up in the tree, and
	// one that has no entry there is ignored.
	auto* entry = FCast<GTreeEntry> (objectOrEntry);
	if (!entry)
		entry = tree->findEntry (objectOrEntry);
	if (!entry)
		return;
	// The viewers may let go of the entry while they are told: keep it.
	auto keep = IPtr<GTreeEntry>::share (entry);
	// Children can only be rebuilt if they were built from the model. For a hand-built entry the
	// request falls through to the sorting check below.
	if (rebuild && entry->testFlag (GTreeEntry::kBuilt))
	{
		// The mark is up only while the viewers let go of the old children. This round must come
		// before rebuildChildren, which replaces the entries they may still refer to.
		entry->setFlag (GTreeEntry::kRebuilding, true);
		for (int32 i = 0; i < viewers.size (); i++)
			viewers.at (i)->updateFrom (entry, kLettingGo);
		entry->setFlag (GTreeEntry::kRebuilding, false);
		tree->rebuildChildren (entry);
		// A root that is being viewed is expanded again after the rebuild, otherwise the viewers
		// would be left with a closed root.
		if (entry == tree->getRoot () && !viewers.isEmpty () && !entry->testFlag (GTreeEntry::kExpanded))
			tree->expandEntry (entry, true);
	}
	else if ((tree->getFlags () & GTree::kSortChildren) && entry->getParentEntry () &&
	         entry->getParentEntry ()->testFlag (GTreeEntry::kSorted))
	{
		// The neighbors tell whether the entry really moved. With A, B, C and B renamed to D, they
		// change from A and C to C and none, so the entry is marked as resorted for the viewers.
		GTreeEntry* before = entry->getPreviousSibling ();
		GTreeEntry* after = entry->getNextSibling ();
		entry->getParentEntry ()->repositionChild (entry);
		if (entry->getPreviousSibling () != before || entry->getNextSibling () != after)
			entry->setFlag (GTreeEntry::kResorted, true);
	}
	// Carries what was asked for: kRebuilt is set on request, even when the entry had no built
	// children to replace.
	const int32 code = (redraw ? kRedraw : 0) | (rebuild ? kRebuilt : 0);
	UWindow* collecting = nullptr;
	for (int32 i = 0; i < viewers.size (); i++)
	{
		CmObject* viewer = viewers.at (i);
		// Only the first viewer's window is asked to collect updates, and only if it is not
		// collecting already. In that case whoever started it also ends it, and collecting stays
		// null here.
		if (redraw && !collecting && i == 0)
			if (auto* face = dynamic_cast<ITreeViewerFace*> (viewer))
				if (UWindow* window = face->getViewerWindow (); window && !window->isCollectingUpdates ())
				{
					collecting = window;
					collecting->collectUpdates (true);
				}
		viewer->updateFrom (entry, code);
	}
	if (collecting)
	{
		// Ends the collecting started above and then repaints the window once for all the viewers'
		// changes.
		collecting->collectUpdates (false);
		collecting->invalidate ();
	}
	// The mark is meant for this round of updates only, so it is cleared once the viewers have
	// seen it.
	entry->setFlag (GTreeEntry::kResorted, false);
}

// Adds the selected entries for mode 0, or their objects for other modes, from one viewer or, with
// a null onlyViewer, from all of them. Answers true only if the list grew: an entry selected in
// two viewers is added once, and one that was in the list before does not count.
bool GTreeInformer::collectSelection (CmContainer& list, int32 mode, CmObject* onlyViewer)
{
	bool grew = false;
	for (int32 i = 0; i < viewers.size (); i++)
	{
		CmObject* viewer = viewers.at (i);
		if (onlyViewer && viewer != onlyViewer)
			continue;
		// A viewer without this face has no selection to offer and is passed over.
		auto* face = dynamic_cast<ITreeViewerFace*> (viewer);
		CmContainer* selection = face ? face->getSelectedEntries () : nullptr;
		if (!selection || selection->isEmpty ())
			continue;
		std::unique_ptr<CmIterator> walk (selection->newIterator ());
		while (CmObject* item = walk->next ())
		{
			auto* entry = FCast<GTreeEntry> (item);
			if (!entry || !acceptEntry (entry))
				continue;
			// An entry without an object gives null in the object modes and is skipped.
			CmObject* added = mode == 0 ? entry : entry->getObject ();
			if (added && !list.contains (added) && list.add (added))
				grew = true;
		}
	}
	return grew;
}

// Starts with the entry itself and climbs to the root, so the nearest match wins. A null entry or
// class name finds nothing.
CmObject* GTreeInformer::findAncestorObject (GTreeEntry* entry, const char8* className)
{
	if (!className)
		return nullptr;
	for (; entry; entry = entry->getParentEntry ())
		if (CmObject* object = entry->getObject (); object && object->isTypeOf (className, true))
			return object;
	return nullptr;
}

// Begins at the entry the tree finds as parent for the object, so without a tree or a parent the
// answer is null.
CmObject* GTreeInformer::findAncestorObjectOf (CmObject* object, const char8* className)
{
	GTree* shown = getTree ();
	return shown && object ? findAncestorObject (shown->findParentOfMatching (object), className) : nullptr;
}

void GTreeInformer::resetStyle ()
{
	// Drops own icons, brush and font as well, so the getters answer from the scheme again.
	treeInformerClearStyle (style);
	UScheme* scheme = style.scheme ? style.scheme : UDelegatingScheme::current ();
	using S = GTreeInformerStyle;
	style.colors[S::kFocusFrame] = scheme->getColor (UScheme::kFocusColor);
	// Color 30 also fills the selected label below. A focus frame in the same color would not
	// stand out from it, so another color is used.
	if (style.colors[S::kFocusFrame] == scheme->getColor (30))
		style.colors[S::kFocusFrame] = UColor (12);
	style.colors[S::kLabelSelection] = scheme->getColor (30);
	style.colors[S::kDisclosureSecond] = UColor (1);
	style.colors[S::kDropTarget] = UColor (9);
	style.colors[S::kFolderFill] = UColor (24);
	style.colors[S::kTreeLines] = UColor (7);
	style.colors[S::kUnused6] = UColor (1);
	style.colors[S::kGrid] = UColor (7);
	style.colors[S::kSelectedText] = scheme->getColor (31);
	// Copies the label color, so it must stay after the line that sets it.
	style.colors[S::kSelectedFill] = style.colors[S::kLabelSelection];
}

// Prefers the brush set here and falls back to the scheme's. The caller only borrows it: it must
// not release it, nor keep it past the next change of background or style.
UBrush* GTreeInformer::getBackgroundBrush ()
{
	if (style.background)
		return style.background;
	UScheme* scheme = style.scheme ? style.scheme : UDelegatingScheme::current ();
	return &scheme->getBrush (28);
}

// Follows the same rule as the background brush: own font first, then the scheme's, borrowed in
// both cases.
UFont* GTreeInformer::getFont ()
{
	if (style.font)
		return style.font;
	UScheme* scheme = style.scheme ? style.scheme : UDelegatingScheme::current ();
	return &scheme->getFont (11);
}

void GTreeInformer::setFont (const UFont* font)
{
	// Copied before the old font is released, so the pointer that getFont returned may be passed
	// back in. Null returns to the scheme's font.
	UFont* copy = font ? new UFont (*font) : nullptr;
	if (style.font)
		style.font->release ();
	style.font = copy;
}

void GTreeInformer::setBackgroundColor (int32 namedColor)
{
	auto* brush = new UBrush (int (namedColor));
	if (style.background)
		style.background->release ();
	style.background = brush;
}

void GTreeInformer::setBackgroundBrush (const UBrush* brush)
{
	// The copy comes first here too, as the brush passed in may be the very one being replaced.
	UBrush* copy = brush ? new UBrush (*brush) : nullptr;
	if (style.background)
		style.background->release ();
	style.background = copy;
}

// Each slot takes a reference of its own and the caller keeps its own. Null removes an icon.
void GTreeInformer::setFolderIcons (UBitmap* closed, UBitmap* open)
{
	treeInformerRetain (style.closedFolder, closed);
	treeInformerRetain (style.openFolder, open);
}

void GTreeInformer::setExpandIcons (UBitmap* first, UBitmap* second)
{
	treeInformerRetain (style.expandFirst, first);
	treeInformerRetain (style.expandSecond, second);
}

//------------------------------------------------------------------------
// GTreeObjectInfo
//------------------------------------------------------------------------

GTree* GTreeObjectInfo::getTree ()
{
	// A part holds no tree itself but reaches it through the informer it was added to; before that
	// the answer is null.
	return owner ? owner->getTree () : nullptr;
}

//------------------------------------------------------------------------
// GTreeObjectsInformer
//------------------------------------------------------------------------

GTreeObjectsInformer::GTreeObjectsInformer ()
{
	// Set before any part can be added, as the list is to own its parts from the start.
	parts.ownership = CmContainer::kOwns;
}

GTreeObjectsInformer::GTreeObjectsInformer (GTree* theTree, int32 theFlags) : GTreeInformer (theTree, theFlags)
{
	parts.ownership = CmContainer::kOwns;
}

GTreeObjectsInformer::GTreeObjectsInformer (const GTreeObjectsInformer& other) : GTreeInformer (other)
{
	parts.ownership = CmContainer::kOwns;
	// Parts are cloned, not shared, and go through addObjectInfo so that their owner becomes this
	// copy and not the source.
	for (int32 i = 0; i < other.parts.size (); i++)
		addObjectInfo (static_cast<GTreeInformer*> (other.partAt (i)->clone ()));
}

GTreeObjectsInformer::~GTreeObjectsInformer ()
{
	parts.removeAll ();
}

bool GTreeObjectsInformer::addObjectInfo (GTreeInformer* part)
{
	if (!part)
		return false;
	// Only a GTreeObjectInfo needs to know its owner; any other informer is added as it is and
	// keeps its own tree.
	if (auto* info = FCast<GTreeObjectInfo> (part))
		info->setOwner (this);
	return parts.add (part);
}

// The first part with a name that is not null wins, and an empty name counts as an answer.
const char16* GTreeObjectsInformer::getObjectName (CmObject* object)
{
	if (!object)
		return nullptr;
	for (int32 i = 0; i < parts.size (); i++)
		if (const char16* name = partAt (i)->getObjectName (object))
			return name;
	return nullptr;
}

// Stops at the first part that accepts, so an object is renamed once. Empty text is passed on;
// only null is refused here.
bool GTreeObjectsInformer::renameObject (GTreeEntry* entry, const char16* text)
{
	if (!entry || !text)
		return false;
	for (int32 i = 0; i < parts.size (); i++)
		if (partAt (i)->renameObject (entry, text))
			return true;
	return false;
}

int32 GTreeObjectsInformer::getObjectIcon (CmObject* object, bool open, UBitmap*& bitmap)
{
	if (!object)
		return 0;
	// Zero and negative answers both mean that the next part is asked.
	for (int32 i = 0; i < parts.size (); i++)
		if (int32 answer = partAt (i)->getObjectIcon (object, open, bitmap); answer > 0)
			return answer;
	return 0;
}

bool GTreeObjectsInformer::getEntryIcon (GTreeEntry* entry, bool open, UBitmap*& bitmap)
{
	if (entry)
		for (int32 i = 0; i < parts.size (); i++)
			if (partAt (i)->getEntryIcon (entry, open, bitmap))
				return true;
	// A part that declined may have left something in the bitmap, so it is cleared when none
	// accepts.
	bitmap = nullptr;
	return false;
}

// The first part that draws ends the search, so two parts cannot paint over each other in a cell.
bool GTreeObjectsInformer::drawEntry (GTreeEntry* entry, UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	if (entry)
		for (int32 i = 0; i < parts.size (); i++)
			if (partAt (i)->drawEntry (entry, port, cell, column, row))
				return true;
	return false;
}

// The entry is passed on unchecked, so parts must be ready for null here, unlike in the cell
// methods.
bool GTreeObjectsInformer::setupColumns (GTreeEntry* entry, UColumnList& columns, bool folderView)
{
	for (int32 i = 0; i < parts.size (); i++)
		if (partAt (i)->setupColumns (entry, columns, folderView))
			return true;
	return false;
}

bool GTreeObjectsInformer::editCell (GTreeEntry* entry, const URect& cell, int32 column, CmObject* viewer, int32 mode)
{
	if (entry && viewer)
		for (int32 i = 0; i < parts.size (); i++)
			if (partAt (i)->editCell (entry, cell, column, viewer, mode))
				return true;
	return false;
}

// The value is not checked here; a part must handle a null one itself.
bool GTreeObjectsInformer::commitCell (GTreeEntry* entry, int32 column, UValue* value, const URect& cell)
{
	if (entry)
		for (int32 i = 0; i < parts.size (); i++)
			if (partAt (i)->commitCell (entry, column, value, cell))
				return true;
	return false;
}

bool GTreeObjectsInformer::isFolder (CmObject* object, GTreeEntry* parent)
{
	if (object)
		for (int32 i = 0; i < parts.size (); i++)
			if (partAt (i)->isFolder (object, parent))
				return true;
	return false;
}

// Asks every part without stopping, so their children add up in one list and all of them see the
// same hints. One part that listed something is enough for true.
bool GTreeObjectsInformer::collectChildren (CmObject* object, CmContainer& list, int32& hints)
{
	bool listed = false;
	if (object)
		for (int32 i = 0; i < parts.size (); i++)
			listed |= partAt (i)->collectChildren (object, list, hints);
	return listed;
}

// Reduces the parts' answers to 1 or 0: with 0, -1 and 2 the third part decides and the result is
// 1.
int32 GTreeObjectsInformer::hasChildObjects (CmObject* object, bool foldersOnly)
{
	if (object)
		for (int32 i = 0; i < parts.size (); i++)
			if (partAt (i)->hasChildObjects (object, foldersOnly) > 0)
				return 1;
	return 0;
}

// One part that allows it is enough. All parts are asked even after a yes, so this call should
// have no side effects in them.
bool GTreeObjectsInformer::canRename (CmObject* object)
{
	bool any = false;
	if (object)
		for (int32 i = 0; i < parts.size (); i++)
			any |= partAt (i)->canRename (object);
	return any;
}

void GTreeInformer::toggleEntryMark (GTreeEntry* entry, CmObject* viewer, bool foldersOnly)
{
	if (!entry || !tree)
		return;
	// The new state comes from this entry alone and is then given to the rest, not flipped row by
	// row: with an unmarked entry and a marked child, both end up marked.
	const bool mark = !entry->testFlag (GTreeEntry::kMarked);
	// Needed here because a walk that starts from an entry does not yield the entry itself. It is
	// also marked when foldersOnly is set and it is no folder.
	entry->setFlag (GTreeEntry::kMarked, mark);
	UController* controller = UController::instance ();
	// With a modifier key down the whole tree follows, otherwise just the entries below. Without a
	// controller no key can be read, so it stays with the entries below.
	const bool wholeTree = controller && controller->getModifiers () != 0;
	GTreeIterator walk = wholeTree ? GTreeIterator (*tree, GTreeIterator::kAll) : GTreeIterator (entry, GTreeIterator::kAll);
	while (GTreeEntry* row = walk.next ())
		if (!foldersOnly || row->testFlag (GTreeEntry::kFolder))
			row->setFlag (GTreeEntry::kMarked, mark);
	// Only the viewer passed in is repainted.
	if (auto* view = FCast<UView> (viewer))
		view->invalidate ();
}

void GTreeInformer::drawEntryMark (GTreeEntry* entry, UDrawPort& port, const URect& cell)
{
	if (!entry || !entry->testFlag (GTreeEntry::kMarked))
		return;
	// Centers a mark 8 high: in a cell from 100 to 120 the top is 100 + (20 - 8) / 2 = 106 and the
	// mark ends at 114.
	const int32 top = cell.top + (cell.getHeight () - 8) / 2;
	if (UScheme* scheme = UScheme::getDefault ())
		scheme->drawCheckMark (port, URect (cell.left, top, cell.left + 30, top + 8), scheme->getColor (10));
}
