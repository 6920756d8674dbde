/*
 * Interface lookup for the vector and transform matrix objects, and the vector's setters. Each
 * setter stores first and announces second, so whoever notifyChanged reaches can already read the
 * new value; an unchanged value is announced too.
 */
#include "platform/graphics/graphicsvector.h"

#include "quartzgraphicspath.h"

namespace Graphics
{

tresult Vector::queryInterface (const TUID _iid, void** obj)
{
	if (answerInterface<IVector> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

void Vector::setDimension (int32 value)
{
	dimension = value;
	notifyChanged ();
}

void Vector::setX (double value)
{
	x = value;
	notifyChanged ();
}

void Vector::setY (double value)
{
	y = value;
	notifyChanged ();
}

void Vector::setZ (double value)
{
	z = value;
	notifyChanged ();
}

void Vector::setW (double value)
{
	w = value;
	notifyChanged ();
}

tresult TransformMatrixObject::queryInterface (const TUID _iid, void** obj)
{
	if (answerInterface<ITransformMatrix> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

} // namespace Graphics
