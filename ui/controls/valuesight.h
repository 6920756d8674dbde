// What a view that shows values (a meter's level and peak) tells them of
// its sight: once nothing of it is on screen it says so (UValue::setShownBy),
// and while no dependent of a value shows it, the value's changes are not
// announced at all; drawn again, it says it shows, and the value announces
// the change it held back, so what comes into sight reads the value as it
// is. Main thread.
#pragma once

class CmObject;
class IDependent;
class UValue;

class ValueSight
{
public:
	/** Tells the values (either may be null) that nothing of the view
	 * shows; once until show or drop. */
	void hide (IDependent* view, UValue* first, UValue* second);
	/** The view is drawn: the values told hear that it shows. */
	void show (IDependent* view);
	/** The view goes or takes other values: the values told count it no
	 * more (they stay unseen where their other dependents said so). */
	void drop (IDependent* view);
	/** A value told is going (its kDestroyed): nothing more is told it. */
	void forget (CmObject* going);
	bool told () const { return values[0] != nullptr || values[1] != nullptr; }

private:
	UValue* values[2] = {};
};
