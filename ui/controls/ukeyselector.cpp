/*
 * Selects list entries by typing their first characters. onKey walks the client's entries from the
 * current one until the text typed so far plus the new character matches, ignoring case. A
 * sequence runs while lastKeyTime is not -1; during it the object is an idle client of the
 * controller, and the "Idle" message ends it after the timeout.
 */
#include "ui/controls/ukeyselector.h"

#include "core/fmessage.h"
#include "core/fstring.h"
#include "core/platformtext.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"

#include <cwctype>

DEFINE_FCLASS (UKeySelector, &CmObject::metaClass, 1);

namespace {

bool keySelectorIsSpace (char16 c)
{
	return c == 0x20 || c == 0xA0 || (c >= 0x2002 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool keySelectorIsPrintable (char16 c)
{
	if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
		return false;
	// Surrogate halves and private-use units type nothing a list shows.
	if (c >= 0xD800 && c <= 0xDFFF)
		return false;
	// iswprint is asked only about ASCII; other units that get this far count as printable.
	return c < 0x80 ? std::iswprint (wint_t (c)) != 0 : true;
}

} // namespace

UKeySelector::UKeySelector (IKeySelector* client) : client (client) {}

UKeySelector::UKeySelector (const UKeySelector& other)
: CmObject (other), client (other.client), typed (other.typed), lastKeyTime (other.lastKeyTime)
{
	// A copy taken in mid-sequence needs its own idle registration, or its sequence would not time
	// out.
	if (lastKeyTime != -1)
		if (UController* c = UController::instance ())
			c->addIdleClient (this);
}

UKeySelector::~UKeySelector ()
{
	if (lastKeyTime != -1)
		if (UController* c = UController::instance ())
			c->removeIdleClient (this);
}

void UKeySelector::startIdle ()
{
	if (UController* c = UController::instance ())
		c->addIdleClient (this);
}

void UKeySelector::endSequence ()
{
	// Must come before lastKeyTime is reset, which is what tells whether there is a registration
	// to remove.
	if (lastKeyTime != -1)
		if (UController* c = UController::instance ())
			c->removeIdleClient (this);
	typed.clear ();
	lastKeyTime = -1;
}

bool UKeySelector::onKey (const UKeyCode& key)
{
	// The numeric keypad never types ahead: lists use its digits themselves.
	if (key.virtualKey >= kVKeyNumpad0 && key.virtualKey <= kVKeyDivide)
		return false;
	const char16 character = key.character;
	// A space cannot open a sequence but can continue one, so "new f" can be typed.
	const bool takesPart = key.modifiers == 0 && client && keySelectorIsPrintable (character) &&
	                       (!keySelectorIsSpace (character) || !typed.empty ());
	if (!takesPart)
	{
		endSequence ();
		return false;
	}
	const char16 c = PlatformText::toLower (character);
	const size_t n = typed.size ();
	int32 start = 0;
	void* cookie = nullptr;
	String text;
	if (!client->getCurrentKeyEntry (start, cookie, text))
		return false;
	int32 candidate = start;
	// A first character searches from the entry after the current one, so the same letter moves
	// on; later characters test the current entry first, as it may still match.
	if (n == 0)
	{
		if (!client->getNextKeyEntry (candidate, cookie, text) || candidate == start)
		{
			client->selectKeyEntry (-1, cookie);
			return true;
		}
	}
	for (;;)
	{
		bool match = text.length () > int32 (n) && PlatformText::toLower (text.charAt16 (int32 (n))) == c;
		for (size_t i = 0; match && i < n; i++)
			match = PlatformText::toLower (text.charAt16 (int32 (i))) == typed[i];
		if (match)
		{
			if (lastKeyTime == -1)
				startIdle ();
			lastKeyTime = int32 (UController::getTickCount ());
			typed.push_back (c);
			// The client gets -1 when the current entry still matches, as it does when nothing
			// matches.
			client->selectKeyEntry (candidate == start ? -1 : candidate, cookie);
			return true;
		}
		if (!client->getNextKeyEntry (candidate, cookie, text) || candidate == start)
		{
			// The failed character is not added: after "ba" and an unmatched "x", typed is still
			// "ba".
			client->selectKeyEntry (-1, cookie);
			return true;
		}
	}
}

int32 UKeySelector::handleMessage (FMessage* message)
{
	if (!message || !message->hasId ("Idle"))
		return 0;
	if (lastKeyTime != -1 &&
	    UController::ticksBetween (uint32 (lastKeyTime), UController::getTickCount ()) <= kTimeoutMs)
		return 1;
	endSequence ();
	if (UController* c = UController::instance ())
		c->removeIdleClient (this);
	return 1;
}
