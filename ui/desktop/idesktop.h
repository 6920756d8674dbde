// IDesktop, IDesktop2, IDesktop3: the desktop's face for components, which
// reach it by class ID through the class registry (getDesktop). IDesktop3
// carries the six operations in this order; the two older IDs answer the
// same face.
#pragma once

#include "core/funknown.h"

class IWindow;
class IStringResult;

class IDesktop : public FUnknown
{
public:
	static constexpr FUID iid{0x4C1E8A27, 0x6D934F0B, 0xA5E2170C, 0x38B9F6D1};

protected:
	~IDesktop () = default;
};

class IDesktop2 : public IDesktop
{
public:
	static constexpr FUID iid{0x91D3B0E6, 0x2A7F4C58, 0xB04E6A19, 0xC7F25D83};

protected:
	~IDesktop2 () = default;
};

class IDesktop3 : public IDesktop2
{
public:
	/** The value of the control under the mouse as a new guard (the caller's
	 * reference), or null. */
	virtual FUnknown* getValueUnderMouse () = 0;
	/** The front-most document (panel) window, borrowed, or null. */
	virtual IWindow* getFrontDocumentWindow () = 0;
	virtual IWindow* getFrontPanelWindow () = 0;
	/** value in: 1 for every control, else only those that take the check;
	 * out: a new guard. 0 found, 1 not found. */
	virtual int32 findValueUnderMouse (FUnknown*& value, IStringResult* name) = 0;
	/** 0 on success, 1 on failure. */
	virtual int32 getMousePosition (int32& x, int32& y) = 0;
	/** 0. */
	virtual int32 setMousePosition (int32 x, int32 y) = 0;

	static constexpr FUID iid{0x2E57C9A4, 0x83B14D6F, 0x9A1C0E72, 0x54D8B3A0};

protected:
	~IDesktop3 () = default;
};

/** The desktop's IDesktop3 with a reference for the caller, or null. */
IDesktop3* getDesktop ();
