// A keyboard hook: sees every key before the views of the user interface
// and may consume it. The user interface's controller keeps the hooks; the
// domain adds and removes its own through the host
// (components/hostbehaviour.h). Main thread.
#pragma once

struct UKeyCode;

/** Sees every key before the views; true consumes it. Main thread. */
class IKeyboardHook
{
public:
	virtual bool onKeyDown (const UKeyCode& key) = 0;
	virtual bool onKeyUp (const UKeyCode& key) = 0;

protected:
	~IKeyboardHook () = default;
};
