/*
 * Remembers up to two values told that a view is out of sight, so that each later hears one
 * counterpart, shown or dropped, unless it goes first.
 */
#include "ui/controls/valuesight.h"

#include "values/uvalue.h"

#include <utility>

void ValueSight::hide (IDependent* view, UValue* first, UValue* second)
{
	if (told ())
		return;
	values[0] = first;
	// The same value given twice is told once.
	values[1] = second != first ? second : nullptr;
	for (UValue* value : values)
		if (value)
			value->setShownBy (view, false);
}

void ValueSight::show (IDependent* view)
{
	for (UValue*& value : values)
		if (UValue* was = std::exchange (value, nullptr))
			was->setShownBy (view, true);
}

void ValueSight::drop (IDependent* view)
{
	for (UValue*& value : values)
		if (UValue* was = std::exchange (value, nullptr))
			was->dropShownBy (view);
}

void ValueSight::forget (CmObject* going)
{
	for (UValue*& value : values)
		if (value && static_cast<CmObject*> (value) == going)
			value = nullptr;
}
