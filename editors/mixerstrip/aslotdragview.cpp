/*
 * Lets the user drag one slot's device onto another and shows on the hovered view what a drop
 * would do. A press that becomes a drag runs dragSlot, which stays in doDrag while the views under
 * the pointer get the enter, over, leave and drop calls. Entering picks a state, moving switches
 * it between insert and replace by the keys held, and the drop reads it into a message posted to
 * the target folder. The state must therefore last until that message is built.
 */
#include "editors/mixerstrip/aslotdragview.h"

#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"

#include "core/fmessenger.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "framework/commands/geditmodifiers.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ubitmapdisplay.h"
#include "ui/controls/ucontrol.h"
#include "ui/dnd/udragpack.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ufont.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"

#include <cstring>

DEFINE_FCLASS (ASlotDragView, &UView::metaClass, 0);

namespace {

// The channel strips' "SlotDragView" elements are made here.
ONE_TIME_STARTUP (installSlotDragViewMaker, "ASlotDragView", 50)
{
	KPXChannel::setSlotDragViewMaker ([] (const URect& frame, ASlotFolder* folder, ASlot* slot) -> CmObject* {
		return new ASlotDragView (frame, folder, slot);
	});
	return true;
}

ONE_TIME_SHUTDOWN (removeSlotDragViewMaker, "ASlotDragView", 50)
{
	// Without a maker the channel no longer calls into this code once shutdown has passed.
	KPXChannel::setSlotDragViewMaker (nullptr);
	return true;
}

} // namespace

namespace
{
/** Copy and constraint from the edit-modifier set "Drag & Drop": copy when
 * the modifiers are its "Copy" keys exactly, constrained while all of its
 * "Constraint Direction" keys are held. */
class ASlotDragModifierCallback : public IModifierCallback
{
public:
	ASlotDragModifierCallback (int32 copyKeys, int32 constraintKeys) : copyKeys (copyKeys), constraintKeys (constraintKeys) {}
	// An exact match: with copy keys 4, modifiers 4 copy but 5 do not. The test for 0 matters,
	// since an empty key set would equal "no modifiers" and turn each plain drag into a copy.
	bool isCopy (int32 modifiers) const { return copyKeys != 0 && modifiers == copyKeys; }
	// Extra keys are allowed here, as long as all the constraint keys are down. With an empty set
	// the mask test would hold for any modifiers, hence the test for 0.
	bool isConstrained (int32 modifiers) const { return constraintKeys != 0 && (modifiers & constraintKeys) == constraintKeys; }
	bool isCopy (int32 modifiers, int32 /*flags*/) override { return isCopy (modifiers); }
	bool isConstrain (int32 modifiers) override { return isConstrained (modifiers); }

private:
	int32 copyKeys;
	int32 constraintKeys;
};

int32 slotDragModifiers ()
{
	UController* controller = UController::instance ();
	return controller ? controller->getModifiers () : 0;
}
} // namespace

ASlotDragView::ASlotDragView (const URect& frame, ASlotFolder* owner, ASlot* shown)
: UView (frame), folder (owner), slot (shown), stateValue (new UIntValue (kIdle, kReplace))
{
	makeStateDisplay ();
}

// A copy borrows the same folder and slot but gets a state value of its own, starting idle, so a
// drag over one view does not change the other's picture.
ASlotDragView::ASlotDragView (const ASlotDragView& other)
: UView (other), folder (other.folder), slot (other.slot), stateValue (new UIntValue (kIdle, kReplace))
{
	makeStateDisplay ();
}

ASlotDragView::~ASlotDragView ()
{
	// The picture goes with the children; it borrows the value, which goes last.
	removeAllViews ();
	stateValue->release ();
}

void ASlotDragView::makeStateDisplay ()
{
	UBitmap* strip = UIWizard::findCurrentBitmap (kAnimationBitmap);
	// Below 6 pixels a frame would have height 0. The display then stays null, and the view works
	// without a picture.
	if (!strip || strip->getHeight () < 6)
		return;
	const int32 w = strip->getWidth ();
	const int32 h = strip->getHeight () / 6;
	// A strip 16 wide and 96 high gives frames of 16 by 16; in a view 108 wide the picture covers
	// x from 92 to 108.
	stateDisplay = new UBitmapDisplay (URect (getWidth () - w, 0, getWidth (), h), stateValue, strip, 0);
	stateDisplay->setFlag (kShown, false);
	addView (stateDisplay);
}

int32 ASlotDragView::getState () const
{
	return stateValue->getValue ();
}

void ASlotDragView::setState (int32 state)
{
	// The value changes before the redraw is requested, because the display draws its frame from
	// it.
	stateValue->setValue (state);
	if (stateDisplay)
	{
		stateDisplay->setFlag (kShown, state != kIdle);
		stateDisplay->invalidate ();
	}
	invalidate ();
}

void ASlotDragView::getTooltip (String& text) const
{
	UView::getTooltip (text);
	UView* parent = getParent ();
	if (!parent)
		return;
	const URect& own = getFrame ();
	// The field is found by its frame, which must equal this view's exactly; the first such
	// control with a tip that is not empty wins.
	for (UView* sibling : parent->getChildren ())
	{
		auto* field = dynamic_cast<UControl*> (sibling);
		if (!field || !(field->getFrame () == own) || !field->hasTooltip ())
			continue;
		String whole;
		// The field is asked at its middle. Both frames are equal, so this view's size serves:
		// (54, 10) for a slot 108 by 20.
		field->getTooltip (whole, UPoint (own.getWidth () / 2, own.getHeight () / 2));
		if (whole.isEmpty ())
			continue;
		if (!text.isEmpty ())
			whole.append (u" - ").append (text);
		text = whole;
		return;
	}
}

bool ASlotDragView::hitTest (const UPoint& where) const
{
	// The right and bottom edges are outside: a view 100 wide is hit from x 0 to 99.
	return where.x >= 0 && where.y >= 0 && where.x < getWidth () && where.y < getHeight ();
}

ASlotDragView* ASlotDragView::draggedView (UDragPack* pack) const
{
	return pack ? FCast<ASlotDragView> (pack->getObject (0, "ASlotDragView")) : nullptr;
}

bool ASlotDragView::canDrag () const
{
	if (!slot || !folder || !slot->getSlotDevice ())
		return false;
	// Another kind of slot, such as a send, gives null here and needs no more than its device.
	auto* insert = FCast<APluginSlot> (slot);
	return !insert || !insert->isDeactivated ();
}

bool ASlotDragView::onMouseDown (const UPoint& where)
{
	// A press that stays a click goes on to the slot's menu below.
	UController* controller = UController::instance ();
	// canDrag comes first, so a slot with nothing to drag does not wait for the pointer to move.
	if (!canDrag () || !controller || !controller->detectDrag ())
		return false;
	dragSlot ();
	return true;
}

int32 ASlotDragView::dragSlot ()
{
	if (!canDrag ())
		return 0;
	// doDrag handles events until the release; this reference keeps the view alive for the state
	// reset after it.
	auto keep = sharePtr (this);
	auto pack = IPtr<UDragPack>::adopt (new UDragPack (static_cast<CmObject*> (this), this, UDragPack::kOptionCopyByModifier));
	// Without such a set no callback is installed, and the pack decides about copy and constraint
	// by its own rules.
	if (GEditModifiers* set = GEditModifierPool::instance ().findModifiers (u"Drag & Drop"))
		pack->setModifierCallback (
		    new ASlotDragModifierCallback (set->getModifier ("Copy"), set->getModifier ("Constraint Direction")));
	pack->setRefObject (slot);
	setState (kSource);
	UPoint hotSpot;
	IPtr<UBitmap> image = makeDragImage (hotSpot);
	// Returns only when the drag is over. The result is what the target's onDrop set on the pack,
	// so a drop taken by a slot view gives 2.
	const int32 result = pack->doDrag (image.get (), image ? &hotSpot : nullptr);
	setState (kIdle);
	return result;
}

IPtr<UBitmap> ASlotDragView::makeDragImage (UPoint& hotSpot) const
{
	PDeviceNode* device = slot ? slot->getSlotDevice () : nullptr;
	if (!device)
		return nullptr;
	const String name (device->getDisplayName ());
	UFont font (1, 10);
	font.setColor (UColor (1));
	FontMetrics metrics;
	font.getMetrics (metrics);
	// A name 60 wide in a font 12 high gives a box of 80 by 22, held at (40, 14).
	const int32 w = font.getStringWidth (name.text16 ()) + 20;
	const int32 h = metrics.height + 10;
	auto image = IPtr<UBitmap>::adopt (new UBitmap (UPoint (w, h), 1));
	{
		// The block ends the drawing port before the image is handed out.
		UOffscreen port (image.get ());
		port.setBrush (UBrush (UColor (0)));
		port.fillRoundRect (URect (0, 0, w, h), 5);
		port.setFont (font);
		port.drawString (name.text16 (), URect (0, 0, w, h), 0, 0);
	}
	hotSpot = UPoint (w / 2, h * 2 / 3);
	return image;
}

int32 ASlotDragView::stateFor (ASlotDragView* source) const
{
	if (!source || !slot)
		return kIdle;
	// This comes before the test for a device, so the dragged slot is shown as the source whatever
	// it holds.
	if (source->slot == slot)
		return kSource;
	if (!slot->getSlotDevice ())
		return kEmptyTarget;
	// Any empty slot further down can absorb the shift, not just the next one.
	bool emptyAfter = false;
	for (int32 i = slot->getIndex () + 1; folder && i < folder->count (); i++)
		emptyAfter = emptyAfter || !folder->getSlot (i)->getSlotDevice ();
	// A source further down the same rack frees its own slot as it moves. In a full rack, index 3
	// dragged onto index 1 thus shows kInsert, while a drag from another rack shows
	// kInsertShiftUp.
	const bool sourceAfter = source->folder == folder && source->slot && source->slot->getIndex () > slot->getIndex ();
	return emptyAfter || sourceAfter ? kInsert : kInsertShiftUp;
}

bool ASlotDragView::onDragEnter (const UPoint& where, UDragPack* pack)
{
	if (!pack || pack->isSourceView (this) || pack->isExternal ())
		return false;
	ASlotDragView* source = draggedView (pack);
	if (!source || !source->folder || !folder || !slot)
		return false;
	// Slots of different kinds never exchange devices.
	if (std::strcmp (source->folder->getKindName (), folder->getKindName ()) != 0)
		return false;
	// While the folder's reset value is disabled, its pre-fader slots take no drop: with a
	// pre-fader count of 6, indexes 0 to 5 refuse and 6 onwards still accept.
	if (UValue* reset = folder->getParameterValue (ASlotFolder::kResetTag);
	    reset && !reset->isEnabled () && slot->getIndex () < folder->getPreFaderCount ())
		return false;
	setState (stateFor (source));
	return true;
}

bool ASlotDragView::onDragLeave (const UPoint& where, UDragPack* pack)
{
	setState (kIdle);
	return true;
}

bool ASlotDragView::onDragOver (const UPoint& where, UDragPack* pack)
{
	// onDragEnter has chosen the state; only the insert and replace states react to the keys. An
	// empty target or the source keeps its picture, as there is nothing to replace.
	const int32 state = getState ();
	const bool constrained = pack && pack->isConstrainRequested (slotDragModifiers ());
	if (constrained && (state == kInsert || state == kInsertShiftUp))
		setState (kReplace);
	else if (!constrained && state == kReplace)
		setState (kInsert);
	return true;
}

FMessage* ASlotDragView::makeDropMessage (ASlotDragView* source, bool copy) const
{
	if (!source || source == this || !folder || !slot)
		return nullptr;
	// Two views may show the same slot, so comparing the views alone is not enough.
	if (source->folder == folder && source->slot == slot)
		return nullptr;
	auto* message = new FMessage ("ASlotDragging");
	// The message holds a reference to each folder and slot until it is handled.
	message->setObject ("sourceFolder", static_cast<FObject*> (source->folder));
	message->setObject ("sourceSlot", static_cast<FObject*> (source->slot));
	message->setString8 ("kind", source->folder->getKindName ());
	message->setObject ("targetFolder", static_cast<FObject*> (folder));
	message->setObject ("targetSlot", static_cast<FObject*> (slot));
	message->setInt ("sourceCopy", copy ? 1 : 0);
	// Replace is taken from the state on show, not from the keys, so the drop does what the
	// picture promised. Call this before the state is reset.
	message->setInt ("targetReplace", getState () == kReplace ? 1 : 0);
	return message;
}

bool ASlotDragView::onDrop (const UPoint& where, UDragPack* pack)
{
	if (!pack || pack->isSourceView (this))
		return false;
	const bool copy = pack->isCopy ();
	// Must precede the reset to kIdle below; afterwards targetReplace would come out as 0 and a
	// replace would become an insertion.
	FMessage* message = makeDropMessage (draggedView (pack), copy);
	setState (kIdle);
	if (!message)
		return false;
	pack->setDropResult (2);
	// Posted, not handled on the spot: the folder changes its slots when the message is
	// dispatched, not inside this drop call.
	FMessenger::instance ()->post (static_cast<FObject*> (folder), message);
	return true;
}
