/*
 * Shows an insert slot's speaker routing as pins and turns clicks into changes of that routing.
 * KPXPatcherView reads the slot's patcher in rebuild, reduces the links to one state per pin and
 * hands each state to a UPinDisplay through a UIntValue. Clicks and the dialog's buttons end in
 * rotate or resetRouting, which only ask the slot; the pins follow when the slot's notification
 * reaches updateFrom and the view is rebuilt. KPXPatcherEditor wraps such a view in a dialog whose
 * buttons are values that report back to it. A start-up hook gives the slot the function that runs
 * the dialog.
 */
#include "editors/mixerstrip/kpxpatcherview.h"

#include "engine/graph/kpxprocessnode.h"
#include "mixer/aslotfolder.h"
#include "engine/operators/kpxoppatcher.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "objects/cmlinkedlist.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ucheckbox.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/uswitchvariants.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenuvalue.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "ui/views/uframe.h"

#include <algorithm>

DEFINE_FCLASS (UPinDisplay, &UBitmapDisplay::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (KPXPatcherView, &UImage::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (KPXPatcherEditor, &UModalDialog::metaClass, 0);

namespace {

// The insert slot's "Open Routing Editor..." runs this editor.
ONE_TIME_STARTUP (installRoutingEditorOpener, "KPXPatcherEditor", 50)
{
	APluginSlot::setRoutingEditorOpener ([] (APluginSlot* slot) { KPXPatcherEditor::run (slot); });
	return true;
}

ONE_TIME_SHUTDOWN (removeRoutingEditorOpener, "KPXPatcherEditor", 50)
{
	// Clears the pointer at shutdown, so the slot class no longer holds a function of this editor.
	APluginSlot::setRoutingEditorOpener (nullptr);
	return true;
}

/** Whether a link of the list comes from (or goes to) the operator. */
bool patcherListHas (CmLinkedList* list, KpxOperator* peer, int32 speaker, bool matchPeer)
{
	for (int32 i = 0; list && i < list->size (); i++)
	{
		auto* link = static_cast<KpxSpeakerConnection*> (list->at (i));
		// With matchPeer set this looks for a link from the peer, without it for a link from
		// anyone else. kUnlinked as the speaker accepts a link from any of the other side's
		// speakers. A null or empty list gives false either way.
		if ((link->peer == peer) == matchPeer && (speaker == KpxSpeaker::kUnlinked || link->peerSpeaker == speaker))
			return true;
	}
	return false;
}

} // namespace

//------------------------------------------------------------------------
// UPinDisplay
//------------------------------------------------------------------------

int32 UPinDisplay::handleMessage (FMessage* message)
{
	// Answered here as handled, so the base display never sees the wheel and cannot step the
	// value, which is a routing state and not a setting.
	if (message && message->hasId ("Wheel"))
		return 1;
	return UBitmapDisplay::handleMessage (message);
}

//------------------------------------------------------------------------
// KPXPatcherView
//------------------------------------------------------------------------

KPXPatcherView::KPXPatcherView (const URect& frame, UBitmap* background, UBitmap* pins, APluginSlot* theSlot,
                                bool showLabels)
: UImage (frame, background), slot (theSlot), pinStrip (pins), labels (showLabels)
{
	if (slot)
	{
		slot->addRef ();
		slot->addDependent (this);
	}
	if (pinStrip)
		pinStrip->addRef ();
	// Last, because it reads the slot, the pin strip and the label flag set above.
	rebuild ();
}

KPXPatcherView::~KPXPatcherView ()
{
	// The pins go before the values they display. The slot may already be null here, when
	// updateFrom has let go of it.
	removeAllViews ();
	releaseValues ();
	if (slot)
	{
		slot->removeDependent (this);
		slot->release ();
	}
	if (pinStrip)
		pinStrip->release ();
}

void KPXPatcherView::releaseValues ()
{
	for (UIntValue* value : topValues)
		value->release ();
	for (UIntValue* value : bottomValues)
		value->release ();
	topValues.clear ();
	bottomValues.clear ();
	// The state getters check a column against this count alone, so it must drop to 0 together
	// with the emptied lists.
	columns = 0;
}

int32 KPXPatcherView::getTopState (int32 column) const
{
	return column >= 0 && column < columns ? topValues[size_t (column)]->getValue () : kTopNone;
}

int32 KPXPatcherView::getBottomState (int32 column) const
{
	return column >= 0 && column < columns ? bottomValues[size_t (column)]->getValue () : kBottomNone;
}

bool KPXPatcherView::isLocked () const
{
	// A missing slot counts as locked. rotate, resetRouting and onMouseDown rely on this and use
	// the slot without a null check of their own.
	return !slot || slot->isTemporarilyDisabled () || slot->isDeactivated () || slot->isUnloaded ();
}

bool KPXPatcherView::rotate (int32 inputSteps, int32 outputSteps)
{
	return !isLocked () && slot->rotateRouting (inputSteps, outputSteps);
}

bool KPXPatcherView::resetRouting ()
{
	return !isLocked () && slot->resetRouting ();
}

void KPXPatcherView::rebuild ()
{
	removeAllViews ();
	releaseValues ();
	KpxOpPatcher* patcher = slot ? slot->getPatcher () : nullptr;
	KpxOperator* insert = patcher ? patcher->getInsert () : nullptr;
	if (!patcher || !insert || !pinStrip)
		return;
	static const ASpeakerArrangement none;
	const ASpeakerArrangement* top = insert->getOutputConnection (0);
	const ASpeakerArrangement& bottom = patcher->getArrangement ();
	const int32 t = top ? top->countSpeakers () : 0;
	const int32 b = bottom.countSpeakers ();
	columns = std::min (kMaxColumns, std::max (t, b));
	// No columns: nothing to draw (and no width to divide).
	if (columns <= 0)
		return;
	// For a view 120 wide, pins 12 wide and 3 columns, w is 108 / 3 = 36 and the offset (120 -
	// 108) / 2 = 6, which puts the pins at x = 24, 60 and 96.
	const int32 w = int32 ((getWidth () - pinStrip->getWidth ()) / double (columns) + 0.5);
	const int32 offset = (getWidth () - w * columns) / 2;
	const int32 frame = pinStrip->getHeight () / 10;
	int32 row = 0;
	if (labels)
	{
		// The side with more speakers names the columns, so that each column gets a label; on a
		// tie the plug-in's outputs do.
		const ASpeakerArrangement& named = b > t || !top ? bottom : *top;
		for (int32 i = 0; i < columns && i < named.countSpeakers (); i++)
		{
			String name;
			if (ASpeakerProperty* speaker = named.getSpeaker (i))
				speaker->getShortName (name);
			// Centres the 20-pixel label on its pin: the pin's left edge plus half its width, less
			// 10.
			const int32 x = offset + w / 2 + i * w + pinStrip->getWidth () / 2 - 10;
			addView (new ULabel (URect (x, 0, x + 20, 20), name.text16 (), 0, 0));
		}
		row = 24;
	}
	for (int32 i = 0; i < columns; i++)
	{
		int32 topState = kTopNone;
		if (i < t)
		{
			// A plug-in output reaches the channel when a speaker here takes it.
			const int32 type = top->getSpeakerType (i);
			bool here = false;
			// Searches all the channel's speakers, not just the one in this column: a left output
			// turned to the right speaker still counts as reaching the channel. A plug-in output
			// therefore gets only kTopHere or kTopOpen.
			for (int32 s = 0; s < b && !here; s++)
				here = patcherListHas (patcher->getSources (bottom.getSpeakerType (s)), insert, type, true);
			topState = here ? kTopHere : kTopOpen;
		}
		int32 bottomState = kBottomNone;
		if (i < b)
		{
			CmLinkedList* sources = patcher->getSources (bottom.getSpeakerType (i));
			const bool fromPlugin = patcherListHas (sources, insert, KpxSpeaker::kUnlinked, true);
			const bool fromElsewhere = patcherListHas (sources, insert, KpxSpeaker::kUnlinked, false);
			// With a stereo plug-in in a left, right, centre channel, the centre speaker has a
			// link but none from the insert, which gives kBottomElsewhere. A speaker with no links
			// at all gives kBottomOpen.
			bottomState = fromPlugin ? (fromElsewhere ? kBottomBoth : kBottomPlugin) : (fromElsewhere ? kBottomElsewhere : kBottomOpen);
		}
		auto* topValue = new UIntValue (0, 9);
		topValue->setValue (topState);
		auto* bottomValue = new UIntValue (0, 9);
		bottomValue->setValue (bottomState);
		topValues.push_back (topValue);
		bottomValues.push_back (bottomValue);
		const int32 x = offset + w / 2 + i * w;
		addView (new UPinDisplay (URect (x, row, x + pinStrip->getWidth (), row + frame), topValue, pinStrip));
		addView (new UPinDisplay (URect (x, row + frame, x + pinStrip->getWidth (), row + 2 * frame), bottomValue, pinStrip));
	}
	invalidate ();
}

void KPXPatcherView::draw (const URect& area)
{
	// The background, then the pins and labels over it.
	UImage::draw (area);
	UView::draw (area);
}

bool KPXPatcherView::onMouseDown (const UPoint& where)
{
	// A click on a locked view is still taken, it just changes nothing.
	if (isLocked ())
		return true;
	UController* controller = UController::instance ();
	const int32 modifiers = controller ? controller->getModifiers () : 0;
	// The modifiers add up from Shift 1, Option 2 and Command 4, and the sum must match exactly:
	// with all three held (7) no turn or reset happens. Any other sum can open the editor on a
	// double click, provided the slot has a plug-in inserted.
	if (modifiers == 6)
		resetRouting ();
	else if (modifiers == 5)
		rotate (-1, -1);
	else if (modifiers == 3)
		rotate (1, 1);
	else if (editorAllowed && controller && controller->isDoubleClick () && slot->getPatcher () &&
	         slot->getPatcher ()->getInsert ())
		KPXPatcherEditor::run (slot);
	return true;
}

void KPXPatcherView::updateFrom (CmObject* sender, int32 message)
{
	if (slot && sender == slot)
	{
		// On this message the view gives up its reference and forgets the slot, so the destructor
		// does not release it twice. The rebuild that follows finds no patcher and leaves the view
		// empty and locked. Every other message from the slot just rebuilds the pins.
		if (message == 2)
		{
			slot->removeDependent (this);
			slot->release ();
			slot = nullptr;
		}
		rebuild ();
		return;
	}
	UImage::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// KPXPatcherEditor
//------------------------------------------------------------------------

KPXPatcherEditor::KPXPatcherEditor (APluginSlot* slot)
: UModalDialog (URect (100, 100, 500, 300), 0x800F0u, nullptr), link (new UIntValue (0, 1))
{
	link->setTag (kLinkTag);
	link->setTarget (this, kLinkTag, false);
	UBitmap* background = UIWizard::findCurrentBitmap ("bmPatchConnectorBig");
	// Leaves patcherView null, which is how run knows not to show the dialog. The link value
	// already exists by then, as the destructor needs it.
	if (!background || !slot)
		return;
	UScheme* scheme = UScheme::getDialog () ? UScheme::getDialog () : UScheme::getCurrent ();
	const int32 m = scheme ? scheme->getSize (0) : 8;
	const int32 h = scheme ? scheme->getSize (1) : 28;
	const int32 bw = scheme ? scheme->getSize (2) : 82;
	const int32 bx = background->getWidth ();
	const int32 by = background->getHeight ();
	// With the fallback sizes (m = 8, h = 28) the dialog is 130 wider and 84 higher than the
	// picture.
	const int32 width = bx + 5 * m + 90;
	const int32 height = 7 * m + h + by;
	setSize (UPoint (width, height));
	String title;
	// The plug-in as the slot's effect-type menu names it.
	String plugin;
	if (UMenuValue* type = slot->getEffectTypeValue ())
		type->toString (plugin);
	// An empty name or the menu's " - " says nothing about the plug-in, so the device's own name
	// is used instead.
	if ((plugin.isEmpty () || plugin.compare (ConstString (" - ")) == 0) && slot->getSlotDevice ())
		plugin.assign (slot->getSlotDevice ()->getName ());
	title.formatWide (getTranslatedLiteral ("Routing Editor Slot %d - %s"), slot->getIndex () + 1, plugin.text16 ());
	setTitle (title.text16 ());
	addView (new UFrame (URect (m, m, width - m, height - 2 * m - h), 2, nullptr));
	patcherView = new KPXPatcherView (URect (3 * m, 3 * m, 3 * m + bx, 3 * m + by), background,
	                                  UIWizard::findCurrentBitmap ("bmPinConnectorBig"), slot, true);
	// Otherwise a double click in the dialog's own view would open a second editor over it.
	patcherView->setEditorAllowed (false);
	addView (patcherView);
	buildStandardLayout (kCloseTag, -2, "patcher/editor");
	// Each button gets its own value, tagged with its command and targeted at the dialog. The
	// commands list keeps the reference until the destructor releases it.
	auto button = [this] (const URect& where, const char16* text, int32 tag) {
		auto* value = new UIntValue (0, 1);
		value->setTag (tag);
		value->setTarget (this, tag, false);
		commands.push_back (value);
		addView (new UTextSwitch (where, nullptr, text, 0, value));
	};
	const int32 rowX = bx + 5 * m;
	button (URect (rowX, m + 35, rowX + 20, m + 55), u"<", kTopLeftTag);
	button (URect (rowX + 20, m + 35, rowX + 40, m + 55), u">", kTopRightTag);
	button (URect (rowX, m + 91, rowX + 20, m + 111), u"<", kBottomLeftTag);
	button (URect (rowX + 20, m + 91, rowX + 40, m + 111), u">", kBottomRightTag);
	// The dialog's check box, as the skin's (a drawn 8-pixel box read as
	// a dim speck beside the row buttons).
	addView (UScheme::makeDialogCheckBox (URect (rowX, m + 64, rowX + 80, m + 84), link, getTranslatedLiteral ("Link")));
	// Reset beside OK as the dialog's own buttons are made (the scheme's
	// button, not a switch), in their line and height: a switch a few
	// pixels lower, of another face, stood out of the row.
	const int32 resetRight = width - 2 * m - bw;
	URect resetFrame (resetRight - bw, height - m - h, resetRight, height - m);
	// Needs the standard layout built above; without a default control the frame computed from the
	// margins stays.
	if (UControl* ok = getDefaultControl ())
	{
		UPoint corner (0, 0);
		ok->localToWindow (corner);
		resetFrame.top = corner.y;
		resetFrame.bottom = corner.y + ok->getFrame ().getHeight ();
	}
	auto* reset = new UIntValue (0, 1);
	reset->setTag (kResetTag);
	reset->setTarget (this, kResetTag, false);
	commands.push_back (reset);
	const String resetTitle (getTranslatedLiteral ("Reset"));
	UControl* resetButton = scheme ? scheme->createControl (0, resetFrame, 0, reset, resetTitle.text16 ()) : nullptr;
	if (!resetButton)
		resetButton = new UTextSwitch (resetFrame, nullptr, resetTitle.text16 (), 0, reset);
	addView (resetButton);
}

KPXPatcherEditor::~KPXPatcherEditor ()
{
	// The controls go before their values. Each value is then cut from the dialog before its
	// release, so one still held elsewhere cannot report to a dialog that is gone.
	removeAllViews ();
	for (UIntValue* value : commands)
	{
		value->setTarget (nullptr, 0, false);
		value->release ();
	}
	link->setTarget (nullptr, 0, false);
	link->release ();
}

UValue* KPXPatcherEditor::getLinkValue () const
{
	return link;
}

bool KPXPatcherEditor::stepsOf (int32 tag, bool linked, int32& inputSteps, int32& outputSteps)
{
	// The bottom "<" gives input 0 and output -1 without link, and -1 for both with it. Any other
	// tag gets a step here too, but the default case returns false and leaves the caller's
	// variables untouched.
	const int32 step = tag == kTopLeftTag || tag == kBottomLeftTag ? -1 : 1;
	const int32 other = linked ? step : 0;
	switch (tag)
	{
		case kTopLeftTag:
		case kTopRightTag: inputSteps = step, outputSteps = other; return true;
		case kBottomLeftTag:
		case kBottomRightTag: inputSteps = other, outputSteps = step; return true;
		default: return false;
	}
}

void KPXPatcherEditor::command (int32 tag)
{
	if (tag == kCloseTag)
	{
		doClose ();
		return;
	}
	if (!patcherView)
		return;
	int32 in = 0, out = 0;
	// Link is read at the moment of the press, so switching it turns nothing by itself.
	if (stepsOf (tag, link->getValue () != 0, in, out))
		patcherView->rotate (in, out);
	else if (tag == kResetTag)
		patcherView->resetRouting ();
}

void KPXPatcherEditor::run (APluginSlot* slot)
{
	// Without the skin's pictures the dialog would be empty: none runs.
	auto editor = adoptPtr (new KPXPatcherEditor (slot));
	// A null slot ends here as well, since the constructor then builds no view.
	if (editor->getPatcherView ())
		editor->runModal ();
}

void KPXPatcherEditor::updateFrom (CmObject* sender, int32 message)
{
	auto* value = sender && sender->isTypeOf ("UValue", true) ? static_cast<UValue*> (sender) : nullptr;
	// A button's value becoming non-zero is the press. It is set back to 0 before the command
	// runs, so the next press is a change again, and a notification that carries 0 runs no
	// command.
	if (value && value != link && value->getValue () != 0)
	{
		const int32 tag = value->getTag ();
		value->setValue (0);
		command (tag);
		return;
	}
	if (value == link)
		return;
	UModalDialog::updateFrom (sender, message);
}
