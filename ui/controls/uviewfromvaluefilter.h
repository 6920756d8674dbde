// A view predicate for the view searches: the controls bound to one value,
// optionally only those of exactly one class and only visible ones. The
// header column's Tab travel finds the next header's name field by it.
// Main thread only.
#pragma once

#include "ui/controls/ucontrol.h"
#include "ui/views/uview.h"

class UValue;

class UViewFromValueFilter : public UViewFilter
{
public:
	/** The value and the class name are borrowed. */
	explicit UViewFromValueFilter (const UValue* value, const char8* className = nullptr, bool visibleOnly = true)
	: value (value), className (className), visibleOnly (visibleOnly)
	{
	}
	using UViewFilter::matches;
	bool matches (UView* view) const override
	{
		auto* control = dynamic_cast<UControl*> (view);
		return control && value && control->getValue () == value && (!className || view->isA (className)) &&
		       (!visibleOnly || view->isVisible ());
	}

private:
	const UValue* value;
	const char8* className;
	bool visibleOnly;
};
