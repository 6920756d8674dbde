/*
 * Runs the completion of a text edit. Keys enter through onEditKey, which creates the controller
 * in a single slot when needed and hands it the key. Keys that neither walk nor accept post a
 * message, so matchText runs after the edit has changed, then fills, places or closes the popup.
 * The matrix definition draws the rows and sends a click back to acceptSelected. The slot owns the
 * controller's first reference, so code that may end the completion while still using it holds a
 * temporary one.
 */
#include "ui/controls/uautocomplete.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/istringmatcher.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/iautocomplete.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/umatrixclient.h"
#include "ui/controls/upopupwindow.h"
#include "ui/controls/utextedit.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "values/uvalue.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (UAutoCompleteMatrixDef, &UMatrixDef::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UAutoCompleteController, &FController::metaClass, 1);

namespace
{

constexpr int32 kAutoCompleteMeasureFont = 11;
constexpr int32 kAutoCompleteRowFont = 5;
constexpr uint32 kAutoCompleteMatchedColor = 0xFF000000u;
constexpr uint32 kAutoCompleteOtherColor = 0xFF505050u;
constexpr uint16 kAutoCompleteColumnFlags = 2;
constexpr int32 kAutoCompleteTitleHeight = 16;

// The one completion in progress (it holds itself through this slot).
UAutoCompleteController*& autoCompleteSlot ()
{
	// Handed out by reference, so that onEditKey can fill the slot and endCompletion can empty it.
	static UAutoCompleteController* slot = nullptr;
	return slot;
}

UScheme* autoCompleteScheme ()
{
	UScheme* scheme = UScheme::getDefault ();
	return scheme ? scheme : UDelegatingScheme::current ();
}

// Passes view searches on to an object filter.
class AutoCompleteViewFilter : public UViewFilter
{
public:
	explicit AutoCompleteViewFilter (const CmObjectFilter& filter) : filter (filter) {}
	using UViewFilter::matches;
	bool matches (UView* view) const override { return filter.matches (view); }

private:
	// Borrowed: the wrapped filter must outlive this object, as the two locals in onEditWheel do.
	const CmObjectFilter& filter;
};

} // namespace

//------------------------------------------------------------------------
// UAutoCompleteMatrixDef
//------------------------------------------------------------------------

UAutoCompleteMatrixDef::UAutoCompleteMatrixDef (UAutoCompleteController* controller, IStringMatchResultList* list)
: controller (controller), matches (list)
{
	if (matches)
		matches->addRef ();
}

UAutoCompleteMatrixDef::~UAutoCompleteMatrixDef ()
{
	if (matches)
		matches->release ();
}

void UAutoCompleteMatrixDef::setMatches (IStringMatchResultList* newMatches)
{
	// The new list is counted before the old one is released, because both can be the same list,
	// as in the call from openPopup.
	if (newMatches)
		newMatches->addRef ();
	if (matches)
		matches->release ();
	matches = newMatches;
	// Without a view the list is only stored; setView sets the row count later.
	if (!view)
		return;
	view->deselectAll ();
	view->setRowCount (matches ? matches->count () : 0);
	if (matches && matches->count () > 0)
	{
		// Selecting the first row gives Return something to take before the user has moved in the
		// list.
		view->select (0);
		view->setFocusRowAndAnchor (0);
	}
	view->invalidateRow (-1);
}

void UAutoCompleteMatrixDef::setView (UMatrixView* newView)
{
	UMatrixDef::setView (newView);
	if (newView)
		newView->setRowCount (matches ? matches->count () : 0);
}

bool UAutoCompleteMatrixDef::getRowText (int32 row, String& text)
{
	IObjectDescription* description = matches ? matches->getDescription (row) : nullptr;
	if (!description)
		return false;
	text = description->getName ();
	return true;
}

void UAutoCompleteMatrixDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	if (column != 0 || !matches)
		return;
	IObjectDescription* description = matches->getDescription (row);
	StringMatchResult* result = matches->getResult (row);
	if (!description)
		return;
	const std::u16string name (description->getName () ? description->getName () : u"");
	UScheme* scheme = autoCompleteScheme ();
	UFont font (scheme ? scheme->getFont (kAutoCompleteRowFont) : UFont ());
	// Runs of characters that are all matched or all not, each drawn from
	// where the previous one ended.
	int32 x = cell.left;
	size_t start = 0;
	while (start < name.size ())
	{
		// For "Grand Piano" matched by "pia", positions 6 to 8 are set, giving the runs "Grand ",
		// "Pia" and "no". A missing result counts as nothing matched, so the whole name is one
		// run.
		const bool matched = result && result->positions.test (uint32 (start));
		size_t end = start + 1;
		while (end < name.size () && (result && result->positions.test (uint32 (end))) == matched)
			end++;
		const std::u16string run = name.substr (start, end - start);
		font.setColor (UColor (matched ? kAutoCompleteMatchedColor : kAutoCompleteOtherColor));
		port.setFont (font);
		const int32 width = font.getStringWidth (run.c_str ());
		port.drawString (run.c_str (), URect (x, cell.top, x + width + 1, cell.bottom), UTextDisplay::kAlignLeft, 0);
		x += width;
		start = end;
	}
}

bool UAutoCompleteMatrixDef::hoverCell (int32 column, int32 row)
{
	if (!view || row < 0 || row >= view->getRowCount ())
		return false;
	// A row that is already selected is left alone, so moving within it does not rebuild the
	// selection.
	if (!view->isSelected (row))
	{
		view->deselectAll ();
		view->select (row);
		view->setFocusRowAndAnchor (row);
	}
	return true;
}

bool UAutoCompleteMatrixDef::handleMouseDown (const UPoint& where)
{
	// The point is not used: the selected row is taken, which hoverCell has moved under the mouse.
	// Accepting can end the completion and close this list, so no member is touched afterwards.
	if (controller)
		controller->acceptSelected ();
	return true;
}

//------------------------------------------------------------------------
// UAutoCompleteController: the entry points
//------------------------------------------------------------------------

UAutoCompleteController* UAutoCompleteController::current ()
{
	return autoCompleteSlot ();
}

bool UAutoCompleteController::onEditKey (UTextEdit* edit, const UKeyCode& key)
{
	if (!edit)
		return false;
	UAutoCompleteController*& slot = autoCompleteSlot ();
	// Checked before anything is started, so Escape never creates a completion.
	if (key.virtualKey == kVKeyEscape)
	{
		endCompletion ();
		return false; // the edit handles Escape as always
	}
	// The slot is a reference, so it reads null after this call and the block below starts afresh
	// for the new edit.
	if (slot && slot->edit != edit)
		endCompletion ();
	if (!slot)
	{
		UValue* value = edit->getValue ();
		FUnknown* targetObject = value ? value->getTarget () : nullptr;
		void* found = nullptr;
		if (!targetObject || targetObject->queryInterface (IAutoCompleteTarget::iid, &found) != kResultOk || !found)
			return false;
		// queryInterface returned a counted reference; adopting it releases it on return, while
		// the controller counts the target for itself.
		auto target = IPtr<IAutoCompleteTarget>::adopt (static_cast<IAutoCompleteTarget*> (found));
		IObjectDescriptionList* descriptions = createObjectDescriptionList ();
		if (!descriptions)
			return false;
		// The candidates are gathered once per completion; later matches search this same list.
		target->fillDescriptions (descriptions);
		slot = new UAutoCompleteController (edit, descriptions, target.get ());
	}
	// The key may be Return, which ends the completion and gives up the slot's reference. This one
	// keeps the controller alive until handleKey has returned.
	auto keep = sharePtr (slot);
	return slot->handleKey (key);
}

bool UAutoCompleteController::onEditWheel (UTextEdit* edit, FMessage* message)
{
	UAutoCompleteController* completion = autoCompleteSlot ();
	if (!completion || completion->edit != edit || !completion->popup || !message)
		return false;
	const CmIsAFilter isMatrix ("UMatrixView");
	const AutoCompleteViewFilter filter (isMatrix);
	UView* matrix = completion->popup->findView (&filter, true);
	// A reply of 1 means that the list took the wheel; with another reply, or without a matrix,
	// the caller gets false.
	return matrix && matrix->handleMessage (message) == 1;
}

void UAutoCompleteController::endCompletion (UTextEdit* edit)
{
	UAutoCompleteController*& slot = autoCompleteSlot ();
	// A null edit ends whichever completion runs; otherwise a completion of another edit stays.
	if (!slot || (edit && slot->edit != edit))
		return;
	UAutoCompleteController* ending = slot;
	// Emptied before the release, so that a nested call during the teardown finds no completion
	// and cannot release it twice.
	slot = nullptr;
	ending->release ();
}

//------------------------------------------------------------------------
// The completion
//------------------------------------------------------------------------

UAutoCompleteController::UAutoCompleteController (UTextEdit* edit, IObjectDescriptionList* descriptions,
                                                  IAutoCompleteTarget* target)
: edit (edit), descriptions (descriptions), target (target)
{
	// The target is counted here, but the descriptions are taken over with the reference their
	// creator gave; the destructor releases both.
	if (target)
		target->addRef ();
}

UAutoCompleteController::~UAutoCompleteController ()
{
	// A posted text change may still be waiting; it must not be delivered to a deleted controller.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	closePopup ();
	if (target)
		target->release ();
	if (matches)
		matches->release ();
	if (descriptions)
		descriptions->release ();
}

UMatrixView* UAutoCompleteController::getMatrix () const
{
	// Set by openPopup and cleared by closePopup, so without a popup there is no matrix and
	// selectedRow gives -1.
	return definition ? definition->getView () : nullptr;
}

int32 UAutoCompleteController::selectedRow () const
{
	UMatrixView* matrix = getMatrix ();
	return matrix ? matrix->getFirstSelectedRow () : -1;
}

bool UAutoCompleteController::handleKey (const UKeyCode& key)
{
	switch (key.virtualKey)
	{
	case kVKeyEnd:
	case kVKeyHome:
	case kVKeyUp:
	case kVKeyDown:
	case kVKeyPageUp:
	case kVKeyPageDown:
		if ((key.modifiers & kShiftModifier) != 0 || !popup || !getMatrix ())
			return false;
		// The matrix moves its own selection first, then the name is read from the new row. No new
		// match is posted here, so the name put into the edit does not narrow the list being
		// walked.
		getMatrix ()->getClient ()->handleKey (key);
		showSelectedName ();
		return true;
	case kVKeyReturn:
	case kVKeyEnter:
		// Without a popup Return is left to the edit, which can then commit its text.
		if (!popup)
			return false;
		if (matches)
			acceptSelected ();
		return true;
	default:
		// The edit types the key first; the new text is matched after.
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<CmObject*> (this), new FMessage (kSearchStringChanged), true);
		return false;
	}
}

void UAutoCompleteController::showSelectedName ()
{
	const int32 row = selectedRow ();
	IObjectDescription* description = matches && row >= 0 ? matches->getDescription (row) : nullptr;
	if (description && edit)
		edit->setText (description->getName ());
}

void UAutoCompleteController::acceptSelected ()
{
	// Clearing the focus can end the completion, and endCompletion below gives up the slot's
	// reference, yet members are still read in between.
	auto keep = sharePtr (this);
	const int32 row = selectedRow ();
	IObjectDescription* description = matches && row >= 0 ? matches->getDescription (row) : nullptr;
	if (!description)
		return;
	// The description comes from the match list, which may go while the edit and the target are
	// called.
	IPtr<IObjectDescription> held = IPtr<IObjectDescription>::share (description);
	if (edit)
		edit->setText (description->getName ());
	if (FUnknown* object = description->getObject (); object && target)
		target->selectObject (object);
	// Comes after setText, so that the edit, which ends when it loses the focus, commits the
	// chosen name and not the typed letters.
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->clearFocus ();
	endCompletion (edit); // when the focus was elsewhere, nothing ended it
}

int32 UAutoCompleteController::handleMessage (FMessage* message)
{
	if (message && message->hasId (kSearchStringChanged))
	{
		auto keep = sharePtr (this);
		matchText ();
		return 1;
	}
	return FController::handleMessage (message);
}

void UAutoCompleteController::matchText ()
{
	if (!edit)
		return;
	String text;
	edit->getText (text);
	// Only the controller's count is given up; an open popup's definition holds its own and can
	// still draw the old rows until setMatches.
	if (matches)
	{
		matches->release ();
		matches = nullptr;
	}
	if (!text.isEmpty ())
		if (auto matcher = IPtr<IStringMatcher>::adopt (createStringMatcher (text.text16 ())))
			matches = matcher->matchDescriptions (descriptions);
	// An empty text creates no matcher and ends here too. The controller and its candidates stay,
	// so further typing can open a new list without asking the target again.
	if (!matches || matches->count () == 0)
	{
		closePopup ();
		return;
	}
	if (!popup)
		openPopup ();
	else
		definition->setMatches (matches);
	// Repeated after each match, since the row count and the longest texts change; a new popup
	// gets its frame before it opens.
	placePopup ();
	if (popup && !popup->isOpen ())
		popup->open ();
}

void UAutoCompleteController::openPopup ()
{
	auto columns = adoptPtr (new UColumnList (kAutoCompleteColumnFlags));
	// Both widths, like the 500 of the frames below, are provisional: placePopup replaces them
	// before the popup opens.
	columns->addColumn (250, nullptr);
	columns->addColumn (250, nullptr);
	definition = new UAutoCompleteMatrixDef (this, matches);
	const int32 count = matches ? matches->count () : 0;
	auto* matrix = new UMatrixView (URect (0, 0, 500, kRowHeight * count),
	                                UScrollView::kVScroll | UScrollView::kAutoHideVertical | UMatrixView::kHLines |
	                                    UMatrixView::kSelect | UMatrixView::kExclusive | UMatrixView::kClose,
	                                definition, columns.get (), kAutoCompleteTitleHeight, 0);
	matrix->setRowHeight (kRowHeight);
	matrix->setSizeMode (UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight | UView::kAttachBottom);
	// The definition already has this list, but its constructor only stored it; with a view
	// present this call also selects the first row.
	definition->setMatches (matches);
	popup = new UPopupWindow (URect (0, 0, 500, kRowHeight * count), UWindow::kNoActivate);
	popup->addView (matrix);
}

void UAutoCompleteController::closePopup ()
{
	if (!popup)
		return;
	UPopupWindow* going = popup;
	// Both pointers are cleared before the window closes, so a nested call returns at once and
	// getMatrix gives null. The definition is not deleted here because the matrix owns it.
	popup = nullptr;
	definition = nullptr;
	if (going->isOpen ())
		going->doClose (); // gives up the open window's reference
	else
		going->release ();
}

void UAutoCompleteController::placePopup ()
{
	UMatrixView* matrix = getMatrix ();
	if (!popup || !matrix || !matches || !edit)
		return;
	// Columns: the longest name (in characters) measured in the list's
	// font, and the longest second text, each with room to spare.
	UScheme* scheme = autoCompleteScheme ();
	UFont font (scheme ? scheme->getFont (kAutoCompleteMeasureFont) : UFont ());
	const char16* longestName = nullptr;
	const char16* longestDetail = nullptr;
	size_t nameLength = 0, detailLength = 0;
	for (int32 i = 0; i < matches->count (); i++)
		if (IObjectDescription* description = matches->getDescription (i))
		{
			const std::u16string name (description->getName () ? description->getName () : u"");
			const std::u16string detail (description->getDetail () ? description->getDetail () : u"");
			if (!longestName || name.size () > nameLength)
			{
				longestName = description->getName ();
				nameLength = name.size ();
			}
			if (!detail.empty () && detail.size () > detailLength)
			{
				longestDetail = description->getDetail ();
				detailLength = detail.size ();
			}
		}
	const int32 first = (longestName ? font.getStringWidth (longestName) : 0) + kColumnExtra;
	// If the longest name measures 80 and there are no second texts, the widths are 140 and 0: the
	// extra 60 is not added to an empty column.
	const int32 second = longestDetail ? font.getStringWidth (longestDetail) + kColumnExtra : 0;
	UColumnList* columns = matrix->getColumns ();
	if (UColumn* column = columns->columnAt (0))
		column->setWidth (first);
	if (UColumn* column = columns->columnAt (1))
		column->setWidth (second);
	const int32 width = first + second;
	const int32 height = kRowHeight * matches->count ();

	// Above the edit in the lower third of the main screen, else below;
	// kept on the screen less a margin.
	UPoint corner (0, 0);
	edit->localToScreen (corner);
	Rect screen (0, 0, 1024, 768);
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->getMonitorRect (desktop->getMainMonitor (), false, screen);
	// On the fallback screen of 768 the limit is 512: an edit at 512 still lists below, one at 513
	// above.
	const bool above = corner.y > int32 (double (screen.bottom - screen.top) / 1.5);
	Rect area (screen.left + kScreenMargin, screen.top + kScreenMargin, screen.right - kScreenMargin,
	           screen.bottom - kScreenMargin);
	URect place;
	if (above)
		place = URect (corner.x, corner.y - height, corner.x + width, corner.y);
	else
		place = URect (corner.x, corner.y + edit->getHeight (), corner.x + width, corner.y + edit->getHeight () + height);
	// With the fallback screen the area ends at 994: a list from 900 to 1040 moves left by 46 to
	// 854. The left edge is checked last, so a list wider than the area starts at its left margin
	// and runs over on the right.
	if (place.right > area.right)
		place.moveTo (Point (place.left - (place.right - area.right), place.top));
	if (place.left < area.left)
		place.moveTo (Point (area.left, place.top));
	// Only the edge away from the edit is cut, so the list stays attached to it. Below an edit, a
	// list from 120 to 2120 ends at 738 on the fallback screen.
	if (above)
		place.top = std::max (place.top, area.top);
	else
		place.bottom = std::min (place.bottom, area.bottom);
	popup->setFrame (place, true);
	// The matrix takes the size left after the cut, in the popup's own coordinates; rows that no
	// longer fit are reached by scrolling.
	matrix->setFrame (URect (0, 0, place.getWidth (), place.getHeight ()), true);
}
