/*
 * Keeps a list of range markers in step with the active root's marker track and lets a table tick
 * them. The strings, the IDs and the selection bits run in parallel, so one index means the same
 * marker in all three. When the track changes, the bits are stored in the root's attributes, the
 * list is rebuilt and the bits are read back by position. The table definition has no rows of its
 * own: it reads and sets through the list and takes its row count from there.
 */
#include "export/job/cyclemarkerlistvalue.h"

#include "export/job/exportprojectface.h"

#include "model/data/iprojectobject.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/data/mobjectbehind.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"

#include "core/fvariant.h"
#include "core/queryface.h"
#include "core/iptr.h"
#include "objects/cmbitset.h"

#include <string_view>

DEFINE_UVALUE_CLASS (CycleMarkerListValue, &UStringListValue::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (CycleMarkerMatrixDef, &UMatrixDef::metaClass, 0);


//------------------------------------------------------------------------
CycleMarkerListValue::CycleMarkerListValue (const char8* keyPrefix)
{
	// A null prefix leaves the bare suffix as the key. The key must be complete before rebuild,
	// which looks the stored bits up under it.
	key.assign (keyPrefix ? keyPrefix : "");
	key.append ("CycleMarkerSelection");
	if (MProject* project = MProject::instance ())
	{
		project->addNotification (this);
		listening = true;
	}
	rebuild ();
}

CycleMarkerListValue::~CycleMarkerListValue ()
{
	// Storing comes before the track is let go, since storeSelection does nothing once no track is
	// held.
	storeSelection (exportActiveProject ());
	if (MProject* project = MProject::instance (); project && listening)
		project->removeNotification (this);
	track (nullptr);
}

tresult CycleMarkerListValue::queryInterface (const TUID iid, void** obj)
{
	if (queryProjectListenerFace (this, iid, obj))
		return kResultOk;
	return UStringListValue::queryInterface (iid, obj);
}

void CycleMarkerListValue::track (MEvent* markerTrack)
{
	// rebuild passes the same track again after each change of it; returning here keeps one
	// reference and one dependency.
	if (markerTrack == tracked)
		return;
	if (tracked)
	{
		tracked->removeDependent (this);
		tracked->release ();
	}
	tracked = markerTrack;
	if (tracked)
	{
		tracked->addRef ();
		tracked->addDependent (this);
	}
}

void CycleMarkerListValue::rebuild ()
{
	removeAll ();
	ids.clear ();
	selection.setSize (0);
	MProject* project = MProject::instance ();
	MRoot* root = project ? project->getRoot () : nullptr;
	track (root ? root->getMarkerTrack () : nullptr);
	// Without a track the loop is skipped and the list stays empty, yet the notifications at the
	// end still go out.
	if (MDataNode* node = tracked ? tracked->getChildNode () : nullptr)
		for (int32 i = 0; i < node->countChildren (); i++)
			if (auto* marker = FCast<MMarkerEvent> (node->childAt (i)); marker && marker->isKind ("range"))
			{
				// Name and ID are added as a pair. Other markers are skipped, so an index here is
				// a place among the range markers, not among the node's children.
				appendString (marker->getNodeName ());
				ids.push_back (marker->getId ());
			}
	selection.setSize (static_cast<uint32> (ids.size ()));
	if (IPtr<IProjectObject2> face = exportProjectFace (root ? static_cast<IProject2*> (root) : nullptr))
	{
		FVariant stored;
		// A missing attribute, or one that holds another kind of object, leaves the entries
		// unselected. Bits past either size are dropped: 101 stored for three entries gives 10 for
		// two.
		if (face->getAttribute (key.text8 (), stored) == 0 && stored.kind () == FVariant::kObject)
			if (auto* bits = FCastUnknown<CmBitSet> (stored.object))
				for (uint32 i = 0; i < bits->getSize () && i < selection.getSize (); i++)
					if (bits->test (i))
						selection.set (i);
	}
	notifyTarget ();
	notifyChanged (kChanged); // the table follows
}

void CycleMarkerListValue::storeSelection (IProject2* root)
{
	// Without a track the list is empty, and storing it would replace the bits kept earlier with
	// an empty set.
	if (!tracked || !root)
		return;
	IPtr<IProjectObject2> face = exportProjectFace (root);
	if (!face)
		return;
	// The root gets a set of its own, so ticks made later reach it only through another store.
	auto copy = IPtr<CmBitSet>::adopt (new CmBitSet (static_cast<int32> (selection.getSize ())));
	for (uint32 i = 0; i < selection.getSize (); i++)
		if (selection.test (i))
			copy->set (i);
	face->setAttribute (key.text8 (), FVariant (static_cast<FObject*> (copy.get ()), false), true);
}

void CycleMarkerListValue::detachRoot (IProject2* root)
{
	// The bits go to the root before the list is emptied. A second call for the same root finds no
	// track and leaves what was stored.
	if (tracked)
	{
		storeSelection (root);
		track (nullptr);
	}
	removeAll ();
	ids.clear ();
	selection.setSize (0);
}

void CycleMarkerListValue::onRootRemoved (IProject2* project)
{
	// The null test matters when no root is active: two nulls would compare equal and empty the
	// list.
	if (project && project == exportActiveProject ())
		detachRoot (project);
}

int32 CycleMarkerListValue::getMarkerId (int32 index) const
{
	return index >= 0 && index < static_cast<int32> (ids.size ()) ? ids[index] : 0;
}

bool CycleMarkerListValue::isSelected (int32 index) const
{
	return index >= 0 && static_cast<uint32> (index) < selection.getSize () && selection.test (index);
}

void CycleMarkerListValue::setSelected (int32 index, bool on)
{
	if (index < 0 || static_cast<uint32> (index) >= selection.getSize ())
		return;
	if (on)
		selection.set (index);
	else
		selection.clear (index);
}

int32 CycleMarkerListValue::countSelected () const
{
	int32 selected = 0;
	for (uint32 i = 0; i < selection.getSize (); i++)
		selected += selection.test (i) ? 1 : 0;
	return selected;
}

bool CycleMarkerListValue::getMarkerRange (int32 id, double& start, double& end) const
{
	if (!tracked)
		return false;
	IMarkerTrack* face = nullptr;
	if (tracked->queryInterface (IMarkerTrack::iid, reinterpret_cast<void**> (&face)) != kResultOk || !face)
		return false;
	const bool found = face->getCycleMarkerRange (id, start, end);
	face->release ();
	return found;
}

void CycleMarkerListValue::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == tracked)
	{
		if (message == kChanged)
		{
			// The order matters: rebuild empties the bits and reads them from the attributes, so
			// ticks not yet stored would be lost.
			storeSelection (exportActiveProject ());
			rebuild ();
		}
		return;
	}
	UStringListValue::updateFrom (sender, message);
}

//------------------------------------------------------------------------
CycleMarkerMatrixDef::CycleMarkerMatrixDef (CycleMarkerListValue* list) : list (list)
{
	if (list)
	{
		list->addRef ();
		list->addDependent (this);
	}
}

CycleMarkerMatrixDef::~CycleMarkerMatrixDef ()
{
	// The dependency ends first because the release may destroy the list.
	if (list)
	{
		list->removeDependent (this);
		list->release ();
	}
}

tresult CycleMarkerMatrixDef::queryInterface (const TUID iid, void** obj)
{
	if (answerFace<IMatrixDef> (this, iid, obj))
		return kResultOk;
	return UMatrixDef::queryInterface (iid, obj);
}

tresult CycleMarkerMatrixDef::getCellText (int32 row, const char8* column, char16* buffer, int32 size)
{
	String text;
	if (buffer && size > 0 && getText (row, column, text))
		text.copyTo16 (buffer, 0, size - 1); // size - 1 units and the terminator
	return kResultOk;
}

tresult CycleMarkerMatrixDef::getCellFlag (int32 row, const char8* column, bool* flag)
{
	bool state = false;
	if (flag && getFlag (row, column, state))
		*flag = state;
	return kResultOk;
}

tresult CycleMarkerMatrixDef::setCellFlag (int32 row, const char8* column, bool flag)
{
	setFlag (row, column, flag);
	return kResultOk;
}

bool CycleMarkerMatrixDef::getText (int32 row, const char8* column, String& text)
{
	if (!list || !column)
		return false;
	const std::string_view name (column);
	if (name == "name")
	{
		// A row outside the list still answers true, with an empty text.
		const char16* entry = row >= 0 && row < list->count () ? list->getStringAt (row) : nullptr;
		text.assign (entry ? entry : u"");
		return true;
	}
	if (name == "id")
	{
		text.format ("%d", list->getMarkerId (row));
		return true;
	}
	return false;
}

bool CycleMarkerMatrixDef::getFlag (int32 row, const char8* column, bool& flag)
{
	if (!list || !column || std::string_view (column) != "add")
		return false;
	flag = list->isSelected (row);
	return true;
}

void CycleMarkerMatrixDef::setFlag (int32 row, const char8* column, bool flag)
{
	UMatrixView* table = getView ();
	if (!list || !table || !column || std::string_view (column) != "add")
		return;
	// The tick applies to the table's whole selection: with rows 0 and 2 selected, a call for row
	// 2 sets both and leaves row 1.
	const int32 first = table->getFirstSelectedRow ();
	if (first < 0)
		return;
	for (int32 r = first; r < table->getRowCount (); r++)
		if (table->isRowSelected (r))
		{
			list->setSelected (r, flag);
			table->invalidateRow (r);
		}
	(void)row; // the given row counts only as one of the table's selected rows
}

void CycleMarkerMatrixDef::setView (UMatrixView* newView)
{
	UMatrixDef::setView (newView);
	if (newView && list)
		newView->setRowCount (list->count ());
}

void CycleMarkerMatrixDef::updateFrom (CmObject* sender, int32 message)
{
	if (sender == list && message == kChanged)
		if (UMatrixView* table = getView ())
			table->setRowCount (list->count ());
}
