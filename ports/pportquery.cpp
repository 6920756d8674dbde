/*
 * Builds a port filter step by step and tests ports against it. Kinds are kept as one text with
 * '|' between them, which the require and exclude calls extend and matches splits again. Each
 * criterion can only reject, so a port passes when none objects.
 */
#include "ports/pportquery.h"

#include "ports/pport.h"

#include <algorithm>

namespace {

void appendKind (FString& list, const char8* kind)
{
	// Repeated calls widen the choice: "a" followed by "b|c" gives "a|b|c", which any one of the
	// three satisfies.
	if (!list.isEmpty ())
		list.append ("|");
	list.append (kind ? kind : "");
}

/** Calls test with every '|'-separated element of the list until it answers
 * true; whether one did. */
template <class Test> bool anyKind (const FString& list, Test test)
{
	String text (list);
	const char8* all = text.text8 ();
	const char8* start = all;
	for (const char8* p = all;; p++)
	{
		// The closing zero counts as a separator too, so the last element is tested before the
		// loop gives up.
		if (*p == '|' || *p == 0)
		{
			String element (start, static_cast<int32> (p - start), false);
			if (test (element.text8 ()))
				return true;
			if (*p == 0)
				return false;
			start = p + 1;
		}
	}
}

} // namespace

PPortQuery::PPortQuery (int16 direction, const char8* requiredType) : direction (direction)
{
	if (requiredType)
		type.assign (requiredType);
}

PPortQuery& PPortQuery::requireKinds (const char8* kind)
{
	appendKind (requiredKinds, kind);
	return *this;
}

PPortQuery& PPortQuery::excludeKinds (const char8* kind)
{
	appendKind (excludedKinds, kind);
	return *this;
}

PPortQuery& PPortQuery::excludePort (PPort* port)
{
	// Held as a plain pointer without a reference; matches compares the address and does not use
	// the port through it.
	excludedPorts.push_back (port);
	return *this;
}

bool PPortQuery::matches (PPort* port) const
{
	if (!port)
		return false;
	if (visibility != kAnyVisibility && port->isVisible () != (visibility == kVisibleOnly))
		return false;
	switch (connectionState)
	{
		case kConnectedOnly:
			if (!port->isConnected ())
				return false;
			break;
		case kUnconnectedOnly:
			if (port->isConnected ())
				return false;
			break;
		case kFirstNotExclusive:
			if (PPort::isFirstConnectionExclusive (port))
				return false;
			break;
		default:
			break;
	}
	if (direction != kBothDirections && port->isOutput () != (direction == kOutputs))
		return false;
	if (!type.isEmpty ())
	{
		String required (type);
		if (!port->isType (required.text8 ()))
			return false;
	}
	// Exclusion comes first and wins: a port with a kind from both lists is rejected.
	if (!excludedKinds.isEmpty () && anyKind (excludedKinds, [port] (const char8* kind) { return port->isKind (kind); }))
		return false;
	if (!requiredKinds.isEmpty () && !anyKind (requiredKinds, [port] (const char8* kind) { return port->isKind (kind); }))
		return false;
	if (owner && port->getOwner () != owner)
		return false;
	return std::find (excludedPorts.begin (), excludedPorts.end (), port) == excludedPorts.end ();
}
