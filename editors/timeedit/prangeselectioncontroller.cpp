/*
 * Carries changes both ways between a range selection and five values. A changed value reaches
 * updateFrom, which has edit apply it to the selection and then showSelection write the resulting
 * range back to all the values. A change of the selection itself goes straight to showSelection,
 * and one of the time scale to takeScaleDomain. The editing flag keeps notices sent during an edit
 * from starting another round.
 */
#include "editors/timeedit/prangeselectioncontroller.h"

#include "editors/timeedit/ptimescale.h"
#include "editors/timeedit/ptimeview.h"
#include "model/data/prangeselection.h"
#include "transport/time/ttimelengthvalues.h"
#include "transport/time/ttimevalue.h"
#include "ui/desktop/uwindow.h"
#include "ui/views/ubaseview.h"
#include "ui/skins/uiwizard.h"

DEFINE_UVALUE_CLASS (UInverseIntValue, &UIntValue::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PRangeSelectionController, &UValueContainer::metaClass, 1);

//------------------------------------------------------------------------
void UInverseIntValue::decrement ()
{
	// Stepping down the rows raises the number: 5 becomes 6, stopping at the maximum.
	setValueAndNotify (std::min (getValue () + 1, getMax ()));
}

void UInverseIntValue::increment ()
{
	setValueAndNotify (std::max (getValue () - 1, getMin ()));
}

//------------------------------------------------------------------------
PRangeSelectionController::PRangeSelectionController (PRangeSelection* selection) : selection (selection)
{
	// Without a selection nothing is attached; updateFrom and the destructor test for this null.
	if (!selection)
		return;
	selection->addRef ();
	attach ();
	TTime s (selection->getStartDomain (), 0.), e (selection->getStartDomain (), 0.);
	selection->getRange (s, e);
	auto* left = new TTimeValue (s, false);
	auto* right = new TTimeValue (e, false);
	addValue (left, this, kLeft, "rsleft");
	addValue (right, this, kRight, "rsright");
	addValue (new TDiffTimeValue (selection->getStartDomain (), s.getValue (), e.getValue ()), this, kLength,
	          "rslength");
	for (const auto& [tag, name] : {std::pair<int32, const char8*> {kTop, "rstop"}, {kBottom, "rsbottom"}})
	{
		auto* row = new UInverseIntValue (1, 10000);
		row->setFlag8000 (true);
		addValue (row, this, tag, name);
	}
	showSelection ();
	// Handled like a notice from the scale, so the time fields start in its format; the message
	// just has to differ from 2, which updateFrom ignores.
	if (timeScale)
		updateFrom (timeScale, 1);
}

PRangeSelectionController::PRangeSelectionController (const PRangeSelectionController& other)
    : UValueContainer (other), selection (other.selection)
{
	// The copied pointer brings neither a reference nor a listener entry, so the copy takes its
	// own; the destructor gives both back. The time scale is found anew by attach.
	if (selection)
	{
		selection->addRef ();
		attach ();
	}
}

void PRangeSelectionController::attach ()
{
	selection->addListener (this);
	auto* view = FCast<PTimeView> (selection->getViewer ());
	timeScale = view ? view->getTimeScale () : nullptr;
	if (timeScale)
	{
		timeScale->addRef ();
		timeScale->addDependent (this);
	}
}

PRangeSelectionController::~PRangeSelectionController ()
{
	// Each registration is undone while the reference still keeps its object alive.
	if (timeScale)
	{
		timeScale->removeDependent (this);
		timeScale->release ();
	}
	if (selection)
	{
		selection->removeListener (this);
		selection->release ();
	}
}

UView* PRangeSelectionController::createInfoLineView (PRangeSelection* selection)
{
	auto controller = adoptPtr (new PRangeSelectionController (selection));
	return UIWizard::current ().createTemplateView ("InfoLineRangeSelection", static_cast<IController*> (controller.get ()));
}

void PRangeSelectionController::showSelection ()
{
	auto* left = FCast<TTimeValue> (findValueByTag (kLeft));
	auto* right = FCast<TTimeValue> (findValueByTag (kRight));
	auto* length = FCast<TDiffTimeValue> (findValueByTag (kLength));
	UValue* top = findValueByTag (kTop);
	UValue* bottom = findValueByTag (kBottom);
	const bool empty = selection->getState () == PRangeSelection::kEmpty;
	TTime s (selection->getStartDomain (), 0.), e (selection->getStartDomain (), 0.);
	// An empty selection leaves both times at 0.
	if (!empty)
		selection->getRange (s, e);
	if (left)
		left->assignTime (s);
	if (right)
		right->assignTime (e);
	if (length)
	{
		TTime ls, le;
		length->getTimes (ls, le);
		// The new times are converted to the domains the value already uses, so the comparison is
		// like with like and an unchanged length is not set again.
		TTime ns (ls.getDomain (), s), ne (le.getDomain (), e);
		if (!ls.isEqual (ns) || !le.isEqual (ne))
			length->setTimes (ns, ne);
	}
	// Rows are shown counting from 1, tracks count from 0: track 0 shows as 1, which leaves 0 for
	// an empty selection.
	if (top)
		top->setValue (empty ? 0 : selection->getFirstTrack () + 1);
	if (bottom)
		bottom->setValue (empty ? 0 : selection->getLastTrack () + 1);
}

void PRangeSelectionController::takeScaleDomain ()
{
	const TTimeDomain& domain = timeScale->getTimeDomain ();
	for (int32 tag : {kLeft, kRight})
		if (auto* value = FCast<TTimeValue> (findValueByTag (tag)))
			value->setDomain (domain);
	if (auto* length = FCast<TDiffTimeValue> (findValueByTag (kLength)); length && !length->getStart ().getDomain ().sameUnit (domain))
		length->setDomain (domain);
}

void PRangeSelectionController::edit (UValue* value)
{
	const int32 tag = value->getTag ();
	UWindow* window = nullptr;
	if (auto* view = FCast<UView> (selection->getViewer ()))
		window = view->getWindow ();
	// Remembers whether the window was already collecting, so that an outer collector is not ended
	// here.
	const bool collecting = window && window->isCollectingUpdates ();
	if (window)
		window->collectUpdates (true);
	selection->refresh ();
	TTime s (selection->getStartDomain (), 0.), e (selection->getStartDomain (), 0.);
	selection->getRange (s, e);
	if (tag == kLeft)
	{
		if (auto* left = FCast<TTimeValue> (value))
		{
			// The start moves the range: the length is kept.
			const double length = e.seconds () - s.seconds ();
			// With a range of 10 to 14 s, a start of 12 s gives an end of 16 s. The length is
			// measured before setStart, and the start is read back from the selection, so the
			// length holds from the start it really took.
			selection->setStart (TTime (selection->getStartDomain (), left->getTime ()));
			TTime start;
			selection->getStart (start);
			selection->setEnd (TTime (secondsDomain, start.seconds () + length));
		}
	}
	else if (tag == kRight)
	{
		if (auto* right = FCast<TTimeValue> (value))
			selection->setEnd (right->getTime ());
	}
	else if (tag == kTop)
	{
		selection->setAllTracks (false);
		// The field counts from 1: row 3 is track 2.
		selection->setFirstTrack (value->getValue () - 1);
	}
	else if (tag == kBottom)
	{
		selection->setAllTracks (false);
		selection->setLastTrack (value->getValue () - 1);
	}
	else if (tag == kLength)
	{
		if (auto* length = FCast<TDiffTimeValue> (value))
			selection->select (length->getStart (), length->getEnd ());
	}
	selection->setFlag (PRangeSelection::kShading, true);
	selection->refresh ();
	if (window && !collecting)
	{
		window->collectUpdates (false);
		window->redraw ();
	}
}

void PRangeSelectionController::updateFrom (CmObject* sender, int32 message)
{
	if (message == 2 || !selection)
		return;
	if (auto* value = FCast<UValue> (sender))
	{
		// A value that merely shares a tag with one of this container's is ignored, as are changes
		// arriving while an edit runs.
		if (editing || findValueByTag (value->getTag ()) != value)
			return;
		editing = true;
		edit (value);
		editing = false;
		// Shows what the selection made of the edit, since its own notices were passed over
		// meanwhile.
		showSelection ();
		return;
	}
	if (timeScale && sender == static_cast<CmObject*> (timeScale))
	{
		takeScaleDomain ();
		return;
	}
	if (sender == static_cast<CmObject*> (selection) && !editing)
		showSelection ();
}
