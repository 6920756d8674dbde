/*
 * Keeps an on/off value per speaker type plus four group buttons, and derives from them a bit mask
 * of the soloed speakers. A changed value comes back through updateFrom to onValueChanged, which
 * either sets a whole group through soloOnly or lets the modifier keys spread the change to other
 * speakers. updateGroupValues then recomputes the mask and the button states. Writes made while
 * applying is set are ignored on their way back, and the setters without notification serve where
 * a write must not come back at all. A new or changed arrangement resets the solos by way of the
 * cancel value.
 */
#include "audio/streams/aspeakersolocontroller.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/hostbehaviour.h"
#include "values/uvaluecontainer.h"
#include "values/uvalue.h"

#include <cstdlib>
#include <cstring>
#include <string>

MetaClass ASpeakerArrSoloController::metaClass (
    "ASpeakerArrSoloController",
    [] () -> FUnknown* { return static_cast<FObject*> (new ASpeakerArrSoloController); }, nullptr,
    &FController::metaClass, 0);

namespace {

struct NamedTag
{
	int32 tag;
	const char8* name;
};

// Speaker tags equal the speaker types and run from 0 without a gap, because arrangementChanged
// walks upward until a tag has no value. The part of a name before its last colon is the group a
// Shift click works on, so renaming an entry can move it to another group.
constexpr NamedTag kValues[] = {
    {ASpeakerArrSoloController::kCancel, "solo:cancel"},
    {ASpeakerArrSoloController::kFront, "solo:front"},
    {ASpeakerArrSoloController::kRear, "solo:rear"},
    {ASpeakerArrSoloController::kLeftRight, "solo:LR"},
    {0, "speaker:mono"},
    {1, "speaker:front:left"},
    {2, "speaker:front:right"},
    {3, "speaker:front:center"},
    {4, "speaker:subbass"},
    {5, "speaker:rear:left"},
    {6, "speaker:rear:right"},
    {7, "speaker:front:midleft"},
    {8, "speaker:front:midright"},
    {9, "speaker:rear:center"},
    {10, "speaker:side:left"},
    {11, "speaker:side:right"},
    {12, "speaker:top:middle"},
    {13, "speaker:top:front:left"},
    {14, "speaker:top:front:center"},
    {15, "speaker:top:front:right"},
    {16, "speaker:top:rear:left"},
    {17, "speaker:top:rear:center"},
    {18, "speaker:top:rear:right"},
    {19, "speaker:subbass2"},
};

constexpr int32 kLeft = 1, kRight = 2, kCentre = 3, kLfe = 4, kLeftSurround = 5, kMidLeft = 7, kCentreSurround = 9,
                kSideLeft = 10;
constexpr int32 kModifierShift = 1, kModifierCommand = 4;

// A plain function, like the two after it, so that soloOnly and presentIs can take it as a
// pointer.
bool isFrontType (int32 type)
{
	return ASpeakerProperty (type).isFront ();
}

bool isRearType (int32 type)
{
	return ASpeakerProperty (type).isRear ();
}

bool isLeftOrRight (int32 type)
{
	return type == kLeft || type == kRight;
}

// The speaker key: the absolute type, mono counted as left.
int32 keyOf (int32 type)
{
	int32 key = std::abs (type);
	return key == 0 ? kLeft : key;
}

} // namespace

ASpeakerArrSoloController::ASpeakerArrSoloController (ASpeakerArrangement* arrangement)
{
	createValues ();
	if (arrangement)
		setArrangement (arrangement);
}

ASpeakerArrSoloController::ASpeakerArrSoloController (const ASpeakerArrSoloController& other)
: FController (other), soloMask (other.soloMask)
{
	createValues ();
	for (const NamedTag& v : kValues)
		if (UValue* mine = values->findValueByTag (v.tag))
			if (UValue* theirs = other.values->findValueByTag (v.tag))
			{
				// Set without notification: a copied cancel value of 1 would otherwise run
				// cancelAll and clear the mask just copied.
				mine->setValue (theirs->getValue ());
				mine->setEnabled (theirs->isEnabled ());
			}
	arrangement = other.arrangement;
	if (arrangement)
	{
		arrangement->addRef ();
		arrangement->addDependent (this);
	}
}

ASpeakerArrSoloController::~ASpeakerArrSoloController ()
{
	// Detached before the reference is given up, as the release may destroy the arrangement.
	if (arrangement)
	{
		arrangement->removeDependent (this);
		arrangement->release ();
	}
	values->release ();
}

void ASpeakerArrSoloController::createValues ()
{
	values = new UValueContainer;
	for (const NamedTag& v : kValues)
		values->addBoolValue (this, v.tag, v.name);
}

void ASpeakerArrSoloController::setArrangement (ASpeakerArrangement* newArrangement)
{
	// Without this return, setting the same arrangement again would release its reference before
	// taking a new one, which could destroy it in between.
	if (newArrangement == arrangement)
		return;
	if (arrangement)
	{
		arrangement->removeDependent (this);
		arrangement->release ();
	}
	arrangement = newArrangement;
	if (arrangement)
	{
		arrangement->addRef ();
		arrangement->addDependent (this);
		updateFrom (arrangement, 1);
	}
	// Also reached with no arrangement, where it resets the mask and the group buttons.
	values->setIntValueAndNotify (kCancel, 1);
}

UValue* ASpeakerArrSoloController::findValue (const char8* name)
{
	return values->findValue (name);
}

UValue* ASpeakerArrSoloController::findValueByTag (int32 tag)
{
	return values->findValueByTag (tag);
}

bool ASpeakerArrSoloController::queryCondition (const char8* name)
{
	if (!arrangement || !name)
		return false;
	// Compares magnitudes, so a speaker of type -3 answers for type 3; soloOnly and the mask skip
	// negative types.
	auto hasAbs = [this] (int32 absType) {
		for (int32 i = 0; i < arrangement->countSpeakers (); i++)
			if (std::abs (arrangement->getSpeakerType (i)) == absType)
				return true;
		return false;
	};
	std::string n (name);
	if (n == "hasOnlyOneChannel")
		return arrangement->countSpeakers () == 1;
	if (n == "hasFrontLeftRight")
	{
		bool left = false;
		// Types 0 and 1 both pass as left, as in keyOf.
		for (int32 i = 0; i < arrangement->countSpeakers (); i++)
			left = left || std::abs (arrangement->getSpeakerType (i)) <= kLeft;
		return left && hasAbs (kRight);
	}
	if (n == "hasFrontMidLeftRight")
		return hasAbs (kMidLeft);
	if (n == "hasFrontCenter")
		return hasAbs (kCentre);
	if (n == "hasSideLeftRight")
		return hasAbs (kSideLeft);
	if (n == "hasRearLeftRight")
		return hasAbs (kLeftSurround);
	if (n == "hasRearCenter")
		return hasAbs (kCentreSurround);
	if (n == "hasLowFreqEffects")
		return hasAbs (kLfe);
	return false;
}

void ASpeakerArrSoloController::updateFrom (CmObject* sender, int32 message)
{
	// Messages other than 1 from the arrangement end here and do not reach the base class.
	if (sender && sender == arrangement)
	{
		if (message == 1)
			arrangementChanged ();
		return;
	}
	auto* value = sender ? FCast<UValue> (sender) : nullptr;
	if (value && values->indexOfValue (value) >= 0)
	{
		onValueChanged (value);
		return;
	}
	FController::updateFrom (sender, message);
}

void ASpeakerArrSoloController::arrangementChanged ()
{
	bool rear = false;
	for (int32 i = 0; i < arrangement->countSpeakers (); i++)
		rear = rear || isRearType (arrangement->getSpeakerType (i));
	values->setEnabled (kRear, rear);
	values->setEnabled (kFront, arrangement->countSpeakers () > 2);
	// In plain stereo this button would solo the whole arrangement, so it needs a centre or
	// mid-left speaker beside the pair.
	values->setEnabled (kLeftRight, arrangement->hasSpeaker (kCentre) || arrangement->hasSpeaker (kMidLeft));
	values->setIntValueAndNotify (kCancel, 1);
	// cancelAll reaches only speakers of the current arrangement, so solos left on types it lacks
	// are cleared here. Going from 5.1 with 1 to 5 soloed to stereo, the cancel clears 1 and 2 and
	// this loop clears 3, 4 and 5.
	for (int32 tag = 0; UValue* value = values->findValueByTag (tag); tag++)
	{
		bool present = false;
		// For stereo (types 1 and 2) tags 0, 1 and 2 count as present, since keyOf gives 1 for
		// both 0 and 1.
		for (int32 i = 0; i < arrangement->countSpeakers () && !present; i++)
			present = keyOf (arrangement->getSpeakerType (i)) == keyOf (tag);
		if (!present)
			value->setValueAndNotify (0);
		value->setEnabled (present);
	}
}

void ASpeakerArrSoloController::soloOnly (bool (*inSet) (int32 type))
{
	// Each write below notifies and would run onValueChanged on a half-set group. The flag holds
	// that back, and the group values are computed once after the loop.
	applying = true;
	for (int32 i = 0; arrangement && i < arrangement->countSpeakers (); i++)
	{
		int32 type = arrangement->getSpeakerType (i);
		if (UValue* value = type >= 0 ? values->findValueByTag (type) : nullptr)
			value->setValueAndNotify (inSet (type) ? 1 : 0);
	}
	applying = false;
	updateGroupValues ();
}

void ASpeakerArrSoloController::cancelAll ()
{
	soloOnly ([] (int32) { return false; });
	soloMask = 0;
	values->setIntValue (kCancel, 0);
}

// True when the mask holds exactly the present speakers of the set. In 5.1 the front set gives
// bits 1, 2 and 3, so a mask of 14 matches and 6 does not. An empty set never matches, or the rear
// button would light in stereo while nothing is soloed.
bool ASpeakerArrSoloController::presentIs (bool (*inSet) (int32 type), int32 mask) const
{
	int32 present = 0;
	for (int32 i = 0; arrangement && i < arrangement->countSpeakers (); i++)
	{
		int32 type = arrangement->getSpeakerType (i);
		if (type >= 0 && type < 32 && inSet (type))
			present |= 1 << type;
	}
	return present != 0 && present == mask;
}

// Rebuilds the mask from the speaker values, so it must run after the last of them is written. The
// buttons are set without notification, since a notified cancel value of 1 would clear the solos
// just counted.
void ASpeakerArrSoloController::updateGroupValues ()
{
	soloMask = 0;
	for (int32 i = 0; arrangement && i < arrangement->countSpeakers (); i++)
	{
		int32 type = arrangement->getSpeakerType (i);
		UValue* value = type >= 0 && type < 32 ? values->findValueByTag (type) : nullptr;
		if (value && value->getValue () != 0)
			soloMask |= 1 << type;
	}
	values->setIntValue (kCancel, soloMask != 0 ? 1 : 0);
	values->setIntValue (kLeftRight, soloMask == ((1 << kLeft) | (1 << kRight)) ? 1 : 0);
	values->setIntValue (kFront, presentIs (isFrontType, soloMask) ? 1 : 0);
	values->setIntValue (kRear, presentIs (isRearType, soloMask) ? 1 : 0);
}

void ASpeakerArrSoloController::onValueChanged (UValue* value)
{
	int32 tag = value->getTag ();
	bool on = value->getValue () != 0;
	if (applying)
		return; // a group change sets the speakers one by one
	switch (tag)
	{
		case kCancel:
			cancelAll ();
			return;
		case kLeftRight:
			// Switching the button off, or on again while its set is already soloed, cancels
			// instead: a mask of 6 leads to the cancel, while 14 is narrowed to left and right.
			// Front and rear work alike.
			if (on && soloMask != ((1 << kLeft) | (1 << kRight)))
				soloOnly (isLeftOrRight);
			else
				values->setIntValueAndNotify (kCancel, 1);
			return;
		case kFront:
			if (on && !presentIs (isFrontType, soloMask))
				soloOnly (isFrontType);
			else
				values->setIntValueAndNotify (kCancel, 1);
			return;
		case kRear:
		{
			bool anyRear = false;
			for (int32 i = 0; arrangement && i < arrangement->countSpeakers (); i++)
				anyRear = anyRear || isRearType (arrangement->getSpeakerType (i));
			// With no rear speaker to solo, the button drops back to 0 and the current solos stay.
			if (on && (!arrangement || arrangement->countSpeakers () == 0 || !anyRear))
				value->setValue (0);
			else if (on && !presentIs (isRearType, soloMask))
				soloOnly (isRearType);
			else
				values->setIntValueAndNotify (kCancel, 1);
			return;
		}
		default:
			break;
	}
	if (tag < 0 || tag > 27 || !arrangement)
		return;
	IHostBehaviour* controller = hostBehaviour ();
	int32 modifiers = controller ? controller->getModifiers () : 0;
	bool shift = (modifiers & kModifierShift) && arrangement->countSpeakers () > 2;
	bool command = (modifiers & kModifierCommand) != 0;
	if (shift || command)
	{
		// Cleared once used, so the next change does not see the same keys again.
		if (controller)
			controller->setModifiers (0);
		std::string prefix (values->getNameOf (value) ? values->getNameOf (value) : "");
		// "speaker:front:left" gives "speaker:front", which matches types 1, 2, 3, 7 and 8;
		// "speaker:subbass" gives "speaker", which every speaker name contains.
		prefix = prefix.substr (0, prefix.rfind (':') == std::string::npos ? prefix.size () : prefix.rfind (':'));
		for (int32 i = 0; i < arrangement->countSpeakers (); i++)
		{
			int32 type = arrangement->getSpeakerType (i);
			UValue* other = type >= 0 ? values->findValueByTag (type) : nullptr;
			if (!other || other == value)
				continue;
			const char8* name = values->getNameOf (other);
			bool inGroup = name && std::strstr (name, prefix.c_str ()) != nullptr;
			// With both keys held, the group follows the changed speaker and the rest take the
			// opposite state. Command while switching a speaker off therefore turns the others on.
			if (shift && inGroup)
				other->setValue (on ? 1 : 0);
			else if (command)
				other->setValue (on ? 0 : 1);
		}
	}
	updateGroupValues ();
}
