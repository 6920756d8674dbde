/*
 * Builds text buttons whose tagged values report to one target, and keeps those values listed for
 * lookup until release empties the list.
 */
#include "ui/controls/utaggedbuttons.h"

#include "components/applicationservices.h"
#include "core/fstring.h"
#include "ui/controls/utextbutton.h"
#include "values/uvalue.h"
#include "ui/views/uview.h"

UValue* UTaggedButtons::add (UView* parent, CmObject* target, const URect& rect, const char8* title, int32 tag,
                             uint32 sizeMode)
{
	auto* value = new UValue;
	value->setTag (tag);
	value->setTarget (target, tag, false);
	auto* button = new UTextButton (rect, value, String (getTranslatedLiteral (title)).text16 (), 0);
	button->setSizeMode (sizeMode);
	parent->addView (button);
	values.push_back (value);
	return value;
}

UValue* UTaggedButtons::find (int32 tag) const
{
	// If a tag was added twice, the first value wins.
	for (UValue* value : values)
		if (value->getTag () == tag)
			return value;
	return nullptr;
}

bool UTaggedButtons::contains (const CmObject* object) const
{
	for (UValue* value : values)
		if (static_cast<const CmObject*> (value) == object)
			return true;
	return false;
}

void UTaggedButtons::release ()
{
	for (UValue* value : values)
	{
		// Cleared first because a button may still hold the value and would go on reporting to the
		// old target.
		value->setTarget (nullptr, 0, false);
		value->release ();
	}
	values.clear ();
}
