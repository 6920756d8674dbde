/*
 * Runs searches for objects and lists what they find, in a modal dialog or a document window. The
 * finder pulls candidates from its subclass, hands them to the chosen filter and keeps the
 * accepted ones in a list guarded by a lock. The view drives a search as startSearch, runSearch,
 * finishSearch, either straight through on the main thread or with runSearch on a finder thread
 * that is joined before finishSearch. A threaded search passes row updates, status texts and its
 * end to the main thread as posted messages. A stop is a flag that the search loop reads after
 * testing a candidate, so stopping keeps the results found so far.
 */
#include "ui/controls/ufinder.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fthread.h"
#include "core/iptr.h"
#include "core/valueformat.h"
#include "objects/cmlinkedlist.h"
#include "objects/cmstring.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ugeometry.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/umatrixclient.h"
#include "ui/controls/ufileselector.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/controls/utextedit.h"
#include "ui/dnd/udragpack.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "values/valueflags.h"
#include "ui/views/uframe.h"
#include "ui/views/useparatorview.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (UFinder, &CmObject::metaClass, 1);
DEFINE_FCLASS (UFileFinder, &UFinder::metaClass, 1);
DEFINE_FCLASS (UFinderDef, &UMatrixDef::metaClass, 1);
DEFINE_FCLASS (UFileFinderDef, &UFinderDef::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UFinderView, &UView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UFinderDialog, &UModalDialog::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UFinderWindow, &UDocWindow::metaClass, 1);

namespace
{

// The start, update and finish messages are addressed to the finder view; the location message is
// addressed to the finder itself, which passes the text on to the view's label.
constexpr const char8* kFinderMsgStart = "MsgStart";
constexpr const char8* kFinderMsgUpdateList = "MsgUpdateList";
constexpr const char8* kFinderMsgFindFinished = "MsgFindFinished";
constexpr const char8* kFinderMsgSetLocation = "MsgSetSearchLocation";

// The translated "%d file(s) found" with the number put in place of its
// "%d" (the translation is never used as a format of its own).
String finderFoundText (int32 count)
{
	String text (getTranslatedLiteral ("%d file(s) found"));
	String number;
	number.format ("%d", (int)count);
	const int32 at = text.find (0, ConstString (u"%d"));
	// With a count of 12, "%d file(s) found" has its mark at 0; two characters go and "12" comes
	// in, giving "12 file(s) found". A translation without the mark is returned as it stands,
	// without the number.
	if (at >= 0)
	{
		text.remove (at, 2);
		text.insertAt (at, number.text16 ());
	}
	return text;
}

UControl* finderPushButton (UScheme* scheme, const URect& rect, int32 tag, CmObject* target, const char8* title)
{
	IPtr<UIntValue> value = adoptPtr (new UIntValue (0, 1));
	// A press reaches the target's updateFrom with this value as sender, so the tag is what tells
	// the buttons apart there. The target is not kept alive by this; its destructor cuts the link
	// with finderReleaseTarget.
	value->setTarget (target, tag, false);
	String text (getTranslatedLiteral (title));
	return scheme->createControl (0, rect, 0, value.get (), text.text16 ());
}

// The first text edit of a view tree.
class FinderTextEditFilter : public UViewFilter
{
public:
	using UViewFilter::matches;
	bool matches (UView* view) const override { return view->isTypeOf (UTextEdit::kFClassName, true); }
};

// Grows the window by what the view needs beyond its area, adds the view
// and limits the window to the view's size less the slack in height.
void finderAddViewGrowing (UWindow& window, UView* view, const URect& area, int32 slack)
{
	// A view of 400 x 300 in an area of 350 x 250 makes the window 50 wider and 50 higher. A view
	// smaller than the area leaves the window as it is, since negative differences become 0.
	const int32 growX = std::max (0, view->getWidth () - area.getWidth ());
	const int32 growY = std::max (0, view->getHeight () - area.getHeight ());
	if (growX > 0 || growY > 0)
		window.setSize (UPoint (window.getWidth () + growX, window.getHeight () + growY));
	window.addView (view);
	window.setSizeLimits (URect (view->getWidth (), view->getHeight () - slack, 1000, 1000));
}

void finderReleaseTarget (UControl* control)
{
	// The value is counted and may outlive the view that listens to it, so the link is cut before
	// that view is gone. A control that was not created is accepted.
	if (control && control->getValue ())
		control->getValue ()->setTarget (nullptr, control->getTag (), false);
}

} // namespace

//--- UFinderThread ------------------------------------------------------------

/** The finder thread: runs one search of its view, then posts
 * "MsgFindFinished". The view owns the object and joins the thread before it
 * deletes it. */
class UFinderThread : public FThread
{
public:
	explicit UFinderThread (UFinderView* view) : FThread ("Finder"), view (view) {}

	/** The finder thread. */
	int32 run () override
	{
		view->runSearch ();
		// Posted as the last act of the thread, so the join in the message's handler has next to
		// nothing left to wait for.
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<CmObject*> (view), new FMessage (kFinderMsgFindFinished));
		return 0;
	}

private:
	UFinderView* view;
};

//--- UFinder ------------------------------------------------------------------

UFinder::UFinder () : filters (new CmLinkedList)
{
	// Set before the first add: the list takes over the caller's reference to a filter and gives
	// it up when the list goes.
	filters->ownership = CmContainer::kOwns;
}

// Filters are cloned and the threaded setting is taken over. Results are not: the copy starts with
// an empty list.
UFinder::UFinder (const UFinder& other) : CmObject (other), filters (new CmLinkedList), threaded (other.threaded)
{
	filters->ownership = CmContainer::kOwns;
	for (int32 i = 0; i < other.filters->size (); i++)
		filters->add (other.filters->at (i)->clone ());
}

UFinder::~UFinder ()
{
	// Status texts posted by a threaded search may still be waiting for this object and must not
	// arrive after it is gone.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	for (CmObject* result : results)
		result->release ();
	filters->release ();
}

void UFinder::addFilter (UObjectFilter* filter)
{
	if (filter)
		filters->add (filter);
}

int32 UFinder::countFilters () const
{
	return filters->size ();
}

UObjectFilter* UFinder::getFilter (int32 index) const
{
	return index >= 0 && index < filters->size () ? FCast<UObjectFilter> (filters->at (index)) : nullptr;
}

void UFinder::search (UObjectFilter* filter)
{
	// A stop left over from an earlier run would end this search after its first candidate.
	stopRequested.store (false);
	setStatus (u"");
	clearResults ();
	beginSearch (filter);
	// The candidate is borrowed from the subclass, so addResult must secure whatever it wants to
	// keep. A null candidate ends the search; a null filter lets nothing through.
	while (CmObject* candidate = nextCandidate ())
	{
		if (filter && filter->accept (candidate))
			addResult (candidate);
		if (stopRequested.load ())
			break;
	}
	// Reached after a stop as well as at the natural end, so a subclass can give up here what
	// beginSearch set up.
	endSearch ();
	setStatus (finderFoundText (countResults ()).text16 ());
}

int32 UFinder::countResults () const
{
	FGuard guard (resultsLock);
	return (int32)results.size ();
}

CmObject* UFinder::getResult (int32 index) const
{
	// The lock covers the lookup alone. The pointer handed out is borrowed and lasts until the
	// results are cleared or the finder goes.
	FGuard guard (resultsLock);
	return index >= 0 && index < (int32)results.size () ? results[index] : nullptr;
}

void UFinder::appendResult (CmObject* object)
{
	// Takes over one reference from the caller: addResult adds one first, the file finder passes a
	// fresh clone.
	FGuard guard (resultsLock);
	results.push_back (object);
}

void UFinder::clearResults ()
{
	// The list is swapped out under the lock and its objects are released after it, so no object's
	// destructor runs while the lock is held.
	std::vector<CmObject*> old;
	{
		FGuard guard (resultsLock);
		old.swap (results);
	}
	// Announced while the list is already empty but the objects still exist, so whoever reacts
	// finds zero results and no object about to go.
	resultsChanged ();
	for (CmObject* result : old)
		result->release ();
}

bool UFinder::addResult (CmObject* object)
{
	if (!object)
		return false;
	object->addRef ();
	appendResult (object);
	resultsChanged ();
	return true;
}

void UFinder::resultsChanged ()
{
	if (view)
	{
		// On the finder thread the list view must not be touched, so the main thread is asked to
		// fetch the new count. Otherwise the search runs on the main thread and sets the row count
		// itself.
		if (threaded)
		{
			if (FMessenger* messenger = FMessenger::instance ())
				messenger->post (static_cast<CmObject*> (view), new FMessage (kFinderMsgUpdateList), true);
		}
		else
		{
			if (UMatrixView* matrix = view->getMatrix ())
				matrix->setRowCount (countResults ());
			// An unthreaded search blocks the main loop, so waiting events, a press of Stop among
			// them, get their turn here and, with a status line, in setStatus. Event handlers can
			// therefore run in the middle of the search loop.
			if (UController* controller = UController::instance ())
				controller->processEvent ();
		}
	}
	// Dependents hear of this with or without a view; the finder dialog uses it to enable or
	// disable Accept.
	postChange (kResultsChanged);
}

UMatrixDef* UFinder::createMatrixDef ()
{
	return new UFinderDef (this);
}

bool UFinder::collectSelectedResults (CmContainer& container) const
{
	UMatrixView* matrix = view ? view->getMatrix () : nullptr;
	if (!matrix)
		return false;
	bool any = false;
	// Row numbers are indexes into the results, so the list must not change while the selection is
	// compared with it.
	FGuard guard (resultsLock);
	for (int32 row = 0; row < (int32)results.size (); row++)
		if (matrix->isSelected (row))
		{
			// A container that holds references will release the object later and needs one of its
			// own for that; a borrowing container gets none.
			if (container.ownership != CmContainer::kBorrows)
				results[row]->addRef ();
			// The add stands before the "||" on purpose: the other way round, the first success
			// would keep the later selected rows from being added.
			any = container.add (results[row]) || any;
		}
	return any;
}

CmObject* UFinder::getFirstSelectedResult () const
{
	UMatrixView* matrix = view ? view->getMatrix () : nullptr;
	if (!matrix)
		return nullptr;
	// The lowest selected row wins. The result is borrowed and remains in the finder's list.
	FGuard guard (resultsLock);
	for (int32 row = 0; row < (int32)results.size (); row++)
		if (matrix->isSelected (row))
			return results[row];
	return nullptr;
}

void UFinder::setStatus (const char16* text)
{
	// The label belongs to the main thread, so a threaded finder posts the text to itself and
	// handleMessage sets it there.
	if (threaded)
	{
		auto* message = new FMessage (kFinderMsgSetLocation);
		message->setObject ("Loc", new CmString (text ? text : u""), true);
		// The messenger takes over the posted message; without a messenger it is released here.
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<CmObject*> (this), message);
		else
			message->release ();
		return;
	}
	ULabel* label = view ? view->getStatusLabel () : nullptr;
	if (!label)
		return;
	label->setName (text);
	if (UController* controller = UController::instance ())
		controller->processEvent ();
}

int32 UFinder::handleMessage (FMessage* message)
{
	if (message && message->hasId (kFinderMsgSetLocation))
	{
		// The view may have gone between posting and arrival. The message then counts as handled
		// and its text is dropped.
		if (ULabel* label = view ? view->getStatusLabel () : nullptr)
			if (auto* text = FCast<CmString> (message->getCmObject ("Loc")))
				label->setName (text->text16 ());
		return 1;
	}
	return CmObject::handleMessage (message);
}

//--- UFileFinder --------------------------------------------------------------

UFileFinder::UFileFinder (UObjectFilter* filter)
{
	addFilter (filter);
}

UFileFinder::UFileFinder (const char16* name)
{
	addFilter (new UFileNameFilter (name));
}

UFileFinder::UFileFinder (const UFileFinder& other) : UFinder (other) {}

UFileFinder::~UFileFinder ()
{
	delete walker;
}

void UFileFinder::beginSearch (UObjectFilter* filter)
{
	delete walker;
	if (auto* nameFilter = FCast<UFileNameFilter> (filter))
	{
		// The walker gets its own copy of the folder, so choosing another one does not reach into
		// a running search. A name filter without a folder passes null, while other filters walk
		// the hard disk volumes.
		FNPath* folder = nameFilter->getSearchFolder ();
		walker = new FNFileSearch (folder ? new FNPath (*folder) : nullptr);
	}
	else
		walker = new FNFileSearch (FNFileSystem::kVolumeHarddisk);
	walker->restart ();
}

void UFileFinder::endSearch ()
{
	delete walker;
	walker = nullptr;
}

CmObject* UFileFinder::nextCandidate ()
{
	// Folders are shown in the status line as the walk reaches them and are returned like files,
	// so a filter can accept them too. Without a walker the search ends at once.
	FPath* path = walker ? walker->next () : nullptr;
	if (path && path->isFolder ())
	{
		String text;
		if (path->getFullPath (text))
			setStatus (text.text16 ());
	}
	return path;
}

bool UFileFinder::addResult (CmObject* object)
{
	if (!object)
		return false;
	// A clone is stored instead of a counted reference, so a result does not depend on the walker,
	// which endSearch deletes.
	appendResult (object->clone ());
	resultsChanged ();
	return true;
}

UMatrixDef* UFileFinder::createMatrixDef ()
{
	return new UFileFinderDef (this);
}

UColumnList* UFileFinder::createColumns ()
{
	// The order is fixed by UFileFinderDef::drawCell, which draws name, folder and size by column
	// index 0, 1 and 2.
	auto* columns = new UColumnList (3);
	columns->addColumn (150, String (getTranslatedLiteral ("Name")).text16 (), 10);
	columns->addColumn (300, String (getTranslatedLiteral ("Path")).text16 (), 10);
	columns->addColumn (100, String (getTranslatedLiteral ("Size")).text16 (), 10);
	return columns;
}

String UFileFinder::getItemText (CmObject* object)
{
	auto* path = FCast<FPath> (object);
	return path ? String (path->getName ()) : String ();
}

//--- UFinderDef ---------------------------------------------------------------

void UFinderDef::beginDraw ()
{
	if (!finder)
		return;
	// Held until endDraw, so the finder thread cannot add or clear results between two rows; it
	// waits in appendResult or clearResults meanwhile. The calls must pair up, or the search stays
	// blocked.
	finder->getResultsLock ().lock ();
	drawing = true;
	drawRow = 0;
}

void UFinderDef::nextRow ()
{
	// While drawing, the row is counted here from 0 and the row number passed to objectAt is
	// ignored, so a row passed over without this call would shift all later ones.
	if (drawing)
		drawRow++;
}

void UFinderDef::endDraw ()
{
	// Without a finder beginDraw took no lock, so there is none to give back.
	if (!drawing)
		return;
	drawing = false;
	finder->getResultsLock ().unlock ();
}

CmObject* UFinderDef::objectAt (int32 row) const
{
	if (!finder)
		return nullptr;
	// During drawing this thread already holds the results lock and getResult takes it again, so
	// the lock has to be one its holder may enter twice.
	return finder->getResult (drawing ? drawRow : row);
}

void UFinderDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	// The row count of a threaded search arrives by message and can lag behind a cleared list; a
	// row without a result stays blank.
	CmObject* object = objectAt (row);
	if (!object)
		return;
	String text = finder->getItemText (object);
	if (text.isEmpty ())
		return;
	URect r (cell);
	r.left += 3;
	port.drawString (text.text16 (), r, kTextLeft, 0);
}

bool UFinderDef::editCell (const URect& cell, int32 column, int32 row, bool byKeyboard)
{
	if (row < 0)
		return false;
	UMatrixView* matrix = getView ();
	// The style bit is the one UFinderView sets for kDragResults. A drag starts from the first
	// column and with the mouse; for any valid row the answer is true, dragged or not.
	if (matrix && column == 0 && (matrix->getStyle () & 0x2000000) && !byKeyboard)
	{
		UController* controller = UController::instance ();
		CmObject* result = finder ? finder->getResult (row) : nullptr;
		if (result && controller && controller->detectDrag ())
		{
			IPtr<UDragPack> pack = adoptPtr (new UDragPack (result, matrix, 0));
			pack->doDrag ();
		}
	}
	return true;
}

void UFileFinderDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	auto* path = FCast<FPath> (objectAt (row));
	if (!path)
		return;
	URect r (cell);
	r.left += 3;
	r.right -= 3;
	if (column == 0)
		port.drawString (path->getName ().text16 (), r, kTextLeft, 0);
	else if (column == 1)
		port.drawString (path->getFolder ().text16 (), r, kTextLeft, 0);
	else if (column == 2)
	{
		UMatrixView* matrix = getView ();
		UColumnList* columns = matrix ? matrix->getColumns () : nullptr;
		int32 left = 0;
		int32 right = 0;
		// The column's own extent replaces the cell's edges where it is known: a column from 450
		// to 550 gives 453 to 547.
		if (columns && columns->getColumnExtent (2, left, right))
		{
			r.left = left + 3;
			r.right = right - 3;
		}
		// The three columns are wider together than the dialog: the size's
		// right edge is where the list can be seen, not past it, so the
		// figure is read whole ("748.42 KB", not "748."). Where that room is
		// too narrow, shorter forms come first ("748.4 KB", "748 KB",
		// "748KB"), the insets only after them: rounded, never cut.
		int32 visibleRight = r.right + 3;
		// The client's frame moves left as the list scrolls, so subtracting its left edge turns
		// the visible width into client coordinates. With 350 visible and the client at -200, the
		// visible part ends at 550; unscrolled it ends at 350.
		if (matrix && matrix->getClient ())
			visibleRight = matrix->getVisibleClientWidth () - matrix->getClient ()->getFrame ().left;
		r.right = std::min (r.right, visibleRight - 3);
		const double bytes = (double)FNFileSystem::instance ().getFileSize (*path);
		static const struct { int32 decimals; bool spaced; } forms[] = {{2, true}, {1, true}, {0, true}, {0, false}};
		String size;
		bool fits = false;
		// Two passes over the four forms: first with the insets of 3, then without them. Room from
		// 453 to 517 is 64 wide; if no form fits, the second pass tries 450 to 520, which is 70,
		// as far as that much is visible. If nothing fits even then, the last and shortest form is
		// drawn.
		for (int32 inset = 3; inset >= 0 && !fits; inset -= 3)
		{
			if (inset == 0)
			{
				r.left -= 3;
				r.right = std::min (r.right + 3, visibleRight);
			}
			for (const auto& form : forms)
			{
				formatByteSize (size, bytes, form.decimals, form.spaced);
				if ((fits = port.getStringWidth (size.text16 ()) <= r.getWidth ()))
					break;
			}
		}
		port.drawString (size.text16 (), r, kTextRight, 0);
	}
}

//--- UFinderView --------------------------------------------------------------

UFinderView::UFinderView (const URect& rect, UFinder* theFinder, int32 options)
: UView (rect), finder (theFinder), options (options)
{
	// The view's reference keeps the finder alive for as long as the view and its thread use it.
	// The finder's pointer back to the view is taken out again in the destructor.
	finder->addRef ();
	finder->setView (this);
	setSizeMode (kAttachLeft | kAttachTop | kAttachRight | kAttachBottom);
	UScheme* scheme = getScheme ();
	const int32 margin = scheme->getSize (0);
	const int32 buttonHeight = scheme->getSize (1);
	const int32 buttonWidth = scheme->getSize (2);
	const int32 fieldHeight = scheme->getSize (3);
	URect client (0, 0, getWidth (), getHeight ());
	client.inset (margin, margin);

	// With a single filter there is no menu and getChosenIndex answers 0, which is that filter.
	if (finder->countFilters () > 1)
		menuValue = new UStringListValue;
	URect panelUnion;
	for (int32 i = 0; i < finder->countFilters (); i++)
	{
		UObjectFilter* filter = finder->getFilter (i);
		UView* panel = filter->createView ();
		// Filters without a panel get a null entry, so that one index serves for the filter, its
		// panel and its menu item.
		panels.push_back (panel);
		if (panel)
		{
			// The frame must hold whichever panel is chosen: panels of 200 x 80 and 150 x 120 ask
			// for 200 x 120.
			panelUnion.right = std::max (panelUnion.right, panel->getWidth ());
			panelUnion.bottom = std::max (panelUnion.bottom, panel->getHeight ());
			panel->setFrame (URect (margin, margin, margin + panel->getWidth (), margin + panel->getHeight ()), false);
			panel->setSizeMode (kAttachLeft | kAttachTop | kAttachRight);
		}
		if (menuValue)
			menuValue->appendString (filter->getTitle ().text16 ());
	}

	URect w (client.right - buttonWidth, client.top, client.right, client.bottom);
	if (menuValue)
	{
		w.bottom = w.top + fieldHeight;
		menuValue->setTarget (this, kFilterMenuTag, false);
		filterMenu = new UOptionMenu (w, 1, menuValue, u"");
		filterMenu->setSizeMode (kAttachRight);
		addView (filterMenu);
		w.moveTo (Point (w.left, w.bottom + margin));
	}
	w.bottom = w.top + buttonHeight;
	startButton = finderPushButton (scheme, w, kStartTag, this, "Start");
	startButton->setSizeMode (kAttachRight);
	addView (startButton);
	w.moveTo (Point (w.left, w.top + buttonHeight + margin));
	stopButton = finderPushButton (scheme, w, kStopTag, this, "Stop");
	stopButton->setSizeMode (kAttachRight);
	stopButton->setEnabled (false);
	addView (stopButton);

	URect frameRect (client.left, client.top, w.left - margin, w.bottom);
	const int32 needWidth = panelUnion.getWidth () + 2 * margin;
	const int32 needHeight = panelUnion.getHeight () + 2 * margin;
	// With a margin of 8, a panel of 200 x 120 needs 216 x 136; a frame of 180 x 100 then grows by
	// 36 both ways. The view grows by the same amount, and the window that holds it reads the new
	// size after construction.
	const int32 growX = std::max (0, needWidth - frameRect.getWidth ());
	const int32 growY = std::max (0, needHeight - frameRect.getHeight ());
	if (growX > 0 || growY > 0)
	{
		URect grown (getFrame ());
		grown.right += growX;
		grown.bottom += growY;
		setFrame (grown, false);
		frameRect.right += growX;
		frameRect.bottom += growY;
		client = URect (0, 0, getWidth (), getHeight ());
		client.inset (margin, margin);
	}

	panelFrame = new UFrame (frameRect, 2, nullptr);
	panelFrame->setSizeMode (kAttachLeft | kAttachTop | kAttachRight);
	addView (panelFrame);
	for (UView* panel : panels)
		if (panel)
		{
			showPanel (panel);
			break;
		}

	URect results (client.left, frameRect.bottom + margin, client.right, client.bottom);
	if (options & kStatusLine)
		results.bottom -= fieldHeight;
	// A finder may return no definition; the view then has no list, which is why other methods
	// test matrix before using it.
	if (UMatrixDef* definition = finder->createMatrixDef ())
	{
		IPtr<UColumnList> columns = adoptPtr (finder->createColumns ());
		uint64 style = UScrollView::kVScroll | UScrollView::kBorder | UMatrixView::kSelect |
		               UMatrixView::kSelectAlways;
		if (columns)
			style |= UScrollView::kTitle;
		if (options & kCloseStyle)
			style |= UMatrixView::kClose;
		// UFinderDef::editCell reads this bit back before it starts a drag.
		if (options & kDragResults)
			style |= 0x2000000;
		if (!(options & kMultipleSelection))
			style |= UMatrixView::kExclusive;
		matrix = new UMatrixView (results, style, definition, columns.get (), 16, 0);
		matrix->setSizeMode (kAttachLeft | kAttachTop | kAttachRight | kAttachBottom);
		addView (matrix);
	}

	if (options & kStatusLine)
	{
		// The label reaches into the bottom margin, down to the view's edge. With height 250,
		// margin 8 and field height 20, the client ends at 242, the list at 222, and the label
		// runs from 230 to 250.
		URect labelRect (client.left, client.bottom + margin - fieldHeight, client.right, client.bottom + margin);
		statusLabel = new ULabel (labelRect, u"", ULabel::kAlignLeft, 0);
		statusLabel->setSizeMode (kAttachLeft | kAttachRight | kAttachBottom);
		addView (statusLabel);
		auto* separator = new UView (URect (client.left, labelRect.top - 2, client.right, labelRect.top));
		separator->setSizeMode (kAttachLeft | kAttachRight | kAttachBottom);
		addView (separator);
	}

	// Posted instead of started here: the view is still under construction and not yet part of a
	// window.
	if (options & kStartAtOnce)
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<CmObject*> (this), new FMessage (kFinderMsgStart), false, 1);
}

UFinderView::~UFinderView ()
{
	// The thread uses this view and the finder, so it ends first. Messages are removed after that,
	// since a running thread could still post new ones.
	stopAndWait ();
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	finderReleaseTarget (startButton);
	finderReleaseTarget (stopButton);
	if (menuValue)
	{
		menuValue->setTarget (nullptr, kFilterMenuTag, false);
		menuValue->release ();
	}
	// The panel on show goes down with the frame in the view tree; the others hang on this list
	// alone and are released here.
	for (UView* panel : panels)
		if (panel && panel != shownPanel)
			panel->release ();
	// Another view may have taken over the finder since; its link is left alone. The finder is
	// released last because the lines above still use it.
	if (finder->getView () == this)
		finder->setView (nullptr);
	finder->release ();
}

bool UFinderView::isSearching () const
{
	// For an unthreaded search the disabled Start button is the sign that it runs: startSearch
	// disables it and finishSearch enables it. Disabling that button for another reason would make
	// the view look busy.
	return threadRunning || (startButton && !startButton->isEnabled ());
}

int32 UFinderView::getChosenIndex () const
{
	return menuValue ? menuValue->getValue () : 0;
}

UObjectFilter* UFinderView::getChosenFilter () const
{
	return finder->getFilter (getChosenIndex ());
}

UView* UFinderView::getPanel (int32 filterIndex) const
{
	return filterIndex >= 0 && filterIndex < (int32)panels.size () ? panels[filterIndex] : nullptr;
}

void UFinderView::showPanel (UView* panel)
{
	if (shownPanel)
	{
		panelFrame->removeView (shownPanel); // the list keeps its reference
		shownPanel = nullptr;
	}
	if (!panel)
		return;
	UScheme* scheme = getScheme ();
	const int32 margin = scheme->getSize (0);
	// The frame may have changed its size with the window while the panel was hidden, so the panel
	// is fitted anew whenever it is shown.
	panel->setFrame (URect (margin, margin, panelFrame->getWidth () - margin, panelFrame->getHeight () - margin),
	                 false);
	panel->addRef (); // the frame's reference; the list keeps its own
	if (panelFrame->addView (panel))
		shownPanel = panel;
	panel->release ();
}

bool UFinderView::startSearch ()
{
	UObjectFilter* filter = getChosenFilter ();
	if (!filter)
		return false;
	startButton->setEnabled (false);
	stopButton->setEnabled (true);
	// The search reads the filter from here, so the finder thread need not ask the menu.
	runningFilter = filter;
	// Must come before runSearch: disabling the panel is what makes the name filter compile its
	// pattern, and it also keeps the user from changing the options during the search.
	filter->setViewEnabled (getPanel (getChosenIndex ()), false);
	return true;
}

void UFinderView::runSearch ()
{
	finder->search (runningFilter);
}

void UFinderView::finishSearch ()
{
	if (runningFilter)
		runningFilter->setViewEnabled (getPanel (getChosenIndex ()), true);
	runningFilter = nullptr;
	startButton->setEnabled (true);
	stopButton->setEnabled (false);
	// Taken from the finder once more, because update messages may still be waiting when the
	// search is over.
	if (matrix)
		matrix->setRowCount (finder->countResults ());
}

void UFinderView::joinThread ()
{
	if (!thread)
		return;
	thread->join ();
	delete thread;
	thread = nullptr;
}

void UFinderView::stopAndWait ()
{
	if (!isSearching ())
		return;
	// With a thread this waits for the end and finishes the search here. An unthreaded search sits
	// further up the same call stack, so waiting could not work: the flag is raised and the method
	// returns while the search is still winding down.
	finder->requestStop ();
	if (thread)
	{
		joinThread ();
		if (FMessenger* messenger = FMessenger::instance ())
		{
			// The thread has posted its finish message by now. It is taken back because
			// finishSearch runs right below; left in the queue, it could enable Start in the
			// middle of the next search.
			IPtr<FMessage> filter = adoptPtr (new FMessage (kFinderMsgFindFinished));
			messenger->removeMessages (static_cast<CmObject*> (this), filter.get ());
		}
		threadRunning = false;
		finishSearch ();
	}
}

void UFinderView::pressValue (UControl* control)
{
	if (control && control->getValue ())
		control->getValue ()->setValueAndNotify (1);
}

void UFinderView::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value || message != UValueFlags::kValueChanged)
		return UView::updateFrom (sender, message);
	switch (value->getTag ())
	{
	case kStartTag:
		if (finder->isThreaded ())
		{
			if (!threadRunning && startSearch ())
			{
				threadRunning = true;
				thread = new UFinderThread (this);
				// If the thread does not start, no finish message will come, so the state set by
				// startSearch is undone here.
				if (!thread->start ())
				{
					delete thread;
					thread = nullptr;
					threadRunning = false;
					finishSearch ();
				}
			}
		}
		else if (!isSearching () && startSearch ())
		{
			// Returns when the whole search is over; a press of Stop meanwhile comes in through
			// the events the finder processes.
			runSearch ();
			finishSearch ();
		}
		break;
	case kStopTag:
		// Raises the flag and nothing more. The buttons change when the search has really ended,
		// in finishSearch.
		finder->requestStop ();
		break;
	case kFilterMenuTag:
		if (!isSearching ())
			showPanel (getPanel (getChosenIndex ()));
		break;
	default:
		break;
	}
}

int32 UFinderView::handleMessage (FMessage* message)
{
	if (message && message->hasId (kFinderMsgStart))
	{
		pressValue (startButton);
		return 1;
	}
	if (message && message->hasId (kFinderMsgUpdateList))
	{
		// The count is read on arrival, not carried by the message, so one update covers all
		// results added up to then.
		if (matrix)
			matrix->setRowCount (finder->countResults ());
		return 1;
	}
	if (message && message->hasId (kFinderMsgFindFinished))
	{
		// Joined before finishSearch, so the filter's options and the Start button are not
		// released while the thread still runs.
		joinThread ();
		threadRunning = false;
		finishSearch ();
		return 0;
	}
	return UView::handleMessage (message);
}

//--- UFinderDialog ------------------------------------------------------------

UFinderDialog::UFinderDialog (UFinder* theFinder, int32 options, const char16* title)
: UModalDialog (URect (150, 150, 500, 400), 1, title), finder (theFinder)
{
	UScheme* scheme = getDefaultScheme ();
	const int32 margin = scheme->getSize (0);
	const int32 buttonHeight = scheme->getSize (1);
	const int32 buttonWidth = scheme->getSize (2);
	// Leaves room for the button row: a dialog 250 high with margin 8 and button height 24 gives
	// the view 210.
	URect area (0, 0, getWidth (), getHeight () - buttonHeight - 2 * margin);
	finderView = new UFinderView (area, finder, options);
	finderAddViewGrowing (*this, finderView, area, 50);

	// Read after the view was added, since its panels may have made it higher than the area; the
	// button row goes below its real height.
	const int32 viewHeight = finderView->getHeight ();
	if (options & UFinderView::kStatusLine)
	{
		auto* separator = new UView (URect (margin, viewHeight, getWidth () - margin, viewHeight + 2));
		separator->setSizeMode (kAttachLeft | kAttachRight | kAttachBottom);
		addView (separator);
	}
	URect row (0, viewHeight, getWidth (), getHeight ());
	row.inset (margin, margin);
	row.left = row.right - buttonWidth;
	row.bottom = row.top + buttonHeight;
	if (hasStyle (0x800))
		row.moveTo (Point (row.left - scheme->getSize (6), row.top));
	URect closeRect (row);
	row.moveTo (Point (row.left - row.getWidth () - margin, row.top));
	acceptButton = finderPushButton (scheme, row, kAcceptTag, this, "Accept");
	acceptButton->setSizeMode (kAttachRight | kAttachBottom);
	// There is nothing to accept yet; updateFrom enables the button once the finder reports
	// results.
	acceptButton->setEnabled (false);
	addView (acceptButton);
	closeButton = finderPushButton (scheme, closeRect, kCloseTag, this, "Close");
	closeButton->setSizeMode (kAttachRight | kAttachBottom);
	addView (closeButton);
	finder->addDependent (this);
}

UFinderDialog::~UFinderDialog ()
{
	finder->removeDependent (this);
	finderReleaseTarget (acceptButton);
	finderReleaseTarget (closeButton);
}

bool UFinderDialog::stopSearch (const char8* again)
{
	// True means the caller may go on and close. A threaded search is stopped and waited for on
	// the spot.
	if (finder->isThreaded ())
	{
		finderView->stopAndWait ();
		return true;
	}
	if (finderView->isSearching ())
	{
		// The running search lies beneath this call on the stack, so closing has to wait. The
		// posted message repeats the press later; further presses find the stop already requested
		// and post nothing more.
		if (!finder->isStopRequested ())
		{
			finder->requestStop ();
			if (FMessenger* messenger = FMessenger::instance ())
				messenger->post (static_cast<CmObject*> (this), new FMessage (again), false, 1);
		}
		return false;
	}
	return true;
}

void UFinderDialog::updateFrom (CmObject* sender, int32 message)
{
	if (sender == finder)
	{
		acceptButton->setEnabled (finder->countResults () > 0);
		return;
	}
	auto* value = FCast<UValue> (sender);
	if (!value || message != UValueFlags::kValueChanged)
		return UModalDialog::updateFrom (sender, message);
	const int32 tag = value->getTag ();
	if (tag == kAcceptTag || tag == 1)
	{
		// With no results the dialog stays open. With results but no selected row it still closes,
		// and the accepted result is null.
		if (!stopSearch ("MsgAccept") || finder->countResults () == 0)
			return;
		// Closing takes the view tree down: the selection is read first.
		acceptedResult = finder->getFirstSelectedResult ();
		requestClose ();
	}
	else if (tag == kCloseTag || tag == -1)
	{
		if (!stopSearch ("MsgCancel"))
			return;
		acceptedResult = nullptr;
		// Cancelling empties the finder too, so a caller that looks at its results afterwards
		// finds none.
		if (finder->countResults () > 0)
			finder->clearResults ();
		requestClose ();
	}
	else
		UModalDialog::updateFrom (sender, message);
}

int32 UFinderDialog::handleMessage (FMessage* message)
{
	if (message && message->hasId ("MsgAccept"))
	{
		// Goes through the button's value, so the repeated press takes the same path through
		// updateFrom as the first one.
		acceptButton->getValue ()->setValueAndNotify (1);
		return 0;
	}
	if (message && message->hasId ("MsgCancel"))
	{
		closeButton->getValue ()->setValueAndNotify (1);
		return 0;
	}
	return UModalDialog::handleMessage (message);
}

bool UFinderDialog::canClose ()
{
	// An unthreaded search still returns into the view after processing events, so the view must
	// not be taken down under it.
	return UModalDialog::canClose () && !finderView->isSearching ();
}

//--- UFinderWindow ------------------------------------------------------------

UFinderWindow::UFinderWindow (UFinder* finder, int32 options, const char16* title)
: UDocWindow (URect (150, 150, 500, 400), kFinderWindowStyle, title), groupName (finder->getClassName ())
{
	UScheme* scheme = getDefaultScheme ();
	URect area (0, 0, getWidth (), getHeight ());
	if (hasStyle (0x800))
		area.bottom -= scheme->getSize (6);
	finderView = new UFinderView (area, finder, options);
	finderAddViewGrowing (*this, finderView, area, 100);
	// The group is named after the finder's class, so windows for the same class share one
	// remembered place. It is looked up without being created, and a missing entry leaves the size
	// or position as it is.
	if (FDefaults* group = FDefaultPool::instance ().findGroup (groupName.text8 (), 0, false))
	{
		if (auto* size = FCast<UPoint> (group->getObject ("Size")))
			setSize (*size);
		if (auto* location = FCast<UPoint> (group->getObject ("Location")))
			setPosition (*location);
	}
	setWindowFlag (kStateRestored, true);
	FinderTextEditFilter editFilter;
	if (UView* edit = finderView->findView (&editFilter, true))
		setInitialFocusView (edit);
}

int32 UFinderWindow::handleMessage (FMessage* message)
{
	// The chosen filter is asked first; an answer of 0 passes the message on to the window.
	if (message && (message->hasId ("Interpret") || message->hasId ("CanInterpret")))
		if (UObjectFilter* filter = finderView->getChosenFilter ())
			if (int32 answer = filter->handleMessage (message))
				return answer;
	return UDocWindow::handleMessage (message);
}

bool UFinderWindow::onKeyDown (const UKeyCode& key)
{
	// A control that uses the key itself comes first, so Return starts a search just when nothing
	// else wanted it. During a search the key is swallowed without effect.
	if (UDocWindow::onKeyDown (key))
		return true;
	if (key.virtualKey != kVKeyReturn && key.virtualKey != kVKeyEnter)
		return false;
	UControl* start = finderView->getStartButton ();
	if (start && start->isEnabled ())
	{
		start->getValue ()->setValueAndNotify (1);
		// Set back after the press, so that the next one changes the value again.
		start->getValue ()->setValue (0);
	}
	return true;
}

void UFinderWindow::doClose ()
{
	// The search ends while its view still exists. Size and position are read before the base
	// class closes the window.
	finderView->stopAndWait ();
	if (FDefaults* group = FDefaultPool::instance ().findGroup (groupName.text8 (), 0, true))
	{
		UPoint size;
		getSize (size);
		group->setObject ("Size", new UPoint (size));
		UPoint location;
		getPosition (location);
		group->setObject ("Location", new UPoint (location));
	}
	UDocWindow::doClose ();
}

//--- Functions ----------------------------------------------------------------

CmObject* runFinderDialog (UFinder* finder, const char16* title, int32 options)
{
	if (!finder)
		return nullptr;
	// The option turns threading on but its absence does not turn it off: a finder already set to
	// threaded stays so.
	if (options & UFinderView::kSearchOnThread)
		finder->setThreaded (true);
	// This reference keeps the dialog past its closing, so the accepted result can still be read
	// from it.
	IPtr<UFinderDialog> dialog = adoptPtr (new UFinderDialog (finder, options, title));
	// runModal holds the dialog while it runs; closing gives up that hold.
	dialog->runModal ();
	// The result is borrowed from the finder's list, so the caller needs the finder alive for as
	// long as it uses the object.
	return dialog->getAcceptedResult ();
}

UFinderWindow* createFinderWindow (UFinder* finder, const char16* title, int32 options)
{
	// Without a filter startSearch would refuse each press, so no window is made.
	if (!finder || finder->countFilters () == 0)
		return nullptr;
	if (options & UFinderView::kSearchOnThread)
		finder->setThreaded (true);
	return new UFinderWindow (finder, options, title);
}
