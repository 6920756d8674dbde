/*
 * Keeps a cursor on one item of a document tree, starting at the root, and reads or moves from
 * there. A move assigns the cursor only once its target is known to exist, so a failed move leaves
 * it in place. Readers and moves that need an element go through one checked cast, which reports a
 * mismatch itself, while stepping past either end of a sibling chain is silent.
 */
#include "xtras/parslow/navigator.h"

#include <cstdio>

namespace parslow {

namespace {
const char* const kNotElement = "navigator ERROR: current item is not an element.\n";
}

// The members are initialised in declaration order, so top is already set when current copies it;
// a null document leaves both null.
xmlNavigator::xmlNavigator (xmlDocument* document)
    : document (document), top (document ? document->root : nullptr), current (top)
{
}

xmlElement* xmlNavigator::currentElement () const
{
	if (current && current->getType () == xmlItem::kElement)
		return static_cast<xmlElement*> (current);
	std::fputs (kNotElement, stdout);
	return nullptr;
}

xmlItem* xmlNavigator::moveNext ()
{
	if (!current || !current->next)
		return nullptr;
	return current = current->next;
}

xmlItem* xmlNavigator::movePrevious ()
{
	if (!current || !current->previous)
		return nullptr;
	return current = current->previous;
}

// Counts from top, not from the cursor: n = 2 follows next twice from top, and 0 returns to top
// itself.
xmlItem* xmlNavigator::moveToSibling (int n)
{
	xmlItem* item = top;
	for (int i = 0; item && i < n; i++)
		item = item->next;
	// A negative n skips the loop with item still at top, so it has to be refused here.
	if (!item || n < 0)
		return nullptr;
	return current = item;
}

bool xmlNavigator::hasDocument () const { return top != nullptr; }

bool xmlNavigator::isElement () const { return current && current->getType () == xmlItem::kElement; }

bool xmlNavigator::isWhitespace () const
{
	return current && current->getType () == xmlItem::kText && static_cast<xmlText*> (current)->whitespaceOnly;
}

const char* xmlNavigator::charData () const
{
	if (current && current->getType () == xmlItem::kText)
		return static_cast<xmlText*> (current)->text;
	std::fputs ("navigator ERROR: current item is not character data.\n", stdout);
	return nullptr;
}

const char* xmlNavigator::name () const
{
	xmlElement* e = currentElement ();
	return e ? e->name : nullptr;
}

// -1 means no element, which keeps it apart from 0 for an element without attributes.
int xmlNavigator::attributeCount () const
{
	xmlElement* e = currentElement ();
	return e ? e->attributeCount : -1;
}

const char* xmlNavigator::attributeNameAt (int index) const
{
	xmlElement* e = currentElement ();
	if (!e)
		return nullptr;
	if (index < 0 || index >= e->attributeCount)
	{
		std::printf ("navigator ERROR: invalid attribute number %d. there are %d attribtes of this element.\n", index,
		             e->attributeCount);
		return nullptr;
	}
	return e->attributeNameAt (index);
}

const char* xmlNavigator::attributeValueAt (int index) const
{
	xmlElement* e = currentElement ();
	if (!e)
		return nullptr;
	if (index < 0 || index >= e->attributeCount)
	{
		std::printf ("navigator ERROR: invalid attribute number %d. there are %d attribtes of this element.\n", index,
		             e->attributeCount);
		return nullptr;
	}
	return e->attributeValueAt (index);
}

const char* xmlNavigator::attributeValue (const char* attributeName, const char* fallback) const
{
	xmlElement* e = currentElement ();
	if (!e)
		return nullptr;
	const char* value = e->attributeValue (attributeName);
	// The fallback covers only a missing attribute; a cursor that is not on an element has already
	// answered null.
	return value ? value : fallback;
}

int xmlNavigator::childCount () const
{
	xmlElement* e = currentElement ();
	return e ? e->childCount : -1;
}

xmlItem* xmlNavigator::moveToChild (int index)
{
	xmlElement* e = currentElement ();
	if (!e)
		return nullptr;
	if (index < 0 || index >= e->childCount)
	{
		std::printf ("navigator ERROR: invalid child number: %d. There are only %d children\n", index, e->childCount);
		return nullptr;
	}
	return current = e->children[index];
}

void xmlNavigator::moveToParent ()
{
	// Top is the upper limit of the climb.
	if (current && current != top && current->getParent ())
		current = current->getParent ();
}

int xmlNavigator::forEachSibling (int (*function) (xmlItem*))
{
	int result = 0;
	// next is read after the call, so the function must not free the item it is given. With no
	// items or a null function the result is 0.
	for (xmlItem* item = top; item && function; item = item->next)
		result = function (item);
	return result;
}

} // namespace parslow
