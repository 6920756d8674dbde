// Graphics::Vector: a counted vector of up to four coordinates (a size is
// (width, height) with dimension 2), and Graphics::TransformMatrixObject: a
// counted affine transform. Both are the object values of filter parameters
// (platform/graphics/ibitmapfilter.h); the drawing back end defines them.
// One thread at a time.
#pragma once

#include "core/fobject.h"
#include "platform/graphics/ibitmapfilter.h"

namespace Graphics
{

class Vector : public FObject, public IVector
{
public:
	DECLARE_FCLASS (Vector, FObject)

	Vector () = default;
	/** Dimension 2: (x, y). */
	Vector (double x, double y) : dimension (2), x (x), y (y) {}

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	// IVector: every setter tells the dependents (notifyChanged).
	int32 getDimension () override { return dimension; }
	void setDimension (int32 value) override;
	void setX (double value) override;
	void setY (double value) override;
	void setZ (double value) override;
	void setW (double value) override;
	double getX () override { return x; }
	double getY () override { return y; }
	double getZ () override { return z; }
	double getW () override { return w; }

private:
	int32 dimension = 0;
	double x = 0.0;
	double y = 0.0;
	double z = 0.0;
	double w = 0.0;
};

class TransformMatrixObject : public FObject, public ITransformMatrix
{
public:
	DECLARE_FCLASS (TransformMatrixObject, FObject)

	TransformMatrixObject () = default;
	explicit TransformMatrixObject (const TransformMatrix& matrix) : matrix (matrix) {}

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	tresult setMatrix (const TransformMatrix& value) override
	{
		matrix = value;
		return kResultOk;
	}
	tresult getMatrix (TransformMatrix& value) override
	{
		value = matrix;
		return kResultOk;
	}

private:
	TransformMatrix matrix;
};

} // namespace Graphics
