/*
 * Swaps one named attribute of a list node with a value held in the command. doIt refuses without
 * a node or key, goes silent when holdsValue finds the value already there, and otherwise calls
 * swap, which undo and redo call as well. The form's exchange writes or removes the attribute and
 * keeps the old state in present and value, so each swap prepares its own reverse; swap then marks
 * and announces the change.
 */
#include "audio/clips/pmediaattribcommand.h"

#include "audio/clips/pmediadescriptor.h"
#include "model/nodes/mlistnode.h"

#include <cstdlib>

DEFINE_COMMAND_CLASS (PMediaLongAttribCommand, &PMediaAttribCommandBase::metaClass, 0);
DEFINE_COMMAND_CLASS (PMediaFloatAttribCommand, &PMediaAttribCommandBase::metaClass, 0);
DEFINE_COMMAND_CLASS (PMediaStringAttribCommand, &PMediaAttribCommandBase::metaClass, 0);
// No creator is given, since the class is abstract.
MetaClass PMediaAttribCommandBase::metaClass ("PMediaAttribCommandBase", nullptr, nullptr, &MCommand::metaClass, 0);

namespace {

// A number written as text counts as that number.
int64 intOf (FStringIDAttribute* entry)
{
	if (!entry)
		return 0;
	if (entry->getKind () == FAttributeValue::kInteger)
		return entry->getInt ();
	// The cast truncates toward zero: 2.9 is kept as 2.
	if (entry->getKind () == FAttributeValue::kFloat)
		return int64 (entry->getFloat ());
	// strtoll reads the leading number, so "12" gives 12 and a text without one gives 0.
	if (entry->getKind () == FAttributeValue::kText)
		if (const char8* text = entry->getText8 ())
			return std::strtoll (text, nullptr, 10);
	return 0;
}

double floatOf (FStringIDAttribute* entry)
{
	if (!entry)
		return 0;
	if (entry->getKind () == FAttributeValue::kFloat || entry->getKind () == FAttributeValue::kInteger)
		return entry->getFloat ();
	if (entry->getKind () == FAttributeValue::kText)
		if (const char8* text = entry->getText8 ())
			return std::strtod (text, nullptr);
	return 0;
}

} // namespace

// ---- PMediaAttribCommandBase ----

PMediaAttribCommandBase::PMediaAttribCommandBase (MListNode* node, const char8* key)
: node (IPtr<MListNode>::share (node))
{
	// A null key becomes the empty key that doIt and swap refuse.
	this->key.assign (key ? key : "");
}

PMediaDescriptor* PMediaAttribCommandBase::getMedium () const
{
	return node ? FCast<PMediaDescriptor> (node.get ()) : nullptr;
}

bool PMediaAttribCommandBase::doIt ()
{
	if (!node || key.isEmpty ())
		return false;
	if (holdsValue ())
	{
		setState (GActionState::kSilent);
		return true;
	}
	return swap ();
}

bool PMediaAttribCommandBase::swap ()
{
	if (!node || key.isEmpty ())
		return false;
	exchange ();
	// The change bits are set before the notification goes out, so that listeners find them in
	// place.
	node->markChanged (2);
	node->notifyChanged ();
	return true;
}

void PMediaAttribCommandBase::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node.get (), nullptr);
}

// ---- the forms ----

PMediaLongAttribCommand::PMediaLongAttribCommand (MListNode* node, const char8* key, int64 value)
: PMediaAttribCommandBase (node, key), value (value)
{
}

// The kind must match too: a text "300" is not the integer 300, so doIt goes on and rewrites it as
// an integer.
bool PMediaLongAttribCommand::holdsValue ()
{
	FStringIDAttribute* entry = node->findAttribute (key.text8 ());
	return entry && entry->getKind () == FAttributeValue::kInteger && entry->getInt () == value;
}

// With 7 stored and 300 held, the first call writes 300 and holds 7, and the next reverses that.
// With no attribute there, present becomes false, so the next call removes the attribute and takes
// 300 back for redo.
void PMediaLongAttribCommand::exchange ()
{
	FStringIDAttribute* entry = node->findAttribute (key.text8 ());
	bool wasPresent = entry != nullptr;
	// Read before the write below, which may replace or remove the entry.
	int64 was = intOf (entry);
	if (present)
		node->setInt (key.text8 (), value);
	else
		node->removeAttribute (key.text8 ());
	present = wasPresent;
	value = was;
}

PMediaFloatAttribCommand::PMediaFloatAttribCommand (MListNode* node, const char8* key, double value)
: PMediaAttribCommandBase (node, key), value (value)
{
}

// The comparison is exact, so the smallest difference counts as a change.
bool PMediaFloatAttribCommand::holdsValue ()
{
	FStringIDAttribute* entry = node->findAttribute (key.text8 ());
	return entry && entry->getKind () == FAttributeValue::kFloat && entry->getFloat () == value;
}

void PMediaFloatAttribCommand::exchange ()
{
	FStringIDAttribute* entry = node->findAttribute (key.text8 ());
	bool wasPresent = entry != nullptr;
	double was = floatOf (entry);
	if (present)
		node->setFloat (key.text8 (), value);
	else
		node->removeAttribute (key.text8 ());
	present = wasPresent;
	value = was;
}

PMediaStringAttribCommand::PMediaStringAttribCommand (MListNode* node, const char8* key, const char16* text)
: PMediaAttribCommandBase (node, key)
{
	value.assign (text ? text : u"");
	// Kept wide because exchange passes text16 to the node.
	value.toWideString ();
}

bool PMediaStringAttribCommand::holdsValue ()
{
	FStringIDAttribute* entry = node->findAttribute (key.text8 ());
	const char16* text = entry && entry->getKind () == FAttributeValue::kText ? entry->getText16 () : nullptr;
	return text && value.compare (ConstString (text)) == 0;
}

void PMediaStringAttribCommand::exchange ()
{
	FStringIDAttribute* entry = node->findAttribute (key.text8 ());
	bool wasPresent = entry != nullptr;
	String was;
	if (entry && entry->getKind () == FAttributeValue::kText && entry->getText16 ())
		was.assign (entry->getText16 ());
	was.toWideString ();
	if (present)
		node->setString (key.text8 (), value.text16 () ? value.text16 () : u"");
	else
		node->removeAttribute (key.text8 ());
	present = wasPresent;
	value = was;
}
