// IWindow: the interface face of a window, as event hooks and components
// receive it, and ICloseWindowNotification, told once when a window closes.
// Operations keep their slot order. Main thread only.
#pragma once

#include "core/funknown.h"

class ICloseWindowNotification;

class IWindow : public FUnknown
{
public:
	/** Hands the window to the desktop as one of its owned windows. */
	virtual void attachToDesktop () = 0;
	/** A window owner (a UWindow) takes this window among its owned ones. */
	virtual void setOwner (FUnknown* owner) = 0;
	/** true opens, false closes (hides). */
	virtual void setVisible (bool state) = 0;
	/** 0 normal, 1 minimized, 2 maximized. */
	virtual void setWindowState (int32 state) = 0;
	/** Activates the window through the platform. */
	virtual void activate () = 0;
	virtual const char16* getTitle () = 0;
	virtual void setTitle (const char16* title) = 0;
	/** Asks the window to close; false when it refused. */
	virtual bool requestClose () = 0;
	virtual void redraw () = 0;
	/** Borrowed: a notification removes itself when it goes first. */
	virtual void addCloseNotification (ICloseWindowNotification* notification) = 0;
	virtual void removeCloseNotification (ICloseWindowNotification* notification) = 0;
	/** A value interface with one reference for the caller, or null. */
	virtual FUnknown* getProperty (const char* name) = 0;

	static constexpr FUID iid{0x700851E0, 0xB2394C5E, 0xBC490490, 0x07A045FD};

protected:
	~IWindow () = default;
};

/** Told once, in the order of registration, when a window closes. */
class ICloseWindowNotification
{
public:
	virtual void windowClosing (IWindow* window) = 0;

protected:
	~ICloseWindowNotification () = default;
};
