// The entry point of the drawing back end: the graphics factory (draw
// devices, paths, and the bitmap factory, font collection and bitmap filter
// factory, each made on first use) and the bitmap factory (bitmaps from
// files, streams, sizes, image surfaces, desktop images and icons; the list
// of image codecs). Made by createPlatformGraphicsFactory ("default").
// Main thread; the lazy parts are made without a lock.
#pragma once

#include "core/fobject.h"
#include "platform/graphics/igraphics.h"

#include <string>

namespace Graphics
{

class BitmapFactory : public FObject, public IBitmapFactory, public IQuartzBitmapFactory, public IMacOSXBitmapFactory
{
public:
	DECLARE_FCLASS (BitmapFactory, FObject)

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	IBitmap* loadFromFile (IPath* path) override;
	IBitmap* loadFromStream (IBStream* stream) override;
	IBitmap* createBitmap (const SizeD& size) override;
	tresult collectCodecs (IList* list) override;
	IBitmap* createFromImage (cairo_surface_t* image) override;
	IBitmap* createFromNSImage (GdkPixbuf* image) override;
	IBitmap* createFromIcon (IIconSource* icon) override;

	/** Why the last load on this thread answered null ("" after a success). */
	static const std::string& getLastLoadError ();
};

class MacFactory : public FObject, public IFactory, public IQuartzFactory, public IMacOSXFactory
{
public:
	DECLARE_FCLASS (MacFactory, FObject)

	~MacFactory () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	IBitmapFactory* getBitmapFactory () override;
	/** The built-in filters (this desktop has no image-processing library). */
	IBitmapFilterFactory* getBitmapFilterFactory () override;
	IFontCollection* getFontCollection () override;
	IGraphicsPath* createGraphicsPath () override;
	IDrawDevice* createOffscreenDevice (FUnknown* bitmap) override;
	IDrawDevice* createDeviceForContext (cairo_t* context) override;
	const ColorSpace* getColorSpace () override;
	IDrawDevice* createDeviceForView (IDrawableView* view) override;
	void* reserved () override { return nullptr; }

private:
	BitmapFactory* bitmapFactory = nullptr;
	IFontCollection* fontCollection = nullptr;
	IBitmapFilterFactory* filterFactory = nullptr;
};

} // namespace Graphics
