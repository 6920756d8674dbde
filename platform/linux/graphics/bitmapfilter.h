// The bitmap filter factory (a registry of filter names and their creators)
// and the base of the seven built-in filters: "AdjustHSL", "Desaturate",
// "ReplaceColor", "Tint" (colourfilters.cpp), "Mirror", "Rotate" and
// "PNMScale" (geometricfilters.cpp).
//
// A filter keeps its inputs as named FVariants, beginning with "Bitmap"; a
// value is accepted only in the type its input has. The output "Bitmap" is
// computed on the first request after a change and kept until the next
// accepted setParameter. An output that cannot be made (no input, no
// factory, a size that is zero, not finite or beyond the bitmap limit, a
// tint colour without luminance) is reported as 4.
//
// This desktop has no image-processing library, so the factory offers the
// built-in names only. Main thread; nothing locks.
#pragma once

#include "core/fobject.h"
#include "core/fvariant.h"
#include "platform/graphics/ibitmapfilter.h"
#include "platform/graphics/igraphics.h"

#include <string>
#include <vector>

namespace Graphics
{

class BitmapFilterFactory : public FObject, public IBitmapFilterFactory
{
public:
	DECLARE_FCLASS (BitmapFilterFactory, FObject)

	/** Registers the built-in filters; the context (the graphics factory that
	 * owns this one) is borrowed and handed to every creator. */
	explicit BitmapFilterFactory (FUnknown* context);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	IBitmapFilter* createFilter (const char8* name) override;
	int32 countFilters () override { return static_cast<int32> (registry.size ()); }
	const char8* getFilterName (int32 index) override;
	tresult registerFilter (BitmapFilterCreator creator, const char8* name) override;
	tresult unregisterFilter (const char8* name) override;

private:
	struct Entry
	{
		std::string name;
		BitmapFilterCreator creator;
	};
	std::vector<Entry> registry;
	FUnknown* context;
};

namespace BitmapFilterImplementation
{

/** The creator of the seven built-in names. */
IBitmapFilter* createBuiltinFilter (const char8* name, FUnknown* context);

class FilterBase;
/** A new colour filter ("AdjustHSL", "Desaturate", "ReplaceColor", "Tint"),
 * parameters not yet added; null for other names. */
FilterBase* makeColourFilter (const char8* name, IFactory* factory);
/** A new geometric filter ("Mirror", "Rotate", "PNMScale"); null otherwise. */
FilterBase* makeGeometricFilter (const char8* name, IFactory* factory);

/** A conversion to an integer by truncation toward zero; values beyond the
 * 32-bit range and NaN give the "indefinite" integer 0x80000000 (its low
 * byte is 0), as the processor's conversion does. */
inline int32 truncate (double value)
{
	return value > -2147483649.0 && value < 2147483648.0 ? static_cast<int32> (value) : INT32_MIN;
}

/** Walks the pixels of a bitmap through a pixel accessor: rows by index,
 * four bytes a pixel, channels where the accessor's pixel format puts them. */
class PixelWalk
{
public:
	PixelWalk (IBitmap* bitmap, int32 mode);
	~PixelWalk ();
	PixelWalk (const PixelWalk&) = delete;
	PixelWalk& operator= (const PixelWalk&) = delete;

	bool isValid () const { return accessor != nullptr; }
	/** The size truncated; 0 x 0 without pixels. */
	int32 getWidth () const { return width; }
	int32 getHeight () const { return height; }
	int32 getRowBytes () const;
	/** Null beyond the rows. */
	uint8* row (int32 y) const;

	/** alpha << 24 | red << 16 | green << 8 | blue. */
	uint32 word (const uint8* p) const
	{
		return uint32 (p[channels.alpha]) << 24 | uint32 (p[channels.red]) << 16 | uint32 (p[channels.green]) << 8 |
		       p[channels.blue];
	}
	void put (uint8* p, uint32 w) const
	{
		p[channels.alpha] = uint8 (w >> 24), p[channels.red] = uint8 (w >> 16), p[channels.green] = uint8 (w >> 8),
		p[channels.blue] = uint8 (w);
	}

	ChannelOffsets channels;

private:
	IBitmap* bitmap = nullptr;
	IBitmapPixelAccessor* accessor = nullptr;
	int32 width = 0;
	int32 height = 0;
};

class FilterBase : public FObject, public IBitmapFilter
{
public:
	DECLARE_FCLASS (FilterBase, FObject)

	/** Holds a reference to the factory (may be null: no output then) and
	 * starts the inputs with "Bitmap" (an object value without object). */
	explicit FilterBase (IFactory* factory);
	~FilterBase () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	int32 countParameters (bool isOutput) override;
	const char8* getParameterName (int32 index, bool isOutput) override;
	int32 getParameterType (int32 index, bool isOutput) override;
	tresult setParameter (const char8* name, const FVariant& value) override;
	tresult getParameter (const char8* name, FVariant& value, bool isOutput) override;

	/** Appends the filter's inputs with their defaults; once, after
	 * construction. */
	virtual void initParameters () = 0;
	/** Computes the output; without input or when nothing can be made, the
	 * output stays as it is (none after a change). */
	virtual void process () = 0;

protected:
	void addParameter (const char8* name, double value);
	void addParameter (const char8* name, int64 value);
	/** Takes over the caller's reference as an owned value. */
	void addParameter (const char8* name, FUnknown* object);
	/** The value of the first input of that name, else the empty value. */
	const FVariant& findParameter (const char8* name) const;
	/** The float value, 0 when the input is not a float. */
	double getFloat (const char8* name) const;
	/** The integer value, 0 when the input is not an integer. */
	int64 getInteger (const char8* name) const;
	/** The input bitmap (borrowed: the parameter keeps it), or null. */
	IBitmap* getInputBitmap () const;
	/** A new, empty bitmap of that size, or of the input's size when none is
	 * given; null without a factory or for a size that is not finite, below
	 * 1 or beyond the bitmap limit. */
	IBitmap* createOutputBitmap (const SizeD* size = nullptr) const;
	/** Makes the bitmap (the caller's reference, may be null) the output. */
	void setOutput (IBitmap* bitmap);
	/** The input itself becomes the output (pass-through). */
	void passThrough ();
	/** The input "Bitmap" and the new output of its size, or false. */
	bool beginOutput (IBitmap*& input, IBitmap*& output);

	IBitmap* output = nullptr;
	IFactory* factory = nullptr;
	std::vector<std::string> names;
	std::vector<FVariant> values;
};

} // namespace BitmapFilterImplementation
} // namespace Graphics
