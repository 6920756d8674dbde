// Bitmap filters: image operations addressed by name. A user asks the filter
// factory (IFactory::getBitmapFilterFactory) for a filter, sets its named
// input parameters and reads the output parameter "Bitmap", a new bitmap
// computed from the input "Bitmap". Vectors and transform matrices carry
// sizes, points and affine transforms into filters.
//
// Results: 0 done, 1 refused (registry), 2 unknown name or mistyped value,
// 3 not available, 4 no output could be produced. Objects handed out by
// create operations carry one reference for the caller.
//
// Main thread (or one drawing thread); nothing locks.
#pragma once

#include "core/funknown.h"
#include "platform/graphics/graphicstypes.h"

struct FVariant;

namespace Graphics
{

class IBitmapFilter;

/** Parameter type codes of IBitmapFilter::getParameterType. */
enum FilterParameterType : int32
{
	kFilterFloat = 0,     ///< an FVariant double; the filters use 0 to 1
	kFilterInteger = 1,   ///< an FVariant integer; colours as 0xAARRGGBB
	kFilterBitmap = 2,    ///< an object answering IBitmap
	kFilterVector = 3,    ///< an object answering IVector
	kFilterTransform = 4, ///< an object answering ITransformMatrix
	kFilterUnknown = 0xFFFF,
};

/** Makes a filter for the name it was found under; the context is the filter
 * factory's (the graphics factory). A new filter (caller's reference) or
 * null. */
using BitmapFilterCreator = IBitmapFilter* (*) (const char8* name, FUnknown* context);

/** A vector of one to four coordinates; a size is (width, height). */
class IVector : public FUnknown
{
public:
	virtual int32 getDimension () = 0;
	virtual void setDimension (int32 dimension) = 0;
	virtual void setX (double value) = 0;
	virtual void setY (double value) = 0;
	virtual void setZ (double value) = 0;
	virtual void setW (double value) = 0;
	virtual double getX () = 0;
	virtual double getY () = 0;
	virtual double getZ () = 0;
	virtual double getW () = 0;

	static constexpr FUID iid{0x04D2D878, 0x43934C75, 0xA4010D4B, 0x05E1F3BA};

protected:
	~IVector () = default;
};

/** The holder of an affine transform (the value of matrix parameters). */
class ITransformMatrix : public FUnknown
{
public:
	/** Copies the matrix in; 0. */
	virtual tresult setMatrix (const TransformMatrix& matrix) = 0;
	/** Copies the matrix out; 0. */
	virtual tresult getMatrix (TransformMatrix& matrix) = 0;

	static constexpr FUID iid{0x5F990BDE, 0xCF364AE0, 0x8F507FFA, 0x5D7F1D48};

protected:
	~ITransformMatrix () = default;
};

class IBitmapFilter : public FUnknown
{
public:
	/** 1 for outputs; the number of inputs otherwise. */
	virtual int32 countParameters (bool isOutput) = 0;
	/** Outputs: "Bitmap" for index 0, null otherwise. Inputs: the name at the
	 * index, "" out of range. */
	virtual const char8* getParameterName (int32 index, bool isOutput) = 0;
	/** A FilterParameterType. */
	virtual int32 getParameterType (int32 index, bool isOutput) = 0;
	/** 0 stored (the output is discarded), 2 unknown name or mistyped value
	 * (nothing changes). */
	virtual tresult setParameter (const char8* name, const FVariant& value) = 0;
	/** Inputs: a copy of the stored value (the caller clears it). The output
	 * "Bitmap": a borrowed object, valid while the filter holds it; 4 when no
	 * output can be produced. 2 for unknown names. */
	virtual tresult getParameter (const char8* name, FVariant& value, bool isOutput) = 0;

	static constexpr FUID iid{0x131FFEDB, 0x8912478B, 0xA988A908, 0x78950DCD};

protected:
	~IBitmapFilter () = default;
};

class IBitmapFilterFactory : public FUnknown
{
public:
	/** A new filter by name (case-sensitive); null for unknown names. */
	virtual IBitmapFilter* createFilter (const char8* name) = 0;
	virtual int32 countFilters () = 0;
	/** In registration order; "" out of range. */
	virtual const char8* getFilterName (int32 index) = 0;
	/** 0 added; 1 when the name is taken (the first creator stays). */
	virtual tresult registerFilter (BitmapFilterCreator creator, const char8* name) = 0;
	/** 0 removed; 1 when absent. */
	virtual tresult unregisterFilter (const char8* name) = 0;

	static constexpr FUID iid{0xEC8E9B13, 0x45FD4C56, 0x87B47076, 0xD82F0F05};

protected:
	~IBitmapFilterFactory () = default;
};

} // namespace Graphics
