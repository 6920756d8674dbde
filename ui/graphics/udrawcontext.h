// UDrawContext: IDrawContext over one draw device of ours, usually the
// UDrawPort of the view a client draws in, so whatever a plug-in draws goes
// through the port's offset, scale and clipping like host drawing. This is
// the one place where the interface's plain values become ours: packed
// colours and float alphas become UColor channels (alpha × 65535, the
// fraction dropped), int32 records become UPoint and URect, and host
// objects are recognised by an interface query and a class test. A context
// without a device draws nothing.
//
// A context handed to a client is a counted heap object: a client that
// keeps a reference past its draw call keeps a context whose device the
// host has taken away, which draws nothing. UOffscreenContext is a context
// whose device is an offscreen over its bitmap.
//
// UHostPolygon: the polygon a client makes through the class registry (by
// either polygon interface's ID) and hands to drawPolygon or drawPolyline.
//
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "objects/cmobject.h"
#include "ui/graphics/idrawcontext.h"
#include "ui/graphics/upolygon.h"

class UBitmap;
class UDrawDevice;
class UColor;

class UDrawContext : public CmObject, public IDrawContext
{
public:
	DECLARE_ABSTRACT_CMCLASS (UDrawContext, CmObject)

	/** Draws into the device (a reference of its own), or nowhere. */
	explicit UDrawContext (UDrawDevice* device = nullptr);
	UDrawContext (const UDrawContext&) = delete;
	~UDrawContext () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** Replaces the device (a reference of its own); 1 for null, which
	 * leaves the context drawing nothing, else 0. */
	tresult setPort (UDrawDevice* device);
	tresult setDevice (UDrawDevice* device) { return setPort (device); }
	UDrawDevice* getPort () const { return port.get (); }

	/** The packed colour with the float alpha (0 to 1, outside clamped) in
	 * its alpha channel. */
	static UColor toColor (uint32 argb, float alpha);

	//--- IDrawContext
	tresult setPen (uint32 color, int32 width, float alpha) override;
	tresult setBrush (uint32 color, float alpha) override;
	tresult setFont (const char16* faceName, int32 size, int32 style, float alpha) override;
	tresult setFontObject (FUnknown* font) override;
	tresult setFontColor (uint32 color) override;
	tresult drawLine (const Kpx::ViewPoint* from, const Kpx::ViewPoint* to) override;
	tresult drawRect (const Kpx::ViewRect* rect, int32 mode) override;
	tresult drawEllipse (const Kpx::ViewRect* rect, int32 mode) override;
	tresult drawPolygon (FUnknown* polygon, int32 mode) override;
	tresult drawPolyline (FUnknown* polygon) override;
	tresult drawString (const char16* text, const Kpx::ViewRect* rect, int32 alignment, int32 flags) override;
	tresult getStringWidth (const char16* text, int32* width) override;
	tresult drawBitmapAt (FUnknown* bitmap, const Kpx::ViewPoint* where) override;
	tresult setClipRect (const Kpx::ViewRect* rect) override;
	tresult getClipRect (Kpx::ViewRect* rect) override;
	tresult drawBitmap (FUnknown* bitmap, const Kpx::ViewRect* source, const Kpx::ViewRect* destination) override;
	tresult scrollRect (const Kpx::ViewRect* rect, const Kpx::ViewPoint* distance) override;
	tresult drawBitmapAlpha (FUnknown* bitmap, const Kpx::ViewRect* source, const Kpx::ViewRect* destination,
	                         int32 alpha) override;

protected:
	IPtr<UDrawDevice> port;
};

class UHostPolygon : public CmObject, public IPolygon2
{
public:
	DECLARE_CMCLASS (UHostPolygon, CmObject)

	/** Room for 48 coordinates. */
	UHostPolygon ();
	/** A copy of the polygon. */
	UHostPolygon (const UHostPolygon& other);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	tresult addPoint (const Kpx::ViewPoint* point) override;
	tresult clear () override;
	tresult addPointF (double x, double y) override;

	const UPolygon& getPolygon () const { return polygon; }

private:
	UPolygon polygon;
};
