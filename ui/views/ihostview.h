// The interfaces between a host view (UHostView) and the plug-in client it
// hands its events to. The client reaches the host through IHostView
// (invalidation, redraw, the mouse, the scheme), IHostView2 (coordinates),
// IHostView3 (window activation) and IScheme (the named colours, sizes and
// fonts of the view's scheme); the host reaches the client through the
// client object itself (IHostViewClient, which needs no ID) and, asked at
// each use, IHostViewClientMouse, IPlugView and the old-style view
// interfaces. Rectangles and points are Kpx::ViewRect and Kpx::ViewPoint;
// modifiers are the controller's word (1 Shift, 2 Option, 4 Command,
// 8 Control). Operations keep their slot order. Main thread only.
#pragma once

#include "components/iplugview.h"

class IDrawContext;
class IScheme;

/** The client object a plug-in hands to a host view. */
class IHostViewClient : public FUnknown
{
public:
	/** Draws the update rectangle through the context, which lives only
	 * for this call. */
	virtual tresult draw (IDrawContext* context, const Kpx::ViewRect* update) = 0;
	/** 0 when the click was used. */
	virtual tresult onMouseDown (int32 x, int32 y, int32 modifiers) = 0;

protected:
	~IHostViewClient () = default;
};

/** Hover of a client: each 0 when used. */
class IHostViewClientMouse : public FUnknown
{
public:
	virtual tresult onMouseEnter (int32 x, int32 y, int32 modifiers) = 0;
	virtual tresult onMouseMove (int32 x, int32 y, int32 modifiers) = 0;
	virtual tresult onMouseLeave (int32 x, int32 y, int32 modifiers) = 0;

	static constexpr FUID iid{0x64838A5F, 0x614D4DEE, 0xABFDE7DD, 0xA5C160BA};

protected:
	~IHostViewClientMouse () = default;
};

/** A client's face for the host's own editors, handed out on request
 * ("GetIHostViewClient2"); the host calls nothing of it. */
class IHostViewClient2 : public FUnknown
{
public:
	static constexpr FUID iid{0x86135F85, 0xD5524AFD, 0x8F7C3C41, 0x75F9B657};

protected:
	~IHostViewClient2 () = default;
};

class IHostView : public FUnknown
{
public:
	/** The client (counted), or null for none. */
	virtual void setClient (IHostViewClient* client) = 0;
	/** The rectangle, or the whole view for null. */
	virtual void invalidate (const Kpx::ViewRect* rect) = 0;
	/** Redraws the rectangle, or the whole view for null. */
	virtual tresult redraw (const Kpx::ViewRect* rect) = 0;
	/** Bit 0 left, bit 1 right, bit 2 middle. */
	virtual void getMouseButtons (int32* buttons) = 0;
	/** In the view's coordinates. */
	virtual void getMousePosition (int32* x, int32* y) = 0;
	/** The view's scheme face, without an added reference. */
	virtual void getScheme (IScheme** scheme) = 0;

	static constexpr FUID iid{0xFE89F65F, 0xC2784099, 0xAD9C9424, 0xA61BC938};

protected:
	~IHostView () = default;
};

class IHostView2 : public FUnknown
{
public:
	virtual tresult localToWindow (Kpx::ViewPoint* point) = 0;
	virtual tresult localToScreen (Kpx::ViewPoint* point) = 0;

	static constexpr FUID iid{0xD47F0778, 0x0AAA4C74, 0x897CA808, 0xAC43B590};

protected:
	~IHostView2 () = default;
};

class IHostView3 : public FUnknown
{
public:
	/** On: the view's window becomes active (the one before is
	 * remembered); off: the remembered window is active again. 0 done,
	 * 4 refused (already on; off while another window is active). */
	virtual tresult activateWindow (Kpx::TBool on) = 0;

	static constexpr FUID iid{0xC20ABAD5, 0x03D54462, 0x87B7D4B2, 0x1E78DCBB};

protected:
	~IHostView3 () = default;
};

namespace PlugInterfaceIDs {

/** Declared with the host-view interfaces for plug-ins built against them;
 * nothing here asks for it or answers it. */
constexpr FUID kHostViewSpare{0x3FD38672, 0xA1AF419C, 0xAD4952AF, 0x0E5667E1};

} // namespace PlugInterfaceIDs

/** The named look of a view's scheme. */
class IScheme : public FUnknown
{
public:
	/** A named colour as 0xAARRGGBB; 1 when the scheme has none. */
	virtual tresult getColor (const char8* name, uint32* argb) = 0;
	/** One of the scheme's sizes in pixels; 1 (value untouched) for a name
	 * outside the size table. */
	virtual tresult getSize (const char8* name, int32* size) = 0;
	/** One of the scheme's fonts (our UFont, borrowed: a counted object the
	 * client may keep with a reference of its own); 1 and null for a name
	 * outside the font table. */
	virtual tresult getFont (const char8* name, FUnknown** font) = 0;

	static constexpr FUID iid{0xA142ACAC, 0xFCE644C3, 0x9771DD29, 0x5901F67F};

protected:
	~IScheme () = default;
};
