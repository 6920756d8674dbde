/*
 * Runs the dialog that inserts, deletes, reinterprets or replaces bars in a project. The
 * constructor fills the fields from the transport's position or cycle; updateFrom then keeps the
 * start bar, the bar count and the second position in agreement and passes operations to
 * performBarOperation, which changes the project through the global function of that name.
 * Displayed bars are the zero-based bar plus 1 plus barOffset, and the methods convert between the
 * two. While adjusting is set, updateFrom ignores changes to the dialog's own values.
 */
#include "editors/transport/insertdeletebarsdialog.h"

#include "core/onetimeprocedure.h"
#include "editors/transport/transportdevice.h"
#include "model/root/mroot.h"
#include "model/tempo/msignaturetrack.h"
#include "model/tempo/mtempotrack.h"
#include "transport/time/tmusicalvalues.h"
#include "ui/translation/utranslator.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"

#include <algorithm>
#include <cmath>

DEFINE_ABSTRACT_FCLASS (InsertDeleteBarsDialog, &UDialogController::metaClass, 1);

// The dialog is made where "Insert Bars" runs; nothing to register.
VD_ONE_TIME_HOOK (true, insertdeletebarsdialogHook, "InsertDeleteBarsDialog", 50)
{
	return true;
}

namespace {

// Limits the bar count, and also how far the position fields reach past the project's end bar.
constexpr int32 kMaxBars = 10000;

} // namespace

InsertDeleteBarsDialog::InsertDeleteBarsDialog (MSignatureTrackEvent* track, MRoot* root)
: UDialogController ("InsertDeleteBarsDialog", nullptr), track (track), root (root)
{
	TransportDevice* transport = TransportDevice::instance ();
	barOffset = transport ? transport->getBarOffset () : 0;
	// The upper limit of 1000 is provisional here and for the two bar fields below;
	// refreshProjectEnd replaces it.
	addIntValue (barOffset + 1, 1000, this, kBarPosition, "barposition");
	addBoolValue (this, kInsert, "insert");
	addBoolValue (this, kDelete, "delete");
	addBoolValue (this, kReinterpret, "reinterpret");
	addBoolValue (this, kReplace, "replace");
	addIntValue (1, kMaxBars, this, kBarsToProcess, "barstoprocess");
	addValue (new TSignatureValue, this, kSignature, "signature");
	addBoolValue (this, kExit, "exit");
	addIntValue (1, 1000, this, kBarPosition2, "barposition2");
	addIntValue (1, 1000, this, kProjectBarEnd, "projectbarend");
	// The order is relied on elsewhere: updateFrom maps these indices to operation numbers and
	// treats index 1 as delete. The closing null ends the loop below.
	static const char16* const operations[] = {u"Insert Bars", u"Delete Bars", u"Reinterpret Bars", u"Replace Bars",
	                                           nullptr};
	auto* operation = new UStringListValue;
	for (const char16* const* text = operations; *text; text++)
		operation->appendString (translateText16 (*text));
	addValue (operation, this, kOperation, "operation");
	addBoolValue (this, kProcess, "process");

	adjusting = true;
	// Raises the fields' limits before the start bar is set, so that a bar beyond 1000 fits.
	refreshProjectEnd ();
	const double position = transport ? transport->getPositionTime ().seconds () : 0.;
	int32 first = displayBarAtSeconds (position);
	int32 count = 1;
	if (transport)
	{
		// Inside the cycle the locators give the bars: from the left
		// locator's bar up to the right locator's.
		const double left = transport->getCycleLeftTime ().seconds ();
		const double right = transport->getCycleRightTime ().seconds ();
		// The right locator itself counts as outside the cycle.
		if (right > left && position >= left && position < right)
		{
			first = displayBarAtSeconds (left);
			// Locators in bars 5 and 9 give first 5 and count 4; the right locator's bar is left
			// out. Both in one bar would give 0, hence the minimum of 1.
			count = std::max (1, displayBarAtSeconds (right) - first);
		}
	}
	setIntValue (kBarPosition, first);
	setIntValue (kBarsToProcess, std::min (count, kMaxBars));
	setIntValue (kOperation, 0);
	adjusting = false;
	// Called after the block above because it clears adjusting itself. It limits the start bar to
	// the project's end and derives the signature and the second position.
	barPositionChanged ();
}

int32 InsertDeleteBarsDialog::displayBarAtSeconds (double seconds) const
{
	auto* tempo = root ? FCast<MTempoTrackEvent> (root->getTempoTrack ()) : nullptr;
	// Without a tempo or signature track the project's first displayed bar is returned.
	if (!tempo || !track)
		return barOffset + 1;
	const double ticks = tempo->secondsToTicks (std::max (0., seconds));
	// The track counts bars from 0: its bar 4 is displayed as 5 with an offset of 0, and as 3 with
	// an offset of -2.
	return int32 (barOffset + 1 + track->getBarAt (int64 (ticks)));
}

void InsertDeleteBarsDialog::refreshProjectEnd ()
{
	projectEndBar = displayBarAtSeconds (root ? root->getLength () : 0.);
	// The start bar is held to the end bar and the count to kMaxBars, so their sum fits: an end
	// bar of 120 gives a limit of 10120.
	const int32 limit = projectEndBar + kMaxBars;
	if (UValue* position = findValueByTag (kBarPosition))
		position->setMax (limit);
	if (UValue* position2 = findValueByTag (kBarPosition2))
		position2->setMax (limit);
	if (UValue* end = findValueByTag (kProjectBarEnd))
	{
		end->setMax (limit);
		end->setValue (projectEndBar);
	}
}

void InsertDeleteBarsDialog::barPositionChanged ()
{
	adjusting = true;
	int32 position = getIntValue (kBarPosition);
	if (position > projectEndBar)
	{
		position = projectEndBar;
		setIntValue (kBarPosition, position);
	}
	if (auto* signature = FCast<TSignatureValue> (findValueByTag (kSignature)); signature && track)
	{
		SignatureBarInfo info;
		const int64 bar = int64 (position) - 1 - barOffset;
		// Shows the signature in force at the start bar; when the lookup fails, the field keeps
		// its value.
		if (track->ticksToBar (info, std::trunc (track->barToTicks (bar, 0, 0.))))
			signature->setRational (info.numerator, info.denominator);
	}
	// The second position is the first bar after the range: start 5 and count 4 give 9.
	setIntValue (kBarPosition2, position + getIntValue (kBarsToProcess));
	adjusting = false;
}

// Takes a displayed bar and the operation numbers 0 insert, 1 delete, 2 replace, 3 reinterpret;
// others are refused.
bool InsertDeleteBarsDialog::performBarOperation (int32 position, int32 count, int32 operation)
{
	auto* signature = FCast<TSignatureValue> (findValueByTag (kSignature));
	if (!root || !signature || operation < 0 || operation > 3)
		return false;
	const int32 start = position - 1 - barOffset;
	const bool done = ::performBarOperation (*root, start, count, operation, int16 (signature->getNumerator ()),
	                                         int16 (signature->getDenominator ()));
	if (done)
	{
		// The operation may have changed the project's length, so the end bar is renewed before
		// the start bar is checked against it.
		refreshProjectEnd ();
		barPositionChanged ();
	}
	return done;
}

void InsertDeleteBarsDialog::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value || indexOfValue (value) < 0)
		return UDialogController::updateFrom (sender, message);
	if (adjusting || message != kChanged)
		return;
	const int32 tag = value->getTag ();
	switch (tag)
	{
		case kBarPosition: barPositionChanged (); return;
		case kBarsToProcess:
			adjusting = true;
			setIntValue (kBarPosition2, getIntValue (kBarPosition) + getIntValue (kBarsToProcess));
			adjusting = false;
			return;
		case kBarPosition2:
		{
			adjusting = true;
			const int32 position = getIntValue (kBarPosition);
			int32 after = getIntValue (kBarPosition2);
			// The range keeps 1 to kMaxBars bars: with start 5, an entry of 3 becomes 6 (count 1)
			// and 20000 becomes 10005 (count 10000).
			if (after <= position)
				after = position + 1;
			if (after >= position + kMaxBars)
				after = position + kMaxBars;
			setIntValue (kBarPosition2, after);
			setIntValue (kBarsToProcess, after - position);
			adjusting = false;
			return;
		}
		case kProjectBarEnd:
			adjusting = true;
			// The end bar is for display: an edit is overwritten with the known value.
			setIntValue (kProjectBarEnd, projectEndBar);
			adjusting = false;
			return;
		// Deleting takes no signature, so the field is disabled for list index 1.
		case kOperation: setEnabled (kSignature, getIntValue (kOperation) != 1); return;
		case kExit: closeDialog (); return;
		case kInsert:
		case kDelete:
		case kReinterpret:
		case kReplace:
		case kProcess:
		{
			// The four direct operations skip a change back to 0, which would otherwise run them a
			// second time.
			if (tag != kProcess && value->getValue () == 0)
				return;
			// The list's order is insert, delete, reinterpret, replace; the
			// operations count insert, delete, replace, reinterpret.
			static constexpr int32 byList[] = {0, 1, 3, 2};
			// List index 2, reinterpret, becomes operation 3. The clamp keeps the index inside the
			// table.
			const int32 operation = tag == kProcess ? byList[std::clamp (getIntValue (kOperation), 0, 3)]
			                        : tag == kInsert ? 0
			                        : tag == kDelete ? 1
			                        : tag == kReinterpret ? 3
			                                              : 2;
			performBarOperation (getIntValue (kBarPosition), getIntValue (kBarsToProcess), operation);
			return;
		}
		default: break;
	}
}

bool InsertDeleteBarsDialog::runFor (MRoot* root)
{
	auto* track = root ? FCast<MSignatureTrackEvent> (root->getSignatureTrack ()) : nullptr;
	// A missing or locked signature track refuses the dialog before it is made.
	if (!track || track->isLocked ())
		return false;
	auto dialog = adoptPtr (new InsertDeleteBarsDialog (track, root));
	dialog->run (0x2000, translateText16 (u"Process Bars"), nullptr);
	// True means that the dialog was run, not that any bars were changed.
	return true;
}
